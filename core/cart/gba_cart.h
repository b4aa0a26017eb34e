// The GBA slot.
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
};
class CartSlot {
public:
    explicit CartSlot(NDS& nds) : nds(nds) {}
    void Reset() {}
    void SetSaveMemory(const u8*, u32) {}
    void DoSavestate(Savestate*) {}
    NDS& nds;
    std::unique_ptr<CartCommon> cart;
    u16 openBus = 0;
};
}

} // namespace Tessarin
