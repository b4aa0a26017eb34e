// The frame the plain status setters and the byte raisers share: the user
// kept in r4, the target in r5 and its data block in r6; the target's name
// in a message slot, a text logged for the pair and the target's mask rebuilt.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace fx_setters {
using fen::u32;

// Texts are either a pool word's text id or an id built into the routine.
constexpr u32 kPoolWords = 0x02000000;
inline u32 TextOf(u32* r, u32 text) { return text >= kPoolWords ? fen::Ld32(r, text) : text; }

// FormatEntityName(slot, target r5, 0).
inline fen::Flow NameTarget(fen::Frame& f, u32* r, u32 slot = 0) {
    FEN_CYCLES(4);
    r[0] = slot;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    return fen::Flow::Next;
}

// LogMessageIfSeen2(user r4, target r5, text).
inline fen::Flow LogPair(fen::Frame& f, u32* r, u32 text) {
    FEN_CYCLES(4);
    r[2] = TextOf(r, text);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(LogMessageIfSeen2);
    return fen::Flow::Next;
}

// RefreshStatusMask(entity).
inline fen::Flow Refresh(fen::Frame& f, u32* r, u32 entity) {
    FEN_CYCLES(2);
    r[0] = entity;
    FEN_CALL(RefreshStatusMask);
    return fen::Flow::Next;
}

// StreamRandChance(target r5, rate record of the pool word, flag); the
// duration plus one, kept to a byte, into r7 and the counter byte.
inline fen::Flow RollCounter(fen::Frame& f, u32* r, u32 ratePool, u32 flag, u32 counter) {
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = fen::Ld32(r, ratePool);
    r[2] = flag;
    FEN_CALL(StreamRandChance);
    FEN_CYCLES(3);
    r[7] = (r[0] + 1) & 0xFF;
    fen::St8(r, r[6] + counter, r[7]);
    return fen::Flow::Next;
}

// The gate copy at 0x02315118 (A) or at 0x02318E4C (B) on entity r0.
inline fen::Flow Gate(fen::Frame& f, u32* r, bool copyB) {
    if (copyB)
        FEN_CALL(EntityExists_at_02318E4C);
    else
        FEN_CALL(EntityExists_at_02315118);
    return fen::Flow::Next;
}

} // namespace fx_setters
