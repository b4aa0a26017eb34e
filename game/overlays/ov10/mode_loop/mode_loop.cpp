// The top-level sequencer of play modes: the scene mode of overlay 11, the
// grid mode of overlay 29 and the small mode of overlay 34, each run with its
// overlay group loaded, and the steps between them.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov29.h"
#include "game/declarations/ov34.h"
#include "game/main/state/layout.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kGameStatePool = 0x022C3118, kRosterPool = 0x022C311C, kOutcomeMarkPool = 0x022C3120,
              kEntryFormatPool = 0x022C3124, kSaveStatePool = 0x022C3128, kRec68Pool = 0x022C312C,
              kGridFormatPool = 0x022C3130, kResultFormatPool = 0x022C3134;

constexpr u32 kModeVar = 0x2C;
constexpr u32 kSceneGroup = 13, kGridGroup = 14, kSmallGroup = 15;
constexpr u32 kSoundStopId = 16;

// Guest frame below the nine saved registers.
constexpr u32 kFrameBytes = 0x2A4;
constexpr u32 kParams = 0x000, kOutcomeCopy = 0x1AC, kSlotRecord = 0x294, kPickByte = 0x29C;

inline s32 S(u32 v) { return static_cast<s32>(v); }

// The 50 records of the current GameRec array.
inline u32 GameRecs(u32* r) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kGameStatePool)) + gamestate::kCurrentArray);
}
} // namespace

// Loads overlay group `group`, calls its `routine` with r0 = `arg`, keeps the
// result in `keep` and unloads the group; `site` numbers the loader calls and
// `nth` the calls of `routine`.
#define OV10_RUN_GROUP(group, routine, site, nth, arg, keep) \
    do {                                                     \
        FEN_CYCLES(2);                                       \
        r[0] = (group);                                      \
        FEN_CALL_NTH(OverlayGroupLoad, site);                \
        FEN_CYCLES(1);                                       \
        r[0] = (arg);                                        \
        FEN_CALL_OVERLAY_NTH(routine, nth);                  \
        FEN_CYCLES(2);                                       \
        keep = r[0];                                         \
        r[0] = (group);                                      \
        FEN_CALL_NTH(IdDispatch37B, site);                   \
    } while (0)

// Runs the scene, grid and small modes in turn until play leaves them; 1 after
// scene result 10 or grid result 3 or -2, 0 after scene result 11.
FEN_FUNC_GUARDED(GameModeLoop, 1u << 3) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kFrameBytes;
    r[7] = r[0];
    r[0] = 0;
    r[1] = kModeVar;
    FEN_CALL(GameVarGet);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[6] = 0;
    FEN_CALL(CountdownPairReset);
    FEN_CYCLES(1);
    r[0] = kSoundStopId;
    FEN_CALL_NTH(SndStopAllFade, 1);
    FEN_CYCLES(1);
    FEN_CALL(ModeEntryParamsClearAll);

    FEN_CYCLES(2);
    if (r[7] == 0) {
        FEN_CALL(GameVarResetModeVars);
        FEN_CYCLES(1);
        r[4] = 0;
    } else if (r[4] == 6) {
        FEN_CYCLES(2);
        if (r[7] == 2) {
            r[0] = 7;
            FEN_CALL(StateTableFindKind);
            FEN_CYCLES(4);
            r[8] = r[0];
            r[0] = 0;
            r[1] = kModeVar;
            r[2] = 10;
            FEN_CALL_NTH(GameVarSet, 1);
            FEN_CYCLES(3);
            r[0] = fen::Asr(fen::Lsl(r[8], 24), 24);
            if (r[0] != ~0u) FEN_CALL_NTH(StateEntryClear, 1);
            OV10_RUN_GROUP(kSmallGroup, Ov34Head, 1, 1, 9, r[10]);
            FEN_CYCLES(4);
            r[0] = 0;
            r[1] = kModeVar;
            r[2] = 6;
            FEN_CALL_NTH(GameVarSet, 2);
            FEN_CYCLES(1);
            r[4] = 7;
        } else if (r[7] == 3) {
            FEN_CYCLES(5);
            r[4] = 10;
            r[0] = 0;
            r[1] = kModeVar;
            r[2] = 10;
            FEN_CALL_NTH(GameVarSet, 3);
            FEN_CYCLES(1);
            r[0] = 0;
            FEN_CALL_NTH(StateEntryClear, 2);
            OV10_RUN_GROUP(kSmallGroup, Ov34Head, 2, 2, 10, r[10]);
        }
    } else if (r[4] != 0 && r[4] != 10) {
        FEN_CYCLES(1);
        r[4] = 1;
    }

    for (;;) {
        FEN_CYCLES(2);
        if (r[4] == 15) {
            FEN_CALL_NTH(GlobalByte0Get, 1);
            FEN_CYCLES(1);
            r[8] = r[0];
            FEN_CALL(GlobalHalf2Get);
            FEN_CALL(IdClassify214);
            FEN_CYCLES(3);
            if ((r[8] & 0xFF) != 5 && r[0] != 3) OV10_RUN_GROUP(kSceneGroup, Ov11ModeMain, 3, 1, 15, r[10]);
            FEN_CYCLES(1);
            r[4] = 16;
            continue;
        }
        if (r[4] == 7) {
            FEN_CYCLES(1);
            r[5] = 0;
        } else if (r[4] == 6) {
            FEN_CYCLES(1);
            r[5] = 2;
        }
        if (r[4] == 10) {
            // Clear-out before scene mode 10: drop what the team carries.
            FEN_CYCLES(1);
            FEN_CALL(RosterTeamPrepare);
            FEN_CALL(RosterTeamHeldBit3Clear);
            FEN_CALL(GameRecsClearBit3);
            for (r[8] = 0; r[8] < kArrayRecords; r[8]++) {
                FEN_CYCLES(6);
                r[9] = GameRecs(r) + r[8] * kGameRecBytes;
                if (!(fen::Ld8(r, r[9] + kGameRecFlags) & 1)) continue;
                r[0] = r[9];
                FEN_CALL_NTH(GameRecMarkedInRange, 1);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = fen::Ld8(r, r[9] + kGameRecOwner);
                    FEN_CALL_NTH(ForwardRosterA, 1);
                    FEN_CYCLES(1);
                    r[0] = r[9];
                    FEN_CALL_NTH(GameRecClear, 1);
                } else {
                    r[0] = r[9];
                    FEN_CALL(GameRecMatchClearByte1);
                }
            }
            FEN_CYCLES(1);
            FEN_CALL_NTH(GameRecsCall, 1);
            for (r[8] = 0; r[8] < 4; r[8]++) {
                FEN_CYCLES(8);
                r[9] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kRosterPool)) + kRosterMembers) + r[8] * kMemberBytes;
                if ((fen::Ld8(r, r[9]) & 3) != 3 || !(fen::Ld8(r, r[9] + kMemberRec) & 1)) continue;
                r[0] = r[9] + kMemberRec;
                FEN_CALL_NTH(GameRecClear, 2);
            }
            FEN_CYCLES(1);
            r[0] = 0;
            FEN_CALL_NTH(GameSlotWordSet, 1);
            FEN_CALL_NTH(GlobalByte0InRange2To3, 1);
            FEN_CYCLES(1);
            if (r[0] != 0) FEN_CALL_NTH(Area256Settle, 1);
        } else if (r[4] == 11) {
            // Loss step before scene mode 11: the team loses items and half its money.
            FEN_CYCLES(2);
            r[0] = r[fen::SP] + kOutcomeCopy;
            FEN_CALL(ModeEntryAuxGet);
            FEN_CYCLES(1);
            r[10] = 0;
            FEN_CALL_NTH(GlobalByte0Get, 2);
            FEN_CYCLES(2);
            if (r[0] == 2 || r[0] == 3) {
                FEN_CALL(GameVar27Resolve);
                FEN_CYCLES(1);
                r[8] = r[0];
                FEN_CALL(GameVarFlag54);
                FEN_CYCLES(2);
                r[9] = r[0];
                r[0] = r[8];
                FEN_CALL(IdSpecialCheck);
                FEN_CYCLES(3);
                if (r[0] != 0 && r[9] != 2 && r[9] != 3) r[10] = 1;
            }
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, r[fen::SP] + kOutcomeCopy + kOutcomePlace);
            r[1] = fen::Ld32(r, kOutcomeMarkPool);
            if (r[10] == 0 && (r[0] < 180 || r[0] > 190) &&
                fen::LdS16(r, r[fen::SP] + kOutcomeCopy + kOutcomeMark) != r[1]) {
                for (r[8] = 0; r[8] < kArrayRecords; r[8]++) {
                    FEN_CYCLES(6);
                    r[9] = GameRecs(r) + r[8] * kGameRecBytes;
                    if (!(fen::Ld8(r, r[9] + kGameRecFlags) & 1)) continue;
                    if (fen::LdS16(r, r[9] + kGameRecId) == 183) {
                        FEN_CYCLES(2);
                        r[0] = fen::Ld8(r, r[9] + kGameRecOwner);
                        FEN_CALL_NTH(ForwardRosterA, 2);
                        FEN_CYCLES(1);
                        r[0] = r[9];
                        FEN_CALL_NTH(GameRecClear, 3);
                        continue;
                    }
                    FEN_CYCLES(1);
                    r[0] = r[9];
                    FEN_CALL_NTH(GameRecMarkedInRange, 2);
                    FEN_CYCLES(2);
                    if (r[0] == 0) continue;
                    r[0] = 100;
                    FEN_CALL(Rand16Below);
                    FEN_CYCLES(2);
                    if (S(r[0]) >= 50) continue;
                    r[0] = fen::Ld8(r, r[9] + kGameRecOwner);
                    FEN_CALL_NTH(ForwardRosterA, 3);
                    FEN_CYCLES(1);
                    r[0] = r[9];
                    FEN_CALL_NTH(GameRecClear, 4);
                }
                FEN_CYCLES(1);
                FEN_CALL_NTH(GameRecsCall, 2);
                FEN_CALL(GameSlotWordGet);
                FEN_CYCLES(3);
                r[0] = fen::Asr(r[0] + fen::Lsr(r[0], 31), 1); // signed halving toward zero
                FEN_CALL_NTH(GameSlotWordSet, 2);
            }
            FEN_CALL_NTH(GlobalByte0InRange2To3, 2);
            FEN_CYCLES(1);
            if (r[0] != 0) FEN_CALL_NTH(Area256Settle, 2);
        }

        if (r[4] != 7 && r[4] != 6) {
            OV10_RUN_GROUP(kSceneGroup, Ov11ModeMain, 4, 2, r[4], r[5]);
            FEN_CYCLES(1);
            while (r[5] == 9) OV10_RUN_GROUP(kSceneGroup, Ov11ModeMain, 5, 3, 2, r[5]);
            FEN_CYCLES(2);
            if (r[5] == 10) {
                r[0] = kSoundStopId;
                FEN_CALL_NTH(SndStopAllFade, 2);
                FEN_CYCLES(2);
                r[6] = 1;
                r[0] = r[6];
                r[fen::SP] += kFrameBytes;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
            if (r[5] == 11) {
                FEN_CYCLES(1);
                r[0] = 1;
                FEN_CALL(SaveModeSet);
                FEN_CYCLES(1);
                r[0] = kSoundStopId;
                FEN_CALL_NTH(SndStopAllFade, 3);
                FEN_CYCLES(2);
                r[0] = r[6];
                r[fen::SP] += kFrameBytes;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            }
            if (r[5] == 4) {
                FEN_CYCLES(1);
                r[4] = 15;
                continue;
            }
        }

        // Post-mode step: set up the grid mode's block from the result.
        FEN_CYCLES(3);
        r[11] = r[fen::SP] + kParams;
        r[0] = r[11];
        r[1] = kParamsBytes;
        FEN_CALL(MemZero8);
        FEN_CYCLES(3);
        fen::St8(r, r[11] + kParamsFresh, 0);
        fen::St8(r, r[11] + kParamsHasRec68, 0);
        for (r[8] = kParamsRec68A; r[8] <= kParamsRec68B; r[8] += kParamsRec68B - kParamsRec68A) {
            FEN_CYCLES(4);
            r[0] = r[11] + r[8];
            r[1] = 0;
            r[2] = kRec68Bytes;
            FEN_CALL_NTH(MemFill8, 1);
            FEN_CYCLES(2);
            fen::St8(r, r[11] + r[8], 0);
            fen::St16(r, r[11] + r[8] + kRec68Id, 0);
        }
        FEN_CYCLES(2);
        if (r[5] == 5) {
            FEN_CALL(ModeEntryParamsApply);
            FEN_CYCLES(1);
            r[0] = r[11];
            FEN_CALL(ModeEntryParamsGet);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, kEntryFormatPool);
            r[1] = fen::LdS8(r, r[11] + kParamsLevel);
            r[2] = fen::LdS16(r, r[11] + kParamsId);
            FEN_CALL_NTH(DebugFormat256, 1);
        } else if (r[5] == 0) {
            FEN_CALL_NTH(SaveStateQuery, 1);
            FEN_CYCLES(3);
            r[9] = fen::Ld32(r, fen::Ld32(r, kRec68Pool));
            if (r[0] == fen::Ld32(r, kSaveStatePool)) {
                FEN_CYCLES(5);
                fen::St8(r, r[11] + kParamsFresh, 1);
                fen::St8(r, r[11] + kParamsFromScene, 1);
                fen::St8(r, r[11] + kParamsLevel, 0);
                if (fen::LdS16(r, r[9] + kRec68Id) != 0) {
                    FEN_CYCLES(2);
                    fen::St8(r, r[11] + kParamsHasRec68, 1);
                    r[0] = r[11] + kParamsRec68A;
                    FEN_CALL(StateMemberCopyOut);
                } else {
                    FEN_CYCLES(1);
                    fen::St8(r, r[11] + kParamsHasRec68, 0);
                }
                FEN_CYCLES(1);
                r[0] = r[fen::SP] + kSlotRecord;
                FEN_CALL(StateMemberExtraGet);
                FEN_CYCLES(3);
                r[10] = r[fen::SP] + kSlotRecord;
                if (fen::Ld16(r, r[10] + 4) == 0) {
                    fen::St8(r, r[11] + kParamsHasSlotRec, 0);
                    r[0] = r[11] + kParamsSlotRec;
                    FEN_CALL_NTH(GameRecClear, 5);
                } else {
                    FEN_CYCLES(6);
                    fen::St16(r, r[11] + kParamsSlotRec, fen::Ld16(r, r[10]));
                    fen::St8(r, r[11] + kParamsHasSlotRec, 1);
                    fen::St16(r, r[11] + kParamsSlotRec + 2, fen::Ld16(r, r[10] + 2));
                    fen::St16(r, r[11] + kParamsSlotRec + 4, fen::Ld16(r, r[10] + 4));
                    fen::St8(r, r[11] + kParamsSlotRec, 1);
                }
            } else {
                FEN_CYCLES(2);
                r[5] = 1;
                r[4] = 10;
            }
            FEN_CYCLES(4);
            r[9] = fen::Ld32(r, fen::Ld32(r, kRec68Pool));
            r[0] = r[9];
            r[1] = 0;
            r[2] = kRec68Bytes;
            FEN_CALL_NTH(MemFill8, 2);
            FEN_CYCLES(1);
            fen::St16(r, r[9] + kRec68Id, 0);
        } else if (r[5] == 2) {
            FEN_CALL_NTH(GlobalWord4Get, 1);
            FEN_CYCLES(2);
            if (r[0] == 2) {
                fen::St8(r, r[11] + kParamsFromScene, 1);
                fen::St8(r, r[11] + kParamsFresh, 0);
                FEN_CALL_NTH(SaveStateQuery, 2);
                FEN_CYCLES(3);
                if (r[0] == fen::Ld32(r, kSaveStatePool)) {
                    r[5] = 2;
                } else {
                    r[5] = 1;
                    r[4] = 10;
                }
            } else {
                FEN_CYCLES(1);
                r[5] = 3;
            }
            FEN_CYCLES(1);
            if (r[5] == 3) {
                FEN_CALL(GlobalByte13Get);
                FEN_CYCLES(3);
                r[8] = r[0] & 0xFF;
                r[5] = 1;
                r[4] = 10;
                if (r[8] <= 1) {
                    FEN_CALL_NTH(GlobalByte0GetB, 1);
                    FEN_CYCLES(2);
                    r[9] = r[0];
                    if (r[9] != 255) {
                        FEN_CALL_NTH(Def12Bit7, 1);
                        FEN_CYCLES(2);
                        if (r[0] == 0) {
                            r[5] = 7;
                            r[4] = 9;
                        } else {
                            FEN_CALL_NTH(GlobalWord4Get, 2);
                            FEN_CYCLES(2);
                            if (r[0] == 2) {
                                r[5] = 3;
                                r[4] = 6;
                            }
                        }
                    }
                }
            }
            FEN_CYCLES(1);
            if (r[5] == 1) r[4] = 10;
        }

        FEN_CYCLES(2);
        if (r[5] == 0 || r[5] == 2 || r[5] == 3 || r[5] == 5) {
            if (r[5] == 5) {
                FEN_CYCLES(1);
                r[0] = r[fen::SP] + kPickByte;
                FEN_CALL(GameVarReadPair);
                FEN_CYCLES(2);
                if (r[0] != 0) {
                    r[0] = fen::LdS8(r, r[fen::SP] + kPickByte);
                    FEN_CALL(StateTableEntryAt);
                    FEN_CYCLES(5);
                    r[1] = fen::LdS8(r, r[0] + kStateEntryCount);
                    r[1] = S(r[1]) - 1 > 0 ? r[1] - 1 : 0;
                    fen::St8(r, r[0] + kStateEntryCount, r[1]);
                    OV10_RUN_GROUP(kSmallGroup, Ov34Head, 6, 3, 8, r[10]);
                } else {
                    FEN_CALL_NTH(GlobalByte0GetB, 2);
                    FEN_CALL_NTH(Def12Bit7, 2);
                    FEN_CYCLES(1);
                    if (r[0] == 0) OV10_RUN_GROUP(kSmallGroup, Ov34Head, 7, 4, 7, r[10]);
                }
            }
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, kGridFormatPool);
            r[1] = fen::LdS8(r, r[11] + kParamsShown);
            FEN_CALL_NTH(DebugFormat256, 2);
            FEN_CYCLES(1);
            r[0] = kGridGroup;
            FEN_CALL_NTH(OverlayGroupLoad, 8);
            FEN_CYCLES(2);
            r[0] = r[11];
            r[1] = 1;
            FEN_CALL_OVERLAY(GridModeRun);
            FEN_CYCLES(1);
            r[0] = kGridGroup;
            FEN_CALL_NTH(IdDispatch37B, 8);
            FEN_CYCLES(1);
            r[0] = 0;
            FEN_CALL_NTH(ModeEntryParamsSet, 1);
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, kResultFormatPool);
            r[1] = fen::Ld32(r, r[11] + kParamsResult);
            FEN_CALL_NTH(DebugFormat256, 3);
            FEN_CYCLES(3);
            r[8] = fen::Ld32(r, r[11] + kParamsResult);
            switch (S(r[8])) {
            case 3:
            case -2:
                FEN_CYCLES(2);
                r[6] = 1;
                r[0] = r[6];
                r[fen::SP] += kFrameBytes;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
            case -1: r[4] = 11; break;
            case 0: r[4] = 10; break;
            case 1: r[4] = 8; break;
            case 2: r[4] = 9; break;
            case 4:
                FEN_CALL(TallyInc20);
                FEN_CYCLES(1);
                r[4] = 8;
                break;
            default: r[4] = 10; break;
            }
            FEN_CYCLES(3);
            if (r[4] == 8 || r[4] == 9 || r[4] == 11) {
                r[0] = r[11] + kParamsOutcome;
                r[1] = 1;
                FEN_CALL_NTH(ModeEntryAuxSet, 1);
            } else {
                r[0] = 0;
                r[1] = 0;
                FEN_CALL_NTH(ModeEntryAuxSet, 2);
            }
        }
        FEN_CYCLES(1);
        r[0] = 0;
        FEN_CALL_NTH(ModeEntryParamsSet, 2);
    }
}

#undef OV10_RUN_GROUP
