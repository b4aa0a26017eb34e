// A console whose ARM7 bus is 1 MiB of flat memory (addresses wrap), so the
// sound unit's sample reads and capture writes can be fed and inspected
// without the real memory map.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "core/nds.h"

namespace Tessarin::testing {

class SoundTestConsole : public NDS {
public:
    static constexpr u32 kMemMask = 0xFFFFF;

    SoundTestConsole() : NDS(DefaultArgs()), memory(kMemMask + 1) {}

    u32 ARM7Read32(u32 addr) override {
        u32 v;
        std::memcpy(&v, &memory[addr & kMemMask & ~3u], 4);
        return v;
    }
    void ARM7Write32(u32 addr, u32 val) override { std::memcpy(&memory[addr & kMemMask & ~3u], &val, 4); }

    void Poke8(u32 addr, u8 v) { memory[addr & kMemMask] = v; }
    void Poke16(u32 addr, u16 v) { std::memcpy(&memory[addr & kMemMask], &v, 2); }
    u16 Peek16(u32 addr) const {
        u16 v;
        std::memcpy(&v, &memory[addr & kMemMask], 2);
        return v;
    }
    u8 Peek8(u32 addr) const { return memory[addr & kMemMask]; }

    std::vector<u8> memory;

private:
    static NdsArgs DefaultArgs() {
        NdsArgs args;
        args.outputSampleRate = 48000.0;
        return args;
    }
};

// Registers of channel n.
constexpr u32 SoundCntAddr(u32 n) { return 0x04000400 + 16 * n; }
constexpr u32 SoundSadAddr(u32 n) { return 0x04000404 + 16 * n; }
constexpr u32 SoundTmrAddr(u32 n) { return 0x04000408 + 16 * n; }
constexpr u32 SoundPntAddr(u32 n) { return 0x0400040A + 16 * n; }
constexpr u32 SoundLenAddr(u32 n) { return 0x0400040C + 16 * n; }

// SOUNDxCNT fields.
constexpr u32 kVol(u32 v) { return v; }
constexpr u32 kPan(u32 p) { return p << 16; }
constexpr u32 kDuty(u32 d) { return d << 24; }
constexpr u32 kLoop = 1u << 27;
constexpr u32 kOneShot = 2u << 27;
constexpr u32 kPcm8 = 0u << 29;
constexpr u32 kPcm16 = 1u << 29;
constexpr u32 kAdpcm = 2u << 29;
constexpr u32 kPsg = 3u << 29;
constexpr u32 kStart = 1u << 31;

// Timer reload giving one sample per 512-tick mix step.
constexpr u16 kOneSamplePerMix = 0x10000 - 512;

// A powered sound unit with master volume 127 and the mixer enabled.
inline std::unique_ptr<SoundTestConsole> MakeSoundConsole() {
    auto nds = std::make_unique<SoundTestConsole>();
    nds->Reset();
    nds->spu.SetPowerCnt(1);
    nds->spu.Write16(0x04000500, 0x807F);
    return nds;
}

// Starts channel n on sample data at `addr`.
inline void StartChannel(NDS& nds, u32 n, u32 cnt, u32 addr, u32 loopWords, u32 lengthWords,
                         u16 reload = kOneSamplePerMix) {
    nds.spu.Write32(SoundSadAddr(n), addr);
    nds.spu.Write16(SoundTmrAddr(n), reload);
    nds.spu.Write16(SoundPntAddr(n), u16(loopWords));
    nds.spu.Write32(SoundLenAddr(n), lengthWords);
    nds.spu.Write32(SoundCntAddr(n), cnt | kStart);
}

} // namespace Tessarin::testing
