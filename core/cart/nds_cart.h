// The DS cartridge slot and the cartridge interface.
#pragma once

#include <memory>
#include <string>
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

namespace NDSCart {
class CartCommon {
public:
    virtual ~CartCommon() = default;
    u32 Arm9EntryAddress() const { return header[0x24] | header[0x25] << 8 | header[0x26] << 16 | u32(header[0x27]) << 24; }
    u8 header[0x1000] = {};
};
class CartSlot {
public:
    CartSlot(NDS& nds, bool secondInterface = false) : nds(nds) {}
    void Reset() {}
    void InsertCart(std::unique_ptr<CartCommon> c) { cart = std::move(c); }
    std::unique_ptr<CartCommon> EjectCart() { return std::move(cart); }
    void SetSaveMemory(const u8*, u32) {}
    void SetupDirectBoot(const std::string&) {}
    void DoSavestate(Savestate*) {}
    NDS& nds;
    std::unique_ptr<CartCommon> cart;
};
}

} // namespace Tessarin
