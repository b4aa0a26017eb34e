// Graphics parameter blocks and their pool: the pool's cursor, wrap and full
// flag; the frame pass and the handler table; every handler's draw slot read
// back byte by byte from the draw slot pool that the instruction-memory slot
// routines fill, against slot images written out here by hand.
#include "game/main/objects/tests/objects_fixture.h"

namespace parameter_pool_test {
namespace {

using namespace objtest;

constexpr u32 kPoolWord = 0x021E0000, kHandlers = 0x021E0100, kRenderWord = 0x021E0200, kRender = 0x021E0300,
              kBlock = 0x021E0600, kHeader = 0x021E0700, kTexTable = 0x021E0800, kTexHolder = 0x021E08F0,
              kSlotPool = 0x021E8000, kSlots = 0x02280000;
constexpr u32 kPoolBytes = 0x1544;
constexpr u32 kHandlerA = 0x02380000, kHandlerB = 0x02380100;

// Writes of any width that land in a watched range, in order.
struct Write {
    u32 address, value;
    bool operator==(const Write&) const = default;
};
inline std::vector<Write> writes;
inline u32 watchLo = 0, watchHi = 0;
struct WatchConsole : VideoConsole {
    void Note(u32 a, u32 v) {
        if (a >= watchLo && a < watchHi) writes.push_back({a, v});
    }
    void ARM9Write8(u32 a, u8 v) override { Note(a, v), VideoConsole::ARM9Write8(a, v); }
    void ARM9Write16(u32 a, u16 v) override { Note(a, v), VideoConsole::ARM9Write16(a, v); }
    void ARM9Write32(u32 a, u32 v) override { Note(a, v), VideoConsole::ARM9Write32(a, v); }
};

// A field of a slot image: offset, width in bytes, value.
struct Field {
    u32 offset, width, value;
};

class ParameterPoolTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        UseConsole<WatchConsole>();
        writes.clear();
        watchLo = watchHi = 0;
        const std::pair<u32, u32> pools[] = {{0x0201F240, kPoolBytes},
                                             {0x0201F244, kPoolWord},
                                             {0x0201F204, kHandlers},
                                             {0x0201E7D4, kRenderWord},
                                             {0x01FF8CA8, kSlotPool}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Plant32(kRenderWord, kRender);
        Plant32(kRender + kRenderPaletteBase, 0);
        Plant32(kSlotPool + kSlotPoolArray, kSlots);
        EmptySlots();
    }
    void EmptySlots() {
        Put16(kSlotPool + kSlotPoolUsed, 0);
        Put16(kSlotPool + kSlotPoolCapacity, kSlotCount);
        Fill(kSlots, 16 * kSlotSize, 0xEE);
    }
    u32 SlotsUsed() { return Peek16(kSlotPool + kSlotPoolUsed); }
    u32 Slot(u32 i) { return kSlots + i * kSlotSize; }

    void Create() {
        Call(Pool68Create_routine, {});
        pool = Peek32(kPoolWord);
    }
    u32 Entry(u32 i) { return pool + i * kPoolEntrySize; }
    u32 Alloc() { return Call(Pool68Alloc_routine, {}).r0; }
    void Release(u32 i) { Call(Pool68Release_routine, {i}); }
    u32 Cursor() { return Peek16(pool + kPoolCursor); }
    // A block as its initialisation leaves it: white, opaque, unscaled, depth 64, all else 0.
    static std::vector<u8> FreshBlock() {
        std::vector<u8> b(kParamsSize, 0);
        b[17] = 0x10, b[19] = 0x10, b[42] = 64;
        b[44] = b[45] = b[46] = b[47] = 0xFF;
        return b;
    }
    // Entry i taken: reset, in use and visible, the cursor past it.
    std::vector<ChangedBytes> Taken(u32 i) {
        return {{Entry(i), FreshBlock()},
                At8(Entry(i) + kPoolInUse, 1),
                At8(Entry(i) + kPoolVisible, 1),
                At16(pool + kPoolCursor, (i + 1) % kPoolEntries)};
    }
    u32 Full() { return Peek8(pool + kPoolFull); }
    // The pool's cursor halfword, its full byte and each entry's in-use and visible bytes at their widths:
    // a flag of 0 or 1 stored a halfword wide over a zero neighbour leaves the same bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        if (pool == 0) return;
        watch.ExpectFieldWidths([this](u32 a) -> u32 {
            if (a == pool + kPoolCursor) return 2;
            if (a == pool + kPoolFull) return 1;
            if (a < pool || a >= pool + kPoolEntries * kPoolEntrySize) return 0;
            const u32 at = (a - pool) % kPoolEntrySize;
            return at == kPoolInUse || at == kPoolVisible ? 1 : 0;
        });
    }

    // A block whose every field holds a value of its own.
    void PlantBlock(u32 block, u8 flags = 0) {
        for (u32 k = 0; k < 8; k++) Put16(block + 2 * k, 0x1001 + k);
        Put16(block + 16, 0x0800), Put16(block + 18, 0x2000);
        Put16(block + 20, 0x3344);
        for (u32 k = 0; k < 4; k++) Put16(block + 22 + 2 * k, 0x1111 * (k + 1)); // past a byte
        Put16(block + 30, 0);
        Plant32(block + 32, 0x06812340);
        Plant32(block + 36, 0x00051230); // past a halfword
        Put16(block + 40, 0x0155);
        Put16(block + 42, 0x0133);
        PlantBytes(block + 44, {0xFF, 0x80, 0x08, 0x90, 0x08, 0, 0, 0, 0, 0x08, 0, 0, 0, 0, 0x08, 0});
        PlantBytes(block + 60, {0, flags, 0x5A, 0});
    }
    // The slot the instruction-memory routines hand out for a kind: cleared
    // over its kind's length, the kind in its first halfword; then the fields.
    static std::vector<u8> SlotImage(u32 kind, const std::vector<Field>& fields) {
        const u32 cleared[4] = {38, 38, 52, 40};
        std::vector<u8> out(kSlotSize, 0xEE);
        std::fill(out.begin(), out.begin() + cleared[kind], 0);
        out[0] = static_cast<u8>(kind);
        for (const Field& f : fields)
            for (u32 i = 0; i < f.width; i++) out[f.offset + i] = static_cast<u8>(f.value >> (8 * i));
        return out;
    }

    u32 pool = 0;
};

TEST_F(ParameterPoolTest, CreateAndInitialValues) {
    MemoryWatch watch = WatchMemory();
    Create();
    ExpectCallsTo(MemAlloc_routine, {{kPoolBytes, 0}});
    EXPECT_EQ(pool, heap.allocated[0]);
    // The whole block zeroed over the stand-in heap's 0xA5 fill (its 16-byte gap
    // behind the block kept), and its word.
    watch.ExpectChanges(
        {At32(kPoolWord, pool), ZerosAt(pool, kPoolBytes), {pool + kPoolBytes, std::vector<u8>(16, 0xA5)}});
    // Over the zeroed block only the store shows the cursor is a halfword.
    ASSERT_FALSE(watch.Stores().empty());
    const BusStore cursor = watch.Stores().back();
    EXPECT_EQ((std::array<u32, 3>{cursor.address, cursor.width, cursor.value}),
              (std::array<u32, 3>{pool + kPoolCursor, 2, 0}));

    // A fresh block, and nothing past its 64 bytes.
    PlantDistinct(kBlock, kParamsSize + 4, 9);
    CallChanging(GfxParams64Init_routine, {kBlock}, {{kBlock, FreshBlock()}});
    // Over the cleared block, each field set at its width: the attribute byte alone, the depth a halfword.
    PlantDistinct(kBlock, kParamsSize + 4, 10);
    MemoryWatch again = WatchMemory();
    Call(GfxParams64Init_routine, {kBlock});
    std::vector<BusStore> sets;
    for (const BusStore& st : again.Stores())
        if (st.value != 0 || st.width != 4) sets.push_back(st);
    std::sort(sets.begin(), sets.end(), [](const BusStore& a, const BusStore& b) { return a.address < b.address; });
    EXPECT_EQ(sets, (std::vector<BusStore>{{kBlock + 16, 2, 0x1000},
                                           {kBlock + 18, 2, 0x1000},
                                           {kBlock + 42, 2, 64},
                                           {kBlock + 44, 1, 0xFF},
                                           {kBlock + 45, 1, 0xFF},
                                           {kBlock + 46, 1, 0xFF},
                                           {kBlock + 47, 1, 0xFF},
                                           {kBlock + 62, 1, 0}}));
}

TEST_F(ParameterPoolTest, AllocationWrapsFromTheCursorAndFillsUp) {
    Create();
    Fill(Entry(0), kParamsSize, 0x5A);
    // Each taken block is reset; after 79 the cursor wraps to 0.
    for (u32 i = 0; i < kPoolEntries; i++) {
        MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Alloc(), i);
        watch.ExpectChanges(Taken(i));
        // The cursor stays below a byte: a narrower store would keep the same bytes.
        watch.ExpectFieldWidths([this](u32 a) -> u32 { return a == pool + kPoolCursor ? 2 : 0; });
    }
    EXPECT_EQ(Full(), 0u);

    EXPECT_EQ(CallChanging(Pool68Alloc_routine, {}, {At8(pool + kPoolFull, 1)}), 0xFFFFFFFFu);

    // Index 79 was the last handed out: the search starts again at 0.
    Release(5), Release(0);
    EXPECT_EQ(CallChanging(Pool68Alloc_routine, {}, Taken(0)), 0u);
    EXPECT_EQ(CallChanging(Pool68Alloc_routine, {}, Taken(5)), 5u);
    EXPECT_EQ(Alloc(), 0xFFFFFFFFu);

    // From a cursor near the end the search wraps past 79 to 0.
    Call(Pool68ReleaseAll_routine, {});
    EXPECT_EQ(Cursor(), 0u);
    Put16(pool + kPoolCursor, 78);
    EXPECT_EQ(Alloc(), 78u);
    EXPECT_EQ(Alloc(), 79u);
    EXPECT_EQ(Alloc(), 0u);
}

TEST_F(ParameterPoolTest, ReleaseGetAndVisibility) {
    Create();
    for (u32 i = 0; i < 3; i++) Alloc();
    Fill(Entry(1), kParamsSize, 0x33);
    // Reset as a fresh block and free; its visible byte is left.
    CallChanging(Pool68Release_routine, {1}, {{Entry(1), FreshBlock()}, At8(Entry(1) + kPoolInUse, 0)});

    MemoryWatch reads = WatchMemory();
    EXPECT_EQ(Call(Pool68Get_routine, {2}).r0, Entry(2));
    EXPECT_EQ(Call(Pool68Get_routine, {0x10002}).r0, Entry(2)) << "the index is the low halfword";
    EXPECT_EQ(Call(Pool68Get_routine, {1}).r0, 0u);
    EXPECT_EQ(Call(Pool68Get_routine, {40}).r0, 0u);
    reads.ExpectUnchanged();

    Put8(Entry(1) + kPoolVisible, 7);
    CallChanging(Pool68SetVisible_routine, {1, 0}, {}); // a free entry is left alone
    CallChanging(Pool68SetVisible_routine, {2, 0x1FE}, {At8(Entry(2) + kPoolVisible, 0xFE)});
    CallChanging(Pool68SetVisible_routine, {0x10002, 0}, {At8(Entry(2) + kPoolVisible, 0)}); // the low halfword

    // Releasing everything resets every block and rewinds the cursor.
    Fill(Entry(2), kParamsSize, 0x44);
    PlantDistinct(Entry(kPoolEntries - 1), kPoolEntrySize, 4); // the last entry too
    Put16(pool + kPoolCursor, 9);
    std::vector<ChangedBytes> all = {At16(pool + kPoolCursor, 0)};
    for (u32 i = 0; i < kPoolEntries; i++)
        all.insert(all.end(), {{Entry(i), FreshBlock()}, At8(Entry(i) + kPoolInUse, 0)});
    MemoryWatch rewind = WatchMemory();
    Call(Pool68ReleaseAll_routine, {});
    rewind.ExpectChanges(all);
    rewind.ExpectFieldWidths([this](u32 a) -> u32 { return a == pool + kPoolCursor ? 2 : 0; });
}

TEST_F(ParameterPoolTest, TheFramePassDrawsVisibleEntriesThroughTheHandlerTable) {
    Create();
    Spy(kHandlerA);
    Spy(kHandlerB);
    Plant32(kHandlers, kHandlerA);
    Plant32(kHandlers + 4, kHandlerB);
    for (u32 i = 0; i < 6; i++) Alloc();
    Call(Pool68SetVisible_routine, {1, 0});                   // hidden
    Put8(Entry(2) + kPrmAlpha, 0);                            // transparent
    Put8(Entry(3) + kPrmFlags, kPrmHidden);                   // kept off the display
    Put8(Entry(4) + kPrmHandler, 1);                          // the second handler
    Put8(Entry(5) + kPrmFlags, static_cast<u8>(~kPrmHidden)); // other flag bits do not count
    // The last entry in use and visible, its block as entry 4's: the pass runs to the pool's end.
    for (u32 i = 0; i < kPoolEntrySize; i++) Put8(Entry(79) + i, Peek8(Entry(4) + i));
    callLog.calls.clear();
    Put8(pool + kPoolFull, 0x5A);
    CallChanging(Pool68Fn1f464_routine, {}, {At8(pool + kPoolFull, 0)}); // the handlers are doubles
    std::vector<std::array<u32, 2>> seen;
    for (const auto& c : callLog.calls) seen.push_back({c.address, c.r0});
    EXPECT_EQ(seen,
              (std::vector<std::array<u32, 2>>{
                  {kHandlerA, Entry(0)}, {kHandlerB, Entry(4)}, {kHandlerA, Entry(5)}, {kHandlerB, Entry(79)}}));
    // Each handler takes (block) alone.
    ExpectCallList(
        {{kHandlerA, {Entry(0)}}, {kHandlerB, {Entry(4)}}, {kHandlerA, {Entry(5)}}, {kHandlerB, {Entry(79)}}});

    // A block handed to the entry directly obeys the same two tests.
    callLog.calls.clear();
    for (u32 i : {2u, 3u, 4u}) CallChanging(Pool68DrawEntry_routine, {Entry(i)}, {});
    ExpectCallList({{kHandlerB, {Entry(4)}}}); // (the entry), the visible one only
}

TEST_F(ParameterPoolTest, TheFullFlagIsRecomputedByEveryPass) {
    Create();
    Plant32(kHandlers, GfxDrawNothing_routine.address);
    for (u32 i = 0; i < kPoolEntries; i++) Alloc();
    CallChanging(Pool68Fn1f464_routine, {}, {At8(pool + kPoolFull, 1)}); // all 80 in use
    Release(79);                                                         // the last entry counts too
    CallChanging(Pool68Fn1f464_routine, {}, {At8(pool + kPoolFull, 0)});
    Alloc(), Alloc(); // the second fails and sets the flag
    ASSERT_EQ(Full(), 1u);
    Release(0);
    CallChanging(Pool68UpdateFull_routine, {}, {At8(pool + kPoolFull, 0)});
    EXPECT_EQ(SlotsUsed(), 0u) << "the empty handler takes no slot";
}

TEST_F(ParameterPoolTest, EachHandlerFillsItsSlot) {
    const u32 kTex = 0x06812340, kPal = 0x00051230, kColour = 0x061F, kAlpha = 0x90 >> 3;
    const std::vector<Field> coords = {{12, 2, 0x1111}, {14, 2, 0x2222}, {16, 2, 0x3333}, {18, 2, 0x4444}};
    const auto with = [](std::vector<Field> a, const std::vector<Field>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Kind 2: texture, palette, coordinates, parameter, four colours, value, attribute, alpha.
    const std::vector<Field> quad = with(coords, {{2, 2, 0x133},
                                                  {4, 4, kTex},
                                                  {8, 4, kPal},
                                                  {20, 2, 0x3344},
                                                  {38, 2, kColour},
                                                  {40, 2, kColour},
                                                  {42, 2, kColour},
                                                  {44, 2, kColour},
                                                  {46, 2, 0x0155},
                                                  {48, 1, 0x5A},
                                                  {49, 1, kAlpha}});
    // Kind 0: three points, scales, value, colour, attribute, alpha.
    const std::vector<Field> polygon = {{2, 2, 0x133},   {4, 2, 0x1001},  {6, 2, 0x1002},   {8, 2, 0x1003},
                                        {10, 2, 0x1004}, {12, 2, 0x1005}, {14, 2, 0x1006},  {20, 2, 0x0800},
                                        {22, 2, 0x2000}, {24, 2, 0x0155}, {26, 2, kColour}, {34, 1, 0x5A},
                                        {35, 1, kAlpha}};
    const std::vector<Field> colourQuad = {{2, 2, 0x133},    {4, 2, 0x1001},   {6, 2, 0x1002},   {8, 2, 0x1003},
                                           {10, 2, 0x1004},  {12, 2, 0x1005},  {14, 2, 0x1006},  {16, 2, 0x1007},
                                           {18, 2, 0x1008},  {26, 2, kColour}, {28, 2, kColour}, {30, 2, kColour},
                                           {32, 2, kColour}, {34, 1, 0x5A},    {35, 1, kAlpha}};
    struct Case {
        const char* name;
        const fen::Routine& routine;
        u8 flags;
        u32 kind;
        std::vector<Field> fields;
    };
    const Case cases[] = {
        {"sprite", GfxDrawSprite_routine, 0, 3,
         with(coords, {{2, 2, 0x133},
                       {4, 4, kTex},
                       {8, 4, kPal},
                       {20, 2, 0x3344},
                       {22, 2, 0x1001},
                       {24, 2, 0x1002},
                       {26, 2, 0x1005},
                       {28, 2, 0x1006},
                       {30, 2, 0x0800},
                       {32, 2, 0x2000},
                       {34, 2, kColour},
                       {36, 2, 0x0155},
                       {38, 1, 0x5A},
                       {39, 1, kAlpha}})},
        {"rectangle", GfxDrawRectQuad_routine, 0, 2,
         with(quad, {{22, 2, 0x1001},
                     {24, 2, 0x1002},
                     {26, 2, 0x1003},
                     {28, 2, 0x1002},
                     {30, 2, 0x1001},
                     {32, 2, 0x1004},
                     {34, 2, 0x1003},
                     {36, 2, 0x1004}})},
        {"quad", GfxDrawQuad_routine, 0, 2,
         with(quad, {{22, 2, 0x1001},
                     {24, 2, 0x1002},
                     {26, 2, 0x1003},
                     {28, 2, 0x1004},
                     {30, 2, 0x1005},
                     {32, 2, 0x1006},
                     {34, 2, 0x1007},
                     {36, 2, 0x1008}})},
        {"colour quad", GfxDrawColourQuad_routine, 0, 1, colourQuad},
        {"colour quad, flag", GfxDrawColourQuad_routine, kPrmHidden, 1, with(colourQuad, {{36, 1, 1}})},
        {"polygon", GfxDrawPolygon_routine, 0, 0, polygon},
        {"polygon, flag", GfxDrawPolygon_routine, kPrmHidden, 0, polygon},
        {"shaded", GfxDrawShadedPolygon_routine, 0, 0, polygon},
        {"shaded, flag", GfxDrawShadedPolygon_routine, kPrmHidden, 0,
         with(polygon, {{28, 2, 0x0001}, {30, 2, 0x0020}, {32, 2, 0x0400}, {36, 1, 1}})},
    };
    // The slot takers clear and mark the slot (their own tests see how): recorded, their stores are apart
    // from the handler's, so each of the handler's, zeros too, is checked against its field.
    Through(ItcmSlotNewKind0_routine.address, &ItcmSlotNewKind0);
    Through(ItcmSlotNewKind1_routine.address, &ItcmSlotNewKind1);
    Through(ItcmSlotNewKind2_routine.address, &ItcmSlotNewKind2);
    Through(ItcmSlotNewKind3_routine.address, &ItcmSlotNewKind3);
    for (const Case& c : cases) {
        EmptySlots();
        PlantBlock(kBlock, c.flags);
        SCOPED_TRACE(c.name);
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {kBlock});
        // One slot taken and filled; the block is only read.
        watch.ExpectChanges({{Slot(0), SlotImage(c.kind, c.fields)}, At16(kSlotPool + kSlotPoolUsed, 1)});
        // Each field stored at its width (over the cleared slot a wider one leaves the same bytes), and the
        // flag byte of kinds 0 and 1, listed or not, last stored as a byte.
        u32 flagWidth = 0;
        for (const BusStore& st : watch.Stores()) {
            if (st.address == Slot(0) + 36) flagWidth = st.width;
            for (const Field& f : c.fields)
                if (st.address == Slot(0) + f.offset) {
                    EXPECT_EQ(st.width, f.width) << f.offset;
                }
        }
        if (c.kind <= 1) {
            EXPECT_EQ(flagWidth, 1u);
        }
    }
}

TEST_F(ParameterPoolTest, TheGridRewritesOneSlotCellByCell) {
    PlantBlock(kBlock);
    Put16(kBlock + kPrmX, 0x10F0), Put16(kBlock + kPrmY, 0x10F8); // the cells' positions cross a byte
    watchLo = Slot(0) + 34, watchHi = Slot(0) + 36;
    Call(GfxDrawSpriteGrid_routine, {kBlock});
    ASSERT_EQ(SlotsUsed(), 1u);
    // The sprite's colour, then one per cell: red where row and column differ in parity.
    std::vector<Write> expect = {{Slot(0) + 34, 0x061F}};
    for (u32 row = 0; row < 8; row++)
        for (u32 column = 0; column < 10; column++)
            expect.push_back({Slot(0) + 34, (row + column) % 2 == 1 ? 0x001Fu : 0x061Fu});
    EXPECT_EQ(writes, expect);
    // The slot keeps the last cell, row 7 and column 9.
    EXPECT_EQ(Halves(Slot(0) + 12, 4), (std::vector<u16>{216, 168, 24, 24}));
    EXPECT_EQ(Halves(Slot(0) + 22, 4), (std::vector<u16>{0x10F0 + 216, 0x10F8 + 168, 0x1005, 0x1006}));
    EXPECT_EQ(Peek32(Slot(0) + 4), 0x06812340u);
}

TEST_F(ParameterPoolTest, TheFrameIsEightQuadsAroundTheRectangle) {
    PlantBlock(kBlock);
    const auto frame = [&](s32 x, s32 y, s32 w, s32 h) {
        EmptySlots();
        for (s32 k = 0; const s32 v : {x, y, w, h}) Put16(kBlock + 2 * k++, static_cast<u32>(v));
        Put16(kBlock + kPrmTexCoords, 16), Put16(kBlock + kPrmTexCoords + 2, 32);
        Call(GfxDrawFrame_routine, {kBlock});
    };
    // Rectangles (x0, y0, x1, y1) and texture origins (u, v) of the eight quads, worked by hand.
    frame(100, 50, 10, 40);
    const std::array<s32, 6> pieces[8] = {{100, 50, 105, 58, 16, 32}, {105, 50, 105, 58, 24, 32},
                                          {105, 50, 110, 58, 32, 32}, {100, 58, 105, 82, 16, 40},
                                          {105, 58, 110, 82, 32, 40}, {100, 82, 105, 90, 16, 48},
                                          {105, 82, 105, 90, 24, 48}, {105, 82, 110, 90, 32, 48}};
    ASSERT_EQ(SlotsUsed(), 8u);
    for (u32 i = 0; i < 8; i++) {
        const u32 s = Slot(i);
        const auto& p = pieces[i];
        EXPECT_EQ(Peek16(s), 2u) << i;
        const std::array<s32, 8> corners = {p[0], p[1], p[2], p[1], p[0], p[3], p[2], p[3]};
        for (u32 k = 0; k < 8; k++) EXPECT_EQ(S16(s + 22 + 2 * k), corners[k]) << i << " corner word " << k;
        EXPECT_EQ(Halves(s + 12, 4), (std::vector<u16>{static_cast<u16>(p[4]), static_cast<u16>(p[5]), 8, 8})) << i;
        EXPECT_EQ(Peek16(s + 2), 0x133u) << i << ": the block's depth";
        EXPECT_EQ(Peek32(s + 4), 0x06812340u) << i;
    }
    EXPECT_EQ(Halves(kBlock, 4), (std::vector<u16>{100, 50, 10, 40})) << "drawn from a copy";
    EXPECT_EQ(Halves(kBlock + kPrmTexCoords + 4, 2), (std::vector<u16>{0x3333, 0x4444}));
    EXPECT_EQ(Peek8(kBlock + kPrmHandler), 0u);

    // The borders: half the size toward zero up to 16, else 8.
    struct Case {
        s32 w, h, bx, by;
    };
    const Case cases[] = {{16, 17, 8, 8}, {15, -3, 7, -1},     {40, 0, 8, 0}, {1, 100, 0, 8},
                          {-5, 3, -2, 1}, {0x180, 0x1F0, 8, 8}}; // sizes whose low byte is past the sign bit
    for (const Case& c : cases) {
        frame(0, 0, c.w, c.h);
        EXPECT_EQ((std::array<s32, 2>{S16(Slot(0) + 26), S16(Slot(0) + 32)}), (std::array<s32, 2>{c.bx, c.by}))
            << c.w << " x " << c.h;
        EXPECT_EQ((std::array<s32, 2>{S16(Slot(7) + 22), S16(Slot(7) + 24)}),
                  (std::array<s32, 2>{c.w - c.bx, c.h - c.by}));
    }
    // A corner past a byte: the first piece starts on it, the last ends at the far corner.
    frame(0x190, 0x1A0, 10, 40);
    EXPECT_EQ(Halves(Slot(0) + 22, 2), (std::vector<u16>{0x190, 0x1A0}));
    EXPECT_EQ(Halves(Slot(7) + 34, 2), (std::vector<u16>{0x190 + 10, 0x1A0 + 40}));
    // Texture origins whose pieces cross a byte.
    frame(0, 0, 24, 24);
    Put16(kBlock + kPrmTexCoords, 0xF8), Put16(kBlock + kPrmTexCoords + 2, 0x1F8);
    EmptySlots();
    Call(GfxDrawFrame_routine, {kBlock});
    EXPECT_EQ(Halves(Slot(7) + 12, 2), (std::vector<u16>{0xF8 + 16, 0x1F8 + 16}));
}

TEST_F(ParameterPoolTest, AFullSlotPoolGetsNothingWritten) {
    PlantBlock(kBlock, kPrmHidden);
    Put16(kSlotPool + kSlotPoolUsed, kSlotCount);
    watchLo = 0, watchHi = 0x100; // where a slot at address 0 would be written
    for (const fen::Routine* routine :
         {&GfxDrawSprite_routine, &GfxDrawSpriteGrid_routine, &GfxDrawFrame_routine, &GfxDrawRectQuad_routine,
          &GfxDrawQuad_routine, &GfxDrawColourQuad_routine, &GfxDrawShadedPolygon_routine, &GfxDrawPolygon_routine}) {
        CallChanging(*routine, {kBlock}, {}); // no slot, no store anywhere
    }
    EXPECT_EQ(writes, std::vector<Write>{});
    EXPECT_EQ(Bytes(Slot(0), 16 * kSlotSize), std::vector<u8>(16 * kSlotSize, 0xEE));
}

TEST_F(ParameterPoolTest, TextureFieldsFromAHeaderOrATableRow) {
    // Palette addresses from the stage's destination base.
    MemoryWatch reads = WatchMemory();
    Plant32(kRender + kRenderPaletteBase, 0);
    EXPECT_EQ(Call(GfxPaletteOffset_routine, {1, 3}).r0, 0x206u);
    Plant32(kRender + kRenderPaletteBase, 0x00010000);
    EXPECT_EQ(Call(GfxPaletteOffset_routine, {2, 0x10}).r0, 0x10420u);
    reads.ExpectChanges({At32(kRender + kRenderPaletteBase, 0x00010000)}); // the test's own base

    // The texture fields: parameter, four coordinates, texture and palette; the rest of the block is left.
    const auto fields = [](u32 param, std::array<u32, 4> coords, u32 texture, u32 palette) {
        std::vector<ChangedBytes> rows = {At16(kBlock + kPrmTexParam, param)};
        for (u32 k = 0; k < 4; k++) rows.push_back(At16(kBlock + kPrmTexCoords + 2 * k, coords[k]));
        rows.insert(rows.end(), {At32(kBlock + kPrmTexture, texture), At32(kBlock + kPrmPalette, palette)});
        return rows;
    };
    // A texture header: parameter at +12, coordinates at +16..+22.
    PlantDistinct(kBlock, kParamsSize, 11);
    Put16(kHeader + 12, 0xBEEF);
    for (u32 k = 0; k < 4; k++) Put16(kHeader + 16 + 2 * k, 0xFFF0 + k);
    MemoryWatch header = WatchMemory();
    Call(GfxParamsFromHeader_routine, {kBlock, kHeader, 0x06840000, 1}, {5});
    header.ExpectChanges(fields(0xBEEF, {0xFFF0, 0xFFF1, 0xFFF2, 0xFFF3}, 0x06840000, 0x10000u + (256 + 5) * 2));

    // A table held in a word: parameter at +8, rows of four coordinates at word +4.
    // The halfword at +30, between the row's coordinates and the texture, is not the row's.
    PlantDistinct(kBlock, kParamsSize, 12);
    Plant32(kTexHolder, kTexTable);
    Put16(kTexTable + 8, 0x1234);
    Plant32(kTexTable + 4, kTexTable + 0x20);
    for (u32 k = 0; k < 16; k++) Put16(kTexTable + 0x20 + 2 * k, 0x100 + k);
    MemoryWatch table = WatchMemory();
    Call(GfxParamsFromTable_routine, {kBlock, kTexHolder, 2, 0x06880000}, {0, 7});
    table.ExpectChanges(fields(0x1234, {0x108, 0x109, 0x10A, 0x10B}, 0x06880000, 0x10000u + 7 * 2));
}

TEST_F(ParameterPoolTest, TheVeneerForwardsUntouched) {
    Plant32(0x0201F2A8, 0x02380000);
    MemoryWatch watch = WatchMemory();
    ExpectForward(ObjRecVeneer1f2a0_routine, 0x0201F2A8, {kBlock, 1, 2, 3}, {kBlock, 1, 2, 3});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace parameter_pool_test
