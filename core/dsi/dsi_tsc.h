// Tessarin::DSi_TSC: the DSi's touch-screen and sound controller, in the DS
// controller's place on the SPI bus of a DSi. In its native mode the ARM7
// reaches it through banked registers: the first byte of a transfer is an
// index (register number in bits 1-7, bit 0 set for a read) and every
// following byte moves to the next register; register 0 of every bank
// selects the bank, bank 3 holds configuration registers, bank 0xFC the
// touch coordinates and bank 0xFF register 5 the mode. Switched to
// DS-compatibility mode (by software or a DS title's direct boot) it behaves
// exactly like the DS controller.
#pragma once

#include "core/spi/spi.h"

namespace Tessarin {

class DSi_TSC final : public TSC {
public:
    explicit DSi_TSC(NDS& nds) : TSC(nds) {}

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void Write(u8 byte) override;
    void Release() override;
    void SetTouchCoords(u16 x, u16 y) override;
    // 0 puts the controller into its DS-compatible mode.
    void SetMode(u8 mode) { NativeMode = mode; }

    u8 CurIndex = 0;
    u8 CurBank = 0;
    u8 Bank3Regs[128] = {};
    u8 NativeMode = 1;

private:
    void NativeWrite(u8 byte);
};

} // namespace Tessarin
