// The game's 6-byte record, `GameRec`: the unit of the game state's three
// record arrays, of a roster member's and a grid entity's held item and of a
// kind-3 grid object's data; the state library, the dialogs, the roster and
// the menu and grid overlays read it.
#pragma once

#include "runtime/kit.h"

namespace gamestate {
// fields GameRec (kGameRec, 6 bytes)
inline constexpr fen::u32 kGameRecFlags = 0; // u8 (also u16): copied with the owner byte as one halfword
inline constexpr fen::u32 kGameRecOwner = 1; // u8: 0 none
inline constexpr fen::u32 kGameRecValue = 2; // u16
inline constexpr fen::u32 kGameRecId = 4;    // s16: 0 none
// end fields
inline constexpr fen::u32 kGameRecBytes = 6;
} // namespace gamestate
