// The list's binary server records: the fixed part's size, the checks that a
// record is wholly buffered, its addresses, and its parse into a server
// record with the field values and key/value pairs in the dictionary.
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
void CopyBytes(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}
} // namespace

// (flags): 5 to 17 bytes.
FEN_FUNC(UpLinkRecordFixedSize) {
    FEN_CYCLES(10);
    r[1] = 5;
    if (r[0] & kUlrPrivate) r[1] += 4;
    if (r[0] & kUlrAux) r[1] += 4;
    if (r[0] & kUlrPort) r[1] += 2;
    if (r[0] & kUlrPrivatePort) r[1] += 2;
    r[0] = r[1];
    FEN_RETURN_LR();
}

// (bytes, count): 1 when the pairs and their empty-key end lie within the
// count.
FEN_FUNC(UpLinkPairsComplete) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    while (static_cast<s32>(r[5]) >= 1 && fen::Ld8(r, r[4]) != 0) {
        for (int half = 0; half < 2; half++) {
            FEN_CYCLES(6);
            r[0] = r[4];
            r[1] = r[5];
            if (half == 0)
                FEN_CALL_NTH(UpLinkTextSpan, 1);
            else
                FEN_CALL_NTH(UpLinkTextSpan, 2);
            if (r[0] == ~0u) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            r[4] += r[0];
            r[5] -= r[0];
        }
    }
    r[0] = r[5] != 0 && fen::Ld8(r, r[4]) == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (connection, bytes, count): 1 when a value for every descriptor of the
// field list lies within the count, read as the list reply codes them. A
// connection without a field list has no values to wait for.
FEN_FUNC(UpLinkFieldValuesComplete) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = fen::Ld32(r, r[4] + kUlcFields);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CALL(ULibArrayCount);
    r[8] = r[0];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[8]); r[7]++) {
        FEN_CYCLES(10);
        r[0] = fen::Ld32(r, r[4] + kUlcFields);
        r[1] = r[7];
        FEN_CALL(ULibArrayAt);
        r[0] = fen::Ld32(r, r[0] + kUfdKind);
        if (r[0] == kUfdByte) {
            r[5] += 1;
            r[6] -= 1;
        } else if (r[0] == kUfdHalf) {
            r[5] += 2;
            r[6] -= 2;
        } else if (r[0] == kUfdText) {
            if (static_cast<s32>(r[6]) < 1) break;
            r[0] = fen::Ld8(r, r[5]);
            r[5] += 1;
            r[6] -= 1;
            if (r[0] == 0xFF) {
                FEN_CYCLES(5);
                r[0] = r[5];
                r[1] = r[6];
                FEN_CALL(UpLinkTextSpan);
                if (r[0] == ~0u) break;
                r[5] += r[0];
                r[6] -= r[0];
            }
        } else {
            break;
        }
        if (static_cast<s32>(r[6]) < 0) break;
    }
    r[0] = r[7] == r[8] ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (connection, bytes, count, address out; stack: port out): the public
// address and port as received, the default port when the record has none.
FEN_FUNC(UpLinkRecordAddress) {
    FEN_CYCLES(6);
    if (static_cast<s32>(r[2]) <= 4) FEN_RETURN_LR();
    FEN_CYCLES(10);
    r[12] = fen::InArg(r, f, 0);
    CopyBytes(r, r[3], r[1] + 1, 4);
    if (fen::Ld8(r, r[1]) & kUlrPort) {
        if (static_cast<s32>(r[2]) >= 7) CopyBytes(r, r[12], r[1] + 5, 2);
    } else {
        fen::St16(r, r[12], fen::Ld16(r, r[0] + kUlcDefaultPort));
    }
    FEN_RETURN_LR();
}

namespace {
// A field value at r6 for descriptor r10 of the field list (r4 the
// connection, r5 the record); r7 counts down what is left.
fen::Flow UpLinkParseField(fen::Frame& f, u32* r) {
    FEN_CYCLES(10);
    r[0] = fen::Ld32(r, r[4] + kUlcFields);
    r[1] = r[10];
    FEN_CALL(ULibArrayAt);
    r[1] = fen::Ld32(r, r[0] + kUfdName);
    r[2] = fen::Ld32(r, r[0] + kUfdKind);
    if (r[2] == kUfdByte || r[2] == kUfdHalf) {
        const u32 width = r[2];
        r[2] = width == kUfdByte ? fen::Ld8(r, r[6]) : fen::Ld8(r, r[6]) << 8 | fen::Ld8(r, r[6] + 1);
        r[6] += width;
        r[7] -= width;
        r[0] = r[5];
        r[3] = 0;
        FEN_CALL(UpLinkDictPutNumber);
        return fen::Flow::Next;
    }
    if (r[2] != kUfdText) return fen::Flow::Next;
    r[3] = 0xFF;
    if (fen::InArg(r, f, 0) != 0) {
        r[3] = fen::Ld8(r, r[6]);
        r[6] += 1;
        r[7] -= 1;
    }
    r[0] = r[5];
    if (r[3] == 0xFF) {
        FEN_CYCLES(10);
        r[2] = r[6];
        FEN_CALL_NTH(UpLinkDictPut, 1);
        r[0] = r[6];
        FEN_CALL_NTH(StrLength, 1);
        r[6] += r[0] + 1;
        r[7] -= r[0] + 1;
        return fen::Flow::Next;
    }
    // A code naming no text of this reply's value table stores nothing.
    if (r[3] >= fen::Ld32(r, r[4] + kUlcValueCount)) return fen::Flow::Next;
    r[2] = fen::Ld32(r, r[4] + kUlcValues + fen::Lsl(r[3], 2));
    FEN_CALL_NTH(UpLinkDictPut, 2);
    return fen::Flow::Next;
}
} // namespace

// (connection, server record, bytes, count; stack: coding on or off): the
// bytes consumed.
FEN_FUNC(UpLinkRecordParse) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[9] = r[3];
    r[8] = fen::Ld8(r, r[2]);
    r[6] = r[2] + 5;
    r[7] = r[9] - 5;
    fen::St8(r, r[5] + kUsrFlags, r[8]);
    if (r[8] & kUlrPort) {
        r[6] += 2;
        r[7] -= 2;
    }
    r[1] = 0;
    if (r[8] & kUlrPrivate) {
        r[1] = LdBytes32(r, r[6]);
        r[6] += 4;
        r[7] -= 4;
    }
    if (r[8] & kUlrPrivatePort) {
        r[2] = LdBytes16(r, r[6]);
        r[6] += 2;
        r[7] -= 2;
    } else {
        r[2] = fen::Ld16(r, r[4] + kUlcDefaultPort);
    }
    r[0] = r[5];
    FEN_CALL(UpLinkServerPrivateSet);
    if (r[8] & kUlrAux) {
        fen::St32(r, r[5] + kUsrAux, LdBytes32(r, r[6]));
        r[6] += 4;
        r[7] -= 4;
    }
    if (r[8] & kUlrFields) {
        FEN_CYCLES(6);
        r[11] = 0;
        r[0] = fen::Ld32(r, r[4] + kUlcFields);
        if (r[0] != 0) { // a record may announce values before any field list came
            FEN_CALL(ULibArrayCount);
            r[11] = r[0];
        }
        for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[11]); r[10]++) {
            FEN_DO(UpLinkParseField(f, r));
        }
        fen::St8(r, r[5] + kUsrState, fen::Ld8(r, r[5] + kUsrState) | kUsrHasFields);
    }
    if (r[8] & kUlrPairs) {
        while (fen::Ld8(r, r[6]) != 0 && static_cast<s32>(r[7]) >= 1) {
            FEN_CYCLES(16);
            r[10] = r[6]; // the key
            r[0] = r[6];
            FEN_CALL_NTH(StrLength, 2);
            r[6] += r[0] + 1;
            r[7] -= r[0] + 1;
            r[0] = r[5];
            r[1] = r[10];
            r[2] = r[6];
            FEN_CALL_NTH(UpLinkDictPut, 3);
            r[0] = r[6];
            FEN_CALL_NTH(StrLength, 3);
            r[6] += r[0] + 1;
            r[7] -= r[0] + 1;
        }
        r[7] -= 1;
        fen::St8(r, r[5] + kUsrState, fen::Ld8(r, r[5] + kUsrState) | kUsrHasPairs);
    }
    if (r[8] < kUlrFields) {
        r[0] = fen::Ld8(r, r[5] + kUsrState);
        if (r[0] & (kUsrHasFields | kUsrHasPairs))
            fen::St8(r, r[5] + kUsrState, r[0] & ~(kUsrHasFields | kUsrHasPairs));
    }
    r[0] = r[9] - r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
