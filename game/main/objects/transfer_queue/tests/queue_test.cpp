// The transfer queue and the palette stage on a render block: requests carried
// out in order through recording doubles of the texture and texture-palette
// load sequences, the 128-request limit, colour conversion and rows, and the
// frame step's order (staged rows after the earlier requests).
#include "game/main/objects/tests/objects_fixture.h"

namespace queue_test {
namespace {

using namespace objtest;

constexpr u32 kRenderWord = 0x021E0000, kRender = 0x021E0100, kFixedSource = 0x02345000, kColours = 0x021D0000,
              kContent = 0x021D1000, kRef = 0x021D2000;
constexpr u32 kBeginA = SysTexBeginLoad_routine.address, kLoadA = SysTexLoad_routine.address,
              kEndA = SysTexEndLoad_routine.address, kBeginB = SysTexPalBeginLoad_routine.address,
              kLoadB = SysTexPalLoad_routine.address, kEndB = SysTexPalEndLoad_routine.address;
constexpr u32 kQueue = kRender + kRenderQueue, kStage = kRender + kRenderStage;
constexpr u32 kStageBaseOffset = 0x40000;

u16 Rgb15(u32 red, u32 green, u32 blue) {
    return static_cast<u16>((red >> 3) | ((green & 0xF8) << 2) | ((blue & 0xF8) << 7));
}

class QueueTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        for (u32 pool : {0x0201DE48u, 0x0201E07Cu, 0x0201E0ACu, 0x0201E128u, 0x0201E180u}) Plant32(pool, kRenderWord);
        Plant32(kRenderWord, kRender);
        Plant32(0x0201E310, kFixedSource);
        for (u32 a : {kBeginA, kLoadA, kEndA, kBeginB, kLoadB, kEndB}) Spy(a);
        Call(XferQueueInit_routine, {kQueue, 0x11, 0x22, 128});
        Call(PaletteStageInit_routine, {kStage, kQueue, 0x33, kStageBaseOffset}, {0x2000});
        callLog.calls.clear();
    }
    s32 Add(u32 source, u32 destination, u32 size, u32 mode) {
        return static_cast<s32>(Call(XferQueueAdd_routine, {kQueue, source, destination, size}, {mode}).r0);
    }
    u32 Count() { return Peek16(kQueue + kQueueCount); }
    u32 Request(u32 i) { return Peek32(kQueue + kQueueArray) + i * kRequestSize; }
    u32 Buffer() { return Peek32(kStage + kStageBuffer); }
    u32 Dirty(u32 row) { return Peek8(Peek32(kStage + kStageDirty) + row); }
    void PlantColours(std::initializer_list<std::array<u8, 4>> colours) {
        u32 at = kColours;
        for (const auto& c : colours) PlantBytes(at, {c[0], c[1], c[2], c[3]}), at += 4;
    }
};

TEST_F(QueueTest, InitialisationAllocatesClearedArrays) {
    ASSERT_EQ(heap.allocated.size(), 3u);
    const u32 array = Peek32(kQueue + kQueueArray);
    EXPECT_EQ(array, heap.allocated[0]);
    EXPECT_EQ(Bytes(array, 128 * kRequestSize), std::vector<u8>(128 * kRequestSize, 0));
    EXPECT_EQ(Peek32(kQueue + kQueueA), 0x11u);
    EXPECT_EQ(Peek32(kQueue + kQueueB), 0x22u);
    EXPECT_EQ(Count(), 0u);
    // The stage: 0x2000 colours in 32 rows.
    EXPECT_EQ(Peek32(kStage + kStageQueue), kQueue);
    EXPECT_EQ(Peek32(kStage + kStageColours), 0x2000u);
    EXPECT_EQ(Peek32(kStage + kStageRows), 32u);
    EXPECT_EQ(Peek8(kStage + kStageByte12), 0u);
    EXPECT_EQ(Peek32(kStage + kStageValue), 0x33u);
    EXPECT_EQ(Peek32(kStage + kStageBase), kStageBaseOffset);
    EXPECT_EQ(Bytes(Buffer(), 0x4000), std::vector<u8>(0x4000, 0));
    EXPECT_EQ(Bytes(Peek32(kStage + kStageDirty), 32), std::vector<u8>(32, 0));
    // Rows round toward zero; each block is sized by its own count, memory kind 0 (size, kind).
    // Under a watch, over distinct records: every field, both blocks cleared over the allocator's fill.
    const u32 stage = 0x021D3000, queue = 0x021D3100;
    PlantDistinct(stage, 32, 1), PlantDistinct(queue, 16, 2);
    auto block = [](u32 at, u32 size) {
        return std::vector<ChangedBytes>{{at, std::vector<u8>(((size + 3) & ~3u) + 16, 0xA5)}, ZerosAt(at, size)};
    };
    const u32 buffer = heap.next, dirty = buffer + 600 + 16;
    MemoryWatch watch = WatchMemory();
    Call(PaletteStageInit_routine, {stage, kQueue, 0x44, 0x55}, {300});
    watch.ExpectChanges(block(buffer, 600) + block(dirty, 1) +
                        std::vector<ChangedBytes>{At32(stage + kStageQueue, kQueue), At32(stage + kStageColours, 300),
                                                  At32(stage + kStageRows, 1), At8(stage + kStageByte12, 0),
                                                  At32(stage + kStageValue, 0x44), At32(stage + kStageBase, 0x55),
                                                  At32(stage + kStageBuffer, buffer),
                                                  At32(stage + kStageDirty, dirty)});
    const u32 requests = heap.next;
    MemoryWatch queued = WatchMemory();
    Call(XferQueueInit_routine, {queue, 0x66, 0x77, 5});
    queued.ExpectChanges(block(requests, 5 * kRequestSize) +
                         std::vector<ChangedBytes>{At32(queue + kQueueArray, requests), At32(queue + kQueueA, 0x66),
                                                   At32(queue + kQueueB, 0x77), At16(queue + kQueueCount, 0)});
    ExpectCallsTo(MemAlloc_routine, {{600, 0}, {1, 0}, {5 * kRequestSize, 0}});
}

TEST_F(QueueTest, RequestsRunInOrderByMode) {
    // The first slot holds distinct bytes: each field lands at its offset and width, +0 and +21.. stay.
    const u32 first = Request(0);
    PlantDistinct(first, kRequestSize, 7);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Add(0x02300000, 0x100, 0x40, kModeLoadA), 1);
    watch.ExpectChanges({At32(first + kRequestBytes, 0x40), At32(first + kRequestSource, 0x02300000),
                         At32(first + kRequestDestination, 0x100), At32(first + kRequestMode, kModeLoadA),
                         At8(first + 20, 0), At16(kQueue + kQueueCount, 1)});
    // The count is a halfword: a count below 256 shows that by the store's width alone.
    watch.ExpectFieldWidths([](u32 a) { return a == kQueue + kQueueCount ? 2u : 0u; });
    // Offsets and sizes past a halfword: every word is handed on whole.
    EXPECT_EQ(Add(0, 0x20200, 0x10020, kModeLoadA), 2);
    EXPECT_EQ(Add(0x02300100, 0x10300, 0x10060, kModeLoadB), 3);
    EXPECT_EQ(Add(0, 0x400, 0x10, kModeLoadB), 4);
    EXPECT_EQ(Add(0x02310000, 0, 0, kModeFree), 5);
    EXPECT_EQ(Add(0x02300200, 0x500, 0x80, 3), 6);
    EXPECT_EQ(Add(0x02300300, 0x600, 0x80, 0x107), 7) << "the mode is the stack byte";
    const u32 e = Request(1);
    EXPECT_EQ(Peek32(e + kRequestBytes), 0x10020u);
    EXPECT_EQ(Peek32(e + kRequestSource), 0u);
    EXPECT_EQ(Peek32(e + kRequestDestination), 0x20200u);
    EXPECT_EQ(Peek32(e + kRequestMode), 0u);
    EXPECT_EQ(Peek32(Request(6) + kRequestMode), 7u);
    callLog.calls.clear();
    // Running stores nothing of its own and leaves the queue as it is.
    MemoryWatch run = WatchMemory();
    Call(XferQueueRun_routine, {kQueue});
    // The begin routines take no arguments; r0 is what the run hands them.
    ExpectCallList({
        {kBeginA, {0}},
        {kLoadA, {0x02300000, 0x100, 0x40}},
        {kEndA, {}},
        {kBeginA, {0}},
        {kLoadA, {kFixedSource, 0x20200, 0x10020}},
        {kEndA, {}},
        {kBeginB, {1}},
        {kLoadB, {0x02300100, 0x10300, 0x10060}},
        {kEndB, {}},
        {kBeginB, {1}},
        {kLoadB, {0, 0x400, 0x10}},
        {kEndB, {}},
        {MemFree_routine.address, {0x02310000}},
    });
    run.ExpectUnchanged();
    MemoryWatch reset = WatchMemory();
    Call(XferQueueReset_routine, {kQueue});
    reset.ExpectChanges({At16(kQueue + kQueueCount, 0)});
    reset.ExpectStores({{kQueue + kQueueCount, 2, 0}}); // a count of at most 128 has no high byte to show it
}

TEST_F(QueueTest, The129thRequestIsRefused) {
    for (u32 i = 0; i < 128; i++) ASSERT_EQ(Add(0x02300000 + i, i, 4, kModeLoadA), static_cast<s32>(i + 1));
    // Refused: the count and the slot past the last stay as they are.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Add(0x02399999, 0, 4, kModeLoadA), -1);
    watch.ExpectUnchanged();
    callLog.calls.clear();
    Call(XferQueueRun_routine, {kQueue});
    std::vector<ArgList> loads;
    for (u32 i = 0; i < 128; i++) loads.push_back({0x02300000 + i, i, 4});
    ExpectCallsTo(kLoadA, loads);
}

TEST_F(QueueTest, ColoursConvertIntoRowsAndMarkTheFirstRow) {
    // One colour per call against the formula, over a sweep of channel values.
    for (u32 v = 0; v < 256; v += 17) {
        const std::array<u8, 4> c = {static_cast<u8>(v), static_cast<u8>(255 - v), static_cast<u8>(v ^ 0x5A), 0x77};
        PlantColours({c});
        Call(PaletteStageSetColour_routine, {kStage, kColours, 5, v});
        EXPECT_EQ(Peek16(Buffer() + 5 * 512 + 2 * v), Rgb15(c[0], c[1], c[2])) << v;
    }
    EXPECT_EQ(Dirty(5), 1u);
    const u32 dirty = Peek32(kStage + kStageDirty);
    PlantColours({{0xFF, 0x80, 0x08, 0}});
    MemoryWatch one = WatchMemory();
    Call(PaletteStageSetColour_routine, {kStage, kColours, 0, 0});
    one.ExpectChanges({At16(Buffer(), 0x061F), At8(dirty, 1)});

    // A run past column 255 goes on in the next row; only its first row is marked.
    PlantColours({{0x08, 0, 0, 0}, {0x10, 0, 0, 0}, {0x18, 0, 0, 0}});
    MemoryWatch run = WatchMemory();
    Call(PaletteStageWriteRun_routine, {kStage, kColours, 2, 3}, {0x100FF});
    run.ExpectChanges({At16(Buffer() + 3 * 512 + 255 * 2, 1), At16(Buffer() + 4 * 512, 2), At8(dirty + 3, 1)});
    // A palette descriptor {colours, -, count}.
    Plant32(kContent, kColours);
    Put16(kContent + 6, 3);
    MemoryWatch load = WatchMemory();
    Call(ResPaletteLoad_routine, {kStage, kContent, 9, 16});
    load.ExpectChanges({At16(Buffer() + 9 * 512 + 32, 1), At16(Buffer() + 9 * 512 + 34, 2),
                        At16(Buffer() + 9 * 512 + 36, 3), At8(dirty + 9, 1)});
    // The count is a signed halfword: 0xFFFF is below 0 and writes nothing.
    Put16(kContent + 6, 0xFFFF);
    MemoryWatch none = WatchMemory();
    Call(ResPaletteLoad_routine, {kStage, kContent, 9, 16});
    none.ExpectUnchanged();
    // A count past a byte whose low byte is past the sign bit: 384 colours, the first where it was.
    Put16(kContent + 6, 0x180);
    Put16(Buffer() + 9 * 512 + 32, 0xEEEE);
    Call(ResPaletteLoad_routine, {kStage, kContent, 9, 16});
    EXPECT_EQ(Peek16(Buffer() + 9 * 512 + 32), 1u);
}

TEST_F(QueueTest, TheFrameStepFlushesStagedRowsAfterEarlierRequests) {
    // Nothing staged: the flush posts nothing.
    MemoryWatch watch = WatchMemory();
    Call(PaletteStageFlush_routine, {kStage});
    watch.ExpectUnchanged();

    PlantColours({{0xF8, 0, 0, 0}});
    Call(ResTextureLoad_routine, {0x02300000, 0x8000, 0x200, 0});
    Call(PaletteStageSetColour_routine, {kStage, kColours, 7, 1});
    Call(PaletteStageSetColour_routine, {kStage, kColours, 2, 0});
    Call(PaletteStageSetColour_routine, {kStage, kColours, 0, 3}); // the first row too
    callLog.calls.clear();
    // The staged rows posted after the earlier request, their dirty bytes cleared, the queue run and emptied.
    const u32 dirty = Peek32(kStage + kStageDirty);
    auto row = [&](u32 k, u32 r) {
        const u32 e = Request(k);
        return std::vector<ChangedBytes>{At32(e + kRequestBytes, 512), At32(e + kRequestSource, Buffer() + r * 512),
                                         At32(e + kRequestDestination, kStageBaseOffset + r * 512),
                                         At32(e + kRequestMode, 0), At8(e + 20, 0)};
    };
    CallChanging(ResFn1de10_routine, {},
                 row(1, 0) + row(2, 2) + row(3, 7) +
                     std::vector<ChangedBytes>{At8(dirty + 0, 0), At8(dirty + 2, 0), At8(dirty + 7, 0),
                                               At16(kQueue + kQueueCount, 0)});
    ExpectCallsTo(kLoadA, {{0x02300000, 0x8000, 0x200},
                           {Buffer(), kStageBaseOffset, 512},
                           {Buffer() + 2 * 512, kStageBaseOffset + 2 * 512, 512},
                           {Buffer() + 7 * 512, kStageBaseOffset + 7 * 512, 512}});
    EXPECT_EQ(Peek16(Buffer() + 7 * 512 + 2), 0x001Fu);
    EXPECT_EQ(Dirty(0) + Dirty(2) + Dirty(7), 0u);
    EXPECT_EQ(Count(), 0u) << "the queue is empty after the frame step";

    // A full queue drops a row copy, and its dirty byte is cleared all the same.
    for (u32 i = 0; i < 128; i++) Add(0x02300000, 0, 4, kModeFree);
    Call(PaletteStageSetColour_routine, {kStage, kColours, 4, 0});
    MemoryWatch full = WatchMemory();
    Call(PaletteStageFlush_routine, {kStage});
    full.ExpectChanges({At8(Peek32(kStage + kStageDirty) + 4, 0)});
}

TEST_F(QueueTest, PostingRoutinesUseTheRenderBlocksQueue) {
    // Each posting routine's whole effect: its request at the queue's end (the mode byte alone) and the count.
    auto request = [&](u32 k, u32 source, u32 destination, u32 bytes, u32 mode) {
        const u32 e = Request(k);
        return std::vector<ChangedBytes>{At32(e + kRequestBytes, bytes),
                                         At32(e + kRequestSource, source),
                                         At32(e + kRequestDestination, destination),
                                         At32(e + kRequestMode, mode),
                                         At8(e + 20, 0),
                                         At16(kQueue + kQueueCount, k + 1)};
    };
    CallChanging(ResTextureLoad_routine, {0x02301000, 0x2000, 0x100, 0x301},
                 request(0, 0x02301000, 0x2000, 0x100, 1));
    CallChanging(XferQueueFreeLater_routine, {0x02302000}, request(1, 0x02302000, 0, 0, kModeFree));
    // The ref's release: its block queued for freeing on a distinct slot, then both words zeroed.
    Plant32(kRef, 0x02303000);
    Plant32(kRef + 4, 0x02303010);
    const u32 slot = Request(2);
    PlantDistinct(slot, kRequestSize, 3);
    MemoryWatch release = WatchMemory();
    Call(ResFn1e13c_routine, {kRef});
    release.ExpectChanges({At32(slot + kRequestBytes, 0), At32(slot + kRequestSource, 0x02303000),
                           At32(slot + kRequestDestination, 0), At32(slot + kRequestMode, kModeFree),
                           At8(slot + 20, 0), At16(kQueue + kQueueCount, 3), At32(kRef, 0), At32(kRef + 4, 0)});
    // A content record: image data and colours, or either missing.
    Plant32(kContent + 4, 0x02304000);
    Plant32(kContent + 8, 0x10800); // an image past 64 KiB
    Plant32(kContent + 24, kColours);
    Put16(kContent + 28, 2);
    PlantColours({{0x08, 0, 0, 0}, {0x10, 0, 0, 0}});
    // Each call's whole effect: the image's request at the queue's end, the colours in their row from the
    // given column with the row marked.
    const u32 dirty = Peek32(kStage + kStageDirty);
    auto image = [&](u32 k, u32 source, u32 destination) {
        const u32 e = Request(k);
        return std::vector<ChangedBytes>{At32(e + kRequestBytes, 0x10800),
                                         At32(e + kRequestSource, source),
                                         At32(e + kRequestDestination, destination),
                                         At32(e + kRequestMode, 0),
                                         At8(e + 20, 0),
                                         At16(kQueue + kQueueCount, k + 1)};
    };
    auto colours = [&](u32 row, u32 column) {
        return std::vector<ChangedBytes>{{Buffer() + row * 512 + 2 * column, {1, 0, 2, 0}}, At8(dirty + row, 1)};
    };
    CallChanging(ResFn1e0b0_routine, {kContent, 0x6000, 3, 10}, image(3, 0x02304000, 0x6000) + colours(3, 10));
    Plant32(kContent + 4, 0);
    CallChanging(ResFn1e0b0_routine, {kContent, 0x7000, 6, 0}, colours(6, 0));
    Put16(kContent + 28, 0xFFFF); // a colour count below 0: none written
    CallChanging(ResFn1e0b0_routine, {kContent, 0x7000, 6, 0}, {});
    Put16(kContent + 28, 2);
    Plant32(kContent + 4, 0x02305000);
    Plant32(kContent + 24, 0);
    CallChanging(ResFn1e0b0_routine, {kContent, 0x8000, 8, 0}, image(4, 0x02305000, 0x8000));
    struct Posted {
        u32 source, destination, size, mode;
        bool operator==(const Posted&) const = default;
    };
    std::vector<Posted> posted;
    for (u32 i = 0; i < Count(); i++) {
        const u32 e = Request(i);
        posted.push_back({Peek32(e + kRequestSource), Peek32(e + kRequestDestination), Peek32(e + kRequestBytes),
                          Peek32(e + kRequestMode)});
    }
    const std::vector<Posted> expected = {{0x02301000, 0x2000, 0x100, 1},
                                          {0x02302000, 0, 0, 2},
                                          {0x02303000, 0, 0, 2},
                                          {0x02304000, 0x6000, 0x10800, 0},
                                          {0x02305000, 0x8000, 0x10800, 0}};
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(Halves(Buffer() + 3 * 512 + 20, 2), (std::vector<u16>{1, 2}));
    EXPECT_EQ(Halves(Buffer() + 6 * 512, 2), (std::vector<u16>{1, 2}));
    EXPECT_EQ(Dirty(3) + Dirty(6), 2u);
    EXPECT_EQ(Dirty(8), 0u);
    // A whole row of 256 colours, a count past a signed byte: every colour staged, the row marked.
    Plant32(kContent + 4, 0);
    Plant32(kContent + 24, kColours);
    Put16(kContent + 28, 0x100);
    std::vector<u8> row(512, 0);
    for (u32 i = 0; i < 256; i++) {
        PlantBytes(kColours + 4 * i, {static_cast<u8>(i << 3), 0, 0, 0});
        row[2 * i] = static_cast<u8>(i & 31);
    }
    CallChanging(ResFn1e0b0_routine, {kContent, 0x7000, 9, 0}, {{Buffer() + 9 * 512, row}, At8(dirty + 9, 1)});
}

} // namespace
} // namespace queue_test
