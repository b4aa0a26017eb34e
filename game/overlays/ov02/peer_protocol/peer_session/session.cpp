// The session side of the peer library over connection layer A: session
// start and end, the leave wait, the scan and join requests with their
// time-out alarms (their message handling is case code behind 16-bit jump
// tables, run in the interpreter with the registers and frame slots it
// expects), the record converters that case code uses, the post forwarders,
// the wait veneer and the stage callback's notifier.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// TlibSessionBlock: the application's allocation and free callbacks and the work buffer.
constexpr u32 kSessionAlloc = 0, kSessionBuffer = 8, kSessionFree = 12;
constexpr u32 kStartQueuePool = 0x02330150, kStartQueueBufferPool = 0x02330154, kStartBlockPool = 0x02330158,
              kStartWorkBytesPool = 0x0233015C, kStartNotifyPool = 0x02330160, kStartTable = 0x02330116,
              kStartTarget = 0x02330118;
constexpr u32 kCloseBlockPool = 0x023301F4, kCloseQueuePool = 0x023301F8, kCloseTable = 0x023301A2,
              kCloseTarget = 0x023301A4;
constexpr u32 kLeaveQueuePool = 0x02330230;
constexpr u32 kScanBlockPool = 0x02330398, kScanParameterPool = 0x0233039C, kScanTicksPool = 0x023303A0,
              kScanHandlerPool = 0x023303A4, kScanQueuePool = 0x023303A8, kScanTable = 0x023302B6,
              kScanTarget = 0x023302B8;
constexpr u32 kJoinSettingsPool = 0x02330560, kJoinParameterPool = 0x02330564, kJoinTicksPool = 0x02330568,
              kJoinHandlerPool = 0x0233056C, kJoinQueuePool = 0x02330570, kJoinStatusPool = 0x02330574,
              kJoinTable = 0x02330470, kJoinTarget = 0x02330472;
constexpr u32 kRateTablePool = 0x02330040, kCountedCopyPool = 0x02330074, kPostARoutinePool = 0x02330084,
              kPostAArgumentPool = 0x02330088, kPostBRoutinePool = 0x02330098, kPostBArgumentPool = 0x0233009C,
              kVeneerPool = 0x02330580, kPhaseBlockPool = 0x02330594;
constexpr u32 kStartLast = 15, kCloseLast = 20, kRequestLast = 19, kLinkEnded = 14;
constexpr u32 kScanBufferBytes = 0x3000, kScanAlarmArgument = 19, kJoinAlarmArgument = 18, kKeySettingsBytes = 96;
constexpr u32 kBlocking = 1, kRates = 12;

// SysMessageReceive(queue, destination, flags): r0 1 when a message was taken.
fen::Flow Receive(fen::Frame& f, u32* r, u32 queue, u32 destination, u32 flags, u32 nth) {
    r[0] = queue;
    r[1] = destination;
    r[2] = flags;
    FEN_CALL_NTH(SysMessageReceive, nth);
    return fen::Flow::Next;
}
// Takes messages without blocking until the queue is empty.
fen::Flow Drain(fen::Frame& f, u32* r, u32 queue, u32 destination, u32 nth) {
    do {
        FEN_CYCLES(5);
        FEN_DO(Receive(f, r, queue, destination, 0, nth));
    } while (r[0] != 0);
    return fen::Flow::Next;
}
// Continues in the case code of message m: r0 = its table entry, sign-extended.
fen::Flow CaseCode(fen::Frame& f, u32* r, u32 table, u32 target, u32 m) {
    r[0] = fen::LdS16(r, table + 2 * m);
    FEN_JUMP((target + r[0]) | 1);
}
// A one-shot time-out alarm in the frame's alarm record, the argument in [sp].
fen::Flow ArmAlarm(fen::Frame& f, u32* r, u32 alarm, u32 ticksPool, u32 handlerPool, u32 argument) {
    r[0] = alarm;
    FEN_CALL(SysAlarmRecordInit);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP], argument);
    r[0] = alarm;
    r[1] = fen::Ld32(r, ticksPool);
    r[2] = 0;
    r[3] = fen::Ld32(r, handlerPool);
    FEN_CALL(SysAlarmSet);
    return fen::Flow::Next;
}
} // namespace

// Copies a network description into a scan-list entry: name, address, the
// rate codes the table knows (bit 7 for a basic rate) and the mode.
FEN_FUNC(TlibBssToApEntry) {
    FEN_CYCLES(10);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[5] + kApNameLength, fen::Ld16(r, r[4] + 10));
    r[0] = r[4] + 12;
    r[1] = r[5] + kApName;
    r[2] = 32;
    FEN_CALL_NTH(SysCpuCopy16, 1);
    FEN_CYCLES(5);
    fen::St32(r, r[5] + kApField36, fen::Ld16(r, r[4] + 54));
    r[0] = r[4] + 4;
    r[1] = r[5] + kApAddress;
    r[2] = 6;
    FEN_CALL_NTH(SysCpuCopy16, 2);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, kRateTablePool);
    r[7] = 0;
    for (r[3] = 0; r[3] < kRates; r[3]++) {
        FEN_CYCLES(12);
        r[0] = fen::Ld16(r, r[6] + 4 * r[3]);
        if ((fen::Ld16(r, r[4] + 48) & r[0]) == 0) continue;
        r[1] = fen::Ld8(r, r[6] + 4 * r[3] + 2);
        if ((fen::Ld16(r, r[4] + 46) & r[0]) != 0) r[1] |= 0x80;
        fen::St8(r, r[5] + kApRates + r[7], r[1]);
        r[7]++;
    }
    FEN_CYCLES(12);
    fen::St32(r, r[5] + kApRateCount, r[7]);
    fen::St32(r, r[5] + kApField76, fen::Ld16(r, r[4] + 50));
    r[0] = fen::Ld16(r, r[4] + 44) & 3;
    fen::St32(r, r[5] + kApMode, r[0] == 1 ? 1 : r[0] == 2 ? 2 : 0);
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// A counted name into a network description's name field.
FEN_FUNC(TlibNameToBssDesc) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = 0;
    r[1] = r[5] + 12;
    r[2] = 32;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(6);
    // The field holds 32 bytes: a longer name is cut to them rather than
    // written over the description's next fields.
    r[6] = fen::Ld32(r, r[4]) & 0xFFFF;
    if (r[6] > 32) r[6] = 32;
    fen::St16(r, r[5] + 10, r[6]);
    r[0] = r[4] + 4;
    r[1] = r[5] + 12;
    r[2] = r[6];
    FEN_CALL(SysByteCopy);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A counted result: the count, then the bytes (through the image's copy routine).
FEN_FUNC(TlibCountedCopy) {
    FEN_CYCLES(6);
    fen::St32(r, r[0], r[2]);
    r[3] = r[0];
    r[0] = r[1];
    r[1] = r[3] + 4;
    FEN_JUMP(fen::Ld32(r, kCountedCopyPool));
}

// Posts a value through the routine and first argument the image names.
FEN_FUNC(TlibPostForwardA) {
    FEN_CYCLES(6);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kPostAArgumentPool);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kPostARoutinePool));
}

// The second post forwarder, with its own routine and first argument.
FEN_FUNC(TlibPostForwardB) {
    FEN_CYCLES(6);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kPostBArgumentPool);
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kPostBRoutinePool));
}

// Opens a session: the callbacks and the work buffer, layer A opened, then
// the session's messages until one lies outside the case code's range.
FEN_FUNC(TlibSessionStartA) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = r[0];
    r[7] = r[1];
    r[5] = fen::Ld32(r, kStartQueuePool);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kStartQueueBufferPool);
    r[2] = 4;
    FEN_CALL(SysMessageQueueInit);
    FEN_CYCLES(4);
    r[4] = 1;
    if (r[6] == 0 || r[7] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kStartBlockPool);
    fen::St32(r, r[1] + kSessionAlloc, r[6]);
    fen::St32(r, r[1] + kSessionFree, r[7]);
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kStartWorkBytesPool);
    FEN_CALL_ADDRESS_NTH(r[6], 1);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kStartBlockPool) + kSessionBuffer, r[0]);
    if (r[0] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[1] = r[0];
    r[0] = fen::Ld32(r, kStartNotifyPool);
    r[2] = fen::Ld32(r, kStartWorkBytesPool);
    FEN_CALL(TlibConnAOpen);
    FEN_CYCLES(3);
    if (r[0] == 0) r[4] = 0;
    while (r[4] != 0) {
        FEN_CYCLES(6);
        FEN_DO(Receive(f, r, r[5], r[fen::SP], kBlocking, 1));
        r[0] = fen::Ld32(r, r[fen::SP]);
        if (r[0] <= kStartLast) {
            r[4] = 1;
            r[6] = r[fen::SP];
            r[7] = 1;
            return CaseCode(f, r, kStartTable, kStartTarget, r[0]);
        }
        r[4] = 0;
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, kStartBlockPool);
    r[0] = fen::Ld32(r, r[1] + kSessionBuffer);
    r[2] = fen::Ld32(r, r[1] + kSessionFree);
    FEN_CALL_ADDRESS_NTH(r[2], 2);
    FEN_CYCLES(2);
    r[0] = ~0u;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Ends the session: layer A closed, its messages taken, the callbacks cleared.
FEN_FUNC(TlibSessionClose) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = 1;
    r[5] = ~0u;
    r[6] = fen::Ld32(r, kCloseBlockPool);
    r[7] = fen::Ld32(r, kCloseQueuePool);
    if (fen::Ld32(r, r[6] + kSessionFree) == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    FEN_CALL(TlibConnAClose);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    while (r[4] != 0) {
        FEN_CYCLES(6);
        FEN_DO(Receive(f, r, r[7], r[fen::SP], kBlocking, 1));
        r[0] = fen::Ld32(r, r[fen::SP]);
        if (r[0] <= kCloseLast) {
            r[4] = 1;
            r[5] = ~0u;
            return CaseCode(f, r, kCloseTable, kCloseTarget, r[0]);
        }
        r[4] = 0;
    }
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kSessionAlloc, 0);
    fen::St32(r, r[6] + kSessionFree, 0);
    FEN_CALL(SysIrqRestore);
    r[0] = r[5];
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Leaves the network through layer A and waits for its one message: 0 when
// it tells the link has ended.
FEN_FUNC(TlibLinkEndWait) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = ~0u;
    FEN_CALL(TlibConnALeave);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[0] = r[5];
        FEN_POP_RETURN(kR3 | kR4 | kR5);
    }
    FEN_DO(Receive(f, r, fen::Ld32(r, kLeaveQueuePool), r[fen::SP], kBlocking, 1));
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP]) == kLinkEnded ? 0 : ~0u;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// A scan of every network through layer A under a time-out alarm; its
// messages are the case code's.
FEN_FUNC(TlibScanRequest) {
    constexpr u32 kArgument = 4, kBuffer = 8, kOne = 12, kResult = 16, kMessage = 20, kAlarm = 24, kFrame = 0x44;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    fen::St32(r, r[fen::SP] + kArgument, r[0]);
    fen::St32(r, r[fen::SP] + kOne, 1);
    fen::St32(r, r[fen::SP] + kResult, ~0u);
    r[6] = fen::Ld32(r, kScanBlockPool);
    if (fen::Ld32(r, r[6] + kSessionAlloc) == 0 || fen::Ld32(r, r[6] + kSessionFree) == 0) {
        r[0] = ~0u;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = kScanBufferBytes;
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, r[6] + kSessionAlloc), 1);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kBuffer, r[4]);
    if (r[4] == 0) {
        r[0] = ~0u;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = 0;
    r[1] = 0;
    r[2] = 0;
    r[3] = fen::Ld32(r, kScanParameterPool);
    FEN_CALL(TlibConnAScan);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = r[4];
        FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kScanBlockPool) + kSessionFree), 2);
        r[0] = ~0u;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(ArmAlarm(f, r, r[fen::SP] + kAlarm, kScanTicksPool, kScanHandlerPool, kScanAlarmArgument));
    FEN_DO(Receive(f, r, fen::Ld32(r, kScanQueuePool), r[fen::SP] + kMessage, kBlocking, 1));
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP] + kMessage);
    if (r[0] <= kRequestLast) {
        r[4] = fen::Ld32(r, r[fen::SP] + kBuffer);
        r[5] = r[6] = r[7] = 0;
        return CaseCode(f, r, kScanTable, kScanTarget, r[0]);
    }
    r[0] = r[fen::SP] + kAlarm;
    FEN_CALL(SysAlarmCancel);
    FEN_DO(Drain(f, r, fen::Ld32(r, kScanQueuePool), r[fen::SP] + kMessage, 2));
    r[0] = fen::Ld32(r, r[fen::SP] + kBuffer);
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kScanBlockPool) + kSessionFree), 3);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kResult);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// A join of the named network with its key under a time-out alarm; the
// counted result says 1 when the case code left the result 0.
FEN_FUNC(TlibJoinRequest) {
    constexpr u32 kDestination = 4, kScanned = 8, kResult = 12, kMessage = 16, kAlarm = 20, kFrame = 0x40;
    FEN_CYCLES(12);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    fen::St32(r, r[fen::SP] + kDestination, r[1]);
    fen::St32(r, r[fen::SP] + kResult, ~0u);
    r[4] = 1;
    r[6] = 0;
    r[7] = r[0];
    r[0] = fen::Ld32(r, r[7] + kJoinMode);
    r[5] = r[0] == 0 ? 0xB0000 : r[0] == 1 ? 0xF0000 : r[5] | 0x30000;
    r[0] = fen::Ld32(r, kJoinSettingsPool);
    r[1] = 0;
    r[2] = kKeySettingsBytes;
    FEN_CALL_NTH(SysByteFill, 1);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[7] + kJoinKeyLength);
    r[0] = r[1] == 5 ? 1 : r[1] == 13 ? 2 : r[1] == 16 ? 3 : 0;
    if (r[0] == 0) {
        r[0] = ~0u;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    r[2] = fen::Ld32(r, kJoinSettingsPool);
    fen::St8(r, r[2], r[0]);
    fen::St8(r, r[2] + 1, 0);
    r[0] = r[7] + kJoinKey;
    r[1] = r[2] + 2;
    r[2] = fen::Ld32(r, r[7] + kJoinKeyLength);
    FEN_CALL(SysByteCopy);
    FEN_CALL_OVERLAY(ConnMgrApListClear);
    FEN_CYCLES(6);
    r[0] = 0;
    r[1] = r[7] + kJoinName;
    r[2] = fen::Ld32(r, r[7] + kJoinNameLength);
    r[3] = fen::Ld32(r, kJoinParameterPool);
    FEN_CALL(TlibConnAScan);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        fen::St32(r, r[fen::SP] + kScanned, 0);
        FEN_DO(ArmAlarm(f, r, r[fen::SP] + kAlarm, kJoinTicksPool, kJoinHandlerPool, kJoinAlarmArgument));
        while (r[4] != 0) {
            FEN_CYCLES(6);
            FEN_DO(Receive(f, r, fen::Ld32(r, kJoinQueuePool), r[fen::SP] + kMessage, kBlocking, 1));
            r[0] = fen::Ld32(r, r[fen::SP] + kMessage);
            if (r[0] <= kRequestLast) {
                r[4] = 1;
                r[6] = 0;
                return CaseCode(f, r, kJoinTable, kJoinTarget, r[0]);
            }
            r[4] = 0;
        }
        r[0] = r[fen::SP] + kAlarm;
        FEN_CALL(SysAlarmCancel);
        FEN_DO(Drain(f, r, fen::Ld32(r, kJoinQueuePool), r[fen::SP] + kMessage, 2));
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[fen::SP] + kDestination);
    r[1] = fen::Ld32(r, kJoinStatusPool);
    r[2] = fen::Ld32(r, r[fen::SP] + kResult) == 0 ? 1 : 0;
    FEN_CALL(TlibCountedCopy);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[fen::SP] + kResult);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// The wait between the dispatcher's attempts: the routine the image names, every register passed on.
FEN_FUNC(TlibRoutineVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kVeneerPool));
}

// Hands a stage to the stage callback when one is registered.
FEN_FUNC(TlibPhaseNotify) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = fen::Ld32(r, fen::Ld32(r, kPhaseBlockPool) + 4);
    if (r[1] != 0) FEN_CALL_ADDRESS(r[1]);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}
