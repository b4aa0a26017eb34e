// Tessarin::SPU: the console's sound unit as the ARM7 sees it. Sixteen sample
// channels (PCM8, PCM16, IMA-ADPCM, PSG square waves on 8-13, noise on 14-15),
// two capture units that write the mix back to memory, and the mixer, which
// runs once per sample period (scheduler event 1) and hands each stereo pair to
// a band-limited resampler feeding the output ring the front end drains.
//
// Registers 0x04000400-0x0400051F are reached through Read8/16/32 and
// Write8/16/32. Everything but the output ring runs on the emulation thread;
// the ring (OutputAvailable, ReadOutput) may be drained from another thread.
#pragma once

#include "core/platform.h"
#include "core/savestate.h"
#include "core/step_buffer.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

enum SoundInterpolation : u32 {
    Interp_None = 0,
    Interp_Linear = 1,
    Interp_Cosine = 2,
    Interp_Cubic = 3,
    Interp_Gaussian = 4,
};

class SoundChannel {
public:
    SoundChannel(NDS& nds, u32 num);

    void Reset();
    void DoSavestate(Savestate* state);

    void WriteCnt(u32 value); // whole SOUNDxCNT, key-on when bit 31 rises
    void UpdateDerived();     // volume, shift and pan from SOUNDxCNT

    void Start();
    // One mix step: advances the channel by `ticks` timer ticks and returns
    // (sample << volume shift) x volume.
    s32 Run(u32 ticks);
    s32 RunStep(u32 ticks); // Run, inlined into the mixer
    // One mix step as the mixer's left and right shares.
    void RunShares(u32 ticks, s32& left, s32& right);
    void SetOutput(s32 s);
    void Advance(u32 format);
    s32 Interpolate();

    void NextSamplePcm8();
    void NextSamplePcm16();
    void NextSampleAdpcm();
    void NextSamplePsgNoise();

    void FifoRefill();
    u8 FifoRead8();
    u16 FifoRead16();
    u32 FifoRead32();

    u32 interpolation = Interp_None;
    u32 num;
    u32 cnt = 0;
    u32 srcAddr = 0;
    u16 timerReload = 0;
    u32 loopStart = 0;
    u32 length = 0;
    u8 volume = 0;
    u8 volumeShift = 4;
    u8 pan = 0;
    u8 keyOn = 0;
    u32 timer = 0;
    s32 position = 0;
    s16 prevSample[3] = {};
    s16 currentSample = 0;
    u16 noiseReg = 0;
    s32 adpcmValue = 0;
    s32 adpcmIndex = 0;
    s32 adpcmLoopValue = 0;
    s32 adpcmLoopIndex = 0;
    u8 adpcmByte = 0;
    u32 fifo[8] = {};
    u32 fifoReadOffset = 0;
    u32 fifoWriteSlot = 0;
    u32 fifoReadPos = 0;
    u32 fifoLevel = 0;
    NDS& nds;

    // The last result of Run and its pan shares, kept while nothing but the
    // timer can change them; cleared by every register write.
    s32 output = 0;
    s32 shareLeft = 0;
    s32 shareRight = 0;
    bool outputValid = false;
};

class SoundCapture {
public:
    SoundCapture(NDS& nds, u32 num);

    void Reset();
    void DoSavestate(Savestate* state);

    void SetCnt(u8 value);
    void SetLength(u32 value);
    // One mix step with the sample the unit records.
    void Run(u32 ticks, s32 sample);
    void FifoFlush();

    u32 num;
    u8 cnt = 0;
    u32 dstAddr = 0;
    u16 timerReload = 0;
    u32 length = 0;
    u32 timer = 0;
    s32 position = 0;
    u32 fifo[4] = {};
    u32 fifoFlushSlot = 0;
    u32 fifoWriteOffset = 0;
    u32 fifoWritePos = 0;
    u32 fifoLevel = 0;
    NDS& nds;
};

class SPU {
public:
    // optionA is the bit depth (no lasting effect), optionB the interpolation.
    SPU(NDS& nds, s32 optionA, s32 optionB, double outputRate);
    ~SPU();
    SPU(const SPU&) = delete;
    SPU& operator=(const SPU&) = delete;

    void Reset();
    void Stop();
    void DoSavestate(Savestate* state);

    void SetPowerCnt(u32 value);
    void SetBias(u16 value);
    void SetApplyBias(bool flag);
    void SetInterpolation(u32 mode);
    void SetDegrade10Bit(bool flag);
    void SetDegrade10BitMode(int mode);
    void SetSamplePeriod(u32 mode);

    u8 Read8(u32 addr);
    u16 Read16(u32 addr);
    u32 Read32(u32 addr);
    void Write8(u32 addr, u8 value);
    void Write16(u32 addr, u16 value);
    void Write32(u32 addr, u32 value);

    // Scheduler event 1: mixes one sample pair and re-arms itself.
    static void Mix(void* owner, u32 ticks);
    // The mix of one sample period without the re-arm; returns the pair that
    // went to the resampler.
    void MixSample(u32 ticks, s16* outLeft = nullptr, s16* outRight = nullptr);

    // Output side: the resampler and the ring.
    void ResetOutput();
    void SetOutputRate(double rate);
    int OutputAvailable();
    int ReadOutput(s16* frames, int count);
    void FlushOutput();
    void TrimOutput();
    void DrainOutput();
    void SyncOutput(bool wait);
    void SetClockScale(double scale);
    // The frame loop's end-of-frame step.
    void EndFrame() { FlushOutput(); }

    int ringCapacity = 0;
    double outputRate;
    double clockScale = 1.0;
    NDS& nds;
    StepBuffer* blipLeft = nullptr;
    StepBuffer* blipRight = nullptr;
    u32 resamplerTime = 0;
    s16* ring = nullptr;
    u32 ringWrite = 0;
    u32 ringRead = 0;
    s16 lastLeft = 0;
    s16 lastRight = 0;
    u32 samplePeriod = 1024;
    PlatformMutex* ringMutex = nullptr;

    u16 soundCnt = 0;
    u8 masterVolume = 0;
    u16 soundBias = 0;
    u8 applyBias = 1;
    u8 degrade10Bit = 0;
    u8 speakerOff = 1;

    SoundChannel channels[16];
    SoundCapture captures[2];

private:
    // Rates the resampler cannot serve fall back or are capped.
    static double CheckedOutputRate(double rate, double fallback);
    void WriteCaptureCnt16(u16 value);
    void FeedResampler(u32 ticks, s16 left, s16 right);
};

} // namespace Tessarin
