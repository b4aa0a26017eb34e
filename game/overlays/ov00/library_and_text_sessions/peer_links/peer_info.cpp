// Information messages the server sends about a peer: fifteen keys stored in
// the peer's DocPeerInfo, which takes over the serial of a status record it
// replaces; the game hears of it through callback slot 2.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"

using namespace ov00;

namespace {

constexpr u32 kInfoSenderKeyPool = 0x02301A08, kInfoParseErrorPool = 0x02301A0C, kInfoNoMemoryPool = 0x02301A10,
              kInfoPairReleasePool = 0x02301A14;
constexpr u32 kInfoBytes = 60, kInfoKeyBytes = 1024, kInfoNoteBytes = 12;
constexpr u32 kInfoSlot = 2;

// How a key's value is stored: a number, a number byte-reversed, its low 16
// bits, or a copy of the text.
enum class Store { kNumber, kReversed, kHalf, kText };
struct InfoKey {
    u32 pool, offset;
    Store store;
};
// In the order the message is read.
constexpr InfoKey kInfoKeys[] = {
    {0x02301A18, 4, Store::kNumber},    {0x02301A1C, 28, Store::kReversed}, {0x02301A20, 32, Store::kHalf},
    {0x02301A24, 36, Store::kReversed}, {0x02301A28, 40, Store::kReversed}, {0x02301A2C, 44, Store::kHalf},
    {0x02301A30, 46, Store::kHalf},     {0x02301A34, 24, Store::kNumber},   {0x02301A38, 8, Store::kText},
    {0x02301A3C, 12, Store::kText},     {0x02301A40, 16, Store::kText},     {0x02301A44, 20, Store::kText},
    {0x02301A48, 52, Store::kNumber},   {0x02301A4C, 48, Store::kNumber},
};

// DocGetKeyValue (message r5, the key behind `pool`, the buffer at SP, 1024).
fen::Flow ReadKey(fen::Frame& f, u32* r, u32 pool, u32 nth) {
    r[0] = r[5];
    r[1] = fen::Ld32(r, pool);
    r[2] = r[fen::SP];
    r[3] = kInfoKeyBytes;
    FEN_CALL_NTH(DocGetKeyValue, nth);
    return fen::Flow::Next;
}

// The result of a failure: 3 reported for a malformed message, 1 with the
// status text when out of memory.
fen::Flow Fail(fen::Frame& f, u32* r, bool malformed, u32 nth) {
    if (malformed) {
        r[0] = r[4];
        r[1] = 1;
        r[2] = fen::Ld32(r, kInfoParseErrorPool);
        FEN_CALL(DocSetError);
        r[0] = r[4];
        r[1] = 3;
        r[2] = 1;
        FEN_CALL(DocQueueResult);
        r[0] = 3;
        return fen::Flow::Next;
    }
    r[0] = r[4];
    r[1] = fen::Ld32(r, kInfoNoMemoryPool);
    FEN_CALL_NTH(DocSetStatusText, nth);
    r[0] = 1;
    return fen::Flow::Next;
}

} // namespace

// (handle, message) -> 0 stored, 1 out of memory, 3 malformed, else the
// queueing's result.
FEN_FUNC(DocHandlePeerInfo) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kInfoKeyBytes + 8;
    r[4] = r[0];
    r[5] = r[1];
    bool malformed = false, failed = false;
    r[0] = 0;
    FEN_CALL(ULibClockRead);
    r[6] = r[0];
    FEN_DO(ReadKey(f, r, kInfoSenderKeyPool, 1));
    if (r[0] == 0) {
        malformed = failed = true;
    } else {
        FEN_CYCLES(5);
        r[0] = r[fen::SP];
        FEN_CALL(StrToInt);
        r[7] = r[0];
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(DocEntryGetOrCreate);
        r[8] = r[0];
        failed = r[8] == 0;
    }
    if (!failed && fen::Ld32(r, r[8] + kDocEntryDetailB) == 0) {
        FEN_CYCLES(6);
        r[0] = kInfoBytes;
        FEN_CALL_NTH(ULibAlloc, 1);
        fen::St32(r, r[8] + kDocEntryDetailB, r[0]);
        failed = r[0] == 0;
        if (!failed) {
            FEN_CYCLES(10);
            r[9] = r[0];
            r[1] = 0;
            r[2] = kInfoBytes;
            FEN_CALL(MemSet);
            r[0] = fen::Ld32(r, r[8] + kDocEntryDetailA);
            if (r[0] != 0) {
                fen::St32(r, r[9] + kDocPeerSerial, fen::Ld32(r, r[0] + kDocPeerSerial));
                FEN_CALL(DocPeerStatusFree);
                fen::St32(r, r[8] + kDocEntryDetailA, 0);
            } else {
                r[1] = fen::Ld32(r, r[4]);
                r[2] = fen::Ld32(r, r[1] + kDocSessionSerial);
                fen::St32(r, r[9] + kDocPeerSerial, r[2]);
                fen::St32(r, r[1] + kDocSessionSerial, r[2] + 1);
            }
            r[0] = kDocPairBytes;
            r[1] = 1;
            r[2] = fen::Ld32(r, kInfoPairReleasePool);
            FEN_CALL(ULibArrayCreate);
            fen::St32(r, r[9] + kDocPeerInfoPairs, r[0]);
            failed = r[0] == 0;
        }
    }
    if (!failed) {
        r[9] = fen::Ld32(r, r[8] + kDocEntryDetailB);
        for (const InfoKey& key : kInfoKeys) {
            FEN_CYCLES(12);
            if (key.store == Store::kText) {
                r[0] = fen::Ld32(r, r[9] + key.offset);
                FEN_CALL(ULibFree);
                fen::St32(r, r[9] + key.offset, 0);
            }
            FEN_DO(ReadKey(f, r, key.pool, 2));
            if (r[0] == 0) {
                malformed = failed = true;
                break;
            }
            r[0] = r[fen::SP];
            if (key.store == Store::kText) {
                FEN_CALL(ULibStrDup);
                fen::St32(r, r[9] + key.offset, r[0]);
                continue;
            }
            FEN_CALL(StrToInt);
            if (key.store == Store::kHalf) {
                fen::St16(r, r[9] + key.offset, r[0]);
            } else {
                fen::St32(r, r[9] + key.offset, key.store == Store::kReversed ? NetSwap32(r[0]) : r[0]);
            }
        }
    }
    if (failed) {
        FEN_DO(Fail(f, r, malformed, 1));
        r[fen::SP] += kInfoKeyBytes + 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4]) + kDocSessionSlots + kInfoSlot * kDocSessionSlotBytes;
    if (fen::Ld32(r, r[1]) == 0) {
        r[0] = 0;
        r[fen::SP] += kInfoKeyBytes + 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[0] = kInfoNoteBytes;
    FEN_CALL_NTH(ULibAlloc, 2);
    if (r[0] == 0) {
        FEN_DO(Fail(f, r, false, 2));
        r[fen::SP] += kInfoKeyBytes + 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    FEN_CYCLES(14);
    fen::St32(r, r[0] + 0, r[7]);
    fen::St32(r, r[0] + 4, r[6]);
    fen::St32(r, r[0] + 8, fen::Ld32(r, r[9] + kDocPeerSerial));
    r[3] = r[0];
    r[1] = fen::Ld32(r, r[4]) + kDocSessionSlots + kInfoSlot * kDocSessionSlotBytes;
    r[2] = fen::Ld32(r, r[1] + 4);
    r[1] = fen::Ld32(r, r[1]);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, kDocPayloadPlain);
    r[0] = r[4];
    FEN_CALL(DocQueueCall);
    r[fen::SP] += kInfoKeyBytes + 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}
