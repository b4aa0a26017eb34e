// ARM9 I/O register map, 0x04000000-0x04FFFFFF: the console's own registers,
// the devices behind the others, and the emulator identification and debug
// window at 0x04FFFA00.
#include "core/io_common.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

using namespace IoShared;

constexpr char kEmulatorId[16] = "Tessarin 1.1";

inline bool InEngineA(u32 addr) { return addr < 0x04000060; }
inline bool InEngineB(u32 addr) { return addr >= 0x04001000 && addr < 0x04001060; }
inline bool In3d(u32 addr) { return addr >= 0x04000320 && addr < 0x040006A4; }
inline bool InDma(u32 addr) { return addr >= 0x040000B0 && addr < 0x040000E0; }
inline bool InDmaFill(u32 addr) { return addr >= 0x040000E0 && addr < 0x040000F0; }
inline bool InTimers(u32 addr) { return addr >= 0x04000100 && addr < 0x04000110; }
inline bool InCard(u32 addr) { return addr >= 0x040001A0 && addr < 0x040001B0; }
inline bool InDsiBlock(u32 addr) { return addr >= 0x04004000 && addr < 0x04005000; }
inline bool InCapture8(u32 addr) {
    return (addr >= 0x04000064 && addr < 0x0400006E) || addr == 0x0400106C || addr == 0x0400106D;
}

// Registers readable at every width, as the 32-bit word at the aligned address.
bool ReadWordRegister(NDS& n, u32 addr, u32* word) {
    switch (addr & ~3u) {
    case 0x04000180: *word = n.IPCSYNC9; return true;
    case 0x04000208: *word = n.IME[0]; return true;
    case 0x04000240:
        *word = n.gpu.VRAMCNT[0] | (n.gpu.VRAMCNT[1] << 8) | (n.gpu.VRAMCNT[2] << 16) | (u32(n.gpu.VRAMCNT[3]) << 24);
        return true;
    case 0x04000244:
        *word = n.gpu.VRAMCNT[4] | (n.gpu.VRAMCNT[5] << 8) | (n.gpu.VRAMCNT[6] << 16) | (u32(n.WRAMCNT) << 24);
        return true;
    case 0x04000248: *word = n.gpu.VRAMCNT[7] | (n.gpu.VRAMCNT[8] << 8); return true;
    case 0x04000280: *word = n.DIVCNT; return true;
    case 0x04000290: *word = u32(n.divNumerator); return true;
    case 0x04000294: *word = u32(n.divNumerator >> 32); return true;
    case 0x04000298: *word = u32(n.divDenominator); return true;
    case 0x0400029C: *word = u32(n.divDenominator >> 32); return true;
    case 0x040002A0: *word = u32(n.divQuotient); return true;
    case 0x040002A4: *word = u32(n.divQuotient >> 32); return true;
    case 0x040002A8: *word = u32(n.divRemainder); return true;
    case 0x040002AC: *word = u32(n.divRemainder >> 32); return true;
    case 0x040002B0: *word = n.SQRTCNT; return true;
    case 0x040002B4: *word = n.sqrtRes; return true;
    case 0x040002B8: *word = u32(n.sqrtVal); return true;
    case 0x040002BC: *word = u32(n.sqrtVal >> 32); return true;
    case 0x04000300: *word = n.POSTFLG9; return true;
    }
    return false;
}

// The VRAM bank control bytes, each to its bank's mapping operation.
void WriteVramCnt(NDS& n, u32 addr, u8 val) {
    GPU& gpu = n.gpu;
    switch (addr) {
    case 0x04000240: gpu.MapVramAB(0, val); break;
    case 0x04000241: gpu.MapVramAB(1, val); break;
    case 0x04000242: gpu.MapVramCD(2, val); break;
    case 0x04000243: gpu.MapVramCD(3, val); break;
    case 0x04000244: gpu.MapVramE(4, val); break;
    case 0x04000245: gpu.MapVramFG(5, val); break;
    case 0x04000246: gpu.MapVramFG(6, val); break;
    case 0x04000247: n.MapSharedWram(val); break;
    case 0x04000248: gpu.MapVramH(7, val); break;
    case 0x04000249: gpu.MapVramI(8, val); break;
    }
}

inline bool InVramCnt(u32 addr) { return addr >= 0x04000240 && addr < 0x0400024A; }

void WritePostFlg9(NDS& n, u32 val) { n.POSTFLG9 = u8((val & 3) | (n.POSTFLG9 & 1)); }

void WritePowCnt1(NDS& n, u32 val) {
    n.POWCNT1 = u16(val & 0x820F);
    n.gpu.SetPowerCnt(n.POWCNT1);
}

// Copies the zero-terminated guest text at `addr` for the debug string window.
void LogDebugString(NDS& n, u32 addr) {
    char text[1024];
    u32 len = 0;
    while (len < sizeof(text) - 1) {
        char c = char(n.ARM9Read8(addr + len));
        if (!c) break;
        text[len++] = c;
    }
    text[len] = 0;
    PlatformLog(LogDebug, "%s", text);
}

} // namespace

u8 NDS::ARM9IORead8(u32 addr) {
    u32 word;
    if (ReadWordRegister(*this, addr, &word)) return u8(PartOfWord(word, addr, 1));
    if (InCard(addr) && CardRead(*this, 0, addr, 1, &word)) return u8(word);

    switch (addr) {
    case 0x04000004: return u8(gpu.DISPSTAT[0]);
    case 0x04000005: return u8(gpu.DISPSTAT[0] >> 8);
    case 0x04000006: return u8(gpu.VCount);
    case 0x04000007: return u8(gpu.VCount >> 8);
    case 0x04000130: lagFlag = false; return u8(keyInput);
    case 0x04000131: lagFlag = false; return u8(keyInput >> 8);
    case 0x04000132: return u8(KEYCNT[0]);
    case 0x04000133: return u8(KEYCNT[0] >> 8);
    }
    if (InEngineA(addr)) return gpu.engineA.Read8(addr);
    if (InCapture8(addr) && addr != 0x04000068 && addr != 0x04000069 && addr != 0x0400006A && addr != 0x0400006B)
        return gpu.Read8(addr);
    if (In3d(addr)) return gpu.gpu3d.Read8(addr);
    if (InEngineB(addr)) return gpu.engineB.Read8(addr);
    if (addr >= 0x04FFFA00 && addr < 0x04FFFA10) return u8(kEmulatorId[addr & 0xF]);
    if (InDsiBlock(addr)) return 0;

    PlatformLog(LogDebug, "unknown ARM9 IO read8 %08X %08X\n", addr, arm9.R[15]);
    return 0;
}

u16 NDS::ARM9IORead16(u32 addr) {
    u32 word;
    u16 half;
    if (ReadWordRegister(*this, addr, &word)) return u16(PartOfWord(word, addr, 2));
    if (InCard(addr) && CardRead(*this, 0, addr, 2, &word)) return u16(word);
    if (InDma(addr) && DmaRead16(*this, 0, addr, &half)) return half;
    if (InDmaFill(addr)) return u16(dmaFill[(addr >> 2) & 3] >> ((addr & 2) * 8));
    if (InTimers(addr)) return TimerRead16(*this, 0, addr);

    switch (addr) {
    case 0x04000004: return gpu.DISPSTAT[0];
    case 0x04000006: return gpu.VCount;
    case 0x04000060: return gpu.gpu3d.Read16(addr);
    case 0x04000064:
    case 0x04000066:
    case 0x0400006C:
    case 0x0400106C: return gpu.Read16(addr);
    case 0x04000130: lagFlag = false; return u16(keyInput);
    case 0x04000132: return KEYCNT[0];
    case 0x04000184: return IpcFifoCntRead(0);
    case 0x04000204: return EXMEMCNT[0];
    case 0x04000210: return u16(IE[0]);
    case 0x04000212: return u16(IE[0] >> 16);
    case 0x04000214: return u16(IF[0]);
    case 0x04000216: return u16(IF[0] >> 16);
    case 0x04000304: return POWCNT1;
    }
    if (InEngineA(addr)) return gpu.engineA.Read16(addr);
    if (In3d(addr)) return gpu.gpu3d.Read16(addr);
    if (InEngineB(addr)) return gpu.engineB.Read16(addr);
    if (InDsiBlock(addr)) return 0;

    PlatformLog(LogDebug, "unknown ARM9 IO read16 %08X %08X\n", addr, arm9.R[15]);
    return 0;
}

u32 NDS::ARM9IORead32(u32 addr) {
    u32 word;
    if (ReadWordRegister(*this, addr, &word)) return word;
    if (InCard(addr) && CardRead(*this, 0, addr, 4, &word)) return word;
    if (InDma(addr)) return DmaRead32(*this, 0, addr);
    if (InDmaFill(addr)) return dmaFill[(addr >> 2) & 3];
    if (InTimers(addr)) return TimerRead32(*this, 0, addr);

    switch (addr) {
    case 0x04000004: return gpu.DISPSTAT[0] | (u32(gpu.VCount) << 16);
    case 0x04000060: return gpu.gpu3d.Read32(addr);
    case 0x04000064:
    case 0x0400006C:
    case 0x0400106C: return gpu.Read32(addr);
    case 0x040000F4: return 0;
    case 0x04000130: lagFlag = false; return (keyInput & 0xFFFF) | (u32(KEYCNT[0]) << 16);
    case 0x04000184: return IpcFifoCntRead(0);
    case 0x04000210: return IE[0];
    case 0x04000214: return IF[0];
    case 0x04000304: return POWCNT1;
    case 0x04100000: return IpcFifoRecv(0);
    case 0x04100010: return cartSlot->ReadRomData(0);
    case 0x04FFFA20: return u32(CurrentSysTime());
    case 0x04FFFA24: return u32(CurrentSysTime() >> 32);
    }
    if (InEngineA(addr)) return gpu.engineA.Read32(addr);
    if (In3d(addr)) return gpu.gpu3d.Read32(addr);
    if (InEngineB(addr)) return gpu.engineB.Read32(addr);
    if (InDsiBlock(addr)) return 0;

    PlatformLog(LogDebug, "unknown ARM9 IO read32 %08X %08X\n", addr, arm9.R[15]);
    return 0;
}

void NDS::ARM9IOWrite8(u32 addr, u8 val) {
    if (InCard(addr)) {
        CardWrite(*this, 0, addr, 1, val);
        return;
    }
    if (InVramCnt(addr)) {
        WriteVramCnt(*this, addr, val);
        return;
    }

    switch (addr) {
    case 0x04000004: gpu.SetDispStat(0, val, 0x00FF); return;
    case 0x04000005: gpu.SetDispStat(0, u16(val << 8), 0xFF00); return;
    case 0x04000006: gpu.SetVCount(val, 0x00FF); return;
    case 0x04000007: gpu.SetVCount(u16(val << 8), 0xFF00); return;
    case 0x04000060:
    case 0x04000061: gpu.gpu3d.Write8(addr, val); return;
    case 0x04000132: KEYCNT[0] = u16((KEYCNT[0] & 0xFF00) | val); return;
    case 0x04000133: KEYCNT[0] = u16((KEYCNT[0] & 0x00FF) | (val << 8)); return;
    case 0x04000181: IpcSyncWrite(0, u16(val << 8)); return;
    case 0x04000188: IpcFifoSend(0, val * 0x01010101u); return;
    case 0x04000208: WriteIme(*this, 0, val); return;
    case 0x04000300: WritePostFlg9(*this, val); return;
    case 0x04FFFA1C: PlatformLog(LogDebug, "%c", val); return;
    }
    if (InEngineA(addr)) return gpu.engineA.Write8(addr, val);
    if (InCapture8(addr)) return gpu.Write8(addr, val);
    if (In3d(addr)) return gpu.gpu3d.Write8(addr, val);
    if (InEngineB(addr)) return gpu.engineB.Write8(addr, val);

    PlatformLog(LogDebug, "unknown ARM9 IO write8 %08X %02X %08X\n", addr, val, arm9.R[15]);
}

void NDS::ARM9IOWrite16(u32 addr, u16 val) {
    if (InCard(addr)) {
        CardWrite(*this, 0, addr, 2, val);
        return;
    }
    if (InVramCnt(addr)) {
        WriteVramCnt(*this, addr, u8(val));
        WriteVramCnt(*this, addr + 1, u8(val >> 8));
        return;
    }
    if (InDma(addr) && DmaWrite16(*this, 0, addr, val)) return;
    if (InDmaFill(addr)) {
        u32& fill = dmaFill[(addr >> 2) & 3];
        u32 shift = (addr & 2) * 8;
        fill = (fill & ~(0xFFFFu << shift)) | (u32(val) << shift);
        return;
    }
    if (InTimers(addr)) return TimerWrite16(*this, 0, addr, val);

    switch (addr) {
    case 0x04000004: gpu.SetDispStat(0, val, 0xFFFF); return;
    case 0x04000006: gpu.SetVCount(val, 0xFFFF); return;
    case 0x04000060: gpu.gpu3d.Write16(addr, val); return;
    case 0x04000064:
    case 0x04000066:
    case 0x04000068:
    case 0x0400006A:
    case 0x0400006C:
    case 0x0400106C: gpu.Write16(addr, val); return;
    case 0x04000132: KEYCNT[0] = val; return;
    case 0x04000180: IpcSyncWrite(0, val); return;
    case 0x04000184: IpcFifoCntWrite(0, val); return;
    case 0x04000188: IpcFifoSend(0, val * 0x00010001u); return;
    case 0x04000204: SetExMemCnt(0, val, 0xFFFF); return;
    case 0x04000208: WriteIme(*this, 0, val); return;
    case 0x04000210: WriteIe(*this, 0, val, 0x0000FFFF); return;
    case 0x04000212: WriteIe(*this, 0, u32(val) << 16, 0xFFFF0000); return;
    case 0x04000214: AcknowledgeIf(*this, 0, val); return;
    case 0x04000216: AcknowledgeIf(*this, 0, u32(val) << 16); return;
    case 0x04000280:
        DIVCNT = val;
        StartDiv();
        return;
    case 0x040002B0:
        SQRTCNT = val;
        StartSqrt();
        return;
    case 0x04000300: WritePostFlg9(*this, val); return;
    case 0x04000304: WritePowCnt1(*this, val); return;
    }
    if (InEngineA(addr)) return gpu.engineA.Write16(addr, val);
    if (In3d(addr)) return gpu.gpu3d.Write16(addr, val);
    if (InEngineB(addr)) return gpu.engineB.Write16(addr, val);

    PlatformLog(LogDebug, "unknown ARM9 IO write16 %08X %04X %08X\n", addr, val, arm9.R[15]);
}

void NDS::ARM9IOWrite32(u32 addr, u32 val) {
    if (InCard(addr)) {
        CardWrite(*this, 0, addr, 4, val);
        return;
    }
    if (InVramCnt(addr)) {
        for (u32 i = 0; i < 4; i++) WriteVramCnt(*this, addr + i, u8(val >> (8 * i)));
        return;
    }
    if (InDma(addr)) return DmaWrite32(*this, 0, addr, val);
    if (InDmaFill(addr)) {
        dmaFill[(addr >> 2) & 3] = val;
        return;
    }
    if (InTimers(addr)) return TimerWrite32(*this, 0, addr, val);

    switch (addr) {
    case 0x04000004:
        gpu.SetDispStat(0, u16(val), 0xFFFF);
        gpu.SetVCount(u16(val >> 16), 0xFFFF);
        return;
    case 0x04000060: gpu.gpu3d.Write32(addr, val); return;
    case 0x04000064:
    case 0x04000068:
    case 0x0400006C:
    case 0x0400106C: gpu.Write32(addr, val); return;
    case 0x04000130: KEYCNT[0] = u16(val >> 16); return;
    case 0x04000180: IpcSyncWrite(0, u16(val)); return;
    case 0x04000184: IpcFifoCntWrite(0, u16(val)); return;
    case 0x04000188: IpcFifoSend(0, val); return;
    case 0x04000204: SetExMemCnt(0, u16(val), 0xFFFF); return;
    case 0x04000208: WriteIme(*this, 0, val); return;
    case 0x04000210: WriteIe(*this, 0, val, 0xFFFFFFFF); return;
    case 0x04000214: AcknowledgeIf(*this, 0, val); return;
    case 0x04000280:
        DIVCNT = u16(val);
        StartDiv();
        return;
    case 0x04000290:
        divNumerator = (divNumerator & ~0xFFFFFFFFull) | val;
        StartDiv();
        return;
    case 0x04000294:
        divNumerator = (divNumerator & 0xFFFFFFFFull) | (u64(val) << 32);
        StartDiv();
        return;
    case 0x04000298:
        divDenominator = (divDenominator & ~0xFFFFFFFFull) | val;
        StartDiv();
        return;
    case 0x0400029C:
        divDenominator = (divDenominator & 0xFFFFFFFFull) | (u64(val) << 32);
        StartDiv();
        return;
    case 0x040002B0:
        SQRTCNT = u16(val);
        StartSqrt();
        return;
    case 0x040002B8:
        sqrtVal = (sqrtVal & ~0xFFFFFFFFull) | val;
        StartSqrt();
        return;
    case 0x040002BC:
        sqrtVal = (sqrtVal & 0xFFFFFFFFull) | (u64(val) << 32);
        StartSqrt();
        return;
    case 0x04000304: WritePowCnt1(*this, val); return;
    case 0x04100010: cartSlot->WriteRomData(0, val); return;
    case 0x04FFFA10: LogDebugString(*this, val); return;
    case 0x04FFFA14: DebugMessagePrint(0, val, false); return;
    case 0x04FFFA18: DebugMessagePrint(0, val, true); return;
    case 0x04FFFA1C: PlatformLog(LogDebug, "%c", u8(val)); return;
    }
    if (InEngineA(addr)) return gpu.engineA.Write32(addr, val);
    if (In3d(addr)) return gpu.gpu3d.Write32(addr, val);
    if (InEngineB(addr)) return gpu.engineB.Write32(addr, val);

    PlatformLog(LogDebug, "unknown ARM9 IO write32 %08X %08X %08X\n", addr, val, arm9.R[15]);
}

} // namespace Tessarin
