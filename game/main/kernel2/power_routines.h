// Power-management request routines the declarations table does not list yet.
#pragma once

#include "game/declarations/routines.h"

FEN_ROUTINE(SysPmUtilityAsync, 0x02081CC4, kMainProgram, 0);
FEN_ROUTINE(SysPmRegReadAsync, 0x02081D24, kMainProgram, 0);
FEN_ROUTINE(SysPmRegRead, 0x02081D90, kMainProgram, 0);
FEN_ROUTINE(SysPmRegWriteAsync, 0x02081DB8, kMainProgram, 0);
FEN_ROUTINE(SysPmRegWrite, 0x02081E18, kMainProgram, 0);
FEN_ROUTINE(SysPmSetLedAsync, 0x02081E40, kMainProgram, 0);
FEN_ROUTINE(SysPmSetLed, 0x02081E94, kMainProgram, 0);
FEN_ROUTINE(SysPmSetBacklightAsync, 0x02081EBC, kMainProgram, 0);
FEN_ROUTINE(SysPmSetBacklight, 0x02081F38, kMainProgram, 0);
FEN_ROUTINE(SysPmRequestAsync, 0x02081F60, kMainProgram, 0);
FEN_ROUTINE(SysPmRequestSync, 0x0208200C, kMainProgram, 0);
FEN_ROUTINE(SysPmSetParamAsync, 0x0208245C, kMainProgram, 0);
FEN_ROUTINE(SysPmGetParamAsync, 0x020824CC, kMainProgram, 0);
