// Constant tables of the sound unit: ADPCM steps, PSG duty patterns and the
// interpolation weights. The computed ones are built at start-up.
#pragma once

#include "core/types.h"

namespace Tessarin {

extern const s8 kAdpcmIndexTable[8];
extern const u16 kAdpcmStepTable[89];
// The SNES S-DSP's Gaussian interpolation table.
extern const s16 kGaussianTable[512];

struct SoundTables {
    s16 psgDuty[8][8];
    s16 cosine[256];
    s16 cubic[256][4];
    SoundTables();
};

extern const SoundTables kSoundTables;

} // namespace Tessarin
