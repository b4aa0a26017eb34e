// The DS cartridge slot and the cartridge interface. The console reaches the
// slot's two register blocks (one per CPU) through the I/O maps, and reads the
// cartridge's ROM image, chip identifier and header copy for direct boot.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

namespace NDSCart {

constexpr u32 kHeaderSize = 0x1000;

class CartCommon {
public:
    CartCommon() = default;
    CartCommon(std::unique_ptr<u8[]> romData, u32 length, u32 chip)
        : rom(std::move(romData)), romLength(length), chipId(chip) {
        if (rom) std::memcpy(header, rom.get(), std::min(length, kHeaderSize));
    }
    virtual ~CartCommon() = default;

    std::unique_ptr<u8[]> rom;
    u32 romLength = 0;
    u32 chipId = 0;
    u8 header[kHeaderSize] = {};
};

class CartSlot {
public:
    CartSlot(NDS& nds, bool secondInterface = false) : nds(nds) {}
    void Reset() {}
    void InsertCart(std::unique_ptr<CartCommon> c) { cart = std::move(c); }
    std::unique_ptr<CartCommon> EjectCart() { return std::move(cart); }
    void SetSaveMemory(const u8*, u32) {}
    void SetupDirectBoot(const std::string&) { romCnt[0] = romCnt[1] = 0x20000000; }
    void DoSavestate(Savestate*) {}

    // Register operations of one CPU's block (0 ARM9, 1 ARM7).
    void SetAccessCpu(u32 cpu) { accessCpu = cpu; }
    void RetriggerDma(u32 block) {}
    void WriteSpiCnt(u32 block, u16 val, u16 mask) { spiCnt[block] = (spiCnt[block] & ~mask) | (val & mask); }
    u16 ReadSpiCnt(u32 block) const { return spiCnt[block]; }
    void WriteSpiData(u32 block, u8 val) { spiData[block] = val; }
    u8 ReadSpiData(u32 block) const { return spiData[block]; }
    void WriteRomCnt(u32 block, u32 val, u32 mask) { romCnt[block] = (romCnt[block] & ~mask) | (val & mask); }
    u32 ReadRomCnt(u32 block) const { return romCnt[block]; }
    void WriteRomCommand(u32 block, u32 index, u8 val) { romCommand[block][index & 7] = val; }
    u32 ReadRomData(u32 block) { return 0; }
    void WriteRomData(u32 block, u32 val) {}

    NDS& nds;
    std::unique_ptr<CartCommon> cart;
    u16 spiCnt[2] = {};
    u8 spiData[2] = {};
    u32 romCnt[2] = {};
    u8 romCommand[2][8] = {};
    u32 accessCpu = 0;
};

} // namespace NDSCart

} // namespace Tessarin
