// Finding the one supported ROM image and the save file of the chosen slot.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/types.h"

using Tessarin::u32;
using Tessarin::u64;
using Tessarin::u8;

// Reads a regular file whole; empty when it cannot be opened, is not a regular
// file, is larger than any cartridge image, or cannot be read to the end.
// `failure`, when given, receives why the file could not be read, or is cleared.
std::vector<u8> ReadWholeFile(const std::string& path, std::string* failure = nullptr);

enum class RomVerdict {
    Accepted,
    TooShort,
    WrongGameCode,
    Arm9OutsideFile,
    OverlayTableOutsideFile,
    OverlayFileOutsideFile,
    WrongChecksum,
};

// Checks a ROM image against the supported edition. `checksum` receives the
// CRC-32 over the ARM9 program and the overlay files whenever the layout checks
// passed. Without an expected value every well-formed image of the game passes.
RomVerdict CheckRom(const std::vector<u8>& rom, std::optional<u32> expectedChecksum, u32* checksum = nullptr);

// The edition checksum this build carries, if any.
std::optional<u32> EditionChecksum();

// Why CheckRom gave `verdict` for `rom`, in the user's words; `checksum` is the
// one CheckRom computed.
std::string RomRefusalReason(RomVerdict verdict, const std::vector<u8>& rom, u32 checksum,
                             std::optional<u32> expectedChecksum);

struct FoundRom {
    std::string path;
    std::vector<u8> bytes;
};

struct RefusedRom {
    std::string path;
    std::string reason;
};

// The candidates in search order: the first argument, base + "Gloamreach_USA.nds",
// then every *.nds in the base folder.
std::vector<std::string> RomCandidates(const std::string& baseFolder, const char* firstArgument);

// The first candidate that passes CheckRom, or none. `refused`, when given,
// receives the candidates tried before, each path once, with the reason.
std::optional<FoundRom> FindRom(const std::string& baseFolder, const char* firstArgument,
                                std::optional<u32> expectedChecksum, std::vector<RefusedRom>* refused = nullptr);

// At most this many refused candidates are listed in the not-found message.
constexpr size_t kListedRefusals = 10;

// The message when no candidate was accepted: where the ROM belongs (beside
// the program at `programPath`, in `baseFolder`, or named on its command line)
// and the candidates tried, with the reason each was refused.
std::string RomNotFoundText(const std::vector<RefusedRom>& refused, const std::string& programPath,
                            const std::string& baseFolder);

// The save file of a slot (1-3) beside the ROM.
std::string SaveFileForSlot(const std::string& romPath, u32 slot);

struct LoadedSave {
    std::string path;
    std::vector<u8> image;   // empty: a new save
    bool unreadable = false; // the file holds data that could not be read
    std::string failure;     // why, when unreadable
};

// Resolves the slot's save file (with the single-*.sav fallback for slot 1) and reads it.
LoadedSave LoadSave(const std::string& romPath, u32 slot, const std::string& baseFolder);
