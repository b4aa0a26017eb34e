// Identification texts of the HTTP client: the station-id text, the base64
// form of the console's hardware address in lowercase hexadecimal.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

namespace {
constexpr u32 kStationHw = 0, kStationHex = 8, kStationFrame = 24, kHwBytes = 6;
} // namespace

// Writes a value as `digits` lowercase hexadecimal digits, no terminator;
// -1 for more than eight.
FEN_FUNC(HttpHexFormat) {
    FEN_CYCLES(4);
    if (static_cast<s32>(r[2]) > 8) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    r[3] = 0;
    while (static_cast<s32>(r[3]) < static_cast<s32>(r[2])) {
        FEN_CYCLES(8);
        r[12] = fen::Lsr(r[1], (r[2] - r[3] - 1) * 4) & 15;
        fen::St8(r, r[0] + r[3], r[12] < 10 ? r[12] + '0' : r[12] + 87);
        r[3] += 1;
    }
    r[0] = r[3];
    FEN_RETURN_LR();
}

// The station-id text: twelve hexadecimal digits of the hardware address,
// base64-coded into 16 characters and a NUL.
FEN_FUNC(HttpLibSetStationId) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kStationFrame;
    r[4] = r[0];
    r[0] = r[fen::SP] + kStationHw;
    FEN_CALL(SysFixedBytes6Copy);
    for (r[5] = 0; r[5] < kHwBytes; r[5] += 1) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + kStationHex + 2 * r[5];
        r[1] = fen::Ld8(r, r[fen::SP] + kStationHw + r[5]);
        r[2] = 2;
        FEN_CALL(HttpHexFormat);
    }
    r[0] = r[4];
    r[1] = r[fen::SP] + kStationHex;
    r[2] = 12;
    FEN_CALL(HttpBase64Encode);
    r[fen::SP] += kStationFrame;
    FEN_POP_RETURN(kR4 | kR5);
}
