// The member-offer dialog on its block in guest memory, behind its pool
// words: creation and release, the frame's phases and endings, and the
// per-state handling against hand-worked frame sequences; the set-state
// routine is a double that records the state it is given.
#include "game/overlays/ov11/task_objects/member_offer/member_offer_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace dialog_test {
namespace {
using namespace ov11test;
using namespace ov11offer;

constexpr u32 kBlock = 0x021C0000, kRecordArg = 0x02170000;
// The text box's and menu's id bytes have their top bit set: the callees take them signed.
constexpr u32 kBox = 0x83, kBoxId = 0xFFFFFF83, kMenuId = 0x85, kMenuArg = 0xFFFFFF85;

class MemberOfferDialogTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        word_ = PlantPool(kReleaseBlockPool);
        Plant32(kUpdateBlockPool, word_);
        Plant32(word_, kBlock);
        Fill(kBlock, kBlockSize, 0);
        Ov11Double(MemberOfferDlgSetState_routine.address, [](u32* r) { fen::St32(kBlock + kState, r[0]); });
        for (u32 a : {TextBoxClose_routine.address, TextBoxStepA_routine.address, TextBoxStepC_routine.address,
                      SndVeneer17c50_routine.address, SndPlayFromIdTable_routine.address,
                      WindowEraseCells_routine.address, MenuBClose_routine.address, IdListMenuClose_routine.address,
                      IdListMenuFinish_routine.address, IdListMenuResumeIfOpen_routine.address,
                      DlgB252Close_routine.address, DlgD840Close_routine.address, ForwardTeamIndex_routine.address})
            Spy(a);
        Fake(StateBlockEntryAt_routine.address, [](u32* r) { return 0x02160000 + 68 * r[0]; });
    }
    // A running dialog in `state` with a text box and a menu open.
    // The rest of the block is poisoned: a store narrower than its word leaves
    // poison in the other half, a wider one spoils the byte beside it.
    void Running(u32 state) {
        Poison(kBlock, kBlockSize);
        Plant32(kBlock + kPhase, 1);
        Plant32(kBlock + kState, state);
        Plant32(kBlock + kResult, 0xA5A50000); // every frame stores its whole word
        Put8(kBlock + kTextBox, kBox);
        Put8(kBlock + kMenu, kMenuId);
        ForgetCalls();
    }
    // The block's words and bytes at their widths: a state goes from one small value to another, where a
    // halfword store leaves the same bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) {
            switch (a - kBlock) {
            case kOutcome:
            case kState:
            case kNext:
            case kListCountdown:
            case kLastChoice:
            case kPhase:
            case kCountdown:
            case kResult: return 4u;
            case kSoundFlag:
            case kTextBox:
            case kMenu: return 1u;
            default: return 0u;
            }
        });
    }
    u32 Update() { return CallSeeingWidths(MemberOfferDlgUpdate_routine, {}); }
    // Every state set since the calls were last forgotten, each (state).
    static void ExpectStates(const std::vector<u32>& states) {
        std::vector<ArgList> rows;
        for (u32 state : states) rows.push_back({state});
        ExpectCallsTo(MemberOfferDlgSetState_routine, rows);
    }
    u32 word_ = 0;
};

TEST_F(MemberOfferDialogTest, CreateInitialisesAndReleaseAnswersTheEntry) {
    Fake(MemAlloc_routine.address, [](u32*) { return kBlock; });
    // The init leaves both upper halves set, so only whole-word clears pass.
    Spy(ParamBlockInit_routine.address,
        [](u32* r) { fen::St32(r[0], 0x77777777), fen::St32(r[0] + 76, 0x77777777); });
    Spy(MemFree_routine.address);
    for (u32 existing : {0u, 1u}) {
        SCOPED_TRACE(existing);
        ForgetCalls();
        Plant32(word_, existing ? kBlock : 0);
        Fill(kBlock, kBlockSize, 0x5A);
        // The set-state double stores the state; the params' first and last words are cleared after their init.
        std::vector<ChangedBytes> rows = {
            At32(kBlock + kSource, 9),          At32(kBlock + kMode, 7),    At8(kBlock + kSoundFlag, 1),
            At32(kBlock + kRecord, kRecordArg), At32(kBlock + kOutcome, 0), At32(kBlock + kParamsLast, 0),
            At32(kBlock + kParams, 0),          At32(kBlock + kPhase, 0),   At8(kBlock + kTextBox, kNone),
            At8(kBlock + kMenu, kNone),         At32(kBlock + kResult, 0),  At32(kBlock + kState, 0)};
        if (!existing) rows.push_back(At32(word_, kBlock));
        EXPECT_EQ(CallChanging(MemberOfferDlgCreate_routine, {kRecordArg, 7, 0x101, 9}, rows), 1u);
        std::vector<CallRow> calls;
        if (!existing) calls.push_back({MemAlloc_routine.address, {kBlockSize, kBlockKind}});
        calls.push_back({ParamBlockInit_routine.address, {kBlock + kParams}});
        calls.push_back({MemberOfferDlgSetState_routine.address, {0}});
        ExpectCallList(calls);
    }
    for (u32 outcome : {0x02150044u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(outcome);
        Plant32(word_, kBlock);
        Plant32(kBlock + kOutcome, outcome);
        ForgetCalls();
        EXPECT_EQ(CallChanging(MemberOfferDlgRelease_routine, {}, {At32(word_, 0)}), outcome);
        ExpectCallList({{MemFree_routine.address, {kBlock}}});
    }
    ForgetCalls();
    EXPECT_EQ(CallChanging(MemberOfferDlgRelease_routine, {}, {}), 0u) << "no dialog";
    ExpectCallList({});
}

// Frame by frame: the phases, and how each ending winds the text box down.
TEST_F(MemberOfferDialogTest, PhasesAndEndings) {
    // The first frame only moves the phase on; a finished dialog answers its
    // result and changes nothing; an unknown phase answers 1.
    Poison(kBlock, kBlockSize);
    Running(0);
    Plant32(kBlock + kPhase, 0);
    {
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Update(), 1u);
        diff.ExpectChanges({At32(kBlock + kPhase, 1)});
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
    for (u32 phase : {3u, 4u, 0x80000000u}) {
        SCOPED_TRACE(phase);
        Running(0);
        Plant32(kBlock + kPhase, phase);
        Plant32(kBlock + kResult, 0x00018004); // the whole word comes back
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Update(), phase == 3 ? 0x00018004u : 1u);
        diff.ExpectUnchanged();
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }

    struct Case {
        u32 state, box;
        std::vector<u32> answers; // Update's answers frame by frame
        u32 result;
        std::vector<u32> boxCalls; // TextBoxStepA then TextBoxClose, in order
    };
    const u32 stepA = TextBoxStepA_routine.address, close = TextBoxClose_routine.address;
    const Case cases[] = {
        {8, kBox, {1, 1, 3}, 3, {stepA, close}},  // taken in
        {10, kBox, {1, 1, 4}, 4, {stepA, close}}, // declined
        {8, kNone, {1, 1, 3}, 3, {}},             // no text box: no text-box calls
        {9, kBox, {1, 3}, 3, {}},                 // the quiet ending: one frame earlier, no text box touched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " box " << c.box);
        Running(c.state);
        Put8(kBlock + kTextBox, c.box);
        std::vector<u32> answers;
        for (size_t i = 0; i < c.answers.size(); i++) answers.push_back(Update());
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(Peek32(kBlock + kResult), c.result);
        EXPECT_EQ(Peek32(kBlock + kPhase), 3u);
        std::vector<u32> boxCalls;
        for (const fentest::Call& call : fentest::callLog.calls)
            if (call.address == stepA || call.address == close) {
                boxCalls.push_back(call.address);
                EXPECT_EQ(call.r0, kBoxId);
            }
        EXPECT_EQ(boxCalls, c.boxCalls);
        if (c.box != kNone && c.state != 9) {
            EXPECT_EQ(Peek8(kBlock + kTextBox), kNone);
        }
    }
}

TEST_F(MemberOfferDialogTest, OfferMenu) {
    constexpr u32 kOldChoice = 0xA5B6C7EE; // both halves differ from every choice stored over it
    struct Case {
        u32 sound, choice;
        std::vector<u32> states;
        u32 last;
        bool closed, dismissSound;
    };
    const Case cases[] = {
        {1, 0, {}, 0, false, false},  {1, 1, {13}, kOldChoice, true, true}, {0, 3, {13}, 3, true, false},
        {1, 2, {23}, 2, true, false}, {1, 5, {}, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Running(3);
        Put8(kBlock + kSoundFlag, c.sound);
        Plant32(kBlock + kLastChoice, kOldChoice);
        Returns(MenuBSelectedItem_routine.address, c.choice);
        EXPECT_EQ(Update(), 1u);
        ExpectCallsTo(MenuBSelectedItem_routine, {{kMenuArg}}); // (menu)
        ExpectStates(c.states);
        EXPECT_EQ(Peek32(kBlock + kLastChoice), c.last);
        ExpectCallsTo(MenuBClose_routine, std::vector<ArgList>(c.closed ? 1 : 0, {kMenuArg}));
        ExpectCallsTo(SndVeneer17c50_routine, std::vector<ArgList>(c.dismissSound ? 1 : 0, {3}));
        if (c.states == std::vector<u32>{13}) {
            EXPECT_EQ(Peek32(kBlock + kCountdown), 10u);
            EXPECT_EQ(Peek8(kBlock + kTextBox), kNone);
            ExpectCallsTo(TextBoxClose_routine, {{kBoxId}});
        }
    }
}

// A countdown set to n lasts n + 1 frames: 10 for the second, 2 for the list's.
TEST_F(MemberOfferDialogTest, Countdowns) {
    struct Case {
        u32 state, field, start, frames, then;
    } cases[] = {{13, kCountdown, 10, 11, 14},
                 {7, kCountdown, 10, 11, 8},
                 {13, kCountdown, 0x80000000, 1, 14}, // already below 0 (signed): ends at once
                 {18, kListCountdown, 2, 3, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        Running(c.state);
        Plant32(kBlock + c.field, c.start);
        Plant32(kBlock + kNext, 20);
        u32 frames = 0;
        while (CallsTo(MemberOfferDlgSetState_routine.address).empty() && frames < 20) Update(), frames++;
        EXPECT_EQ(frames, c.frames);
        ExpectStates({c.then});
        ExpectCallsTo(IdListMenuClose_routine, std::vector<ArgList>(c.state == 18 ? 1 : 0, ArgList{}));
    }
    // Countdowns past a halfword: one frame takes one off the whole word (whose low halfword is then
    // 0, or is 0 before), and nothing ends.
    const struct {
        u32 state, field, start;
    } longs[] = {{13, kCountdown, 0x10001},
                 {13, kCountdown, 0x10000},
                 {18, kListCountdown, 0x10001},
                 {18, kListCountdown, 0x10000},
                 {18, kListCountdown, 0x20000}};
    for (const auto& c : longs) {
        SCOPED_TRACE(testing::Message() << c.state << " " << std::hex << c.start);
        Running(c.state);
        Plant32(kBlock + c.field, c.start);
        Plant32(kBlock + kNext, 20);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(), 1u);
        watch.ExpectChanges({At32(kBlock + c.field, c.start - 1), At32(kBlock + kResult, 1)}); // 1: going on
        ExpectCallList({});
    }
}

TEST_F(MemberOfferDialogTest, MemberList) {
    struct Case {
        u32 refresh, cursor, interactive, keys;
        std::vector<u32> states;
        u32 pointed, next, countdown;
        std::vector<CallRow> calls;
    };
    // The words a path leaves alone keep what they held: both halves of their own.
    constexpr u32 kNextBefore = 0x7A6B5C4D, kCountdownBefore = 0x6E5F4031;
    // The list's own routines take nothing; (member index); (0, the keys' cell: the frame's low word below
    // three saved registers); (the pick sound); (state).
    const u32 save = IdListMenuSaveIds_routine.address, cursor = IdListMenuCursor_routine.address;
    const u32 entry = StateBlockEntryAt_routine.address, close = IdListMenuClose_routine.address;
    const u32 asked = IdListMenuIsInteractive_routine.address, step = MaskRecordStep_routine.address;
    const u32 setState = MemberOfferDlgSetState_routine.address, keysCell = kStackTop - 20;
    const std::vector<CallRow> details = {{save, {}},
                                          {asked, {}},
                                          {step, {0, keysCell}},
                                          {IdListMenuSelectedId_routine.address, {}},
                                          {entry, {6}},
                                          {SndPlayFromIdTable_routine.address, {0}},
                                          {IdListMenuFinish_routine.address, {}},
                                          {close, {}},
                                          {setState, {18}}};
    const Case cases[] = {
        // the list left on a member
        {0,
         4,
         0,
         0,
         {19},
         4,
         kNextBefore,
         kCountdownBefore,
         {{save, {}}, {cursor, {}}, {entry, {4}}, {setState, {19}}}},
        // left without a cursor
        {0, 0xFFFFFFFF, 0, 0, {18}, 0xFFFF, 2, 2, {{save, {}}, {cursor, {}}, {close, {}}, {setState, {18}}}},
        // not interactive yet
        {1, 0, 0, 8, {}, 0xFFFF, kNextBefore, kCountdownBefore, {{save, {}}, {asked, {}}}},
        // no details key
        {1, 0, 1, 4, {}, 0xFFFF, kNextBefore, kCountdownBefore, {{save, {}}, {asked, {}}, {step, {0, keysCell}}}},
        // details of the member under the cursor
        {1, 0, 1, 8, {18}, 6, 20, 12, details},
    };
    for (u32 state : {15u, 17u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << state << " " << c.refresh << c.interactive << c.keys);
            Running(state);
            Put16(kBlock + kPointedIndex, 0xFFFF);
            Plant32(kBlock + kNext, kNextBefore);
            Plant32(kBlock + kListCountdown, kCountdownBefore);
            Returns(IdListMenuSaveIds_routine.address, c.refresh);
            Returns(IdListMenuCursor_routine.address, c.cursor);
            Returns(IdListMenuIsInteractive_routine.address, c.interactive);
            Returns(IdListMenuSelectedId_routine.address, 6);
            Fake(MaskRecordStep_routine.address, [c](u32* r) {
                fen::St16(r[1], c.keys);
                return 0u;
            });
            const u32 spare = Peek16(kBlock + kPointedIndex + 2);
            EXPECT_EQ(Update(), 1u);
            ExpectStates(c.states);
            EXPECT_EQ(Peek16(kBlock + kPointedIndex), c.pointed);
            EXPECT_EQ(Peek16(kBlock + kPointedIndex + 2), spare) << "the index is a halfword";
            if (c.pointed != 0xFFFF) {
                EXPECT_EQ(Peek32(kBlock + kPointed), 0x02160000 + 68 * c.pointed);
            }
            EXPECT_EQ(Peek32(kBlock + kNext), c.next);
            EXPECT_EQ(Peek32(kBlock + kListCountdown), c.countdown);
            ExpectCallList(c.calls);
        }
    }
}

TEST_F(MemberOfferDialogTest, MemberMenuAndDialogs) {
    struct Case {
        u32 choice;
        std::vector<u32> states;
        u32 stateAfter, next;
        bool listClosed, resumed;
    };
    const Case cases[] = {
        {1, {}, 15, 0, false, true},    {7, {}, 15, 0, false, true},    {4, {18}, 18, 4, true, false},
        {5, {18}, 18, 20, true, false}, {6, {18}, 18, 21, true, false}, {2, {}, 19, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        Running(19);
        Plant32(kBlock + kNext, 0);
        Returns(MenuBSelectedItem_routine.address, c.choice);
        Update();
        ExpectStates(c.states);
        EXPECT_EQ(Peek32(kBlock + kState), c.stateAfter);
        EXPECT_EQ(Peek32(kBlock + kNext), c.next);
        ExpectCallsTo(MenuBClose_routine, std::vector<ArgList>(c.choice == 2 ? 0 : 1, {kMenuArg}));
        ExpectCallsTo(MenuBSelectedItem_routine, {{kMenuArg}});
        ExpectCallsTo(IdListMenuClose_routine, std::vector<ArgList>(c.listClosed ? 1 : 0, ArgList{}));
        ExpectCallsTo(IdListMenuResumeIfOpen_routine, std::vector<ArgList>(c.resumed ? 1 : 0, ArgList{}));
    }

    // The summary and the details return to the list once their dialog is done.
    for (u32 done : {0u, 1u}) {
        Running(20);
        Put8(kBlock + kSummaryWindow, 0x89); // a signed byte
        Returns(DlgB252Update_routine.address, done);
        const u32 spare = Peek8(kBlock + kSummaryWindow + 1);
        Update();
        ExpectStates(done ? std::vector<u32>{16} : std::vector<u32>{});
        EXPECT_EQ(Peek8(kBlock + kSummaryWindow), done ? kNone : 0x89u);
        EXPECT_EQ(Peek8(kBlock + kSummaryWindow + 1), spare) << "the window id is a byte";
        ExpectCallsTo(WindowEraseCells_routine, done ? std::vector<ArgList>{{0xFFFFFF89}} : std::vector<ArgList>{});
        // The whole frame: the dialog asked; once done its window erased, the dialog closed, back to 16.
        std::vector<CallRow> calls = {{DlgB252Update_routine.address, {}}};
        if (done)
            calls.insert(calls.end(), {{WindowEraseCells_routine.address, {0xFFFFFF89}},
                                       {DlgB252Close_routine.address, {}},
                                       {MemberOfferDlgSetState_routine.address, {16}}});
        ExpectCallList(calls);
    }
    struct Details {
        u32 source, team;
        bool forwarded;
    } details[] = {{0, 0, true}, {0, 1, false}, {1, 0, false}, {0x10000, 0, false}}; // the source is a whole word
    for (const Details& d : details) {
        Running(21);
        Plant32(kBlock + kSource, d.source);
        Returns(DlgD840Update_routine.address, 1);
        Returns(RosterActiveTeamByte_routine.address, d.team);
        Update();
        ExpectStates({16});
        ExpectCallsTo(ForwardTeamIndex_routine, std::vector<ArgList>(d.forwarded ? 1 : 0, {0})); // the team read
        // The whole frame: the dialog asked and closed; the team asked only without a source.
        std::vector<CallRow> calls = {{DlgD840Update_routine.address, {}}, {DlgD840Close_routine.address, {}}};
        if (d.source == 0) calls.push_back({RosterActiveTeamByte_routine.address, {}});
        if (d.forwarded) calls.push_back({ForwardTeamIndex_routine.address, {0}});
        calls.push_back({MemberOfferDlgSetState_routine.address, {16}});
        ExpectCallList(calls);
    }
    Running(16);
    Update();
    ExpectStates({17});
}

TEST_F(MemberOfferDialogTest, TextPages) {
    for (u32 busy : {1u, 0u}) {
        Returns(TextBoxBusy_routine.address, busy);
        // A text state goes to the next-state word once read.
        Running(4);
        Plant32(kBlock + kNext, 5);
        Update();
        ExpectStates(busy ? std::vector<u32>{} : std::vector<u32>{5});
        ExpectCallsTo(TextBoxBusy_routine, {{kBoxId}});
        ExpectCallsTo(TextBoxStepC_routine, std::vector<ArgList>(busy ? 0 : 1, {kBoxId}));
        // The second page: 22 becomes 24 without entry actions.
        Running(22);
        Update();
        ExpectStates({});
        EXPECT_EQ(Peek32(kBlock + kState), busy ? 22u : 24u);
        ExpectCallList(busy ? std::vector<CallRow>{{TextBoxBusy_routine.address, {kBoxId}}}
                            : std::vector<CallRow>{{TextBoxBusy_routine.address, {kBoxId}},
                                                   {TextBoxStepC_routine.address, {kBoxId}},
                                                   {TextBoxStepA_routine.address, {kBoxId}}});
    }
}

TEST_F(MemberOfferDialogTest, MenuCloseAndTextBoxOpen) {
    Returns(TextBoxCreate_routine.address, 0xFFFFFFF7); // ids are signed bytes
    struct Case {
        u32 id;
        bool open;
    };
    // -2 is none; -1 and 0x80 are ids as any other.
    for (const Case& c : {Case{kMenuId, true}, Case{0xFF, true}, Case{0x80, true}, Case{kNone, false}}) {
        SCOPED_TRACE(c.id);
        Running(0);
        Put8(kBlock + kMenu, c.id);
        Put8(kBlock + kTextBox, c.id);
        const u32 id = static_cast<u32>(static_cast<fen::s8>(c.id));
        CallChanging(MemberOfferDlgCloseMenu_routine, {},
                     c.open ? std::vector<ChangedBytes>{At8(kBlock + kMenu, kNone)} : std::vector<ChangedBytes>{});
        ExpectCallList(c.open ? std::vector<CallRow>{{WindowEraseCells_routine.address, {id}},
                                                     {MenuBClose_routine.address, {id}}}
                              : std::vector<CallRow>{});
        ForgetCalls();
        CallChanging(MemberOfferDlgOpenBox_routine, {},
                     c.open ? std::vector<ChangedBytes>{} : std::vector<ChangedBytes>{At8(kBlock + kTextBox, 0xF7)});
        ExpectCallList(c.open ? std::vector<CallRow>{} : std::vector<CallRow>{{TextBoxCreate_routine.address, {0}}});
    }
}

} // namespace
} // namespace dialog_test
