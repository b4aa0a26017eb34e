// ARM7 I/O register map, 0x04000000-0x047FFFFF: the console's own registers
// and the ARM7's devices (sound, SPI, clock, card block, wireless power).
#include "core/io_common.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

using namespace IoShared;

inline bool InDma(u32 addr) { return addr >= 0x040000B0 && addr < 0x040000E0; }
inline bool InTimers(u32 addr) { return addr >= 0x04000100 && addr < 0x04000110; }
inline bool InCard(u32 addr) { return addr >= 0x040001A0 && addr < 0x040001B0; }
inline bool InSound(u32 addr) { return addr >= 0x04000400 && addr < 0x04000520; }
inline bool InDsiBlock(u32 addr) { return addr >= 0x04004000 && addr < 0x04005000; }

// EXTKEYIN: X, Y, pen up and lid from the key word; bits 2-5 read as 1.
inline u16 ExtKeyIn(const NDS& n) { return u16(((n.keyInput >> 16) & 0xFF) | 0x3C); }

// Registers readable at every width, as the 32-bit word at the aligned address.
bool ReadWordRegister(NDS& n, u32 addr, u32* word) {
    switch (addr & ~3u) {
    case 0x04000138: *word = RtcReadIO(n.rtc); return true;
    case 0x04000180: *word = n.IPCSYNC7; return true;
    case 0x04000208: *word = n.IME[1]; return true;
    case 0x04000304: *word = n.POWCNT2; return true;
    }
    return false;
}

void WritePostFlg7(NDS& n, u32 val) {
    // Only the BIOS may set it, and only once.
    if (n.arm7.R[15] <= 0x3FFF && !(n.POSTFLG7 & 1)) n.POSTFLG7 = u8(val & 1);
}

void WritePowCnt2(NDS& n, u32 val) {
    u16 old = n.POWCNT2;
    n.POWCNT2 = u16(val & 3);
    n.spu.SetPowerCnt(n.POWCNT2);
    n.wifi.SetPowerCnt(n.POWCNT2);
    if ((old ^ n.POWCNT2) & 2) n.UpdateWifiTimings();
}

void WriteBiosProt(NDS& n, u32 val) {
    if (n.arm7BiosProt == 0) n.arm7BiosProt = u16(val & 0xFFFE);
}

void WriteHaltCnt(NDS& n, u8 val) {
    switch (val >> 6) {
    case 1: n.Stop(Stop_GBAModeNotSupported); break;
    case 2: n.arm7.halted = 1; break;
    case 3: n.EnterSleepMode(); break;
    }
}

} // namespace

u8 NDS::ARM7IORead8(u32 addr) {
    u32 word;
    if (ReadWordRegister(*this, addr, &word)) return u8(PartOfWord(word, addr, 1));
    if (InCard(addr) && CardRead(*this, 1, addr, 1, &word)) return u8(word);

    switch (addr) {
    case 0x04000004: return u8(gpu.DISPSTAT[1]);
    case 0x04000005: return u8(gpu.DISPSTAT[1] >> 8);
    case 0x04000006: return u8(gpu.VCount);
    case 0x04000007: return u8(gpu.VCount >> 8);
    case 0x04000130: return u8(keyInput);
    case 0x04000131: return u8(keyInput >> 8);
    case 0x04000132: return u8(KEYCNT[1]);
    case 0x04000133: return u8(KEYCNT[1] >> 8);
    case 0x04000134: return u8(RCNT);
    case 0x04000135: return u8(RCNT >> 8);
    case 0x04000136: return u8(ExtKeyIn(*this));
    case 0x04000137: return u8(ExtKeyIn(*this) >> 8);
    case 0x040001C2: return spi.ReadSpiData();
    case 0x04000240: return gpu.VRAMSTAT;
    case 0x04000241: return WRAMCNT;
    case 0x04000300: return POSTFLG7;
    }
    if (InSound(addr)) return spu.Read8(addr);
    if (InDsiBlock(addr)) return 0;

    PlatformLog(LogDebug, "unknown ARM7 IO read8 %08X %08X\n", addr, arm7.R[15]);
    return 0;
}

u16 NDS::ARM7IORead16(u32 addr) {
    u32 word;
    u16 half;
    if (ReadWordRegister(*this, addr, &word)) return u16(PartOfWord(word, addr, 2));
    if (InCard(addr) && CardRead(*this, 1, addr, 2, &word)) return u16(word);
    if (InDma(addr) && DmaRead16(*this, 1, addr, &half)) return half;
    if (InTimers(addr)) return TimerRead16(*this, 1, addr);

    switch (addr) {
    case 0x04000004: return gpu.DISPSTAT[1];
    case 0x04000006: return gpu.VCount;
    case 0x04000130: return u16(keyInput);
    case 0x04000132: return KEYCNT[1];
    case 0x04000134: return RCNT;
    case 0x04000136: return ExtKeyIn(*this);
    case 0x04000184: return IpcFifoCntRead(1);
    case 0x040001C0: return spi.ReadSpiCnt();
    case 0x040001C2: return spi.ReadSpiData();
    case 0x04000204: return EXMEMCNT[1];
    case 0x04000206: return (POWCNT2 & 2) ? WIFIWAITCNT : 0;
    case 0x04000210: return u16(IE[1]);
    case 0x04000212: return u16(IE[1] >> 16);
    case 0x04000300: return POSTFLG7;
    case 0x04000308: return arm7BiosProt;
    }
    if (InSound(addr)) return spu.Read16(addr);
    if (InDsiBlock(addr)) return 0;

    PlatformLog(LogDebug, "unknown ARM7 IO read16 %08X %08X\n", addr, arm7.R[15]);
    return 0;
}

u32 NDS::ARM7IORead32(u32 addr) {
    u32 word;
    if (ReadWordRegister(*this, addr, &word)) return word;
    if (InCard(addr) && CardRead(*this, 1, addr, 4, &word)) return word;
    if (InDma(addr)) return DmaRead32(*this, 1, addr);
    if (InTimers(addr)) return TimerRead32(*this, 1, addr);

    switch (addr) {
    case 0x04000004: return gpu.DISPSTAT[1] | (u32(gpu.VCount) << 16);
    case 0x04000130: return (keyInput & 0xFFFF) | (u32(KEYCNT[1]) << 16);
    case 0x04000134: return RCNT | (u32(ExtKeyIn(*this)) << 16);
    case 0x04000184: return IpcFifoCntRead(1);
    case 0x040001C0: return spi.ReadSpiCnt() | (u32(spi.ReadSpiData()) << 16);
    case 0x04000210: return IE[1];
    case 0x04000214: return IF[1];
    case 0x04000308: return arm7BiosProt;
    case 0x04100000: return IpcFifoRecv(1);
    case 0x04100010: return cartSlot->ReadRomData(1);
    }
    if (InSound(addr)) return spu.Read32(addr);
    if (InDsiBlock(addr)) return 0;

    PlatformLog(LogDebug, "unknown ARM7 IO read32 %08X %08X\n", addr, arm7.R[15]);
    return 0;
}

void NDS::ARM7IOWrite8(u32 addr, u8 val) {
    if (InCard(addr)) {
        CardWrite(*this, 1, addr, 1, val);
        return;
    }

    switch (addr) {
    case 0x04000004: gpu.SetDispStat(1, val, 0x00FF); return;
    case 0x04000005: gpu.SetDispStat(1, u16(val << 8), 0xFF00); return;
    case 0x04000006: gpu.SetVCount(val, 0x00FF); return;
    case 0x04000007: gpu.SetVCount(u16(val << 8), 0xFF00); return;
    case 0x04000132: KEYCNT[1] = u16((KEYCNT[1] & 0xFF00) | val); return;
    case 0x04000133: KEYCNT[1] = u16((KEYCNT[1] & 0x00FF) | (val << 8)); return;
    case 0x04000134: RCNT = u16((RCNT & 0xFF00) | val); return;
    case 0x04000135: RCNT = u16((RCNT & 0x00FF) | (val << 8)); return;
    case 0x04000138: RtcWriteIO(rtc, val, true); return;
    case 0x04000181: IpcSyncWrite(1, u16(val << 8)); return;
    case 0x04000188: IpcFifoSend(1, val * 0x01010101u); return;
    case 0x040001C2: spi.WriteSpiData(val); return;
    case 0x04000208: WriteIme(*this, 1, val); return;
    case 0x04000300: WritePostFlg7(*this, val); return;
    case 0x04000301: WriteHaltCnt(*this, val); return;
    }
    if (InSound(addr)) return spu.Write8(addr, val);

    PlatformLog(LogDebug, "unknown ARM7 IO write8 %08X %02X %08X\n", addr, val, arm7.R[15]);
}

void NDS::ARM7IOWrite16(u32 addr, u16 val) {
    if (InCard(addr)) {
        CardWrite(*this, 1, addr, 2, val);
        return;
    }
    if (InDma(addr) && DmaWrite16(*this, 1, addr, val)) return;
    if (InTimers(addr)) return TimerWrite16(*this, 1, addr, val);

    switch (addr) {
    case 0x04000004: gpu.SetDispStat(1, val, 0xFFFF); return;
    case 0x04000006: gpu.SetVCount(val, 0xFFFF); return;
    case 0x04000132: KEYCNT[1] = val; return;
    case 0x04000134: RCNT = val; return;
    case 0x04000138: RtcWriteIO(rtc, val, false); return;
    case 0x04000180: IpcSyncWrite(1, val); return;
    case 0x04000184: IpcFifoCntWrite(1, val); return;
    case 0x04000188: IpcFifoSend(1, val * 0x00010001u); return;
    case 0x040001C0: spi.WriteSpiCnt(val); return;
    case 0x040001C2: spi.WriteSpiData(u8(val)); return;
    case 0x04000204: SetExMemCnt(1, val, 0xFFFF); return;
    case 0x04000206:
        if (POWCNT2 & 2) SetWifiWaitCnt(val);
        return;
    case 0x04000208: WriteIme(*this, 1, val); return;
    case 0x04000210: WriteIe(*this, 1, val, 0x0000FFFF); return;
    case 0x04000212: WriteIe(*this, 1, u32(val) << 16, 0xFFFF0000); return;
    case 0x04000300: WritePostFlg7(*this, val); return;
    case 0x04000304: WritePowCnt2(*this, val); return;
    case 0x04000308: WriteBiosProt(*this, val); return;
    }
    if (InSound(addr)) return spu.Write16(addr, val);

    PlatformLog(LogDebug, "unknown ARM7 IO write16 %08X %04X %08X\n", addr, val, arm7.R[15]);
}

void NDS::ARM7IOWrite32(u32 addr, u32 val) {
    if (InCard(addr)) {
        CardWrite(*this, 1, addr, 4, val);
        return;
    }
    if (InDma(addr)) return DmaWrite32(*this, 1, addr, val);
    if (InTimers(addr)) return TimerWrite32(*this, 1, addr, val);

    switch (addr) {
    case 0x04000004:
        gpu.SetDispStat(1, u16(val), 0xFFFF);
        gpu.SetVCount(u16(val >> 16), 0xFFFF);
        return;
    case 0x04000130: KEYCNT[1] = u16(val >> 16); return;
    case 0x04000134: RCNT = u16(val); return;
    case 0x04000138: RtcWriteIO(rtc, u16(val), false); return;
    case 0x04000180: IpcSyncWrite(1, u16(val)); return;
    case 0x04000184: IpcFifoCntWrite(1, u16(val)); return;
    case 0x04000188: IpcFifoSend(1, val); return;
    case 0x040001C0:
        spi.WriteSpiCnt(u16(val));
        spi.WriteSpiData(u8(val >> 16));
        return;
    case 0x04000208: WriteIme(*this, 1, val); return;
    case 0x04000210: WriteIe(*this, 1, val, 0xFFFFFFFF); return;
    case 0x04000214: AcknowledgeIf(*this, 1, val); return;
    case 0x04000304: WritePowCnt2(*this, val); return;
    case 0x04000308: WriteBiosProt(*this, val); return;
    case 0x04100010: cartSlot->WriteRomData(1, val); return;
    }
    if (InSound(addr)) return spu.Write32(addr, val);

    PlatformLog(LogDebug, "unknown ARM7 IO write32 %08X %08X %08X\n", addr, val, arm7.R[15]);
}

} // namespace Tessarin
