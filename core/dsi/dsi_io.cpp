// The DSi's ARM9 and ARM7 I/O maps: the SCFG registers, the NWRAM control
// words, the new-DMA registers, the second card interface and the DSi
// devices. A block that a CPU's SCFG_EXT hides reads 0 and drops writes;
// every address the DSi does not claim goes to the DS console's map.
#include "core/dsi/dsi.h"
#include "core/io_common.h"

namespace Tessarin {

namespace {

using namespace IoShared;

constexpr u32 kNwramControlBase = 0x04004040;
constexpr u32 kNwramWindowBase = 0x04004054;
constexpr u32 kNwramProtection = 0x04004060;
constexpr u32 kNdmaBase = 0x04004104;
constexpr u32 kNdmaStride = 0x1C;
constexpr u32 kConsoleIdBase = 0x04004D00;
constexpr u32 kPort4C00 = 0x04004C00;
constexpr u32 kNdmaGlobalMask = 0x800F0000;
constexpr u32 kIrq2Mask = 0x7FF7;

inline bool InBlock(u32 addr, u32 base, u32 size) { return addr - base < size; }
inline bool InSecondCard(u32 addr) { return InBlock(addr, 0x040021A0, 0x10); }
inline bool InNwramControl(u32 addr) { return InBlock(addr, kNwramControlBase, 0x24); }
inline bool InNwramBankBytes(u32 addr) { return InBlock(addr, kNwramControlBase, 20); }
inline bool InNdma(u32 addr) { return InBlock(addr, kNdmaBase, 4 * kNdmaStride); }
inline bool InCamera(u32 addr) { return InBlock(addr, 0x04004200, 0x100); }
inline bool InDsp(u32 addr) { return InBlock(addr, 0x04004300, 0x100); }

// Byte lane of an 8-bit access to a 16-bit register.
inline u32 LaneShift(u32 addr) { return (addr & 1) * 8; }

DSi_NdmaChannel& NdmaAt(DSi& d, u32 cpu, u32 addr) { return d.Ndma[cpu * 4 + (addr - kNdmaBase) / kNdmaStride]; }
u32 NdmaOffset(u32 addr) { return (addr - kNdmaBase) % kNdmaStride; }

u32 NwramControlPart(const DSi& d, u32 cpu, u32 addr, u32 size) {
    return PartOfWord(d.NwramControl[cpu][(addr - kNwramControlBase) >> 2], addr, size);
}

template <typename T>
T CameraRead(DSi& d, u32 addr) {
    if constexpr (sizeof(T) == 1)
        return d.Camera.Read8(addr);
    else if constexpr (sizeof(T) == 2)
        return d.Camera.Read16(addr);
    else
        return d.Camera.Read32(addr);
}

// The SD/MMC (0x040048xx-0x040049xx) or SDIO (0x04004Axx-0x04004Bxx)
// controller: 16 bits, or two halves except at the 32-bit FIFO word.
DSi_SDController* SdControllerAt(DSi& d, u32 addr) {
    if (InBlock(addr, 0x04004800, 0x200)) return &d.SdMmc;
    if (InBlock(addr, 0x04004A00, 0x200)) return &d.Sdio;
    return nullptr;
}

template <typename T>
bool SdRead(DSi_SDController& sd, u32 addr, T* out) {
    if constexpr (sizeof(T) == 2) {
        *out = sd.Read(addr);
    } else if constexpr (sizeof(T) == 4) {
        if ((addr & 0x1FF) == 0x10C)
            *out = sd.ReadFifo32();
        else
            *out = sd.Read(addr) | (u32(sd.Read(addr + 2)) << 16);
    } else {
        return false;
    }
    return true;
}

template <typename T>
bool SdWrite(DSi_SDController& sd, u32 addr, T v) {
    if constexpr (sizeof(T) == 2) {
        sd.Write(addr, v);
    } else if constexpr (sizeof(T) == 4) {
        if ((addr & 0x1FF) == 0x10C) {
            sd.WriteFifo32(v);
        } else {
            sd.Write(addr, u16(v));
            sd.Write(addr + 2, u16(v >> 16));
        }
    } else {
        return false;
    }
    return true;
}

// An AES register write of any width: the offset within the 16-byte
// register of the containing word (bytes) or of the half, the value in its
// lane and the lanes it covers.
template <typename T, typename Write>
void AesRegisterWrite(u32 addr, T v, u32 base, Write write) {
    const u32 offset = addr - base;
    if constexpr (sizeof(T) == 1)
        write(offset & ~3u, u32(v) << (8 * (offset & 3)), 0xFFu << (8 * (offset & 3)));
    else if constexpr (sizeof(T) == 2)
        write(offset, v, 0xFFFF);
    else
        write(offset, v, 0xFFFFFFFF);
}

template <typename T>
bool AesWrite(DSi& d, u32 addr, T v) {
    DSi_AESEngine& aes = d.Aes;
    if (InBlock(addr, 0x04004420, 0x10)) {
        AesRegisterWrite<T>(addr, v, 0x04004420, [&](u32 o, u32 x, u32 m) { aes.WriteIv(o, x, m); });
        return true;
    }
    if (InBlock(addr, 0x04004430, 0x10)) {
        AesRegisterWrite<T>(addr, v, 0x04004430, [&](u32 o, u32 x, u32 m) { aes.WriteMac(o, x, m); });
        return true;
    }
    if (InBlock(addr, 0x04004440, 0xC0)) {
        // Key slot n at 0x04004440 + 48n: the normal key, then keys X and Y.
        const u32 slot = (addr - 0x04004440) / 48, part = (addr - 0x04004440) % 48 / 16;
        const u32 base = 0x04004440 + 48 * slot + 16 * part;
        AesRegisterWrite<T>(addr, v, base, [&](u32 o, u32 x, u32 m) {
            if (part == 0)
                aes.WriteKeyNormal(slot, o, x, m);
            else if (part == 1)
                aes.WriteKeyX(slot, o, x, m);
            else
                aes.WriteKeyY(slot, o, x, m);
        });
        return true;
    }
    if constexpr (sizeof(T) == 2) {
        if (addr == 0x04004406) {
            aes.WriteBlockCount(u32(v) << 16);
            return true;
        }
    }
    if constexpr (sizeof(T) == 4) {
        switch (addr) {
        case 0x04004400: aes.WriteControl(v); return true;
        case 0x04004404: aes.WriteBlockCount(v); return true;
        case 0x04004408: aes.WriteInputFifo(v); return true;
        }
    }
    return false;
}

template <typename T>
void CameraWrite(DSi& d, u32 addr, T v) {
    if constexpr (sizeof(T) == 1)
        d.Camera.Write8(addr, v);
    else if constexpr (sizeof(T) == 2)
        d.Camera.Write16(addr, v);
    else
        d.Camera.Write32(addr, v);
}

template <typename T>
T DspRead(DSi& d, u32 addr) {
    if constexpr (sizeof(T) == 1)
        return d.Dsp.Read8(addr);
    else if constexpr (sizeof(T) == 2)
        return d.Dsp.Read16(addr);
    else
        return d.Dsp.Read32(addr);
}

template <typename T>
void DspWrite(DSi& d, u32 addr, T v) {
    if constexpr (sizeof(T) == 1)
        d.Dsp.Write8(addr, v);
    else if constexpr (sizeof(T) == 2)
        d.Dsp.Write16(addr, v);
    else
        d.Dsp.Write32(addr, v);
}

// Registers both CPUs reach the same way, each through its own copy or
// block: the second card interface, the NWRAM control words and the NDMA
// registers.
template <typename T>
bool SharedRead(DSi& d, u32 cpu, u32 addr, T* out) {
    constexpr u32 size = sizeof(T);
    u32 word;
    if (InSecondCard(addr)) {
        if (!CardRead(*d.cartSlot2, cpu, addr, size, &word)) return false;
        *out = T(word);
        return true;
    }
    if (InNwramControl(addr)) {
        *out = T(NwramControlPart(d, cpu, addr, size));
        return true;
    }
    if constexpr (size == 4) {
        if (addr == 0x04102010) {
            *out = d.cartSlot2->ReadRomData(cpu);
            return true;
        }
        if (addr == 0x04004100) {
            *out = d.NdmaGlobalControl[cpu];
            return true;
        }
        if (InNdma(addr)) {
            *out = NdmaAt(d, cpu, addr).ReadRegister(NdmaOffset(addr));
            return true;
        }
    }
    return false;
}

template <typename T>
bool SharedWrite(DSi& d, u32 cpu, u32 addr, T v) {
    constexpr u32 size = sizeof(T);
    if (InSecondCard(addr)) {
        CardWrite(*d.cartSlot2, cpu, addr, size, v);
        return true;
    }
    if constexpr (size == 4) {
        if (addr == 0x04102010) {
            d.cartSlot2->WriteRomData(cpu, v);
            return true;
        }
        if (addr == 0x04004054 || addr == 0x04004058 || addr == 0x0400405C) {
            d.MapNwramRange(cpu, (addr - kNwramWindowBase) / 4, v);
            return true;
        }
        if (addr == 0x04004100) {
            d.NdmaGlobalControl[cpu] = v & kNdmaGlobalMask;
            return true;
        }
        if (InNdma(addr)) {
            NdmaAt(d, cpu, addr).WriteRegister(NdmaOffset(addr), v);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// ARM9

template <typename T>
bool IoRead9(DSi& d, u32 addr, T* out) {
    constexpr u32 size = sizeof(T);
    if (SharedRead<T>(d, 0, addr, out)) return true;
    if (InCamera(addr)) {
        *out = CameraRead<T>(d, addr);
        return true;
    }
    if (InDsp(addr)) {
        *out = DspRead<T>(d, addr);
        return true;
    }
    u32 v;
    switch (addr) {
    case 0x04004000: v = d.ScfgRomControl & 0xFF; break;
    case 0x04004004:
        if (size == 1) return false;
        v = size == 2 ? d.ScfgClock9 : d.ScfgClock9 | (u32(d.ScfgResetControl) << 16);
        break;
    case 0x04004006:
        if (size == 4) return false;
        v = size == 1 ? d.ScfgResetControl & 0xFF : d.ScfgResetControl;
        break;
    case 0x04004008:
        if (size != 4) return false;
        v = d.ScfgExt[0];
        break;
    case 0x04004010:
        if (size == 1) return false;
        v = d.ScfgCardControl;
        break;
    default: return false;
    }
    *out = T(v);
    return true;
}

template <typename T>
bool IoWrite9(DSi& d, u32 addr, T v) {
    constexpr u32 size = sizeof(T);
    if (SharedWrite<T>(d, 0, addr, v)) return true;
    if (InCamera(addr)) {
        CameraWrite<T>(d, addr, v);
        return true;
    }
    if (InDsp(addr)) {
        DspWrite<T>(d, addr, v);
        return true;
    }
    // Only the ARM9 maps banks; the bytes of a wider write in order.
    if (InNwramBankBytes(addr)) {
        for (u32 i = 0; i < size; i++) d.WriteNwramBankByte(addr - kNwramControlBase + i, u8(v >> (8 * i)));
        return true;
    }
    switch (addr) {
    case 0x04000301: return size == 1;
    case 0x04004004:
        if (size == 1) return false;
        d.SetClock9(u16(v));
        if constexpr (size == 4) {
            d.ScfgResetControl = u16(v >> 16);
            d.DspSetResetLine(d.ScfgResetControl & 1);
        }
        return true;
    case 0x04004006:
        if (size == 4) return false;
        d.ScfgResetControl = size == 1 ? u16((d.ScfgResetControl & 0xFF00) | u8(v)) : u16(v);
        d.DspSetResetLine(d.ScfgResetControl & 1);
        return true;
    case 0x04004008:
        if (size != 4) return false;
        d.WriteScfgExt9(v);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// ARM7

template <typename T>
bool IoRead7(DSi& d, u32 addr, T* out) {
    constexpr u32 size = sizeof(T);
    if (SharedRead<T>(d, 1, addr, out)) return true;
    // Each read of the microphone data takes a word of its own.
    if (InBlock(addr, 0x04004604, 4)) {
        *out = T(PartOfWord(d.I2S.ReadMicData(), addr, size));
        return true;
    }
    if (InBlock(addr, kPort4C00, 5) && size != 4) {
        const u32 i = addr - kPort4C00;
        *out = T(size == 1 || i == 4 ? d.Port4C00[i] : d.Port4C00[i] | (d.Port4C00[i + 1] << 8));
        return true;
    }
    if (DSi_SDController* sd = SdControllerAt(d, addr)) return SdRead<T>(*sd, addr, out);
    if constexpr (size == 4) {
        if (addr == 0x04004400) {
            *out = d.Aes.ReadControl();
            return true;
        }
        if (addr == 0x0400440C) {
            *out = d.Aes.ReadOutputFifo();
            return true;
        }
    }
    if (InBlock(addr, kConsoleIdBase, 8)) {
        const u64 id = d.ConsoleId() >> (8 * (addr - kConsoleIdBase));
        *out = T(size == 4 ? u32(id) : u32(id) & ((1u << (8 * size)) - 1));
        return true;
    }
    u32 v;
    switch (addr) {
    case 0x04000218:
    case 0x0400021C:
        if (size == 1) return false;
        v = addr == 0x04000218 ? d.IE2 : d.IF2;
        if (size == 2) v &= 0xFFFF;
        break;
    case 0x04004000: v = size == 1 ? d.ScfgRomControl & 0xFF : d.ScfgRomControl; break;
    case 0x04004001:
        if (size != 1) return false;
        v = d.ScfgRomControl >> 8;
        break;
    case 0x04004002:
        if (size == 4) return false;
        v = 0;
        break;
    case 0x04004004:
        if (size != 2) return false;
        v = d.ScfgClock7;
        break;
    case 0x04004006:
        if (size != 2) return false;
        v = 0;
        break;
    case 0x04004008:
        if (size != 4) return false;
        v = d.ScfgExt[1];
        break;
    case 0x04004010:
        if (size == 1) return false;
        v = d.ScfgCardControl;
        break;
    case 0x04004500:
        if (size != 1) return false;
        v = d.I2CBus.ReadData();
        break;
    case 0x04004501:
        if (size != 1) return false;
        v = d.I2CBus.ReadControl();
        break;
    case 0x04004600:
    case 0x04004601:
        if (size != 1 && addr == 0x04004601) return false;
        v = size == 1 ? u8(d.I2S.ReadMicControl() >> LaneShift(addr)) : d.I2S.ReadMicControl();
        break;
    case 0x04004602:
    case 0x04004603:
        if (size == 4) return false;
        v = 0;
        break;
    case 0x04004700:
    case 0x04004701:
        if (size != 1 && addr == 0x04004701) return false;
        v = size == 1 ? u8(d.I2S.ReadSoundExtControl() >> LaneShift(addr)) : d.I2S.ReadSoundExtControl();
        break;
    case 0x04004C05:
        if (size != 1) return false;
        v = 0;
        break;
    case 0x04004D08: v = 0; break;
    default: return false;
    }
    *out = T(v);
    return true;
}

template <typename T>
bool IoWrite7(DSi& d, u32 addr, T v) {
    constexpr u32 size = sizeof(T);
    if (SharedWrite<T>(d, 1, addr, v)) return true;
    if (InBlock(addr, kNwramProtection, 4)) {
        // The protection word is the ARM7's to write, into both copies.
        const u32 shift = (addr & 3) * 8;
        const u32 mask = (size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1) << shift;
        d.WriteNwramProtection((d.NwramControl[1][8] & ~mask) | ((u32(v) << shift) & mask));
        return true;
    }
    if (DSi_SDController* sd = SdControllerAt(d, addr)) return SdWrite<T>(*sd, addr, v);
    if (AesWrite<T>(d, addr, v)) return true;
    if constexpr (size == 4) {
        if (InDsp(addr)) {
            d.Dsp.Write32(addr, v);
            return true;
        }
    }
    if (InBlock(addr, kPort4C00, 5) && size != 4) {
        const u32 i = addr - kPort4C00;
        d.Port4C00[i] = u8(v);
        if (size == 2 && i != 4) d.Port4C00[i + 1] = u8(v >> 8);
        return true;
    }
    switch (addr) {
    case 0x04000180:
        // The ARM7 lets a RAM size change of the boot code take effect here;
        // the sync write itself is the console's.
        if (size != 1 && !(v & 0xF00)) d.ApplyDeferredRamSize();
        return false;
    case 0x04000218:
        if (size == 1) return false;
        d.IE2 = v & kIrq2Mask;
        d.UpdateIrq(1);
        return true;
    case 0x0400021C:
        if (size == 1) return false;
        d.IF2 &= ~(v & kIrq2Mask);
        d.UpdateIrq(1);
        return true;
    case 0x04004000:
        // Bits can be set, never cleared.
        d.ScfgRomControl |= u16(size == 1 ? (v & 3) : (v & 0x703));
        return true;
    case 0x04004001:
        if (size != 1) return false;
        d.ScfgRomControl |= u16((v & 7) << 8);
        return true;
    case 0x04004002: return size != 4;
    case 0x04004004:
        if (size != 2) return false;
        d.ScfgClock7 = v & 0x187;
        return true;
    case 0x04004008:
        if (size != 4) return false;
        d.WriteScfgExt7(v);
        return true;
    case 0x04004010:
        if (size == 1) return false;
        if constexpr (size == 4) d.CardRegister12 = u16(v >> 16);
        d.WriteCardControl(u16(v), 0xFFFF);
        return true;
    case 0x04004012:
        if (size != 2) return false;
        d.CardRegister12 = u16(v);
        return true;
    case 0x04004014:
        if (size == 1) return false;
        d.CardPowerOffDelay = u16(v);
        return true;
    case 0x04004500:
        if (size != 1) return false;
        d.I2CBus.WriteData(u8(v));
        return true;
    case 0x04004501:
        if (size != 1) return false;
        d.I2CBus.WriteControl(u8(v));
        return true;
    case 0x04004600:
    case 0x04004601:
        if (size == 1)
            d.I2S.WriteMicControl(u16(v << LaneShift(addr)), u16(0xFF << LaneShift(addr)));
        else if (addr == 0x04004600)
            d.I2S.WriteMicControl(u16(v), 0xFFFF);
        else
            return false;
        return true;
    case 0x04004700:
    case 0x04004701:
        if (size == 1)
            d.I2S.WriteSoundExtControl(u16(v << LaneShift(addr)), u16(0xFF << LaneShift(addr)));
        else if (addr == 0x04004700)
            d.I2S.WriteSoundExtControl(u16(v), 0xFFFF);
        else
            return false;
        return true;
    }
    return false;
}

} // namespace

bool DSi::Arm9RegisterAccessible(u32 addr) const {
    const u32 ext = ScfgExt[0];
    if ((addr >> 12) == 0x04004) {
        switch ((addr >> 8) & 0xF) {
        case 0x0: return ext & (1u << 31);
        case 0x1: return ext & (1u << 16);
        case 0x2: return ext & (1u << 17);
        case 0x3: return ext & (1u << 18);
        }
        return true;
    }
    if ((addr >> 12) == 0x04002 || (addr >> 12) == 0x04102) return ext & (1u << 24);
    return true;
}

bool DSi::Arm7RegisterAccessible(u32 addr) const {
    const u32 ext = ScfgExt[1];
    if ((addr >> 12) == 0x04004) {
        switch ((addr >> 8) & 0xF) {
        case 0x0: return ext & (1u << 31);
        case 0x1: return ext & (1u << 16);
        case 0x4: return ext & (1u << 17);
        case 0x5: return ext & (1u << 22);
        case 0x6: return ext & (1u << 20);
        case 0x7: return ext & (1u << 21);
        case 0x8:
        case 0x9: return ext & (1u << 18);
        case 0xA:
        case 0xB: return ext & (1u << 19);
        case 0xC: return ext & (1u << 23);
        case 0xD: return !(ScfgRomControl & (1u << 10));
        }
        return true; // the camera, DSP and 0x04004Exx-Fxx blocks stay visible
    }
    if ((addr >> 12) == 0x04002 || (addr >> 12) == 0x04102) return ext & (1u << 24);
    return true;
}

u8 DSi::ARM9IORead8(u32 addr) {
    u8 v;
    if (!Arm9RegisterAccessible(addr)) return 0;
    return IoRead9<u8>(*this, addr, &v) ? v : NDS::ARM9IORead8(addr);
}

u16 DSi::ARM9IORead16(u32 addr) {
    u16 v;
    if (!Arm9RegisterAccessible(addr)) return 0;
    return IoRead9<u16>(*this, addr, &v) ? v : NDS::ARM9IORead16(addr);
}

u32 DSi::ARM9IORead32(u32 addr) {
    u32 v;
    if (!Arm9RegisterAccessible(addr)) return 0;
    return IoRead9<u32>(*this, addr, &v) ? v : NDS::ARM9IORead32(addr);
}

void DSi::ARM9IOWrite8(u32 addr, u8 val) {
    if (Arm9RegisterAccessible(addr) && !IoWrite9<u8>(*this, addr, val)) NDS::ARM9IOWrite8(addr, val);
}

void DSi::ARM9IOWrite16(u32 addr, u16 val) {
    if (Arm9RegisterAccessible(addr) && !IoWrite9<u16>(*this, addr, val)) NDS::ARM9IOWrite16(addr, val);
}

void DSi::ARM9IOWrite32(u32 addr, u32 val) {
    if (Arm9RegisterAccessible(addr) && !IoWrite9<u32>(*this, addr, val)) NDS::ARM9IOWrite32(addr, val);
}

u8 DSi::ARM7IORead8(u32 addr) {
    u8 v;
    if (!Arm7RegisterAccessible(addr)) return 0;
    return IoRead7<u8>(*this, addr, &v) ? v : NDS::ARM7IORead8(addr);
}

u16 DSi::ARM7IORead16(u32 addr) {
    u16 v;
    if (!Arm7RegisterAccessible(addr)) return 0;
    return IoRead7<u16>(*this, addr, &v) ? v : NDS::ARM7IORead16(addr);
}

u32 DSi::ARM7IORead32(u32 addr) {
    u32 v;
    if (!Arm7RegisterAccessible(addr)) return 0;
    return IoRead7<u32>(*this, addr, &v) ? v : NDS::ARM7IORead32(addr);
}

void DSi::ARM7IOWrite8(u32 addr, u8 val) {
    if (Arm7RegisterAccessible(addr) && !IoWrite7<u8>(*this, addr, val)) NDS::ARM7IOWrite8(addr, val);
}

void DSi::ARM7IOWrite16(u32 addr, u16 val) {
    if (Arm7RegisterAccessible(addr) && !IoWrite7<u16>(*this, addr, val)) NDS::ARM7IOWrite16(addr, val);
}

void DSi::ARM7IOWrite32(u32 addr, u32 val) {
    if (Arm7RegisterAccessible(addr) && !IoWrite7<u32>(*this, addr, val)) NDS::ARM7IOWrite32(addr, val);
}

} // namespace Tessarin
