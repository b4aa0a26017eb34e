// The interpreter's report of a broken internal invariant.
#include <cstdio>
#include <cstdlib>

#include "dsp/common.h"

namespace DspCore {

void DspCoreAssertFailed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Assertion '%s' failed, file '%s' line '%d'.", expression, file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace DspCore
