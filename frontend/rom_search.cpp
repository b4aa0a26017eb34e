// ROM search and validation, save-slot files.
#include "frontend/rom_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/nds.h"
#include "core/platform.h"
#include "frontend/host.h"
#include "frontend/notices.h"

namespace {

// The largest cartridge image the ROM parser takes; no ROM or backup memory is bigger.
constexpr u64 kLargestImage = 0x20000000;
constexpr char kGameCode[] = "QF7E";
constexpr u32 kHeaderSize = 0x200;
// The header's size of the image in use ("total used ROM size"): a cartridge
// dump is at least that long, however far it was trimmed.
constexpr u32 kUsedSizeField = 0x80;
// The cartridge reader takes no smaller image, and takes an image whose ARM9
// program starts below the cartridge's secure area for homebrew.
constexpr u32 kSmallestCartridge = 0x1000;
constexpr u32 kCartridgeArm9Start = 0x4000;
constexpr u32 kOverlayEntrySize = 32;
constexpr u32 kFatEntrySize = 8;

u32 ReadU32(const std::vector<u8>& bytes, u64 offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<u32>(bytes[offset + 3]) << 24;
}

bool RangeInFile(u64 offset, u64 size, u64 fileSize) { return offset + size <= fileSize; }

// The length the cartridge reader pads an image to.
u64 PaddedLength(u64 size) { return std::bit_ceil(size); }

} // namespace

namespace {

// What a path that is not a regular file is, in the user's words.
std::string NotAFileReason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
    if (S_ISSOCK(mode)) return "a socket, not a regular file";
    return "not a regular file";
}

// The first `limit` bytes of a regular file (all of a shorter one) and its
// size, with ReadWholeFile's refusals.
std::vector<u8> ReadFileStart(const std::string& path, u64 limit, u64* size, std::string* failure) {
    std::vector<u8> bytes;
    std::string why;
    // Checked before opening too: opening a named pipe would wait for a writer.
    struct stat before;
    std::FILE* file = nullptr;
    if (stat(path.c_str(), &before) != 0) {
        why = errno == ENOENT ? "not found" : std::string("can't be read: ") + std::strerror(errno);
    } else if (!S_ISREG(before.st_mode)) {
        why = NotAFileReason(before.st_mode);
    } else if (!(file = std::fopen(path.c_str(), "rb"))) {
        why = std::string("can't be read: ") + std::strerror(errno);
    }
    if (file) {
        struct stat info;
        if (fstat(fileno(file), &info) != 0) {
            why = std::string("can't be read: ") + std::strerror(errno);
        } else if (!S_ISREG(info.st_mode)) { // replaced between the two looks
            why = NotAFileReason(info.st_mode);
        } else if (static_cast<u64>(info.st_size) > kLargestImage) {
            why = "larger than any cartridge image: " + std::to_string(info.st_size) + " bytes";
        } else {
            if (size) *size = static_cast<u64>(info.st_size);
            try {
                bytes.resize(static_cast<size_t>(std::min<u64>(static_cast<u64>(info.st_size), limit)));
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

// The checks the header alone answers, for an image of `size` bytes.
RomVerdict CheckRomHeader(const std::vector<u8>& header, u64 size) {
    if (size < kHeaderSize || header.size() < kHeaderSize) return RomVerdict::TooShort;
    if (std::memcmp(&header[0x0C], kGameCode, 4) != 0) return RomVerdict::WrongGameCode;
    if (size < ReadU32(header, kUsedSizeField)) return RomVerdict::CutShort;
    if (!RangeInFile(ReadU32(header, 0x20), ReadU32(header, 0x2C), size)) return RomVerdict::Arm9OutsideFile;
    if (!RangeInFile(ReadU32(header, 0x50), ReadU32(header, 0x54), size)) return RomVerdict::OverlayTableOutsideFile;
    return RomVerdict::Accepted;
}

} // namespace

std::vector<u8> ReadWholeFile(const std::string& path, std::string* failure) {
    return ReadFileStart(path, kLargestImage, nullptr, failure);
}

RomVerdict CheckRom(const std::vector<u8>& rom, std::optional<u32> expectedChecksum, u32* checksum) {
    const u64 size = rom.size();
    const RomVerdict header = CheckRomHeader(rom, size);
    if (header != RomVerdict::Accepted) return header;
    const u32 arm9Offset = ReadU32(rom, 0x20), arm9Size = ReadU32(rom, 0x2C);
    const u32 fatOffset = ReadU32(rom, 0x48);
    const u32 overlayOffset = ReadU32(rom, 0x50), overlaySize = ReadU32(rom, 0x54);

    const u32 overlayCount = overlaySize / kOverlayEntrySize;
    for (u32 i = 0; i < overlayCount; i++) {
        const u32 fileId = ReadU32(rom, u64{overlayOffset} + u64{i} * kOverlayEntrySize + 0x18);
        const u64 fatEntry = u64{fatOffset} + u64{fileId} * kFatEntrySize;
        if (!RangeInFile(fatEntry, kFatEntrySize, size)) return RomVerdict::OverlayFileOutsideFile;
        const u32 start = ReadU32(rom, fatEntry), end = ReadU32(rom, fatEntry + 4);
        if (end < start || end > size) return RomVerdict::OverlayFileOutsideFile;
    }

    if (size < kSmallestCartridge) return RomVerdict::TooShortForCartridge;
    if (arm9Offset < kCartridgeArm9Start) return RomVerdict::NotCartridgeLayout;
    const u32 arm7Offset = ReadU32(rom, 0x30), arm7Size = ReadU32(rom, 0x3C);
    if (arm7Offset < kHeaderSize || !RangeInFile(arm7Offset, arm7Size, PaddedLength(size)))
        return RomVerdict::Arm7OutsideFile;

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
    // A ROM the user named is the one meant: another would play into another save.
    if (firstArgument) return {firstArgument};
    std::vector<std::string> candidates;
    candidates.push_back(baseFolder + "Gloamreach_USA.nds");
    for (const std::string& name : ListFilesWithSuffix(baseFolder, ".nds")) candidates.push_back(baseFolder + name);
    return candidates;
}

namespace {

bool IsGraphic(char c) { return c > ' ' && c < 0x7F; }

// The header's title (the first 12 bytes up to a zero) when it is readable text.
std::string HeaderTitle(const std::vector<u8>& rom) {
    std::string title;
    for (u32 i = 0; i < 12 && rom[i] != 0; i++) {
        const char c = static_cast<char>(rom[i]);
        if (!IsGraphic(c) && c != ' ') return {};
        title += c;
    }
    while (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}

} // namespace

std::string RomRefusalReason(RomVerdict verdict, const std::vector<u8>& rom, u64 fileSize, u32 checksum,
                             std::optional<u32> expectedChecksum) {
    char text[200];
    switch (verdict) {
    case RomVerdict::Accepted: return {};
    case RomVerdict::TooShort: return "too short for a DS ROM image (" + std::to_string(fileSize) + " bytes)";
    case RomVerdict::CutShort:
        std::snprintf(text, sizeof text,
                      "cut short: the file is %llu bytes, and its header says the game uses %u; an incomplete copy "
                      "or download",
                      static_cast<unsigned long long>(fileSize), ReadU32(rom, kUsedSizeField));
        return text;
    case RomVerdict::WrongGameCode: {
        const char* code = reinterpret_cast<const char*>(&rom[0x0C]);
        const std::string title = HeaderTitle(rom);
        const std::string titled = title.empty() ? "" : ", title \"" + title + "\"";
        if (std::all_of(code, code + 4, IsGraphic)) {
            std::snprintf(text, sizeof text, "another game: game code %.4s%s, this program needs %s", code,
                          titled.c_str(), kGameCode);
            return text;
        }
        if (!title.empty()) return "another program: title \"" + title + "\", no game code in its header";
        return "not a DS ROM image (no game code in its header)";
    }
    case RomVerdict::Arm9OutsideFile: return "not a complete DS image: its ARM9 program lies outside the file";
    case RomVerdict::OverlayTableOutsideFile:
        return "not a complete DS image: its overlay table lies outside the file";
    case RomVerdict::OverlayFileOutsideFile: return "not a complete DS image: an overlay file lies outside the file";
    case RomVerdict::TooShortForCartridge:
        std::snprintf(text, sizeof text,
                      "too short for a cartridge image (%llu bytes; the console reads at least %u)",
                      static_cast<unsigned long long>(fileSize), kSmallestCartridge);
        return text;
    case RomVerdict::NotCartridgeLayout:
        std::snprintf(text, sizeof text,
                      "not laid out like a game cartridge: its ARM9 program starts at 0x%X, below 0x%X (the "
                      "console would run it as homebrew, without save memory)",
                      ReadU32(rom, 0x20), kCartridgeArm9Start);
        return text;
    case RomVerdict::Arm7OutsideFile:
        return ReadU32(rom, 0x30) < kHeaderSize ? "not a complete DS image: its ARM7 program starts inside the header"
                                                : "not a complete DS image: its ARM7 program lies outside the file";
    case RomVerdict::WrongChecksum:
        std::snprintf(text, sizeof text,
                      "not the clean USA edition: edition checksum (CRC-32) %08X, expected %08X; a patched copy "
                      "or another edition",
                      checksum, expectedChecksum.value_or(0));
        return text;
    }
    return {};
}

std::string RefusalLine(const RefusedRom& refused) {
    return (refused.path.empty() ? std::string("(empty argument)") : refused.path) + ": " + refused.reason;
}

std::optional<FoundRom> FindRom(const std::string& baseFolder, const char* firstArgument,
                                std::optional<u32> expectedChecksum, std::vector<RefusedRom>* refused) {
    for (const std::string& candidate : RomCandidates(baseFolder, firstArgument)) {
        std::string failure;
        // The header first: another game of hundreds of megabytes is turned
        // away without reading it. An empty argument would read as "not found".
        u64 size = 0;
        std::vector<u8> bytes =
            candidate.empty() ? std::vector<u8>{} : ReadFileStart(candidate, kHeaderSize, &size, &failure);
        if (candidate.empty()) failure = "an empty path names no file";
        RomVerdict verdict = failure.empty() ? CheckRomHeader(bytes, size) : RomVerdict::Accepted;
        u32 checksum = 0;
        if (failure.empty() && verdict == RomVerdict::Accepted) {
            bytes = ReadWholeFile(candidate, &failure);
            if (failure.empty()) verdict = CheckRom(bytes, expectedChecksum, &checksum);
        }
        if (failure.empty() && verdict == RomVerdict::Accepted) {
            if (!expectedChecksum)
                std::fprintf(stderr, "[rom] no edition checksum built in; accepting %s (CRC-32 %08X)\n",
                             candidate.c_str(), checksum);
            return FoundRom{candidate, std::move(bytes), checksum};
        }
        if (!refused) continue;
        // The usual name turns up again in the folder listing.
        const bool listed =
            std::any_of(refused->begin(), refused->end(), [&](const RefusedRom& r) { return r.path == candidate; });
        if (!listed)
            refused->push_back({candidate, failure.empty()
                                               ? RomRefusalReason(verdict, bytes, size, checksum, expectedChecksum)
                                               : failure});
    }
    return std::nullopt;
}

std::string RomNotFoundText(const std::vector<RefusedRom>& refused, const std::string& programPath,
                            const std::string& baseFolder, const std::string& logPath) {
    const std::string program = ProgramName(programPath);
    std::string text = "Couldn't find your Gloamreach ROM.\n\nPut your clean (unpatched) USA dump of\nGloamreach\n"
                       "in the same folder as " +
                       program + ":\n" + baseFolder + "\nor start " + program + " with the ROM's path:\n" + program +
                       " path/to/Gloamreach_USA.nds\n\n"
                       "Patched ROMs won't work: the recompiled code is built from the vanilla game.";
    if (refused.empty()) return text;
    text += "\n\nTried:";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string&&.
    for (size_t i = 0; i < refused.size() && i < kListedRefusals; i++) {
        text += '\n';
        text += RefusalLine(refused[i]);
    }
    if (refused.size() > kListedRefusals) {
        text += "\n... and ";
        text += std::to_string(refused.size() - kListedRefusals);
        text += logPath.empty() ? " more, listed on the error output" : " more, listed in the log " + logPath;
    }
    return text;
}

std::string NamedRomRefusedText(const RefusedRom& refused, const std::string& programPath,
                                const std::string& baseFolder) {
    const std::string program = ProgramName(programPath);
    return "Couldn't use the ROM\n" + (refused.path.empty() ? std::string("(empty argument)") : refused.path) +
           "\n(" + refused.reason + ").\n\nStart " + program +
           " with the path of your clean (unpatched) USA dump of Gloamreach, or without a path to use "
           "Gloamreach_USA.nds in its folder:\n" +
           baseFolder + "\n\nPatched ROMs won't work: the recompiled code is built from the vanilla game.";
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

std::string FolderHoldingSave(const std::string& savePath) {
    std::string target;
    Tessarin::PlatformReplaceRefusal(savePath, &target);
    if (target.empty()) target = savePath;
    const size_t slash = target.find_last_of('/');
    return slash == std::string::npos ? "./" : target.substr(0, slash + 1);
}

std::string SaveWriteProblem(const std::string& savePath) {
    const std::string refusal = Tessarin::PlatformReplaceRefusal(savePath);
    if (!refusal.empty()) return refusal;
    const std::string folder = FolderHoldingSave(savePath);
    const std::string error = FolderWriteError(folder);
    return error.empty() ? "" : "its folder " + folder + " can't be written: " + error;
}

u32 GameSaveLength() {
    Tessarin::NDSCart::RomListEntry entry;
    if (!Tessarin::NDSCart::FindRomListEntry(Tessarin::LoadLE<u32>(reinterpret_cast<const u8*>(kGameCode)), &entry))
        return 0;
    return Tessarin::NDSCart::SaveMemoryLength(entry.saveMemType);
}

namespace {

// A file with data, or something other than a file (a folder, a named pipe,
// a device): the game's saves would replace it, or could never be kept there.
bool HoldsDataOrIsNoFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && (info.st_size > 0 || !S_ISREG(info.st_mode));
}

// Why a save that is a link to nothing can't be read; empty for anything else.
// Such a link is most often a save on a drive that is not there right now.
std::string DanglingLinkFailure(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode) || stat(path.c_str(), &info) == 0) return {};
    const int reason = errno;
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    const std::string named = length > 0 ? std::string(target, static_cast<size_t>(length)) : "?";
    return "a link to " + named + ", which can't be reached: " + std::strerror(reason);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat infoA, infoB;
    if (stat(a.c_str(), &infoA) != 0 || stat(b.c_str(), &infoB) != 0) return false;
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

} // namespace

LoadedSave LoadSave(const std::string& romPath, u32 slot, const std::string& baseFolder, u32 saveLength) {
    LoadedSave save;
    save.path = SaveFileForSlot(romPath, slot);
    // A ROM named NAME.sav (or linked there) would be written over by the first save.
    save.isTheRom = save.path == romPath || SameFile(save.path, romPath);
    if (save.isTheRom) return save;
    save.image = ReadWholeFile(save.path, &save.failure);
    const std::string dangling = DanglingLinkFailure(save.path);
    if (!dangling.empty()) save.failure = dangling;
    if (save.image.empty() && (HoldsDataOrIsNoFile(save.path) || !dangling.empty())) {
        save.unreadable = true;
        return save;
    }
    if (!save.image.empty() || slot != 1) return save;
    // Another tool's save is adopted, but never this ROM's slot 2 or 3 file:
    // slot 1 would then take that slot's save.
    std::vector<std::string> saves;
    for (const std::string& name : ListFilesWithSuffix(baseFolder, ".sav")) {
        const std::string path = baseFolder + name;
        if (!SameFile(path, SaveFileForSlot(romPath, 2)) && !SameFile(path, SaveFileForSlot(romPath, 3)))
            saves.push_back(path);
    }
    if (saves.size() != 1 || SameFile(saves[0], save.path)) return save;
    struct stat info;
    if (stat(saves[0].c_str(), &info) != 0) return save;
    if (static_cast<u64>(info.st_size) != saveLength) {
        // Most likely another game's: loading it would feed the game a foreign save.
        save.remark = "Not using " + saves[0] + " as slot 1's save: it is " + std::to_string(info.st_size) +
                      " bytes, and this game's save memory holds " + std::to_string(saveLength) + ".";
        return save;
    }
    std::string failure;
    std::vector<u8> image = ReadWholeFile(saves[0], &failure);
    if (image.size() != saveLength) {
        save.remark =
            "Not using " + saves[0] + " as slot 1's save: it " + (failure.empty() ? "changed" : failure) + ".";
        return save;
    }
    save.image = std::move(image);
    save.adoptedFrom = saves[0];
    return save;
}

std::string KeepSaveSafe(const LoadedSave& save, u32 saveLength) {
    if (!save.remark.empty()) Notice("[save] " + save.remark);
    // A save is replaced, never written in place: other names of the file
    // (hard links) stay with the save as it is now.
    struct stat file;
    // The .bak a start made of a long save may be the same file, under a name
    // of the program's own (below): not one the user must be told of.
    nlink_t ownNames = 1;
    if (stat(save.path.c_str(), &file) == 0)
        for (int n = 1; n <= 9; n++) {
            struct stat backup;
            const std::string name = save.path + ".bak" + (n == 1 ? "" : std::to_string(n));
            if (stat(name.c_str(), &backup) == 0 && backup.st_dev == file.st_dev && backup.st_ino == file.st_ino)
                ownNames++;
        }
    if (stat(save.path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_nlink > ownNames) {
        const bool one = file.st_nlink == 2;
        Notice("[save] " + save.path + " is one file under " + std::to_string(file.st_nlink) +
               " names (hard links): the game's saves put a new file in its place, so the other name" +
               (one ? "" : "s") + " keep" + (one ? "s" : "") + " this save as it is now.");
    }
    if (!save.adoptedFrom.empty()) {
        const std::string error = Tessarin::PlatformReplaceFile(save.path, save.image.data(), save.image.size());
        if (!error.empty())
            return "Couldn't copy the save file\n" + save.adoptedFrom + "\nto slot 1's save file\n" + save.path +
                   "\n(" + error +
                   ").\n\nBoth were left as they were. Copy it there yourself, or move it away to start a new save.";
        Notice("[save] Slot 1 had no save: copied " + save.adoptedFrom + " (a save left by another tool) to " +
               save.path + ". The original is left as it was.");
        return {};
    }
    if (save.image.size() <= saveLength) return {};
    // The cartridge keeps the save memory's length, so the game's first write
    // cuts the file: the whole of it is kept first, and never written over.
    for (int n = 1; n <= 9; n++) {
        const std::string backup = save.path + ".bak" + (n == 1 ? "" : std::to_string(n));
        struct stat info;
        const bool exists = lstat(backup.c_str(), &info) == 0;
        if (exists && ReadWholeFile(backup) != save.image) continue;
        const std::string error =
            exists ? "" : Tessarin::PlatformKeepCopy(save.path, backup, save.image.data(), save.image.size());
        if (!error.empty())
            return "Couldn't keep a copy of the save file\n" + save.path + "\n(" + std::to_string(save.image.size()) +
                   " bytes, longer than the game's save memory) as\n" + backup + "\n(" + error +
                   ").\n\nThe game's first save would cut the file to " + std::to_string(saveLength) +
                   " bytes, so it was left untouched. Make room beside it, or move it away to start a new save.";
        Notice("[save] " + save.path + " is " + std::to_string(save.image.size()) +
               " bytes, longer than the game's save memory (" + std::to_string(saveLength) +
               " bytes): the game uses its first " + std::to_string(saveLength) +
               " bytes, and its first save cuts the file to that length. The whole file is kept as " + backup + ".");
        return {};
    }
    return "Couldn't keep a copy of the save file\n" + save.path + "\n(" + std::to_string(save.image.size()) +
           " bytes, longer than the game's save memory): " + save.path + ".bak to " + save.path +
           ".bak9 all hold other files.\n\nThe game's first save would cut the file to " +
           std::to_string(saveLength) +
           " bytes, so it was left untouched. Move those copies away, or move the save away to start a new save.";
}
