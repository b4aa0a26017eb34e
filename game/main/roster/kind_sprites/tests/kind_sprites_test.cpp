// The kind sprites: the set-up of the six sprite entries and graphics
// blocks, the display record's block address, and queueing a kind's sprite.
#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace kind_sprites_test {
namespace {
using namespace fentest;

class KindSpritesTest : public GameTest {
protected:
    static constexpr u32 kRecords = 0x02200000, kRecordsWord = 0x02100000, kUnits = 0x02100010;
    static constexpr u32 kRows = 0x02100100, kEntries = 0x02100200, kSets = 0x02100400, kXOffsets = 0x02100600;
    static constexpr u32 kObject = 0x02100700, kQueueWord = 0x02100800, kDisplayWord = 0x02100804;
    static constexpr u32 kContentA = 0x02110000, kContentB = 0x02111000;
    void SetUp() override {
        GameTest::SetUp();
        Plant32(0x02058AF4, kRecordsWord), Plant32(kRecordsWord, kRecords);
        Plant32(0x02058AF8, kUnits);
        PlantBytes(kUnits, {0x20, 0, 0x40, 0, 0xF0, 0xFF, 0x80, 0});
        for (u32 b = 0; b < 4; b++) {
            Put16(kRecords + 112 * b + 12, b + 4); // unit index b (mod 4)
            Plant32(kRecords + 112 * b + 100, 0x06000000 + 0x1000 * b);
        }
    }
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args, std::initializer_list<u32> stack = {}) {
        return Call(routine, args, stack).r0;
    }
};

TEST_F(KindSpritesTest, BlockAddress) {
    struct Case {
        u32 a, b, want;
    };
    const Case cases[] = {{3, 0, 0x06000000 + 3 * 0x20},
                          {2, 1, 0x06001000 + 2 * 0x40},
                          {2, 2, 0x06002000 - 2 * 16},
                          {0xFFFFFFFF, 1, 0x06001000 - 0x40},
                          {2, 3, 0x06003000 + 2 * 0x80}}; // unit 0x80: a signed halfword past a byte's sign
    for (const Case& c : cases)
        EXPECT_EQ(CallChanging(SpriteBlockAddress_routine, {c.a, c.b}, {}), c.want) << c.a << " " << c.b;
}

TEST_F(KindSpritesTest, SetupPreparesTheSixEntries) {
    Plant32(0x02058AA4, 11), Plant32(0x02058AB4, 12);
    Plant32(0x02058AA8, kRows), Plant32(0x02058AAC, kEntries), Plant32(0x02058AB0, 0x3FF);
    Plant32(0x02058AB8, kDisplayWord), Plant32(kDisplayWord, 0x02120000);
    for (u32 g = 0; g < 3; g++) {
        Plant32(kRows + 16 * g + 0, 4 + g); // shape: only its low two bits count
        Plant32(kRows + 16 * g + 4, 1 + g);
        Plant32(kRows + 16 * g + 8, 0x3F0 + 0x10 * g);
    }
    for (u32 i = 0; i < 6; i++) PlantBytes(kEntries + 8 * i, {0xAB, 0xFF, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Fake<PackLoadEntry_routine.address>([](u32* r) {
        fen::St32(r[2], r[1] == 11 ? kContentA : kContentB);
        return 1u;
    });
    Fake<RelocContainerOpen_routine.address>([](u32* r) {
        fen::St32(r[0], r[1] + 0x10);
        return 1u;
    });
    Spy(GfxForwardHalfR2_routine.address);
    Spy(FileBufferFree_routine.address);
    Spy(GfxBlockLoadPalette_routine.address);
    MemoryWatch watch = WatchMemory();
    Call(KindSpriteSetup_routine, {0x10});
    // The six entries' four halfwords each; the loads' result words are on the stack.
    std::vector<ChangedBytes> entries;
    for (u32 g = 0; g < 3; g++)
        for (u32 e = 0; e < 2; e++) {
            const u32 a = kEntries + 8 * (2 * g + e);
            entries.push_back(At16(a, 0xABu | (e ? 0x400u : 0u) | 0x2000u | (g & 3) << 14));
            entries.push_back(At16(a + 2, 0x1CDu | ((1 + g) & 3) << 14));
            entries.push_back(At16(a + 4, ((0x3F0 + 0x10 * g + 0x10) & 0x3FF) | 0xC00u));
            entries.push_back(At16(a + 6, 0xFFFC));
        }
    watch.ExpectChanges(entries);
    // Each entry's halfwords stored whole: the last one keeps its high byte, so only its width shows.
    watch.ExpectFieldWidths([](u32 a) { return a >= kEntries && a < kEntries + 48 ? 2u : 0u; });
    for (u32 g = 0; g < 3; g++) {
        for (u32 e = 0; e < 2; e++) {
            SCOPED_TRACE(g * 2 + e);
            const u32 a = kEntries + 8 * (2 * g + e);
            EXPECT_EQ(Peek16(a + 0), 0xABu | (e ? 0x400u : 0u) | 0x2000u | (g & 3) << 14);
            EXPECT_EQ(Peek16(a + 2), 0x1CDu | ((1 + g) & 3) << 14) << "x kept";
            EXPECT_EQ(Peek16(a + 4), ((0x3F0 + 0x10 * g + 0x10) & 0x3FF) | 0xC00u);
            EXPECT_EQ(Peek16(a + 6), 0xFFFCu);
        }
    }
    // Pack 4's two entries into two buffers of the frame, each opened through the one content word and freed
    // after its use; the three blocks copied where SpriteBlockAddress(v + i, 0) puts them, then the display
    // object's update from the local record, all in this order.
    const auto loads = CallsTo(PackLoadEntry_routine.address);
    const auto opens = CallsTo(RelocContainerOpen_routine.address);
    const auto update = CallsTo(GfxBlockLoadPalette_routine.address);
    ASSERT_EQ(loads.size(), 2u);
    ASSERT_EQ(opens.size(), 1u + 1u);
    ASSERT_EQ(update.size(), 1u);
    const u32 bufA = loads[0].r2, bufB = loads[1].r2, content = opens[0].r0, rec = update[0].r1;
    const u32 sp = CallChecks().outerSp;
    for (u32 local : {bufA, bufB, content, rec}) {
        EXPECT_LT(local, sp) << std::hex << local;
        EXPECT_GT(local, sp - 0x100) << std::hex << local;
    }
    EXPECT_NE(bufA, bufB);
    EXPECT_TRUE(content + 4 <= bufA || bufA + 8 <= content);
    EXPECT_TRUE(content + 4 <= bufB || bufB + 8 <= content);
    ExpectCallList({{PackLoadEntry_routine.address, {4, 11, bufA, 0}},
                    {RelocContainerOpen_routine.address, {content, kContentA}},
                    {GfxForwardHalfR2_routine.address, {0x06000000 + 0x10 * 0x20, kContentA + 0x10 + 4, 0x40, 9}},
                    {GfxForwardHalfR2_routine.address, {0x06000000 + 0x11 * 0x20, kContentA + 0x10 + 0x24, 0x80, 9}},
                    {GfxForwardHalfR2_routine.address, {0x06000000 + 0x12 * 0x20, kContentA + 0x10 + 0x64, 0x100, 9}},
                    {FileBufferFree_routine.address, {bufA}},
                    {PackLoadEntry_routine.address, {4, 12, bufB, 0}},
                    {RelocContainerOpen_routine.address, {content, kContentB}},
                    {GfxBlockLoadPalette_routine.address, {0x02120000, rec, 0}},
                    {FileBufferFree_routine.address, {bufB}}});
    // The display object is updated from the local record the set-up filled: the second container's content,
    // 1, 0x20, 144, 255 and a 0 byte.
    const u32 c2 = kContentB + 0x10;
    EXPECT_EQ(Bytes(rec, 12),
              (std::vector<u8>{static_cast<u8>(c2), static_cast<u8>(c2 >> 8), static_cast<u8>(c2 >> 16),
                               static_cast<u8>(c2 >> 24), 1, 0, 0x20, 0, 144, 0, 255, 0}));
}

TEST_F(KindSpritesTest, Queue) {
    Plant32(0x02058C08, 0xFFFFFE00); // K: kinds 0x200 and 0x201 have no sprite
    Plant32(0x02058C0C, kSets), Plant32(0x02058C10, kXOffsets), Plant32(0x02058C14, 0x3);
    Plant32(0x02058C18, kQueueWord), Plant32(kQueueWord, 0x02130000);
    Fake<KindDefByte46_routine.address>([](u32* r) { return r[0] % 4; });
    Spy(GfxOamEntryAdd_routine.address);
    Plant32(kXOffsets + 4 * 3, 0x10);
    Put16(kObject + 36, 0xFFF0), Put16(kObject + 38, 2); // x -16, y 2
    for (u32 k : {50u, 51u, 0x200u, 0x201u}) {
        MemoryWatch excluded = WatchMemory();
        EXPECT_EQ(R0(KindSpriteQueue_routine, {k, 0, kObject, 0}, {0, 0}), 0u);
        excluded.ExpectUnchanged(); // an excluded kind writes nothing
    }
    EXPECT_TRUE(CallsTo(GfxOamEntryAdd_routine.address).empty());
    EXPECT_TRUE(CallsTo(KindDefByte46_routine.address).empty()) << "an excluded kind is not looked up";
    Fill(kSets, 64, 0xFF);
    for (u32 k : {49u, 52u, 0x1FFu, 0x202u})
        EXPECT_EQ(R0(KindSpriteQueue_routine, {k, 0, kObject, 0}, {0, 0}), 1u) << k;
    ExpectCallsTo(KindDefByte46_routine, {{49}, {52}, {0x1FF}, {0x202}}); // each kind's set, by the whole kind
    callLog.calls.clear();

    Fill(kSets, 64, 0xFF);
    // Kind 7: set 3, second entry; x = 0x1F5 + (-16) + 0x10 = 0x1F5, y = 1 + 2 = 3 -> y - 4 = -1.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(R0(KindSpriteQueue_routine, {7, 0x000101F5, kObject, 0x99}, {0x106, 1}), 1u);
    const u32 e = kSets + 16 * 3 + 8;
    watch.ExpectChanges({At16(e + 2, 0xFE00u | 0x1F5), At16(e + 4, 0xF3FFu | 2 << 10), At16(e + 6, 0xFFF3)});
    EXPECT_EQ(Peek16(e + 2), 0xFE00u | 0x1F5);
    EXPECT_EQ(Peek16(e + 6), 0xFFF3u) << "y - 4 = -1 in bits 4 to 15";
    EXPECT_EQ(Peek16(e + 4), 0xF3FFu | 2 << 10);
    ExpectCallsTo(GfxOamEntryAdd_routine, {{0x02130000, e, 0x99}});
    // A negative x keeps its low nine bits.
    // The entry flag is the stack word's low byte only.
    Fill(kSets + 48, 8, 0xFF);
    callLog.calls.clear();
    MemoryWatch first = WatchMemory();
    EXPECT_EQ(R0(KindSpriteQueue_routine, {3, 0x0000FFF0, kObject, 0x8001}, {0, 0x100}), 1u);
    ExpectCallsTo(GfxOamEntryAdd_routine, {{0x02130000, kSets + 48, 0x8001}});
    // x = -16 + -16 + 0x10; y = 0 + 2 - 4 = -2 in bits 4 to 15 of h3 over its kept bits; priority 0.
    first.ExpectChanges({At16(kSets + 48 + 2, 0xFE00u | ((0u - 0x10) & 0x1FF)), At16(kSets + 48 + 4, 0xF3FF),
                         At16(kSets + 48 + 6, 0xFFE3)});
    // Object offsets past a byte: x = 0x110 + 0x10, y = 0x102 - 4.
    Put16(kObject + 36, 0x0110), Put16(kObject + 38, 0x0102);
    Fill(kSets + 48, 8, 0xFF);
    callLog.calls.clear();
    MemoryWatch wide = WatchMemory();
    EXPECT_EQ(R0(KindSpriteQueue_routine, {3, 0, kObject, 0x00012345}, {0, 0}), 1u);
    ExpectCallsTo(GfxOamEntryAdd_routine, {{0x02130000, kSets + 48, 0x00012345}});
    wide.ExpectChanges(
        {At16(kSets + 48 + 2, 0xFE00u | 0x120), At16(kSets + 48 + 4, 0xF3FF), At16(kSets + 48 + 6, 0x0FE3)});
}

} // namespace
} // namespace kind_sprites_test
