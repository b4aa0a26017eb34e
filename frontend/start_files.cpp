#include "frontend/start_files.h"

#include <algorithm>
#include <cstdio>

#include "core/platform.h"
#include "frontend/replay.h"
#include "frontend/settings.h"

std::unique_ptr<Tessarin::NDSCart::CartCommon> ParseCartridge(const std::vector<Tessarin::u8>& rom,
                                                              const std::vector<Tessarin::u8>& save) {
    // The parser takes its own copies: the ROM buffer becomes the cartridge's.
    auto romCopy = std::make_unique_for_overwrite<Tessarin::u8[]>(rom.size());
    std::copy(rom.begin(), rom.end(), romCopy.get());
    Tessarin::NDSCart::NDSCartArgs cartArgs;
    cartArgs.saveData = std::make_unique_for_overwrite<Tessarin::u8[]>(save.size());
    std::copy(save.begin(), save.end(), cartArgs.saveData.get());
    cartArgs.saveLength = static_cast<u32>(save.size());
    return Tessarin::NDSCart::ParseRom(std::move(romCopy), static_cast<u32>(rom.size()), nullptr, &cartArgs);
}

std::string PlanStart(StartPlan& plan, const std::string& baseFolder, const char* romArgument,
                      const std::string& programPath, const std::string& logPath) {
    std::vector<RefusedRom> refused;
    std::optional<FoundRom> rom = FindRom(baseFolder, romArgument, EditionChecksum(), &refused);
    // The not-found message lists the first few itself.
    if (rom || refused.size() > kListedRefusals)
        for (const RefusedRom& r : refused) std::fprintf(stderr, "[rom] skipped %s\n", RefusalLine(r).c_str());
    if (!rom && romArgument && !refused.empty()) return NamedRomRefusedText(refused.front(), programPath, baseFolder);
    if (!rom) return RomNotFoundText(refused, programPath, baseFolder, logPath);
    plan.rom = std::move(*rom);

    SettingsPath = baseFolder + "FenRecomp.ini";
    LoadSettings();

    plan.save = LoadSave(plan.rom.path, SettingsBlock.save_slot, baseFolder, GameSaveLength());
    if (plan.save.isTheRom) {
        return "The save file of slot " + std::to_string(SettingsBlock.save_slot) + "\n" + plan.save.path +
               "\nis the ROM itself\n" + plan.rom.path +
               "\n\nThe game's first save would write over the ROM, so it was left untouched. Rename the ROM "
               "so that its name ends in .nds.";
    }
    if (plan.save.unreadable) {
        // Starting a new save here would replace the file at the first save write.
        return "Couldn't read the save file\n" + plan.save.path + "\n(" + plan.save.failure +
               ").\n\nIt was left untouched. Check that the file can be read, or move it away to start a new save.";
    }

    plan.cart = ParseCartridge(plan.rom.bytes, plan.save.image);
    if (!plan.cart) {
        // The ROM check turns away what the parser refuses; this is the last word.
        const RefusedRom unreadable{plan.rom.path, "the console's cartridge reader refused it (the log says why)"};
        if (romArgument) return NamedRomRefusedText(unreadable, programPath, baseFolder);
        refused.push_back(unreadable);
        return RomNotFoundText(refused, programPath, baseFolder, logPath);
    }
    return {};
}

namespace {

// What copies of the program stopped while writing left behind, beside the
// files this start may replace; the folder locks keep other copies out now.
void RemoveStaleTemporaries(const std::string& baseFolder, const std::string& savePath) {
    std::vector<std::string> replaced{SettingsPath, SettingsPath + ".bak", savePath, baseFolder + "recomp_log.txt",
                                      baseFolder + "replay_last.rpl"};
    for (int n = 1; n <= 9; n++) replaced.push_back(savePath + ".bak" + (n == 1 ? "" : std::to_string(n)));
    for (const std::string& path : replaced)
        for (const std::string& stale : Tessarin::PlatformRemoveStaleTemporaries(path))
            std::fprintf(stderr, "[frontend] removed %s, left by a run that was stopped while writing\n",
                         stale.c_str());
}

} // namespace

std::string CommitStart(StartPlan& plan, const std::string& baseFolder) {
    RemoveStaleTemporaries(baseFolder, plan.save.path);
    const std::string unsafe = KeepSaveSafe(plan.save, GameSaveLength());
    if (!unsafe.empty()) return unsafe;
    Tessarin::SavePath = plan.save.path;
    WriteSettings();
    // A save write puts a whole new file beside the old one before the old
    // one goes; the margin is for the disk's own records of it.
    KeepRoomForSaves(FolderHoldingSave(plan.save.path), GameSaveLength() + kSaveRoomMargin);
    // What the game starts from: the cartridge takes no more than its save memory.
    const auto& image = plan.save.image;
    plan.replayProblem =
        ReplayStart(baseFolder, {image.begin(), image.begin() + std::min<size_t>(image.size(), GameSaveLength())});
    return {};
}

std::string UncheckedEditionNote(const FoundRom& rom) {
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "%08X", rom.checksum);
    return "This build carries no edition checksum, so the ROM " + rom.path + " (edition checksum CRC-32 " +
           checksum +
           ") was never checked against the clean USA edition. If it is a patched copy, another edition or "
           "another program, the translated code does not fit it and stops like this.";
}
