// The question screen's main state machine, driven state by state on the
// real generator, texts, kind table, descriptor, record and helper routines
// of the overlay and the main program, with the window manager modelled
// (screen_windows.h) and the dialogs and the routines behind veneer words
// as doubles that check their contracts' arguments.
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "game/main/roster/layout.h"
#include "game/overlays/ov13/tests/question_screen_fixture.h"
#include "game/tests/fixture/running_thread.h"
#include "game/tests/fixture/screen_windows.h"

namespace main_step_test {
namespace {
using namespace ov13test;
using screenwindows::Window;

// The overlay's data behind the routine's pool words.
constexpr u32 kData = 0x02230000;
constexpr u32 kAnswerRanges = kData, kQuestionTexts = kData + 0x100, kAnswerItems = kData + 0x200,
              kAnswerTexts = kData + 0x300, kBonus = kData + 0x400, kPoints = kData + 0x500,
              kResultTexts = kData + 0x1000, kResultKinds = kData + 0x1100, kScreenFlags = kData + 0x1200,
              kTypeMasks = kData + 0x1300, kCandidates = kData + 0x1400, kConfirmItems = kData + 0x1500,
              kPortraitPair = kData + 0x1600, kRecord = kData + 0x1700, kPlaces = kData + 0x1800;
constexpr u32 kKinds = 0x02240000, kKindCell = 0x0223FFF0, kKindCount = 1136;
constexpr u32 kTouch = 0x02250000, kThreads = 0x02252800, kTouchMutex = 0x02252B00, kChannels = 0x02253000;
constexpr u32 kRandState = 0x02254200, kRecordB = 0x02254300;
constexpr u32 kSoundTargets = 0x02254000, kFillA = 0x02254100, kFillB = 0x02254110, kKindTest = 0x02254120,
              kTaskTarget = 0x02254130, kViews = 0x02255000;
constexpr u32 kHoldSound = 0x77, kText9 = 0x901, kText12 = 0x902, kText17 = 0x903, kText27 = 0x904, kText34 = 0x905,
              kText62 = 0x906, kText40 = 0x907, kText42 = 0x908, kText54 = 0x909;

class Ov13MainStepTest : public screenwindows::WithWindowModel<QuestionScreenTest> {
protected:
    u32 b = 0; // the state block
    u32 sceneA = 3, sceneB = 0x2D, kindTestAnswer = 0, nameState = 0, entryResult = 5, entryClosed = 0;
    std::deque<u32> menuCIndex;
    u32 menuCPending = 1, menuCItem = 0, menuBOpen = 1;

    void SetUp() override {
        QuestionScreenTest::SetUp();
        UseTextsById();
        Plant32(0x020258C0, TextLoadById_routine.address); // TextCopyByIdVeneer's routine
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        UseWindowModel();
        b = MakeBlock();
        Fill(b + 2, 0x42E, 0);
        for (u32 at : {kStTextBox1, kStMenu, kStTextBox2, kStPortrait, kStScoreWindow}) Put8(b + at, kNoWindow);
        PlantDistinct(b + kPortraitDescriptor, 16, 11); // every frame starts it anew
        PlantData();
        // The touch snapshot under its real mutex, no touch.
        ov29real::PlantRunningThread(*nds, kThreads);
        ov29real::PlantPrioMutex(*nds, 0x02006C84, kTouchMutex, 32);
        Plant32(0x02006C88, kTouch);
        Fill(kTouch, 64, 0);
        Plant32(0x020062C0, kChannels);
        Fill(kChannels, 68, 0);
        Plant32(0x022EB3EC, kViews);
        Fill(kViews, 84, 0);
        Plant32(0x02002270, kRandState);
        Put16(kRandState, 0x1234);
        // The routines behind veneer words.
        for (u32 i = 0; i < 3; i++) {
            Plant32(std::vector<u32>{0x02017C7C, 0x02017CBC, 0x02017B84}[i], kSoundTargets + 0x10 * i);
            Spy(kSoundTargets + 0x10 * i);
        }
        Plant32(0x02004F7C, kFillA);
        Fake(kFillA, [this](u32* r) { Put8(r[0] + 1, sceneA); });
        Plant32(0x0204A1A0, kFillB);
        Fake(kFillB, [this](u32* r) { Put8(r[0] + 5, sceneB); });
        Plant32(0x02054768, kKindTest);
        Fake(kKindTest, [this](u32*) { return kindTestAnswer; });
        Plant32(0x0230D71C + 12, kTaskTarget);
        Plant32(0x0230D71C + 16, 0xD71C);
        Fake(kTaskTarget, [](u32* r) { EXPECT_EQ(r[0], 0xD71Cu) << "the veneer's descriptor word"; });
        // GameVarSet (context, id, value): the variables engine is not laid out here.
        Fake(GameVarSet_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], 0u) << "context 0";
            EXPECT_EQ(r[1], 111u) << "variable 111";
            EXPECT_LE(r[2], 1u);
        });
        // Window routines the model does not cover: (id, ...) of a live window.
        for (u32 a :
             {WindowMoveTo_routine.address, WindowClearContent_routine.address, WinKindHClose_routine.address})
            Fake(a, [this](u32* r) { EXPECT_TRUE(Live(r[0])) << std::hex << r[0]; });
        Spy(WindowScreenFlagSetBoth_routine.address);
        Fake(MenuBIsOpen_routine.address, [this](u32* r) {
            EXPECT_TRUE(Live(r[0]));
            return menuBOpen;
        });
        Fake(MenuCCreate_routine.address, [this](u32* r) {
            windows.push_back({nextWindowId,
                               MenuCCreate_routine.address,
                               r[0],
                               r[1],
                               r[2],
                               r[3],
                               {fen::StackArg(0), fen::StackArg(1), 0}});
            return nextWindowId++;
        });
        Fake(MenuCSelectedIndex_routine.address, [this](u32*) { return fentest::PopFront(menuCIndex); });
        Fake(MenuCResult_routine.address, [this](u32*) { return menuCPending; });
        Fake(MenuCSelectedItem_routine.address, [this](u32*) { return menuCItem; });
        Fake(MenuCClose_routine.address, [this](u32* r) {
            if (Window* w = Made(r[0], MenuCCreate_routine.address)) w->closed = true;
        });
        // Dialog A and the text entry: (mode, edited, 0, default), their steps.
        Spy(DlgA488Open_routine.address);
        Fake(DlgA488Update_routine.address, [this](u32*) { return nameState; });
        Fake(DlgA488Result_routine.address, [](u32*) { return 0x02256000u; });
        Fake(DlgA488Close_routine.address, [](u32*) { return 1u; });
        Spy(TextEntryOpen_routine.address);
        Fake(TextEntryUpdate_routine.address, [this](u32*) { return entryResult; });
        Fake(TextEntryClose_routine.address, [this](u32*) { return entryClosed; });
        OverlayDouble(11, TaskKindPickerOpen_routine.address);
        OverlayDouble(11, TaskKindPickerUpdate_routine.address, [](u32* r) { r[0] = 0xFFFFFFFF; });
        ForgetCalls();
    }
    void PlantData() {
        const std::pair<u32, u32> words[] = {
            {0x0238B4FC, 0x02260000},    {0x0238B500, 0x02260010},    {0x0238B504, 0x02260020},
            {0x0238B508, 0x02260030},    {0x0238B50C, kAnswerRanges}, {0x0238B510, kQuestionTexts},
            {0x0238B514, kAnswerItems},  {0x0238B518, kAnswerTexts},  {0x0238B51C, 0x02260040},
            {0x0238B520, 0x55},          {0x0238B524, kBonus},        {0x0238B528, kPoints},
            {0x0238B52C, kResultTexts},  {0x0238B530, kResultKinds},  {0x0238B534, kHoldSound},
            {0x0238B538, kText34},       {0x0238B53C, kScreenFlags},  {0x0238B540, 0x02260050},
            {0x0238B544, kText9},        {0x0238B548, kText12},       {0x0238B54C, kText17},
            {0x0238B550, kText27},       {0x0238B554, kText62},       {0x0238BD7C, kText40},
            {0x0238BD80, kText42},       {0x0238BD84, kText54},       {0x0238BD88, 0x66},
            {0x0238BD8C, kConfirmItems}, {0x0238BD90, kTypeMasks},    {0x0238BD94, kCandidates},
            {0x0238BD98, 0x02260060},    {0x0238BD9C, 0x77},          {0x0238BDA0, Ov13CandidateText_routine.address},
            {0x0238BDA4, kPortraitPair}, {0x02048790, kRecord},       {0x020487C0, kRecordB}};
        for (auto [pool, value] : words) Plant32(pool, value);
        // Question q: answers 3 from answer index q, question text 0x500 + q; answer i's text 0x700 + i.
        for (u32 q = 0; q < 66; q++) {
            Put16(kAnswerRanges + 2 * q, (q % 60) << 8 | 3);
            Put16(kQuestionTexts + 2 * q, 0x500 + q);
        }
        for (u32 i = 0; i < 70; i++) Put16(kAnswerTexts + 2 * i, 0x700 + i);
        for (u32 i = 0; i < 70 * 16; i++) Put8(kPoints + i, (i / 16 + i % 16) % 3);
        Fill(kBonus, 8, 16);
        PlantBytes(kBonus, {5, 7, 16, 9}); // answer 0 raises 5 and 7; answer 1 nothing
        PlantBytes(kScreenFlags, {1, 0});
        Fill(kKinds, roster::kKindEntrySize * kKindCount, 0);
        Plant32(kKindCell, kKinds);
        for (u32 pool : {0x020527C0u, 0x02052A20u}) Plant32(pool, kKindCell);
        for (u32 pool : {0x0204D844u, 0x0204D890u}) Plant32(pool, kPlaces);
        Fill(kPlaces, 6 * 40, 0);
        Fill(kRecord, 60, 0x5A);
        Fill(kRecordB, 60, 0xB0);
    }
    Window* Made(u32 id, u32 creator) {
        for (Window& w : windows)
            if (w.id == (id & 0xFF) && w.creator == creator && !w.closed) return &w;
        ADD_FAILURE() << "no live window " << id;
        return nullptr;
    }
    // A frame's effect: `changes` and the portrait descriptor every frame starts anew (its defaults);
    // the touch mutex's and the running thread's own bookkeeping apart.
    static constexpr u32 kPortraitDescriptor = 0x3B4;
    void ExpectFrame(fentest::MemoryWatch& watch, std::vector<fentest::ChangedBytes> changes) {
        changes.push_back({b + kPortraitDescriptor, {0, 0, 0xFE, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}});
        for (const fentest::ChangedBytes& c :
             watch.AsLeftWithin({{kThreads, kThreads + 0x300}, {kTouchMutex, kTouchMutex + 48}}))
            changes.push_back(c);
        watch.ExpectChanges(changes);
        // Every store as wide as its field (the step words words, the phase a byte): a small step stored over a
        // small one shows its width only here.
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // The width of the block's or the statics' field at `a`, 0 where no field is named.
    u32 FieldWidth(u32 a) {
        for (u32 word : {kStatics + 4, kStatics + 8, kStatics + 24})
            if (a == word) return 4;
        if (a < b || a >= b + 0x430) return 0;
        const u32 at = a - b;
        if (at <= kStScoreWindow) return 1;
        if (at >= kStQuestionText && at < kStAnswerTexts + 20) return at % 4 == 0 ? 4 : 0;
        for (u32 word : {kStStep, kStQuestion, kStHoldTimer, kStResumeStep, 0x370u})
            if (at == word) return 4;
        if (at >= kStPoints && at <= kStLastAnswer) return 1;
        if (at == kStQuestionTextId || at == kStSceneChoice) return 2;
        if (at >= kStCandidateKinds && at < kStCandidateKinds + 2 * 21) return at % 2 == 0 ? 2 : 0;
        return 0;
    }
    u32 Step() { return Peek32(b + kStStep); }
    void SetStep(u32 s) { Plant32(b + kStStep, s); }
    u32 Phase() { return Peek8(b + kStPhase); }
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    // One frame; outside a test's own watch its stores are checked at their fields' widths.
    void Run() { CallSeeingWidths(Ov13MainStep_routine); }
    void Touch(bool on) { Put16(kTouch + 14, on ? 1 : 0); }
};

TEST_F(Ov13MainStepTest, TheQuestionListHoldsEightGroupsBetweenTheFirstAndTheLast) {
    Run();
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(Phase(), 14u);
    const u32 h = Peek16(b + kStSceneChoice);
    EXPECT_TRUE(h == sceneA || h == (sceneB & 0xF)) << h;
    Run(); // state 1: box 1 and the greeting, then the text wait
    EXPECT_EQ(Step(), kStepTextWait);
    EXPECT_EQ(Peek32(b + kStResumeStep), 2u);
    SetStep(2);
    Fill(b + kStPoints, 16, 0x77);
    PlantDistinct(b + kStDraws, 16, 31); // just past the points: not theirs to clear
    const std::vector<u8> draws = Bytes(b + kStDraws, 16);
    Run();
    EXPECT_EQ(Bytes(b + kStPoints, 16), std::vector<u8>(16, 0)) << "the points cleared";
    EXPECT_EQ(Bytes(b + kStDraws, 16), draws);
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(Phase(), 16u);
    EXPECT_EQ(Peek8(b + kStScoreWindow), kNoWindow) << "the debug query answers 0";
    EXPECT_EQ(Peek8(b + kStQuestionList), 65u);
    EXPECT_EQ(Peek8(b + kStQuestionList + 9), 64u);
    std::set<u32> groups;
    for (u32 k = 1; k <= 8; k++) groups.insert(Peek8(b + kStQuestionList + k) / 4);
    EXPECT_EQ(groups.size(), 8u) << "eight distinct groups";
    const auto boxes = MadeBy(TextBoxCreate_routine.address);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ((std::vector<u32>{boxes[0].r0, boxes[1].r0}), (std::vector<u32>{0x02260000, 0x02260010}))
        << "the greeting's box, then the questions' box, each from its template";
    EXPECT_FALSE(Live(boxes[0].id)) << "the first box was closed";
    // A debug query answering non-zero opens the score window from its template and value.
    for (u32 answer : {0u, 1u}) {
        SCOPED_TRACE(answer);
        SetUp();
        windows.push_back({3, TextBoxCreate_routine.address});
        nextWindowId = 4;
        Put8(b + kStTextBox1, 3);
        Fake(ReturnZero_routine.address, [answer](u32*) { return answer; });
        SetStep(2);
        Run();
        ExpectCallsTo(ReturnZero_routine.address, {{11}});
        const auto opened = MadeBy(WinKindHOpen_routine.address);
        ASSERT_EQ(opened.size(), answer);
        if (answer) {
            EXPECT_EQ(std::vector<u32>({opened[0].r0, opened[0].r1}), std::vector<u32>({0x02260020, 0x02260030}));
            EXPECT_EQ(Peek8(b + kStScoreWindow), opened[0].id);
        }
    }
}

TEST_F(Ov13MainStepTest, EachQuestionShowsItsAnswersAndScoresTheChosenOne) {
    const u32 box = 3;
    windows.push_back({box, TextBoxCreate_routine.address});
    nextWindowId = 4;
    Put8(b + kStTextBox1, box);
    PlantBytes(b + kStQuestionList, {65, 4, 9, 14, 18, 22, 27, 33, 40, 64});
    // Question index 1 (id 4): its texts, answer words and item list. Text ids are
    // whole halfwords past the sign bit; the answer words over stale addresses.
    Plant32(b + kStQuestion, 1);
    Put16(kQuestionTexts + 2 * 4, 0x9504);
    for (u32 j = 0; j < 3; j++) Put16(kAnswerTexts + 2 * (4 + j), 0x8704 + j);
    Put16(kAnswerTexts + 2 * 7, 0x8707); // past the question's three answers
    for (u32 w = 0; w < 5; w++) Plant32(b + kStAnswerTexts + 4 * w, 0x0223EE00 + w);
    PlantDistinct(b + kStQuestionTextId + 2, 2, 21);
    PlantDistinct(kAnswerItems, 40, 22); // the item values and the text halfword's neighbours
    const u32 idNeighbour = Peek16(b + kStQuestionTextId + 2);
    std::vector<u32> itemTails;
    for (u32 j = 0; j < 5; j++) itemTails.push_back(Peek16(kAnswerItems + 8 * j + 2));
    const u32 item4 = Peek16(kAnswerItems + 32);
    // The loader keeps the id's low halfword alone: record what it is handed.
    Fake(TextLoadById_routine.address, [](u32* r) { fentest::PutGuestString(r[0], ov29services::TextOf(r[1])); });
    SetStep(3);
    Run();
    ExpectCallsTo(TextLoadById_routine.address,
                  {{b + 0x6C, 0x9504}, {b + 0x26C, 0x8704}, {b + 0x2AC, 0x8705}, {b + 0x2EC, 0x8706}});
    EXPECT_EQ(Step(), 4u);
    EXPECT_EQ(String(b + 0x6C), "T" + std::to_string(0x9504));
    EXPECT_EQ(Peek16(b + kStQuestionTextId), 0x9504u);
    EXPECT_EQ(Peek16(b + kStQuestionTextId + 2), idNeighbour) << "the id is a halfword";
    EXPECT_EQ(Peek32(b + kStQuestionText), b + 0x6C);
    for (u32 j = 0; j < 3; j++) {
        EXPECT_EQ(String(b + 0x26C + 64 * j), "T" + std::to_string(0x8704 + j));
        EXPECT_EQ(Peek16(kAnswerItems + 8 * j), 0x8704 + j);
        EXPECT_EQ(Peek32(b + kStAnswerTexts + 4 * j), b + 0x26C + 64 * j);
    }
    EXPECT_EQ(Peek16(kAnswerItems + 24), 0u) << "item 3 ends the list";
    for (u32 j = 0; j < 5; j++) EXPECT_EQ(Peek16(kAnswerItems + 8 * j + 2), itemTails[j]) << "item " << j;
    EXPECT_EQ(Peek16(kAnswerItems + 32), item4) << "item 4 is past the end";
    for (u32 w = 3; w < 5; w++) EXPECT_EQ(Peek32(b + kStAnswerTexts + 4 * w), 0u) << "answer word " << w;
    ExpectCallsTo(WindowMoveTo_routine.address, {{box, 2, 17}});
    ExpectCallsTo(TextBoxStepC_routine.address, {{box}});
    ExpectCallsTo(TextBoxPrintId_routine.address, {{box, 4, 0x9504, 0}}); // the id as a halfword
    // The wait on box 1, the answer menu, then answer 2 scored: row 4 + 2 of the points table.
    ForgetCalls();
    Run();
    ExpectCallsTo(TextBoxBusy_routine.address, {{box}});
    Run();
    EXPECT_EQ(Step(), 6u);
    const auto menus = MadeBy(MenuBCreate_routine.address);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ((std::vector<u32>{menus[0].r0, menus[0].r1, menus[0].r2, menus[0].r3, menus[0].stack[0]}),
              (std::vector<u32>{0x02260040, 0x55, 0, kAnswerItems, 10}));
    EXPECT_EQ(Peek32(kStatics + 24), b + kStAnswerTexts);
    const u32 menu = menus[0].id;
    EXPECT_EQ(Peek8(b + kStMenu), menu);
    ForgetCalls();
    Run();
    EXPECT_EQ(Step(), 6u) << "the menu is open";
    ExpectCallsTo(MenuBIsOpen_routine.address, {{menu}});
    ExpectCallsTo(MenuBSelectedItem_routine.address, {});
    menuBOpen = 0;
    menuBItem[menu] = 2;
    Fill(b + kStPoints, 16, 250);
    ForgetCalls();
    Run();
    EXPECT_EQ(Step(), 7u);
    ExpectCallsTo(MenuBIsOpen_routine.address, {{menu}});
    ExpectCallsTo(MenuBSelectedItem_routine.address, {{menu}});
    for (u32 k = 0; k < 16; k++) EXPECT_EQ(Peek8(b + kStPoints + k), (250 + (6 + k) % 3) & 0xFF) << k;
    ForgetCalls();
    Run();
    ExpectCallsTo(WindowClearContent_routine.address, {{box}});
    ExpectCallsTo(MenuBClose_routine.address, {{menu}});
    EXPECT_EQ(Peek8(b + kStMenu), kNoWindow);
    EXPECT_EQ(Step(), 3u) << "the next question";
    EXPECT_EQ(Peek32(b + kStQuestion), 2u);
    EXPECT_FALSE(Live(menu));
}

TEST_F(Ov13MainStepTest, TheFirstAndLastAnswersSetTheVariableTheBonusAndTheDraws) {
    const u32 box = 3, menu = 4;
    windows.push_back({box, TextBoxCreate_routine.address});
    windows.push_back({menu, MenuBCreate_routine.address});
    nextWindowId = 5;
    Put8(b + kStTextBox1, box);
    Put8(b + kStMenu, menu);
    menuBOpen = 0;
    // The first question: answer 0 sets variable 111 to 1; nothing is scored.
    Plant32(b + kStQuestion, 0);
    menuBItem[menu] = 0;
    SetStep(6);
    Put8(b + kStFirstAnswer, 0x77);
    // The debug score window is drawn anew after the scoring: its four lines, by the real panel routine.
    constexpr u32 scores = 8;
    windows.push_back({scores, WinKindHOpen_routine.address});
    Put8(b + kStScoreWindow, scores);
    for (u32 i = 0; i < 4; i++) Plant32(0x0238C000 + 4 * i, 0x700 + i);
    Spy(TextDrawString_routine.address);
    Spy(WindowRewind_routine.address);
    ForgetCalls();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        // The panel's lines go through the text printer's scratch, whose own tests check it.
        ExpectFrame(watch, std::vector<fentest::ChangedBytes>{fentest::At8(b + kStFirstAnswer, 0),
                                                              fentest::At32(b + kStStep, 7)} +
                               watch.AsLeftWithin(ov29services::TextScratchRanges()));
    }
    ExpectCallsTo(GameVarSet_routine.address, {{0, 111, 1}});
    ExpectCallsTo(WindowClearContent_routine.address, {{scores}});
    ExpectCallsTo(WindowRewind_routine.address, {{scores}});
    ASSERT_EQ(CallsTo(TextDrawString_routine.address).size(), 4u);
    for (const auto& line : CallsTo(TextDrawString_routine.address)) EXPECT_EQ(line.r0, scores);
    Put8(b + kStScoreWindow, kNoWindow);
    // The last: answer 0 with the first answer 0 adds 4 to groups 5 and 7;
    // the groups with the most points (5 and 7: 6) draw a tie-break.
    Fill(b + kStPoints, 16, 1);
    Put8(b + kStPoints + 5, 2), Put8(b + kStPoints + 7, 2);
    Fill(b + kStDraws, 16, 0x99);
    Plant32(b + kStQuestion, 9);
    SetStep(6);
    Run();
    EXPECT_EQ(Peek8(b + kStLastAnswer), 0u);
    EXPECT_EQ(Peek8(b + kStPoints + 5), 6u);
    EXPECT_EQ(Peek8(b + kStPoints + 7), 6u);
    for (u32 k = 0; k < 16; k++) {
        if (k == 5 || k == 7)
            EXPECT_LT(Peek8(b + kStDraws + k), 20u) << k;
        else
            EXPECT_EQ(Peek8(b + kStDraws + k), 0u) << k;
    }
    // With a first answer other than 0 there is no bonus.
    Put8(b + kStFirstAnswer, 1);
    Fill(b + kStPoints, 16, 0);
    SetStep(6);
    Run();
    for (u32 k = 0; k < 16; k++) EXPECT_LT(Peek8(b + kStDraws + k), 20u) << "all tie at 0";
    EXPECT_EQ(Peek8(b + kStPoints + 5), 0u);
    // Points are unsigned bytes: 200 is the most, above the others' 5.
    Fill(b + kStPoints, 16, 5);
    Put8(b + kStPoints + 3, 200);
    Fill(b + kStDraws, 16, 0x99);
    Put8(b + kStQuestionList, 0xC3); // right after the draws: the scoring stops at the sixteenth
    SetStep(6);
    Run();
    EXPECT_EQ(Peek8(b + kStQuestionList), 0xC3u);
    for (u32 k = 0; k < 16; k++) {
        if (k == 3)
            EXPECT_LT(Peek8(b + kStDraws + k), 20u) << k;
        else
            EXPECT_EQ(Peek8(b + kStDraws + k), 0u) << k;
    }
    EXPECT_EQ(Peek8(b + kStPoints + 3), 200u);
    // The tenth answer closes the series, and the debug score window with it: four frames of
    // countdown before state 9.
    windows.push_back({scores, WinKindHOpen_routine.address});
    Put8(b + kStScoreWindow, scores);
    SetStep(7);
    Plant32(b + kStQuestion, 9);
    ForgetCalls();
    Run();
    EXPECT_EQ(Step(), 8u);
    EXPECT_EQ(Peek32(b + kStResumeStep), 4u);
    EXPECT_EQ(Peek8(b + kStScoreWindow), kNoWindow);
    ExpectCallsTo(WinKindHClose_routine.address, {{scores}});
    for (int frame = 0; frame < 4; frame++) {
        Run();
        EXPECT_EQ(Step(), 8u) << frame;
    }
    Run();
    EXPECT_EQ(Step(), 9u);
}

TEST_F(Ov13MainStepTest, TheHoldSequenceFollowsTheTouch) {
    const u32 box2 = 3;
    windows.push_back({box2, TextBoxCreate_routine.address});
    nextWindowId = 4;
    Put8(b + kStTextBox2, box2);
    SetStep(15);
    PlantDistinct(b + kStHoldTimer, 4, 12);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        ExpectFrame(watch, {fentest::At32(b + kStHoldTimer, 60)}); // no touch yet: the step stays
    }
    Touch(true);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        ExpectFrame(watch, {fentest::At32(b + kStHoldTimer, 60), fentest::At8(b + kStPhase, 5),
                            fentest::At32(b + kStStep, 16)});
    }
    ExpectCallsTo(kSoundTargets, {{kHoldSound, 256}});
    Run();
    Run(); // 17: the text into box 2
    EXPECT_EQ(Step(), 18u);
    // Released before box 2 has finished: 61, 62, 63 and back to 12 with phase 1.
    Touch(false);
    textBoxBusy[box2] = 1;
    Run();
    EXPECT_EQ(Step(), 61u);
    Run();
    EXPECT_EQ(Phase(), 2u);
    EXPECT_EQ(CallsTo(kSoundTargets + 0x10).at(0).r0, kHoldSound) << "the hold sound stops";
    Run();
    EXPECT_EQ(CallsTo(TextBoxPrintId_routine.address).back().r1, 0x218u);
    Run();
    EXPECT_EQ(Step(), 63u) << "box 2 busy";
    textBoxBusy[box2] = 0;
    Run();
    EXPECT_EQ(Step(), 12u);
    EXPECT_EQ(Phase(), 1u);

    // Held through 18: the timer runs while the touch lasts, the rest in 25.
    Touch(true);
    SetStep(18);
    Run();
    EXPECT_EQ(Step(), 19u);
    // Released at 18 with box 2 already done: 61 all the same, box 2 not waited on.
    Touch(false);
    SetStep(18);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        ExpectFrame(watch, {fentest::At32(b + kStStep, 61)});
    }
    Touch(true);
    Plant32(b + kStHoldTimer, 4);
    SetStep(24);
    // Each frame: (its changes' timer and step, the step's own assertion).
    struct Frame {
        u32 timer, step;
        const char* what;
    } frames[] = {{3, 24, "held"}, {2, 24, "held"}, {1, 25, "released"}, {0, 25, "one frame of the timer left"}};
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.what);
        if (frame.step == 25 && frame.timer == 1) Touch(false);
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        ExpectFrame(watch, {fentest::At32(b + kStHoldTimer, frame.timer), fentest::At32(b + kStStep, frame.step)});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        ExpectFrame(watch, {fentest::At32(b + kStStep, 26)}); // the timer out
    }
    // The scene choice's text id: 0x6B2 + h, cut to 16 bits.
    Put16(b + kStSceneChoice, 0xFFF0);
    SetStep(31);
    Run();
    EXPECT_EQ(CallsTo(TextBoxPrintId_routine.address).back().r2, (0x6B2u + 0xFFF0u) & 0xFFFF);
}

// The states that print, wait, post or step a window, one frame each: every
// call to the window, text and sound routines with all its arguments, and the
// block's step, phase and window bytes as the frame leaves them.
TEST_F(Ov13MainStepTest, EachFrameOfThePrintsAndWaitsDoesItsOneStep) {
    constexpr u32 box1 = 3, box2 = 4, menu = 5, portrait = 6, made = 7;
    constexpr u32 kBox2Template = 0x02260050, kMenuTemplate = 0x02260040, kNo = kNoWindow & 0xFF;
    const u32 kCreate = TextBoxCreate_routine.address, kPrintC = TextBoxStepC_routine.address,
              kPrintA = TextBoxStepA_routine.address, kPrintId = TextBoxPrintId_routine.address,
              kBusy = TextBoxBusy_routine.address, kClose = TextBoxClose_routine.address,
              kFrame = WindowEraseCells_routine.address, kClear = WindowClearContent_routine.address,
              kGSet = WinKindGSet_routine.address, kGClose = WinKindGClose_routine.address,
              kItem = MenuBSelectedItem_routine.address, kMenuClose = MenuBClose_routine.address,
              kSoundStop = kSoundTargets + 0x10, kSoundPlay = kSoundTargets + 0x20;
    // Category 2 wins; the last answer is 1.
    constexpr u32 kCategory = 2, kLast = 1;
    auto resultText = [](u32 k) { return 0xA60 + k; };
    using fentest::At32;
    using fentest::At8;
    auto step = [this](u32 s) { return At32(b + kStStep, s); };
    auto phase = [this](u32 p) { return At8(b + kStPhase, p); };
    auto waitThen = [&](u32 s) {
        return std::vector<fentest::ChangedBytes>{step(kStepTextWait), At32(b + kStResumeStep, s)};
    };
    struct Case {
        u32 state;
        u32 busy; // the box the frame asks about is busy
        u32 item; // the confirmation menu's answer
        std::vector<fentest::CallRow> calls;
        std::vector<fentest::ChangedBytes> changes;
    };
    const Case cases[] = {
        {9,
         0,
         0,
         {{WindowScreenFlagSetBoth_routine.address, {0x21}},
          {kCreate, {kBox2Template}},
          {kPrintC, {made}},
          {kPrintId, {made, 8, kText9, 0}}},
         {phase(17), At8(b + kStTextBox2, made), step(10)}},
        {10, 1, 0, {{kBusy, {box2}}}, {}},
        {10, 0, 0, {{kBusy, {box2}}, {kPrintC, {box2}}}, {step(11)}},
        {11, 0, 0, {}, {phase(18), step(12)}},
        {12, 0, 0, {{kPrintC, {box2}}, {kPrintId, {box2, 8, kText12, 0}}}, {step(13)}},
        {13, 0, 0, {{kBusy, {box2}}, {kPrintC, {box2}}}, {step(14)}},
        {14, 0, 0, {}, {step(15)}},
        {16, 0, 0, {}, {step(17)}},
        {19, 0, 0, {}, {step(20)}},
        {20, 0, 0, {{kSoundStop, {kHoldSound}}, {kPrintA, {box2}}}, {phase(3), step(21)}},
        {21, 0, 0, {{kPrintC, {box2}}, {kPrintId, {box2, 8, 0x6B0, 0}}}, {step(22)}},
        {22, 1, 0, {{kBusy, {box2}}}, {}},
        {22, 0, 0, {{kBusy, {box2}}, {kPrintC, {box2}}}, {step(23)}},
        {23, 0, 0, {}, {step(24)}},
        {26, 0, 0, {{kPrintA, {box2}}}, {step(27)}},
        {27, 0, 0, {{kPrintC, {box2}}, {kPrintId, {box2, 24, kText27, 0}}}, {step(28)}},
        {28, 0, 0, {{kBusy, {box2}}, {kPrintC, {box2}}}, {step(29)}},
        {29, 0, 0, {{kPrintA, {box2}}}, {step(30)}},
        {30, 0, 0, {}, {phase(7), step(31)}},
        {32, 1, 0, {{kBusy, {box2}}}, {}},
        {32, 0, 0, {{kBusy, {box2}}, {kPrintC, {box2}}}, {step(33)}},
        {33, 0, 0, {{kPrintA, {box2}}}, {phase(4), step(34)}},
        {34, 0, 0, {{kClose, {box2}}, {kPrintC, {box1}}, {kPrintId, {box1, 8, kText34, 0}}}, waitThen(36)},
        {36, 0, 0, {{kPrintC, {box1}}, {kPrintId, {box1, 8, resultText(3 * kCategory), 0}}}, waitThen(37)},
        {38, 0, 0, {{kPrintC, {box1}}, {kGSet, {portrait}}}, waitThen(39)},
        {39,
         0,
         0,
         {{kPrintA, {box1}}, {kGSet, {portrait}}, {kGClose, {portrait}}},
         {At8(b + kStPortrait, kNo), step(40)}},
        {40, 0, 0, {{kPrintC, {box1}}, {kPrintId, {box1, 8, kText40, 0}}}, {step(41)}},
        {41, 1, 0, {{kBusy, {box1}}}, {}},
        {41, 0, 0, {{kBusy, {box1}}}, {step(42)}},
        {42, 0, 0, {{kPrintC, {box1}}, {kPrintId, {box1, 4, kText42, 0}}}, {step(43)}},
        {43, 0, 0, {{kBusy, {box1}}}, {step(44)}},
        {46, 0, 0, {{kFrame, {box1}}}, {step(47)}},
        {54, 0, 0, {{kPrintC, {box1}}, {kPrintId, {box1, 8, kText54, 0}}}, waitThen(55)},
        {55, 0, 0, {{kPrintA, {box1}}, {kSoundPlay, {180}}}, {step(56)}},
        {56, 0, 0, {{kFrame, {box1}}, {kClose, {box1}}}, {At8(b + kStTextBox1, kNo), step(57), phase(15)}},
        {58, 1, 0, {{kBusy, {box1}}}, {}},
        {58, 0, 0, {{kBusy, {box1}}, {kClear, {box1}}}, {step(41)}},
        {59, 1, 0, {{kBusy, {box1}}}, {}},
        {59,
         0,
         0,
         {{kBusy, {box1}}, {MenuBCreate_routine.address, {kMenuTemplate, 0x66, 0, kConfirmItems, 2}}},
         {At8(b + kStMenu, made), step(60)}},
        {60, 0, 0, {{kItem, {menu}}}, {}},
        {60, 0, 3, {{kItem, {menu}}}, {}},
        {60,
         0,
         1,
         {{kItem, {menu}}, {kPrintC, {box1}}, {kPrintA, {box1}}, {kMenuClose, {menu}}, {kGClose, {portrait}}},
         {At8(b + kStMenu, kNo), At8(b + kStPortrait, kNo), step(48)}},
        {60, 0, 2, {{kItem, {menu}}, {kMenuClose, {menu}}}, {At8(b + kStMenu, kNo), step(42)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " busy " << c.busy << " item " << c.item);
        SetUp();
        windows.push_back({box1, kCreate});
        windows.push_back({menu, MenuBCreate_routine.address});
        windows.push_back({box2, kCreate});
        windows.push_back({portrait, WinKindGCreate_routine.address});
        nextWindowId = made;
        PlantBytes(b + kStTextBox1, {box1, menu, box2, portrait});
        Put8(b + kStPhase, 13);
        Plant32(b + kStResumeStep, 41);
        Put8(b + kStLastAnswer, kLast);
        PlantBytes(kScreenFlags, {1, 0x21});
        Put8(b + kStPoints + kCategory, 9);
        for (u32 k = 0; k < 3; k++) Put16(kResultTexts + 2 * (3 * kCategory + k), resultText(3 * kCategory + k));
        textBoxBusy[c.state >= 34 ? box1 : box2] = c.busy;
        menuBItem[menu] = c.item;
        SetStep(c.state);
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        ExpectFrame(watch, c.changes.empty() ? std::vector<fentest::ChangedBytes>{} : c.changes);
        ExpectCallList(c.calls);
    }

    // State 37 opens the portrait of the result kind, then prints the kind's text.
    SetUp();
    windows.push_back({box1, kCreate});
    nextWindowId = made;
    Put8(b + kStTextBox1, box1);
    Put8(b + kStLastAnswer, kLast);
    Put8(b + kStPoints + kCategory, 9);
    for (u32 k = 0; k < 3; k++) Put16(kResultTexts + 2 * (3 * kCategory + k), resultText(3 * kCategory + k));
    Put16(kResultKinds + 2 * (2 * kCategory + kLast), 0xFF9C); // kind -100, a signed halfword
    SetStep(37);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        std::vector<fentest::ChangedBytes> changes = {At8(b + kStPortrait, made)};
        for (const auto& d : watch.AsLeftWithin({{b + kPortraitDescriptor, b + kPortraitDescriptor + 16}}))
            changes.push_back(d);
        for (const auto& t : watch.AsLeftWithin({{kThreads, kThreads + 0x300}, {kTouchMutex, kTouchMutex + 48}}))
            changes.push_back(t);
        for (const auto& w : waitThen(38)) changes.push_back(w);
        watch.ExpectChanges(changes);
    }
    EXPECT_EQ(Peek16(b + kPortraitDescriptor), 0xFF9Cu) << "the result kind's portrait";
    EXPECT_EQ(Peek8(b + kPortraitDescriptor + 2), 1u) << "byte value 1";
    ExpectCallList({{WinKindGCreate_routine.address, {0, 3, 1}},
                    {WinKindGUpdate_routine.address, {made, b + kPortraitDescriptor}},
                    {kPrintC, {box1}},
                    {kPrintId, {box1, 24, resultText(3 * kCategory + 1 + kLast), 0}}});
}

TEST_F(Ov13MainStepTest, TheCompanionSharesNoTypeWithTheResultKind) {
    const u32 box = 3;
    windows.push_back({box, TextBoxCreate_routine.address});
    nextWindowId = 4;
    Put8(b + kStTextBox1, box);
    // Category 2 wins; the result kind for the last answer 1 is 610 (paired with 10).
    Put8(b + kStPoints + 2, 9);
    Put8(b + kStLastAnswer, 1);
    Put16(kResultKinds + 2 * (2 * 2 + 1), 610);
    kindTestAnswer = 2; // the two-form kinds
    Put8(kKinds + 68 * 10 + 18, 1);
    Put8(kKinds + 68 * 610 + 18, 2);
    // Types: kind 10 has types 1 and 2; masks 1 << type.
    for (u32 t = 0; t < 8; t++) Plant32(kTypeMasks + 4 * t, 1u << t);
    Put8(kKinds + 68 * 10 + 20, 1), Put8(kKinds + 68 * 10 + 21, 2);
    // Candidates 0x1F0 + i with types (i % 4, 3): those with type 1 or 2 are left out. The kinds
    // run over a byte's sign and past it, so the halfword shows whole.
    constexpr u32 kCand = 0x1F0;
    for (u32 i = 0; i < 21; i++) {
        Put16(kCandidates + 2 * i, kCand + i);
        Put8(kKinds + 68 * (kCand + i) + 20, i % 4);
        Put8(kKinds + 68 * (kCand + i) + 21, 3);
    }
    // The portrait's origin from its table pair, offset by place row 4's signed halfwords.
    Plant32(kPortraitPair, 3);
    Plant32(kPortraitPair + 4, 0xFFFFFFFC);
    Put16(kPlaces + 6 * 4, 0xFFFF);
    Put16(kPlaces + 6 * 4 + 2, 2);
    SetStep(44);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        // The still-frame count is set while the menu is built and cleared after: both are word stores.
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
    }
    EXPECT_EQ(Step(), 45u);
    const u32 count = Peek32(b + 0x370);
    EXPECT_EQ(count, 11u) << "types 0 and 3 only";
    std::vector<u32> kinds;
    for (u32 k = 0; k < count; k++) kinds.push_back(Peek16(b + kStCandidateKinds + 2 * k));
    // The real draw from the fixture's random state starts at place 16; the table's order from there,
    // wrapping once, without the kinds of type 1 or 2.
    std::vector<u32> want;
    for (u32 i : {16, 19, 20, 0, 3, 4, 7, 8, 11, 12, 15}) want.push_back(kCand + i);
    EXPECT_EQ(kinds, want);
    const auto menus = MadeBy(MenuCCreate_routine.address);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(
        (std::vector<u32>{menus[0].r0, menus[0].r1, menus[0].r2, menus[0].r3, menus[0].stack[0], menus[0].stack[1]}),
        (std::vector<u32>{0x02260060, 0x77, 0, Ov13CandidateText_routine.address, 11, 6}));
    EXPECT_EQ(Peek8(b + kStMenu), menus[0].id);
    EXPECT_EQ(Peek32(kStatics + 8), 0u);
    const auto portraits = MadeBy(WinKindGCreate_routine.address);
    ASSERT_EQ(portraits.size(), 1u) << "the portrait window opened";
    EXPECT_EQ((std::vector<u32>{portraits[0].r0, portraits[0].r1, portraits[0].r2}), (std::vector<u32>{0, 3, 1}));
    EXPECT_EQ(Peek8(b + kStPortrait), portraits[0].id);
    ExpectCallsTo(WinKindGUpdate_routine.address, {{portraits[0].id, b + 0x3B4}});
    EXPECT_EQ(Peek16(b + 0x3B4), kinds[0]) << "the first candidate's portrait";
    EXPECT_EQ(Peek32(b + 0x3B4 + 4), 2u) << "x: 3 and -1";
    EXPECT_EQ(Peek32(b + 0x3B4 + 8), 0xFFFFFFFEu) << "y: -4 and 2";

    // State 45: 33 still frames on one candidate show its portrait once more.
    Plant32(kStatics + 8, 31);
    menuCIndex = {0, 0, 0, 2, 2};
    const size_t from = fentest::callLog.calls.size();
    Run();
    EXPECT_EQ(Peek32(kStatics + 8), 32u);
    Run();
    EXPECT_EQ(Peek32(kStatics + 8), 255u);
    EXPECT_EQ(Peek8(b + 0x3B4 + 2), 1u) << "byte value 1";
    Run();
    EXPECT_EQ(Peek32(kStatics + 8), 256u) << "counts on past 32";
    Run(); // the highlight moves to 2
    EXPECT_EQ(Peek32(kStatics + 4), 2u);
    EXPECT_EQ(Peek32(kStatics + 8), 0u);
    EXPECT_EQ(Peek16(b + 0x3B4), kinds[2]);
    EXPECT_EQ(Step(), 45u);
    // The choice: item 1.
    menuCPending = 0;
    menuCItem = 1;
    menuCIndex = {2};
    Run();
    EXPECT_EQ(Step(), 46u);
    EXPECT_EQ(Peek16(b + 0x424), kinds[1]);
    EXPECT_EQ(Peek8(b + kStMenu), kNoWindow);
    // Every menu query of the five frames asks the companion menu: once a frame, twice when the
    // highlight moved; its result each frame, then the item and the close.
    const std::vector<u32> menu{menus[0].id};
    ExpectCallsTo(MenuCSelectedIndex_routine, std::vector<std::vector<u32>>(6, menu), from);
    ExpectCallsTo(MenuCResult_routine, std::vector<std::vector<u32>>(5, menu), from);
    ExpectCallsTo(MenuCSelectedItem_routine, {menu}, from);
    ExpectCallsTo(MenuCClose_routine, {menu}, from);

    // State 47 names the highlighted candidate's kind, a signed halfword, as its text's word 0.
    Plant32(kStatics + 4, 2);
    Put16(b + kStCandidateKinds + 4, 0xFF85);
    u32 kindWord = 0;
    Fake(TextBoxPrintId_routine.address, [&](u32* r) { kindWord = RecompRead32(r[3]); });
    SetStep(47);
    Run();
    EXPECT_EQ(kindWord, 0xFFFFFF85u);
    EXPECT_EQ(Step(), 59u);
}

TEST_F(Ov13MainStepTest, TheNameGoesIntoTheOutcomeRecord) {
    const u32 box = 3;
    windows.push_back({box, TextBoxCreate_routine.address});
    nextWindowId = 4;
    Put8(b + kStTextBox1, box);
    Put16(b + 0x424, 25);
    Put16(b + kStSceneChoice, 9);
    Put8(b + kStLastAnswer, 1);
    Put16(kResultKinds + 2 * 1, 333); // category 0 wins
    ov29services::texts[0x221F + 25] = "Pal~41";
    SetStep(48);
    Run();
    EXPECT_EQ(String(b + 0x3E4), "PalA");
    EXPECT_EQ(String(b + 0x404), "PalA");
    // (mode 3, the edited name, 0, the default name)
    const std::vector<u32> dialog{3, b + 0x3E4, 0, b + 0x404};
    ExpectCallsTo(DlgA488Open_routine, {dialog});
    Run();
    EXPECT_EQ(Step(), 49u) << "the dialog runs";
    nameState = 3;
    PlantString(0x02256000, "Wanderer of the night");
    Run();
    EXPECT_EQ(Step(), 50u);
    EXPECT_EQ(String(b + 0x3C4).substr(0, 15), "Wanderer of the") << "a copy bounded by 16";
    EXPECT_EQ(String(b + 0x3E4), "Wanderer of the night");
    Run();
    EXPECT_EQ(Step(), 51u);
    EXPECT_EQ(CallsTo(TextEntryOpen_routine.address).at(0).r0, b + 0x3C4);
    Run();
    EXPECT_EQ(Step(), 51u) << "still editing";
    entryResult = 0;
    Run();
    EXPECT_EQ(Step(), 52u);
    // The store hands on the stack copy of the outcome record, its four
    // fields set and the others as the load gave them.
    std::vector<u8> stored;
    MainThrough(DefaultRecordCopyB_routine.address, &DefaultRecordCopyB, [&](u32* r) { stored = Bytes(r[0], 60); });
    Run();
    EXPECT_EQ(Step(), 52u) << "the entry closing";
    EXPECT_TRUE(stored.empty());
    entryClosed = 1;
    PlantString(b + 0x3E4, "Ren");
    Run();
    EXPECT_EQ(Step(), 54u);
    ASSERT_EQ(stored.size(), 60u);
    auto half = [&](u32 at) { return stored[at] | stored[at + 1] << 8; };
    EXPECT_EQ(half(0), 333u);
    EXPECT_EQ(half(2), 25u);
    EXPECT_EQ(half(44) | half(46) << 16, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&stored[24])), "Ren");
    EXPECT_EQ(stored[28], 0x5Au) << "the other bytes keep the loaded values";
    EXPECT_EQ(stored[48], 0x5Au);
    // Edit again: back to the dialog with the current and default names.
    SetStep(53);
    Run();
    EXPECT_EQ(Step(), 49u);
    ExpectCallsTo(DlgA488Open_routine, {dialog, dialog});
    // The companion kind is a signed halfword: -1 names text 0x221F - 1.
    Put16(b + 0x424, 0xFFFF);
    ov29services::texts[0x221F - 1] = "Minus";
    SetStep(48);
    Run();
    EXPECT_EQ(String(b + 0x404), "Minus");
}

TEST_F(Ov13MainStepTest, TheEndAndTheStatesPastTheTable) {
    const u32 box = 3;
    windows.push_back({box, TextBoxCreate_routine.address});
    nextWindowId = 4;
    Put8(b + kStTextBox1, box);
    SetStep(57);
    Run();
    EXPECT_EQ(Phase(), 19u);
    EXPECT_EQ(Step(), 57u);
    EXPECT_EQ(CallsTo(kTaskTarget).size(), 1u);
    // 64 starts overlay 11's kind picker, 65 waits for its end.
    SetStep(64);
    Run();
    EXPECT_EQ(CallsTo(TaskKindPickerOpen_routine.address).at(0).r0, 1u);
    EXPECT_EQ(Step(), 65u);
    Run();
    EXPECT_EQ(Step(), 57u);
    EXPECT_EQ(Phase(), 2u);
    EXPECT_EQ(Peek8(b + kStTextBox1), kNoWindow);
    // 35 and any state above 65 do nothing, one whose low byte or halfword is a real state included.
    for (u32 s : {35u, 66u, 72u, 0x100u, 0x10001u, 0xFFFFFFFFu}) {
        ForgetCalls();
        SetStep(s);
        Put8(b + kStPhase, 13);
        fentest::MemoryWatch watch = WatchMemory();
        Run();
        ExpectFrame(watch, {});
        EXPECT_TRUE(CallOrder().empty());
    }
}

} // namespace
} // namespace main_step_test
