// The script message process on the real sequencer: posts from the script
// entries, the process's start, per-frame update and exit, with the text box,
// the picture window and the choice menu as recording doubles.
#include <algorithm>

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace script_message_test {
namespace {

using namespace dialogtest;

constexpr u32 kRecord = 0x02100000, kDesc = 0x02100020, kIdle = 0x02100040, kCell = 0x02100060, kParams = 0x02100100,
              kString = 0x02100200, kList = 0x02100300, kRec16 = 0x02100400;
constexpr u32 kWorkSize = 1156;
// Window ids are signed bytes; these have the top bit set, as the creators hand them back.
constexpr u32 kPicture = 0xFFFFFF85, kBox = 0xFFFFFF86, kMenu = 0xFFFFFF87;
std::vector<u32> templateWords; // the menus' stack templates, four words each

class ScriptMessageTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (u32 pool :
             {0x02034D08u, 0x02034D4Cu, 0x02034DA0u, 0x02034E20u, 0x02034E5Cu, 0x02034E6Cu, 0x02034EB0u, 0x02034F18u,
              0x02034F90u, 0x0203501Cu, 0x02035090u, 0x020350D0u, 0x02035150u, 0x020351D8u, 0x02035598u})
            Plant32(pool, kRecord);
        for (u32 pool : {0x02034E24u, 0x02034F1Cu, 0x02034F94u, 0x02035020u, 0x02035094u}) Plant32(pool, kDesc);
        Plant32(0x02034DA4, kWorkSize);
        Fill(kRecord, 20, 0);
        Plant32(kDesc, 0);
        Plant32(kDesc + 4, ScriptMsgStart_routine.address);
        Plant32(kDesc + 8, ScriptMsgExit_routine.address);
        Plant32(kDesc + 12, ScriptMsgUpdate_routine.address);
        for (u32 i = 0; i < 16; i += 4) Plant32(kIdle + i, 0);
        // The real sequencer.
        for (u32 pool :
             {0x02034708u, 0x02034798u, 0x0203483Cu, 0x020348DCu, 0x02034970u, 0x02034A34u, 0x02034A7Cu, 0x02034C9Cu})
            Plant32(pool, kCell);
        for (u32 pool : {0x0203470Cu, 0x0203479Cu, 0x020347ECu, 0x020348E0u, 0x02034CA0u}) Plant32(pool, kIdle);
        Stub(PromptSystemCreate_routine);
        Answer(IdDispatch37A_routine, 1);
        Call(ProcMgrCreate_routine, {});
        mgr = Peek32(kCell);
        Answer(WinKindGCreate_routine, kPicture);
        Answer(TextBoxCreate_routine, kBox);
        Answer(MenuBCreate_routine, kMenu);
        templateWords.clear();
        Stub(MenuBCreateEx_routine, [](u32* r) {
            for (u32 i = 0; i < 16; i += 4) templateWords.push_back(RecompRead32(r[2] + i));
            return kMenu;
        });
        for (const fen::Routine* rt :
             {&TextBoxPrintId_routine, &TextBoxPrintString_routine, &TextBoxStepA_routine, &TextBoxStepB_routine,
              &TextBoxStepC_routine, &TextBoxStepD_routine, &TextBoxPrinterPair_routine, &TextBoxClose_routine,
              &WinKindGSet_routine, &WinKindGUpdate_routine, &WinKindGClose_routine, &MenuBClose_routine,
              &MenuCSetDrawArg_routine})
            Stub(*rt);
        Stub(ParamBlockCopyOrInit_routine);
        Stub(Rec16Init_routine, [](u32* r) { RecompWrite16(r[0], 0); });
        Stub(Rec16HasPicture_routine, [](u32* r) { return RecompRead16(r[0]) != 0 ? 1u : 0u; });
    }
    // Every call on a window names it by its id as the signed byte it was stored as.
    void ExpectLoggedCalls() override {
        const std::vector<std::pair<u32, std::vector<const fen::Routine*>>> windows = {
            {kBox,
             {&TextBoxBusy_routine, &TextBoxClose_routine, &TextBoxPrintId_routine, &TextBoxPrintString_routine,
              &TextBoxPrinterPair_routine, &TextBoxFn2f16c_routine, &TextBoxStepA_routine, &TextBoxStepB_routine,
              &TextBoxStepC_routine, &TextBoxStepD_routine}},
            {kPicture, {&WinKindGSet_routine, &WinKindGUpdate_routine, &WinKindGClose_routine}},
            {kMenu,
             {&MenuBClose_routine, &MenuBIsOpen_routine, &MenuBSelectedItem_routine, &MenuCSetDrawArg_routine}},
        };
        // Those that take the window alone are compared whole, call by call; those that take more
        // (text, flags, arguments) have their window checked here and the rest by their own tests.
        const std::vector<const fen::Routine*> more = {&TextBoxPrintId_routine, &TextBoxPrintString_routine,
                                                       &TextBoxPrinterPair_routine, &WinKindGUpdate_routine,
                                                       &MenuCSetDrawArg_routine};
        for (const auto& [id, routines] : windows)
            for (const fen::Routine* rt : routines) {
                if (std::find(more.begin(), more.end(), rt) == more.end()) {
                    ExpectEachOn(*rt, id);
                    continue;
                }
                for (const fentest::Call& c : Calls(*rt)) EXPECT_EQ(c.r0, id) << std::hex << rt->address;
            }
    }
    // Every checked call's stores at their fields' widths: the record's work and window words, the work
    // object's command, menu request and flags words, the windows' closing word and text-active byte. A
    // command or flag stored narrower over the zeroed work object would leave the same bytes.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        using namespace dialogs::msg;
        const u32 work = Work(), windows = Windows();
        watch.ExpectFieldWidths([work, windows](u32 a) -> u32 {
            if (a == kRecord + kWindows || a == kRecord + kWork) return 4;
            if (work != 0 && (a == work + kTextCommand || a == work + kMenuRequest || a == work + kMenuFlags))
                return 4;
            if (windows != 0 && a == windows + kClosing) return 4;
            return windows != 0 && a == windows + kTextActive ? 1 : 0;
        });
    }
    u32 Work() { return Peek32(kRecord + 12); }
    u32 Windows() { return Peek32(kRecord + 8); }
    // One sequencer frame, its stores checked at the fields' widths (a state word stored over a small one
    // leaves the same bytes at any width).
    void Frame() { CallSeeingWidths(ProcMgrRun_routine, {}); }
    // The sequencer's bytes a first request of the process writes: pending, not stopped, no parameter.
    std::vector<fentest::ChangedBytes> Requested() {
        return {fentest::At8(mgr + 16, 1),
                fentest::At8(mgr + 192, 0),
                {mgr + 20, Bytes(kDesc, 16)},
                fentest::At32(mgr + 36, 0)};
    }
    u32 mgr = 0;
};

TEST_F(ScriptMessageTest, APrintRunsTheProcessUntilTheTextBoxHasClosed) {
    PlantString(kString, "Hello");
    Plant32(kParams, 0x1234);
    // Whole words: the pair is handed on as it was set.
    CallChanging(ScriptMsgSetTextPair_routine, {0x8A01AA02, 0x9B03BB04},
                 {At32(kRecord, 0x8A01AA02), At32(kRecord + 4, 0x9B03BB04)});
    Run(ScriptMsgWorkEnsure_routine);
    const u32 work = Work();
    ASSERT_NE(work, 0u);
    EXPECT_EQ(Allocations().at(1), (std::pair<u32, u32>{kWorkSize, 8}));
    // The flags (a halfword, its top bit set), the string, command 2, and the process requested.
    ClearCalls();
    std::vector<ChangedBytes> posted = {
        At16(work + 20, 0x8020), {work + 104, {'H', 'e', 'l', 'l', 'o', 0}}, At32(work + 16, 2)};
    for (const ChangedBytes& c : Requested()) posted.push_back(c);
    CallChanging(ScriptMsgPrintString_routine, {0x18020, kString, kParams}, posted);
    ExpectCallList({{ParamBlockCopyOrInit_routine.address, {work + 24, kParams}}});
    EXPECT_EQ(CallChanging(ScriptMsgTextBusy_routine, {}, {}), 1u) << "posted, not yet running";
    // Not running, only the post counts: a close request without one is not busy.
    Plant32(work + 16, 0), Put8(work + 1152, 1);
    EXPECT_EQ(CallChanging(ScriptMsgTextBusy_routine, {}, {}), 0u) << "a close request, no post";
    Plant32(work + 16, 2), Put8(work + 1152, 0);
    Frame(); // the request becomes current
    EXPECT_EQ(Windows(), 0u);
    Answers(TextBoxBusy_routine, {1, 1, 0});
    Answers(TextBoxFn2f16c_routine, {4, 16});
    Answers(WindowSlotWordGet_routine, {0xFFFFFFFF, 0xFFFFFFFA});
    Frame(); // start, then the first update prints
    const u32 win = Windows();
    ASSERT_NE(win, 0u);
    ExpectAllocations({{12, 8}}); // the window record, of the work kind
    EXPECT_EQ(Peek8(win + 1), kBox & 0xFF);
    EXPECT_EQ(Peek8(win + 2), kPicture & 0xFF);
    EXPECT_EQ(Peek8(win), 0xFEu);
    // The picture window on screen 0, colour bank 3, frame choice 1; the text box of the default template.
    ExpectCallsTo(WinKindGCreate_routine, {{0, 3, 1}});
    ExpectCallsTo(TextBoxCreate_routine, {{0}});
    const auto print = Calls(TextBoxPrintString_routine);
    ASSERT_EQ(print.size(), 1u);
    EXPECT_EQ(print[0].r0, kBox);
    EXPECT_EQ(print[0].r1, 0x8020u) << "the flags unsigned";
    EXPECT_EQ(print[0].r2, work + 104);
    EXPECT_EQ(print[0].r3, work + 24);
    ASSERT_EQ(Calls(TextBoxPrinterPair_routine).size(), 1u) << "flag 0x20 hands the pair on";
    ExpectCallsTo(TextBoxPrinterPair_routine, {{kBox, 0x8A01AA02, 0x9B03BB04}});
    EXPECT_EQ(Peek32(work + 16), 0u) << "the post is taken";
    EXPECT_EQ(Count(WinKindGSet_routine), 1u) << "no picture: the kind-G window is withdrawn";
    ExpectCallsTo(Rec16HasPicture_routine, {{work}}); // the work's own descriptor
    EXPECT_EQ(Peek8(win + 10), 0u);
    EXPECT_EQ(CallChanging(ScriptMsgTextBusy_routine, {}, {}), 1u);
    // Running with nothing posted: the window record's text-active byte answers.
    const u32 active = Peek8(win + 8);
    Put8(win + 8, 0);
    EXPECT_EQ(CallChanging(ScriptMsgTextBusy_routine, {}, {}), 0u);
    Put8(win + 8, active);
    Frame(); // box busy
    EXPECT_EQ(Peek32(win + 4), 0u);
    Frame(); // box busy
    EXPECT_EQ(CallChanging(ScriptMsgTextBusy_routine, {}, {}), 1u);
    Frame(); // box idle, printer ended: closing
    EXPECT_EQ(Peek32(win + 4), 1u);
    EXPECT_EQ(Count(WinKindGSet_routine), 2u);
    // A closing state other than 0 and 1 (the whole word: its low half alone is 1) only goes on.
    Plant32(win + 4, 0x10001);
    ClearCalls();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectUnchanged(); // no state moved, nothing closed
        ExpectCallList({});
    }
    EXPECT_EQ(Count(WindowSlotWordGet_routine), 0u);
    EXPECT_EQ(Windows(), win);
    Plant32(win + 4, 1);
    Frame(); // the slot word is not yet -6
    EXPECT_EQ(Windows(), win);
    Frame(); // -6: the process ends and is exited
    // Both closing frames ask the text box's slot word by its id, signed.
    ExpectCallsTo(WindowSlotWordGet_routine, {{kBox}, {kBox}});
    EXPECT_EQ(Windows(), 0u);
    EXPECT_EQ(Work(), 0u);
    ExpectFreed(std::vector<u32>{win, work});
    EXPECT_EQ(Calls(TextBoxClose_routine).at(0).r0, kBox);
    EXPECT_EQ(Calls(WinKindGClose_routine).at(0).r0, kPicture);
    EXPECT_EQ(Count(MenuBClose_routine), 0u);
    // The exit closes the box and the picture once each.
    ExpectCallsTo(TextBoxClose_routine, {{kBox}});
    ExpectCallsTo(WinKindGClose_routine, {{kPicture}});
    EXPECT_EQ(Peek32(mgr + 212), 0u);
    EXPECT_EQ(CallChanging(ScriptMsgTextBusy_routine, {}, {}), 0u);
}

TEST_F(ScriptMessageTest, PostsWhileNotRunning) {
    // The work object: allocated once (the heap's kind 8), its Rec16 set up, no command, menu or close.
    const u32 work = heapNext;
    std::vector<u8> fresh(kWorkSize, 0xA5);
    fresh[0] = fresh[1] = 0;
    for (u32 i = 0; i < 4; i++) fresh[16 + i] = fresh[1128 + i] = 0;
    fresh[1152] = 0;
    ClearCalls();
    CallChanging(ScriptMsgWorkEnsure_routine, {}, {At32(kRecord + 12, work), {work, fresh}});
    ExpectCallList({{MemAlloc_routine.address, {kWorkSize, 8}}, {Rec16Init_routine.address, {work}}});
    ClearCalls();
    CallChanging(ScriptMsgWorkEnsure_routine, {}, {});
    ExpectCallList({});
    // A print by id: flags and id (halfwords), the parameters, command 1, the process requested.
    std::vector<ChangedBytes> posted = {At16(work + 20, 1), At16(work + 22, 300), At32(work + 16, 1)};
    for (const ChangedBytes& c : Requested()) posted.push_back(c);
    CallChanging(ScriptMsgPrintId_routine, {0x10001, 0x10000 + 300, kParams}, posted);
    ExpectCallList({{ParamBlockCopyOrInit_routine.address, {work + 24, kParams}}});
    // A second print overwrites the first; the process is requested already.
    Plant32(work + 16, 0x55);
    CallChanging(ScriptMsgPrintId_routine, {2, 301, 0},
                 {At16(work + 20, 2), At16(work + 22, 301), At32(work + 16, 1)});
    // Command 3 without the process drops the work object.
    ClearCalls();
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand3_routine, {0}, {At32(kRecord + 12, 0)}), 1u);
    ExpectCallList({{MemFree_routine.address, {work}}});
    ClearCalls();
    // Zero at the fields a freed work object of 0 would show in the ITCM window: a post read through it
    // would store its command there.
    PlantZero(1152, 1), PlantZero(16, 4);
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand3_routine, {0}, {}), 1u) << "nothing left to free";
    ExpectCallList({});
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand4_routine, {0}, {}), 1u) << "no work object";
    // Command 4 waits while a post is pending.
    Call(ScriptMsgWorkEnsure_routine, {});
    const u32 w2 = Work();
    Plant32(w2 + 16, 1);
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand4_routine, {1}, {}), 0u);
    Plant32(w2 + 16, 0);
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand4_routine, {0}, {At32(w2 + 16, 4)}), 1u);
    Put8(w2 + 1152, 1);
    Plant32(w2 + 16, 0);
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand4_routine, {0}, {}), 1u) << "close requested";
    Put8(w2 + 1152, 0);
    // Rec16: a copy, or the defaults for null.
    PlantDistinct(kRec16, 16, 0x33);
    CallChanging(ScriptMsgSetRec16_routine, {kRec16}, {{w2, Bytes(kRec16, 16)}});
    ClearCalls();
    CallChanging(ScriptMsgSetRec16_routine, {0}, {At16(w2, 0)});
    ExpectCallList({{Rec16Init_routine.address, {w2}}});
    EXPECT_EQ(Work(), w2) << "one work object";
    ClearCalls();
    Call(ScriptMsgClose_routine, {});
    EXPECT_EQ(Work(), 0u);
    ExpectCallList({{MemFree_routine.address, {w2}}});
    // Not running and nothing posted: nothing to free.
    ClearCalls();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ScriptMsgClose_routine, {}).r0, 1u);
    watch.ExpectUnchanged();
    ExpectCallList({});
}

TEST_F(ScriptMessageTest, NoMenuIsBusyBeforeOneIsPosted) {
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 0u) << "no work object";
    Run(ScriptMsgSetRec16_routine, {0});
    ASSERT_NE(Work(), 0u);
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 0u) << "a work object, no menu request";
}

TEST_F(ScriptMessageTest, MenusAreBuiltPolledAndClosed) {
    Run(ScriptMsgWorkEnsure_routine);
    const u32 work = Work();
    // The request: the selection cleared, flags, list, template and start kept, request 2, the process
    // requested.
    Plant32(kRecord + 16, 0x550055); // a selection word with both halves set: cleared whole
    std::vector<ChangedBytes> posted = {At32(kRecord + 16, 0),    At32(work + 1132, 0x8001),
                                        At32(work + 1140, kList), At32(work + 1144, 0x11223344),
                                        At32(work + 1148, 2),     At32(work + 1128, 2)};
    for (const ChangedBytes& c : Requested()) posted.push_back(c);
    CallChanging(ScriptMsgMenuOpen_routine, {0x8001, kList, 0x11223344, 2}, posted);
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 1u) << "pending";
    Plant32(work + 1128, 0);
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 1u) << "the process requested, whatever the request";
    Plant32(work + 1128, 2);
    Frame();
    Answer(TextBoxBusy_routine, 0);
    Answer(TextBoxFn2f16c_routine, 4);
    // The chosen row's value is a word: this one past 16 bits.
    Answers(MenuBSelectedItem_routine, {0, 0x90009});
    Answers(MenuBIsOpen_routine, {0});
    Plant32(kRecord + 16, 0x550055);
    fentest::MemoryWatch build = WatchMemory();
    Frame(); // start and build
    CheckStoreWidths(build);
    const u32 win = Windows();
    const auto create = Calls(MenuBCreateEx_routine);
    ASSERT_EQ(create.size(), 1u);
    // The template in the frame: zeroed word by word, then its first word, the halfword at +8 and the
    // last word of the top placement, each at its own width.
    const u32 tpl = create[0].r2;
    std::vector<fentest::BusStore> tplStores;
    for (const fentest::BusStore& st : build.StackStores())
        if (st.address >= tpl && st.address < tpl + 16) tplStores.push_back(st);
    EXPECT_EQ(tplStores, (std::vector<fentest::BusStore>{{tpl, 4, 0},
                                                         {tpl + 4, 4, 0},
                                                         {tpl + 8, 4, 0},
                                                         {tpl + 12, 4, 0},
                                                         {tpl, 4, 0x11223344},
                                                         {tpl + 8, 2, 0},
                                                         {tpl + 12, 4, 16}}));
    EXPECT_EQ(create[0].r0, 0u);
    EXPECT_EQ(create[0].r1, 0x8001u | 0x20 | 0x41800);
    EXPECT_EQ(create[0].r3, kList);
    EXPECT_EQ(create[0].stack[0], 5u) << "bit 15: last argument 5";
    EXPECT_EQ(Peek32(work + 1132), 0x8001u | 0x20 | 0x41800) << "the flags are kept";
    ExpectCallsTo(MenuCSetDrawArg_routine, {{kMenu, 2}});
    EXPECT_EQ(Peek8(win), kMenu & 0xFF);
    EXPECT_EQ(Peek32(work + 1128), 0u);
    EXPECT_EQ(Count(TextBoxStepC_routine), 1u);
    EXPECT_EQ(CallChanging(ScriptMsgMenuSelection_routine, {}, {At32(kRecord + 16, 0)}), 0u)
        << "the menu shows no choice yet";
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 1u);
    Frame(); // polled: the choice and the menu closes itself
    EXPECT_EQ(Peek32(kRecord + 16), 0x90009u);
    EXPECT_EQ(PeekS8(win), -2);
    EXPECT_EQ(Calls(MenuBClose_routine).at(0).r0, kMenu);
    EXPECT_EQ(Peek8(win + 9), 1u);
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 0u) << "no menu window, though shown";
    const u32 close = Peek8(work + 1152);
    Put8(work + 1152, 0x80);
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 1u) << "a close request, nothing else";
    Put8(work + 1152, close);
    EXPECT_EQ(CallChanging(ScriptMsgMenuSelection_routine, {}, {}), 0x90009u) << "no menu: the kept choice";
    // A template without bit 15, start value 0: last argument 8, the menu's default start; a flag past
    // 16 bits is kept.
    ClearCalls();
    Run(ScriptMsgMenuOpen_routine, {0x20001, kList, 0x77, 0});
    EXPECT_EQ(Peek32(kRecord + 16), 0u) << "a new request clears the selection";
    Frame();
    ASSERT_EQ(Calls(MenuBCreateEx_routine).size(), 1u);
    const fentest::Call plain = Calls(MenuBCreateEx_routine)[0];
    EXPECT_EQ((std::vector<u32>{plain.r0, plain.r1, plain.r3, plain.stack[0]}),
              (std::vector<u32>{0, 0x20021, kList, 8}));
    EXPECT_EQ(Count(MenuCSetDrawArg_routine), 0u);
    EXPECT_EQ(templateWords, (std::vector<u32>{0x11223344, 0, 0, 16, 0x77, 0, 0, 0})) << "both stack templates";
    // Request 1 builds its menu from the list at +1136 with MenuBCreate.
    ClearCalls();
    Plant32(Work() + 1136, kList + 0x40), Plant32(Work() + 1128, 1);
    Frame();
    ASSERT_EQ(Calls(MenuBCreate_routine).size(), 1u);
    const fentest::Call fromList = Calls(MenuBCreate_routine)[0];
    EXPECT_EQ((std::vector<u32>{fromList.r0, fromList.r1, fromList.r3, fromList.stack[0]}),
              (std::vector<u32>{0, 0x20021, kList + 0x40, 8}));
    EXPECT_EQ(Count(MenuBCreateEx_routine), 0u);
    // Any other request word builds from +1140 (its low half alone would be request 1), cleared whole.
    ClearCalls();
    Plant32(Work() + 1128, 0x10001);
    Frame();
    EXPECT_EQ((std::vector<u32>{Count(MenuBCreate_routine), Count(MenuBCreateEx_routine), Peek32(Work() + 1128)}),
              (std::vector<u32>{0, 1, 0}));
    const fentest::Call other = Calls(MenuBCreateEx_routine).at(0);
    EXPECT_EQ((std::vector<u32>{other.r0, other.r1, other.r3, other.stack[0]}),
              (std::vector<u32>{0, 0x20021, kList, 8}));
    // A close request: step B, the picture withdrawn, closing.
    Call(ScriptMsgClose_routine, {});
    EXPECT_EQ(CallChanging(ScriptMsgTextBusy_routine, {}, {}), 1u);
    EXPECT_EQ(CallChanging(ScriptMsgMenuBusy_routine, {}, {}), 1u);
    Frame();
    EXPECT_EQ(Count(TextBoxStepB_routine), 1u);
    EXPECT_EQ(Peek32(win + 4), 1u);
    // Exited with its menu still open: the menu, the box and the picture closed, both records freed.
    const u32 records = Windows(), w = Work();
    Put8(records, kMenu); // a menu still on screen
    ClearCalls();
    CallChanging(ScriptMsgExit_routine, {}, {ZerosAt(kRecord + 8, 8)});
    ExpectCallList({{MenuBClose_routine.address, {kMenu}},
                    {TextBoxClose_routine.address, {kBox}},
                    {WinKindGClose_routine.address, {kPicture}},
                    {MemFree_routine.address, {records}},
                    {MemFree_routine.address, {w}}});
}

TEST_F(ScriptMessageTest, TextCommandsAndThePictureFollowThePrint) {
    // Flags and text id are halfwords with the top bit set: both pass on unsigned.
    Call(ScriptMsgPrintId_routine, {0x8218, 0x8125, kParams});
    Put16(Work(), 0x44);
    Frame();
    Answer(TextBoxBusy_routine, 1);
    Answers(TextBoxFn2f16c_routine, {12, 4});
    Frame(); // start; print by id; the printer waits (12): the picture is not updated yet
    const u32 work = Work();
    const u32 win = Windows();
    ExpectCallsTo(TextBoxPrintId_routine, {{kBox, 0x8218, 0x8125, work + 24}});
    EXPECT_EQ(Count(TextBoxPrinterPair_routine), 0u) << "flag 0x20 clear";
    EXPECT_EQ(Peek8(win + 10), 1u);
    EXPECT_EQ(Count(WinKindGUpdate_routine), 0u);
    Frame(); // now the picture follows
    ASSERT_EQ(Count(WinKindGUpdate_routine), 1u);
    ExpectCallsTo(WinKindGUpdate_routine, {{kPicture, work}});
    EXPECT_EQ(Peek8(win + 10), 0u);
    // Commands 3 and 4 step the box.
    // Entry r0 other than the answer: each path sets it.
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand3_routine, {0}, {At32(work + 16, 3)}), 1u);
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand4_routine, {1}, {}), 0u) << "command 3 still pending";
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand3_routine, {1}, {}), 0u) << "command 3 still pending";
    Frame();
    EXPECT_EQ(Count(TextBoxStepA_routine), 1u);
    EXPECT_EQ(Run(ScriptMsgPostCommand4_routine, {0}), 1u);
    Frame();
    EXPECT_EQ(Count(TextBoxStepD_routine), 1u);
    EXPECT_EQ(Peek8(win + 8), 1u) << "a command makes the text active";
    // Any other command steps A, the whole word compared (its low half alone would be 4, step D) and
    // cleared.
    Plant32(work + 16, 0x10004);
    Frame();
    EXPECT_EQ((std::vector<u32>{Count(TextBoxStepA_routine), Count(TextBoxStepD_routine), Peek32(work + 16)}),
              (std::vector<u32>{2, 1, 0}));
    // A close requested: done at once, nothing posted, even over a pending command.
    Put8(work + 1152, 1);
    Plant32(work + 16, 4);
    EXPECT_EQ(CallChanging(ScriptMsgPostCommand3_routine, {0}, {}), 1u);
}

// The busy query's second entry, past the close-request test: a menu request
// pending is busy; else a menu window shown is, and none is not.
TEST_F(ScriptMessageTest, TheBusyQuerysSecondEntryAsksTheRequestThenTheWindow) {
    constexpr u32 kWindows = 0x02104000, kWorkObject = 0x02104100;
    struct Case {
        u32 request;
        u8 window, shown;
        u32 busy;
    } cases[] = {{1, 0xFE, 0, 1}, {0x100, 0xFE, 0, 1}, {0, 0xFE, 1, 0},
                 {0, 0x85, 1, 1}, {0, 0x85, 0, 0},     {0, 3, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.request << " " << int(c.window) << " " << int(c.shown));
        PlantDistinct(kWindows, 16, 3);
        PlantDistinct(kWorkObject, 1200, 4);
        Plant32(kWorkObject + dialogs::msg::kMenuRequest, c.request);
        Put8(kWindows + dialogs::msg::kMenuWindow, c.window);
        Put8(kWindows + dialogs::msg::kMenuShown, c.shown);
        EXPECT_EQ(CallChanging(ScriptMsgMenuBusyTail_routine, {kNoResultR0, kWindows, kWorkObject}, {}), c.busy);
    }
}

} // namespace
} // namespace script_message_test
