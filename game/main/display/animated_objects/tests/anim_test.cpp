// Object records read back after reset, activation and sequence requests, with
// the real MemZero8 and GfxAttrMaskInit; the forwarding entries by what their
// targets receive.
#include "game/declarations/main.h"
#include "game/tests/fixture/recorder.h"

namespace anim_test {
namespace {

using namespace recordertest;
using fen::u16;
using fen::u8;

constexpr u32 kObj = 0x02120000, kText = 0x02121000;
constexpr u32 kForwardTarget = 0x02300000, kHalfTarget = 0x02300100;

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
        Fill(0xA5);
        Call(c.routine, {kObj});
        const auto bytes = Bytes(kObj, 128);
        for (u32 i = 0; i < 124; i++) {
            u32 expected = 0;
            if (i == 2) expected = c.flags & 0xFF;
            if (i == 3) expected = c.flags >> 8;
            if (i >= 16 && i < 22) expected = 0xFF; // identity AND halfwords; the OR ones stay 0
            if (i == 54 || i == 55) expected = 0xFF;
            if (i == 64) expected = 9;
            if (i == 67) expected = 255;
            EXPECT_EQ(bytes[i], expected) << "byte " << i;
        }
        EXPECT_EQ(bytes[124], 0xA5u) << "the record is 124 bytes";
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
        Call(AnimObjSetSequence_routine, {kObj, c.requested, 0xDEAD});
        EXPECT_EQ(Peek16(kObj + 112), c.stored);
        EXPECT_EQ(Peek16(kObj + 114), c.restarts ? c.stored : c.current);
        EXPECT_EQ(Peek8(kObj + 67), c.restarts ? 255u : 7u);
    }
}

TEST_F(AnimTest, SetBit15NotesAMissingSequence) {
    for (u16 sequence : {0, 5}) {
        gCalls.clear();
        nds->ARM9Write16(kObj + 112, sequence);
        nds->ARM9Write16(kObj + 2, 0x0201);
        Call(AnimObjSetBit15_routine, {kObj});
        EXPECT_EQ(Peek16(kObj + 2), 0x8201u);
        ASSERT_EQ(gCalls.size(), sequence ? 0u : 1u);
        if (!sequence) {
            EXPECT_EQ(gCalls[0].r0, kText);
        }
    }
}

TEST_F(AnimTest, ForwardingEntriesKeepTheArguments) {
    Call(AnimObjForward_routine, {1, 2, 3, 4});
    Call(GfxForwardHalfR2_routine, {5, 6, static_cast<u32>(-7), 8});
    Call(GfxForwardHalfR2_routine, {5, 6, 0x80000001, 8});
    ASSERT_EQ(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[0].address, kForwardTarget);
    EXPECT_EQ((std::vector<u32>{gCalls[0].r0, gCalls[0].r1, gCalls[0].r2, gCalls[0].r3}),
              (std::vector<u32>{1, 2, 3, 4}));
    EXPECT_EQ(gCalls[1].address, kHalfTarget);
    EXPECT_EQ((std::vector<u32>{gCalls[1].r0, gCalls[1].r1, gCalls[1].r2, gCalls[1].r3}),
              (std::vector<u32>{5, 6, static_cast<u32>(-4), 8}));
    EXPECT_EQ(gCalls[2].r2, 0xC0000000u);
}

} // namespace
} // namespace anim_test
