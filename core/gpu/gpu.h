// Tessarin::GPU: the console's graphics unit. Owns the nine VRAM banks and
// everything that maps them into the engines' address spaces, palette RAM and
// OAM, the display registers and the line clock (DISPSTAT, VCOUNT, the
// main-memory display FIFO, master brightness), display capture, the two 2D
// engines, the 3D engine and the installed renderer.
//
// VRAM is kept in three views: the banks (the only storage a CPU writes), per
// area a bank set for every slot plus a direct pointer for slots that exactly
// one bank maps (the CPU read fast path), and per area a flat copy that the
// renderers read, refreshed lazily 512 bytes at a time from per-bank dirty bits.
#pragma once

#include <cstring>
#include <memory>

#include "core/gpu/gpu2d.h"
#include "core/gpu/gpu3d.h"
#include "core/gpu/renderer.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;
class GPU;

// Display timing in system cycles.
constexpr u32 kLineCycles = 2130;
constexpr u32 kHDrawCycles = 1584;
constexpr u32 kHBlankCycles = kLineCycles - kHDrawCycles;
constexpr u32 kFrameLines = 263;
constexpr u32 kVisibleLines = 192;
constexpr u32 kScreenWidth = 256;

enum VramBank : u32 { Bank_A, Bank_B, Bank_C, Bank_D, Bank_E, Bank_F, Bank_G, Bank_H, Bank_I, kVramBankCount };

constexpr u32 kVramSize = 656 * 1024;
constexpr u32 kVramUnit = 512;        // granularity of dirty tracking
constexpr u32 kVramBlock = 16 * 1024; // granularity of the engine and LCDC maps

// One bit per 512-byte unit of an area.
template <u32 Units>
struct VramDirty {
    static constexpr u32 kWords = (Units + 63) / 64;
    u64 bits[kWords] = {};
    bool Any() const {
        for (u64 w : bits)
            if (w) return true;
        return false;
    }
};

// Remembers, per slot of one flat area, the bank set it saw last, so a remap
// refreshes whole slots while an unchanged mapping follows the banks' dirty bits.
template <u32 AreaSize, u32 SlotSize>
struct VramTrackingSet {
    static constexpr u32 kSlots = AreaSize / SlotSize;
    static constexpr u32 kBitsPerSlot = SlotSize / kVramUnit;
    static constexpr u32 kUnits = AreaSize / kVramUnit;
    static constexpr u16 kUnseen = 0x8000;

    u16 seenSets[kSlots];

    void Reset() {
        for (u16& s : seenSets) s = kUnseen;
    }
    VramDirty<kUnits> DeriveDirty(const u32* currentSets, GPU& gpu);
};

using VramTrackBg = VramTrackingSet<512 * 1024, 16 * 1024>;    // engine A BG
using VramTrackObj = VramTrackingSet<256 * 1024, 16 * 1024>;   // engine A OBJ
using VramTrackSmall = VramTrackingSet<128 * 1024, 16 * 1024>; // engine B BG/OBJ, texture palette
using VramTrackTexture = VramTrackingSet<512 * 1024, 128 * 1024>;
using VramTrackBgExtPal = VramTrackingSet<32 * 1024, 8 * 1024>;
using VramTrackObjExtPal = VramTrackingSet<8 * 1024, 8 * 1024>;

// Capture mark bits (one mark per 32 KiB quarter of banks A-D).
constexpr u16 kCaptureValid = 1u << 15;
constexpr u16 kCaptureComplete = 1u << 14;
constexpr u16 kCaptureSynced = 1u << 13;

class GPU {
public:
    GPU(NDS& nds, std::unique_ptr<Renderer>&& renderer);
    ~GPU();
    GPU(const GPU&) = delete;
    GPU& operator=(const GPU&) = delete;

    void SetRenderer(std::unique_ptr<Renderer>&& newRenderer);
    void Reset();
    void Stop();
    void DoSavestate(Savestate* state);
    void ResetVramCache();

    // VRAMCNT_A..I writes (bank index 0-8, control byte).
    void MapVramAB(u32 bank, u8 cnt);
    void MapVramCD(u32 bank, u8 cnt);
    void MapVramE(u32 bank, u8 cnt);
    void MapVramFG(u32 bank, u8 cnt);
    void MapVramH(u32 bank, u8 cnt);
    void MapVramI(u32 bank, u8 cnt);

    // ARM9 VRAM accesses (full address; T is u8, u16 or u32). The bus calls the
    // matching GpuSyncCapture* first and drops 8-bit writes itself.
    template <typename T>
    T ReadVramBgA(u32 addr) {
        return ReadVramArea<T>(vramMapBgA, flatBlockBgA(), 31, addr);
    }
    template <typename T>
    T ReadVramBgB(u32 addr) {
        return ReadVramArea<T>(vramMapBgB, flatBlockBgB(), 7, addr);
    }
    template <typename T>
    T ReadVramObjA(u32 addr) {
        return ReadVramArea<T>(vramMapObjA, flatBlockObjA(), 15, addr);
    }
    template <typename T>
    T ReadVramObjB(u32 addr) {
        return ReadVramArea<T>(vramMapObjB, flatBlockObjB(), 7, addr);
    }
    template <typename T>
    T ReadVramLcdc(u32 addr);
    template <typename T>
    void WriteVramBgA(u32 addr, T val) {
        WriteVramSet<T>(vramMapBgA[(addr >> 14) & 31], addr, val);
    }
    template <typename T>
    void WriteVramBgB(u32 addr, T val) {
        WriteVramSet<T>(vramMapBgB[(addr >> 14) & 7], addr, val);
    }
    template <typename T>
    void WriteVramObjA(u32 addr, T val) {
        WriteVramSet<T>(vramMapObjA[(addr >> 14) & 15], addr, val);
    }
    template <typename T>
    void WriteVramObjB(u32 addr, T val) {
        WriteVramSet<T>(vramMapObjB[(addr >> 14) & 7], addr, val);
    }
    template <typename T>
    void WriteVramLcdc(u32 addr, T val);

    // Flat copies for the renderers; true when anything was copied.
    bool MakeFlatBgA(const VramDirty<VramTrackBg::kUnits>& dirty);
    bool MakeFlatBgB(const VramDirty<VramTrackSmall::kUnits>& dirty);
    bool MakeFlatObjA(const VramDirty<VramTrackObj::kUnits>& dirty);
    bool MakeFlatObjB(const VramDirty<VramTrackSmall::kUnits>& dirty);
    bool MakeFlatBgExtPalA(const VramDirty<VramTrackBgExtPal::kUnits>& dirty);
    bool MakeFlatBgExtPalB(const VramDirty<VramTrackBgExtPal::kUnits>& dirty);
    bool MakeFlatObjExtPalA(const VramDirty<VramTrackObjExtPal::kUnits>& dirty);
    bool MakeFlatObjExtPalB(const VramDirty<VramTrackObjExtPal::kUnits>& dirty);
    bool MakeFlatTexture(const VramDirty<VramTrackTexture::kUnits>& dirty);
    bool MakeFlatTexPal(const VramDirty<VramTrackSmall::kUnits>& dirty);

    // Display registers and the line clock.
    void SetDispStat(u32 cpu, u16 value, u16 mask);
    void SetVCount(u16 value, u16 mask);
    void SetPowerCnt(u32 value);
    u8 Read8(u32 addr);
    u16 Read16(u32 addr);
    u32 Read32(u32 addr);
    void Write8(u32 addr, u8 val);
    void Write16(u32 addr, u16 val);
    void Write32(u32 addr, u32 val);
    void StartFrame();
    void StartScanline(u32 line);
    void StartHBlank(u32 line);
    void FinishFrame(u32 lines);
    void DisplayFifo(u32 x);
    void ForceLastLine() { totalScanlines = kFrameLines; }
    void RestartRenderFrame();

    // Display capture.
    void StartCapture();
    void SyncVramCapture(u32 quarterIndex, bool write);
    void SyncAllCaptures();

    // The bank at an LCDC 16 KiB block (0-40), kVramBankCount above.
    static u32 LcdcBlockBank(u32 block);

    NDS& nds;
    bool screensEnabled = false;
    bool screenSwap = false;
    u16 VCount = 0;
    u16 totalScanlines = 0;
    u16 DISPSTAT[2] = {};
    u8 VRAMCNT[9] = {};
    u8 VRAMSTAT = 0;
    u16 MASTER_BRIGHT[2] = {};
    u16 dispFifo[16] = {};
    u8 dispFifoRead = 0;
    u8 dispFifoWrite = 0;
    u16 dispFifoLine[256] = {};
    u32 DISPCAPCNT = 0;
    bool captureRunning = false;
    alignas(16) u8 palette[2048] = {};
    alignas(16) u8 OAM[2048] = {};
    alignas(64) u8 vram[kVramSize] = {};
    u8* bankBase[kVramBankCount] = {};
    u32 bankMask[kVramBankCount] = {};

    // Bank sets (bit n = bank n) per slot of each area.
    u32 vramMapLcdc = 0;
    u32 vramMapBgA[32] = {};
    u32 vramMapObjA[16] = {};
    u32 vramMapBgB[8] = {};
    u32 vramMapObjB[8] = {};
    u32 vramMapBgExtPalA[4] = {};
    u32 vramMapObjExtPalA = 0;
    u32 vramMapBgExtPalB[4] = {};
    u32 vramMapObjExtPalB = 0;
    u32 vramMapTexture[4] = {};
    u32 vramMapTexPal[8] = {};
    u32 vramMapArm7[2] = {}; // read by the ARM7 bus: bit 2 bank C, bit 3 bank D

    // Single-bank direct pointers: engine A BG (0-31), A OBJ (32-47), B BG (48-55), B OBJ (56-63).
    u8* flatBlock[64] = {};

    GPU2D engineA;
    GPU2D engineB;
    GPU3D gpu3d;

    u64 vramDirty[kVramBankCount][4] = {};

    VramTrackBg vramTrackBgA;
    VramTrackSmall vramTrackBgB;
    VramTrackObj vramTrackObjA;
    VramTrackSmall vramTrackObjB;
    VramTrackBgExtPal vramTrackBgExtPalA;
    VramTrackBgExtPal vramTrackBgExtPalB;
    VramTrackObjExtPal vramTrackObjExtPalA;
    VramTrackObjExtPal vramTrackObjExtPalB;
    VramTrackTexture vramTrackTexture;
    VramTrackSmall vramTrackTexPal;

    alignas(64) u8 flatBgA[512 * 1024];
    alignas(64) u8 flatBgB[128 * 1024];
    alignas(64) u8 flatObjA[256 * 1024];
    alignas(64) u8 flatObjB[128 * 1024];
    alignas(64) u8 flatBgExtPalA[32 * 1024];
    alignas(64) u8 flatBgExtPalB[32 * 1024];
    alignas(64) u8 flatObjExtPalA[8 * 1024];
    alignas(64) u8 flatObjExtPalB[8 * 1024];
    alignas(64) u8 flatTexture[512 * 1024];
    alignas(64) u8 flatTexPal[128 * 1024];

    bool VCountWritten = false;
    u16 nextVCount = 0;
    bool dispFifoThisFrame = false;
    u16 VCountMatch[2] = {};
    std::unique_ptr<Renderer> renderer;
    u16 captureMarks[16] = {}; // index bank * 4 + quarter

    void MarkVramDirty(u32 bank, u32 offset) {
        u32 unit = (offset & bankMask[bank]) / kVramUnit;
        vramDirty[bank][unit >> 6] |= 1ull << (unit & 63);
    }

private:
    u8** flatBlockBgA() { return flatBlock; }
    u8** flatBlockObjA() { return flatBlock + 32; }
    u8** flatBlockBgB() { return flatBlock + 48; }
    u8** flatBlockObjB() { return flatBlock + 56; }

    template <typename T>
    T ReadVramSet(u32 set, u32 addr) {
        T v = 0;
        while (set) {
            u32 bank = __builtin_ctz(set);
            set &= set - 1;
            T part;
            std::memcpy(&part, bankBase[bank] + (addr & bankMask[bank]), sizeof(T));
            v |= part;
        }
        return v;
    }
    template <typename T>
    T ReadVramArea(const u32* sets, u8* const* blocks, u32 slotMask, u32 addr) {
        addr &= ~u32(sizeof(T) - 1);
        u32 slot = (addr >> 14) & slotMask;
        if (const u8* p = blocks[slot]) {
            T v;
            std::memcpy(&v, p + (addr & (kVramBlock - 1)), sizeof(T));
            return v;
        }
        return ReadVramSet<T>(sets[slot], addr);
    }
    template <typename T>
    void WriteVramSet(u32 set, u32 addr, T val) {
        addr &= ~u32(sizeof(T) - 1);
        while (set) {
            u32 bank = __builtin_ctz(set);
            set &= set - 1;
            std::memcpy(bankBase[bank] + (addr & bankMask[bank]), &val, sizeof(T));
            MarkVramDirty(bank, addr);
        }
    }

    void MapBank(u32 bank, u8 cnt);
    void RebuildFlatBlocks();
    void RemoveCapture(u32 quarterIndex);
    void CompleteCapture();
};

template <typename T>
T GPU::ReadVramLcdc(u32 addr) {
    addr &= ~u32(sizeof(T) - 1);
    u32 block = ((addr & ~0x00700000u) >> 14) - 0x1A00;
    u32 bank = LcdcBlockBank(block);
    if (bank >= kVramBankCount || !(vramMapLcdc & (1u << bank))) return 0;
    T v;
    std::memcpy(&v, bankBase[bank] + (addr & bankMask[bank]), sizeof(T));
    return v;
}

template <typename T>
void GPU::WriteVramLcdc(u32 addr, T val) {
    addr &= ~u32(sizeof(T) - 1);
    u32 block = ((addr & ~0x00700000u) >> 14) - 0x1A00;
    u32 bank = LcdcBlockBank(block);
    if (bank >= kVramBankCount || !(vramMapLcdc & (1u << bank))) return;
    std::memcpy(bankBase[bank] + (addr & bankMask[bank]), &val, sizeof(T));
    MarkVramDirty(bank, addr);
}

inline u32 GPU::LcdcBlockBank(u32 block) {
    // Blocks follow the banks' order and sizes: A-D 8 each, E 4, F, G 1, H 2, I 1.
    if (block < 32) return block >> 3;
    if (block < 36) return Bank_E;
    if (block == 36) return Bank_F;
    if (block == 37) return Bank_G;
    if (block < 40) return Bank_H;
    if (block == 40) return Bank_I;
    return kVramBankCount;
}

// Capture sync before a CPU touches VRAM of an area (write false for reads).
inline void GpuSyncCaptureSet(GPU& gpu, u32 set, u32 addr, bool write) {
    set &= 0xF; // only banks A-D receive captures
    u32 quarter = (addr >> 15) & 3;
    while (set) {
        u32 bank = __builtin_ctz(set);
        set &= set - 1;
        if (gpu.captureMarks[bank * 4 + quarter] & kCaptureValid) gpu.SyncVramCapture(bank * 4 + quarter, write);
    }
}
inline void GpuSyncCaptureBgA(GPU& gpu, u32 addr, bool write) {
    GpuSyncCaptureSet(gpu, gpu.vramMapBgA[(addr >> 14) & 31], addr, write);
}
inline void GpuSyncCaptureBgB(GPU& gpu, u32 addr, bool write) {
    GpuSyncCaptureSet(gpu, gpu.vramMapBgB[(addr >> 14) & 7] & (1u << Bank_C), addr, write);
}
inline void GpuSyncCaptureObjA(GPU& gpu, u32 addr, bool write) {
    GpuSyncCaptureSet(gpu, gpu.vramMapObjA[(addr >> 14) & 15] & 3u, addr, write);
}
inline void GpuSyncCaptureObjB(GPU& gpu, u32 addr, bool write) {
    GpuSyncCaptureSet(gpu, gpu.vramMapObjB[(addr >> 14) & 7] & (1u << Bank_D), addr, write);
}
inline void GpuSyncCaptureLcdc(GPU& gpu, u32 addr, bool write) {
    if (addr & (1u << 19)) return;
    u32 bank = (addr >> 17) & 3;
    if (!(gpu.vramMapLcdc & (1u << bank))) return;
    u32 index = (addr >> 15) & 0xF;
    if (gpu.captureMarks[index] & kCaptureValid) gpu.SyncVramCapture(index, write);
}

// The shown frame buffers of the installed renderer (256 x 192 0xAARRGGBB each).
bool GpuGetFramebuffers(GPU& gpu, const u32** top, const u32** bottom);

} // namespace Tessarin
