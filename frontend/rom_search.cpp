// ROM search and validation, save-slot files.
#include "frontend/rom_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/nds.h"
#include "frontend/host.h"

namespace {

// The largest cartridge image the ROM parser takes; no ROM or backup memory is bigger.
constexpr u64 kLargestImage = 0x20000000;
constexpr char kGameCode[] = "QF7E";
constexpr u32 kHeaderSize = 0x200;
constexpr u32 kOverlayEntrySize = 32;
constexpr u32 kFatEntrySize = 8;

u32 ReadU32(const std::vector<u8>& bytes, u64 offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<u32>(bytes[offset + 3]) << 24;
}

bool RangeInFile(u64 offset, u64 size, u64 fileSize) { return offset + size <= fileSize; }

} // namespace

std::vector<u8> ReadWholeFile(const std::string& path, std::string* failure) {
    std::vector<u8> bytes;
    std::string why;
    // Checked before opening too: opening a named pipe would wait for a writer.
    struct stat before;
    std::FILE* file = nullptr;
    if (stat(path.c_str(), &before) != 0) {
        why = errno == ENOENT ? "not found" : std::string("can't be read: ") + std::strerror(errno);
    } else if (S_ISDIR(before.st_mode)) {
        why = "is a folder";
    } else if (!S_ISREG(before.st_mode)) {
        why = "not a regular file";
    } else if (!(file = std::fopen(path.c_str(), "rb"))) {
        why = std::string("can't be read: ") + std::strerror(errno);
    }
    if (file) {
        struct stat info;
        if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
            why = "not a regular file";
        } else if (static_cast<u64>(info.st_size) > kLargestImage) {
            why = "larger than any cartridge image: " + std::to_string(info.st_size) + " bytes";
        } else {
            try {
                bytes.resize(static_cast<size_t>(info.st_size));
                if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
                    bytes.clear();
                    why = "can't be read to the end";
                }
            } catch (const std::bad_alloc&) {
                bytes.clear();
                why = "too large to load into memory";
            }
        }
        std::fclose(file);
    }
    if (failure) *failure = why;
    return bytes;
}

RomVerdict CheckRom(const std::vector<u8>& rom, std::optional<u32> expectedChecksum, u32* checksum) {
    const u64 size = rom.size();
    if (size < kHeaderSize) return RomVerdict::TooShort;
    if (std::memcmp(&rom[0x0C], kGameCode, 4) != 0) return RomVerdict::WrongGameCode;
    const u32 arm9Offset = ReadU32(rom, 0x20), arm9Size = ReadU32(rom, 0x2C);
    const u32 fatOffset = ReadU32(rom, 0x48);
    const u32 overlayOffset = ReadU32(rom, 0x50), overlaySize = ReadU32(rom, 0x54);
    if (!RangeInFile(arm9Offset, arm9Size, size)) return RomVerdict::Arm9OutsideFile;
    if (!RangeInFile(overlayOffset, overlaySize, size)) return RomVerdict::OverlayTableOutsideFile;

    const u32 overlayCount = overlaySize / kOverlayEntrySize;
    for (u32 i = 0; i < overlayCount; i++) {
        const u32 fileId = ReadU32(rom, u64{overlayOffset} + u64{i} * kOverlayEntrySize + 0x18);
        const u64 fatEntry = u64{fatOffset} + u64{fileId} * kFatEntrySize;
        if (!RangeInFile(fatEntry, kFatEntrySize, size)) return RomVerdict::OverlayFileOutsideFile;
        const u32 start = ReadU32(rom, fatEntry), end = ReadU32(rom, fatEntry + 4);
        if (end < start || end > size) return RomVerdict::OverlayFileOutsideFile;
    }

    u32 crc = Tessarin::Crc32(&rom[arm9Offset], arm9Size, 0);
    for (u32 i = 0; i < overlayCount; i++) {
        const u32 fileId = ReadU32(rom, u64{overlayOffset} + u64{i} * kOverlayEntrySize + 0x18);
        const u64 fatEntry = u64{fatOffset} + u64{fileId} * kFatEntrySize;
        const u32 start = ReadU32(rom, fatEntry), end = ReadU32(rom, fatEntry + 4);
        crc = Tessarin::Crc32(rom.data() + start, end - start, crc);
    }
    if (checksum) *checksum = crc;
    if (expectedChecksum && crc != *expectedChecksum) return RomVerdict::WrongChecksum;
    return RomVerdict::Accepted;
}

std::optional<u32> EditionChecksum() {
#ifdef FEN_EDITION_CRC32
    return u32{FEN_EDITION_CRC32};
#else
    return std::nullopt;
#endif
}

std::vector<std::string> RomCandidates(const std::string& baseFolder, const char* firstArgument) {
    std::vector<std::string> candidates;
    if (firstArgument) candidates.emplace_back(firstArgument);
    candidates.push_back(baseFolder + "Gloamreach_USA.nds");
    for (const std::string& name : ListFilesWithSuffix(baseFolder, ".nds")) candidates.push_back(baseFolder + name);
    return candidates;
}

std::string RomRefusalReason(RomVerdict verdict, const std::vector<u8>& rom, u32 checksum,
                             std::optional<u32> expectedChecksum) {
    char text[160];
    switch (verdict) {
    case RomVerdict::Accepted: return {};
    case RomVerdict::TooShort: return "too short for a DS ROM image (" + std::to_string(rom.size()) + " bytes)";
    case RomVerdict::WrongGameCode: {
        const char* code = reinterpret_cast<const char*>(&rom[0x0C]);
        if (!std::all_of(code, code + 4, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return "not a DS ROM image (no game code in its header)";
        std::snprintf(text, sizeof text, "another game: game code %.4s, this program needs %s", code, kGameCode);
        return text;
    }
    case RomVerdict::Arm9OutsideFile: return "not a complete DS image: its ARM9 program lies outside the file";
    case RomVerdict::OverlayTableOutsideFile:
        return "not a complete DS image: its overlay table lies outside the file";
    case RomVerdict::OverlayFileOutsideFile: return "not a complete DS image: an overlay file lies outside the file";
    case RomVerdict::WrongChecksum:
        std::snprintf(text, sizeof text,
                      "not the clean USA edition: edition checksum (CRC-32) %08X, expected %08X; a patched copy "
                      "or another edition",
                      checksum, expectedChecksum.value_or(0));
        return text;
    }
    return {};
}

std::optional<FoundRom> FindRom(const std::string& baseFolder, const char* firstArgument,
                                std::optional<u32> expectedChecksum, std::vector<RefusedRom>* refused) {
    for (const std::string& candidate : RomCandidates(baseFolder, firstArgument)) {
        std::string failure;
        std::vector<u8> bytes = ReadWholeFile(candidate, &failure);
        u32 checksum = 0;
        const RomVerdict verdict =
            failure.empty() ? CheckRom(bytes, expectedChecksum, &checksum) : RomVerdict::Accepted;
        if (failure.empty() && verdict == RomVerdict::Accepted) {
            if (!expectedChecksum)
                std::fprintf(stderr, "[rom] no edition checksum built in; accepting %s (CRC-32 %08X)\n",
                             candidate.c_str(), checksum);
            return FoundRom{candidate, std::move(bytes)};
        }
        if (!refused) continue;
        // The usual name turns up again in the folder listing.
        const bool listed =
            std::any_of(refused->begin(), refused->end(), [&](const RefusedRom& r) { return r.path == candidate; });
        if (!listed)
            refused->push_back({candidate, failure.empty()
                                               ? RomRefusalReason(verdict, bytes, checksum, expectedChecksum)
                                               : failure});
    }
    return std::nullopt;
}

std::string RomNotFoundText(const std::vector<RefusedRom>& refused, const std::string& programPath,
                            const std::string& baseFolder) {
    const std::string program = ProgramName(programPath);
    std::string text = "Couldn't find your Gloamreach ROM.\n\nPut your clean (unpatched) USA dump of\nGloamreach\n"
                       "in the same folder as " +
                       program + ":\n" + baseFolder + "\nor start " + program + " with the ROM's path:\n" + program +
                       " path/to/Gloamreach_USA.nds\n\n"
                       "Patched ROMs won't work: the recompiled code is built from the vanilla game.";
    if (refused.empty()) return text;
    text += "\n\nTried:";
    for (size_t i = 0; i < refused.size() && i < kListedRefusals; i++)
        text += "\n" + refused[i].path + ": " + refused[i].reason;
    if (refused.size() > kListedRefusals)
        text += "\n... and " + std::to_string(refused.size() - kListedRefusals) + " more, listed in the log";
    return text;
}

std::string SaveFileForSlot(const std::string& romPath, u32 slot) {
    // The stem ends at the file name's last dot, never at a dot in a folder name,
    // so the save always lies beside the ROM.
    const size_t nameStart = romPath.find_last_of('/') == std::string::npos ? 0 : romPath.find_last_of('/') + 1;
    const size_t dot = romPath.find_last_of('.');
    const std::string stem = dot != std::string::npos && dot > nameStart ? romPath.substr(0, dot) : romPath;
    if (slot == 2 || slot == 3) return stem + "_slot" + std::to_string(slot) + ".sav";
    return stem + ".sav";
}

namespace {

bool HoldsData(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat infoA, infoB;
    if (stat(a.c_str(), &infoA) != 0 || stat(b.c_str(), &infoB) != 0) return false;
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

} // namespace

LoadedSave LoadSave(const std::string& romPath, u32 slot, const std::string& baseFolder) {
    LoadedSave save;
    save.path = SaveFileForSlot(romPath, slot);
    save.image = ReadWholeFile(save.path, &save.failure);
    if (save.image.empty() && HoldsData(save.path)) {
        save.unreadable = true;
        return save;
    }
    if (save.image.empty() && slot == 1) {
        // Another tool's save is adopted, but never this ROM's slot 2 or 3 file:
        // slot 1 would then write over that slot's save.
        std::vector<std::string> saves;
        for (const std::string& name : ListFilesWithSuffix(baseFolder, ".sav")) {
            const std::string path = baseFolder + name;
            if (!SameFile(path, SaveFileForSlot(romPath, 2)) && !SameFile(path, SaveFileForSlot(romPath, 3)))
                saves.push_back(path);
        }
        if (saves.size() == 1) {
            save.path = saves[0];
            save.image = ReadWholeFile(save.path, &save.failure);
            save.unreadable = save.image.empty() && HoldsData(save.path);
        }
    }
    return save;
}
