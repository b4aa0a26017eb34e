// The context's peer table (one array per attribute, peers kept without
// gaps) and the two entry tables that tie the peer manager's entries to the
// peers' bit numbers.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kTableScanPool = 0x022E2150, kTableSlotAPool = 0x022E2190, kTableSlotBPool = 0x022E2208;

// Copies peer r1's elements of every array of context r0 over peer r2's.
void MovePeer(u32* r, u32 context, u32 from, u32 to) {
    fen::St32(r, context + kSvcContextPeerAddress + 4 * to,
              fen::Ld32(r, context + kSvcContextPeerAddress + 4 * from));
    fen::St16(r, context + kSvcContextPeerPort + 2 * to, fen::Ld16(r, context + kSvcContextPeerPort + 2 * from));
    fen::St32(r, context + kSvcContextPeerId + 4 * to, fen::Ld32(r, context + kSvcContextPeerId + 4 * from));
    fen::St32(r, context + kSvcContextPeerFromAddress + 4 * to,
              fen::Ld32(r, context + kSvcContextPeerFromAddress + 4 * from));
    fen::St16(r, context + kSvcContextPeerFromPort + 2 * to,
              fen::Ld16(r, context + kSvcContextPeerFromPort + 2 * from));
    fen::St8(r, context + kSvcContextPeerBit + to, fen::Ld8(r, context + kSvcContextPeerBit + from));
}
void ClearPeer(u32* r, u32 context, u32 i) {
    fen::St32(r, context + kSvcContextPeerAddress + 4 * i, 0);
    fen::St16(r, context + kSvcContextPeerPort + 2 * i, 0);
    fen::St32(r, context + kSvcContextPeerId + 4 * i, 0);
    fen::St32(r, context + kSvcContextPeerFromAddress + 4 * i, 0);
    fen::St16(r, context + kSvcContextPeerFromPort + 2 * i, 0);
    fen::St8(r, context + kSvcContextPeerBit + i, 0);
}
} // namespace

// Removes peer r0 of r1 peers: its bit leaves the mask, later peers move down
// one index and the old last index is zeroed. r0 = its identifier, 0 without a context.
FEN_FUNC(SvcqPeerRemove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SvcContextGet);
    r[6] = r[0];
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, r[6] + kSvcContextPeerId + 4 * r[4]);
    r[1] = fen::Ld8(r, r[6] + kSvcContextPeerBit + r[4]);
    if (r[1] < 32) fen::St32(r, r[6] + kSvcContextBitMask, fen::Ld32(r, r[6] + kSvcContextBitMask) & ~(1u << r[1]));
    FEN_CALL(SvcrTableScan32);
    for (r[0] = r[4]; static_cast<s32>(r[0]) < static_cast<s32>(r[5] - 1); r[0]++) {
        FEN_CYCLES(14);
        MovePeer(r, r[6], r[0] + 1, r[0]);
    }
    FEN_CYCLES(8);
    if (static_cast<s32>(r[5]) > 0) ClearPeer(r, r[6], r[5] - 1);
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Removes the peer with bit number r0; r0 = its identifier, 0 when no peer has it.
FEN_FUNC(SvcqPeerRemoveByBit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::St32(r, r[fen::SP], 0);
    r[0] = r[fen::SP];
    FEN_CALL(SvcqPeerBitListAll);
    r[5] = r[0];
    for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(r[5]); r[1]++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, fen::Ld32(r, r[fen::SP]) + r[1]) != r[4]) continue;
        r[0] = r[1];
        r[1] = r[5];
        FEN_CALL(SvcqPeerRemove);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Recounts the bit numbers in use: +14 = their count minus one, 0 for none.
FEN_FUNC(SvcrTableScan32) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    FEN_CALL(SvcContextGet);
    r[1] = fen::Ld32(r, r[0] + kSvcContextBitMask);
    r[2] = 0;
    for (r[3] = 0; r[3] < 32; r[3]++) {
        FEN_CYCLES(4);
        r[2] += (r[1] >> r[3]) & 1;
    }
    fen::St8(r, r[0] + kSvcContextBitsInUse, r[2] == 0 ? 0 : r[2] - 1);
    FEN_POP_RETURN(0);
}

// The first free slot of entry table A, -1 when all are taken.
FEN_FUNC(SvcqTableScan) {
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kTableScanPool);
    for (r[0] = 0; r[0] < kSvcqEntryTableSlots; r[0]++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[1] + (r[0] << 2)) == 0) FEN_RETURN_LR();
    }
    r[0] = 0xFFFFFFFF;
    FEN_RETURN_LR();
}

// The address of slot r0 of entry table A.
FEN_FUNC(SvcqTableSlotA) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kTableSlotAPool) + (r[0] << 2);
    FEN_RETURN_LR();
}

// The address of record r0 of entry table B.
FEN_FUNC(SvcqTableSlotB) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kTableSlotBPool) + r[0] * kSvcqEntryTableBRecordBytes;
    FEN_RETURN_LR();
}

// The peer bit number of entry r0.
FEN_FUNC(SvcqEntryFlagByte) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SvcqEntrySlotRecord);
    r[0] = fen::Ld8(r, r[0] + kSvcqEntryBBit);
    FEN_POP_RETURN(0);
}

// The table-A index of entry r0.
FEN_FUNC(SvcqEntrySlotByte) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SvcqEntrySlotRecord);
    r[0] = fen::Ld8(r, r[0] + kSvcqEntryBSlot);
    FEN_POP_RETURN(0);
}

// The table-A slot of the entry whose peer has identifier r0 (among r1
// peers); 0 when no peer has it, or when no entry carries that peer's bit.
FEN_FUNC(SvcqPeerSlotLookup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[2] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalsPoolStart) + kSvcqGlobalsWorkArea) + kSvcWorkAreaContext;
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[1]); r[3] = (r[3] + 1) & 0xFF) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[2] + kSvcContextPeerId + 4 * r[3]) != r[0]) continue;
        r[0] = fen::Ld8(r, r[2] + kSvcContextPeerBit + r[3]);
        FEN_CALL(SvcqListFind);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
        FEN_CALL(SvcqEntrySlotByte);
        FEN_CALL(SvcqTableSlotA);
        FEN_POP_RETURN(kR4);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}
