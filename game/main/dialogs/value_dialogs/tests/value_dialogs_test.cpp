// The value and byte-list dialog processes, requested through the real
// sequencer (request, parameter block) and then started, stepped frame by
// frame and ended as the sequencer would, with the windows as doubles that
// answer from host state: edits, questions, write-back, end and follow-up.
#include "game/main/dialogs/tests/dialog_fixture.h"

namespace value_dialogs_test {
namespace {

using namespace dialogtest;

constexpr u32 kMgrCell = 0x02100000, kIdle = 0x02100010, kRecord = 0x02100020, kDescriptor = 0x02100040,
              kBlock = 0x02100100, kEnd = 0x02300000, kFollowUp = 0x02300010;
// Window ids are signed bytes; these have the top bit set, as the creators hand them back.
constexpr u32 kValueWindow = 0xFFFFFF87, kBoxId = 0xFFFFFF88, kMenuId = 0xFFFFFF89;
// The end routine's argument word: every byte set, so it shows it is handed over whole.
constexpr u32 kEndArg = 0x8A5C3EA7;
const std::string kEndArgText = std::to_string(kEndArg);
// The value record's first byte; the ten run across the sign bit, so a signed read of one shows.
constexpr u32 kValue0 = 0x7C;
// The global value byte at the start: its sign bit set, as a u8 it is 133.
constexpr u32 kByte = 0x85;
const std::string kByteText = std::to_string(kByte);

// The windows' answers.
struct Windows {
    u32 choosing = 1, open = 1, confirmed = 1, cursor = 0, edited = 0, boxBusy = 0, menuOpen = 0, menuResult = 0,
        item = 0, followUp = 0;
};
Windows windows;
std::vector<std::string> log;

class ValueDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        windows = {};
        log.clear();
        for (u32 pool :
             {0x02034708u, 0x02034798u, 0x0203483Cu, 0x020348DCu, 0x02034970u, 0x02034A34u, 0x02034A7Cu, 0x02034C9Cu})
            Plant32(pool, kMgrCell);
        for (u32 pool : {0x0203470Cu, 0x0203479Cu, 0x020347ECu, 0x020348E0u, 0x02034CA0u}) Plant32(pool, kIdle);
        Fill(kIdle, 16, 0);
        Plant32(kMgrCell, 0);
        Stub(PromptSystemCreate_routine);
        Call(ProcMgrCreate_routine, {});
        // Every module's record and descriptor word points at the same two places.
        for (u32 pool :
             {0x020355D4u, 0x02035638u, 0x02035764u, 0x020357ECu, 0x02035CCCu, 0x02035DACu, 0x02035E34u, 0x0203630Cu,
              0x02036354u, 0x0203642Cu, 0x02036474u, 0x02036568u, 0x0203659Cu, 0x02036674u, 0x020366BCu, 0x020367B0u})
            Plant32(pool, kRecord);
        for (u32 pool : {0x020355D8u, 0x0203563Cu, 0x02035DA8u, 0x02036350u, 0x02036598u, 0x020367ECu})
            Plant32(pool, kDescriptor);
        Fill(kDescriptor, 16, 0);
        Plant32(kDescriptor + 12, 0x02300100); // unlike the idle descriptor
        Fill(kRecord, 8, 0xEE);
        for (u32 pool = 0x02035CD0; pool <= 0x02035CE0; pool += 4) Plant32(pool, 0x01000000 | pool);
        for (u32 pool = 0x02036310; pool <= 0x02036320; pool += 4) Plant32(pool, 0x01000000 | pool);
        for (u32 pool : {0x02036430u, 0x02036434u, 0x02036438u, 0x02036678u, 0x0203667Cu, 0x02036680u})
            Plant32(pool, 0x01000000 | pool);
        // The request's block: end routine and its argument.
        PlantDistinct(kBlock, 152, 0x11);
        Plant32(kBlock + 132, kEnd);
        Plant32(kBlock + 136, kEndArg);
        Fake(kEnd, [](u32* r) { log.push_back("end " + std::to_string(r[0]) + " " + std::to_string(r[1])); });
        Fake(kFollowUp, [](u32* r) {
            log.push_back("follow " + std::to_string(r[0]));
            return windows.followUp;
        });
        const std::pair<const fen::Routine*, const char*> logged[] = {
            {&MenuOptClose_routine, "close window"}, {&TextBoxClose_routine, "close box"},
            {&MenuAClose_routine, "close menu"},     {&TextBoxStepB_routine, "step box"},
            {&TextBoxPrintId_routine, "print"},      {&MenuToggleClose_routine, "close list"}};
        for (auto [rt, name] : logged) Stub(*rt, [name = std::string(name)](u32*) { log.push_back(name); });
        Stub(StoreByteArg_routine, [](u32* r) { log.push_back("store " + std::to_string(r[0])); });
        Stub(MsgLogSetRecording_routine, [](u32* r) { log.push_back("recording " + std::to_string(r[0])); });
        Stub(TextFrameStyleSet_routine, [](u32* r) { log.push_back("style " + std::to_string(r[0])); });
        Stub(MenuOptCreate_routine, [](u32*) {
            log.push_back("window " + std::to_string(fen::StackArg(0)));
            return kValueWindow;
        });
        Stub(MenuToggleCreate_routine, [](u32*) { return kValueWindow; });
        Stub(MenuOptIsChoosing_routine, [](u32*) { return windows.choosing; });
        Stub(MenuOptIsChoosing_at_0202DF44_routine, [](u32*) { return windows.choosing; });
        Stub(MenuOptIsOpen_routine, [](u32*) { return windows.open; });
        Stub(MenuOptIsOpen_at_0202DF24_routine, [](u32*) { return windows.open; });
        Stub(MenuOptConfirmed_routine, [](u32*) { return windows.confirmed; });
        Stub(MenuOptConfirmed_at_0202DF64_routine, [](u32*) { return windows.confirmed; });
        Stub(MenuOptCursorGet_routine, [](u32*) { return windows.cursor; });
        Stub(MenuOptValuesGet_routine, [](u32* r) { fen::St32(r[1], windows.edited); });
        Answer(TextBoxCreate_routine, kBoxId);
        Stub(TextBoxBusy_routine, [](u32*) { return windows.boxBusy; });
        Answer(MenuAOpenTextIds_routine, kMenuId);
        Stub(MenuAIsOpen_routine, [](u32*) { return windows.menuOpen; });
        Stub(MenuAResult_routine, [](u32*) { return windows.menuResult; });
        Stub(MenuASelectedItem_routine, [](u32*) { return windows.item; });
        Stub(OptionsCopyOut_routine, [](u32* r) {
            for (u32 i = 0; i < 10; i++) fen::St8(r[0] + i, kValue0 + i);
        });
        Stub(OptionsCopyIn_routine);
        Stub(GlobalByte9Copy_routine, [](u32* r) { fen::St8(r[0], kByte); });
        Stub(GlobalByte9Store_routine, [](u32* r) { log.push_back("byte9 " + std::to_string(fen::Ld8(r[0]))); });
        Stub(ProcParamSetDefault_routine);
    }
    // Every call on a window names it by its id as the signed byte it was stored as.
    void ExpectLoggedCalls() override {
        const std::vector<std::pair<u32, std::vector<const fen::Routine*>>> windows = {
            {kBoxId, {&TextBoxBusy_routine, &TextBoxClose_routine, &TextBoxStepB_routine, &TextBoxPrintId_routine}},
            {kMenuId, {&MenuAIsOpen_routine, &MenuAResult_routine, &MenuASelectedItem_routine, &MenuAClose_routine}},
            {kValueWindow,
             {&MenuOptClose_routine, &MenuToggleClose_routine, &MenuOptIsChoosing_routine,
              &MenuOptIsChoosing_at_0202DF44_routine, &MenuOptIsOpen_routine, &MenuOptIsOpen_at_0202DF24_routine,
              &MenuOptConfirmed_routine, &MenuOptConfirmed_at_0202DF64_routine, &MenuOptCursorGet_routine,
              &MenuOptValuesGet_routine}},
        };
        for (const auto& [id, routines] : windows)
            for (const fen::Routine* rt : routines) {
                if (rt == &TextBoxPrintId_routine || rt == &MenuOptValuesGet_routine) {
                    for (const fentest::Call& c : Calls(*rt)) EXPECT_EQ(c.r0, id) << std::hex << rt->address;
                    continue;
                }
                // The rest take the window alone: every call compared whole.
                ExpectCallsTo(*rt, std::vector<fentest::ArgList>(Calls(*rt).size(), {id}));
            }
    }
    u32 Work() { return Peek32(kRecord + 4); }
    // The stores against the fields both work objects share: the three window ids bytes, the state a
    // word; the record's at-once and result bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        const u32 w = Work();
        watch.ExpectFieldWidths([w, byteWork = byteWork](u32 a) -> u32 {
            // A halfword store to the odd result byte lands on the at-once byte's address.
            if (a == kRecord + dialogs::values::kAtOnce || a == kRecord + dialogs::values::kResult) return 1;
            if (w == 0) return 0;
            if (a == w + dialogs::values::kListWindow || a == w + dialogs::values::kTextBox ||
                a == w + dialogs::values::kMenu)
                return 1;
            if (a == w + dialogs::values::kState) return 4;
            if (!byteWork) return 0;
            // The byte dialog's own: the value a byte, its mode and the previewed, edited and start
            // values words.
            if (a == w + dialogs::values::kByteValue) return 1;
            if (a == w + dialogs::values::kByteMode || a == w + dialogs::values::kBytePreviewed ||
                a == w + dialogs::values::kByteEdited || a == w + dialogs::values::kByteStart)
                return 4;
            return 0;
        });
    }
    bool byteWork = false; // the work object is the byte dialog's
    // Update frames until one returns 4 (at most n), each under its own width check; the results.
    std::vector<u32> Frames(const fen::Routine& update, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) {
            out.push_back(RunCheckingWidths(update));
            if (out.back() == 4) break;
        }
        return out;
    }
};

TEST_F(ValueDialogTest, ValueArrayEditAskAndWriteBack) {
    // The request: not at once, accepted (result 0); the sequencer's pending request with its word and
    // block.
    const u32 mgr = Peek32(kMgrCell);
    CallChanging(ValueArrayDlgRequest_routine, {0x104, kBlock},
                 {At8(kRecord, 0),
                  At8(kRecord + 1, 0),
                  At8(mgr + 16, 1),
                  At8(mgr + 192, 0),
                  {mgr + 20, Bytes(kDescriptor, 16)},
                  At32(mgr + 36, 0x104),
                  {mgr + 40, Bytes(kBlock, 152)}});
    // The start: the object as allocated (0xA5) but for its fields: no windows, state 0, the request's
    // word and block, the options copy, the nine values (bytes 0, 2, 1, 3 .. 8) twice, no follow-up.
    const u32 w = heapNext;
    std::vector<u8> object(252, 0xA5);
    const auto put = [&object](u32 at, u32 v, u32 width) {
        for (u32 i = 0; i < width; i++) object[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(0, 0xFE, 1), put(1, 0xFE, 1), put(2, 0xFE, 1), put(4, 0, 4), put(8, 0x104, 4), put(248, 0, 4);
    const std::vector<u8> block = Bytes(kBlock, 152);
    std::copy(block.begin(), block.end(), object.begin() + 12);
    for (u32 i = 0; i < 10; i++) put(164 + i, kValue0 + i, 1);
    const u32 spread[9] = {0, 2, 1, 3, 4, 5, 6, 7, 8};
    for (u32 k = 0; k < 9; k++) put(176 + 4 * k, kValue0 + spread[k], 4), put(212 + 4 * k, kValue0 + spread[k], 4);
    Put8(kRecord + 1, 0x5A);
    EXPECT_EQ(CallChanging(ValueArrayDlgStart_routine, {}, {At32(kRecord + 4, w), At8(kRecord + 1, 0), {w, object}}),
              1u);
    ASSERT_EQ(Work(), w);
    ASSERT_FALSE(Allocations().empty());
    EXPECT_EQ(Allocations().back(), (std::pair<u32, u32>{252, 8}));
    EXPECT_EQ(Peek32(w + 144), kEnd);
    // The log kept quiet while open; the options copied into the object's own copy.
    ExpectCallsTo(MsgLogSetRecording_routine, {{0}});
    ExpectCallsTo(OptionsCopyOut_routine, {{w + 164}});
    // Editing: the window is created in the first frame (its block's first word, title halfword and
    // title height over the request's bytes), then waited on.
    EXPECT_EQ(
        CallChanging(ValueArrayDlgUpdate_routine, {},
                     {At8(w, kValueWindow), At32(w + 4, 1), At32(w + 12, 0), At16(w + 20, 388), At32(w + 24, 16)}),
        1u);
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {}), 1u);
    const fentest::Call create = Calls(MenuOptCreate_routine).at(0);
    EXPECT_EQ(
        (std::vector<u32>{create.r0, create.r1, create.r2, create.r3, create.stack[0], create.stack[1]}),
        (std::vector<u32>{0x01000000 | 0x02035CD0, 0x104 | 0x1833, w + 12, 0x01000000 | 0x02035CD4, 9, w + 176}));
    EXPECT_EQ((std::vector<u32>{Peek32(w + 12), Peek16(w + 20), Peek32(w + 24)}), (std::vector<u32>{0, 388, 16}));
    Plant32(w + 176 + 4, 99), Plant32(w + 176 + 8, 77); // bytes 2 and 1
    windows.choosing = 0;
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {At8(kRecord + 1, 1), At32(w + 4, 2)}), 1u);
    // Ask: the window closes first (waited on while open), then the question's box and menu.
    log.clear();
    for (u32 i = 0; i < 2; i++) EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {}), 1u);
    windows.open = 0;
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {At8(w, 0xFE)}), 1u);
    EXPECT_EQ(
        CallChanging(ValueArrayDlgUpdate_routine, {}, {At8(w + 1, kBoxId), At8(w + 2, kMenuId), At32(w + 4, 3)}), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"close window", "print"}));
    ExpectCallsTo(TextBoxCreate_routine, {{0}});
    ExpectCallsTo(MenuAOpenTextIds_routine, {{0, 19, 0, 0x01000000u | 0x02035CE0}});
    ExpectCallsTo(TextBoxPrintId_routine, {{kBoxId, 0x01000000u | 0x02035CD8, 0x01000000u | 0x02035CDC, 0}});
    // The answer: wait while the menu reports a result byte, then item 0 keeps the edit.
    windows.menuResult = 1;
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {}), 1u);
    windows.menuResult = 0, windows.item = 0;
    log.clear();
    windows.boxBusy = 1, windows.menuOpen = 1;
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {At32(w + 4, 4)}), 1u);
    // The close waits for the text box, then for the menu, one element a frame.
    for (u32 i = 0; i < 2; i++) EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {}), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"step box", "store 1"}));
    ExpectCallsTo(StoreByteArg_routine, {{1}});
    windows.boxBusy = 0;
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {At8(w + 1, 0xFE)}), 1u);
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {}), 1u);
    windows.menuOpen = 0;
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {At8(w + 2, 0xFE)}), 1u);
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {}, {At32(w + 4, 5)}), 1u);
    // The nine values go back into the copy's bytes 0 .. 8 (all stored, two changed); byte 9 stays.
    EXPECT_EQ(CallChanging(ValueArrayDlgUpdate_routine, {},
                           {At32(w + 4, 7),
                            {w + 164,
                             {kValue0, 77, 99, kValue0 + 3, kValue0 + 4, kValue0 + 5, kValue0 + 6, kValue0 + 7,
                              kValue0 + 8}}}),
              4u);
    EXPECT_EQ(log, (std::vector<std::string>{"step box", "store 1", "close box", "close menu",
                                             "end " + kEndArgText + " 1"}));
    // Written back: bytes 1 and 2 edited, byte 9 as it was.
    const u32 copy = Calls(OptionsCopyIn_routine).at(0).r0;
    EXPECT_EQ(Bytes(copy, 10), (std::vector<u8>{kValue0, 77, 99, kValue0 + 3, kValue0 + 4, kValue0 + 5, kValue0 + 6,
                                                kValue0 + 7, kValue0 + 8, kValue0 + 9}));
    EXPECT_EQ(Run(ValueArrayDlgUpdate_routine), 1u) << "state 7";
    // State words past the last state, their low halves alone states 0 and 1: the process goes on, with
    // no call and no store.
    ExpectIdleStates(ValueArrayDlgUpdate_routine, w + 4, {0x10000u, 0x10001u}, 1);
    CallChanging(ValueArrayDlgExit_routine, {}, {At32(kRecord + 4, 0)}); // the work word cleared
    ExpectFreed(std::vector<u32>{w});
    EXPECT_EQ(Work(), 0u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "recording 1");
    ExpectCallsTo(MsgLogSetRecording_routine, {{1}}); // the log records again once the dialog is gone
}

TEST_F(ValueDialogTest, ValueArrayUnchangedEditAgainAndFollowUp) {
    // Opened at once with a follow-up, no end routine (bit 8 clear).
    const u32 w = heapNext;
    Plant32(kRecord + 4, 0x5A5A5A5A);
    {
        // Its own scope: the frames below each check their stores under a watch of their own.
        MemoryWatch open = WatchMemory();
        Call(ValueArrayDlgOpen_routine, {0x4, kBlock, kFollowUp});
        ASSERT_EQ(Work(), w);
        // At once, accepted, the object started (its own bytes as the start test above checks them) with
        // the follow-up routine.
        open.ExpectChanges(std::vector<ChangedBytes>{At8(kRecord, 1), At8(kRecord + 1, 0), At32(kRecord + 4, w),
                                                     At32(w + 248, kFollowUp)} +
                           open.AsLeftWithin({{w, w + 248}, {Peek32(kMgrCell), Peek32(kMgrCell) + 220}}));
    }
    ASSERT_FALSE(Allocations().empty());
    EXPECT_EQ(Allocations().back(), (std::pair<u32, u32>{252, 0x300}));
    EXPECT_EQ(Peek8(kRecord), 1u);
    EXPECT_EQ(Peek32(w + 248), kFollowUp);
    // A change, then item 1: back to editing with the edit kept.
    Frames(ValueArrayDlgUpdate_routine, 1);
    Plant32(w + 176, 50);
    windows.choosing = 0, windows.open = 0;
    Frames(ValueArrayDlgUpdate_routine, 3);
    EXPECT_EQ(Peek32(w + 4), 3u);
    windows.item = 1;
    Frames(ValueArrayDlgUpdate_routine, 1);
    EXPECT_EQ(Peek32(w + 4), 0u);
    EXPECT_EQ(Peek32(w + 176), 50u);
    windows.choosing = 1;
    log.clear();
    Frames(ValueArrayDlgUpdate_routine, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"close box", "close menu", "window 9"}));
    // Now unchanged: confirmed but equal values count as 0: no question, no write-back.
    Plant32(w + 176, kValue0);
    windows.choosing = 0;
    log.clear();
    EXPECT_EQ(Frames(ValueArrayDlgUpdate_routine, 5), (std::vector<u32>{1, 1, 1, 1, 1}));
    EXPECT_EQ(Peek8(kRecord + 1), 0u);
    EXPECT_EQ(Count(OptionsCopyIn_routine), 0u);
    EXPECT_EQ(Peek32(w + 4), 6u);
    windows.followUp = 1;
    EXPECT_EQ(Frames(ValueArrayDlgUpdate_routine, 2), std::vector<u32>{4});
    EXPECT_EQ(log, (std::vector<std::string>{"close window", "follow " + kEndArgText, "follow " + kEndArgText}));
    EXPECT_EQ(Peek32(w + 4), 7u);
}

TEST_F(ValueDialogTest, ValueBytePreviewsAndRestores) {
    struct Case {
        u32 mode, word, confirmed, edited;
        std::vector<std::string> tail; // what state 5 does
    };
    const Case cases[] = {
        {0, 0x100, 0, 9, {"style " + kByteText, "end " + kEndArgText + " 0"}},     // cancelled: the start value back
        {0, 0x100, 1, kByte, {"style " + kByteText, "end " + kEndArgText + " 0"}}, // unchanged counts as 0
        {0, 0x000, 1, 9, {"byte9 9", "style 9"}},                                  // stored; no end routine
        {1, 0x100, 1, 9, {"byte9 9", "style 9"}},                                  // handed over instead
    };
    byteWork = true;
    for (const Case& c : cases) {
        Plant32(kMgrCell, 0);
        Call(ProcMgrCreate_routine, {});
        ClearCalls();
        log.clear();
        windows = {};
        windows.edited = kByte; // the window holds the start value
        // The request taken (the sequencer's pending request with its word and block), result 0, and the
        // object as allocated (0xA5) but for its fields: no windows, state 0, the word and block handed
        // over, the global byte, the mode, and the byte as previewed, edited and start value.
        const u32 w = heapNext, mgr = Peek32(kMgrCell);
        std::vector<u8> object(184, 0xA5);
        const auto put = [&object](u32 at, u32 v, u32 width) {
            for (u32 i = 0; i < width; i++) object[at + i] = static_cast<u8>(v >> (8 * i));
        };
        put(0, 0xFE, 1), put(1, 0xFE, 1), put(2, 0xFE, 1), put(4, 0, 4), put(8, c.word, 4), put(164, kByte, 1);
        put(168, c.mode, 4), put(172, kByte, 4), put(176, kByte, 4), put(180, kByte, 4);
        const std::vector<u8> block = Bytes(kBlock, 152);
        if (c.word != 0) std::copy(block.begin(), block.end(), object.begin() + 12); // no word: no block handed over
        Put8(kRecord, 0x5A), Plant32(kRecord + 4, 0x5A5A5A5A);
        CallChanging(ValueByteDlgOpen_routine, {c.mode, c.word, kBlock},
                     {At8(kRecord, 0),
                      At32(kRecord + 4, w),
                      {w, object},
                      At8(mgr + 16, 1),
                      At8(mgr + 192, 0),
                      {mgr + 20, Bytes(kDescriptor, 16)},
                      At32(mgr + 36, c.word),
                      {mgr + 40, block}});
        ASSERT_EQ(Work(), w);
        ExpectAllocations({{184, 8}}); // the object, of the work kind
        EXPECT_EQ((std::vector<u32>{Peek8(w + 164), Peek32(w + 172), Peek32(w + 176), Peek32(w + 180)}),
                  (std::vector<u32>{kByte, kByte, kByte, kByte}));
        // The window (its block over the request's bytes), then the first look at the value: the
        // window's value (the start one) is read back into the edited word, no preview.
        EXPECT_EQ(CallChanging(ValueByteDlgUpdate_routine, {},
                               {At8(w, kValueWindow), At32(w + 4, 1), At32(w + 12, 0), At16(w + 20, 424),
                                At32(w + 24, 16), At32(w + 176, kByte)}),
                  1u);
        ExpectCallsTo(MenuOptCreate_routine,
                      {{0x01000000 | 0x02036310, c.word | 0x1833, w + 12, 0x01000000 | 0x02036314, 9, w + 176}});
        // Previews: only a settled cursor with a new value; the previewed word follows it.
        windows.edited = 7, windows.cursor = 1;
        EXPECT_EQ(CallChanging(ValueByteDlgUpdate_routine, {}, {}), 1u);
        windows.cursor = 0;
        CallChanging(ValueByteDlgUpdate_routine, {}, {At32(w + 176, 7), At32(w + 172, 7)});
        CallChanging(ValueByteDlgUpdate_routine, {}, {At32(w + 176, 7)});
        windows.edited = c.edited;
        CallChanging(ValueByteDlgUpdate_routine, {}, {At32(w + 176, c.edited), At32(w + 172, c.edited)});
        windows.choosing = 0, windows.open = 0, windows.confirmed = c.confirmed;
        // The frame that takes the choice only picks the next state; its window closes a frame later.
        const u32 result = c.confirmed && c.edited != kByte ? 1 : 0;
        EXPECT_EQ(CallChanging(ValueByteDlgUpdate_routine, {}, {At8(kRecord, result), At32(w + 4, result ? 2 : 4)}),
                  1u);
        EXPECT_EQ(Count(MenuOptClose_routine), 0u);
        fentest::MemoryWatch frames = WatchMemory();
        const std::vector<u32> results = Frames(ValueByteDlgUpdate_routine, 10);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.back(), 4u);
        CheckStoreWidths(frames); // the closing frames' stores, the state word's above all, at their fields' widths
        // The hand-over flag is a word of the frame, cleared and then set whole.
        if (c.mode == 1) {
            const u32 slot = Calls(ProcParamSetDefault_routine).at(0).sp;
            std::vector<BusStore> flag;
            for (const BusStore& st : frames.StackStores())
                if (st.address == slot) flag.push_back(st);
            ASSERT_GE(flag.size(), 2u);
            EXPECT_EQ(std::vector<BusStore>(flag.end() - 2, flag.end()),
                      (std::vector<BusStore>{{slot, 4, 0}, {slot, 4, 1}}));
        }
        EXPECT_EQ(
            std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"recording 0", "window 9", "style 7", "style " + std::to_string(c.edited)}));
        // Asked only after a change: the answer's 1 stored.
        ExpectCallsTo(StoreByteArg_routine, c.confirmed && c.edited != kByte ? std::vector<fentest::ArgList>{{1}}
                                                                             : std::vector<fentest::ArgList>{});
        // The question of this dialog: a box of the default template, its own text and item list.
        ExpectCallsTo(TextBoxCreate_routine,
                      result ? std::vector<fentest::ArgList>{{0}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(TextBoxPrintId_routine, result ? std::vector<fentest::ArgList>{{kBoxId, 0x01000000 | 0x02036318,
                                                                                      0x01000000 | 0x0203631C, 0}}
                                                     : std::vector<fentest::ArgList>{});
        ExpectCallsTo(MenuAOpenTextIds_routine,
                      result ? std::vector<fentest::ArgList>{{0, 19, 0, 0x01000000 | 0x02036320}}
                             : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(w + 164), c.confirmed && c.edited != kByte ? c.edited : kByte) << c.mode << c.word;
        // Mode 1 alone requests the save screen: variant 2, then 0x100 and the dialog's block passed on.
        ExpectCallsTo(ProcParamSetDefault_routine, c.mode == 1 ? std::vector<fentest::ArgList>{{2, 0x100, w + 12}}
                                                               : std::vector<fentest::ArgList>{});
        EXPECT_EQ(std::vector<std::string>(log.end() - c.tail.size(), log.end()), c.tail) << c.mode << c.word;
        EXPECT_EQ(Run(ValueByteDlgUpdate_routine), 1u) << "state 6";
        // The log kept quiet while open; the byte copied into the object and stored from it when chosen;
        // each preview and the final frame style as the value's low byte.
        const bool stored = c.confirmed && c.edited != kByte;
        ExpectCallsTo(MsgLogSetRecording_routine, {{0}});
        ExpectCallsTo(GlobalByte9Copy_routine, {{w + 164}});
        ExpectCallsTo(GlobalByte9Store_routine,
                      stored ? std::vector<fentest::ArgList>{{w + 164}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(TextFrameStyleSet_routine, {{7}, {c.edited}, {stored ? c.edited : kByte}});
        // State words past the last state, their low halves alone states 0 and 1: the process goes on, with
        // no call and no store.
        ExpectIdleStates(ValueByteDlgUpdate_routine, w + 4, {0x10000u, 0x10001u}, 1);
        ClearCalls();
        CallChanging(ValueByteDlgExit_routine, {}, {At32(kRecord + 4, 0)});
        ExpectCallsTo(MsgLogSetRecording_routine, {{1}});
        ExpectFreed({w});
        EXPECT_EQ(Work(), 0u);
    }
}

TEST_F(ValueDialogTest, ExitClosesEachWindowStillShownThenFreesTheObject) {
    struct Case {
        bool list, box, menu;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list * 4 + c.box * 2 + c.menu);
        Plant32(kMgrCell, 0);
        Call(ProcMgrCreate_routine, {});
        Run(ValueByteDlgOpen_routine, {0, 0x100, kBlock});
        const u32 w = Work();
        Put8(w, c.list ? kValueWindow : 0xFE), Put8(w + 1, c.box ? kBoxId : 0xFE),
            Put8(w + 2, c.menu ? kMenuId : 0xFE);
        ClearCalls();
        std::vector<ChangedBytes> rows{At32(kRecord + 4, 0)};
        std::vector<CallRow> calls;
        if (c.list) rows.push_back(At8(w, 0xFE)), calls.push_back({MenuOptClose_routine.address, {kValueWindow}});
        if (c.box) rows.push_back(At8(w + 1, 0xFE)), calls.push_back({TextBoxClose_routine.address, {kBoxId}});
        if (c.menu) rows.push_back(At8(w + 2, 0xFE)), calls.push_back({MenuAClose_routine.address, {kMenuId}});
        calls.push_back({MsgLogSetRecording_routine.address, {1}});
        calls.push_back({MemFree_routine.address, {w}});
        CallChanging(ValueByteDlgExit_routine, {}, rows);
        ExpectCallList(calls);
    }
}

TEST_F(ValueDialogTest, ByteListsAndTheKeyboardProcess) {
    struct Case {
        const fen::Routine &request, &start, &update, &exit;
        u32 bytes, entries, halfwordPool, windowPool;
    };
    const Case cases[] = {
        {ByteListDlgARequest_routine, ByteListDlgAStart_routine, ByteListDlgAUpdate_routine, ByteListDlgAExit_routine,
         176, 12, 0x02036430, 0x02036434},
        {ByteListDlgBRequest_routine, ByteListDlgBStart_routine, ByteListDlgBUpdate_routine, ByteListDlgBExit_routine,
         180, 16, 0x02036678, 0x0203667C},
    };
    for (const Case& c : cases) {
        for (u32 word : {0x100u, 0x2u}) {
            for (u32 confirmed : {0u, 1u}) {
                Plant32(kMgrCell, 0);
                Call(ProcMgrCreate_routine, {});
                ClearCalls();
                log.clear();
                windows = {};
                windows.confirmed = confirmed;
                // Accepted: result 0, the sequencer's pending request with the word and the block.
                const u32 mgr = Peek32(kMgrCell);
                Put8(kRecord, 0x5A);
                CallChanging(c.request, {word, kBlock},
                             {At8(kRecord, 0),
                              At8(mgr + 16, 1),
                              At8(mgr + 192, 0),
                              {mgr + 20, Bytes(kDescriptor, 16)},
                              At32(mgr + 36, word),
                              {mgr + 40, Bytes(kBlock, 152)}});
                Put8(kRecord, 0xA5); // a result left from before
                MemoryWatch started = WatchMemory();
                EXPECT_EQ(Run(c.start), 1u);
                const u32 w = Work();
                // The start writes its own block (checked field by field below), the record's work word and
                // its result byte cleared, nothing else.
                started.ExpectChanges(started.AsLeftWithin({{w, w + c.bytes}}) +
                                      std::vector<ChangedBytes>{At8(kRecord, 0), At32(kRecord + 4, w)});
                ASSERT_FALSE(Allocations().empty());
                EXPECT_EQ(Allocations().back(), (std::pair<u32, u32>{c.bytes, 8}));
                EXPECT_EQ(Bytes(w + 164, c.entries), std::vector<u8>(c.entries, 0));
                EXPECT_EQ(Peek16(w + 20), (0x01000000u | c.halfwordPool) & 0xFFFF);
                const fentest::Call create = Calls(MenuToggleCreate_routine).at(0);
                EXPECT_EQ((std::vector<u32>{create.r0, create.r1, create.r2, create.stack[0], create.stack[1]}),
                          (std::vector<u32>{0x01000000 | c.windowPool, word | 0x9833, w + 12, 8, w + 164}));
                // Whole: the label ids are the pool word after the template's.
                ExpectCallsTo(MenuToggleCreate_routine, {{0x01000000 | c.windowPool, word | 0x9833, w + 12,
                                                          0x01000000 | (c.windowPool + 4), 8, w + 164}});
                EXPECT_EQ(Run(c.update), 1u);
                windows.choosing = 0;
                EXPECT_EQ(Run(c.update), 1u);
                EXPECT_EQ(Run(c.update), 1u) << "open";
                windows.open = 0;
                EXPECT_EQ(Run(c.update), 1u);
                EXPECT_EQ(Peek8(kRecord), confirmed);
                EXPECT_EQ(Run(c.update), 4u);
                EXPECT_EQ(log, word == 0x100
                                   ? std::vector<std::string>{"end " + kEndArgText + " " + std::to_string(confirmed)}
                                   : std::vector<std::string>{});
                EXPECT_EQ(Run(c.update), 1u);
                CallChanging(c.exit, {}, {At32(kRecord + 4, 0)});
                ASSERT_FALSE(log.empty());
                EXPECT_EQ(log.back(), "close list");
                EXPECT_EQ(Work(), 0u);
                ExpectAllocations({{c.bytes, 8}});
                ExpectFreed({w});
            }
        }
    }
    // The keyboard's process: opened only when the request is taken.
    Plant32(kMgrCell, 0);
    Call(ProcMgrCreate_routine, {});
    Stub(DlgA488Open_routine);
    const u32 mgr = Peek32(kMgrCell);
    CallChanging(DlgA488ProcOpen_routine, {4, 0x02100300, 0x02100400},
                 {At8(mgr + 16, 1), At8(mgr + 192, 0), {mgr + 20, Bytes(kDescriptor, 16)}, At32(mgr + 36, 0)});
    ASSERT_EQ(Calls(DlgA488Open_routine).size(), 1u);
    const fentest::Call open = Calls(DlgA488Open_routine).at(0);
    EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.r3}),
              (std::vector<u32>{4, 0x02100300, 0, 0x02100400}));
    CallChanging(DlgA488ProcOpen_routine, {4, 0x02100300, 0x02100400}, {});
    EXPECT_EQ(Calls(DlgA488Open_routine).size(), 1u) << "already pending";
}

} // namespace
} // namespace value_dialogs_test
