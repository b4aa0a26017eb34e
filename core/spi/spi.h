// The ARM7's SPI bus (SPICNT 0x040001C0, SPIDATA 0x040001C2) and the three
// devices on it: the firmware flash, the power-management chip and the
// touch-screen controller, which also digitises the microphone. A byte
// transfer completes on scheduler event 9.
#pragma once

#include <memory>

#include "core/firmware.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

// SPICNT bits.
enum : u16 {
    kSpiCntBusy = 1u << 7,
    kSpiCnt16Bit = 1u << 10,
    kSpiCntHold = 1u << 11,
    kSpiCntIrq = 1u << 14,
    kSpiCntEnable = 1u << 15,
    kSpiCntKeptBits = 0xCF03,
};

// Key-word bit the touch controller drives: set while the pen is up.
constexpr u32 kKeyPenUp = 1u << 22;

class SPIDevice {
public:
    explicit SPIDevice(NDS& nds) : nds(nds) {}
    virtual ~SPIDevice() = default;
    virtual void Reset() = 0;
    virtual void DoSavestate(Savestate* state) = 0;
    virtual u8 Read() { return data; }
    virtual void Write(u8 byte) = 0;
    // End of a transfer (chip select dropped).
    virtual void Release() {
        hold = false;
        dataPos = 0;
    }

    NDS& nds;
    bool hold = false; // a transfer is in progress
    u32 dataPos = 0;   // bytes received in this transfer, 1 after the first
    u8 data = 0;       // what the next SPIDATA read returns
};

// Serial flash holding the firmware image.
class FirmwareMem : public SPIDevice {
public:
    FirmwareMem(NDS& nds, FirmwareImage&& image);
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void Write(u8 byte) override;
    void Release() override;
    // What the boot firmware leaves in main RAM for a directly booted cartridge.
    void SetupDirectBoot();
    const FirmwareImage& GetImage() const { return image; }
    FirmwareImage& GetImage() { return image; }

    enum : u8 {
        kCmdWriteDisable = 0x04,
        kCmdReadStatus = 0x05,
        kCmdWriteEnable = 0x06,
        kCmdRead = 0x03,
        kCmdPageProgram = 0x02,
        kCmdPageWrite = 0x0A,
        kCmdReadId = 0x9F,
    };
    static constexpr u8 kStatusWriteEnable = 1u << 1;

    FirmwareImage image;
    u8 command = 0;
    u8 status = 0;
    u32 address = 0;

private:
    void verifyChecksums();
};

// Power-management chip: eight registers behind an index byte.
class PowerMan : public SPIDevice {
public:
    explicit PowerMan(NDS& nds) : SPIDevice(nds) {}
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void Write(u8 byte) override;
    bool IsBatteryOkay() const { return registers[1] == 0; }
    void SetBatteryOkay(bool okay) { registers[1] = okay ? 0 : 1; }

    u8 index = 0; // bits 0-2 register, bit 7 read
    u8 registers[8] = {};
    u8 writeMasks[8] = {};
};

// Touch-screen controller: a 12-bit converter over the touch axes and the
// microphone.
class TSC : public SPIDevice {
public:
    explicit TSC(NDS& nds) : SPIDevice(nds) {}
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void Write(u8 byte) override;
    // x 0-255 and y 0-191 for a press; (0, 4095) releases the pen.
    virtual void SetTouchCoords(u16 x, u16 y);

    static constexpr u16 kReleaseY = 4095;

    u8 control = 0;
    u16 convResult = 0; // 12 bits
    u16 touchX = 0;     // converter units
    u16 touchY = 0;
};

class SPIHost {
public:
    SPIHost(NDS& nds, FirmwareImage&& firmware);
    ~SPIHost();
    SPIHost(const SPIHost&) = delete;
    SPIHost& operator=(const SPIHost&) = delete;

    void Reset();
    void DoSavestate(Savestate* state);

    u16 ReadSpiCnt() const { return cnt; }
    void WriteSpiCnt(u16 value);
    u8 ReadSpiData();
    void WriteSpiData(u8 byte);
    // Scheduler event 9: the byte transfer is over.
    static void TransferDone(void* owner, u32 param);

    FirmwareMem* GetFirmwareMem() { return static_cast<FirmwareMem*>(devices[kDevFirmware].get()); }
    PowerMan* GetPowerMan() { return static_cast<PowerMan*>(devices[kDevPowerMan].get()); }
    TSC* GetTSC() { return static_cast<TSC*>(devices[kDevTsc].get()); }

    enum : u32 { kDevPowerMan = 0, kDevFirmware = 1, kDevTsc = 2, kDevNone = 3 };

    NDS& nds;
    u16 cnt = 0; // SPICNT
    std::unique_ptr<SPIDevice> devices[3];
    // The image inside the firmware device, which owns it.
    FirmwareImage& firmware;

private:
    u32 selectedDevice() const { return (cnt >> 8) & 3; }
};

} // namespace Tessarin
