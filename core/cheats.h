// Cheat code engine: runs enabled codes at the ARM7 vertical blank.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class CheatEngine {
public:
    explicit CheatEngine(NDS& nds) : nds(nds) {}
    void RunCheats() {}
    void Clear() {}
    NDS& nds;
};

} // namespace Tessarin
