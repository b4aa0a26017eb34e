// The sprite draw list and its draw routines: the slot pool, the depth sort,
// and every polygon's geometry-port writes against sequences built here from
// the hardware's command layout.
#include "game/main/itcm/tests/itcm_fixture.h"

#include <algorithm>
#include <array>

namespace sprites_test {
namespace {

using namespace itcmtest;

// Geometry-engine ports.
constexpr u32 kMtxPush = 0x04000444, kMtxPop = 0x04000448, kMtxScale = 0x0400046C, kColor = 0x04000480,
              kTexcoord = 0x04000488, kVtx16 = 0x0400048C, kPolyAttr = 0x040004A4, kPlttBase = 0x040004AC,
              kBegin = 0x04000500, kEnd = 0x04000504;
// Callees.
constexpr u32 kTexParam = GfxTexParamWrite_routine.address, kVertex = GfxVertexWrite_routine.address,
              kMult43 = SysGx3DMultMtx43_routine.address, kFill = SysByteFill_routine.address,
              kCopy = SysByteCopy_routine.address;
// Game data.
constexpr u32 kPool = 0x02100000, kSlots = 0x02100100, kDrawTable = 0x02101000, kTexState = 0x02102000,
              kSine = 0x02110000, kOrigin = 0x02103000, kFmt = 0x02104000, kSize = 0x02104100, kRepeat = 0x02104200;
constexpr u32 kFmtHigh = 0x00030000, kSizeHigh = 0x00050000, kSize2High = 0x00060000, kRepeatHigh = 0x00070000;
constexpr u32 kDrawDoubles[4] = {0x02200000, 0x02200100, 0x02200200, 0x02200300};

using Writes = std::vector<std::pair<u32, u32>>;

// The ports as a run of writes leaves them: each one's last word.
std::vector<fentest::ChangedBytes> PortsAsLeft(const Writes& writes) {
    std::vector<fentest::ChangedBytes> rows;
    for (const auto& [port, value] : writes) rows.push_back(fentest::At32(port, value));
    return rows;
}

class SpriteTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kTexParam, kVertex, kMult43, kFill, kCopy, kDrawDoubles[0], kDrawDoubles[1], kDrawDoubles[2],
                kDrawDoubles[3]>();
        On(kFill, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) Wr8(r[0] + i, r[1]);
        });
        On(kCopy, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) Wr8(r[1] + i, Rd8(r[0] + i));
        });
        On(kVertex, [this](u32* r) {
            Wr32(kVtx16, (r[1] & 0xFFFF) << 16 | (r[0] & 0xFFFF));
            Wr32(kVtx16, static_cast<u32>(static_cast<s16>(r[2])));
        });
        On(kMult43, [this](u32* r) {
            EXPECT_EQ(r[0] % 4, 0u) << "the matrix is a run of words";
            std::array<u32, 12> m;
            for (u32 k = 0; k < 12; k++) m[k] = Rd32(r[0] + 4 * k);
            matrices.push_back(m);
        });
        On(kTexParam, [this](u32* r) {
            texParams.push_back(
                {r[0], r[1], r[2], r[3], Rd32(r[13]), Rd32(r[13] + 4), Rd32(r[13] + 8), Rd32(r[13] + 12)});
        });
        // Pool words of every routine.
        Wr32(0x01FF8CA8, kPool);
        Wr32(0x01FF8FFC, kPool);
        Wr32(0x01FF8F00, kDrawTable);
        for (u32 k = 0; k < 4; k++) Wr32(kDrawTable + 4 * k, kDrawDoubles[k]);
        Wr32(kPool + 64, kSlots);
        for (u32 a : {0x01FF81B8u, 0x01FF8218u, 0x01FF846Cu, 0x01FF8714u, 0x01FF8F24u}) Wr32(a, kTexState);
        Wr32(0x01FF8F20, 0x02102100);
        for (u32 a : {0x01FF8468u, 0x01FF8C1Cu}) Wr32(a, kSine);
        for (u32 a : {0x01FF8710u, 0x01FF89F4u}) Wr32(a, kOrigin);
        // Origins left of and above the screen: each word is a signed position read whole.
        Wr32(kOrigin, static_cast<u32>(-128)), Wr32(kOrigin + 4, static_cast<u32>(-96)),
            Wr32(kOrigin + 8, static_cast<u32>(-100)), Wr32(kOrigin + 12, static_cast<u32>(-50));
        // The image's tables are words handed on whole: each carries bits past a halfword. The palette's
        // format table holds the format values themselves.
        Wr32(0x01FF81C0, kFmt + 0x80), Wr32(0x01FF821C, kFmt);
        Wr32(0x01FF81C4, kSize), Wr32(0x01FF81C8, kSize + 0x40), Wr32(0x01FF81BC, kRepeat);
        for (u32 k = 0; k < 8; k++)
            Wr32(kFmt + 4 * k, k + 1), Wr32(kFmt + 0x80 + 4 * k, kFmtHigh | (k + 1)),
                Wr32(kSize + 4 * k, kSizeHigh | k), Wr32(kSize + 0x40 + 4 * k, kSize2High | (7 - k));
        for (u32 k = 0; k < 4; k++) Wr32(kRepeat + 4 * k, kRepeatHigh | (k * 3));
        Wr32(0x01FF8220, kPlttBase);
        Wr32(0x01FF8498, kPolyAttr);
        // Ports named by each draw routine's pool.
        Wr32(0x01FF8470, kMtxPush), Wr32(0x01FF8474, kMtxScale), Wr32(0x01FF8478, kBegin), Wr32(0x01FF847C, kVtx16);
        Wr32(0x01FF8718, kMtxPush), Wr32(0x01FF871C, kMtxScale), Wr32(0x01FF8720, kBegin), Wr32(0x01FF8724, kVtx16);
        Wr32(0x01FF89F8, kMtxPush), Wr32(0x01FF89FC, kMtxScale), Wr32(0x01FF8A00, kBegin),
            Wr32(0x01FF8A04, kTexcoord);
        Wr32(0x01FF8A08, kColor), Wr32(0x01FF8A0C, kEnd);
        Wr32(0x01FF8C20, kMtxPush), Wr32(0x01FF8C24, kMtxScale);
        // Sine table entries used below: index 0 and the quarter turn at 0x400.
        Wr16(kSine, 0), Wr16(kSine + 2, 0x1000);
        Wr16(kSine + 0x400 * 4, 0x1000), Wr16(kSine + 0x400 * 4 + 2, 0);
        Wr16(kSine + 0x123 * 4, 0x0ABC), Wr16(kSine + 0x123 * 4 + 2, 0xF123);
        Wr32(kTexState + 4, 0xFFFFFFFF), Wr32(kTexState + 8, 0xFFFFFFFF);
        matrices.clear(), texParams.clear();
    }
    void Pool(s16 count, s16 capacity) { Wr16(kPool, count), Wr16(kPool + 2, capacity); }
    static u32 V(s32 x, s32 y) {
        return (static_cast<u32>(y * 64) & 0xFFFF) << 16 | (static_cast<u32>(x * 64) & 0xFFFF);
    }
    static u32 T(s32 s, s32 t) { return static_cast<u32>(t * 16) << 16 | (static_cast<u32>(s * 16) & 0xFFFF); }

    std::vector<std::array<u32, 12>> matrices;
    std::vector<std::array<u32, 8>> texParams;
    // The pool's count and each slot's kind are halfwords: over a cleared slot or a small count a store of
    // another width leaves the same bytes.
    static u32 PoolFieldWidth(u32 a) {
        return a == kPool || (a >= kSlots && a < kSlots + 52 * 128 && (a - kSlots) % 52 == 0) ? 2 : 0;
    }
};

TEST_F(SpriteTest, PoolHandsOutSlotsUntilFullAndClearsOrCopiesThem) {
    Pool(0, 3);
    for (u32 i = 0; i < 52 * 4; i++) Wr8(kSlots + i, 0xAB);
    const u32 src = 0x02105000;
    for (u32 i = 0; i < 52; i++) Wr8(src + i, i + 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ItcmSlotNewKind0_routine.address, {}).r0, kSlots);
        // The count at its width, 38 bytes zeroed with the kind 0 among them; the rest of last frame's slot stays.
        watch.ExpectChanges({fentest::At16(kPool, 1), fentest::ZerosAt(kSlots, 38)});
        watch.ExpectFieldWidths(PoolFieldWidth);
        ExpectCallsTo(kFill, {{kSlots, 0, 38}});
    }
    {
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ItcmSlotNewKind2_routine.address, {}).r0, kSlots + 52);
        std::vector<u8> cleared(52, 0);
        cleared[0] = 2;
        watch.ExpectChanges({fentest::At16(kPool, 2), {kSlots + 52, cleared}});
        watch.ExpectFieldWidths(PoolFieldWidth);
        ExpectCallsTo(kFill, {{kSlots + 52, 0, 52}});
    }
    {
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ItcmSlotCopyKind3_routine.address, {src}).r0, 3u);
        std::vector<u8> copied(40);
        for (u32 i = 0; i < 40; i++) copied[i] = static_cast<u8>(i + 1);
        copied[0] = 3, copied[1] = 0; // the kind over the copy's own
        watch.ExpectChanges({fentest::At16(kPool, 3), {kSlots + 104, copied}});
        watch.ExpectFieldWidths(PoolFieldWidth);
        ExpectCallsTo(kCopy, {{src, kSlots + 104, 40}});
    }
    // The fourth request of the frame finds the pool full. (Its watch ends
    // here: the cases below start a fresh console.)
    {
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ItcmSlotCopyKind2_routine.address, {src}).r0, 0u);
        EXPECT_EQ(Run(ItcmSlotNewKind1_routine.address, {}).r0, 0u);
        EXPECT_EQ(Run(ItcmSlotAlloc52_routine.address, {}).r0, 0u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
    // Count and capacity are signed halfwords: past a byte the slot is the count's, and the count carries into
    // its high byte; a negative capacity is full.
    for (u32 count : {0xFFu, 0x100u}) {
        SCOPED_TRACE(count);
        SetUp();
        Pool(static_cast<s16>(count), 0x101);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(ItcmSlotAlloc52_routine.address, {}).r0, kSlots + count * 52);
        watch.ExpectChanges({fentest::At16(kPool, count + 1)});
    }
    {
        Pool(0, -0x8000);
        fentest::MemoryWatch full = WatchMemory();
        EXPECT_EQ(Run(ItcmSlotAlloc52_routine.address, {}).r0, 0u);
        full.ExpectUnchanged();
    }
    // Kind-by-kind sizes and kinds on a fresh pool.
    struct Case {
        u32 routine, kind, size;
        bool copy;
    } cases[] = {{ItcmSlotNewKind1_routine.address, 1, 38, false},
                 {ItcmSlotNewKind3_routine.address, 3, 40, false},
                 {ItcmSlotCopyKind2_routine.address, 2, 52, true}};
    for (const Case& c : cases) {
        SetUp();
        Pool(0, 1);
        for (u32 i = 0; i < 52; i++) Wr8(src + i, i + 1);
        fentest::MemoryWatch watch = WatchMemory();
        auto res = Run(c.routine, {src});
        // The count at its width; the slot cleared or copied over its size, the kind at its head.
        std::vector<u8> slot(c.size, 0);
        if (c.copy)
            for (u32 i = 0; i < c.size; i++) slot[i] = static_cast<u8>(i + 1);
        watch.ExpectChanges({fentest::At16(kPool, 1), {kSlots, slot}, fentest::At16(kSlots, c.kind)});
        watch.ExpectFieldWidths(PoolFieldWidth);
        EXPECT_EQ(res.r0, c.copy ? c.kind : kSlots);
        if (c.copy)
            ExpectCallsTo(kCopy, {{src, kSlots, c.size}});
        else
            ExpectCallsTo(kFill, {{kSlots, 0, c.size}});
    }
}

TEST_F(SpriteTest, FlushDrawsFarthestFirstByKindModuloFour) {
    // Slots A, B, C with depths 0x102, 0x102, 0x8001 (unsigned halfwords, C the farthest, its low byte the
    // smaller); D is kind 5 at depth 0.
    const u32 depth[4] = {0x102, 0x102, 0x8001, 0}, kind[4] = {0, 3, 2, 5};
    for (u32 i = 0; i < 4; i++) Wr16(kSlots + 52 * i, kind[i]), Wr16(kSlots + 52 * i + 2, depth[i]);
    Pool(4, 8);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ItcmSlotFlush_routine.address, {});
    watch.ExpectChanges({fentest::At16(kPool, 0)}); // the count alone: capacity and slots stay
    watch.ExpectFieldWidths(PoolFieldWidth);
    std::vector<std::pair<u32, u32>> drawn; // (routine, slot)
    for (const Call& c : doubles.log) drawn.push_back({c.address, c.r0});
    const std::vector<std::pair<u32, u32>> want = {{kDrawDoubles[2], kSlots + 104},
                                                   {kDrawDoubles[3], kSlots + 52},
                                                   {kDrawDoubles[0], kSlots},
                                                   {kDrawDoubles[1], kSlots + 156}};
    EXPECT_EQ(drawn, want);
    // Each draw routine takes (slot) alone.
    std::vector<fentest::CallRow> rows;
    for (auto [routine, slot] : want) rows.push_back({routine, {slot}});
    ExpectCallList(rows);
    // An empty list draws nothing and changes nothing.
    doubles.log.clear();
    fentest::MemoryWatch empty = WatchMemory();
    Run(ItcmSlotFlush_routine.address, {});
    EXPECT_TRUE(doubles.log.empty());
    empty.ExpectUnchanged();
    // A full list of 128 slots, a count past a signed byte: every slot is drawn, farthest first. The slots
    // straddle a 64 KiB line, so the sort's swaps move whole pointers.
    doubles.log.clear();
    const u32 many = 0x0211F800;
    Wr32(kPool + 64, many);
    std::vector<std::pair<u32, u32>> byDepth; // (depth, slot)
    for (u32 i = 0; i < 128; i++) {
        const u32 d = 0x100 + (i * 37) % 128;
        Wr16(many + 52 * i, i), Wr16(many + 52 * i + 2, d);
        byDepth.push_back({d, i});
    }
    std::sort(byDepth.rbegin(), byDepth.rend());
    Pool(128, 128);
    fentest::MemoryWatch fullList = WatchMemory();
    Run(ItcmSlotFlush_routine.address, {});
    fullList.ExpectChanges({fentest::At16(kPool, 0)});
    drawn.clear();
    for (const Call& c : doubles.log) drawn.push_back({c.address, c.r0});
    std::vector<std::pair<u32, u32>> all;
    for (auto [d, i] : byDepth) all.push_back({kDrawDoubles[i & 3], many + 52 * i});
    EXPECT_EQ(drawn, all);
    rows.clear();
    for (auto [routine, slot] : all) rows.push_back({routine, {slot}});
    ExpectCallList(rows);
}

TEST_F(SpriteTest, TexStateResetForgetsThePaletteAndClearsItsWord) {
    Wr32(kTexState + 4, 0x1234), Wr32(0x02102100, 0x00630099);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ItcmTexStateReset_routine.address, {});
    watch.ExpectChanges({fentest::At32(kTexState + 4, 0xFFFFFFFF), fentest::At32(0x02102100, 0)});
}

// Kind 0 with and without per-corner colours, at depth 0 and a quarter turn.
TEST_F(SpriteTest, RectangleWritesItsPolygonInOrder) {
    for (u32 perCorner : {0u, 1u}) {
        SCOPED_TRACE(perCorner);
        SetUp();
        const u32 s = 0x02106000;
        Wr16(s + 2, 0);                       // depth
        Wr16(s + 4, 40), Wr16(s + 6, 0xFFF6); // pivot at (40, -10)
        Wr16(s + 8, 16), Wr16(s + 10, 8), Wr16(s + 12, 4), Wr16(s + 14, 2);
        Wr16(s + 20, 0x1000), Wr16(s + 22, 0x2000), Wr16(s + 24, 0x4000);
        for (u32 k = 0; k < 4; k++) Wr16(s + 26 + 2 * k, 0x8100 + k); // colours past bit 15 go out whole
        Wr8(s + 34, 7), Wr8(s + 35, 0x9F), Wr8(s + 36, perCorner);    // the alpha byte is unsigned
        Wr32(kTexState + 8, 0x00012000);                              // the last textured polygon's image
        fentest::MemoryWatch watch = WatchMemory();
        Run(ItcmDrawRect_routine.address, {s});
        ASSERT_EQ(matrices.size(), 1u);
        const std::array<u32, 12> m = {0, 0x1000, 0, 0xFFFFF000, 0, 0, 0, 0, 0, 40u << 12, 0xFFFF6000, 0xFFFFF000};
        EXPECT_EQ(matrices[0], m);
        ASSERT_EQ(texParams.size(), 1u);
        EXPECT_EQ(texParams[0], (std::array<u32, 8>{0, 0, 0, 0, 0, 0, 1, 0}));
        // (format, coordinate mode, S size, T size; repeat, flip, colour 0 transparent, image): no texture.
        ExpectCallsTo(kTexParam, {{0, 0, 0, 0, 0, 0, 1, 0}});
        EXPECT_EQ(Rd32(kTexState + 8), 0xFFFFFFFFu);
        Writes want = {{kPolyAttr, 7u << 24 | 0x9Fu << 16 | 0xC0},
                       {kMtxPush, 0},
                       {kMtxScale, 0x1000u << 6},
                       {kMtxScale, 0x2000u << 6},
                       {kMtxScale, 0x1000}};
        if (!perCorner) want.push_back({kColor, 0x8100});
        want.push_back({kBegin, 2});
        const s32 xs[4] = {-4, 12, -4, 12}, ys[4] = {-2, -2, 6, 6};
        for (u32 k = 0; k < 4; k++) {
            if (perCorner) want.push_back({kColor, 0x8100 + k});
            want.push_back({kVtx16, V(xs[k], ys[k])});
            want.push_back({kVtx16, 0x1000});
        }
        want.push_back({kEnd, 0});
        want.push_back({kMtxPop, 1});
        EXPECT_EQ(geo->portWrites, want);
        // The ports and the texture state's "no texture" word; nothing else.
        watch.ExpectChanges(PortsAsLeft(want) + std::vector{fentest::At32(kTexState + 8, 0xFFFFFFFF)});
    }
}

TEST_F(SpriteTest, ZeroAlphaWritesNothing) {
    const u32 s = 0x02106000;
    PlantZero(s, 64); // every field 0, the alpha among them
    for (u32 routine : {ItcmDrawRect_routine.address, ItcmDrawQuad_routine.address, ItcmDrawTexQuad_routine.address,
                        ItcmDrawSprite_routine.address, ItcmDrawSpriteNoTex_routine.address}) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(routine, {s});
        watch.ExpectUnchanged();
        EXPECT_TRUE(geo->portWrites.empty());
        EXPECT_TRUE(doubles.log.empty());
    }
}

// One colour, then one per corner: colours past bit 15 go out whole, and points past a byte and below 0 keep
// their halfword.
TEST_F(SpriteTest, QuadIsDrawnRelativeToItsFirstPointAtTheOrigin) {
    struct Case {
        s16 pts[8];
        u8 perCorner;
        u16 colours[4];
        u16 depth;
    };
    const Case cases[] = {
        {{10, 20, 30, 20, 10, 40, 31, 41}, 0, {0x80E5, 0, 0, 0}, 5},
        {{200, -150, 330, -150, 200, 90, 331, 91}, 1, {0x8123, 0x7F00, 0x80FF, 0xFFFE}, 0x8005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perCorner);
        SetUp();
        const u32 s = 0x02106000;
        Wr16(s + 2, c.depth);
        for (u32 k = 0; k < 8; k++) Wr16(s + 4 + 2 * k, static_cast<u16>(c.pts[k]));
        for (u32 k = 0; k < 4; k++) Wr16(s + 26 + 2 * k, c.colours[k]);
        Wr8(s + 34, 9), Wr8(s + 35, 12), Wr8(s + 36, c.perCorner);
        Wr32(kTexState + 8, 0x00012000); // the last textured polygon's image
        fentest::MemoryWatch watch = WatchMemory();
        Run(ItcmDrawQuad_routine.address, {s});
        const std::array<u32, 12> m = {0x1000,
                                       0,
                                       0,
                                       0,
                                       0x1000,
                                       0,
                                       0,
                                       0,
                                       0,
                                       static_cast<u32>(-128) << 12,
                                       static_cast<u32>(-96) << 12,
                                       ~u32{c.depth} << 12};
        ASSERT_EQ(matrices.size(), 1u);
        EXPECT_EQ(matrices[0], m);
        // No texture: every field 0 but colour 0's transparency, and no image.
        ASSERT_EQ(texParams.size(), 1u);
        EXPECT_EQ(texParams[0], (std::array<u32, 8>{0, 0, 0, 0, 0, 0, 1, 0}));
        ExpectCallsTo(kTexParam, {{0, 0, 0, 0, 0, 0, 1, 0}});
        Writes want = {{kPolyAttr, 16u << 24 | 12u << 16 | 0xC0},
                       {kMtxPush, 0},
                       {kMtxScale, 0x40000},
                       {kMtxScale, 0x40000},
                       {kMtxScale, 0x1000}};
        if (!c.perCorner) want.push_back({kColor, c.colours[0]});
        want.push_back({kBegin, 2});
        for (u32 k = 0; k < 4; k++) {
            if (c.perCorner) want.push_back({kColor, c.colours[k]});
            want.push_back({kVtx16, V(c.pts[2 * k] - c.pts[0], c.pts[2 * k + 1] - c.pts[1])});
            want.push_back({kVtx16, 0x1000});
        }
        want.push_back({kEnd, 0}), want.push_back({kMtxPop, 1});
        EXPECT_EQ(geo->portWrites, want);
        watch.ExpectChanges(PortsAsLeft(want) + std::vector{fentest::At32(kTexState + 8, 0xFFFFFFFF)});
    }
}

// Per-corner colours, then one colour past bit 15 with corners below 0 and texels past a byte: the three
// corners after the first go through the vertex routine as signed pixel values x 64.
TEST_F(SpriteTest, TexturedQuadSetsItsTextureThenDrawsCornersInQuadOrder) {
    struct Case {
        s16 uvwh[4];
        s16 c[8]; // corners 0, 1, 3, 2
        u8 perCorner;
        u16 colours[4];
        u16 depth;
        u32 palette; // the second past a halfword
    };
    const Case cases[] = {
        {{8, 16, 32, 24}, {1, 2, 33, 2, 1, 26, 33, 26}, 1, {0x8200, 0x201, 0xC202, 0x203}, 3, 0x300},
        {{0x90, 0xA4, 0x83, 0xB1}, {-200, -3, 140, -3, -200, 170, 140, 170}, 0, {0x8ABC, 0, 0, 0}, 0x8103, 0x10300},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.perCorner);
        SetUp();
        const u32 s = 0x02106000;
        Wr16(s + 2, cs.depth);
        Wr32(s + 4, 0x00012000), Wr32(s + 8, cs.palette);
        for (u32 k = 0; k < 4; k++) Wr16(s + 12 + 2 * k, static_cast<u16>(cs.uvwh[k]));
        const u16 desc = 2 << 8 | 1 << 11 | 3 << 3 | 5; // format code 2 (value 3), repeat 1, T 3, S 5
        Wr16(s + 20, desc);
        for (u32 k = 0; k < 8; k++) Wr16(s + 22 + 2 * k, static_cast<u16>(cs.c[k]));
        for (u32 k = 0; k < 4; k++) Wr16(s + 38 + 2 * k, cs.colours[k]);
        Wr8(s + 48, 4), Wr8(s + 49, 20), Wr8(s + 50, cs.perCorner);
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        Run(ItcmDrawTexQuad_routine.address, {s});
        ASSERT_EQ(texParams.size(), 1u);
        EXPECT_EQ(texParams[0], (std::array<u32, 8>{kFmtHigh | 3, 0, kSizeHigh | 5, kSize2High | (7 - 3),
                                                    kRepeatHigh | 3, 0, 1, 0x00012000}));
        ExpectCallsTo(kTexParam,
                      {{kFmtHigh | 3, 0, kSizeHigh | 5, kSize2High | (7 - 3), kRepeatHigh | 3, 0, 1, 0x00012000}},
                      from);
        EXPECT_EQ(Rd32(kTexState + 8), 0x00012000u);
        EXPECT_EQ(Rd32(kTexState + 4), cs.palette);
        ASSERT_EQ(matrices.size(), 1u);
        // Unrotated and unscaled, at the position word pair, at the sprite's depth.
        const std::array<u32, 12> m = {0x1000,
                                       0,
                                       0,
                                       0,
                                       0x1000,
                                       0,
                                       0,
                                       0,
                                       0,
                                       static_cast<u32>(-100) << 12,
                                       static_cast<u32>(-50) << 12,
                                       ~u32{cs.depth} << 12};
        EXPECT_EQ(matrices[0], m);
        Writes want = {{kPlttBase, cs.palette >> 4},
                       {kPolyAttr, 4u << 24 | 20u << 16 | 0xC0},
                       {kMtxPush, 0},
                       {kMtxScale, 0x40000},
                       {kMtxScale, 0x40000},
                       {kMtxScale, 0x1000}};
        if (!cs.perCorner) want.push_back({kColor, cs.colours[0]});
        want.push_back({kBegin, 1});
        const s32 u = cs.uvwh[0], v = cs.uvwh[1], w = cs.uvwh[2], h = cs.uvwh[3];
        const s32 ss[4] = {u, u + w, u + w, u}, ts[4] = {v, v, v + h, v + h};
        const u32 order[4] = {0, 1, 3, 2}, colours[4] = {0, 1, 3, 2};
        std::vector<fentest::ArgList> vertices;
        for (u32 k = 0; k < 4; k++) {
            const s32 x = cs.c[2 * order[k]], y = cs.c[2 * order[k] + 1];
            if (cs.perCorner) want.push_back({kColor, cs.colours[colours[k]]});
            want.push_back({kTexcoord, T(ss[k], ts[k])});
            want.push_back({kVtx16, V(x, y)});
            want.push_back({kVtx16, 0x1000});
            if (k) vertices.push_back({static_cast<u32>(x * 64), static_cast<u32>(y * 64), 0x1000});
        }
        want.push_back({kEnd, 0}), want.push_back({kMtxPop, 1});
        EXPECT_EQ(geo->portWrites, want);
        watch.ExpectChanges(PortsAsLeft(want) + std::vector{fentest::At32(kTexState + 8, 0x00012000),
                                                            fentest::At32(kTexState + 4, cs.palette)});
        ExpectCallsTo(kVertex, vertices, from);
    }
}

TEST_F(SpriteTest, SpritesShareTheCachedTextureAndPalette) {
    const u32 s = 0x02106000;
    Wr16(s + 2, 0xFFFF);
    Wr32(s + 4, 0x14000), Wr32(s + 8, 0x10088); // image and palette past a halfword
    // Texels, pivot and position past a byte, the position below 0, a scale, the colour and the angle past
    // bit 15, the alpha byte past bit 7: each is read at its own width and sign.
    Wr16(s + 12, 0x90), Wr16(s + 14, 0x84), Wr16(s + 16, 0x88), Wr16(s + 18, 0x98);
    Wr16(s + 20, 1 << 8); // format code 1: value 2, palette in 8-byte units
    Wr16(s + 22, static_cast<u16>(-300)), Wr16(s + 24, static_cast<u16>(-200)), Wr16(s + 26, 0x90),
        Wr16(s + 28, 0x8C);
    Wr16(s + 30, 0x9000), Wr16(s + 32, 0xA000), Wr16(s + 34, 0xFFFF), Wr16(s + 36, 0x9234);
    Wr16(kSine + 0x923 * 4, 0x0ABC), Wr16(kSine + 0x923 * 4 + 2, 0xF123);
    Wr8(s + 38, 1), Wr8(s + 39, 0x9F);
    // The first draw sets the texture state's image and palette words; the second finds them set.
    for (u32 n = 0; n < 2; n++) {
        SCOPED_TRACE(n);
        const size_t from = geo->portWrites.size();
        fentest::MemoryWatch watch = WatchMemory();
        Run(ItcmDrawSprite_routine.address, {s});
        watch.ExpectChanges(
            PortsAsLeft(Writes(geo->portWrites.begin() + static_cast<std::ptrdiff_t>(from), geo->portWrites.end())) +
            std::vector{fentest::At32(kTexState + 8, 0x14000), fentest::At32(kTexState + 4, 0x10088)});
    }
    EXPECT_EQ(texParams.size(), 1u);
    Writes palettes;
    for (auto w : geo->portWrites)
        if (w.first == kPlttBase) palettes.push_back(w);
    EXPECT_EQ(palettes, (Writes{{kPlttBase, 0x10088 >> 3}}));
    ASSERT_EQ(matrices.size(), 2u);
    const std::array<u32, 12> m = {0xFFFFF123, 0x0ABC, 0, 0xFFFFF544, 0xFFFFF123, 0,
                                   0,          0,      0, 0xFFED4000, 0xFFF38000, 0xF0000000};
    EXPECT_EQ(matrices[0], m); // angle 0x9234 reads entry 0x923; depth 0xFFFF
    // After an untextured rectangle the same texture is written again.
    const u32 rect = 0x02107000;
    Wr8(rect + 35, 31);
    Run(ItcmDrawRect_routine.address, {rect});
    Run(ItcmDrawSprite_routine.address, {s});
    EXPECT_EQ(texParams.size(), 3u); // sprite, rectangle's "no texture", sprite again
    // The untextured variant leaves the texture alone and draws the same polygon.
    geo->portWrites.clear();
    const size_t before = texParams.size();
    fentest::MemoryWatch watch = WatchMemory();
    Run(ItcmDrawSpriteNoTex_routine.address, {s});
    EXPECT_EQ(texParams.size(), before);
    Writes want = {{kPolyAttr, 1u << 24 | 0x9Fu << 16 | 0xC0},
                   {kMtxPush, 0},
                   {kMtxScale, 0x9000u << 6},
                   {kMtxScale, 0xA000u << 6},
                   {kMtxScale, 0x1000},
                   {kColor, 0xFFFF},
                   {kBegin, 1}};
    const s32 xs[4] = {-0x90, -8, -8, -0x90}, ys[4] = {-0x8C, -0x8C, 0x0C, 0x0C}, ss[4] = {0x90, 0x118, 0x118, 0x90},
              ts[4] = {0x84, 0x84, 0x11C, 0x11C};
    for (u32 k = 0; k < 4; k++) {
        want.push_back({kTexcoord, T(ss[k], ts[k])});
        want.push_back({kVtx16, V(xs[k], ys[k])});
        want.push_back({kVtx16, 0x1000});
    }
    want.push_back({kEnd, 0}), want.push_back({kMtxPop, 1});
    EXPECT_EQ(geo->portWrites, want);
    watch.ExpectChanges(PortsAsLeft(want));
}

} // namespace
} // namespace sprites_test
