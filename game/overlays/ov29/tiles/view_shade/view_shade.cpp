// The shade drawn over the screen outside the current room, with rounded
// corner pieces at the room's corners; outside rooms, and while the view
// says so, the shade leaves only a fixed window in the middle.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kEnablePool = 0x022ED7F0, kPaletteHalfPool = 0x022ED7F4, kVramRecordPool = 0x022ED7F8;
// From ModeState +0x40C4 (ModeTileDisplayUpdate's r0).
constexpr u32 kMsShadeFlags = 0x12AB0, kMsRooms = 0xEEE8;
constexpr u32 kShadeFlagsFromBase = kMsShadeFlags - kMsByte40C4, kRoomsFromBase = kMsRooms - kMsByte40C4;
constexpr u32 kShadeOff = 1;
constexpr u32 kRoomBytes = 28, kRoomL = 0x0C, kRoomT = 0x10, kRoomR = 0x14, kRoomB = 0x18;
// The view record (ModeState +0x1A21C).
constexpr u32 kViewOriginX = 8, kViewOriginY = 10, kViewByte23 = 0x23, kViewByte24 = 0x24, kViewByte30 = 0x30,
              kViewFixedWindow = 0x34;
// The draw parameter record.
constexpr u32 kPrmSrcX = 0x16, kPrmSrcY = 0x18, kPrmSrcW = 0x1A, kPrmSrcH = 0x1C, kPrmHalf14 = 0x14,
              kPrmWord20 = 0x20, kPrmWord24 = 0x24, kPrmHalf2A = 0x2A, kPrmByte2F = 0x2F, kPrmByte3C = 0x3C,
              kPrmByte3E = 0x3E, kParamBytes = 64;
constexpr u32 kVramRecordWord = 0xE0, kVramOffset = 0x3A00;
constexpr u32 kScreenW = 256, kScreenH = 192, kCorner = 32, kCornerSrc = 0x30, kWindowSrc = 0x60;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr;

inline s32 S(u32 v) { return static_cast<s32>(v); }

// The record's source rectangle.
inline void Source(u32* r, u32 prm, u32 x, u32 y, u32 w, u32 h) {
    fen::St16(r, prm + kPrmSrcX, x);
    fen::St16(r, prm + kPrmSrcY, y);
    fen::St16(r, prm + kPrmSrcW, w);
    fen::St16(r, prm + kPrmSrcH, h);
}
inline bool CornerShown(u32 x, u32 y) {
    return S(x) > -static_cast<s32>(kCorner) && S(y) > -static_cast<s32>(kCorner) && S(x) < S(kScreenW + kCorner) &&
           S(y) < S(kScreenH + kCorner);
}
} // namespace

// One quad (x0, y0) to (x1, y1) through the record at sp: the n-th draw call.
// A macro, so that a divert in the call leaves the routine.
#define SHADE_QUAD(nth, x0, y0, x1, y1)                           \
    do {                                                          \
        FEN_CYCLES(10);                                           \
        const u32 qx0 = (x0), qy0 = (y0), qx1 = (x1), qy1 = (y1); \
        r[0] = r[fen::SP];                                        \
        fen::St16(r, r[0] + 0, qx0);                              \
        fen::St16(r, r[0] + 2, qy0);                              \
        fen::St16(r, r[0] + 4, qx1);                              \
        fen::St16(r, r[0] + 6, qy0);                              \
        fen::St16(r, r[0] + 8, qx0);                              \
        fen::St16(r, r[0] + 10, qy1);                             \
        fen::St16(r, r[0] + 12, qx1);                             \
        fen::St16(r, r[0] + 14, qy1);                             \
        FEN_CALL_NTH(ObjRecVeneer1f2a0, nth);                     \
    } while (0)
// A 32 x 32 corner piece at (x, y) from source (sx, sy), when on screen.
#define SHADE_CORNER(nth, x, y, sx, sy)                                \
    do {                                                               \
        FEN_CYCLES(6);                                                 \
        const u32 cx = (x), cy = (y);                                  \
        if (CornerShown(cx, cy)) {                                     \
            Source(r, r[fen::SP], (sx), (sy), kCornerSrc, kCornerSrc); \
            SHADE_QUAD(nth, cx, cy, cx + kCorner, cy + kCorner);       \
        }                                                              \
    } while (0)

// r0 ModeState +0x40C4 (or 0), r1 a tile's room index, r2 the view record.
FEN_FUNC(ModeTileDisplayUpdate) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[0] + kShadeFlagsFromBase) & kShadeOff) FEN_RETURN_LR();
    r[0] += kRoomsFromBase;
    FEN_TAIL(DrawViewShade);
}

// r0 the room records, r1 the room index (0xFF none), r2 the view record.
FEN_FUNC(DrawViewShade) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved);
    r[fen::SP] -= kParamBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, kEnablePool);
    if (fen::Ld8(r, r[7] + 0) == 0) {
        r[fen::SP] += kParamBytes;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    FEN_CYCLES(5);
    bool window = fen::Ld8(r, r[6] + kViewFixedWindow) != 0;
    if (!window) {
        if (fen::Ld8(r, r[6] + kViewByte23) != 0 || fen::Ld8(r, r[6] + kViewByte24) != 0 ||
            fen::Ld8(r, r[6] + kViewByte30) != 0) {
            r[fen::SP] += kParamBytes;
            FEN_POP_RETURN(kSaved & ~kLr);
        }
        window = r[5] == kTrNoRoom;
    }
    r[0] = r[fen::SP];
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(14);
    r[0] = r[fen::SP];
    fen::St16(r, r[0] + kPrmHalf14, fen::Ld16(r, fen::Ld32(r, kPaletteHalfPool)));
    fen::St32(r, r[0] + kPrmWord20, 0x400);
    fen::St32(r, r[0] + kPrmWord24,
              fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kVramRecordPool)) + kVramRecordWord) + kVramOffset);
    fen::St16(r, r[0] + kPrmHalf2A, 0x30);
    fen::St8(r, r[0] + kPrmByte2F, fen::Ld8(r, r[7] + 4));
    fen::St8(r, r[0] + kPrmByte3C, 5);
    fen::St8(r, r[0] + kPrmByte3E, 0x22);
    Source(r, r[0], 0, 0, 4, 4);
    if (window) {
        SHADE_QUAD(9, 0, 0, kScreenW, 48);
        SHADE_QUAD(10, 0, 144, kScreenW, kScreenH);
        SHADE_QUAD(11, 0, 48, 80, 144);
        SHADE_QUAD(12, 176, 48, kScreenW, 144);
        Source(r, r[fen::SP], 0, 0, kWindowSrc, kWindowSrc);
        SHADE_QUAD(13, 80, 48, 176, 144);
        r[fen::SP] += kParamBytes;
        FEN_POP_RETURN(kSaved & ~kLr);
    }
    // l, t, r, b in r7 to r10, each as a signed halfword.
    FEN_CYCLES(12);
    r[0] = r[4] + r[5] * kRoomBytes;
    r[1] = fen::LdS16(r, r[6] + kViewOriginX);
    r[2] = fen::LdS16(r, r[6] + kViewOriginY);
    r[7] = fen::Sext16(fen::Ld16(r, r[0] + kRoomL) - r[1]);
    r[8] = fen::Sext16(fen::Ld16(r, r[0] + kRoomT) - r[2]);
    r[9] = fen::Sext16(fen::Ld16(r, r[0] + kRoomR) - r[1]);
    r[10] = fen::Sext16(fen::Ld16(r, r[0] + kRoomB) - r[2]);
    if (S(r[8]) > 0) SHADE_QUAD(1, 0, 0, kScreenW, r[8]);
    FEN_CYCLES(4);
    r[5] = S(r[10]) < 0 ? 0 : r[10];
    if (S(kScreenH - r[5]) > 0) SHADE_QUAD(2, 0, r[5], kScreenW, kScreenH);
    FEN_CYCLES(6);
    r[5] = S(r[8]) < 0 ? 0 : r[8];
    r[6] = r[10] - r[5];
    if (S(r[6]) > S(kScreenH)) r[6] = kScreenH;
    if (S(r[7]) > 0) SHADE_QUAD(3, 0, r[5], r[7], r[5] + r[6]);
    FEN_CYCLES(3);
    if (static_cast<s16>(kScreenW - r[9]) > 0) SHADE_QUAD(4, r[9], r[5], kScreenW, r[5] + r[6]);
    SHADE_CORNER(5, r[7], r[8], 0, 0);
    SHADE_CORNER(6, r[9] - kCorner, r[8], kCornerSrc, 0);
    SHADE_CORNER(7, r[7], r[10] - kCorner, 0, kCornerSrc);
    SHADE_CORNER(8, r[9] - kCorner, r[10] - kCorner, kCornerSrc, kCornerSrc);
    FEN_CYCLES(2);
    r[fen::SP] += kParamBytes;
    FEN_POP_RETURN(kSaved & ~kLr);
}

#undef SHADE_CORNER
#undef SHADE_QUAD
