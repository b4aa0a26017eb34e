// Object records read back after reset, activation and sequence requests, with
// the real MemZero8 and GfxAttrMaskInit; the forwarding entries by what their
// targets receive.
#include "game/declarations/main.h"
#include "game/tests/fixture/recorder.h"

namespace anim_test {
namespace {

using namespace recordertest;
using namespace fentest;
using fen::u16;
using fen::u8;

constexpr u32 kObj = 0x02120000, kText = 0x02121000;
constexpr u32 kForwardTarget = 0x02300000, kHalfTarget = 0x02300100;

// A routine that leaves the starting state, and the flags it leaves.
struct Starter {
    fen::Routine routine;
    u16 flags;
};

class AnimTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        Plant32(0x0201C024, 0xFFFF);
        Plant32(0x0201C134, kText);
        Plant32(0x0201C140, kForwardTarget);
        Plant32(0x0201BFFC, kHalfTarget);
        Record<DebugFormat256_routine.address>();
        Record<kForwardTarget>();
        Record<kHalfTarget>();
    }
    void Fill(u8 value) {
        for (u32 i = 0; i < 128; i++) nds->ARM9Write8(kObj + i, value);
    }
};

TEST_F(AnimTest, ResetAndActivationLeaveTheStartingState) {
    struct Case {
        fen::Routine routine;
        u16 flags;
    };
    for (const Case& c : {Case{AnimObjReset_routine, 0x0200},
                          {AnimObjActivate_routine, 0x0201},
                          {AnimObjActivate_at_0201C0CC_routine, 0x0201}}) {
        SCOPED_TRACE(c.flags);
        PlantDistinct(kObj, 128, c.flags);
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {kObj});
        // The 124 bytes of the record cleared, not one more; then the starting
        // fields (identity AND halfwords; the OR ones stay 0).
        watch.ExpectChanges({ZerosAt(kObj, 124), At16(kObj + 2, c.flags), At16(kObj + 16, 0xFFFF),
                             At16(kObj + 18, 0xFFFF), At16(kObj + 20, 0xFFFF), At16(kObj + 54, 0xFFFF),
                             At8(kObj + 64, 9), At8(kObj + 67, 255)});
    }
}

// With the zeroing a double, the fields the reset stores show over distinct bytes at their widths, and the flags
// halfword is read whole: its other bits kept, bit 15 cleared, bit 9 set.
TEST_F(AnimTest, ResetStoresItsFieldsOverWhatTheZeroingWouldClear) {
    Record<MemZero8_routine.address>();
    for (const Starter& c : {Starter{AnimObjReset_routine, 0x0200}, Starter{AnimObjActivate_routine, 0x0201}}) {
        SCOPED_TRACE(c.flags);
        PlantDistinct(kObj, 128, 0x77 + c.flags);
        nds->ARM9Write16(kObj + 2, 0xC4A4);
        gCalls.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {kObj});
        watch.ExpectChanges({At16(kObj + 2, (0xC4A4 & ~0x8000u) | c.flags), At16(kObj + 16, 0xFFFF),
                             At16(kObj + 18, 0xFFFF), At16(kObj + 20, 0xFFFF), ZerosAt(kObj + 22, 6),
                             At16(kObj + 54, 0xFFFF), At8(kObj + 64, 9), At8(kObj + 67, 255)});
        ExpectCallList({{MemZero8_routine.address, {kObj, 124}}});
    }
}

TEST_F(AnimTest, SetSequenceRestartsOnlyOnAChange) {
    struct Case {
        u16 current;
        u32 requested;
        u16 stored;
        bool restarts;
    };
    const Case cases[] = {{3, 4, 4, true},
                          {4, 4, 4, false},
                          {0xFFFF, 0x1FFFF, 0xFFFF, false},
                          {0, 0x10000, 0, false},
                          {0x8000, 0x7FFF, 0x7FFF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << " -> " << c.requested);
        nds->ARM9Write16(kObj + 114, c.current);
        nds->ARM9Write16(kObj + 112, 0x5555);
        nds->ARM9Write8(kObj + 67, 7);
        MemoryWatch watch = WatchMemory();
        Call(AnimObjSetSequence_routine, {kObj, c.requested, 0xDEAD});
        std::vector<ChangedBytes> rows = {At16(kObj + 112, c.stored)};
        if (c.restarts) rows.push_back(At16(kObj + 114, c.stored)), rows.push_back(At8(kObj + 67, 255));
        watch.ExpectChanges(rows);
    }
}

TEST_F(AnimTest, SetBit15NotesAMissingSequence) {
    for (u16 sequence : {0, 0x0100}) { // a sequence set only in its high byte is there
        gCalls.clear();
        nds->ARM9Write16(kObj + 112, sequence);
        nds->ARM9Write16(kObj + 2, 0x0201);
        MemoryWatch watch = WatchMemory();
        Call(AnimObjSetBit15_routine, {kObj});
        watch.ExpectChanges({At16(kObj + 2, 0x8201)});
        // A missing sequence is noted with the text (format).
        fentest::ExpectCallsTo(DebugFormat256_routine.address,
                               sequence ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{kText}});
    }
}

TEST_F(AnimTest, ForwardingEntriesKeepTheArguments) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(AnimObjForward_routine, {1, 2, 3, 4});
    Call(GfxForwardHalfR2_routine, {5, 6, static_cast<u32>(-7), 8});
    Call(GfxForwardHalfR2_routine, {5, 6, 0x80000001, 8});
    watch.ExpectUnchanged();
    // r2 halved by an arithmetic shift: -7 becomes -4.
    fentest::ExpectCallList({{kForwardTarget, {1, 2, 3, 4}},
                             {kHalfTarget, {5, 6, static_cast<u32>(-4), 8}},
                             {kHalfTarget, {5, 6, 0xC0000000, 8}}});
}

} // namespace
} // namespace anim_test
