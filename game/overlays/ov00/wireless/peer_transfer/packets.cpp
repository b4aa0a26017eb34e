// The peer transfer service's packets: what this console sends at each poll
// of overlay 1's link (an answer to a peer, the next packet of its own head
// request, a block, or an idle packet), and what a received packet does.
// Multi-byte fields are little-endian at any alignment.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/wireless/peer_transfer/iso.h"

using namespace ov00;
using namespace ov00::iso;
using fen::s64;

namespace {
constexpr u32 kQuickTypesPool = 0x022C243C, kIdleMaskPool = 0x022C2440, kBlockMaskPool = 0x022C1ECC,
              kEntryMaskPool = 0x022C1ED0, kMinLengthPool = 0x022C2940, kClassPool = 0x022C2944;
constexpr u32 kTypeIdle = 1, kTypeHello = 2, kTypeHelloReply = 3, kTypeRecordAsk = 4, kTypeRecordBlock = 5,
              kTypeEntryAsk = 6, kTypeEntryBlock = 7, kTypeComplete = 8, kTypeCompleteReply = 9, kTypeMessage = 10,
              kTypeMessageReply = 11, kLastType = 16;
constexpr u32 kClassRequest = 1, kClassReply = 2, kTypeRowBytes = 12;
constexpr u32 kHeaderBytes = 4, kBlockHeaderBytes = 12, kPayloadBytes = 9;
constexpr u32 kResultHello = 3, kResultRecord = 5, kResultEntry = 7, kResultMessage = 11;
constexpr u32 kDetailClass = 3, kDetailIndex = 6;
// The event data area (IsoState +36 = IsoEvent +20).
constexpr u32 kSData = kSEvent + kEvData;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kFrame = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;

void Put8(u32* r, u32 a, u32 v) { fen::St8(r, a, v & 0xFF); }
void Put16(u32* r, u32 a, u32 v) {
    Put8(r, a, v);
    Put8(r, a + 1, v >> 8);
}
void Put32(u32* r, u32 a, u32 v) {
    Put16(r, a, v);
    Put16(r, a + 2, v >> 16);
}
u32 Get16(u32* r, u32 a) { return fen::Ld8(r, a) | fen::Ld8(r, a + 1) << 8; }
u32 Get32(u32* r, u32 a) { return Get16(r, a) | Get16(r, a + 2) << 16; }
void Header(u32* r, u32 buffer, u32 type, u32 mask, u32 seq) {
    Put8(r, buffer, type);
    Put16(r, buffer + 1, mask);
    Put8(r, buffer + 3, seq);
}
inline u32 SendBlock(u32* r, u32 state) { return static_cast<u32>(fen::LdS16(r, state + kSSendBlock)); }
inline u32 RecvBlock(u32* r, u32 state) { return static_cast<u32>(fen::LdS16(r, state + kSRecvBlock)); }
inline u32 LowestBit(u32 v) { return 31 - fen::Clz(v & (0 - v)); }

// The first record with an id, 0 when none has it.
u32 FindRecord(u32* r, u32 state, u32 id) {
    for (u32 n = fen::Ld32(r, state + kSRecords); n != 0; n = fen::Ld32(r, n + kRLink))
        if (fen::Ld32(r, n + kRId) == id) return n;
    return 0;
}
// The bytes of block `index` (of n bytes) inside the object a key names, a
// list entry (key below 1000) or a record's data: 0 to n.
u32 Available(u32* r, u32 state, u32 key, u32 index, u32 n) {
    const u32 record = key < kFirstFetchId ? 0 : FindRecord(r, state, key);
    const s64 size = key < kFirstFetchId ? kEntryBytes : record != 0 ? fen::Ld32(r, record + kRSize) : 0;
    const s64 left = size - s64{index} * static_cast<s32>(n);
    return left <= 0 ? 0 : left >= static_cast<s32>(n) ? n : static_cast<u32>(left);
}

// Tries the pending peers in rising order after the one served last; `tryPeer`
// leaves a packet length in r8 (0 for none).
template <class Try>
fen::Flow RoundRobin(fen::Frame& f, u32* r, Try tryPeer) {
    FEN_CYCLES(6);
    r[9] = fen::Ld32(r, r[4] + kSPending);
    if (r[9] == 0) return fen::Flow::Next;
    r[11] = fen::Ld32(r, r[4] + kSCursor);
    if ((r[9] & fen::Lsl(1, r[11])) == 0) {
        r[11] = 31 - fen::Clz(r[9]);
        fen::St32(r, r[4] + kSCursor, r[11]);
    }
    r[10] = r[11];
    do {
        FEN_CYCLES(6);
        r[10]++;
        if (static_cast<s32>(fen::Lsl(1, r[10])) > static_cast<s32>(r[9])) r[10] = LowestBit(r[9]);
        if (r[9] & fen::Lsl(1, r[10])) {
            FEN_DO(tryPeer(r[10]));
            if (r[8] != 0) {
                fen::St32(r, r[4] + kSCursor, r[10]);
                break;
            }
        }
    } while (r[10] != r[11]);
    return fen::Flow::Next;
}

// r8 = IsoComposeReply(state r4, peer, buffer r5, capacity r6, type, force).
fen::Flow Reply(fen::Frame& f, u32* r, u32 peer, u32 type, u32 force, u32 nth) {
    FEN_CYCLES(8);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, type);
    fen::OutArg(r, 1, force);
    r[0] = r[4];
    r[1] = peer;
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL_NTH(IsoComposeReply, nth);
    r[fen::SP] += 8;
    r[8] = r[0];
    return fen::Flow::Next;
}

// A block answer's body into buffer r6: id, index, then n bytes: the
// available part of the block, zeros after it. r9 = the length.
fen::Flow BlockBody(fen::Frame& f, u32* r, u32 id, u32 index, u32 block, u32 n, u32 available, u32 nthSysByteCopy,
                    u32 nthSysByteFill) {
    FEN_CYCLES(8);
    Put32(r, r[6] + 4, id);
    Put32(r, r[6] + 8, index);
    if (block == 0) available = 0;
    if (available != 0) {
        r[0] = block;
        r[1] = r[6] + kBlockHeaderBytes;
        r[2] = available;
        FEN_CALL_NTH(SysByteCopy, nthSysByteCopy);
    }
    if (static_cast<s32>(available) < static_cast<s32>(n)) {
        FEN_CYCLES(4);
        r[0] = r[6] + kBlockHeaderBytes + available;
        r[1] = 0;
        r[2] = n - available;
        FEN_CALL_NTH(SysByteFill, nthSysByteFill);
    }
    r[9] = n + kBlockHeaderBytes;
    return fen::Flow::Next;
}

inline u32 AnswerMask(u32* r, u32 state, u32 pool) {
    return fen::Ld32(r, state + kSOwnId) != 0 ? 1 : fen::Ld32(r, pool) & 0xFFFF;
}

// A block of a record by id (type 4) for peer r5 (record r7 = IsoPeer); the
// application supplies blocks of records without data (event 13).
fen::Flow RecordBlock(fen::Frame& f, u32* r, u32 nthSysByteCopy, u32 nthSysByteFill) {
    FEN_CYCLES(10);
    u32 id = fen::Ld32(r, r[7] + kPWord1), index = fen::Ld32(r, r[7] + kPWord2);
    const u32 record = FindRecord(r, r[4], id);
    if (record == 0) return fen::Flow::Next;
    u32 n = SendBlock(r, r[4]);
    if (id >= kFirstFetchId) {
        if (fen::Ld32(r, r[4] + kSLastId) == id) {
            r[0] = fen::Ld32(r, record + kRSize) + n - 1;
            r[1] = n;
            FEN_CALL(HookDivS32);
            const u32 blocks = r[0];
            // Not a block of the last two packets again while another remains.
            for (int i = 0; i < 3; i++) {
                if (index != fen::Ld32(r, r[4] + kSLastBlock) && index != fen::Ld32(r, r[4] + kSPrevBlock)) break;
                index++;
                if (static_cast<s32>(index) >= static_cast<s32>(blocks)) index = 0;
            }
        }
        fen::St32(r, r[4] + kSLastId, id);
        fen::St32(r, r[4] + kSPrevBlock, fen::Ld32(r, r[4] + kSLastBlock));
        fen::St32(r, r[4] + kSLastBlock, index);
    }
    u32 block = 0, available = 0;
    if (fen::Ld32(r, record + kRData) != 0) {
        r[0] = r[4];
        r[1] = id;
        r[2] = index;
        FEN_CALL(IsoRecordBlockAddr);
        block = r[0];
        available = Available(r, r[4], id, index, n);
    } else if (fen::Ld16(r, record + kROnDemand) == 1) {
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kSData + 0, id);
        fen::St32(r, r[4] + kSData + 4, index);
        fen::St16(r, r[4] + kSData + 12, n);
        fen::St32(r, r[4] + kSData + 8, 0);
        r[0] = r[4];
        r[1] = kEventBlockNeeded;
        r[2] = r[5];
        r[3] = 0;
        FEN_CALL(IsoNotify);
        block = fen::Ld32(r, r[4] + kSData + 8);
        if (block == 0) return fen::Flow::Next;
        n = static_cast<u32>(fen::LdS16(r, r[4] + kSData + 12));
        id = fen::Ld32(r, r[4] + kSData + 0);
        index = fen::Ld32(r, r[4] + kSData + 4);
        available = n;
    } else {
        return fen::Flow::Next;
    }
    Header(r, r[6], kTypeRecordBlock, AnswerMask(r, r[4], kBlockMaskPool), fen::Ld8(r, r[7] + kPSeq));
    return BlockBody(f, r, id, index, block, n, available, nthSysByteCopy, nthSysByteFill);
}

// A block of a list entry or record by key (type 6); with `force` an absent
// block goes as zeros.
fen::Flow EntryBlock(fen::Frame& f, u32* r, u32 force, u32 nthSysByteCopy, u32 nthSysByteFill) {
    FEN_CYCLES(8);
    const u32 key = fen::Ld32(r, r[7] + kPWord1), index = fen::Ld32(r, r[7] + kPWord2), n = SendBlock(r, r[4]);
    r[0] = r[4];
    r[1] = key;
    r[2] = index;
    FEN_CALL(IsoRecordBlockAddr);
    const u32 block = r[0];
    if (block == 0 && force == 0) return fen::Flow::Next;
    Header(r, r[6], kTypeEntryBlock, AnswerMask(r, r[4], kEntryMaskPool), fen::Ld8(r, r[7] + kPSeq));
    return BlockBody(f, r, key, index, block, n, Available(r, r[4], key, index, n), nthSysByteCopy, nthSysByteFill);
}
} // namespace

// The answer to one peer's pending request of a type; 0 when there is none
// yet (the request stays pending).
FEN_FUNC(IsoComposeReply) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = Peer(r[4], r[5]);
    r[8] = fen::InArg(r, f, 0);
    r[9] = 0; // the length
    r[10] = fen::Lsl(1, r[5]);
    r[11] = fen::Ld8(r, r[7] + kPSeq);
    if (r[8] == kTypeHello) {
        r[0] = r[4];
        FEN_CALL(IsoRecordCount);
        FEN_CYCLES(8);
        Header(r, r[6], kTypeHelloReply, r[10], r[11]);
        Put16(r, r[6] + 4, r[0]);
        Put16(r, r[6] + 6, SendBlock(r, r[4]));
        Put16(r, r[6] + 8, RecvBlock(r, r[4]));
        r[9] = 10;
    } else if (r[8] == kTypeComplete) {
        Header(r, r[6], kTypeCompleteReply, r[10], r[11]);
        Put32(r, r[6] + 4, fen::Ld32(r, r[7] + kPWord1));
        r[9] = 8;
    } else if (r[8] == kTypeMessage) {
        Header(r, r[6], kTypeMessageReply, r[10], r[11]);
        r[9] = kHeaderBytes;
    } else if (r[8] == kTypeRecordAsk) {
        FEN_DO(RecordBlock(f, r, 1, 1));
    } else if (r[8] == kTypeEntryAsk) {
        FEN_DO(EntryBlock(f, r, fen::InArg(r, f, 1), 2, 2));
    }
    FEN_CYCLES(4);
    if (r[9] != 0) fen::St32(r, r[4] + kSPending, fen::Ld32(r, r[4] + kSPending) & ~fen::Lsl(1, r[5]));
    r[0] = r[9];
    FEN_POP_RETURN(kFrame);
}

// The next packet of this console's head request, 0 when there is none.
FEN_FUNC(IsoComposeRequest) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[5] = fen::Ld32(r, r[4] + kSQueue);
    r[9] = 0;
    if (r[5] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kFrame);
    }
    r[7] = fen::Ld32(r, r[5] + kQKind);
    r[8] = fen::Ld8(r, r[5] + kQSeq);
    r[10] = fen::Ld16(r, r[5] + kQMask);
    if (r[7] == kKindHello) {
        FEN_CYCLES(6);
        Header(r, r[6], kTypeHello, r[10], r[8]);
        Put16(r, r[6] + 4, SendBlock(r, r[4]));
        Put16(r, r[6] + 6, RecvBlock(r, r[4]));
        r[9] = 8;
    } else if ((r[7] == kKindRecord || r[7] == kKindEntry) && r[10] != 0) {
        FEN_CYCLES(6);
        r[11] = LowestBit(r[10]);
        r[0] = Peer(r[4], r[11]) + kPRx;
        FEN_CALL(IsoRxNextMissing);
        FEN_CYCLES(6);
        if (r[0] == kNone) {
            Header(r, r[6], kTypeComplete, fen::Lsl(1, r[11]), r[8]);
            Put32(r, r[6] + 4, fen::Ld32(r, r[5] + kQId));
            r[9] = 8;
        } else {
            Header(r, r[6], r[7], fen::Lsl(1, r[11]), r[8]);
            Put32(r, r[6] + 4, fen::Ld32(r, r[5] + kQId));
            Put32(r, r[6] + 8, r[0]);
            r[9] = 12;
        }
    } else if (r[7] == kKindMessage) {
        FEN_CYCLES(6);
        Header(r, r[6], kTypeMessage, r[10], r[8]);
        Put8(r, r[6] + 4, fen::Ld8(r, r[5] + kQPayloadLength));
        r[0] = r[5] + kQPayload;
        r[1] = r[6] + 5;
        r[2] = kPayloadBytes;
        FEN_CALL(SysByteCopy);
        r[9] = 14;
    }
    r[0] = r[9];
    FEN_POP_RETURN(kFrame);
}

// Answers one pending block request: record blocks first, then list entries.
FEN_FUNC(IsoComposeDataReply) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[8] = 0;
    FEN_DO(RoundRobin(f, r, [&](u32 c) -> fen::Flow {
        if (fen::Ld8(r, Peer(r[4], c) + kPType) != kTypeRecordAsk) return fen::Flow::Next;
        return Reply(f, r, c, kTypeRecordAsk, 0, 1);
    }));
    if (r[8] == 0 && fen::Ld32(r, r[4] + kSPending) != 0) {
        FEN_DO(RoundRobin(f, r, [&](u32 c) -> fen::Flow {
            if (fen::Ld8(r, Peer(r[4], c) + kPType) != kTypeEntryAsk) return fen::Flow::Next;
            return Reply(f, r, c, kTypeEntryAsk, 1, 2);
        }));
    }
    r[0] = r[8];
    FEN_POP_RETURN(kFrame);
}

// The next packet to send at a poll of the link: a quick answer, then (the
// parent first its own request, a child first a block) a request or a block,
// else an idle packet.
FEN_FUNC(IsoComposePacket) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (fen::Ld32(r, r[4] + kSCursor) == kNone) fen::St32(r, r[4] + kSCursor, r[7] != 0 ? 1 : 0);
    if (r[5] == 0 || static_cast<s32>(r[6]) < 1) {
        r[0] = 0;
        FEN_POP_RETURN(kFrame);
    }
    r[8] = 0;
    FEN_DO(RoundRobin(f, r, [&](u32 c) -> fen::Flow {
        for (u32 t = fen::Ld32(r, kQuickTypesPool);; t += 4) {
            FEN_CYCLES(4);
            const u32 type = fen::Ld32(r, t);
            if (type == 0) break;
            if (fen::Ld8(r, Peer(r[4], c) + kPType) != type) continue;
            FEN_DO(Reply(f, r, c, type, 0, 1));
            if (r[8] != 0) break;
        }
        return fen::Flow::Next;
    }));
    for (u32 step = 0; step < 2 && r[8] == 0; step++) {
        FEN_CYCLES(4);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        if ((step == 0) == (r[7] != 0)) {
            FEN_CALL(IsoComposeRequest);
        } else {
            FEN_CALL(IsoComposeDataReply);
        }
        r[8] = r[0];
    }
    if (r[8] == 0) {
        FEN_CYCLES(5);
        Header(r, r[5], kTypeIdle, r[7] != 0 ? fen::Ld32(r, kIdleMaskPool) & 0xFFFF : 1, 0);
        r[8] = kHeaderBytes;
    }
    r[0] = r[8];
    FEN_POP_RETURN(kFrame);
}

namespace {
// A request-class packet (type r8) from peer r5 (IsoPeer r7, packet r6).
void RequestPacket(u32* r, u32 bit) {
    const u32 type = r[8], state = r[4], packet = r[6];
    if (type == kTypeHello) {
        fen::St16(r, state + kSData + 0, 0);
        fen::St16(r, state + kSData + 2, Get16(r, packet + 4));
        fen::St16(r, state + kSData + 4, Get16(r, packet + 6));
        if (fen::Ld32(r, state + kSOwnId) != 0) {
            fen::St16(r, state + kSRecvBlock, fen::Ld16(r, state + kSData + 2));
            fen::St16(r, state + kSSendBlock, fen::Ld16(r, state + kSData + 4));
        }
    } else if (type == kTypeRecordAsk || type == kTypeEntryAsk) {
        fen::St32(r, r[7] + kPWord1, Get32(r, packet + 4));
        fen::St32(r, r[7] + kPWord2, Get32(r, packet + 8));
    } else if (type == kTypeComplete) {
        fen::St32(r, state + kSData, Get32(r, packet + 4));
        fen::St32(r, r[7] + kPWord1, Get32(r, packet + 4));
    } else if (type == kTypeMessage) {
        const u32 length = fen::Ld8(r, packet + 4);
        fen::St8(r, state + kSData + kPayloadBytes, length > kPayloadBytes ? 0 : length);
        return; // the copy follows in the caller
    } else {
        return;
    }
    fen::St32(r, state + kSPending, fen::Ld32(r, state + kSPending) | bit);
}
} // namespace

// Processes one packet received from a peer.
FEN_FUNC(IsoReceive) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[9] = r[3];
    r[10] = fen::Lsl(1, r[5]);
    fen::St32(r, r[4] + kSPending, fen::Ld32(r, r[4] + kSPending) & ~r[10]);
    if (r[6] == 0 || r[9] < kHeaderBytes) FEN_POP_RETURN(kFrame);
    FEN_CYCLES(10);
    r[7] = Peer(r[4], r[5]);
    r[8] = fen::Ld8(r, r[6]);
    fen::St8(r, r[7] + kPType, r[8]);
    fen::St8(r, r[7] + kPSeq, fen::Ld8(r, r[6] + 3));
    r[11] = fen::Ld32(r, r[4] + kSOwnId);
    const bool accepted = r[11] != kNone && (Get16(r, r[6] + 1) & fen::Lsl(1, r[11])) != 0 && r[8] <= kLastType &&
                          r[9] >= fen::Ld32(r, fen::Ld32(r, kMinLengthPool) + kTypeRowBytes * r[8]);
    if (accepted) {
        const u32 classes = fen::Ld32(r, fen::Ld32(r, kClassPool) + kTypeRowBytes * r[8] + 8);
        const u32 head = fen::Ld32(r, r[4] + kSQueue);
        const u32 kind = head != 0 ? fen::Ld32(r, head + kQKind) : 0;
        if (classes & kClassRequest) {
            RequestPacket(r, r[10]);
            if (r[8] == kTypeMessage) {
                r[0] = r[6] + 5;
                r[1] = r[4] + kSData;
                r[2] = fen::Ld8(r, r[4] + kSData + kPayloadBytes);
                FEN_CALL(SysByteCopy);
                fen::St32(r, r[4] + kSPending, fen::Ld32(r, r[4] + kSPending) | r[10]);
            }
        } else if (classes & kClassReply) {
            if (head == 0) {
                // nothing to answer against
            } else if (r[8] == kTypeHelloReply && kind == kKindHello) {
                fen::St16(r, head + kQId + 0, Get16(r, r[6] + 4));
                fen::St16(r, head + kQId + 2, Get16(r, r[6] + 6));
                fen::St16(r, head + kQId + 4, Get16(r, r[6] + 8));
                if (r[11] != 0) {
                    fen::St16(r, r[4] + kSSendBlock, fen::Ld16(r, head + kQId + 4));
                    fen::St16(r, r[4] + kSRecvBlock, fen::Ld16(r, head + kQId + 2));
                }
                r[0] = r[4];
                r[1] = kResultHello;
                r[2] = r[5];
                FEN_CALL_NTH(IsoQueuePeerDone, 1);
            } else if (r[8] == kTypeMessageReply && kind == kKindMessage) {
                r[0] = r[4];
                r[1] = kResultMessage;
                r[2] = r[5];
                FEN_CALL_NTH(IsoQueuePeerDone, 2);
            } else if ((r[8] == kTypeRecordBlock || r[8] == kTypeEntryBlock) &&
                       (kind == kKindRecord || kind == kKindEntry) &&
                       Get32(r, r[6] + 4) == fen::Ld32(r, head + kQId) &&
                       (fen::Ld16(r, head + kQMask) & r[10]) != 0) {
                const u32 index = Get32(r, r[6] + 8);
                if (index >= fen::Ld32(r, r[7] + kPRx + kRxBlocks)) {
                    r[0] = r[4];
                    r[1] = kEventError;
                    r[2] = r[5];
                    r[3] = kDetailIndex;
                    FEN_CALL_NTH(IsoNotify, 1);
                } else {
                    r[0] = r[7] + kPRx;
                    r[1] = index;
                    r[2] = RecvBlock(r, r[4]);
                    r[3] = r[6] + kBlockHeaderBytes;
                    FEN_CALL(IsoRxStoreBlock);
                    if (r[0] == 1) fen::St32(r, r[7] + kPRx + kRxLast, Get32(r, r[6] + 8));
                }
            } else if (r[8] == kTypeCompleteReply && (kind == kKindRecord || kind == kKindEntry) &&
                       Get32(r, r[6] + 4) == fen::Ld32(r, head + kQId)) {
                r[0] = r[4];
                r[1] = kind == kKindRecord ? kResultRecord : kResultEntry;
                r[2] = r[5];
                FEN_CALL_NTH(IsoQueuePeerDone, 3);
            }
        } else {
            r[0] = r[4];
            r[1] = kEventError;
            r[2] = r[5];
            r[3] = kDetailClass;
            FEN_CALL_NTH(IsoNotify, 2);
        }
    }
    FEN_CYCLES(5);
    r[8] = fen::Ld8(r, r[7] + kPType);
    if ((fen::Ld32(r, r[4] + kSPending) & r[10]) != 0 && r[8] != kTypeRecordAsk && r[8] != kTypeEntryAsk) {
        r[0] = r[4];
        r[1] = r[8];
        r[2] = r[5];
        r[3] = 0;
        FEN_CALL_NTH(IsoNotify, 3);
    }
    FEN_POP_RETURN(kFrame);
}
