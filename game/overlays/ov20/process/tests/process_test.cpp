// The record dialog as a process: the start stubs, the start and exit
// routines over the real heap, and the update's outer states and substates
// against the real script-host mailbox, scene flag byte and overlay 11's task
// manager; a whole life of the screen frame by frame.
#include <optional>
#include <string>
#include <vector>

#include "game/overlays/ov20/tests/record_dialog_fixture.h"

namespace process_test {
namespace {
using namespace ov20test;

constexpr u32 kTopTextReturn = 0x3101, kTopTextFirst = 0x3102, kTopItems = 0x02208100;
constexpr u32 kFirstMessage = 0x3103, kClosingMessage = 0x3104;
constexpr u32 kHeadTarget = 0x02204300, kHeadBTarget = 0x02204310, kEndRoutine = 0x02204320;

class Ov20ProcessTest : public RecordDialogTest {
protected:
    void SetUp() override {
        RecordDialogTest::SetUp();
        Plant32(0x0238B148, kTopTextReturn);
        Plant32(0x0238B150, kTopTextFirst);
        Plant32(0x0238B14C, kTopItems);
        Plant32(0x0238B16C, kFirstMessage);
        Plant32(0x0238B170, kClosingMessage);
        ov29services::texts[kFirstMessage] = "first message";
        ov29services::texts[kClosingMessage] = "closing message";
    }
    // One update, its stores' widths checked on the caller's watch when it holds one (watches do
    // not nest), else on a watch of its own.
    u32 Update(fentest::MemoryWatch* outer = nullptr) {
        if (outer != nullptr) {
            const u32 result = Call(Ov20Update_routine, {}).r0;
            outer->ExpectFieldWidths(WorkFieldWidth(Work()));
            return result;
        }
        if (nds->StoreLog()) {
            ADD_FAILURE() << "an update inside a watch: hand it the watch";
            return Call(Ov20Update_routine, {}).r0;
        }
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov20Update_routine, {}).r0;
        watch.ExpectFieldWidths(WorkFieldWidth(Work()));
        return result;
    }
    void Busy(bool busy) { Put8(kManager + ov11tasks::kMgrRequested, busy ? 1 : 0); }
    // What the script host holds: the done byte and the posted word.
    u32 Posted() { return Peek32(kPosted); }
    void ScriptTakes() { Put8(kReady, 0); }
};

TEST_F(Ov20ProcessTest, OpenSetsTheBlockForItsModeAndReusesAnExistingOne) {
    // The fields every open sets; a mode other than 0 starts at the top menu's return.
    auto opened = [](u32 w, u32 mode) {
        return std::vector{fentest::At8(w + kWkWindow, kNoWindow),
                           fentest::ChangedBytes{w + kWkSpareIds, {0xFE, 0xFE, 0xFE}},
                           fentest::At32(w + kWkState, mode != 0 ? 1 : 0),
                           fentest::At32(w + kWkSubstate, mode != 0 ? 4 : 0),
                           fentest::At32(w + kWkStep, 0),
                           fentest::At32(w + kWkMsgPhase, 0),
                           fentest::At32(w + kWkUnread, 0xFFFFFFFF),
                           fentest::At32(w + kWkPhase, 0),
                           fentest::At8(w + kWkWinReady, 0),
                           fentest::At32(w + kWkIdList, 0),
                           fentest::At16(w + kWkResultId, 0),
                           fentest::At8(w + kWkApplied, 0),
                           fentest::At8(w + kWkOpenMode, mode)};
    };
    struct Case {
        u32 mode;
    } cases[] = {{0}, {1}, {7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ForgetCalls();
        Plant32(kWorkPtr, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov20Open_routine, {c.mode}).r0, 1u);
        const u32 w = Work();
        bool found = false;
        for (const auto& b : LiveBlocks())
            if (b.address == w) found = b.size == kWorkBytes && b.tag == kWorkHeapKind;
        EXPECT_TRUE(found) << "180 bytes of kind 8";
        // A new block is cleared over the heap's 0xA5.
        ov29services::ExpectChangesWithHeap(
            watch, std::vector{fentest::At32(kWorkPtr, w), fentest::ZerosAt(w, kWorkBytes)} + opened(w, c.mode));
        // The clear goes byte by byte; every wider store is a field's own.
        for (const auto& st : watch.Stores()) {
            const u32 width = WorkFieldWidth(w)(st.address);
            if (st.width > 1 && width != 0) {
                EXPECT_EQ(st.width, width) << std::hex << st.address;
            }
        }
        EXPECT_EQ(Count(PrioMutexSync_routine.address), 1u);
        // Opened again over the same block: re-initialised, not cleared.
        Fill(w, kWorkBytes, 0x33);
        ForgetCalls();
        fentest::MemoryWatch again = WatchMemory();
        EXPECT_EQ(Call(Ov20Open_routine, {0}).r0, 1u);
        again.ExpectChanges(opened(w, 0));
        again.ExpectFieldWidths(WorkFieldWidth(w));
        EXPECT_EQ(Count(MemAlloc_routine.address), 0u);
        Call(MemFree_routine, {w});
    }
}

TEST_F(Ov20ProcessTest, ReleaseFreesTheBlockWithItsIdList) {
    for (bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        ForgetCalls();
        const u32 w = MakeWork();
        if (withList) Plant32(w + kWkIdList, HeapList(2, kIdEntryBytes));
        ForgetCalls();
        Call(Ov20Release_routine, {});
        EXPECT_EQ(Peek32(kWorkPtr), 0u);
        const auto frees = CallsTo(ListBlockFreeA_at_020125CC_routine.address);
        ASSERT_EQ(frees.size(), withList ? 1u : 0u);
        if (withList) {
            EXPECT_EQ(frees[0].r0, w + kWkIdList);
        }
        EXPECT_EQ(Count(kPromptTarget), 1u);
        EXPECT_EQ(Count(PrioMutexSync_routine.address), 1u);
        EXPECT_TRUE(LiveBlocks().empty());
    }
    // No block: only the heap lock.
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov20Release_routine, {});
    watch.ExpectUnchanged();
    EXPECT_EQ(Count(PrioMutexSync_routine.address), 1u);
    EXPECT_EQ(Count(kPromptTarget), 0u);
    EXPECT_EQ(Count(MemFree_routine.address), 0u);
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov20ProcessTest, HeadsJumpToTheirTargetsWithTheirMode) {
    Plant32(0x0238A14C, kHeadTarget);
    Plant32(0x0238A15C, kHeadBTarget);
    Fake(kHeadTarget, [](u32* r) { return r[0] + 0x10; });
    Fake(kHeadBTarget, [](u32* r) { return r[0] + 0x20; });
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov20Head_routine, {0x0238A140}).r0, 0x10u);
    EXPECT_EQ(Call(Ov20HeadB_routine, {0x0238A150}).r0, 0x21u);
    watch.ExpectUnchanged();
    ExpectCallList({{kHeadTarget, {0}}, {kHeadBTarget, {1}}});
}

TEST_F(Ov20ProcessTest, OuterStatesTalkToTheScriptAndMoveOn) {
    struct Case {
        const char* name;
        u32 state;
        bool scriptBusy, sceneFlag;
        u32 stateAfter, result;
        std::optional<u32> post; // what reaches the mailbox
    } cases[] = {
        {"fresh: posts 0", 0, false, false, 2, 1, 0},
        {"mode 1", 1, false, false, 2, 1, {}},
        {"running, script busy", 2, true, false, 2, 1, {}},
        {"leaving", 3, false, false, 4, 1, {}},
        {"window closed", 4, false, false, 5, 1, {}},
        {"script takes: back to running", 6, false, false, 2, 1, {}},
        {"script still busy", 6, true, false, 6, 1, {}},
        {"scene flag counts as taken", 6, true, true, 2, 1, {}},
        {"post 4", 8, false, false, 6, 1, 4},
        {"post 4 waits", 8, true, false, 8, 1, {}},
        {"out of range", 9, false, false, 9, 1, {}},
        {"far out of range", 0x80000000, false, false, 0x80000000, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 w = MakeWork();
        Call(Ov20EnsureWindow_routine, {w});
        Plant32(w + kWkState, c.state);
        Plant32(w + kWkSubstate, 10); // no substate work
        Put8(kReady, c.scriptBusy ? 1 : 0);
        Put8(kSceneFlag, c.sceneFlag ? 1 : 0);
        Plant32(kPosted, 0xDEAD);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(&watch), c.result);
        EXPECT_EQ(Peek32(w + kWkState), c.stateAfter);
        if (c.state == 4) {
            EXPECT_EQ(Peek8(w + kWkWindow), kNoWindow);
        } else {
            // The state word and what reaches the mailbox, nothing else.
            std::vector<fentest::ChangedBytes> changes;
            if (c.stateAfter != c.state) changes.push_back(fentest::At32(w + kWkState, c.stateAfter));
            if (c.post) {
                changes.push_back(fentest::At32(kPosted, *c.post));
                changes.push_back(fentest::At8(kReady, 1));
            }
            watch.ExpectChanges(changes);
        }
        Call(Ov20Release_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20ProcessTest, ResultIdsPostTheirScriptValuesAndReturnToTheTopMenu) {
    struct Case {
        s32 id;
        std::optional<u32> post;
    } cases[] = {{0, 5}, {169, 1}, {170, 2}, {171, 3}, {172, 4}, {168, {}}, {173, {}}, {-1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const u32 w = MakeWork();
        Plant32(w + kWkState, 7);
        Plant32(w + kWkSubstate, 6);
        Plant32(w + kWkStep, 40);
        Put16(w + kWkResultId, static_cast<u32>(c.id));
        Put8(kReady, 1);
        Plant32(kPosted, 0xDEAD);
        fentest::MemoryWatch waits = WatchMemory();
        EXPECT_EQ(Update(&waits), 1u);
        waits.ExpectUnchanged(); // waits for the script
        ScriptTakes();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(&watch), 1u);
        std::vector<fentest::ChangedBytes> changes = {
            fentest::At32(w + kWkState, 6), fentest::At32(w + kWkSubstate, 4), fentest::At32(w + kWkStep, 0)};
        if (c.post) {
            changes.push_back(fentest::At32(kPosted, *c.post));
            changes.push_back(fentest::At8(kReady, 1));
        }
        watch.ExpectChanges(changes);
        Call(Ov20Release_routine, {});
    }
}

TEST_F(Ov20ProcessTest, TheEndAsksTheReturnRecordEveryFrame) {
    for (bool callsRoutine : {false, true}) {
        SCOPED_TRACE(callsRoutine);
        ForgetCalls();
        const u32 w = MakeWork();
        Plant32(w + kWkState, 5);
        Ov11Fake(Ov11ReturnRecordGet_routine.address, [callsRoutine](u32* r) {
            RecompWrite32(r[0] + 132, kEndRoutine);
            RecompWrite32(r[0] + 136, 0x4242);
            return callsRoutine ? 0x301u : 0x0FFu;
        });
        Spy(kEndRoutine);
        Plant32(kPosted, 0xDEAD);
        for (int frame = 0; frame < 2; frame++) {
            EXPECT_EQ(Update(), 4u);
            EXPECT_EQ(Peek32(w + kWkState), 5u);
        }
        const auto end = CallsTo(kEndRoutine);
        ASSERT_EQ(end.size(), callsRoutine ? 2u : 0u);
        if (callsRoutine) {
            EXPECT_EQ(end[0].r0, 0x4242u);
            EXPECT_EQ(end[0].r1, 0u);
            EXPECT_EQ(Posted(), 0xDEADu);
        } else {
            EXPECT_EQ(Posted(), 0u) << "0 posted instead";
        }
        // The record at sp+24 of the update's frame: below its 40 saved bytes and 176 of locals.
        const u32 record = kStackTop - 40 - 176 + 24;
        ExpectCallsTo(Ov11ReturnRecordGet_routine, {{record}, {record}});
        Call(Ov20Release_routine, {});
    }
}

TEST_F(Ov20ProcessTest, SubstatesWaitForTheTaskAndShowTheirMessages) {
    struct Case {
        const char* name;
        u32 substate;
        bool busy;
        u32 textRead;
        u32 substateAfter, stateAfter;
        u32 taskStarts, prompts;
    } cases[] = {
        {"task busy", 0, true, 0, 0, 2, 0, 0},
        {"task idle: opening task started", 0, false, 0, 1, 2, 1, 0},
        {"opening task runs", 1, true, 0, 1, 2, 0, 0},
        {"opening task over", 1, false, 0, 3, 2, 0, 0},
        {"passes on", 2, false, 0, 3, 2, 0, 0},
        {"first message shown", 7, false, 0, 7, 2, 0, 1},
        {"closing message shown", 8, false, 0, 8, 2, 0, 1},
        {"closing task runs", 9, true, 0, 9, 2, 0, 0},
        {"closing task over: leaving", 9, false, 0, 9, 3, 0, 0},
        {"out of range", 10, false, 0, 10, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        const u32 w = MakeWork();
        OverlayThrough(20, Ov20OpenChoice_routine.address, &Ov20OpenChoice);
        Plant32(w + kWkState, 2);
        Plant32(w + kWkSubstate, c.substate);
        Busy(c.busy);
        EXPECT_EQ(Update(), 1u);
        EXPECT_EQ(Peek32(w + kWkSubstate), c.substateAfter);
        EXPECT_EQ(Peek32(w + kWkState), c.stateAfter);
        ASSERT_EQ(Count(kDefaultTaskTarget), c.taskStarts);
        if (c.taskStarts != 0) {
            EXPECT_EQ(CallsTo(kDefaultTaskTarget)[0].r0, kDefaultTaskDesc);
        }
        EXPECT_EQ(Count(TextPromptInitB_routine.address), c.prompts);
        Busy(false);
        Call(Ov20Release_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20ProcessTest, MessagesLeadBackToTheTopMenuOrToTheEnd) {
    for (u32 substate : {7u, 8u}) {
        SCOPED_TRACE(substate);
        prompted.clear();
        const u32 w = MakeWork();
        Plant32(w + kWkState, 2);
        Plant32(w + kWkSubstate, substate);
        Update();
        EXPECT_EQ(prompted, std::vector<std::string>{substate == 7 ? "first message" : "closing message"});
        const u32 o = ObjectOf(Peek8(w + kWkWindow));
        Plant32(o + windows::kPicState, 3);
        Put8(w + kWkWindow + 1, 0xAA); // the byte after the window id is none of it
        ForgetCalls();
        textAnswers = {1};
        Update();
        EXPECT_EQ(Peek32(w + kWkSubstate), substate == 7 ? 4u : 9u);
        EXPECT_EQ(Peek8(w + kWkWinReady), substate == 7 ? 1u : 0u);
        EXPECT_EQ(Peek8(o + windows::kPicCloseRequest), substate == 7 ? 0u : 1u);
        EXPECT_EQ(Count(kPromptTarget), substate == 7 ? 0u : 1u);
        Call(Ov20Release_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20ProcessTest, LeavingClosesTheWindowAndPostsZeroThroughState7) {
    const u32 w = MakeWork();
    Call(Ov20EnsureWindow_routine, {w});
    const u32 id = Peek8(w + kWkWindow);
    Plant32(w + kWkState, 2);
    Plant32(w + kWkSubstate, 6);
    ForgetCalls();
    Update();
    EXPECT_EQ(Peek32(w + kWkState), 7u);
    EXPECT_TRUE(WindowClosed(id));
    EXPECT_EQ(Peek8(w + kWkWindow), kNoWindow);
    EXPECT_EQ(Peek8(w + kWkWinReady), 0u);
    EXPECT_EQ(Count(kPromptTarget), 1u);
    Update();
    EXPECT_EQ(Posted(), 5u) << "result id 0";
    EXPECT_EQ(Peek32(w + kWkState), 6u);
}

TEST_F(Ov20ProcessTest, TopMenuOpensItsChoiceAndFollowsTheAnswer) {
    struct Case {
        u32 substate, answer;
        u32 substateAfter;
    } cases[] = {{3, kPromptOpen, 3}, {3, 0, 5}, {4, 1, 6}, {4, 2, 7}, {3, 3, 8}, {4, 0x80000000, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ForgetCalls();
        const u32 w = MakeWork();
        OverlayThrough(20, Ov20OpenChoice_routine.address, &Ov20OpenChoice);
        Plant32(w + kWkState, 2);
        Plant32(w + kWkSubstate, c.substate);
        Put8(w + kWkApplied, 1);
        Put8(w + kWkApplied + 1, 0x5C);
        Put16(w + kWkResultId, 99);
        Update();
        EXPECT_EQ(Peek8(w + kWkApplied), 0u);
        EXPECT_EQ(Peek8(w + kWkApplied + 1), 0x5Cu) << "the applied flag is one byte";
        EXPECT_EQ(Peek8(w + kWkWinReady), 1u);
        const auto init = CallsTo(ChoicePromptInit_routine.address);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].stack[0], kTopItems);
        EXPECT_EQ(init[0].stack[1], c.substate == 3 ? kTopTextFirst : kTopTextReturn);
        ExpectCallsTo(Ov20OpenChoice_routine, {{w, c.substate == 3 ? kTopTextFirst : kTopTextReturn, kTopItems}});
        EXPECT_EQ(Peek32(w + kWkStep), 2u);
        choiceAnswers = {c.answer};
        Update();
        EXPECT_EQ(Peek32(w + kWkSubstate), c.substateAfter);
        EXPECT_EQ(Peek32(w + kWkStep), c.answer == kPromptOpen ? 2u : 0u);
        EXPECT_EQ(Peek16(w + kWkResultId), c.answer == 1 ? 0u : 99u);
        // Step 1 opens the prompt without preparing the window; other steps do nothing.
        Plant32(w + kWkSubstate, c.substate);
        Plant32(w + kWkStep, 1);
        Put8(w + kWkWinReady, 1);
        ForgetCalls();
        Update();
        EXPECT_EQ(Count(ChoicePromptInit_routine.address), 1u);
        EXPECT_EQ(Count(WinKindGCreate_routine.address), 0u);
        Plant32(w + kWkStep, 3);
        ForgetCalls();
        Update();
        EXPECT_EQ(Peek32(w + kWkStep), 3u);
        EXPECT_EQ(Count(ChoicePromptUpdate_routine.address), 0u);
        Call(Ov20Release_routine, {});
        UseWindowSlots();
    }
}

TEST_F(Ov20ProcessTest, AScreenFromItsStartToItsEnd) {
    MakeWork();
    std::vector<u32> results;
    auto frames = [&](int n) {
        for (int i = 0; i < n; i++) results.push_back(Update());
    };
    frames(1); // state 0: posts 0
    EXPECT_EQ(Posted(), 0u);
    frames(1); // the script has not taken it
    EXPECT_EQ(Peek32(Work() + kWkSubstate), 0u);
    ScriptTakes();
    frames(1); // substate 0: the opening task
    EXPECT_EQ(Peek32(Work() + kWkSubstate), 1u);
    Busy(true);
    frames(2);
    EXPECT_EQ(Peek32(Work() + kWkSubstate), 1u);
    Busy(false);
    frames(2); // the task over, the top menu shown
    EXPECT_EQ(Peek32(Work() + kWkSubstate), 3u);
    EXPECT_EQ(Peek32(Work() + kWkStep), 2u);
    choiceAnswers = {1}; // leave
    frames(3);
    EXPECT_EQ(Posted(), 5u);
    EXPECT_EQ(Peek32(Work() + kWkState), 6u);
    ScriptTakes();
    frames(2); // back to the top menu with the return text
    EXPECT_EQ(Peek32(Work() + kWkState), 2u);
    EXPECT_EQ(CallsTo(ChoicePromptInit_routine.address).back().stack[1], kTopTextReturn);
    choiceAnswers = {3}; // the closing message
    textAnswers = {0, 1};
    frames(4);
    EXPECT_EQ(Peek32(Work() + kWkSubstate), 9u);
    frames(3); // the task is idle: states 3, 4 and 5
    EXPECT_EQ(Peek32(Work() + kWkState), 5u);
    EXPECT_EQ(Peek8(Work() + kWkWindow), kNoWindow);
    Ov11Fake(Ov11ReturnRecordGet_routine.address, [](u32*) { return 0u; });
    results.clear();
    frames(1);
    EXPECT_EQ(results, std::vector<u32>{4});
    EXPECT_EQ(Posted(), 0u);
    Call(Ov20Release_routine, {});
    EXPECT_TRUE(LiveBlocks().empty());
}

} // namespace
} // namespace process_test
