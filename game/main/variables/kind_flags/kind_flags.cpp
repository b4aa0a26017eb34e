// The kind flag block: a bit per kind and per base form, a flag word, group
// booleans, a small value per ordinary id, a saturating counter, and the
// block's section of the save image; beside them two unrelated small routines.
#include "game/declarations/main.h"
#include "game/main/variables/shared_layout.h"

namespace {
using namespace smalltables;
constexpr u32 kBlockSize = 0x20C, kArrayA = 0x000, kFlagWord = 0x094, kArrayB = 0x098, kGroups = 0x12C,
              kIdValues = 0x143, kCounter = 0x1F8, kTail = 0x1FC;
constexpr u32 kGroupCount = 23, kOrdinaryIds = 180, kFlagBits = 31, kTailBytes = 16, kGroupEntrySize = 4;

u32 Block(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
u32 WordOf(u32 array, u32 n) { return array + 4 * fen::DivS32(n, 32); }
u32 MaskOf(u32 n) { return fen::Lsl(1, n - 32 * fen::DivS32(n, 32)); }
void SetBit(u32* r, u32 array, u32 n) { fen::St32(r, WordOf(array, n), fen::Ld32(r, WordOf(array, n)) | MaskOf(n)); }
u32 TestBit(u32* r, u32 array, u32 n) { return (fen::Ld32(r, WordOf(array, n)) & MaskOf(n)) != 0 ? 1 : 0; }
} // namespace

// Creates the zeroed block at start-up.
FEN_FUNC(KindFlagBlockCreate) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kBlockSize, r[1] = 0;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, 0x0204D12C), r[4]);
    r[1] = kBlockSize;
    FEN_CALL(MemZero8);
    FEN_POP_RETURN(kR4);
}

// Marks kind n in array A.
FEN_FUNC(KindFlagBitASet) {
    FEN_CYCLES(8);
    SetBit(r, Block(r, 0x0204D184) + kArrayA, r[0]);
    FEN_RETURN_LR();
}

// Whether kind n is marked in array A.
FEN_FUNC(KindFlagBitATest) {
    FEN_CYCLES(8);
    r[0] = TestBit(r, Block(r, 0x0204D1C0) + kArrayA, r[0]);
    FEN_RETURN_LR();
}

// Marks a kind's base form in array B.
FEN_FUNC(KindFlagBitBSet) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(KindBaseForm);
    FEN_CYCLES(8);
    SetBit(r, Block(r, 0x0204D204) + kArrayB, r[0]);
    FEN_POP_RETURN(kR3);
}

// Sets bit n of the flag word (and of the words after it for n of 32 or more).
FEN_FUNC(KindFlagBit94Set) {
    FEN_CYCLES(8);
    SetBit(r, Block(r, 0x0204D28C) + kFlagWord, r[0]);
    FEN_RETURN_LR();
}

// Bit n of the flag word; 0 for n of 31 or more.
FEN_FUNC(KindFlagBit94Test) {
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(kFlagBits)) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    r[0] = TestBit(r, Block(r, 0x0204D2D8) + kFlagWord, r[0]);
    FEN_RETURN_LR();
}

// Stores the value of an ordinary id.
FEN_FUNC(DefTable180ByteSet) {
    FEN_CYCLES(4);
    if (r[0] < kOrdinaryIds) fen::St8(r, Block(r, 0x0204D2F4) + kIdValues + r[0], r[1]);
    FEN_RETURN_LR();
}

// The value of an ordinary id, 0 for the others.
FEN_FUNC(DefTable180Byte) {
    FEN_CYCLES(4);
    r[0] = r[0] < kOrdinaryIds ? fen::Ld8(r, Block(r, 0x0204D314) + kIdValues + r[0]) : 0;
    FEN_RETURN_LR();
}

// Counts up, held at the pool's limit.
FEN_FUNC(KindFlagCounterInc) {
    FEN_CYCLES(7);
    const u32 block = Block(r, 0x0204D344), limit = fen::Ld32(r, 0x0204D348);
    const u32 v = fen::Ld32(r, block + kCounter) + 1;
    fen::St32(r, block + kCounter, v > limit ? limit : v);
    FEN_RETURN_LR();
}

// The counter.
FEN_FUNC(KindFlagCounterGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, Block(r, 0x0204D35C) + kCounter);
    FEN_RETURN_LR();
}

// Sets the group boolean of every group kind sharing the kind's halfword 4.
FEN_FUNC(KindFlagGroupMark) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[7] = r[0];
    for (r[4] = 0; r[4] < kGroupCount; r[4]++) {
        FEN_CYCLES(3);
        r[0] = r[7];
        FEN_CALL_NTH(KindDefHalf4, 1);
        FEN_CYCLES(4);
        r[5] = r[0];
        r[0] = fen::LdS16(r, fen::Ld32(r, 0x0204D3B8) + kGroupEntrySize * r[4]);
        FEN_CALL_NTH(KindDefHalf4, 2);
        FEN_CYCLES(3);
        if (r[0] == r[5]) fen::St8(r, Block(r, 0x0204D3BC) + kGroups + r[4], 1);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Writes the block's section of the save image.
FEN_FUNC(KindFlagSectionWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[6] = Block(r, 0x0204D544);
    r[7] = fen::Ld32(r, 0x0204D538);
    const u32 bit = r[fen::SP];
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[7]); r[5]++) {
        FEN_CYCLES(4);
        r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[5])));
        FEN_CALL(KindFlagBitATest);
        FEN_CYCLES(3);
        fen::St8(r, bit, r[0]);
        r[0] = r[4], r[1] = bit, r[2] = 1;
        FEN_CALL_NTH(BitStreamWriteBits, 1);
    }
    for (r[5] = 0; r[5] < kFlagBits; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[5];
        FEN_CALL(KindFlagBit94Test);
        FEN_CYCLES(3);
        fen::St8(r, bit, r[0]);
        r[0] = r[4], r[1] = bit, r[2] = 1;
        FEN_CALL_NTH(BitStreamWriteBits, 2);
    }
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[7]); r[5]++) {
        FEN_CYCLES(4);
        r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[5])));
        FEN_CALL(KindFlagBitBTest);
        FEN_CYCLES(3);
        fen::St8(r, bit, r[0]);
        r[0] = r[4], r[1] = bit, r[2] = 1;
        FEN_CALL_NTH(BitStreamWriteBits, 3);
    }
    for (r[5] = 0; r[5] < kGroupCount; r[5]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        r[1] = fen::Ld8(r, r[6] + kGroups + r[5]) != 0 ? fen::Ld32(r, 0x0204D540) : fen::Ld32(r, 0x0204D53C);
        r[2] = 1;
        FEN_CALL_NTH(BitStreamWriteBits, 4);
    }
    for (r[5] = 0; r[5] < kOrdinaryIds; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = r[6] + kIdValues + r[5], r[2] = 7;
        FEN_CALL_NTH(BitStreamWriteBits, 5);
    }
    FEN_CYCLES(4);
    r[0] = r[4], r[1] = r[6] + kCounter, r[2] = 32;
    FEN_CALL_NTH(BitStreamWriteBits, 6);
    for (r[5] = 0; r[5] < kTailBytes; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = r[6] + kTail + r[5], r[2] = 8;
        FEN_CALL_NTH(BitStreamWriteBits, 7);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Reads the block's section of the save image over a cleared block.
FEN_FUNC(KindFlagSectionRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 4;
    r[4] = r[0];
    r[6] = Block(r, 0x0204D740);
    r[7] = fen::Ld32(r, 0x0204D744);
    const u32 bit = r[fen::SP];
    r[0] = r[6], r[1] = kBlockSize;
    FEN_CALL(MemZero8);
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[7]); r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = bit, r[2] = 1;
        FEN_CALL_NTH(BitStreamReadBits, 1);
        FEN_CYCLES(3);
        if (fen::Ld8(r, bit) != 0) {
            r[0] = r[5];
            FEN_CALL(KindFlagBitASet);
        }
    }
    for (r[5] = 0; r[5] < kFlagBits; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = bit, r[2] = 1;
        FEN_CALL_NTH(BitStreamReadBits, 2);
        FEN_CYCLES(3);
        if (fen::Ld8(r, bit) != 0) {
            r[0] = r[5];
            FEN_CALL(KindFlagBit94Set);
        }
    }
    for (r[5] = 0; static_cast<s32>(r[5]) < static_cast<s32>(r[7]); r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = bit, r[2] = 1;
        FEN_CALL_NTH(BitStreamReadBits, 3);
        FEN_CYCLES(3);
        if (fen::Ld8(r, bit) != 0) {
            r[0] = r[5];
            FEN_CALL(KindFlagBitBSet);
        }
    }
    for (r[5] = 0; r[5] < kGroupCount; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = bit, r[2] = 1;
        FEN_CALL_NTH(BitStreamReadBits, 4);
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kGroups + r[5], fen::Ld8(r, bit) != 0 ? 1 : 0);
    }
    for (r[5] = 0; r[5] < kOrdinaryIds; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = bit, r[2] = 7;
        FEN_CALL_NTH(BitStreamReadBits, 5);
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kIdValues + r[5], fen::Ld8(r, bit) & 0x7F);
    }
    FEN_CYCLES(4);
    r[0] = r[4], r[1] = r[6] + kCounter, r[2] = 32;
    FEN_CALL_NTH(BitStreamReadBits, 6);
    for (r[5] = 0; r[5] < kTailBytes; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = r[6] + kTail + r[5], r[2] = 8;
        FEN_CALL_NTH(BitStreamReadBits, 7);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Runs the file layer's start-up routine under the file-access lock.
FEN_FUNC(StartupLockedCall) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(FileAccessBegin);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, 0x0204D798);
    FEN_CALL(FileInitVeneer);
    FEN_CYCLES(1);
    FEN_CALL(FileAccessEnd);
    FEN_POP_RETURN(kR3);
}

// Stores byte 15 of a 16-byte descriptor.
FEN_FUNC(Rec16SetByte15) {
    FEN_CYCLES(2);
    fen::St8(r, r[0] + 15, r[1]);
    FEN_RETURN_LR();
}
