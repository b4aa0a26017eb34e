// The DSP's program and data memory as the interpreter sees them. Neither is
// held here: every access goes out through the host's 16-bit callbacks, whose
// byte space holds program memory at 0x00000-0x3FFFF and the two data banks at
// 0x40000 and 0x60000. Data accesses are paged by the memory-interface unit
// and those inside the register window go to the MMIO region instead.
#pragma once

#include "dsp/common.h"
#include "dsp/host_callback.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

class CoreTiming;
class MMIORegion;

class DecodeCache;

struct MemoryCallbacks {
    HostCallback<u16(u32)> read16;
    HostCallback<void(u32, u16)> write16;
    // The interpreter's decoded program words, told of every program-memory
    // write made through the DSP.
    DecodeCache* decoded = nullptr;

    void ProgramWritten(u32 byte_address) const;
};

struct MemoryInterfaceUnit {
    u16 x_page = 0;
    u16 y_page = 0;
    u16 z_page = 0;
    u16 x_size[2] = {0x20, 0x20};
    u16 y_size[2] = {0x1E, 0x1E};
    u16 page_mode = 0;
    u16 mmio_base = 0x8000;

    void Reset() { *this = MemoryInterfaceUnit{}; }
    void DoSavestate(Tessarin::Savestate* state);
};

constexpr u32 kMmioWindowWords = 0x800;
constexpr u32 kDataByteBase = 0x40000;

class MemoryInterface {
public:
    MemoryInterface(MemoryCallbacks& callbacks, MemoryInterfaceUnit& miu) : callbacks_(callbacks), miu_(miu) {
        Remap();
    }

    void SetMmio(MMIORegion& mmio) { mmio_ = &mmio; }
    const MemoryCallbacks& Callbacks() const { return callbacks_; }
    void SetDecodeCache(DecodeCache* decoded) { callbacks_.decoded = decoded; }
    // Register accesses are where the timed units can be observed, so the
    // owed cycle ticks are handed over first.
    void SetTiming(CoreTiming& timing) { timing_ = &timing; }

    u16 ProgramRead(u32 address) const { return callbacks_.read16(address * 2); }
    void ProgramWrite(u32 address, u16 value) const {
        callbacks_.write16(address * 2, value);
        callbacks_.ProgramWritten(address * 2);
    }

    u16 DataRead(u16 address, bool bypass_mmio = false) {
        if (!bypass_mmio && InWindow(address)) return WindowRead(address);
        return callbacks_.read16(DataByteAddress(address));
    }
    void DataWrite(u16 address, u16 value, bool bypass_mmio = false) {
        if (!bypass_mmio && InWindow(address)) return WindowWrite(address, value);
        callbacks_.write16(DataByteAddress(address), value);
    }
    // Works the paging state out again; whoever changes the unit other than
    // through a register write (reset, savestate load) calls it.
    void Remap() {
        window_base_ = miu_.mmio_base;
        flat_base_ = miu_.page_mode == 0 && miu_.z_page < 2 ? miu_.z_page * 0x20000u | kDataByteBase : kPaged;
    }

    // For loops that keep the paging in host registers while they make no
    // register access (only a register write changes it): where the
    // register window begins, and the byte base of the data space when it is
    // one bank, kPaged otherwise.
    u32 WindowBase() const { return window_base_; }
    u32 FlatByteBase() const { return flat_base_; }
    static constexpr u32 kPaged = ~0u;

    u16 DataReadLinear(u32 address) const { return callbacks_.read16(kDataByteBase + (address & 0x1FFFF) * 2); }
    void DataWriteLinear(u32 address, u16 value) const {
        callbacks_.write16(kDataByteBase + (address & 0x1FFFF) * 2, value);
    }

    u16 MmioRead(u16 offset);
    void MmioWrite(u16 offset, u16 value);

private:
    // The window does not wrap: a base above 0xF800 runs to the end of the space.
    bool InWindow(u16 address) const { return static_cast<u32>(address) - window_base_ < kMmioWindowWords; }

    // Nearly every program keeps the whole space in one bank: its byte base
    // is worked out when the paging changes, not at every access.
    u32 DataByteAddress(u16 address) const {
        if (flat_base_ != kPaged) [[likely]]
            return flat_base_ | address * 2u;
        u16 bank;
        if (miu_.page_mode == 0)
            bank = miu_.z_page;
        else
            bank = address <= static_cast<u32>(miu_.x_size[0]) * 0x400 ? miu_.x_page : miu_.y_page;
        if (bank >= 2) BadPage();
        return (bank * 0x20000u + address * 2u) | kDataByteBase;
    }

    [[noreturn]] void BadPage() const;
    u16 WindowRead(u16 address);
    void WindowWrite(u16 address, u16 value);

    MemoryCallbacks& callbacks_;
    MemoryInterfaceUnit& miu_;
    // The unit's window base and, without an X/Y split and with a bank that
    // exists, the bank's byte base (kPaged otherwise), kept by Remap.
    u32 window_base_ = 0;
    u32 flat_base_ = kPaged;
    MMIORegion* mmio_ = nullptr;
    CoreTiming* timing_ = nullptr;
};

} // namespace DspCore
