// The eight timers (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

void NDS::RunTimers(u32 cpu) {}

} // namespace Tessarin
