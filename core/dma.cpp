// DMA channel queries of the console (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

bool NDS::DmaIsModeActive(u32, u32) { return false; }
bool NDS::DmaIsRunning(u32) { return false; }
void NDS::DmaCheckStart(u32, u32) {}
void NDS::DmaStopMode(u32, u32) {}

} // namespace Tessarin
