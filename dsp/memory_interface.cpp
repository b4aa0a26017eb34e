// Register-window accesses, the paging checks and the unit's savestate.
#include "dsp/memory_interface.h"

#include "core/savestate.h"
#include "dsp/core_timing.h"
#include "dsp/decode_cache.h"
#include "dsp/mmio.h"

namespace DspCore {

namespace {
constexpr const char* kFile = "dsp/memory_interface";
}

// A host may ignore the address bits above the program space, so a write
// there may land on a word the interpreter holds decoded.
void MemoryCallbacks::ProgramWritten(u32 byte_address) const {
    if (decoded) decoded->DropWord((byte_address >> 1) & kPcMask);
}

void MemoryInterfaceUnit::DoSavestate(Tessarin::Savestate* state) {
    SavestateSection(state, "TKmi");
    for (u16* field :
         {&x_page, &y_page, &z_page, &x_size[0], &x_size[1], &y_size[0], &y_size[1], &page_mode, &mmio_base})
        state->Var(*field);
}

// The DSP program can write any value to the page registers; only banks 0 and
// 1 exist, so an access through a larger page stops the DSP.
void MemoryInterface::BadPage() const {
    if (miu_.page_mode == 0) throw InvariantBroken("z_page < 2");
    throw InvariantBroken(miu_.x_page >= 2 ? "x_page < 2" : "y_page < 2");
}

u16 MemoryInterface::WindowRead(u16 address) {
    DSP_ASSERT(mmio_ != nullptr, kFile);
    if (miu_.z_page != 0) throw InvariantBroken("z_page == 0");
    if (timing_) timing_->Sync();
    return mmio_->Read(static_cast<u16>((address - miu_.mmio_base) & 0x7FF));
}

namespace {
// A register write may change the paging, and a failing one may have changed
// it before it failed.
struct RemapAfter {
    MemoryInterface& memory;
    ~RemapAfter() { memory.Remap(); }
};
} // namespace

void MemoryInterface::WindowWrite(u16 address, u16 value) {
    DSP_ASSERT(mmio_ != nullptr, kFile);
    if (miu_.z_page != 0) throw InvariantBroken("z_page == 0");
    if (timing_) timing_->Sync();
    RemapAfter remap{*this};
    mmio_->Write(static_cast<u16>((address - miu_.mmio_base) & 0x7FF), value);
}

u16 MemoryInterface::MmioRead(u16 offset) {
    DSP_ASSERT(mmio_ != nullptr, kFile);
    if (timing_) timing_->Sync();
    return mmio_->Read(offset & 0x7FF);
}

void MemoryInterface::MmioWrite(u16 offset, u16 value) {
    DSP_ASSERT(mmio_ != nullptr, kFile);
    if (timing_) timing_->Sync();
    RemapAfter remap{*this};
    mmio_->Write(offset & 0x7FF, value);
}

} // namespace DspCore
