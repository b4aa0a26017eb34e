// The ambient colour fade run for real in any fixture of overlay 29 whose
// frame waits and WaitEffectsDone run (or are doubled) and whose ModeState
// holds the ambient index: the colour records of the shown-value block (its
// records and force byte, the two words the fade reaches), the held byte it
// raises while it fades, the focus cue's tables (no sound, no display
// effect) and the second scrolling layer with its tables, every kind and
// sprite kind zeroed. A record n (kFadeColourRecords + 1024 n) equal to
// ModeState's colour map ends the fade after one frame.
#pragma once

#include "game/overlays/ov29/layout.h"

namespace ov29fade {
using fen::u32;

template <class Self>
class WithAmbientFade {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kFadeColourRecords = 0x02370000, kFadeColourRecordCount = 8;
    static constexpr u32 kFadeShownCell = 0x02372000, kFadeShownBlock = 0x02372010, kFadeHeld = 0x02372100;
    static constexpr u32 kFadeCueSounds = 0x02372200, kFadeCueTable = 0x02372240;
    static constexpr u32 kFadeLayerB = 0x02372400, kFadeKindsB = 0x02372700, kFadeDescB = 0x02372780,
                         kFadeDescRecord = 0x02372800, kFadeVelocities = 0x02372D00, kFadeSpriteKinds = 0x02372E00,
                         kFadeCharacterWord = 0x02372F00, kFadeCharacterRecord = 0x02372F10;
    static constexpr u32 kFadeCues = 16, kFadeLayerKinds = 16;

    void UseAmbientFade() {
        self().Fill(kFadeColourRecords, 1024 * kFadeColourRecordCount, 0);
        for (u32 pool : {0x022DE61Cu, 0x022DE634u}) self().Plant32(pool, kFadeShownCell);
        self().Plant32(kFadeShownCell, kFadeShownBlock);
        self().Fill(kFadeShownBlock, 116, 0);
        self().Plant32(kFadeShownBlock + 72, kFadeColourRecords);
        self().Plant32(0x0233503C, kFadeHeld);
        self().Put8(kFadeHeld, 0);
        self().Plant32(0x022E60D4, ov29::kModeStatePointerWord);
        self().Plant32(0x022E60D8, kFadeCueSounds);
        self().Plant32(0x022E60DC, kFadeCueTable);
        self().Plant32(0x022E60E0, kFadeCueTable);
        for (u32 i = 0; i < kFadeCues; i++) {
            self().Put16(kFadeCueSounds + 2 * i, 0x3F00);
            self().Plant32(kFadeCueTable + 4 * i, 0xFFFFFFFF);
        }
        self().Fill(kFadeLayerB, 628, 0);
        self().Plant32(0x02338AB8, kFadeLayerB);
        self().Plant32(0x02338AB4, kFadeKindsB);
        self().Plant32(0x02338ABC, kFadeDescB);
        self().Plant32(0x02338AC0, kFadeDescRecord);
        self().Fill(kFadeKindsB, 8 * kFadeLayerKinds, 0);
        self().Fill(kFadeDescB, 8 * kFadeLayerKinds, 0);
        self().Fill(kFadeDescRecord, 1256, 0);
        self().Plant32(0x02338D54, kFadeVelocities);
        self().Fill(kFadeVelocities, 8, 0);
        self().Plant32(0x02338F08, kFadeSpriteKinds);
        self().Fill(kFadeSpriteKinds, 20, 0);
        self().Plant32(0x02338F0C, kFadeCharacterWord);
        self().Plant32(kFadeCharacterWord, kFadeCharacterRecord);
        self().Fill(kFadeCharacterRecord, 228, 0);
    }
};

} // namespace ov29fade
