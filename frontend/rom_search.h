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
    // Shorter than the size its header says the image uses: a cut copy. A
    // trimmed dump ends at that size or after it.
    CutShort,
    Arm9OutsideFile,
    OverlayTableOutsideFile,
    OverlayFileOutsideFile,
    // What the console's cartridge reader would refuse, or build into
    // something other than the game's cartridge with its save memory.
    TooShortForCartridge,
    NotCartridgeLayout,
    Arm7OutsideFile,
    WrongChecksum,
};

// Checks a ROM image against the supported edition. `checksum` receives the
// CRC-32 over the ARM9 program and the overlay files whenever the layout checks
// passed. Without an expected value every well-formed image of the game passes
// whose cartridge the console can build.
RomVerdict CheckRom(const std::vector<u8>& rom, std::optional<u32> expectedChecksum, u32* checksum = nullptr);

// The edition checksum this build carries, if any.
std::optional<u32> EditionChecksum();

// Why CheckRom gave `verdict` for `rom` (at least its header) of a file of
// `fileSize` bytes, in the user's words; `checksum` is the one CheckRom computed.
std::string RomRefusalReason(RomVerdict verdict, const std::vector<u8>& rom, u64 fileSize, u32 checksum,
                             std::optional<u32> expectedChecksum);

struct FoundRom {
    std::string path;
    std::vector<u8> bytes;
    u32 checksum = 0; // its edition checksum
};

struct RefusedRom {
    std::string path;
    std::string reason;
};
// "path: reason", as the messages list a refused candidate.
std::string RefusalLine(const RefusedRom& refused);

// The candidates in search order: the first argument alone when there is one
// (the ROM the user named, or none); otherwise base + "Gloamreach_USA.nds", then
// every *.nds in the base folder.
std::vector<std::string> RomCandidates(const std::string& baseFolder, const char* firstArgument);

// The first candidate that passes CheckRom, or none. `refused`, when given,
// receives the candidates tried before, each path once, with the reason.
std::optional<FoundRom> FindRom(const std::string& baseFolder, const char* firstArgument,
                                std::optional<u32> expectedChecksum, std::vector<RefusedRom>* refused = nullptr);

// At most this many refused candidates are listed in the not-found message.
constexpr size_t kListedRefusals = 10;

// The message when no candidate was accepted: where the ROM belongs (beside
// the program at `programPath`, in `baseFolder`, or named on its command line)
// and the candidates tried, with the reason each was refused; those past the
// first few are in the log at `logPath` (empty: on the error output).
std::string RomNotFoundText(const std::vector<RefusedRom>& refused, const std::string& programPath,
                            const std::string& baseFolder, const std::string& logPath);

// The message when the ROM named on the command line was refused.
std::string NamedRomRefusedText(const RefusedRom& refused, const std::string& programPath,
                                const std::string& baseFolder);

// The save file of a slot (1-3) beside the ROM.
std::string SaveFileForSlot(const std::string& romPath, u32 slot);

// The folder of the file that the game's saves to `savePath` replace (a link
// followed), ending in '/'.
std::string FolderHoldingSave(const std::string& savePath);

// Why the game's saves to `savePath` would not reach the disk as things are
// now: "read-only", another reason the file is left alone, or its folder that
// can't take a new file; empty when they would.
std::string SaveWriteProblem(const std::string& savePath);

// Bytes of the game's save memory (its cartridge's 128 KiB EEPROM).
u32 GameSaveLength();

struct LoadedSave {
    std::string path;        // the slot's save file, which the game's saves replace
    std::vector<u8> image;   // empty: a new save
    bool unreadable = false; // the file holds data that could not be read
    std::string failure;     // why, when unreadable
    std::string adoptedFrom; // another tool's save that `image` was read from
    std::string remark;      // why a save in the program's folder was passed over
    bool isTheRom = false;   // the slot's save file is the ROM itself; nothing was read
};

// Reads the slot's save file. When slot 1 has none and exactly one other
// *.sav lies in the program's folder, that file is read instead if it has the
// size of the save memory (`saveLength`); it is only ever read. Writes nothing.
LoadedSave LoadSave(const std::string& romPath, u32 slot, const std::string& baseFolder, u32 saveLength);

// Before the game can write the save: copies an adopted save to the slot's
// file, and keeps a save longer than the save memory (which the first write
// cuts) whole as NAME.sav.bak (or .bak2 ... .bak9 when that holds another
// file), each said in a notice. Returns the message when that could not be
// done; no save file has been changed then.
std::string KeepSaveSafe(const LoadedSave& save, u32 saveLength);
