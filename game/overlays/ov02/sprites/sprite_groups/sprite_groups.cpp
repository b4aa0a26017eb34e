// Sprite group utilities: the position, priority, affine and hide bits, mode
// and palette of one entry or a whole group, filling a group from a frame of a
// loaded frame bank, and laying a group over a text panel's OBJ characters.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kGetPosXMaskPool = 0x0234D5BC;
constexpr u32 kSetPosKeepMaskPool = 0x0234D528, kSetPosXMaskPool = 0x0234D52C;
constexpr u32 kAffineKeepMaskPool = 0x0234D3BC;
constexpr u32 kFrameBankTablePool = 0x0234D6A8;
constexpr u32 kRectPalette = 15, kRectNameShift = 2;

// Applies change(entry address) to the indexed entry, or to every entry of
// the group for a negative index.
template <typename Change>
FEN_INLINE void OneOrEvery(u32* r, u32 group, u32 index, Change change) {
    const u32 entries = fen::Ld32(r, group + kGroupEntries);
    if (static_cast<s32>(index) >= 0) {
        FEN_CYCLES(3);
        change(entries + index * kSpriteEntryBytes);
        return;
    }
    const s32 count = fen::Ld8(r, group + kGroupCount);
    for (s32 i = 0; i < count; i++) {
        FEN_CYCLES(5);
        change(entries + static_cast<u32>(i) * kSpriteEntryBytes);
    }
}
} // namespace

FEN_FUNC(Ov2Entry8At) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kGroupEntries) + r[1] * kSpriteEntryBytes;
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2EntryGetPos) {
    FEN_CYCLES(8);
    const u32 w = fen::Ld32(r, fen::Ld32(r, r[0] + kGroupEntries) + r[1] * kSpriteEntryBytes);
    fen::St32(r, r[2], (w & fen::Ld32(r, kGetPosXMaskPool)) >> kSprXShift);
    fen::St32(r, r[3], w & kSprY);
    FEN_RETURN_LR();
}

// The whole-group form moves every further entry by entry 0's displacement,
// wrapping as the hardware coordinates do.
FEN_FUNC(Ov2GroupSetPos) {
    FEN_CYCLES(6);
    const u32 keep = fen::Ld32(r, kSetPosKeepMaskPool), xMask = fen::Ld32(r, kSetPosXMaskPool);
    const u32 entries = fen::Ld32(r, r[0] + kGroupEntries);
    const auto place = [&](u32 entry, u32 w, u32 x, u32 y) {
        fen::St32(r, entry, (w & keep) | (y & kSprY) | ((x & kSprX) << kSprXShift));
    };
    if (static_cast<s32>(r[1]) >= 0) {
        FEN_CYCLES(4);
        const u32 entry = entries + r[1] * kSpriteEntryBytes;
        place(entry, fen::Ld32(r, entry), r[2], r[3]);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    const u32 w0 = fen::Ld32(r, entries);
    const u32 dx = r[2] - ((w0 & xMask) >> kSprXShift), dy = r[3] - (w0 & kSprY);
    place(entries, w0, r[2], r[3]);
    const s32 count = fen::Ld8(r, r[0] + kGroupCount);
    for (s32 i = 1; i < count; i++) {
        FEN_CYCLES(9);
        const u32 entry = entries + static_cast<u32>(i) * kSpriteEntryBytes, w = fen::Ld32(r, entry);
        place(entry, w, ((w & xMask) >> kSprXShift) + dx, w + dy);
    }
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2GroupSetPriority) {
    FEN_CYCLES(4);
    const u32 bits = r[2] << 10;
    OneOrEvery(r, r[0], r[1], [&](u32 entry) {
        fen::St16(r, entry + kSprAttr2, (fen::Ld16(r, entry + kSprAttr2) & ~kSprPriorityBits) | bits);
    });
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2GroupSetAffine) {
    FEN_CYCLES(5);
    const u32 keep = fen::Ld32(r, kAffineKeepMaskPool);
    const u32 bits = r[2] == kSprAffine || r[2] == kSprAffineDouble ? r[2] | (r[3] << 25) : r[2];
    OneOrEvery(r, r[0], r[1], [&](u32 entry) { fen::St32(r, entry, (fen::Ld32(r, entry) & keep) | bits); });
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2GroupSetModePalette) {
    FEN_CYCLES(5);
    const u32 mode = r[2] << 10, palette = r[3] << 12;
    OneOrEvery(r, r[0], r[1], [&](u32 entry) {
        fen::St32(r, entry, (fen::Ld32(r, entry) & ~kSprModeBits) | mode);
        fen::St16(r, entry + kSprAttr2, (fen::Ld16(r, entry + kSprAttr2) & ~kSprPaletteBits) | palette);
    });
    FEN_RETURN_LR();
}

// Makes the group plain, mode 0 with palette 15 at the given priority, and
// covers the panel's character area with it; answers the entries written.
FEN_FUNC(Ov2GroupSetupRect) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 20;
    r[7] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(Ov2Entry8At);
    fen::St32(r, r[fen::SP] + 16, r[0]);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = static_cast<u32>(-1);
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(Ov2GroupSetAffine);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = static_cast<u32>(-1);
    r[2] = 0;
    r[3] = kRectPalette;
    FEN_CALL(Ov2GroupSetModePalette);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = static_cast<u32>(-1);
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(Ov2GroupSetPriority);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, r[5]);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, fen::Ld16(r, r[7] + kPanelCharName));
    fen::OutArg(r, 3, kRectNameShift);
    r[0] = fen::Ld32(r, r[fen::SP] + 16);
    r[1] = fen::Ld8(r, r[7] + kPanelCharWidth);
    r[2] = fen::Ld8(r, r[7] + kPanelCharHeight);
    r[3] = r[6];
    FEN_CALL(Ov2ObjArrangeArea);
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Copies each 6-byte triple through a cleared 8-byte stack buffer, so every
// entry written gets a zero fourth halfword.
FEN_FUNC(Ov2FrameCopy) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = r[2];
    r[4] = fen::Ld32(r, fen::Ld32(r, kFrameBankTablePool) + r[0] * 4);
    r[5] = r[4] + r[1] * kFrameBytes;
    r[6] = fen::Ld16(r, r[5] + kFrameCount);
    r[7] = r[4] + fen::Ld32(r, r[5] + kFrameData);
    r[0] = 0;
    r[1] = r[fen::SP];
    r[2] = 8;
    FEN_CALL(SysCpuFill32);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[6]); r[4]++) {
        FEN_CYCLES(8);
        r[0] = r[7] + r[4] * kFrameTripleBytes;
        r[1] = r[fen::SP];
        r[2] = kFrameTripleBytes;
        FEN_CALL(SysCpuCopy16);
        r[0] = r[fen::SP];
        r[1] = r[8] + r[4] * kSpriteEntryBytes;
        r[2] = kSpriteEntryBytes;
        FEN_CALL(SysCpuCopy32);
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
