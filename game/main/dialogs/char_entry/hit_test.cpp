// The character-entry dialog's touch hit test: a point of the lower screen to a
// key of the keyboard grid, a text position (with its highlight) or nothing.
#include "game/main/dialogs/layout.h"

using namespace dialogs;
using namespace dialogs::keyboard;

namespace {
constexpr u32 kGlobals = 0x02039068, kTileX = 0x0203906C, kTileY = 0x02039070, kTileW = 0x02039074,
              kNoTouch = 0x02039078, kTileH = 0x0203907C, kTextX = 0x02039080, kHighlightRecord = 0x02039084,
              kTextY = 0x02039088, kCellYLong = 0x0203908C, kCellXLong = 0x02039090, kCellYSix = 0x02039094,
              kCellXSix = 0x02039098;
constexpr u32 kTemplateBytes = 16, kPositionBase = 100, kHighlightHeight = 11, kHighlightDuration = 64;
// The keyboard: 14 columns of 15 pixels, 6 rows of 13, numbered column by column.
constexpr u32 kColumnWidth = 15, kRowHeight = 13, kRowsPerColumn = 6;

u32 Clamp(u32 v, s32 lo, s32 hi) {
    if (S(v) < lo) return static_cast<u32>(lo);
    if (S(v) > hi) return static_cast<u32>(hi);
    return v;
}
} // namespace

// Key index 0..83, 100 + a text position, or -1 (also the no-touch value less
// 0x10000 for points outside both areas).
FEN_FUNC(DlgA488HitTest) {
    FEN_CYCLES(16);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0] & 0xFFFF; // x
    r[5] = r[1] & 0xFFFF; // y
    r[6] = fen::Ld32(r, fen::Ld32(r, kGlobals) + kOpenWork);
    r[11] = fen::Ld32(r, r[6] + kMode);
    r[0] = fen::Ld8(r, r[6] + kRestricted) != 0 || r[11] == 7 ? 2 : 1; // the text-field template entry
    r[1] = r[0] * kTemplateBytes;
    r[7] = 8 * fen::Ld8(r, fen::Ld32(r, kTileX) + r[1]);                                               // x0
    r[8] = 8 * fen::Ld8(r, fen::Ld32(r, kTileY) + r[1]);                                               // y0
    r[9] = 8 * (fen::Ld8(r, fen::Ld32(r, kTileX) + r[1]) + fen::Ld8(r, fen::Ld32(r, kTileW) + r[1]));  // x1
    r[10] = 8 * (fen::Ld8(r, fen::Ld32(r, kTileY) + r[1]) + fen::Ld8(r, fen::Ld32(r, kTileH) + r[1])); // y1
    r[3] = r[0];
    r[2] = fen::Ld32(r, kNoTouch);
    if (r[4] == r[2] || r[5] == r[2]) {
        r[0] = kNone;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR11);
    }
    if (S(r[5]) >= S(r[10] + 8)) {
        // The keyboard area.
        FEN_CYCLES(12);
        if (S(r[5]) < 96 || S(r[5]) > 184) {
            r[0] = kNone;
        } else if (S(r[4]) < 8 || S(r[5]) < 8 || S(r[4]) > 248 || S(r[5]) > 248) {
            r[0] = r[2] - 0x10000;
        } else {
            r[4] = Clamp(r[4], 36, 244);
            r[5] = Clamp(r[5], 100, 176);
            r[0] = fen::DivS32(r[4] - 35, kColumnWidth) * kRowsPerColumn + fen::DivS32(r[5] - 99, kRowHeight);
            r[1] =
                fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kGlobals) + kLayoutTable) + 4 * fen::Ld8(r, r[6] + kLayout));
            if (fen::Ld16(r, r[1] + kKeyBytes * r[0] + kKeyCode) == kCodeBlank || fen::Ld8(r, r[6] + kCooldown) != 0)
                r[0] = kNone;
        }
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR11);
    }
    // The text field: r9 becomes the position.
    if (r[3] == 1) {
        // One line of packed characters.
        FEN_CALL_NTH(DlgA488TextLength, 1);
        FEN_CYCLES(10);
        if (r[0] == fen::Ld8(r, r[6] + kMaxLength)) r[0] -= 1;
        r[1] = fen::Ld8(r, fen::Ld32(r, kTextX) + r[11]) + r[7]; // o
        if (S(r[5]) < S(r[8] + 22) || S(r[5]) > S(r[8] + 54) || S(r[4]) < S(r[1] - 4) || S(r[4]) > S(r[1] + 104)) {
            r[0] = kNone;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4ToR11);
        }
        for (r[9] = 0; S(r[9]) <= S(r[0]); r[9]++) {
            FEN_CYCLES(7);
            r[2] = fen::LdS16(r, r[6] + kOffsets + 2 * r[9]) + fen::LdS16(r, r[6] + kWidths + 2 * r[9]);
            if (S(r[4] - r[1]) < S(r[2])) break;
        }
        if (S(r[9]) > S(r[0])) r[9] = r[0];
    } else {
        FEN_CYCLES(8);
        if (S(r[5]) < S(r[8] + 8) || S(r[4]) < S(r[7] - 4) || S(r[4]) > S(r[9] + 4)) {
            r[0] = r[2] - 0x10000;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4ToR11);
        }
        if (r[11] == 6) {
            // Two rows of 17 cells in groups of five, seven and five.
            r[1] = Clamp(r[4] - r[7] - 6, 1, 228);
            if (S(r[1]) > 170)
                r[1] -= 8;
            else if (S(r[1]) > 75)
                r[1] -= 4;
            r[9] = fen::DivS32(r[1], 13);
            if (S(r[5]) > S(r[8] + 36)) r[9] += 17;
        } else {
            // Three rows of 18 cells.
            r[1] = Clamp(r[4] - r[7] - 3, 1, 233);
            r[9] = fen::DivS32(r[1], 13);
            if (S(r[5]) > S(r[8] + 30)) r[9] += 18;
            if (S(r[5]) > S(r[8] + 45)) r[9] += 18;
        }
    }
    FEN_CALL_NTH(DlgA488TextLength, 2);
    FEN_CYCLES(3);
    if (S(r[9]) > S(r[0])) {
        r[0] = kNone;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4ToR11);
    }
    fen::St8(r, r[6] + kTouchedPos, r[9]);
    r[0] = fen::LdS8(r, r[6] + kTextWindow);
    FEN_CALL(WindowSlotAddress);
    r[10] = r[0];
    FEN_CALL(DlgA488MeasureText);
    // The highlight over the hit cell.
    FEN_CYCLES(16);
    r[0] = 8 * fen::Ld8(r, r[10] + kSlotX) + fen::Ld8(r, fen::Ld32(r, kTextX) + r[11]);
    r[1] = 8 * fen::Ld8(r, r[10] + kSlotY) + fen::Ld8(r, fen::Ld32(r, kTextY) + r[11]);
    r[2] = 12;
    switch (r[11]) {
    case 4:
    case 9: r[0] += fen::LdS16(r, r[6] + kOffsets); break;
    case 5:
    case 7:
    case 8:
        r[0] += fen::Ld16(r, fen::Ld32(r, kCellXLong) + 4 * r[9]) - 8;
        r[1] += fen::Ld16(r, fen::Ld32(r, kCellYLong) + 4 * r[9]) - 22;
        break;
    case 6:
        r[0] += fen::Ld16(r, fen::Ld32(r, kCellXSix) + 4 * r[9]) - 8;
        r[1] += fen::Ld16(r, fen::Ld32(r, kCellYSix) + 4 * r[9]) - 22;
        break;
    default:
        r[0] += fen::LdS16(r, r[6] + kOffsets + 2 * r[9]);
        r[2] = fen::LdS16(r, r[6] + kWidths + 2 * r[9]);
        break;
    }
    r[3] = kHighlightHeight;
    fen::OutArg(r, 0, fen::Ld32(r, kHighlightRecord));
    fen::OutArg(r, 1, kHighlightDuration);
    FEN_CALL(FadeBoxAdd);
    r[0] = r[9] + kPositionBase;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}
