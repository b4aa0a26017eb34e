// The status line and the number glyphs on the real display-object set-up,
// colour entries, digit counts, divisions, window screen flags, floor flag
// table and action test, with the display-object drawer behind its word
// (the ROM's) recording each record drawn: the digit count, the numbers
// right-aligned and centred with their sign glyph, the labels and numbers of
// the line, its colours and screen flags, the three gauge parts and the
// line held back; the two veneers; and the two resource loads through the
// real container, reference and transfer-queue routines and the real heap
// (the pack's entries doubled: they are ROM data).
#include <algorithm>
#include <vector>

#include "game/overlays/ov29/effect_drivers/tests/drivers_fixture.h"

namespace status_line_test {
namespace {
using namespace drivers_fixture;

constexpr u32 kDrawer = 0x022C6000, kColourCell = 0x022C6010, kColourRecord = 0x022C6100, kColours = 0x022C7000,
              kH = 0x022C6200, kGlyphHolder = 0x022C6240, kGlyphs = 0x022C6300, kScreenWord = 0x022C6400,
              kCentred = 0x022C6410, kScreenFlags = 0x022C6420, kGlobalBytes = 0x022C6430, kDef12 = 0x022C6500,
              kStoredTarget = 0x022C6440, kFlagTarget = 0x022C6450, kFlagRecord = 0x022C6460;
constexpr u32 kCap = 200;

// A DisplayObj as the drawer saw it.
struct Drawn {
    s32 x, y, x2, y2, x3, y3, x4, y4;
    u32 u, v, w, h, colours, half2A, attr14, byte3C, byte3E, word20, byte2F;
    u32 at; // the object's address
};
// A store of the routine to one of its display objects: offset, width, value.
struct FieldStore {
    u32 offset, width, value;
    bool operator==(const FieldStore&) const = default;
};

class StatusLineTest : public DriversFixture {
protected:
    void SetUp() override {
        DriversFixture::SetUp();
        Plant32(0x0201F2A8, kDrawer);
        Fake(kDrawer, [this](u32* r) {
            const u32 o = r[0];
            const auto s = [&](u32 off) { return static_cast<s32>(static_cast<s16>(Peek16(o + off))); };
            drawn.push_back({s(0),
                             s(2),
                             s(4),
                             s(6),
                             s(8),
                             s(0xA),
                             s(0xC),
                             s(0xE),
                             Peek16(o + 0x16),
                             Peek16(o + 0x18),
                             Peek16(o + 0x1A),
                             Peek16(o + 0x1C),
                             Peek32(o + 0x24),
                             Peek16(o + 0x2A),
                             Peek16(o + 0x14),
                             Peek8(o + 0x3C),
                             Peek8(o + 0x3E),
                             Peek32(o + 0x20),
                             Peek8(o + 0x2F),
                             o});
        });
        Plant32(0x022ED7F8, kColourCell);
        Plant32(kColourCell, kColourRecord);
        Plant32(kColourRecord + 0xE0, kColours);
        // One display record H for every word that names one; its glyph rows:
        // digits 0-9 8 wide, 10-19 7 wide, labels 20-24 20 + (row - 20) wide,
        // the gauge rows 25, 27 and 28 of heights 0x109, 0x10A and 0x10B (past
        // a byte, so that a narrow read of one shows).
        for (u32 pool : {0x02335860u, 0x02335984u, 0x023359F4u, 0x02335F30u}) Plant32(pool, kH);
        Fill(kH, 0x20, 0);
        Put16(kH, 0x1234);
        Put8(kH + 0x13, 0x5C); // beside the held byte
        Plant32(kH + 4, kGlyphHolder);
        Plant32(kGlyphHolder + 4, kGlyphs);
        for (u32 g = 0; g < 30; g++) {
            Put16(kGlyphs + 8 * g + 0, 10 * g);
            Put16(kGlyphs + 8 * g + 2, 100 + g);
            Put16(kGlyphs + 8 * g + 4, g < 10 ? 8 : g < 20 ? 7 : g < 25 ? g : 2);
            Put16(kGlyphs + 8 * g + 6, g == 25 ? 0x109 : g == 27 ? 0x10A : g == 28 ? 0x10B : 6);
        }
        Plant32(0x02335F34, kCap);
        Plant32(0x02335F38, kScreenWord);
        Plant32(kScreenWord, 0);
        Plant32(0x023360F8, kCentred);
        Put16(kCentred + 8, 0x5678);
        // The window screen flags; the game's mode byte 3 (both screens).
        Plant32(0x02027A7C, kScreenFlags);
        Fill(kScreenFlags, 4, 0xEE);
        Plant32(0x0204AFCC, kGlobalBytes);
        Put8(kGlobalBytes, 3);
        Plant32(0x020512AC, kDef12);
        Fill(kDef12, 12 * 256, 0);
        Plant32(0x022FB674, 999); // the action test's cap
        Fake(PlantPool(0x022E089C, 4), [this](u32*) { return gridKind; });
        focus = Named(0, 5);
        d = Peek32(focus + kEntData);
        SetMs32(kMsFollowed, focus);
        SetMs8(kMsFollowedIsLeader, 0); // numbers in the second digit set
        SetMs16(kMsFloorBase, 3);
        SetMs8(kMsFloor, 4);
        SetMs8(kMsAreaId, 9);
        Put8(d + kDataLevel, 12);
        Points(50, 80, 20);
        Put16(d + kDataHalf146, 1);
        Put16(d + kDataHalf148, 0); // the count's high half
        ForgetCalls();
    }
    void Points(s32 cur, s32 base, s32 bonus) {
        Put16(d + kDataPoints, static_cast<u32>(cur));
        Put16(d + kDataBaseMax, static_cast<u32>(base));
        Put16(d + kDataBonusMax, static_cast<u32>(bonus));
    }
    u32 Digits(s32 v) { return CallChanging(DecimalDigitCount_routine, {static_cast<u32>(v)}, {}); }
    u32 Colour(u32 bank, u32 index) { return kColours + (bank * 256 + index) * 2; }
    // The line drawn under a watch: its objects are the routine's stack and
    // the drawer's; of memory only the held byte (stored clear by each
    // number) and the screen flags change, `flags` exact or, where absent,
    // as left (their own test's subject).
    void Line(const std::vector<fentest::ChangedBytes>* flags = nullptr) {
        drawn.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(DrawStatusLine_routine, {});
        std::vector<fentest::ChangedBytes> rows =
            flags != nullptr ? *flags : watch.AsLeftWithin({{kScreenFlags, kScreenFlags + 4}});
        if (!drawn.empty()) rows.push_back(fentest::At8(kH + 0x12, 0));
        watch.ExpectChanges(rows);
        stackStores = watch.StackStores();
    }
    // The last n stores the routine made to the object at `obj` on its
    // stack, as offsets. Its objects are zeroed by their set-up first, so a
    // field stored too narrow or too wide shows by the store's width alone.
    std::vector<FieldStore> Tail(u32 obj, size_t n) const {
        std::vector<FieldStore> out;
        for (const fentest::BusStore& s : stackStores)
            if (s.address - obj < 64) out.push_back({s.address - obj, s.width, s.value});
        out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(std::min(n, out.size())));
        return out;
    }
    // The (x, u) of the glyphs drawn, u / 10 being the glyph row.
    std::vector<std::pair<s32, u32>> Glyphs(size_t from = 0, size_t to = ~size_t(0)) {
        std::vector<std::pair<s32, u32>> out;
        for (size_t i = from; i < drawn.size() && i < to; i++) out.push_back({drawn[i].x, drawn[i].u / 10});
        return out;
    }
    u32 focus = 0, d = 0, gridKind = 0;
    std::vector<Drawn> drawn;
    std::vector<fentest::BusStore> stackStores;
};

TEST_F(StatusLineTest, TheDigitCountOfTheMagnitudeAsSixteenBits) {
    const struct {
        s32 v;
        u32 n;
    } cases[] = {{0, 1},
                 {9, 1},
                 {10, 2},
                 {-10, 2},
                 {32767, 5},
                 {-32768, 5},
                 {99999, 5},
                 // Negated then cut to a halfword: 70000 is 4464.
                 {-70000, 4}};
    for (const auto& c : cases) EXPECT_EQ(Digits(c.v), c.n) << c.v;
}

TEST_F(StatusLineTest, AColourEntryIsItsBanksHalfwordOfTheTable) {
    // (bank, index) -> base + (bank x 256 + index) x 2; nothing stored.
    const struct { u32 bank, index; } cases[] = {{0, 0}, {2, 5}, {3, 0xFF}, {1, 0x100}, {7, 0x2A}};
    for (const auto& c : cases)
        EXPECT_EQ(CallChanging(ColourEntryPtr_routine, {c.bank, c.index}, {}),
                  kColours + (c.bank * 256 + c.index) * 2)
            << c.bank << "," << c.index;
}

TEST_F(StatusLineTest, ANumberIsDrawnRightAlignedFromItsLastDigit) {
    // Drawn from a display object on its own stack: outside it only the
    // line's hold is cleared (by the object's set-up).
    Put8(kH + 0x12, 1);
    EXPECT_EQ(CallChanging(DrawNumberGlyphs_routine, {30, 5, 123, 0}, {fentest::At8(kH + 0x12, 0)}), 24u);
    EXPECT_EQ(Glyphs(), (std::vector<std::pair<s32, u32>>{{46, 3}, {38, 2}, {30, 1}}));
    for (const Drawn& g : drawn) {
        EXPECT_EQ(g.y, 5);
        EXPECT_EQ(g.colours, Colour(2, 0));
        EXPECT_EQ(g.attr14, 0x1234u);
        EXPECT_EQ(g.half2A, 40u);
        EXPECT_EQ(g.word20, 0x1000u);
    }
    // The second digit set: rows 10 to 19, 7 wide after the first width of row 0.
    drawn.clear();
    Put8(kH + 0x12, 1);
    EXPECT_EQ(CallChanging(DrawNumberGlyphs_routine, {30, 5, 40, 1}, {fentest::At8(kH + 0x12, 0)}), 14u);
    EXPECT_EQ(Glyphs(), (std::vector<std::pair<s32, u32>>{{38, 10}, {31, 14}}));
    // Widths past a byte, each digit's own: the start from row 0's width, each
    // next digit left by the width of the one before, the width drawn the
    // count times the last; every field stored at its width.
    drawn.clear();
    Put8(kH + 0x12, 1);
    const u32 widths[] = {0x108, 0x10B, 0x10A, 0x109}; // rows 0 to 3
    for (u32 g = 0; g < 4; g++) Put16(kGlyphs + 8 * g + 4, widths[g]);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DrawNumberGlyphs_routine, {30, 5, 123, 0}).r0, 3u * 0x10B);
    watch.ExpectChanges({fentest::At8(kH + 0x12, 0)});
    EXPECT_EQ(Glyphs(), (std::vector<std::pair<s32, u32>>{{558, 3}, {558 - 0x109, 2}, {558 - 2 * 0x10A, 1}}));
    ASSERT_EQ(drawn.size(), 3u);
    stackStores = watch.StackStores();
    std::vector<FieldStore> tail;
    for (u32 i = 0; i < 3; i++) {
        const u32 row = 3 - i, x = i == 0 ? 558 : i == 1 ? 558 - 0x109 : 558 - 2 * 0x10A;
        for (const FieldStore& f : std::vector<FieldStore>{{0, 2, x},
                                                           {2, 2, 5},
                                                           {0x16, 2, 10 * row},
                                                           {0x18, 2, 100 + row},
                                                           {0x1A, 2, widths[row]},
                                                           {0x1C, 2, 6}})
            tail.push_back(f);
    }
    EXPECT_EQ(Tail(drawn[0].at, 18), tail);
}

TEST_F(StatusLineTest, AGlyphTakesItsRowAndAColourOfBankTwo) {
    const u32 obj = kScratchRecords;
    PlantDistinct(obj, 64, 7);
    Put16(kGlyphs + 8 * 22 + 4, 0x8116); // a width of the whole halfword, unsigned
    fentest::MemoryWatch glyph = WatchMemory();
    EXPECT_EQ(Call(DrawGlyph_routine, {obj, 7, 9, 22}, {5}).r0, 0x8116u);
    // The position, the colour entry and the glyph row's four halfwords.
    glyph.ExpectChanges({fentest::At16(obj, 7), fentest::At16(obj + 2, 9), fentest::At32(obj + 0x24, Colour(2, 5)),
                         fentest::At16(obj + 0x16, 220), fentest::At16(obj + 0x18, 122),
                         fentest::At16(obj + 0x1A, 0x8116), fentest::At16(obj + 0x1C, 6)});
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].x, 7);
    EXPECT_EQ(drawn[0].y, 9);
    EXPECT_EQ(drawn[0].u, 220u);
    EXPECT_EQ(drawn[0].v, 122u);
    EXPECT_EQ(drawn[0].colours, Colour(2, 5));
    Put8(kH + 0x12, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(DisplayObjInit_routine, {obj, 3});
    // After the parameter block's own set-up, the routine's fields at their
    // widths: the colour entry 0 of bank 3 and the line's hold cleared.
    const std::vector<fentest::BusStore> stores = watch.Stores();
    ASSERT_GE(stores.size(), 7u);
    EXPECT_EQ(std::vector<fentest::BusStore>(stores.end() - 7, stores.end()),
              (std::vector<fentest::BusStore>{{obj + 0x3C, 1, 0},
                                              {obj + 0x2A, 2, 40},
                                              {obj + 0x3E, 1, 0},
                                              {obj + 0x14, 2, 0x1234},
                                              {obj + 0x20, 4, 0x1000},
                                              {obj + 0x24, 4, Colour(3, 0)},
                                              {kH + 0x12, 1, 0}}));
}

TEST_F(StatusLineTest, TheLineShowsFloorLevelPointsAndCapacityWithTheGauge) {
    Line();
    // Label 24, floor 3 + 4 in the second digit set, label 20; label 21 and
    // level 12; from 72 label 22, points 50, label 23, capacity 100; each
    // number's first digit 8 (row 0) right of its start, the others 7 apart.
    EXPECT_EQ(Glyphs(0, 13), (std::vector<std::pair<s32, u32>>{{0, 24},
                                                               {24, 17},
                                                               {31, 20},
                                                               {51, 21},
                                                               {80, 12},
                                                               {73, 11},
                                                               {72, 22},
                                                               {102, 10},
                                                               {95, 15},
                                                               {108, 23},
                                                               {147, 10},
                                                               {140, 10},
                                                               {133, 11}}));
    ASSERT_EQ(drawn.size(), 16u) << "and three gauge parts";
    for (size_t k = 0; k < 13; k++) {
        EXPECT_EQ(drawn[k].y, 0);
        EXPECT_EQ(drawn[k].colours, Colour(2, (drawn[k].u / 10) >= 20 ? 0x10 : 0)) << k;
    }
    // The floor from a base beyond a byte, and from a floor byte of 0x80 up:
    // 260 and 136, their digits drawn last first.
    const auto floorRows = [this] {
        std::vector<u32> out;
        for (const auto& [x, row] : Glyphs(1, 5)) out.push_back(row);
        return out;
    };
    SetMs16(kMsFloorBase, 0x100);
    Line();
    EXPECT_EQ(floorRows(), (std::vector<u32>{10, 16, 12, 20}));
    SetMs16(kMsFloorBase, 3);
    SetMs8(kMsFloor, 0x85);
    Line();
    EXPECT_EQ(floorRows(), (std::vector<u32>{16, 13, 11, 20}));
    // A base below 0: -3 + 0x85 is 130.
    SetMs16(kMsFloorBase, static_cast<u32>(-3));
    Line();
    EXPECT_EQ(floorRows(), (std::vector<u32>{10, 13, 11, 20}));
    SetMs16(kMsFloorBase, 3);
    SetMs8(kMsFloor, 4);
    // A level byte of 0x80 up: 133, drawn last digit first.
    Put8(d + kDataLevel, 0x85);
    Line();
    std::vector<u32> levelRows;
    for (const auto& [x, row] : Glyphs(4, 7)) levelRows.push_back(row);
    EXPECT_EQ(levelRows, (std::vector<u32>{13, 13, 11}));
    Put8(d + kDataLevel, 12);
    // The digits of the first digit set when the followed entity is the leader.
    SetMs8(kMsFollowedIsLeader, 1);
    Line();
    EXPECT_EQ(drawn[1].u / 10, 7u);
}

TEST_F(StatusLineTest, TheGaugeShowsCapacityCurrentAndRest) {
    const struct {
        const char* what;
        s32 cur, base, bonus;
        std::vector<std::pair<s32, s32>> parts; // (x0, x1) per part
        std::vector<u32> rows;
    } cases[] = {
        {"part of the capacity", 50, 80, 20, {{144, 244}, {144, 194}, {194, 244}}, {25, 28, 27}},
        {"current 0", 0, 80, 20, {{144, 244}, {144, 244}}, {25, 27}},
        {"current at the capacity", 100, 80, 20, {{144, 244}, {144, 244}}, {25, 28}},
        {"above 112 pixels", 150, 0, 200, {{144, 256}, {144, 256}}, {25, 28}}, // points and bonus past a byte
        {"capacity above the cap", 10, 300, 0, {{144, 256}, {144, 154}, {154, 256}}, {25, 28, 27}},
        {"current below 0", -20, 80, 20, {{144, 244}, {124, 244}}, {25, 27}}, // the rest from 144 + current
        // The rest's left edge below x 0: both its halves stored whole.
        {"current far below 0", -300, 80, 20, {{144, 244}, {-156, 244}}, {25, 27}},
        // Both capacity halfwords signed: 80 - 20 and -20 + 80 are 60.
        {"a negative bonus", 50, 80, -20, {{144, 204}, {144, 194}, {194, 204}}, {25, 28, 27}},
        {"a negative base", 50, -20, 80, {{144, 204}, {144, 194}, {194, 204}}, {25, 28, 27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Points(c.cur, c.base, c.bonus);
        Line();
        ASSERT_GE(drawn.size(), c.parts.size());
        const size_t first = drawn.size() - c.parts.size();
        for (size_t k = 0; k < c.parts.size(); k++) {
            const Drawn& g = drawn[first + k];
            const s32 h = c.rows[k] == 25 ? 0x109 : c.rows[k] == 27 ? 0x10A : 0x10B;
            EXPECT_EQ((std::vector<s32>{g.x, g.y, g.x2, g.y2, g.x3, g.y3, g.x4, g.y4}),
                      (std::vector<s32>{c.parts[k].first, 0, c.parts[k].second, 0, c.parts[k].first, h,
                                        c.parts[k].second, h}));
            EXPECT_EQ(g.u / 10, c.rows[k]);
            EXPECT_EQ(g.half2A, k == 0 ? 16u : 0u);
            EXPECT_EQ(g.byte3C, 5u);
            EXPECT_EQ(g.byte3E, 40u);
            EXPECT_EQ(g.colours, Colour(2, 0));
        }
        // The gauge's object: its fields after the set-up, then each part's
        // corners, glyph row and half +0x2A, all at their widths.
        std::vector<FieldStore> tail{
            {0x3C, 1, 5}, {0x3E, 1, 40}, {0x14, 2, 0x1234}, {0x20, 4, 0x1000}, {0x24, 4, Colour(2, 0)}};
        for (size_t k = 0; k < c.parts.size(); k++) {
            const u32 row = c.rows[k], x0 = static_cast<u32>(c.parts[k].first) & 0xFFFF,
                      x1 = static_cast<u32>(c.parts[k].second);
            const u32 h = row == 25 ? 0x109 : row == 27 ? 0x10A : 0x10B;
            for (const FieldStore& f : std::vector<FieldStore>{{0, 2, x0},
                                                               {2, 2, 0},
                                                               {4, 2, x1},
                                                               {6, 2, 0},
                                                               {8, 2, x0},
                                                               {0xA, 2, h},
                                                               {0xC, 2, x1},
                                                               {0xE, 2, h},
                                                               {0x16, 2, 10 * row},
                                                               {0x18, 2, 100 + row},
                                                               {0x1A, 2, 2},
                                                               {0x1C, 2, h},
                                                               {0x2A, 2, k == 0 ? 16u : 0u}})
                tail.push_back(f);
        }
        EXPECT_EQ(Tail(drawn.back().at, tail.size()), tail);
    }
    // A negative capacity draws no gauge part.
    Points(10, -5, 0);
    Line();
    for (const Drawn& g : drawn) EXPECT_TRUE(g.u / 10 < 25) << g.u / 10;
    // The capacity shown is the cap.
    Points(10, 300, 0);
    Line();
    EXPECT_EQ(Glyphs(drawn.size() - 3 - 3, drawn.size() - 3),
              (std::vector<std::pair<s32, u32>>{{147, 10}, {140, 10}, {133, 12}}));
    // A cap past a halfword is compared whole: 300 stays.
    Plant32(0x02335F34, 0x10000);
    Line();
    EXPECT_EQ(Glyphs(drawn.size() - 3 - 3, drawn.size() - 3),
              (std::vector<std::pair<s32, u32>>{{147, 10}, {140, 10}, {133, 13}}));
}

TEST_F(StatusLineTest, ColoursAndScreenFlagsFollowTheActionTestAndTheThousands) {
    const struct {
        const char* what;
        s32 cur;
        u32 thousands, screenBit;
        u32 colour, flag0, flag1;
    } cases[] = {
        {"acting, bit clear", 10, 1, 0, 0x10, 1, 0xEE},
        // The count is both halfwords whole: neither of these is zero.
        {"a count of 0x100, acting, bit set", 10, 0x100, 0x10, 0x20, 0, 0xEE},
        {"a count of 0x10000, acting, bit set", 10, 0x10000, 0x10, 0x20, 0, 0xEE},
        {"a count of 0x1000000, acting, bit set", 10, 0x1000000, 0x10, 0x20, 0, 0xEE},
        {"acting, bit set", 10, 1, 0x10, 0x20, 0, 0xEE},
        // A whole part of -1 with no thousandths: the low halfword alone.
        {"a count of -1, acting, bit set", 10, 0xFFFF, 0x10, 0x20, 0, 0xEE},
        {"not acting: refreshed for both screens", 50, 1, 0, 0x10, 2, 2},
        {"zero, acting, bit set", 10, 0, 0x10, 0x30, 0, 0xEE},
        {"zero, not acting, bit set", 50, 0, 0x10, 0x30, 3, 2},
        {"zero, not acting, bit clear", 50, 0, 0, 0x10, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kScreenFlags, 4, 0xEE);
        Points(c.cur, 80, 20); // acting below a quarter of 100
        Put16(d + kDataHalf146, c.thousands & 0xFFFF);
        Put16(d + kDataHalf148, c.thousands >> 16);
        Plant32(kScreenWord, c.screenBit);
        std::vector<fentest::ChangedBytes> flags{fentest::At8(kScreenFlags, c.flag0)};
        if (c.flag1 != 0xEE) flags.push_back(fentest::At8(kScreenFlags + 1, c.flag1));
        Line(&flags);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0].colours, Colour(2, c.colour));
        EXPECT_EQ(Peek8(kScreenFlags), c.flag0);
        EXPECT_EQ(Peek8(kScreenFlags + 1), c.flag1);
    }
}

TEST_F(StatusLineTest, ASpecialGridOrAFloorFlagChangesTheStart) {
    gridKind = 1;
    Line();
    EXPECT_EQ(Glyphs(0, 2), (std::vector<std::pair<s32, u32>>{{24, 21}, {53, 12}})) << "no floor";
    gridKind = 0;
    Plant32(kDef12 + 12 * 9, 1);
    Line();
    EXPECT_EQ(Glyphs(0, 2), (std::vector<std::pair<s32, u32>>{{0, 17}, {7, 20}})) << "no floor label";
    // The area id is a byte from 0 to 255: area 0xC9's own flag.
    SetMs8(kMsAreaId, 0xC9);
    Line();
    EXPECT_EQ(Glyphs(0, 2), (std::vector<std::pair<s32, u32>>{{0, 24}, {24, 17}})) << "area 0xC9 has its label";
    Plant32(kDef12 + 12 * 0xC9, 1);
    Line();
    EXPECT_EQ(Glyphs(0, 2), (std::vector<std::pair<s32, u32>>{{0, 17}, {7, 20}})) << "no floor label in area 0xC9";
}

TEST_F(StatusLineTest, NothingIsDrawnWithoutAFocusEntityOrWhileTheLineIsHeld) {
    SetMs32(kMsFollowed, 0);
    const std::vector<fentest::ChangedBytes> untouched;
    Line(&untouched);
    EXPECT_TRUE(drawn.empty());
    SetMs32(kMsFollowed, focus);
    Plant32(focus + kEntKind, 0);
    Line(&untouched);
    EXPECT_TRUE(drawn.empty());
    Plant32(focus + kEntKind, kKindActor);
    Put8(kH + 0x12, 0x80); // any set byte holds the line
    const std::vector<fentest::ChangedBytes> none;
    Line(&none); // no flag touched
    EXPECT_TRUE(drawn.empty());
    // Each exit comes before the first call: no grid kind asked, no flag set.
    ExpectCallList({});
    // A kind word whose low half is 0 is not 0: the line is drawn.
    Put8(kH + 0x12, 0);
    Plant32(focus + kEntKind, 0x10000);
    Line();
    EXPECT_FALSE(drawn.empty());
}

TEST_F(StatusLineTest, ACentredNumberIsCentredWithItsSignGlyph) {
    const auto centred = [&](s32 value, u32 sign, s32 y = 40, s32 x = 100) {
        drawn.clear();
        // The routine's frame over stale bytes, so that a field stored too narrow shows.
        Fill(kStackTop - 0x400, 0x3F0, 0xEE);
        // Drawn from its own stack: nothing else is written.
        fentest::MemoryWatch watch = WatchMemory();
        Call(DrawCentredNumber_routine, {static_cast<u32>(x), static_cast<u32>(y), 0, 0x77},
             {3, static_cast<u32>(value), sign});
        watch.ExpectUnchanged();
        stackStores = watch.StackStores();
    };
    // The object's own fields after its set-up, each at its width.
    const std::vector<FieldStore> head{{0x3E, 1, 0x21}, {0x3C, 1, 0},      {0x20, 4, 0},   {0x24, 4, Colour(0, 48)},
                                       {0x2F, 1, 0x77}, {0x14, 2, 0x5678}, {0x2A, 2, 0x31}};
    const auto withHead = [&](std::vector<FieldStore> glyphs) {
        std::vector<FieldStore> out = head;
        out.insert(out.end(), glyphs.begin(), glyphs.end());
        return out;
    };
    centred(5, 1);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].x, 96);
    EXPECT_EQ(drawn[0].u, 80u);
    EXPECT_EQ(drawn[1].x, 104);
    EXPECT_EQ(drawn[1].u, 40u);
    for (const Drawn& g : drawn) {
        EXPECT_EQ(g.y, 40);
        EXPECT_EQ((std::vector<u32>{g.v, g.w, g.h}), (std::vector<u32>{0, 8, 8}));
        EXPECT_EQ(g.colours, Colour(0, 48));
        EXPECT_EQ(g.byte2F, 0x77u);
        EXPECT_EQ(g.attr14, 0x5678u);
        EXPECT_EQ(g.half2A, 0x31u);
        EXPECT_EQ(g.byte3E, 0x21u);
    }
    centred(-5, 1);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].u, 88u);
    EXPECT_EQ(drawn[1].u, 40u);
    EXPECT_EQ(Tail(drawn[0].at, 21), withHead({{0, 2, 96},
                                               {2, 2, 40},
                                               {0x16, 2, 88},
                                               {0x18, 2, 0},
                                               {0x1A, 2, 8},
                                               {0x1C, 2, 8},
                                               {0, 2, 104},
                                               {2, 2, 40},
                                               {8, 2, 0},
                                               {0xA, 2, 0},
                                               {0x16, 2, 40},
                                               {0x18, 2, 0},
                                               {0x1A, 2, 8},
                                               {0x1C, 2, 8}}));
    // A marker just above the screen keeps its negative y on every glyph.
    centred(-5, 1, -5);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].y, -5) << "the sign glyph";
    EXPECT_EQ(drawn[1].y, -5);
    // A point past a byte right of the screen and above it: every glyph's x
    // and y stored whole.
    centred(-5, 1, -0x90, 0x134);
    EXPECT_EQ(Tail(drawn[0].at, 21), withHead({{0, 2, 0x130},
                                               {2, 2, 0xFF70},
                                               {0x16, 2, 88},
                                               {0x18, 2, 0},
                                               {0x1A, 2, 8},
                                               {0x1C, 2, 8},
                                               {0, 2, 0x138},
                                               {2, 2, 0xFF70},
                                               {8, 2, 0},
                                               {0xA, 2, 0},
                                               {0x16, 2, 40},
                                               {0x18, 2, 0},
                                               {0x1A, 2, 8},
                                               {0x1C, 2, 8}}));
    centred(5, 0x100); // the sign's byte alone counts
    EXPECT_EQ(Glyphs(), (std::vector<std::pair<s32, u32>>{{96, 4}}));
    centred(123, 0);
    EXPECT_EQ(Glyphs(), (std::vector<std::pair<s32, u32>>{{104, 2}, {96, 1}, {88, 0}})) << "u = 8 x digit";
    EXPECT_EQ(drawn[0].u, 24u);
    centred(9999, 1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ((std::vector<u32>{drawn[0].u, drawn[0].v, drawn[0].w, drawn[0].h}), (std::vector<u32>{96, 0, 32, 8}));
    EXPECT_EQ(drawn[0].x3, 16);
    EXPECT_EQ(drawn[0].y3, 4);
    EXPECT_EQ(Tail(drawn[0].at, 15), withHead({{0, 2, 100},
                                               {2, 2, 40},
                                               {8, 2, 16},
                                               {0xA, 2, 4},
                                               {0x16, 2, 96},
                                               {0x18, 2, 0},
                                               {0x1A, 2, 32},
                                               {0x1C, 2, 8}}));
    // Its point past a byte, and above the screen, stored whole.
    centred(9999, 1, -0x90, 0x134);
    EXPECT_EQ(Tail(drawn[0].at, 15), withHead({{0, 2, 0x134},
                                               {2, 2, 0xFF70},
                                               {8, 2, 16},
                                               {0xA, 2, 4},
                                               {0x16, 2, 96},
                                               {0x18, 2, 0},
                                               {0x1A, 2, 32},
                                               {0x1C, 2, 8}}));
}

TEST_F(StatusLineTest, TheVeneersSetTheirArgumentsAndJump) {
    Plant32(0x0233576C, kStoredTarget);
    Plant32(0x02335770, 0xABCD);
    Spy(kStoredTarget);
    CallChanging(StoredCallVeneer_routine, {}, {});
    ExpectCallsTo(kStoredTarget, {{0xABCD}});
    Plant32(0x02335A08, kFlagRecord);
    Plant32(0x02335A0C, kFlagTarget);
    Spy(kFlagTarget);
    Put8(kFlagRecord + 0x12, 0x3C);
    CallChanging(DisplayFlagSetVeneer_routine, {0x1F5}, {fentest::At8(kFlagRecord + 0x12, 0xF5)});
    ExpectCallsTo(kFlagTarget, {{0x1F5}});
    CallChanging(EmptyRoutine29_routine, {}, {});
}

// The resource loads of the grid's set-up: pack 4's entries through the real
// loaders, each entry e a relocated container whose content record has the
// image e << 12 of 0x100 + e bytes, the halfword 0x7700 + e at +0xC, four
// halfwords 0x1110 + 0x100 k + e at +0x10 and no colours (but colourEntry's
// two); the headered
// content word +0xC of the block is 0x30.
class ResourceLoadTest : public DriversFixture {
protected:
    static constexpr u32 kPackBlocks = 0x022C8000, kRenderWord = 0x022C9000, kRender = 0x022C9100,
                         kQueueArray = 0x022C9300, kIndexRecord = 0x022C9800, kTableA = 0x022C9810,
                         kTableB = 0x022C9830, kKept = 0x022C9850, kFixedRequest = 0x022C9860,
                         kFixedWords = 0x022C9880, kFixedRecord = 0x022C98A0, kTextRecord = 0x022C98C0,
                         kColourRecords = 0x022C9A00, kColourBuffer = 0x022C9A40, kDirtyRows = 0x022C9A80;
    void SetUp() override {
        DriversFixture::SetUp();
        UseGameHeap();
        for (u32 pool : {0x0201E0ACu, 0x0201E128u}) Plant32(pool, kRenderWord);
        Plant32(kRenderWord, kRender);
        Fill(kRender, 0x100, 0);
        Plant32(kRender + 0xBC, kQueueArray);
        // PackLoadEntry(pack, entry, FileBuffer, kind).
        Fake(PackLoadEntry_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 4u) << "pack 4";
            const u32 e = r[1] & 0xFF, block = kPackBlocks + 0x40 * e;
            Fill(block, 0x40, 0);
            PlantString(block, "SIRO");
            Plant32(block + 4, block + 0x20);
            Plant32(block + 0xC, 0x30);
            Plant32(block + 0x20 + 4, e << 12);
            Plant32(block + 0x20 + 8, 0x100 + e);
            Put16(block + 0x20 + 0xC, 0x7700 + e);
            for (u32 k = 0; k < 4; k++) Put16(block + 0x20 + 0x10 + 2 * k, 0x1110 + 0x100 * k + e);
            if (e == colourEntry) {
                Plant32(block + 0x20 + 24, kColourRecords);
                Put16(block + 0x20 + 28, 2);
            }
            Plant32(r[2], block);
            Plant32(r[2] + 4, 0x40);
            kinds.push_back(r[3]);
            entries.push_back(r[1]);
        });
        kinds.clear();
    }
    static constexpr u32 Block(u32 e) { return kPackBlocks + 0x40 * e; }
    struct Request {
        u32 bytes, source, destination, mode;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> Queue() {
        std::vector<Request> out;
        for (u32 i = 0; i < Peek16(kRender + 0xBC + 12); i++) {
            const u32 e = kQueueArray + 28 * i;
            out.push_back({Peek32(e + 4), Peek32(e + 8), Peek32(e + 12), Peek32(e + 16)});
        }
        return out;
    }
    // The whole effect apart from `rows`: the pack blocks, the render record
    // and its transfer queue as the real loaders left them (their own tests
    // check them, and Queue() here), and the heap.
    // Only the blocks of the entries loaded: the span of all 256 would take in
    // the records planted after them.
    void ExpectLoad(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        std::vector<std::pair<u32, u32>> own{{kRender, kRender + 0x100}, {kQueueArray, kQueueArray + 28 * 4}};
        for (u32 e : entries) own.push_back({Block(e & 0xFF), Block(e & 0xFF) + 0x40});
        ov29services::ExpectChangesWithHeap(watch, watch.AsLeftWithin(own) + rows);
    }
    std::vector<u32> kinds, entries;
    u32 colourEntry = 0x100; // the entry given two colours (none by default)
};

TEST_F(ResourceLoadTest, TheIndexedLoadOpensOneEntryAndKeepsAHandleToTheOther) {
    // The text module's index 2 picks entry 2 of both halfword tables, read
    // whole and unsigned (the pack's entries here answer by their low byte).
    Plant32(0x020205BC, kTextRecord);
    Put8(kTextRecord, 2);
    Plant32(0x02335750, kIndexRecord);
    Plant32(kIndexRecord, 0xDDDD0000);
    Plant32(kIndexRecord + 4, 0xDDDD0004);
    Plant32(0x02335754, kTableA);
    Plant32(0x02335758, kTableB);
    for (u32 i = 0; i < 4; i++) {
        Put16(kTableA + 2 * i, 0x8130 + i);
        Put16(kTableB + 2 * i, 0x9140 + i);
    }
    Plant32(0x0233575C, kKept);
    Fill(kKept, 8, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LoadIndexedResources_routine, {});
    EXPECT_EQ(kinds, (std::vector<u32>{0x300, 0})) << "entry 0x32 for the transfer, then 0x42 on the game heap";
    EXPECT_EQ(entries, (std::vector<u32>{0x8132, 0x9142}));
    // Entry 0x32's image queued to 0x1000, then its block freed later.
    EXPECT_EQ(Queue(), (std::vector<Request>{{0x132, 0x32 << 12, 0x1000, 0}, {0, Block(0x32), 0, 2}}));
    // Entry 0x42 kept behind a new handle: its block and headered content.
    const u32 handle = Peek32(kKept + 4);
    const auto live = LiveBlocks();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].address, handle);
    EXPECT_EQ(live[0].size, 8u);
    EXPECT_EQ(Peek32(handle + 0), Block(0x42));
    EXPECT_EQ(Peek32(handle + 4), Block(0x42) + 0x30);
    EXPECT_EQ(Peek16(kKept + 0), 0x7732u) << "the halfword +0xC of entry 0x32's content";
    // The kept halfword and handle, the handle's two words; the request is a copy.
    ExpectLoad(watch, {fentest::At16(kKept + 0, 0x7732), fentest::At32(kKept + 4, handle),
                       fentest::At32(handle, Block(0x42)), fentest::At32(handle + 4, Block(0x42) + 0x30)});
}

TEST_F(ResourceLoadTest, TheFixedLoadKeepsFourHalfwordsAndOneMore) {
    Plant32(0x023357F4, kFixedRequest);
    Fill(kFixedRequest, 0x10, 0xAB);
    Plant32(0x023357F8, 0x57);
    Plant32(0x023357FC, kFixedWords);
    Fill(kFixedWords, 8, 0xEE);
    Plant32(0x02335800, kFixedRecord);
    Fill(kFixedRecord, 0x10, 0xEE);
    // Its two colours staged from row 0, column 0.
    colourEntry = 0x57;
    Plant32(kColourRecords, 0xAA201008);
    Plant32(kColourRecords + 4, 0x00FFFFFF);
    Plant32(kRender + 0xCC + 24, kColourBuffer);
    Plant32(kRender + 0xCC + 28, kDirtyRows);
    Fill(kColourBuffer, 8, 0xEE);
    Fill(kDirtyRows, 4, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Call(LoadFixedResource_routine, {});
    EXPECT_EQ(kinds, std::vector<u32>{0x300});
    EXPECT_EQ(Queue(), (std::vector<Request>{{0x157, 0x57 << 12, 0, 0}, {0, Block(0x57), 0, 2}}));
    // The four halfwords, the record's +8 alone; the request is a copy.
    std::vector<fentest::ChangedBytes> rows{fentest::At16(kFixedRecord + 8, 0x7757),
                                            {kColourBuffer, {0x41, 0x10, 0xFF, 0x7F}},
                                            fentest::At8(kDirtyRows, 1)};
    for (u32 k = 0; k < 4; k++) rows.push_back(fentest::At16(kFixedWords + 2 * k, 0x1110 + 0x100 * k + 0x57));
    ExpectLoad(watch, rows);
    EXPECT_TRUE(LiveBlocks().empty());
}

} // namespace
} // namespace status_line_test
