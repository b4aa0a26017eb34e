// Far-call veneers by which game code, above all the overlays, reaches sound
// routines: each jumps to the routine named in the word behind it, the
// caller's registers and return address untouched (one fixes a volume of 256,
// one looks the sound id up in a table first).
#include "game/main/sound/client_layout.h"

namespace {
using namespace sndclient;
constexpr u32 kIdTablePool = 0x02017CE4, kIdTableTargetPool = 0x02017CE8;
constexpr u32 kVolume256TargetPool = 0x02017C8C;
} // namespace

// A veneer's target is the word right behind its two instructions.
#define SND_VENEER(address)              \
    FEN_CYCLES(5);                       \
    r[12] = fen::Ld32(r, (address) + 8); \
    FEN_JUMP(r[12])

// Far calls to sound routines (targets named in the game image).
FEN_FUNC(SndVeneer17b00) { SND_VENEER(0x02017B00); }
FEN_FUNC(SndVeneer17b0c) { SND_VENEER(0x02017B0C); }
FEN_FUNC(SndVeneer17b58) { SND_VENEER(0x02017B58); }
FEN_FUNC(SndVeneer17b64) { SND_VENEER(0x02017B64); }
FEN_FUNC(SndVeneer17b70) { SND_VENEER(0x02017B70); }
FEN_FUNC(SndVeneer17b7c) { SND_VENEER(0x02017B7C); }
FEN_FUNC(SndVeneer17b88) { SND_VENEER(0x02017B88); }
FEN_FUNC(SndVeneer17bd4) { SND_VENEER(0x02017BD4); }
FEN_FUNC(SndVeneer17be0) { SND_VENEER(0x02017BE0); }
FEN_FUNC(SndVeneer17bec) { SND_VENEER(0x02017BEC); }
FEN_FUNC(SndVeneer17bf8) { SND_VENEER(0x02017BF8); }
FEN_FUNC(SndVeneer17c04) { SND_VENEER(0x02017C04); }
FEN_FUNC(SndVeneer17c50) { SND_VENEER(0x02017C50); }
FEN_FUNC(SndVeneer17c5c) { SND_VENEER(0x02017C5C); }
FEN_FUNC(SndVeneer17c68) { SND_VENEER(0x02017C68); }
FEN_FUNC(SndVeneer17c74) { SND_VENEER(0x02017C74); }

// Far call with a volume of 256 in r1 (the caller passes the sound id only).
FEN_FUNC(SndVeneer17c80) {
    FEN_CYCLES(6);
    r[12] = fen::Ld32(r, kVolume256TargetPool);
    r[1] = request::kFull;
    FEN_JUMP(r[12]);
}

FEN_FUNC(SndVeneer17c90) { SND_VENEER(0x02017C90); }
FEN_FUNC(SndVeneer17c9c) { SND_VENEER(0x02017C9C); }
FEN_FUNC(SndVeneer17ca8) { SND_VENEER(0x02017CA8); }
FEN_FUNC(SndVeneer17cb4) { SND_VENEER(0x02017CB4); }
FEN_FUNC(SndVeneer17cc0) { SND_VENEER(0x02017CC0); }

// Far call with the sound id of table entry r0 and a volume of 256.
FEN_FUNC(SndPlayFromIdTable) {
    FEN_CYCLES(8);
    r[0] = fen::Ld16(r, fen::Ld32(r, kIdTablePool) + fen::Lsl(r[0], 1));
    r[1] = request::kFull;
    r[12] = fen::Ld32(r, kIdTableTargetPool);
    FEN_JUMP(r[12]);
}

FEN_FUNC(SndVeneer17fb0) { SND_VENEER(0x02017FB0); }
FEN_FUNC(SndVeneer1849c) { SND_VENEER(0x0201849C); }
FEN_FUNC(SndVeneer184a8) { SND_VENEER(0x020184A8); }
FEN_FUNC(SndVeneer184b4) { SND_VENEER(0x020184B4); }
FEN_FUNC(SndVeneer184c0) { SND_VENEER(0x020184C0); }
#undef SND_VENEER
