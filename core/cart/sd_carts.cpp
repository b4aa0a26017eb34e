// The SD-card carts: homebrew images with their DLDI driver patch, and an
// R4-style flash cart with its menu firmware's command set.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/cart/nds_cart.h"
#include "core/nds.h"
#include "core/platform.h"

extern const unsigned char kDldiDriverImage[];
extern const std::size_t kDldiDriverImage_size;

namespace Tessarin::NDSCart {

namespace {

constexpr u32 kInvalidOffset = 0xFFFFFFFF;
constexpr u8 kDldiSignature[12] = {0xED, 0xA5, 0x8D, 0xBF, ' ', 'V', 'o', 'r', 'l', 'e', 'k', 0};


u32 CommandAddress(const u8* cmd) { return u32(cmd[1]) << 24 | u32(cmd[2]) << 16 | u32(cmd[3]) << 8 | cmd[4]; }

} // namespace

const u8* DldiDriverImage() { return kDldiDriverImage; }
u32 DldiDriverImageLength() { return u32(kDldiDriverImage_size); }

CartSD::CartSD(const u8* romData, u32 length, u32 chip, const RomListEntry& entry, void* user,
               std::optional<FATStorage>&& sd)
    : CartCommon(romData, length, chip, false, entry, CartType_Homebrew, user), sdCard(std::move(sd)) {
    sd.reset();
}

CartSD::CartSD(std::unique_ptr<u8[]>&& romData, u32 length, u32 chip, const RomListEntry& entry, void* user,
               std::optional<FATStorage>&& sd)
    : CartCommon(std::move(romData), length, chip, false, entry, CartType_Homebrew, user), sdCard(std::move(sd)) {
    sd.reset();
}

// Destroying the card carries the volume's changes back to its host folder.
CartSD::~CartSD() { sdCard.reset(); }

void CartHomebrew::Reset() {
    CartCommon::Reset();
    if (sdCard) ApplyDldiPatch(DldiDriverImage(), DldiDriverImageLength(), sdCard->IsReadOnly());
}

void CartHomebrew::SetupDirectBoot(const std::string& romName, NDS& nds) {
    CartCommon::SetupDirectBoot(romName, nds);
    if (!sdCard) return;
    if (!sdCard->StoreFile(romName, rom.get(), romLength)) return;

    std::string arg = "fat:/" + romName;
    if (arg.size() > 511) arg.resize(511);
    const u32 length = u32(arg.size());
    const u32 address = (HeaderWord(0x28) + HeaderWord(0x2C) + 15) & ~15u;
    // The terminating zero and the padding up to the next word go too.
    for (u32 i = 0; i <= length; i += 4) {
        u32 word = 0;
        for (u32 b = 0; b < 4 && i + b < length; b++) word |= u32(u8(arg[i + b])) << (8 * b);
        nds.ARM9Write32(address + i, word);
    }
    nds.ARM9Write32(0x02FFFE70, 0x5F617267);
    nds.ARM9Write32(0x02FFFE74, address);
    nds.ARM9Write32(0x02FFFE78, length + 1);
}

void CartHomebrew::RomCommandStart(const u8* cmd) {
    if (heldInReset) return;
    if (commandMode != 2 || (cmd[0] != 0xC0 && cmd[0] != 0xC1)) {
        CartCommon::RomCommandStart(cmd);
        return;
    }
    std::memcpy(lastCommand, cmd, 8);
    sector = CommandAddress(cmd);
    if (cmd[0] == 0xC0 && sdCard) sdCard->ReadSectors(sector, 1, sectorBuffer);
    bufferPos = 0;
}

u32 CartHomebrew::RomCommandReadWord() {
    if (heldInReset) return 0;
    if (commandMode != 2 || lastCommand[0] != 0xC0) return CartCommon::RomCommandReadWord();
    u32 word = LoadLE<u32>(sectorBuffer + bufferPos);
    bufferPos += 4;
    if (bufferPos == 512) {
        sector++;
        if (sdCard) sdCard->ReadSectors(sector, 1, sectorBuffer);
        bufferPos = 0;
    }
    return word;
}

void CartHomebrew::RomCommandWriteWord(u32 word) {
    if (heldInReset || commandMode != 2 || lastCommand[0] != 0xC1) return;
    StoreLE<u32>(sectorBuffer + bufferPos, word);
    bufferPos += 4;
    if (bufferPos == 512) {
        if (SdWritable()) sdCard->WriteSectors(sector, 1, sectorBuffer);
        sector++;
        bufferPos = 0;
    }
}

void CartHomebrew::RomCommandEnd() {
    if (heldInReset || commandMode != 2 || lastCommand[0] != 0xC1) return;
    if (bufferPos >= 4 && bufferPos <= 508) std::printf("incomplete SD write command?? len=%d\n", int(bufferPos));
}

void CartHomebrew::ApplyDldiPatch(const u8* driver, u32 length, bool readOnly) {
    if (!driver || length < 0x80 || std::memcmp(driver, kDldiSignature, sizeof kDldiSignature) != 0) {
        PlatformLog(LogError, "bad DLDI patch\n");
        return;
    }
    const u32 offset = HeaderWord(0x20);
    u32 size = HeaderWord(0x2C);
    if (size == 0 || offset >= romLength) return;
    if (size > romLength - offset) size = romLength - offset;
    u8* area = rom.get() + offset;
    for (u32 p = 0; p < size;) {
        if (size - p >= sizeof kDldiSignature && std::memcmp(area + p, kDldiSignature, sizeof kDldiSignature) == 0) {
            PlatformLog(LogDebug, "DLDI structure found at %08X (%08X)\n", p, offset + p);
            DldiPatch(area, p, driver, length, readOnly);
            p += length;
        } else {
            p++;
        }
    }
}

void CartHomebrew::DldiPatch(u8* area, u32 p, const u8* driver, u32 length, bool readOnly) {
    u8* t = area + p;
    // A stub whose space or whose place in the image cannot hold the driver
    // is left alone: the copy must not run past the ROM. The room is checked
    // first: a signature in the image's last bytes has no header after it.
    const u64 room = u64(rom.get() + romLength - t);
    if (room < length || t[0x0F] < driver[0x0D]) {
        PlatformLog(LogError, "DLDI driver ain't gonna fit, sorry\n");
        return;
    }
    PlatformLog(LogInfo, "existing driver is: %.48s\n", reinterpret_cast<const char*>(t + 0x10));
    PlatformLog(LogInfo, "new driver is: %.48s\n", reinterpret_cast<const char*>(driver + 0x10));
    const u64 space = std::min<u64>(u64(1) << std::min<u32>(t[0x0F], 31), room);

    u32 b = LoadLE<u32>(t + 0x40);
    if (b == 0) b = LoadLE<u32>(t + 0x68) - 0x80;
    const u32 c = LoadLE<u32>(driver + 0x40);
    const u32 e = c + (u32(1) << std::min<u32>(driver[0x0D], 31));
    std::memcpy(t, driver, length);
    const u32 d = b - c;
    for (u32 o = 0x40; o <= 0x5C; o += 4) StoreLE<u32>(t + o, LoadLE<u32>(t + o) + d);
    for (u32 o = 0x68; o <= 0x7C; o += 4) StoreLE<u32>(t + o, LoadLE<u32>(t + o) + d);

    auto relocate = [&](u32 startField, u32 endField) {
        u32 from = LoadLE<u32>(driver + startField) - c, to = LoadLE<u32>(driver + endField) - c;
        for (u64 o = from; o < to && o + 4 <= space; o += 4) {
            u32 v = LoadLE<u32>(t + o);
            if (v >= c && v < e) StoreLE<u32>(t + o, v + d);
        }
    };
    const u8 flags = driver[0x0E];
    if (flags & 0x01) relocate(0x40, 0x44);
    if (flags & 0x02) relocate(0x48, 0x4C);
    if (flags & 0x04) relocate(0x50, 0x54);
    if (flags & 0x08) {
        u64 from = LoadLE<u32>(driver + 0x58) - c, to = LoadLE<u32>(driver + 0x5C) - c;
        for (u64 o = from; o < to && o < space; o++) t[o] = 0;
    }

    if (readOnly) {
        t[0x64] &= u8(~0x02);
        u32 o = LoadLE<u32>(t + 0x74) - b;
        if (u64(o) + 8 <= length) {
            StoreLE<u32>(t + o, 0xE3A00000);     // mov r0, #0
            StoreLE<u32>(t + o + 4, 0xE12FFF1E); // bx lr
        }
    }
    PlatformLog(LogDebug, "applied DLDI patch at %08X\n", p);
}

CartR4::CartR4(const u8* romData, u32 length, u32 chip, const RomListEntry& entry, void* user, int variantIn,
               u32 language, std::optional<FATStorage>&& sd)
    : CartSD(romData, length, chip, entry, user, std::move(sd)), variant(variantIn), languageCode(language) {}

CartR4::CartR4(std::unique_ptr<u8[]>&& romData, u32 length, u32 chip, const RomListEntry& entry, void* user,
               int variantIn, u32 language, std::optional<FATStorage>&& sd)
    : CartSD(std::move(romData), length, chip, entry, user, std::move(sd)), variant(variantIn),
      languageCode(language) {}

void CartR4::Reset() {
    CartCommon::Reset();
    romFileCluster = 0xFFFFFFFF;
    saveFileCluster = 0xFFFFFFFF;
    if (sdCard) {
        u8 scratch[512];
        menuStatus = sdCard->FetchFile("_DS_MENU.DAT", 0, sizeof scratch, scratch) > 0 ? 4 : 3;
    } else {
        menuStatus = 1;
    }
}

void CartR4::DoSavestate(Savestate* state) {
    CartCommon::DoSavestate(state);
    SavestateBytes(state, &romFileCluster, 4);
    SavestateBytes(state, &saveFileCluster, 4);
    SavestateBytes(state, secondBuffer, sizeof secondBuffer);
}

void CartR4::RomCommandStart(const u8* cmd) {
    if (heldInReset) return;
    if (commandMode != 2) {
        CartCommon::RomCommandStart(cmd);
        return;
    }
    std::memcpy(lastCommand, cmd, 8);
    const u32 address = CommandAddress(cmd);
    switch (cmd[0]) {
    case 0xB0:
    case 0xB8: break; // answered word by word
    case 0xB3:
    case 0xBA: secondBufferPos = 0; break;
    case 0xB4:
        if (sdCard) {
            u8 scratch[512];
            if (sdCard->ReadSectors(address / 512, 1, scratch) == 1) {
                const u8* e = scratch + (address & 0x1E0);
                u32 cluster = LoadLE<u16>(e + 26) | u32(LoadLE<u16>(e + 20)) << 16;
                (cmd[4] & 1 ? saveFileCluster : romFileCluster) = cluster;
            }
        }
        break;
    case 0xB7: dataAddress = address; break;
    case 0xB9:
        if (sdCard) sdCard->ReadSectors(variant >= 2 ? address : address / 512, 1, secondBuffer);
        break;
    case 0xBB:
    case 0xBD: bufferPos = 0; break;
    case 0xBC:
    case 0xBE:
        if (variant == 2 && cmd[0] == 0xBC) {
            u8 x = 0;
            for (int i = 0; i < 7; i++) x ^= cmd[i];
            if (cmd[7] != x) PlatformLog(LogWarn, "R4: invalid 0xBC command checksum (%d != %d)", cmd[7], x);
        }
        break;
    default:
        PlatformLog(LogWarn, "R4: unknown command %02X %02X %02X %02X %02X %02X %02X %02X\n", cmd[0], cmd[1], cmd[2],
                    cmd[3], cmd[4], cmd[5], cmd[6], cmd[7]);
        break;
    }
}

u32 CartR4::RomCommandReadWord() {
    if (heldInReset) return 0;
    if (commandMode != 2) return CartCommon::RomCommandReadWord();
    switch (lastCommand[0]) {
    case 0xB0: return 0x75A00000 | (languageCode << 3) | (variant > 0 ? 0x20 : 0) | menuStatus;
    case 0xB3:
    case 0xBA: {
        u32 word = LoadLE<u32>(secondBuffer + secondBufferPos);
        secondBufferPos = (secondBufferPos + 4) % 512;
        return word;
    }
    case 0xB7: {
        // Each byte wraps on its own, so a word at the ROM's end stays inside.
        u32 word = 0;
        for (u32 i = 0; i < 4; i++) word |= u32(rom[(dataAddress + i) & romMask]) << (8 * i);
        return word;
    }
    case 0xB8: return chipId;
    default: return CartCommon::RomCommandReadWord();
    }
}

void CartR4::RomCommandWriteWord(u32 word) {
    if (heldInReset || commandMode != 2) return;
    if (lastCommand[0] != 0xBB && lastCommand[0] != 0xBD) return;
    if (bufferPos < 512) {
        StoreLE<u32>(sectorBuffer + bufferPos, word);
        bufferPos += 4;
    }
}

void CartR4::RomCommandEnd() {
    if (heldInReset || commandMode != 2 || !SdWritable()) return;
    const u32 address = CommandAddress(lastCommand);
    if (lastCommand[0] == 0xBD) {
        if (address % 512) return;
        u32 offset = SaveFileOffset(saveFileCluster, address);
        if (offset != kInvalidOffset) sdCard->WriteSectors(offset / 512, 1, sectorBuffer);
    } else if (lastCommand[0] == 0xBB) {
        if (variant >= 2)
            sdCard->WriteSectors(address, 1, sectorBuffer);
        else if (address % 512 == 0)
            sdCard->WriteSectors(address / 512, 1, sectorBuffer);
    }
}

u32 CartR4::SaveFileOffset(u32 cluster, u32 offset) {
    if (!sdCard) return kInvalidOffset;
    u8 boot[512];
    if (sdCard->ReadSectors(0, 1, boot) != 1) return kInvalidOffset;
    const u32 bytesPerSector = LoadLE<u16>(boot + 11);
    const u32 perCluster = boot[13];
    const u32 reserved = LoadLE<u16>(boot + 14);
    const u32 fats = boot[16];
    const u32 rootEntries = LoadLE<u16>(boot + 17);
    const u32 fatSize16 = LoadLE<u16>(boot + 22);
    const u32 fatSize32 = LoadLE<u32>(boot + 36);
    // Sector 0 that is no boot sector (a partition table) has no geometry:
    // the write is dropped rather than aimed at a guessed place.
    if (bytesPerSector == 0 || perCluster == 0) return kInvalidOffset;

    const bool fat16 = sdCard->SectorCount() / perCluster < 0xFFF6;
    const u32 fatSize = (fatSize16 == 0 && !fat16) ? fatSize32 : fatSize16;
    const u32 rootSectors = fat16 ? (bytesPerSector + rootEntries * 32 - 1) / bytesPerSector : 0;
    const u32 clusterBytes = perCluster * bytesPerSector;
    const u32 mask = fat16 ? 0xFFFF : 0x0FFFFFFF;
    const u32 last = fat16 ? 0xFFF6 : 0x0FFFFFF6;
    cluster &= mask;

    u8 fat[512];
    u64 loaded = ~u64(0);
    while (offset >= clusterBytes) {
        if (cluster < 2 || cluster > last) return kInvalidOffset;
        u64 at = u64(reserved) * bytesPerSector + u64(cluster) * (fat16 ? 2 : 4);
        if (at % 512 + (fat16 ? 2 : 4) > 512) return kInvalidOffset;
        if (at / 512 != loaded) {
            if (at / 512 > 0xFFFFFFFF || sdCard->ReadSectors(u32(at / 512), 1, fat) != 1) return kInvalidOffset;
            loaded = at / 512;
        }
        cluster = (fat16 ? LoadLE<u16>(fat + at % 512) : LoadLE<u32>(fat + at % 512)) & mask;
        offset -= clusterBytes;
    }
    if (cluster < 2 || cluster > last) return kInvalidOffset;
    u64 position =
        (u64(reserved) + rootSectors + u64(fats) * fatSize + u64(cluster - 2) * perCluster) * bytesPerSector + offset;
    return position >= kInvalidOffset ? kInvalidOffset : u32(position);
}

} // namespace Tessarin::NDSCart
