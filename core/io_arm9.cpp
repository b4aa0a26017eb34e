// ARM9 I/O register map (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

u8 NDS::ARM9IORead8(u32) { return 0; }
u16 NDS::ARM9IORead16(u32) { return 0; }
u32 NDS::ARM9IORead32(u32) { return 0; }
void NDS::ARM9IOWrite8(u32, u8) {}
void NDS::ARM9IOWrite16(u32, u16) {}
void NDS::ARM9IOWrite32(u32, u32) {}

} // namespace Tessarin
