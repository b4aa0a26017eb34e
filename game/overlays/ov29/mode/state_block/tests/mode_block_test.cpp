// The ModeState block from allocation to release with its buffer pair over
// the main program's real heap, the display object created once per key over
// the real resource table's find path, the word initialisers and the
// kind-group sums over the real kind tables.
#include <vector>

#include "game/declarations/hooks.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace mode_block_test {
namespace {
using namespace ov29test;

constexpr u32 kSize = 0x400, kBuffers = 0x02198000, kHalves = 0x02198100;
constexpr u32 kKey = 0x02198200, kResTable = 0x021A0000, kResBasePool = 0x02198300;
constexpr u32 kReleaseTarget = 0x02000400, kPairTable = 0x021C0000;
constexpr u32 kClear3E3C = ClearModeByte3E3C_routine.address;
using ov29services::Block;

inline void Divide() {
    fentest::SignedDivide(recomp.regs);
    fen::ReturnToLr();
}

class ModeStateBlockTest : public ModeStateTest,
                           public fentest::ClibFormat<ModeStateBlockTest>,
                           public ov29services::MainServices<ModeStateBlockTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        UseGameHeap();
        Plant32(0x022F6ED8, kSize);
        Plant32(0x022F6EE0, kBuffers);
        Plant32(0x022F6F64, kBuffers);
        Plant32(0x022F6F08, 0x1234ABCD);
        Plant32(0x022F6F0C, kHalves);
        Plant32(0x022F6FFC, kKey);
        Plant32(0x022F7004, kResBasePool);
        Plant32(0x022F704C, kResBasePool);
        Plant32(kResBasePool, kResTable);
        Plant32(0x0201D734, kReleaseTarget);
        // ClearModeByte3E3C, recorded: ModeState byte +0x3E3C cleared through the pointer word.
        Ov29Through(kClear3E3C, &ClearModeByte3E3C);
        Spy(kReleaseTarget);
        Double(HookDivS32_routine.address, &Divide);
    }
    // Resource-table entry `index` loaded from pack entry (pack, entry).
    void ResourceEntry(u32 index, u32 pack, u32 entry) {
        Put16(kResTable + 0x1508, 8);
        const u32 e = kResTable + index * 56;
        PlantZero(e, 56); // no user of it yet
        Put8(e + 33, 2);
        Put16(e + 34, pack);
        Put16(e + 36, entry);
    }
};

TEST_F(ModeStateBlockTest, AllocatedZeroedAndFreedWithItsBuffers) {
    // A small block taken first: the mode's block lies right below it.
    const u32 guard = Call(MemAlloc_routine, {16, 0}).r0;
    const u32 block = guard - kSize;
    Plant32(block + 0x3E1C, 0xA5A5A5A5);
    Put8(block + 0x3E3C, 0xA5);
    Put16(block + 0x1A000, 0xA5A5);
    Plant32(kBuffers, 0x11111111);
    Plant32(kBuffers + 4, 0x22222222);
    fentest::MemoryWatch alloc = WatchMemory();
    Call(AllocModeState_routine, {});
    // The handle and +0x3E1C are cleared past the size the test gives the
    // block; +0x3E3C by its routine, once the pointer word holds the block.
    ov29services::ExpectChangesWithHeap(alloc, {fentest::At32(kModeStatePointerWord, block),
                                                fentest::ZerosAt(block, kSize), fentest::At16(block + 0x1A000, 0),
                                                fentest::At32(block + 0x3E1C, 0), fentest::At8(block + 0x3E3C, 0),
                                                fentest::At32(kBuffers, 0), fentest::At32(kBuffers + 4, 0)});
    EXPECT_EQ(LiveBlocks(), (std::vector<Block>{{block, kSize, 0}, {guard, 16, 0}}));
    EXPECT_EQ(CallsTo(kClear3E3C).size(), 1u);

    // Release: the block, then only the buffers that are held, in order.
    for (u32 held = 0; held <= 2; held++) {
        ForgetCalls();
        if (held > 0) Call(AllocModeState_routine, {});
        const u32 mode = Peek32(kModeStatePointerWord);
        std::vector<u32> want = {mode};
        for (u32 i = 0; i < held; i++) {
            want.push_back(Call(MemAlloc_routine, {0x100 * (i + 1), 0}).r0);
            Plant32(kBuffers + 4 * i, want.back());
        }
        std::vector<u32> freed;
        ov29services::onRelease = [&freed](u32 pointer) { freed.push_back(pointer); };
        fentest::MemoryWatch release = WatchMemory();
        Call(FreeModeState_routine, {});
        ov29services::onRelease = nullptr;
        // Only the held buffers' words are cleared; the pointer word last.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kModeStatePointerWord, 0)};
        for (u32 i = 0; i < held; i++) rows.push_back(fentest::At32(kBuffers + 4 * i, 0));
        ov29services::ExpectChangesWithHeap(release, rows);
        EXPECT_EQ(freed, want) << held;
        EXPECT_EQ(LiveBlocks(), (std::vector<Block>{{guard, 16, 0}})) << held;
        EXPECT_TRUE(ov29services::strayFrees.empty());
        EXPECT_TRUE(CallsTo(kReleaseTarget).empty()) << "no display object was loaded";
    }
}

TEST_F(ModeStateBlockTest, DisplayObjectOncePerKey) {
    BindModeState();
    SetMs16(kMsModeObject, 0); // no object loaded yet
    Put16(kKey, 0);
    Put16(kKey + 2, 0);
    ResourceEntry(3, 0x107, 0x8015); // both halves past a byte
    ResourceEntry(5, 8, 0x8015);
    const u32 handle = kModeStateBlock + kMsModeObject;
    EXPECT_EQ(CallChanging(EnsureModeObject_routine, {0x107, 0x8015},
                           {fentest::At16(handle, 3), fentest::At16(kKey + 2, 0x107), fentest::At16(kKey, 0x8015),
                            fentest::At16(kResTable + 3 * 56 + 44, 1)}),
              3u);
    // The second call is the loaded key: nothing found, nothing stored.
    EXPECT_EQ(CallChanging(EnsureModeObject_routine, {0x107, 0x8015}, {}), 3u);
    EXPECT_EQ(CallChanging(GetModeObjectHandle_routine, {}, {}), 3u);
    EXPECT_TRUE(CallsTo(kReleaseTarget).empty());

    // A new key releases the old object first; a key equal in one half only is new.
    EXPECT_EQ(CallChanging(EnsureModeObject_routine, {8, 0x8015},
                           {fentest::At16(handle, 5), fentest::At16(kKey + 2, 8), fentest::At16(kKey, 0x8015),
                            fentest::At16(kResTable + 5 * 56 + 44, 1)}),
              5u);
    ExpectCallsTo(kReleaseTarget, {{kResTable}});
    ForgetCalls();
    ResourceEntry(6, 8, 2);
    EXPECT_EQ(CallChanging(EnsureModeObject_routine, {8, 2},
                           {fentest::At16(handle, 6), fentest::At16(kKey + 2, 8), fentest::At16(kKey, 2),
                            fentest::At16(kResTable + 6 * 56 + 44, 1)}),
              6u);
    ExpectCallsTo(kReleaseTarget, {{kResTable}});

    // After a release the key still reads as loaded: handle 0, nothing created.
    ForgetCalls();
    CallChanging(ReleaseModeObject_routine, {}, {fentest::At16(handle, 0)});
    ExpectCallsTo(kReleaseTarget, {{kResTable}});
    EXPECT_EQ(CallChanging(EnsureModeObject_routine, {8, 2}, {}), 0u);
    ForgetCalls();
    CallChanging(ReleaseModeObject_routine, {}, {});
    EXPECT_TRUE(CallsTo(kReleaseTarget).empty());
    // A negative handle is held too, and read back with its sign.
    SetMs16(kMsModeObject, 0x8001);
    EXPECT_EQ(CallChanging(GetModeObjectHandle_routine, {}, {}), 0xFFFF8001u);
    CallChanging(ReleaseModeObject_routine, {}, {fentest::At16(handle, 0)});
    ExpectCallsTo(kReleaseTarget, {{kResTable}});
    // A handle whose low byte is 0 is still one: a new key releases it first.
    SetMs16(kMsModeObject, 0x0100);
    ResourceEntry(7, 9, 2);
    ForgetCalls();
    EXPECT_EQ(CallChanging(EnsureModeObject_routine, {9, 2},
                           {fentest::At16(handle, 7), fentest::At16(kKey + 2, 9), fentest::At16(kKey, 2),
                            fentest::At16(kResTable + 7 * 56 + 44, 1)}),
              7u);
    ExpectCallsTo(kReleaseTarget, {{kResTable}});
    // The loaded key hands back the whole signed halfword it holds.
    for (u32 held : {0x0123u, 0x8100u}) {
        SetMs16(kMsModeObject, held);
        EXPECT_EQ(CallChanging(EnsureModeObject_routine, {9, 2}, {}), static_cast<u32>(static_cast<s16>(held)));
    }
}

TEST_F(ModeStateBlockTest, WordInitialisersAndRecordHead) {
    BindModeState(0xEE);
    fentest::MemoryWatch words = WatchMemory();
    Call(InitModeWords3E2C_routine, {});
    words.ExpectChanges(
        {fentest::At32(kModeStateBlock + kMsFloorListA, 1024), fentest::At32(kModeStateBlock + kMsFloorListB, 10)});
    fentest::MemoryWatch halves = WatchMemory();
    Call(InitHalfwordPairDefault_routine, {});
    halves.ExpectChanges({fentest::At16(kHalves, 0xABCD), fentest::At16(kHalves + 2, 0xABCD)});

    Fill(kData, 24, 0x77);
    fentest::MemoryWatch head = WatchMemory();
    Call(ClearEffectRecordHead_routine, {kData});
    head.ExpectChanges({fentest::ZerosAt(kData, 17)}); // byte 17 on kept
}

TEST_F(ModeStateBlockTest, KindGroupsSumTheirPairBytes) {
    // Group A: 100, 380, 102, 103 (and 500-503); group B: 460, 461.
    Plant32(0x02054B24, 100);
    Plant32(0x02054B28, 500);
    Plant32(0x02054B6C, 461);
    Plant32(0x02054B70, 470);
    Plant32(0x022F70F4, 100);
    Plant32(0x022F70F8, 102);
    Plant32(0x022F70FC, 103);
    Plant32(0x022F7100, 461);
    Plant32(0x02052838, kPairTable);
    Fill(kPairTable, 1200, 0);
    const struct {
        u32 kind, byte;
    } bytes[] = {{100, 1}, {380, 2}, {102, 4}, {103, 8}, {460, 16}, {461, 32}, {7, 64}, {501, 3}};
    for (const auto& b : bytes) Put8(kPairTable + 2 * b.kind, b.byte);
    const struct {
        u32 kind, want;
    } cases[] = {{100, 15 * 512}, {380, 15 * 512}, {103, 15 * 512}, {460, 48 * 512}, {461, 48 * 512}, {7, 64 * 512}};
    for (const auto& c : cases) EXPECT_EQ(CallChanging(KindGroupPairByteSum_routine, {c.kind}, {}), c.want) << c.kind;
}

} // namespace
} // namespace mode_block_test
