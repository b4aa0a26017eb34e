// The message start of the peer manager (UpPeerMsgBegin, untranslated: it
// writes the protocol tag, a word of the ROM image) as its contract has it,
// for the fixtures whose routines send through the manager: when the entry's
// send buffer has room for `total` bytes and its pending list room for a
// record, a pending record {offset, length, sequence, time} and the header
// (the length prefix in mode 2, the two tag bytes, kind, sequence and
// expected sequence high byte first) go in, the send sequence counts up and
// the flag word is cleared; otherwise only the flag word is set. Returns
// whether the message fitted; the caller answers the routine's result.
#pragma once

#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "runtime/recomp.h"

namespace peertest {
using fen::u32;
using fen::u8;

inline bool ModelMsgBegin(const u32* r, u8 tag0, u8 tag1, u32 now, bool prefixed) {
    using namespace ov00;
    const u32 e = r[0], kind = r[1], total = r[2], flag = r[3];
    const u32 buf = e + kUpPeerEntrySendBuffer, used = RecompRead32(buf + kUpPeerBufPosition);
    const u32 list = RecompRead32(e + kUpPeerEntryPending), n = RecompRead32(list + kUlaCount);
    if (RecompRead32(buf + kUpPeerBufCapacity) - used < total || n == RecompRead32(list + kUlaCapacity)) {
        RecompWrite32(flag, 1);
        return false;
    }
    const u32 seq = RecompRead16(e + kUpPeerEntrySendSeq), expect = RecompRead16(e + kUpPeerEntryExpectSeq);
    const u32 rec = RecompRead32(list + kUlaData) + n * RecompRead32(list + kUlaElementSize);
    RecompWrite32(rec + kUpPeerQueueOffset, used);
    RecompWrite32(rec + kUpPeerQueueLength, total);
    RecompWrite16(rec + kUpPeerQueueSeq, seq);
    RecompWrite32(rec + kUpPeerQueueTime, now);
    RecompWrite32(list + kUlaCount, n + 1);
    std::vector<u8> head;
    if (prefixed) head = {static_cast<u8>(total - 2), static_cast<u8>((total - 2) >> 8)};
    for (u8 b : {tag0, tag1, static_cast<u8>(kind), static_cast<u8>(seq >> 8), static_cast<u8>(seq),
                 static_cast<u8>(expect >> 8), static_cast<u8>(expect)})
        head.push_back(b);
    RecompWrite16(e + kUpPeerEntrySendSeq, (seq + 1) & 0xFFFF);
    const u32 data = RecompRead32(buf + kUpPeerBufData) + used;
    for (u32 i = 0; i < head.size(); i++) RecompWrite8(data + i, head[i]);
    RecompWrite32(buf + kUpPeerBufPosition, used + static_cast<u32>(head.size()));
    RecompWrite32(flag, 0);
    return true;
}

// The manager's payload normalisation (UpPeerPayloadNormalize, untranslated:
// its null-data text is a word of the ROM image) as its contract has it: null
// data becomes the empty text at `emptyText` with length 0; a length of -1
// counts the text and its zero.
inline void ModelPayloadNormalize(const u32* r, u32 emptyText) {
    const u32 data = RecompRead32(r[0]);
    if (data == 0) {
        RecompWrite8(emptyText, 0);
        RecompWrite32(r[0], emptyText);
        RecompWrite32(r[1], 0);
    } else if (RecompRead32(r[1]) == ~0u) {
        u32 n = 0;
        while (RecompRead8(data + n) != 0) n++;
        RecompWrite32(r[1], n + 1);
    }
}

// The seed and token routines run with the game (their constants are its own),
// so the fixtures play them by their contracts: a made seed is 32 printable
// characters that follow the clock, and two tokens match when their bytes agree.
inline std::vector<u8> ModelSeed(u32 clock) {
    std::vector<u8> seed(ov00::kUpPeerTokenBytes);
    for (u32 i = 0; i < ov00::kUpPeerTokenBytes; i++) seed[i] = static_cast<u8>(0x21 + (clock * 31 + i * 17) % 0x5D);
    return seed;
}
// (output) -> output, with a fresh seed in it.
inline u32 ModelSeedMake(const u32* r, u32 clock) {
    const std::vector<u8> seed = ModelSeed(clock);
    for (u32 i = 0; i < ov00::kUpPeerTokenBytes; i++) RecompWrite8(r[0] + i, seed[i]);
    return r[0];
}
// (token, token) -> 1 equal, 0 different.
inline u32 ModelTokenMatch(const u32* r) {
    for (u32 i = 0; i < ov00::kUpPeerTokenBytes; i++)
        if (RecompRead8(r[0] + i) != RecompRead8(r[1] + i)) return 0;
    return 1;
}

} // namespace peertest
