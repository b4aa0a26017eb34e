// The name-entry sequence: the opener and its 13-step close, and the states
// of the update frame by frame with the keyboard and the confirmation doubled,
// down to the text stored by mode.
#include "game/declarations/ov11.h"
#include "game/main/dialogs/tests/dialog_fixture.h"

namespace name_entry_test {
namespace {

using namespace dialogtest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kGlobals = 0x02100000, kText = 0x02100100, kRec68 = 0x02100200, kRec104 = 0x02100300;
constexpr u32 kMember = 7, kSlot = 2;

class NameEntryTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (u32 pool : {0x020376E0u, 0x02037774u, 0x02037C28u, 0x02037C74u, 0x02038A88u}) Plant32(pool, kGlobals);
        Plant32(kGlobals, 0);
        // Templates and draw routines: the window ids say which opened.
        const u32 pools[] = {0x020376E4, 0x020376E8, 0x02037C30, 0x02037C34, 0x02037C38,
                             0x02037C3C, 0x02037C40, 0x02037C44, 0x02037C48};
        for (u32 i = 0; i < 9; i++) Plant32(pools[i], 0x02107000 + 0x10 * i);
        Stub(WinKindHOpen_routine, [](u32* r) { return IdOf((r[0] - 0x02107000) / 0x10); });
        for (const fen::Routine* rt : {&WinKindHSetA_routine, &WinKindHClose_routine, &TextEntrySetAltFormat_routine,
                                       &GameVarWriteBytes_routine, &NameBufferSet_routine})
            Stub(*rt);
        Stub(TextEntryOpen_routine, [](u32* r) { opened.push_back(GuestString(r[0])); });
        Spy(ScriptObjDeliverZero_routine.address);
        Spy(SceneTaskDefaultKindOther_routine.address);
        Answer(RosterModeAdjustA_routine, kMember);
        Answer(StateBlockEntryAt_routine, kRec68);
        Answer(RosterSlotIndex_routine, kSlot);
        Stub(StateRecord104At_routine, [](u32* r) { return r[0] == kSlot ? kRec104 : 0u; });
        opened.clear();
    }
    // A work object as the keyboard leaves it after an opening.
    u32 Prepare(u32 mode, const std::string& text, u32 flag = 0) {
        PlantString(kText, text);
        EXPECT_EQ(Run(NameEntryOpen_routine, {0, 0, 0, kText}, {300}), 1u);
        const u32 w = Peek32(kGlobals);
        Plant32(w + 12, mode);
        Put8(w + 27, mode <= 3 ? 10 : mode == 4 || mode == 9 ? 1 : 54);
        Put8(w + 17, flag);
        Put8(w + 1, 0xA4);
        Put8(w + 2, mode == 4 || mode == 9 ? 0xFE : 0xA5);
        Put8(w + 23, 1);
        return w;
    }
    // A window's id from its template's place: signed bytes with the top bit set.
    static constexpr u32 IdOf(u32 place) { return 0xFFFFFF90 + place; }
    static inline std::vector<std::string> opened; // the texts the confirmation was opened on
};

TEST_F(NameEntryTest, OpenAndClose) {
    PlantBytes(kText, std::vector<u8>(60, 'x'));
    PlantBytes(kText, {'A', 'B', 0, 'C'});
    // Variants 0 and 1 set mode, length and title; another leaves them 0 and copies nothing.
    struct Variant {
        u32 variant, mode, length;
    } variants[] = {{0, 5, 54}, {1, 6, 34}, {2, 0, 0}};
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.variant);
        Plant32(kGlobals, 0);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(NameEntryOpen_routine, {v.variant, 0x55, 0x66, kText}, {0x12345}), 1u);
        const u32 w = Peek32(kGlobals);
        ExpectAllocations(std::vector<std::pair<u32, u32>>{{488, 8}});
        // All 488 bytes zeroed, then the fields; the text cleared behind its terminator.
        std::vector<ChangedBytes> changes = {At32(kGlobals, w), fentest::ZerosAt(w, 488), At8(w, IdOf(0)),
                                             At8(w + 420, 1), At32(w + 248, w + 252)};
        if (v.mode) {
            changes.push_back(At32(w + 12, v.mode));
            changes.push_back(At8(w + 27, v.length));
            changes.push_back(At16(w + 422, 0x2345));
            changes.push_back(At8(w + 252, 'A'));
            changes.push_back(At8(w + 253, 'B'));
        }
        watch.ExpectChanges(changes); // the window from the first template, state 0
        ExpectCallsTo(WinKindHOpen_routine, {{0x02107000, 0x02107010}});
    }
    // Over the allocator's fill (the zeroing a double): every field the opening sets shows, its zeros too.
    {
        Stub(MemZero8_routine);
        for (const Variant& v : {variants[0], variants[1]}) {
            SCOPED_TRACE(v.variant);
            Plant32(kGlobals, 0);
            ClearCalls();
            const u32 w = heapNext;
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(NameEntryOpen_routine, {v.variant, 0x55, 0x66, kText}, {0x12345}), 1u);
            ExpectCallsTo(MemZero8_routine, {{w, 488}});
            watch.ExpectChanges({At32(kGlobals, w),
                                 {w, std::vector<u8>(488, 0xA5)},
                                 At8(w, IdOf(0)),
                                 At32(w + 4, 0),
                                 At32(w + 12, v.mode),
                                 At8(w + 27, v.length),
                                 At32(w + 248, w + 252),
                                 fentest::ZerosAt(w + 252, 54),
                                 At8(w + 252, 'A'),
                                 At8(w + 253, 'B'),
                                 At32(w + 308, 0),
                                 At8(w + 420, 1),
                                 At16(w + 422, 0x2345)});
        }
        // The real zeroing back for the close below, on an object of the variant without a mode.
        Through(MemZero8_routine.address, &MemZero8);
        Plant32(kGlobals, 0);
        Run(NameEntryOpen_routine, {2, 0x55, 0x66, kText}, {0x12345});
    }
    ClearCalls();
    const u32 w = Peek32(kGlobals);
    // The two bytes behind the step are no field of it: a step stored as a word shows there.
    Put16(w + 10, 0x5AA5);
    // A step past a byte is none of the named ones (its low byte alone is 0): it only counts on.
    Put16(w + 8, 0x0100);
    ClearCalls();
    EXPECT_EQ(CallChanging(NameEntryClose_routine, {1}, {At16(w + 8, 0x0101)}), 0u);
    ExpectCallList({});
    Put16(w + 8, 0);
    ClearCalls();
    // Each step counts on (a halfword); the thirteenth frees the work and clears the globals' word.
    for (u32 step = 0; step < 14; step++) {
        SCOPED_TRACE(step);
        const std::vector<ChangedBytes> changes = step < 12    ? std::vector<ChangedBytes>{At16(w + 8, step + 1)}
                                                  : step == 12 ? std::vector<ChangedBytes>{At32(kGlobals, 0)}
                                                               : std::vector<ChangedBytes>{};
        // Entered with r0 other than the answer: every path sets it.
        EXPECT_EQ(CallChanging(NameEntryClose_routine, {step < 12 ? 1u : 0u}, changes), step < 12 ? 0u : 1u);
    }
    ExpectCallList({{WinKindHSetA_routine.address, {IdOf(0)}},
                    {WinKindHClose_routine.address, {IdOf(0)}},
                    {MemFree_routine.address, {w}}});
    EXPECT_EQ(Peek32(kGlobals), 0u);
    // NameEntryFree with and without an object.
    Run(NameEntryOpen_routine, {0, 0, 0, kText}, {9});
    const u32 w2 = Peek32(kGlobals);
    ClearCalls();
    CallChanging(NameEntryFree_routine, {}, {At32(kGlobals, 0)});
    CallChanging(NameEntryFree_routine, {}, {});
    ExpectCallList({{MemFree_routine.address, {w2}}});
}

TEST_F(NameEntryTest, EditConfirmEditAgainAndStoreInMode0) {
    const u32 w = Prepare(0, "Bob");
    Put16(w + 10, 0x5AA5); // behind the close step: no part of it
    Put8(w + 3, 0x6D);     // behind the third window's id, which closing marks as none
    Fill(kRec68, 68, 0x77);
    Fill(kRec104, 104, 0x77);
    Answers(DlgA488Update_routine, {0, 2, 3, 3});
    Answers(TextEntryUpdate_routine, {0xFFFFFFFF, 1, 0});
    Answers(TextEntryClose_routine, {0, 1, 0, 1});
    struct Frame {
        u32 result, state;
    } frames[] = {
        {1, 1}, {1, 1}, {1, 1}, {1, 2},                 // the keyboard: 2 (cancelled) does not leave it
        {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 5}, // its windows close over six frames
        {1, 6},                                         // the confirmation opens
        {1, 6}, {1, 9},                                 // edit again
        {1, 9}, {1, 0},                                 // the windows come back
        {1, 1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 5}, {1, 6}, {1, 8}, // confirmed
        {1, 8}, {1, 3},                                                                 // closed
        {4, 3}, {4, 3},                                                                 // stored; rests
    };
    int n = 0;
    // The frames that set the windows closing and close them: close steps 3 and 4 of each round.
    std::vector<int> setting, closing;
    for (const Frame& fr : frames) {
        SCOPED_TRACE(++n);
        const size_t setBefore = Count(WinKindHSetA_routine), closeBefore = Count(WinKindHClose_routine);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(NameEntryUpdate_routine), fr.result);
        // The window ids are bytes, the state a word, the close step a halfword: a state stored narrower over
        // the last one's zero upper bytes would leave the same bytes.
        watch.ExpectFieldWidths([w](u32 a) -> u32 {
            if (a >= w && a <= w + 2) return 1;
            return a == w + 4 ? 4 : a == w + 8 ? 2 : 0;
        });
        EXPECT_EQ(Peek32(w + 4), fr.state);
        if (Count(WinKindHSetA_routine) != setBefore) setting.push_back(n);
        if (Count(WinKindHClose_routine) != closeBefore) closing.push_back(n);
    }
    EXPECT_EQ(setting, (std::vector<int>{8, 21}));
    EXPECT_EQ(closing, (std::vector<int>{9, 22}));
    EXPECT_EQ(opened, (std::vector<std::string>{"Bob", "Bob"}));
    // Each confirmation opens on the bounded copy at the bottom of the update's own frame.
    std::vector<fentest::ArgList> opens;
    for (const fentest::Call& c : Calls(TextEntryOpen_routine)) opens.push_back({c.sp});
    ASSERT_EQ(opens.size(), 2u);
    ExpectCallsTo(TextEntryOpen_routine, opens);
    EXPECT_EQ(Peek16(w + 10), 0x5AA5u) << "the close step is stored as a halfword";
    EXPECT_EQ(Peek8(w + 3), 0x6Du) << "the third window's none is stored as a byte";
    EXPECT_EQ(Count(TextEntrySetAltFormat_routine), 0u);
    EXPECT_EQ(CallsTo(ScriptObjDeliverZero_routine.address).size(), 1u) << "+17 is 0";
    // The windows closed twice and opened again in between.
    std::vector<u32> setA;
    for (const fentest::Call& c : Calls(WinKindHSetA_routine)) setA.push_back(c.r0);
    // Text, keys and third window, then the reopened field, keyboard and third window.
    EXPECT_EQ(setA, (std::vector<u32>{IdOf(0), 0xFFFFFFA4, 0xFFFFFFA5, IdOf(4), IdOf(7), IdOf(5)}));
    // Closed the step after, in the same order.
    ExpectCallsTo(WinKindHClose_routine, {{IdOf(0)}, {0xFFFFFFA4}, {0xFFFFFFA5}, {IdOf(4)}, {IdOf(7)}, {IdOf(5)}});
    std::vector<u32> reopened;
    for (const fentest::Call& c : Calls(WinKindHOpen_routine)) reopened.push_back((c.r0 - 0x02107000) / 0x10);
    EXPECT_EQ(reopened, (std::vector<u32>{0, 4, 5, 7})) << "opener, then field, third and keyboard";
    // Whole: each template with its own draw routine; the field's and the code's share one.
    ExpectCallsTo(
        WinKindHOpen_routine,
        {{0x02107000, 0x02107010}, {0x02107040, 0x02107030}, {0x02107050, 0x02107060}, {0x02107070, 0x02107080}});
    ExpectCallsTo(WinKindHSetA_routine, {{IdOf(0)}, {0xFFFFFFA4}, {0xFFFFFFA5}, {IdOf(4)}, {IdOf(7)}, {IdOf(5)}});
    EXPECT_EQ(Peek8(w + 24), 6u);
    EXPECT_EQ(Peek8(w + 22), 1u);
    EXPECT_EQ(Peek8(w + 28), 3u);
    // Stored twice: member record name, game variable 63, the roster record's name.
    std::vector<u8> name = {'B', 'o', 'b', 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(kRec68 + 58, 10), name);
    EXPECT_EQ(Bytes(kRec104 + 94, 10), name);
    EXPECT_EQ(Peek8(kRec68 + 57), 0x77u);
    ExpectCallsTo(GameVarWriteBytes_routine, {{63, kRec68 + 58, 10}, {63, kRec68 + 58, 10}});
    // A stored frame writes only the two names.
    Fill(kRec68, 68, 0x77);
    Fill(kRec104, 104, 0x77);
    ClearCalls();
    MemoryWatch stored = WatchMemory();
    EXPECT_EQ(Run(NameEntryUpdate_routine), 4u);
    stored.ExpectChanges({{kRec68 + 58, name}, {kRec104 + 94, name}});
    // The member's record and its slot's record, each found from the member index.
    ExpectCallsTo(StateBlockEntryAt_routine, {{kMember}});
    ExpectCallsTo(RosterSlotIndex_routine, {{kMember}});
    ExpectCallsTo(StateRecord104At_routine, {{kSlot}});
    ExpectCallsTo(GameVarWriteBytes_routine, {{63, kRec68 + 58, 10}});
    // A member in no slot: only its own record and the variable.
    Answer(RosterSlotIndex_routine, 0xFFFFFFFF);
    Fill(kRec68, 68, 0x77);
    ClearCalls();
    MemoryWatch noSlot = WatchMemory();
    EXPECT_EQ(Run(NameEntryUpdate_routine), 4u);
    noSlot.ExpectChanges({{kRec68 + 58, name}});
    for (const fentest::Call& c : Calls(StateRecord104At_routine)) EXPECT_EQ(c.r0, 0xFFFFFFFFu);
    ExpectCallsTo(GameVarWriteBytes_routine, {{63, kRec68 + 58, 10}});
    // No member: nothing is stored.
    Answer(RosterModeAdjustA_routine, 0xFFFFFFFF);
    Fill(kRec68, 68, 0x77);
    ClearCalls();
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Run(NameEntryUpdate_routine), 4u);
    none.ExpectUnchanged();
    // Only the member lookup: no record found, nothing copied.
    ExpectCallList({{RosterModeAdjustA_routine.address, {}}});
}

TEST_F(NameEntryTest, OtherModes) {
    // Mode 1: the overlay's forwarder and the name buffer; the second format.
    u32 w = Prepare(1, "Al", 1);
    Plant32(w + 4, 5);
    Run(NameEntryUpdate_routine);
    EXPECT_EQ(Count(TextEntrySetAltFormat_routine), 1u);
    Plant32(w + 4, 3);
    EXPECT_EQ(Run(NameEntryUpdate_routine), 4u);
    EXPECT_EQ(CallsTo(SceneTaskDefaultKindOther_routine.address).size(), 1u);
    EXPECT_EQ(Calls(NameBufferSet_routine).at(0).r0, w + 252);
    EXPECT_EQ(Count(GameVarWriteBytes_routine), 0u);
    // With +17 set the overlay flag is not set after the confirmation.
    Plant32(w + 4, 8);
    Answer(TextEntryClose_routine, 1);
    Run(NameEntryUpdate_routine);
    EXPECT_EQ(CallsTo(ScriptObjDeliverZero_routine.address).size(), 0u);
    // Mode 8 and modes above 9 rest in state 4 after the windows close.
    for (u32 mode : {8u, 11u, 6u}) {
        Plant32(kGlobals, 0);
        w = Prepare(mode, "Z");
        Plant32(w + 4, 2);
        Put16(w + 8, 5);
        Run(NameEntryUpdate_routine);
        EXPECT_EQ(Peek32(w + 4), mode == 6 ? 5u : 4u) << mode;
        Run(NameEntryUpdate_routine);
        EXPECT_EQ(Peek32(w + 4), mode == 6 ? 6u : 4u) << mode;
    }
    // The resting states, and state words of none of the states (the low half alone would be state 0 or
    // 9): the process goes on, with no call and no store.
    ExpectIdleStates(NameEntryUpdate_routine, w + 4, {4u, 7u, 10u, 0x10000u, 0x10009u}, dialogs::proc::kUpdateGoOn);
    // Modes 5 and 6 reopen only the code window and the keyboard; a full text puts the cursor last elsewhere.
    ClearCalls();
    Plant32(kGlobals, 0);
    w = Prepare(6, "CODE");
    Plant32(w + 4, 9);
    Answer(TextEntryClose_routine, 1);
    Run(NameEntryUpdate_routine);
    std::vector<u32> reopened;
    for (const fentest::Call& c : Calls(WinKindHOpen_routine)) reopened.push_back((c.r0 - 0x02107000) / 0x10);
    EXPECT_EQ(reopened, (std::vector<u32>{0, 2, 7}));
    // (template, draw routine): the code window draws as the field does.
    ExpectCallsTo(WinKindHOpen_routine,
                  {{0x02107000, 0x02107010}, {0x02107020, 0x02107030}, {0x02107070, 0x02107080}});
    ClearCalls();
    Plant32(kGlobals, 0);
    w = Prepare(4, "Q");
    Plant32(w + 4, 9);
    // The third window's id planted other than none, the padding byte behind it non-zero.
    Put8(w + 2, 0x5C), Put8(w + 3, 0x6D);
    Run(NameEntryUpdate_routine);
    EXPECT_EQ(PeekS8(w + 2), -2);
    EXPECT_EQ(Peek8(w + 3), 0x6Du) << "the id is stored as a byte";
    EXPECT_EQ(Peek8(w + 28), 0u) << "a full one-letter text: the last position";
    Plant32(kGlobals, 0);
    w = Prepare(0, "ABCDEFGHIJ");
    // The confirmation gets the whole name, not a cut of it.
    opened.clear();
    Plant32(w + 4, 5);
    CallChanging(NameEntryUpdate_routine, {kNoResultR0}, {At32(w + 4, 6)}); // the copy is on its stack
    EXPECT_EQ(opened, std::vector<std::string>{"ABCDEFGHIJ"});
    // Back to editing, watched whole: the bytes beside the ones stored hold other values, so only the
    // stored bytes change (layout from the layout at opening, the edit key, insert off, the cursor on the
    // last of ten, the three window ids in the order they opened, state 0).
    Plant32(w + 4, 9);
    Put8(w + 20, 0x3C), Put8(w + 21, 1), Put8(w + 22, 0x77), Put8(w + 24, 0x41), Put8(w + 25, 0x3D);
    Put8(w + 28, 0x33), Put8(w + 29, 0x3E);
    ClearCalls();
    MemoryWatch again = WatchMemory();
    Run(NameEntryUpdate_routine);
    const std::vector<fentest::Call> opens = Calls(WinKindHOpen_routine);
    ASSERT_EQ(opens.size(), 3u);
    const auto id = [&](u32 n) { return IdOf((opens[n].r0 - 0x02107000) / 0x10); };
    again.ExpectChanges({At8(w, id(0)), At8(w + 1, id(2)), At8(w + 2, id(1)), At32(w + 4, 0), At8(w + 21, 0),
                         At8(w + 22, 1), At8(w + 24, 6), At8(w + 28, 9)});
}

// The kind-H draw routines: each clears its window, draws its own pool word's text at (0, 0) and rewinds it.
TEST_F(NameEntryTest, TheDrawRoutinesDrawTheirFixedTexts) {
    Plant32(0x02037CA4, 0x1A1);
    Plant32(0x02037CD4, 0x1B2);
    const u32 window = IdOf(3);
    for (auto [routine, text] : {std::pair{&NameEntryDrawA_routine, 0x1A1u}, {&NameEntryDrawB_routine, 0x1B2u}}) {
        SCOPED_TRACE(text);
        ClearCalls();
        for (const fen::Routine* rt : {&WindowClearContent_routine, &TextDrawId_routine, &WindowRewind_routine})
            Spy(rt->address);
        CallChanging(*routine, {window}, {});
        ExpectCallList({{WindowClearContent_routine.address, {window}},
                        {TextDrawId_routine.address, {window, 0, 0, text}},
                        {WindowRewind_routine.address, {window}}});
    }
}

} // namespace
} // namespace name_entry_test
