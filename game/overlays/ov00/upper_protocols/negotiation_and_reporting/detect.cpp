// The end of an address-translation detection: the long-branch veneer to the
// reply routine, and the classification of the four answers into a class,
// sub-class, port mapping and port-consistency flag.
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace fen::regs;

FEN_FUNC(UpMsgDetectVeneer) {
    FEN_CYCLES(3);
    FEN_TAIL(UpPeerProbeReceive);
}

// (record): 1 when classified, 0 when record 0, 1 or 2 got no answer (the
// mapping then stays as it was).
FEN_FUNC(UpMsgDetectClassify) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kUmdClass, kUmdUnclassified);
    fen::St32(r, r[4] + kUmdSubClass, kUmdNoSubClass);
    fen::St32(r, r[4] + kUmdPortsConsistent, 1);
    for (u32 i = 0; i < 3; i++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[4] + kUmdAddresses + kUmdAddressBytes * i + kUmaPublic) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
    }
    FEN_CYCLES(20);
    // Public ports P0..P2 in r5..r7, the test flags in r8 and r9.
    r[5] = fen::Ld16(r, r[4] + kUmdAddresses + kUmaPublicPort);
    r[6] = fen::Ld16(r, r[4] + kUmdAddresses + kUmdAddressBytes + kUmaPublicPort);
    r[7] = fen::Ld16(r, r[4] + kUmdAddresses + 2 * kUmdAddressBytes + kUmaPublicPort);
    r[8] = fen::Ld32(r, r[4] + kUmdTest2);
    r[9] = fen::Ld32(r, r[4] + kUmdTest3);
    r[10] = fen::Ld32(r, r[4] + kUmdAddresses + kUmaLocal) == fen::Ld32(r, r[4] + kUmdAddresses + kUmaPublic);
    if (r[10] != 0 && r[8] == 0 && r[9] == 0) {
        fen::St32(r, r[4] + kUmdClass, 0);
    } else if (r[10] != 0) {
        fen::St32(r, r[4] + kUmdClass, 1);
    } else {
        FEN_CYCLES(6);
        r[0] = r[7] - r[6];
        FEN_CALL(IntAbs);
        if (static_cast<s32>(r[0]) >= 1) {
            fen::St32(r, r[4] + kUmdClass, 5);
            r[0] = r[8] == 0 ? (r[9] == 0 ? 0 : 3) : (r[9] == 0 ? 2 : 1);
            fen::St32(r, r[4] + kUmdSubClass, r[0]);
        } else {
            fen::St32(r, r[4] + kUmdClass, r[9] != 0 ? 4 : r[8] != 0 ? 3 : 2);
        }
    }
    FEN_CYCLES(20);
    // Local ports L0..L2 in r8..r10.
    r[8] = fen::Ld16(r, r[4] + kUmdAddresses + kUmaLocalPort);
    r[9] = fen::Ld16(r, r[4] + kUmdAddresses + kUmdAddressBytes + kUmaLocalPort);
    r[10] = fen::Ld16(r, r[4] + kUmdAddresses + 2 * kUmdAddressBytes + kUmaLocalPort);
    if (r[5] == r[8] && r[6] == r[9] && r[7] == r[10])
        r[0] = 1;
    else if (r[5] == r[6] && r[6] == r[7])
        r[0] = 2;
    else if (r[5] == r[8] && r[7] - r[6] == 1)
        r[0] = 4;
    else if (r[7] - r[6] == 1)
        r[0] = 3;
    else
        r[0] = 0;
    fen::St32(r, r[4] + kUmdMapping, r[0]);
    r[1] = fen::Ld16(r, r[4] + kUmdAddresses + 3 * kUmdAddressBytes + kUmaPublicPort);
    if (r[1] != 0 && r[1] != r[5]) fen::St32(r, r[4] + kUmdPortsConsistent, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
