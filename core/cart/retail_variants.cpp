// Retail cartridges with hardware beyond a plain save chip: NAND save memory
// behind ROM commands, an infrared unit, a Bluetooth unit.
#include <cstring>

#include "core/cart/nds_cart.h"
#include "core/platform.h"

namespace Tessarin::NDSCart {

namespace {

constexpr u8 kNandIdTail[16] = {0xEC, 0x00, 0x9E, 0xA1, 0x51, 0x65, 0x34, 0x35,
                                0x30, 0x35, 0x30, 0x31, 0x19, 0x19, 0x02, 0x0A};
constexpr u8 kWriteEnable = 0x10;

} // namespace

CartRetailNAND::CartRetailNAND(std::unique_ptr<u8[]>&& romData, u32 length, u32 chip, const RomListEntry& entry,
                               void* user, std::unique_ptr<u8[]>&& saveData, u32 saveDataLength)
    : CartRetail(std::move(romData), length, chip, false, entry, user, std::move(saveData), saveDataLength,
                 CartType_RetailNAND) {
    BuildSaveTail();
}

// The last 128 KiB of the area never hold game data: they read as erased
// NAND with the chip's identification near the end.
void CartRetailNAND::BuildSaveTail() {
    std::memset(idBlock, 0, sizeof idBlock);
    const u8 head[5] = {0xEC, 0xF1, 0x00, 0x95, 0x40};
    std::memcpy(idBlock, head, sizeof head);
    std::memcpy(idBlock + 24, kNandIdTail, sizeof kNandIdTail);
    if (saveLength <= 0x20000) return;
    std::memset(saveMemory.get() + saveLength - 0x20000, 0xFF, 0x20000);
    std::memcpy(saveMemory.get() + saveLength - 0x800, kNandIdTail, sizeof kNandIdTail);
}

void CartRetailNAND::Reset() {
    CartRetail::Reset();
    address = 0;
    status = 0x20;
    window = 0;
    nandBase = u32(rom[0x96] | rom[0x97] << 8) << 17;
    std::memset(writeBuffer, 0, sizeof writeBuffer);
}

void CartRetailNAND::DoSavestate(Savestate* s) {
    CartRetail::DoSavestate(s);
    s->Var(nandBase);
    s->Var(window);
    SavestateBytes(s, writeBuffer, sizeof writeBuffer);
    s->Var(writePos);
    s->Var(writeCount);
    if (!s->saving) {
        writePos &= 0x7FF;
        BuildSaveTail();
    }
}

void CartRetailNAND::SetSaveMemory(const u8* data, u32 length) {
    CartRetail::SetSaveMemory(data, length);
    BuildSaveTail();
}

void CartRetailNAND::RomCommandStart(const u8* cmd) {
    if (heldInReset) return;
    if (commandMode != 2) {
        CartCommon::RomCommandStart(cmd);
        return;
    }
    std::memcpy(lastCommand, cmd, 8);
    const u32 addr = u32(cmd[1]) << 24 | cmd[2] << 16 | cmd[3] << 8 | cmd[4];
    const bool inWindow = addr >= window && u64(addr) < u64(window) + 0x20000;
    switch (cmd[0]) {
    case 0x81:
        if ((status & kWriteEnable) && WindowValid()) {
            if (inWindow && address == 0) address = addr;
        } else {
            address = 0;
        }
        break;
    case 0x82:
        if (address && writeCount) {
            if (saveLength && u64(address) < u64(nandBase) + saveLength - 0x20000) {
                u32 offset = address - nandBase;
                std::memcpy(saveMemory.get() + offset, writeBuffer, sizeof writeBuffer);
                PlatformWriteSave(saveMemory.get(), saveLength, offset, 0x800);
            }
            address = 0;
            writePos = 0;
            writeCount = 0;
        }
        status &= ~kWriteEnable;
        break;
    case 0x84:
        address = 0;
        writePos = 0;
        break;
    case 0x85:
        if (window) {
            status |= kWriteEnable;
            writePos = 0;
        }
        break;
    case 0x8B: window = 0; break;
    case 0x94: dataAddress = 0; break;
    case 0xB2:
        window = u32(cmd[1]) << 24 | u32(cmd[2] & 0xFE) << 16;
        if (window < nandBase)
            PlatformLog(LogWarn, "NAND: !! BAD ADDR %08X < %08X\n", window, nandBase);
        else if (u64(window) >= u64(nandBase) + saveLength)
            PlatformLog(LogWarn, "NAND: !! BAD ADDR %08X > %08X\n", window, nandBase + saveLength);
        break;
    case 0xB7:
        if (window) {
            address = WindowValid() && inWindow ? addr : 0;
            break;
        }
        CartCommon::RomCommandStart(cmd);
        break;
    default: CartCommon::RomCommandStart(cmd); break;
    }
}

u32 CartRetailNAND::ReadSaveWord() {
    u32 pos = (address - nandBase) & (saveLength - 1);
    u32 page = pos & ~0xFFFu;
    u32 word = 0;
    for (u32 i = 0; i < 4; i++) word |= u32(saveMemory[page | ((pos + i) & 0xFFF)]) << (8 * i);
    address = nandBase + page + ((pos + 4) & 0xFFF);
    return word;
}

u32 CartRetailNAND::RomCommandReadWord() {
    if (heldInReset) return 0;
    if (commandMode != 2) return CartCommon::RomCommandReadWord();
    switch (lastCommand[0]) {
    case 0xD6: return status * 0x01010101u;
    case 0xB7:
        if (window) return address == 0 ? 0xFFFFFFFF : ReadSaveWord();
        if (dataAddress >= nandBase && u64(dataAddress) < u64(nandBase) + saveLength) return 0xFFFFFFFF;
        return CartCommon::RomCommandReadWord();
    case 0x94: {
        if (dataAddress > 47) return 0;
        u32 w;
        std::memcpy(&w, idBlock + dataAddress, 4);
        dataAddress += 4;
        return w;
    }
    default: return CartCommon::RomCommandReadWord();
    }
}

void CartRetailNAND::RomCommandWriteWord(u32 word) {
    if (heldInReset || commandMode != 2 || lastCommand[0] != 0x81 || address == 0) return;
    std::memcpy(writeBuffer + writePos, &word, 4);
    writePos = (writePos + 4) & 0x7FF;
    if (writeCount <= 2047) writeCount += 4;
}

CartRetailIR::CartRetailIR(std::unique_ptr<u8[]>&& romData, u32 length, u32 chip, bool badDump,
                           const RomListEntry& entry, void* user, std::unique_ptr<u8[]>&& saveData,
                           u32 saveDataLength)
    : CartRetail(std::move(romData), length, chip, badDump, entry, user, std::move(saveData), saveDataLength,
                 CartType_RetailIR) {}

void CartRetailIR::Reset() {
    CartRetail::Reset();
    irCommand = 0;
}

void CartRetailIR::DoSavestate(Savestate* s) {
    CartRetail::DoSavestate(s);
    s->Var(irCommand);
}

void CartRetailIR::SpiSelect() {
    CartRetail::SpiSelect();
    irByteCount = 0;
}

// The first byte of a selection addresses the infrared unit; command 0 passes
// the rest of the selection through to the save chip.
u8 CartRetailIR::SpiTransfer(u8 byte) {
    if (irByteCount == 0) {
        irCommand = byte;
        irByteCount = 1;
        return 0;
    }
    if (irCommand != 0) {
        irByteCount++;
        return 0xAA;
    }
    u8 result = CartRetail::SpiTransfer(byte);
    irByteCount++;
    return result;
}

CartRetailBT::CartRetailBT(std::unique_ptr<u8[]>&& romData, u32 length, u32 chip, const RomListEntry& entry,
                           void* user, std::unique_ptr<u8[]>&& saveData, u32 saveDataLength)
    : CartRetail(std::move(romData), length, chip, false, entry, user, std::move(saveData), saveDataLength,
                 CartType_RetailBT) {
    PlatformLog(LogInfo, "QUIKTYPE CART\n");
}

} // namespace Tessarin::NDSCart
