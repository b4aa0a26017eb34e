// The dialog of the update's substate 5, one frame at a time: the steps'
// moves (and which of them run on in the same frame), the kind menu, the
// list and pick phases around their sub-screens, the record applied, the
// two presentations with their pauses and sound, and the random outcome.
// The requirement records, the gate and the picked record are real; the
// sub-screens, the game-state changes and the picture task are doubles
// that check what they are handed.
#include <optional>
#include <string>
#include <vector>

#include "game/overlays/ov20/process/dialog.h"
#include "game/overlays/ov20/tests/record_dialog_fixture.h"

namespace dialog_test {
namespace {
using namespace ov20test;

constexpr u32 kT = 0x3000;
constexpr u32 kKindItemsA = 0x02208000, kKindItemsB = 0x02208040, kTaskArg = 0x02208080, kYesNo = 0x022080C0,
              kLeaveItems = 0x02208100;
constexpr u32 kReq = 0x02206000, kDrawList = 0x02206100;
constexpr s32 kRecordId = 171;

std::string Text(s32 n) { return "T" + std::to_string(kT + static_cast<u32>(n)); }

class Ov20DialogTest : public RecordDialogTest {
protected:
    void SetUp() override {
        RecordDialogTest::SetUp();
        Plant32(0x0238B154, kT);
        Plant32(0x0238B158, kKindItemsA);
        Plant32(0x0238B15C, kKindItemsB);
        Plant32(0x0238B160, kTaskArg);
        Plant32(0x0238B164, kYesNo);
        Plant32(0x0238B168, kLeaveItems);
        ov29services::texts[0x4600] = "not covered";
        w = MakeWork();
        Plant32(w + kWkState, 2);
        Plant32(w + kWkSubstate, 5);
        Call(Ov20EnsureWindow_routine, {w});
        Req(kReq, kRecordId, 0, {{5, 2}, {6, 1}});
        Plant32(w + kWkEntry + kEntryReq, kReq);
        Fake(GameRecsFull_routine.address, [this](u32*) { return recsFull; });
        Spy(GameReqVar6cIncrement_routine.address);
        Spy(ReqPickConsume_routine.address);
        Spy(HoldListRemoveMarked_routine.address);
        Spy(GameStoreAddRec_routine.address, [this](u32* r) { stored = Bytes(r[0], 6); });
        Ov11Fake(ParamPictureStart_routine.address, [](u32*) {});
        OverlayThrough(20, Ov20OpenChoice_routine.address, &Ov20OpenChoice);
        Fake(SndIsActiveIdC_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 4u);
            return soundActive;
        });
        ForgetCalls();
    }
    u32 Step() { return Peek32(w + kWkStep); }
    u32 Frame(u32 step) {
        Plant32(w + kWkStep, step);
        return Frame();
    }
    u32 Frame() {
        prompted.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov20Update_routine, {}).r0;
        watch.ExpectFieldWidths(WorkFieldWidth(w));
        return result;
    }
    // The choice prompts opened (each over the screen's work block, one prompt
    // started per opening): their text ids and item tables.
    struct Opened {
        std::vector<u32> texts, items;
    };
    Opened Choices() {
        Opened out;
        const auto opened = CallsTo(Ov20OpenChoice_routine.address);
        for (const auto& c : opened) {
            EXPECT_EQ(c.r0, w);
            out.texts.push_back(c.r1), out.items.push_back(c.r2);
        }
        EXPECT_EQ(Count(ChoicePromptInit_routine.address), opened.size());
        return out;
    }
    void Pick(s32 id) { Put16(kGameState + gamestate::kReqPicked, static_cast<u32>(id)); }
    u32 w = 0;
    u32 recsFull = 0, soundActive = 0;
    std::vector<u8> stored;
};

TEST_F(Ov20DialogTest, StepsMoveAsTheirTableSays) {
    struct Case {
        const char* name;
        u32 step;
        std::vector<u32> choices, reads;
        u32 stepAfter, substateAfter;
        std::vector<std::string> texts; // texts shown by the pass
        std::vector<u32> choiceTexts;
        bool picked = false, applied = false;
    } cases[] = {
        {"answer awaited", 2, {}, {}, 2, 5, {}, {}},
        {"kind 1", 2, {5}, {}, 7, 5, {}, {}},
        {"kind 0", 2, {6}, {}, 7, 5, {}, {}},
        {"any other answer: top menu on the next frame", 2, {9}, {}, 63, 5, {}, {}},
        {"kind 2 without a picked record", 2, {4}, {}, 3, 5, {}, {}},
        {"kind 2, picked, countdown over", 2, {4}, {}, 5, 5, {}, {}, true},
        {"text 7 shown and waited for", 3, {}, {}, 4, 5, {Text(7)}, {}},
        {"text 7 read: top menu at once", 3, {}, {1}, 0, 4, {Text(7)}, {}},
        {"text 8 read", 5, {}, {1}, 7, 5, {Text(8)}, {}},
        {"text 9 read: the list next frame", 7, {}, {1}, 9, 5, {Text(9)}, {}},
        {"no: its text on the next frame", 12, {3}, {}, 13, 5, {}, {}},
        {"no text shown", 13, {}, {}, 14, 5, {Text(11)}, {}},
        {"no read: the list on the next frame", 14, {}, {1}, 9, 5, {}, {}},
        {"text 0x4600 read", 15, {}, {1}, 9, 5, {"not covered"}, {}},
        {"pick list left: kind menu", 17, {}, {1}, 1, 5, {Text(14)}, {}},
        {"entries to pick", 19, {}, {1}, 21, 5, {Text(13)}, {}},
        {"second confirmation: no", 28, {2}, {}, 29, 5, {}, {}},
        {"no, nothing picked: the list", 29, {}, {1}, 9, 5, {Text(16)}, {}},
        {"leave prompt: yes", 49, {8}, {}, 0, 6, {}, {kT + 18}},
        {"leave prompt: no", 49, {1}, {}, 51, 5, {}, {kT + 18}},
        {"its text read: the presentation chosen at once", 51, {}, {1}, 35, 5, {Text(21)}, {}},
        {"drawn record: no", 57, {1}, {}, 58, 5, {}, {}},
        {"second prompt", 58, {}, {}, 59, 5, {}, {kT + 29}},
        {"drawn record: yes", 59, {8}, {}, 0, 6, {}, {}},
        {"drawn record: second no", 59, {0}, {}, 60, 5, {}, {}},
        {"text 30 read: the kind menu at once", 60, {}, {1}, 2, 5, {Text(30)}, {kT}, true},
        {"step 24", 24, {}, {}, 24, 5, {}, {}},
        {"step 26", 26, {}, {}, 26, 5, {}, {}},
        {"step 64", 64, {}, {}, 64, 5, {}, {}},
        {"step far out", 0xFFFFFFFF, {}, {}, 0xFFFFFFFF, 5, {}, {}},
        {"leave", 62, {}, {}, 0, 6, {}, {}},
        {"back", 63, {}, {}, 0, 4, {}, {}},
        {"kind menu, nothing picked or applied: kind 0's text at once", 0, {}, {}, 8, 5, {Text(9)}, {}},
        {"kind menu, nothing picked, applied before", 0, {}, {}, 2, 5, {}, {kT + 2}, false, true},
        {"kind menu first time, picked", 0, {}, {}, 2, 5, {}, {kT - 1}, true},
        {"kind menu again, picked, applied", 1, {}, {}, 2, 5, {}, {kT + 1}, true, true},
        {"kind menu again, picked", 1, {}, {}, 2, 5, {}, {kT}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Plant32(w + kWkSubstate, 5);
        Pick(c.picked ? kRecordId : -1);
        Put16(kGameState + gamestate::kReqCountdown, 0);
        Put8(w + kWkApplied, c.applied ? 1 : 0);
        Plant32(w + kWkKind, 0x77);
        choiceAnswers.assign(c.choices.begin(), c.choices.end());
        textAnswers.assign(c.reads.begin(), c.reads.end());
        EXPECT_EQ(Frame(c.step), 1u);
        EXPECT_EQ(Step(), c.stepAfter);
        EXPECT_EQ(Peek32(w + kWkSubstate), c.substateAfter);
        EXPECT_EQ(prompted, c.texts);
        EXPECT_EQ(Choices().texts, c.choiceTexts);
        choiceAnswers.clear();
        textAnswers.clear();
    }
}

TEST_F(Ov20DialogTest, TheKindMenuSetsTheKindAndItsItemTables) {
    struct Case {
        u32 step, answer;
        bool picked, applied;
        u32 countdown;
        u32 kindAfter, stepAfter;
        std::optional<u32> items;
    } cases[] = {
        {0, 0, false, false, 0, 0, 8, {}},            // straight to the list of kind 0
        {0, 0, false, true, 0, 0x77, 2, kKindItemsA}, // the menu without the picked kind
        {1, 0, true, false, 0, 0x77, 2, kKindItemsB}, // with it
        {2, 4, true, false, 1, 2, 7, {}},             // kind 2: a countdown running
        {2, 4, true, false, 0, 2, 5, {}},             // kind 2: the countdown over
        {2, 4, false, false, 0, 2, 3, {}},            // kind 2 without a record
        {2, 5, false, false, 0, 1, 7, {}},
        {2, 6, true, false, 0, 0, 7, {}},
        {2, 7, true, false, 0, 0x77, 63, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " " << c.answer << " " << c.picked);
        ForgetCalls();
        Pick(c.picked ? kRecordId : -1);
        Put16(kGameState + gamestate::kReqCountdown, c.countdown);
        Put8(w + kWkApplied, c.applied ? 1 : 0);
        Plant32(w + kWkKind, 0x77);
        choiceAnswers = {c.answer};
        Frame(c.step);
        EXPECT_EQ(Peek32(w + kWkKind), c.kindAfter);
        EXPECT_EQ(Step(), c.stepAfter);
        if (c.step < 2) {
            EXPECT_EQ(Peek8(w + kWkApplied), 0u);
        }
        if (c.items) {
            EXPECT_EQ(Choices().items, std::vector<u32>{*c.items});
        } else if (c.step < 2) {
            EXPECT_TRUE(Choices().items.empty());
        }
        choiceAnswers.clear();
    }
}

TEST_F(Ov20DialogTest, ConfirmationsFormatTheRecordIdAndThePairSum) {
    struct Case {
        u32 step;
        u32 paramWord, paramWord2;
        std::vector<u32> choiceTexts;
        std::vector<std::string> texts;
    } cases[] = {
        {11, kRecordId, 0, {kT + 10}, {}},
        {27, kRecordId, 3, {kT + 15}, {}},
        {15, kRecordId, 0, {}, {"not covered"}},
        {47, kRecordId, 0, {}, {Text(17)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        ForgetCalls();
        Fill(w + kWkParams, kParamBlockSize, 0x5A);
        Frame(c.step);
        EXPECT_EQ(Peek32(w + kWkParamWord), c.paramWord);
        EXPECT_EQ(Peek32(w + kWkParamWord2), c.paramWord2);
        EXPECT_EQ(Peek32(w + kWkParams + kParamValues), 0u) << "the block initialised";
        const Opened opened = Choices();
        EXPECT_EQ(opened.texts, c.choiceTexts);
        EXPECT_EQ(opened.items, std::vector<u32>(c.choiceTexts.size(), kYesNo));
        EXPECT_EQ(prompted, c.texts);
        EXPECT_EQ(Step(), c.step + 1);
    }
    // A negative record id whose low byte is another negative goes into the block whole.
    Req(kReq, -0x1F55, 0, {{5, 2}, {6, 1}});
    for (u32 step : {11u, 27u}) {
        SCOPED_TRACE(step);
        Fill(w + kWkParams, kParamBlockSize, 0x5A);
        Frame(step);
        EXPECT_EQ(Peek32(w + kWkParamWord), 0xFFFFE0ABu);
    }
    Req(kReq, kRecordId, 0, {{5, 2}, {6, 1}});
    // The drawn record's text formats the signed result id without initialising the block.
    Fill(w + kWkParams, kParamBlockSize, 0x5A);
    Put16(w + kWkResultId, 0x80F0); // its low byte alone reads as another negative
    Frame(55);
    EXPECT_EQ(Peek32(w + kWkParamWord), 0xFFFF80F0u);
    EXPECT_EQ(Peek32(w + kWkParams + kParamValues), 0x5A5A5A5Au);
    EXPECT_EQ(prompted, std::vector<std::string>{Text(27)});
    // Read: the draw's first prompt opens in the same frame and is asked at once.
    ForgetCalls();
    textAnswers = {1};
    choiceAnswers = {kPromptOpen};
    Frame(56);
    const Opened opened = Choices();
    EXPECT_EQ(opened.texts, std::vector<u32>{kT + 28});
    EXPECT_EQ(opened.items, std::vector<u32>{kLeaveItems});
    EXPECT_EQ(Count(ChoicePromptUpdate_routine.address), 1u);
    EXPECT_EQ(Step(), 57u);
}

TEST_F(Ov20DialogTest, AYesChoosesThePickListForASpecialRecordAndAppliesOthers) {
    for (bool special : {false, true}) {
        SCOPED_TRACE(special);
        Req(kReq, kRecordId, 0, {{special ? static_cast<s32>(kSpecialId) : 5, 2}});
        choiceAnswers = {8};
        Frame(12);
        EXPECT_EQ(Step(), special ? 19u : 31u);
        EXPECT_EQ(Count(ReqPickConsume_routine.address), 0u) << "applied on the next frame";
    }
    // Yes to the second confirmation applies at once.
    ForgetCalls();
    choiceAnswers = {8};
    Frame(28);
    EXPECT_EQ(Count(ReqPickConsume_routine.address), 1u);
}

TEST_F(Ov20DialogTest, ApplyingChangesTheGameStateAndChoosesTheNextSteps) {
    struct Case {
        u32 kind;
        bool withList, leaves;
        u32 recsFull;
        u32 stepAfter;
    } cases[] = {
        {2, false, false, 0, 33}, // presentation by the store, on the next frame
        {0, true, false, 1, 39},  // by the held records
        {1, false, true, 0, 47},  // a record that leaves: the prompt on the next frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ForgetCalls();
        Pick(kRecordId);
        Plant32(w + kWkKind, c.kind);
        const u32 list = c.withList ? HeapList(1, kIdEntryBytes) : 0;
        Plant32(w + kWkIdList, list);
        Req(kReq, kRecordId, 0, {{5, 2}}, c.leaves ? 1 : 0);
        recsFull = c.recsFull;
        Put8(w + kWkApplied, 0);
        Frame(31);
        EXPECT_EQ(Peek8(w + kWkApplied), 1u);
        EXPECT_EQ(PeekS16(kGameState + gamestate::kReqPicked), c.kind == 2 ? -1 : kRecordId);
        EXPECT_EQ(Count(GameReqVar6cIncrement_routine.address), 1u);
        const auto consume = CallsTo(ReqPickConsume_routine.address);
        const auto marked = CallsTo(HoldListRemoveMarked_routine.address);
        ASSERT_EQ(consume.size(), c.withList ? 0u : 1u);
        ASSERT_EQ(marked.size(), c.withList ? 1u : 0u);
        if (c.withList)
            EXPECT_EQ(marked[0].r1, list);
        else
            EXPECT_EQ(consume[0].r0, w + kWkEntry);
        EXPECT_EQ(Step(), c.stepAfter);
        Plant32(w + kWkIdList, 0);
    }
}

TEST_F(Ov20DialogTest, PresentationsPauseTenFramesThenPlayTheSound) {
    for (bool byRecords : {false, true}) {
        SCOPED_TRACE(byRecords);
        ForgetCalls();
        stored.clear();
        Plant32(kFrameCtl + 40, 500);
        // The text read: the record taken.
        textAnswers = {1};
        Frame(byRecords ? 39 : 33);
        const u32 waitStep = byRecords ? 43 : 36;
        EXPECT_EQ(Step(), waitStep);
        EXPECT_EQ(Peek32(w + kWkDeadline), 510u);
        EXPECT_EQ(Peek8(w + kWkWinReady), 0u);
        EXPECT_EQ(Count(kPromptTarget), 1u);
        if (byRecords) {
            EXPECT_EQ(stored, (std::vector<u8>{1, 0, 0, 0, kRecordId, 0})) << "a record of the id, value 0";
            EXPECT_EQ(Count(kRecStashTarget), 0u);
        } else {
            const auto stash = CallsTo(kRecStashTarget);
            ASSERT_EQ(stash.size(), 1u);
            EXPECT_EQ(stash[0].r1, 0u);
            EXPECT_EQ(Peek16(stash[0].r0 + gamestate::kGameRecId), static_cast<u32>(kRecordId));
        }
        // The pause: a frame count equal to the deadline still waits.
        for (u32 frameCount : {505u, 510u}) {
            Plant32(kFrameCtl + 40, frameCount);
            Frame();
            EXPECT_EQ(Step(), waitStep);
        }
        Plant32(kFrameCtl + 40, 511);
        Frame();
        EXPECT_EQ(Step(), waitStep + 1);
        EXPECT_EQ(prompted, std::vector<std::string>{Text(byRecords ? 24 : 26)});
        EXPECT_EQ(CallsTo(TextPromptInitB_routine.address).back().r0, 28u);
        EXPECT_EQ(CallsTo(TextPromptInitB_routine.address).back().r2, w + kWkParams)
            << "the prompts' parameter block";
        EXPECT_EQ(Peek32(w + kWkParamWord), static_cast<u32>(kRecordId));
        const auto sound = CallsTo(kSoundTarget);
        ASSERT_EQ(sound.size(), 1u);
        EXPECT_EQ(sound[0].r0, 4u);
        // The text read, then the sound awaited.
        textAnswers = {1};
        Frame();
        soundActive = 1;
        Frame();
        EXPECT_EQ(Step(), waitStep + 2);
        soundActive = 0;
        Frame();
        if (!byRecords) {
            EXPECT_EQ(Step(), 54u);
            continue;
        }
        EXPECT_EQ(Step(), 46u);
        EXPECT_EQ(Count(kPromptTarget), 2u);
        EXPECT_EQ(Peek32(w + kWkDeadline), 521u);
        Frame();
        EXPECT_EQ(Step(), 46u);
        Plant32(kFrameCtl + 40, 522);
        Frame();
        EXPECT_EQ(Step(), 54u);
    }
}

TEST_F(Ov20DialogTest, ThePauseComparesFrameCountsUnsigned) {
    Plant32(w + kWkDeadline, 0x7FFFFFFF);
    Plant32(kFrameCtl + 40, 0x80000000);
    Frame(46);
    EXPECT_EQ(Step(), 54u) << "0x80000000 is later than 0x7FFFFFFF";
}

TEST_F(Ov20DialogTest, TheRandomOutcomeDrawsWithTheRecordsChance) {
    // The draw list: three entries whose ReqRecords carry ids 201..203.
    auto plantList = [this] {
        const u32 list = HeapList(3, kEntryBytes, true);
        const u32 entries = Peek32(list + kListEntries);
        for (u32 i = 0; i < 3; i++) {
            Req(kDrawList + 36 * i, static_cast<s32>(201 + i), 0, {});
            Entry(entries + kEntryBytes * i, kDrawList + 36 * i, {}, 0);
        }
        return list;
    };
    struct Case {
        u32 chance;
        u16 seed;
    } cases[] = {{0, 0}, {0, 1234}, {100, 0}, {100, 999}, {250, 7}, {37, 0}, {37, 5}, {37, 77}};
    Pick(kRecordId);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chance << " " << c.seed);
        ForgetCalls();
        Req(kReq, kRecordId, c.chance, {});
        Put16(kRandState, c.seed);
        u32 list = 0;
        Fake(kListLoadTarget, [&](u32* r) {
            EXPECT_EQ(r[0], 1u);
            EXPECT_EQ(r[1], 3u) << "the gate byte";
            EXPECT_EQ(r[2], 0x55u);
            list = plantList();
            return list;
        });
        Put16(w + kWkResultId, 0);
        const size_t live = LiveBlocks().size();
        Frame(54);
        // A host model of the game's generator and the two divisions.
        const u32 first = (static_cast<u32>(c.seed) * 109 + 1021) & 0xFFFF;
        const u32 roll = first % 100;
        const u32 second = (first * 109 + 1021) & 0xFFFF;
        // (dividend, divisor): the roll out of 100, then the draw among the list's three.
        ExpectCallsTo(HookDivS32_routine.address, c.chance > roll
                                                      ? std::vector<fentest::ArgList>{{first, 100}, {second, 3}}
                                                      : std::vector<fentest::ArgList>{{first, 100}});
        if (c.chance > roll) {
            EXPECT_EQ(Peek16(w + kWkResultId), 201 + second % 3);
            EXPECT_EQ(Step(), 56u) << "the drawn id's text shown at once";
            EXPECT_EQ(prompted, std::vector<std::string>{Text(27)});
            EXPECT_EQ(LiveBlocks().size(), live) << "the list freed";
        } else {
            EXPECT_EQ(Peek16(w + kWkResultId), 0u);
            EXPECT_EQ(Count(kListLoadTarget), 0u);
            EXPECT_EQ(Step(), 2u) << "the kind menu at once";
        }
    }
}

TEST_F(Ov20DialogTest, ListPhasesRunTheRecordListBetweenTwoTasks) {
    std::vector<u32> opened;
    u32 listDone = 0, outcome = 0;
    Ov20Fake(Ov20ListOpen_routine.address, [&](u32* r) {
        opened = {r[0], r[1], r[2]};
        EXPECT_EQ(Bytes(w + kWkEntry, kEntryBytes), std::vector<u8>(kEntryBytes, 0)) << "the entry cleared first";
        return 1u;
    });
    Ov20Fake(Ov20ListStep_routine.address, [&](u32*) { return listDone; });
    Ov20Fake(Ov20ListResultGet_routine.address, [&](u32*) { return outcome; });
    Ov20Fake(Ov20ListEntryCopy_routine.address, [](u32* r) {
        for (u32 i = 0; i < kEntryBytes; i += 4) RecompWrite32(r[0] + i, 0x01010101 * (i + 1));
    });
    Ov20Fake(Ov20ListClose_routine.address, [](u32*) {});
    struct Case {
        u32 outcome;
        bool picked;
        u32 subResult, stepAfter;
        bool copied;
    } cases[] = {{0, false, 2, 11, true}, {3, false, 3, 15, true}, {2, true, 1, 1, false}, {7, false, 1, 63, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        ForgetCalls();
        Pick(c.picked ? kRecordId : -1);
        Plant32(w + kWkKind, 1);
        Plant32(w + kWkIdList, HeapList(1, kIdEntryBytes));
        Fill(w + kWkEntry, kEntryBytes, 0xCC);
        // Step 9: the text use ended; the list phases from the next frame on.
        Frame(9);
        EXPECT_EQ(Step(), 10u);
        EXPECT_EQ(Peek32(w + kWkPhase), 0u);
        ExpectCallsTo(ListBlockFreeA_at_020125CC_routine.address, {{w + kWkIdList}}); // (the list's word)
        EXPECT_EQ(Peek8(w + kWkWinReady), 0u);
        Frame();
        const auto arg = CallsTo(ParamPictureStart_routine.address);
        ASSERT_EQ(arg.size(), 1u);
        EXPECT_EQ(arg[0].r0, kTaskArg);
        EXPECT_EQ(Peek32(w + kWkPhase), 1u);
        Put8(kManager + ov11tasks::kMgrRequested, 1);
        Frame();
        EXPECT_EQ(Peek32(w + kWkPhase), 1u) << "the task runs";
        Put8(kManager + ov11tasks::kMgrRequested, 0);
        Frame();
        EXPECT_EQ(Peek32(w + kWkPhase), 10u);
        Frame();
        EXPECT_EQ(opened, (std::vector<u32>{1, 3, 77})) << "kind, gate byte, gate word";
        listDone = 0;
        outcome = c.outcome;
        Frame();
        EXPECT_EQ(Peek32(w + kWkPhase), 11u);
        listDone = 1;
        Frame();
        EXPECT_EQ(Peek32(w + kWkSubResult), c.subResult);
        EXPECT_EQ(Peek32(w + kWkEntry + 4), c.copied ? 0x05050505u : 0u);
        // The copy is given the entry's own address (the bus would align a byte off).
        ExpectCallsTo(Ov20ListEntryCopy_routine.address,
                      c.copied ? std::vector<fentest::ArgList>{{w + kWkEntry}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek32(w + kWkPhase), 12u) << "the close next";
        Frame();
        EXPECT_EQ(Count(Ov20ListClose_routine.address), 1u);
        EXPECT_EQ(Peek32(w + kWkPhase), 20u) << "the task's start next";
        Frame();
        EXPECT_EQ(Count(kDefaultTaskTarget), 1u);
        EXPECT_EQ(Peek32(w + kWkPhase), 21u) << "the wait for the task next";
        Put8(kManager + ov11tasks::kMgrRequested, 1);
        Frame();
        EXPECT_EQ(Peek32(w + kWkPhase), 21u);
        Put8(kManager + ov11tasks::kMgrRequested, 0);
        Frame();
        EXPECT_EQ(Peek32(w + kWkPhase), 255u);
        EXPECT_EQ(Step(), 10u) << "the outcome is read on the next frame";
        Frame();
        EXPECT_EQ(Step(), c.stepAfter == 63 ? 0u : c.stepAfter);
        EXPECT_EQ(Peek32(w + kWkSubstate), c.stepAfter == 63 ? 4u : 5u);
        Plant32(w + kWkSubstate, 5);
    }
    // Phases outside the table do nothing.
    for (u32 phase : {2u, 13u, 254u, 0xFFFFFFFFu}) {
        ForgetCalls();
        Plant32(w + kWkPhase, phase);
        Frame(10);
        EXPECT_EQ(Peek32(w + kWkPhase), phase);
        EXPECT_EQ(Step(), 10u);
    }
}

TEST_F(Ov20DialogTest, PickPhasesRunThePickListWithTheRecordsNeeds) {
    std::vector<u32> opened;
    u32 pickDone = 0, pickResult = 0;
    constexpr u32 kHanded = 0x02209000;
    Ov20Fake(Ov20PickOpen_routine.address, [&](u32* r) {
        opened = {r[0], r[1], r[2]};
        return 1u;
    });
    Ov20Fake(Ov20PickStep_routine.address, [&](u32*) { return pickDone; });
    Ov20Fake(Ov20PickResultGet_routine.address, [&](u32*) { return pickResult; });
    Ov20Fake(Ov20PickListForward_routine.address, [](u32*) { return kHanded; });
    Ov20Fake(Ov20PickClose_routine.address, [](u32*) {});
    for (u32 result : {0u, 1u}) {
        SCOPED_TRACE(result);
        ForgetCalls();
        Plant32(w + kWkIdList, 0);
        Req(kReq, kRecordId, 0, {{5, 2}, {6, 3}, {0, 9}});
        // Steps 21 and 22 end the text use with their pick flag.
        Frame(result == 0 ? 21 : 22);
        EXPECT_EQ(Peek8(w + kWkPickFlag), result == 0 ? 0u : 1u);
        EXPECT_EQ(Step(), 23u);
        Frame();
        EXPECT_EQ(opened, (std::vector<u32>{kRecordId, 5, result == 0 ? 0u : 1u}));
        pickDone = 0;
        Frame();
        EXPECT_EQ(Peek32(w + kWkPhase), 1u);
        pickDone = 1;
        pickResult = result;
        Frame();
        EXPECT_EQ(Peek32(w + kWkSubResult), result == 0 ? 2u : 1u);
        EXPECT_EQ(Peek32(w + kWkIdList), result == 0 ? kHanded : 0u);
        // The id list is asked for once, only for a chosen pick (the forward takes no argument).
        ExpectCallsTo(Ov20PickListForward_routine,
                      result == 0 ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        Frame();
        EXPECT_EQ(Count(Ov20PickClose_routine.address), 1u);
        EXPECT_EQ(Peek32(w + kWkPhase), 3u);
        Frame();
        EXPECT_EQ(Step(), result == 0 ? 27u : 17u);
        Plant32(w + kWkIdList, 0);
    }
}

} // namespace
} // namespace dialog_test
