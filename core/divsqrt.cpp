// The DIV and SQRT units (placeholder until the bus lands).
#include "core/nds.h"

namespace Tessarin {

void DivDoneEvent(void* owner, u32) {}
void SqrtDoneEvent(void* owner, u32) {}

} // namespace Tessarin
