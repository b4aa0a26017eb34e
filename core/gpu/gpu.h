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
    u64 timestamp = 0;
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
    NDS& nds;
    std::unique_ptr<Renderer> renderer;
    GPU3D gpu3d;
    u16 totalScanlines = 0;
};

} // namespace Tessarin
