// The screen launcher of the third script-object module: opens a menu, dialog
// or list screen for a script by selector, or answers a few questions at once;
// and the poller that hands a waiting script the screen's answer.
#include "game/declarations/ov13.h"
#include "game/declarations/ov19.h"
#include "game/overlays/ov11/script_machine/script_waits/waits_layout.h"

using namespace ov11;

namespace {
constexpr u32 kLaunchReadyPool = 0x022E68C8, kLaunchResultPool = 0x022E68D0, kCaptionFlagsPool = 0x022E68CC,
              kAreaLineFormatPool = 0x022E68D8, kAreaMissFormatPool = 0x022E68DC, kEntryLineFormatPool = 0x022E68E0;
constexpr u32 kPollReadyPool = 0x022E6E60, kPollResultPool = 0x022E6E64;
constexpr u32 kLastSelector = 76, kLastPolled = 75;
constexpr u32 kTextBytes = 1024, kPromptText = 564, kNameBytes = 10;
constexpr u32 kGroupScreen = 17, kGroupHelper = 18, kGroupWindow = 32;
constexpr u32 kPairArea = 2, kAreaSlots = 8;
constexpr u32 kVarOverlayMode = 92, kVarAreaA = 104, kVarAreaB = 105, kVarCounter = 110, kVarVisits = 51;
constexpr u32 kCounterBase = 8, kCounterTop = 9, kVisitsMax = 100;
constexpr u32 kEntryLevel = 172; // signed byte of a state-table entry
constexpr u32 kFlagNone = 1u << 0, kFlagA = 1u << 2, kFlagC = 1u << 3, kFlagB = 1u << 4, kFlagById = 1u << 14;
// ScriptScreenLaunch's frame: an outgoing stack word, two text buffers, a
// record, the picked halfword and block, the area pair and the entry byte.
constexpr u32 kA = 0x008, kB = kA + kTextBytes, kRec = kB + kTextBytes, kH = kRec + 0x48, kBlock = kH + 4,
              kFirst = kBlock + 8, kIndex = kFirst + 4, kByte = kIndex + 4, kLaunchFrame = kByte + 4;
// ScriptScreenPoll's frame.
constexpr u32 kPH = 0x00, kPBlock = 0x04, kPP = 0x0C, kPFirst = 0x10, kPIndex = 0x14, kPollFrame = 0x18;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7;


// The script waits for the screen's answer.
inline void Wait(u32* r) {
    fen::St8(r, fen::Ld32(r, kLaunchReadyPool), 0);
    r[0] = 1;
}
// The answer is there at once (r5 = the answer word).
inline void Answer(u32* r, u32 v) {
    fen::St32(r, r[5], v);
    r[0] = 0;
}
inline void AnswerResult(u32* r, u32 pool, u32 v) {
    fen::St32(r, fen::Ld32(r, pool), v);
    Answer(r, v);
}

#define CALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)

// The area's entry at the stored index, classified into R: r0 non-zero when
// the byte check gave an entry and the entry a result (r6 = the entry).
fen::Flow AreaEntry(fen::Frame& f, u32* r) {
    r[0] = fen::Sp(r, kByte);
    CALL(GameVar215Check, 1);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = kPairArea;
    r[1] = fen::Sp(r, kFirst);
    r[2] = fen::Sp(r, kIndex);
    CALL(GameVarPairGet, 1);
    r[0] = fen::Sext8(fen::Ld32(r, fen::Sp(r, kIndex)));
    CALL(Area256Entry32At, 1);
    r[6] = r[0];
    r[0] = fen::Sp(r, kRec);
    r[1] = r[6];
    r[2] = fen::Ld8(r, fen::Sp(r, kByte));
    CALL(RecordKindDispatch13, 1);
    return fen::Flow::Next;
}

// Selector 41: the first entry from the stored index on that gives a result.
fen::Flow AreaSearch(fen::Frame& f, u32* r) {
    r[0] = fen::Sp(r, kByte);
    CALL(GameVar215Check, 2);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = kPairArea;
        r[1] = fen::Sp(r, kFirst);
        r[2] = fen::Sp(r, kIndex);
        CALL(GameVarPairGet, 2);
        for (r[7] = fen::Ld32(r, fen::Sp(r, kIndex)); static_cast<s32>(r[7]) < static_cast<s32>(kAreaSlots); r[7]++) {
            FEN_CYCLES(8);
            r[0] = r[7];
            CALL(Area256Entry32At, 2);
            r[6] = r[0];
            r[0] = fen::Sp(r, kRec);
            r[1] = r[6];
            r[2] = fen::Ld8(r, fen::Sp(r, kByte));
            CALL(RecordKindDispatch13, 2);
            r[0] = 0;
            r[1] = kVarAreaA;
            r[2] = fen::Ld8(r, r[6] + 1);
            CALL(GameVarSet, 1);
            r[0] = 0;
            r[1] = kVarAreaB;
            r[2] = fen::Ld8(r, r[6] + 2);
            CALL(GameVarSet, 2);
            r[0] = fen::Ld32(r, kAreaLineFormatPool);
            CALL(DebugFormat256, 1);
            FEN_CYCLES(3);
            if (fen::Ld8(r, fen::Sp(r, kRec)) != 0) {
                r[0] = kPairArea;
                r[1] = fen::Ld32(r, fen::Sp(r, kFirst));
                r[2] = r[7];
                CALL(GameVarUpdatePair, 1);
                r[0] = fen::Sext16(fen::Ld16(r, fen::Sp(r, kRec) + 2));
                r[1] = fen::Sext16(fen::Ld16(r, fen::Sp(r, kRec) + 4));
                CALL(ValueRecSet16And14, 1);
                AnswerResult(r, kLaunchResultPool, fen::Ld8(r, r[6] + 1));
                return fen::Flow::Next;
            }
            fen::St32(r, fen::Sp(r, kIndex), r[7] + 1);
        }
    }
    FEN_CYCLES(4);
    AnswerResult(r, kLaunchResultPool, 0xFFFFFFFFu);
    r[0] = fen::Ld32(r, kAreaMissFormatPool);
    CALL(DebugFormat256, 2);
    CALL(Area256Settle, 1);
    // r1 is what the refresh left: the first variable of the pair gets no value of its own here.
    r[0] = kPairArea;
    r[2] = 0;
    CALL(GameVarUpdatePair, 2);
    r[0] = 0;
    return fen::Flow::Next;
}

// Selector 76: raises the stored counter toward the table's count, 9 at most at a time past 8.
fen::Flow CounterStep(fen::Frame& f, u32* r) {
    CALL(RankTableScan, 1);
    r[6] = r[0];
    r[0] = 0;
    r[1] = kVarCounter;
    CALL(GameVarGet, 1);
    FEN_CYCLES(5);
    const u32 v = r[0] & 0xFF;
    fen::St32(r, r[5], 0);
    if (r[6] > v) {
        u32 next = r[6];
        if (r[6] >= kCounterTop) {
            next = v < kCounterTop ? kCounterTop : (v + 1) & 0xFF;
            fen::St32(r, r[5], next - kCounterBase);
        }
        r[0] = 0;
        r[1] = kVarCounter;
        r[2] = next;
        CALL(GameVarSet, 3);
    }
    r[0] = 0;
    return fen::Flow::Next;
}

// The launch by selector r4; r5 = the answer word; r0 = 1 to wait, 0 when answered.
fen::Flow Launch(fen::Frame& f, u32* r) {
    r[0] = 1; // what the starters without an argument receive
    switch (r[4]) {
    case 1:
    case 2:
        r[0] = r[4] == 1 ? 0 : 3;
        r[2] = 0;
        CALL(DlgA488ProcOpen, 1);
        break;
    case 3:
        r[0] = fen::Sp(r, kA);
        r[1] = kNameBytes;
        CALL(PoolJumpPoolArg, 1);
        r[0] = 2;
        r[1] = fen::Sp(r, kA);
        r[2] = fen::Sp(r, kA);
        CALL(DlgA488ProcOpen, 2);
        break;
    case 4:
        CALL(SceneTaskStart9, 1);
        fen::OutArg(r, 0, 0);
        r[0] = fen::Sp(r, kA);
        r[1] = kTextBytes;
        r[2] = kPromptText;
        r[3] = fen::Ld32(r, kCaptionFlagsPool);
        CALL(TextFormatById, 1);
        r[0] = fen::Sp(r, kB);
        r[1] = fen::Sp(r, kA);
        CALL(TextCopyUnescape, 1);
        r[0] = 1;
        r[1] = fen::Sp(r, kB);
        r[2] = fen::Sp(r, kB);
        CALL(DlgA488ProcOpen, 3);
        break;
    case 11:
        fen::St8(r, fen::Ld32(r, kLaunchReadyPool), 0);
        r[0] = 0;
        CALL(ScriptSceneExitPrepare, 1);
        r[0] = 1;
        return fen::Flow::Next;
    case 12:
    case 13:
        r[0] = r[4] - 12;
        CALL(TaskReqVeneerArg, 1);
        break;
    case 15: CALL(TaskReqVeneerC, 1); break;
    case 16:
        r[0] = 0;
        CALL(TaskReqStoreArgA, 1);
        break;
    case 18:
    case 19:
        r[0] = r[4] - 18;
        CALL(TaskReqStoreArgC, 1);
        break;
    case 20:
        r[0] = 0;
        CALL(TaskReqStoreArgB, 1);
        break;
    case 21: CALL(TaskReqVeneerD, 1); break;
    case 23: CALL(TaskReqVeneerE, 1); break;
    case 25: CALL(TaskReqVeneerG, 1); break;
    case 27: CALL(TaskReqVeneerF, 1); break;
    case 29: CALL(TaskReqClearFlagA, 1); break;
    case 30: CALL(TaskReqClearFlagB, 1); break;
    case 31: CALL(TaskReqClearFlagSync, 1); break;
    case 32: CALL(TaskReqIfIdle, 1); break;
    case 35:
        r[0] = 2;
        CALL(StateTableCountKind, 1);
        if (static_cast<s32>(r[0]) <= 0) {
            AnswerResult(r, kLaunchResultPool, 2);
            return fen::Flow::Next;
        }
        CALL(TaskSceneCtlChoiceRequest, 1);
        break;
    case 36: CALL(TaskStateDlgExitRequest, 1); break;
    case 39:
    case 40:
        r[0] = r[4] - 39;
        CALL(TaskChoiceCtlRequest, 1);
        break;
    case 41: return AreaSearch(f, r);
    case 42:
    case 43:
        fen::St8(r, fen::Sp(r, kRec), 0);
        FEN_DO(AreaEntry(f, r));
        FEN_CYCLES(4);
        if (r[4] == 42) {
            if (r[0] == 0) {
                Answer(r, 0);
                return fen::Flow::Next;
            }
            u32 v = (fen::LdS16(r, fen::Sp(r, kRec) + 4) != 0 ? 2 : 0) +
                    (fen::LdS16(r, fen::Sp(r, kRec) + 2) != 0 ? 1 : 0);
            if (v == 0) v = 3;
            AnswerResult(r, kLaunchResultPool, v);
            return fen::Flow::Next;
        }
        r[0] = fen::Ld32(r, kEntryLineFormatPool);
        CALL(DebugFormat256, 3);
        if (fen::Ld8(r, fen::Sp(r, kRec)) == 0) {
            Answer(r, 0);
            return fen::Flow::Next;
        }
        r[0] = fen::Ld8(r, fen::Sp(r, kRec));
        CALL(TaskReqVeneerH, 1);
        break;
    case 48:
        r[0] = kGroupScreen;
        CALL(OverlayGroupLoad, 1);
        OV11_HELPER_CALL_OVERLAY_NTH(Ov13Head, 1); // the head of whichever screen overlay the group loaded
        break;
    case 49:
    case 57:
    case 58:
        r[0] = r[4] == 49 ? kGroupScreen : kGroupHelper;
        if (r[4] == 57) {
            CALL(OverlayGroupLoad, 2);
        } else {
            CALL(IdDispatch37B, 1);
        }
        Answer(r, 0);
        return fen::Flow::Next;
    case 52:
        r[0] = fen::Sp(r, kH);
        CALL(HalfGet2Copy, 1);
        r[0] = 10;
        r[1] = fen::Sext16(fen::Ld16(r, fen::Sp(r, kH)));
        CALL(TaskTablePickRequest, 1);
        break;
    case 53:
        r[0] = fen::Sp(r, kH);
        CALL(HalfGet0CopyB, 1);
        r[0] = fen::Sp(r, kBlock);
        CALL(Bytes8CopyOut, 1);
        r[0] = fen::Sext16(fen::Ld16(r, fen::Sp(r, kH)));
        r[1] = fen::Sp(r, kBlock);
        CALL(TaskNamePickRequest, 1);
        break;
    case 54: CALL(TaskReqVeneerI, 1); break;
    case 55: CALL(TaskReqVeneerJ, 1); break;
    case 56: CALL(TaskReqVeneerK, 1); break;
    case 59:
        r[0] = 0;
        r[1] = kVarOverlayMode;
        CALL(GameVarGet, 2);
        r[0] = r[0] == 1 ? 1 : 0;
        CALL(TaskReqOverlayHead, 1);
        break;
    case 60:
        r[0] = kGroupHelper;
        CALL(OverlayGroupLoad, 3);
        r[0] = 2;
        CALL(TaskReqOverlayHead, 2);
        break;
    case 61:
        r[0] = fen::Sp(r, kRec);
        CALL(SaveProbeResultGet, 1);
        if (fen::Ld32(r, fen::Sp(r, kRec)) != 0) {
            r[0] = 1;
            CALL(SceneLeaveInputEnable, 1);
        }
        Answer(r, 0);
        return fen::Flow::Next;
    case 62: Answer(r, 0); return fen::Flow::Next;
    case 63:
    case 64:
        r[0] = 0;
        r[1] = fen::Sp(r, kRec);
        CALL(PointPairEntryCall, 1);
        r[0] = fen::Sp(r, kRec);
        if (r[4] == 63) {
            r[1] = 0;
            CALL(TaskRecOfferRequest, 1);
        } else {
            r[1] = 1;
            CALL(TaskPromptChoiceRequest, 1);
        }
        break;
    case 65:
        r[0] = fen::Sp(r, kRec);
        CALL(PresetMemberBuild, 1);
        r[0] = fen::Sp(r, kRec);
        r[1] = 1;
        CALL(TaskMemberNamingRequest, 1);
        break;
    case 66:
        r[0] = 0;
        CALL(ModeEntryAuxGet, 1);
        if (r[0] == 0) {
            Answer(r, 0xFFFFFFFFu);
            return fen::Flow::Next;
        }
        CALL(TaskReqVeneerL, 1);
        break;
    case 67:
    case 68:
    case 69:
    case 70:
        r[0] = r[4] - 67;
        CALL(TaskListMenuRequest, 1);
        break;
    case 71:
        r[0] = kGroupWindow;
        CALL(OverlayGroupLoad, 4);
        CALL(GameVar49Get, 1);
        r[0] = r[0] <= 4 ? r[0] + 1 : 0;
        OV11_HELPER_CALL_OVERLAY_NTH(Ov19CloseTopWindow, 1); // the routine there of the overlay the group loaded
        break;
    case 73:
        r[0] = kGroupWindow;
        CALL(IdDispatch37B, 2);
        fen::St32(r, r[5], fen::Ld32(r, fen::Ld32(r, kLaunchResultPool)));
        r[0] = 1;
        return fen::Flow::Next;
    case 74: CALL(TaskReqVeneerM, 1); break;
    case 75: CALL(TaskReqVeneerN, 1); break;
    case 76: return CounterStep(f, r);
    default: break; // nothing to open: the script waits
    }
    Wait(r);
    return fen::Flow::Next;
}

// The mailbox: when a screen has posted, its answer into the word (r5); r0 = 1 then.
inline void Mailbox(u32* r) {
    r[0] = 0;
    if (fen::Ld8(r, fen::Ld32(r, kPollReadyPool)) != 0) {
        fen::St32(r, r[5], fen::Ld32(r, fen::Ld32(r, kPollResultPool)));
        r[0] = 1;
    }
}

// Selector 35: the case of the chosen entry, from its flags.
fen::Flow Classify(fen::Frame& f, u32* r) {
    r[6] = fen::Ld32(r, fen::Ld32(r, kPollResultPool));
    if (static_cast<s32>(r[6]) < 0) {
        fen::St32(r, r[5], 1);
        return fen::Flow::Next;
    }
    r[0] = fen::Sext8(r[6]);
    CALL(StateTableEntryAt, 1);
    r[7] = r[0];
    r[0] = fen::Sext16(r[6]);
    CALL(IdByteTableGet, 1);
    r[1] = fen::Sext8(r[0]);
    r[0] = fen::Sp(r, kPP);
    CALL(StateEntryWordsGet, 1);
    r[0] = fen::Ld8(r, fen::Sp(r, kPP));
    r[1] = fen::Ld8(r, fen::Sp(r, kPP) + 1);
    r[2] = 0;
    CALL(DefIdEntryCheckEx, 1);
    FEN_CYCLES(6);
    const u32 flags = r[0];
    if (flags & kFlagA) {
        fen::St32(r, r[5], 3);
    } else if (flags & kFlagB) {
        fen::St32(r, r[5], 5);
    } else if (flags & kFlagC) {
        fen::St32(r, r[5], 4);
    } else if (static_cast<s32>(fen::LdS8(r, r[7] + kEntryLevel)) <= 0) {
        fen::St32(r, r[5], 6);
    } else if (flags & kFlagById) {
        r[0] = fen::Sext8(r[6]);
        CALL(ModeEntryParamsFromState, 1);
        u32 code;
        if (IdCaseOf(fen::Ld8(r, fen::Sp(r, kPP)), &code)) fen::St32(r, r[5], code);
    } else if (flags & kFlagNone) {
        fen::St32(r, r[5], 18);
    } else {
        r[7] = flags;
        r[0] = fen::Sext8(r[6]);
        CALL(ModeEntryParamsFromState, 2);
        fen::St32(r, r[5], r[7] == 0 ? 0 : 19);
    }
    return fen::Flow::Next;
}

// The poll by selector r4; r5 = the answer word; r0 = 1 once answered.
fen::Flow Poll(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    if (r[4] > kLastPolled) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    switch (r[4]) {
    case 0:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
    case 28:
    case 37:
    case 38:
    case 41:
    case 42:
    case 44:
    case 45:
    case 46:
    case 47:
    case 49:
    case 51:
    case 56:
    case 57:
    case 58: r[0] = 0; return fen::Flow::Next; // never answered
    case 35:
        r[0] = 0;
        if (fen::Ld8(r, fen::Ld32(r, kPollReadyPool)) == 0) return fen::Flow::Next;
        FEN_DO(Classify(f, r));
        r[0] = 1;
        return fen::Flow::Next;
    case 39:
    case 40:
        Mailbox(r);
        if (r[0] != 0 && fen::Ld32(r, r[5]) != 0) {
            r[0] = fen::Sp(r, kPH);
            CALL(HalfGet2Copy, 1);
            r[0] = fen::Sext16(fen::Ld16(r, fen::Sp(r, kPH)));
            r[1] = 0;
            CALL(ScriptHostPostScript, 1);
            r[0] = 1;
        }
        return fen::Flow::Next;
    case 43:
        r[0] = 0;
        if (fen::Ld8(r, fen::Ld32(r, kPollReadyPool)) == 0) return fen::Flow::Next;
        if (static_cast<s32>(fen::Ld32(r, fen::Ld32(r, kPollResultPool))) >= 0) {
            r[0] = 0;
            r[1] = kVarVisits;
            CALL(GameVarGet, 1);
            if (static_cast<s32>(r[0]) < static_cast<s32>(kVisitsMax)) {
                r[2] = r[0] + 1;
                r[0] = 0;
                r[1] = kVarVisits;
                CALL(GameVarSet, 1);
            }
            r[0] = 0;
            r[1] = kVarOverlayMode;
            r[2] = 1;
            CALL(GameVarSet, 2);
            fen::St32(r, r[5], 1);
        } else {
            fen::St32(r, r[5], 0);
        }
        r[0] = kPairArea;
        r[1] = fen::Sp(r, kPFirst);
        r[2] = fen::Sp(r, kPIndex);
        CALL(GameVarPairGet, 1);
        r[0] = fen::Sext8(fen::Ld32(r, fen::Sp(r, kPIndex)));
        CALL(Area256Entry32At, 1);
        CALL(Entry32CheckDone, 1);
        r[0] = kPairArea;
        r[1] = fen::Ld32(r, fen::Sp(r, kPFirst));
        r[2] = fen::Ld32(r, fen::Sp(r, kPIndex)) + 1;
        CALL(GameVarUpdatePair, 1);
        r[0] = 1;
        return fen::Flow::Next;
    case 52:
    case 53:
        r[0] = fen::Sp(r, kPH);
        if (r[4] == 52) {
            CALL(TaskTablePickQuery, 1);
        } else {
            r[1] = fen::Sp(r, kPBlock);
            CALL(TaskNamePickQuery, 1);
        }
        FEN_CYCLES(3);
        if (r[0] == 0) return fen::Flow::Next;
        r[6] = fen::Sext16(fen::Ld16(r, fen::Sp(r, kPH)));
        fen::St32(r, r[5], r[6]);
        if (r[6] != 0xFFFFFFFFu) {
            if (r[4] == 52) {
                CALL(HalfSet2, 1);
                CALL(NewGameSetUp, 1);
                r[0] = r[6];
                r[1] = 0;
                CALL(ScriptHostPostScript, 2);
            } else {
                CALL(HalfSet0B, 1);
                r[0] = fen::Sp(r, kPBlock);
                CALL(Bytes8CopyIn, 1);
                CALL(NewGameSetUp, 2);
                r[0] = r[6];
                r[1] = fen::Sp(r, kPBlock);
                r[2] = 0;
                r[3] = 0;
                CALL(ScriptHostPostKind6, 1);
            }
        }
        fen::St8(r, fen::Ld32(r, kPollReadyPool), 1);
        r[0] = 1;
        return fen::Flow::Next;
    case 60:
        if (fen::Ld8(r, fen::Ld32(r, kPollReadyPool)) != 0) {
            r[0] = kGroupHelper;
            CALL(IdDispatch37B, 1);
        }
        Mailbox(r);
        return fen::Flow::Next;
    case 61:
    case 62:
        fen::St32(r, r[5], 0);
        r[0] = 1;
        return fen::Flow::Next;
    default: Mailbox(r); return fen::Flow::Next;
    }
}
} // namespace

// Opens the screen of selector r0 for a script, or answers into the word at
// r1 at once; 1 when the script must wait for the screen's answer.
FEN_FUNC(ScriptScreenLaunch) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kLaunchFrame;
    r[4] = r[0];
    r[5] = r[1];
    fen::St8(r, fen::Ld32(r, kLaunchReadyPool), 1);
    if (r[4] > kLastSelector) {
        Wait(r);
    } else {
        FEN_DO(Launch(f, r));
    }
    r[fen::SP] += kLaunchFrame;
    FEN_POP_RETURN(kSaved);
}

// Whether the screen of selector r0 has answered; the answer goes to the word at r1.
FEN_FUNC(ScriptScreenPoll) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kPollFrame;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Poll(f, r));
    r[fen::SP] += kPollFrame;
    FEN_POP_RETURN(kSaved);
}
