// Service start: the work area's header, the request and handle-set records,
// the service context the layers Q and R share, and the layer-R area. The
// caller guarantees an area of the full size and valid texts, so nothing here
// checks its input.
#include <initializer_list>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

using namespace ov00;

namespace {
// Copies at most 255 characters of a caller's text into a 256-byte buffer and
// terminates it.
fen::Flow CopyTextToBuffer(fen::Frame& f, u32* r, u32 text, u32 buffer, u32 nthStrLength, u32 nthSysByteCopy) {
    FEN_CYCLES(6);
    r[4] = text;
    r[5] = buffer;
    r[0] = r[4];
    FEN_CALL_NTH(StrLength, nthStrLength);
    if (r[0] > kSvcTextMaxChars) r[0] = kSvcTextMaxChars;
    r[6] = r[0];
    r[2] = r[6];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(SysByteCopy, nthSysByteCopy);
    fen::St8(r, r[5] + r[6], 0);
    return fen::Flow::Next;
}
} // namespace

// Brings layers Q and R up inside the caller's work area.
FEN_FUNC(SvcqStart) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 0x10;
    r[10] = r[0];
    r[9] = r[1];
    r[8] = r[2];
    r[7] = r[3];
    fen::St32(r, fen::Ld32(r, kSvcqGlobalsPoolStart) + kSvcqGlobalsWorkArea, r[10]);
    FEN_CALL(SvcqClearError);

    FEN_CYCLES(30);
    fen::St32(r, r[10] + kSvcWorkAreaPeerManager, 0);
    for (u32 i = 0; i < kSvcWorkAreaLiteralCount; i++)
        fen::St32(r, r[10] + kSvcWorkAreaLiterals + 4 * i, fen::Ld32(r, kSvcqStartLiteralsPool + 4 * i));
    r[0] = fen::InArg(r, f, 1);
    fen::St32(r, r[10] + kSvcWorkAreaBufferSizeA, r[0] == 0 ? kSvcDefaultBufferSize : r[0]);
    r[0] = fen::InArg(r, f, 2);
    fen::St32(r, r[10] + kSvcWorkAreaBufferSizeB, r[0] == 0 ? kSvcDefaultBufferSize : r[0]);
    fen::St32(r, r[10] + kSvcWorkAreaSessionHolder, 0);
    fen::St32(r, r[10] + kSvcWorkAreaCallerRecord, r[9]);
    fen::St32(r, r[10] + kSvcWorkAreaQState, 0);
    fen::St32(r, r[10] + kSvcWorkAreaPrevQState, 0);
    fen::St8(r, r[10] + kSvcWorkAreaLocalBit, 0);
    fen::St8(r, r[10] + kSvcWorkAreaPeerCloseFlag, 0);
    fen::St32(r, r[10] + kSvcWorkAreaConnectResult, 0);
    fen::St32(r, r[10] + kSvcWorkAreaBufferA, fen::Ld32(r, kSvcqStartBufferAPool));
    fen::St32(r, r[10] + kSvcWorkAreaBufferB, fen::Ld32(r, kSvcqStartBufferBPool));
    for (u32 at = kSvcWorkAreaConnectRoutine; at <= kSvcWorkAreaPeerArg; at += 4) fen::St32(r, r[10] + at, 0);
    FEN_CALL(SvcqEntryTablesClear);

    FEN_CYCLES(12);
    fen::OutArg(r, 0, fen::Ld32(r, r[9] + kSirCode));
    fen::OutArg(r, 1, r[10] + kSvcWorkAreaUserName);
    fen::OutArg(r, 2, fen::Ld32(r, kSvcqStartStatusRoutinePool));
    fen::OutArg(r, 3, 0);
    r[0] = r[10] + kSvcWorkAreaRequest;
    r[1] = r[9];
    r[2] = r[10] + kSvcWorkAreaSessionHolder;
    r[3] = r[8];
    FEN_CALL(SvcqRequestInit);

    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::InArg(r, f, 4));
    r[0] = r[10] + kSvcWorkAreaHandleSet;
    r[1] = r[10] + kSvcWorkAreaSessionHolder;
    r[2] = r[10] + kSvcWorkAreaUserName;
    r[3] = fen::InArg(r, f, 3);
    FEN_CALL(SvcqHandleSetInit);

    FEN_CYCLES(12);
    fen::OutArg(r, 0, fen::Ld32(r, r[10] + kSvcWorkAreaBufferA));
    fen::OutArg(r, 1, fen::Ld32(r, r[10] + kSvcWorkAreaBufferB));
    fen::OutArg(r, 2, fen::InArg(r, f, 3));
    fen::OutArg(r, 3, fen::InArg(r, f, 4));
    r[0] = r[10] + kSvcWorkAreaContext;
    r[1] = r[10] + kSvcWorkAreaSessionHolder;
    r[2] = r[10];
    r[3] = r[10] + kSvcWorkAreaLiterals;
    FEN_CALL(SvcContextSetUp);

    FEN_CYCLES(3);
    r[0] = r[10] + kSvcWorkAreaLayerR;
    FEN_CALL(SvcrAreaInit);

    FEN_DO(CopyTextToBuffer(f, r, r[7], fen::Ld32(r, r[10] + kSvcWorkAreaBufferA), 1, 1));
    FEN_DO(CopyTextToBuffer(f, r, fen::InArg(r, f, 0), fen::Ld32(r, r[10] + kSvcWorkAreaBufferB), 2, 2));
    FEN_CYCLES(3);
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Clears both 32-slot entry tables.
FEN_FUNC(SvcqEntryTablesClear) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kSvcqEntryTableAPool);
    r[0] = 0;
    for (u32 i = 0; i < kSvcqEntryTableABytes; i += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[1] + i, r[0]);
    }
    r[1] = fen::Ld32(r, kSvcqEntryTableBPool);
    for (u32 i = 0; i < kSvcqEntryTableBBytes; i += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[1] + i, r[0]);
    }
    FEN_RETURN_LR();
}

// Clears the request record and fills in its start values.
FEN_FUNC(SvcqRequestInit) {
    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, kSvcqRequestGlobalsPoolInit) + kSvcqRequestGlobalsRequest, r[0]);
    r[12] = 0;
    for (u32 i = 0; i < kSvcqRequestBytes; i += 4) {
        FEN_CYCLES(3);
        fen::St32(r, r[0] + i, r[12]);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[0] + kSvcqRequestHolder, r[2]);
    fen::St32(r, r[0] + kSvcqRequestState, 0);
    fen::St32(r, r[0] + kSvcqRequestX, r[3]);
    fen::St32(r, r[0] + kSvcqRequestHandleCode, fen::InArg(r, f, 0));
    fen::St32(r, r[0] + kSvcqRequestUserName, fen::InArg(r, f, 1));
    fen::St32(r, r[0] + kSvcqRequestStatusRoutine, fen::InArg(r, f, 2));
    fen::St32(r, r[0] + kSvcqRequestStatusArg, fen::InArg(r, f, 3));
    fen::St32(r, r[0] + kSvcqRequestCallerRecord, r[1]);
    FEN_RETURN_LR();
}

// Lays out the handle set over the caller's handle array and clears every
// handle's 0x20 flag.
FEN_FUNC(SvcqHandleSetInit) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[12] = fen::InArg(r, f, 0);
    fen::St32(r, fen::Ld32(r, kSvcqHandleSetGlobalsPoolInit) + kSvcqHandleSetGlobalsHandleSet, r[0]);
    FEN_CYCLES(30);
    fen::St32(r, r[0] + kSvcqHandleSetWord0, 0);
    fen::St32(r, r[0] + kSvcqHandleSetHolder, r[1]);
    fen::St32(r, r[0] + kSvcqHandleSetWord8, 0);
    fen::St32(r, r[0] + kSvcqHandleSetWord12, 0);
    fen::St32(r, r[0] + kSvcqHandleSetWord16, 0);
    fen::St32(r, r[0] + kSvcqHandleSetCount, r[12]);
    fen::St32(r, r[0] + kSvcqHandleSetArray, r[3]);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[0] + kSvcqHandleSetBytes28 + i, 0);
    fen::St32(r, r[0] + kSvcqHandleSetWord32, 0);
    fen::St32(r, r[0] + kSvcqHandleSetWord36, 0);
    fen::St32(r, r[0] + kSvcqHandleSetUserName, r[2]);
    for (u32 i = 0; i < kSvcqHandleSetWords44Count; i++) fen::St32(r, r[0] + kSvcqHandleSetWords44 + 4 * i, 0);
    fen::St32(r, r[0] + kSvcqHandleSetWord92, 0);
    r[6] = r[12];
    r[5] = r[3];
    r[4] = 0;
    // The count is a signed word: a negative one resets nothing.
    while (static_cast<s32>(r[4]) < static_cast<s32>(r[6])) {
        FEN_CYCLES(6);
        r[0] = r[5] + r[4] * kSysgHandleBytes;
        r[1] = 0;
        FEN_CALL(SysgHandleUpdateC);
        r[4] += 1;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Fills the service context with its set-up values and initialises it fully.
FEN_FUNC(SvcContextSetUp) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(SvcContextSet);
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kSvcContextHolder, r[5]);
    fen::St32(r, r[4] + kSvcContextWorkArea, r[6]);
    fen::St32(r, r[4] + kSvcContextLiterals, r[7]);
    fen::St32(r, r[4] + kSvcContextMsgChannel, 0);
    fen::St32(r, r[4] + kSvcContextOwnAddress, 0);
    fen::St16(r, r[4] + kSvcContextOwnPort, 0);
    fen::St32(r, r[4] + kSvcContextLinkRecord, 0);
    r[0] = 0;
    FEN_CALL(SvcContextSetWord416);
    FEN_CYCLES(24);
    fen::St8(r, r[4] + kSvcContextFlag15, 0);
    fen::St8(r, r[4] + kSvcContextFlag25, 0);
    fen::St8(r, r[4] + kSvcContextByte431, 0);
    fen::St16(r, r[4] + kSvcContextHalf438, 0);
    fen::St32(r, r[4] + kSvcContextAcked, 0);
    fen::St32(r, r[4] + kSvcContextOwnId, 0);
    fen::St32(r, r[4] + kSvcContextBufferA, fen::InArg(r, f, 0));
    fen::St32(r, r[4] + kSvcContextBufferB, fen::InArg(r, f, 1));
    fen::St32(r, r[4] + kSvcContextHandleArray, fen::InArg(r, f, 2));
    fen::St32(r, r[4] + kSvcContextHandleCount, fen::InArg(r, f, 3));
    r[0] = r[4] + kSvcContextCandidates;
    r[1] = 0;
    r[2] = kSvcContextCandidatesBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(16);
    for (u32 at : {kSvcContextCandidateCount, kSvcContextCompletion, kSvcContextCompletionArg, kSvcContextWord1140,
                   kSvcContextWord1144, kSvcContextEstablished, kSvcContextEstablishedArg, kSvcContextReportDeadline,
                   kSvcContextReportDeadline + 4})
        fen::St32(r, r[4] + at, 0);
    FEN_CALL(SvcItemsReset);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kSvcBlockGlobalsPoolSetUp);
    fen::St8(r, r[0] + kSvcBlockGlobalsFlag28, 0);
    fen::St8(r, r[0] + kSvcBlockGlobalsFlag29, 0);
    fen::St16(r, r[0] + kSvcBlockGlobalsHalf30, 0);
    r[0] = 0;
    FEN_CALL(SvcContextInit);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Zeroes the layer-R area and gives it its starting values.
FEN_FUNC(SvcrAreaInit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kSvcrAreaGlobalsPool) + kSvcrAreaGlobalsArea, r[4]);
    r[1] = 0;
    r[2] = fen::Ld32(r, kSvcrAreaSizePool);
    FEN_CALL(SysByteFill);
    FEN_CYCLES(6);
    fen::St16(r, r[4] + kSvcrAreaHalf1552, fen::Ld32(r, kSvcrAreaHalf1552Pool));
    r[0] = r[4] + kSvcrAreaWords1536;
    FEN_CALL(SvcrQueueClear);
    FEN_POP_RETURN(kR4);
}

// Sets the shared context (0 = none).
FEN_FUNC(SvcContextSet) {
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kSvcGlobalsPoolSet) + kSvcGlobalsContext, r[0]);
    FEN_RETURN_LR();
}

// The shared context, 0 when there is none.
FEN_FUNC(SvcContextGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSvcGlobalsPoolGet) + kSvcGlobalsContext);
    FEN_RETURN_LR();
}

// Writes the session state word of the context.
FEN_FUNC(SvcContextSetWord416) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kSvcGlobalsPoolSetWord416) + kSvcGlobalsContext);
    fen::St32(r, r[1] + kSvcContextSessionState, r[0]);
    FEN_RETURN_LR();
}

// Prepares the context for a session: 0 in full, 1 keeping the role and its
// two neighbours, 2 keeping the peer table as well.
FEN_FUNC(SvcContextInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_CALL(SvcContextGet);
    r[4] = r[0];
    fen::St8(r, r[4] + kSvcContextFlag12, 0);
    fen::St8(r, r[4] + kSvcContextHostFlag, 0);
    r[0] = 0x10000;
    FEN_CALL(SvcqRandom);
    FEN_CYCLES(30);
    fen::St16(r, r[4] + kSvcContextRandom, r[0]);
    r[6] = 0;
    for (u32 at : {kSvcContextWord384, kSvcContextCycleTick, kSvcContextCycleTick + 4, kSvcContextState7Tick,
                   kSvcContextState7Tick + 4})
        fen::St32(r, r[4] + at, r[6]);
    for (u32 at : {kSvcContextListIndex, kSvcContextJoinRetryCount, kSvcContextReleaseGuard, kSvcContextJoinGate,
                   kSvcContextHandshakeRetries, kSvcContextRetries16, kSvcContextRetries14})
        fen::St8(r, r[4] + at, r[6]);
    fen::St16(r, r[4] + kSvcContextTimeout15, r[6]);
    fen::St16(r, r[4] + kSvcContextJoinPort, r[6]);
    for (u32 at : {kSvcContextJoinAddress, kSvcContextPhaseATick, kSvcContextPhaseATick + 4, kSvcContextStartTick,
                   kSvcContextStartTick + 4})
        fen::St32(r, r[4] + at, r[6]);
    r[0] = 0;
    r[1] = r[4] + kSvcContextLastSent;
    r[2] = kSvcContextLastSentBytes;
    FEN_CALL_NTH(SysCpuFill32, 1);

    FEN_CYCLES(4);
    if (r[5] == 2) {
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kSvcContextMemberCount, fen::Ld8(r, r[4] + kSvcContextLastPeer));
        r[0] = fen::Ld8(r, r[4] + kSvcContextRole);
        if (r[0] == 3) {
            r[0] = kSvcSessionState1;
            FEN_CALL_NTH(SvcContextSetWord416, 1);
        } else if (r[0] == 2) {
            r[0] = kSvcSessionState10;
            FEN_CALL_NTH(SvcContextSetWord416, 2);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }

    FEN_CYCLES(30);
    for (u32 at : {kSvcContextLastPeer, kSvcContextBitsInUse, kSvcContextMemberCount, kSvcContextAdmitting})
        fen::St8(r, r[4] + at, r[6]);
    fen::St32(r, r[4] + kSvcContextAdmitId, r[6]);
    fen::St32(r, r[4] + kSvcContextReportTimeout, r[6]);
    fen::St8(r, r[4] + kSvcContextCandidateCursor, r[6]);
    fen::St16(r, r[4] + kSvcContextTimeout17, r[6]);
    for (u32 at : {kSvcContextTimerB, kSvcContextTimerBTick, kSvcContextTimerBTick + 4, kSvcContextTimerALimit,
                   kSvcContextTimerATick, kSvcContextTimerATick + 4, kSvcContextAnswered16, kSvcContextJoinTarget,
                   kSvcContextNewHost, kSvcContextBitMask})
        fen::St32(r, r[4] + at, r[6]);
    FEN_CALL(SvcqWorkFlag44Clear);
    FEN_CYCLES(4);
    r[0] = 0, r[1] = r[4] + kSvcContextPeerAddress, r[2] = 4 * kSvcPeerSlots;
    FEN_CALL_NTH(SysCpuFill32, 2);
    r[0] = 0, r[1] = r[4] + kSvcContextPeerPort, r[2] = 2 * kSvcPeerSlots;
    FEN_CALL_NTH(SysCpuFill16, 1);
    r[0] = 0, r[1] = r[4] + kSvcContextPeerId, r[2] = 4 * kSvcPeerSlots;
    FEN_CALL_NTH(SysCpuFill32, 3);
    r[0] = 0, r[1] = r[4] + kSvcContextJoinRecord, r[2] = kSvcContextJoinRecordBytes;
    FEN_CALL_NTH(SysCpuFill32, 4);
    r[0] = 0, r[1] = r[4] + kSvcContextPeerFromAddress, r[2] = 4 * kSvcPeerSlots;
    FEN_CALL_NTH(SysCpuFill32, 5);
    r[0] = 0, r[1] = r[4] + kSvcContextPeerFromPort, r[2] = 2 * kSvcPeerSlots;
    FEN_CALL_NTH(SysCpuFill16, 2);
    r[0] = r[4] + kSvcContextPeerBit, r[1] = 0, r[2] = kSvcPeerSlots;
    FEN_CALL(SysByteFill);
    r[0] = 0, r[1] = r[4] + kSvcContextMemberList, r[2] = kSvcContextMemberListBytes;
    FEN_CALL_NTH(SysCpuFill32, 6);

    FEN_CYCLES(4);
    if (r[5] == 1) {
        r[0] = fen::Ld8(r, r[4] + kSvcContextRole);
        if (r[0] == 0) {
            r[0] = kSvcSessionState3;
            FEN_CALL_NTH(SvcContextSetWord416, 3);
        } else if (r[0] == 1) {
            r[0] = kSvcSessionState4;
            FEN_CALL_NTH(SvcContextSetWord416, 4);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(16);
    for (u32 at : {kSvcContextRole, kSvcContextMemberLimit, kSvcContextChannelClose, kSvcContextFlag422,
                   kSvcContextRetries1, kSvcContextEstablishedPending})
        fen::St8(r, r[4] + at, r[6]);
    for (u32 at :
         {kSvcContextState1Tick, kSvcContextState1Tick + 4, kSvcContextDropId, kSvcContextEvent, kSvcContextEventArg})
        fen::St32(r, r[4] + at, r[6]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Clears the local peer's bit number in the work area.
FEN_FUNC(SvcqWorkFlag44Clear) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolFlag44Clear) + kSvcqGlobalsWorkArea);
    r[1] = 0;
    fen::St8(r, r[0] + kSvcWorkAreaLocalBit, r[1]);
    FEN_RETURN_LR();
}
