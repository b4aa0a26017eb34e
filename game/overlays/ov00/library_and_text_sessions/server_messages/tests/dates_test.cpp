// Packed dates of id records against a hand-worked calendar table; the first
// year of the range is 2000 here, so the last is 2179 (to 6 June).
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace usession_test {
namespace dates {

constexpr u32 kDay = 0x02120000, kMonth = 0x02120004, kYear = 0x02120008, kFailure = 0x02120100;

using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class DocDatesTest : public USessionTest {
protected:
    void SetUp() override {
        USessionTest::SetUp();
        Plant32(kDocDateFirstYearPool, 2000);
        PlantString(kFailure, "bad date");
        Plant32(kDocDateFailurePool, kFailure);
    }
};

TEST_F(DocDatesTest, DateIsValidFollowsTheCalendarAndTheRange) {
    struct Case {
        s32 day, month, year;
        u32 valid;
    };
    const Case cases[] = {
        {0, 0, 0, 1},     {29, 2, 2000, 1},  {29, 2, 2100, 0},  {29, 2, 2004, 1},  {29, 2, 2001, 0}, {28, 2, 2001, 1},
        {31, 4, 2010, 0}, {30, 4, 2010, 1},  {31, 11, 2010, 0}, {31, 12, 2010, 1}, {31, 1, 2010, 1}, {32, 1, 2010, 0},
        {0, 0, 2010, 1},  {1, 0, 2010, 0},   {0, 13, 2010, 0},  {1, 13, 2010, 0},  {0, 5, 2010, 1},  {1, 1, 2000, 1},
        {0, 0, 1999, 0},  {31, 12, 1999, 0}, {6, 6, 2179, 1},   {7, 6, 2179, 0},   {1, 7, 2179, 0},  {31, 5, 2179, 1},
        {0, 6, 2179, 1},  {0, 0, 2180, 0},   {-1, 1, 2010, 0},  {1, -1, 2010, 0},  {1, 1, -5, 0},    {0, 1, 0, 0},
    };
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        EXPECT_EQ(Call(DocDateIsValid_routine,
                       {static_cast<u32>(c.day), static_cast<u32>(c.month), static_cast<u32>(c.year)})
                      .r0,
                  c.valid)
            << c.day << "." << c.month << "." << c.year;
    }
    watch.ExpectUnchanged();
}

TEST_F(DocDatesTest, UnpackStoresAValidDateAndRefusesAnInvalidOne) {
    struct Case {
        u32 packed, result, day, month, year;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {0x1D0207D4, 0, 29, 2, 2004}, // 29 Feb 2004
        {0x00000883, 0, 0, 0, 2179},  // the year alone
        {0x0C0607DA, 0, 12, 6, 2010},
        {0x1F0407DA, 2, 0, 0, 0}, // 31 Apr 2010
        {0x000D07DA, 2, 0, 0, 0}, // month 13
        {0x070607CF, 2, 0, 0, 0}, // before the range
        {0x9F85F123, 2, 0, 0, 0}, // every field's top bit set: unpacked unsigned, still invalid
    };
    // The real check, recorded: it is handed the three fields as they were packed.
    MarkPassThrough(DocDateIsValid_routine.address);
    Spy(DocDateIsValid_routine.address, [](u32*) { fentest::RunReal(DocDateIsValid); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        fentest::callLog.calls.clear();
        Plant32(kDay, 0xAAAAAAAA), Plant32(kMonth, 0xBBBBBBBB), Plant32(kYear, 0xCCCCCCCC); // stale in both halves
        PlantString(kSession, "");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocUnpackDate_routine, {kHandle, c.packed, kDay, kMonth}, {kYear}).r0, c.result);
        ExpectCallsTo(DocDateIsValid_routine, {{c.packed >> 24, c.packed >> 16 & 0xFF, c.packed & 0xFFFF}});
        if (c.result == 0) {
            watch.ExpectChanges({At32(kDay, c.day), At32(kMonth, c.month), At32(kYear, c.year)}); // no failure text
        } else {
            // The failure text in the session's text; the three words as they were.
            const std::string text = "bad date";
            std::vector<ChangedBytes> changes;
            for (u32 i = 0; i < text.size(); i++) changes.push_back(At8(kSession + i, text[i]));
            watch.ExpectChanges(changes);
        }
    }
}

} // namespace dates
} // namespace usession_test
