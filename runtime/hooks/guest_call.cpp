// Calls from the hooks into game code.
#include "runtime/hooks/hooks.h"

using namespace fen;

u32 RecompGuestCall(u32 routine, u32 r0, u32 r1, u32 r2, u32 r3, int stackCount, u32 stack0, u32 stack1) {
    u32* const r = recomp.regs;
    u32 kept[11];
    for (int i = 0; i < 11; i++) kept[i] = r[4 + i];
    r[SP] = (r[SP] & ~7u) - 16;
    if (stackCount > 0) St32(r[SP], stack0); // the outgoing stack arguments
    if (stackCount > 1) St32(r[SP] + 4, stack1);
    r[0] = r0, r[1] = r1, r[2] = r2, r[3] = r3;
    r[LR] = kFallbackReturn;
    RecompCallAddress(routine);
    for (int i = 0; i < 11; i++) r[4 + i] = kept[i];
    return r[0];
}

void RecompCallWrapped(RecompNative translated, u32 address) {
    if (translated) {
        wrappedCall = address;
        translated();
        wrappedCall = 0;
    } else {
        RecompInterpCall(address);
    }
}
