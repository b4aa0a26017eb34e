// Messages other players send the session through the server: a code, the
// sender and an optional date, then by code a text, a token, a status report,
// a number with a text, or nothing. Each becomes a call queued for one of the
// session's callback slots; a status report also updates the sender's
// DocPeerStatus, and code 102 is answered at once.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace {

constexpr u32 kMsgCodeKeyPool = 0x023011B8, kMsgParseErrorPool = 0x023011BC, kMsgSenderKeyPool = 0x023011C0,
              kMsgDateKeyPool = 0x023011C4, kMsgNoMemoryPool = 0x023011C8, kMsgBodyKeyPool = 0x023011CC,
              kMsgTokenSeparatorPool = 0x023011D0, kMsgTokenPayloadSizePool = 0x023011D4,
              kMsgTokenTextLimitPool = 0x023011D8, kMsgStatusKeyAPool = 0x023011DC, kMsgStatusKeyBPool = 0x023011E0,
              kMsgStatusKeyCPool = 0x023011E4, kMsgStatusKeyDPool = 0x023011E8, kMsgStatusKeyEPool = 0x023011EC,
              kMsgStatusKeyFPool = 0x023011F0, kMsgNumberMarkerPool = 0x023011EC, kMsgTextMarkerPool = 0x023011F4,
              kMsgAnswerTextPool = 0x023011F8;
// The frame: outgoing stack words, the message's value buffer, a status
// text buffer, a number buffer.
constexpr u32 kMsgValue = 8, kMsgValueBytes = 4096, kMsgText = kMsgValue + kMsgValueBytes, kMsgTextBytes = 256,
              kMsgNumber = kMsgText + kMsgTextBytes, kMsgNumberBytes = 16, kMsgFrame = kMsgNumber + kMsgNumberBytes;
// A token starts this far into its separator and is exactly this long;
// markers' values start 3 characters in.
constexpr u32 kMsgTokenOffset = 8, kMsgTokenLength = 32, kMsgMarkerOffset = 3;
constexpr u32 kMsgNumberTextBytes = 264, kMsgNoteBytes = 12, kMsgPlainBytes = 8;
constexpr u32 kMsgAnswerCode = 103;
// Session slots and payload kinds by code.
constexpr u32 kSlotToken = 1, kSlotStatus = 2, kSlotText = 3, kSlotTextB = 4, kSlotNumber = 5, kSlotPlain = 7,
              kSlotPlainB = 8;
constexpr u32 kKindText = 2, kKindToken = 6, kKindStatus = 5, kKindTextB = 11, kKindPlain = 10, kKindPlainB = 12,
              kKindNumber = 0;

// DocGetKeyValue (text, the key behind `pool`, SP + buffer, size); r0 = 1 found.
fen::Flow ReadKey(fen::Frame& f, u32* r, u32 text, u32 pool, u32 buffer, u32 size, u32 nth) {
    r[0] = text;
    r[1] = fen::Ld32(r, pool);
    r[2] = fen::Sp(r, buffer);
    r[3] = size;
    FEN_CALL_NTH(DocGetKeyValue, nth);
    return fen::Flow::Next;
}

// The message's body (r5) into the value buffer; r0 = 1 found.
fen::Flow ReadBody(fen::Frame& f, u32* r, u32 nth) {
    return ReadKey(f, r, r[5], kMsgBodyKeyPool, kMsgValue, kMsgValueBytes, nth);
}

// r0 = 3 reported (malformed) or 1 with the status text (out of memory).
fen::Flow Fail(fen::Frame& f, u32* r, bool malformed, u32 nthDocSetError, u32 nthDocQueueResult,
               u32 nthDocSetStatusText) {
    r[0] = r[4];
    if (malformed) {
        r[1] = 1;
        r[2] = fen::Ld32(r, kMsgParseErrorPool);
        FEN_CALL_NTH(DocSetError, nthDocSetError);
        r[0] = r[4];
        r[1] = 3;
        r[2] = 1;
        FEN_CALL_NTH(DocQueueResult, nthDocQueueResult);
        r[0] = 3;
        return fen::Flow::Next;
    }
    r[1] = fen::Ld32(r, kMsgNoMemoryPool);
    FEN_CALL_NTH(DocSetStatusText, nthDocSetStatusText);
    r[0] = 1;
    return fen::Flow::Next;
}

// The session's slot `slot` word `word` (0 callback, 4 data).
u32 Slot(u32* r, u32 slot, u32 word) {
    return fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionSlots + slot * kDocSessionSlotBytes + word);
}

// DocQueueCall (handle, slot's callback and data, payload r10, no request, kind);
// its result in r0.
fen::Flow Queue(fen::Frame& f, u32* r, u32 slot, u32 kind, u32 nth) {
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, kind);
    r[0] = r[4];
    r[1] = Slot(r, slot, 0);
    r[2] = Slot(r, slot, 4);
    r[3] = r[10];
    FEN_CALL_NTH(DocQueueCall, nth);
    return fen::Flow::Next;
}

// Codes 1 and 5: a copy of the body for the slot's callback.
fen::Flow TextMessage(fen::Frame& f, u32* r, u32 slot, u32 kind, u32 nthULibAlloc, u32 nthDocSetStatusText,
                      u32 nthDocGetKeyValue, u32 nthStrLength, u32 nthULibFree, u32 nthDocSetError,
                      u32 nthDocQueueResult, u32 nthStrCopy, u32 nthDocQueueCall) {
    if (Slot(r, slot, 0) == 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = kMsgNoteBytes;
    FEN_CALL_NTH(ULibAlloc, nthULibAlloc);
    r[10] = r[0];
    if (r[10] == 0) return Fail(f, r, false, nthDocSetError, nthDocQueueResult, nthDocSetStatusText);
    FEN_DO(ReadBody(f, r, nthDocGetKeyValue));
    bool malformed = r[0] == 0;
    if (!malformed) {
        r[0] = fen::Sp(r, kMsgValue);
        FEN_CALL_NTH(StrLength, nthStrLength);
        r[0] += 1;
        FEN_CALL_NTH(ULibAlloc, nthULibAlloc + 1);
        r[11] = r[0];
    }
    if (malformed || r[11] == 0) {
        // The payload made so far goes; nothing is queued.
        r[0] = r[10];
        FEN_CALL_NTH(ULibFree, nthULibFree);
        return Fail(f, r, malformed, nthDocSetError, nthDocQueueResult, nthDocSetStatusText + 1);
    }
    r[1] = fen::Sp(r, kMsgValue);
    FEN_CALL_NTH(StrCopy, nthStrCopy);
    fen::St32(r, r[10] + 0, r[7]);
    fen::St32(r, r[10] + 4, r[8]);
    fen::St32(r, r[10] + 8, r[11]);
    return Queue(f, r, slot, kind, nthDocQueueCall);
}

// Codes 4 and 6: sender and date alone.
fen::Flow PlainMessage(fen::Frame& f, u32* r, u32 slot, u32 kind, u32 nthULibAlloc, u32 nthDocSetStatusText,
                       u32 nthDocQueueCall, u32 nthDocQueueResult, u32 nthDocSetError) {
    if (Slot(r, slot, 0) == 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = kMsgPlainBytes;
    FEN_CALL_NTH(ULibAlloc, nthULibAlloc);
    r[10] = r[0];
    if (r[10] == 0) return Fail(f, r, false, nthDocSetError, nthDocQueueResult, nthDocSetStatusText);
    fen::St32(r, r[10] + 0, r[7]);
    fen::St32(r, r[10] + 4, r[8]);
    return Queue(f, r, slot, kind, nthDocQueueCall);
}

// The sender's entry in r9; r0 = 0 when there is none (no memory, or an id of
// 0 or below).
fen::Flow SenderEntry(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    r[1] = r[7];
    FEN_CALL_NTH(DocEntryGetOrCreate, nth);
    r[9] = r[0];
    return fen::Flow::Next;
}

// Code 2: the 32-character token after the separator goes into the sender's
// entry; the text before it to slot 1.
fen::Flow TokenMessage(fen::Frame& f, u32* r, u32 nthDocEntryGetOrCreate, u32 nthDocSetStatusText,
                       u32 nthDocGetKeyValue, u32 nthDocSetError, u32 nthDocQueueResult, u32 nthDocQueueCall) {
    FEN_DO(SenderEntry(f, r, nthDocEntryGetOrCreate));
    if (r[9] == 0) return Fail(f, r, false, nthDocSetError, nthDocQueueResult, nthDocSetStatusText);
    FEN_DO(ReadBody(f, r, nthDocGetKeyValue));
    if (r[0] == 0) return Fail(f, r, true, nthDocSetError, nthDocQueueResult, nthDocSetStatusText + 1);
    r[0] = fen::Sp(r, kMsgValue);
    r[1] = fen::Ld32(r, kMsgTokenSeparatorPool);
    FEN_CALL_NTH(StrFindSubstring, 1);
    if (r[0] == 0) return Fail(f, r, true, nthDocSetError + 1, nthDocQueueResult + 1, nthDocSetStatusText + 2);
    fen::St8(r, r[0], 0);
    r[11] = r[0] + kMsgTokenOffset;
    r[0] = r[11];
    FEN_CALL_NTH(StrLength, 2);
    if (r[0] != kMsgTokenLength)
        return Fail(f, r, true, nthDocSetError + 2, nthDocQueueResult + 2, nthDocSetStatusText + 3);
    r[0] = fen::Ld32(r, r[9] + kDocEntryBuffer);
    FEN_CALL(ULibFree);
    fen::St32(r, r[9] + kDocEntryBuffer, 0);
    r[0] = r[11];
    FEN_CALL_NTH(ULibStrDup, 1);
    fen::St32(r, r[9] + kDocEntryBuffer, r[0]);
    fen::St32(r, r[9] + kDocEntryRefs, fen::Ld32(r, r[9] + kDocEntryRefs) + 1);
    if (Slot(r, kSlotToken, 0) == 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = fen::Ld32(r, kMsgTokenPayloadSizePool);
    FEN_CALL_NTH(ULibAlloc, 4);
    r[10] = r[0];
    if (r[10] == 0) return Fail(f, r, false, nthDocSetError + 3, nthDocQueueResult + 3, nthDocSetStatusText + 4);
    r[0] = r[10] + 8;
    r[1] = fen::Sp(r, kMsgValue);
    r[2] = fen::Ld32(r, kMsgTokenTextLimitPool);
    FEN_CALL_NTH(DocCopyFixed, 1);
    fen::St32(r, r[10] + 0, r[7]);
    fen::St32(r, r[10] + 4, r[8]);
    return Queue(f, r, kSlotToken, kKindToken, nthDocQueueCall);
}

// A status text (sub-key behind `pool`) for the status record's word at
// `offset`: the old one freed, a copy of the new one, the empty text when
// the key is absent. r0 = 0 when the copy found no memory.
fen::Flow StatusText(fen::Frame& f, u32* r, u32 pool, u32 offset, u32 nthULibFree, u32 nthDocGetKeyValue,
                     u32 nthULibStrDup) {
    r[0] = fen::Ld32(r, r[9] + offset);
    FEN_CALL_NTH(ULibFree, nthULibFree);
    fen::St32(r, r[9] + offset, 0);
    FEN_DO(ReadKey(f, r, fen::Sp(r, kMsgValue), pool, kMsgText, kMsgTextBytes, nthDocGetKeyValue));
    if (r[0] == 0) fen::St8(r, fen::Sp(r, kMsgText), 0);
    r[0] = fen::Sp(r, kMsgText);
    FEN_CALL_NTH(ULibStrDup, nthULibStrDup);
    fen::St32(r, r[9] + offset, r[0]);
    return fen::Flow::Next;
}

// The number of sub-key `pool`, or 0 when absent, in r0.
fen::Flow StatusNumber(fen::Frame& f, u32* r, u32 pool, u32 nthDocGetKeyValue, u32 nthStrToInt) {
    FEN_DO(ReadKey(f, r, fen::Sp(r, kMsgValue), pool, kMsgNumber, kMsgNumberBytes, nthDocGetKeyValue));
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = fen::Sp(r, kMsgNumber);
    FEN_CALL_NTH(StrToInt, nthStrToInt);
    return fen::Flow::Next;
}

// Code 100: the sender's status record, made when it has none (taking over
// the serial of an information record it replaces), then a note to slot 2.
fen::Flow StatusMessage(fen::Frame& f, u32* r, u32 nthDocEntryGetOrCreate, u32 nthDocSetStatusText,
                        u32 nthDocGetKeyValue, u32 nthDocSetError, u32 nthDocQueueResult, u32 nthStrToInt,
                        u32 nthULibFree, u32 nthULibStrDup, u32 nthDocQueueCall) {
    FEN_DO(SenderEntry(f, r, nthDocEntryGetOrCreate));
    if (r[9] == 0) return Fail(f, r, false, nthDocSetError, nthDocQueueResult, nthDocSetStatusText);
    if (fen::Ld32(r, r[9] + kDocEntryDetailA) == 0) {
        r[0] = kDocPeerStatusBytes;
        FEN_CALL_NTH(ULibAlloc, 5);
        fen::St32(r, r[9] + kDocEntryDetailA, r[0]);
        if (r[0] == 0) return Fail(f, r, false, nthDocSetError, nthDocQueueResult, nthDocSetStatusText + 1);
        r[10] = r[0];
        r[1] = 0;
        r[2] = kDocPeerStatusBytes;
        FEN_CALL(MemSet);
        r[0] = fen::Ld32(r, r[9] + kDocEntryDetailB);
        if (r[0] != 0) {
            fen::St32(r, r[10] + kDocPeerSerial, fen::Ld32(r, r[0] + kDocPeerSerial));
            FEN_CALL(DocPeerInfoFree);
            fen::St32(r, r[9] + kDocEntryDetailB, 0);
        } else {
            r[1] = fen::Ld32(r, r[4]);
            r[2] = fen::Ld32(r, r[1] + kDocSessionSerial);
            fen::St32(r, r[10] + kDocPeerSerial, r[2]);
            fen::St32(r, r[1] + kDocSessionSerial, r[2] + 1);
        }
    }
    r[9] = fen::Ld32(r, r[9] + kDocEntryDetailA); // from here on the status record
    FEN_DO(ReadBody(f, r, nthDocGetKeyValue));
    if (r[0] == 0) return Fail(f, r, true, nthDocSetError, nthDocQueueResult, nthDocSetStatusText + 2);
    FEN_DO(
        ReadKey(f, r, fen::Sp(r, kMsgValue), kMsgStatusKeyAPool, kMsgNumber, kMsgNumberBytes, nthDocGetKeyValue + 1));
    if (r[0] == 0) return Fail(f, r, true, nthDocSetError + 1, nthDocQueueResult + 1, nthDocSetStatusText + 3);
    r[0] = fen::Sp(r, kMsgNumber);
    FEN_CALL_NTH(StrToInt, nthStrToInt);
    fen::St32(r, r[9] + kDocPeerStatusNumber, r[0]);
    FEN_DO(StatusText(f, r, kMsgStatusKeyBPool, kDocPeerStatusBlockA, nthULibFree, nthDocGetKeyValue + 2,
                      nthULibStrDup));
    if (r[0] == 0) return Fail(f, r, false, nthDocSetError + 2, nthDocQueueResult + 2, nthDocSetStatusText + 4);
    FEN_DO(StatusText(f, r, kMsgStatusKeyCPool, kDocPeerStatusBlockB, nthULibFree + 1, nthDocGetKeyValue + 3,
                      nthULibStrDup + 1));
    if (r[0] == 0) return Fail(f, r, false, nthDocSetError + 2, nthDocQueueResult + 2, nthDocSetStatusText + 5);
    FEN_DO(StatusNumber(f, r, kMsgStatusKeyDPool, nthDocGetKeyValue + 4, nthStrToInt + 1));
    fen::St32(r, r[9] + kDocPeerStatusWord, NetSwap32(r[0]));
    FEN_DO(StatusNumber(f, r, kMsgStatusKeyEPool, nthDocGetKeyValue + 5, nthStrToInt + 2));
    fen::St16(r, r[9] + kDocPeerStatusHalf, (r[0] & 0xFF) << 8 | (r[0] >> 8 & 0xFF));
    FEN_DO(StatusNumber(f, r, kMsgStatusKeyFPool, nthDocGetKeyValue + 6, nthStrToInt + 3));
    fen::St32(r, r[9] + kDocPeerStatusFurther, r[0]);
    if (Slot(r, kSlotStatus, 0) == 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = kMsgNoteBytes;
    FEN_CALL_NTH(ULibAlloc, 6);
    r[10] = r[0];
    if (r[10] == 0) return Fail(f, r, false, nthDocSetError + 2, nthDocQueueResult + 2, nthDocSetStatusText + 6);
    fen::St32(r, r[10] + 0, r[7]);
    fen::St32(r, r[10] + 4, r[8]);
    fen::St32(r, r[10] + 8, fen::Ld32(r, r[9] + kDocPeerSerial));
    return Queue(f, r, kSlotStatus, kKindStatus, nthDocQueueCall);
}

// Code 101: the number after the first marker and the text after the second.
fen::Flow NumberMessage(fen::Frame& f, u32* r, u32 nthDocGetKeyValue, u32 nthDocSetError, u32 nthDocQueueResult,
                        u32 nthDocSetStatusText, u32 nthDocQueueCall) {
    FEN_DO(ReadBody(f, r, nthDocGetKeyValue));
    if (r[0] == 0) return Fail(f, r, true, nthDocSetError, nthDocQueueResult, nthDocSetStatusText);
    r[0] = fen::Sp(r, kMsgValue);
    r[1] = fen::Ld32(r, kMsgNumberMarkerPool);
    FEN_CALL_NTH(StrFindSubstring, 2);
    if (r[0] == 0 || fen::Ld8(r, r[0] + kMsgMarkerOffset) == 0)
        return Fail(f, r, true, nthDocSetError + 1, nthDocQueueResult + 1, nthDocSetStatusText + 1);
    r[0] += kMsgMarkerOffset;
    FEN_CALL(StrToInt);
    r[8] = r[0]; // in the date's place
    r[0] = fen::Sp(r, kMsgValue);
    r[1] = fen::Ld32(r, kMsgTextMarkerPool);
    FEN_CALL_NTH(StrFindSubstring, 3);
    if (r[0] != 0) {
        r[1] = r[0] + kMsgMarkerOffset;
        r[0] = fen::Sp(r, kMsgText);
        r[2] = kMsgTextBytes;
        FEN_CALL_NTH(DocCopyFixed, 2);
    } else {
        fen::St8(r, fen::Sp(r, kMsgText), 0);
    }
    if (Slot(r, kSlotNumber, 0) == 0) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[0] = kMsgNumberTextBytes;
    FEN_CALL_NTH(ULibAlloc, 7);
    r[10] = r[0];
    if (r[10] == 0) return Fail(f, r, false, nthDocSetError + 2, nthDocQueueResult + 2, nthDocSetStatusText + 2);
    fen::St32(r, r[10] + 0, r[7]);
    fen::St32(r, r[10] + 4, r[8]);
    r[0] = r[10] + 8;
    r[1] = fen::Sp(r, kMsgText);
    FEN_CALL_NTH(StrCopy, 2);
    return Queue(f, r, kSlotNumber, kKindNumber, nthDocQueueCall);
}

// Code 102: answered with code 103 at once.
fen::Flow AnswerMessage(fen::Frame& f, u32* r, u32 nthDocGetKeyValue, u32 nthDocSetError, u32 nthDocQueueResult,
                        u32 nthDocSetStatusText) {
    FEN_DO(ReadBody(f, r, nthDocGetKeyValue));
    if (r[0] == 0) return Fail(f, r, true, nthDocSetError, nthDocQueueResult, nthDocSetStatusText);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = r[7];
    r[2] = kMsgAnswerCode;
    r[3] = fen::Ld32(r, kMsgAnswerTextPool);
    FEN_CALL(DocParseKindCodes);
    r[0] = 0;
    return fen::Flow::Next;
}

fen::Flow ByCode(fen::Frame& f, u32* r, u32 nthULibAlloc, u32 nthDocSetStatusText, u32 nthDocGetKeyValue,
                 u32 nthStrLength, u32 nthULibFree, u32 nthDocSetError, u32 nthDocQueueResult, u32 nthStrCopy,
                 u32 nthDocQueueCall, u32 nthDocEntryGetOrCreate, u32 nthULibStrDup, u32 nthStrToInt) {
    switch (static_cast<s32>(r[6])) {
    case 1:
        return TextMessage(f, r, kSlotText, kKindText, nthULibAlloc, nthDocSetStatusText, nthDocGetKeyValue,
                           nthStrLength, nthULibFree, nthDocSetError, nthDocQueueResult, nthStrCopy, nthDocQueueCall);
    case 2:
        return TokenMessage(f, r, nthDocEntryGetOrCreate, nthDocSetStatusText + 2, nthDocGetKeyValue + 1,
                            nthDocSetError + 1, nthDocQueueResult + 1, nthDocQueueCall + 1);
    case 4:
        return PlainMessage(f, r, kSlotPlain, kKindPlain, nthULibAlloc + 3, nthDocSetStatusText + 7,
                            nthDocQueueCall + 2, nthDocQueueResult + 4, nthDocSetError + 4);
    case 5:
        return TextMessage(f, r, kSlotTextB, kKindTextB, nthULibAlloc + 4, nthDocSetStatusText + 8,
                           nthDocGetKeyValue + 2, nthStrLength + 2, nthULibFree + 2, nthDocSetError + 4,
                           nthDocQueueResult + 4, nthStrCopy + 1, nthDocQueueCall + 3);
    case 6:
        return PlainMessage(f, r, kSlotPlainB, kKindPlainB, nthULibAlloc + 6, nthDocSetStatusText + 10,
                            nthDocQueueCall + 4, nthDocQueueResult + 5, nthDocSetError + 5);
    case 100:
        return StatusMessage(f, r, nthDocEntryGetOrCreate + 1, nthDocSetStatusText + 11, nthDocGetKeyValue + 3,
                             nthDocSetError + 5, nthDocQueueResult + 5, nthStrToInt, nthULibFree + 3,
                             nthULibStrDup + 1, nthDocQueueCall + 5);
    case 101:
        return NumberMessage(f, r, nthDocGetKeyValue + 10, nthDocSetError + 7, nthDocQueueResult + 7,
                             nthDocSetStatusText + 18, nthDocQueueCall + 6);
    case 102:
        return AnswerMessage(f, r, nthDocGetKeyValue + 11, nthDocSetError + 9, nthDocQueueResult + 9,
                             nthDocSetStatusText + 21);
    default: r[0] = 0; return fen::Flow::Next;
    }
}

} // namespace

// (handle, message) -> 0 handled or ignored, 1 out of memory, 3 malformed,
// else the queueing's result.
FEN_FUNC(DocHandlePeerMessage) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= kMsgFrame;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(ReadKey(f, r, r[5], kMsgCodeKeyPool, kMsgValue, kMsgValueBytes, 1));
    bool malformed = r[0] == 0;
    if (!malformed) {
        r[0] = fen::Sp(r, kMsgValue);
        FEN_CALL_NTH(StrToInt, 1);
        r[6] = r[0];
        FEN_DO(ReadKey(f, r, r[5], kMsgSenderKeyPool, kMsgValue, kMsgValueBytes, 2));
        malformed = r[0] == 0;
    }
    if (malformed) {
        FEN_DO(Fail(f, r, true, 1, 1, 1));
    } else {
        r[0] = fen::Sp(r, kMsgValue);
        FEN_CALL_NTH(StrToInt, 2);
        r[7] = r[0];
        FEN_DO(ReadKey(f, r, r[5], kMsgDateKeyPool, kMsgValue, kMsgValueBytes, 3));
        if (r[0] != 0) {
            r[0] = fen::Sp(r, kMsgValue);
            FEN_CALL_NTH(StrToInt, 3);
        } else {
            FEN_CALL(ULibClockRead);
        }
        r[8] = r[0];
        FEN_DO(ByCode(f, r, 8, 2, 4, 3, 2, 2, 2, 3, 1, 1, 2, 4));
    }
    r[fen::SP] += kMsgFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
