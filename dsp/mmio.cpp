// Register cell kinds and the region's cell array.
#include "dsp/mmio.h"

#include <cstdio>

namespace DspCore {

void Cell::MakeDefaultGet() {
    get = [this]() {
        std::printf("MMIO: cell %04X get\n", index);
        return storage;
    };
}

void Cell::MakeDefaultSet() {
    set = [this](u16 v) {
        storage = v;
        std::printf("MMIO: cell %04X set = %04X\n", index, v);
    };
}

void Cell::MakeDefault() {
    MakeDefaultGet();
    MakeDefaultSet();
}

void Cell::MakeConst(u16 constant) {
    get = [constant]() { return constant; };
    set = NoSet("");
}

void Cell::MakeRef(u16& field) {
    get = [&field]() { return field; };
    set = [&field](u16 v) { field = v; };
}

// Bits under a slot with a getter read the live unit state; every other bit
// reads back what was last written.
void Cell::MakeBitField(std::vector<BitFieldSlot> slots) {
    set = [this, slots](u16 v) {
        for (const BitFieldSlot& slot : slots)
            if (slot.set) slot.set(static_cast<u16>((v >> slot.pos) & ((1u << slot.length) - 1)));
        storage = v;
    };
    get = [this, slots]() {
        u32 r = storage;
        for (const BitFieldSlot& slot : slots) {
            if (!slot.get) continue;
            r &= ~(((1u << slot.length) - 1) << slot.pos);
            r |= static_cast<u32>(slot.get()) << slot.pos;
        }
        return static_cast<u16>(r);
    };
}

std::function<void(u16)> NoSet(std::string name) {
    return [name = std::move(name)](u16) { std::printf("Warning: NoSet on %s\n", name.c_str()); };
}

MMIORegion::MMIORegion(MemoryInterfaceUnit& miu, ICU& icu, Apbp& apbp_arm_to_dsp, Apbp& apbp_dsp_to_arm,
                       Timer (&timer)[2], Dma& dma, Ahbm& ahbm, Btdmp (&btdmp)[2])
    : cells_(new Cell[kCells]) {
    for (u16 i = 0; i < kCells; ++i) {
        cells_[i].index = i;
        cells_[i].MakeDefault();
    }
    InstallMap(miu, icu, apbp_arm_to_dsp, apbp_dsp_to_arm, timer, dma, ahbm, btdmp);
}

} // namespace DspCore
