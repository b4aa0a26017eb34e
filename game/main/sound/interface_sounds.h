// The interface sounds: entries of the game's sound-id table, played through
// SndPlayFromIdTable and the lists' MenuListSound.
#pragma once

#include "runtime/kit.h"

namespace sounds {
inline constexpr fen::u32 kSoundConfirm = 0, kSoundCancel = 1, kSoundRefused = 2, kSoundCursor = 3, kSoundPage = 4,
                          kSoundSelect = 5, kSoundMark = 6;
} // namespace sounds
