// The runtime's hooks that stand where no game routine of the table is named
// (the division library, the wide-screen visibility test). Game code calls them
// by name like any routine; the runtime registers them.
#pragma once

#include "game/declarations/main.h"
#include "runtime/kit.h"

FEN_ROUTINE(HookModS64, 0x0208FC7C, kMainProgram, 0);
FEN_ROUTINE(HookDivS64, 0x0208FC8C, kMainProgram, 0);
FEN_ROUTINE(HookDivU64, 0x0208FE3C, kMainProgram, 0);
FEN_ROUTINE(HookModU64, 0x0208FE48, kMainProgram, 0);
FEN_ROUTINE(HookMul64, 0x0208FE84, kMainProgram, 0);
FEN_ROUTINE(HookDivS32, 0x0208FEA4, kMainProgram, 0);
FEN_ROUTINE(HookDivU32, 0x020900B0, kMainProgram, 0);
FEN_ROUTINE(HookDivU32B, 0x020900B8, kMainProgram, 0);
FEN_ROUTINE(HookIsOffscreenWide, 0x0201B9B0, kMainProgram, 0);
