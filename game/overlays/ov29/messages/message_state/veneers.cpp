// The veneers between the message log and the mode's entry sequence: each
// branches to the routine its literal word holds, some after setting r0; and
// the 16-byte face descriptor a message box shows as its portrait.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRoutine10Pool = 0x0234BB1C, kRoutine20Pool = 0x0234BB28, kRoutine2CPool = 0x0234BB34,
              kRoutine38Pool = 0x0234BB40, kLineSinkPool = 0x0234BB4C, kRoutine50Pool = 0x0234BB58,
              kRoutine294Pool = 0x0234B2A0;
constexpr u32 kRoutine294Argument = 80;

// Face descriptor.
constexpr u32 kFaceId = 0, kFaceByte2 = 2, kFaceByte3 = 3, kFaceWord4 = 4, kFaceWord8 = 8, kFaceByte12 = 12,
              kFaceByte13 = 13, kFaceByte14 = 14;
constexpr u32 kFaceWord4Default = 2, kFaceWord8Default = 9, kFaceByte15Value = 1;
} // namespace

FEN_FUNC(Veneer34b294) {
    FEN_CYCLES(3);
    r[0] = kRoutine294Argument;
    FEN_JUMP(fen::Ld32(r, kRoutine294Pool));
}

// Fills a face descriptor: id r1, byte +2 = r2, the defaults, byte +15 = 1.
FEN_FUNC(InitRec16Default) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(Rec16Init);
    FEN_CYCLES(12);
    fen::St16(r, r[4] + kFaceId, r[5]);
    fen::St8(r, r[4] + kFaceByte2, r[6]);
    fen::St8(r, r[4] + kFaceByte3, 0);
    fen::St32(r, r[4] + kFaceWord4, kFaceWord4Default);
    fen::St32(r, r[4] + kFaceWord8, kFaceWord8Default);
    fen::St8(r, r[4] + kFaceByte12, 0);
    fen::St8(r, r[4] + kFaceByte13, 0);
    fen::St8(r, r[4] + kFaceByte14, 0);
    r[0] = r[4];
    r[1] = kFaceByte15Value;
    FEN_CALL(Rec16SetByte15);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Veneer34bb10) {
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_JUMP(fen::Ld32(r, kRoutine10Pool));
}
FEN_FUNC(Veneer34bb20) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kRoutine20Pool));
}
FEN_FUNC(Veneer34bb2c) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kRoutine2CPool));
}
FEN_FUNC(Veneer34bb38) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kRoutine38Pool));
}
FEN_FUNC(LogLineVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kLineSinkPool));
}
FEN_FUNC(Veneer34bb50) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kRoutine50Pool));
}
