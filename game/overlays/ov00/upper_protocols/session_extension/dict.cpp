// The typed key/value dictionary's value routines: the six operations on an
// existing entry (replace, add or append, subtract, multiply, divide and the
// counted step), the text append, the slash fix and the value store and read
// by type. Results pass through the scratch value block before they reach
// the entry.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

using namespace ov00;

namespace {

enum class DictOp { Set, Add, Subtract, Multiply, Divide, CountStep };

// r0:r1 = the double at `address`, low word first.
void DictLoadDouble(u32* r, u32 first, u32 address) {
    r[first] = fen::Ld32(r, address);
    r[first + 1] = fen::Ld32(r, address + 4);
}

// The frame the six operations share: r4 dictionary, r5 key, r6 operand,
// r7 the entry; an absent key gives 0 and changes nothing. Each operation is
// its own routine, with at most one call to each callee.
fen::Flow UpDictOperate(fen::Frame& f, u32* r, DictOp op) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(UpDictFind);
    r[7] = r[0];
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    const u32 type = fen::Ld32(r, r[7] + kUdtType);
    if (op == DictOp::Set) {
        fen::St32(r, r[7] + kUdtCount, 0);
        r[0] = r[7];
        r[1] = r[6];
        FEN_CALL(UpDictEntrySetValue);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    if (type != kUdtInt && type != kUdtDouble) {
        FEN_CYCLES(4);
        if (op == DictOp::Add) {
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[6];
            FEN_CALL(UpDictAppendText);
        } else {
            r[0] = r[7];
            FEN_CALL(UpDictEntryValue);
        }
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    if (op == DictOp::CountStep) {
        FEN_CYCLES(4);
        r[8] = fen::Ld32(r, r[7] + kUdtCount) + 1;
        fen::St32(r, r[7] + kUdtCount, r[8]);
    }
    if (type == kUdtInt) {
        FEN_CYCLES(8);
        const u32 v = fen::Ld32(r, r[7] + kUdtValue), x = fen::Ld32(r, r[6]);
        switch (op) {
        case DictOp::Add: r[0] = v + x; break;
        case DictOp::Subtract: r[0] = v - x; break;
        case DictOp::Multiply: r[0] = v * x; break;
        case DictOp::Divide:
            r[0] = v;
            r[1] = x;
            FEN_CALL(HookDivS32);
            break;
        default:
            r[0] = v * r[8] + x;
            r[1] = r[8];
            FEN_CALL(HookDivS32);
            break;
        }
        FEN_CALL(UpDictScratchInt);
    } else {
        FEN_CYCLES(10);
        switch (op) {
        case DictOp::Add:
            DictLoadDouble(r, 0, r[6]);
            DictLoadDouble(r, 2, r[7] + kUdtValue);
            FEN_CALL(DoubleAdd);
            break;
        case DictOp::Subtract:
            DictLoadDouble(r, 0, r[7] + kUdtValue);
            DictLoadDouble(r, 2, r[6]);
            FEN_CALL(DoubleSubtract);
            break;
        case DictOp::Multiply:
            DictLoadDouble(r, 0, r[6]);
            DictLoadDouble(r, 2, r[7] + kUdtValue);
            FEN_CALL(DoubleMultiply);
            break;
        case DictOp::Divide:
            DictLoadDouble(r, 0, r[7] + kUdtValue);
            DictLoadDouble(r, 2, r[6]);
            FEN_CALL(DoubleDivide);
            break;
        default:
            // (x + n * v) / n, n as a double kept in r8:r9.
            r[0] = r[8];
            FEN_CALL(DoubleFromInt);
            r[8] = r[0];
            r[9] = r[1];
            DictLoadDouble(r, 2, r[7] + kUdtValue);
            FEN_CALL(DoubleMultiply);
            r[2] = r[0];
            r[3] = r[1];
            DictLoadDouble(r, 0, r[6]);
            FEN_CALL(DoubleAdd);
            r[2] = r[8];
            r[3] = r[9];
            FEN_CALL(DoubleDivide);
            break;
        }
        FEN_CALL(UpDictScratchDouble);
    }
    r[1] = r[0];
    r[0] = r[7];
    FEN_CALL(UpDictEntrySetValue);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

} // namespace

// Replaces the value of the key's entry (count word 0).
FEN_FUNC(UpDictSet) { return UpDictOperate(f, r, DictOp::Set); }

// Adds the operand to a number, or appends the operand text to a text.
FEN_FUNC(UpDictAdd) { return UpDictOperate(f, r, DictOp::Add); }

FEN_FUNC(UpDictSubtract) { return UpDictOperate(f, r, DictOp::Subtract); }

FEN_FUNC(UpDictMultiply) { return UpDictOperate(f, r, DictOp::Multiply); }

FEN_FUNC(UpDictDivide) { return UpDictOperate(f, r, DictOp::Divide); }

// Replaces the entry's text by the text followed by r2; r0 = the stored text.
FEN_FUNC(UpDictAppendText) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[6] = r[2];
    FEN_CALL(UpDictFind);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CALL_NTH(UpDictEntryValue, 1);
    r[5] = r[0];
    // An entry that holds no text appends to the empty text.
    r[7] = 0;
    if (r[5] != 0) {
        FEN_CALL_NTH(StrLength, 1);
        r[7] = r[0];
    }
    r[0] = r[6];
    FEN_CALL_NTH(StrLength, 2);
    r[0] = r[7] + r[0] + 1;
    FEN_CALL(ULibAlloc);
    r[8] = r[0];
    // No block for the joined text: the entry keeps its text.
    if (r[8] != 0) {
        FEN_CYCLES(10);
        if (r[5] != 0) {
            r[1] = r[5];
            FEN_CALL(StrCopy);
        } else {
            fen::St8(r, r[8], 0);
        }
        r[0] = r[8];
        r[1] = r[6];
        FEN_CALL(StrConcat);
        r[0] = r[4];
        r[1] = r[8];
        FEN_CALL(UpDictEntrySetValue);
        r[0] = r[8];
        FEN_CALL(ULibFree);
    }
    r[0] = r[4];
    FEN_CALL_NTH(UpDictEntryValue, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Counts one more sample into a running mean: value = (value x n + operand) / n.
FEN_FUNC(UpDictCountStep) { return UpDictOperate(f, r, DictOp::CountStep); }

// Every backslash of the text becomes a slash, in place; r0 = the text.
FEN_FUNC(UpDictFixSlashes) {
    FEN_CYCLES(3);
    for (u32 p = r[0];; p++) {
        FEN_CYCLES(4);
        const u32 c = fen::Ld8(r, p);
        if (c == 0) break;
        if (c == '\\') fen::St8(r, p, '/');
    }
    FEN_RETURN_LR();
}

// Stores the value at r1 by the entry's type: a word, a double, or a copy of
// the text r1 (0: no text) in place of the entry's old one.
FEN_FUNC(UpDictEntrySetValue) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    const u32 type = fen::Ld32(r, r[4] + kUdtType);
    if (type == kUdtInt) {
        fen::St32(r, r[4] + kUdtValue, fen::Ld32(r, r[5]));
    } else if (type == kUdtDouble) {
        fen::St32(r, r[4] + kUdtValue, fen::Ld32(r, r[5]));
        fen::St32(r, r[4] + kUdtValueHigh, fen::Ld32(r, r[5] + 4));
    } else if (type == kUdtText) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[4] + kUdtValue);
        if (r[0] != 0) FEN_CALL(ULibFree);
        r[0] = 0;
        if (r[5] != 0) {
            r[0] = r[5];
            FEN_CALL(ULibStrDup);
            // A copy that could not be made is no text, not a walk from address 0.
            if (r[0] != 0) FEN_CALL(UpDictFixSlashes);
        }
        fen::St32(r, r[4] + kUdtValue, r[0]);
    }
    r[0] = r[4];
    FEN_CALL(UpDictEntryValue);
    FEN_POP_RETURN(kR4 | kR5);
}

// The value of an entry: its text for a text entry, else the address of the
// value words; 0 for no entry.
FEN_FUNC(UpDictEntryValue) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    if (fen::Ld32(r, r[0] + kUdtType) == kUdtText) {
        r[0] = fen::Ld32(r, r[0] + kUdtValue);
    } else {
        r[0] += kUdtValue;
    }
    FEN_RETURN_LR();
}
