// The question screen's main state machine, once per frame: the ten
// questions and their scoring, the hold sequence, the winning category's
// kind, the companion chosen among kinds that share no type with it, its
// name, and the outcome written into the main program's 60-byte record.
#include "game/declarations/hooks.h"
#include "game/overlays/ov13/layout.h"

using namespace ov13;

namespace {
constexpr u32 kAnyStarter = 1u << 0; // the enhancement rewrites this routine

// Frame: ten saved registers, then these locals.
constexpr u32 kFrame = 376;
constexpr u32 kLocKeys = 8, kLocPosition = 12, kLocSceneB = 20, kLocUsedGroups = 36, kLocOutcome = 52,
              kLocKindName = 112, kLocTouch = 176, kLocSceneA = 212, kLocParams = 296;

// Literal-pool words (values and tables of the overlay's data).
constexpr u32 kBox1TemplateA = 0x0238B4FC, kBox1TemplateB = 0x0238B500, kScoreTemplate = 0x0238B504,
              kScoreValue = 0x0238B508, kAnswerRanges = 0x0238B50C, kQuestionTexts = 0x0238B510,
              kAnswerItems = 0x0238B514, kAnswerTexts = 0x0238B518, kMenuTemplate = 0x0238B51C,
              kAnswerOptions = 0x0238B520, kBonusTable = 0x0238B524, kAnswerPoints = 0x0238B528,
              kResultTexts = 0x0238B52C, kResultKinds = 0x0238B530, kHoldSound = 0x0238B534, kText34 = 0x0238B538,
              kScreenFlags = 0x0238B53C, kBox2Template = 0x0238B540, kText9 = 0x0238B544, kText12 = 0x0238B548,
              kText17 = 0x0238B54C, kText27 = 0x0238B550, kText62 = 0x0238B554, kText40 = 0x0238BD7C,
              kText42 = 0x0238BD80, kText54 = 0x0238BD84, kConfirmOptions = 0x0238BD88, kConfirmItems = 0x0238BD8C,
              kTypeMasks = 0x0238BD90, kCandidates = 0x0238BD94, kCompanionTemplate = 0x0238BD98,
              kCompanionOptions = 0x0238BD9C, kCompanionRowText = 0x0238BDA0, kPortraitTable = 0x0238BDA4;

// Ov13State fields only this routine uses.
constexpr u32 kStCandidateCount = 0x370, kStPortraitDesc = 0x3B4, kStAcceptedName = 0x3C4, kStEditedName = 0x3E4,
              kStDefaultName = 0x404, kStCompanion = 0x424, kStQuestionTextBuf = 0x6C, kStAnswerTextBufs = 0x26C;
constexpr u32 kAnswerTextBytes = 64, kItemBytes = 8;
// Ov13Statics, beside the state-pointer word.
constexpr u32 kSxHighlighted = 4, kSxStillFrames = 8, kSxAnswerWords = 24;

// The outcome record's fields.
constexpr u32 kOutKind = 0, kOutCompanion = 2, kOutName = 24, kOutSceneChoice = 44;

constexpr u32 kQuestionFirst = 65, kQuestionLast = 64, kQuestions = 10, kDrawnQuestions = 8;
constexpr u32 kGroups = 16, kVariants = 4, kCandidateSlots = 21, kBonusEnd = 16, kBonusPoints = 4, kDrawRange = 20;
constexpr u32 kPickFirst = 75, kPickRange = 100, kHoldFrames = 60, kCloseFrames = 4;
constexpr u32 kStillFramesBuilt = 31, kStillFramesShown = 32, kStillFramesDone = 255;
constexpr u32 kVariableFirstAnswer = 111, kScoreQuery = 11, kNameEntryMode = 3, kNameDone = 3;
constexpr u32 kPortraitEntry = 4, kPortraitTypeKinds = 2, kHoldSoundArg = 256, kCloseSound = 180;
constexpr u32 kText1 = 0x6C8, kText21 = 0x6B0, kText31Base = 0x6B2, kText47 = 0x6C4;
constexpr u32 kFlags4 = 4, kFlags8 = 8, kFlags24 = 24, kFlags536 = 0x218;
constexpr u32 kTouchFlag = 1;
constexpr u32 kLastStep = 65, kIdleStep = 35;

// Phases the state machine hands to the process update.
constexpr u32 kPhasePost1 = 1, kPhasePost25 = 2, kPhasePost24 = 3, kPhasePost2 = 4, kPhaseHold = 5,
              kPhaseSceneChoice = 7, kPhasePost28 = 14, kPhasePost29 = 15, kPhasePost30 = 16, kPhasePost31 = 17,
              kPhasePost32 = 18;

inline u32 Statics(u32* r) { return fen::Ld32(r, kStatePointerPool); }
inline u32 State(u32* r) { return fen::Ld32(r, Statics(r)); }
inline u32 Step(u32* r) { return fen::Ld32(r, r[4] + kStStep); }
inline void GoTo(u32* r, u32 step) { fen::St32(r, r[4] + kStStep, step); }
inline void Advance(u32* r) { GoTo(r, Step(r) + 1); }
inline void Phase(u32* r, u32 phase) { fen::St8(r, r[4] + kStPhase, phase); }
inline u32 Box1(u32* r) { return fen::LdS8(r, r[4] + kStTextBox1); }
inline u32 Box2(u32* r) { return fen::LdS8(r, r[4] + kStTextBox2); }
inline u32 Menu(u32* r) { return fen::LdS8(r, r[4] + kStMenu); }
inline bool Touched(u32* r) { return (fen::Ld16(r, r[fen::SP] + kLocTouch) & kTouchFlag) != 0; }
inline u32 Half(u32* r, u32 tablePool, u32 i) { return fen::Ld16(r, fen::Ld32(r, tablePool) + 2 * i); }

// TextBoxPrintC (box), then TextBoxPrintId (box, flags, text, 0).
template <u32 C, u32 P>
fen::Flow Print(fen::Frame& f, u32* r, u32 box, u32 flags, u32 text) {
    FEN_CYCLES(4);
    r[5] = box, r[6] = flags, r[7] = text;
    r[0] = r[5];
    FEN_CALL_NTH(TextBoxStepC, C);
    r[0] = r[5], r[1] = r[6], r[2] = r[7], r[3] = 0;
    FEN_CALL_NTH(TextBoxPrintId, P);
    return fen::Flow::Next;
}

// Waits for box 1: advances once it is idle.
template <u32 B>
fen::Flow WaitBox1(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = Box1(r);
    FEN_CALL_NTH(TextBoxBusy, B);
    FEN_CYCLES(2);
    if (r[0] == 0) Advance(r);
    return fen::Flow::Next;
}

// Waits for box 2, then clears it and advances.
template <u32 B, u32 C>
fen::Flow WaitBox2(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = Box2(r);
    FEN_CALL_NTH(TextBoxBusy, B);
    FEN_CYCLES(2);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = Box2(r);
    FEN_CALL_NTH(TextBoxStepC, C);
    Advance(r);
    return fen::Flow::Next;
}

// Waits for box 1, then resumes at `step`.
template <u32 W>
fen::Flow WaitThen(fen::Frame& f, u32* r, u32 step) {
    FEN_CYCLES(2);
    r[0] = step;
    FEN_CALL_NTH(Ov13WaitThen, W);
    return fen::Flow::Next;
}

// Shows candidate k's portrait with byte value e in the portrait window; N
// counts the portrait's call sites, the result's own (state 37) being the first.
template <u32 N>
fen::Flow Portrait(fen::Frame& f, u32* r, u32 k, u32 e) {
    FEN_CYCLES(6);
    r[5] = e;
    r[0] = r[4] + kStPortraitDesc;
    r[1] = fen::LdS16(r, r[4] + kStCandidateKinds + 2 * k);
    FEN_CALL_NTH(Rec16InitId, N);
    r[0] = r[4] + kStPortraitDesc, r[1] = r[5];
    FEN_CALL_NTH(Rec16SetByte2, N);
    r[0] = r[4] + kStPortraitDesc, r[1] = kPortraitEntry;
    FEN_CALL_NTH(Rec16SetEntry, N);
    r[0] = r[4] + kStPortraitDesc, r[1] = fen::Ld32(r, kPortraitTable);
    FEN_CALL_NTH(Rec16SetFromTable, N - 1); // the result's portrait (state 37) has no table step
    r[0] = fen::LdS8(r, r[4] + kStPortrait), r[1] = r[4] + kStPortraitDesc;
    FEN_CALL_NTH(WinKindGUpdate, N);
    return fen::Flow::Next;
}

// The type bits of kind r0: the mask table's words for its two types.
template <u32 N>
fen::Flow TypeMask(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[5] = r[0];
    r[1] = 0;
    FEN_CALL_NTH(KindDefByte20At, N);
    FEN_CYCLES(3);
    r[6] = fen::Ld32(r, fen::Ld32(r, kTypeMasks) + 4 * r[0]);
    r[0] = r[5], r[1] = 1;
    FEN_CALL_NTH(KindDefByte20At, N + 1);
    FEN_CYCLES(3);
    r[0] = r[6] | fen::Ld32(r, fen::Ld32(r, kTypeMasks) + 4 * r[0]);
    return fen::Flow::Next;
}

// State 2: clears the points and draws eight questions of distinct groups
// between the first and the last.
fen::Flow DrawQuestions(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    for (u32 k = 0; k < kGroups; k++) fen::St8(r, r[4] + kStPoints + k, 0);
    for (u32 k = 0; k < kGroups; k++) fen::St8(r, r[fen::SP] + kLocUsedGroups + k, 0);
    for (r[8] = 0; r[8] < kDrawnQuestions; r[8]++) {
        do {
            FEN_CYCLES(4);
            r[0] = kGroups;
            FEN_CALL_NTH(Rand16Below, 2);
            r[9] = r[0];
        } while (fen::Ld8(r, r[fen::SP] + kLocUsedGroups + r[9]) != 0);
        FEN_CYCLES(5);
        fen::St8(r, r[fen::SP] + kLocUsedGroups + r[9], 1);
        r[0] = kVariants;
        FEN_CALL_NTH(Rand16Below, 3);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kStQuestionList + 1 + r[8], r[9] * kVariants + r[0]);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kStQuestionList, kQuestionFirst);
    fen::St8(r, r[4] + kStQuestionList + kQuestions - 1, kQuestionLast);
    return fen::Flow::Next;
}

// State 3: the texts of question +0x24 and its answers, and the answer menu's item list.
fen::Flow SetUpQuestion(fen::Frame& f, u32* r) {
    FEN_CYCLES(10);
    r[9] = fen::Ld8(r, r[4] + kStQuestionList + fen::Ld32(r, r[4] + kStQuestion));
    r[10] = Half(r, kAnswerRanges, r[9]);
    r[11] = Half(r, kQuestionTexts, r[9]);
    for (u32 w = 2; w < 5; w++) fen::St32(r, r[4] + kStAnswerTexts + 4 * w, 0);
    r[0] = r[4] + kStQuestionTextBuf, r[1] = r[11];
    FEN_CALL_NTH(TextCopyByIdVeneer, 1);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kStQuestionTextId, r[11]);
    fen::St32(r, r[4] + kStQuestionText, r[4] + kStQuestionTextBuf);
    r[9] = r[10] & 0xFF;
    r[10] = fen::Lsr(r[10], 8) & 0xFF;
    for (r[8] = 0; r[8] < r[9]; r[8]++) {
        FEN_CYCLES(10);
        r[11] = Half(r, kAnswerTexts, r[10] + r[8]);
        r[0] = r[4] + kStAnswerTextBufs + kAnswerTextBytes * r[8], r[1] = r[11];
        FEN_CALL_NTH(TextCopyByIdVeneer, 2);
        FEN_CYCLES(6);
        fen::St16(r, fen::Ld32(r, kAnswerItems) + kItemBytes * r[8], r[11]);
        fen::St32(r, r[4] + kStAnswerTexts + 4 * r[8], r[4] + kStAnswerTextBufs + kAnswerTextBytes * r[8]);
    }
    FEN_CYCLES(3);
    fen::St16(r, fen::Ld32(r, kAnswerItems) + kItemBytes * r[9], 0);
    return fen::Flow::Next;
}

// State 6: answer value r0 of question +0x24 scored.
fen::Flow Score(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    r[9] = r[0];
    r[8] = fen::Ld32(r, r[4] + kStQuestion);
    if (r[8] == 0) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kStFirstAnswer, r[9]);
        r[0] = 0, r[1] = kVariableFirstAnswer, r[2] = r[9] == 0 ? 1 : 0;
        FEN_CALL(GameVarSet);
        return fen::Flow::Next;
    }
    if (r[8] < kQuestions - 1) {
        FEN_CYCLES(8);
        r[10] = fen::Ld8(r, r[4] + kStQuestionList + r[8]);
        r[10] = (fen::Lsr(Half(r, kAnswerRanges, r[10]), 8) & 0xFF) + r[9];
        r[11] = fen::Ld32(r, kAnswerPoints) + kGroups * r[10];
        for (u32 k = 0; k < kGroups; k++) {
            FEN_CYCLES(4);
            fen::St8(r, r[4] + kStPoints + k, fen::Ld8(r, r[4] + kStPoints + k) + fen::Ld8(r, r[11] + k));
        }
        return fen::Flow::Next;
    }
    if (r[8] != kQuestions - 1) return fen::Flow::Next;
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kStLastAnswer, r[9]);
    if (fen::Ld8(r, r[4] + kStFirstAnswer) == 0) {
        for (u32 j = 0; j < 4; j++) {
            FEN_CYCLES(5);
            r[10] = fen::Ld8(r, fen::Ld32(r, kBonusTable) + 4 * r[9] + j);
            if (r[10] == kBonusEnd) break;
            fen::St8(r, r[4] + kStPoints + r[10], fen::Ld8(r, r[4] + kStPoints + r[10]) + kBonusPoints);
        }
    }
    FEN_CYCLES(4);
    r[10] = 0; // the most points
    for (u32 k = 0; k < kGroups; k++) {
        FEN_CYCLES(4);
        fen::St8(r, r[4] + kStDraws + k, 0);
        if (static_cast<s32>(fen::Ld8(r, r[4] + kStPoints + k)) > static_cast<s32>(r[10]))
            r[10] = fen::Ld8(r, r[4] + kStPoints + k);
    }
    for (r[8] = 0; r[8] < kGroups; r[8]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kStPoints + r[8]) != r[10]) continue;
        r[0] = kDrawRange;
        FEN_CALL_NTH(Rand16Below, 4);
        fen::St8(r, r[4] + kStDraws + r[8], r[0]);
    }
    return fen::Flow::Next;
}

// State 44: the companion candidates (kinds sharing no type with the result
// kind, from a random place of the candidate table), their menu and the
// first one's portrait.
fen::Flow CompanionMenu(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::St32(r, Statics(r) + kSxStillFrames, kStillFramesBuilt);
    FEN_CALL_NTH(Ov13BestCategory, 4);
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, fen::Ld32(r, kResultKinds) + 2 * (2 * r[0] + fen::Ld8(r, r[4] + kStLastAnswer)));
    r[7] = r[0];
    FEN_CALL(ForwardKindA);
    FEN_CYCLES(2);
    if (r[0] == kPortraitTypeKinds) {
        r[0] = r[7];
        FEN_CALL(KindBaseForm);
        r[7] = r[0];
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kStCandidateCount, 0);
    r[0] = r[7];
    FEN_DO(TypeMask<1>(f, r));
    r[7] = r[0];
    r[0] = kCandidateSlots;
    FEN_CALL_NTH(Rand16Below, 5);
    r[9] = r[0];
    for (r[8] = 0; r[8] < kCandidateSlots; r[8]++) {
        FEN_CYCLES(4);
        r[0] = r[9] + r[8], r[1] = kCandidateSlots;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(3);
        r[10] = fen::LdS16(r, fen::Ld32(r, kCandidates) + 2 * r[1]);
        r[0] = r[10];
        FEN_DO(TypeMask<3>(f, r));
        FEN_CYCLES(4);
        if ((r[0] & r[7]) != 0) continue;
        r[11] = fen::Ld32(r, r[4] + kStCandidateCount);
        fen::St16(r, r[4] + kStCandidateKinds + 2 * r[11], r[10]);
        fen::St32(r, r[4] + kStCandidateCount, r[11] + 1);
    }
    FEN_CYCLES(8);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, fen::Ld32(r, r[4] + kStCandidateCount));
    fen::OutArg(r, 1, 6);
    r[0] = fen::Ld32(r, kCompanionTemplate);
    r[1] = fen::Ld32(r, kCompanionOptions);
    r[2] = 0;
    r[3] = fen::Ld32(r, kCompanionRowText);
    FEN_CALL(MenuCCreate);
    FEN_CYCLES(5);
    r[fen::SP] += 8;
    fen::St8(r, r[4] + kStMenu, r[0]);
    Advance(r);
    fen::St32(r, Statics(r) + kSxHighlighted, 0);
    fen::St32(r, Statics(r) + kSxStillFrames, 0);
    if (fen::LdS8(r, r[4] + kStPortrait) == fen::Sext8(kNoWindow)) {
        r[0] = 0, r[1] = 3, r[2] = 1;
        FEN_CALL_NTH(WinKindGCreate, 2);
        fen::St8(r, r[4] + kStPortrait, r[0]);
    }
    return Portrait<2>(f, r, fen::Ld32(r, Statics(r) + kSxHighlighted), 0);
}

// State 45: the highlighted candidate's portrait, and the choice.
fen::Flow CompanionChoice(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = Menu(r);
    FEN_CALL_NTH(MenuCSelectedIndex, 1);
    FEN_CYCLES(4);
    r[8] = Statics(r);
    if (r[0] == fen::Ld32(r, r[8] + kSxHighlighted)) {
        if (fen::Ld32(r, r[8] + kSxStillFrames) != kStillFramesShown) {
            fen::St32(r, r[8] + kSxStillFrames, fen::Ld32(r, r[8] + kSxStillFrames) + 1);
        } else {
            fen::St32(r, r[8] + kSxStillFrames, kStillFramesDone);
            FEN_DO(Portrait<3>(f, r, fen::Ld32(r, r[8] + kSxHighlighted), 1));
        }
    } else {
        fen::St32(r, r[8] + kSxStillFrames, 0);
        r[0] = Menu(r);
        FEN_CALL_NTH(MenuCSelectedIndex, 2);
        FEN_CYCLES(3);
        fen::St32(r, Statics(r) + kSxHighlighted, r[0]);
        FEN_DO(Portrait<4>(f, r, r[0], 0));
    }
    FEN_CYCLES(2);
    r[0] = Menu(r);
    FEN_CALL(MenuCResult);
    if (r[0] != 0) return fen::Flow::Next;
    r[0] = Menu(r);
    FEN_CALL(MenuCSelectedItem);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kStCompanion, fen::LdS16(r, r[4] + kStCandidateKinds + 2 * r[0]));
    r[0] = Box1(r);
    FEN_CALL_NTH(TextBoxStepC, 21);
    r[0] = Box1(r);
    FEN_CALL_NTH(WindowClearContent, 2);
    r[0] = Box1(r);
    FEN_CALL_NTH(TextBoxStepA, 8);
    FEN_DO(Portrait<5>(f, r, fen::Ld32(r, Statics(r) + kSxHighlighted), 1));
    r[0] = Menu(r);
    FEN_CALL(MenuCClose);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kStMenu, kNoWindow);
    Advance(r);
    return fen::Flow::Next;
}

// States 0 to 35 and 61 to 63: the questions and the hold sequence.
fen::Flow QuestionSteps(fen::Frame& f, u32* r, u32 step) {
    switch (step) {
    case 0:
        FEN_CYCLES(3);
        r[0] = kPickRange;
        FEN_CALL_NTH(Rand16Below, 1);
        FEN_CYCLES(2);
        if (static_cast<s32>(r[0]) < static_cast<s32>(kPickFirst)) {
            r[0] = r[fen::SP] + kLocSceneA;
            FEN_CALL(PoolWordVeneer);
            r[0] = fen::Ld8(r, r[fen::SP] + kLocSceneA + 1);
        } else {
            r[0] = r[fen::SP] + kLocSceneB;
            FEN_CALL(ForwardLit4a1a0);
            r[0] = fen::Ld8(r, r[fen::SP] + kLocSceneB + 5) & 0xF;
        }
        FEN_CYCLES(6);
        fen::St16(r, r[4] + kStSceneChoice, r[0]);
        Phase(r, kPhasePost28);
        fen::St32(r, r[4] + kStQuestion, 0);
        fen::St8(r, r[4] + kStFirstAnswer, 0);
        fen::St8(r, r[4] + kStLastAnswer, 0);
        Advance(r);
        return fen::Flow::Next;
    case 1:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, kBox1TemplateA);
        FEN_CALL_NTH(TextBoxCreate, 1);
        fen::St8(r, r[4] + kStTextBox1, r[0]);
        r[0] = Box1(r), r[1] = 2, r[2] = 10;
        FEN_CALL_NTH(WindowMoveTo, 1);
        r[0] = Box1(r), r[1] = kFlags8, r[2] = kText1, r[3] = 0;
        FEN_CALL_NTH(TextBoxPrintId, 1);
        return WaitThen<1>(f, r, 2);
    case 2:
        FEN_CYCLES(3);
        Phase(r, kPhasePost30);
        r[0] = Box1(r);
        FEN_CALL_NTH(WindowEraseCells, 1);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxClose, 1);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kStTextBox1, kNoWindow);
        r[0] = fen::Ld32(r, kBox1TemplateB);
        FEN_CALL_NTH(TextBoxCreate, 2);
        fen::St8(r, r[4] + kStTextBox1, r[0]);
        Advance(r);
        FEN_DO(DrawQuestions(f, r));
        r[0] = kScoreQuery;
        FEN_CALL(ReturnZero);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, kScoreTemplate), r[1] = fen::Ld32(r, kScoreValue);
            FEN_CALL(WinKindHOpen);
            fen::St8(r, r[4] + kStScoreWindow, r[0]);
        }
        return fen::Flow::Next;
    case 3:
        FEN_CYCLES(3);
        r[0] = Box1(r), r[1] = 2, r[2] = 17;
        FEN_CALL_NTH(WindowMoveTo, 2);
        FEN_DO(SetUpQuestion(f, r));
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepC, 1);
        r[0] = Box1(r), r[1] = kFlags4, r[2] = fen::Ld16(r, r[4] + kStQuestionTextId), r[3] = 0;
        FEN_CALL_NTH(TextBoxPrintId, 2);
        Advance(r);
        return fen::Flow::Next;
    case 4: return WaitBox1<1>(f, r);
    case 5:
        FEN_CYCLES(8);
        fen::St32(r, Statics(r) + kSxAnswerWords, r[4] + kStAnswerTexts);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 10);
        r[0] = fen::Ld32(r, kMenuTemplate), r[1] = fen::Ld32(r, kAnswerOptions), r[2] = 0;
        r[3] = fen::Ld32(r, kAnswerItems);
        FEN_CALL_NTH(MenuBCreate, 1);
        FEN_CYCLES(3);
        r[fen::SP] += 8;
        fen::St8(r, r[4] + kStMenu, r[0]);
        Advance(r);
        return fen::Flow::Next;
    case 6:
        FEN_CYCLES(3);
        r[0] = Menu(r);
        FEN_CALL_NTH(MenuBIsOpen, 1);
        if (r[0] != 0) return fen::Flow::Next;
        r[0] = Menu(r);
        FEN_CALL_NTH(MenuBSelectedItem, 1);
        FEN_DO(Score(f, r));
        FEN_CYCLES(3);
        if (fen::LdS8(r, r[4] + kStScoreWindow) != fen::Sext8(kNoWindow)) {
            r[0] = fen::LdS8(r, r[4] + kStScoreWindow);
            FEN_CALL(Ov13ScoresDraw);
        }
        Advance(r);
        return fen::Flow::Next;
    case 7:
        FEN_CYCLES(3);
        r[0] = Box1(r);
        FEN_CALL_NTH(WindowClearContent, 1);
        r[0] = Menu(r);
        FEN_CALL_NTH(MenuBClose, 1);
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kStMenu, kNoWindow);
        fen::St32(r, r[4] + kStQuestion, fen::Ld32(r, r[4] + kStQuestion) + 1);
        if (fen::Ld32(r, r[4] + kStQuestion) != kQuestions) {
            GoTo(r, 3);
            return fen::Flow::Next;
        }
        Advance(r);
        fen::St32(r, r[4] + kStResumeStep, kCloseFrames);
        if (fen::LdS8(r, r[4] + kStScoreWindow) != fen::Sext8(kNoWindow)) {
            r[0] = fen::LdS8(r, r[4] + kStScoreWindow);
            FEN_CALL(WinKindHClose);
            fen::St8(r, r[4] + kStScoreWindow, kNoWindow);
        }
        return fen::Flow::Next;
    case 8:
        FEN_CYCLES(3);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepC, 2);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepA, 1);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kStResumeStep);
        fen::St32(r, r[4] + kStResumeStep, r[0] - 1);
        if (r[0] == 0) Advance(r);
        return fen::Flow::Next;
    case 9:
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, fen::Ld32(r, kScreenFlags) + fen::Ld8(r, r[4] + kStLastAnswer));
        FEN_CALL(WindowScreenFlagSetBoth);
        r[0] = fen::Ld32(r, kBox2Template);
        FEN_CALL_NTH(TextBoxCreate, 3);
        fen::St8(r, r[4] + kStTextBox2, r[0]);
        FEN_DO((Print<3, 3>(f, r, Box2(r), kFlags8, fen::Ld32(r, kText9))));
        Phase(r, kPhasePost31);
        Advance(r);
        return fen::Flow::Next;
    case 10: return WaitBox2<2, 4>(f, r);
    case 11:
        Phase(r, kPhasePost32);
        Advance(r);
        return fen::Flow::Next;
    case 12:
        FEN_DO((Print<5, 4>(f, r, Box2(r), kFlags8, fen::Ld32(r, kText12))));
        Advance(r);
        return fen::Flow::Next;
    case 13: return WaitBox2<3, 6>(f, r);
    case 14:
    case 16:
    case 19:
    case 23: Advance(r); return fen::Flow::Next;
    case 15:
        FEN_CYCLES(4);
        r[0] = 0, r[1] = r[fen::SP] + kLocKeys;
        FEN_CALL(MaskRecordStep);
        fen::St32(r, r[4] + kStHoldTimer, kHoldFrames);
        r[0] = 0, r[1] = r[fen::SP] + kLocPosition;
        FEN_CALL_OVERLAY(Ov11Record84Pos);
        FEN_CYCLES(2);
        if (!Touched(r)) return fen::Flow::Next;
        Phase(r, kPhaseHold);
        Advance(r);
        r[0] = fen::Ld32(r, kHoldSound), r[1] = kHoldSoundArg;
        FEN_CALL(SndVeneer17c74);
        return fen::Flow::Next;
    case 17:
        FEN_DO((Print<7, 5>(f, r, Box2(r), kFlags8, fen::Ld32(r, kText17))));
        Advance(r);
        return fen::Flow::Next;
    case 18:
        FEN_CYCLES(2);
        if (!Touched(r)) {
            GoTo(r, 61);
            return fen::Flow::Next;
        }
        return WaitBox2<4, 8>(f, r);
    case 20:
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kHoldSound);
        FEN_CALL_NTH(SndVeneer17cb4, 1);
        Phase(r, kPhasePost24);
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepA, 2);
        Advance(r);
        return fen::Flow::Next;
    case 21:
        FEN_DO((Print<9, 6>(f, r, Box2(r), kFlags8, kText21)));
        Advance(r);
        return fen::Flow::Next;
    case 22: return WaitBox2<5, 10>(f, r);
    case 24:
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + kStHoldTimer) != 0)
            fen::St32(r, r[4] + kStHoldTimer, fen::Ld32(r, r[4] + kStHoldTimer) - 1);
        if (!Touched(r)) Advance(r);
        return fen::Flow::Next;
    case 25:
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[4] + kStHoldTimer) != 0) {
            fen::St32(r, r[4] + kStHoldTimer, fen::Ld32(r, r[4] + kStHoldTimer) - 1);
            return fen::Flow::Next;
        }
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepA, 3);
        Advance(r);
        return fen::Flow::Next;
    case 26:
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepA, 4);
        Advance(r);
        return fen::Flow::Next;
    case 27:
        FEN_DO((Print<11, 7>(f, r, Box2(r), kFlags24, fen::Ld32(r, kText27))));
        Advance(r);
        return fen::Flow::Next;
    case 28: return WaitBox2<6, 12>(f, r);
    case 29:
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepA, 5);
        Advance(r);
        return fen::Flow::Next;
    case 30:
        Phase(r, kPhaseSceneChoice);
        Advance(r);
        return fen::Flow::Next;
    case 31:
        FEN_DO((Print<13, 8>(f, r, Box2(r), kFlags8, (kText31Base + fen::Ld16(r, r[4] + kStSceneChoice)) & 0xFFFF)));
        Advance(r);
        return fen::Flow::Next;
    case 32: return WaitBox2<7, 14>(f, r);
    case 33:
        Phase(r, kPhasePost2);
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepA, 6);
        Advance(r);
        return fen::Flow::Next;
    case 34:
        FEN_CYCLES(2);
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxClose, 2);
        FEN_DO((Print<15, 9>(f, r, Box1(r), kFlags8, fen::Ld32(r, kText34))));
        return WaitThen<2>(f, r, 36);
    case 61:
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, kHoldSound);
        FEN_CALL_NTH(SndVeneer17cb4, 2);
        Phase(r, kPhasePost25);
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepA, 11);
        Advance(r);
        return fen::Flow::Next;
    case 62:
        FEN_CYCLES(3);
        r[0] = Box2(r), r[1] = kFlags536, r[2] = fen::Ld32(r, kText62), r[3] = 0;
        FEN_CALL_NTH(TextBoxPrintId, 16);
        Advance(r);
        return fen::Flow::Next;
    case 63:
        FEN_CYCLES(3);
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxBusy, 12);
        if (r[0] != 0) return fen::Flow::Next;
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepC, 25);
        r[0] = Box2(r);
        FEN_CALL_NTH(TextBoxStepA, 12);
        GoTo(r, 12);
        Phase(r, kPhasePost1);
        return fen::Flow::Next;
    default: return fen::Flow::Next; // 35 and any state past the table's
    }
}

// States 36 to 60, 64 and 65: the result, the companion and its name, the outcome.
fen::Flow OutcomeSteps(fen::Frame& f, u32* r, u32 step) {
    switch (step) {
    case 36:
        FEN_CYCLES(2);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepC, 16);
        FEN_CALL_NTH(Ov13BestCategory, 1);
        FEN_CYCLES(4);
        r[2] = Half(r, kResultTexts, 3 * r[0]);
        r[0] = Box1(r), r[1] = kFlags8, r[3] = 0;
        FEN_CALL_NTH(TextBoxPrintId, 10);
        return WaitThen<3>(f, r, 37);
    case 37:
        FEN_CYCLES(3);
        r[0] = 0, r[1] = 3, r[2] = 1;
        FEN_CALL_NTH(WinKindGCreate, 1);
        fen::St8(r, r[4] + kStPortrait, r[0]);
        FEN_CALL_NTH(Ov13BestCategory, 2);
        FEN_CYCLES(5);
        r[1] = fen::LdS16(r, fen::Ld32(r, kResultKinds) + 2 * (2 * r[0] + fen::Ld8(r, r[4] + kStLastAnswer)));
        r[0] = r[4] + kStPortraitDesc;
        FEN_CALL_NTH(Rec16InitId, 1);
        r[0] = r[4] + kStPortraitDesc, r[1] = 1;
        FEN_CALL_NTH(Rec16SetByte2, 1);
        r[0] = r[4] + kStPortraitDesc, r[1] = kPortraitEntry;
        FEN_CALL_NTH(Rec16SetEntry, 1);
        r[0] = fen::LdS8(r, r[4] + kStPortrait), r[1] = r[4] + kStPortraitDesc;
        FEN_CALL_NTH(WinKindGUpdate, 1);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepC, 17);
        FEN_CALL_NTH(Ov13BestCategory, 3);
        FEN_CYCLES(5);
        r[2] = Half(r, kResultTexts, 3 * r[0] + 1 + fen::Ld8(r, r[4] + kStLastAnswer));
        r[0] = Box1(r), r[1] = kFlags24, r[3] = 0;
        FEN_CALL_NTH(TextBoxPrintId, 11);
        return WaitThen<4>(f, r, 38);
    case 38:
        FEN_CYCLES(2);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepC, 18);
        r[0] = fen::LdS8(r, r[4] + kStPortrait);
        FEN_CALL_NTH(WinKindGSet, 1);
        return WaitThen<5>(f, r, 39);
    case 39:
        FEN_CYCLES(2);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepA, 7);
        r[0] = fen::LdS8(r, r[4] + kStPortrait);
        FEN_CALL_NTH(WinKindGSet, 2);
        r[0] = fen::LdS8(r, r[4] + kStPortrait);
        FEN_CALL_NTH(WinKindGClose, 1);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kStPortrait, kNoWindow);
        Advance(r);
        return fen::Flow::Next;
    case 40:
        FEN_DO((Print<19, 12>(f, r, Box1(r), kFlags8, fen::Ld32(r, kText40))));
        Advance(r);
        return fen::Flow::Next;
    case 41: return WaitBox1<8>(f, r);
    case 42:
        FEN_DO((Print<20, 13>(f, r, Box1(r), kFlags4, fen::Ld32(r, kText42))));
        Advance(r);
        return fen::Flow::Next;
    case 43: return WaitBox1<9>(f, r);
    case 44: return CompanionMenu(f, r);
    case 45: return CompanionChoice(f, r);
    case 46:
        r[0] = Box1(r);
        FEN_CALL_NTH(WindowEraseCells, 2);
        Advance(r);
        return fen::Flow::Next;
    case 47:
        FEN_CYCLES(4);
        r[0] = r[fen::SP] + kLocParams;
        FEN_CALL(ParamBlockInit);
        FEN_CYCLES(5);
        fen::St32(r, r[fen::SP] + kLocParams,
                  fen::LdS16(r, r[4] + kStCandidateKinds + 2 * fen::Ld32(r, Statics(r) + kSxHighlighted)));
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepC, 22);
        r[0] = Box1(r), r[1] = kFlags4, r[2] = kText47, r[3] = r[fen::SP] + kLocParams;
        FEN_CALL_NTH(TextBoxPrintId, 14);
        GoTo(r, 59);
        return fen::Flow::Next;
    case 48:
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kLocKindName, r[1] = fen::LdS16(r, r[4] + kStCompanion);
        FEN_CALL(KindNameCopy);
        r[0] = r[4] + kStEditedName, r[1] = r[fen::SP] + kLocKindName;
        FEN_CALL_NTH(TextCopyUnescape, 1);
        r[0] = r[4] + kStDefaultName, r[1] = r[fen::SP] + kLocKindName;
        FEN_CALL_NTH(TextCopyUnescape, 2);
        r[0] = kNameEntryMode, r[1] = r[4] + kStEditedName, r[2] = 0, r[3] = r[4] + kStDefaultName;
        FEN_CALL_NTH(DlgA488Open, 1);
        Advance(r);
        return fen::Flow::Next;
    case 49:
        FEN_CALL(DlgA488Update);
        FEN_CYCLES(2);
        if (r[0] != kNameDone) return fen::Flow::Next;
        FEN_CALL(DlgA488Result);
        r[8] = r[0];
        r[0] = r[4] + kStAcceptedName, r[1] = r[8], r[2] = 16;
        FEN_CALL(TextCopyBounded);
        r[0] = r[4] + kStEditedName, r[1] = r[8];
        FEN_CALL_NTH(TextCopy, 1);
        Advance(r);
        return fen::Flow::Next;
    case 50:
        FEN_CALL(DlgA488Close);
        FEN_CYCLES(2);
        if (r[0] == 0) return fen::Flow::Next;
        Advance(r);
        r[0] = r[4] + kStAcceptedName;
        FEN_CALL(TextEntryOpen);
        return fen::Flow::Next;
    case 51:
        FEN_CALL(TextEntryUpdate);
        FEN_CYCLES(2);
        if (r[0] == 0) GoTo(r, 52);
        if (r[0] == 1) GoTo(r, 53);
        return fen::Flow::Next;
    case 52:
        FEN_CALL_NTH(TextEntryClose, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) return fen::Flow::Next;
        r[0] = r[fen::SP] + kLocOutcome;
        FEN_CALL(DefaultRecordCopyA);
        FEN_CALL_NTH(Ov13BestCategory, 5);
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + kLocOutcome + kOutKind,
                  fen::Ld16(r, fen::Ld32(r, kResultKinds) + 2 * (2 * r[0] + fen::Ld8(r, r[4] + kStLastAnswer))));
        fen::St16(r, r[fen::SP] + kLocOutcome + kOutCompanion, fen::Ld16(r, r[4] + kStCompanion));
        fen::St32(r, r[fen::SP] + kLocOutcome + kOutSceneChoice, fen::Ld16(r, r[4] + kStSceneChoice));
        r[0] = r[fen::SP] + kLocOutcome + kOutName, r[1] = r[4] + kStEditedName;
        FEN_CALL_NTH(TextCopy, 2);
        r[0] = r[fen::SP] + kLocOutcome;
        FEN_CALL(DefaultRecordCopyB);
        GoTo(r, 54);
        return fen::Flow::Next;
    case 53:
        FEN_CALL_NTH(TextEntryClose, 2);
        FEN_CYCLES(2);
        if (r[0] == 0) return fen::Flow::Next;
        GoTo(r, 49);
        r[0] = kNameEntryMode, r[1] = r[4] + kStEditedName, r[2] = 0, r[3] = r[4] + kStDefaultName;
        FEN_CALL_NTH(DlgA488Open, 2);
        return fen::Flow::Next;
    case 54: FEN_DO((Print<23, 15>(f, r, Box1(r), kFlags8, fen::Ld32(r, kText54)))); return WaitThen<6>(f, r, 55);
    case 55:
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxStepA, 9);
        r[0] = kCloseSound;
        FEN_CALL(SndVeneer17b7c);
        Advance(r);
        return fen::Flow::Next;
    case 56:
        r[0] = Box1(r);
        FEN_CALL_NTH(WindowEraseCells, 3);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxClose, 3);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kStTextBox1, kNoWindow);
        Advance(r);
        Phase(r, kPhasePost29);
        return fen::Flow::Next;
    case 57:
        Phase(r, kPhaseEnd);
        FEN_CALL_OVERLAY(SceneTaskDefaultKindOther);
        return fen::Flow::Next;
    case 58:
        FEN_CYCLES(3);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxBusy, 10);
        if (r[0] != 0) return fen::Flow::Next;
        r[0] = Box1(r);
        FEN_CALL_NTH(WindowClearContent, 3);
        GoTo(r, fen::Ld32(r, r[4] + kStResumeStep));
        return fen::Flow::Next;
    case 59:
        FEN_CYCLES(3);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxBusy, 11);
        if (r[0] != 0) return fen::Flow::Next;
        FEN_CYCLES(6);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, 2);
        r[0] = fen::Ld32(r, kMenuTemplate), r[1] = fen::Ld32(r, kConfirmOptions), r[2] = 0;
        r[3] = fen::Ld32(r, kConfirmItems);
        FEN_CALL_NTH(MenuBCreate, 2);
        FEN_CYCLES(3);
        r[fen::SP] += 8;
        fen::St8(r, r[4] + kStMenu, r[0]);
        Advance(r);
        return fen::Flow::Next;
    case 60:
        r[0] = Menu(r);
        FEN_CALL_NTH(MenuBSelectedItem, 2);
        FEN_CYCLES(2);
        if (r[0] == 1) {
            r[0] = Box1(r);
            FEN_CALL_NTH(TextBoxStepC, 24);
            r[0] = Box1(r);
            FEN_CALL_NTH(TextBoxStepA, 10);
            r[0] = Menu(r);
            FEN_CALL_NTH(MenuBClose, 2);
            fen::St8(r, r[4] + kStMenu, kNoWindow);
            r[0] = fen::LdS8(r, r[4] + kStPortrait);
            FEN_CALL_NTH(WinKindGClose, 2);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kStPortrait, kNoWindow);
            GoTo(r, 48);
        } else if (r[0] == 2) {
            r[0] = Menu(r);
            FEN_CALL_NTH(MenuBClose, 3);
            FEN_CYCLES(3);
            fen::St8(r, r[4] + kStMenu, kNoWindow);
            GoTo(r, 42);
        }
        return fen::Flow::Next;
    case 64:
        r[0] = 1;
        FEN_CALL_OVERLAY(TaskKindPickerOpen);
        Advance(r);
        return fen::Flow::Next;
    case 65:
        FEN_CALL_OVERLAY(TaskKindPickerUpdate);
        FEN_CYCLES(2);
        if (r[0] != 0xFFFFFFFF) return fen::Flow::Next;
        GoTo(r, 57);
        r[0] = Box1(r);
        FEN_CALL_NTH(WindowEraseCells, 4);
        r[0] = Box1(r);
        FEN_CALL_NTH(TextBoxClose, 4);
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kStTextBox1, kNoWindow);
        Phase(r, kPhasePost25);
        return fen::Flow::Next;
    default: return fen::Flow::Next;
    }
}
} // namespace

// One frame of the screen's main state machine (state word +0x20).
FEN_FUNC_GUARDED(Ov13MainStep, kAnyStarter) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrame;
    r[0] = r[fen::SP] + kLocTouch;
    FEN_CALL(TouchSnapshotGet);
    FEN_CYCLES(3);
    r[4] = State(r);
    r[0] = r[4] + kStPortraitDesc;
    FEN_CALL(Rec16Init);
    FEN_CYCLES(3);
    r[0] = Step(r);
    if (r[0] > kLastStep) r[0] = kIdleStep;
    if (r[0] <= kIdleStep || (r[0] >= 61 && r[0] <= 63)) {
        FEN_DO(QuestionSteps(f, r, r[0]));
    } else {
        FEN_DO(OutcomeSteps(f, r, r[0]));
    }
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
