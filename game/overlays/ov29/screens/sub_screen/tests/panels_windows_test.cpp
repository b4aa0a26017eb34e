// The party panels filled from the party's records and the enter, frame and
// leave routines of the panel and window states; the text panel on the real
// heap with the real texts by id and parameter block. The panel refill runs
// for real (the mode control's reset, overlay 10's entry clear, the fill, the
// members' names from their member records), and so do the kind query over
// the roster's member 0, the overlay-10 team panel call series, the message
// log's refill launch and its live window's attach and detach, overlay 10's
// fill of the card's two maps, the text panel's window opened and closed
// (over the slot table and its layers) and the window rewind. Doubled by
// their contracts: overlay 10's panel routine and parameter fill (not
// translated), the team panel's routines and the card graphics' load, which
// build the panel from the game's card graphics; the log's window kind I and
// the view's word copy (not translated); the string drawing, which needs a
// font. The overview map's display steps run for real over the grid layers'
// set, with the overview not loaded (its tile repaints draw nothing).
#include <algorithm>
#include <string>
#include <vector>

#include "game/declarations/ov10.h"
#include "game/main/prompts/layout.h"
#include "game/overlays/ov10/layout.h"
#include "game/overlays/ov29/screens/sub_screen/sub_screen.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace panels_windows_test {
namespace {
using namespace tile_grid_fixture;
using namespace ov29sub;

constexpr u32 kPanelVar = 0x02250000, kPanels = 0x02250100, kSet = 0x02250400, kModeRecord = 0x02250500,
              kFarTargets = 0x02250600, kWindowVar = 0x02250700, kWindow = 0x02250800, kPanelPointer = 0x02250A00,
              kTemplate = 0x02250A10, kLogVar = 0x02250A40, kEntryFill = 0x02250A50, kOverviewRecord = 0x02250A80;
constexpr u32 kPanelFill = 0x022C1DE0, kParamsFill = 0x022C22A0;
// The roster's member 0 and the routine behind ForwardKindA's word, which
// gives the kind class of the member's kind id.
constexpr u32 kRosterCell = 0x02251800, kMember0 = 0x02251840, kKindClass = 0x02251900, kMemberKind = 0x1A5;
constexpr u32 kPick = PickEntityAnimation_routine.address;
constexpr u32 kCap = 999;
constexpr u32 kTextPanelWindow = 0; // the first free slot
// The card's two panel maps (32 x 32 cells each) and the cells of its
// graphics, whose cell +0x480 fills the second map.
constexpr u32 kMapA = 0x02252000, kMapB = 0x02252040, kCellsA = 0x02252800, kCellsB = 0x02253000,
              kCardCells = 0x02253800, kCardFill = 0x5A5B;
// The kind-H windows' handler (never run here) and the live log record's global.
constexpr u32 kPanelHandler = 0x02251A00, kLiveLogVar = 0x02251A10;
constexpr u32 kLogBlockVar = 0x02250A60, kLogBlock = 0x02254000, kLogRefill = 0x02250A70;

// What overlay 10's panel routine was handed for one panel.
struct Panel {
    u32 record, r1;
    std::string name;
    u32 r3, s0, s1, s2, s3, s4;
    bool operator==(const Panel&) const = default;
};

class PanelsWindowsTest : public TileGridFixture,
                          public fentest::ClibFormat<PanelsWindowsTest>,
                          public ov29services::MainServices<PanelsWindowsTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        PlantOverlaySignature(10);
        // PanelBlock, found by every panel routine through its own word.
        for (u32 pool :
             {0x022E8E5Cu, 0x022E8014u, 0x022E8050u, 0x022E80CCu, 0x022E8100u, 0x022E818Cu, 0x022E81C4u, 0x022E8CE4u})
            Plant32(pool, kPanelVar);
        Plant32(kPanelVar, kPanels);
        Fill(kPanels, 0x230, 0xEE);
        Plant32(0x022E8E58, kModeStatePointerWord);
        Plant32(0x022E8E54, kCap);
        // The members' display names: the real naming down to the member records.
        UseTextsById();
        UseCreatureNames();
        Ov29Through(kPick, &PickEntityAnimation);
        OverlayDouble(10, kPanelFill, [this](u32* r) {
            filled.push_back({r[0], r[1], fentest::GuestString(r[2]), r[3], fen::StackArg(0), fen::StackArg(1),
                              fen::StackArg(2), fen::StackArg(3), fen::StackArg(4)});
        });
        // The shown-panels veneer's target: the panels at +0xB8, 1.
        Plant32(ForwardToLiteralOne_routine.address + 12, kFarTargets);
        Spy(kFarTargets);
        // Overlay 10's entry clear fills each entry's name through this word.
        Plant32(0x022C1D74, kEntryFill);
        Fake(kEntryFill, [](u32* r) {
            for (u32 i = 0; i < r[1]; i++) RecompWrite8(r[0] + i, r[2]);
        });
    }
    // Party slot `slot` holds an actor of kind id `kind` with its points.
    u32 Member(u32 slot, u32 kind, s32 points = 100, s32 bonus = 10, s32 base = 20) {
        const u32 e = PutActor(slot, kind);
        Plant32(Ms(kMsEntityPtrTable) + 4 * slot, e);
        const u32 d = ActorData(slot);
        Put8(d + kDataNoExtraStep, 0);
        Put8(d + 10, 0x30 + slot);
        Put16(d + kDataPoints, static_cast<u32>(points));
        Put16(d + 0x12, static_cast<u32>(bonus));
        Put16(d + kDataBaseMax, static_cast<u32>(base));
        // The record key and graphics resource with bit 15 set: both are
        // handed on sign-extended.
        Put16(d + 0xB0, 0x8700 + slot);
        Put16(e + kEntGfxResource, 0x8900 + slot);
        Put16(d + kDataMember, slot);
        MemberName(slot, "Member" + std::to_string(kind));
        Put8(d + kDataStatusD2, slot % 2 == 0 ? 1 : 0); // the animation picked: 11 by +0xD2, else 7
        return e;
    }
    static u32 PanelRecord(u32 n) { return kPanels + 0xB8 + 92 * n; }
    std::vector<u32> InUse() {
        std::vector<u32> out;
        for (u32 n = 0; n < 4; n++) out.push_back(Peek8(PanelRecord(n)));
        return out;
    }
    // `points` the capped sum handed on, `current` the member's own points.
    Panel Expected(u32 n, u32 slot, u32 kind, s32 points, s32 current = 100) {
        return {PanelRecord(n),
                0xFFFF8700 + slot,
                "Member" + std::to_string(kind),
                kind,
                0x30 + slot,
                static_cast<u32>(current),
                static_cast<u32>(points),
                0xFFFF8900 + slot,
                slot % 2 == 0 ? 11u : 7u};
    }
    std::vector<Panel> filled;
};

// Panels follow the slots; a member without a panel moves the next one up.
TEST_F(PanelsWindowsTest, PanelsAreFilledInSlotOrderAndTheRestMarkedUnused) {
    // Points beyond a byte either way: handed on as the signed halfword.
    Member(0, 11, -200);
    Plant32(Ms(kMsEntityPtrTable) + 4, 0); // slot 1 empty
    Member(2, 12);
    Put8(ActorData(2) + kDataNoExtraStep, 1); // asks for no panel
    Member(3, 0x1A3, 0x0123);                 // a kind beyond a byte
    Member(4, 13);                            // the slot after the party's four: no member of it
    // Of the panels, only the two unused ones' in-use bytes and the shown
    // byte change (overlay 10's routine fills the others).
    fentest::MemoryWatch watch = WatchMemory();
    Call(FillPartyPanels_routine, {});
    watch.ExpectChanges(
        {fentest::At8(PanelRecord(2), 0), fentest::At8(PanelRecord(3), 0), fentest::At8(kPanels + 0x228, 1)});
    EXPECT_EQ(filled, (std::vector<Panel>{Expected(0, 0, 11, 30, -200), Expected(1, 3, 0x1A3, 30, 0x0123)}));
    EXPECT_EQ(InUse(), (std::vector<u32>{0xEE, 0xEE, 0, 0})) << "the two unused panels cleared";
    EXPECT_EQ(Peek8(kPanels + 0x228), 1u);
    const auto shown = CallsTo(kFarTargets);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(std::vector<u32>({shown[0].r0, shown[0].r1}), std::vector<u32>({kPanels + 0xB8, 1}));

    // A free record in a slot gets no panel either.
    filled.clear();
    Fill(kPanels + 0xB8, 4 * 92, 0xEE);
    Free(Actor(0));
    Call(FillPartyPanels_routine, {});
    EXPECT_EQ(filled, (std::vector<Panel>{Expected(0, 3, 0x1A3, 30, 0x0123)}));
    EXPECT_EQ(InUse(), (std::vector<u32>{0xEE, 0, 0, 0}));
}

TEST_F(PanelsWindowsTest, WithNoMemberShownAllFourPanelsAreUnusedAndStillShown) {
    for (u32 slot = 0; slot < 4; slot++) Plant32(Ms(kMsEntityPtrTable) + 4 * slot, 0);
    CallChanging(FillPartyPanels_routine, {},
                 {fentest::At8(PanelRecord(0), 0), fentest::At8(PanelRecord(1), 0), fentest::At8(PanelRecord(2), 0),
                  fentest::At8(PanelRecord(3), 0), fentest::At8(kPanels + 0x228, 1)});
    EXPECT_TRUE(filled.empty());
    EXPECT_EQ(InUse(), (std::vector<u32>{0, 0, 0, 0}));
    EXPECT_EQ(Peek8(kPanels + 0x228), 1u);
}

// The points passed are bonus + base, capped by a signed comparison.
TEST_F(PanelsWindowsTest, ThePointsSumIsCappedSigned) {
    struct Case {
        s32 bonus, base;
        u32 passed;
    } cases[] = {
        {500, 499, 999}, {500, 500, 999}, {-300, 100, static_cast<u32>(-200)}, {0x7FFF, 0x7FFF, 999}, {-1, 0, ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bonus << " + " << c.base);
        filled.clear();
        for (u32 slot = 1; slot < 4; slot++) Plant32(Ms(kMsEntityPtrTable) + 4 * slot, 0);
        Member(0, 5, 100, c.bonus, c.base);
        Call(FillPartyPanels_routine, {});
        ASSERT_EQ(filled.size(), 1u);
        EXPECT_EQ(filled[0].s2, c.passed);
    }
    // A cap past a halfword is compared whole: 1000 is passed as it is.
    Plant32(0x022E8E54, 0x10000);
    filled.clear();
    Member(0, 5, 100, 500, 500);
    Call(FillPartyPanels_routine, {});
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].s2, 1000u);
}

// The state routines, by the calls they make in order.
class PanelStatesTest : public PanelsWindowsTest {
protected:
    void SetUp() override {
        PanelsWindowsTest::SetUp();
        Ov29Through(OverviewRecordSync_routine.address, &OverviewRecordSync);
        Ov29Through(OverviewArrange_routine.address, &OverviewArrange);
        Ov29Through(RedrawGridArea_routine.address, &RedrawGridArea);
        Ov29Through(OverviewLayerASwitch_routine.address, &OverviewLayerASwitch);
        Ov29Through(OverviewLayerBSwitch_routine.address, &OverviewLayerBSwitch);
        Ov29Through(OverviewBlankLayer_routine.address, &OverviewBlankLayer);
        Ov29Through(GridDrawModeSelect_routine.address, &GridDrawModeSelect);
        Ov29Double(CopyViewWords_routine.address);
        UseGridLayerSet();
        // The overview record not loaded (no glyphs, drawing off, layer A's
        // switch off) behind the paint and switch routines' words.
        for (u32 pool : {0x023398C4u, 0x023398CCu, 0x02339D78u, 0x02339FCCu, 0x0233A158u})
            Plant32(pool, kOverviewRecord);
        Plant32(0x023398D0, kOverviewRecord + 0x20);
        Fill(kOverviewRecord, 0x40, 0);
        Fill(Ms(kMsGridDrawState) + 0xE440, 0x10, 0);
        // The team panel call series for real; overlay 10's team panel
        // routines under it build and take down the panel from the game's
        // card graphics (create and destroy are not translated).
        Ov29Through(Ov10WindowSequenceA_routine.address, &Ov10WindowSequenceA);
        Ov29Through(Ov10WindowSequenceB_routine.address, &Ov10WindowSequenceB);
        Ov29Through(Ov10WindowSequenceC_routine.address, &Ov10WindowSequenceC);
        Ov29Through(Ov10WindowSequenceD_routine.address, &Ov10WindowSequenceD);
        for (u32 a : kOv10Panel) OverlayDouble(10, a);
        Ov29Through(FlaggedRecordKindQuery_routine.address, &FlaggedRecordKindQuery);
        Plant32(0x02055794, kRosterCell);
        Plant32(kRosterCell, kMember0);
        Put8(kMember0, 1); // in use
        Put16(kMember0 + 4, kMemberKind);
        Plant32(0x02054768, kKindClass);
        Fake(kKindClass, [this](u32* r) {
            EXPECT_EQ(r[0], kMemberKind);
            return kinds;
        });
        for (u32 slot = 0; slot < 4; slot++) Plant32(Ms(kMsEntityPtrTable) + 4 * slot, 0);
        Member(1, 7);
        // The grid mode's global bytes (+2 the mode, +1 layer A in use).
        for (u32 pool : {0x0204AEACu, 0x0204AECCu, 0x0204AEDCu, 0x0204AF54u}) Plant32(pool, kModeRecord);
        Fill(kModeRecord, 16, 0);
        Fill(kSet, 20, 0);
        Put8(kSet + kRsFirstFrame + 1, 0xB3); // beside the first-frame byte
    }
    // The calls made to the display and panel routines, with their first two
    // arguments (the refill's own calls left out).
    std::vector<std::vector<u32>> Calls() {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (c.address != kFarTargets && c.address != kPick && c.address != kEntryFill &&
                c.address != kPanelFill && c.address != kKindClass && c.address != kNameMemberCopy &&
                c.address != CopyViewWords_routine.address && c.address != kGlCommit && !Ov10Panel(c.address))
                out.push_back({c.address, c.r0, c.r1});
        return out;
    }
    std::vector<u32> Addresses() {
        std::vector<u32> out;
        for (const auto& c : Calls()) out.push_back(c[0]);
        return out;
    }
    // Overlay 10's team panel routines the call series reach.
    static constexpr u32 kOv10Panel[] = {kParamsFill,
                                         0x022C14D0, // the panel shown the second way
                                         TeamPanelCreate_routine.address,
                                         TeamPanelOpen_routine.address,
                                         TeamPanelClose_routine.address,
                                         TeamPanelCloseAux_routine.address,
                                         TeamPanelDestroy_routine.address};
    static bool Ov10Panel(u32 address) {
        for (u32 a : kOv10Panel)
            if (a == address) return true;
        return false;
    }
    // The team panel calls of the last routine, in order, with r0 and r1.
    std::vector<std::vector<u32>> PanelCalls() {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (Ov10Panel(c.address)) out.push_back({c.address, c.r0, c.r1});
        return out;
    }
    u32 kinds = 2;
};

TEST_F(PanelStatesTest, EnteringWithTheGridShowsTheDisplayAndRefillsAndSetsUpThePanels) {
    for (u32 k : {2u, 1u}) {
        SCOPED_TRACE(k);
        ForgetCalls();
        filled.clear();
        kinds = k;
        Put8(kPanels + 0x228, 1);
        Put8(kPanels, 0);
        // In the panel block outside the panel records (overlay 10's entry
        // clear resets those): the display byte and the shown byte, cleared
        // first and set again by the refill.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PanelsEnterA_routine, {}).r0, 1u);
        watch.ExpectChangesWithin({{kPanels, kPanels + 0xB8}, {kPanels + 0x228, kPanels + 0x230}},
                                  {fentest::At8(kPanels, 1), fentest::At8(kPanels + 0x228, 1)});
        EXPECT_EQ(Addresses(),
                  (std::vector<u32>{OverviewRecordSync_routine.address, OverviewArrange_routine.address,
                                    RedrawGridArea_routine.address, OverviewLayerASwitch_routine.address,
                                    OverviewLayerBSwitch_routine.address, FlaggedRecordKindQuery_routine.address,
                                    Ov10WindowSequenceB_routine.address}));
        const auto calls = Calls();
        EXPECT_EQ(calls[1], (std::vector<u32>{OverviewArrange_routine.address, 1, 1}));
        EXPECT_EQ(calls[3][1], 0u);
        EXPECT_EQ(calls[4][1], 1u);
        // Layer B's blocks numbered from column 2, the whole upload asked for,
        // layer A's switch off and B's on.
        EXPECT_EQ(GridLayerCell(1, 2, 1), 0x1140u);
        EXPECT_EQ(GridLayerCell(1, 29, 16), 0x1140u + 16 * 28 - 1);
        EXPECT_EQ(Peek8(Ms(kMsGridDrawState) + 0xE445), 1u);
        EXPECT_EQ(Peek8(Ms(kMsGridDrawState) + 0xE447), 0u);
        EXPECT_EQ(Peek8(Ms(kMsGridDrawState) + 0xE448), 1u);
        EXPECT_EQ(calls.back(),
                  (std::vector<u32>{Ov10WindowSequenceB_routine.address, kPanels + 0xB8, k == 2 ? 1u : 0u}));
        // The series: the layers prepared on the stack, the panel created
        // from them with the flag, then shown the second way.
        const auto panel = PanelCalls();
        ASSERT_EQ(panel.size(), 3u);
        EXPECT_EQ(panel[0][0], kParamsFill);
        EXPECT_EQ(panel[1], (std::vector<u32>{TeamPanelCreate_routine.address, panel[0][1], k == 2 ? 1u : 0u}));
        EXPECT_EQ(std::vector<u32>({panel[2][0], panel[2][1]}), std::vector<u32>({0x022C14D0, kPanels + 0xB8}));
        EXPECT_EQ(filled.size(), 1u) << "the panels refilled";
        EXPECT_EQ(Peek8(kPanels), 1u);
        EXPECT_EQ(Peek8(kPanels + 0x228), 1u) << "cleared, then set again by the refill";
    }
}

TEST_F(PanelStatesTest, TheOtherEnterRoutines) {
    Put8(kPanels, 1);
    fentest::MemoryWatch enterB = WatchMemory();
    EXPECT_EQ(Call(PanelsEnterB_routine, {}).r0, 1u);
    // The display byte; the panels as overlay 10's close and destroy leave
    // them, the layer B map and the overview's draw bytes as the real layer
    // routines leave them.
    ov29services::ExpectChangesWithHeap(
        enterB, enterB.AsLeftWithin({{kPanels + 0xB8, kPanels + 0xB8 + 4 * 92},
                                     {kGlMapBuffers, kGlMapBuffers + 2 * kGlMapBytes},
                                     {Ms(kMsGridDrawState) + 0xE440, Ms(kMsGridDrawState) + 0xE449}}) +
                    std::vector<fentest::ChangedBytes>{fentest::At8(kPanels, 0)});
    EXPECT_EQ(Addresses(),
              (std::vector<u32>{Ov10WindowSequenceD_routine.address, OverviewLayerBSwitch_routine.address,
                                OverviewBlankLayer_routine.address, OverviewRecordSync_routine.address}));
    EXPECT_EQ(Calls()[1][1], 0u);
    EXPECT_EQ(Calls()[2][1], 1u);
    EXPECT_EQ(Peek8(kPanels), 0u);
    std::vector<u32> taken;
    for (const auto& c : PanelCalls()) taken.push_back(c[0]);
    EXPECT_EQ(taken, (std::vector<u32>{TeamPanelCloseAux_routine.address, TeamPanelDestroy_routine.address}));

    ForgetCalls();
    filled.clear();
    kinds = 2;
    Put8(kPanels + 0x229, 7);
    Put8(kPanels + 0x24, 0);
    Put8(kPanels + 0x228, 1);
    fentest::MemoryWatch enterC = WatchMemory();
    EXPECT_EQ(Call(PanelsEnterC_routine, {}).r0, 1u);
    // Bytes +0x229 and +0x24, the shown byte cleared and set again by the
    // refill; the panels as the rebuild and overlay 10's open leave them.
    ov29services::ExpectChangesWithHeap(enterC,
                                        enterC.AsLeftWithin({{kPanels + 0xB8, kPanels + 0xB8 + 4 * 92}}) +
                                            std::vector<fentest::ChangedBytes>{fentest::At8(kPanels + 0x229, 0),
                                                                               fentest::At8(kPanels + 0x24, 1),
                                                                               fentest::At8(kPanels + 0x228, 1)});
    EXPECT_EQ(filled.size(), 1u);
    const auto calls = Calls();
    EXPECT_EQ(calls.back(), (std::vector<u32>{Ov10WindowSequenceA_routine.address, kPanels + 0xB8, 1}));
    // Created, then opened on the panel records (from entry 0, first open).
    const auto opened = PanelCalls();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[1][0], TeamPanelCreate_routine.address);
    EXPECT_EQ(opened[2], (std::vector<u32>{TeamPanelOpen_routine.address, kPanels + 0xB8, 0}));

    ForgetCalls();
    EXPECT_EQ(CallChanging(PanelsEnterD_routine, {}, {}), 1u);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0][0], Ov10WindowSequenceC_routine.address);
    taken.clear();
    for (const auto& c : PanelCalls()) taken.push_back(c[0]);
    EXPECT_EQ(taken, (std::vector<u32>{TeamPanelClose_routine.address, TeamPanelDestroy_routine.address}));
}

TEST_F(PanelStatesTest, LeavingCallsTheFarRoutineOnlyWhenThePanelsAreShownAndIsAlwaysDone) {
    struct Case {
        const fen::Routine* routine;
        u32 pool;
    } cases[] = {{&PanelsLeaveA_routine, 0x022DC774}, {&PanelsLeaveB_routine, 0x022DC6D8}};
    for (const Case& c : cases) {
        const u32 target = kFarTargets + 0x10 + (c.pool & 0xF0);
        Plant32(c.pool, target);
        Spy(target);
        for (u32 shown : {0u, 0x81u}) {
            ForgetCalls();
            Put8(kPanels + 0x228, shown);
            EXPECT_EQ(CallChanging(*c.routine, {}, {fentest::At8(kPanels + 0x228, 0)}), 1u);
            const auto far = CallsTo(target);
            ASSERT_EQ(far.size(), shown ? 1u : 0u);
            if (shown) {
                EXPECT_EQ(far[0].r0, shown) << "the shown byte";
            }
            EXPECT_EQ(Peek8(kPanels + 0x228), 0u);
        }
    }
}

TEST_F(PanelStatesTest, TheFrameRoutinesActOnTheFirstFrameOnly) {
    struct Case {
        u32 mode, display;
        u32 displayAfter;
        bool setsUp;
    } cases[] = {{2, 1, 0, false}, {3, 0, 1, true}, {3, 0x81, 0x81, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.display);
        ForgetCalls();
        Put8(kModeRecord + 2, c.mode);
        Put8(kPanels, c.display);
        Put8(kSet + kRsFirstFrame, 0x81); // any set byte is the first frame
        // Of the state set and the panel block (the display's own routines
        // change their records), the first-frame byte and the display byte.
        fentest::MemoryWatch watch = WatchMemory();
        Call(PanelsFrameA_routine, {kSet});
        watch.ExpectChangesWithin({{kSet, kSet + 20}, {kPanels, kPanels + 0x230}},
                                  {fentest::At8(kSet + kRsFirstFrame, 0), fentest::At8(kPanels, c.displayAfter)});
        if (c.setsUp) {
            EXPECT_EQ(Addresses(),
                      (std::vector<u32>{OverviewRecordSync_routine.address, GridDrawModeSelect_routine.address,
                                        OverviewArrange_routine.address}));
            EXPECT_EQ(Calls()[1], (std::vector<u32>{GridDrawModeSelect_routine.address, 0, 1}));
            EXPECT_EQ(Calls()[2], (std::vector<u32>{OverviewArrange_routine.address, 1, 0}));
        } else {
            EXPECT_TRUE(Calls().empty());
        }
        ForgetCalls();
        Put8(kPanels, 0);
        Call(PanelsFrameA_routine, {kSet});
        EXPECT_TRUE(Calls().empty()) << "a later frame does nothing";
        EXPECT_EQ(Peek8(kPanels), 0u);
    }

    // Frame B: the far frame routine sees the first-frame byte as it was.
    Plant32(0x022DC6E4, kFarTargets + 0x80);
    std::vector<u32> seen;
    Fake(kFarTargets + 0x80, [&](u32* r) { seen.push_back(RecompRead8(r[0] + kRsFirstFrame)); });
    for (u32 first : {0x81u, 0u}) {
        Put8(kSet + kRsFirstFrame, first);
        EXPECT_EQ(CallChanging(PanelsFrameB_routine, {kSet}, {fentest::At8(kSet + kRsFirstFrame, 0)}), 0u);
    }
    EXPECT_EQ(seen, (std::vector<u32>{0x81, 0}));
}

// The window sets: SubWindowRecord with its open flag +41 and window object +0x80.
class WindowSetsTest : public PanelsWindowsTest {
protected:
    void SetUp() override {
        PanelsWindowsTest::SetUp();
        for (u32 pool : {0x022E8478u, 0x022E84ACu, 0x022E84FCu, 0x022E8548u, 0x022E8584u, 0x022E85A4u, 0x022E85F0u,
                         0x022E862Cu, 0x022E864Cu, 0x022E8698u, 0x022E86C4u})
            Plant32(pool, kWindowVar);
        Plant32(kWindowVar, kWindow);
        Fill(kWindow, 0x100, 0);
        Put8(kWindow + 40, 0x3A), Put8(kWindow + 42, 0xC5); // the open flag's neighbours
        // The parameter fill (no translation) gives the card's layers: its
        // two panel maps at +8 and +0x0C, marked bytes elsewhere.
        OverlayDouble(10, kParamsFill, [](u32* r) {
            for (u32 i = 0; i < 20; i++) RecompWrite8(r[0] + i, 0x50 + i);
            RecompWrite32(r[0] + ov10::kLayersMapA, kMapA);
            RecompWrite32(r[0] + ov10::kLayersMapB, kMapB);
        });
        // TeamCardGfxInit (card, layers, scene flag, fade flag) loads the
        // card graphics from the game's card files: the card takes the
        // layers at +0x24 and the graphics' cells at +0x14.
        OverlayDouble(10, TeamCardGfxInit_routine.address, [](u32* r) {
            EXPECT_EQ(RecompRead8(r[1]), 0x50u) << "the filled parameters";
            EXPECT_EQ(RecompRead32(r[1] + ov10::kLayersMapA), kMapA);
            for (u32 i = 0; i < ov10::kLayersBytes; i++)
                RecompWrite8(r[0] + ov10::kCardLayers + i, RecompRead8(r[1] + i));
            RecompWrite32(r[0] + ov10::kCardCellsCopy, kCardCells);
        });
        // The card graphics' release is the real one (no image loaded here).
        OverlayThrough(10, TeamCardGfxRelease_routine.address, &TeamCardGfxRelease);
        // The map fill for real (recorded) over the card's two maps.
        for (u32 map : {kMapA, kMapB}) {
            Fill(map, 0x40, 0);
            Plant32(map + 24, map == kMapA ? kCellsA : kCellsB);
        }
        Put16(kCardCells + 0x480, kCardFill);
        OverlayThrough(10, Ov10MapPairFill_routine.address, &Ov10MapPairFill);
        // No message log unless a test makes one. Its live window is attached
        // and detached for real, the window of kind I under them by its
        // contract (MsgLogWinCreate (lines, index) -> 1; MsgLogWinDestroy
        // (index)), not translated. The refill launch is the real one: the
        // ring's oldest line to the refill routine behind its word (line).
        Plant32(0x0204841C, kLogVar);
        Plant32(kLogVar, 0);
        MainThrough(MsgLogWindowOpen_routine.address, &MsgLogWindowOpen);
        MainThrough(MsgLogWindowClose_routine.address, &MsgLogWindowClose);
        Plant32(0x020476E8, kLiveLogVar);
        Plant32(kLiveLogVar, 0);
        Fake(MsgLogWinCreate_routine.address, [](u32*) { return 1u; });
        Spy(MsgLogWinDestroy_routine.address);
        Plant32(0x02048334, kLogBlockVar);
        Plant32(kLogBlockVar, kLogBlock);
        Put16(kLogBlock + 0x31B8, 7);
        Plant32(0x020483D4, kLogRefill);
        Spy(kLogRefill);
        MainThrough(MsgLogRefreshLaunch_routine.address, &MsgLogRefreshLaunch);
        // The text panel.
        UseGameHeap();
        UseTextsById();
        for (u32 pool : {0x022E8F1Cu, 0x022E8FC4u, 0x022E8F74u}) Plant32(pool, kPanelPointer);
        Plant32(kPanelPointer, 0);
        // The panel's window: 10 x 2 tiles at (2, 20) on layer 1, its routine
        // and object words the kind's own.
        Plant32(0x022E8F20, kTemplate);
        PlantBytes(kTemplate, {0xA1, 0xA2, 0xA3, 0xA4, 2, 20, 10, 2, 1, 0xFF, 0, 0, 0xB1, 0xB2, 0xB3, 0xB4});
        Plant32(0x022E8F24, 0x33);
        // The window opened and closed for real (recorded) in the slot table.
        UseWindowSlots();
        UseWindowCreation();
        UseWindowLayers();
        Plant32(0x02027B18, ov29services::kWindowSlots); // the rewind's slot table
        Plant32(0x0202FA58, kPanelHandler);
        MainThrough(WinKindHOpen_routine.address, &WinKindHOpen);
        MainThrough(WinKindHCloseRedraw_routine.address, &WinKindHCloseRedraw);
        // The string drawing needs a font.
        Fake(TextDrawString_routine.address, [this](u32* r) { drawn.push_back(fentest::GuestString(r[3])); });
        // The window rewind is the real one, over the slot table.
        for (u32 a : {InfoWindowOpenDirect_routine.address, InfoWindowStepDirect_routine.address,
                      InfoWindowCloseDirect_routine.address})
            Spy(a);
    }
    u32 Panel() { return Peek32(kPanelPointer); }
    // The real window routines' own bytes beyond the slot table: the window
    // entries and the layers behind them (their own tests check them).
    static std::vector<std::pair<u32, u32>> WindowOwn() {
        return {{ov29services::kWindowEntries, ov29services::kWindowColourCell},
                {kWindowMaps, kWindowMapCells + 3 * 0x800}};
    }
    std::vector<u32> Order() {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.calls) out.push_back(c.address);
        return out;
    }
    std::vector<std::string> drawn;
};

TEST_F(WindowSetsTest, SetAOpensOnceAndClosesOnlyWhenOpen) {
    fentest::MemoryWatch open = WatchMemory();
    EXPECT_EQ(Call(SubWindowOpenA_routine, {}).r0, 1u);
    // The card as overlay 10's set-up left it, and the open flag.
    open.ExpectChanges(open.AsLeftWithin({{kWindow + 0x80, kWindow + 0x100}}) +
                       std::vector<fentest::ChangedBytes>{fentest::At8(kWindow + 41, 1)});
    // The parameters filled in the routine's frame; the card, those
    // parameters, scene flag 0, fade flag 1.
    const u32 frame = CallsTo(kParamsFill).at(0).sp;
    ExpectCallList({{kParamsFill, {frame}}, {TeamCardGfxInit_routine.address, {kWindow + 0x80, frame, 0, 1}}});
    EXPECT_EQ(Peek8(kWindow + 41), 1u);
    ForgetCalls();
    Put8(kWindow + 41, 0x81); // any set flag is open
    EXPECT_EQ(CallChanging(SubWindowOpenA_routine, {}, {}), 0u);
    EXPECT_TRUE(Order().empty());

    Fill(kWindow + 0x80 + 4, 16, 0xCC); // the card's handle words, no image
    // The set's card graphics released, the open flag cleared.
    EXPECT_EQ(CallChanging(SubWindowLeaveA_routine, {},
                           {fentest::ZerosAt(kWindow + 0x80, 20), fentest::At8(kWindow + 41, 0)}),
              1u);
    ExpectCallList({{TeamCardGfxRelease_routine.address, {kWindow + 0x80}}});
    ForgetCalls();
    EXPECT_EQ(CallChanging(SubWindowLeaveA_routine, {}, {}), 0u);
    EXPECT_TRUE(Order().empty());

    // With the message log, its live window (11 lines, index 1) is attached
    // with the set and detached with it.
    Plant32(kLogVar, 0x02250B00);
    ForgetCalls();
    Call(SubWindowOpenA_routine, {});
    EXPECT_EQ(Peek8(kLogBlock + prompts::kLogWindowAttached), 1u);
    const u32 live = Peek32(kLiveLogVar);
    EXPECT_NE(live, 0u) << "the live record";
    Call(SubWindowLeaveA_routine, {});
    EXPECT_EQ(Peek8(kLogBlock + prompts::kLogWindowAttached), 0u);
    EXPECT_EQ(Peek32(kLiveLogVar), 0u);
    EXPECT_EQ(CallsTo(MsgLogWindowOpen_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(MsgLogWindowClose_routine.address).size(), 1u);
    const auto create = CallsTo(MsgLogWinCreate_routine.address);
    ASSERT_EQ(create.size(), 1u);
    EXPECT_EQ(std::vector<u32>({create[0].r0, create[0].r1}), std::vector<u32>({11, 1}));
    const auto destroy = CallsTo(MsgLogWinDestroy_routine.address);
    ASSERT_EQ(destroy.size(), 1u);
    EXPECT_EQ(destroy[0].r0, 1u);
    EXPECT_TRUE(LiveBlocks().empty()) << "the live record given back";
}

TEST_F(WindowSetsTest, SetsBToDOpenTheirWindowDrawItAndTakeTheirOwnStep) {
    SetMs8(kMsRunKind, 0x83);
    SetMs8(kMsAreaId, 0xA1);
    Plant32(0x022E8FF4, kModeStatePointerWord);
    struct Case {
        const fen::Routine *open, *leave;
        u32 step, leaveStep;
    } cases[] = {
        {&SubWindowOpenB_routine, &SubWindowLeaveB_routine, WinKindHOpen_routine.address,
         WinKindHCloseRedraw_routine.address},
        {&SubWindowOpenC_routine, &SubWindowLeaveC_routine, InfoWindowOpenDirect_routine.address,
         InfoWindowCloseDirect_routine.address},
        {&SubWindowOpenD_routine, &SubWindowLeaveD_routine, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ForgetCalls();
        // Of the card's maps, the cells as the fill leaves them (checked
        // below) and both maps marked for upload.
        const std::vector<std::pair<u32, u32>> card{
            {kCellsA, kCellsA + 0x800}, {kCellsB, kCellsB + 0x800}, {kMapA, kMapA + 0x20}, {kMapB, kMapB + 0x20}};
        fentest::MemoryWatch opened = WatchMemory();
        EXPECT_EQ(Call(*c.open, {}).r0, 1u);
        opened.ExpectChangesWithin(card, opened.AsLeftWithin({card[0], card[1]}) +
                                             std::vector{fentest::At8(kMapA + 1, 1), fentest::At8(kMapB + 1, 1)});
        // The parameters filled in the routine's frame, the card set up from
        // them and drawn, then the set's own step: set B's panel window from
        // a copy of its template (on the stack) with the kind-H value, set C's
        // information window for the run kind and area, stepped once.
        // The 20-byte record at the bottom of the opener's frame: two saved
        // registers and 24 bytes below the stack it was called with.
        const u32 frame = kStackTop - 8 - 24;
        std::vector<fentest::CallRow> want = {{kParamsFill, {frame}},
                                              {TeamCardGfxInit_routine.address, {kWindow + 0x80, frame, 0, 1}},
                                              {Ov10MapPairFill_routine.address, {kWindow + 0x80}}};
        if (c.step == InfoWindowOpenDirect_routine.address) {
            want.push_back({c.step, {0x83, 0xA1}});
            want.push_back({InfoWindowStepDirect_routine.address, {}});
        } else if (c.step) {
            // The copy at the bottom of the panel opener's frame (three saved
            // registers and the 16 bytes below the set's frame), holding the
            // template (the stack there is left as the call left it).
            const u32 copy = frame - 12 - 16;
            EXPECT_EQ(CallsTo(c.step).at(0).sp, copy);
            EXPECT_EQ(Bytes(copy, 16), Bytes(kTemplate, 16));
            want.push_back({c.step, {copy, 0x33}});
        }
        ExpectCallList(want);
        // The card's maps filled: the first with cell 0, the second with the
        // graphics' fill cell; both marked for upload.
        EXPECT_EQ(Bytes(kCellsA, 0x800), std::vector<u8>(0x800, 0));
        for (u32 at = 0; at < 0x800; at += 2) ASSERT_EQ(Peek16(kCellsB + at), kCardFill) << at;
        EXPECT_EQ(Peek8(kMapA + 1), 1u);
        EXPECT_EQ(Peek8(kMapB + 1), 1u);
        Fill(kCellsA, 0x800, 0xEE);
        Fill(kCellsB, 0x800, 0xEE);
        Put8(kMapA + 1, 0);
        Put8(kMapB + 1, 0);
        ForgetCalls();
        fentest::MemoryWatch left = WatchMemory();
        EXPECT_EQ(Call(*c.leave, {}).r0, 1u);
        left.ExpectChangesWithin(card, {}); // the maps as they were
        std::vector<fentest::CallRow> leave = {{TeamCardGfxRelease_routine.address, {kWindow + 0x80}}};
        if (c.leaveStep == WinKindHCloseRedraw_routine.address) leave.push_back({c.leaveStep, {kTextPanelWindow}});
        if (c.leaveStep == InfoWindowCloseDirect_routine.address) leave.push_back({c.leaveStep, {}});
        ExpectCallList(leave);
    }
    EXPECT_TRUE(LiveBlocks().empty()) << "set B's text panel given back";
}

TEST_F(WindowSetsTest, TheFrameRoutinesRedrawOnTheirFirstFrameOnly) {
    constexpr u32 kPanelText = 0x4D2;
    Plant32(0x022E8FC8, kPanelText);
    ov29services::texts[kPanelText] = "Floor 3";
    Call(TextPanelOpen_routine, {});
    // Each frame's calls with their arguments; the panel's text is drawn at
    // (0, 0) of its window from the scratch buffer the text was fetched into:
    // the ring's fourth, its next one here (only set B's frame fetches).
    Put16(ov29services::kTextRing + 4, 3);
    const u32 kText = ov29services::kTextScratch + 3 * ov29services::kTextSlotBytes, kCard = kWindow + 0x80;
    struct Case {
        const fen::Routine* frame;
        std::vector<fentest::CallRow> calls;
        std::vector<std::string> drawn;
    } cases[] = {
        {&SubWindowFrameA_routine,
         {{MsgLogRefreshLaunch_routine.address, {}}, {kLogRefill, {7}}, {Ov10MapPairFill_routine.address, {kCard}}},
         {}},
        {&SubWindowFrameB_routine,
         {{TextDrawString_routine.address, {kTextPanelWindow, 0, 0, kText}},
          {Ov10MapPairFill_routine.address, {kCard}}},
         {"Floor 3"}},
        {&SubWindowFrameC_routine, {{Ov10MapPairFill_routine.address, {kCard}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame->address);
        ForgetCalls();
        drawn.clear();
        Put8(kSet + kRsFirstFrame, 0x81); // any set byte is the first frame
        // Sets B and C answer 0 on every frame; set A answers nothing.
        const bool answers = c.frame != &SubWindowFrameA_routine;
        const u32 first = Call(*c.frame, {kSet}).r0;
        if (answers) {
            EXPECT_EQ(first, 0u);
        }
        ExpectCallList(c.calls);
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(Peek8(kSet + kRsFirstFrame), 0u);
        ForgetCalls();
        const u32 later = CallChanging(*c.frame, {kSet}, {});
        if (answers) {
            EXPECT_EQ(later, 0u);
        }
        EXPECT_TRUE(Order().empty()) << "nothing on a later frame";
    }
    Put8(kSet + kRsFirstFrame, 0xC8);
    EXPECT_EQ(CallChanging(FirstFrameByte_routine, {kSet + kRsFirstFrame}, {}), 0xC8u);
}

TEST_F(WindowSetsTest, TheTextPanelIsMadeOnceAndGivenBack) {
    EXPECT_EQ(CallChanging(TextPanelClose_routine, {}, {}), 0u) << "none yet";
    fentest::MemoryWatch open = WatchMemory();
    EXPECT_EQ(Call(TextPanelOpen_routine, {}).r0, 1u);
    const u32 p = Panel();
    const auto live = LiveBlocks();
    // The panel zeroed but for its window byte, its parameter block (as its
    // set-up left it) and last word; the window's slot and its own blocks.
    std::vector<std::pair<u32, u32>> window = WindowOwn();
    for (const auto& b : live)
        if (b.address != p) window.push_back({b.address, b.address + b.size});
    std::vector<std::pair<u32, u32>> own = window;
    own.push_back({p + 4, p + 80});
    ov29services::ExpectChangesWithHeap(
        open,
        open.AsLeftWithin(own) +
            std::vector<fentest::ChangedBytes>{fentest::At32(kPanelPointer, p), fentest::At8(p, kTextPanelWindow),
                                               fentest::ZerosAt(p + 1, 3), fentest::At32(p + 80, 0x10000)},
        true);
    EXPECT_EQ(std::count(live.begin(), live.end(), ov29services::Block{p, 84, 8}), 1);
    EXPECT_EQ(live.size(), 3u) << "the panel, and the window's content and object";
    EXPECT_EQ(Peek8(p), kTextPanelWindow);
    EXPECT_EQ(Bytes(p + 1, 3), std::vector<u8>(3, 0));
    EXPECT_EQ(Peek32(p + 80), 0x10000u);
    // The window made from a copy of the template, of kind H with the value.
    const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * kTextPanelWindow;
    EXPECT_NE(CallsTo(WinKindHOpen_routine.address).at(0).r0, kTemplate) << "a copy on the stack";
    EXPECT_EQ(Bytes(slot + windows::kTplX, 6), (std::vector<u8>{2, 20, 10, 2, 1, 0xFF}));
    EXPECT_EQ(Peek32(slot + windows::kSlotRoutine), kPanelHandler);
    EXPECT_EQ(Peek32(WindowObject(kTextPanelWindow) + 4), 0x33u) << "the kind-H value";

    Put8(p + 40, 0x77);
    EXPECT_EQ(CallChanging(TextPanelOpen_routine, {}, {}), 0u);
    EXPECT_EQ(Panel(), p);
    EXPECT_EQ(Peek8(p + 40), 0x77u) << "the panel untouched";
    EXPECT_EQ(CallsTo(WinKindHOpen_routine.address).size(), 1u);

    std::vector<u8> atRelease;
    ov29services::onRelease = [&](u32 pointer) { atRelease = Bytes(pointer, 1); };
    fentest::MemoryWatch close = WatchMemory();
    EXPECT_EQ(Call(TextPanelClose_routine, {}).r0, 1u);
    ov29services::onRelease = nullptr;
    ov29services::ExpectChangesWithHeap(
        close,
        close.AsLeftWithin(window) +
            std::vector<fentest::ChangedBytes>{fentest::At8(p, 0xFE), fentest::At32(kPanelPointer, 0)},
        true);
    EXPECT_EQ(CallsTo(WinKindHCloseRedraw_routine.address).at(0).r0, kTextPanelWindow);
    EXPECT_EQ(atRelease, std::vector<u8>{0xFE}) << "the window byte marked closed";
    EXPECT_TRUE(WindowClosed(kTextPanelWindow));
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Panel(), 0u);
}

TEST_F(WindowSetsTest, TheRomsTextIsDrawnIntoTheWindowGivenAndTheWindowRewound) {
    Plant32(0x022E8E90, 0x123);
    ov29services::texts[0x123] = "Notice";
    const u32 slot9 = ov29services::kWindowSlots + windows::kSlotSize * 9;
    Plant32(slot9 + windows::kSlotContent, 0x02256000);
    Plant32(slot9 + windows::kSlotVram, 0x06004000);
    Plant32(slot9 + windows::kSlotContentSize, 0x280);
    fentest::MemoryWatch watch = WatchMemory();
    Call(DrawTextIdInWindow_routine, {9});
    // The text's scratch and the slot's rewind (checked below) alone.
    ov29services::ExpectChangesWithHeap(watch, watch.AsLeftWithin(ov29services::TextScratchRanges()), true);
    EXPECT_EQ(drawn, std::vector<std::string>{"Notice"});
    const auto draw = CallsTo(TextDrawString_routine.address);
    EXPECT_EQ(std::vector<u32>({draw[0].r0, draw[0].r1, draw[0].r2}), std::vector<u32>({9, 0, 0}));
    // Slot 9 rewound: its source at the content, its target at its VRAM, the whole size pending.
    const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * 9;
    EXPECT_EQ(Peek32(slot + windows::kSlotSource), Peek32(slot + windows::kSlotContent));
    EXPECT_EQ(Peek32(slot + windows::kSlotDest), Peek32(slot + windows::kSlotVram));
    EXPECT_EQ(Peek32(slot + windows::kSlotPending), Peek32(slot + windows::kSlotContentSize));
}

// The text panel's redraw: only when its byte asks for it, the panel's text
// drawn into its window and the window rewound.
TEST_F(WindowSetsTest, TheTextPanelRedrawsOnceWhenAsked) {
    constexpr u32 kPanelText = 0x4D2, kFlag = kSet + 0x40;
    Plant32(0x022E8FC8, kPanelText);
    ov29services::texts[kPanelText] = "Floor 3";
    // Slot 0 held by another window: the panel's window is 1, told from the
    // draw's 0 arguments.
    constexpr u32 kWindow = 1;
    Put8(ov29services::kWindowSlots + windows::kSlotState, windows::kSlotStateHidden);
    Call(TextPanelOpen_routine, {});
    ForgetCalls();
    drawn.clear();
    Put8(kFlag, 0);
    CallChanging(TextPanelRedraw_routine, {kFlag}, {});
    EXPECT_TRUE(drawn.empty());
    Put8(kFlag, 0x80);
    // The slot's text position left past its content, so that its rewind shows.
    const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * kWindow;
    Plant32(slot + windows::kSlotSource, Peek32(slot + windows::kSlotContent) + 0x40);
    fentest::MemoryWatch watch = WatchMemory();
    Call(TextPanelRedraw_routine, {kFlag});
    // The request taken; the text's scratch and the slot's rewind.
    ov29services::ExpectChangesWithHeap(watch,
                                        watch.AsLeftWithin(ov29services::TextScratchRanges()) +
                                            std::vector<fentest::ChangedBytes>{fentest::At8(kFlag, 0)},
                                        true);
    EXPECT_EQ(drawn, std::vector<std::string>{"Floor 3"});
    const auto draw = CallsTo(TextDrawString_routine.address);
    ASSERT_EQ(draw.size(), 1u);
    EXPECT_EQ(std::vector<u32>({draw[0].r0, draw[0].r1, draw[0].r2}), std::vector<u32>({kWindow, 0, 0}));
    EXPECT_EQ(Peek32(slot + windows::kSlotSource), Peek32(slot + windows::kSlotContent)) << "rewound";
}

// Set C's hooks: the information window opened for the run kind and area and
// stepped once, and closed; both answer 1.
TEST_F(WindowSetsTest, SetCHooksOpenAndCloseTheInformationWindow) {
    SetMs8(kMsRunKind, 0x83);
    SetMs8(kMsAreaId, 0xA1);
    Plant32(0x022E8FF4, kModeStatePointerWord);
    EXPECT_EQ(CallChanging(SubWindowCEnterHook_routine, {}, {}), 1u);
    EXPECT_EQ(Order(),
              (std::vector<u32>{InfoWindowOpenDirect_routine.address, InfoWindowStepDirect_routine.address}));
    const auto open = CallsTo(InfoWindowOpenDirect_routine.address);
    EXPECT_EQ(std::vector<u32>({open[0].r0, open[0].r1}), std::vector<u32>({0x83, 0xA1}));
    ForgetCalls();
    EXPECT_EQ(CallChanging(SubWindowCLeaveHook_routine, {}, {}), 1u);
    EXPECT_EQ(Order(), std::vector<u32>{InfoWindowCloseDirect_routine.address});
}

} // namespace
} // namespace panels_windows_test
