// The ROM parser: checks an image, pads it, reads the header, finds the game
// in the ROM list, computes the chip ID and builds the cartridge kind.
#include <cstring>

#include "core/cart/nds_cart.h"
#include "core/platform.h"

namespace Tessarin::NDSCart {

namespace {

u32 Word(const u8* header, u32 offset) { return LoadLE<u32>(header + offset); }

// The offset + size sums are done in 64 bits: a header can claim anything.
bool BinaryFits(const u8* header, u32 offsetField, u32 sizeField, u32 length) {
    u64 offset = Word(header, offsetField);
    u64 size = Word(header, sizeField);
    return offset >= 0x200 && offset + size <= length;
}

u32 ChipIdFor(u32 length, const RomListEntry& entry, bool dsi) {
    u32 id;
    if (length >= 0x100000 && length <= 0x8000000)
        id = (((length >> 20) - 1) << 8) | 0xC2;
    else
        id = 0x000100C2 - ((length >> 20) & 0xF00);
    if (entry.saveMemType >= 8 && entry.saveMemType <= 10) id |= 0x08000000;
    if (dsi) id |= 0x40000000;
    return id;
}

// The R4 menu firmware presents itself with a blank first title byte, the
// text "SD/TF-NDS" and the game code of a retail title.
constexpr u32 kR4MenuGameCode = 0x45534D41; // "AMSE"

bool IsR4Menu(const u8* header, u32 gameCode) {
    return header[0] == 0 && std::memcmp(header + 1, "SD/TF-NDS", 9) == 0 && gameCode == kR4MenuGameCode;
}

} // namespace

bool HeaderBinariesEnd(u32 address, const u8* header) {
    u64 arm9 = Word(header, 0x20), arm7 = Word(header, 0x30);
    return arm9 >= 0x200 && address >= arm9 + Word(header, 0x2C) && arm7 >= 0x200 &&
           address >= arm7 + Word(header, 0x3C);
}

std::unique_ptr<CartCommon> ParseRom(std::unique_ptr<u8[]>&& romIn, u32 romLength, void* userData,
                                     NDSCartArgs* args) {
    if (!romIn) {
        PlatformLog(LogError, "NDSCart: romdata is null\n");
        return nullptr;
    }
    if (romLength <= 0xFFF) {
        PlatformLog(LogError, "NDSCart: ROM is too small\n");
        return nullptr;
    }
    if (romLength > 0x20000000) {
        PlatformLog(LogError, "NDSCart: ROM is too large\n");
        return nullptr;
    }

    const u32 unpadded = romLength;
    auto [rom, length] = PadRomToPowerOfTwo(std::move(romIn), romLength);
    const u8* header = rom.get();

    if (!BinaryFits(header, 0x20, 0x2C, length) || !BinaryFits(header, 0x30, 0x3C, length)) {
        PlatformLog(LogError, "NDSCart: ROM header verification failed\n");
        return nullptr;
    }

    bool dsi = header[0x12] & 0x02;
    bool badDump = false;
    if (dsi && Word(header, 0x1B0) == 0) {
        PlatformLog(LogInfo, "DS header indicates DSi, but region is zero. Going in bad dump mode.\n");
        badDump = true;
        dsi = false;
    }

    const u32 gameCode = Word(header, 0x0C);
    const bool homebrew = Word(header, 0x20) < 0x4000 || gameCode == 0x23232323;

    RomListEntry entry;
    if (!FindRomListEntry(gameCode, &entry)) {
        PlatformLog(LogWarn, "ROM entry not found for gamecode %d\n", static_cast<int>(gameCode));
        entry = RomListEntry{gameCode, length, homebrew ? 0u : 2u};
    }
    if (unpadded != entry.romSize)
        PlatformLog(LogWarn, "!! bad ROM size %d (expected %d) rounded to %d\n", static_cast<int>(unpadded),
                    static_cast<int>(entry.romSize), static_cast<int>(length));

    const u32 chipId = ChipIdFor(length, entry, dsi);

    std::unique_ptr<u8[]> save;
    u32 saveLength = 0;
    if (args) {
        save = std::move(args->saveData);
        saveLength = save ? args->saveLength : 0;
        args->saveLength = 0;
    }

    std::optional<FATStorage> sdCard;
    if (args && args->sdCard && (homebrew || IsR4Menu(header, gameCode))) sdCard.emplace(std::move(*args->sdCard));
    if (args) args->sdCard.reset();

    if (homebrew)
        return std::make_unique<CartHomebrew>(std::move(rom), length, chipId, entry, userData, std::move(sdCard));
    if (IsR4Menu(header, gameCode))
        return std::make_unique<CartR4>(std::move(rom), length, chipId, entry, userData, 1, 58, std::move(sdCard));
    // The Bluetooth kind is only chosen by its title's game-code prefix,
    // which this list does not carry.
    if (chipId & 0x08000000)
        return std::make_unique<CartRetailNAND>(std::move(rom), length, chipId, entry, userData, std::move(save),
                                                saveLength);
    if ((gameCode & 0xFF) == 'I')
        return std::make_unique<CartRetailIR>(std::move(rom), length, chipId, badDump, entry, userData,
                                              std::move(save), saveLength);
    return std::make_unique<CartRetail>(std::move(rom), length, chipId, badDump, entry, userData, std::move(save),
                                        saveLength, CartType_Retail);
}

std::unique_ptr<CartCommon> ParseRomCopy(const u8* rom, u32 romLength, void* userData, NDSCartArgs* args) {
    return ParseRom(CopyBytes(rom, romLength), romLength, userData, args);
}

} // namespace Tessarin::NDSCart
