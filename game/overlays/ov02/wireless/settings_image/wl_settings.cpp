// The connection settings image: a slot committed with the in-use mask of
// slots 0 to 2 kept in step, its checksum and the persistent write, and a key
// typed as text turned into the working record's key field and type.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The settings image's pointer, as the settings services' words name it (Ov2WlSettingsFill's and
// Ov2WlKeyTextSet's own words no description gives).
constexpr u32 kImagePool = 0x02347E14;
// Ov2WlSlotRecord and the image: the key, the key type, the status, the in-use mask, the checksum;
// the working record and the CRC table.
constexpr u32 kSlotKey = 128, kSlotKeyType = 230, kSlotStatus = 231, kSlotInUse = 239, kSlotCrc = 254,
              kImageWork = 0x400, kImageCrcTable = 0x4F8;
constexpr u32 kKeyBytes = 16, kKeyTextMax = 32, kKeyIsText = 4;
FEN_INLINE u32 Image(u32* r) { return fen::Ld32(r, fen::Ld32(r, kImagePool)); }
} // namespace

// Commits slot i: the in-use mask in slots 0 and 1 follows the slot's status,
// every touched slot gets its checksum and goes to the persistent storage.
FEN_FUNC(Ov2WlSettingsFill) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 24; // the dirty words at +0, the work block's word at +16
    r[4] = r[0];
    r[6] = fen::Ld8(r, Image(r) + r[4] * kSlotBytes + kSlotStatus);
    r[0] = r[fen::SP];
    r[1] = 0;
    r[2] = 16;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + fen::Lsl(r[4], 2), 1);
    if (static_cast<fen::s32>(r[4]) <= 2) {
        FEN_CYCLES(6);
        r[5] = Image(r);
        r[0] = fen::Ld8(r, r[5] + kSlotInUse);
        r[1] = fen::Lsl(1, r[4]);
        const bool inUse = (r[0] & r[1]) != 0;
        if (r[6] == kSlotEmpty && inUse) {
            FEN_CYCLES(8);
            fen::St8(r, r[5] + kSlotInUse, r[0] & ~r[1]);
            fen::St8(r, r[5] + kSlotBytes + kSlotInUse, fen::Ld8(r, r[5] + kSlotBytes + kSlotInUse) & ~r[1]);
            fen::St32(r, r[fen::SP] + 0, 1);
            fen::St32(r, r[fen::SP] + 4, 1);
        } else if (r[6] != kSlotEmpty && !inUse) {
            FEN_CYCLES(8);
            fen::St8(r, r[5] + kSlotInUse, r[0] | r[1]);
            fen::St8(r, r[5] + kSlotBytes + kSlotInUse, fen::Ld8(r, r[5] + kSlotBytes + kSlotInUse) | r[1]);
            fen::St32(r, r[fen::SP] + 0, 1);
            fen::St32(r, r[fen::SP] + 4, 1);
        }
    }
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(5);
        if (fen::Ld32(r, r[fen::SP] + fen::Lsl(r[4], 2)) == 0) continue;
        r[5] = Image(r) + r[4] * kSlotBytes;
        r[0] = Image(r) + kImageCrcTable;
        r[1] = r[5];
        r[2] = kSlotCrc;
        FEN_CALL(Crc16Calc);
        fen::St16(r, r[5] + kSlotCrc, r[0]);
    }
    FEN_CYCLES(3);
    r[0] = 256;
    r[1] = 32;
    FEN_CALL(Ov2AllocZero);
    FEN_CYCLES(4);
    fen::St32(r, r[fen::SP] + 16, r[0]);
    r[2] = r[0];
    r[0] = Image(r);
    r[1] = r[fen::SP];
    FEN_CALL_OVERLAY(SvcAuxSettingsWriteMarked);
    r[0] = r[fen::SP] + 16;
    FEN_CALL(Ov2FreeAndClear);
    r[0] = 0;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A key typed as text: 0, 10, 26 or 32 characters are hexadecimal digits
// turned into bytes, any other length is kept as text; the key type follows
// the length (5 or 10: 1, 13 or 26: 2, none: 0, else 3).
FEN_FUNC(Ov2WlKeyTextSet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[0] = Image(r) + kImageWork + kSlotKey;
    r[1] = 0;
    r[2] = kKeyBytes;
    FEN_CALL(SysByteFill);
    r[0] = r[4];
    r[1] = kKeyTextMax;
    FEN_CALL(Ov2StrLengthMax);
    FEN_CYCLES(4);
    r[5] = r[0];
    r[7] = Image(r) + kImageWork;
    if (r[5] == 0 || r[5] == 10 || r[5] == 26 || r[5] == 32) {
        fen::St8(r, r[7] + kSlotKeyType, fen::Ld8(r, r[7] + kSlotKeyType) & 3);
        for (r[6] = 0; r[6] < r[5]; r[6] += 2) {
            FEN_CYCLES(6);
            r[0] = fen::Ld8(r, r[4] + r[6]);
            FEN_CALL_NTH(Ov2HexDigitValue, 1);
            r[8] = r[0];
            r[0] = fen::Ld8(r, r[4] + r[6] + 1);
            FEN_CALL_NTH(Ov2HexDigitValue, 2);
            fen::St8(r, Image(r) + kImageWork + kSlotKey + fen::Lsr(r[6], 1), fen::Lsl(r[8], 4) + r[0]);
        }
    } else {
        fen::St8(r, r[7] + kSlotKeyType, (fen::Ld8(r, r[7] + kSlotKeyType) & 3) | kKeyIsText);
        r[0] = r[4];
        r[1] = r[7] + kSlotKey;
        r[2] = kKeyBytes;
        FEN_CALL(SysByteCopy);
    }
    FEN_CYCLES(6);
    r[1] = r[5] == 0 ? 0 : r[5] == 5 || r[5] == 10 ? 1 : r[5] == 13 || r[5] == 26 ? 2 : 3;
    r[7] = Image(r) + kImageWork;
    fen::St8(r, r[7] + kSlotKeyType, (fen::Ld8(r, r[7] + kSlotKeyType) & ~3u) | r[1]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A hexadecimal digit's value (characters that are not digits are not refused).
FEN_FUNC(Ov2HexDigitValue) {
    FEN_CYCLES(5);
    if (r[0] < 58) {
        r[0] -= 48;
    } else if (r[0] < 71) {
        r[0] -= 55;
    } else {
        r[0] -= 87;
    }
    FEN_RETURN_LR();
}
