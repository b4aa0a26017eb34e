// Small routines of the question screen's main state machine: the wait for
// text box 1 before a state, the winning category, the companion menu's item
// text and the debug panel of the sixteen category points.
#include "game/overlays/ov13/layout.h"

using namespace ov13;

namespace {
constexpr u32 kAnyStarter = 1u << 0; // the enhancement rewrites the category choice

// Ov13CandidateText's pool, frame and text block words.
constexpr u32 kCandidateSourcePool = 0x0238BE44, kCandidateFlagsPool = 0x0238BE48;
constexpr u32 kCandidateFrame = 84, kCandidateBlock = 4, kCandidateTextSize = 1024;
constexpr u32 kKindReference = 0x10000;

// Ov13ScoresDraw's pool and frame: the outgoing block word, the text block,
// then the line buffer.
constexpr u32 kScoreLine0Pool = 0x0238C000, kScoreFlagsPool = 0x0238C004, kScoreLine1Pool = 0x0238C008,
              kScoreLine3Pool = 0x0238C00C;
constexpr u32 kScoreLine2Text = 0x6CC;
constexpr u32 kScoreFrame = 1108, kScoreBlock = 4, kScoreLine = 84, kScoreLineSize = 1024;
constexpr u32 kScoreX = 4, kScoreLineHeight = 12, kCategoriesPerLine = 4;

inline u32 State(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStatePointerPool)); }

// One line of the score panel: categories 4L to 4L+3 as the text's numbers.
template <u32 L>
fen::Flow DrawScoreLine(fen::Frame& f, u32* r) {
    FEN_CYCLES(12);
    r[5] = State(r) + kStPoints + kCategoriesPerLine * L;
    for (u32 j = 0; j < kCategoriesPerLine; j++)
        fen::St32(r, r[fen::SP] + kScoreBlock + text::kParamValues + 4 * j, fen::Ld8(r, r[5] + j));
    fen::St32(r, r[fen::SP], r[fen::SP] + kScoreBlock);
    r[0] = r[fen::SP] + kScoreLine;
    r[1] = kScoreLineSize;
    if constexpr (L == 0) r[2] = fen::Ld32(r, kScoreLine0Pool);
    if constexpr (L == 1) r[2] = fen::Ld32(r, kScoreLine1Pool);
    if constexpr (L == 2) r[2] = kScoreLine2Text;
    if constexpr (L == 3) r[2] = fen::Ld32(r, kScoreLine3Pool);
    r[3] = fen::Ld32(r, kScoreFlagsPool);
    OV13_HELPER_CALL_NTH(TextFormatById, L + 1);
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = kScoreX;
    r[2] = kScoreLineHeight * L;
    r[3] = r[fen::SP] + kScoreLine;
    OV13_HELPER_CALL_NTH(TextDrawString, L + 1);
    return fen::Flow::Next;
}
} // namespace

// Enters the text wait (state 58), which resumes at state r0 once text box 1 is idle.
FEN_FUNC(Ov13WaitThen) {
    FEN_CYCLES(8);
    fen::St32(r, State(r) + kStStep, kStepTextWait);
    fen::St32(r, State(r) + kStResumeStep, r[0]);
    FEN_RETURN_LR();
}

// The category with the largest sum of points and draw, the lowest on ties.
FEN_FUNC_GUARDED(Ov13BestCategory, kAnyStarter) {
    FEN_CYCLES(6);
    r[3] = State(r);
    r[0] = 0; // best
    r[1] = 0; // its sum
    for (r[2] = 0; r[2] < kCategoryCount; r[2]++) {
        FEN_CYCLES(8);
        r[12] = fen::Ld8(r, r[3] + kStPoints + r[2]) + fen::Ld8(r, r[3] + kStDraws + r[2]);
        fen::Subs(r, r[1], r[12]);
        if (fen::LT(r)) {
            r[0] = r[2];
            r[1] = r[12];
        }
    }
    FEN_RETURN_LR();
}

// The companion menu's text of item r1 into the 1024-byte buffer r0: the
// candidate kind through the tag formatter; r0 = the buffer.
FEN_FUNC(Ov13CandidateText) {
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kLr);
    r[fen::SP] -= kCandidateFrame;
    r[4] = r[0];
    r[12] = fen::LdS16(r, State(r) + kStCandidateKinds + fen::Lsl(r[1], 1));
    fen::St32(r, r[fen::SP] + kCandidateBlock + text::kParamNameCodes, r[12]);
    fen::St32(r, r[fen::SP] + kCandidateBlock + text::kParamRefCodes, r[12] | kKindReference);
    fen::St32(r, r[fen::SP], r[fen::SP] + kCandidateBlock);
    r[1] = kCandidateTextSize;
    r[2] = fen::Ld32(r, kCandidateSourcePool);
    r[3] = fen::Ld32(r, kCandidateFlagsPool);
    FEN_CALL(TextTagFormat);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[fen::SP] += kCandidateFrame;
    FEN_POP_RETURN(kR3 | kR4);
}

// Draws the sixteen category points as four lines into window r0.
FEN_FUNC(Ov13ScoresDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kScoreFrame;
    r[4] = r[0];
    r[0] = r[fen::SP] + kScoreBlock;
    FEN_CALL(ParamBlockInit);
    r[0] = r[4];
    FEN_CALL(WindowClearContent);
    FEN_DO(DrawScoreLine<0>(f, r));
    FEN_DO(DrawScoreLine<1>(f, r));
    FEN_DO(DrawScoreLine<2>(f, r));
    FEN_DO(DrawScoreLine<3>(f, r));
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(3);
    r[fen::SP] += kScoreFrame;
    FEN_POP_RETURN(kR4 | kR5);
}
