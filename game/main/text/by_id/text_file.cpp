// Strings by id out of the text file, the copy-by-id conveniences, and the
// text-variant file that maps a key to short lists of text ids.
#include "game/main/text/records.h"

using namespace text;

namespace {
constexpr u32 kTextFilePool = 0x020257F8;
constexpr u32 kVariantFileOpenPool = 0x02025980, kVariantPathPool = 0x02025984, kKeyTablePosOpenPool = 0x02025988;
constexpr u32 kSpecialKeyPool = 0x02025AC4, kKeyTablePosPool = 0x02025AC8, kVariantFilePool = 0x02025ACC;
constexpr u32 kNoVariantPool = 0x02025AD0, kColumnBasePool = 0x02025AD4;
constexpr u32 kKeyTablePosOffset = 828, kRowBytes = 12, kSpecialKeyStep = 27;
constexpr u32 kFromStart = 0;
// The stack list area holds at most 51 entries.
constexpr u32 kListBytes = 102;
} // namespace

// Reads the string of an id from the open text file into the buffer, its
// terminator included. Reached only through the runtime's text hook.
FEN_FUNC_UNREGISTERED(TextLoadById) {
    constexpr u32 kOffsets = 0, kFrame = 8;
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(5);
    r[6] = fen::Ld32(r, kTextFilePool);
    r[0] = r[6];
    r[1] = fen::Lsl((r[5] - 1) & 0xFFFF, 2);
    r[2] = kFromStart;
    FEN_CALL_NTH(FileSeekChecked, 1);
    FEN_CYCLES(4);
    r[0] = r[6];
    r[1] = r[fen::SP] + kOffsets;
    r[2] = 8;
    FEN_CALL_NTH(FileReadExact, 1);
    FEN_CYCLES(4);
    r[0] = r[6];
    r[1] = fen::Ld32(r, r[fen::SP] + kOffsets);
    r[2] = kFromStart;
    FEN_CALL_NTH(FileSeekChecked, 2);
    FEN_CYCLES(5);
    r[0] = r[6];
    r[1] = r[4];
    r[2] = fen::Ld32(r, r[fen::SP] + kOffsets + 4) - fen::Ld32(r, r[fen::SP] + kOffsets);
    FEN_CALL_NTH(FileReadExact, 2);
    FEN_CALL(FileAccessEnd);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR6);
}

// Returns at once.
FEN_FUNC(TextNop) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The text of an id copied into the destination.
FEN_FUNC(TextCopyById) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kTextBufferSize;
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(TextLoadById); // lands on the runtime's text hook
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(StrCopy);
    r[fen::SP] += kTextBufferSize;
    FEN_POP_RETURN(kR4);
}

// The text of an id, at most n bytes of it (the C library's padded copy).
FEN_FUNC(TextCopyByIdN) {
    FEN_CYCLES(7);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= kTextBufferSize;
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[fen::SP];
    FEN_CALL(TextLoadById); // lands on the runtime's text hook
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = r[5];
    FEN_CALL(StrCopyN);
    r[fen::SP] += kTextBufferSize;
    FEN_POP_RETURN(kR4ToR5);
}

// Opens the variant file for the rest of the run and reads its key-table position.
FEN_FUNC(TextVariantFileOpen) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(3);
    r[4] = fen::Ld32(r, kVariantFileOpenPool);
    r[0] = r[4];
    FEN_CALL(FileInitVeneer);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kVariantPathPool);
    FEN_CALL(FileOpenRetry);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = kKeyTablePosOffset;
    r[2] = kFromStart;
    FEN_CALL(FileSeekChecked);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kKeyTablePosOpenPool);
    r[2] = 2;
    FEN_CALL(FileReadExact);
    FEN_CALL(FileAccessEnd);
    FEN_POP_RETURN(kR4);
}

// Picks one text id from the key's list in column c: at random, one of the
// first two, or the third.
FEN_FUNC(TextIdPickVariant) {
    constexpr u32 kRow = 0, kBounds = 2, kList = 6, kFrame = 108;
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0]; // key
    r[5] = r[1]; // column
    r[6] = r[2]; // mode
    const u32 special = fen::Ld32(r, kSpecialKeyPool);
    if ((r[4] == special || r[4] == special + kSpecialKeyStep) && r[6] == 2) r[6] = 0;
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, kVariantFilePool);
    r[0] = r[7];
    r[1] = fen::LdS16(r, fen::Ld32(r, kKeyTablePosPool)) + r[4];
    r[2] = kFromStart;
    FEN_CALL_NTH(FileSeekChecked, 1);
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[fen::SP] + kRow;
    r[2] = 1;
    FEN_CALL_NTH(FileReadExact, 1);
    FEN_CYCLES(3);
    r[8] = fen::LdS8(r, r[fen::SP] + kRow);
    if (static_cast<s32>(r[8]) < 0) {
        FEN_CALL_NTH(FileAccessEnd, 1);
        r[0] = fen::Ld32(r, kNoVariantPool);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    FEN_CYCLES(5);
    r[0] = r[7];
    r[1] = (r[8] * (kRowBytes / 2) + r[5]) * 2;
    r[2] = kFromStart;
    FEN_CALL_NTH(FileSeekChecked, 2);
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[fen::SP] + kBounds;
    r[2] = 4;
    FEN_CALL_NTH(FileReadExact, 2);
    FEN_CYCLES(5);
    r[8] = fen::LdS16(r, r[fen::SP] + kBounds);            // start
    r[9] = fen::LdS16(r, r[fen::SP] + kBounds + 2) - r[8]; // count in bytes
    // An empty list has no variant; a reversed one is read as none either,
    // and a longer list than the stack area holds is cut to it.
    if (static_cast<s32>(r[9]) <= 0) {
        FEN_CALL_NTH(FileAccessEnd, 2);
        r[0] = fen::Ld32(r, kNoVariantPool);
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4ToR9);
    }
    if (r[9] > kListBytes) r[9] = kListBytes;
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[8];
    r[2] = kFromStart;
    FEN_CALL_NTH(FileSeekChecked, 3);
    FEN_CYCLES(4);
    r[0] = r[7];
    r[1] = r[fen::SP] + kList;
    r[2] = r[9];
    FEN_CALL_NTH(FileReadExact, 3);
    FEN_CYCLES(3);
    if (r[6] == 1) {
        r[0] = 2;
        FEN_CALL_NTH(Rand16Below, 1);
        r[8] = r[0];
    } else if (r[6] == 2) {
        r[8] = 2;
    } else {
        r[0] = fen::Lsr(r[9], 1);
        FEN_CALL_NTH(Rand16Below, 2);
        r[8] = r[0];
    }
    FEN_CALL_NTH(FileAccessEnd, 3);
    FEN_CYCLES(6);
    r[0] = (fen::Ld16(r, r[fen::SP] + kList + 2 * r[8]) + fen::Ld16(r, fen::Ld32(r, kColumnBasePool) + 2 * r[5])) &
           0xFFFF;
    if (r[0] == 0) r[0] = fen::Ld32(r, kNoVariantPool);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4ToR9);
}
