// The card archive's procedures over recording doubles of the card module's
// read (its asynchronous completion played afterwards) and bus lock, which
// need a card module this console does not have; the suffix compare on the
// real string routines.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace card_archive_test {
namespace {
using namespace ov02test;

class Ov2CardArchiveTest : public Ov2Test {
protected:
    static constexpr u32 kBlockVar = 0x02100C00, kBlock = 0x02100C10, kArchive = 0x02100E00, kDone = 0x02340400;
    static constexpr u32 kA = 0x02100F00, kB = 0x02100F40;
    void SetUp() override {
        Ov2Test::SetUp();
        Plant32(0x0234CE28, kBlockVar), Plant32(kBlockVar, kBlock),
            Put16(kBlock + 228, 0x9144); // a lock id with its high byte set
        Plant32(0x0234CE68, Ov2CardArchiveReadDone_routine.address), Plant32(0x0234CE78, kDone);
    }
    void Names(const std::string& a, const std::string& b) {
        Fill(kA, 64, 0), Fill(kB, 64, 0);
        // The byte before each name would complete the other one, so a short name read from before its start shows.
        Put8(kA - 1, 'x'), Put8(kB - 1, 'x');
        for (size_t i = 0; i < a.size(); i++) Put8(kA + static_cast<u32>(i), a[i]);
        for (size_t i = 0; i < b.size(); i++) Put8(kB + static_cast<u32>(i), b[i]);
    }
};

TEST_F(Ov2CardArchiveTest, ControlAnswersAndLocksTheBus) {
    // The bus lock and unlock (r0 the lock id the overlay registered with).
    Spy(CardBusLock_routine.address), Spy(CardBusUnlock_routine.address);
    const struct {
        u32 command, answer;
        std::vector<fentest::CallRow> calls;
    } cases[] = {{1, 4, {}},
                 {9, 0, {{CardBusLock_routine.address, {0x9144}}}},
                 {10, 0, {{CardBusUnlock_routine.address, {0x9144}}}},
                 {2, 8, {}},
                 {0, 8, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        // r0 goes in as the archive, never one of the answers.
        EXPECT_EQ(Call(Ov2CardArchiveControl_routine, {kArchive, c.command}).r0, c.answer);
        ExpectCallList(c.calls);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(CallChanging(Ov2CardArchiveWrite_routine, {kArchive, 0, 0, 99}, {}), 1u); // writes nothing
}

TEST_F(Ov2CardArchiveTest, ReadIsAsynchronousAndReportsItsEnd) {
    Plant32(kArchive + 40, 0x00080000);
    u32 completion = 0, argument = 0;
    // CardRomRead (channel, source, destination, length, [completion, argument, async]).
    Fake(CardRomRead_routine.address, [&](u32*) { completion = fen::StackArg(0), argument = fen::StackArg(1); });
    Ov2Fake(kDone, [](u32* r) {
        EXPECT_EQ(r[0], kArchive);
        EXPECT_EQ(r[1], 0u) << "finished with result 0";
        return 0x77u;
    });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2CardArchiveRead_routine, {kArchive, 0x02130000, 0x123, 0x200}).r0, 6u);
    watch.ExpectUnchanged();
    // No DMA channel, the archive's start + offset, and the completion with the archive, asynchronous;
    // the end not reported before the data has arrived.
    const fentest::CallRow read{
        CardRomRead_routine.address,
        {0xFFFFFFFF, 0x00080123, 0x02130000, 0x200, Ov2CardArchiveReadDone_routine.address, kArchive, 1}};
    ExpectCallList({read});
    ASSERT_EQ(completion, Ov2CardArchiveReadDone_routine.address);
    MemoryWatch done = WatchMemory();
    EXPECT_EQ(CallAt(completion, {argument}).r0, 0x77u);
    done.ExpectUnchanged(); // the end reported, nothing stored
    ExpectCallList({read, {kDone, {kArchive, 0}}});
}

TEST_F(Ov2CardArchiveTest, NameCompareLooksAtTheLastNCharacters) {
    const struct {
        std::string a, b;
        u32 n, equal;
    } cases[] = {
        {"ab", "xab", 2, 1},  {"ab", "xab", 3, 0},           {"xab", "ab", 3, 0},          {"", "", 0, 1},
        {"abc", "xyz", 0, 1}, {"file.lz", "other.lz", 3, 1}, {"file.lz", "file.LZ", 2, 0}, {"a", "a", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b + " " + std::to_string(c.n));
        Names(c.a, c.b);
        EXPECT_EQ(CallChanging(Ov2NameCompare_routine, {kA, kB, c.n}, {}), c.equal);
    }
}

} // namespace
} // namespace card_archive_test
