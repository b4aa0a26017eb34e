// SPI bus host: SPICNT, SPIDATA and the transfer-done event.
#include "core/spi/spi.h"

#include "core/dsi/dsi_tsc.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {
std::unique_ptr<SPIDevice> makeTouchController(NDS& nds) {
    if (nds.consoleType == 1) return std::make_unique<DSi_TSC>(nds);
    return std::make_unique<TSC>(nds);
}
} // namespace

SPIHost::SPIHost(NDS& nds, FirmwareImage&& image)
    : nds(nds), devices{std::make_unique<PowerMan>(nds), std::make_unique<FirmwareMem>(nds, std::move(image)),
                        makeTouchController(nds)},
      firmware(static_cast<FirmwareMem&>(*devices[kDevFirmware]).image) {
    nds.RegisterEventFuncs(Event_SPITransfer, this, {&SPIHost::TransferDone});
}

SPIHost::~SPIHost() {
    for (auto& device : devices) device.reset();
    nds.UnregisterEventFuncs(Event_SPITransfer);
}

void SPIHost::Reset() {
    cnt = 0;
    devices[kDevPowerMan]->Reset();
    devices[kDevFirmware]->Reset();
    devices[kDevTsc]->Reset();
}

void SPIHost::DoSavestate(Savestate* state) {
    SavestateSection(state, "SPIG");
    state->Var(cnt);
    devices[kDevPowerMan]->DoSavestate(state);
    devices[kDevFirmware]->DoSavestate(state);
    devices[kDevTsc]->DoSavestate(state);
}

void SPIHost::WriteSpiCnt(u16 value) {
    // Dropping the enable bit deselects the device and ends its transfer.
    if (!(value & kSpiCntEnable) && (cnt & kSpiCntEnable) && selectedDevice() != kDevNone)
        devices[selectedDevice()]->Release();

    cnt = (value & kSpiCntKeptBits) | (cnt & kSpiCntBusy);

    if (value & kSpiCnt16Bit) PlatformLog(LogWarn, "!! CRAPOED 16BIT SPI MODE\n");
    if (cnt & kSpiCntBusy) PlatformLog(LogWarn, "!! CHANGING SPICNT DURING TRANSFER: %04X\n", value);
}

u8 SPIHost::ReadSpiData() {
    if (!(cnt & kSpiCntEnable) || (cnt & kSpiCntBusy)) return 0;
    u32 device = selectedDevice();
    if (device == kDevNone) return 0;
    return devices[device]->Read();
}

void SPIHost::WriteSpiData(u8 byte) {
    if (!(cnt & kSpiCntEnable) || (cnt & kSpiCntBusy)) return;

    cnt |= kSpiCntBusy;
    u32 device = selectedDevice();
    if (device == kDevNone) {
        PlatformLog(LogWarn, "SPI to unknown device %04X %02X\n", cnt, byte);
    } else {
        devices[device]->Write(byte);
        if (!(cnt & kSpiCntHold)) devices[device]->Release();
    }

    // One byte takes 8 bits at the selected baud rate (4, 2, 1 or 0.5 MHz).
    nds.ScheduleEvent(Event_SPITransfer, false, 64 << (cnt & 3), 0, 0);
}

void SPIHost::TransferDone(void* owner, u32) {
    auto* host = static_cast<SPIHost*>(owner);
    host->cnt &= ~kSpiCntBusy;
    if (host->cnt & kSpiCntIrq) host->nds.SetIrq(1, IRQ_SPI);
}

} // namespace Tessarin
