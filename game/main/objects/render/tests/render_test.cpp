// The render block's set-up read back from guest memory with the projection
// and camera calls it makes, the draw slot pool, the 3D command words, and
// the frame step's passes in order (command ports planted in main RAM).
#include "game/main/objects/tests/objects_fixture.h"

namespace render_test {
namespace {

using namespace objtest;

constexpr u32 kRenderWord = 0x021E0000, kSlotPool = 0x021E0100, kPorts = 0x021E0200, kStateA = 0x021E0300,
              kStateB = 0x021E0340;
constexpr u32 kFar = 0x80, kQueueWord = 0x06800000, kStageWord = 0x06880000;
constexpr u32 kTexPort = kPorts, kVertexPort = kPorts + 4, kSetupPort = kPorts + 8, kSetupClearPort = kPorts + 12,
              kPortA = kPorts + 16, kPortB = kPorts + 20, kFrameMark = kPorts + 24;
constexpr u32 kOrtho = SysGx3DOrtho_routine.address, kLookAt = SysGx3DLookAt_routine.address,
              kSlotsRun = ItcmSlotFlush_routine.address, kCountersReset = ItcmTexStateReset_routine.address;

class RenderTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        const std::pair<u32, u32> pools[] = {{0x0201DDF0, kRenderWord}, {0x0201DDF4, kQueueWord},
                                             {0x0201DDF8, kStageWord},  {0x0201E4D0, kTexPort},
                                             {0x0201E500, kVertexPort}, {0x0201E540, kSlotPool},
                                             {0x0201E5A4, kStateB},     {0x0201E5A8, 0xB0B0},
                                             {0x0201E5AC, kPortB},      {0x0201E608, kStateA},
                                             {0x0201E60C, 0xA0A0},      {0x0201E610, kPortA},
                                             {0x0201E70C, kFar},        {0x0201E710, 0x1234},
                                             {0x0201E714, kSetupPort},  {0x0201E718, kSetupClearPort},
                                             {0x0201E72C, kFrameMark}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        PlantZero(kSlotPool, 68); // the draw slot pool before its first allocation: no array
        Fill(kPorts, 32, 0xEE);
        // The projection and camera set-ups see the port words as they stand.
        Fake(kOrtho, [this](u32*) { portsAtOrtho = {Peek32(kSetupPort), Peek32(kSetupClearPort)}; });
        Fake(kLookAt, [this](u32*) { portsAtLookAt = {Peek32(kSetupPort), Peek32(kSetupClearPort)}; });
        Spy(kSlotsRun);
        Spy(kCountersReset);
    }
    u32 TexWord(std::array<u32, 4> regs, std::array<u32, 4> stack) {
        Plant32(kTexPort, 0xEEEEEEEE);
        MemoryWatch watch = WatchMemory();
        Call(GfxTexParamWrite_routine, {regs[0], regs[1], regs[2], regs[3]},
             {stack[0], stack[1], stack[2], stack[3]});
        const u32 word = Peek32(kTexPort);
        watch.ExpectStores({{kTexPort, 4, word}}); // one word to the port, nothing else
        return word;
    }
    std::array<u32, 2> portsAtOrtho{}, portsAtLookAt{};
};

TEST_F(RenderTest, CreateSetsUpTheViewTheQueueAndTheStage) {
    Fill(Heap::kBase, 0x400, 0x5A);
    MemoryWatch watch = WatchMemory();
    Call(RenderBlockCreate_routine, {});
    const u32 g = Peek32(kRenderWord);
    EXPECT_EQ(g, heap.allocated[0]);
    // Beside the blocks (their fields below), the render word, the slot pool's array and counts, and the two
    // set-up ports: the set-up word, then the clear.
    watch.ExpectChanges(
        std::vector<ChangedBytes>{At32(kRenderWord, g), At32(kSlotPool + kSlotPoolArray, heap.allocated[1]),
                                  At16(kSlotPool + kSlotPoolUsed, 0), At16(kSlotPool + kSlotPoolCapacity, 128),
                                  At32(kSetupPort, 0x1234), At32(kSetupClearPort, 0)} +
        watch.AsLeftWithin({{Heap::kBase, heap.next}}));
    // The block, the draw slot array, the transfer queue's requests and the palette
    // stage's 0x2000 colours and 32 dirty bytes, all of memory kind 0.
    ExpectCallsTo(MemAlloc_routine,
                  {{kRenderSize, 0}, {kSlotCount * kSlotSize, 0}, {128 * kRequestSize, 0}, {0x2000 * 2, 0}, {32, 0}});
    struct Field {
        u32 offset, value;
    };
    const Field fields[] = {
        {kCamPosition, 0},
        {kCamPosition + 4, 0},
        {kCamPosition + 8, kOne},
        {0x0C, 0},
        {0x10, 0},
        {0x14, 0},
        {kCamTarget, 0},
        {kCamTarget + 4, 0},
        {kCamTarget + 8, kFar << 12},
        {kCamUp, 0},
        {kCamUp + 4, kOne},
        {kCamUp + 8, 0},
        {kProjLeft, 0},
        {kProjRight, 0x100000},
        {kProjTop, 0},
        {kProjBottom, 0xC0000},
        {kProjNear, kOne},
        {kProjFar, kFar},
        {0xB8, 0},
    };
    for (const Field& fl : fields) EXPECT_EQ(Peek32(g + fl.offset), fl.value) << std::hex << fl.offset;
    EXPECT_EQ(Bytes(g + kCamMatrix, 0x70), std::vector<u8>(0x70, 0)) << "cleared; the doubles write no matrix";

    // (top, bottom, left, right, near, far, W scale, load flag, output matrix)
    ExpectCallsTo(kOrtho, {{0, 0xC0000, 0, 0x100000, kOne, kFar, 0x400000, 1, g + kProjMatrix}});
    // (eye, up, target, load flag, output matrix)
    ExpectCallsTo(kLookAt, {{g + kCamPosition, g + kCamUp, g + kCamTarget, 1, g + kCamMatrix}});
    EXPECT_EQ(portsAtOrtho, (std::array<u32, 2>{0x1234, 0xEEEEEEEE}));
    EXPECT_EQ(portsAtLookAt, (std::array<u32, 2>{0x1234, 0}));

    const u32 queue = g + kRenderQueue, stage = g + kRenderStage;
    EXPECT_EQ(Peek32(queue + kQueueA), kQueueWord);
    EXPECT_EQ(Peek32(queue + kQueueB), kQueueWord + 0x30000);
    EXPECT_EQ(Peek32(stage + kStageQueue), queue);
    EXPECT_EQ(Peek32(stage + kStageColours), 0x2000u);
    EXPECT_EQ(Peek32(stage + kStageRows), 32u);
    // The byte at +12 cleared out of the heap's fill, the ones after it left.
    EXPECT_EQ(Bytes(stage + kStageByte12, 4), (std::vector<u8>{0, 0xA5, 0xA5, 0xA5}));
    EXPECT_EQ(Peek32(stage + kStageValue), kStageWord);
    EXPECT_EQ(Peek32(stage + kStageBase), 0u);
}

TEST_F(RenderTest, TheSlotArrayIsAllocatedOnce) {
    PlantDistinct(kSlotPool, kSlotPoolArray, 3); // used and capacity to be set
    MemoryWatch watch = WatchMemory();
    Call(DrawSlotPoolAlloc_routine, {});
    ASSERT_EQ(heap.allocated.size(), 1u);
    const u32 array = heap.allocated[0];
    // The array itself is the heap's (not zeroed).
    watch.ExpectChangesWithin({{kSlotPool, kSlotPool + 68}},
                              {At32(kSlotPool + kSlotPoolArray, array), At16(kSlotPool + kSlotPoolUsed, 0),
                               At16(kSlotPool + kSlotPoolCapacity, 128)});
    ExpectCallsTo(MemAlloc_routine, {{kSlotCount * kSlotSize, 0}});
    Put16(kSlotPool + kSlotPoolUsed, 5);
    callLog.calls.clear();
    MemoryWatch again = WatchMemory();
    Call(DrawSlotPoolAlloc_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(MemAlloc_routine.address).empty());
}

TEST_F(RenderTest, InitClearsOnlyTheViewArea) {
    const u32 g = 0x021E1000;
    Fill(g, kRenderSize, 0x77);
    MemoryWatch watch = WatchMemory();
    Call(RenderBlockInit_routine, {g});
    ASSERT_EQ(heap.allocated.size(), 1u);
    // The first 0xBC bytes zeroed, then the camera and the projection (the doubles
    // write no matrix); the queue and the stage behind them are kept.
    std::vector<ChangedBytes> rows = {ZerosAt(g, 0xBC)};
    for (auto [offset, value] : {std::pair{kCamPosition + 8, kOne},
                                 {kCamTarget + 8, kFar << 12},
                                 {kCamUp + 4, kOne},
                                 {kProjRight, 0x100000u},
                                 {kProjBottom, 0xC0000u},
                                 {kProjNear, kOne},
                                 {kProjFar, kFar}})
        rows.push_back(At32(g + offset, value));
    rows.insert(rows.end(), {At32(kSlotPool + kSlotPoolArray, heap.allocated[0]), At16(kSlotPool + kSlotPoolUsed, 0),
                             At16(kSlotPool + kSlotPoolCapacity, 128)});
    watch.ExpectChangesWithin({{g, g + kRenderSize}, {kSlotPool, kSlotPool + 68}}, rows);
}

// On a block whose bytes all differ (no clear before), with a far value past a halfword.
TEST_F(RenderTest, SetupWritesEveryViewWordWhole) {
    constexpr u32 g = 0x021E4000, far = 0x00012345;
    Plant32(0x0201E70C, far);
    PlantDistinct(g, kRenderSize, 0x31);
    MemoryWatch watch = WatchMemory();
    Call(Render3DSetup_routine, {g});
    std::vector<ChangedBytes> rows = {At32(kSetupPort, 0x1234), At32(kSetupClearPort, 0)};
    for (auto [offset, value] : {std::pair{kCamPosition, 0u},
                                 {kCamPosition + 4, 0u},
                                 {kCamPosition + 8, kOne},
                                 {kCamTarget, 0u},
                                 {kCamTarget + 4, 0u},
                                 {kCamTarget + 8, 0x12345000u},
                                 {kCamUp, 0u},
                                 {kCamUp + 4, kOne},
                                 {kCamUp + 8, 0u},
                                 {kProjLeft, 0u},
                                 {kProjRight, 0x100000u},
                                 {kProjTop, 0u},
                                 {kProjBottom, 0xC0000u},
                                 {kProjNear, kOne},
                                 {kProjFar, far}})
        rows.push_back(At32(g + offset, value));
    watch.ExpectChanges(rows);
    ExpectCallsTo(kOrtho, {{0, 0xC0000, 0, 0x100000, kOne, far, 0x400000, 1, g + kProjMatrix}});
    ExpectCallsTo(kLookAt, {{g + kCamPosition, g + kCamUp, g + kCamTarget, 1, g + kCamMatrix}});
}

TEST_F(RenderTest, CommandWords) {
    struct Case {
        std::array<u32, 4> regs, stack;
        u32 word;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 1, 0}, 0x20000000},
        {{3, 0, 4, 4}, {0, 0, 0, 0x8000}, (3u << 26) | (4u << 20) | (4u << 23) | 0x1000},
        {{7, 3, 7, 7}, {3, 3, 1, 0x7FFF8}, 0xFFFFFFFF},
        {{0, 0, 0, 0}, {0, 0, 0, 0x80007}, 0x10000},       // the address is shifted, not masked
        {{0, 0, 0, 0}, {0, 0, 0, 0x80000008}, 0x10000001}, // a logical shift: no sign bits come in
    };
    for (const Case& c : cases) EXPECT_EQ(TexWord(c.regs, c.stack), c.word);
    // A vertex: (y, x) then z, each halfword truncated.
    Fill(kVertexPort, 8, 0);
    static std::vector<u32> writes;
    writes.clear();
    {
        MemoryWatch watch = WatchMemory();
        Call(GfxVertexWrite_routine, {static_cast<u32>(-1), 2, 0x12345});
        watch.ExpectStores({{kVertexPort, 4, 0x0002FFFF}, {kVertexPort, 4, 0x00002345}});
    }
    EXPECT_EQ(Peek32(kVertexPort), 0x00002345u) << "the second word is left";
    // The first word, through a console that keeps both.
    struct PortConsole : VideoConsole {
        void ARM9Write32(u32 a, u32 v) override {
            if (a == kVertexPort) writes.push_back(v);
            VideoConsole::ARM9Write32(a, v);
        }
    };
    UseConsole<PortConsole>();
    Plant32(0x0201E500, kVertexPort);
    Call(GfxVertexWrite_routine, {static_cast<u32>(-1), 2, 3});
    EXPECT_EQ(writes, (std::vector<u32>{0x0002FFFF, 0x00000003}));
}

TEST_F(RenderTest, TheFrameStepDrawsTheSlotsThenEndsBothPasses) {
    Fill(kStateA, 16, 0x77);
    Fill(kStateB, 16, 0x77);
    // When the counters are reset, word +8 is already -1 and the pass word not yet written.
    static std::vector<std::array<u32, 4>> atReset;
    atReset.clear();
    Fake(kCountersReset, [this](u32* r) { atReset.push_back({r[0], r[1], Peek32(r[0] + 8), Peek32(kPortA)}); });
    MemoryWatch watch = WatchMemory();
    Call(ResFn1ddfc_routine, {});
    // Pass A, the frame mark, pass B, and no other store.
    watch.ExpectStores({{kTexPort, 4, 0x20000000},
                        {kStateA + 8, 4, 0xFFFFFFFF},
                        {kPortA, 4, 0xA0A0},
                        {kFrameMark, 4, 1},
                        {kTexPort, 4, 0x20000000},
                        {kStateB + 8, 4, 0xFFFFFFFF},
                        {kPortB, 4, 0xB0B0},
                        {kStateB, 2, 0}});
    const std::vector<u32> order = CallOrder();
    EXPECT_EQ(order, (std::vector<u32>{kSlotsRun, kCountersReset, kCountersReset}));
    ASSERT_EQ(atReset.size(), 2u);
    EXPECT_EQ(atReset[0], (std::array<u32, 4>{kStateA, 0xFFFFFFFF, 0xFFFFFFFF, 0xEEEEEEEE}));
    EXPECT_EQ(atReset[1][0], kStateB);
    EXPECT_EQ(atReset[1][3], 0xA0A0u) << "pass A ended before pass B";
    EXPECT_EQ(Peek32(kPortA), 0xA0A0u);
    EXPECT_EQ(Peek32(kPortB), 0xB0B0u);
    EXPECT_EQ(Peek32(kFrameMark), 1u);
    EXPECT_EQ(Peek32(kTexPort), 0x20000000u) << "no texture, colour 0 transparent";
    EXPECT_EQ(Peek16(kStateB), 0u);
    EXPECT_EQ(Peek16(kStateA), 0x7777u) << "only pass B clears its first halfword";
}

} // namespace
} // namespace render_test
