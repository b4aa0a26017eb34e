// The host's announce broadcast: every slot's announce area goes out as data
// packets, then member packets, one packet per announce opportunity; the
// member fields are refreshed when peers join or leave.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

namespace {
// The control block into r0.
inline void Ctl(u32* r) { r[0] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgCtl); }
} // namespace

// Takes the peers' records and the joined mask into an announce area and
// counts the change.
FEN_FUNC(WlAnnounceUpdateMembers) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[0] = r[1];
    r[1] = r[4] + kWaPeerRecords;
    r[2] = kWlAnnouncePeerRecordBytes;
    FEN_CALL(SysCpuCopy16);
    FEN_CYCLES(3);
    r[0] = 1;
    for (r[1] = 1; r[1] <= kWlPeerCount; r[1]++) {
        FEN_CYCLES(4);
        if (r[5] & 1u << r[1]) r[0]++;
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kWaByte856, r[0]);
    fen::St16(r, r[4] + kWaHalf858, r[5] | 1);
    fen::St16(r, r[4] + kWaChangedMask, r[6]);
    fen::St8(r, r[4] + kWaChangeCounter, fen::Ld8(r, r[4] + kWaChangeCounter) + 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(WlCtlUserWord) {
    FEN_CYCLES(4);
    Ctl(r);
    r[0] = fen::Ld32(r, r[0] + kWcUserWord);
    FEN_RETURN_LR();
}

FEN_FUNC(WlCtlTag) {
    FEN_CYCLES(4);
    Ctl(r);
    r[0] = fen::Ld16(r, r[0] + kWcTag);
    FEN_RETURN_LR();
}

// The flag byte of the announce command: one bit per set start-time halfword.
FEN_FUNC(WlCtlSendFlags) {
    FEN_CYCLES(12);
    Ctl(r);
    r[1] = r[0];
    r[0] = (fen::Ld16(r, r[1] + kWcHalf14) != 0 ? 1u : 0u) | (fen::Ld16(r, r[1] + kWcHalf18) != 0 ? 2u : 0u) |
           (fen::Ld16(r, r[1] + kWcHalf20) != 0 ? 4u : 0u) | (fen::Ld16(r, r[1] + kWcHalf22) != 0 ? 8u : 0u);
    FEN_RETURN_LR();
}

// Sends the next announce packet: takes the next area, begins its data or its
// members as the state asks, and sends one packet.
FEN_FUNC(WlAnnounceStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, kWlAnnounceStatePool);
    for (;;) {
        FEN_CYCLES(4);
        switch (fen::Ld8(r, r[7] + kWasState)) {
        case 0:
        case kWasTake:
            FEN_CALL(WlAnnounceNextItem);
            if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            break;
        case kWasBeginData: FEN_CALL(WlAnnounceBeginData); break;
        case kWasData:
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[6];
            FEN_CALL(WlAnnounceSendData);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        case kWasBeginMembers: FEN_CALL(WlAnnounceBeginMembers); break;
        case kWasMembers:
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[6];
            FEN_CALL(WlAnnounceSendMembers);
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        default: FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7); // no state sends anything
        }
    }
}

// The current area's data: from its start, or from its name when its files
// could not be loaded.
FEN_FUNC(WlAnnounceBeginData) {
    FEN_CYCLES(4);
    r[3] = fen::Ld32(r, kWlAnnounceStatePool);
    if (fen::Ld8(r, r[3] + kWasState) != kWasBeginData) FEN_RETURN_LR();
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[3] + kWasCurrent);
    if (fen::Ld8(r, r[0] + kWaFileMissing) != 0) {
        fen::St8(r, r[3] + kWasPacketCount, kWlAnnounceShortPackets);
        fen::St32(r, r[3] + kWasCursor, r[0] + kWaShortData);
    } else {
        fen::St8(r, r[3] + kWasPacketCount, kWlAnnounceFullPackets);
        fen::St32(r, r[3] + kWasCursor, r[0]);
    }
    fen::St8(r, r[3] + kWasState, kWasData);
    FEN_RETURN_LR();
}

// The member sequence starts again from the host alone.
FEN_FUNC(WlAnnounceBeginMembers) {
    FEN_CYCLES(8);
    r[3] = fen::Ld32(r, kWlAnnounceStatePool);
    r[0] = fen::Ld32(r, r[3] + kWasCurrent);
    fen::St16(r, r[0] + kWaHalf1200, 1);
    fen::St8(r, r[3] + kWasChange, fen::Ld8(r, r[0] + kWaChangeCounter));
    fen::St8(r, r[3] + kWasState, kWasMembers);
    FEN_RETURN_LR();
}

FEN_FUNC(WlAnnounceResetCounters) {
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, kWlAnnounceStatePool);
    for (r[1] = kWasCleared; r[1] <= kWasSerial; r[1]++) fen::St8(r, r[0] + r[1], 0);
    FEN_RETURN_LR();
}

// Folded 16-bit sum of n / 2 halfwords, then the image's key.
FEN_FUNC(WlChecksum16) {
    FEN_CYCLES(4);
    r[2] = 0;
    r[1] = fen::Asr(r[1], 1);
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[1]); r[3]++) {
        FEN_CYCLES(4);
        r[2] += fen::Ld16(r, r[0] + 2 * r[3]);
    }
    FEN_CYCLES(6);
    r[2] = (r[2] & 0xFFFF) + (r[2] >> 16);
    r[2] += r[2] >> 16;
    r[0] = (r[2] ^ fen::Ld32(r, kWlChecksumKeyPool)) & 0xFFFF;
    FEN_RETURN_LR();
}
