// Microphone input: buffers host samples and hands the console one current
// sample per 704 system cycles (47,605 Hz). The host microphone is absent in
// this program, so every reading is silence.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

// Users of the microphone, one bit each in the active and auto-stop masks.
enum : u32 { kMicUserTsc = 0, kMicUserI2S = 1, kMicUserDsp = 2, kMicUserCount = 3 };

constexpr u32 kMicRingSize = 2048;
constexpr u32 kMicSamplePeriod = 704;
// A user that stops sampling for two frames is switched off.
constexpr u32 kMicIdleLimit = 1120379;

class MicInput {
public:
    explicit MicInput(NDS& nds) : nds(nds) {}
    void Reset();
    void Stop();
    void DoSavestate(Savestate* state);

    NDS& nds;
    s16 ring[kMicRingSize] = {};
    u32 writePos = 0;
    u32 readPos = 0;
    u32 available = 0;
    u8 activeUsers = 0;
    u32 accumulator = 0;
    s16 currentSample = 0;
    u8 autoStopMask = 0;
    u32 idleTimers[kMicUserCount] = {};
};

using Mic = MicInput;

void MicStart(MicInput& mic, u32 user);
void MicResetUser(MicInput& mic, u32 user);
void MicStop(MicInput& mic, u32 user);
s16 MicCurrentSample(const MicInput& mic);
// Called by the sound unit's mixer once per sample period.
void MicAdvance(MicInput& mic, u32 cycles);
void MicRefill(MicInput& mic);
void MicReset(MicInput& mic);
void MicStopAll(MicInput& mic);
void MicDoSavestate(MicInput& mic, Savestate* state);

inline void MicInput::Reset() { MicReset(*this); }
inline void MicInput::Stop() { MicStopAll(*this); }
inline void MicInput::DoSavestate(Savestate* state) { MicDoSavestate(*this, state); }

} // namespace Tessarin
