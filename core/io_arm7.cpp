// ARM7 I/O register map (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

u8 NDS::ARM7IORead8(u32) { return 0; }
u16 NDS::ARM7IORead16(u32) { return 0; }
u32 NDS::ARM7IORead32(u32) { return 0; }
void NDS::ARM7IOWrite8(u32, u8) {}
void NDS::ARM7IOWrite16(u32, u16) {}
void NDS::ARM7IOWrite32(u32, u32) {}

} // namespace Tessarin
