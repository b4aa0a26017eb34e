// The grid mode's list entries, count-and-pointer pairs, computed calls, the
// flag forwarder and the name format by flag.
#include "game/main/roster/tests/roster_fixture.h"

namespace small_records_test {
namespace {
using namespace rostertest;

class SmallRecordsTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        FakeFormatter();
    }
};

TEST_F(SmallRecordsTest, ListEntriesKeepTheirValueAndId) {
    Plant32(0x0205449C, 1000);
    for (u32 v : {0u, 1u, 64u, 127u}) {
        MemoryWatch watch = WatchMemory();
        Call(ListEntrySet_routine, {kData, v, 2345});
        watch.ExpectChanges({At16(kData, v << 9), At16(kData + 6, 2345)}); // the value's bits, then the id
        EXPECT_EQ(CallChanging(HalfBits9To15_routine, {kData}, {}), v);
        EXPECT_EQ(CallChanging(ListEntryIdGet_routine, {kData}, {}), 345u);
    }
    Put16(kData, 0xFFFF); // the bits above 15 and the value bits are not the getter's
    EXPECT_EQ(CallChanging(HalfBits9To15_routine, {kData}, {}), 0x7Fu);
    // The halfword alone, then read back sign-extended: the remainder keeps the sign.
    CallChanging(ListEntryHalf6Set_routine, {kData, 0xABCD0000 | static_cast<u16>(-2345)},
                 {At16(kData + 6, static_cast<u16>(-2345))});
    callLog.calls.clear();
    EXPECT_EQ(static_cast<s32>(CallChanging(ListEntryIdGet_routine, {kData}, {})), -345);
    ExpectCallsTo(HookDivS32_routine, {{static_cast<u32>(-2345), 1000}}); // (dividend, divisor)
    // The divisor is the whole pool word.
    Plant32(0x0205449C, 0x10000 + 1000);
    EXPECT_EQ(static_cast<s32>(CallChanging(ListEntryIdGet_routine, {kData}, {})), -2345);
}

TEST_F(SmallRecordsTest, CountPairsAndComputedCalls) {
    Plant32(kData, 0xFFFFFFFF), Plant32(kData + 4, 0x02150000);
    {
        MemoryWatch watch = WatchMemory();
        Call(CountPtrPairClear_routine, {kData});
        watch.ExpectChanges({At16(kData, 0), At32(kData + 4, 0)}); // the halfword beside the count stays
    }
    // A count past a byte, beside a halfword of other bytes.
    Put16(kData, 0x0103), Put16(kData + 2, 0x5A5B);
    callLog.calls.clear();
    CallChanging(CountPtrPairFree_routine, {kData}, {At16(kData, 0)}); // no list: the count alone, nothing freed
    EXPECT_TRUE(callLog.calls.empty());
    Put16(kData, 0x0103), Plant32(kData + 4, 0x02150000);
    CallChanging(CountPtrPairFree_routine, {kData}, {At16(kData, 0), At32(kData + 4, 0)});
    ExpectCallsTo(MemFree_routine, {{0x02150000}});

    constexpr u32 kA0 = 0x02070700, kA1 = 0x02070800, kB0 = 0x02070900;
    Plant32(0x02054820, kData + 0x10), Plant32(kData + 0x10, kA0), Plant32(kData + 0x14, kA1);
    Plant32(0x02054840, kData + 0x20), Plant32(kData + 0x20, kB0);
    Spy(kA0), Spy(kA1), Spy(kB0);
    CallChanging(CallTableAEntry1_routine, {42, 9}, {});
    CallChanging(CallTableBEntry0_routine, {43, 9}, {});
    EXPECT_TRUE(CallsTo(kA0).empty());
    ExpectCallsTo(kA1, {{42, 0}});
    ExpectCallsTo(kB0, {{43, 1}});
}

TEST_F(SmallRecordsTest, ForwardersAndTheFlagFormat) {
    constexpr u32 kFlag = 0x02070A00, kA = 0x02070B00, kB = 0x02070C00;
    Plant32(0x02054FB4, kFlag), Plant32(0x02054768, kA), Plant32(0x0205447C, kB);
    Spy(kFlag), Spy(kA), Spy(kB);
    for (u32 flag : {5u, 0u, 0x100u}) CallChanging(ForwardFlagChar_routine, {1, 2, flag, 4}, {});
    ExpectCallsTo(kFlag, {{1, 2, 'Y', 4}, {1, 2, 'F', 4}, {1, 2, 'Y', 4}}); // the flag as a character
    CallChanging(ForwardKindA_routine, {1, 2, 3, 4}, {});
    CallChanging(ForwardKindB_routine, {5, 6, 7, 8}, {});
    ExpectCallsTo(kA, {{1, 2, 3, 4}});
    ExpectCallsTo(kB, {{5, 6, 7, 8}});
    EXPECT_EQ(CallChanging(NoOpReturn_routine, {77}, {}), 77u);

    Plant32(0x02054F98, kData + 0x100), Plant32(0x02054F9C, kData + 0x120);
    PlantString(kData + 0x100, "[%s]"), PlantString(kData + 0x120, "<%s>");
    PlantString(kData + 0x200, "Maximiliana");
    // The name bounded to 10 bytes, the formatter's output alone.
    auto text = [](const std::string& t) { return std::vector<u8>(t.begin(), t.end() + 1); };
    CallChanging(NameFormatByFlag_routine, {kData + 0x300, kData + 0x200, 0},
                 {{kData + 0x300, text("[Maximilian]")}});
    CallChanging(NameFormatByFlag_routine, {kData + 0x300, kData + 0x200, 1},
                 {{kData + 0x300, text("<Maximilian>")}});
    Fill(kData + 0x300, 16, 0xEE);
    const u32 first =
        CallChanging(KindStrPrintFormat_at_02054A60_routine, {kData + 0x300, kData + 0x100, kData + 0x200},
                     {{kData + 0x300, text("[Maximiliana]")}});
    Fill(kData + 0x300, 16, 0xEE);
    // r2 is the first argument of the format; the formatter's text alone.
    const size_t from = callLog.calls.size();
    EXPECT_EQ(CallChanging(KindStrPrintFormat_routine, {kData + 0x300, kData + 0x100, kData + 0x200},
                           {{kData + 0x300, text("[Maximiliana]")}}),
              first);
    // (buffer, format, the argument list): r0..r3 stored just below the caller's SP, the list from stored r2.
    ExpectCallsTo(StrPrintFormatV_routine, {{kData + 0x300, kData + 0x100, CallChecks().outerSp - 8}}, from);
}

} // namespace
} // namespace small_records_test
