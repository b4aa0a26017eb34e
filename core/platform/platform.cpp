// Linux implementation of the platform layer (placeholder bodies).
#include "core/platform.h"

#include <cstdarg>

namespace Tessarin {

std::string SavePath;
u32 SaveWriteCount = 0;

void PlatformLog(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

} // namespace Tessarin
