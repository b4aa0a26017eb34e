// The DSi's I2C bus and its power/button controller.
#include "core/dsi/dsi_i2c.h"

#include <array>
#include <cmath>

#include "core/dsi/dsi.h"
#include "core/dsi/dsi_camera.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u8 kControlLast = 1u << 0;
constexpr u8 kControlStart = 1u << 1;
constexpr u8 kControlAck = 1u << 4;
constexpr u8 kControlRead = 1u << 5;
constexpr u8 kControlBusy = 1u << 7;

struct BptwlRegister {
    u8 index;
    u8 reset;
    bool writable;
};

// Every register not listed holds 0x5A and is read-only.
constexpr BptwlRegister kBptwlRegisters[] = {
    {0x00, 0x33, false}, {0x01, 0x00, false}, {0x02, 0x50, false}, {0x10, 0x00, false}, {0x11, 0x00, true},
    {0x12, 0x00, true},  {0x20, 0x8F, false}, {0x21, 0x07, true},  {0x30, 0x13, true},  {0x31, 0x00, true},
    {0x40, 0x1F, true},  {0x41, 0x04, true},  {0x60, 0x00, true},  {0x61, 0x01, false}, {0x62, 0x50, false},
    {0x63, 0x00, true},  {0x70, 0x00, true},  {0x71, 0x00, true},  {0x72, 0x00, true},  {0x73, 0x00, true},
    {0x74, 0x00, true},  {0x75, 0x00, true},  {0x76, 0x00, true},  {0x77, 0x00, true},  {0x80, 0x10, true},
    {0x81, 0x64, true},
};

struct BptwlResetFile {
    std::array<u8, 256> values{};
    std::array<bool, 256> writable{};
};

constexpr BptwlResetFile MakeBptwlResetFile() {
    BptwlResetFile f;
    for (u32 i = 0; i < 256; i++) f.values[i] = 0x5A;
    for (const BptwlRegister& r : kBptwlRegisters) {
        f.values[r.index] = r.reset;
        f.writable[r.index] = r.writable;
    }
    return f;
}

constexpr BptwlResetFile kBptwlReset = MakeBptwlResetFile();

constexpr u8 kVolumeUp[32] = {2,  3,  6,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                              21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 31, 31, 31, 31, 31};
constexpr u8 kVolumeDown[32] = {0,  0,  0,  0,  0,  2,  2,  3,  4,  5,  6,  6,  7,  8,  9,  10,
                                11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

// Host-time thresholds of the power button and the volume switch, in seconds.
constexpr double kShortPressLimit = 0.5;
constexpr double kForcedPowerOff = 5.0;
constexpr double kVolumeRepeatDelay = 0.5;
constexpr double kVolumeRepeatPeriod = 1.0 / 6.0;

} // namespace

// ---------------------------------------------------------------------------
// Power/button controller

void DSi_BPTWL::Reset() {
    for (u32 i = 0; i < 256; i++) Registers[i] = kBptwlReset.values[i];
    CurrentRegister = -1;
    ClearButtonState();
}

void DSi_BPTWL::DoSavestate(Savestate* s) {
    SavestateSection(s, "I2BP");
    SavestateBytes(s, Registers, sizeof(Registers));
    s->Var(CurrentRegister);
    if (!s->saving && (CurrentRegister < -1 || CurrentRegister > 0xFF)) CurrentRegister = -1;
}

u8 DSi_BPTWL::Read(bool last) {
    // Without a register selected (or past the last one) the controller
    // answers 0xFF and stays unselected.
    if (CurrentRegister < 0 || CurrentRegister > 0xFF) {
        if (last) CurrentRegister = -1;
        return 0xFF;
    }
    u8 value = Registers[CurrentRegister];
    if (CurrentRegister == Reg_IrqFlags) Registers[Reg_IrqFlags] = 0;
    CurrentRegister = last ? -1 : CurrentRegister + 1;
    return value;
}

void DSi_BPTWL::Write(u8 value, bool last) {
    if (last) {
        CurrentRegister = -1;
        return;
    }
    if (CurrentRegister == -1) {
        CurrentRegister = value;
        return;
    }
    if (CurrentRegister == Reg_SoftReset && value == 1) {
        SoftResetRequest(false);
        CurrentRegister = -1;
        return;
    }
    if (CurrentRegister >= 0 && CurrentRegister <= 0xFF && kBptwlReset.writable[CurrentRegister]) {
        if (CurrentRegister == Reg_Volume)
            value &= 0x1F;
        else if (CurrentRegister == Reg_Backlight && value > 4)
            value = 4;
        Registers[CurrentRegister] = value;
    }
    if (CurrentRegister <= 0xFF) CurrentRegister++;
}

void DSi_BPTWL::SetBatteryCharging(bool charging) {
    Registers[Reg_Battery] = u8((Registers[Reg_Battery] & 0x0F) | (charging ? 0x80 : 0));
}

void DSi_BPTWL::SetBatteryLevel(u8 level) {
    Registers[Reg_Battery] = u8((Registers[Reg_Battery] & 0xF0) | (level & 0x0F));
    if ((level & 0x0F) == 0)
        SetIrqFlag(Irq_BatteryEmpty);
    else if ((level & 0x0F) == 1)
        SetIrqFlag(Irq_BatteryLow);
}

void DSi_BPTWL::SetIrqFlag(u8 bits) {
    Registers[Reg_IrqFlags] |= bits & 0x7B;
    if (InterruptsEnabled()) Console.SetIrq2(IRQ2_DSi_PowerButton);
}

void DSi_BPTWL::ClearButtonState() {
    PowerPressTime = 0;
    PowerHeld = false;
    PowerOffRequestSent = false;
    VolumeKeys = 0;
    VolumeFirstTime = 0;
    VolumeRepeatTime = 0;
    VolumeActive = false;
}

void DSi_BPTWL::SoftResetRequest(bool direct) {
    ClearButtonState();
    PlatformLog(LogDebug, "BPTWL: soft-reset\n");
    if (direct) {
        Console.SoftReset();
    } else {
        // The ARM7 stops at once; the console resets when its slice ends.
        Console.arm7.halted = 4;
        Console.SoftResetPending = true;
    }
}

void DSi_BPTWL::PowerOff() {
    ClearButtonState();
    Console.Stop(Stop_PowerOff);
}

void DSi_BPTWL::PowerButtonLongPress() {
    if (!PowerOffRequestSent) {
        SetIrqFlag(Irq_PowerOffRequest);
        PowerOffRequestSent = true;
    }
    // Software that takes no interrupt never answers the request.
    if (!InterruptsEnabled()) PowerOff();
}

void DSi_BPTWL::PowerButtonHold(double now) {
    if (!PowerHeld) {
        PowerHeld = true;
        PowerPressTime = now;
        SetIrqFlag(Irq_PowerPressed);
        return;
    }
    double held = now - PowerPressTime;
    if (held < 0) return;
    if (held >= kForcedPowerOff) {
        PlatformLog(LogDebug, "Force power off via DSi power button\n");
        PowerOff();
    } else if (held >= kShortPressLimit) {
        PowerButtonLongPress();
    }
}

void DSi_BPTWL::ShortPressAction() {
    SetIrqFlag(Irq_ShortPress);
    if (!InterruptsEnabled()) {
        ClearButtonState();
        PlatformLog(LogDebug, "BPTWL: soft-reset\n");
        Console.SoftReset();
    }
}

void DSi_BPTWL::PowerButtonRelease(double now) {
    double held = now - PowerPressTime;
    if (held >= 0 && held < kShortPressLimit) ShortPressAction();
    PowerPressTime = 0;
    PowerHeld = false;
    PowerOffRequestSent = false;
}

void DSi_BPTWL::PowerButtonShortPress() { ShortPressAction(); }

void DSi_BPTWL::VolumeKeyUp(u32 key) {
    VolumeKeys &= ~(1u << (key & 1));
    VolumeFirstTime = 0;
    VolumeRepeatTime = 0;
    VolumeActive = false;
}

s32 DSi_BPTWL::VolumeKeyRepeat(double now) {
    if ((VolumeKeys & 1) == ((VolumeKeys >> 1) & 1)) return -1;
    const u32 key = (VolumeKeys & 1) ? 0 : 1;
    if (!VolumeActive) {
        VolumeActive = true;
        VolumeFirstTime = now;
    } else if (VolumeRepeatTime == 0) {
        if (now - VolumeFirstTime < kVolumeRepeatDelay) return -1;
        VolumeRepeatTime = now;
    } else {
        double since = now - VolumeRepeatTime;
        if (since < kVolumeRepeatPeriod) return -1;
        // Later repeats stay on the grid of the first one.
        VolumeRepeatTime = now - std::fmod(since, kVolumeRepeatPeriod);
    }
    VolumeStep(key);
    return s32(key);
}

void DSi_BPTWL::VolumeStep(u32 key) {
    u8& volume = Registers[Reg_Volume];
    if (key == 0)
        volume = kVolumeUp[volume & 0x1F];
    else if (key == 1)
        volume = kVolumeDown[volume & 0x1F];
    SetIrqFlag(Irq_VolumeChange);
}

// ---------------------------------------------------------------------------
// Bus

DSi_I2CBus::DSi_I2CBus(DSi& console)
    : Console(console), PowerButton(std::make_unique<DSi_BPTWL>(console, *this)),
      Cam0(std::make_unique<DSi_Camera>(console, *this, 0)), Cam1(std::make_unique<DSi_Camera>(console, *this, 1)) {}

DSi_I2CBus::~DSi_I2CBus() {
    Current = nullptr;
    PowerButton.reset();
    Cam0.reset();
    Cam1.reset();
}

void DSi_I2CBus::Reset() {
    Control = 0;
    Data = 0;
    CurrentAddress = 0;
    Current = nullptr;
    PowerButton->Reset();
    Cam0->Reset();
    Cam1->Reset();
}

DSi_I2CDevice* DSi_I2CBus::DeviceAt(u8 address, bool log) {
    switch (address) {
    case kAddrBptwl: return PowerButton.get();
    case kAddrCamera0: return Cam0.get();
    case kAddrCamera1: return Cam1.get();
    case 0xA0:
    case 0xE0: return nullptr; // known addresses without a device here
    }
    if (log) PlatformLog(LogWarn, "I2C: unknown device %02X\n", address);
    return nullptr;
}

void DSi_I2CBus::SelectDevice() { Current = DeviceAt(CurrentAddress, true); }

void DSi_I2CBus::WriteControl(u8 value) {
    if (!(value & kControlBusy)) {
        Control = value;
        return;
    }
    if (value & kControlRead) {
        const u8 c = value & 0xF7;
        Data = Current ? Current->Read(value & kControlLast) : 0xFF;
        Control = c & 0x7F;
        return;
    }
    u8 c = value & 0xC7;
    if (value & kControlStart) {
        CurrentAddress = Data & 0xFE;
        SelectDevice();
        if (!Current) {
            Control = c & 0x7F;
            return;
        }
        Current->Acquire();
        c |= kControlAck;
    } else if (Current) {
        Current->Write(Data, value & kControlLast);
        c |= kControlAck;
    }
    Control = c & 0x7F;
}

void DSi_I2CBus::DoSavestate(Savestate* s) {
    SavestateSection(s, "I2Ci");
    s->Var(Control);
    s->Var(Data);
    s->Var(CurrentAddress);
    if (!s->saving) Current = DeviceAt(CurrentAddress, false);
    PowerButton->DoSavestate(s);
    Cam0->DoSavestate(s);
    Cam1->DoSavestate(s);
}

} // namespace Tessarin
