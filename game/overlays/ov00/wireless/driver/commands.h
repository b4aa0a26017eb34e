// The steps every driver command wrapper is made of: the state check, the
// callback registration, the submit with its words, the cache operations on
// what the ARM7 reads or has written. The wrappers keep the caller's callback
// in r4 and use r8 as the status field's address.
#pragma once

#include "game/overlays/ov00/wireless/driver/driver_layout.h"

namespace ov00::drv {

constexpr u32 kFrame = kR4 | kR5 | kR6 | kR7 | kR8;

// r0 = DrvCmdBegin(n, a, b): the driver must be in one of the n states.
inline fen::Flow Check(fen::Frame& f, u32* r, u32 n, u32 a, u32 b = 0, u32 c = 0) {
    FEN_CYCLES(4);
    r[0] = n;
    r[1] = a;
    r[2] = b;
    r[3] = c;
    FEN_CALL(DrvCmdBegin);
    return fen::Flow::Next;
}

// r0 = DrvCmdCheckActive: started and in state 2 or above.
inline fen::Flow CheckActive(fen::Frame& f, u32* r) {
    FEN_CYCLES(1);
    FEN_CALL(DrvCmdCheckActive);
    return fen::Flow::Next;
}

// Registers the callback the caller gave (kept in r4) under the command.
inline fen::Flow Register(fen::Frame& f, u32* r, u32 command) {
    FEN_CYCLES(3);
    r[0] = command;
    r[1] = r[4];
    FEN_CALL(DrvCmdSetCallback);
    return fen::Flow::Next;
}

// DrvCmdSubmit(command, count, words...): the first two words in r2 and r3,
// the rest (up to five) on the stack.
inline fen::Flow Submit(fen::Frame& f, u32* r, u32 command, u32 count, u32 w0 = 0, u32 w1 = 0, u32 w2 = 0, u32 w3 = 0,
                        u32 w4 = 0, u32 w5 = 0, u32 w6 = 0) {
    FEN_CYCLES(4);
    const u32 stackBytes = count > 2 ? ((count - 2) * 4 + 7) & ~7u : 0;
    r[fen::SP] -= stackBytes;
    const u32 rest[5] = {w2, w3, w4, w5, w6};
    for (u32 i = 0; i + 2 < count && i < 5; i++) fen::OutArg(r, i, rest[i]);
    r[0] = command;
    r[1] = count;
    r[2] = w0;
    r[3] = w1;
    FEN_CALL(DrvCmdSubmit);
    r[fen::SP] += stackBytes;
    return fen::Flow::Next;
}

// Reads a halfword or word of the driver status block after invalidating
// it; r0 = the field, r8 = its address.
inline fen::Flow StatusField(fen::Frame& f, u32* r, u32 offset, u32 size) {
    FEN_CYCLES(3);
    FEN_CALL(DrvStagingBlock);
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, r[0] + kDsStatus) + offset;
    r[0] = r[8];
    r[1] = size;
    FEN_CALL(SysDCacheInvalidateRange);
    r[0] = size == 2 ? fen::Ld16(r, r[8]) : fen::Ld32(r, r[8]);
    return fen::Flow::Next;
}

// Cleans memory the ARM7 is to read.
inline fen::Flow Clean(fen::Frame& f, u32* r, u32 address, u32 size) {
    FEN_CYCLES(3);
    r[0] = address;
    r[1] = size;
    FEN_CALL(SysDCacheCleanRange);
    return fen::Flow::Next;
}

} // namespace ov00::drv
