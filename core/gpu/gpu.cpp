// Placeholder display timing: one event per frame ends it after 263 lines.
#include "core/gpu/gpu.h"

#include "core/nds.h"

namespace Tessarin {

static void EndOfFrame(void* owner, u32) { static_cast<GPU*>(owner)->totalScanlines = 263; }

GPU::GPU(NDS& nds, std::unique_ptr<Renderer>&& renderer) : nds(nds), renderer(std::move(renderer)) {
    nds.RegisterEventFuncs(Event_LCD, this, {EndOfFrame});
}

GPU::~GPU() { nds.UnregisterEventFuncs(Event_LCD); }

void GPU::StartFrame() { nds.ScheduleEvent(Event_LCD, false, kFrameCycles, 0, 0); }

} // namespace Tessarin
