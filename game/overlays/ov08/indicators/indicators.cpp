// Overlay 1's two link indicators shown while the scene runs, indicator A
// following the link's signal level; and the scene's prompt hooks: the
// prompt started with a 120-frame deadline and the cancel input. Setting
// the prompt's mode runs in the interpreter (see README.md).
#include "game/overlays/ov08/layout.h"

using namespace ov08;

namespace {
// Where the indicators stand on the screen, and B's look.
constexpr u32 kIconX = 224, kIconY = 160, kIconSequence = 0;
constexpr u32 kFigureX = 236, kFigureY = 28, kFigureArg = 7, kFigureStyle = 6;
constexpr u32 kLevelSequenceBase = 2; // sequences 2 to 5 for levels 0 to 3
} // namespace

// Loads and shows both indicators, once.
FEN_FUNC(Ov8IndicatorsStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, kStartIndicatorPool);
    if (fen::Ld8(r, r[1] + kIcStarted) != 0) FEN_POP_RETURN(kR3);
    FEN_CYCLES(4);
    fen::St8(r, r[1] + kIcStarted, 1);
    fen::St8(r, r[1] + kIcShown, 0);
    FEN_CALL_OVERLAY(Ov1LinkIconLoad);
    FEN_CALL_OVERLAY(Ov1FigureLoad);
    FEN_CYCLES(4);
    r[0] = kIconX;
    r[1] = kIconY;
    r[2] = kIconSequence;
    FEN_CALL_OVERLAY(Ov1LinkIconShow);
    FEN_CYCLES(5);
    r[0] = kFigureX;
    r[1] = kFigureY;
    r[2] = kFigureArg;
    r[3] = kFigureStyle;
    FEN_CALL_OVERLAY(Ov1FigureShow);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov8IndicatorsShow) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kShowIndicatorPool);
    fen::St8(r, r[1] + kIcShown, r[0]);
    FEN_RETURN_LR();
}

// Indicator A shows the signal level (0 while the link is closed).
FEN_FUNC(Ov8IndicatorsUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kUpdateIndicatorPool);
    if (fen::Ld8(r, r[4] + kIcStarted) == 0 || fen::Ld8(r, r[4] + kIcShown) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov8LinkOpenFlag);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_CALL_OVERLAY(Ov1LinkLevelGet);
    FEN_CYCLES(3);
    r[0] = (r[0] + kLevelSequenceBase) & 0xFFFF;
    FEN_CALL_OVERLAY(Ov1LinkIconSetSequence);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL_OVERLAY(Ov1FigureSetPose);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov8IndicatorsStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kStopIndicatorPool);
    if (fen::Ld8(r, r[4] + kIcStarted) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL_OVERLAY(Ov1LinkIconRelease);
    FEN_CALL_OVERLAY(Ov1FigureRelease);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kIcStarted, 0);
    fen::St8(r, r[4] + kIcShown, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov8LinkOpenFlag) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kOpenFlagLinkCtlPool) + kLcLinkOpen);
    FEN_RETURN_LR();
}

// Starts the scene's text prompt (r0 = prompt record) in mode 10 with its deadline.
FEN_FUNC(Ov8DialogStart) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 0;
    FEN_CALL(TextPromptInit);
    FEN_CYCLES(2);
    fen::St8(r, r[4] + kPoStarted, 1);
    FEN_CALL(FrameCtlGetWord40);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kPoDeadline, r[0] + kPromptFrames);
    r[0] = r[4];
    r[1] = kPromptStartMode;
    FEN_CALL(Ov8DialogSetMode);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}

// 1 when B alone was pressed this frame or the main program's cancel test says so.
FEN_FUNC(Ov8DialogCancelInput) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    r[1] = r[fen::SP]; // the keys halfword in r3's slot
    FEN_CALL(MaskRecordStep);
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[fen::SP]) == kCancelKeys) {
        r[0] = 1;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(ForwardLit467f0);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR3);
}
