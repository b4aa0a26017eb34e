// The graphics unit: VRAM, display timing, the 2D engines and the 3D engine.
#pragma once

#include <memory>
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class Renderer {
public:
    virtual ~Renderer() = default;
};
class GPU3D {
public:
    s32 PendingCycles() { return 0; }
    void Run() {}
    void CheckFifoIrq() {}
    void CheckFifoDma() {}
    u8 Read8(u32) { return 0; }
    u16 Read16(u32) { return 0; }
    u32 Read32(u32) { return 0; }
    void Write8(u32, u8) {}
    void Write16(u32, u16) {}
    void Write32(u32, u32) {}
    u64 timestamp = 0;
};
class GPU2D {
public:
    u8 Read8(u32) { return 0; }
    u16 Read16(u32) { return 0; }
    u32 Read32(u32) { return 0; }
    void Write8(u32, u8) {}
    void Write16(u32, u16) {}
    void Write32(u32, u32) {}
};
class GPU {
public:
    GPU(NDS& nds, std::unique_ptr<Renderer>&& renderer);
    ~GPU();
    void Reset() {}
    void Stop() {}
    void StartFrame();
    void ForceLastLine() { totalScanlines = 263; }
    void SetPowerCnt(u32 val) {}
    void DoSavestate(Savestate*) {}
    void RestartRenderFrame() {}
    void SetDispStat(u32 cpu, u16 val, u16 mask) {}
    void SetVCount(u16 val, u16 mask) {}
    u8 Read8(u32) { return 0; }
    u16 Read16(u32) { return 0; }
    u32 Read32(u32) { return 0; }
    void Write8(u32, u8) {}
    void Write16(u32, u16) {}
    void Write32(u32, u32) {}
    void MapVramAB(u32 bank, u8 cnt) {}
    void MapVramCD(u32 bank, u8 cnt) {}
    void MapVramE(u32 bank, u8 cnt) {}
    void MapVramFG(u32 bank, u8 cnt) {}
    void MapVramH(u32 bank, u8 cnt) {}
    void MapVramI(u32 bank, u8 cnt) {}
    template <typename T> T ReadVramBgA(u32) { return 0; }
    template <typename T> T ReadVramBgB(u32) { return 0; }
    template <typename T> T ReadVramObjA(u32) { return 0; }
    template <typename T> T ReadVramObjB(u32) { return 0; }
    template <typename T> T ReadVramLcdc(u32) { return 0; }
    template <typename T> void WriteVramBgA(u32, T) {}
    template <typename T> void WriteVramBgB(u32, T) {}
    template <typename T> void WriteVramObjA(u32, T) {}
    template <typename T> void WriteVramObjB(u32, T) {}
    template <typename T> void WriteVramLcdc(u32, T) {}
    void GpuSyncCaptureBgA(u32, bool) {}
    void GpuSyncCaptureBgB(u32, bool) {}
    void GpuSyncCaptureObjA(u32, bool) {}
    void GpuSyncCaptureObjB(u32, bool) {}
    void GpuSyncCaptureLcdc(u32, bool) {}
    NDS& nds;
    std::unique_ptr<Renderer> renderer;
    GPU2D engineA;
    GPU2D engineB;
    GPU3D gpu3d;
    u16 totalScanlines = 0;
    u16 VCount = 0;
    u16 DISPSTAT[2] = {};
    u8 VRAMCNT[9] = {};
    u8 VRAMSTAT = 0;
    u8 palette[2048] = {};
    u8 oam[2048] = {};
    u8 vram[0xA4000] = {};
    u8* bankBase[9] = {vram, vram + 0x20000, vram + 0x40000, vram + 0x60000, vram + 0x80000,
                       vram + 0x90000, vram + 0x94000, vram + 0x98000, vram + 0xA0000};
    // Banks mapped into the two 128 KiB halves of the ARM7's VRAM window (bit 2 C, bit 3 D).
    u32 vramMapArm7[2] = {};
};

} // namespace Tessarin
