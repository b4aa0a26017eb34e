// The DSi's I2C bus on the ARM7 and the power/button controller on it. The
// bus holds its control and data registers, owns its three devices (the
// power/button controller at 0x4A, the cameras at 0x78 and 0x7A) and routes
// each byte to the device the last address byte selected. Every transfer
// completes at once.
#pragma once

#include <memory>

#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class DSi;
class DSi_I2CBus;
class DSi_Camera;

class DSi_I2CDevice {
public:
    DSi_I2CDevice(DSi& console, DSi_I2CBus& bus) : Console(console), Bus(bus) {}
    virtual ~DSi_I2CDevice() = default;
    DSi_I2CDevice(const DSi_I2CDevice&) = delete;
    DSi_I2CDevice& operator=(const DSi_I2CDevice&) = delete;

    virtual void Reset() = 0;
    virtual void DoSavestate(Savestate* state) = 0;
    // The device has just been addressed by a start condition.
    virtual void Acquire() = 0;
    // The next byte to or from the host; `last` ends the transfer.
    virtual u8 Read(bool last) = 0;
    virtual void Write(u8 value, bool last) = 0;

    DSi& Console;
    DSi_I2CBus& Bus;
};

// Power and button controller: a 256-byte register file (battery, volume,
// backlight, interrupt flags) that turns the host's power-button and
// volume-switch reports into interrupts, soft resets and power-off.
class DSi_BPTWL : public DSi_I2CDevice {
public:
    // Interrupt flags of register 0x10.
    enum : u8 {
        Irq_ShortPress = 1u << 0,
        Irq_PowerOffRequest = 1u << 1,
        Irq_PowerPressed = 1u << 3,
        Irq_BatteryEmpty = 1u << 4,
        Irq_BatteryLow = 1u << 5,
        Irq_VolumeChange = 1u << 6,
    };
    enum : u8 {
        Reg_IrqFlags = 0x10,
        Reg_SoftReset = 0x11,
        Reg_IrqEnable = 0x12,
        Reg_Battery = 0x20,
        Reg_Volume = 0x40,
        Reg_Backlight = 0x41,
        Reg_Scratch = 0x70,
    };

    DSi_BPTWL(DSi& console, DSi_I2CBus& bus) : DSi_I2CDevice(console, bus) {}

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void Acquire() override {}
    u8 Read(bool last) override;
    void Write(u8 value, bool last) override;

    // The host side: buttons and battery as a front end reports them. Times
    // are seconds of host time.
    u8 ReadRegister70() const { return Registers[Reg_Scratch]; }
    bool BatteryCharging() const { return (Registers[Reg_Battery] >> 7) != 0; }
    void SetBatteryCharging(bool charging);
    u8 BatteryLevel() const { return Registers[Reg_Battery] & 0x0F; }
    void SetBatteryLevel(u8 level);
    void SetIrqFlag(u8 bits);
    u8 Volume() const { return Registers[Reg_Volume]; }
    void SetVolume(u8 volume) { Registers[Reg_Volume] = volume & 0x1F; }
    u8 Backlight() const { return Registers[Reg_Backlight]; }
    void SetBacklight(u8 level) { Registers[Reg_Backlight] = level < 4 ? level : 4; }
    void ClearButtonState();
    void SoftResetRequest(bool direct);
    void PowerOff();
    void PowerButtonHold(double now);
    void PowerButtonDown() { SetIrqFlag(Irq_PowerPressed); }
    void PowerButtonLongPress();
    void PowerButtonRelease(double now);
    void PowerButtonShortPress();
    void VolumeKeyDown(u32 key) { VolumeKeys |= 1u << (key & 1); }
    void VolumeKeyUp(u32 key);
    s32 VolumeKeyRepeat(double now);
    void VolumeStep(u32 key);

    double PowerPressTime = 0;
    bool PowerHeld = false;
    bool PowerOffRequestSent = false;
    double VolumeFirstTime = 0;
    double VolumeRepeatTime = 0;
    bool VolumeActive = false;
    u32 VolumeKeys = 0;
    u8 Registers[256] = {};
    s32 CurrentRegister = -1;

private:
    bool InterruptsEnabled() const { return (Registers[Reg_IrqEnable] & 1) != 0; }
    void ShortPressAction();
};

class DSi_I2CBus {
public:
    static constexpr u8 kAddrBptwl = 0x4A;
    static constexpr u8 kAddrCamera0 = 0x78;
    static constexpr u8 kAddrCamera1 = 0x7A;

    explicit DSi_I2CBus(DSi& console);
    ~DSi_I2CBus();
    DSi_I2CBus(const DSi_I2CBus&) = delete;
    DSi_I2CBus& operator=(const DSi_I2CBus&) = delete;

    void Reset();
    void DoSavestate(Savestate* state);

    u8 ReadData() const { return Data; }
    void WriteData(u8 value) { Data = value; }
    u8 ReadControl() const { return Control; }
    void WriteControl(u8 value);
    void SelectDevice();

    DSi_BPTWL& Bptwl() { return *PowerButton; }
    DSi_Camera& Camera0() { return *Cam0; }
    DSi_Camera& Camera1() { return *Cam1; }

    DSi& Console;
    u8 Control = 0;
    u8 Data = 0;
    std::unique_ptr<DSi_BPTWL> PowerButton;
    std::unique_ptr<DSi_Camera> Cam0;
    std::unique_ptr<DSi_Camera> Cam1;
    u8 CurrentAddress = 0;
    DSi_I2CDevice* Current = nullptr;

private:
    DSi_I2CDevice* DeviceAt(u8 address, bool log);
};

} // namespace Tessarin
