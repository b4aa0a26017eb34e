// The ARM7 SPI bus with the firmware flash, power manager and touch controller.
#pragma once

#include "core/firmware.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

class SPIHost {
public:
    SPIHost(NDS& nds, FirmwareImage&& firmware) : nds(nds), firmware(std::move(firmware)) {}
    void Reset() {}
    void DoSavestate(Savestate*) {}
    NDS& nds;
    FirmwareImage firmware;
};

} // namespace Tessarin
