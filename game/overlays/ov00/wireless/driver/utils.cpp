// Small routines of the driver layer that callers use next to the commands:
// the splitter of a scan result's element list, two values the console's
// hardware address picks (so that consoles side by side differ), a
// clock-seeded serial number, and forwarders that fix one argument of a
// command wrapper.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
constexpr u32 kDescLength = 0, kDescNoElements = 60, kDescElementCount = 62, kDescElements = 64;
constexpr u32 kElementListBytes = 132, kMaxElements = 16;
constexpr u32 kPeriodWordPool = 0x022BF778, kPeriodMulPool = 0x022BF77C;
constexpr u32 kScanWordPool = 0x022BF80C, kScanMulPool = 0x022BF810;
constexpr u32 kSerialPool = 0x022BF9DC, kSerialUnseeded = 0x10000;
constexpr u32 kForwardBPool = 0x022BF9EC, kForwardEPool = 0x022BFDA8, kForwardDPool = 0x022BFB20,
              kForwardCPool = 0x022BFB38, kForwardFPool = 0x022C13B4;

// Copies the list built at SP out to the caller's r4, 132 bytes.
void CopyOut(u32* r) {
    for (u32 i = 0; i < kElementListBytes; i += 4) fen::St32(r, r[4] + i, fen::Ld32(r, r[fen::SP] + i));
}

// ((word at the pool's address + the byte sum of the hardware address) x
// factor) mod 65536 mod divisor + offset, the division by the pool's
// reciprocal; r0 = the value.
fen::Flow FromMac(fen::Frame& f, u32* r, u32 wordPool, u32 mulPool, u32 factor, u32 shift, u32 divisor, u32 offset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = r[fen::SP];
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(16);
    r[1] = 0;
    for (r[2] = 0; r[2] < 6; r[2]++) r[1] = (r[1] + fen::Ld8(r, r[fen::SP] + r[2])) & 0xFFFF;
    r[0] = fen::Ld32(r, fen::Ld32(r, wordPool));
    r[4] = ((r[0] + r[1]) * factor) & 0xFFFF;
    fen::SMull(r[2], r[3], r[4], fen::Ld32(r, mulPool));
    r[3] = fen::Asr(r[3], shift - 32);
    r[0] = (r[4] - r[3] * divisor + offset) & 0xFFFF;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}
} // namespace

// Splits a scan result's information elements (id, length, data address) into
// a list of at most 16; an element past the descriptor's end drops the list.
FEN_FUNC(DrvParseBeaconData) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 136;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0; // the count
    if (fen::Ld16(r, r[5] + kDescNoElements) == 0) {
        FEN_CYCLES(4);
        r[6] = fen::Ld16(r, r[5] + kDescElementCount) & 0xFF;
        if (r[6] > kMaxElements) r[6] = kMaxElements;
        r[7] = (fen::Ld16(r, r[5] + kDescLength) * 2 - kDescElements) & 0xFF; // the element area
        r[8] = 0;                                                             // bytes used
        r[2] = r[5] + kDescElements;
        for (r[3] = 0; r[3] < r[6]; r[3]++) {
            FEN_CYCLES(12);
            r[0] = r[fen::SP] + 4 + 8 * r[3];
            fen::St8(r, r[0] + 0, fen::Ld8(r, r[2]));
            fen::St8(r, r[0] + 1, fen::Ld8(r, r[2] + 1));
            fen::St32(r, r[0] + 4, r[2] + 2);
            r[1] = (fen::Ld8(r, r[2] + 1) + 2) & 0xFF;
            r[8] = (r[8] + r[1]) & 0xFF;
            if (r[8] > r[7]) {
                r[6] = 0;
                break;
            }
            r[2] += r[1];
        }
    }
    FEN_CYCLES(40);
    fen::St8(r, r[fen::SP], r[6]);
    CopyOut(r);
    r[fen::SP] += 136;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A period of 200 to 219 for the host-parameter block.
FEN_FUNC(DrvHostPeriodFromMac) { return FromMac(f, r, kPeriodWordPool, kPeriodMulPool, 7, 35, 20, 200); }

// A time value of 30 to 39 for the scan blocks.
FEN_FUNC(DrvScanTimeFromMac) { return FromMac(f, r, kScanWordPool, kScanMulPool, 13, 34, 10, 30); }

// The next 16-bit serial; the first call seeds it from the clock's minute and
// second.
FEN_FUNC(DrvClockSeededSerial) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = fen::Ld32(r, kSerialPool);
    if (fen::Ld32(r, r[4]) == kSerialUnseeded) {
        FEN_CALL(SysRtcInit);
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        FEN_CALL(SysRtcGetTime);
        FEN_CYCLES(3);
        if (r[0] == 0) fen::St32(r, r[4], fen::Ld32(r, r[fen::SP] + 4) * 256 + fen::Ld32(r, r[fen::SP] + 8));
    }
    FEN_CYCLES(5);
    r[0] = (fen::Ld32(r, r[4]) + 1) & 0xFFFF;
    fen::St32(r, r[4], r[0]);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Command 3 with mode word 0.
FEN_FUNC(DrvForwardB) {
    FEN_CYCLES(3);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kForwardBPool));
}

// Command 0 with mode word 0.
FEN_FUNC(DrvForwardD) {
    FEN_CYCLES(3);
    r[3] = 0;
    FEN_JUMP(fen::Ld32(r, kForwardDPool));
}

// Command 0 with mode word 1 for a nonzero flag, 3 for flag 0.
FEN_FUNC(DrvForwardC) {
    FEN_CYCLES(4);
    r[3] = r[3] != 0 ? 1 : 3;
    FEN_JUMP(fen::Ld32(r, kForwardCPool));
}

// Command 3 with mode word 1.
FEN_FUNC(DrvForwardE) {
    FEN_CYCLES(3);
    r[1] = 1;
    FEN_JUMP(fen::Ld32(r, kForwardEPool));
}

// The routine named by the pool word, with the caller's registers.
FEN_FUNC(DrvForwardF) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForwardFPool));
}
