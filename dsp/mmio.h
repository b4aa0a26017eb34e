// The DSP's memory-mapped register window: 0x800 cells, one per word offset,
// each with its own read and write behaviour. The constructor binds the
// meaningful offsets to the peripheral units (the map lives in mmio_map.cpp);
// every other offset is plain storage that traces each access.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/common.h"

namespace DspCore {

class Ahbm;
class Apbp;
class Btdmp;
class Dma;
class ICU;
class Timer;
struct MemoryInterfaceUnit;

struct BitFieldSlot {
    u32 pos;
    u32 length;
    std::function<void(u16)> set;
    std::function<u16()> get;

    template <typename T>
    static BitFieldSlot RefSlot(u32 pos, u32 length, T& field) {
        return BitFieldSlot{pos, length, [&field](u16 v) { field = static_cast<T>(v); },
                            [&field]() { return static_cast<u16>(field); }};
    }
    // Bits that only document the layout: plain storage bits of the cell.
    static BitFieldSlot Plain(u32 pos, u32 length) { return BitFieldSlot{pos, length, nullptr, nullptr}; }
};

struct Cell {
    std::function<void(u16)> set;
    std::function<u16()> get;
    u16 index = 0;
    // Storage shared by the cell's own default and bit-field behaviour; the
    // region's cell array never moves, so the callables may point here.
    u16 storage = 0;

    // Default behaviour: plain storage with a trace line per access.
    void MakeDefault();
    void MakeConst(u16 constant);
    void MakeRef(u16& field);
    void MakeBitField(std::vector<BitFieldSlot> slots);
    void MakeDefaultGet();
    void MakeDefaultSet();
};

// A write callable that refuses the write with a warning naming the register.
std::function<void(u16)> NoSet(std::string name);

class MMIORegion {
public:
    static constexpr u16 kCells = 0x800;

    MMIORegion(MemoryInterfaceUnit& miu, ICU& icu, Apbp& apbp_arm_to_dsp, Apbp& apbp_dsp_to_arm, Timer (&timer)[2],
               Dma& dma, Ahbm& ahbm, Btdmp (&btdmp)[2]);

    u16 Read(u16 offset) { return cells_[offset].get(); }
    void Write(u16 offset, u16 value) { cells_[offset].set(value); }

private:
    void InstallMap(MemoryInterfaceUnit& miu, ICU& icu, Apbp& apbp_arm_to_dsp, Apbp& apbp_dsp_to_arm,
                    Timer (&timer)[2], Dma& dma, Ahbm& ahbm, Btdmp (&btdmp)[2]);

    std::unique_ptr<Cell[]> cells_;
};

} // namespace DspCore
