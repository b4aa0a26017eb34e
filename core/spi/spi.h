// The ARM7 SPI bus with the firmware flash, power manager and touch controller.
#pragma once

#include "core/firmware.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class TSC {
public:
    void SetTouchCoords(u16 x, u16 y) {}
};
class FirmwareMem {
public:
    void SetupDirectBoot() {}
};

class SPIHost {
public:
    SPIHost(NDS& nds, FirmwareImage&& firmware) : nds(nds), firmware(std::move(firmware)) {}
    void Reset() {}
    void DoSavestate(Savestate*) {}
    void WriteSpiCnt(u16 val) {}
    u8 ReadSpiData() { return 0; }
    void WriteSpiData(u8 val) {}
    NDS& nds;
    FirmwareImage firmware;
    FirmwareMem firmwareMem;
    TSC tsc;
    u16 spiCnt = 0;
};

} // namespace Tessarin
