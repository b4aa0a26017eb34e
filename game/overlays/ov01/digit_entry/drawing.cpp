// The digit-entry dialog's drawing: the twelve-digit display, the two
// four-digit displays and the keypad, each item's label drawn at its
// rectangle and the cursor marker placed on the current one.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
// One display's literal words: object variable, label table, rectangle table, separator text id.
struct DisplayWords {
    u32 entry, labels, rects, separator;
};
constexpr DisplayWords kDraw12{0x0233665C, 0x02336654, 0x02336658, 0x02336660};
constexpr DisplayWords kDraw4{0x0233672C, 0x02336724, 0x02336728, 0};
constexpr DisplayWords kDraw4Prefix{0x02336888, 0x02336880, 0x02336884, 0x0233688C};
constexpr DisplayWords kKeypad{0x02336940, 0x02336938, 0x0233693C, 0};
constexpr u32 kMarkerDigit = 5, kMarkerKey = 3;
constexpr u32 kFrame = 16; // the label buffer (4 bytes are used by the four-digit displays)

// Rectangle k's x and y (s16) as words.
u32 RectX(u32* r, u32 entry, u32 k) {
    return fen::Sext16(fen::Ld16(r, entry + kDeRects + kDeRectBytes * k + kRectX));
}
u32 RectY(u32* r, u32 entry, u32 k) {
    return fen::Sext16(fen::Ld16(r, entry + kDeRects + kDeRectBytes * k + kRectY));
}

// Copies text `id` into the frame's buffer and draws it at (x, y) (r4 = window).
fen::Flow DrawLabel(fen::Frame& f, u32* r, u32 id, u32 x, u32 y, u32 nthTextCopyByIdVeneer, u32 nthTextDrawString) {
    FEN_CYCLES(4);
    r[6] = x;
    r[7] = y;
    r[0] = r[fen::SP];
    r[1] = id;
    FEN_CALL_NTH(TextCopyByIdVeneer, nthTextCopyByIdVeneer);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[7];
    r[3] = r[fen::SP];
    FEN_CALL_NTH(TextDrawString, nthTextDrawString);
    return fen::Flow::Next;
}

// Places marker `kind` at (x + dx, y + dy) of rectangle k.
fen::Flow PlaceMarker(fen::Frame& f, u32* r, u32 kind, u32 k, u32 dx, u32 dy, u32 nth) {
    FEN_CYCLES(5);
    r[1] = kind;
    r[2] = RectX(r, r[5], k) + dx;
    r[3] = RectY(r, r[5], k) + dy;
    r[0] = r[4];
    FEN_CALL_NTH(WinKindISetMark, nth);
    return fen::Flow::Next;
}

enum class Kind { Digits12, Digits4, Digits4Prefix, Keypad };

// The shape all four share; r0 = the window.
template <Kind kKind>
fen::Flow Draw(fen::Frame& f, u32* r, const DisplayWords& words, u32 nthTextCopyByIdVeneer, u32 nthTextDrawString,
               u32 nthWinKindISetMark) {
    constexpr u32 items = (kKind == Kind::Digits12 || kKind == Kind::Keypad) ? 12 : 4;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, words.entry));
    r[8] = 0;
    FEN_CALL(WindowClearContent);
    for (; r[8] < items; r[8]++) {
        FEN_CYCLES(8);
        const u32 index = kKind == Kind::Keypad ? r[8] : fen::Ld8(r, r[5] + kDeDigits + r[8]);
        const u32 id = fen::Ld16(r, fen::Ld32(r, words.labels) + 2 * index);
        const u32 k = fen::Ld32(r, fen::Ld32(r, words.rects) + 4 * r[8]);
        FEN_DO(DrawLabel(f, r, id, RectX(r, r[5], k), RectY(r, r[5], k), nthTextCopyByIdVeneer, nthTextDrawString));
    }
    FEN_CYCLES(4);
    if constexpr (kKind == Kind::Digits12) {
        // The separator stands in the empty cells after the fourth and the eighth digit.
        const u32 sep = fen::Ld32(r, words.separator);
        FEN_DO(DrawLabel(f, r, sep, RectX(r, r[5], 3) + 12, RectY(r, r[5], 3), nthTextCopyByIdVeneer + 1,
                         nthTextDrawString + 1));
        FEN_DO(DrawLabel(f, r, sep, RectX(r, r[5], 7) + 12, RectY(r, r[5], 7), nthTextCopyByIdVeneer + 2,
                         nthTextDrawString + 2));
    }
    if constexpr (kKind == Kind::Keypad) {
        const u32 key = fen::Sext8(fen::Ld8(r, r[5] + kDeKeyCursor));
        FEN_DO(PlaceMarker(f, r, kMarkerKey, fen::Ld32(r, fen::Ld32(r, words.rects) + 4 * key), ~7u, 0,
                           nthWinKindISetMark));
    } else {
        s32 p = static_cast<s8>(fen::Ld8(r, r[5] + kDePosCursor));
        if (p < 0) p = 0;
        const u32 k = fen::Ld32(r, fen::Ld32(r, words.rects) + 4 * static_cast<u32>(p));
        FEN_DO(PlaceMarker(f, r, kMarkerDigit, k, 2, 18, nthWinKindISetMark + 1));
    }
    if constexpr (kKind == Kind::Digits4Prefix) {
        FEN_DO(DrawLabel(f, r, fen::Ld32(r, words.separator), RectX(r, r[5], 0) - 12, RectY(r, r[5], 0),
                         nthTextCopyByIdVeneer + 3, nthTextDrawString + 3));
        for (u32 j = 0; j < 3; j++) {
            FEN_CYCLES(6);
            const u32 id = fen::Ld16(r, fen::Ld32(r, words.labels) + 2 * fen::Ld8(r, r[5] + kDePrefix + j));
            FEN_DO(DrawLabel(f, r, id, RectX(r, r[5], 0) - 48 + 12 * j, RectY(r, r[5], 0), nthTextCopyByIdVeneer + 4,
                             nthTextDrawString + 4));
        }
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    FEN_CYCLES(2);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
} // namespace

FEN_FUNC(Ov1DigitDraw12) { return Draw<Kind::Digits12>(f, r, kDraw12, 1, 1, 1); }

FEN_FUNC(Ov1DigitDraw4) { return Draw<Kind::Digits4>(f, r, kDraw4, 1, 1, 1); }

// The four digits with the separator and three prefix labels on their left.
FEN_FUNC(Ov1DigitDraw4Prefix) { return Draw<Kind::Digits4Prefix>(f, r, kDraw4Prefix, 1, 1, 1); }

FEN_FUNC(Ov1DigitKeypadDraw) { return Draw<Kind::Keypad>(f, r, kKeypad, 1, 1, 1); }
