// The Internet checksum (RFC 1071) that every layer of the IP stack shares,
// the pseudo-header check of TCP and UDP input, and the MAC address compare.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

// One's-complement sum of the buffer as big-endian halfwords, not
// complemented; results chain as the next call's initial sum.
FEN_FUNC(IpChecksumAdd) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if ((r[0] & 1) != 0) {
        // Odd address: byte pairs, first byte high.
        r[3] = r[2];
        while (static_cast<s32>(r[1]) >= 2) {
            FEN_CYCLES(7);
            r[12] = fen::Ld8(r, r[0]);
            r[4] = fen::Ld8(r, r[0] + 1);
            r[3] += r[12] << 8 | r[4];
            r[0] += 2;
            r[1] -= 2;
        }
        FEN_CYCLES(3);
        if (static_cast<s32>(r[1]) > 0) r[3] += fen::Ld8(r, r[0]) << 8;
    } else {
        // Even address: aligned halfwords arrive byte-swapped, so the sum runs
        // swapped and its halves are swapped back at the end.
        r[3] = (r[2] & 0xFF) << 8 | (r[2] >> 8 & 0xFF);
        while (static_cast<s32>(r[1]) >= 2) {
            FEN_CYCLES(5);
            r[3] += fen::Ld16(r, r[0]);
            r[0] += 2;
            r[1] -= 2;
        }
        FEN_CYCLES(8);
        if (static_cast<s32>(r[1]) > 0) r[3] += fen::Ld8(r, r[0]);
        r[3] = (r[3] & 0x00FF00FF) << 8 | (r[3] >> 8 & 0x00FF00FF);
    }
    FEN_CYCLES(5);
    r[0] = (r[3] >> 16) + (r[3] & 0xFFFF);
    r[0] = (r[0] + (r[0] >> 16)) & 0xFFFF;
    FEN_POP_RETURN(kR4);
}

// The complemented sum; 0 goes out as 0xFFFF.
FEN_FUNC(IpChecksumFinish) {
    FEN_CYCLES(4);
    r[0] ^= 0xFFFF;
    if (r[0] == 0) r[0] = 0xFFFF;
    FEN_RETURN_LR();
}

FEN_FUNC(IpChecksum) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[2] = 0;
    FEN_CALL(IpChecksumAdd);
    FEN_CALL(IpChecksumFinish);
    FEN_POP_RETURN(kR4);
}

// 0 when the TCP or UDP segment's checksum over it and the pseudo header
// (addresses from the IPv4 header, protocol, length) is right, else 1.
FEN_FUNC(IpPseudoChecksumCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[4] = r[2];
    r[2] = r[3];
    FEN_CALL_NTH(IpChecksumAdd, 1);
    r[2] = r[0];
    r[0] = r[4] + 12;
    r[1] = 8;
    FEN_CALL_NTH(IpChecksumAdd, 2);
    FEN_CYCLES(6);
    r[0] += r[5];
    if ((r[0] & 0x10000) != 0) r[0] = (r[0] + 1) & 0xFFFF;
    r[0] = r[0] == 0xFFFF ? 0 : 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 0 when the two 6-byte addresses are equal, 1 at the first halfword that
// differs.
FEN_FUNC(MacAddrDiffers) {
    FEN_CYCLES(3);
    for (u32 i = 0; i < 6; i += 2) {
        FEN_CYCLES(5);
        if (fen::Ld16(r, r[0] + i) != fen::Ld16(r, r[1] + i)) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}
