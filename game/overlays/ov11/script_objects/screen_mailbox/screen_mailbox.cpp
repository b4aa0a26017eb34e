// The third script-object module's small routines: the one-slot mailbox in
// which a screen posts its answer to a waiting script, and the captions an
// opcode formats for a screen.
#include "game/main/text/records.h"
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
using text::kParamBlockSize;
// Pool words of ScriptObjReady and ScriptObjResult, per routine.
constexpr u32 kInitReadyPool = 0x022E60A4, kFreeReadyPool = 0x022E60B8, kZeroReadyPool = 0x022E6E60,
              kZeroResultPool = 0x022E6E64, kPostReadyPool = 0x022E6E84, kPostResultPool = 0x022E6E88,
              kAskReadyPool = 0x022E6EC4;
constexpr u32 kCaption1Pool = 0x022E7100, kCaption2Pool = 0x022E7104, kCaption3Pool = 0x022E7108,
              kCaption5Pool = 0x022E710C;
constexpr u32 kCaption0Text = 600, kCaption4Text = 604;
constexpr u32 kCaptionValueBase = 169; // value ids 169 to 172 for captions 2 to 5
constexpr u32 kCaptionSize = 64, kCaptionFlags = 1024;
constexpr u32 kExitDefaultPool = 0x022E6FB4;
// The exit's parameter block on the stack: the value and a zero at +132 and +136.
constexpr u32 kExitBlockValue = 132, kExitBlockZero = 136, kExitFrame = 0x90;
constexpr u32 kVarExitMode = 44, kVarExitFlag = 43, kVarSavedFrom = 28, kVarSavedTo = 30, kVarExitCount = 29,
              kVarExitList = 92;
constexpr u32 kModeNoProcess = 1, kModeKinds = 4, kModeFive = 5, kProcParam = 256;
using text::kParamValues;
constexpr u32 kCaptionFrame = kParamBlockSize + 8;
} // namespace

// No answer awaited at mode start.
FEN_FUNC(ScriptObjModule3Init) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kInitReadyPool), 1);
    FEN_RETURN_LR();
}

// None across a mode change either.
FEN_FUNC(ScriptObjModule3Free) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kFreeReadyPool), 1);
    FEN_RETURN_LR();
}

// A screen posts 0 without asking.
FEN_FUNC(ScriptObjDeliverZero) {
    FEN_CYCLES(6);
    fen::St8(r, fen::Ld32(r, kZeroReadyPool), 1);
    fen::St32(r, fen::Ld32(r, kZeroResultPool), 0);
    FEN_RETURN_LR();
}

// A screen posts its answer r0.
FEN_FUNC(ScriptObjHelperA) {
    FEN_CYCLES(6);
    fen::St8(r, fen::Ld32(r, kPostReadyPool), 1);
    fen::St32(r, fen::Ld32(r, kPostResultPool), r[0]);
    FEN_RETURN_LR();
}

// Whether a script waits for a screen's answer.
FEN_FUNC(ScriptObjHelperB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kAskReadyPool)) == 0;
    FEN_RETURN_LR();
}

// Prepares the scene's exit into another game mode; r0 is handed to the
// next process (0: the default value).
FEN_FUNC(ScriptSceneExitPrepare) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kExitFrame;
    r[4] = r[0];
    FEN_CALL(GlobalByte0Get);
    FEN_CYCLES(6);
    r[5] = r[0];
    if (r[4] == 0) r[4] = fen::Ld32(r, kExitDefaultPool);
    fen::St32(r, r[fen::SP] + kExitBlockValue, r[4]);
    fen::St32(r, r[fen::SP] + kExitBlockZero, 0);
    r[0] = 0;
    r[1] = kVarExitMode;
    r[2] = 5;
    FEN_CALL_NTH(GameVarSet, 1);
    r[0] = 0;
    r[1] = kVarExitFlag;
    r[2] = 0;
    FEN_CALL_NTH(GameVarSet, 2);
    r[0] = 0;
    r[1] = kVarSavedFrom;
    FEN_CALL(GameVarGet);
    r[2] = r[0];
    r[0] = 0;
    r[1] = kVarSavedTo;
    FEN_CALL_NTH(GameVarSet, 3);
    r[0] = 0;
    r[1] = kVarExitCount;
    r[2] = 0;
    FEN_CALL_NTH(GameVarSet, 4);
    r[0] = 0;
    r[1] = kVarExitList;
    FEN_CALL(GameVarClear);
    FEN_CYCLES(2);
    if (r[5] == kModeKinds) {
        FEN_CALL(ForwardTeamIndexB);
        r[0] = 0;
        FEN_CALL_NTH(RosterTeamRecordsRefill, 1);
        r[0] = 1;
        FEN_CALL_NTH(RosterTeamRecordsRefill, 2);
    }
    FEN_CYCLES(2);
    if (r[5] != kModeNoProcess) {
        r[0] = r[5] == kModeFive ? 5 : 6;
        r[1] = kProcParam;
        r[2] = r[fen::SP];
        FEN_CALL(ProcParamSetDefault);
    }
    r[fen::SP] += kExitFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Writes caption r1 (0 to 5) into buffer r0; any other number leaves it empty.
FEN_FUNC(ScriptCaptionText) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kCaptionFrame;
    r[4] = r[0];
    r[5] = r[1];
    switch (static_cast<s32>(r[5])) {
    case 0:
    case 1:
        r[1] = r[5] == 0 ? kCaption0Text : fen::Ld32(r, kCaption1Pool);
        FEN_CALL(TextCopyByIdVeneer);
        break;
    case 2:
    case 3:
    case 4:
    case 5: {
        r[6] = r[5] == 2   ? fen::Ld32(r, kCaption2Pool)
               : r[5] == 3 ? fen::Ld32(r, kCaption3Pool)
               : r[5] == 4 ? kCaption4Text
                           : fen::Ld32(r, kCaption5Pool);
        r[0] = r[fen::SP] + 8;
        FEN_CALL(ParamBlockInit);
        r[0] = kCaptionValueBase + r[5] - 2;
        FEN_CALL(GameRecCountId);
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 8 + kParamValues, r[0]);
        fen::OutArg(r, 0, r[fen::SP] + 8);
        r[0] = r[4];
        r[1] = kCaptionSize;
        r[2] = r[6];
        r[3] = kCaptionFlags;
        FEN_CALL(TextFormatById);
        break;
    }
    default: fen::St8(r, r[4], 0); break;
    }
    r[fen::SP] += kCaptionFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
