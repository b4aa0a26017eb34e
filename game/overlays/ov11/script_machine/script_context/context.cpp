// Script contexts: the flag bytes, frame and start-record resets, creation,
// the queries the actor managers and the host ask, starting, halting,
// cancelling and ending scripts with the saved frame of an interrupted one,
// and waiting for and delivering signals.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
// Pool words.
constexpr u32 kFlagSetPool = 0x022DC818, kFlagClearPool = 0x022DC82C, kLiteralJumpPool = 0x022DC93C,
              kHaltDiagFormatPool = 0x022DCCDC, kHaltDiagRunningPool = 0x022DCCE0, kHaltDiagSavedPool = 0x022DCCE4,
              kHaltDiagModePool = 0x022DCCE8, kStartDiagFormatPool = 0x022DCEDC, kStartDiagRunningPool = 0x022DCEE0,
              kStartDiagSavedPool = 0x022DCEE4, kStartDiagModePool = 0x022DCEE8, kWaitSignalBlockPool = 0x022DCF08,
              kSignalBytesPool = 0x022DD158, kSignalBlockPool = 0x022DD15C, kSignalWordsPool = 0x022DD160;
constexpr u32 kFlagsBufferSize = 0x20; // the owner's flag buffer on the stack
constexpr u32 kResumeFlag = 0x10;

constexpr u32 kNone16 = 0xFFFF;

inline s32 StartMode(u32* r, u32 frame) { return fen::LdS16(r, frame + kFrStartMode); }
// startMode 1, 2 or 3, tested as startMode - 1 <= 2 unsigned in 16 bits.
inline bool IsEventMode(u32* r, u32 frame) { return ((fen::Ld16(r, frame + kFrStartMode) - 1) & 0xFFFF) <= 2; }

void FrameReset(u32* r, u32 frame) {
    fen::St16(r, frame + kFrStartMode, kNone16);
    fen::St16(r, frame + kFrState, 0);
    fen::St16(r, frame + kFrStartHalfArg, kNone16);
    fen::St8(r, frame + kFrStartByteArg, 0xFF);
    fen::St32(r, frame + kFrCodeBase, 0);
    fen::St32(r, frame + kFrScriptStart, 0);
    fen::St32(r, frame + kFrPc, 0);
    fen::St32(r, frame + kFrSavedScriptStart, 0);
    fen::St32(r, frame + kFrReturnPc, 0);
    fen::St32(r, frame + kFrInsnAddr, 0);
    fen::St16(r, frame + kFrWaitId, kNone16);
    fen::St16(r, frame + kFrOwnerHalfArg, 0);
    fen::St8(r, frame + kFrOwnerByteArg, 0xFF);
    fen::St16(r, frame + kFrMoveActive, 0);
    fen::St16(r, frame + kFrWaitFrames, 0);
    fen::St16(r, frame + kFrPassFlag, 0);
    fen::St32(r, frame + kFrMoveSpeed, 0);
    for (u32 i = 0; i < 16; i += 4) fen::St32(r, frame + kFrLocals + i, 0);
}

// The whole frame, 16 bytes at a time.
void FrameCopy(u32* r, u32 to, u32 from) {
    for (u32 i = 0; i < kFrSize; i += 16)
        for (u32 w = 0; w < 16; w += 4) fen::St32(r, to + i + w, fen::Ld32(r, from + i + w));
}

// The frame treatment of a start (start mode) or a halt (save mode) `m`,
// r4 = the context: save the running frame, keep it, or drop the saved one.
// The pools name the diagnostics of the two routines.
fen::Flow TreatFrames(fen::Frame& f, u32* r, u32 m, u32 formatPool, u32 runningPool, u32 savedPool, u32 modePool,
                      bool start) {
    const u32 running = r[4] + kCtxFrame, saved = r[4] + kCtxSavedFrame;
    FEN_CYCLES(4);
    switch (m) {
    case 0: FrameReset(r, saved); break;
    case 1:
        if (StartMode(r, running) == 0)
            FrameCopy(r, saved, running);
        else if (StartMode(r, saved) != 0)
            FrameReset(r, saved);
        break;
    case 2:
        if (start && (StartMode(r, running) == 2 || StartMode(r, running) == 4)) break;
        FEN_CYCLES(4);
        if (StartMode(r, running) != 1) {
            r[0] = fen::Ld32(r, formatPool);
            r[1] = fen::Ld32(r, runningPool);
            OV11_HELPER_CALL_NTH(DiagnosticFormat, 1);
        }
        FEN_CYCLES(3);
        if (StartMode(r, saved) != -1) {
            r[0] = fen::Ld32(r, formatPool);
            r[1] = fen::Ld32(r, savedPool);
            OV11_HELPER_CALL_NTH(DiagnosticFormat, 2);
        }
        FEN_CYCLES(8);
        FrameCopy(r, saved, running);
        break;
    case 3:
        if (StartMode(r, running) == 0) FrameCopy(r, saved, running);
        break;
    default:
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, formatPool);
        r[1] = fen::Ld32(r, modePool);
        OV11_HELPER_CALL_NTH(DiagnosticFormat, 3);
        break;
    }
    return fen::Flow::Next;
}

// The running frame as a start leaves it, before its script is set.
void FrameStart(u32* r, u32 running, u32 mode, u32 state, u32 halfArg, u32 byteArg) {
    FrameReset(r, running);
    fen::St16(r, running + kFrStartMode, mode);
    fen::St16(r, running + kFrState, state);
    fen::St16(r, running + kFrStartHalfArg, halfArg);
    fen::St8(r, running + kFrStartByteArg, byteArg);
}

inline void SetCallArea(u32* r, u32 running, u32 codeBase, u32 script, u32 dataBase) {
    fen::St32(r, running + kFrCodeBase, codeBase);
    fen::St32(r, running + kFrPc, script);
    fen::St32(r, running + kFrScriptStart, script);
    fen::St32(r, running + kFrDataBase, dataBase);
    fen::St32(r, running + kFrSavedCodeBase, 0);
    fen::St32(r, running + kFrReturnPc, 0);
    fen::St32(r, running + kFrSavedScriptStart, 0);
    fen::St32(r, running + kFrSavedDataBase, 0);
}
} // namespace

// Raises the scene mode's script flag byte (once at mode start).
FEN_FUNC(ScriptFlagByteSet) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kFlagSetPool), 1);
    FEN_RETURN_LR();
}

// Lowers it again (per-frame manager update).
FEN_FUNC(ScriptFlagByteClear) {
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kFlagClearPool), 0);
    FEN_RETURN_LR();
}

// Empties one script frame.
FEN_FUNC(ScriptFrameReset) {
    FEN_CYCLES(24);
    FrameReset(r, r[0]);
    FEN_RETURN_LR();
}

// Empties a start record.
FEN_FUNC(ScriptStartRecordInit) {
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kStartCodeBase, 0);
    fen::St32(r, r[0] + kStartScript, 0);
    fen::St32(r, r[0] + kStartDataBase, 0);
    fen::St16(r, r[0] + kStartHalfArg, kNone16);
    fen::St8(r, r[0] + kStartByteArg, 0xFF);
    fen::St16(r, r[0] + kStartMode, kNone16);
    FEN_RETURN_LR();
}

// A context without an owner and with both frames empty.
FEN_FUNC(ScriptContextInit) {
    FEN_CYCLES(8);
    fen::St32(r, r[0] + kCtxOwnerKind, 0);
    fen::St32(r, r[0] + kCtxOwner, 0);
    FrameReset(r, r[0] + kCtxFrame);
    FrameReset(r, r[0] + kCtxSavedFrame);
    FEN_RETURN_LR();
}

// A context for an owner of a kind, with the kind's id and value taken once.
FEN_FUNC(ScriptContextCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(ScriptContextInit);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kCtxOwnerKind, r[5]);
    fen::St32(r, r[4] + kCtxOwner, r[6]);
    fen::St16(r, r[4] + kCtxKindId, fen::Ld16(r, r[5] + kKindId));
    r[1] = fen::Ld32(r, r[5] + kKindValueFn);
    if (r[1] != 0) {
        r[0] = r[6];
        FEN_CALL_ADDRESS(r[1]);
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kCtxKindValue, r[0]);
    } else {
        fen::St16(r, r[4] + kCtxKindValue, 0);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Veneer to the ROM routine of its pool word, which returns to the caller.
FEN_FUNC(ScriptLiteralJump) {
    FEN_CYCLES(4);
    FEN_JUMP(fen::Ld32(r, kLiteralJumpPool));
}

// Whether the context has a script (its running frame is not idle).
FEN_FUNC(ScriptContextIsActive) {
    FEN_CYCLES(4);
    r[0] = fen::LdS16(r, r[0] + kRunState) != 0;
    FEN_RETURN_LR();
}

// Whether the context is halted, or runs an ordinary-or-event script that is neither idle nor stopped.
FEN_FUNC(ScriptContextIsBusy) {
    FEN_CYCLES(6);
    const u32 running = r[0] + kCtxFrame;
    const s32 state = fen::LdS16(r, running + kFrState);
    r[0] = StartMode(r, running) == 4 || (IsEventMode(r, running) && state != 0 && state != 1);
    FEN_RETURN_LR();
}

// Whether a start-mode-3 script is running or waiting.
FEN_FUNC(ScriptContextIsMode3Busy) {
    FEN_CYCLES(6);
    const s32 state = fen::LdS16(r, r[0] + kRunState);
    r[0] = fen::LdS16(r, r[0] + kRunStartMode) == 3 && state != 0 && state != 1;
    FEN_RETURN_LR();
}

// Whether either frame runs the script of a start record (the called one's
// start while a call is active).
FEN_FUNC(ScriptContextUsesScript) {
    FEN_CYCLES(4);
    const u32 script = fen::Ld32(r, r[1] + kStartScript);
    for (u32 frame : {r[0] + kCtxFrame, r[0] + kCtxSavedFrame}) {
        FEN_CYCLES(6);
        if (fen::LdS16(r, frame + kFrState) == 0) continue;
        const u32 start = fen::Ld32(r, frame + kFrReturnPc) != 0 ? fen::Ld32(r, frame + kFrSavedScriptStart)
                                                                 : fen::Ld32(r, frame + kFrScriptStart);
        if (start == script) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Whether the running frame waits for signal r1.
FEN_FUNC(ScriptContextWaitIdIs) {
    FEN_CYCLES(4);
    r[0] = static_cast<u32>(fen::LdS16(r, r[0] + kCtxFrame + kFrWaitId)) == r[1];
    FEN_RETURN_LR();
}

// Whether a busy context waits for the third dispatcher or the per-frame update.
FEN_FUNC(ScriptContextIsBusyWaiting) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ScriptContextIsBusy);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        const s32 state = fen::LdS16(r, r[4] + kRunState);
        r[0] = state == 4 || state == 5;
    }
    FEN_POP_RETURN(kR4);
}

// A start record for an event script of the script table, in the object's group.
FEN_FUNC(ScriptStartRecordForEvent) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(ScriptStartRecordFromTable);
    FEN_CYCLES(5);
    fen::St16(r, r[5] + kStartMode, 1);
    if (r[6] != 0) fen::St8(r, r[5] + kStartByteArg, fen::Ld8(r, r[6] + 0x12));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Drops both frames.
FEN_FUNC(ScriptContextClear) {
    FEN_CYCLES(6);
    FrameReset(r, r[0] + kCtxFrame);
    FrameReset(r, r[0] + kCtxSavedFrame);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Drops both frames and marks the context finished.
FEN_FUNC(ScriptContextFinish) {
    FEN_CYCLES(7);
    FrameReset(r, r[0] + kCtxFrame);
    FrameReset(r, r[0] + kCtxSavedFrame);
    fen::St16(r, r[0] + kRunState, kStateFinished);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Finishes the scripts of every actor of the three managers.
FEN_FUNC(ScriptActorsFinishAll) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(EntityKind1EndAllScripts);
    r[4] = r[0];
    FEN_CALL(EntityKind2EndAllScripts);
    r[4] |= r[0];
    FEN_CALL(EntityKind3EndAllScripts);
    FEN_CYCLES(2);
    r[0] |= r[4];
    FEN_POP_RETURN(kR4);
}

// Parks the context (save mode r1 decides what becomes of its script).
FEN_FUNC(ScriptContextHalt) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(TreatFrames(f, r, r[5], kHaltDiagFormatPool, kHaltDiagRunningPool, kHaltDiagSavedPool, kHaltDiagModePool,
                       false));
    FEN_CYCLES(20);
    const u32 running = r[4] + kCtxFrame;
    FrameStart(r, running, 4, kStateStopped, kNone16, 0xFF);
    SetCallArea(r, running, 0, 0, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

// Starts the script of a start record in the running frame; an event script
// saves or replaces what runs by its start mode.
FEN_FUNC(ScriptContextStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    if (r[5] == 0 || fen::Ld32(r, r[5] + kStartScript) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[6] = fen::LdS16(r, r[5] + kStartMode);
    FEN_DO(TreatFrames(f, r, r[6], kStartDiagFormatPool, kStartDiagRunningPool, kStartDiagSavedPool,
                       kStartDiagModePool, true));
    FEN_CYCLES(20);
    const u32 running = r[4] + kCtxFrame;
    FrameStart(r, running, r[6], kStateRunning, fen::Ld16(r, r[5] + kStartHalfArg),
               fen::Ld8(r, r[5] + kStartByteArg));
    SetCallArea(r, running, fen::Ld32(r, r[5] + kStartCodeBase), fen::Ld32(r, r[5] + kStartScript),
                fen::Ld32(r, r[5] + kStartDataBase));
    r[2] = fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + kKindStartFn);
    if (r[2] != 0) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kCtxOwner);
        r[1] = running + kFrOwnerByteArg;
        FEN_CALL_ADDRESS(r[2]);
    }
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Makes the running frame wait for a signal.
FEN_FUNC(ScriptContextWaitSignal) {
    FEN_CYCLES(7);
    fen::St16(r, r[0] + kCtxFrame + kFrWaitId, r[1]);
    fen::St16(r, r[0] + kRunState, kStateWaitB);
    fen::St8(r, fen::Ld32(r, kWaitSignalBlockPool) + 1, 1);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Ends the running script: the saved one resumes (its owner told), or the context goes idle.
FEN_FUNC(ScriptContextEndFrame) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFlagsBufferSize;
    r[4] = r[0];
    const u32 running = r[4] + kCtxFrame, saved = r[4] + kCtxSavedFrame;
    if (fen::LdS16(r, saved + kFrState) == 0) {
        FEN_CYCLES(3);
        FrameReset(r, running);
        r[0] = 0;
        r[fen::SP] += kFlagsBufferSize;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(30);
    FrameCopy(r, running, saved);
    r[5] = fen::Ld32(r, r[4] + kCtxOwnerKind);
    if (fen::Ld32(r, r[5] + kKindResumeByteFn) != 0 && fen::Ld8(r, running + kFrOwnerByteArg) != 0xFF) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kCtxOwner);
        r[1] = r[fen::SP];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kKindFlagsFn), 1);
        FEN_CYCLES(3);
        if (fen::Ld32(r, r[fen::SP]) & kResumeFlag) {
            r[0] = fen::Ld32(r, r[4] + kCtxOwner);
            r[1] = fen::Ld8(r, running + kFrOwnerByteArg);
            FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[5] + kKindResumeByteFn), 2);
        }
    }
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + kKindResumeHalfFn);
    if (r[2] != 0) {
        r[0] = fen::Ld32(r, r[4] + kCtxOwner);
        r[1] = fen::Ld16(r, running + kFrOwnerHalfArg);
        FEN_CALL_ADDRESS_NTH(r[2], 3);
    }
    FEN_CYCLES(3);
    FrameReset(r, saved);
    r[0] = 1;
    r[fen::SP] += kFlagsBufferSize;
    FEN_POP_RETURN(kR4 | kR5);
}

// Cancels the ordinary script (r1 = 0) or the event scripts (r1 != 0).
FEN_FUNC(ScriptContextCancel) {
    FEN_CYCLES(5);
    const u32 running = r[0] + kCtxFrame, saved = r[0] + kCtxSavedFrame;
    if (r[1] == 0) {
        if (StartMode(r, running) == 0) {
            FrameReset(r, running);
            FrameReset(r, saved);
            r[0] = 1;
        } else if (StartMode(r, saved) == 0) {
            FrameReset(r, saved);
            r[0] = 1;
        } else {
            r[0] = 0;
        }
        FEN_RETURN_LR();
    }
    if (IsEventMode(r, saved)) FrameReset(r, saved);
    FEN_CYCLES(4);
    const s32 state = fen::LdS16(r, running + kFrState);
    if (IsEventMode(r, running) && state != 0 && state != 1 && state != 6) {
        fen::St16(r, running + kFrState, kStateStopped);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_RETURN_LR();
}

// Ends an event script: with an interrupted one saved, both go; else the running one ends.
FEN_FUNC(ScriptContextEndEvent) {
    FEN_CYCLES(5);
    if (IsEventMode(r, r[0] + kCtxSavedFrame)) {
        FrameReset(r, r[0] + kCtxFrame);
        FrameReset(r, r[0] + kCtxSavedFrame);
        r[0] = 1;
        FEN_RETURN_LR();
    }
    if (IsEventMode(r, r[0] + kCtxFrame)) FEN_TAIL(ScriptContextEndFrame);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Delivers signal r1 to whichever frame waits for it.
FEN_FUNC(ScriptContextSignal) {
    FEN_CYCLES(4);
    r[2] = 0;
    for (u32 frame : {r[0] + kCtxFrame, r[0] + kCtxSavedFrame}) {
        FEN_CYCLES(5);
        const s32 id = fen::LdS16(r, frame + kFrWaitId);
        if (id != -1 && static_cast<u32>(id) == r[1]) {
            fen::St16(r, frame + kFrWaitId, kNone16);
            r[2] = 1;
        }
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Posts a signal into its slot and raises the pending flag.
FEN_FUNC(ScriptSignalSlotSet) {
    FEN_CYCLES(9);
    fen::St8(r, fen::Ld32(r, kSignalBytesPool) + r[0], 1);
    fen::St32(r, fen::Ld32(r, kSignalWordsPool) + fen::Lsl(r[0], 2), 0);
    fen::St8(r, fen::Ld32(r, kSignalBlockPool) + 1, 1);
    FEN_RETURN_LR();
}
