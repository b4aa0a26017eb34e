// The BIOS's software-interrupt vector as the system tests plant it: each wait
// stores the loop count it is given into the word at `count`, then returns.
#pragma once

#include "runtime/tests/test_console.h"

namespace systemtest {

inline void PlantBiosWaitCounter(fentest::TestConsole& nds, fentest::u32 count) {
    // ldr r12, =count; str r0, [r12]; movs pc, lr
    const fentest::u32 vector[4] = {0xE59FC004, 0xE58C0000, 0xE1B0F00E, count};
    for (fentest::u32 k = 0; k < 4; k++) nds.Poke32(0xFFFF0008 + 4 * k, vector[k]);
}

} // namespace systemtest
