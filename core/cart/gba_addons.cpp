// GBA-slot accessories: RAM expansion, rumble pak, guitar grip, motion paks.
#include <algorithm>
#include <cstring>

#include "core/cart/gba_cart.h"
#include "core/platform.h"

namespace Tessarin::GBACart {

namespace {

u16 ClampScaled(double v, int max) {
    int i = static_cast<int>(v);
    return static_cast<u16>(std::clamp(i, 0, max));
}

} // namespace

CartRAMExpansion::CartRAMExpansion() : CartCommon(GbaCart_RAMExpansion), ram(new u8[0x800000]()) {}

void CartRAMExpansion::Reset() {
    std::memset(ram.get(), 0xFF, 0x800000);
    enable = 1;
}

void CartRAMExpansion::DoSavestate(Savestate* s) {
    CartCommon::DoSavestate(s);
    SavestateBytes(s, ram.get(), 0x800000);
    s->Var(enable);
}

u16 CartRAMExpansion::RomRead(u32 addr) {
    u32 a = addr & 0x1FFFFFF;
    if (addr & 0x01000000) {
        if (a <= 0x17FFFFF && enable) {
            u32 o = addr & 0x7FFFFE;
            return u16(ram[o] | ram[o + 1] << 8);
        }
        return 0xFFFF;
    }
    switch (a) {
    case 0xB2:
    case 0x240002: return 0;
    case 0xB4: return 0x2400;
    case 0xB6: return 0x2424;
    case 0xBE:
    case 0x1FFFE: return 0x7FFF;
    case 0x240000: return enable;
    default: return 0xFFFF;
    }
}

void CartRAMExpansion::RomWrite(u32 addr, u16 val) {
    u32 a = addr & 0x1FFFFFF;
    if (addr & 0x01000000) {
        if (a <= 0x17FFFFF && enable) {
            u32 o = addr & 0x7FFFFE;
            ram[o] = val & 0xFF;
            ram[o + 1] = val >> 8;
        }
        return;
    }
    if (a == 0x240000) enable = val & 1;
}

void CartRumblePak::RomWrite(u32, u16 val) {
    if (val == state) return;
    PlatformRumbleSet(val != 0);
    state = val;
    PlatformRumbleStart(16, userData);
}

void CartRumblePak::DoSavestate(Savestate* s) {
    CartCommon::DoSavestate(s);
    s->Var(state);
}

u8 CartGuitarGrip::SramRead(u32) {
    u8 v = 0xFF;
    for (int key = 0; key < 4; key++)
        if (PlatformAddonKeyDown(key, userData)) v &= ~(0x40 >> key);
    return v;
}

void CartMotionPakHomebrew::DoSavestate(Savestate* s) {
    CartCommon::DoSavestate(s);
    s->Var(latch);
}

u8 CartMotionPakHomebrew::SramRead(u32 addr) {
    switch (addr & 0xFFFF) {
    case 2:
    case 4:
    case 6: {
        double q = PlatformMotionQuery(((addr & 0xFFFF) >> 1) - 1, userData);
        latch = ClampScaled((q / 49.03325 + 0.5) * 4096, 4095) << 4;
        return 0;
    }
    case 8: {
        double q = PlatformMotionQuery(5, userData);
        latch = ClampScaled(q * -57.29578 * 0.825 + 1680 + 0.5, 4095) << 4;
        return 0;
    }
    case 10: latch = 0xF00F; return 0;
    case 12:
    case 14:
    case 16:
    case 18: latch = 0; return 0;
    default: {
        u8 v = latch >> 8;
        latch = static_cast<u16>(latch << 8);
        return v;
    }
    }
}

void CartMotionPakRetail::DoSavestate(Savestate* s) {
    CartCommon::DoSavestate(s);
    s->Var(value);
    s->Var(step);
}

// A stream of two-bit groups: a sync byte of ones, then the three axes.
u8 CartMotionPakRetail::SramRead(u32) {
    if (step == 16) {
        step = 0;
        return 0;
    }
    if (step == 0) value = 0xFF;
    if (step == 4 || step == 8 || step == 12) {
        double q = PlatformMotionQuery(step / 4 - 1, userData);
        value = static_cast<u8>(ClampScaled((q / 49.03325 + 0.5) * 256, 254));
    }
    u8 v = (value >> (6 - 2 * (step & 3))) & 3;
    step++;
    return v;
}

std::unique_ptr<CartCommon> CreateAddon(int type, void* userData) {
    std::unique_ptr<CartCommon> cart;
    switch (type) {
    case 1: cart = std::make_unique<CartRAMExpansion>(); break;
    case 2: cart = std::make_unique<CartRumblePak>(userData); break;
    case 3: cart = CreateSolarSensorStub("U3IE", nullptr, userData); break;
    case 4: cart = CreateSolarSensorStub("U32E", nullptr, userData); break;
    case 5: cart = CreateSolarSensorStub("U33J", nullptr, userData); break;
    case 6: cart = std::make_unique<CartMotionPakHomebrew>(userData); break;
    case 7: cart = std::make_unique<CartMotionPakRetail>(userData); break;
    case 8: cart = std::make_unique<CartGuitarGrip>(userData); break;
    default: PlatformLog(LogWarn, "GBACart: !! invalid addon type %d\n", type); return nullptr;
    }
    cart->Reset();
    return cart;
}

} // namespace Tessarin::GBACart
