// The GBA slot: a 16-bit ROM port and an 8-bit RAM port.
#pragma once

#include <memory>
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

namespace GBACart {
class CartCommon {
public:
    virtual ~CartCommon() = default;
    virtual u16 RomRead(u32 addr) { return 0; }
    virtual void RomWrite(u32 addr, u16 val) {}
    virtual u8 SramRead(u32 addr) { return 0xFF; }
    virtual void SramWrite(u32 addr, u8 val) {}
};
class CartSlot {
public:
    explicit CartSlot(NDS& nds) : nds(nds) {}
    void Reset() {}
    void SetSaveMemory(const u8*, u32) {}
    void DoSavestate(Savestate*) {}

    // An empty slot shows the address bus on its ROM port.
    u16 RomRead(u32 addr) { return cart ? cart->RomRead(addr) : u16(((addr >> 1) & 0xFFFF) | openBus); }
    void RomWrite(u32 addr, u16 val) { if (cart) cart->RomWrite(addr, val); }
    u8 SramRead(u32 addr) { return cart ? cart->SramRead(addr) : 0xFF; }
    void SramWrite(u32 addr, u8 val) { if (cart) cart->SramWrite(addr, val); }

    NDS& nds;
    std::unique_ptr<CartCommon> cart;
    u16 openBus = 0;
};
}

} // namespace Tessarin
