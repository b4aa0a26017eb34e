// The DSi's touch-screen and sound controller: the banked register protocol
// of its native mode, and the DS controller's behaviour in compatibility
// mode.
#include "core/dsi/dsi_tsc.h"

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u8 kBankConfig = 0x03;
constexpr u8 kBankTouch = 0xFC;
constexpr u8 kBankMode = 0xFF;
constexpr u8 kRegisterMode = 5;
// Bank 3: the touch flags and the pen state (bit 0 set while released).
constexpr u8 kRegisterTouchFlags = 0x09;
constexpr u8 kRegisterPen = 0x0E;
constexpr u16 kPenChanged = 0x8000;
constexpr u16 kReleasedCoordinate = 0x7000;

} // namespace

void DSi_TSC::Reset() {
    TSC::Reset();
    dataPos = 0;
    CurIndex = CurBank = 0;
    for (u8& r : Bank3Regs) r = 0;
    Bank3Regs[0x02] = 0x18;
    Bank3Regs[0x03] = 0x87;
    Bank3Regs[0x04] = 0x22;
    Bank3Regs[0x05] = 0x04;
    Bank3Regs[0x06] = 0x20;
    Bank3Regs[0x09] = 0x40;
    Bank3Regs[0x0E] = 0xAD;
    Bank3Regs[0x0F] = 0xA0;
    Bank3Regs[0x10] = 0x88;
    Bank3Regs[0x11] = 0x81;
    NativeMode = 1;
}

void DSi_TSC::DoSavestate(Savestate* state) {
    TSC::DoSavestate(state);
    SavestateSection(state, "SPTi");
    state->Var(dataPos);
    state->Var(CurIndex);
    state->Var(CurBank);
    state->Var(data);
    SavestateBytes(state, Bank3Regs, sizeof(Bank3Regs));
    state->Var(NativeMode);
}

void DSi_TSC::Write(u8 byte) {
    if (NativeMode)
        NativeWrite(byte);
    else
        TSC::Write(byte);
}

void DSi_TSC::Release() {
    if (NativeMode)
        dataPos = 0;
    else
        SPIDevice::Release();
}

void DSi_TSC::NativeWrite(u8 byte) {
    if (dataPos == 0) {
        CurIndex = byte;
        dataPos = 1;
        return;
    }
    const u8 reg = CurIndex >> 1;
    const bool read = CurIndex & 1;
    if (reg == 0) {
        if (read)
            data = CurBank;
        else
            CurBank = byte;
    } else if (CurBank == kBankConfig) {
        if (read)
            data = Bank3Regs[reg];
        else if (reg == 0x0D || reg == kRegisterPen)
            Bank3Regs[reg] = u8((byte & 0xFC) | (Bank3Regs[reg] & 0x03));
    } else if (CurBank == kBankTouch && read) {
        if (reg <= 20) {
            // Registers 1-10 hold X, 11-20 Y: the high byte at odd numbers.
            u16& coordinate = reg <= 10 ? touchX : touchY;
            data = u8((reg & 1) ? coordinate >> 8 : coordinate);
            coordinate &= u16(~kPenChanged);
        } else {
            data = 0;
        }
    } else if (CurBank == kBankMode) {
        if (reg == kRegisterMode) {
            if (read) {
                data = NativeMode;
            } else {
                NativeMode = byte;
                if (byte == 0) {
                    PlatformLog(LogDebug, "DSi_SPI_TSC: DS-compatibility mode\n");
                    dataPos = 0;
                    nds.keyInput |= kKeyPenUp;
                    return;
                }
            }
        }
    } else {
        PlatformLog(LogDebug, "DSi_SPI_TSC: unknown IO, bank=%02X, index=%02X (%02X %s)\n", CurBank, CurIndex, reg,
                    read ? "read" : "write");
    }
    CurIndex += 2;
    dataPos++;
}

void DSi_TSC::SetTouchCoords(u16 x, u16 y) {
    if (!NativeMode) {
        TSC::SetTouchCoords(x, y);
        return;
    }
    const u8 penBefore = Bank3Regs[kRegisterPen] & 1;
    if (y == kReleaseY) {
        touchX = touchY = kReleasedCoordinate;
        Bank3Regs[kRegisterPen] |= 1;
        Bank3Regs[kRegisterTouchFlags] = 0x40;
    } else {
        touchX = u16(x << 4);
        touchY = u16(y << 4);
        Bank3Regs[kRegisterPen] &= u8(~1);
        Bank3Regs[kRegisterTouchFlags] = 0x80;
    }
    // The pen went down or up: the change shows in bit 15 of both
    // coordinates until each is read.
    if ((Bank3Regs[kRegisterPen] & 1) != penBefore) {
        touchX |= kPenChanged;
        touchY |= kPenChanged;
    }
}

} // namespace Tessarin
