// The member panel: the step chain frame by frame on a real cursor-id record
// (entry, shown with the 30-frame refresh, stop in each state, exit), the
// refresh of its windows, and the two draw routines checked by the rows they
// hand to the text routines (formatting and drawing doubled: no font here).
#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "game/declarations/ov11.h"
#include "game/main/dialogs/tests/dialog_fixture.h"

namespace member_panel_test {
namespace {

using namespace dialogtest;

constexpr u32 kCell = 0x02100000, kRoster = 0x02110000, kRosterCell = 0x02100010, kSteps = 0x02100100,
              kFinished = 0x02300000, kTexts = 0x02310000, kPictures = 0x02100200;
// Window ids are signed bytes; these have the top bit set, as the creators hand them back.
constexpr u32 kPictureId = 0xFFFFFF94, kHeaderId = 0xFFFFFF95, kSummaryId = 0xFFFFFF96;

u32 pollBusy = 0;                         // TaskObjPoll answers non-zero this many times
std::vector<std::string> drawn;           // "x,y:text" of TextDrawString, "x,y#id" of TextDrawId
std::map<u32, std::array<u32, 3>> params; // text id -> B0, B1, C0 of its last formatting

class MemberPanelTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        pollBusy = 0;
        drawn.clear();
        for (u32 pool :
             {0x0203C870u, 0x0203C8DCu, 0x0203C90Cu, 0x0203C93Cu, 0x0203C980u, 0x0203C99Cu, 0x0203C9C0u, 0x0203C9E0u,
              0x0203CA38u, 0x0203CA68u, 0x0203CA8Cu, 0x0203CAC8u, 0x0203CAECu, 0x0203CB54u, 0x0203CB80u, 0x0203CC5Cu,
              0x0203CC80u, 0x0203CCACu, 0x0203CCD0u, 0x0203CE04u, 0x0203CF8Cu, 0x0203D400u})
            Plant32(pool, kCell);
        Plant32(kCell, 0);
        for (u32 pool : {0x0203CE00u, 0x0203CF90u, 0x0203D404u}) Plant32(pool, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Plant32(0x0203CA3C, kSteps);
        const fen::Routine* steps[10] = {&MemberPanelStep0_routine, &MemberPanelStep1_routine,
                                         &MemberPanelStep2_routine, &MemberPanelStep3_routine,
                                         &MemberPanelStep4_routine, &MemberPanelStep5_routine,
                                         &MemberPanelStep6_routine, &MemberPanelStep7_routine,
                                         &MemberPanelStep8_routine, &MemberPanelStep9_routine};
        for (u32 i = 0; i < 10; i++) Plant32(kSteps + 4 * i, steps[i]->address);
        Plant32(kSteps + 40, kFinished);
        Spy(kFinished);
        Plant32(0x0203CE08, 0x02240000);
        Plant32(0x0203CE0C, MemberPanelDrawLine_routine.address);
        Plant32(0x0203CE10, 0x02240010);
        Plant32(0x0203CE14, MemberPanelDrawSummary_routine.address);
        Plant32(0x0203CE18, kPictures);
        Stub(TaskObjPoll_routine, [](u32*) { return pollBusy ? (pollBusy--, 1u) : 0u; });
        for (const fen::Routine* rt :
             {&SceneTaskStart1_routine, &Ov11PanelHook_routine, &TaskObjStartByKind_routine, &WinKindGUpdate_routine,
              &WinKindHSetB_routine, &WinKindGSet_routine, &WinKindGClose_routine, &WinKindHSetA_routine,
              &WinKindHClose_routine, &Rec16Init_routine, &Rec16InitId_routine, &Rec16SetEntry_routine,
              &Rec16SetFromTable_routine, &Rec16SetByte2_routine})
            Stub(*rt);
        Answer(WinKindGCreate_routine, kPictureId);
        Stub(WinKindHOpen_routine, [](u32* r) { return r[0] == 0x02240000 ? kHeaderId : kSummaryId; });
        for (u32 n = 0; n < 8; n++) Put16(kRoster + 68 * n + 4, 300 + n);
    }
    u32 Rec() { return Peek32(kCell); }
    u32 State() { return Peek32(Rec() + 12); }
    // The state word stored whole: the states are small, so a halfword store would leave the same bytes.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        const u32 state = Rec() + 12;
        watch.ExpectFieldWidths([state](u32 a) -> u32 { return a >= state && a < state + 4 ? 4 : 0; });
    }
    // Frames of the dispatcher, each seen storing the state whole; the states after each, repeats folded.
    std::vector<u32> Frames(u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) {
            CallSeeingWidths(MemberPanelFrame_routine, {});
            if (out.empty() || out.back() != State()) out.push_back(State());
        }
        return out;
    }
};

TEST_F(MemberPanelTest, StepsFromEntryToExit) {
    CallChanging(MemberPanelFrame_routine, {}, {});
    EXPECT_TRUE(CallOrder().empty()) << "no record, no step";
    Run(CursorIdRecOpen_routine, {5});
    const u32 rec = Rec(), state = rec + 12;
    pollBusy = 2; // the entry transition is waited for
    CallChanging(MemberPanelFrame_routine, {}, {});
    CallChanging(MemberPanelFrame_routine, {}, {});
    CallChanging(MemberPanelFrame_routine, {}, {At32(state, 1)});
    ExpectCallsTo(SceneTaskStart1_routine, {{}});
    CallChanging(MemberPanelFrame_routine, {}, {At32(state, 2)});
    // The windows from the id, then the hook; the two kind-H windows each with its template and drawer.
    ClearCalls();
    CallChanging(
        MemberPanelFrame_routine, {},
        {At8(rec, kPictureId), At8(rec + 1, kHeaderId), At8(rec + 2, kSummaryId), At16(rec + 6, 5), At32(state, 3)});
    ExpectCallsTo(WinKindHOpen_routine, {{0x02240000, MemberPanelDrawLine_routine.address},
                                         {0x02240010, MemberPanelDrawSummary_routine.address}});
    EXPECT_EQ(Count(Ov11PanelHook_routine), 1u);
    CallChanging(MemberPanelFrame_routine, {}, {At32(state, 4)});
    // Shown: the same id never refreshes; a new one after the counter passes 29.
    ClearCalls();
    Put16(rec + 8, 0xA5FF); // the carry into the high byte
    CallChanging(MemberPanelFrame_routine, {}, {At16(rec + 8, 0xA600)});
    Put16(rec + 8, 0);
    Frames(40);
    EXPECT_EQ(Count(WinKindGUpdate_routine), 0u);
    // A new id past a byte whose low byte is the shown one's: member 0x106, a copy of member 6.
    PlantBytes(kRoster + 68 * 0x106, Bytes(kRoster + 68 * 6, 68));
    Put16(rec + 6, 6), Put16(rec + 4, 0x106);
    CallChanging(MemberPanelFrame_routine, {}, {At16(rec + 8, 0), At16(rec + 6, 0x106)});
    EXPECT_EQ(Count(WinKindGUpdate_routine), 1u) << "the counter ran on past 29";
    Put16(rec + 4, 7);
    Frames(28);
    CallChanging(MemberPanelFrame_routine, {}, {At16(rec + 8, 29)});
    EXPECT_EQ(Count(WinKindGUpdate_routine), 1u);
    CallChanging(MemberPanelFrame_routine, {}, {At16(rec + 8, 0), At16(rec + 6, 7)});
    EXPECT_EQ(Count(WinKindGUpdate_routine), 2u) << "30 frames after the last refresh";
    Call(CursorIdRecResetCount_routine, {});
    Put16(rec + 4, 2);
    Frames(29);
    EXPECT_EQ(Count(WinKindGUpdate_routine), 2u) << "the list's reset restarts the count";
    // The counter is unsigned: one past 0x7FFF has passed 29 too.
    Put16(rec + 8, 0x8000);
    CallChanging(MemberPanelFrame_routine, {}, {At16(rec + 8, 0), At16(rec + 6, 2)});
    EXPECT_EQ(Count(WinKindGUpdate_routine), 3u);
    // Ids compare as signed halfwords: a top-bit id equal to the one shown is never refreshed.
    Put16(rec + 4, 0x8009), Put16(rec + 6, 0x8009);
    Frames(40);
    EXPECT_EQ(Count(WinKindGUpdate_routine), 3u);
    // Stop: exit transition, the windows closed, finished.
    Call(CursorIdRecStop_routine, {});
    EXPECT_EQ(State(), 5u);
    ClearCalls();
    CallChanging(MemberPanelFrame_routine, {}, {At32(state, 6)});
    ExpectCallsTo(SceneTaskStart1_routine, {{}});
    CallChanging(MemberPanelFrame_routine, {}, {{rec, {0xFE, 0xFE, 0xFE}}, At32(state, 10)});
    ExpectCallList({{TaskObjPoll_routine.address, {}},
                    {SceneTaskStart1_routine.address, {}},
                    {TaskObjPoll_routine.address, {}},
                    {WinKindGSet_routine.address, {kPictureId}},
                    {WinKindGClose_routine.address, {kPictureId}},
                    {WinKindHSetA_routine.address, {kSummaryId}},
                    {WinKindHClose_routine.address, {kSummaryId}},
                    {WinKindHSetA_routine.address, {kHeaderId}},
                    {WinKindHClose_routine.address, {kHeaderId}}});
    // A window byte of 0xFE is no window: only the one made is closed.
    const u32 ids[3] = {kPictureId, kHeaderId, kSummaryId};
    for (u32 made = 0; made < 3; made++) {
        SCOPED_TRACE(made);
        ClearCalls();
        Plant32(state, 6);
        for (u32 s = 0; s < 3; s++) Put8(rec + s, s == made ? ids[s] : 0xFE);
        CallChanging(MemberPanelFrame_routine, {}, {At8(rec + made, 0xFE), At32(state, 10)});
        const fen::Routine& set = made == 0 ? WinKindGSet_routine : WinKindHSetA_routine;
        const fen::Routine& close = made == 0 ? WinKindGClose_routine : WinKindHClose_routine;
        ExpectCallList({{TaskObjPoll_routine.address, {}}, {set.address, {ids[made]}}, {close.address, {ids[made]}}});
    }
    CallChanging(MemberPanelFrame_routine, {}, {});
    EXPECT_EQ(callLog.Count(kFinished), 1u) << "state 10 runs the table's own word";
}

TEST_F(MemberPanelTest, StopBeforeTheWindowsAndTheOtherEnds) {
    for (u32 stopAt = 0; stopAt <= 3; stopAt++) {
        ClearCalls();
        Plant32(kCell, 0);
        Run(CursorIdRecOpen_routine, {5});
        Frames(stopAt);
        Call(CursorIdRecStop_routine, {});
        if (stopAt < 3) {
            // States 0 to 2 end through 7 in one frame, the windows never made.
            CallChanging(MemberPanelFrame_routine, {}, {At32(Rec() + 12, 10)});
            Plant32(Rec() + 12, 7);
        }
        // States 0 to 2 end through 7 (one frame), 3 goes on through the exit.
        const std::vector<u32> expected = stopAt < 3 ? std::vector<u32>{10} : std::vector<u32>{4, 5, 6, 10};
        EXPECT_EQ(Frames(stopAt < 3 ? 2 : 4), expected) << stopAt;
        EXPECT_EQ(Count(WinKindGCreate_routine), stopAt == 3 ? 1u : 0u) << stopAt;
    }
    // The other end: the kind-0 task, then finished.
    ClearCalls();
    Plant32(Rec() + 12, 8);
    CallChanging(MemberPanelFrame_routine, {}, {At32(Rec() + 12, 9)});
    CallChanging(MemberPanelFrame_routine, {}, {At32(Rec() + 12, 10)});
    ExpectCallList({{TaskObjPoll_routine.address, {}},
                    {TaskObjStartByKind_routine.address, {0}},
                    {TaskObjPoll_routine.address, {}}});
    // Clearing the index: both -1.
    Put16(Rec() + 4, 3), Put16(Rec() + 6, 4);
    fentest::MemoryWatch watch = WatchMemory();
    Call(MemberPanelClearIndex_routine, {});
    watch.ExpectStores({{Rec() + 6, 2, 0xFFFF}, {Rec() + 4, 2, 0xFFFF}});
}

TEST_F(MemberPanelTest, RefreshCreatesOnlyMissingWindows) {
    Run(CursorIdRecOpen_routine, {1});
    Put8(Rec() + 1, 33);
    Put16(kRoster + 68 * 3 + 4, 0x812F); // a kind id with its top bit set
    ClearCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(MemberPanelRefresh_routine, {0xFFFF0003}); // the index is a halfword
    // The shown index and the two new windows' ids; the descriptor is on the stack.
    watch.ExpectChanges(
        {fentest::At16(Rec() + 6, 3), fentest::At8(Rec(), kPictureId), fentest::At8(Rec() + 2, kSummaryId)});
    const auto init = Calls(Rec16Init_routine);
    ASSERT_EQ(init.size(), 1u);
    const u32 descriptor = init[0].r0;
    EXPECT_GE(descriptor, init[0].sp) << "the descriptor is in the refresh's own frame";
    EXPECT_LT(descriptor, GameTest::kStackTop);
    ExpectCallList({{WinKindGCreate_routine.address, {1, 3, 0}},
                    {WinKindHOpen_routine.address, {0x02240010, MemberPanelDrawSummary_routine.address}},
                    {Rec16Init_routine.address, {descriptor}},
                    {Rec16InitId_routine.address, {descriptor, 0xFFFF812F}}, // record 3's kind, signed
                    {Rec16SetEntry_routine.address, {descriptor, 2}},
                    {Rec16SetFromTable_routine.address, {descriptor, kPictures}},
                    {Rec16SetByte2_routine.address, {descriptor, 0}},
                    {WinKindGUpdate_routine.address, {kPictureId, descriptor}},
                    {WinKindHSetB_routine.address, {33}},
                    {WinKindHSetB_routine.address, {kSummaryId}}});
    // With all three windows open: nothing created, the index stored and the three windows updated,
    // the picture from record 4's kind.
    Put16(kRoster + 68 * 4 + 4, 0x0123);
    ClearCalls();
    fentest::MemoryWatch again = WatchMemory();
    Call(MemberPanelRefresh_routine, {4});
    again.ExpectChanges({fentest::At16(Rec() + 6, 4)});
    const u32 second = Calls(Rec16Init_routine).at(0).r0;
    EXPECT_EQ(second, descriptor) << "the same frame slot at the same depth";
    ExpectCallList({{Rec16Init_routine.address, {second}},
                    {Rec16InitId_routine.address, {second, 0x0123}},
                    {Rec16SetEntry_routine.address, {second, 2}},
                    {Rec16SetFromTable_routine.address, {second, kPictures}},
                    {Rec16SetByte2_routine.address, {second, 0}},
                    {WinKindGUpdate_routine.address, {kPictureId, second}},
                    {WinKindHSetB_routine.address, {33}},
                    {WinKindHSetB_routine.address, {kSummaryId}}});
}

class MemberPanelDrawTest : public MemberPanelTest {
protected:
    void SetUp() override {
        MemberPanelTest::SetUp();
        Run(CursorIdRecOpen_routine, {1});
        Put16(Rec() + 6, 2);
        PlantString(kRoster + 68 * 2 + 58, "Nameabcdefgh"); // longer than the 10-byte field
        // Drawing records what it is handed; the text formatter writes what it was asked.
        Stub(WindowFillZeroVeneer_routine);
        Stub(WindowRewind_routine);
        Stub(TextDrawString_routine, [](u32* r) {
            drawn.push_back(std::to_string(r[1]) + "," + std::to_string(r[2]) + ":" + GuestString(r[3]));
        });
        Stub(TextDrawId_routine, [](u32* r) {
            drawn.push_back(std::to_string(r[1]) + "," + std::to_string(r[2]) + "#" + std::to_string(r[3]));
        });
        Stub(TextByIdToScratch_routine, [](u32* r) { return kTexts + r[0]; });
        Stub(TextTagFormat_routine, [](u32* r) {
            const u32 p = fen::StackArg(0);
            params[r[2] - kTexts] = {fen::Ld32(p + 36), fen::Ld32(p + 40), fen::Ld32(p + 56)};
            const std::string s = "T" + std::to_string(r[2] - kTexts) + " " + std::to_string(fen::Ld32(p + 36));
            for (u32 i = 0; i <= s.size(); i++) fen::St8(r[0] + i, i < s.size() ? s[i] : 0);
        });
        Stub(TextFormatById_routine, [](u32* r) {
            const u32 p = fen::StackArg(0);
            const std::string s = "F" + std::to_string(r[2]) + " " + std::to_string(fen::Ld32(p + 16));
            for (u32 i = 0; i <= s.size(); i++) fen::St8(r[0] + i, i < s.size() ? s[i] : 0);
        });
    }
};

TEST_F(MemberPanelDrawTest, HeaderLine) {
    PlantString(0x02104000, "%c%s");
    PlantString(0x02104010, "%s|%s");
    Plant32(0x0203CF9C, 0x02104000);
    Plant32(0x0203CFA0, 0x02104010);
    Plant32(0x0203CF94, kTexts + 7);
    Plant32(0x0203CF98, 0x8101); // the value line's flags word
    Stub(KindDefHalf4_routine, [](u32* r) { return r[0] + 1000; });
    Stub(KindNameSpecial_routine, [](u32* r) { fen::St8(r[0], 'Q'), fen::St8(r[0] + 1, 0); });
    Stub(TextShortCodeByCode_routine, [](u32* r) {
        const std::string s = std::to_string(r[1]);
        for (u32 i = 0; i <= s.size(); i++) fen::St8(r[0] + i, i < s.size() ? s[i] : 0);
    });
    static u32 slot, team, join;
    Stub(RosterSlotContains_routine, [](u32*) { return slot; });
    Stub(RosterMemberIsSelected_routine, [](u32*) { return team; });
    Stub(RosterMemberCanJoin_routine, [](u32*) { return join; });
    struct Case {
        u32 slot, team, join;
        char colour;
    };
    const Case cases[] = {{1, 1, 0, 'Y'}, {1, 0, 1, 'F'}, {0, 1, 1, 'D'}, {0, 1, 0, 'W'}};
    for (const Case& c : cases) {
        slot = c.slot, team = c.team, join = c.join;
        drawn.clear();
        ClearCalls();
        CallChanging(MemberPanelDrawLine_routine, {kHeaderId}, {}); // its texts are formatted on its stack
        // In a slot the member is asked whether it is selected, else whether it can join: by its index.
        const std::vector<fentest::ArgList> asked = {{2}}, none;
        ExpectCallsTo(RosterMemberIsSelected_routine, c.slot ? asked : none);
        ExpectCallsTo(RosterMemberCanJoin_routine, c.slot ? none : asked);
        EXPECT_EQ(drawn, (std::vector<std::string>{"32,0:T7 1302", std::string("76,0:") + c.colour + "Nameabcdef|KQ",
                                                   "208,0:" + std::to_string(0x10000 + 302)}))
            << c.colour;
    }
    ASSERT_FALSE(Calls(WindowRewind_routine).empty());
    EXPECT_EQ(Calls(WindowRewind_routine).back().r0, kHeaderId);
    // A kind id with its top bit set reaches every kind lookup sign-extended.
    Put16(kRoster + 68 * 2 + 4, 0x812E);
    slot = 1, team = 1, join = 0;
    drawn.clear();
    ClearCalls();
    CallChanging(MemberPanelDrawLine_routine, {kHeaderId}, {});
    EXPECT_EQ(drawn, (std::vector<std::string>{"32,0:T7 " + std::to_string(0xFFFF812Eu + 1000), "76,0:YNameabcdef|KQ",
                                               "208,0:" + std::to_string(0xFFFF812Eu)}));
    ExpectCallsTo(KindDefHalf4_routine, {{0xFFFF812E}});
    EXPECT_EQ(Calls(KindNameSpecial_routine).at(0).r1, 0xFFFF812Eu);
    // Each call whole: the window cleared, drawn at x 32, 76 and 208 from one buffer of the line's own
    // frame, then handed over; the value formatted into that buffer with its size, string and flags;
    // the member asked about by its index (2).
    const auto value = Calls(TextTagFormat_routine).at(0);
    const u32 buffer = value.r0;
    EXPECT_TRUE(buffer >= value.sp && buffer + 256 <= value.sp + 472) << "the line's buffer";
    EXPECT_TRUE(value.stack[0] >= value.sp && value.stack[0] + 80 <= buffer) << "the block before the buffer";
    ExpectCallsTo(TextTagFormat_routine, {{buffer, 256, kTexts + 7, 0x8101, value.stack[0]}});
    ExpectCallsTo(WindowFillZeroVeneer_routine, {{kHeaderId}});
    ExpectCallsTo(TextDrawString_routine,
                  {{kHeaderId, 32, 0, buffer}, {kHeaderId, 76, 0, buffer}, {kHeaderId, 208, 0, buffer}});
    ExpectCallsTo(WindowRewind_routine, {{kHeaderId}});
    ExpectCallsTo(RosterSlotContains_routine, {{2}});
    ExpectCallsTo(RosterMemberIsSelected_routine, {{2}});
    ExpectCallsTo(RosterMemberCanJoin_routine, {});
    ExpectCallsTo(TextShortCodeByCode_routine, {{buffer, 0xFFFF812E | 0x10000}});
    drawn.clear();
    ClearCalls();
    CallChanging(MemberPanelDrawLine_routine, {0xFFFFFFFE}, {});
    CallChanging(MemberPanelDrawSummary_routine, {0xFFFFFFFE}, {});
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(Count(WindowFillZeroVeneer_routine), 0u);
}

TEST_F(MemberPanelDrawTest, SummaryRows) {
    static constexpr u32 kSum36 = 0x80010024, kSum40 = 0x00020028, kSum44 = 0x0003002C;
    const auto text = [](u32 id, u32 v) { return "T" + std::to_string(id) + " " + std::to_string(v); };
    // The text ids are whole literal words, past 16 bits.
    for (u32 pool = 0x0203D408; pool <= 0x0203D434; pool += 4) Plant32(pool, 0x10400 + (pool - 0x0203D408) / 4);
    static u32 bonus52, bonus54, second, rank;
    static s32 value62;
    Put16(kRoster + 68 * 2 + 4, 0x812E); // the member's kind id, top bit set
    Stub(RosterMemberSummary_routine, [](u32* r) {
        for (u32 i = 0; i < 120; i++) fen::St8(r[0] + i, 0);
        fen::St16(r[0], 0x812D); // a kind id with its top bit set
        // Words past 16 bits (one with the sign bit), two of the u8 values past 0x7F.
        fen::St32(r[0] + 36, kSum36), fen::St32(r[0] + 40, kSum40), fen::St32(r[0] + 44, kSum44);
        fen::St8(r[0] + 52, 0xB4), fen::St8(r[0] + 53, 53), fen::St8(r[0] + 54, 0xB6), fen::St8(r[0] + 55, 55);
        fen::St8(r[0] + 57, bonus52), fen::St8(r[0] + 59, bonus54), fen::St8(r[0] + 60, 1);
        fen::St16(r[0] + 62, static_cast<u32>(value62));
    });
    Stub(KindDefByte20At_routine, [](u32* r) { return r[1] == 0 ? 3u : second; });
    Stub(RosterForwardConstFirst_routine, [](u32* r) { return 0x02200000 + r[0]; });
    Stub(IdRowNextAbove_routine, [](u32*) { return rank; });
    struct Case {
        u32 bonus52, bonus54, second, rank;
        s32 value62;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0, 0, 0, 0, -25, {"4,4#66560", "56,4#" + std::to_string(0x35CB + 3), "4,40:" + text(66564, 0xB4)}},
        {2,
         5,
         4,
         9,
         990,
         {"104,4#" + std::to_string(0x35CB + 4), "4,40:" + text(66565, 0xB4 + 2), "4,40:" + text(2432, 0xB6 + 5)}},
        {0, 0, 0, 0, 125, {"4,64:T66569 125"}},
    };
    for (const Case& c : cases) {
        bonus52 = c.bonus52, bonus54 = c.bonus54, second = c.second, rank = c.rank, value62 = c.value62;
        drawn.clear();
        ClearCalls();
        CallChanging(MemberPanelDrawSummary_routine, {kSummaryId}, {});
        ExpectCallsTo(KindDefByte20At_routine, {{0xFFFF812D, 0}, {0xFFFF812D, 1}});
        // The next rank above the value (signed) for the member's own kind.
        ExpectCallsTo(IdRowNextAbove_routine, {{0xFFFF812E, static_cast<u32>(c.value62)}});
        for (const std::string& row : c.rows)
            EXPECT_NE(std::find(drawn.begin(), drawn.end(), row), drawn.end()) << row;
        const size_t types = std::count_if(drawn.begin(), drawn.end(), [](const std::string& s) {
            return s.rfind("56,4#", 0) == 0 || s.rfind("104,4#", 0) == 0;
        });
        EXPECT_EQ(types, c.second ? 2u : 1u);
        // Every id drawn, the second type's included, goes to the summary's window.
        for (const fentest::Call& d : Calls(TextDrawId_routine)) EXPECT_EQ(d.r0, kSummaryId) << c.second;
        // The rank text of a tenth of the value, held to 0..99 (text 66569 is drawn last by the rank row).
        EXPECT_EQ(params[66569][2], 0x02200000u + (c.value62 < 0 ? 0 : c.value62 >= 990 ? 99 : 12));
        ExpectCallsTo(RosterForwardConstFirst_routine, {{c.value62 < 0 ? 0u : c.value62 >= 990 ? 99u : 12u}});
        ASSERT_FALSE(drawn.empty());
        if (c.rank) {
            EXPECT_EQ(drawn.back(), "4,76:F66571 " + std::to_string(c.rank));
        } else {
            EXPECT_EQ(drawn.back().rfind("4,76:F66570 ", 0), 0u) << drawn.back();
        }
    }
    // Every row in order for the last case: the rows of y 16 to 52 with their values.
    EXPECT_EQ(std::vector<std::string>(drawn.begin() + 2, drawn.begin() + 10),
              (std::vector<std::string>{"4,16:" + text(66561, kSum44), "4,28:" + text(66562, kSum36),
                                        "4,40:" + text(66563, kSum36), "4,40:" + text(66564, 0xB4),
                                        "4,40:" + text(66565, 0xB6), "4,52:" + text(66566, 0xB6), "4,52:T66567 53",
                                        "4,52:T66569 56"}));
    EXPECT_EQ(params[66562][1], kSum40);
    // The last case's calls whole: the summary of member 2 into a record of the frame, every row
    // formatted into one 1024-byte buffer of the frame with no flags and the frame's block, every text
    // drawn into the summary's window, which is cleared first and handed over last.
    const auto summary = Calls(RosterMemberSummary_routine).at(0);
    EXPECT_TRUE(summary.r0 >= summary.sp && summary.r0 + 120 <= summary.sp + 1232);
    ExpectCallsTo(RosterMemberSummary_routine, {{summary.r0, 2}});
    const auto rows = Calls(TextTagFormat_routine);
    ASSERT_FALSE(rows.empty());
    const u32 buffer = rows[0].r0, block = rows[0].stack[0];
    EXPECT_TRUE(buffer >= rows[0].sp && buffer + 1024 <= rows[0].sp + 1232);
    EXPECT_TRUE(block >= rows[0].sp && block + 80 <= rows[0].sp + 1232);
    EXPECT_TRUE(block + 80 <= summary.r0 || summary.r0 + 120 <= block) << "the block and the record overlap";
    std::vector<fentest::ArgList> formats;
    for (const fentest::Call& c : rows) formats.push_back({buffer, 1024, c.r2, 0, block});
    ExpectCallsTo(TextTagFormat_routine, formats);
    // The rank row formatted by its id into the same buffer, with its size, no flags and the frame's block.
    ExpectCallsTo(TextFormatById_routine, {{buffer, 1024, 66570, 0, block}});
    // Each row's text looked up by its whole id (value 55's bonus text and the rank row's share one),
    // each drawn at its place.
    ExpectCallsTo(TextByIdToScratch_routine,
                  {{66561}, {66562}, {66563}, {66564}, {66565}, {66566}, {66567}, {66569}, {66569}});
    std::vector<fentest::ArgList> draws;
    for (u32 y : {16, 28, 40, 40, 40, 52, 52, 52, 64, 76}) draws.push_back({kSummaryId, 4, y, buffer});
    ExpectCallsTo(TextDrawString_routine, draws);
    ExpectCallsTo(WindowFillZeroVeneer_routine, {{kSummaryId}});
    ExpectCallsTo(WindowRewind_routine, {{kSummaryId}});
}

} // namespace
} // namespace member_panel_test
