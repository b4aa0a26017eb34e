// ARM7 memory map and bus (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

u8 NDS::ARM7Read8(u32) { return 0; }
u16 NDS::ARM7Read16(u32) { return 0; }
u32 NDS::ARM7Read32(u32) { return 0; }
void NDS::ARM7Write8(u32, u8) {}
void NDS::ARM7Write16(u32, u16) {}
void NDS::ARM7Write32(u32, u32) {}
bool NDS::ARM7GetMemRegion(u32, bool, MemRegion*) { return false; }
void NDS::SetArm7RegionTimings(u32, u32, u32, int, int, int) {}
void NDS::UpdateWifiTimings() {}

} // namespace Tessarin
