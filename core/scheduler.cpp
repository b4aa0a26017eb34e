// Event scheduler and frame loop (placeholder bodies).
#include "core/nds.h"

namespace Tessarin {

u32 NDS::RunFrame() { return 263; }
u32 NDS::RunFrameLoop() { return 263; }
void NDS::RegisterEventFuncs(int, void*, std::initializer_list<EventFunc>) {}
void NDS::UnregisterEventFuncs(int) {}
void NDS::ScheduleEvent(int, bool, s32, u32, u32) {}
void NDS::CancelEvent(int) {}
void NDS::Reschedule(u64) {}
u64 NDS::NextTarget() { return sysTimestamp + 64; }
u64 NDS::NextTargetSleep() { return ~0ull; }
void NDS::RunSystem(u64 time) { sysTimestamp = time; }
void NDS::RunSystemSleep(u64 time) { sysTimestamp = time; }
u64 NDS::GetSysClockCycles(int) { return 0; }

} // namespace Tessarin
