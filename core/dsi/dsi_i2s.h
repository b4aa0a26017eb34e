// The DSi's audio interface unit on the ARM7: the sound extension control
// (output rate 32,728 or 47,605 Hz, and the mix of the sound unit's output
// with the DSP's) and the microphone control with its 16-word data FIFO.
// The sound unit hands it every output sample.
#pragma once

#include "core/dsi/ring_fifo.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class DSi;

class DSi_I2S {
public:
    explicit DSi_I2S(DSi& console);

    void Reset();
    void DoSavestate(Savestate* state);

    u16 ReadMicControl() const;
    void WriteMicControl(u16 value, u16 mask);
    u32 ReadMicData();
    u16 ReadSoundExtControl() const { return SoundExtControl; }
    void WriteSoundExtControl(u16 value, u16 mask);

    // One output sample of the sound unit, replaced by the mixed pair.
    void MixSample(s16* left, s16* right);
    void PushMicSample(s16 sample);

    DSi& Console;
    u16 MicControl = 0;
    u16 SoundExtControl = 0;
    u8 MicSampleCounter = 0;
    RingFifo<u32, 16> MicFifo;
    u16 MicPendingHalf = 0;
    u8 MicPendingFlag = 0;
};

} // namespace Tessarin
