// CPU copies and fills: halfword and word loops, 32-byte block loops, the byte
// fill and copy that never store a single byte (VRAM ignores 8-bit ARM9
// stores), the atomic word swap and the LZ77 decompressor.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

// Merges `byte` into the halfword at `at` (even), keeping the other byte.
void MergeLowByte(u32* r, u32 at, u32 byte) { fen::St16(r, at, (fen::Ld16(r, at) & 0xFF00) | (byte & 0xFF)); }
void MergeHighByte(u32* r, u32 at, u32 byte) { fen::St16(r, at, (byte & 0xFF) << 8 | (fen::Ld16(r, at) & 0xFF)); }
} // namespace

// Fills size bytes with a halfword value.
FEN_FUNC(SysCpuFill16) {
    FEN_CYCLES(3);
    r[3] = 0;
    for (;;) {
        FEN_CYCLES(4);
        fen::Subs(r, r[3], r[2]);
        if (!fen::LT(r)) break;
        fen::St16(r, r[1] + r[3], r[0]);
        r[3] += 2;
    }
    FEN_RETURN_LR();
}

// Copies size bytes as halfwords.
FEN_FUNC(SysCpuCopy16) {
    FEN_CYCLES(3);
    r[12] = 0;
    for (;;) {
        FEN_CYCLES(6);
        fen::Subs(r, r[12], r[2]);
        if (!fen::LT(r)) break;
        r[3] = fen::Ld16(r, r[0] + r[12]);
        fen::St16(r, r[1] + r[12], r[3]);
        r[12] += 2;
    }
    FEN_RETURN_LR();
}

// Fills size bytes with a word value.
FEN_FUNC(SysCpuFill32) {
    FEN_CYCLES(3);
    r[12] = r[1] + r[2];
    for (;;) {
        FEN_CYCLES(4);
        fen::Subs(r, r[1], r[12]);
        if (!fen::LT(r)) break;
        fen::St32(r, r[1], r[0]);
        r[1] += 4;
    }
    FEN_RETURN_LR();
}

// Copies size bytes as words.
FEN_FUNC(SysCpuCopy32) {
    FEN_CYCLES(3);
    r[12] = r[1] + r[2];
    for (;;) {
        FEN_CYCLES(6);
        fen::Subs(r, r[1], r[12]);
        if (!fen::LT(r)) break;
        r[2] = fen::Ld32(r, r[0]);
        r[0] += 4;
        fen::St32(r, r[1], r[2]);
        r[1] += 4;
    }
    FEN_RETURN_LR();
}

// Fills size bytes with a word value, 32 bytes per round where it can.
FEN_FUNC(SysCpuFillFast32) {
    FEN_CYCLES(10);
    fen::Push(r, 0x03F0 | 1u << 14);
    r[12] = r[1] + r[2];
    r[14] = r[1] + (r[2] & ~31u);
    for (u32 i = 2; i <= 9; i++) r[i] = r[0];
    for (;;) {
        FEN_CYCLES(12);
        fen::Subs(r, r[1], r[14]);
        if (!fen::LT(r)) break;
        for (u32 i = 0; i < 8; i++) fen::St32(r, r[1] + 4 * i, r[2 + i]); // STMIA r1!, {r2-r9}
        r[1] += 32;
    }
    for (;;) {
        FEN_CYCLES(4);
        fen::Subs(r, r[1], r[12]);
        if (!fen::LT(r)) break;
        fen::St32(r, r[1], r[0]);
        r[1] += 4;
    }
    FEN_CYCLES(10);
    FEN_POP_RETURN(0x03F0);
}

// Copies size bytes as words, 32 bytes per round where it can.
FEN_FUNC(SysCpuCopyBlocks) {
    FEN_CYCLES(8);
    fen::Push(r, 0x03F0 | 1u << 14);
    r[12] = r[1] + r[2];
    r[14] = r[1] + (r[2] & ~31u);
    for (;;) {
        FEN_CYCLES(20);
        fen::Subs(r, r[1], r[14]);
        if (!fen::LT(r)) break;
        // LDMIA r0!, {r2-r9}; STMIA r1!, {r2-r9}
        for (u32 i = 0; i < 8; i++) r[2 + i] = fen::Ld32(r, r[0] + 4 * i);
        for (u32 i = 0; i < 8; i++) fen::St32(r, r[1] + 4 * i, r[2 + i]);
        r[0] += 32;
        r[1] += 32;
    }
    for (;;) {
        FEN_CYCLES(6);
        fen::Subs(r, r[1], r[12]);
        if (!fen::LT(r)) break;
        r[2] = fen::Ld32(r, r[0]);
        r[0] += 4;
        fen::St32(r, r[1], r[2]);
        r[1] += 4;
    }
    FEN_CYCLES(10);
    FEN_POP_RETURN(0x03F0);
}

// Fills count bytes with a byte value using only 16- and 32-bit stores.
FEN_FUNC(SysByteFill) {
    FEN_CYCLES(3);
    if (r[2] == 0) FEN_RETURN_LR();
    if (r[0] & 1) {
        FEN_CYCLES(8);
        MergeHighByte(r, r[0] - 1, r[1]);
        r[0] += 1;
        r[2] -= 1;
        if (r[2] == 0) FEN_RETURN_LR();
    }
    if (r[2] >= 2) {
        FEN_CYCLES(4);
        r[1] |= fen::Lsl(r[1], 8);
        if (r[0] & 2) {
            FEN_CYCLES(4);
            fen::St16(r, r[0], r[1]);
            r[0] += 2;
            r[2] -= 2;
            if (r[2] == 0) FEN_RETURN_LR();
        }
        r[1] |= fen::Lsl(r[1], 16);
        if (r[2] >= 4) {
            r[3] = r[2] & ~3u;
            r[3] += r[0];
            r[2] &= 3;
            do {
                FEN_CYCLES(4);
                fen::St32(r, r[0], r[1]);
                r[0] += 4;
            } while (r[0] < r[3]);
        }
        if (r[2] & 2) {
            FEN_CYCLES(2);
            fen::St16(r, r[0], r[1]);
            r[0] += 2;
        }
    }
    if (r[2] & 1) {
        FEN_CYCLES(6);
        MergeLowByte(r, r[0], r[1]);
    }
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Copies count bytes using only 16- and 32-bit stores, whatever the alignments.
FEN_FUNC(SysByteCopy) {
    FEN_CYCLES(3);
    if (r[2] == 0) FEN_RETURN_LR();
    if (r[1] & 1) {
        FEN_CYCLES(10);
        r[3] = (r[0] & 1) ? fen::Ld16(r, r[0] - 1) >> 8 : fen::Ld16(r, r[0]) & 0xFF;
        MergeHighByte(r, r[1] - 1, r[3]);
        r[0] += 1;
        r[1] += 1;
        r[2] -= 1;
        if (r[2] == 0) FEN_RETURN_LR();
    }
    if (r[0] & 1) {
        // Source and destination differ in bit 0: build each halfword from two.
        FEN_CYCLES(6);
        r[0] &= ~1u;
        r[3] = fen::Ld16(r, r[0]);
        r[0] += 2;
        r[12] = r[3] >> 8;
        while (r[2] >= 2) {
            FEN_CYCLES(8);
            r[3] = fen::Ld16(r, r[0]);
            r[0] += 2;
            fen::St16(r, r[1], (r[3] << 8 | r[12]) & 0xFFFF);
            r[12] = r[3] >> 8;
            r[1] += 2;
            r[2] -= 2;
        }
        if (r[2] & 1) {
            FEN_CYCLES(6);
            MergeLowByte(r, r[1], r[12]);
        }
        FEN_CYCLES(3);
        FEN_RETURN_LR();
    }
    if ((r[0] ^ r[1]) & 2) {
        while (r[2] >= 2) {
            FEN_CYCLES(7);
            fen::St16(r, r[1], fen::Ld16(r, r[0]));
            r[0] += 2;
            r[1] += 2;
            r[2] -= 2;
        }
    } else if (r[2] >= 2) {
        if (r[1] & 2) {
            FEN_CYCLES(7);
            fen::St16(r, r[1], fen::Ld16(r, r[0]));
            r[0] += 2;
            r[1] += 2;
            r[2] -= 2;
            if (r[2] == 0) FEN_RETURN_LR();
        }
        if (r[2] >= 4) {
            r[12] = r[1] + (r[2] & ~3u);
            r[2] &= 3;
            do {
                FEN_CYCLES(6);
                fen::St32(r, r[1], fen::Ld32(r, r[0]));
                r[0] += 4;
                r[1] += 4;
            } while (r[1] < r[12]);
        }
        if (r[2] & 2) {
            FEN_CYCLES(7);
            fen::St16(r, r[1], fen::Ld16(r, r[0]));
            r[0] += 2;
            r[1] += 2;
        }
    }
    if (r[2] & 1) {
        FEN_CYCLES(8);
        MergeLowByte(r, r[1], fen::Ld16(r, r[0]));
    }
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Exchanges a word with memory in one uninterruptible step.
FEN_FUNC(SysSwapWord) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, r[1]);
    fen::St32(r, r[1] & ~3u, r[0]);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Unpacks an LZ77 stream (plain or with the extended length forms) byte by byte.
FEN_FUNC(SysUncompressLz) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14);
    // The header may sit unaligned: assemble it from bytes.
    r[5] = fen::Ld8(r, r[0]) | fen::Ld8(r, r[0] + 1) << 8 | fen::Ld8(r, r[0] + 2) << 16 | fen::Ld8(r, r[0] + 3) << 24;
    r[0] += 4;
    r[2] = r[5] >> 8;   // bytes still to produce
    r[7] = r[5] & 0x0F; // extended length forms
    while (static_cast<fen::s32>(r[2]) > 0) {
        FEN_CYCLES(5);
        r[3] = fen::Ld8(r, r[0]);
        r[0] += 1;
        for (r[6] = 8; r[6] != 0; r[6]--) {
            FEN_CYCLES(4);
            if (!(r[3] & 0x80)) {
                FEN_CYCLES(6);
                r[4] = fen::Ld8(r, r[0]);
                r[0] += 1;
                RecompRead8(r[1]); // SWPB reads the destination byte first
                fen::St8(r, r[1], r[4]);
                r[1] += 1;
                r[2] -= 1;
            } else {
                FEN_CYCLES(8);
                r[5] = fen::Ld8(r, r[0]);
                if (!r[7]) {
                    r[4] = (r[5] >> 4) + 3;
                } else if (r[5] >= 0x20) {
                    r[4] = (r[5] >> 4) + 1;
                } else if ((r[5] >> 4) == 0) {
                    r[0] += 1;
                    r[12] = fen::Ld8(r, r[0]);
                    r[4] = ((r[5] & 0x0F) << 4) + (r[12] >> 4) + 0x11;
                    r[5] = r[12];
                } else {
                    r[0] += 1;
                    r[12] = fen::Ld8(r, r[0]);
                    r[0] += 1;
                    r[14] = fen::Ld8(r, r[0]);
                    r[4] = ((r[5] & 0x0F) << 12) + (r[12] << 4) + (r[14] >> 4) + 0x111;
                    r[5] = r[14];
                }
                r[12] = ((r[5] & 0x0F) << 8 | fen::Ld8(r, r[0] + 1)) + 1;
                r[0] += 2;
                r[2] -= r[4];
                do {
                    FEN_CYCLES(7);
                    r[5] = fen::Ld8(r, r[1] - r[12]);
                    RecompRead8(r[1]);
                    fen::St8(r, r[1], r[5]);
                    r[1] += 1;
                    r[4] -= 1;
                } while (r[4] != 0);
            }
            r[3] = (r[3] << 1) & 0xFF;
            if (static_cast<fen::s32>(r[2]) <= 0) break;
        }
    }
    FEN_CYCLES(6);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
}
