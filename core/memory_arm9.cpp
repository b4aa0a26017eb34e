// ARM9 memory map and bus (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

u8 NDS::ARM9Read8(u32) { return 0; }
u16 NDS::ARM9Read16(u32) { return 0; }
u32 NDS::ARM9Read32(u32) { return 0; }
void NDS::ARM9Write8(u32, u8) {}
void NDS::ARM9Write16(u32, u16) {}
void NDS::ARM9Write32(u32, u32) {}
bool NDS::ARM9GetMemRegion(u32, bool, MemRegion*) { return false; }
void NDS::InitTimings() {}
void NDS::SetArm9RegionTimings(u32, u32, u32, int, int, int) {}
void NDS::MapSharedWram(u8 val) { WRAMCNT = val; }
void NDS::SetGbaSlotTimings() {}

} // namespace Tessarin
