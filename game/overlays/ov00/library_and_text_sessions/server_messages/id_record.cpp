// Id record replies: the record of one id read from the server's reply, a
// waiting link let go on, the record kept in the id's entry and reported to
// the request's callback in its flat form.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/free_word.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;

namespace id_record {

// Stack of DocHandleIdRecordReply: two outgoing argument words, the entry
// word, the value buffer, the record, then the buffers of its seven texts.
constexpr u32 kEntryAt = 8, kValueAt = 12, kRecordAt = 76, kBuffersAt = 316, kFrame = 608;

enum class Kind { Text, Inline, Number, Real, Date, KindCode };
struct Field {
    u32 keyPool;
    Kind kind;
    u32 cell;   // offset in the record
    u32 size;   // a text's buffer
    u32 buffer; // an address text's buffer, from kBuffersAt
    u32 absent; // a number's value without its key
};

// The record's keys in their reading order.
constexpr Field kFields[] = {
    {0x02305478, Kind::Text, 0, 31, 0, 0},
    {0x0230547C, Kind::Text, 4, 21, 31, 0},
    {0x02305480, Kind::Text, 8, 51, 52, 0},
    {0x02305484, Kind::Text, 12, 31, 103, 0},
    {0x02305488, Kind::Text, 16, 31, 134, 0},
    {0x0230548C, Kind::Number, kDocIdRecordNumberA, 0, 0, 0xFFFFFFFF},
    {0x02305490, Kind::Text, 20, 76, 165, 0},
    {0x02305494, Kind::Inline, kDocIdRecordTextG, kDocIdRecordTextGBytes, 0, 0},
    {0x02305498, Kind::Inline, kDocIdRecordTextH, kDocIdRecordTextHBytes, 0, 0},
    {0x0230549C, Kind::Real, kDocIdRecordRealA, 0, 0, 0},
    {0x023054A0, Kind::Real, kDocIdRecordRealB, 0, 0, 0},
    {0x023054A4, Kind::Inline, kDocIdRecordTextI, kDocIdRecordTextIBytes, 0, 0},
    {0x023054A8, Kind::Date, kDocIdRecordDay, 0, 0, 0},
    {0x023054AC, Kind::KindCode, kDocIdRecordKind, 0, 0, 0},
    {0x023054B8, Kind::Number, kDocIdRecordNumberB, 0, 0, 0xFFFFFFFF},
    {0x023054BC, Kind::Text, kDocIdRecordTextJ, kDocIdRecordTextJBytes, 241, 0},
    {0x023054C0, Kind::Number, kDocIdRecordNumbers + 0, 0, 0, 0},
    {0x023054C4, Kind::Number, kDocIdRecordNumbers + 4, 0, 0, 0},
    {0x023054C8, Kind::Number, kDocIdRecordNumbers + 8, 0, 0, 0},
    {0x023054CC, Kind::Number, kDocIdRecordNumbers + 12, 0, 0, 0},
    {0x023054D0, Kind::Number, kDocIdRecordNumbers + 16, 0, 0, 0},
    {0x023054D4, Kind::Number, kDocIdRecordNumbers + 20, 0, 0, 0},
    {0x023054D8, Kind::Number, kDocIdRecordNumbers + 24, 0, 0, 0},
    {0x023054DC, Kind::Number, kDocIdRecordNumbers + 28, 0, 0, 0},
    {0x023054E0, Kind::Number, kDocIdRecordNumbers + 32, 0, 0, 0},
};
static_assert(kBuffersAt + 241 + kDocIdRecordTextJBytes <= kFrame && kRecordAt + kDocIdRecordBytes <= kBuffersAt);

// The record's seven text words, as the heap copy replaces and frees them.
constexpr u32 kTextCells[] = {0, 4, 8, 12, 16, 20, kDocIdRecordTextJ};

// r4 handle, r5 request, r6 message, r7 id, r8 entry or 0.

// Error 1 with the reply's failure text, the session finished; r0 = 3.
fen::Flow Fail(fen::Frame& f, u32* r) {
    r[0] = r[4];
    r[1] = 1;
    r[2] = fen::Ld32(r, kDocIdRecordFailurePool);
    FEN_CALL(DocSetError);
    r[0] = r[4];
    r[1] = 3;
    r[2] = 1;
    FEN_CALL(DocQueueResult);
    r[0] = 3;
    return fen::Flow::Next;
}

// r0 = 1 with the value of the key of `pool` in `out` (size bytes), else 0.
fen::Flow Value(fen::Frame& f, u32* r, u32 pool, u32 out, u32 size) {
    r[0] = r[6];
    r[1] = fen::Ld32(r, pool);
    r[2] = out;
    r[3] = size;
    FEN_CALL(DocGetKeyValue);
    return fen::Flow::Next;
}

// The zeroed record with its text words on their buffers.
void BuildRecord(u32* r) {
    FEN_CYCLES(70);
    for (u32 i = 0; i < kDocIdRecordBytes; i += 4) fen::St32(r, fen::Sp(r, kRecordAt + i), 0);
    for (const Field& d : kFields) {
        if (d.kind != Kind::Text) continue;
        fen::St32(r, fen::Sp(r, kRecordAt + d.cell), fen::Sp(r, kBuffersAt + d.buffer));
        fen::St8(r, fen::Sp(r, kBuffersAt + d.buffer), 0);
    }
}

// One field into the record; r0 = 0, or the packed date's failure (2).
fen::Flow ReadField(fen::Frame& f, u32* r, const Field& d) {
    const u32 cell = fen::Sp(r, kRecordAt + d.cell);
    switch (d.kind) {
    case Kind::Text: FEN_DO(Value(f, r, d.keyPool, fen::Sp(r, kBuffersAt + d.buffer), d.size)); break;
    case Kind::Inline: FEN_DO(Value(f, r, d.keyPool, cell, d.size)); break;
    case Kind::Number:
        FEN_DO(Value(f, r, d.keyPool, fen::Sp(r, kValueAt), kDocIdRecordValueBytes));
        if (r[0] == 0) {
            fen::St32(r, cell, d.absent);
            break;
        }
        r[0] = fen::Sp(r, kValueAt);
        FEN_CALL_NTH(StrToInt, 2);
        fen::St32(r, cell, r[0]);
        break;
    case Kind::Real:
        FEN_DO(Value(f, r, d.keyPool, fen::Sp(r, kValueAt), kDocIdRecordValueBytes));
        if (r[0] == 0) break;
        r[0] = fen::Sp(r, kValueAt);
        FEN_CALL(StrToDoubleNoEnd);
        FEN_CALL(DoubleToFloat);
        fen::St32(r, cell, r[0]);
        break;
    case Kind::Date:
        FEN_DO(Value(f, r, d.keyPool, fen::Sp(r, kValueAt), kDocIdRecordValueBytes));
        if (r[0] == 0) break;
        r[0] = fen::Sp(r, kValueAt);
        FEN_CALL_NTH(StrToInt, 3);
        r[1] = r[0];
        r[0] = r[4];
        r[2] = fen::Sp(r, kRecordAt + kDocIdRecordDay);
        r[3] = fen::Sp(r, kRecordAt + kDocIdRecordMonth);
        fen::OutArg(r, 0, fen::Sp(r, kRecordAt + kDocIdRecordYear));
        FEN_CALL(DocUnpackDate);
        return fen::Flow::Next;
    case Kind::KindCode:
        FEN_DO(Value(f, r, d.keyPool, fen::Sp(r, kValueAt), kDocIdRecordValueBytes));
        FEN_CYCLES(5);
        r[1] = r[0] != 0 ? fen::Ld8(r, fen::Sp(r, kValueAt)) : 0;
        if (r[1] == '0') {
            fen::St32(r, cell, kDocIdRecordKindZero);
        } else if (r[1] == '1') {
            fen::St32(r, cell, fen::Ld32(r, kDocIdRecordKindOnePool));
        } else {
            fen::St32(r, cell, fen::Ld32(r, kDocIdRecordKindOtherPool));
        }
        break;
    }
    r[0] = 0;
    return fen::Flow::Next;
}

// Every link waiting for this id's record moves on; r9 = 1 when one did or
// the session keeps records.
fen::Flow WakeLinks(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[9] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionKeep);
    for (r[10] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionLinks); r[10] != 0;
         r[10] = fen::Ld32(r, r[10] + kDocLinkNext)) {
        FEN_CYCLES(6);
        if (fen::Ld32(r, r[10] + kDocLinkPeerId) != r[7] ||
            fen::Ld32(r, r[10] + kDocLinkState) != kDocLinkWaitsForRecord) {
            continue;
        }
        if (r[8] == 0) {
            r[0] = r[4];
            r[1] = r[7];
            FEN_CALL_NTH(DocEntryGetOrCreate, 1);
            r[8] = r[0];
        }
        r[9] = 1;
        fen::St32(r, r[10] + kDocLinkState, kDocLinkRecordArrived);
    }
    return fen::Flow::Next;
}

// The record reported to the request's callback; r0 = 0, 1 out of memory,
// or the queue's failure.
fen::Flow Report(fen::Frame& f, u32* r) {
    r[0] = kDocIdFlatBytes;
    FEN_CALL(ULibAlloc);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kDocIdRecordNoMemoryPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 1;
        return fen::Flow::Next;
    }
    r[9] = r[0];
    r[1] = r[0];
    r[0] = fen::Sp(r, kRecordAt);
    FEN_CALL(DocIdRecordFlatten);
    fen::St32(r, r[9], 0);
    fen::St32(r, r[9] + kDocIdFlatId, r[7]);
    fen::OutArg(r, 0, r[5]);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[5] + kDocRequestCallback);
    r[2] = fen::Ld32(r, r[5] + kDocRequestCallbackData);
    r[3] = r[9];
    FEN_CALL(DocQueueCall);
    if (r[0] == 0) return fen::Flow::Next;
    r[10] = r[0];
    r[0] = r[9];
    FEN_CALL_NTH(ULibFree, 2);
    r[0] = r[10];
    return fen::Flow::Next;
}

fen::Flow HandleIdRecordReply(fen::Frame& f, u32* r) {
    r[0] = r[4];
    r[1] = r[6];
    r[2] = 1;
    FEN_CALL(DocHandleErrorMessage);
    if (r[0] == 1) {
        r[0] = 4;
        return fen::Flow::Next;
    }
    r[0] = r[6];
    r[1] = fen::Ld32(r, kDocIdRecordPrefixPool);
    r[2] = kDocIdRecordPrefixLength;
    FEN_CALL(StrCompareN);
    if (r[0] != 0) return Fail(f, r);
    FEN_DO(Value(f, r, kDocIdRecordIdKeyPool, fen::Sp(r, kValueAt), kDocIdRecordValueBytes));
    if (r[0] == 0) return Fail(f, r);
    r[0] = fen::Sp(r, kValueAt);
    FEN_CALL_NTH(StrToInt, 1);
    r[7] = r[0];
    r[0] = r[4];
    r[1] = r[7];
    r[2] = fen::Sp(r, kEntryAt);
    FEN_CALL(DocHashLookup);
    r[8] = r[0] != 0 ? fen::Ld32(r, fen::Sp(r, kEntryAt)) : 0;
    BuildRecord(r);
    for (const Field& d : kFields) {
        FEN_DO(ReadField(f, r, d));
        if (r[0] != 0) return fen::Flow::Next;
    }
    FEN_DO(Value(f, r, kDocIdRecordClosingKeyPool, fen::Sp(r, kValueAt), kDocIdRecordValueBytes));
    if (r[0] == 0) return Fail(f, r);
    FEN_DO(WakeLinks(f, r));
    FEN_CYCLES(4);
    if (r[8] == 0 && fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionKeep) != 0) {
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL_NTH(DocEntryGetOrCreate, 2);
        r[8] = r[0];
    }
    if (r[8] != 0 && r[9] != 0) {
        r[0] = fen::Ld32(r, r[8] + kDocEntryLastText);
        FEN_CALL_NTH(ULibFree, 1);
        r[0] = fen::Sp(r, kValueAt);
        FEN_CALL(ULibStrDup);
        fen::St32(r, r[8] + kDocEntryLastText, r[0]);
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionKeep) != 0 && r[8] != 0) {
        r[0] = r[4];
        r[1] = r[8];
        r[2] = fen::Sp(r, kRecordAt);
        FEN_CALL(DocEntryStoreIdRecord);
    }
    if (fen::Ld32(r, r[5] + kDocRequestCallback) != 0) {
        FEN_DO(Report(f, r));
        if (r[0] != 0) return fen::Flow::Next;
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(DocOpUnlink);
    r[0] = 0;
    return fen::Flow::Next;
}

// DocCopyFixed of a text the record word at `cell` names into the flat
// field; a record word of 0 leaves only a zero first byte.
fen::Flow FlattenText(fen::Frame& f, u32* r, u32 cell, u32 out, u32 size) {
    r[1] = fen::Ld32(r, r[4] + cell);
    if (r[1] == 0) {
        fen::St8(r, r[5] + out, 0);
        return fen::Flow::Next;
    }
    r[0] = r[5] + out;
    r[2] = size;
    FEN_CALL(DocCopyFixed);
    return fen::Flow::Next;
}
fen::Flow CopyInline(fen::Frame& f, u32* r, u32 cell, u32 out, u32 size) {
    r[0] = r[5] + out;
    r[1] = r[4] + cell;
    r[2] = size;
    FEN_CALL(DocCopyFixed);
    return fen::Flow::Next;
}

// The record's (r4) fields at their flat offsets (r5).
fen::Flow Flatten(fen::Frame& f, u32* r) {
    constexpr u32 kSizes[kDocIdRecordTextCount] = {31, 21, 51, 31, 31, 76};
    u32 out = kDocIdFlatTexts;
    for (u32 i = 0; i < kDocIdRecordTextCount; i++) {
        FEN_CYCLES(4);
        FEN_DO(FlattenText(f, r, 4 * i, out, kSizes[i]));
        out += kSizes[i];
    }
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kDocIdFlatNumberA, fen::Ld32(r, r[4] + kDocIdRecordNumberA));
    FEN_DO(CopyInline(f, r, kDocIdRecordTextG, kDocIdFlatTextG, kDocIdRecordTextGBytes));
    FEN_DO(CopyInline(f, r, kDocIdRecordTextH, kDocIdFlatTextH, kDocIdRecordTextHBytes));
    FEN_CYCLES(4);
    fen::St32(r, r[5] + kDocIdFlatRealA, fen::Ld32(r, r[4] + kDocIdRecordRealA));
    fen::St32(r, r[5] + kDocIdFlatRealB, fen::Ld32(r, r[4] + kDocIdRecordRealB));
    FEN_DO(CopyInline(f, r, kDocIdRecordTextI, kDocIdFlatTextI, kDocIdRecordTextIBytes));
    FEN_CYCLES(6);
    for (u32 i = 0; i < 5; i++)
        fen::St32(r, r[5] + kDocIdFlatDay + 4 * i, fen::Ld32(r, r[4] + kDocIdRecordDay + 4 * i));
    FEN_DO(FlattenText(f, r, kDocIdRecordTextJ, kDocIdFlatTextJ, kDocIdRecordTextJBytes));
    FEN_CYCLES(10);
    for (u32 i = 0; i < kDocIdRecordNumberCount; i++) {
        fen::St32(r, r[5] + kDocIdFlatNumbers + 4 * i, fen::Ld32(r, r[4] + kDocIdRecordNumbers + 4 * i));
    }
    return fen::Flow::Next;
}

using ov00::usession::FreeWord;

} // namespace id_record

// (handle, type-2 request, message) -> 0 handled, 1 out of memory, 2 invalid
// date, 3 failure, 4 the server's error message.
FEN_FUNC(DocHandleIdRecordReply) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= id_record::kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(id_record::HandleIdRecordReply(f, r));
    r[fen::SP] += id_record::kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (record, 516-byte output): the record's fields at their flat offsets; the
// first eight bytes are the caller's.
FEN_FUNC(DocIdRecordFlatten) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(id_record::Flatten(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (handle, entry, record) -> 1, or 0 out of memory (the entry then holds no
// record): with records kept, the entry's record becomes a heap copy whose
// texts are copies of the given record's.
FEN_FUNC(DocEntryStoreIdRecord) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld32(r, fen::Ld32(r, r[0]) + kDocSessionKeep) == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[5];
    FEN_CALL(DocEntryFreeIdRecord);
    r[0] = kDocIdRecordBytes;
    FEN_CALL(ULibAlloc);
    fen::St32(r, r[5] + kDocEntryIdRecord, r[0]);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[4] = r[0];
    FEN_CYCLES(60);
    for (u32 i = 0; i < kDocIdRecordBytes; i += 4) fen::St32(r, r[4] + i, fen::Ld32(r, r[6] + i));
    for (u32 cell : id_record::kTextCells) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[6] + cell);
        FEN_CALL(ULibStrDup);
        fen::St32(r, r[4] + cell, r[0]);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (entry): the entry's heap record and its texts freed, its word cleared.
FEN_FUNC(DocEntryFreeIdRecord) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kDocEntryIdRecord);
    if (r[5] == 0) FEN_POP_RETURN(kR4 | kR5);
    for (u32 cell : id_record::kTextCells) {
        FEN_CYCLES(4);
        FEN_DO(id_record::FreeWord(f, r, r[5] + cell));
    }
    FEN_DO(id_record::FreeWord(f, r, r[4] + kDocEntryIdRecord));
    FEN_POP_RETURN(kR4 | kR5);
}
