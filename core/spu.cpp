// The sound unit: channels, capture units, registers and the mixer.
#include "core/spu.h"

#include <algorithm>
#include <cstring>

#include "core/nds.h"
#include "core/spu_tables.h"

namespace Tessarin {
namespace {

constexpr u32 kCntRunning = 1u << 31;
constexpr u32 kCntRepeatLoop = 1u << 27;
constexpr u32 kCntRepeatOneShot = 1u << 28;
constexpr u32 kCntMask = 0xFF7F837F;
constexpr u16 kSoundCntMask = 0xBF7F;
constexpr u16 kSoundCntEnable = 0x8000;
constexpr u8 kCapRunning = 0x80;
constexpr u8 kCapOneShot = 0x04;
constexpr u8 kCap8Bit = 0x08;
constexpr u32 kSampleSilenceEnd = 0x3FFF; // sample reads below this are silence
constexpr u8 kVolumeShift[4] = {4, 3, 2, 0};
// A mix step moves a timer by at most 512 ticks, and a timer stopped inside
// one may be left that far past its overflow; a saved timer beyond this would
// make the next step loop through billions of overflows.
constexpr u32 kMaxSavedTimer = 0x10000 + 1024;

s32 Clamp16(s32 v) { return std::clamp(v, -32768, 32767); }

// Positions only ever count up; wrap them like the hardware counter instead of
// overflowing a signed value.
s32 Inc(s32 v) { return s32(u32(v) + 1); }

} // namespace

// ---------------------------------------------------------------------------
// Channels

SoundChannel::SoundChannel(NDS& nds, u32 num) : num(num), nds(nds) {}

void SoundChannel::Reset() {
    outputValid = false;
    cnt = 0;
    srcAddr = 0;
    timerReload = 0;
    loopStart = 0;
    length = 0;
    timer = 0;
    position = 0;
    fifoReadOffset = fifoWriteSlot = fifoReadPos = fifoLevel = 0;
    volume = 0;
    volumeShift = 4;
    pan = 0;
    keyOn = 0;
}

void SoundChannel::UpdateDerived() {
    outputValid = false;
    volume = cnt & 0x7F;
    if (volume == 127) volume = 128;
    volumeShift = kVolumeShift[(cnt >> 8) & 3];
    pan = (cnt >> 16) & 0x7F;
    if (pan == 127) pan = 128;
}

void SoundChannel::WriteCnt(u32 value) {
    u32 old = cnt;
    cnt = value & kCntMask;
    UpdateDerived();
    if ((cnt & kCntRunning) && !(old & kCntRunning)) keyOn = 1;
}

void SoundChannel::Start() {
    u32 format = (cnt >> 29) & 3;
    timer = timerReload;
    position = format == 3 ? -1 : -3;
    noiseReg = 0x7FFF;
    prevSample[0] = prevSample[1] = prevSample[2] = 0;
    currentSample = 0;
    fifoReadOffset = fifoWriteSlot = fifoReadPos = fifoLevel = 0;
    if (format != 3) {
        FifoRefill();
        FifoRefill();
    }
    keyOn = 0;
}

void SoundChannel::FifoRefill() {
    u32 total = loopStart + length;
    if (fifoReadPos >= total) {
        if (cnt & kCntRepeatLoop)
            fifoReadPos = loopStart;
        else if (cnt & kCntRepeatOneShot)
            return;
    }
    u32 burst = (fifoReadPos < total && total - fifoReadPos < 16) ? total - fifoReadPos : 16;
    bool audible = srcAddr + fifoReadPos > kSampleSilenceEnd;
    for (u32 i = 0; i < burst; i += 4) {
        fifo[fifoWriteSlot] = audible ? nds.ARM7Read32(srcAddr + fifoReadPos) : 0;
        fifoWriteSlot = (fifoWriteSlot + 1) & 7;
        fifoReadPos += 4;
    }
    fifoLevel += burst;
}

[[gnu::always_inline]] inline u8 SoundChannel::FifoRead8() {
    const u8* bytes = reinterpret_cast<const u8*>(fifo);
    u8 v = bytes[fifoReadOffset];
    fifoReadOffset = (fifoReadOffset + 1) & 31;
    fifoLevel -= 1;
    if (fifoLevel <= 16) FifoRefill();
    return v;
}

[[gnu::always_inline]] inline u16 SoundChannel::FifoRead16() {
    const u8* bytes = reinterpret_cast<const u8*>(fifo);
    u16 v = u16(bytes[fifoReadOffset] | (bytes[(fifoReadOffset + 1) & 31] << 8));
    fifoReadOffset = (fifoReadOffset + 2) & 31;
    fifoLevel -= 2;
    if (fifoLevel <= 16) FifoRefill();
    return v;
}

u32 SoundChannel::FifoRead32() {
    const u8* bytes = reinterpret_cast<const u8*>(fifo);
    u32 v = 0;
    for (u32 i = 0; i < 4; i++) v |= u32(bytes[(fifoReadOffset + i) & 31]) << (8 * i);
    fifoReadOffset = (fifoReadOffset + 4) & 31;
    fifoLevel -= 4;
    if (fifoLevel <= 16) FifoRefill();
    return v;
}

[[gnu::always_inline]] inline void SoundChannel::NextSamplePcm8() {
    position = Inc(position);
    if (position < 0) return;
    if (u32(position) >= loopStart + length) {
        if (cnt & kCntRepeatLoop) {
            position = s32(loopStart);
        } else if (cnt & kCntRepeatOneShot) {
            currentSample = 0;
            cnt &= ~(kCntRunning | kCntRepeatLoop);
            return;
        }
    }
    currentSample = s16(s8(FifoRead8()) << 8);
}

[[gnu::always_inline]] inline void SoundChannel::NextSamplePcm16() {
    position = Inc(position);
    if (position < 0) return;
    if (u64(position) * 2 >= loopStart + length) {
        if (cnt & kCntRepeatLoop) {
            position = s32(loopStart >> 1);
        } else if (cnt & kCntRepeatOneShot) {
            currentSample = 0;
            cnt &= ~(kCntRunning | kCntRepeatLoop);
            return;
        }
    }
    currentSample = s16(FifoRead16());
}

[[gnu::always_inline]] inline void SoundChannel::NextSampleAdpcm() {
    position = Inc(position);
    if (position < 0) return;
    if (position == 0) {
        u32 header = FifoRead32();
        adpcmValue = s16(header & 0xFFFF);
        adpcmIndex = std::min<s32>((header >> 16) & 0x7F, 88);
        adpcmLoopValue = adpcmValue;
        adpcmLoopIndex = adpcmIndex;
        return;
    }
    if (position < 8) return;

    if (u32(position) / 2 < loopStart + length) {
        if (!(position & 1))
            adpcmByte = FifoRead8();
        else
            adpcmByte >>= 4;
        u8 nibble = adpcmByte & 0xF;
        s32 step = kAdpcmStepTable[adpcmIndex];
        s32 diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        if (nibble & 8)
            adpcmValue = std::max(adpcmValue - diff, -32767);
        else
            adpcmValue = std::min(adpcmValue + diff, 32767);
        adpcmIndex = std::clamp(adpcmIndex + kAdpcmIndexTable[nibble & 7], 0, 88);
        if (u32(position) == loopStart * 2) {
            adpcmLoopValue = adpcmValue;
            adpcmLoopIndex = adpcmIndex;
        }
    } else if (cnt & kCntRepeatLoop) {
        position = s32(loopStart * 2);
        adpcmValue = adpcmLoopValue;
        adpcmIndex = adpcmLoopIndex;
        adpcmByte = FifoRead8();
    } else if (cnt & kCntRepeatOneShot) {
        currentSample = 0;
        cnt &= ~(kCntRunning | kCntRepeatLoop);
        return;
    }
    currentSample = s16(adpcmValue);
}

[[gnu::always_inline]] inline void SoundChannel::NextSamplePsgNoise() {
    if (num >= 14) {
        if (noiseReg & 1) {
            noiseReg = u16((noiseReg >> 1) ^ 0x6000);
            currentSample = -32767;
        } else {
            noiseReg >>= 1;
            currentSample = 32767;
        }
    } else {
        position = Inc(position);
        currentSample = kSoundTables.psgDuty[(cnt >> 24) & 7][position & 7];
    }
}

// Kept out of Run: the front end plays without interpolation.
s32 SoundChannel::Interpolate() {
    s32 sample = currentSample;
    u32 i = std::min<u32>(((timer - timerReload) << 8) / (0x10000 - timerReload), 255);
    s32 s0 = currentSample, s1 = prevSample[0], s2 = prevSample[1], s3 = prevSample[2];
    switch (interpolation) {
    case Interp_Linear: sample = (s0 * s32(i) + s1 * s32(255 - i)) >> 8; break;
    case Interp_Cosine: sample = (s0 * kSoundTables.cosine[i] + s1 * kSoundTables.cosine[255 - i]) >> 14; break;
    case Interp_Cubic: {
        const s16* c = kSoundTables.cubic[i];
        sample = (s3 * c[0] + s2 * c[1] + s1 * c[2] + s0 * c[3]) >> 14;
        break;
    }
    case Interp_Gaussian: {
        auto half = [](s32 s) { return std::clamp(s >> 1, -16378, 16376); };
        s0 = half(s0), s1 = half(s1), s2 = half(s2), s3 = half(s3);
        sample = ((kGaussianTable[255 - i] * s3) >> 10) + ((kGaussianTable[511 - i] * s2) >> 10) +
                 ((kGaussianTable[256 + i] * s1) >> 10) + ((kGaussianTable[i] * s0) >> 10);
        sample = Clamp16(sample);
        break;
    }
    default: break;
    }
    return sample;
}

// The timer overflows of one step: each fetches the next sample.
[[gnu::always_inline]] inline void SoundChannel::Advance(u32 format) {
    bool history = format != 3 && interpolation != Interp_None;
    u32 t = timer;
    while (t > 0xFFFF) {
        t = t - 0x10000 + timerReload;
        if (history) {
            prevSample[2] = prevSample[1];
            prevSample[1] = prevSample[0];
            prevSample[0] = currentSample;
        }
        // A jump table on the format bits.
        switch (format) {
        case 0: NextSamplePcm8(); break;
        case 1: NextSamplePcm16(); break;
        case 2: NextSampleAdpcm(); break;
        default: NextSamplePsgNoise(); break;
        }
        if (!(cnt & kCntRunning)) break;
    }
    timer = t;
}

// The output and its left and right shares change together.
[[gnu::always_inline]] inline void SoundChannel::SetOutput(s32 s) {
    output = s;
    shareLeft = s32((s64(s) * (128 - pan)) >> 10);
    shareRight = s32((s64(s) * pan) >> 10);
}

[[gnu::always_inline]] inline s32 SoundChannel::RunStep(u32 ticks) {
    if (!(cnt & kCntRunning)) return 0;
    u32 format = (cnt >> 29) & 3;
    // Between register writes an uninterpolated channel's output only changes
    // when its timer overflows.
    if (outputValid) {
        timer += ticks;
        if (timer > 0xFFFF) {
            Advance(format);
            SetOutput((currentSample << volumeShift) * volume);
        }
        return output;
    }

    if (format == 3) {
        if (num < 8) return 0;
    } else if (loopStart + length < 16) {
        return 0;
    }
    if (keyOn) Start();

    timer += ticks;
    if (timer > 0xFFFF) Advance(format);
    if (interpolation != Interp_None && format != 3) return (Interpolate() << volumeShift) * volume;
    SetOutput((currentSample << volumeShift) * volume);
    outputValid = true;
    return output;
}

s32 SoundChannel::Run(u32 ticks) { return RunStep(ticks); }

[[gnu::always_inline]] inline void SoundChannel::RunShares(u32 ticks, s32& left, s32& right) {
    if (!outputValid || timer + ticks > 0xFFFF) {
        s32 s = RunStep(ticks);
        if (!outputValid) {
            left = s32((s64(s) * (128 - pan)) >> 10);
            right = s32((s64(s) * pan) >> 10);
            return;
        }
    } else {
        timer += ticks;
    }
    left = shareLeft;
    right = shareRight;
}

void SoundChannel::DoSavestate(Savestate* state) {
    state->Var(cnt);
    state->Var(srcAddr);
    state->Var(timerReload);
    state->Var(loopStart);
    state->Var(length);
    state->Var(volume);
    state->Var(volumeShift);
    state->Var(pan);
    state->Var(keyOn);
    state->Var(timer);
    state->Var(position);
    state->Var(prevSample);
    state->Var(currentSample);
    state->Var(noiseReg);
    state->Var(adpcmValue);
    state->Var(adpcmIndex);
    state->Var(adpcmLoopValue);
    state->Var(adpcmLoopIndex);
    state->Var(adpcmByte);
    state->Var(fifoReadOffset);
    state->Var(fifoWriteSlot);
    state->Var(fifoReadPos);
    state->Var(fifoLevel);
    state->Var(fifo);
    if (!state->saving) {
        outputValid = false;
        // Keep a damaged state from indexing outside the tables and FIFO.
        adpcmIndex = std::clamp(adpcmIndex, 0, 88);
        adpcmLoopIndex = std::clamp(adpcmLoopIndex, 0, 88);
        fifoReadOffset &= 31;
        fifoWriteSlot &= 7;
        // Each sample is scaled by both: past what the register can give, the
        // product no longer fits the mixer's 32 bits.
        SavestateCheck(state, volume <= 128 && volumeShift <= 4 && pan <= 128, "sound channel volume");
        SavestateCheck(state, timer <= kMaxSavedTimer, "sound channel timer");
    }
}

// ---------------------------------------------------------------------------
// Capture units

SoundCapture::SoundCapture(NDS& nds, u32 num) : num(num), nds(nds) {}

void SoundCapture::Reset() {
    cnt = 0;
    dstAddr = 0;
    timerReload = 0;
    length = 0;
    timer = 0;
    position = 0;
    fifoFlushSlot = fifoWriteOffset = fifoWritePos = fifoLevel = 0;
}

void SoundCapture::SetCnt(u8 value) {
    if ((value & kCapRunning) && !(cnt & kCapRunning)) {
        timer = timerReload;
        position = 0;
        fifoFlushSlot = fifoWriteOffset = fifoWritePos = fifoLevel = 0;
    }
    cnt = (value & kCapRunning) ? (value & 0x8F) : (value & 0x0E);
}

void SoundCapture::SetLength(u32 value) {
    length = (value & 0xFFFF) << 2;
    if (length == 0) length = 4;
}

void SoundCapture::FifoFlush() {
    for (int i = 0; i < 4; i++) {
        nds.ARM7Write32(dstAddr + fifoWritePos, fifo[fifoFlushSlot]);
        fifoFlushSlot = (fifoFlushSlot + 1) & 3;
        fifoWritePos += 4;
        // The level never owes more than it holds.
        fifoLevel = fifoLevel >= 4 ? fifoLevel - 4 : 0;
        if (fifoWritePos >= length) {
            fifoWritePos = 0;
            break;
        }
    }
}

void SoundCapture::Run(u32 ticks, s32 sample) {
    u8* bytes = reinterpret_cast<u8*>(fifo);
    timer += ticks;
    while (timer >= 0x10000) {
        timer = timer + timerReload - 0x10000;
        if (cnt & kCap8Bit) {
            bytes[fifoWriteOffset] = u8(sample >> 8);
            fifoWriteOffset = (fifoWriteOffset + 1) & 15;
            fifoLevel += 1;
            position += 1;
        } else {
            bytes[fifoWriteOffset] = u8(sample);
            bytes[(fifoWriteOffset + 1) & 15] = u8(sample >> 8);
            fifoWriteOffset = (fifoWriteOffset + 2) & 15;
            fifoLevel += 2;
            position += 2;
        }
        if (fifoLevel > 15) FifoFlush();
        if (u32(position) >= length) {
            if (fifoLevel > 3) FifoFlush();
            if (cnt & kCapOneShot) {
                cnt &= 0x7F;
                break;
            }
            position = 0;
        }
    }
}

void SoundCapture::DoSavestate(Savestate* state) {
    state->Var(cnt);
    state->Var(dstAddr);
    state->Var(timerReload);
    state->Var(length);
    state->Var(timer);
    state->Var(position);
    state->Var(fifoFlushSlot);
    state->Var(fifoWriteOffset);
    state->Var(fifoWritePos);
    state->Var(fifoLevel);
    state->Var(fifo);
    if (!state->saving) {
        fifoFlushSlot &= 3;
        fifoWriteOffset &= 15;
        SavestateCheck(state, timer <= kMaxSavedTimer, "sound capture timer");
    }
}

// ---------------------------------------------------------------------------
// The sound unit

SPU::SPU(NDS& nds, s32 optionA, s32 optionB, double rate)
    : outputRate(CheckedOutputRate(rate, 48000.0)),
      nds(nds), channels{{nds, 0}, {nds, 1}, {nds, 2},  {nds, 3},  {nds, 4},  {nds, 5},  {nds, 6},  {nds, 7},
                         {nds, 8}, {nds, 9}, {nds, 10}, {nds, 11}, {nds, 12}, {nds, 13}, {nds, 14}, {nds, 15}},
      captures{{nds, 0}, {nds, 1}} {
    (void)optionA; // the bit depth: 10-bit degradation starts off regardless
    ringMutex = PlatformMutexCreate();
    nds.RegisterEventFuncs(Event_SPU, this, {&SPU::Mix});
    blipLeft = StepBuffer::Create(512);
    blipRight = StepBuffer::Create(512);
    if (!blipLeft || !blipRight) {
        PlatformLog(LogError, "SPU: out of memory for the resampler, sound is off\n");
        StepBuffer::Destroy(blipLeft);
        StepBuffer::Destroy(blipRight);
        blipLeft = blipRight = nullptr;
    }
    SetInterpolation(u32(optionB));
}

SPU::~SPU() {
    nds.UnregisterEventFuncs(Event_SPU);
    delete[] ring;
    StepBuffer::Destroy(blipLeft);
    StepBuffer::Destroy(blipRight);
    PlatformMutexFree(ringMutex);
}

void SPU::Reset() {
    ResetOutput();
    soundCnt = 0;
    masterVolume = 0;
    soundBias = 0;
    speakerOff = 1;
    for (SoundChannel& ch : channels) ch.Reset();
    for (SoundCapture& cap : captures) cap.Reset();
    nds.ScheduleEvent(Event_SPU, false, 1024, 0, 0);
}

void SPU::Stop() {
    PlatformMutexLock(ringMutex);
    if (ring) std::memset(ring, 0, sizeof(s16) * 2 * ringCapacity);
    if (blipLeft) blipLeft->Clear();
    if (blipRight) blipRight->Clear();
    resamplerTime = 0;
    ringWrite = ringRead = 0;
    PlatformMutexUnlock(ringMutex);
}

void SPU::SetPowerCnt(u32 value) { speakerOff = !(value & 1); }
void SPU::SetBias(u16 value) { soundBias = value; }
void SPU::SetApplyBias(bool flag) { applyBias = flag; }
void SPU::SetDegrade10Bit(bool flag) { degrade10Bit = flag; }

void SPU::SetInterpolation(u32 mode) {
    if (mode > Interp_Gaussian) {
        PlatformLog(LogWarn, "SPU: unknown interpolation mode %u, using none\n", mode);
        mode = Interp_None;
    }
    for (SoundChannel& ch : channels) {
        ch.interpolation = mode;
        ch.outputValid = false;
    }
}

void SPU::SetDegrade10BitMode(int mode) {
    if (mode == 0)
        degrade10Bit = nds.consoleType == 0;
    else if (mode == 1)
        degrade10Bit = 1;
    else if (mode == 2)
        degrade10Bit = 0;
}

void SPU::SetSamplePeriod(u32 mode) {
    samplePeriod = mode == 1 ? 704 : 1024;
    lastLeft = lastRight = 0;
}

void SPU::Mix(void* owner, u32 ticks) {
    SPU* spu = static_cast<SPU*>(owner);
    spu->MixSample(ticks);
    spu->nds.ScheduleEvent(Event_SPU, true, s32(spu->samplePeriod), 0, spu->samplePeriod / 2);
}

void SPU::MixSample(u32 ticks, s16* outLeft, s16* outRight) {
    s32 left = 0, right = 0;

    if (soundCnt & kSoundCntEnable) {
        s32 ch1Left = 0, ch1Right = 0, ch3Left = 0, ch3Right = 0;
        for (u32 n = 0; n < 16; n++) {
            SoundChannel& ch = channels[n];
            s32 l = 0, r = 0;
            if (ch.cnt & kCntRunning) ch.RunShares(ticks, l, r);
            if (n == 1) {
                ch1Left = l, ch1Right = r;
                if (soundCnt & 0x1000) continue;
            } else if (n == 3) {
                ch3Left = l, ch3Right = r;
                if (soundCnt & 0x2000) continue;
            }
            left += l;
            right += r;
        }

        if (captures[0].cnt & kCapRunning) captures[0].Run(ticks, Clamp16(left >> 8));
        if (captures[1].cnt & kCapRunning) captures[1].Run(ticks, Clamp16(right >> 8));

        auto source = [](u32 sel, s32 mix, s32 ch1, s32 ch3) {
            switch (sel & 3) {
            case 0: return mix;
            case 1: return ch1;
            case 2: return ch3;
            default: return ch1 + ch3;
            }
        };
        left = source(soundCnt >> 8, left, ch1Left, ch3Left);
        right = source(soundCnt >> 10, right, ch1Right, ch3Right);

        left = s32((s64(left) * masterVolume) >> 15);
        right = s32((s64(right) * masterVolume) >> 15);
    }

    if (applyBias) {
        left += soundBias * 64 - 0x8000;
        right += soundBias * 64 - 0x8000;
    }

    s16 outL = 0, outR = 0;
    if (!speakerOff) {
        outL = s16(Clamp16(left));
        outR = s16(Clamp16(right));
    }

    // The microphone samples at its own rate; it counts system cycles.
    MicAdvance(nds.mic, 2 * ticks);

    // A DSi mixes the pair with its DSP's output.
    if (nds.consoleType == 1) [[unlikely]]
        DsiMixSample(nds, &outL, &outR);

    if (degrade10Bit) {
        outL = s16(outL & 0xFFC0);
        outR = s16(outR & 0xFFC0);
    }

    if (outLeft) *outLeft = outL;
    if (outRight) *outRight = outR;
    FeedResampler(ticks, outL, outR);
}

// ---------------------------------------------------------------------------
// Registers

u8 SPU::Read8(u32 addr) {
    if (addr < 0x04000500) {
        if ((addr & 0xF) < 4) return u8(channels[(addr >> 4) & 0xF].cnt >> (8 * (addr & 3)));
    } else {
        switch (addr) {
        case 0x04000500: return soundCnt & 0x7F;
        case 0x04000501: return u8(soundCnt >> 8);
        case 0x04000508: return captures[0].cnt;
        case 0x04000509: return captures[1].cnt;
        }
    }
    PlatformLog(LogWarn, "unknown SPU read8 %08X\n", addr);
    return 0;
}

u16 SPU::Read16(u32 addr) {
    if (addr < 0x04000500) {
        const SoundChannel& ch = channels[(addr >> 4) & 0xF];
        switch (addr & 0xF) {
        case 0x0: return u16(ch.cnt);
        case 0x2: return u16(ch.cnt >> 16);
        }
    } else {
        switch (addr) {
        case 0x04000500: return soundCnt;
        case 0x04000504: return soundBias;
        case 0x04000508: return u16(captures[0].cnt | (captures[1].cnt << 8));
        }
    }
    PlatformLog(LogWarn, "unknown SPU read16 %08X\n", addr);
    return 0;
}

u32 SPU::Read32(u32 addr) {
    if (addr < 0x04000500) {
        if ((addr & 0xF) == 0) return channels[(addr >> 4) & 0xF].cnt;
    } else {
        switch (addr) {
        case 0x04000500: return soundCnt;
        case 0x04000504: return soundBias;
        case 0x04000508: return u32(captures[0].cnt | (captures[1].cnt << 8));
        case 0x04000510: return captures[0].dstAddr;
        case 0x04000518: return captures[1].dstAddr;
        }
    }
    PlatformLog(LogWarn, "unknown SPU read32 %08X\n", addr);
    return 0;
}

namespace {
u8 MasterVolumeOf(u16 soundCnt) {
    u8 v = soundCnt & 0x7F;
    return v == 127 ? 128 : v;
}
} // namespace

void SPU::Write8(u32 addr, u8 value) {
    if (addr < 0x04000500) {
        SoundChannel& ch = channels[(addr >> 4) & 0xF];
        switch (addr & 0xF) {
        case 0x0: ch.WriteCnt((ch.cnt & ~0x7Fu) | (value & 0x7F)); return;
        case 0x1: ch.WriteCnt((ch.cnt & ~0x8300u) | ((u32(value) << 8) & 0x8300)); return;
        case 0x2: ch.WriteCnt((ch.cnt & ~0x7F0000u) | (u32(value & 0x7F) << 16)); return;
        case 0x3: ch.WriteCnt((ch.cnt & 0x00FFFFFF) | (u32(value) << 24)); return;
        }
    } else {
        switch (addr) {
        case 0x04000500:
            soundCnt = u16((soundCnt & 0xFF00) | (value & 0x7F));
            masterVolume = MasterVolumeOf(soundCnt);
            return;
        case 0x04000501: soundCnt = u16((soundCnt & 0x00FF) | ((value & 0xBF) << 8)); return;
        case 0x04000508:
        case 0x04000509:
            if (value & 0x03) PlatformLog(LogWarn, "!! UNSUPPORTED SPU CAPTURE MODE %02X\n", value);
            captures[addr & 1].SetCnt(value);
            return;
        }
    }
    PlatformLog(LogWarn, "unknown SPU write8 %08X %02X\n", addr, value);
}

void SPU::WriteCaptureCnt16(u16 value) {
    if (value & 0x0303) PlatformLog(LogWarn, "!! UNSUPPORTED SPU CAPTURE MODE %04X\n", value);
    captures[0].SetCnt(u8(value));
    captures[1].SetCnt(u8(value >> 8));
}

void SPU::Write16(u32 addr, u16 value) {
    if (addr < 0x04000500) {
        u32 n = (addr >> 4) & 0xF;
        SoundChannel& ch = channels[n];
        ch.outputValid = false;
        switch (addr & 0xF) {
        case 0x0: ch.WriteCnt((ch.cnt & ~0x837Fu) | (value & 0x837F)); return;
        case 0x2: ch.WriteCnt((ch.cnt & 0xFFFF) | ((u32(value) << 16) & 0xFF7F0000)); return;
        case 0x8:
            ch.timerReload = value;
            if (n == 1) captures[0].timerReload = value;
            if (n == 3) captures[1].timerReload = value;
            return;
        case 0xA: ch.loopStart = u32(value) << 2; return;
        case 0xC: ch.length = (ch.length & 0x7C0000) | (u32(value) << 2); return;
        case 0xE: ch.length = (ch.length & 0x3FFFC) | (u32(value & 0x1F) << 18); return;
        }
    } else {
        switch (addr) {
        case 0x04000500:
            soundCnt = value & kSoundCntMask;
            masterVolume = MasterVolumeOf(soundCnt);
            return;
        case 0x04000504: soundBias = value & 0x3FF; return;
        case 0x04000508: WriteCaptureCnt16(value); return;
        case 0x04000514: captures[0].SetLength(value); return;
        case 0x0400051C: captures[1].SetLength(value); return;
        }
    }
    PlatformLog(LogWarn, "unknown SPU write16 %08X %04X\n", addr, value);
}

void SPU::Write32(u32 addr, u32 value) {
    if (addr < 0x04000500) {
        u32 n = (addr >> 4) & 0xF;
        SoundChannel& ch = channels[n];
        ch.outputValid = false;
        switch (addr & 0xF) {
        case 0x0: ch.WriteCnt(value); return;
        case 0x4: ch.srcAddr = value & 0x07FFFFFC; return;
        case 0x8:
            ch.timerReload = u16(value);
            if (n == 1) captures[0].timerReload = u16(value);
            if (n == 3) captures[1].timerReload = u16(value);
            ch.loopStart = (value >> 16) << 2;
            return;
        case 0xC: ch.length = (value << 2) & 0x7FFFFC; return;
        }
        return;
    }
    switch (addr) {
    case 0x04000500:
        soundCnt = value & kSoundCntMask;
        masterVolume = MasterVolumeOf(soundCnt);
        return;
    case 0x04000504: soundBias = value & 0x3FF; return;
    case 0x04000508: WriteCaptureCnt16(u16(value)); return;
    case 0x04000510: captures[0].dstAddr = value & 0x07FFFFFC; return;
    case 0x04000514: captures[0].SetLength(value); return;
    case 0x04000518: captures[1].dstAddr = value & 0x07FFFFFC; return;
    case 0x0400051C: captures[1].SetLength(value); return;
    }
}

// ---------------------------------------------------------------------------
// Savestate

void SPU::DoSavestate(Savestate* state) {
    SavestateSection(state, "SPU.");
    state->Var(soundCnt);
    state->Var(masterVolume);
    state->Var(soundBias);
    state->Var(lastLeft);
    state->Var(lastRight);
    state->Var(samplePeriod);
    bool off = speakerOff;
    SavestateBool32(state, off);
    for (SoundChannel& ch : channels) ch.DoSavestate(state);
    for (SoundCapture& cap : captures) cap.DoSavestate(state);
    if (!state->saving) {
        speakerOff = off;
        // Only the two hardware periods exist; anything else is a damaged state.
        if (samplePeriod != 704) samplePeriod = 1024;
        // The mix event's step is half a period (0 for the first); the timers
        // are bounded by it.
        SavestateCheck(state, nds.events[Event_SPU].param <= 512, "sound mix step");
    }
}

} // namespace Tessarin
