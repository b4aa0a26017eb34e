// Palette conversion from 8-bit RGB sources to 15-bit colours with an overall
// brightness and an optional per-channel lookup table; kept in ITCM because a
// fade rewrites whole palettes every frame.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {

using fen::u32;

// Conversion record fields.
constexpr u32 kRecCount = 4, kRecBrightness = 10, kRecTable = 16, kRecSource = 24, kRecDest = 28;
// The display block's group flags: one per 16 entries, then one per extended slot.
constexpr u32 kGroupFlags = 81, kExtSlotFlags = 97 - 81;
constexpr u32 kFixedColour = 76;

inline u32 Raw555(u32 red, u32 green, u32 blue) { return (red >> 3) | ((green & 0xF8) << 2) | ((blue & 0xF8) << 7); }
// The product keeps bits 8-15: a brightness above 256 wraps as on the console.
inline u32 Scale(u32 c, u32 b) { return (c * b) >> 8 & 0xFF; }

// Source entry i converted; `table` 0 skips the lookup, `scaled` false keeps the bytes.
inline u32 Convert(u32* r, u32 source, u32 i, u32 table, u32 b, bool scaled) {
    const u32 at = source + 4 * i;
    u32 red = fen::Ld8(r, at), green = fen::Ld8(r, at + 1), blue = fen::Ld8(r, at + 2);
    if (table) {
        red = fen::Ld8(r, table + 4 * red);
        green = fen::Ld8(r, table + 4 * green + 1);
        blue = fen::Ld8(r, table + 4 * blue + 2);
    }
    if (scaled) red = Scale(red, b), green = Scale(green, b), blue = Scale(blue, b);
    return Raw555(red, green, blue);
}

} // namespace

// Standard palette: brightness on the first 224 entries, the 16 fixed entries
// raw, entry 0 forced to the display's backdrop colour.
FEN_FUNC(ItcmPaletteConvert) {
    FEN_CYCLES(12);
    fen::Push(r, 0x4FF0);
    r[4] = r[0];
    r[5] = fen::Ld16(r, r[4] + kRecBrightness);
    r[6] = fen::Ld32(r, r[4] + kRecTable);
    r[7] = fen::Ld32(r, r[4] + kRecSource);
    r[8] = fen::Ld32(r, r[4] + kRecDest);
    for (r[9] = 0; r[9] < 224; r[9]++) {
        FEN_CYCLES(14);
        fen::St16(r, r[8] + 2 * r[9], Convert(r, r[7], r[9], r[6], r[5], true));
    }
    for (; r[9] < 240; r[9]++) {
        FEN_CYCLES(10);
        fen::St16(r, r[8] + 2 * r[9], Convert(r, r[7], r[9], 0, r[5], false));
    }
    if (r[6] != 0) {
        // Only a tinted palette converts the top entries; the count is signed.
        for (; static_cast<fen::s32>(r[9]) < static_cast<fen::s32>(fen::Ld32(r, r[4] + kRecCount)); r[9]++) {
            FEN_CYCLES(16);
            fen::St16(r, r[8] + 2 * r[9], Convert(r, r[7], r[9], r[6], r[5], true));
        }
    }
    FEN_CYCLES(6);
    r[0] = r[8];
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x01FF9E10)) + kFixedColour;
    FEN_CALL(ColorRgb8To15);
    FEN_POP_RETURN(0x0FF0);
}

// Standard palette with per-group exemption: flagged 16-colour groups keep
// their colours; every entry marks its group for upload.
FEN_FUNC(ItcmPaletteConvertFlagged) {
    FEN_CYCLES(12);
    fen::Push(r, 0x4FF0);
    r[10] = fen::Ld32(r, fen::Ld32(r, 0x01FF9F7C)) + kGroupFlags;
    r[5] = fen::Ld16(r, r[0] + kRecBrightness);
    r[6] = fen::Ld32(r, r[0] + kRecTable);
    r[7] = fen::Ld32(r, r[0] + kRecSource);
    r[8] = fen::Ld32(r, r[0] + kRecDest);
    r[4] = fen::Ld32(r, r[0] + kRecCount);
    for (r[9] = 0; static_cast<fen::s32>(r[9]) < static_cast<fen::s32>(r[4]); r[9]++) {
        FEN_CYCLES(18);
        const bool exempt = fen::Ld8(r, r[10] + fen::Asr(r[9], 4)) != 0;
        fen::St16(r, r[8] + 2 * r[9],
                  exempt ? Convert(r, r[7], r[9], 0, r[5], false) : Convert(r, r[7], r[9], r[6], r[5], true));
        r[0] = r[9] & 0xFF;
        r[1] = 0;
        FEN_CALL(GfxPalMarkStdRow);
    }
    FEN_POP_RETURN(0x0FF0);
}

// Extended palettes (16 slots of 256): with a lookup table only the entries the
// game's tinted graphics use are rewritten, 32-191 stay as they are.
FEN_FUNC(ItcmPaletteConvertExt) {
    FEN_CYCLES(12);
    fen::Push(r, 0x4FF0);
    r[10] = fen::Ld32(r, fen::Ld32(r, 0x01FFA38C)) + kGroupFlags + kExtSlotFlags;
    r[5] = fen::Ld16(r, r[0] + kRecBrightness);
    r[6] = fen::Ld32(r, r[0] + kRecTable);
    r[7] = fen::Ld32(r, r[0] + kRecSource);
    r[8] = fen::Ld32(r, r[0] + kRecDest);
    if (r[6] == 0) {
        for (r[4] = 0; r[4] < 16; r[4]++) {
            for (r[9] = 0; r[9] < 240; r[9]++) {
                FEN_CYCLES(18);
                const u32 i = (r[4] << 8) + r[9];
                const bool exempt = fen::Ld8(r, r[10] + r[4]) != 0;
                fen::St16(r, r[8] + 2 * i, Convert(r, r[7], i, 0, r[5], !exempt));
                r[0] = r[4], r[1] = r[9], r[2] = 0;
                FEN_CALL_NTH(GfxPalMarkExtRow, 1);
            }
        }
        FEN_POP_RETURN(0x0FF0);
    }
    for (r[4] = 0; r[4] < 16; r[4]++) {
        for (r[9] = 0; r[9] < 16; r[9]++) {
            FEN_CYCLES(18);
            const u32 i = (r[4] << 8) + r[9];
            const bool exempt = fen::Ld8(r, r[10] + r[4]) != 0;
            fen::St16(r, r[8] + 2 * i,
                      exempt ? Convert(r, r[7], i, 0, r[5], false) : Convert(r, r[7], i, r[6], r[5], true));
            r[0] = r[4], r[1] = r[9], r[2] = 0;
            FEN_CALL_NTH(GfxPalMarkExtRow, 2);
        }
        for (r[9] = 16; r[9] < 240; r[9] = r[9] == 31 ? 192 : r[9] + 1) {
            FEN_CYCLES(16);
            const u32 i = (r[4] << 8) + r[9];
            fen::St16(r, r[8] + 2 * i, Convert(r, r[7], i, r[6], r[5], true));
            r[0] = r[4], r[1] = r[9], r[2] = 0;
            FEN_CALL_NTH(GfxPalMarkExtRow, 3);
        }
        FEN_CYCLES(4);
        r[0] = r[4], r[1] = 240, r[2] = 0;
        FEN_CALL_NTH(GfxPalMarkExtRow, 4);
        for (r[9] = 240; r[9] < 256; r[9]++) {
            FEN_CYCLES(12);
            const u32 i = (r[4] << 8) + r[9];
            fen::St16(r, r[8] + 2 * i, Convert(r, r[7], i, 0, r[5], true));
        }
    }
    for (r[9] = 176; r[9] < 192; r[9]++) {
        FEN_CYCLES(16);
        fen::St16(r, r[8] + 2 * r[9], Convert(r, r[7], r[9], r[6], r[5], true));
        r[0] = 0, r[1] = r[9], r[2] = 0;
        FEN_CALL_NTH(GfxPalMarkExtRow, 5);
    }
    FEN_POP_RETURN(0x0FF0);
}
