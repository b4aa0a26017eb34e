// The team panel on a planted panel record, with the window manager, display
// objects and graphics loaders as recording doubles.
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/team_panel/tests/panel_fields.h"

namespace panel_test {
namespace {
using fen::s32;
using fen::u32;
using fen::u8;

constexpr u32 kPanelVar = 0x02118000, kPanel = 0x02140000, kSource = 0x02141000, kResTableVar = 0x02118004,
              kResTable = 0x02118100, kNameTemplate = 0x02118200, kStatsTemplate = 0x02118210,
              kPortraitEntries = 0x02118220, kPortraitWords = 0x02118230, kFill = 0x02118300;
constexpr u32 kNameValue = 0xA1, kStatsValue = 0xB2, kFileA = 0x0215A000,
              kFileB = 0x0215B000; // the card files' names

class TeamPanelTest : public teampanel::PanelFieldsTest<kPanel> {
protected:
    std::vector<std::string> windows; // "H x,y value" for every kind-H window opened
    u8 nextSlot = 0;

    void SetUp() override {
        GameTest::SetUp();
        windows.clear();
        nextSlot = 0;
        PlantOverlaySignature(10);
        for (u32 pool : {0x022C09E4u, 0x022C0CC0u, 0x022C1A00u, 0x022C14C8u, 0x022C1744u}) Plant32(pool, kPanelVar);
        Plant32(kPanelVar, kPanel);
        for (u32 pool : {0x022C0CC4u, 0x022C14CCu}) Plant32(pool, kResTableVar);
        Plant32(kResTableVar, kResTable);
        Plant32(0x022C0CC8, kNameTemplate);
        Plant32(0x022C0CCC, kStatsTemplate);
        Plant32(0x022C0CD0, kNameValue);
        Plant32(0x022C0CD4, kStatsValue);
        Plant32(0x022C0CD8, kPortraitEntries);
        Plant32(0x022C0CDC, kPortraitWords);
        Plant32(0x022C1D74, kFill);
        Plant32(0x022C1F88, kFileA);
        Plant32(0x022C1F8C, kFileB);
        for (u32 i = 0; i < 16; i++) {
            Put8(kNameTemplate + i, 0x10 + i);
            Put8(kStatsTemplate + i, 0x30 + i);
        }
        for (u32 i = 0; i < 4; i++) {
            Put8(kPortraitEntries + i, 0xA0 + i); // entry numbers past a signed byte
            Plant32(kPortraitWords + 4 * i, 0x00070700 + i);
        }
        Fill(kPanel, 0x610, 0);
        Fill(kPanel + 0x278, 13, 0xFE);
        Plant32(kPanel + 0x5F8 + 0x10, 0x02142000); // palette buffer of the layers
        Fake(Res56LoadEx_routine.address, [](u32*) { return 0x8012u; });
        Fake(WinKindHOpen_routine.address, [this](u32* r) {
            windows.push_back("H " + std::to_string(Peek8(r[0] + 4)) + "," + std::to_string(Peek8(r[0] + 5)) + " " +
                              std::to_string(r[1]));
            EXPECT_EQ(Peek8(r[0]), r[1] == kNameValue ? 0x10u : 0x30u) << "the template's other bytes";
            return static_cast<u32>(nextSlot++);
        });
        Fake(WinKindGCreate_routine.address, [this](u32*) { return static_cast<u32>(nextSlot++); });
        Fake(Rec16SetEntry_routine.address, [this](u32* r) {
            Plant32(r[0] + 4, 0x00030064 + r[1]); // the place's words at full width
            Plant32(r[0] + 8, 0xFFFE00C8 + r[1]);
        });
        Fake(ImageFileLoadRecord_routine.address, [this](u32* r) {
            // Byte by byte: a record handed on off its word still shows in what is copied from it.
            for (u32 i = 0; i < 20; i++) Put8(r[1] + i, (0x02150000 + 0x100 * (i / 4)) >> 8 * (i % 4) & 0xFF);
        });
        for (const fen::Routine* routine :
             {&AnimObjActivate_routine,      &AnimObjSetSequence_routine,   &ObjRecSetAttrBits_routine,
              &ObjRecSetupAndStart_routine,  &ParamBlockInit_routine,       &Rec16Init_routine,
              &Rec16InitId_routine,          &WindowMoveTo_routine,         &AnimObjForward_routine,
              &GlobalByte0Get_routine,       &PaletteWorkSetColour_routine, &PaletteWorkMarkPending_routine,
              &DisplayLayerVramAddr_routine, &DisplayQueueTransfer_routine, &ImageRecordFree_routine,
              &ObjRecVeneer1d72c_routine,    &WindowEraseCells_routine,     &WinKindGSet_routine,
              &WinKindGClose_routine,        &WinKindHClose_routine,        &WinKindHCloseRedraw_routine})
            Spy(routine->address);
        Spy(kFill);
    }
};

TEST_F(TeamPanelTest, SetEntriesCopiesTheFourEntriesAndTheAnimationRequest) {
    for (u32 i = 0; i < 368; i++) Put8(kSource + i, i * 7);
    struct Case {
        u32 block, flag, pending;
    };
    const Case cases[] = {{0, 1, 1}, {0, 0x102, 2}, {1, 1, 0}, {5, 0, 0}};
    for (const Case& c : cases) {
        Put8(kPanel + 0x5F3, c.block);
        Put8(kPanel + 0x5F2, 9);
        SCOPED_TRACE(testing::Message() << c.block << "/" << c.flag);
        // The four entries copied, the animation request by the block and the flag's low byte.
        CallChanging(TeamPanelSetEntries_routine, {kSource, c.flag},
                     {{kPanel + 0x310, Bytes(kSource, 368)}, fentest::At8(kPanel + 0x5F2, c.pending)});
    }

    Plant32(kPanelVar, 0);
    {
        fentest::MemoryWatch none = WatchMemory();
        Call(TeamPanelSetEntries_routine, {kSource, 1});
        none.ExpectUnchanged(); // no panel: nothing copied, no request
    }
    EXPECT_EQ(Call(TeamPanelOpen_routine, {kSource, 1, 0}).r0, 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(TeamPanelTest, OpenLaysOutTheCardWindowsTwoByTwo) {
    struct Open {
        u32 scene, fade;
    };
    for (const Open& o : {Open{1, 0}, Open{0, 1}}) {
        const u32 scene = o.scene;
        SCOPED_TRACE(testing::Message() << "scene " << o.scene << " fade " << o.fade);
        SetUp();
        Put8(kPanel + 0x5F3, 1);
        Put8(kPanel + 0x2D8 + 0x20, 0xFE); // the card's scene byte
        // Set bytes beside the mode bytes and the graphics handle: none of their stores reaches them.
        for (u32 at : {0x006u, 0x007u, 0x287u, 0x5F5u, 0x60Du}) Put8(kPanel + at, 0x5A);
        // Activation leaves a used object's flags at 0x0201: the on-top bit joins the whole halfword.
        Fake(AnimObjActivate_routine.address, [this](u32* r) {
            Put16(r[0] + 2, 0x0201);
            return r[0];
        });
        for (u32 i = 0; i < 368; i++) Put8(kSource + i, i * 7 + 1);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TeamPanelOpen_routine, {kSource, o.scene, o.fade}).r0, 1u);
        // The entries are taken from the caller's source, with no request of their own.
        EXPECT_EQ(Bytes(kPanel + 0x310, 368), Bytes(kSource, 368));
        // In the panel but for the entries and the card (their routines' own): the window ids,
        // the mode bytes, the card object's fields.
        watch.ExpectChangesWithin(
            {{kPanel, kPanel + 0x2D8}, {kPanel + 0x5F2, kPanel + 0x5F8}, {kPanel + 0x60C, kPanel + 0x610}},
            {{kPanel + 0x27C, {0, 2, 4, 6, 1, 3, 5, 7}},
             {kPanel + 0x278, {8, 9, 10, 11}},
             fentest::At8(kPanel + 0x285, scene ? 0 : 1),
             fentest::At8(kPanel + 0x60C, scene ? 1 : 0),
             fentest::At8(kPanel + 0x5F4, scene ? 0 : 1),
             fentest::At8(kPanel + 0x5F3, 0),
             fentest::At8(kPanel + 0x5F2, 0), // the entries' request, none
             fentest::At32(kPanel, 0),        // the entry clear's counters
             fentest::At8(kPanel + 0x286, 0),
             fentest::At32(kPanel + 0x2D4, 0x10000),
             fentest::At16(kPanel + 4, 0x8012),
             fentest::At16(kPanel + 8 + 2, 0x221)});
        // The mode bytes, each stored alone: a wider clear of one would be hidden by the next's store.
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address < kPanel + 0x5F5 && st.address + st.width > kPanel + 0x5F2) {
                EXPECT_EQ(st.width, 1u) << std::hex << st.address - kPanel;
            }
        EXPECT_EQ(windows, (std::vector<std::string>{"H 1,7 161", "H 1,9 178", "H 17,7 161", "H 17,9 178",
                                                     "H 1,19 161", "H 1,21 178", "H 17,19 161", "H 17,21 178"}));
        EXPECT_EQ(Bytes(kPanel + 0x27C, 8), (std::vector<u8>{0, 2, 4, 6, 1, 3, 5, 7}));
        EXPECT_EQ(Bytes(kPanel + 0x278, 4), (std::vector<u8>{8, 9, 10, 11}));
        EXPECT_EQ(Peek8(kPanel + 0x285), scene ? 0u : 1u);
        EXPECT_EQ(Peek8(kPanel + 0x60C), scene ? 1u : 0u);
        EXPECT_EQ(Peek8(kPanel + 0x5F4), scene ? 0u : 1u);
        EXPECT_EQ(Peek8(kPanel + 0x5F3), 0u);
        EXPECT_EQ(Peek32(kPanel + 0x2D4), 0x10000u);
        EXPECT_EQ(Peek16(kPanel + 4), 0x8012u);
        EXPECT_EQ(Peek16(kPanel + 8 + 2), 0x221u);
        // The panel's own sprite: its graphics from pack 4, started on them on top of the others.
        const u32 obj = kPanel + 8;
        ExpectCallsTo(Res56LoadEx_routine, {{kResTable, 4, 0x404, 15, 0}});
        ExpectCallsTo(AnimObjActivate_routine, {{obj}});
        ExpectCallsTo(AnimObjSetSequence_routine, {{obj, 0xFFFF8012}});
        ExpectCallsTo(ObjRecSetAttrBits_routine, {{obj, 0}});
        ExpectCallsTo(ObjRecSetupAndStart_routine, {{obj, 0, 0, 113, 13, 0, 0, 1}});
        ExpectCallsTo(ParamBlockInit_routine, {{kPanel + 0x288}});
        // Portraits: each descriptor's entry and the window moved to its place.
        auto inits = CallsTo(Rec16Init_routine.address);
        auto ids = CallsTo(Rec16InitId_routine.address);
        auto entries = CallsTo(Rec16SetEntry_routine.address);
        auto creates = CallsTo(WinKindGCreate_routine.address);
        auto moves = CallsTo(WindowMoveTo_routine.address);
        ASSERT_EQ(inits.size(), 4u);
        ASSERT_EQ(ids.size(), 4u);
        ASSERT_EQ(entries.size(), 4u);
        ASSERT_EQ(creates.size(), 4u);
        ASSERT_EQ(moves.size(), 4u);
        for (u32 i = 0; i < 4; i++) {
            EXPECT_EQ((std::vector<u32>{ids[i].r0, ids[i].r1}), (std::vector<u32>{inits[i].r0, 1}));
            EXPECT_EQ((std::vector<u32>{entries[i].r0, entries[i].r1}), (std::vector<u32>{inits[i].r0, 0xA0 + i}));
            EXPECT_EQ((std::vector<u32>{creates[i].r0, creates[i].r1, creates[i].r2}),
                      (std::vector<u32>{1, 0x00070700 + i, 1}));
            EXPECT_EQ((std::vector<u32>{moves[i].r0, moves[i].r1, moves[i].r2}),
                      (std::vector<u32>{8 + i, 0x00030064 + 0xA0 + i, 0xFFFE00C8 + 0xA0 + i}));
        }
        // Whole: one record on the stack for every portrait; the card windows opened on the
        // two template copies, the name card's first.
        const u32 rec = inits[0].r0;
        ExpectCallsTo(Rec16Init_routine, {{rec}, {rec}, {rec}, {rec}});
        ExpectCallsTo(Rec16InitId_routine, {{rec, 1}, {rec, 1}, {rec, 1}, {rec, 1}});
        ExpectCallsTo(Rec16SetEntry_routine, {{rec, 0xA0}, {rec, 0xA1}, {rec, 0xA2}, {rec, 0xA3}});
        ExpectCallsTo(WinKindGCreate_routine,
                      {{1, 0x00070700, 1}, {1, 0x00070701, 1}, {1, 0x00070702, 1}, {1, 0x00070703, 1}});
        std::vector<fentest::ArgList> moved;
        for (u32 i = 0; i < 4; i++) moved.push_back({8 + i, 0x00030064 + 0xA0 + i, 0xFFFE00C8 + 0xA0 + i});
        ExpectCallsTo(WindowMoveTo_routine, moved);
        const auto opens = CallsTo(WinKindHOpen_routine.address);
        ASSERT_FALSE(opens.empty());
        const u32 names = opens[0].r0;
        std::vector<fentest::ArgList> opened;
        for (u32 i = 0; i < 4; i++) opened.insert(opened.end(), {{names, kNameValue}, {names + 0x10, kStatsValue}});
        ExpectCallsTo(WinKindHOpen_routine, opened);
        // (name, its 64 bytes, 0): both entry sets cleared, card by card, incoming then shown.
        std::vector<fentest::ArgList> cleared;
        for (u32 i = 0; i < 4; i++)
            cleared.insert(cleared.end(),
                           {{kPanel + 0x310 + 92 * i + 1, 64, 0}, {kPanel + 0x480 + 92 * i + 1, 64, 0}});
        ExpectCallsTo(kFill, cleared);
        // The card takes the mode and the fade: its image load mode and scene
        // byte by the mode, its palette sent at once only for a fade.
        const auto image = CallsTo(ImageFileLoadRecord_routine.address);
        ASSERT_EQ(image.size(), 1u);
        EXPECT_EQ(image[0].r2, o.scene ? 15u : 0x300u);
        EXPECT_EQ(Peek8(kPanel + 0x2D8 + 0x20), o.scene);
        ExpectCallsTo(PaletteWorkMarkPending_routine.address,
                      o.fade ? std::vector<fentest::ArgList>{{0x02142000}} : std::vector<fentest::ArgList>{});
    }
    // Opening again with the windows open only reloads and clears.
    fentest::callLog.calls.clear();
    windows.clear();
    Call(TeamPanelOpen_routine, {kSource, 1, 0});
    EXPECT_TRUE(windows.empty());
    EXPECT_TRUE(CallsTo(WinKindGCreate_routine.address).empty());
    EXPECT_TRUE(CallsTo(ParamBlockInit_routine.address).empty());
    EXPECT_EQ(CallsTo(Res56LoadEx_routine.address).size(), 1u);
}

TEST_F(TeamPanelTest, CloseShutsOpenWindowsOnly) {
    // -1 is an id like any other (only -2 is none), handed on as the signed byte's whole word.
    const u8 slots[] = {3, 0xFE, 5, 0xFF, /*names*/ 7, 0xFE, 0xFE, 8, /*stats*/ 0xFE, 9, 0xFE, 0xFF};
    for (u32 i = 0; i < 12; i++) Put8(kPanel + 0x278 + i, slots[i]);
    Put16(kPanel + 4, 0x8012);
    Put8(kPanel + 0x285, 1);
    Plant32(kPanel + 0x2D8, 0x02150000);
    // Every id back to none, the grid flag and the card's 20-byte handle cleared.
    EXPECT_EQ(CallChanging(TeamPanelClose_routine, {},
                           {{kPanel + 0x278, std::vector<u8>(12, 0xFE)},
                            fentest::At8(kPanel + 0x285, 0),
                            fentest::ZerosAt(kPanel + 0x2D8, 20)}),
              1u);
    ExpectCallsTo(WindowEraseCells_routine, {{3}, {5}, {0xFFFFFFFF}});
    ExpectCallsTo(WinKindGSet_routine, {{3}, {5}, {0xFFFFFFFF}});
    ExpectCallsTo(WinKindGClose_routine, {{3}, {5}, {0xFFFFFFFF}});
    ExpectCallsTo(WinKindHClose_routine, {{7}, {9}, {8}, {0xFFFFFFFF}});
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, 0xFFFF8012u}}); // the graphics id, signed
    ExpectCallsTo(ImageRecordFree_routine, {{kPanel + 0x2D8}});
    // In order: the card, the panel's graphics, each open portrait erased, reset and closed, then by card its
    // name and statistics windows.
    ExpectCallList({{ImageRecordFree_routine.address, {kPanel + 0x2D8}},
                    {ObjRecVeneer1d72c_routine.address, {kResTable, 0xFFFF8012u}},
                    {WindowEraseCells_routine.address, {3}},
                    {WinKindGSet_routine.address, {3}},
                    {WinKindGClose_routine.address, {3}},
                    {WindowEraseCells_routine.address, {5}},
                    {WinKindGSet_routine.address, {5}},
                    {WinKindGClose_routine.address, {5}},
                    {WindowEraseCells_routine.address, {0xFFFFFFFF}},
                    {WinKindGSet_routine.address, {0xFFFFFFFF}},
                    {WinKindGClose_routine.address, {0xFFFFFFFF}},
                    {WinKindHClose_routine.address, {7}},
                    {WinKindHClose_routine.address, {9}},
                    {WinKindHClose_routine.address, {8}},
                    {WinKindHClose_routine.address, {0xFFFFFFFF}}});

    fentest::callLog.calls.clear();
    Call(TeamPanelClose_routine, {});
    EXPECT_TRUE(CallsTo(WinKindHClose_routine.address).empty());
    EXPECT_TRUE(CallsTo(ImageRecordFree_routine.address).empty()) << "the card handle is already empty";
    EXPECT_EQ(CallsTo(ObjRecVeneer1d72c_routine.address).size(), 1u);
}

TEST_F(TeamPanelTest, CloseAuxShutsTheAuxiliaryWindowAndResetsTheGridState) {
    for (u8 aux : {u8{6}, u8{0xFF}, u8{0xFE}}) { // -1 is open: only -2 is none
        SetUp();
        Put8(kPanel + 0x284, aux);
        Put8(kPanel + 0x285, 1);
        Put8(kPanel + 0x286, 1);
        Put8(kPanel + 0x5F2, 1);
        Put8(kPanel + 0x287, 0x5A), Put8(kPanel + 0x5F3, 0x5A); // beside the cleared bytes, kept
        EXPECT_EQ(CallChanging(TeamPanelCloseAux_routine, {},
                               {fentest::At8(kPanel + 0x284, 0xFE), fentest::At8(kPanel + 0x285, 0),
                                fentest::At8(kPanel + 0x286, 0), fentest::At8(kPanel + 0x5F2, 0),
                                fentest::ZerosAt(kPanel + 0x2D8, 20)}),
                  1u);
        ExpectCallsTo(WinKindHCloseRedraw_routine,
                      aux != 0xFE ? std::vector<fentest::ArgList>{{static_cast<u32>(static_cast<fen::s8>(aux))}}
                                  : std::vector<fentest::ArgList>{});
    }
}

TEST_F(TeamPanelTest, EntriesClearToEmptyCards) {
    constexpr u32 e = 0x02141000;
    Fill(e, 92 * 4 + 4, 0xAB);
    fentest::MemoryWatch watch = WatchMemory();
    Call(TeamPanelEntriesClearAll_routine, {e});
    auto fills = CallsTo(kFill);
    ASSERT_EQ(fills.size(), 4u);
    // Each entry's cleared fields (its name by the fill); +0x42, +0x48, +0x4E,
    // +0x54 and what follows the fourth entry kept.
    std::vector<fentest::ChangedBytes> fields;
    for (u32 i = 0; i < 4; i++) {
        const u32 x = e + 92 * i;
        EXPECT_EQ(fills[i].r0, x + 1);
        EXPECT_EQ(fills[i].r1, 64u);
        EXPECT_EQ(fills[i].r2, 0u);
        for (const fentest::ChangedBytes& c :
             {fentest::At8(x, 0), fentest::At32(x + 0x44, 0xFFFFFFFF), fentest::At32(x + 0x4A, 0xFFFFFFFF),
              fentest::At8(x + 0x4F, 0), fentest::At16(x + 0x52, 0), fentest::At32(x + 0x58, 0)})
            fields.push_back(c);
    }
    watch.ExpectChanges(fields);

    // Clearing the panel's entries: both sets, the card objects, the counters.
    fentest::callLog.calls.clear();
    Plant32(kPanel, 3);
    Put8(kPanel + 0x286, 1);
    Put8(kPanel + 0x287, 0x5A); // beside the updated flag, kept
    Fill(kPanel + 0x310, 0x2E0, 0xAB);
    fentest::MemoryWatch cleared0 = WatchMemory();
    Call(TeamPanelClearEntries_routine, {});
    // The counters; both entry sets are the entry clear's (above).
    cleared0.ExpectChanges(std::vector{fentest::At32(kPanel, 0), fentest::At8(kPanel + 0x286, 0)} +
                           cleared0.AsLeftWithin({{kPanel + 0x310, kPanel + 0x5F0}}));
    // Each entry's name, (entry + 1, 64 bytes, 0): incoming then shown, card by card.
    std::vector<fentest::ArgList> names;
    for (u32 e : {0x310, 0x480, 0x36C, 0x4DC, 0x3C8, 0x538, 0x424, 0x594}) names.push_back({kPanel + e + 1, 64, 0});
    ExpectCallsTo(kFill, names);
    ExpectCallsTo(AnimObjForward_routine, {{kPanel + 0x88}, {kPanel + 0x104}, {kPanel + 0x180}, {kPanel + 0x1FC}});
}

// One entry by itself: the stores in their order and widths, then the name's fill as a jump.
TEST_F(TeamPanelTest, EntryClearStoresInOrderAndJumpsToTheFill) {
    constexpr u32 e = 0x02141000 + 92; // the second of a table
    PlantDistinct(e - 4, 92 + 8, 0x2C);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(TeamPanelEntryClear_routine, {e});
    watch.ExpectStores({{e, 1, 0},
                        {e + 0x4A, 2, 0xFFFF},
                        {e + 0x4C, 2, 0xFFFF},
                        {e + 0x44, 4, 0xFFFFFFFF},
                        {e + 0x4F, 1, 0},
                        {e + 0x52, 2, 0},
                        {e + 0x58, 4, 0}});
    ExpectCallList({{kFill, {e + 1, 64, 0}}});
    EXPECT_EQ(CallsTo(kFill).at(0).lr, fentest::kTestReturn) << "the fill is a jump";
}

TEST_F(TeamPanelTest, CardGraphicsReleaseFreesALoadedFileAndClearsTheHandle) {
    constexpr u32 card = 0x02141200;
    // A file word whose low halfword is 0 is loaded all the same.
    for (u32 file : {0x02150000u, 0x00000001u, 0u}) {
        SetUp();
        PlantDistinct(card - 4, 28, 0x3E);
        Plant32(card, file);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(TeamCardGfxRelease_routine, {card});
        watch.ExpectChanges({fentest::ZerosAt(card, 20)}); // nothing around the 20 bytes
        if (file)
            ExpectCallList({{ImageRecordFree_routine.address, {card}}});
        else
            ExpectCallList({});
    }
}

TEST_F(TeamPanelTest, CardMapsDirtyMarksBothMapsOfTheCard) {
    constexpr u32 card = 0x02141200, mapA = 0x02143000, mapB = 0x02143100;
    PlantDistinct(card + 0x28, 16, 0x4B);
    Plant32(card + 0x2C, mapA);
    Plant32(card + 0x30, mapB);
    Put8(mapA + 1, 0);
    Put8(mapB + 1, 0);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(TeamCardMapsDirty_routine, {card});
    // The real marker: the dirty byte of each map and nothing else.
    watch.ExpectChanges({fentest::At8(mapA + 1, 1), fentest::At8(mapB + 1, 1)});
}

// The formatter's further arguments in r2, r3 and on the stack reach the list
// formatter as one run of words, the stored r2 first; its result comes back.
TEST_F(TeamPanelTest, StrPrintFormatHandsTheArgumentsOnAsOneList) {
    std::vector<u32> list;
    u32 listAt = 0;
    for (u32 at : {Ov10StrPrintFormat_routine.address, 0x022BD44Cu}) {
        SetUp();
        list.clear();
        Fake(StrPrintFormatV_routine.address, [&](u32* r) {
            listAt = r[2];
            for (u32 i = 0; i < 4; i++) list.push_back(Peek32(r[2] + 4 * i));
            return 0x1234u;
        });
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const fentest::GuestCallResult out =
            CallAt(at, {0x02144000, 0x02144100, 0x8001FFFE, 0x7FFF0003}, {0x80000005, 0x00060007});
        watch.ExpectUnchanged();
        EXPECT_EQ(out.r0, 0x1234u) << std::hex << at;
        ExpectCallList({{StrPrintFormatV_routine.address, {0x02144000, 0x02144100, listAt}}});
        EXPECT_EQ(list, (std::vector<u32>{0x8001FFFE, 0x7FFF0003, 0x80000005, 0x00060007})) << std::hex << at;
    }
}

TEST_F(TeamPanelTest, KindIsSpecial) {
    Plant32(0x022C1D38, 500);
    Plant32(0x022C1D3C, 0xFF00); // (id + L) mod 65536 <= 3 for ids 256 to 259
    for (u32 id : {500u, 380u, 502u, 503u, 256u, 259u, 501u, 255u, 260u, 504u, 0x10100u})
        EXPECT_EQ(CallChanging(Ov10KindIsSpecial_routine, {id}, {}),
                  id == 500 || id == 380 || id == 502 || id == 503 || id == 256 || id == 259 || id == 0x10100 ? 1u
                                                                                                              : 0u)
            << id;
}

TEST_F(TeamPanelTest, CardGraphicsLoadByPlaceAndFillThePalette) {
    struct Case {
        u32 place, scene, fade, file, loadArg;
    };
    const Case cases[] = {{3, 1, 0, kFileA, 15}, {2, 0, 1, kFileB, 0x300}};
    for (const Case& c : cases) {
        SetUp();
        Returns(GlobalByte0Get_routine.address, c.place);
        Returns(DisplayLayerVramAddr_routine.address, 0x06004000); // where the characters go
        for (u32 i = 0; i < 20; i++) Put8(kPanel + 0x5F8 + i, 0x40 + i);
        const u32 card = kPanel + 0x2D8;
        fentest::MemoryWatch watch = WatchMemory();
        Call(TeamCardGfxInit_routine, {card, kPanel + 0x5F8, c.scene, c.fade});
        // In the panel, the card record alone (the loader's five words, then its own fields).
        watch.ExpectChangesWithin(
            {{kPanel, kPanel + 0x610}},
            std::vector{fentest::At8(card + 0x21, c.place == 3 ? 1 : 0), fentest::At8(card + 0x20, c.scene),
                        fentest::At32(card + 0x10, 0x02150400), fentest::At32(card + 0x14, 0x02150300),
                        fentest::At32(card + 0x18, 0x02150100), fentest::At32(card + 0x1C, 0x02150400),
                        fentest::ChangedBytes{card + 0x24, Bytes(kPanel + 0x5F8, 20)},
                        fentest::At32(card, 0x02150000), fentest::At32(card + 4, 0x02150100),
                        fentest::At32(card + 8, 0x02150200), fentest::At32(card + 12, 0x02150300)});
        auto load = CallsTo(ImageFileLoadRecord_routine.address);
        ASSERT_EQ(load.size(), 1u);
        EXPECT_EQ(load[0].r0, c.file);
        EXPECT_EQ(load[0].r2, c.loadArg);
        // (file, the 20-byte handle in the frame, load mode)
        EXPECT_LE(load[0].r1 + 20, fentest::CallChecks().outerSp);
        EXPECT_GT(load[0].r1, fentest::CallChecks().outerSp - 0x100);
        ExpectCallsTo(ImageFileLoadRecord_routine, {{c.file, load[0].r1, c.loadArg}});
        ExpectCallsTo(GlobalByte0Get_routine, {{}}); // (): the place, asked once
        // Every entry of the palette buffer from its word of the palette data.
        const u32 buffer = Peek32(kPanel + 0x5F8 + 0x10);
        std::vector<fentest::ArgList> entries;
        for (u32 e = 0; e < 160; e++) entries.push_back({buffer, e, 0x02150400 + 4 * e});
        ExpectCallsTo(PaletteWorkSetColour_routine, entries);
        ExpectCallsTo(PaletteWorkMarkPending_routine,
                      c.fade ? std::vector<fentest::ArgList>{{buffer}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(DisplayQueueTransfer_routine,
                      c.fade ? std::vector<fentest::ArgList>{{0x06004000, 0x02150100, 0x02150200, 0}}
                             : std::vector<fentest::ArgList>{});
        ExpectCallsTo(DisplayLayerVramAddr_routine,
                      c.fade ? std::vector<fentest::ArgList>{{0, 1, 1}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(card + 0x21), c.place == 3 ? 1u : 0u);
        EXPECT_EQ(Peek8(card + 0x20), c.scene);
        EXPECT_EQ(Peek32(card + 0x10), 0x02150400u);
        EXPECT_EQ(Peek32(card + 0x14), 0x02150300u);
        EXPECT_EQ(Peek32(card + 0x18), 0x02150100u);
        EXPECT_EQ(Peek32(card + 0x1C), 0x02150400u);
        EXPECT_EQ(Bytes(card + 0x24, 20), Bytes(kPanel + 0x5F8, 20));
        auto colours = CallsTo(PaletteWorkSetColour_routine.address);
        ASSERT_EQ(colours.size(), 160u);
        EXPECT_EQ((std::vector<u32>{colours[0].r0, colours[0].r1, colours[0].r2}),
                  (std::vector<u32>{Peek32(kPanel + 0x5F8 + 0x10), 0, 0x02150400}));
        EXPECT_EQ(colours[159].r0, Peek32(kPanel + 0x5F8 + 0x10));
        EXPECT_EQ(colours[159].r1, 159u);
        EXPECT_EQ(colours[159].r2, 0x02150400u + 4 * 159);
        auto posts = CallsTo(DisplayQueueTransfer_routine.address);
        ASSERT_EQ(posts.size(), c.fade);
        if (c.fade) {
            EXPECT_EQ(posts[0].r0, 0x06004000u);
            EXPECT_EQ(posts[0].r1, 0x02150100u);
            EXPECT_EQ(posts[0].r2, 0x02150200u);
            EXPECT_EQ(posts[0].r3, 0u);
            auto vram = CallsTo(DisplayLayerVramAddr_routine.address);
            EXPECT_EQ(vram.at(0).r0, 0u);
            EXPECT_EQ(vram.at(0).r1, 1u);
            EXPECT_EQ(vram.at(0).r2, 1u);
        }
    }
}

} // namespace
} // namespace panel_test
