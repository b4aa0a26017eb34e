// Dropping a peer with everything the manager keeps for it, the data
// command with the manager's port and mode, and short peer messages put
// together from their parts, one 32-byte area per peer.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

// Asks the driver to drop peer n (command 13), then clears its tables and its
// bits in the slot masks.
FEN_FUNC(WlPeerDrop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[1] = r[0];
    r[0] = fen::Ld32(r, kWlDropRoutinePool);
    FEN_CALL(DrvCmdSend13);
    FEN_CYCLES(3);
    if (r[4] == 0 || r[4] >= 16) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(6);
    r[6] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgWork);
    r[5] = r[4] - 1;
    fen::St16(r, r[6] + kWwPeerJoinParams + 2 * r[5], 0);
    r[0] = r[6] + kWwPeerSessions + 4 * r[5];
    r[1] = 0;
    r[2] = 4;
    FEN_CALL_NTH(SysByteFill, 1);
    r[0] = r[6] + kWwPeerRecords + kWlPeerRecordBytes * r[5];
    r[1] = 0;
    r[2] = kWlPeerRecordBytes;
    FEN_CALL_NTH(SysByteFill, 2);
    r[0] = r[4];
    FEN_CALL(WlReasmClearPeer);
    FEN_CYCLES(6);
    fen::St16(r, r[6] + kWwPeerRequests + 2 * r[5], 0);
    r[0] = fen::LdS8(r, r[6] + kWwPeerSlots + r[5]);
    r[1] = fen::Lsl(1, r[4]);
    if (r[0] != 0xFFFFFFFF) {
        FEN_CYCLES(12);
        r[7] = r[6] + kWwSlots + fen::Ld32(r, kWlSlotStridePool) * r[0];
        fen::St16(r, r[7] + kWsJoinedMask, fen::Ld16(r, r[7] + kWsJoinedMask) & ~r[1]);
        fen::St16(r, r[7] + kWsChangedMask, fen::Ld16(r, r[7] + kWsChangedMask) | r[1]);
        fen::St8(r, r[6] + kWwPeerSlots + r[5], kWlNoSlot);
        fen::St16(r, r[7] + kWsReceivingMask, fen::Ld16(r, r[7] + kWsReceivingMask) & ~r[1]);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, r[6] + kWwSlotPeerMask);
    if (r[0] & r[1]) {
        FEN_CYCLES(4);
        fen::St8(r, r[6] + kWwMaskCount, fen::Ld8(r, r[6] + kWwMaskCount) - 1);
        fen::St16(r, r[6] + kWwSlotPeerMask, r[0] & ~r[1]);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[6] + kWwPeerStates + 4 * r[5], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Command 15 (completion routine, data, length, destination bitmap) on the
// manager's port and mode; a refused submit is reported.
FEN_FUNC(WlDataSend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    fen::OutArg(r, 0, fen::InArg<u16>(r, f, 0));
    fen::OutArg(r, 1, kWlDataPort);
    fen::OutArg(r, 2, kWlDataMode);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = 0;
    FEN_CALL(DrvCmdSendData);
    r[4] = r[0];
    r[1] = r[0];
    r[0] = kWlCmdData;
    FEN_CALL(WlReportCmdError);
    r[0] = r[4];
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Stores one part of peer n's message; the message's address once every part is in.
FEN_FUNC(WlReasmPut) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kWlReasmRecordPool);
    r[3] = fen::Ld32(r, r[6] + kWrArea);
    if (r[3] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[2] = fen::Ld8(r, r[4] + kWmPartIndex);
    if (static_cast<s32>(r[2]) >= static_cast<s32>(fen::Ld32(r, r[6] + kWrPartCount))) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    r[0] = r[4] + kWmPartData;
    r[1] = r[3] + kWlReasmMessageBytes * (r[5] - 1) + fen::Ld32(r, r[6] + kWrPartSize) * r[2];
    r[2] = fen::Ld32(r, r[6] + kWrPartSize);
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, r[6] + kWrArea);
    r[1] = r[3] + kWlReasmBitmaps + 4 * (r[5] - 1);
    fen::St32(r, r[1], fen::Ld32(r, r[1]) | fen::Lsl(1, fen::Ld8(r, r[4] + kWmPartIndex)));
    r[0] = r[5];
    FEN_CALL(WlReasmAll);
    FEN_CYCLES(3);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[6] + kWrArea) + kWlReasmMessageBytes * (r[5] - 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Whether every part of peer n's message is in.
FEN_FUNC(WlReasmAll) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kWlReasmAllRecordPool);
    r[2] = fen::Ld32(r, r[1] + kWrPartCount);
    r[3] = fen::Ld32(r, fen::Ld32(r, r[1] + kWrArea) + kWlReasmBitmaps + 4 * (r[0] - 1));
    for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(r[2]); r[1]++) {
        FEN_CYCLES(4);
        if ((r[3] & fen::Lsl(1, r[1])) == 0) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
    r[0] = 1;
    FEN_RETURN_LR();
}

// Forgets peer n's parts: its message and its bitmap.
FEN_FUNC(WlReasmClearPeer) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, kWlReasmRecordPool) + kWrArea);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(5);
    r[0] = r[5] + kWlReasmMessageBytes * (r[4] - 1);
    r[1] = 0;
    r[2] = kWlReasmClearedBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + kWlReasmBitmaps + 4 * (r[4] - 1), 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
