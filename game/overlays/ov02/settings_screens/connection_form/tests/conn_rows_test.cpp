// The connection form's rows: values on the text canvas (real byte fill, memset
// and formatting forwarder), the frame objects' cells and columns (real cell
// copy), and the slot and row lookups.
#include <gtest/gtest.h>

#include "game/overlays/ov02/settings_screens/connection_form/tests/conn_form_fixture.h"

namespace conn_form_test {
namespace {

class ConnFormRowsTest : public ConnFormTest {
protected:
    static constexpr std::pair<u32, u32> kDivider = {0x04000280, 0x040002C0};
    void Profile(const std::string& name) {
        Fill(kProfile + kWorkName, 33, 0);
        PlantString(kProfile + kWorkName, name);
    }
    // The value is drawn, nothing stored: the profile and the form's record stay as they were.
    void RowValue(u32 row, u32 slot) {
        texts.clear();
        CallChanging(Ov2ConnFormRowValue_routine, {row, slot}, {});
    }
};

TEST_F(ConnFormRowsTest, NamesTakeOneLineUpTo16CharactersAndTwoBeyondSpacesShownAsTheBlank) {
    Profile("Home net 16chars");
    RowValue(0, 1);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].x, 72u);
    EXPECT_EQ(texts[0].y, 29u + 7);
    EXPECT_EQ(texts[0].value, 8u);
    EXPECT_EQ(texts[0].text, u"Home\u3000net\u300016chars");

    Profile("A name 17 chars!x");
    RowValue(0, 2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].y, 58u + 2);
    EXPECT_EQ(texts[0].text, u"A\u3000name\u300017\u3000chars!");
    EXPECT_EQ(texts[1].y, 58u + 14);
    EXPECT_EQ(texts[1].text, u"x");

    Profile("");
    RowValue(0, 0);
    EXPECT_TRUE(texts.empty()) << "an empty name draws no glyph";
}

TEST_F(ConnFormRowsTest, TheKeyShowsAsManyAsterisksAsItsKindSays) {
    const std::pair<u32, size_t> kinds[] = {
        {0, 0},      {1, 10},     {2, 26},    {3, 32},       {1 | 4, 5},
        {2 | 4, 13}, {3 | 8, 32}, {0 | 4, 0}, {0x80 | 1, 10}}; // halved only where bits 2 and up read exactly 1
    for (const auto& [kind, n] : kinds) {
        SCOPED_TRACE(kind);
        Put8(kProfile + kWorkKeyKind, kind);
        RowValue(1, 0);
        if (n == 0) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), n > 16 ? 2u : 1u);
            std::u16string all = texts[0].text + (n > 16 ? texts[1].text : u"");
            EXPECT_EQ(all, std::u16string(n, u'*'));
        }
    }
}

TEST_F(ConnFormRowsTest, AddressRowsShowOnlyWhenSetByHand) {
    PlantBytes(kProfile + kWorkAddress, {192, 168, 0, 10});
    PlantBytes(kProfile + kWorkMask, {255, 255, 255, 0});
    PlantBytes(kProfile + kWorkGateway, {192, 168, 0, 1});
    PlantBytes(kProfile + kWorkServerA, {8, 8, 8, 8});
    PlantBytes(kProfile + kWorkServerB, {1, 1, 1, 1});
    struct Case {
        u32 row, autoAddress, autoServer;
        std::u16string shown; // empty: nothing drawn
    } cases[] = {
        {3, 0, 1, u"192.168.0.10"},
        {4, 0, 1, u"255.255.255.0"},
        {5, 0, 1, u"192.168.0.1"},
        {3, 1, 0, u""},
        {7, 1, 0, u"8.8.8.8"},
        {8, 1, 0, u"1.1.1.1"},
        {7, 0, 1, u""},
        {2, 0, 0, u""},
        {6, 0, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Flags(c.autoAddress, c.autoServer);
        RowValue(c.row, 3);
        if (c.shown.empty()) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].text, c.shown);
            EXPECT_EQ(texts[0].x, 95u);
            EXPECT_EQ(texts[0].y, 29u * 3 + 8);
            EXPECT_EQ(texts[0].value, 7u);
        }
    }
}

// Cell of kind k in state s: 10 k + s + 1 (kind 2, state 2: hidden).
constexpr u32 Cell(u32 kind, u32 state) { return 10 * kind + state + 1; }

TEST_F(ConnFormRowsTest, FramesShowAvailabilityAndTheChoicesWithTheirFlash) {
    struct Case {
        const char* name;
        u32 row, autoAddress, autoServer, setupKind;
        std::vector<u8> flash;
        u32 frameCell, frameX; // the slot's object: row frame or the no choice
        u32 yesCell;           // the yes object (0: not drawn, 0xFF: hidden)
    } cases[] = {
        {"name row", 0, 0, 0, 0, {0, 0, 0, 0}, Cell(0, 0), 204, 0},
        {"name row of a locked set-up", 0, 0, 0, 2, {0, 0, 0, 0}, Cell(0, 2), 204, 0},
        {"address row with automatic addresses", 3, 1, 0, 0, {0, 0, 0, 0}, Cell(0, 2), 204, 0},
        {"server row with automatic servers", 8, 0, 1, 0, {0, 0, 0, 0}, Cell(0, 2), 204, 0},
        {"row 2, automatic, yes flashing", 2, 1, 0, 0, {5, 0, 0, 0}, Cell(4, 0), 143, Cell(1, 1)},
        {"row 2, by hand, no flashing", 2, 0, 0, 0, {0, 5, 0, 0}, Cell(3, 1), 143, Cell(2, 0)},
        {"row 6, both by hand: yes unavailable", 6, 0, 0, 0, {0, 0, 0, 0}, Cell(3, 0), 143, 0xFF},
        {"row 6, both by hand, yes flashing", 6, 0, 0, 0, {0, 0, 9, 0}, Cell(3, 0), 143, Cell(2, 1)},
        {"row 6, automatic servers", 6, 1, 1, 0, {0, 0, 0, 1}, Cell(4, 1), 143, Cell(1, 0)},
        // Yes is unavailable only with both by hand.
        {"row 6, automatic addresses only", 6, 1, 0, 0, {0, 0, 0, 0}, Cell(3, 0), 143, Cell(2, 0)},
        {"row 6, automatic servers only", 6, 0, 1, 0, {0, 0, 0, 0}, Cell(4, 0), 143, Cell(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flags(c.autoAddress, c.autoServer);
        Put8(kProfile + kWorkStatus, c.setupKind);
        PlantBytes(work + kCfFlash, c.flash);
        SetScroll(c.row == 6 ? 58 : 0); // row 6 in slot 3 at 58, else the row in slot `row`
        // Row 6 in the partly shown fifth slot, rows below 4 in their own slot, the others in slot 3.
        const u32 own = c.row == 6 ? 4 : c.row > 3 ? 3 : c.row;
        for (u32 i = 0; i < 7; i++) Plant32(Object(i), 0x00FF0000), Plant32(Object(i) + 4, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormRowFrames_routine, {c.row, own});
        // Only the slot's object and the row's yes object are written; their fields are asserted below.
        const u32 yes = c.row == 2 ? 5 : 6;
        // The row lookup's division leaves its operands in the hardware divider.
        std::vector<std::pair<u32, u32>> written = {{Object(own), Object(own) + 8}, kDivider};
        if (c.yesCell != 0) written.push_back({Object(yes), Object(yes) + 8});
        watch.ExpectChanges(watch.AsLeftWithin(written));
        EXPECT_EQ(ObjCell(own), c.frameCell);
        EXPECT_EQ(ObjX(own), c.frameX);
        EXPECT_EQ(Peek16(Object(own) + 4) & 0xC00, 0xC00u) << "priority 3";
        if (c.yesCell == 0) {
            EXPECT_EQ(Peek32(Object(5)), 0x00FF0000u);
            EXPECT_EQ(Peek32(Object(6)), 0x00FF0000u);
        } else if (c.yesCell == 0xFF) {
            EXPECT_EQ(Peek32(Object(yes)), 0x01000000u) << "moved out of view";
        } else {
            EXPECT_EQ(ObjCell(yes), c.yesCell);
            EXPECT_EQ(ObjX(yes), 192u);
        }
    }
}

TEST_F(ConnFormRowsTest, RedrawDrawsFourRowsAndCopiesTheFirstRowsMap) {
    SetScroll(40); // rows 1 to 4
    Put8(kProfile + kWorkKeyKind, 1);
    Flags(0, 0);
    Put8(work + kCfBgRequest, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2ConnFormRedraw_routine, {});
    // The map staged, the canvas drawn and refreshed, the objects' cells, the background's refresh.
    ExpectEffect(watch, Redrawn(watch));
    // Row 1's map (entry 0x40 on of the map file, whose entry i is i and was staged whole) into the
    // top 30 x 19 entries.
    for (u32 row : {0u, 10u, 18u})
        for (u32 col : {0u, 29u}) EXPECT_EQ(Staged(32 * row + col), 0x40 + 32 * row + col) << row << " " << col;
    EXPECT_EQ(Staged(30), 30u) << "columns 30 and 31 stay";
    EXPECT_EQ(Staged(32 * 19), 32u * 19) << "rows from 19 on stay";
    EXPECT_TRUE(UploadAsked());
    EXPECT_EQ(Clears(), 1u) << "the canvas cleared first";
    EXPECT_EQ(Peek8(kDisplayBlock + kStateTransferFlags + 1), 1u) << "the canvas refresh";
    // Key in slot 0, addresses of rows 3 and 4 in slots 2 and 3; row 2 has no text.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].y, 7u);
    EXPECT_EQ(texts[1].y, 29u * 2 + 8);
    EXPECT_EQ(texts[2].y, 29u * 3 + 8);
    EXPECT_EQ(ObjCell(4), 0u) << "the fifth slot keeps its cell";
}

TEST_F(ConnFormRowsTest, SlotsAndRows) {
    SetScroll(58);
    // A lookup stores nothing but its division's operands in the hardware divider.
    const auto lookup = [this](const fen::Routine& routine, u32 arg) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {arg}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({kDivider}));
        return result;
    };
    EXPECT_EQ(lookup(Ov2ConnFormRowSlot_routine, 1), 0xFFFFFFFFu) << "above the view";
    EXPECT_EQ(lookup(Ov2ConnFormRowSlot_routine, 2), 0u);
    EXPECT_EQ(lookup(Ov2ConnFormRowSlot_routine, 5), 3u);
    EXPECT_EQ(lookup(Ov2ConnFormRowSlot_routine, 6), 0xFFFFFFFFu) << "the fifth, partly shown slot does not count";
    EXPECT_EQ(lookup(Ov2ConnFormSlotRow_routine, 3), 5u);
}

} // namespace
} // namespace conn_form_test
