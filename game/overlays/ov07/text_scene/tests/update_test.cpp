// The text scene's per-frame step, phase by phase and along whole paths: the
// menu and its set-up, viewing, entering a text twice, sending it over the
// link with the partner's number and the code, aborts and link failures, the
// options window, the slot transfer, the commit and save, and the leave
// sequence. Overlays 0 and 1 (no translation) and the main program's windows,
// dialogs and save writer are doubled by their contracts (text_scene_fixture.h);
// the save path's sleep-mode switches and pointer sprite run for real.
#include "game/overlays/ov07/text_scene/tests/text_scene_fixture.h"

namespace text_scene_update_test {
namespace {
using namespace ov07test;

constexpr u32 kMenuTable = 0x02359000, kConfirmTable = 0x02359100;
// The literal words the phases read, planted with recognisable values.
constexpr u32 kCodeUnsetLo = 0xD4A51000;
constexpr u32 kPoolCodeUnset = 0x02340D68, kPoolMenuTable = 0x02340D6C, kPoolMenuA = 0x02340D70,
              kPoolMenuB = 0x02340D74, kPoolMenuItems = 0x02340D78, kPoolView = 0x02340D7C, kPoolNothing = 0x02340D80,
              kPoolReplaceMenu = 0x02340D84, kPoolReplaceText = 0x02340D88, kPoolEnterFirst = 0x02340D8C,
              kPoolYesNo = 0x02340D90, kPoolSlotText = 0x02340D94, kPoolAgain = 0x02340D98,
              kPoolConfirmTable = 0x02340D9C, kPoolConfirmText = 0x02340DA0, kPoolDiffer = 0x02340DA4,
              kPoolConfirmed = 0x02340DA8, kPoolFailure = 0x02340DAC, kPoolPartnerMenu = 0x02340DB0,
              kPoolPartnerText = 0x02340DB4, kPoolPartnerYes = 0x02340DB8, kPoolNumberTaken = 0x02340DBC,
              kPoolNumberRefused = 0x02340DC0, kPoolSent = 0x02340DC4, kPoolSetCode = 0x02340DC8,
              kPoolCodeConfirm = 0x02340DCC, kPoolNoCodeText = 0x023414C4, kPoolCodeTaken = 0x023414C8,
              kPoolNoCodeValue = 0x023414CC, kPoolOptTemplate = 0x023414D0, kPoolOptValue = 0x023414D4,
              kPoolOptWord = 0x023414D8, kPoolKeep = 0x023414DC, kPoolFourth = 0x023414E0, kPoolKept = 0x023414E4,
              kPoolSlotSending = 0x023414E8, kPoolSlotSent = 0x023414EC, kPoolSlotFailed = 0x023414F0,
              kPoolSaving = 0x023414F4, kPoolSaveFailed = 0x023414F8;
// Every text-id pool word holds 0x7000 + its low 12 bits.
// Text words past a halfword: a text word is seen taken whole.
u32 TextOf(u32 pool) { return 0x17000 + (pool & 0xFFF); }

class Ov7TextSceneUpdateTest : public TextSceneTest {
protected:
    void SetUp() override {
        TextSceneTest::SetUp();
        for (u32 pool = 0x02340D70; pool <= 0x02340DCC; pool += 4) Plant32(pool, TextOf(pool));
        for (u32 pool = 0x023414C4; pool <= 0x023414F8; pool += 4) Plant32(pool, TextOf(pool));
        Plant32(kPoolCodeUnset, kCodeUnsetLo);
        Plant32(kPoolMenuTable, kMenuTable);
        Plant32(kPoolConfirmTable, kConfirmTable);
        for (u32 i = 0; i < 16; i++) {
            // The tables' words past a halfword: each is taken whole.
            Plant32(kMenuTable + 8 * i, 0x1A000 + i);
            Plant32(kConfirmTable + 8 * i, 0x2C000 + i);
        }
        Fake(MenuOptCreate_routine.address, [](u32*) { return 0x86u; });
        Fake(MenuOptCursorGet_routine.address, [this](u32*) { return optCursor; });
        Fake(MenuOptIsOpen_routine.address, [this](u32*) { return fentest::PopFront(optOpen, 0u); });
        Fake(MenuOptConfirmed_routine.address, [this](u32*) { return optConfirmed; });
        Spy(MenuOptClose_routine.address);
        UseSavePath();
        // The panel's two templates differ in their place (x 2 and 9).
        for (auto [at, x] : {std::pair<u32, u32>{0x02358000, 2}, {0x02358010, 9}}) {
            Fill(at, windows::kTplSize, 0);
            PlantBytes(at + windows::kTplX, {static_cast<u8>(x), 3, 6, 2, 0, 0xFF});
        }
        Plant32(0x0234179C, 0x02358000);
        Plant32(0x023417A4, 0x02358010);
    }
    u32 PanelX() {
        return Peek8(ov29services::kWindowSlots + windows::kSlotSize * Peek8(block + kTsPanel) + windows::kSlotX);
    }
    // One frame, expecting the result and the phase it leaves.
    void Frame(u32 result, u32 phase) {
        EXPECT_EQ(Update(), result);
        EXPECT_EQ(Phase(), phase);
    }
    std::vector<u8> StoredText() { return Bytes(kStoredText, kTextBytes); }
    static std::vector<u32> Words(const fentest::Call& c) { return {c.r0, c.r1, c.r2, c.r3}; }

    std::deque<u32> optOpen;
    u32 optCursor = 0, optConfirmed = 1;
};

TEST_F(Ov7TextSceneUpdateTest, SetUpLoadsTheStoredTextAndOptionsAndOpensTheMenuOnItsCursor) {
    for (u32 stored : {0u, 1u}) {
        SCOPED_TRACE(stored);
        ForgetCalls();
        SetPhase(0);
        textStored = stored;
        options = {0, 1, 0, 5};
        savedIndex[6] = 2;
        Fill(block + kTsTextB, kTextBytes, 'j');
        Fill(block + kTsMenuItemFlags, 6, 9); // the byte after them is the saved mark, kept
        Plant32(block + kTsCodeLo, 0x5A5A5A5A), Plant32(block + kTsCodeHi, 0x77777777); // both set whole
        // 54 characters without a terminator, more after them.
        Fill(kStoredText, kTextBytes, 'q');
        PlantString(kStoredText + kTextBytes, "ZZ");
        Frame(0, 1);
        EXPECT_EQ(Bytes(block + kTsTextA, kTextBytes), std::vector<u8>(kTextBytes, 'q'));
        EXPECT_EQ(Bytes(block + kTsTextB, kTextBytes), std::vector<u8>(kTextBytes, 0));
        EXPECT_EQ(Peek32(block + kTsCodeLo), kCodeUnsetLo);
        EXPECT_EQ(Peek32(block + kTsCodeHi), 232u);
        EXPECT_EQ(Bytes(block + kTsOptions, 4), (std::vector<u8>{0, 1, 0, 5}));
        EXPECT_EQ(Bytes(block + kTsMenuItemFlags, 6),
                  (stored ? std::vector<u8>{0, 0, 0, 0, 0, 9} : std::vector<u8>{3, 0, 3, 3, 0, 9}));
        EXPECT_EQ(Peek32(block + kTsMenuPrompt), 0x1A002u) << "entry 2 of the menu table";
        const auto opens = CallsTo(ChoicePromptInit_routine.address);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(Words(opens[0]), (std::vector<u32>{0, 0, TextOf(kPoolMenuItems), block + kTsMenuPrompt}));
        EXPECT_EQ(opens[0].stack[0], TextOf(kPoolMenuA));
        EXPECT_EQ(opens[0].stack[1], TextOf(kPoolMenuB) & 0xFFFF);
        EXPECT_EQ(opens[0].stack[2], 0u);
        ExpectCallsTo(Ov1SavedIndexGetE_routine, {{6}}); // (slot): the menu's own, to open on
    }
    // A shorter text is copied with its terminator.
    SetPhase(0);
    Fill(kStoredText, 64, 0);
    PlantString(kStoredText, "hello");
    Fill(block + kTsTextA, kTextBytes, 'k');
    Update();
    EXPECT_EQ(TextA(), "hello");
}

TEST_F(Ov7TextSceneUpdateTest, MainMenuChoicesLeadToTheirPhases) {
    struct Case {
        const char* what;
        u32 prompt, stored, guarded, result, phase;
    } cases[] = {
        {"still choosing", kNoChoice, 1, 0, 0, 1},
        {"view, nothing stored", 17, 0, 0, 0, 5},
        {"view", 17, 1, 0, 0, 3},
        {"view behind a code", 17, 1, 1, 0, 2},
        {"enter, nothing stored", 18, 0, 0, 0, 8},
        {"enter over a stored text", 18, 1, 0, 0, 6},
        {"options", 19, 1, 0, 0, 38},
        {"slot transfer", 20, 1, 0, 0, 43},
        {"cancelled", kChoiceCancel, 1, 0, 2, 1},
        {"item 2", 2, 1, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        SetPhase(1);
        choice = {c.prompt};
        cursor = 0x1F4 + c.phase;
        textStored = c.stored;
        guarded = c.guarded;
        savedIndex[6] = 0;
        savedIndex[9] = 0xFF;
        PlantString(block + kTsTextA, "stored");
        Plant32(block + kTsCodeState, 0x5A5A5A5A);
        Put8(block + kTsCodeCheck, 0x5A);
        Plant32(block + kTsEditedText, 0x5A5A5A5A);
        {
            // The record's whole change: the phase and what the phase entered
            // sets up; the prompt block is the menu's.
            const u32 prompt = block + kTsMenuPrompt;
            const size_t from = fentest::callLog.calls.size();
            fentest::MemoryWatch watch = WatchMemory();
            Frame(c.result, c.phase);
            // (slot, value): the menu's cursor kept once, its low byte.
            ExpectCallsTo(Ov1SavedIndexSetE_routine, {{6, (0x1F4 + c.phase) & 0xFF}}, from);
            ExpectFieldWidths(watch);
            std::vector<fentest::ChangedBytes> rows =
                watch.AsLeftWithin({{prompt, prompt + 152}}) +
                std::vector<fentest::ChangedBytes>{fentest::At32(block + kTsPhase, c.phase)};
            if (c.phase == 2)
                rows.push_back(fentest::At32(block + kTsCodeState, 0)),
                    rows.push_back(fentest::At8(block + kTsCodeCheck, 1));
            if (c.phase == 8 || c.phase == 6) // an entry starts on an empty text A
                rows.push_back(fentest::ZerosAt(block + kTsTextA, kTextBytes)),
                    rows.push_back(fentest::At32(block + kTsEditedText, 0));
            watch.ExpectChangesWithin({{block, block + kTsPanel + 1}}, rows);
        }
        EXPECT_EQ(savedIndex[6], (0x1F4 + c.phase) & 0xFF) << "the cursor's low byte";
        if (c.phase == 5) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, TextOf(kPoolNothing)}}));
        }
        if (c.phase == 3) {
            const auto shown = CallsTo(kParamsTarget);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].r0, 28u);
            EXPECT_EQ(shown[0].r1, TextOf(kPoolView));
            EXPECT_EQ(paramsText, "stored");
        }
        if (c.phase == 2) {
            EXPECT_EQ(Peek32(block + kTsCodeState), 0u);
            EXPECT_EQ(Peek8(block + kTsCodeCheck), 1u);
        }
        if (c.phase == 8) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, TextOf(kPoolEnterFirst)}}));
            EXPECT_EQ(TextA(), "") << "the entry starts empty";
            EXPECT_EQ(Peek32(block + kTsEditedText), 0u);
        }
        if (c.phase == 6 || c.phase == 43) {
            const auto opens = CallsTo(ChoicePromptInitB_routine.address);
            ASSERT_EQ(opens.size(), 1u);
            EXPECT_EQ(Words(opens[0]),
                      c.phase == 6 ? (std::vector<u32>{0, 0, TextOf(kPoolReplaceMenu), TextOf(kPoolReplaceText)})
                                   : (std::vector<u32>{0, 0, TextOf(kPoolYesNo), TextOf(kPoolSlotText)}));
            EXPECT_EQ(opens[0].stack[0], c.phase == 6 ? 0xFFFFFFFFu : 1u) << "the initial cursor byte";
        }
        if (c.phase == 38) {
            EXPECT_EQ(Count(kForwardTarget), 1u);
        }
    }
}

TEST_F(Ov7TextSceneUpdateTest, ReplacingAStoredTextAsksForItsCodeFirstWhenItHasOne) {
    // Phase 6, the replace question; phase 7, the code entry behind it.
    struct Case {
        const char* what;
        u32 phase, prompt, guarded, dialog, next;
    } cases[] = {
        {"still choosing", 6, kNoChoice, 0, 0, 6},
        {"yes, behind a code", 6, 1, 1, 0, 7},
        {"yes", 6, 1, 0, 0, 9},
        {"no", 6, 2, 1, 0, 0},
        {"cancelled", 6, kChoiceCancel, 1, 0, 0},
        {"code entered", 7, 0, 0, 2, 9},
        {"code entry left", 7, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        if (c.phase == 7) {
            Call(Ov7CodeEntryReset_routine, {1});
            Plant32(block + kTsCodeState, 2);
            code = 77;
            entered[0] = 77;
            dialog = {c.dialog};
        } else {
            Plant32(block + kTsCodeState, 0x5A5A5A5A);
            Put8(block + kTsCodeCheck, 0x5A);
        }
        SetPhase(c.phase);
        choice = {c.prompt};
        cursor = 0x1E3;
        guarded = c.guarded;
        savedIndex[9] = 0xFF;
        {
            const u32 prompt = block + kTsMenuPrompt;
            const size_t from = fentest::callLog.calls.size();
            fentest::MemoryWatch watch = WatchMemory();
            Frame(0, c.next);
            // Only the menu phase keeps its cursor.
            ExpectCallsTo(Ov1SavedIndexSetE_routine,
                          c.phase == 6 ? std::vector<fentest::ArgList>{{9, 0xE3}} : std::vector<fentest::ArgList>{},
                          from);
            ExpectFieldWidths(watch);
            std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin({{prompt, prompt + 152}});
            if (c.next != c.phase) rows.push_back(fentest::At32(block + kTsPhase, c.next));
            if (c.next == 7)
                rows.push_back(fentest::At32(block + kTsCodeState, 0)),
                    rows.push_back(fentest::At8(block + kTsCodeCheck, 1));
            if (c.phase == 7) rows = rows + watch.AsLeftWithin({{block + kTsCodeState, block + kTsCodeHi + 4}});
            watch.ExpectChangesWithin({{block, block + kTsPanel + 1}}, rows);
        }
        if (c.phase == 6) {
            EXPECT_EQ(savedIndex[9], 0xE3u) << "the cursor's low byte";
        }
        EXPECT_EQ(Count(kForwardTarget), c.next == 9 ? 1u : 0u);
    }
}

TEST_F(Ov7TextSceneUpdateTest, ViewingShowsThePanelUntilTheMessageEnds) {
    SetPhase(3);
    Frame(0, 4);
    EXPECT_EQ(WindowsOpen(), 1u) << "opened, and the message stepped in the same frame";
    EXPECT_EQ(PanelX(), 9u) << "on the second template";
    EXPECT_EQ(Count(TextPromptUpdate_routine.address), 1u);
    message = {1};
    Frame(0, 0);
    EXPECT_EQ(WindowsOpen(), 0u) << "the panel closed";
    // "Nothing stored" shows only its message, and its end leads back to the menu as well.
    SetPhase(5);
    Frame(0, 5);
    message = {1};
    Frame(0, 0);
}

TEST_F(Ov7TextSceneUpdateTest, ACodeGuardedTextIsShownOnceTheCodeIsEnteredAndTheMenuComesBackWhenLeft) {
    SetPhase(2);
    Call(Ov7CodeEntryReset_routine, {1});
    Plant32(block + kTsCodeState, 2);
    code = 77;
    entered[0] = 77;
    dialog = {2};
    Frame(0, 3);
    EXPECT_EQ(CallsTo(kParamsTarget).size(), 1u);
    Call(Ov7CodeEntryReset_routine, {1});
    Plant32(block + kTsCodeState, 2);
    SetPhase(2);
    dialog = {1};
    Frame(0, 0);
}

TEST_F(Ov7TextSceneUpdateTest, TheSameTextTwiceReachesTheConfirmationOnTwoLines) {
    // A character past a byte's sign: the two entries compare alike byte for byte.
    const std::string text = std::string(26, 'a') + "\xA1" + "bc";
    PlantString(kEntryResult, text);
    SetPhase(9);
    Frame(0, 10);
    auto opens = CallsTo(DlgA488Open_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2}), (std::vector<u32>{8, block + kTsTextA, 0}));
    Frame(0, 10) /* the dialog runs */;
    entry = {3};
    Frame(0, 11);
    EXPECT_EQ(TextA(), text);
    entryClose = {0};
    Frame(0, 11) /* still closing */;
    Frame(0, 8);
    EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, TextOf(kPoolAgain)}}));
    EXPECT_EQ(Peek32(block + kTsEditedText), 1u);
    message = {1};
    Frame(0, 9);
    ForgetCalls();
    Frame(0, 10);
    opens = CallsTo(DlgA488Open_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2}), (std::vector<u32>{8, block + kTsTextB, 0}))
        << "the second entry";
    entry = {3};
    Frame(0, 11);
    savedIndex[7] = 3;
    Frame(0, 12);
    EXPECT_EQ(PanelX(), 9u) << "the panel on the second template";
    const auto confirm = CallsTo(ChoicePromptInit_routine.address);
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(confirm[0].r0, 0u);
    EXPECT_EQ(confirm[0].r1, 8u);
    EXPECT_EQ(confirm[0].r2, 19u);
    EXPECT_EQ(Peek32(confirm[0].r3), 0x2C003u) << "entry 3 of the confirmation table";
    EXPECT_EQ(confirm[0].stack[0], TextOf(kPoolYesNo));
    EXPECT_EQ(confirm[0].stack[1], TextOf(kPoolConfirmText) & 0xFFFF);
    EXPECT_EQ(String(Peek32(confirm[0].stack[2] + 56)), std::string(26, 'a') + "\xA1" + "\n[CN]bc");
    EXPECT_EQ(WindowsOpen(), 1u) << "the panel open";

    // Yes: the sending starts after the message.
    choice = {1};
    message = {1}; // an over message is only asked after the frame that opened it
    Frame(0, 13);
    EXPECT_EQ(WindowsOpen(), 0u) << "the panel closed";
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{28, TextOf(kPoolConfirmed)}));
    message = {1};
    Frame(0, 14);
}

TEST_F(Ov7TextSceneUpdateTest, EntriesThatDifferStartOverAtTheFirstAndAnEmptyEntryLeaves) {
    // 54 characters differing in the last one.
    std::string first(kTextBytes, 'x'), second(kTextBytes, 'x');
    second.back() = 'y';
    Plant32(block + kTsEditedText, 1);
    for (u32 i = 0; i < kTextBytes; i++) {
        Put8(block + kTsTextA + i, first[i]);
        Put8(block + kTsTextB + i, second[i]);
    }
    SetPhase(11);
    Frame(0, 8);
    EXPECT_EQ(Bytes(block + kTsTextB, kTextBytes), std::vector<u8>(kTextBytes, 0));
    EXPECT_EQ(Peek32(block + kTsEditedText), 0u);
    EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, TextOf(kPoolDiffer)}}));

    // No prompt, then 'no' at the confirmation: text B cleared, the entry again.
    SetPhase(12);
    Plant32(block + kTsEditedText, 1);
    PlantString(block + kTsTextB, "b");
    choice = {kChoiceCancel};
    Frame(0, 9);
    EXPECT_EQ(TextB(), "");
    EXPECT_EQ(Peek32(block + kTsEditedText), 0u);

    // An abandoned dialog empties the text and returns to the menu.
    SetPhase(10);
    PlantString(block + kTsTextA, "half");
    entry = {2};
    Frame(0, 11);
    EXPECT_EQ(TextA(), "");
    Frame(0, 0);
}

TEST_F(Ov7TextSceneUpdateTest, SendingRunsThroughTheLinkTheNumberAndTheCode) {
    PlantString(block + kTsTextA, "new text");
    PlantString(kStoredText, "old one");
    Plant32(kPoolNoCodeValue, 0x55);
    Put8(block + kTsTransferDone + 1, 0x5C); // the byte behind the done flag is none of it
    SetPhase(14);
    Frame(0, 15);
    EXPECT_EQ(Count(Ov1LinkBegin_routine.address), 1u);
    link = {0};
    Frame(0, 15) /* waiting for the connection */;
    link = {4};
    Plant32(block + kTsNumberLo, 0x12345678), Plant32(block + kTsNumberHi, 0x9ABCDEF0);
    Returns(RandomBitPick_routine.address, 3); // the random bit the block carries
    Frame(0, 18);
    EXPECT_EQ(String(kStoredText), "new text") << "the new text is stored once connected";
    EXPECT_EQ((std::vector<u32>{Peek32(block + kTsNumberLo), Peek32(block + kTsNumberHi)}), (std::vector<u32>{0, 0}))
        << "the number entered with the old text forgotten";
    EXPECT_EQ(Count(kOvl0TextChanging), 1u);
    const u32 buffer = Peek32(block + kTsLinkBuffer);
    ExpectCallsTo(Ov1MsgBuildA_routine, {{buffer, 1, 3}}); // (buffer, 1, RandomBitPick's value)
    const auto sent = CallsTo(Ov1LinkSend_routine.address);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].r0, 0u);
    EXPECT_EQ(sent[0].r1, buffer);
    EXPECT_EQ(Peek16(block + kTsSendValue), 0x8123u);

    savedIndex[10] = 4;
    link = {4};
    answer = 1;
    Frame(0, 19);
    EXPECT_EQ(CallsTo(kOv1AnswerCheck)[0].r0, kReply) << "what Ov1LinkRecvBuffer returned";
    EXPECT_EQ(CallsTo(Ov1LinkRecvBuffer_routine.address)[0].r0, 0u);
    auto prompt = CallsTo(ChoicePromptInitB_routine.address);
    ASSERT_EQ(prompt.size(), 1u);
    EXPECT_EQ(Words(prompt[0]), (std::vector<u32>{0, 8, TextOf(kPoolPartnerMenu), TextOf(kPoolPartnerText)}));
    EXPECT_EQ(prompt[0].stack[0], 4u);

    linkAfter = 4;
    choice = {1};
    Frame(0, 21);
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{28, TextOf(kPoolPartnerYes)}));
    EXPECT_EQ(Count(Ov1LinkIdle_routine.address), 1u) << "the link service runs in the prompt phases";
    message = {1};
    Frame(0, 22);
    ForgetCalls();
    // The number's two words told apart, put back after the opening.
    const u32 lo = Peek32(block + kTsNumberLo), hi = Peek32(block + kTsNumberHi);
    Plant32(block + kTsNumberLo, 0x00C0FFEE), Plant32(block + kTsNumberHi, 0x00010017);
    Frame(0, 23);
    Plant32(block + kTsNumberLo, lo), Plant32(block + kTsNumberHi, hi);
    const auto digits = CallsTo(kOv1DigitEntryOpen4);
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(Words(digits[0]), (std::vector<u32>{4, 0x00C0FFEE, 0x00010017, 0xFFFF8123}))
        << "the number, the kept value sign-extended";
    EXPECT_EQ(Count(Ov1QueryPoll_routine.address), 1u) << "stepped in the same frame";
    entered[0] = 0x18234;
    entered[1] = 0x80000002;
    dialog = {2};
    Frame(0, 25);
    EXPECT_EQ(Peek32(block + kTsNumberLo), 0x18234u);
    EXPECT_EQ(Peek32(block + kTsNumberHi), 0x80000002u) << "both words of the number taken";
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{0, TextOf(kPoolNumberTaken)}));
    ForgetCalls();
    Frame(0, 25) /* the message still shown */;
    message = {1};
    Frame(0, 26);
    ASSERT_EQ(CallsTo(kOvl0NumberSet).size(), 1u);
    EXPECT_EQ(CallsTo(kOvl0NumberSet)[0].r0, 0x8234u) << "the number's low half, zero-extended";
    ExpectCallsTo(Ov1LinkSend_routine, {{0, Peek32(block + kTsLinkBuffer)}}); // (command, message buffer)
    link = {4};
    answer = 0;
    SharedLink(19, 7, 0xEE);
    Frame(0, 28);
    Frame(0, 29);
    EXPECT_EQ(Peek8(block + kTsTransferDone), 1u);
    EXPECT_EQ(Peek8(block + kTsTransferDone + 1), 0x5Cu) << "the done flag is stored as a byte";
    EXPECT_EQ(Peek16(block + kTsSendValue), 0x8123u) << "the kept value beside the done byte";
    EXPECT_EQ(SharedLinkNow(), (std::vector<u32>{13, 7, 0})) << "overlay 1's shared link update with (1, 0)";
    link = {6};
    Frame(0, 30);
    EXPECT_EQ(Count(Ov1LinkEnd_routine.address), 1u);
    Frame(0, 31);
    EXPECT_EQ(PanelX(), 2u) << "the panel on the first template";
    EXPECT_EQ(paramsText, "new text");
    EXPECT_EQ(CallsTo(kParamsTarget).back().r1, TextOf(kPoolSent));
    EXPECT_EQ(WindowsOpen(), 1u) << "the panel open";
    message = {1};
    Frame(0, 32);
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{0x1C, TextOf(kPoolSetCode)}));
    EXPECT_EQ(WindowsOpen(), 0u) << "the panel closed";
    message = {1};
    Plant32(block + kTsCodeLo, 9), Plant32(block + kTsCodeHi, 0x77777777);
    Frame(0, 33);
    EXPECT_EQ(Peek32(block + kTsCodeLo), kCodeUnsetLo);
    EXPECT_EQ(Peek32(block + kTsCodeHi), 232u);
    Frame(0, 34);
    EXPECT_EQ(Peek8(block + kTsCodeCheck), 0u) << "the code is set, not checked";
    Frame(0, 34);
    Frame(0, 34);
    entered[0] = 0x00BB90E1; // the code's low word: overlay 0 is given only its low halfword
    dialog = {2};
    ForgetCalls();
    savedIndex[8] = 1;
    Frame(0, 35);
    EXPECT_EQ(Count(kOvl0Code), 0u);
    const auto ask = CallsTo(ChoicePromptInit_routine.address);
    ASSERT_EQ(ask.size(), 1u);
    EXPECT_EQ((std::vector<u32>{ask[0].r0, ask[0].r1, ask[0].r2}), (std::vector<u32>{0, 0, 19}));
    EXPECT_EQ(Peek32(ask[0].r3), 0x2C001u);
    EXPECT_EQ((std::vector<u32>{ask[0].stack[0], ask[0].stack[1]}),
              (std::vector<u32>{TextOf(kPoolYesNo), TextOf(kPoolCodeConfirm) & 0xFFFF}));
    EXPECT_EQ(Peek32(ask[0].stack[2] + 36), 0x00BB90E1u) << "the code as the message's number";
    choice = {1};
    Frame(0, 37);
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{28, TextOf(kPoolCodeTaken)}));
    PlantString(kStoredText + 20, "junk");
    Put8(kStoredText + kTextBytes, 0x5A); // past the stored text: neither cleared nor copied to
    message = {1};
    Frame(0, 48);
    EXPECT_EQ(String(kStoredText), "new text");
    EXPECT_EQ(Bytes(kStoredText + 8, kTextBytes - 8), std::vector<u8>(kTextBytes - 8, 0)) << "zeroed first";
    EXPECT_EQ(Peek8(kStoredText + kTextBytes), 0x5Au);
    ASSERT_EQ(CallsTo(kOvl0CodeSet).size(), 1u);
    EXPECT_EQ(CallsTo(kOvl0CodeSet)[0].r0, 0x90E1u);
    // A text of all 54 characters goes over with no terminator, and no more of what follows it.
    Fill(block + kTsTextA, kTextBytes, 'n');
    Put8(block + kTsTextB, 'X');
    SetPhase(37);
    message = {1};
    Frame(0, 48);
    std::vector<u8> want(kTextBytes, 'n');
    want.push_back(0x5A);
    EXPECT_EQ(Bytes(kStoredText, kTextBytes + 1), want);
}

TEST_F(Ov7TextSceneUpdateTest, LeavingTheCodeEntryOffersToGoOnWithoutACode) {
    SetPhase(34);
    Call(Ov7CodeEntryReset_routine, {0});
    Plant32(block + kTsCodeState, 2);
    dialog = {1};
    savedIndex[13] = 2;
    Frame(0, 36);
    const auto opens = CallsTo(ChoicePromptInitB_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(Words(opens[0]), (std::vector<u32>{0, 0, TextOf(kPoolYesNo), TextOf(kPoolNoCodeText)}));
    EXPECT_EQ(opens[0].stack[0], 2u);
    Plant32(kPoolNoCodeValue, 0x80012345);
    Plant32(block + kTsCodeLo, 0x5A5A5A5A), Plant32(block + kTsCodeHi, 0x77777777);
    choice = {1};
    Frame(0, 37);
    EXPECT_EQ(Peek32(block + kTsCodeLo), 0x80012345u) << "the value overlay 0 is given instead, whole";
    EXPECT_EQ(Peek32(block + kTsCodeHi), 0u);
    // No in either prompt runs the code entry again, without the check.
    for (u32 phase : {35u, 36u}) {
        SetPhase(phase);
        choice = {2};
        Frame(0, 33);
        Frame(0, 34);
        EXPECT_EQ(Peek8(block + kTsCodeCheck), 0u);
    }
}

TEST_F(Ov7TextSceneUpdateTest, AnAbortClosesWhatThePhaseHasOpenClearsTheStoredTextAndStopsTheLink) {
    struct Case {
        u32 phase;
        u32 firstCall; // what the abort closes first, 0 for nothing
        bool stepsPrompt, closesPrompt;
    } cases[] = {
        {19, 0, true, true},   {20, 0, true, true},
        {21, 0, false, false}, {23, Ov1QueryEnd_routine.address, false, false},
        {24, 0, true, true},   {25, 0, false, false},
        {27, 0, false, false}, {28, Ov7PanelClose_routine.address, false, false},
    };
    Through(Ov7PanelClose_routine.address, &Ov7PanelClose);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        ForgetCalls();
        SetPhase(c.phase);
        PlantString(kStoredText, "sent");
        Plant32(block + kTsNumberLo, 0x12345678); // whole words: both cleared in full
        Plant32(block + kTsNumberHi, 0x9ABCDEF0);
        linkAfter = 5;
        Frame(0, 16);
        EXPECT_EQ(StoredText(), std::vector<u8>(kTextBytes, 0));
        EXPECT_EQ(Peek32(block + kTsNumberLo), 0u);
        EXPECT_EQ(Peek32(block + kTsNumberHi), 0u);
        EXPECT_EQ(Count(ChoicePromptUpdate_routine.address), c.stepsPrompt ? 1u : 0u);
        EXPECT_EQ(Count(TextPromptUpdate_routine.address), 0u) << "a message is not stepped";
        std::vector<u32> order;
        for (u32 a : CallOrder())
            if (a == c.firstCall || a == kOvl0TextChanging || a == ChoicePromptClose_routine.address ||
                a == kForwardTarget || a == kOv1LinkAbort)
                order.push_back(a);
        std::vector<u32> expected;
        if (c.firstCall != 0) expected.push_back(c.firstCall);
        expected.push_back(kOvl0TextChanging);
        if (c.closesPrompt) expected.push_back(ChoicePromptClose_routine.address);
        expected.push_back(kForwardTarget);
        expected.push_back(kOv1LinkAbort);
        EXPECT_EQ(order, expected);
    }
    // After the abort: the link is ended once it reports anything.
    linkAfter = 0;
    link = {0};
    Frame(0, 16);
    link = {3};
    Frame(0, 17);
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{28, TextOf(kPoolFailure)}));
    for (u32 active : {1u, 0u}) {
        SetPhase(17);
        linkActive = active;
        message = {1};
        Frame(0, active ? 53 : 0);
    }
}

TEST_F(Ov7TextSceneUpdateTest, LinkFailuresEndTheLinkAndClearTheStoredTextOnlyOnceItWasWritten) {
    struct Case {
        u32 phase, status, answer;
        bool clears;
        u32 next;
    } cases[] = {
        {15, 1, 1, false, 17}, {15, 8, 1, false, 17}, {18, 6, 1, true, 17}, {18, 8, 1, true, 17},
        {26, 6, 0, true, 17},  {29, 8, 0, true, 17},  {18, 4, 0, true, 16}, // the partner's answer refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase * 100 + c.status);
        ForgetCalls();
        SharedLink(19, 7, 0xEE);
        SetPhase(c.phase);
        PlantString(kStoredText, "kept");
        link = {c.status};
        answer = c.answer;
        Frame(0, c.next);
        EXPECT_EQ(String(kStoredText), c.clears ? "" : "kept");
        EXPECT_EQ(Count(kOvl0TextChanging), c.clears ? 1u : 0u);
        EXPECT_EQ(Count(Ov1LinkEnd_routine.address), c.next == 17 ? 1u : 0u);
        EXPECT_EQ(SharedLinkNow(), (c.next == 16 ? std::vector<u32>{13, 7, 0} : std::vector<u32>{19, 7, 0xEE}))
            << "overlay 1's shared link update with (1, 0) only when the answer is refused";
        if (c.next == 17) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, TextOf(kPoolFailure)}}));
        }
    }
}

TEST_F(Ov7TextSceneUpdateTest, StoppingTheTransferNeverShowsTheSentText) {
    for (u32 phase : {20u, 24u}) {
        SCOPED_TRACE(phase);
        SetPhase(phase);
        Put8(block + kTsTransferDone, 1);
        Put8(block + kTsTransferDone + 1, 0x5C); // the byte behind the done flag is none of it
        linkAfter = 4;
        choice = {1};
        PlantString(kStoredText, "x");
        Frame(0, 29);
        EXPECT_EQ(Peek8(block + kTsTransferDone), 0u);
        EXPECT_EQ(Peek8(block + kTsTransferDone + 1), 0x5Cu) << "the done flag is stored as a byte";
        EXPECT_EQ(String(kStoredText), "");
        linkAfter = 0;
        link = {6};
        linkActive = 0;
        Frame(0, 0);
        SetPhase(29);
        link = {6};
        linkActive = 1;
        Frame(0, 53);
    }
    // No (or leaving) at the partner question asks whether to stop, on the stop question's saved cursor.
    for (u32 prompt : {2u, kChoiceCancel}) {
        SCOPED_TRACE(prompt);
        ForgetCalls();
        SetPhase(19);
        linkAfter = 4;
        choice = {prompt};
        cursor = 0x1A6;
        savedIndex[10] = 0xFF;
        savedIndex[11] = 5;
        Frame(0, 20);
        EXPECT_EQ(savedIndex[10], 0xA6u);
        const auto opens = CallsTo(ChoicePromptInitB_routine.address);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(Words(opens[0]), (std::vector<u32>{0, 0, TextOf(kPoolYesNo), 14144}));
        EXPECT_EQ(opens[0].stack[0], 5u);
        EXPECT_TRUE(Messages().empty());
    }
    // No at the stop question goes back to the prompts.
    SetPhase(20);
    linkAfter = 4;
    choice = {2};
    Frame(0, 19);
    SetPhase(24);
    choice = {kChoiceCancel};
    Frame(0, 22);
    // Leaving the number entry asks whether to stop; a refused number lets it be entered again.
    SetPhase(23);
    dialog = {1};
    Frame(0, 24);
    SetPhase(26);
    link = {4};
    answer = 1;
    Frame(0, 27);
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{28, TextOf(kPoolNumberRefused)}));
    message = {1};
    Frame(0, 22);
}

TEST_F(Ov7TextSceneUpdateTest, TheOptionsWindowEditsInvertedWordsAndAsksOnlyWhenSomethingChanged) {
    savedIndex[16] = 2;
    options = {0, 1, 0, 0};
    Plant32(kPoolOptTemplate, 0x0235A000);
    Plant32(kPoolOptValue, 0x31);
    Plant32(kPoolOptWord, 0x32);
    for (u32 k = 0; k < 4; k++) Put8(block + kTsOptions + k, options[k]);
    Fill(block + kTsOptionWords, 16, 0x77); // the words and the block's cursor stored whole
    Plant32(block + kTsKBlock, 0x77777777);
    Put8(block + kTsOptionsWindow + 1, 0x5D); // behind the window id: no part of it
    SetPhase(38);
    Frame(0, 39);
    const auto opens = CallsTo(MenuOptCreate_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(Words(opens[0]), (std::vector<u32>{0x0235A000, 0x31, block + kTsKBlock, 0x32}));
    EXPECT_EQ(opens[0].stack[0], 3u);
    EXPECT_EQ(opens[0].stack[1], block + kTsOptionWords);
    EXPECT_EQ(Peek32(block + kTsKBlock), 2u);
    for (u32 k = 0; k < 4; k++) EXPECT_EQ(Peek32(block + kTsOptionWords + 4 * k), options[k] == 0 ? 1u : 0u);
    EXPECT_EQ(Peek8(block + kTsOptionsWindow), 0x86u);
    EXPECT_EQ(Peek8(block + kTsOptionsWindow + 1), 0x5Du) << "the window id is stored as a byte";

    struct Case {
        const char* what;
        bool confirmed;
        std::array<u32, 4> words; // as the window leaves them
        u32 getterCalls, phase;
    } cases[] = {
        {"cancelled", false, {1, 0, 1, 1}, 0, 0},
        {"unchanged", true, {1, 0, 1, 1}, 4, 0},
        {"first changed", true, {0, 0, 1, 1}, 1, 40},
        {"fourth changed", true, {1, 0, 1, 0}, 4, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        SetPhase(39);
        Put8(block + kTsOptionsWindow, 0x86);
        for (u32 k = 0; k < 4; k++) Plant32(block + kTsOptionWords + 4 * k, c.words[k]);
        optConfirmed = c.confirmed;
        optCursor = 0x103;
        optOpen = {1};
        Frame(0, 39) /* still open */;
        EXPECT_EQ(savedIndex[16], 3u);
        ExpectCallsTo(Ov1SavedIndexSetE_routine, {{16, 3}}); // (slot, the cursor's low byte)
        // The window byte is a signed id: every query gets it sign-extended.
        ExpectCallsTo(MenuOptCursorGet_routine, {{0xFFFFFF86u}});
        ExpectCallsTo(MenuOptIsOpen_routine, {{0xFFFFFF86u}});
        Frame(0, c.phase);
        ExpectCallsTo(MenuOptConfirmed_routine, {{0xFFFFFF86u}});
        ExpectCallsTo(MenuOptClose_routine.address, {{0xFFFFFF86u}}); // the window, after the option bytes
        EXPECT_EQ(Peek8(block + kTsOptionsWindow), 0xFEu);
        u32 getters = 0;
        for (u32 k = 0; k < 4; k++) getters += Count(kOvl0OptionGet[k]);
        EXPECT_EQ(getters, c.getterCalls);
        if (c.confirmed) {
            for (u32 k = 0; k < 4; k++) {
                EXPECT_EQ(Peek8(block + kTsOptions + k), c.words[k] == 0 ? 1u : 0u);
            }
        }
    }
}

TEST_F(Ov7TextSceneUpdateTest, KeepingChangedOptionsAsksAgainOnlyWhenTheFourthIsSwitchedOn) {
    struct Case {
        u32 stored, chosen, phase;
    } cases[] = {{0, 1, 41}, {1, 0, 42}, {1, 1, 42}, {0, 0, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored * 10 + c.chosen);
        ForgetCalls();
        options[3] = c.stored;
        Put8(block + kTsOptions + 3, c.chosen);
        SetPhase(40);
        choice = {1};
        Frame(0, c.phase);
        if (c.phase == 42) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, TextOf(kPoolKept)}}));
        }
    }
    // Yes to the fourth option keeps them all.
    ForgetCalls();
    SetPhase(41);
    choice = {1};
    cursor = 0x1C2;
    savedIndex[15] = 0xFF;
    Frame(0, 42);
    EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{28, TextOf(kPoolKept)}}));
    EXPECT_EQ(savedIndex[15], 0xC2u);
    EXPECT_EQ(Count(kForwardTarget), 0u);
    SetPhase(41);
    choice = {2};
    Frame(0, 38);
    SetPhase(40);
    choice = {kChoiceCancel};
    Frame(0, 38);
    // The kept options go to overlay 0 in order.
    options = {9, 9, 9, 9};
    for (u32 k = 0; k < 4; k++) Put8(block + kTsOptions + k, k + 1);
    SetPhase(42);
    message = {1};
    ForgetCalls();
    Frame(0, 48);
    EXPECT_EQ(options, (std::array<u32, 4>{1, 2, 3, 4}));
    std::vector<u32> setters;
    for (u32 a : CallOrder())
        for (u32 k = 0; k < 4; k++)
            if (a == kOvl0OptionSet[k]) setters.push_back(k);
    EXPECT_EQ(setters, (std::vector<u32>{0, 1, 2, 3}));
}

TEST_F(Ov7TextSceneUpdateTest, TheSlotTransferGivesTheSlotDataBackWhenTheSessionFails) {
    // The link sequence runs for real: the partner's reply word decides.
    for (u32 reply : {0u, 5u}) {
        SCOPED_TRACE(reply);
        ForgetCalls();
        SetPhase(43);
        Put8(block + kTsSessionOk, 7);
        const u32 panel = Peek8(block + kTsPanel); // the byte beside the session flag
        choice = {1};
        Fill(kOvl0Params + ov00test::kOvl0PrmSlotBytes, 16, 0x77);
        Fill(kOvl0Params + ov00test::kOvl0PrmArea, 64, 0x77);
        Frame(0, 44);
        EXPECT_EQ(Peek8(block + kTsSessionOk), 0u);
        EXPECT_EQ(Peek8(block + kTsPanel), panel);
        ASSERT_EQ(CallsTo(kOvl0SlotDataSave).size(), 1u);
        EXPECT_EQ(CallsTo(kOvl0SlotDataSave)[0].r0, block + kTsSlotCopy);
        // Overlay 0's slots reset: the area clear, its two constants, three
        // flags up and the fourth down, every slot's byte 0.
        EXPECT_EQ(Bytes(kOvl0Params + ov00test::kOvl0PrmSlotBytes, 16), std::vector<u8>(16, 0));
        std::vector<u8> reset(64, 0x77); // +432 to +495
        for (u32 i = 0; i < ov00test::kOvl0PrmAreaBytes; i++) reset[i] = 0;
        for (u32 at : {ov00test::kOvl0PrmConstA, ov00test::kOvl0PrmConstB})
            reset[at - ov00test::kOvl0PrmArea] = 0xEE, reset[at - ov00test::kOvl0PrmArea + 1] = 0xFF;
        for (u32 k = 0; k < 4; k++) reset[ov00test::kOvl0PrmFlags - ov00test::kOvl0PrmArea + k] = k < 3;
        EXPECT_EQ(Bytes(kOvl0Params + ov00test::kOvl0PrmArea, 64), reset);
        Returns(RandomBitPick_routine.address, 2); // the random bit the block carries
        Frame(0, 45);
        const u32 buffer = Peek32(block + kTsLinkBuffer);
        const u32 session = Peek32(kLinkStepPtr);
        EXPECT_TRUE(HeapHolds(session, kLinkStepBytes)) << "Ov7Head's block";
        ExpectCallsTo(Ov1MsgBuildA_routine, {{buffer, 1, 2}}); // (buffer, 1, RandomBitPick's value)
        EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{28, TextOf(kPoolSlotSending)}));
        message = {1};
        Frame(0, 46);
        Plant32(kReply, reply << 24);
        link = {4, 4, 6};
        for (int i = 0; i < 3; i++) Frame(0, 46);
        EXPECT_TRUE(HeapHolds(session, kLinkStepBytes)) << "not released while it runs";
        const auto sent = CallsTo(Ov1LinkSend_routine.address);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ((std::vector<u32>{sent[0].r0, sent[0].r1}), (std::vector<u32>{0, buffer}))
            << "the prepared block is the session's parameter";
        Frame(0, 47);
        EXPECT_EQ(Peek32(kLinkStepPtr), 0u);
        EXPECT_TRUE(LiveBlocks().size() == 1) << "only the scene's record is left";
        EXPECT_EQ(Peek8(block + kTsSessionOk), reply == 0 ? 1u : 0u);
        EXPECT_EQ(Peek8(block + kTsPanel), panel);
        ASSERT_EQ(CallsTo(kOvl0SlotDataRestore).size(), reply == 0 ? 0u : 1u);
        if (reply != 0) {
            EXPECT_EQ(CallsTo(kOvl0SlotDataRestore)[0].r0, block + kTsSlotCopy);
        }
        EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{28, TextOf(reply == 0 ? kPoolSlotSent : kPoolSlotFailed)}));
        message = {1};
        Frame(0, reply == 0 ? 48 : 0);
    }
    SetPhase(43);
    choice = {2};
    Frame(0, 0);
}

TEST_F(Ov7TextSceneUpdateTest, TheCommitSavesWithSleepModeOffAndReportsTheSaveResult) {
    struct Case {
        u32 save, result, phase, saved;
        std::pair<u32, u32> message;
    } cases[] = {
        {0, 0, 51, 1, {28, 572}},
        {1, 3, 50, 0, {0, 0}},
        {7, 0, 52, 0, {28, TextOf(kPoolSaveFailed)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        ForgetCalls();
        SetPhase(48);
        Put8(block + kTsSaved, 5);
        const std::vector<u8> beside = {0xA7, 0xB8, 0xC9}; // the slot copy's first bytes, after the saved flag
        PlantBytes(block + kTsSlotCopy, beside);
        Frame(0, 49);
        EXPECT_EQ(Peek8(block + kTsSaved), 0u);
        const auto commit = CallsTo(kOvl0CommitTarget);
        ASSERT_EQ(commit.size(), 1u) << "overlay 0's peer table committed";
        EXPECT_EQ(commit[0].r0, kOvl0Params);
        EXPECT_EQ(Count(kOvl0CommitStarted), 1u);
        EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0, TextOf(kPoolSaving)}}));
        EXPECT_EQ(Count(TextPromptUpdate_routine.address), 1u) << "phase 49 in the same frame";
        message = {1};
        Frame(0, 50);
        EXPECT_EQ(PointerPlace(), (std::vector<u32>{224, 136, 1})) << "shown blinking";
        EXPECT_TRUE(PointerShowing());
        EXPECT_FALSE(SleepAllowed());
        ForgetCalls();
        saves.clear();
        saveAnswer = c.save;
        Frame(c.result, c.phase);
        EXPECT_EQ(saves, (std::vector<Save>{{3, true, true}})) << "saved with sleep off and the pointer showing";
        EXPECT_TRUE(SleepAllowed());
        EXPECT_FALSE(PointerShowing());
        EXPECT_EQ(Count(LidMuteRestore_routine.address), 1u);
        EXPECT_EQ(Peek8(block + kTsSaved), c.saved);
        EXPECT_EQ(Bytes(block + kTsSlotCopy, 3), beside);
        if (c.message.first != 0 || c.message.second != 0) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{c.message}));
        } else {
            EXPECT_TRUE(Messages().empty());
        }
        if (c.phase != 50) {
            message = {1};
            Frame(0, 0);
        }
    }
}

TEST_F(Ov7TextSceneUpdateTest, TheLeaveSequencePollsUntilOverlayOneReportsItsEnd) {
    const std::vector<u32> leaveCalls = {Ov1LinkCloseBegin_routine.address, Ov1LinkClosePoll_routine.address,
                                         Ov1LinkCloseEnd_routine.address};
    ForgetCalls();
    SetPhase(53);
    Frame(0, 54);
    // Begun and polled in the same frame.
    fentest::ExpectCallsAmong(leaveCalls,
                              {{Ov1LinkCloseBegin_routine.address, {}}, {Ov1LinkClosePoll_routine.address, {}}});
    struct Case {
        u32 poll, result;
    } cases[] = {{0, 0}, {4, 0}, {1, 2}, {3, 2}, {2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poll);
        ForgetCalls();
        SetPhase(54);
        leave = {c.poll};
        Frame(c.result, 54);
        std::vector<fentest::CallRow> calls = {{Ov1LinkClosePoll_routine.address, {}}};
        if (c.result != 0) calls.push_back({Ov1LinkCloseEnd_routine.address, {}});
        fentest::ExpectCallsAmong(leaveCalls, calls);
    }
}

TEST_F(Ov7TextSceneUpdateTest, APhaseAboveFiftyFourDoesNothing) {
    for (u32 phase : {55u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(phase);
        ForgetCalls();
        SetPhase(phase);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7TextSceneUpdate_routine, {}).r0, 0u);
        watch.ExpectUnchanged();
        EXPECT_EQ(CallOrder(), std::vector<u32>{});
    }
}

} // namespace
} // namespace text_scene_update_test
