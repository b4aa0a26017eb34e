// The request-and-wait around the message-log viewer, over the real request
// start and status poll: which screen modes and grid drawing it sets, how many
// frames it lets pass, and its answer by the request's status; the sub-screen
// slot's area size. The grid's drawing flags are set for real (recorded),
// both map layers off.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace entry_test {
namespace {
using namespace ov29msgtest;
using Args = std::vector<std::vector<u32>>;

constexpr u32 kLogBlock = 0x021C8000, kLogNext = 0x31B8, kStatusGlobal = 0x021CC000;
constexpr u32 kViewerTarget = 0x02310000;
// The main program's grid-mode bytes and the overview's switch record, all 0.
constexpr u32 kGlobalBytes = 0x021FA900, kSwitchRecord = 0x021FA920;
constexpr u32 kLayerADrawn = kMsGridDrawState + 0xE447; // the draw state's layer A byte
constexpr u32 kDsFlagClear = 0xE446;                    // the byte map's queue waits to be freed

class Ov29GridRequestTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        // The viewer request's own words: the log block, the routine it starts,
        // the status word.
        Plant32(0x02048334, kLogBlock + 0x100);
        Plant32(kLogBlock + 0x100, kLogBlock);
        Put16(kLogBlock + kLogNext, 0xFFFD);
        Plant32(0x0204835C, kViewerTarget);
        Spy(kViewerTarget);
        Plant32(0x0204766C, kStatusGlobal);
        Plant32(kStatusGlobal + 4, 0);
        Ov29Through(GridDrawFlagsSet_routine.address, &GridDrawFlagsSet);
        for (u32 pool : {0x0204AEACu, 0x0204AECCu, 0x0204AEDCu, 0x0204AF54u}) Plant32(pool, kGlobalBytes);
        Fill(kGlobalBytes, 16, 0);
        Plant32(0x0233A158, kSwitchRecord);
        Fill(kSwitchRecord, 8, 0);
    }
};

TEST_F(Ov29GridRequestTest, TheViewerRunsToItsEndBetweenTheScreenModes) {
    struct Case {
        u32 keepGrid, restore;
        std::vector<u32> statuses; // the status word in the frames after the start
        u32 result;
        int frames;
    } cases[] = {
        {0, 1, {0, 0, 1}, 1, 6},        {1, 0, {2}, 0, 4}, {1, 1, {3, 0, 2}, 0, 6}, {0, 0, {1}, 1, 4},
        {0x100, 0x80000000, {1}, 1, 4}, // flags tested as whole words
    };
    for (const Case& c : cases) {
        ForgetCalls();
        frames = 0;
        Plant32(kStatusGlobal + 4, 0);
        Put8(kModeStateBlock + kLayerADrawn, 1);
        size_t next = 0;
        onFrame = [&] {
            // The viewer starts after two frames; each frame then shows one status.
            if (!CallsTo(kViewerTarget).empty() && next < c.statuses.size())
                Plant32(kStatusGlobal + 4, c.statuses[next++]);
        };
        // The frames' redraw byte cleared, no byte map to free.
        SetMs8(kMsRedrawFrame, 1);
        SetMs8(kMsGridDrawState + kDsFlagClear, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(GridRequestWait_routine, {c.keepGrid, c.restore}).r0, c.result);
        // Besides the frames' bytes, layer A's drawing off and the status as the
        // frames left it.
        watch.ExpectChanges({fentest::At8(kModeStateBlock + kMsRedrawFrame, 0),
                             fentest::At32(kStatusGlobal + 4, c.statuses.back()),
                             fentest::At8(kModeStateBlock + kLayerADrawn, c.keepGrid ? 1u : 0u)});
        EXPECT_EQ(frames, c.frames);
        ExpectCallsTo(ModeWaitFrame_routine, Args(c.frames, {98}));
        ExpectCallsTo(SetScreenMode_routine, c.restore ? (Args{{6, 0}, {0, 0}}) : (Args{{6, 0}}));
        ExpectCallsTo(GridDrawFlagsSet_routine, c.keepGrid ? Args{} : Args{{0}});
        EXPECT_EQ(Peek8(kModeStateBlock + kLayerADrawn), c.keepGrid ? 1u : 0u) << "layer A's drawing off";
        EXPECT_EQ(ArgsOf(kViewerTarget, 3), (Args{{kLogBlock, 9, 0xFFFFFFFD}}));
    }
}

TEST_F(Ov29GridRequestTest, TheSubScreenAreaIs0x5800Bytes) {
    EXPECT_EQ(CallChanging(SubSlotAreaSize_routine, {}, {}), 0x5800u);
}

} // namespace
} // namespace entry_test
