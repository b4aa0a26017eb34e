// Direct boot of a cartridge without the firmware menu (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

void NDS::SetupDirectBootMemory() {}
void NDS::SetupDirectBoot(const std::string&) {}

} // namespace Tessarin
