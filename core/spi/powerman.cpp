// Power-management chip on the SPI bus.
#include "core/nds.h"
#include "core/spi/spi.h"

namespace Tessarin {

namespace {
constexpr u8 kResetRegisters[8] = {0, 0, 0, 0, 0x40, 0, 0, 0};
// Register 0 (control) is writable except its top bit; 1 (battery) is read-only.
constexpr u8 kWriteMasks[8] = {0x7F, 0, 0x01, 0x03, 0x0F, 0, 0, 0};
constexpr u8 kControlPowerOff = 1u << 6;
constexpr u8 kIndexRead = 1u << 7;
} // namespace

void PowerMan::Reset() {
    hold = false;
    for (u32 i = 0; i < 8; i++) {
        registers[i] = kResetRegisters[i];
        writeMasks[i] = kWriteMasks[i];
    }
    data = 0;
    index = 0;
}

void PowerMan::DoSavestate(Savestate* state) {
    SavestateSection(state, "SPPW");
    SavestateBool32(state, hold);
    state->Var(dataPos);
    state->Var(index);
    state->Var(data);
    SavestateBytes(state, registers, sizeof(registers));
    SavestateBytes(state, writeMasks, sizeof(writeMasks));
}

void PowerMan::Write(u8 byte) {
    if (!hold) {
        index = byte;
        hold = true;
        data = 0;
        dataPos = 1;
        return;
    }

    // The position is never advanced: with chip select held, every further
    // byte addresses the same register again.
    if (dataPos != 1) {
        data = 0;
        return;
    }
    u32 reg = index & 7;
    if (index & kIndexRead) {
        data = registers[reg];
        return;
    }
    u8 old = registers[reg];
    registers[reg] = old ^ ((byte ^ old) & writeMasks[reg]);
    if (reg == 0 && (byte & kControlPowerOff)) nds.Stop(Stop_PowerOff);
}

} // namespace Tessarin
