// A received reply as name/value pairs: the status code, the header lines
// (for the enabling status) and the body's pairs, each name and value copied
// into blocks of the session's allocation routine; lookups by exact name, raw
// or decoded; and the server's date turned into the console clock's offset.
#include <initializer_list>

#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"

using namespace ov00;

namespace {

constexpr u32 kNameTagPool = 0x022DE058, kValueTagPool = 0x022DE05C, kNameUndoTagPool = 0x022DE060,
              kValueUndoTagPool = 0x022DE064, kNameReleaseTagPool = 0x022DE474, kValueReleaseTagPool = 0x022DE478;
constexpr u32 kHeadersEndPool = 0x022DE2E8, kStatusMarkerPool = 0x022DE2EC, kStatusNamePool = 0x022DE2F0,
              kEnablingStatusPool = 0x022DE2F4, kLineEndPool = 0x022DE2F8, kHeaderSeparatorPool = 0x022DE2FC,
              kBodySeparatorPool = 0x022DE300, kPairSeparatorPool = 0x022DE304;
constexpr u32 kDateTemplatePool = 0x022DF900, kDateErrorWordPool = 0x022DF904, kMonthNamesPool = 0x022DF908,
              kClockOffsetPool = 0x022DF90C;
constexpr u32 kErrorRange = 34;

// SvcqReplyParse's pair-table descriptor {first pair, capacity, count}.
constexpr u32 kDescTable = 0, kDescCapacity = 4, kDescCount = 8, kDescBytes = 12;

} // namespace

// (session, descriptor, name, value) -> 1 with both copied into new blocks and
// the pair appended; 0 for a full table or no memory, with nothing kept.
FEN_FUNC(SvcqPairAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = fen::Ld32(r, r[5] + kDescCount);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(fen::Ld32(r, r[5] + kDescCapacity))) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[8] = fen::Ld32(r, r[5] + kDescTable) + r[0] * kSvcqPairBytes;
    r[0] = r[6];
    FEN_CALL(StrLength);
    FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[4] + kSqsAlloc), kNameTagPool, r[0] + 1));
    FEN_CYCLES(3);
    fen::St32(r, r[8] + kSqpName, r[0]);
    if (r[0] != 0) {
        r[0] = r[7];
        FEN_CALL_NTH(StrLength, 2);
        FEN_DO(svcq::Allocate(f, r, fen::Ld32(r, r[4] + kSqsAlloc), kValueTagPool, r[0] + 1));
        FEN_CYCLES(3);
        fen::St32(r, r[8] + kSqpValue, r[0]);
        if (r[0] != 0) {
            r[0] = fen::Ld32(r, r[8] + kSqpName);
            r[1] = r[6];
            FEN_CALL(StrCopy);
            r[0] = fen::Ld32(r, r[8] + kSqpValue);
            r[1] = r[7];
            FEN_CALL_NTH(StrCopy, 2);
            FEN_CYCLES(4);
            fen::St32(r, r[5] + kDescCount, fen::Ld32(r, r[5] + kDescCount) + 1);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[8] + kSqpName);
    if (r[1] != 0) {
        FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[4] + kSqsRelease), kNameUndoTagPool, r[1]));
        fen::St32(r, r[8] + kSqpName, 0);
    }
    r[1] = fen::Ld32(r, r[8] + kSqpValue);
    if (r[1] != 0) {
        FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[4] + kSqsRelease), kValueUndoTagPool, r[1]));
        fen::St32(r, r[8] + kSqpValue, 0);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {

// The parse's working registers: r4 session, r5 the descriptor on the stack,
// r6 status-only flag, r7 body start, r8 body end.
constexpr u32 kParseSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

fen::Flow ParseReturn(fen::Frame& f, u32* r, u32 result) {
    r[0] = result;
    r[fen::SP] += kDescBytes + 4;
    FEN_POP_RETURN(kParseSaved);
}

// SvcqPairAdd (session, descriptor, name, value); r0 its answer.
fen::Flow AddPair(fen::Frame& f, u32* r, u32 name, u32 value, u32 nth) {
    r[0] = r[4];
    r[1] = r[5];
    r[2] = name;
    r[3] = value;
    FEN_CALL_NTH(SvcqPairAdd, nth);
    return fen::Flow::Next;
}

// r0 = the first occurrence of the text at the pool word in `text`, or 0.
fen::Flow Find(fen::Frame& f, u32* r, u32 text, u32 pool, u32 nth) {
    r[0] = text;
    r[1] = fen::Ld32(r, pool);
    FEN_CALL_NTH(StrFindSubstring, nth);
    return fen::Flow::Next;
}

fen::Flow Length(fen::Frame& f, u32* r, u32 text, u32 nth) {
    r[0] = text;
    FEN_CALL_NTH(StrLength, nth);
    return fen::Flow::Next;
}

// The body's name=value pairs from r7 to r8.
fen::Flow ParseBody(fen::Frame& f, u32* r, u32 nthStrFindSubstring, u32 nthSvcqPairAdd, u32 nthStrLength) {
    r[9] = r[7]; // p
    while (r[9] < r[8]) {
        FEN_CYCLES(12);
        FEN_DO(Find(f, r, r[9], kBodySeparatorPool, nthStrFindSubstring));
        if (r[0] == 0) return ParseReturn(f, r, 1);
        r[10] = r[0]; // the cut at the separator
        r[11] = 0;    // the cut at the value's end, 0 when none
        const u32 savedEq = fen::Ld8(r, r[10]);
        fen::St8(r, r[10], 0);
        FEN_DO(Find(f, r, r[10] + 1, kPairSeparatorPool, nthStrFindSubstring + 1));
        if (r[0] == 0) FEN_DO(Find(f, r, r[10] + 1, kLineEndPool, nthStrFindSubstring + 2));
        u32 savedEnd = 0;
        if (r[0] != 0) {
            r[11] = r[0];
            savedEnd = fen::Ld8(r, r[11]);
            fen::St8(r, r[11], 0);
        }
        FEN_DO(AddPair(f, r, r[9], r[10] + 1, nthSvcqPairAdd));
        const u32 added = r[0];
        FEN_DO(Length(f, r, r[10] + 1, nthStrLength));
        FEN_CYCLES(6);
        r[9] = r[10] + 1 + r[0] + 1;
        if (r[11] != 0) fen::St8(r, r[11], savedEnd);
        fen::St8(r, r[10], savedEq);
        if (added == 0) return ParseReturn(f, r, 0);
    }
    return ParseReturn(f, r, 1);
}

} // namespace

// (session, status only) -> 1 with the pair table filled from the reply text;
// 0 when a marker is missing or a pair could not be added. Every byte cut to
// end a name or value is put back.
FEN_FUNC(SvcqReplyParse) {
    FEN_CYCLES(10);
    fen::Push(r, kParseSaved | kLr);
    r[fen::SP] -= kDescBytes + 4;
    r[4] = r[0];
    r[6] = r[1];
    r[5] = r[fen::SP];
    r[0] = r[4] + kSqsPairs;
    r[1] = 0;
    r[2] = kSvcqPairCount * kSvcqPairBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(8);
    fen::St32(r, r[5] + kDescTable, r[4] + kSqsPairs);
    fen::St32(r, r[5] + kDescCapacity, kSvcqPairCount);
    fen::St32(r, r[5] + kDescCount, 0);
    r[9] = fen::Ld32(r, r[4] + kSqsReceive + kSqbBase); // the reply text
    if (r[9] == 0) return ParseReturn(f, r, 0);
    FEN_DO(Find(f, r, r[9], kHeadersEndPool, 1));
    if (r[0] == 0) return ParseReturn(f, r, 0);
    r[7] = r[0] + 4;
    FEN_DO(Length(f, r, r[7], 1));
    r[8] = r[7] + r[0];
    FEN_DO(Find(f, r, r[9], kStatusMarkerPool, 2));
    if (r[0] == 0) return ParseReturn(f, r, 0);
    r[10] = r[0]; // s
    // The status value is the 3 characters after the marker's first, or the
    // shorter rest of the text: nothing is written past its terminator.
    FEN_DO(Length(f, r, r[10], 2));
    FEN_CYCLES(6);
    r[11] = r[0]; // the text's length from s
    u32 saved = 0;
    if (r[11] >= 4) {
        saved = fen::Ld8(r, r[10] + 4);
        fen::St8(r, r[10] + 4, 0);
    }
    FEN_DO(AddPair(f, r, fen::Ld32(r, kStatusNamePool), r[10] + 1, 1));
    if (r[11] >= 4) fen::St8(r, r[10] + 4, saved);
    if (r[0] == 0) return ParseReturn(f, r, 0);
    if (r[6] == 1) return ParseReturn(f, r, 1);
    r[0] = r[10] + 1;
    r[1] = fen::Ld32(r, kEnablingStatusPool);
    r[2] = 3;
    FEN_CALL(StrCompareN);
    FEN_CYCLES(3);
    if (r[0] != 0) return ParseReturn(f, r, 1);
    if (r[11] < 5) return ParseReturn(f, r, 0); // nothing after the status for a line end
    FEN_DO(Find(f, r, r[10] + 5, kLineEndPool, 3));
    if (r[0] == 0) return ParseReturn(f, r, 0);
    r[9] = r[0]; // eol
    for (;;) {
        FEN_CYCLES(14);
        const u32 line = r[9] + 2;
        if (fen::Ld8(r, line) == 13 || fen::Ld8(r, line + 1) == 10) break;
        FEN_DO(Find(f, r, line, kHeaderSeparatorPool, 4));
        if (r[0] == 0) break;
        r[10] = r[0];
        const u32 savedSep = fen::Ld8(r, r[10]);
        fen::St8(r, r[10], 0);
        FEN_DO(Find(f, r, r[10] + 2, kLineEndPool, 5));
        if (r[0] == 0) {
            fen::St8(r, r[10], savedSep);
            break;
        }
        r[11] = r[0];
        const u32 savedEnd = fen::Ld8(r, r[11]);
        fen::St8(r, r[11], 0);
        FEN_DO(AddPair(f, r, line, r[10] + 2, 2));
        fen::St8(r, r[11], savedEnd);
        fen::St8(r, r[10], savedSep);
        if (r[0] == 0) return ParseReturn(f, r, 0);
        r[9] = r[11];
    }
    return ParseBody(f, r, 6, 3, 3);
}

// (session, name) -> the value text of the first pair of that name, 0 when absent.
FEN_FUNC(SvcqReplyLookup) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0] + kSqsPairs;
    r[5] = r[1];
    for (r[6] = 0; r[6] < kSvcqPairCount; r[6]++) {
        FEN_CYCLES(6);
        r[1] = fen::Ld32(r, r[4] + r[6] * kSvcqPairBytes + kSqpName);
        if (r[1] == 0) break;
        r[0] = r[5];
        FEN_CALL(StrCompare);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, r[4] + r[6] * kSvcqPairBytes + kSqpValue);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (session, name, destination or 0, capacity) -> the decoded length; 0 when
// absent; -1 when the value does not decode or fit. Terminated when there is room.
FEN_FUNC(SvcqReplyField) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[2];
    r[6] = r[3];
    FEN_CALL(SvcqReplyLookup);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = r[0];
    FEN_CALL(StrLength);
    r[1] = r[0];
    r[0] = r[4];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(SvcqFieldDecode);
    FEN_CYCLES(4);
    if (r[0] != ~0u && r[0] < r[6]) fen::St8(r, r[5] + r[0], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (session, name, destination, capacity) -> 1 with the value copied as it
// stands; 0 when absent or when it would not fit with its terminator.
FEN_FUNC(SvcqReplyFieldRaw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[2];
    r[6] = r[3];
    FEN_CALL(SvcqReplyLookup);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = r[0];
    FEN_CALL(StrLength);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(r[6])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(StrCopy);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (session, pairs, n) gives back both copies of each pair and zeroes its words.
FEN_FUNC(SvcqPairsRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(r[6]); r[7]++) {
        FEN_CYCLES(8);
        const u32 pair = r[5] + r[7] * kSvcqPairBytes;
        r[1] = fen::Ld32(r, pair + kSqpName);
        if (r[1] != 0) {
            FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[4] + kSqsRelease), kNameReleaseTagPool, r[1]));
            fen::St32(r, r[5] + r[7] * kSvcqPairBytes + kSqpName, 0);
        }
        r[1] = fen::Ld32(r, r[5] + r[7] * kSvcqPairBytes + kSqpValue);
        if (r[1] != 0) {
            FEN_DO(svcq::Release(f, r, fen::Ld32(r, r[4] + kSqsRelease), kValueReleaseTagPool, r[1]));
            fen::St32(r, r[5] + r[7] * kSvcqPairBytes + kSqpValue, 0);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

namespace {

// SvcqReplyDateOffset's frame: the date copy, the date record (year since 2000,
// month, day, weekday), the time record (hour, minute, second), the console's
// seconds.
constexpr u32 kDfText = 0, kDfDate = 32, kDfTime = 48, kDfNow = 64, kDfBytes = 72;
// Where the HTTP date's fields start and the bytes that end them.
constexpr u32 kDateDay = 5, kDateMonth = 8, kDateYear = 12, kDateHour = 17, kDateMinute = 20, kDateSecond = 23;
constexpr u32 kDateCuts[] = {7, 11, 16, 19, 22, 25};

fen::Flow DateReturn(fen::Frame& f, u32* r, u32 result) {
    r[0] = result;
    r[fen::SP] += kDfBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// r0 = StrToInt of the text at `at` with the error word cleared first; r1 = 1
// when the conversion reported a range error.
fen::Flow Decimal(fen::Frame& f, u32* r, u32 at, u32 nth) {
    fen::St32(r, fen::Ld32(r, kDateErrorWordPool), 0);
    r[0] = at;
    FEN_CALL_NTH(StrToInt, nth);
    r[1] = fen::Ld32(r, fen::Ld32(r, kDateErrorWordPool)) == kErrorRange ? 1 : 0;
    return fen::Flow::Next;
}

} // namespace

// (date text) -> 1 with the console clock and its offset from the reply's HTTP
// date recorded; 0 for a text of another shape, a clock failure or a bad field.
FEN_FUNC(SvcqReplyDateOffset) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kDfBytes;
    r[4] = r[0];
    FEN_CALL(StrLength);
    r[5] = r[0];
    r[0] = fen::Ld32(r, kDateTemplatePool);
    FEN_CALL_NTH(StrLength, 2);
    FEN_CYCLES(10);
    if (r[0] != r[5]) return DateReturn(f, r, 0);
    for (u32 at : {7u, 11u, 16u, 25u})
        if (fen::Ld8(r, r[4] + at) != ' ') return DateReturn(f, r, 0);
    for (u32 at : {19u, 22u})
        if (fen::Ld8(r, r[4] + at) != ':') return DateReturn(f, r, 0);
    r[0] = r[fen::SP] + kDfDate;
    r[1] = r[fen::SP] + kDfTime;
    FEN_CALL(SysRtcGetDateTime);
    FEN_CYCLES(3);
    if (r[0] != 0) return DateReturn(f, r, 0);
    r[0] = r[fen::SP] + kDfDate;
    r[1] = r[fen::SP] + kDfTime;
    FEN_CALL(SysRtcToSeconds);
    FEN_CYCLES(4);
    if (r[0] == ~0u && r[1] == ~0u) return DateReturn(f, r, 0);
    fen::St32(r, r[fen::SP] + kDfNow, r[0]);
    fen::St32(r, r[fen::SP] + kDfNow + 4, r[1]);
    r[0] = r[fen::SP] + kDfText;
    r[1] = r[4];
    FEN_CALL(StrCopy);
    FEN_CYCLES(8);
    for (u32 at : kDateCuts) fen::St8(r, r[fen::SP] + kDfText + at, 0);
    FEN_DO(Decimal(f, r, r[fen::SP] + kDfText + kDateYear, 1));
    if (r[1] != 0) return DateReturn(f, r, 0);
    fen::St32(r, r[fen::SP] + kDfDate, r[0] - 2000);
    r[5] = fen::Ld32(r, kMonthNamesPool);
    for (r[6] = 0; r[6] < 12; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + kDfText + kDateMonth;
        r[1] = fen::Ld32(r, r[5] + 4 * r[6]);
        FEN_CALL(StrCompare);
        if (r[0] == 0) break;
    }
    FEN_CYCLES(4);
    if (r[6] >= 12) return DateReturn(f, r, 0);
    fen::St32(r, r[fen::SP] + kDfDate + 4, r[6] + 1);
    struct Field {
        u32 at, slot;
    };
    for (const Field field : {Field{kDateDay, kDfDate + 8}, Field{kDateHour, kDfTime},
                              Field{kDateMinute, kDfTime + 4}, Field{kDateSecond, kDfTime + 8}}) {
        FEN_DO(Decimal(f, r, r[fen::SP] + kDfText + field.at, 2));
        if (r[1] != 0) return DateReturn(f, r, 0);
        fen::St32(r, r[fen::SP] + field.slot, r[0]);
    }
    r[0] = r[fen::SP] + kDfDate;
    r[1] = r[fen::SP] + kDfTime;
    FEN_CALL_NTH(SysRtcToSeconds, 2);
    FEN_CYCLES(10);
    if (r[0] == ~0u && r[1] == ~0u) return DateReturn(f, r, 0);
    const fen::u64 now = fen::u64{fen::Ld32(r, r[fen::SP] + kDfNow + 4)} << 32 | fen::Ld32(r, r[fen::SP] + kDfNow);
    const fen::u64 diff = now - (fen::u64{r[1]} << 32 | r[0]);
    r[4] = fen::Ld32(r, kClockOffsetPool);
    fen::St32(r, r[4] + 4, static_cast<u32>(now));
    fen::St32(r, r[4] + 8, static_cast<u32>(now >> 32));
    fen::St32(r, r[4] + 12, static_cast<u32>(diff));
    fen::St32(r, r[4] + 16, static_cast<u32>(diff >> 32));
    fen::St32(r, r[4], 1);
    return DateReturn(f, r, 1);
}
