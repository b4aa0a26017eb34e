// The runtime's signed division hook as the program links it, for the
// library's tests that run routines dividing through it.
#pragma once

#include "runtime/kit.h"

namespace ovcallstest {

inline void DivideS32() {
    fen::u32* r = recomp.regs;
    fen::u32 rem;
    r[0] = fen::DivS32(r[0], r[1], &rem);
    r[1] = rem;
    fen::ReturnToLr();
}

} // namespace ovcallstest
