// The cartridge base: ROM image, ROM commands in reset and data mode, and the
// buffer helpers the parser and the constructors share.
#include <cstring>

#include "core/cart/nds_cart.h"
#include "core/nds.h"

namespace Tessarin::NDSCart {

namespace {

u32 NextPowerOfTwo(u32 v) {
    u32 p = 1;
    while (p < v && p != 0x80000000) p <<= 1;
    return p < v ? v : p;
}

} // namespace

std::pair<std::unique_ptr<u8[]>, u32> PadRomToPowerOfTwo(std::unique_ptr<u8[]>&& rom, u32 length) {
    if (!rom || length == 0) return {nullptr, 0};
    if ((length & (length - 1)) == 0) return {std::move(rom), length};
    u32 padded = NextPowerOfTwo(length);
    std::unique_ptr<u8[]> buf(new u8[padded]());
    std::memcpy(buf.get(), rom.get(), length);
    return {std::move(buf), padded};
}

std::pair<std::unique_ptr<u8[]>, u32> CopyToPowerOfTwoBuffer(const u8* data, u32 length) {
    if (!data || length == 0) return {nullptr, 0};
    u32 padded = NextPowerOfTwo(length);
    std::unique_ptr<u8[]> buf(new u8[padded]());
    std::memcpy(buf.get(), data, length);
    return {std::move(buf), padded};
}

std::unique_ptr<u8[]> CopyBytes(const u8* data, u32 length) {
    if (!data || length == 0) return nullptr;
    std::unique_ptr<u8[]> buf(new u8[length]);
    std::memcpy(buf.get(), data, length);
    return buf;
}

CartCommon::CartCommon(const u8* romData, u32 length, u32 chip, bool badDump, const RomListEntry& entry, u32 type,
                       void* user)
    : CartCommon(CopyBytes(romData, length), length, chip, badDump, entry, type, user) {}

CartCommon::CartCommon(std::unique_ptr<u8[]>&& romData, u32 length, u32 chip, bool badDump, const RomListEntry& entry,
                       u32 type, void* user)
    : userData(user), rom(std::move(romData)), romLength(length), romMask(length - 1), chipId(chip),
      romListEntry(entry), typeCode(type) {
    Init(badDump);
}

void CartCommon::Init(bool badDump) {
    std::memcpy(header, rom.get(), romLength < sizeof header ? romLength : sizeof header);
    dsiCart = (header[0x12] & 0x02) && !badDump;
}

CartCommon::~CartCommon() = default;

u32 CartCommon::HeaderWord(u32 offset) const { return LoadLE<u32>(header + offset); }

void CartCommon::Reset() {
    heldInReset = false;
    SetResetLine(true);
    saveChipSelected = false;
}

void CartCommon::SetupDirectBoot(const std::string&, NDS& nds) {
    commandMode = 2;
    dsiMode = nds.consoleType == 1 && dsiCart;
}

void CartCommon::DoSavestate(Savestate* s) {
    SavestateSection(s, "NDCS");
    SavestateBool8(s, heldInReset);
    s->Var(commandMode);
    SavestateBool8(s, dsiMode);
    SavestateBytes(s, lastCommand, 8);
    s->Var(dataAddress);
    SavestateBool8(s, saveChipSelected);
}

void CartCommon::SetResetLine(bool held) {
    if (held == heldInReset) return;
    dsiMode = false;
    commandMode = 0;
    std::memset(lastCommand, 0, sizeof lastCommand);
    dataAddress = 0;
    heldInReset = held;
}

void CartCommon::RomCommandStart(const u8* cmd) {
    if (heldInReset) return;
    std::memcpy(lastCommand, cmd, 8);
    if (commandMode == 2) {
        if (cmd[0] == 0xB7) dataAddress = (u32(cmd[1]) << 24 | cmd[2] << 16 | cmd[3] << 8 | cmd[4]) & romMask;
    } else if (commandMode == 0) {
        if (cmd[0] == 0x00) dataAddress = (u32(cmd[3] & 0x0F) << 8) | cmd[4];
    }
}

u32 CartCommon::RomCommandReadWord() {
    if (heldInReset) return 0;
    if (commandMode == 2) {
        if (lastCommand[0] == 0xB8) return chipId;
        if (lastCommand[0] == 0xB7) return ReadRomWord();
        return 0;
    }
    switch (lastCommand[0]) {
    case 0x9F: return 0xFFFFFFFF;
    case 0x90: return chipId;
    case 0x00: return ReadRomWord();
    default: return 0;
    }
}

// A read never leaves its 4 KiB page: it wraps to the page's start.
u32 CartCommon::ReadRomWord() {
    u32 a = dataAddress;
    u32 page = a & romMask & ~0xFFFu;
    u32 word = 0;
    for (u32 i = 0; i < 4; i++) word |= u32(rom[page | ((a + i) & 0xFFF)]) << (8 * i);
    dataAddress = page | ((a + 4) & 0xFFF);
    return word;
}

void CartCommon::RomCommandWriteWord(u32) {}
void CartCommon::RomCommandEnd() {}
void CartCommon::SpiSelect() { saveChipSelected = true; }
void CartCommon::SpiRelease() { saveChipSelected = false; }
u8 CartCommon::SpiTransfer(u8) { return 0xFF; }
const u8* CartCommon::GetSaveMemory() const { return nullptr; }
u8* CartCommon::GetSaveMemory() { return nullptr; }
u32 CartCommon::GetSaveMemoryLength() const { return 0; }
void CartCommon::SetSaveMemory(const u8*, u32) {}

// Chained CRC-32 over the parts that identify the game: the first 64 bytes
// and the CPU binaries (the DSi binaries too for a DSi cart). Binaries that
// reach past the ROM are clipped to it.
u32 CartCommon::Checksum() const {
    auto piece = [this](u32 crc, u32 offset, u32 size) {
        if (offset >= romLength) return crc;
        if (size > romLength - offset) size = romLength - offset;
        return Crc32(rom.get() + offset, size, crc);
    };
    u32 crc = Crc32(rom.get(), 64, 0);
    crc = piece(crc, HeaderWord(0x20), HeaderWord(0x2C));
    crc = piece(crc, HeaderWord(0x30), HeaderWord(0x3C));
    if (dsiCart) {
        crc = piece(crc, HeaderWord(0x1C0), HeaderWord(0x1CC));
        crc = piece(crc, HeaderWord(0x1D0), HeaderWord(0x1DC));
    }
    return crc;
}

const u8* CartCommon::GetBanner() const {
    u32 o = HeaderWord(0x68);
    if (o < 0x200) return nullptr;
    u32 room = (header[0x12] & 0x02) ? 0x23C0 : 0xA40;
    if (romLength < room || o >= romLength - room) return nullptr;
    return rom.get() + o;
}

} // namespace Tessarin::NDSCart
