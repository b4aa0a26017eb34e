// The runtime's division hooks, called by name like any routine. They are not
// game routines of the declarations table: the runtime registers them.
#pragma once

#include "game/declarations/main.h"
#include "runtime/kit.h"

FEN_ROUTINE(HookDivU32, 0x020900B0, kMainProgram, 0);
FEN_ROUTINE(HookDivU64, 0x0208FE3C, kMainProgram, 0);
FEN_ROUTINE(HookModU64, 0x0208FE48, kMainProgram, 0);
FEN_ROUTINE(HookDivS64, 0x0208FC8C, kMainProgram, 0);
