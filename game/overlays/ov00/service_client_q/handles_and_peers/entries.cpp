// Layer Q's entries: lookups of the peer manager's connection records by
// peer bit number, the accessors of the Q state and the caller's record.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kCallerRecordRequestGlobalsPool = 0x022E2C70;
}

// The caller's record of the service start; 0 without a request record.
FEN_FUNC(SvcqCallerRecordGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kCallerRecordRequestGlobalsPool) + kSvcqRequestGlobalsRequest);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[0] + kSvcqRequestCallerRecord);
    FEN_RETURN_LR();
}

namespace {
constexpr u32 kListFindTablePool = 0x022E2104, kListFindGlobalsPool = 0x022E2100, kListFindBTablePool = 0x022E2250,
              kEntryCheckAreaPool = 0x022E1FBC, kStateGetGlobalsPool = 0x022E1FD8, kBitListGlobalsPool = 0x022E1F84,
              kMaskedListPool = 0x022E6D04, kStepCheckGlobalsPool = 0x022E1F18, kForward6TargetPool = 0x0230E390,
              kEntriesStepAreaPool = 0x022EC8E8, kEntriesStepRatePool = 0x022EC8EC;
constexpr u32 kMaskedRoles = 2;

// r0 = the first entry of table A (from `pool`) whose peer bit number is r0, or 0; r4..r6 are kept.
fen::Flow FindByBit(fen::Frame& f, u32* r, u32 pool) {
    fen::Push(r, kR4 | kR5 | kR6);
    r[4] = r[0];
    r[5] = fen::Ld32(r, pool);
    for (r[6] = 0; r[6] < kSvcqEntryTableSlots; r[6]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, r[5] + (r[6] << 2));
        if (r[0] == 0) continue;
        FEN_CALL(SvcqEntrySlotRecord);
        if (fen::Ld8(r, r[0] + kSvcqEntryBBit) == r[4]) {
            r[0] = fen::Ld32(r, r[5] + (r[6] << 2));
            fen::Pop(r, kR4 | kR5 | kR6);
            return fen::Flow::Next;
        }
    }
    r[0] = 0;
    fen::Pop(r, kR4 | kR5 | kR6);
    return fen::Flow::Next;
}
} // namespace

// Word +64 of an entry: its table-B record.
FEN_FUNC(SvcqEntrySlotRecord) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kSvcqEntrySlotRecordWord);
    FEN_RETURN_LR();
}

// The entry of peer bit number r0; 0 when none or while the service is stopped.
FEN_FUNC(SvcqListFind) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (fen::Ld32(r, fen::Ld32(r, kListFindGlobalsPool) + kSvcqGlobalsWorkArea) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(0);
    }
    FEN_DO(FindByBit(f, r, kListFindTablePool));
    FEN_POP_RETURN(0);
}

// 1 when an entry has peer bit number r0.
FEN_FUNC(SvcqListFindB) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(FindByBit(f, r, kListFindBTablePool));
    r[0] = r[0] != 0;
    FEN_POP_RETURN(0);
}

// 1 when peer bit r0's entry is active in layer R and present in table A.
FEN_FUNC(SvcqPeerEntryCheck) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kEntryCheckAreaPool));
    if (r[1] == 0 || r[0] >= 32 || (fen::Ld32(r, r[1] + kSvcrAreaActiveMask) & (1u << r[0])) == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_TAIL(SvcqListFindB);
}

// The Q state; 0 while the service is stopped.
FEN_FUNC(SvcqStateGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kStateGetGlobalsPool) + kSvcqGlobalsWorkArea);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[0] + kSvcWorkAreaQState);
    FEN_RETURN_LR();
}

// The local peer's bit number; 0 while the service is stopped.
FEN_FUNC(SvcqWorkByte44Get) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolStart) + kSvcqGlobalsWorkArea);
    if (r[0] != 0) r[0] = fen::Ld8(r, r[0] + kSvcWorkAreaLocalBit);
    FEN_RETURN_LR();
}

// The peers' bit numbers into the word r0 (masked in roles 2 and 3); r0 = their count.
FEN_FUNC(SvcqPeerBitList) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kBitListGlobalsPool) + kSvcqGlobalsWorkArea);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[0], r[1] + kSvcWorkAreaContext + kSvcContextPeerBit);
    if (fen::Ld8(r, r[1] + kSvcWorkAreaContext + kSvcContextRole) >= kMaskedRoles &&
        fen::Ld8(r, r[1] + kSvcWorkAreaContext + kSvcContextRole) <= 3)
        FEN_TAIL(SvcqPeerBitListMasked);
    FEN_TAIL(SvcqPeerBitListAll);
}

// The peers' bit numbers in table order up to the first that is not in the
// mask, zero-filled; r0 = the count of bit numbers in use.
FEN_FUNC(SvcqPeerBitListMasked) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SvcContextGet);
    r[5] = r[0];
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[6] = fen::Ld32(r, kMaskedListPool);
    r[0] = r[6];
    r[1] = 0;
    r[2] = kSvcPeerSlots;
    FEN_CALL(SysByteFill);
    for (r[3] = 0; r[3] <= fen::Ld8(r, r[5] + kSvcContextBitsInUse); r[3]++) {
        FEN_CYCLES(6);
        r[2] = fen::Ld8(r, r[5] + kSvcContextPeerBit + r[3]);
        if (r[2] >= 32 || (fen::Ld32(r, r[5] + kSvcContextBitMask) & (1u << r[2])) == 0) break;
        fen::St8(r, r[6] + r[3], r[2]);
    }
    FEN_CYCLES(3);
    fen::St32(r, r[4], r[6]);
    r[0] = fen::Ld8(r, r[5] + kSvcContextBitsInUse) + 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The peer table's bit numbers into the word r0; r0 = the number of peers.
FEN_FUNC(SvcqPeerBitListAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(SvcContextGet);
    if (r[0] != 0) {
        fen::St32(r, r[4], r[0] + kSvcContextPeerBit);
        r[0] = fen::Ld8(r, r[0] + kSvcContextLastPeer) + 1;
    }
    FEN_POP_RETURN(kR4);
}

// Hands the entry (r1 = 1) to the routine the pool names.
FEN_FUNC(SvcqForward6) {
    FEN_CYCLES(3);
    r[1] = 1;
    FEN_JUMP(fen::Ld32(r, kForward6TargetPool));
}

// -1 unless the service runs without a pending error in Q state 5 or 6; -2
// when no entry has bit number r0; else the entry goes to SvcqForward6 and 0.
FEN_FUNC(SvcqStepCheck56) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = fen::Ld32(r, fen::Ld32(r, kStepCheckGlobalsPool) + kSvcqGlobalsWorkArea);
    if (r[1] == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(SvcqErrorPending);
    r[1] = fen::Ld32(r, fen::Ld32(r, kStepCheckGlobalsPool) + kSvcqGlobalsWorkArea);
    r[1] = fen::Ld32(r, r[1] + kSvcWorkAreaQState);
    if (r[0] != 0 || (r[1] != 5 && r[1] != 6)) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4];
    FEN_CALL(SvcqListFind);
    if (r[0] == 0) {
        r[0] = 0xFFFFFFFE;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(SvcqForward6);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

namespace {
// The layer-R area, read afresh.
u32 Area(u32* r) { return fen::Ld32(r, fen::Ld32(r, kEntriesStepAreaPool)); }

// Peer bit r5's idle check: the idle routine once its limit has passed since the last check.
fen::Flow IdleCheck(fen::Frame& f, u32* r) {
    r[0] = r[5];
    FEN_CALL_NTH(SvcrLinkEntryAt, 1);
    r[6] = r[0];
    if (fen::Ld32(r, Area(r) + kSvcrAreaIdleRoutine) == 0 || fen::Ld32(r, r[6] + kSvcrTransferIdleLimit) == 0)
        return fen::Flow::Next;
    FEN_CYCLES(10);
    FEN_CALL(SysTickGet);
    r[7] = r[0], r[8] = r[1];
    const fen::u64 stamp =
        fen::u64{fen::Ld32(r, r[6] + kSvcrTransferIdleHi)} << 32 | fen::Ld32(r, r[6] + kSvcrTransferIdleLo);
    const fen::u64 ticks = ((fen::u64{r[8]} << 32 | r[7]) - stamp) << 6;
    r[0] = static_cast<u32>(ticks), r[1] = static_cast<u32>(ticks >> 32);
    r[2] = fen::Ld32(r, kEntriesStepRatePool), r[3] = 0;
    FEN_CALL(HookDivU64);
    if (r[0] <= fen::Ld32(r, r[6] + kSvcrTransferIdleLimit)) return fen::Flow::Next;
    FEN_CYCLES(5);
    r[0] = r[5];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, Area(r) + kSvcrAreaIdleRoutine), 1);
    fen::St32(r, r[6] + kSvcrTransferIdleLo, r[7]);
    fen::St32(r, r[6] + kSvcrTransferIdleHi, r[8]);
    return fen::Flow::Next;
}

// Peer bit r5's next piece of its pending transfer, when its room allows.
fen::Flow SendPiece(fen::Frame& f, u32* r) {
    r[0] = r[5];
    FEN_CALL_NTH(SvcrLinkEntryAt, 2);
    r[6] = r[0];
    r[7] = fen::Ld32(r, r[6] + kSvcrTransferTotal) - fen::Ld32(r, r[6] + kSvcrTransferSent);
    r[1] = fen::Ld16(r, Area(r) + kSvcrAreaPieceLimit);
    if (static_cast<s32>(r[7]) > static_cast<s32>(r[1])) r[7] = r[1];
    r[0] = r[5];
    FEN_CALL(SvcrSendAllowance);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(r[7])) {
        FEN_CYCLES(8);
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[6] + kSvcrTransferData) + fen::Ld32(r, r[6] + kSvcrTransferSent);
        r[2] = r[7];
        r[3] = 1;
        FEN_CALL(SvcrConnSend);
        fen::St32(r, r[6] + kSvcrTransferSent, fen::Ld32(r, r[6] + kSvcrTransferSent) + r[7]);
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[6] + kSvcrTransferSent) != fen::Ld32(r, r[6] + kSvcrTransferTotal)) return fen::Flow::Next;
    FEN_CYCLES(8);
    r[7] = fen::Ld32(r, r[6] + kSvcrTransferTotal);
    fen::St8(r, r[6] + kSvcrTransferState, 0);
    fen::St32(r, r[6] + kSvcrTransferData, 0);
    fen::St32(r, r[6] + kSvcrTransferSent, 0);
    fen::St32(r, r[6] + kSvcrTransferTotal, 0);
    r[12] = fen::Ld32(r, Area(r) + kSvcrAreaTransferDone);
    if (r[12] == 0) return fen::Flow::Next;
    r[0] = r[7];
    r[1] = r[5];
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    return fen::Flow::Next;
}
} // namespace

// Q state 6: idle checks and one piece of each peer's pending transfer.
FEN_FUNC(SvcqEntriesStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8;
    if (Area(r) != 0) {
        r[0] = r[fen::SP];
        FEN_CALL(SvcqPeerBitList);
        r[9] = r[0];
        for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[9]); r[4]++) {
            FEN_CYCLES(6);
            r[5] = fen::Ld8(r, fen::Ld32(r, r[fen::SP]) + r[4]);
            FEN_CALL(SvcrForwardA);
            r[0] = r[5];
            FEN_CALL(SvcqPeerEntryCheck);
            if (r[0] != 0) FEN_DO(IdleCheck(f, r));
            FEN_CALL(SvcqWorkByte44Get);
            if (r[0] == r[5]) continue;
            r[0] = r[5];
            FEN_CALL(SvcrLinkSendBusy);
            if (r[0] == 1) FEN_DO(SendPiece(f, r));
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
