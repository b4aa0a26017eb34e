// The text module's globals and start-up, the text file, glyph codes, text by
// id into the scratch ring, and the module's veneers.
#include "game/main/text/records.h"

namespace {
using fen::u32;
using namespace fen::regs;
constexpr u32 kQueryBufferSize = 84;
constexpr u32 kByteMapEntries = 9;
constexpr u32 kGlyphTableLast = 219; // 220 entries, searched 0..219
constexpr u32 kWindowSlotSize = 224;
constexpr u32 kNoFileOpen = 0xFFFFFFFF;
} // namespace

// Looks up the table byte of the platform query's first byte.
FEN_FUNC(TextQueryTableByte) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[fen::SP] -= kQueryBufferSize;
    r[0] = r[fen::SP];
    FEN_CALL(PoolWordVeneer);
    FEN_CYCLES(3);
    r[0] = fen::LdS8(r, r[fen::SP]);
    FEN_CALL(TextTableByte9);
    r[fen::SP] += kQueryBufferSize;
    FEN_POP_RETURN(0);
}

// Empty routine.
FEN_FUNC(TextNoOpA) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The byte that selects the keyword table of named glyphs.
FEN_FUNC(TextGlobalByte1) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, 0x020205AC);
    r[0] = fen::LdS8(r, r[0] + 1);
    FEN_RETURN_LR();
}

// The wanted text-file index.
FEN_FUNC(TextGlobalByte0) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, 0x020205BC);
    r[0] = fen::LdS8(r, r[0]);
    FEN_RETURN_LR();
}

// Entry i of the nine-byte map, -1 outside it.
FEN_FUNC(TextTableByte9) {
    FEN_CYCLES(3);
    fen::Subs(r, r[0], 0);
    if (fen::LT(r)) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    fen::Subs(r, r[0], kByteMapEntries);
    if (fen::GE(r)) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, 0x020205E0);
    r[0] = fen::LdS8(r, r[1] + r[0]);
    FEN_RETURN_LR();
}

// Text module start-up: the platform query, the text file and the split characters.
FEN_FUNC(TextModuleStart) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(TextQueryTableByte);
    FEN_CALL(TextFileStart);
    FEN_CALL(TextSplitThreeChars);
    FEN_POP_RETURN(0);
}

// Start-up sequence of the text module.
FEN_FUNC(TextModuleRestart) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL_NTH(TextNoOpA, 1);
    FEN_CALL(TextFileSelect);
    FEN_CALL_NTH(TextNoOpA, 2);
    FEN_POP_RETURN(0);
}

// Veneer called from a grid-mode routine.
FEN_FUNC(TextVeneer20880) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, 0x02020888);
    FEN_JUMP(r[12]);
}

// Empty routine.
FEN_FUNC(TextNoOpB) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The tag-name test.
FEN_FUNC(TextVeneer235f8) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, 0x02023600);
    FEN_JUMP(r[12]);
}

// The tag-number parser.
FEN_FUNC(TextVeneer23604) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, 0x0202360C);
    FEN_JUMP(r[12]);
}

// Splits the three-character string into three one-character strings.
FEN_FUNC(TextSplitThreeChars) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | (1u << 6) | kLr);
    r[6] = fen::Ld32(r, 0x02023644);
    r[5] = fen::Ld32(r, 0x02023648);
    for (r[4] = 0; r[4] < 3; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[6] + fen::Lsl(r[4], 2);
        r[1] = r[5] + r[4];
        r[2] = 1;
        FEN_CALL(TextCopyBounded);
    }
    FEN_POP_RETURN(kR4 | kR5 | (1u << 6));
}

// Game tag veneer: r2 = 0 and on to the number routine.
FEN_FUNC(TextVeneer238e0) {
    FEN_CYCLES(3);
    r[2] = 0;
    r[12] = fen::Ld32(r, 0x020238EC);
    FEN_JUMP(r[12]);
}

// Record i of the 128-byte name-record table; r1 = the table base.
FEN_FUNC(TextRecord128At) {
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, 0x02024FE4);
    r[0] = r[1] + fen::Lsl(r[0], 7);
    FEN_RETURN_LR();
}

// Glyph code of a character code by binary search of the 220-entry table; 0 when absent.
FEN_FUNC(TextCharToGlyph) {
    FEN_CYCLES(3);
    r[0] &= 0xFFFF;
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[12] = fen::Ld32(r, 0x020254F0);
    r[2] = 0;
    r[3] = kGlyphTableLast;
    while (r[2] < r[3]) {
        FEN_CYCLES(8);
        r[1] = fen::Lsr(r[2] + r[3], 1);
        r[4] = fen::Ld16(r, r[12] + fen::Lsl(r[1], 2));
        if (r[4] == r[0]) {
            r[2] = r[1];
            break;
        }
        if (r[4] > r[0])
            r[3] = r[1];
        else
            r[2] = r[1] + 1;
    }
    FEN_CYCLES(5);
    r[4] = fen::Ld16(r, r[12] + fen::Lsl(r[2], 2));
    if (r[4] == r[0]) {
        r[5] = fen::Ld32(r, 0x020254F4);
        r[0] = fen::Ld16(r, r[5] + fen::Lsl(r[2], 2));
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Clears the text file record, then opens the wanted text file.
FEN_FUNC(TextFileStart) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, 0x02025814);
    r[1] = 8;
    FEN_CALL(MemZero8);
    FEN_CALL(TextFileSelect);
    FEN_POP_RETURN(0);
}

// Opens the text file of the wanted index when another (or none) is open.
FEN_FUNC(TextFileSelect) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_CALL(TextGlobalByte0);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[5] = fen::Ld32(r, 0x0202587C);
    if (fen::LdS8(r, r[5]) == r[4]) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(3);
    if (fen::LdS8(r, r[5]) != kNoFileOpen) {
        r[0] = fen::Ld32(r, 0x02025880);
        FEN_CALL(FileCloseChecked);
    }
    FEN_CYCLES(5);
    fen::St8(r, r[5], r[4]);
    r[0] = fen::Ld32(r, 0x02025880);
    FEN_CALL(FileInitVeneer);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02025884);
    r[1] = fen::Ld32(r, r[1] + fen::Lsl(r[4], 2));
    r[0] = fen::Ld32(r, 0x02025880);
    FEN_CALL(FileOpenRetry);
    FEN_CALL(FileAccessEnd);
    FEN_POP_RETURN(kR4 | kR5);
}

// Address of the next scratch buffer of the ring; advances the ring index.
FEN_FUNC(TextScratchBufferNext) {
    FEN_CYCLES(7);
    r[2] = fen::Ld32(r, 0x020258B0);
    r[1] = fen::Ld32(r, 0x020258B4);
    r[3] = fen::Ld16(r, r[2] + 4);
    r[0] = r[3] + 1;
    fen::St16(r, r[2] + 4, r[0] & (text::kScratchCount - 1));
    r[0] = r[1] + fen::Lsl(r[3], 10);
    FEN_RETURN_LR();
}

// Copies the text of an id into a buffer of the caller's own.
FEN_FUNC(TextCopyByIdVeneer) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, 0x020258C0);
    FEN_JUMP(r[12]);
}

// The text of an id in the next scratch buffer.
FEN_FUNC(TextByIdToScratch) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(TextScratchBufferNext);
    FEN_CYCLES(3);
    r[4] = r[0];
    r[1] = r[5];
    FEN_CALL(TextLoadById);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Loads the two pool words into r1 and r2 and goes on to the shared window routine.
FEN_FUNC(Veneer265a8) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x020265BC);
    r[2] = fen::Ld32(r, 0x020265C0);
    r[12] = fen::Ld32(r, 0x020265B8);
    FEN_JUMP(r[12]);
}
// Window slot of an id: r0 = its address, r1 = the slot size, r2 = the table base.
FEN_FUNC(WindowSlotAddress) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, 0x02027608);
    r[1] = kWindowSlotSize;
    r[0] = r[2] + r[0] * r[1];
    FEN_RETURN_LR();
}
