// The message-and-dialog process: the start over the real heap, scene
// entries and their history, parameter block and detail record (refused
// without a place, -1 to the script when the entry does not apply), every
// entry kind's step list and driver record, the family marks; the update's
// steps with every speaker, the special text, the pause and the driver run
// to the script's 1; the exit and the windows' close.
#include <string>
#include <vector>

#include "game/overlays/ov26/tests/processes_fixture.h"

namespace ov26_message_test {
namespace {
using namespace ov26test;

class Ov26MessageTest : public ProcessesTest {
protected:
    u32 Start() { return Run(Ov26MsgStart_routine); }
    u32 Frame() { return Run(Ov26MsgUpdate_routine); }
    u32 State() { return Peek32(Msg() + kMState); }
};

TEST_F(Ov26MessageTest, StartWithoutAPlaceDoesNothing) {
    check215 = false;
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Start(), 0u);
    ov29services::ExpectChangesWithHeap(watch, {});
    EXPECT_EQ(Msg(), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_FALSE(PostedReady());
    EXPECT_EQ(Count(RecordKindDispatch13_routine.address), 0u);
}

TEST_F(Ov26MessageTest, AnEntryThatDoesNotApplyTellsTheScriptMinusOne) {
    PutEntry(3, 0, 0, 1, 2, 3);
    dispatchOk = false;
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Start(), 0u);
    // Only the script's answer: -1, and its ready flag.
    ov29services::ExpectChangesWithHeap(watch, {fentest::At8(kReady, 1), fentest::At32(kPosted, 0xFFFFFFFF)});
    EXPECT_EQ(Msg(), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
    const auto d = CallsTo(RecordKindDispatch13_routine.address);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].r1, Entry(3)) << "the entry element 1 of variable 2 names";
    EXPECT_EQ(d[0].r2, place215) << "the place byte";
}

TEST_F(Ov26MessageTest, StartSetsTheBlockUpFromTheEntry) {
    element1 = 0x105; // only its low byte, signed, names the entry: 5
    PutEntry(5, 2, 9, -7, 0x123, -1);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Start(), 1u);
    const u32 b = Msg();
    // The whole effect: the pointer word, the block over the heap's fill (the parameter block and the detail
    // record as their real initialisers and the entry leave them, checked below), the history's new record.
    ov29services::ExpectChangesWithHeap(
        watch, std::vector<fentest::ChangedBytes>{{b, std::vector<u8>(kMsgBytes, 0xA5)},
                                                  fentest::At32(kMsgPointer, b),
                                                  fentest::At32(b + kMState, 0),
                                                  fentest::At8(b + kMBox, kNoWindow),
                                                  fentest::At8(b + kMPortrait, kNoWindow),
                                                  fentest::At32(b + kMDialogMode, 2),
                                                  fentest::At8(b + kMEntryIndex, 5),
                                                  fentest::At32(b + kMEntry, Entry(5)),
                                                  fentest::At32(b + kMStep, StepList(2)),
                                                  fentest::At32(b + kMTextOffset, 0)} +
                   watch.AsLeftWithin(
                       {{b + kMParams, b + kMPause},
                        {b + kMDialogArgs, b + kMEntryIndex},
                        {kSceneBlock + scene::kHistory,
                         kSceneBlock + scene::kHistory + scene::kHistoryRecords * scene::kHistoryRecordBytes}}));
    const auto blocks = LiveBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].address, b);
    EXPECT_EQ(blocks[0].size, kMsgBytes);
    EXPECT_EQ(blocks[0].tag, kWorkHeapKind);
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Peek8(b + kMBox), kNoWindow);
    EXPECT_EQ(Peek8(b + kMPortrait), kNoWindow);
    EXPECT_EQ(Peek8(b + kMEntryIndex), 5u);
    EXPECT_EQ(Peek32(b + kMEntry), Entry(5));
    EXPECT_EQ(varsSet, (std::vector<std::pair<u32, u32>>{{104, 2}, {105, 9}}));
    // The history's newest record is the entry's.
    EXPECT_EQ(Peek32(kSceneBlock + scene::kHistory + scene::kTailRandom), 0xCAFE0005u);
    // The parameters: ParamBlockInit's, with the entry's halfwords.
    EXPECT_EQ(PeekS32(b + kMParams + 0), -7);
    EXPECT_EQ(Peek32(b + kMParams + 4), 0x123u);
    EXPECT_EQ(PeekS32(b + kMParams + 24), -1);
    EXPECT_EQ(Peek32(b + kMParams + 44), 0u);
    EXPECT_EQ(Peek32(b + kMSpeaker), 0x60000u);
    // The detail record: cleared, then filled from the entry.
    EXPECT_EQ(Peek32(b + kDaWord8), 0xCAFE0005u);
    EXPECT_EQ(Peek32(b + kDaWord40), 0x4040u);
    EXPECT_EQ(Peek32(b + kDaWord4), 1u) << "Rec44Init's +4";
    EXPECT_EQ(Peek32(b + kMDialogMode), 2u);
    EXPECT_EQ(Peek32(b + kMTextOffset), 0u);
    EXPECT_EQ(Peek32(b + kMStep), StepList(2));
}

TEST_F(Ov26MessageTest, EveryKindTakesItsStepListAndDialogMode) {
    for (u32 kind : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 13u, 255u}) {
        SCOPED_TRACE(kind);
        UseGameHeap();
        Plant32(kMsgPointer, 0);
        PutEntry(3, kind, 0, 0x44, 0x55, 0x66);
        ASSERT_EQ(Start(), 1u);
        const u32 b = Msg();
        EXPECT_EQ(Peek32(b + kMStep), StepList(ListOf(kind)));
        EXPECT_EQ(Peek32(b + kMDialogMode), kind == 10 ? 3u : 2u);
        if (kind == 10) {
            EXPECT_EQ(Peek16(b + kDaId), 504u);
            EXPECT_EQ(Peek8(b + kDaMode), 5u) << "otherwise as the entry filled it";
        } else if (kind == 12) {
            EXPECT_EQ(Peek16(b + kDaId), 0x2345u) << "the low half of the pool word";
            EXPECT_EQ(Peek8(b + kDaMode), 0u);
            EXPECT_EQ(Peek32(b + kDaWord8), 0u) << "cleared again";
            EXPECT_EQ(Peek32(b + kDaWord40), 0x4040u) << "its word +40 kept";
        } else {
            EXPECT_EQ(Peek16(b + kDaId), 0u);
            EXPECT_EQ(Peek32(b + kDaWord8), 0xCAFE0003u);
        }
    }
}

TEST_F(Ov26MessageTest, AQuestEntryBySubValue) {
    struct Case {
        u32 sub;
        bool member;
        u32 list, word4, mode, word8, half36;
        u32 id = 0x44;
    } cases[] = {
        {0, false, 9, 1, 5, 0xCAFE0003, 0},
        {2, true, 10, 0xFFFFFF9C, 0, 1000, 0},
        {4, false, 10, 0xFFFFFF9C, 6, 0, 0x44},
        // A negative id: its halfword is stored as a halfword, the one after it kept.
        {4, false, 10, 0xFFFFFF9C, 6, 0, 0xFF44, 0xFF44},
        {5, true, 10, 1, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sub);
        UseGameHeap();
        Plant32(kMsgPointer, 0);
        Fill(kTally + 608, 4, 0);
        memberMatches = c.member;
        PutEntry(3, 11, c.sub, static_cast<s32>(c.id), 0x55, 0x66);
        ForgetCalls();
        ASSERT_EQ(Start(), 1u);
        const u32 b = Msg();
        EXPECT_EQ(Peek32(b + kMStep), StepList(c.list));
        EXPECT_EQ(Peek32(b + kMDialogMode), 4u);
        EXPECT_EQ(Peek32(b + kMTextOffset), c.sub);
        EXPECT_EQ(Peek32(kTally + 608), 1u << c.sub) << "the progress bit of the sub-value";
        EXPECT_EQ(Peek32(b + kDaWord4), c.word4);
        EXPECT_EQ(Peek8(b + kDaMode), c.mode);
        EXPECT_EQ(Peek32(b + kDaWord8), c.word8);
        EXPECT_EQ(Peek16(b + kDaHalf36), c.half36);
        EXPECT_EQ(Peek16(b + kDaHalf36 + 2), 0xA5A5u) << "not written: as the heap handed the block over";
        EXPECT_EQ(Peek32(b + kDaWord40), 0x4040u);
        if (c.sub != 0) {
            EXPECT_EQ(Peek16(b + kDaId), c.id);
            const auto place = CallsTo(Def18HalfAt_routine.address);
            ASSERT_EQ(place.size(), c.sub <= 4 ? 1u : 0u);
            if (!place.empty()) {
                EXPECT_EQ(place[0].r0, Entry(3) + kEntryPlace);
            }
            ExpectCallsTo(RosterAnyMemberMatch_routine.address,
                          {{static_cast<u32>(static_cast<fen::s16>(c.id)), 0}}); // (id, selector 0)
        }
    }
}

TEST_F(Ov26MessageTest, TheFamilyMarks) {
    struct Case {
        u32 kind, a, b;
        std::vector<u32> marked;
    } cases[] = {{0, 0, 0, {}}, {0, 0xFFF6, 0, {0xFFFFFFF6}}, {0, 7, 8, {7, 8}}, {10, 7, 8, {8}}, {10, 0, 8, {8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.a));
        UseGameHeap();
        Plant32(kMsgPointer, 0);
        PutEntry(3, c.kind, 0, 1, 2, 3);
        familyA = c.a;
        familyB = c.b;
        ForgetCalls();
        ASSERT_EQ(Start(), 1u);
        EXPECT_EQ(Requested(KindFlagGroupMark_routine.address), c.marked);
    }
}

TEST_F(Ov26MessageTest, EachStepPrintsWithItsSpeaker) {
    struct Case {
        u32 code, speakerWord;
        bool portrait;
        u32 portraitId;
    } cases[] = {
        {0, kSpeaker0, true, 0x300 + 60}, {1, kSpeaker1, true, 0x300 + 61},
        {2, kSpeaker2, true, 0x300 + 63}, {3, 0xFFFFFFF9, true, 0xFFFFFFF9},
        {4, 0x123, true, 0x123},          {5, 0x60000, false, 0},
        {6, 0x70000, false, 0},           {0x80, 0x70000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        UseWindowSlots();
        UseGameHeap();
        made.clear();
        printed.clear();
        Plant32(kMsgPointer, 0);
        PutEntry(3, 0, 0, -7, 0x123, 3);
        Steps(0, {{c.code, 0x1C, 0x501}});
        ASSERT_EQ(Start(), 1u);
        const u32 b = Msg();
        ForgetCalls();
        Put8(b + kMPortrait, kNoWindow);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        // In the block: waiting for the text, the next step, the speaker, the portrait's
        // window (when the step has one) and the box.
        std::vector<fentest::ChangedBytes> rows{
            fentest::At32(b + kMState, 1), fentest::At32(b + kMStep, StepList(0) + 6),
            fentest::At32(b + kMSpeaker, c.speakerWord), fentest::At8(b + kMPortrait, Peek8(b + kMPortrait)),
            fentest::At8(b + kMBox, Peek8(b + kMBox))};
        watch.ExpectChangesWithin({{b, b + kMsgBytes}}, rows);
        const auto queries = CallsTo(ScriptRosterSwitchArgs_routine.address);
        ASSERT_EQ(queries.size(), c.code <= 2 ? 1u : 0u);
        if (!queries.empty()) {
            EXPECT_EQ(std::vector<u32>({queries[0].r0, queries[0].r1, queries[0].r2, queries[0].r3}),
                      std::vector<u32>({c.portraitId - 0x300, b, c.speakerWord, 0}))
                << "the query, the block, the speaker's word, and 0 in r3";
        }
        ASSERT_EQ(MadeBy(WinKindGCreate_routine.address).size(), c.portrait ? 1u : 0u);
        if (c.portrait) {
            const Made g = MadeBy(WinKindGCreate_routine.address)[0];
            EXPECT_EQ(std::vector<u32>({g.r0, g.r1, g.r2}), std::vector<u32>({0, 3, 1}));
            EXPECT_EQ(Peek8(b + kMPortrait), g.id);
            EXPECT_EQ(Peek16(Object(g.id) + windows::kPicPending), c.portraitId & 0xFFFF) << "the portrait shown";
            EXPECT_EQ(Peek8(Object(g.id) + windows::kPicPending + 2), 0u);
        } else {
            EXPECT_EQ(Peek8(b + kMPortrait), kNoWindow);
        }
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].box, Peek8(b + kMBox));
        EXPECT_EQ(printed[0].flags, 0x1Cu);
        EXPECT_EQ(printed[0].text, 0x501u);
        EXPECT_EQ(printed[0].params, b + kMParams);
        EXPECT_EQ(printed[0].speaker, c.speakerWord);
    }
}

TEST_F(Ov26MessageTest, TheSpecialTextTakesTheOffset) {
    struct Case {
        u32 text, offset, printed;
    } cases[] = {{kSpecialText, 0, kSpecialText},
                 {kSpecialText, 5, kSpecialText + 5},
                 {kSpecialText, 0xFFFFFFFF, kSpecialText - 1},
                 {kSpecialText, 0xFFFF, kSpecialText - 1},
                 {kSpecialText + 1, 5, kSpecialText + 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        UseGameHeap();
        Plant32(kMsgPointer, 0);
        PutEntry(3, 0, 0, 1, 2, 3);
        Steps(0, {{5, 0, c.text}});
        ASSERT_EQ(Start(), 1u);
        Plant32(Msg() + kMTextOffset, c.offset);
        printed.clear();
        Frame();
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.printed & 0xFFFF);
    }
}

// A list of three steps, as the sequencer runs the process: the portrait
// stays when a step without one follows, each text is read in turn, the
// windows close, ten frames pass, the driver runs to its last state, and the
// script has its 1.
TEST_F(Ov26MessageTest, TheStepsThenThePauseThenTheDriver) {
    PutEntry(3, 0, 0, 1, 2, 3);
    Steps(0, {{0, 1, 0x601}, {5, 2, 0x602}, {1, 3, 0x603}});
    ASSERT_EQ(Start(), 1u);
    const u32 b = Msg();
    std::vector<u32> texts, states;
    int frames = 0;
    u32 result = 1;
    driverResults = {0, 0, 1};
    for (; frames < 60 && result == 1; frames++) {
        result = Frame();
        states.push_back(State());
        if (Peek8(b + kMBox) != kNoWindow) ReadText(Peek8(b + kMBox));
    }
    EXPECT_EQ(result, kEnd);
    EXPECT_EQ(Texts(), (std::vector<u32>{0x601, 0x602, 0x603}));
    ASSERT_EQ(MadeBy(WinKindGCreate_routine.address).size(), 1u) << "one portrait window, shown twice";
    ASSERT_EQ(MadeBy(TextBoxCreate_routine.address).size(), 1u);
    const u32 box = MadeBy(TextBoxCreate_routine.address)[0].id;
    // 0, 1 per step; the end (2), the pause of ten frames (3), the driver's
    // opening frame and its three frames (5), the close (6), the report.
    std::vector<u32> expected{1, 0, 1, 0, 1, 0, 2};
    expected.insert(expected.end(), 11, 3);
    expected.insert(expected.end(), {5, 5, 6, 7, 7});
    EXPECT_EQ(states, expected);
    EXPECT_TRUE(Closed(box));
    EXPECT_EQ(Peek8(b + kMBox), kNoWindow);
    EXPECT_EQ(Peek8(b + kMPortrait), kNoWindow);
    const auto open = CallsTo(StateDispatch77Open_routine.address);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(std::vector<u32>({open[0].r0, open[0].r1, open[0].r2}), std::vector<u32>({b + kMDialogArgs, 2, 0}));
    EXPECT_EQ(Count(StateDispatch77Close_routine.address), 1u);
    EXPECT_TRUE(PostedReady());
    EXPECT_EQ(Posted(), 1u);
    Call(Ov26MsgExit_routine, {});
    EXPECT_EQ(Msg(), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
}

TEST_F(Ov26MessageTest, AnEmptyListGoesStraightToThePause) {
    PutEntry(3, 0, 0, 1, 2, 3);
    Steps(0, {});
    ASSERT_EQ(Start(), 1u);
    const u32 b = Msg();
    // A frame whose whole effect on the block is `rows`.
    auto frame = [&](const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Frame(), 1u);
        watch.ExpectChangesWithin({{b, b + kMsgBytes}}, rows);
    };
    // The list ended at once: its terminator read (the step moves past it).
    frame({fentest::At32(b + kMState, 2), fentest::At32(b + kMStep, StepList(0) + 6)});
    EXPECT_TRUE(printed.empty());
    ForgetCalls();
    Plant32(b + kMPause, 0x77777777);
    frame({fentest::At32(b + kMState, 3), fentest::At32(b + kMPause, 10)});
    EXPECT_EQ(Count(TextBoxClose_routine.address) + Count(WinKindGClose_routine.address), 0u);
    for (u32 state : {8u, 100u}) {
        Plant32(b + kMState, state);
        ForgetCalls();
        frame({});
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
}

TEST_F(Ov26MessageTest, ExitAndCloseTakeDownWhatIsOpen) {
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov26MsgExit_routine, {});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(LiveBlocks().empty()) << "nothing to free";
    PutEntry(3, 0, 0, 1, 2, 3);
    Steps(0, {{0, 0, 0x601}});
    ASSERT_EQ(Start(), 1u);
    const u32 b = Msg();
    Frame();
    const u32 box = Peek8(b + kMBox), portrait = Peek8(b + kMPortrait);
    ASSERT_NE(box, kNoWindow);
    ASSERT_NE(portrait, kNoWindow);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov26MsgCloseWindows_routine, {});
        // In the block only the two ids; the windows' own bytes are their module's.
        watch.ExpectChangesWithin({{b, b + kMsgBytes}},
                                  {fentest::At8(b + kMBox, kNoWindow), fentest::At8(b + kMPortrait, kNoWindow)});
    }
    EXPECT_TRUE(Closed(box));
    EXPECT_TRUE(Closed(portrait));
    const size_t live = LiveBlocks().size();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov26MsgCloseWindows_routine, {});
    watch.ExpectUnchanged();
    EXPECT_EQ(LiveBlocks().size(), live) << "nothing closed twice";
    // The step again opens both; the exit closes them and frees the block.
    Plant32(b + kMState, 0);
    Plant32(b + kMStep, StepList(0));
    Frame();
    ASSERT_NE(Peek8(b + kMBox), kNoWindow);
    Call(Ov26MsgExit_routine, {});
    EXPECT_EQ(Msg(), 0u);
    EXPECT_TRUE(LiveBlocks().empty()) << "the windows' objects and contents and the block freed";
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

} // namespace
} // namespace ov26_message_test
