// Keeping the team panel current: the change mask, the window redraws and the
// card backgrounds, on a planted panel with the window and map routines as doubles.
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov29.h"
#include "game/overlays/ov10/team_panel/tests/panel_fields.h"

namespace redraw_test {
namespace {
using fen::s32;
using fen::u32;
using fen::u8;

constexpr u32 kPanelVar = 0x02118000, kPanel = 0x02140000, kZeros = 0x02118100, kForced = 0x00FF0F0F,
              kAnimMask = 0x1111, kPositions = 0x02118200, kCells = 0x02160000, kMapA = 0x02118300,
              kMapB = 0x02118304, kFill = 0x02118310, kTables = 0x02118400, kPortraitEntries = 0x02118420,
              kStatsFormat = 0x02118440, kNameFormat = 0x02118450, kMarker = 0x02118460;
constexpr u32 kCellMask = 0x03FF;

struct Cell {
    u32 map, x, y, value;
};

class TeamRedrawTest : public teampanel::PanelFieldsTest<kPanel> {
protected:
    std::vector<Cell> cells;

    void SetUp() override {
        GameTest::SetUp();
        cells.clear();
        PlantOverlaySignature(10);
        for (u32 pool : {0x022C0F5Cu, 0x022C1CD0u, 0x022C1834u, 0x022C1984u}) Plant32(pool, kPanelVar);
        Plant32(kPanelVar, kPanel);
        for (u32 pool : {0x022C1CD4u, 0x022C1CD8u, 0x022C1CDCu, 0x022C1CE0u}) Plant32(pool, kZeros);
        Plant32(kZeros, 0);
        Plant32(0x022C1CE4, kForced);
        Plant32(0x022C0F60, kAnimMask);
        Plant32(0x022C0F64, kTables);
        Plant32(kTables + 0x14, 0x1234AAAA);
        Plant32(kTables + 0x18, 0x5678BBBB);
        Plant32(0x022C0F68, kPortraitEntries);
        Plant32(kPortraitEntries, 0x03820100); // card 2's entry number past 127
        Plant32(0x022C1838, kStatsFormat);
        Plant32(0x022C198C, kNameFormat);
        Plant32(0x022C1988, kMarker);
        PlantString(kMarker, "?");
        Plant32(0x022C21D0, kPositions);
        Plant32(0x022C21D4, kCellMask);
        Plant32(0x022C1D74, kFill);
        for (u32 n = 0; n < 4; n++) {
            const u32 p = kPositions + 16 * n;
            Put16(p, 1 + 16 * (n & 1));
            Put16(p + 2, 6 + 12 * (n >> 1));
            Put16(p + 4, 10 + n);
            Put16(p + 6, 20 + n);
        }
        for (u32 i = 0; i < 12 * 32; i++) Put16(kCells + 2 * i, 0xF000 | i);
        Fill(kPanel, 0x610, 0);
        Fill(kPanel + 0x278, 13, 0xFE);
        for (u32 i = 0; i < 4; i++) {
            Put8(kPanel + 0x278 + i, 10 + i); // portraits
            Put8(kPanel + 0x27C + i, 20 + i); // names
            Put8(kPanel + 0x280 + i, 30 + i); // statistics
        }
        Plant32(kPanel + 0x2D8 + 0x14, kCells);
        Plant32(kPanel + 0x2D8 + 0x2C, kMapA);
        Plant32(kPanel + 0x2D8 + 0x30, kMapB);
        Fake(StrCompare_routine.address, [this](u32* r) { return String(r[0]) == String(r[1]) ? 0u : 1u; });
        Returns(KindTypeSame_routine.address, 1);
        Fake(BgMapPutCell_routine.address, [this](u32* r) {
            cells.push_back({r[0], Peek32(r[1]), Peek32(r[1] + 4), r[2]});
        });
        for (const fen::Routine* routine :
             {&ParamBlockInit_routine, &WindowFillZeroVeneer_routine, &WindowRewind_routine, &TextTagFormat_routine,
              &TextDrawString_routine, &StrPrintFormatV_routine, &Rec16Init_routine, &Rec16InitId_routine,
              &Rec16SetFromTable_routine, &Rec16SetEntry_routine, &Rec16SetByte2_routine, &WinKindGUpdate_routine,
              &BgMapMarkDirty_routine, &ScreenFadeSetBlack_routine, &ScreenFadeSetWhite_routine,
              &SetSlotAnimMode_routine, &ForwardKindA_routine})
            Spy(routine->address);
        Spy(kFill);
    }
    // A name or statistics window's whole drawing: cleared, the parameters set up, the line printed, tagged
    // with the parameters into the text and drawn at the window's corner, rewound. The parameters (80 bytes)
    // and both 256-byte buffers lie apart in the frame below the SP the call was entered with.
    void ExpectLineDrawn(u32 id, u32 format, const std::vector<fentest::ArgList>& kinds, u32 sp) {
        const auto init = CallsTo(ParamBlockInit_routine.address);
        const auto print = CallsTo(StrPrintFormatV_routine.address);
        const auto tag = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(init.size(), 1u);
        ASSERT_EQ(print.size(), 1u);
        ASSERT_EQ(tag.size(), 1u);
        const u32 params = init[0].r0, line = print[0].r0, text = tag[0].r0;
        const std::pair<u32, u32> blocks[] = {{params, 80}, {line, 256}, {text, 256}};
        for (auto [at, size] : blocks) {
            EXPECT_LE(at + size, sp);
            EXPECT_GT(at, sp - 0x400);
            for (auto [other, otherSize] : blocks)
                if (other != at) {
                    EXPECT_TRUE(at + size <= other || other + otherSize <= at);
                }
        }
        std::vector<fentest::CallRow> calls = {{WindowFillZeroVeneer_routine.address, {id}},
                                               {ParamBlockInit_routine.address, {params}}};
        for (const auto& k : kinds) calls.push_back({ForwardKindA_routine.address, k});
        calls.insert(calls.end(), {{StrPrintFormatV_routine.address, {line, format}},
                                   {TextTagFormat_routine.address, {text, 256, line, 0, params}},
                                   {TextDrawString_routine.address, {id, 0, 0, text}},
                                   {WindowRewind_routine.address, {id}}});
        ExpectCallList(calls);
    }
    static constexpr u32 Incoming(u32 i) { return kPanel + 0x310 + 92 * i; }
    static constexpr u32 Shown(u32 i) { return kPanel + 0x480 + 92 * i; }
    // The same member in both entry sets; the compared halfwords and the force
    // byte have their top bits set, so that a field read narrower or with the
    // other sign on one side only shows as a change.
    void Member(u32 i, const char* name, u32 kind) {
        for (u32 e : {Incoming(i), Shown(i)}) {
            Fill(e, 92, 0);
            Put8(e, 1);
            PlantString(e + 1, name);
            Put16(e + 0x42, kind);
            Plant32(e + 0x44, 0x10007);
            Put16(e + 0x48, 0x8103);
            Put16(e + 0x4A, 0x8028);
            Put16(e + 0x4C, 0x8032);
            Put8(e + 0x4E, 0x80);
        }
    }
    u32 Diff() { return Call(TeamPanelDiffEntries_routine, {}).r0; }
};

TEST_F(TeamRedrawTest, TheChangeMaskNamesWhatChangedPerCard) {
    struct Case {
        const char* what;
        u32 card, offset, width, value, kindsSame;
        u32 mask;
        bool reload;
    };
    // clang-format off
    const Case cases[] = {
        {"nothing",        0, 0,    0, 0,      1, 0,       false},
        {"name",           1, 0x01, 1, 'Z',    1, 0x20,    false},
        {"stamp",          2, 0x44, 4, 0x20007, 1, 0x100,  false},   // the upper half alone differs
        {"value A",        3, 0x4A, 2, 0x28,   1, 0x1000,  false},   // the high byte alone differs
        {"value B",        0, 0x4C, 2, 0x132,  1, 0x1,     false},
        {"number",         0, 0x48, 2, 0x103,  1, 0x1,     false},
        {"kind",           1, 0x42, 2, 12,     1, 0x50,    true},
        {"kind and type",  1, 0x42, 2, 12,     0, 0x70,    true},
        {"kind, signed",   2, 0x42, 2, 0x8011, 1, 0x500,   true},
        {"half 0x54",      0, 0x54, 2, 9,      1, 0,       false},
        {"byte 0x4E",      2, 0x4E, 1, 1,      1, kForced, false},
        {"pad 0x41",       1, 0x41, 1, 7,      1, 0,       false},   // bytes beside the kind and the force byte
        {"pad 0x4F",       3, 0x4F, 1, 7,      1, 0,       false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        for (u32 i = 0; i < 4; i++) Member(i, "Ann", 0xFF10 + i); // kinds -240.. with no sign in the low byte
        Plant32(kPanel, 4);
        Returns(KindTypeSame_routine.address, c.kindsSame);
        for (u32 i = 0; i < 4; i++) Put16(Incoming(i) + 0x54, 0x8100 + i);
        for (u32 i = 0; i < 4; i++) Put16(Incoming(i) + 0x56, 0x4400 + i); // not taken over with +0x54
        if (c.width == 1) Put8(Incoming(c.card) + c.offset, c.value);
        if (c.width == 2) Put16(Incoming(c.card) + c.offset, c.value);
        if (c.width == 4) Plant32(Incoming(c.card) + c.offset, c.value);
        SCOPED_TRACE(c.what);
        // Every card's halfword +0x54 is taken over, changed or not.
        for (u32 i = 0; i < 4; i++) Put16(Shown(i) + 0x54, 0x7000 + i);
        // The shown entries' own bytes beside +0x54, the kind and the force byte: not compared, not reached.
        for (u32 i = 0; i < 4; i++)
            Put16(Shown(i) + 0x56, 0x7700 + i), Put8(Shown(i) + 0x41, 0x33), Put8(Shown(i) + 0x4F, 0x33);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Diff(), c.mask);
        // The incoming entry taken over as shown, the card's reload flag; the
        // count stored again as it was.
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(kPanel, 4)};
        for (u32 i = 0; i < 4; i++) changes.push_back(fentest::At16(Shown(i) + 0x54, Peek16(Incoming(i) + 0x54)));
        if (c.mask != 0) changes.push_back({Shown(c.card), Bytes(Incoming(c.card), 92)});
        if (c.reload) changes.push_back(fentest::At8(kPanel + 0x84 + c.card, 1));
        watch.ExpectChanges(changes);
        // The count, a whole word stored over itself: only the store's width shows.
        for (const fentest::BusStore& s : watch.Stores())
            if (s.address >= kPanel && s.address < kPanel + 4) {
                EXPECT_EQ(s.width, 4u) << "the shown count";
            }
        // Each card's names compared, incoming against shown, to the last card.
        ExpectCallsTo(StrCompare_routine, {{Incoming(0) + 1, Shown(0) + 1},
                                           {Incoming(1) + 1, Shown(1) + 1},
                                           {Incoming(2) + 1, Shown(2) + 1},
                                           {Incoming(3) + 1, Shown(3) + 1}});
        // A new kind is compared by type, both as signed halfwords (incoming, shown).
        ExpectCallsTo(
            KindTypeSame_routine,
            c.offset == 0x42
                ? std::vector<fentest::ArgList>{{static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(c.value))),
                                                 0xFFFFFF10 + c.card}}
                : std::vector<fentest::ArgList>{});
    }
    // Flags set by the initial arrays stay set: a change on card 0 leaves card 1's statistics flag.
    SetUp();
    for (u32 i = 0; i < 4; i++) Member(i, "Ann", 10 + i);
    Plant32(kPanel, 4);
    Plant32(0x022C1CD4, kZeros + 4);
    Plant32(kZeros + 4, 0x00000100);
    Put16(Incoming(0) + 0x4A, 41);
    EXPECT_EQ(Diff(), 0x11u);
    EXPECT_EQ(Peek16(Shown(0) + 0x4A), 41u);
}

TEST_F(TeamRedrawTest, AChangedMemberCountForcesTheMask) {
    for (u32 before : {2u, 4u, 3u}) {
        SetUp();
        for (u32 i = 0; i < 4; i++) Member(i, "Bo", 10);
        Put8(Incoming(3), 0); // three members now
        Put8(Incoming(2) + 1, 'X');
        Plant32(kPanel, before);
        const u32 mask = Diff();
        EXPECT_EQ(mask, before == 3 ? 0x200u : before < 3 ? kForced | 1u << 19 : kForced) << before;
        EXPECT_EQ(Peek32(kPanel), 3u);
        ExpectCallsTo(kFill, {{Shown(3) + 1, 64, 0}}); // the shown entry past the members cleared: (name, 64, 0)
    }
}

TEST_F(TeamRedrawTest, UpdateRedrawsChangedWindowsAndPacksTheCards) {
    for (u32 i = 0; i < 4; i++) Member(i, "Cy", 10 + i);
    Put8(Incoming(1), 0); // members 0, 2 and 3 handed over, member 1 gone: the comparison stops at 1
    Put8(Shown(1), 0);
    Plant32(kPanel, 1);
    Put8(kPanel + 0x285, 1);
    Put8(kPanel + 0x286, 0);
    Put8(kPanel + 0x287, 0x5A); // kept beside the updated flag
    Put8(kPanel + 0x5F3, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(TeamPanelUpdate_routine, {});
        // Mask 0: nothing redrawn; the animation block lifted, the grid marked updated and the
        // count stored again. The comparison's take-overs are its own test's.
        watch.ExpectChangesWithin(
            {{kPanel, kPanel + 0x310}, {kPanel + 0x5F0, kPanel + 0x610}},
            {fentest::At8(kPanel + 0x5F3, 0), fentest::At8(kPanel + 0x286, 1), fentest::At32(kPanel, 1)});
        EXPECT_TRUE(cells.empty());
    }

    // A new name on card 0, a new kind on card 2 (compared once card 1 is back).
    SetUp();
    for (u32 i = 0; i < 4; i++) Member(i, "Cy", 10 + i);
    Plant32(kPanel, 4);
    Put8(Incoming(0) + 1, 'D');
    Put16(Incoming(2) + 0x42, 40);
    Put8(kPanel + 0x5F1, 0x5A);
    Put8(Shown(3), 0);
    Put8(Incoming(3), 0);
    Plant32(kPanel, 3);
    Call(TeamPanelUpdate_routine, {});
    ExpectCallsTo(WindowFillZeroVeneer_routine, {{20}, {32}});
    // Card 2's portrait alone, every call on the one descriptor.
    // The descriptor lies at the caller's SP.
    ASSERT_EQ(CallsTo(Rec16Init_routine.address).size(), 1u);
    const u32 portrait = CallsTo(Rec16Init_routine.address).at(0).sp;
    ExpectCallsTo(Rec16Init_routine, {{portrait}});
    ExpectCallsTo(WinKindGUpdate_routine, {{12, portrait}});
    ExpectCallsTo(Rec16InitId_routine, {{portrait, 40}});
    ExpectCallsTo(Rec16SetEntry_routine, {{portrait, 0x82}});
    ExpectCallsTo(Rec16SetByte2_routine, {{portrait, 0}});
    ASSERT_EQ(CallsTo(Rec16SetFromTable_routine.address).size(), 1u);
    auto pair = CallsTo(Rec16SetFromTable_routine.address).at(0).r1;
    ExpectCallsTo(Rec16SetFromTable_routine, {{portrait, pair}}); // (descriptor, origin pair)
    EXPECT_EQ(Peek32(pair), 0x1234AAAAu);
    EXPECT_EQ(Peek32(pair + 4), 0x5678BBBBu);
    // Three members at positions 0 to 2, a blank card at 3; in grid mode each member card
    // adds its small block.
    ASSERT_EQ(cells.size(), 2u * (4 * 192 + 3 * 36));
    ExpectCallsTo(BgMapMarkDirty_routine, {{kMapA}, {kMapB}});
    const Cell& blank = cells[2 * (3 * (192 + 36)) + 1];
    EXPECT_EQ(blank.x, 17u);
    EXPECT_EQ(blank.y, 18u);
    EXPECT_EQ(blank.value, 0x5000u);
    EXPECT_EQ(cells[1].value, 0x1000u) << "card mode 0: a member's card lit, whatever the byte beside the mode";

    // Members gone: the forced mask redraws the portraits of cards 0 and 2, card 2's as empty.
    const auto membersTwoAndThreeGone = [&] {
        SetUp();
        for (u32 i = 0; i < 4; i++) Member(i, "Cy", 10 + i);
        Put8(Incoming(2), 0);
        Put8(Incoming(3), 0);
        Plant32(kPanel, 4);
    };
    membersTwoAndThreeGone();
    for (u32 e : {Incoming(0), Shown(0)}) Put16(e + 0x42, 0x8005); // a kind past a signed halfword
    Put8(kPanel + 0x278, 0xFF); // card 0's portrait window -1: handed on as the signed byte's whole word
    Put8(kPanel + 0x5F0, 0x81); // a card mode past a byte's sign, handed on unsigned
    OverlayThrough(10, TeamCardDraw_routine.address, &TeamCardDraw);
    Call(TeamPanelUpdate_routine, {});
    // (card, blank, position, mode): the two members packed first, then the blank cards.
    ExpectCallsTo(TeamCardDraw_routine, {{kPanel + 0x2D8, 0, 0, 0x81},
                                         {kPanel + 0x2D8, 0, 1, 0x81},
                                         {kPanel + 0x2D8, 1, 2, 0x81},
                                         {kPanel + 0x2D8, 1, 3, 0x81}});
    const auto inits = CallsTo(Rec16Init_routine.address);
    ASSERT_EQ(inits.size(), 2u);
    const u32 desc = inits[0].sp;
    ExpectCallsTo(Rec16Init_routine, {{desc}, {desc}});
    ExpectCallsTo(Rec16InitId_routine, {{desc, 0xFFFF8005}, {desc, 1}});
    ExpectCallsTo(Rec16SetEntry_routine, {{desc, 0}, {desc, 0x82}});
    ExpectCallsTo(Rec16SetByte2_routine, {{desc, 0}, {desc, 0xFFFFFFFE}});
    ExpectCallsTo(WinKindGUpdate_routine, {{0xFFFFFFFF, desc}, {12, desc}});

    // The same with card 2's portrait window none (-2): that card's portrait is not redrawn.
    membersTwoAndThreeGone();
    Put8(kPanel + 0x278 + 2, 0xFE);
    Call(TeamPanelUpdate_routine, {});
    ASSERT_EQ(CallsTo(Rec16Init_routine.address).size(), 1u);
    const u32 card0 = CallsTo(Rec16Init_routine.address).at(0).sp;
    ExpectCallsTo(Rec16Init_routine, {{card0}});
    ExpectCallsTo(WinKindGUpdate_routine, {{10, card0}});

    // Card 2's statistics window none (-2): its id handed on as the signed byte's whole word, which
    // the drawing ignores (as it would ignore 0xFE); card 2's name window, its member gone, cleared.
    // Card 0's name window -3: handed on as the signed byte's whole word too.
    membersTwoAndThreeGone();
    Put8(kPanel + 0x280 + 2, 0xFE), Put8(kPanel + 0x27C, 0xFD);
    OverlayThrough(10, TeamPanelDrawStats_routine.address, &TeamPanelDrawStats);
    OverlayThrough(10, TeamPanelDrawName_routine.address, &TeamPanelDrawName);
    Call(TeamPanelUpdate_routine, {});
    ExpectCallsTo(TeamPanelDrawStats_routine, {{30}, {0xFFFFFFFE}});
    ExpectCallsTo(TeamPanelDrawName_routine, {{0xFFFFFFFD}, {22}});
    ExpectCallsTo(WindowFillZeroVeneer_routine, {{30}, {0xFFFFFFFD}, {22}});
}

TEST_F(TeamRedrawTest, GridModeSlotAnimationOnAFullChange) {
    struct Case {
        u32 script, pending, before;
        u32 mode; // 1: the darkening ramp, 4: the brightening one, 0: none
    };
    const Case cases[] = {{0, 1, 4, 1}, {0, 1, 2, 4}, {1, 1, 2, 0}, {0, 0, 2, 0}};
    for (const Case& c : cases) {
        SetUp();
        Plant32(0x022C1CE4, kAnimMask); // the forced mask matches the animation mask
        for (u32 i = 0; i < 4; i++) Member(i, "Di", 10);
        Put8(Incoming(0) + 0x4E, 1);
        Plant32(kPanel, c.before);
        Put8(kPanel + 0x60C, c.script);
        Put8(kPanel + 0x60D, 0x5A); // the byte beside the mode is not part of it
        Put8(kPanel + 0x5F2, c.pending);
        Put8(kPanel + 0x5F3, 0x5A); // the animation block, set: the update clears it first
        Call(TeamPanelUpdate_routine, {});
        SCOPED_TRACE(testing::Message() << c.script << c.pending << c.before);
        using Rows = std::vector<fentest::ArgList>;
        // The ramp of slot 1, then (mode, speed 0x1000, slot 1).
        ExpectCallsTo(ScreenFadeSetBlack_routine, c.mode == 1 ? Rows{{1}} : Rows{});
        ExpectCallsTo(ScreenFadeSetWhite_routine, c.mode == 4 ? Rows{{1}} : Rows{});
        ExpectCallsTo(SetSlotAnimMode_routine, c.mode ? Rows{{c.mode, 0x1000, 1}} : Rows{});
        EXPECT_EQ(Peek8(kPanel + 0x5F2), 0u);
        EXPECT_EQ(Peek8(kPanel + 0x5F3), 0u) << "the animation block cleared";
    }
}

TEST_F(TeamRedrawTest, NameMarkerAndStatisticsLine) {
    struct Case {
        std::vector<u32> forward;
        u32 marker;
    };
    const Case cases[] = {{{1}, 189}, {{0, 2}, 190}, {{0, 5}, 45}};
    for (const Case& c : cases) {
        SetUp();
        Member(2, "Eve", 0x8007); // the kind is a signed halfword
        u32 marker = 0;
        Script<ForwardKindA_routine.address>(c.forward);
        Fake(StrPrintFormatV_routine.address, [&](u32* r) {
            EXPECT_EQ(r[1], kNameFormat);
            EXPECT_EQ(String(Peek32(r[2])), "Eve");
            marker = Peek8(Peek32(r[2] + 4));
            EXPECT_EQ(Peek8(Peek32(r[2] + 4) + 1), 0u);
        });
        fentest::MemoryWatch watch = WatchMemory();
        Call(TeamPanelDrawName_routine, {22});
        EXPECT_EQ(marker, c.marker);
        std::vector<fentest::ArgList> kinds(c.forward.size(), fentest::ArgList{0xFFFF8007});
        ExpectCallsTo(ForwardKindA_routine, kinds);
        ExpectLineDrawn(22, kNameFormat, kinds, fentest::CallChecks().outerSp);
        // The name is drawn at the window's corner from the buffer the tags were formatted into.
        const auto draw = CallsTo(TextDrawString_routine.address);
        ASSERT_EQ(draw.size(), 1u);
        EXPECT_EQ((std::vector<u32>{draw[0].r0, draw[0].r1, draw[0].r2, draw[0].r3}),
                  (std::vector<u32>{22, 0, 0, CallsTo(TextTagFormat_routine.address).at(0).r0}));
        ExpectCallsTo(WindowRewind_routine, {{22}});
    }
    // Statistics: the number formatted, the two values in the text parameters.
    SetUp();
    Member(1, "Fay", 10);
    Put16(Shown(1) + 0x48, 0xFE80);
    Put16(Shown(1) + 0x4A, 0xFF28), Put16(Shown(1) + 0x4C, 0x0180); // -216, 384: signed halfwords
    u32 number = 0;
    Fake(StrPrintFormatV_routine.address, [&](u32* r) {
        EXPECT_EQ(r[1], kStatsFormat);
        number = Peek32(r[2]);
    });
    Fake(TextTagFormat_routine.address, [&](u32* r) {
        EXPECT_EQ(r[1], 256u);
        EXPECT_EQ(Peek32(fen::StackArg(0) + 0x24), 0xFFFFFF28u);
        EXPECT_EQ(Peek32(fen::StackArg(0) + 0x28), 0x180u);
    });
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(TeamPanelDrawStats_routine, {31});
        ExpectLineDrawn(31, kStatsFormat, {}, fentest::CallChecks().outerSp);
    }
    EXPECT_EQ(number, 0xFFFFFE80u);
    // The formatted line tagged into the text buffer, which is drawn at the window's corner.
    const auto tags = CallsTo(TextTagFormat_routine.address);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ((std::vector<u32>{tags[0].r2, tags[0].r3}),
              (std::vector<u32>{CallsTo(StrPrintFormatV_routine.address).at(0).r0, 0}));
    ExpectCallsTo(TextDrawString_routine, {{31, 0, 0, tags[0].r0}});
    // Unknown ids, -2 and empty cards.
    // A window of -2 is no window 0xFE: the ids are signed bytes.
    Put8(kPanel + 0x280 + 1, 0xFE), Put8(kPanel + 0x27C + 1, 0xFE);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch unknown = WatchMemory();
    Call(TeamPanelDrawStats_routine, {0xFFFFFFFE});
    Call(TeamPanelDrawStats_routine, {99});
    Call(TeamPanelDrawName_routine, {99});
    Call(TeamPanelDrawStats_routine, {0xFE});
    Call(TeamPanelDrawName_routine, {0xFE});
    unknown.ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty());
    Call(TeamPanelDrawStats_routine, {30});
    ExpectCallsTo(WindowFillZeroVeneer_routine, {{30}});
    ExpectCallsTo(WindowRewind_routine, {{30}});
    EXPECT_TRUE(CallsTo(TextDrawString_routine.address).empty());
    // An empty card's name window is only cleared and rewound.
    fentest::callLog.calls.clear();
    fentest::MemoryWatch empty = WatchMemory();
    Call(TeamPanelDrawName_routine, {22});
    empty.ExpectUnchanged();
    ExpectCallList({{WindowFillZeroVeneer_routine.address, {22}}, {WindowRewind_routine.address, {22}}});
}

TEST_F(TeamRedrawTest, CardBackgroundCellsByKindAndMode) {
    struct Case {
        u32 blank, alt, mode, scene;
        u32 pal, blockPal;
        size_t count;
    };
    const Case cases[] = {{1, 0, 1, 0, 5, 0, 2 * 192},
                          {0, 0, 0, 0, 1, 0, 2 * (192 + 36)},
                          {0, 0, 1, 0, 8, 7, 2 * (192 + 36)},
                          {0, 1, 1, 0, 1, 0, 2 * (192 + 36)},
                          {0, 0, 1, 1, 8, 0, 2 * 192}};
    const u32 card = kPanel + 0x2D8;
    for (const Case& c : cases) {
        SetUp();
        Put8(card + 0x21, c.alt);
        Put8(card + 0x20, c.scene);
        fentest::MemoryWatch watch = WatchMemory();
        Call(TeamCardDraw_routine, {card, c.blank, 3, c.mode});
        watch.ExpectUnchanged(); // every cell through the map routine
        ASSERT_EQ(cells.size(), c.count);
        // Every call whole, row by row to the last cell of each part: (map, the position's two words on the
        // frame, cell); map A blank, map B the card's cell with its palette. Position 3: card at (17, 18),
        // its block at (13, 23) from cell column 16.
        const auto calls = CallsTo(BgMapPutCell_routine.address);
        ASSERT_FALSE(calls.empty());
        const u32 at = calls[0].r1;
        EXPECT_EQ(at, calls[0].sp) << "the position at the bottom of the caller's frame";
        std::vector<fentest::ArgList> rows;
        std::vector<std::pair<u32, u32>> places, wantPlaces;
        const auto part = [&](u32 x0, u32 y0, u32 n, u32 m, u32 column0, u32 pal) {
            for (u32 y = 0; y < n; y++)
                for (u32 x = 0; x < m; x++) {
                    rows.push_back({kMapA, at, 0});
                    rows.push_back({kMapB, at, ((0xF000u | (32 * y + column0 + x)) & kCellMask) | pal << 12});
                    wantPlaces.insert(wantPlaces.end(), 2, {x0 + x, y0 + y});
                }
        };
        part(17, 18, 12, 16, 0, c.pal);
        if (c.count != 2 * 192) part(13, 23, 6, 6, 16, c.blockPal);
        ExpectCallsTo(BgMapPutCell_routine, rows);
        for (const Cell& cell : cells) places.push_back({cell.x, cell.y});
        EXPECT_EQ(places, wantPlaces);
        // Row 2, column 5 of position 3 (x0 17, y0 18).
        const Cell& a = cells[2 * (2 * 16 + 5)];
        const Cell& b = cells[2 * (2 * 16 + 5) + 1];
        EXPECT_EQ(a.map, kMapA);
        EXPECT_EQ(a.x, 22u);
        EXPECT_EQ(a.y, 20u);
        EXPECT_EQ(a.value, 0u);
        EXPECT_EQ(b.map, kMapB);
        EXPECT_EQ(b.x, 22u);
        EXPECT_EQ(b.y, 20u);
        EXPECT_EQ(b.value, ((0xF000u | (2 * 32 + 5)) & kCellMask) | c.pal << 12);
        if (c.count == 2 * 192) continue;
        // Block row 1, column 4 at (x1 13, y1 23) from cell column 20.
        const Cell& blockA = cells[2 * 192 + 2 * (6 + 4)];
        EXPECT_EQ(blockA.x, 17u);
        EXPECT_EQ(blockA.y, 24u);
        const Cell& block = cells[2 * 192 + 2 * (6 + 4) + 1];
        EXPECT_EQ(block.x, 17u);
        EXPECT_EQ(block.y, 24u);
        EXPECT_EQ(block.value, ((0xF000u | (32 + 20)) & kCellMask) | c.blockPal << 12);
    }
    // A card placed left of and above the map: its cells count up from negative positions,
    // each a signed halfword whose high byte is more than the low byte's sign.
    // The block's corner may lie on the other side of 0 from the card's.
    const u32 corners[][4] = {{0xFF70, 0xFEFE, 0xFE90, 0xFF30},  // -144, -258, -368, -208
                              {0x0110, 0x0120, 0xFE90, 0xFF30}}; // 272, 288, -368, -208
    for (const auto& p : corners) {
        SCOPED_TRACE(p[0]);
        SetUp();
        for (u32 i = 0; i < 4; i++) Put16(kPositions + 16 * 3 + 2 * i, p[i]);
        const auto at = [&p](u32 i, u32 step) { return static_cast<u32>(static_cast<fen::s16>(p[i])) + step; };
        Call(TeamCardDraw_routine, {card, 0, 3, 0});
        ASSERT_EQ(cells.size(), 2u * (192 + 36));
        for (u32 half : {0u, 1u}) {
            EXPECT_EQ(cells[half].x, at(0, 0));
            EXPECT_EQ(cells[half].y, at(1, 0));
            EXPECT_EQ(cells[2 * (3 * 16 + 5) + half].x, at(0, 5));
            EXPECT_EQ(cells[2 * (3 * 16 + 5) + half].y, at(1, 3));
            EXPECT_EQ(cells[2 * 192 + 2 * (6 + 4) + half].x, at(2, 4));
            EXPECT_EQ(cells[2 * 192 + 2 * (6 + 4) + half].y, at(3, 1));
        }
    }
}

} // namespace
} // namespace redraw_test
