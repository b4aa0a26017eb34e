// The DSi's audio interface unit.
#include "core/dsi/dsi_i2s.h"

#include "core/dsi/dsi.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u16 kMicFormat = 0x0003;
constexpr u16 kMicDivider = 0x000C;
constexpr u16 kMicOverrun = 1u << 11;
constexpr u16 kMicClearFifo = 1u << 12;
constexpr u16 kMicHalfIrq = 1u << 13;
constexpr u16 kMicOverrunIrq = 1u << 14;
constexpr u16 kMicEnable = 1u << 15;
constexpr u16 kSoundRate = 1u << 13;
constexpr u16 kSoundMute = 1u << 14;
constexpr u16 kSoundEnable = 1u << 15;
constexpr u16 kControlMask = 0xE00F;

} // namespace

DSi_I2S::DSi_I2S(DSi& console) : Console(console) {}

void DSi_I2S::Reset() {
    MicControl = 0;
    SoundExtControl = 0;
    MicSampleCounter = 0;
    MicFifo.Clear();
    MicPendingHalf = 0;
    MicPendingFlag = 0;
}

u16 DSi_I2S::ReadMicControl() const {
    u16 v = MicControl;
    if (MicFifo.IsEmpty()) v |= 1u << 8;
    if (MicFifo.Level() >= 8) v |= 1u << 9;
    if (MicFifo.IsFull()) v |= 1u << 10;
    return v;
}

void DSi_I2S::WriteMicControl(u16 value, u16 mask) {
    const u16 old = MicControl;
    // The format, divider and clear command are fixed while sampling runs.
    if (old & kMicEnable) mask &= u16(~(kMicFormat | kMicDivider | kMicClearFifo));
    const u16 now = u16((old & ~mask) | (value & mask));

    if (now & kMicClearFifo) {
        MicControl &= u16(~kMicOverrun);
        MicFifo.Clear();
        MicPendingHalf = 0;
        MicPendingFlag = 0;
    }
    if ((old ^ now) & kMicEnable) {
        if (now & kMicEnable) {
            MicSampleCounter = 0;
            MicPendingFlag = 0;
            MicStart(Console.mic, kMicUserI2S);
        } else {
            MicResetUser(Console.mic, kMicUserI2S);
        }
    }
    MicControl = u16((now & kControlMask) | (MicControl & kMicOverrun));
}

u32 DSi_I2S::ReadMicData() {
    if (MicFifo.IsEmpty()) return MicFifo.LastPopped();
    return MicFifo.Pop();
}

void DSi_I2S::WriteSoundExtControl(u16 value, u16 mask) {
    const u16 old = SoundExtControl;
    u16 now = u16((old & ~mask) | (value & mask));
    if (old & kSoundEnable) now = u16((now & ~kSoundRate) | (old & kSoundRate));
    if ((old ^ now) & kSoundRate) {
        const bool fast = (now & kSoundRate) != 0;
        PlatformLog(LogDebug, "Changed I2S frequency to %dHz\n", fast ? 47605 : 32728);
        Console.spu.SetSamplePeriod(fast ? 1 : 0);
    }
    SoundExtControl = now & kControlMask;
}

void DSi_I2S::MixSample(s16* left, s16* right) {
    if (!(SoundExtControl & kSoundEnable)) {
        *left = *right = 0;
        return;
    }
    const s16 mic = MicCurrentSample(Console.mic);
    s16 dspLeft = 0, dspRight = 0;
    Console.DspSampleClock(&dspLeft, &dspRight, mic);
    PushMicSample(mic);

    if (SoundExtControl & kSoundMute) {
        *left = *right = 0;
        return;
    }
    s32 ratio = SoundExtControl & 0xF;
    if (ratio > 8) ratio = 8;
    *left = s16((*left * ratio + dspLeft * (8 - ratio)) >> 3);
    *right = s16((*right * ratio + dspRight * (8 - ratio)) >> 3);
}

void DSi_I2S::PushMicSample(s16 sample) {
    if (!(MicControl & kMicEnable) || (MicControl & kMicOverrun) || (MicControl & kMicFormat) == 3) return;

    const u32 format = MicControl & kMicFormat;
    const u8 divider = u8((MicControl & kMicDivider) >> 2);
    const u8 counter = MicSampleCounter;
    MicSampleCounter = counter < divider ? u8(counter + 1) : 0;

    if (counter == (format == 2 ? divider : 0)) {
        u32 word;
        if (format == 0) {
            word = u32(u16(sample)) * 0x00010001u;
        } else if (!MicPendingFlag) {
            MicPendingHalf = u16(sample);
            MicPendingFlag = 1;
            return;
        } else {
            word = (u32(u16(sample)) << 16) | MicPendingHalf;
        }
        if (MicFifo.IsFull())
            MicControl |= kMicOverrun;
        else
            MicFifo.Push(word);
        MicPendingFlag = 0;
    }

    if (MicControl & kMicOverrun) {
        if (MicControl & kMicOverrunIrq) Console.SetIrq2(IRQ2_DSi_MicFifo);
        MicResetUser(Console.mic, kMicUserI2S);
    } else if (MicFifo.Level() == 8) {
        if (MicControl & kMicHalfIrq) Console.SetIrq2(IRQ2_DSi_MicFifo);
        Console.CheckNdmas(1, Ndma_Mic);
    }
}

void DSi_I2S::DoSavestate(Savestate* s) {
    SavestateSection(s, "I2Si");
    s->Var(MicControl);
    s->Var(SoundExtControl);
    s->Var(MicSampleCounter);
    s->Var(MicPendingHalf);
    s->Var(MicPendingFlag);
    MicFifo.DoSavestate(s);
}

} // namespace Tessarin
