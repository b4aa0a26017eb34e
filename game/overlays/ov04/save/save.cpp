// The save sub-machine both sides run around an exchange: the saving text,
// the busy indicator with sleep mode held off while the save is written, and
// the closing text, which ends by itself after 180 frames when the step was
// reset for automatic advance.
#include "game/overlays/ov04/layout.h"

using namespace ov04;

namespace {
constexpr u32 kSavingTextPool = 0x0233F4A8, kFailedTextPool = 0x0233F4AC;
constexpr u32 kSavedText = 0x23C, kSaveKind = 3, kSaveNoText = 1;
constexpr u32 kIndicatorX = 224, kIndicatorY = 136, kWaitFrames = 180;
constexpr u32 kTextByPlayer = 28, kTextBySelf = 0;
constexpr u32 kStepRunning = 0, kStepSaved = 1, kStepFailed = 2, kStepNoText = 3;

} // namespace

// (auto): 1 makes the closing texts end by themselves.
FEN_FUNC(Ov4SaveReset) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSaveResetPtrPool));
    fen::St8(r, r[1] + kWbAutoAdvance, r[0]);
    fen::St32(r, r[1] + kWbSaveState, 0);
    FEN_RETURN_LR();
}

// 0 running, 1 saved, 2 failed (its text closed), 3 the save asked for no text.
FEN_FUNC(Ov4SaveStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kSaveStepPtrPool);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kWbSaveState);
    switch (r[0]) {
    case 0:
        FEN_CYCLES(5);
        r[0] = kTextBySelf;
        r[1] = fen::Ld32(r, kSavingTextPool);
        FEN_CALL(Ov4TextPromptOpen);
        fen::St32(r, fen::Ld32(r, r[4]) + kWbSaveState, 1);
        [[fallthrough]];
    case 1:
        FEN_CYCLES(3);
        FEN_CALL_NTH(Ov4TextPromptStep, 1);
        if (r[0] != kPromptLeft) {
            r[0] = kStepRunning;
            break;
        }
        FEN_CYCLES(4);
        r[0] = kIndicatorX;
        r[1] = kIndicatorY;
        r[2] = 1;
        FEN_CALL(PointerSpriteShow);
        FEN_CALL(SleepModeIsEnabled);
        FEN_CYCLES(4);
        fen::St8(r, fen::Ld32(r, r[4]) + kWbSleepOff, r[0]);
        if ((r[0] & 0xFF) != 0) FEN_CALL(SleepModeDisable);
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, r[4]) + kWbSaveState, 2);
        r[0] = kStepRunning;
        break;
    case 2:
        FEN_CYCLES(3);
        r[0] = kSaveKind;
        FEN_CALL(SaveDataWrite);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, r[4]);
        r[5] = r[0];
        if (fen::Ld8(r, r[1] + kWbSleepOff) != 0) {
            FEN_CALL(SleepModeEnable);
            fen::St8(r, fen::Ld32(r, r[4]) + kWbSleepOff, 0);
        }
        FEN_CALL(PointerSpriteHide);
        FEN_CYCLES(6);
        r[0] = r[5];
        if (r[0] == kSaveNoText) {
            r[0] = kStepNoText;
            break;
        }
        r[1] = fen::Ld32(r, r[4]);
        fen::St32(r, r[1] + kWbFrames, 0);
        fen::St32(r, r[1] + kWbSaveState, r[0] == 0 ? 3 : 4);
        r[1] = r[0] == 0 ? kSavedText : fen::Ld32(r, kFailedTextPool);
        r[0] = fen::Ld8(r, fen::Ld32(r, r[4]) + kWbAutoAdvance) == 0 ? kTextByPlayer : kTextBySelf;
        FEN_CALL_NTH(Ov4TextPromptOpen, 2);
        r[0] = kStepRunning;
        break;
    case 3:
    case 4: {
        // The closing text, by the player or after the wait.
        FEN_CYCLES(3);
        const u32 done = r[0] == 3 ? kStepSaved : kStepFailed;
        FEN_CALL_NTH(Ov4TextPromptStep, 2);
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[4]);
        if (fen::Ld8(r, r[1] + kWbAutoAdvance) == 0) {
            r[0] = r[0] == kPromptLeft ? done : kStepRunning;
            break;
        }
        r[0] = fen::Ld32(r, r[1] + kWbFrames) + 1;
        fen::St32(r, r[1] + kWbFrames, r[0]);
        r[0] = static_cast<s32>(r[0]) > static_cast<s32>(kWaitFrames) ? done : kStepRunning;
        break;
    }
    default: r[0] = kStepRunning; break;
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}
