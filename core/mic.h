// Microphone input: absent on this host, reads silence.
#pragma once

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class Mic {
public:
    explicit Mic(NDS& nds) : nds(nds) {}
    void Reset() {}
    void Stop() {}
    void DoSavestate(Savestate*) {}
    NDS& nds;
};

} // namespace Tessarin
