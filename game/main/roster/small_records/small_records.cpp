// Small routines of the kind range that serve other modules: the grid mode's
// 8-byte list entries, count-and-pointer pairs, a second variadic formatter,
// a name formatted by a flag, forwarders and computed calls.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/roster/layout.h"

using namespace roster;

namespace {
constexpr u32 kEntryBits = 0, kEntryPacked = 6;
constexpr u32 kCountPtrCount = 0, kCountPtrList = 4;
constexpr u32 kFlagYes = 'Y', kFlagNo = 'F';
constexpr u32 kNameBuffer = 24;
} // namespace

// Continues at its pool word's routine with every register unchanged.
FEN_FUNC(ForwardKindB) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0205447C));
}

// The entry's id: its packed +6 value's remainder by the pool divisor.
FEN_FUNC(ListEntryIdGet) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = fen::LdS16(r, r[0] + kEntryPacked);
    r[1] = fen::Ld32(r, 0x0205449C);
    FEN_CALL(HookDivS32);
    r[0] = r[1];
    FEN_POP_RETURN(0);
}

FEN_FUNC(ListEntryHalf6Set) {
    FEN_CYCLES(3);
    fen::St16(r, r[0] + kEntryPacked, r[1]);
    FEN_RETURN_LR();
}

// Sets an entry's 7-bit value (bits 9..15 of +0) and its packed value.
FEN_FUNC(ListEntrySet) {
    FEN_CYCLES(4);
    fen::St16(r, r[0] + kEntryBits, fen::Lsl(r[1], 9));
    fen::St16(r, r[0] + kEntryPacked, r[2]);
    FEN_RETURN_LR();
}

FEN_FUNC(HalfBits9To15) {
    FEN_CYCLES(4);
    r[0] = fen::Lsr(fen::Ld16(r, r[0]), 9) & 0x7F;
    FEN_RETURN_LR();
}

// Continues at its pool word's routine with every register unchanged.
FEN_FUNC(ForwardKindA) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x02054768));
}

FEN_FUNC(CountPtrPairClear) {
    FEN_CYCLES(4);
    fen::St16(r, r[0] + kCountPtrCount, 0);
    fen::St32(r, r[0] + kCountPtrList, 0);
    FEN_RETURN_LR();
}

// Clears the count and frees the list when there is one.
FEN_FUNC(CountPtrPairFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St16(r, r[4] + kCountPtrCount, 0);
    r[0] = fen::Ld32(r, r[4] + kCountPtrList);
    if (r[0] != 0) {
        FEN_CALL(MemFree);
        fen::St32(r, r[4] + kCountPtrList, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Calls the second routine of pair A with (r0, 0).
FEN_FUNC(CallTableAEntry1) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = 0;
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, 0x02054820) + 4));
    FEN_POP_RETURN(0);
}

// Calls the first routine of pair B with (r0, 1).
FEN_FUNC(CallTableBEntry0) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[1] = 1;
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, 0x02054840)));
    FEN_POP_RETURN(0);
}

// A name of at most 10 bytes printed with the format of the flag.
FEN_FUNC(NameFormatByFlag) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kNameBuffer;
    r[4] = r[0];
    r[5] = r[2];
    r[0] = r[fen::SP];
    r[2] = kNameBytes;
    FEN_CALL(TextCopyBounded);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[5] == 0 ? 0x02054F98 : 0x02054F9C);
    r[0] = r[4];
    r[2] = r[fen::SP];
    FEN_CALL(KindStrPrintFormat_at_02054A60);
    r[fen::SP] += kNameBuffer;
    FEN_POP_RETURN(kR4 | kR5);
}

// Turns the flag in r2 into 'Y' or 'F' and continues at its pool word's routine.
FEN_FUNC(ForwardFlagChar) {
    FEN_CYCLES(4);
    r[2] = r[2] != 0 ? kFlagYes : kFlagNo;
    FEN_JUMP(fen::Ld32(r, 0x02054FB4));
}

// Returns at once.
FEN_FUNC(NoOpReturn) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
