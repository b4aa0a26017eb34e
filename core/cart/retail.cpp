// The retail cartridge's save-memory chips: tiny EEPROM, EEPROM and FLASH as
// byte-wise command machines, written back to the save file when the game
// ends a write selection.
#include <algorithm>
#include <cstring>

#include "core/cart/nds_cart.h"
#include "core/platform.h"

namespace Tessarin::NDSCart {

namespace {

struct SaveType {
    u32 length;
    u32 kind;
};

// clang-format off
constexpr SaveType kSaveTypes[] = {
    {0, SaveChip_None},          {0x200, SaveChip_TinyEeprom}, {0x2000, SaveChip_Eeprom},
    {0x10000, SaveChip_Eeprom},  {0x20000, SaveChip_Eeprom},   {0x40000, SaveChip_Flash},
    {0x80000, SaveChip_Flash},   {0x100000, SaveChip_Flash},   {0x800000, SaveChip_Nand},
    {0x1000000, SaveChip_Nand},  {0x4000000, SaveChip_Nand},
};
// clang-format on

SaveType SaveTypeFor(u32 index) { return index < std::size(kSaveTypes) ? kSaveTypes[index] : kSaveTypes[0]; }

} // namespace

u32 SaveMemoryLength(u32 saveMemType) { return SaveTypeFor(saveMemType).length; }

CartRetail::CartRetail(std::unique_ptr<u8[]>&& romData, u32 length, u32 chip, bool badDump, const RomListEntry& entry,
                       void* user, std::unique_ptr<u8[]>&& saveData, u32 saveDataLength, u32 type)
    : CartCommon(std::move(romData), length, chip, badDump, entry, type, user) {
    InitSave(std::move(saveData), saveDataLength);
}

CartRetail::CartRetail(const u8* romData, u32 length, u32 chip, bool badDump, const RomListEntry& entry, void* user,
                       std::unique_ptr<u8[]>&& saveData, u32 saveDataLength, u32 type)
    : CartCommon(romData, length, chip, badDump, entry, type, user) {
    InitSave(std::move(saveData), saveDataLength);
}

// A save image of the chip's exact length is taken over; any other length is
// cut or padded with 0xFF, as erased memory reads.
void CartRetail::InitSave(std::unique_ptr<u8[]>&& saveData, u32 saveDataLength) {
    SaveType type = SaveTypeFor(romListEntry.saveMemType);
    saveLength = type.length;
    chipKind = type.kind;
    if (saveLength == 0) return;
    if (saveData && saveDataLength == saveLength) {
        saveMemory = std::move(saveData);
        return;
    }
    saveMemory.reset(new u8[saveLength]);
    std::memset(saveMemory.get(), 0xFF, saveLength);
    if (saveData) std::memcpy(saveMemory.get(), saveData.get(), std::min(saveLength, saveDataLength));
}

void CartRetail::Reset() {
    CartCommon::Reset();
    bytePos = 0;
    command = 0;
    address = 0;
    status = 0;
    firstChanged = 0;
    changedCount = 0;
}

void CartRetail::SetSaveMemory(const u8* data, u32 length) {
    if (!saveMemory) return;
    u32 n = std::min(length, saveLength);
    std::memcpy(saveMemory.get(), data, n);
    PlatformWriteSave(data, n, 0, n);
}

void CartRetail::SpiSelect() { bytePos = 0; }

void CartRetail::StartWrite() {
    firstChanged = address;
    changedCount = 0;
}

u8 CartRetail::SpiTransfer(u8 byte) {
    if (chipKind == SaveChip_None) return 0;
    if (bytePos == 0) {
        // Write enable and disable act at once and leave the next byte a command.
        if (byte == 0x06) {
            status |= 0x02;
            return 0;
        }
        if (byte == 0x04) {
            status &= ~0x02;
            return 0;
        }
        command = byte;
        address = 0;
        bytePos = 1;
        return 0xFF;
    }
    u8 result;
    switch (chipKind) {
    case SaveChip_TinyEeprom: result = SpiTransferTinyEeprom(byte); break;
    case SaveChip_Eeprom: result = SpiTransferEeprom(byte); break;
    case SaveChip_Flash: result = SpiTransferFlash(byte); break;
    default: result = 0xFF; break;
    }
    bytePos++;
    return result;
}

u8 CartRetail::SpiTransferTinyEeprom(u8 byte) {
    const bool writeEnabled = status & 0x02;
    const u32 p = bytePos;
    switch (command) {
    case 0x01:
        if (p == 1) status = (byte & 0x0C) | (status & 0x01);
        return 0;
    case 0x02:
    case 0x0A: {
        const u32 half = command == 0x0A ? 0x100 : 0;
        if (p == 1) {
            address = byte;
            firstChanged = half | byte;
            changedCount = 0;
        } else {
            if (writeEnabled) {
                saveMemory[(address + half) & 0x1FF] = byte;
                changedCount++;
            }
            address++;
        }
        return 0;
    }
    case 0x03:
    case 0x0B: {
        const u32 half = command == 0x0B ? 0x100 : 0;
        if (p == 1) {
            address = byte;
            return 0;
        }
        u8 v = saveMemory[(address + half) & 0x1FF];
        address++;
        return v;
    }
    case 0x05: return status | 0xF0;
    case 0x9F: return 0xFF;
    default:
        if (p == 1) PlatformLog(LogWarn, "unknown tiny EEPROM save command %02X\n", command);
        return 0xFF;
    }
}

u8 CartRetail::SpiTransferEeprom(u8 byte) {
    const bool writeEnabled = status & 0x02;
    const u32 p = bytePos;
    const u32 addrBytes = saveLength > 0x10000 ? 3 : 2;
    const u32 mask = saveLength - 1;
    switch (command) {
    case 0x01:
        if (p == 1) status = (byte & 0x0C) | (status & 0x01);
        return 0;
    case 0x02:
        if (p <= addrBytes) {
            address = (address << 8) | byte;
            StartWrite();
        } else {
            if (writeEnabled) {
                saveMemory[address & mask] = byte;
                changedCount++;
            }
            address++;
        }
        return 0;
    case 0x03:
        if (p <= addrBytes) {
            address = (address << 8) | byte;
            return 0;
        } else {
            u8 v = saveMemory[address & mask];
            address++;
            return v;
        }
    case 0x05: return status;
    case 0x9F: return 0xFF;
    default:
        if (p == 1) PlatformLog(LogWarn, "unknown EEPROM save command %02X\n", command);
        return 0xFF;
    }
}

u8 CartRetail::SpiTransferFlash(u8 byte) {
    const bool writeEnabled = status & 0x02;
    const u32 p = bytePos;
    const u32 mask = saveLength - 1;
    auto erase = [&](u32 size) {
        if (!writeEnabled) return;
        for (u32 i = 0; i < size; i++) saveMemory[(address + i) & mask] = 0x00;
        address += size;
        changedCount = size;
    };
    switch (command) {
    case 0x02:
    case 0x0A:
        if (p <= 3) {
            address = (address << 8) | byte;
            StartWrite();
        } else {
            if (writeEnabled) {
                saveMemory[address & mask] = command == 0x0A ? byte : 0x00;
                changedCount++;
            }
            address++;
        }
        return 0;
    case 0x03:
        if (p <= 3) {
            address = (address << 8) | byte;
            return 0;
        } else {
            u8 v = saveMemory[address & mask];
            address++;
            return v;
        }
    case 0x0B:
        if (p <= 3) {
            address = (address << 8) | byte;
            return 0;
        }
        if (p == 4) return 0;
        {
            u8 v = saveMemory[address & mask];
            address++;
            return v;
        }
    case 0x05: return status;
    case 0xD8:
    case 0xDB:
        if (p <= 3) {
            address = (address << 8) | byte;
            StartWrite();
            if (p == 3) erase(command == 0xD8 ? 0x10000 : 0x100);
        }
        return 0;
    case 0x9F: return 0xFF;
    default:
        if (p == 1) PlatformLog(LogWarn, "unknown FLASH save command %02X\n", command);
        return 0xFF;
    }
}

void CartRetail::SpiRelease() {
    if (!(status & 0x02) || changedCount == 0) return;
    const u32 mask = saveLength - 1;
    PlatformWriteSave(saveMemory.get(), saveLength, firstChanged & mask, changedCount & mask);
    status &= ~0x02;
    firstChanged = 0;
    changedCount = 0;
}

void CartRetail::DoSavestate(Savestate* s) {
    CartCommon::DoSavestate(s);
    u32 length = saveLength;
    s->Var(length);
    // The game's save chip has one size: a state of another size is damaged,
    // and taking it would size an allocation by the file and then write the
    // state's bytes over the player's save.
    if (!SavestateCheck(s, length == saveLength, "save memory length")) return;
    if (saveLength) SavestateBytes(s, saveMemory.get(), saveLength);
    s->Var(bytePos);
    s->Var(command);
    s->Var(address);
    s->Var(status);
    s->Var(firstChanged);
    s->Var(changedCount);
    if (!s->saving && !s->error && saveMemory) PlatformWriteSave(saveMemory.get(), saveLength, 0, saveLength);
}

} // namespace Tessarin::NDSCart
