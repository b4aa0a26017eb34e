// The grid overview: a modal screen that shows the whole grid, toggles its
// display byte on some keys and leaves on others, then restores what it
// changed.
#include "game/main/base/input/keys.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
using namespace keys;
constexpr u32 kDisplayBytePool = 0x022F0ECC, kHeldPadPool = 0x022F0ED0, kPressedPadPool = 0x022F0ED4,
              kLeaveSoundPool = 0x022F0ED8;
constexpr u32 kPadPressed = 2;
constexpr u32 kWaitTag = 47, kEntryWaitFrames = 4;
constexpr u32 kOverviewScreenMode = 12, kGridScreenMode = 11;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

inline bool UpAndB(u32 held) { return (held & (kKeyUp | kKeyB)) == (kKeyUp | kKeyB); }
} // namespace

// Runs the overview until B or Select is pressed (or Up+B then Select held
// while the display byte is 0); r0 = 1 switches the screen modes too.
FEN_FUNC(GridOverviewLoop) {
    FEN_CYCLES(4);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = kEntryWaitFrames;
    r[1] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrames, 1);
    FEN_CYCLES(2);
    r[6] = 0; // latch
    r[0] = 0, r[1] = 0;
    FEN_CALL_NTH(Veneer2e0dd8, 1);
    r[0] = 2, r[1] = 0;
    FEN_CALL_NTH(Veneer2e0dd8, 2);
    r[0] = 3, r[1] = 0;
    FEN_CALL_NTH(Veneer2e0dd8, 3);
    r[0] = 4, r[1] = 0;
    FEN_CALL_NTH(Veneer2e0dd8, 4);
    FEN_CYCLES(6);
    r[8] = fen::Ld32(r, kDisplayBytePool);
    fen::St8(r, r[8], 1);
    fen::St8(r, ModeState(r) + kMsDisplay1A249, 1);
    r[0] = 1;
    FEN_CALL(ResetMessageRows);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_CALL_NTH(OverviewByte1Set, 1);
    FEN_CYCLES(1);
    if (r[4] == 0) FEN_CALL_NTH(GlobalByte1Get, 1);
    FEN_CYCLES(2);
    if (r[4] != 0 || r[0] == 0) {
        r[0] = 0;
        r[1] = 0;
        FEN_CALL(OverviewArrange);
        FEN_CYCLES(1);
        if (r[4] != 0) {
            r[0] = kOverviewScreenMode;
            FEN_CALL_NTH(SetScreenMode, 1);
        }
    }
    FEN_CALL(GridColourSetEntry);
    FEN_CYCLES(2);
    r[7] = r[0];
    r[0] = 0;
    r[1] = 0;
    FEN_CALL_NTH(GridColourSetApplyIf, 1);
    FEN_CALL_NTH(RedrawGridArea, 1);
    FEN_CYCLES(2);
    r[0] = kEntryWaitFrames;
    r[1] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrames, 2);
    for (;;) {
        FEN_CYCLES(2);
        r[0] = kWaitTag;
        FEN_CALL_NTH(ModeWaitFrame, 1);
        FEN_CYCLES(4);
        r[1] = fen::Ld16(r, fen::Ld32(r, kPressedPadPool) + kPadPressed);
        if (r[1] & (kKeyB | kKeySelect)) {
            FEN_CYCLES(2);
            r[0] = fen::Ld32(r, kLeaveSoundPool);
            FEN_CALL(SndVeneer17c80);
            break;
        }
        FEN_CYCLES(3);
        r[2] = fen::Ld8(r, r[8]); // d
        if (r[2] != 0) {
            r[6] = 0;
        } else {
            FEN_CYCLES(4);
            r[3] = fen::Ld16(r, fen::Ld32(r, kHeldPadPool));
            if (UpAndB(r[3])) r[6] = 1;
            if (r[6] == 1 && (r[3] & kKeySelect) != 0) {
                FEN_CALL(ModeTouchReset);
                break;
            }
        }
        FEN_CYCLES(3);
        if ((r[1] & (kKeyA | kKeyX)) == 0 && (r[2] == 0 || !UpAndB(fen::Ld16(r, fen::Ld32(r, kHeldPadPool)))))
            continue;
        FEN_CYCLES(3);
        fen::St8(r, r[8], r[2] == 0 ? 1 : 0);
        FEN_CALL_NTH(RedrawGridArea, 2);
    }
    FEN_CYCLES(1);
    if (r[4] == 0) FEN_CALL_NTH(GlobalByte1Get, 2);
    FEN_CYCLES(2);
    if (r[4] != 0 || r[0] == 0) {
        r[0] = 0;
        r[1] = 0;
        FEN_CALL(GridDrawModeSelect);
        FEN_CYCLES(1);
        if (r[4] != 0) {
            r[0] = kGridScreenMode;
            FEN_CALL_NTH(SetScreenMode, 2);
        }
    }
    FEN_CYCLES(2);
    r[0] = r[7];
    r[1] = 0;
    FEN_CALL_NTH(GridColourSetApplyIf, 2);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL_NTH(OverviewByte1Set, 2);
    FEN_CYCLES(3);
    fen::St8(r, ModeState(r) + kMsDisplay1A249, 0);
    r[0] = r[5];
    FEN_CALL(GlobalByte2Set);
    FEN_CYCLES(2);
    fen::St8(r, r[8], 1);
    FEN_CALL_NTH(RedrawGridArea, 3);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(Veneer2e0df0);
    FEN_CYCLES(2);
    r[0] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 2);
    r[0] = kWaitTag;
    FEN_CALL_NTH(ModeWaitFrame, 3);
    FEN_CALL(TouchReset);
    FEN_CALL(HoldCountersSet);
    FEN_POP_RETURN(kSaved);
}
