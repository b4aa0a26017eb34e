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
std::vector<u8> ReadWholeFile(const std::string& path);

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

struct FoundRom {
    std::string path;
    std::vector<u8> bytes;
};

// The candidates in search order: the first argument, base + "Gloamreach_USA.nds",
// then every *.nds in the base folder.
std::vector<std::string> RomCandidates(const std::string& baseFolder, const char* firstArgument);

// The first candidate that passes CheckRom, or none.
std::optional<FoundRom> FindRom(const std::string& baseFolder, const char* firstArgument,
                                std::optional<u32> expectedChecksum);

extern const char* const kRomNotFoundText;

// The save file of a slot (1-3) beside the ROM.
std::string SaveFileForSlot(const std::string& romPath, u32 slot);

struct LoadedSave {
    std::string path;
    std::vector<u8> image;  // empty: a new save
    bool unreadable = false;  // the file holds data that could not be read
};

// Resolves the slot's save file (with the single-*.sav fallback for slot 1) and reads it.
LoadedSave LoadSave(const std::string& romPath, u32 slot, const std::string& baseFolder);
