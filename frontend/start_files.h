// The files of start-up, in two steps so that a refusal leaves every file as
// it was: the plan only reads (the ROM, the settings, the save) and builds the
// cartridge; the commit then writes (save copies, settings, replay).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/nds.h"
#include "frontend/rom_search.h"

struct StartPlan {
    FoundRom rom;
    LoadedSave save;
    std::unique_ptr<Tessarin::NDSCart::CartCommon> cart;
    std::string replayProblem; // why the commit started no replay; empty when it did
};

// Free bytes the replay leaves beyond a save write on the save's disk.
constexpr Tessarin::u64 kSaveRoomMargin = 64 * 1024;

// The cartridge for the ROM image with the save image as its backup memory
// (erased when empty); null when the ROM parser refuses the image.
std::unique_ptr<Tessarin::NDSCart::CartCommon> ParseCartridge(const std::vector<Tessarin::u8>& rom,
                                                              const std::vector<Tessarin::u8>& save);

// Finds the ROM (the first argument `romArgument`, if any, then the program's
// folder `baseFolder`), reads the settings into SettingsBlock and the chosen
// slot's save, and builds the cartridge, writing only to the log. Returns the
// message for the user when the start cannot go on; `programPath` is named in
// it, and `logPath` where it sends the user for the rest of a long list.
std::string PlanStart(StartPlan& plan, const std::string& baseFolder, const char* romArgument,
                      const std::string& programPath, const std::string& logPath);

// Removes the temporary files that interrupted writes of the settings, the
// log, the replay and the save left, makes the save safe to write
// (KeepSaveSafe), sets SavePath, writes the settings back and starts the
// replay, which keeps the room of a save write free. Returns the message when
// the save could not be made safe; nothing was written then.
std::string CommitStart(StartPlan& plan, const std::string& baseFolder);

// For the crash and abort reports of a build without an edition checksum:
// the image that runs was never checked against the supported edition.
std::string UncheckedEditionNote(const FoundRom& rom);
