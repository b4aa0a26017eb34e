// Program entry: the start-up sequence, the shutdown sequence and fatal errors.
#include "frontend/frontend.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/platform.h"
#include "frontend/audio.h"
#include "frontend/core_glue.h"
#include "frontend/crash_report.h"
#include "frontend/host.h"
#include "frontend/main_loop.h"
#include "frontend/replay.h"
#include "frontend/rom_search.h"
#include "frontend/settings.h"

std::atomic<u64> FrameCounter{0};
s32 FramesSinceReset = 0;

namespace {

constexpr double kOutputSampleRate = 48000.0;

// Runs for the life of the process; never joined.
SDL_Thread* watchdogThread = nullptr;

} // namespace

std::string BaseFolder() {
    char* base = SDL_GetBasePath();
    if (!base) return "./";
    std::string folder = base;
    SDL_free(base);
    return folder;
}

void FatalMessage(const char* text) {
    NoteFatalError();
    std::fprintf(stderr, "%s\n", text);
    WriteToTerminal(text);
    ShowErrorBox("Fen Recomp", text);
    std::exit(1);
}

std::string WindowTitle(u32 slot, bool saveLoaded, const std::string& savePath) {
    const size_t separator = savePath.find_last_of("\\/");
    const std::string fileName = separator == std::string::npos ? savePath : savePath.substr(separator + 1);
    return std::string("Gloamreach - Fen Recomp ") + kVersionText + " - slot " + std::to_string(slot) + " - " +
           (saveLoaded ? "save loaded: " : "new save: ") + fileName;
}

void MakeEmulatorArgs(Tessarin::NdsArgs& args) {
    std::vector<Tessarin::u8> scratch(Tessarin::kArm7BiosSize);
    Tessarin::BuiltinArm9Bios(scratch.data());
    args.arm9Bios.assign(scratch.begin(), scratch.begin() + Tessarin::kArm9BiosSize);
    Tessarin::BuiltinArm7Bios(scratch.data());
    args.arm7Bios.assign(scratch.begin(), scratch.begin() + Tessarin::kArm7BiosSize);
    Tessarin::FirmwareGenerateDefault(&args.firmware, 0);
    args.cpuOptions = {32, true, true, true, true};
    args.soundOptionA = 0;
    args.soundOptionB = 0;
    args.outputSampleRate = kOutputSampleRate;
    args.secondCpuOptions = {};
    args.renderer = nullptr;
}

std::unique_ptr<Tessarin::NDSCart::CartCommon> ParseCartridge(const std::vector<Tessarin::u8>& rom,
                                                              const std::vector<Tessarin::u8>& save) {
    // The parser takes its own copies: the ROM buffer becomes the cartridge's.
    auto romCopy = std::make_unique<Tessarin::u8[]>(rom.size());
    std::copy(rom.begin(), rom.end(), romCopy.get());
    Tessarin::NDSCart::NDSCartArgs cartArgs;
    cartArgs.saveData = std::make_unique<Tessarin::u8[]>(save.size());
    std::copy(save.begin(), save.end(), cartArgs.saveData.get());
    cartArgs.saveLength = static_cast<u32>(save.size());
    return Tessarin::NDSCart::ParseRom(std::move(romCopy), static_cast<u32>(rom.size()), nullptr, &cartArgs);
}

void RelaunchProgram(int argc, char** argv) {
    // The same arguments again: a ROM given on the command line must still be found.
    const std::string program = ProgramPath();
    std::vector<std::string> args{program};
    for (int i = 1; i < argc; i++) args.emplace_back(argv[i]);
    if (program.empty() || !StartProgram(program, args))
        std::fprintf(stderr, "[frontend] couldn't start the program again for the slot switch\n");
}

int FrontendMain(int argc, char** argv) {
    FrontendSession session;
    session.argc = argc;
    session.argv = argv;

    RotateLog(BaseFolder());
    InstallCrashReporters();

    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) FatalMessage(SDL_GetError());

    session.baseFolder = BaseFolder();
    std::optional<FoundRom> rom = FindRom(session.baseFolder, argc > 1 ? argv[1] : nullptr, EditionChecksum());
    if (!rom) FatalMessage(kRomNotFoundText);
    session.rom = std::move(rom->bytes);

    SettingsPath = session.baseFolder + "FenRecomp.ini";
    ReadSettings();

    LoadedSave save = LoadSave(rom->path, SettingsBlock.save_slot, session.baseFolder);
    if (save.unreadable) {
        // Starting a new save here would replace the file at the first save write.
        const std::string text = "Couldn't read the save file\n" + save.path +
                                 "\n\nIt was left untouched. Check that the file can be read, or move it away to "
                                 "start a new save.";
        FatalMessage(text.c_str());
    }
    Tessarin::SavePath = save.path;
    session.saveImage = std::move(save.image);

    ReplayStart(session.baseFolder, session.saveImage);
    session.title = WindowTitle(SettingsBlock.save_slot, !session.saveImage.empty(), Tessarin::SavePath);

    MakeEmulatorArgs(session.args);
    session.args.cpuOptions.present = false;
    session.nds = std::make_unique<Tessarin::NDS>(std::move(session.args), 0, nullptr);

    WidescreenColumns = SettingsBlock.widescreen ? kWidescreenColumns : 0;
    session.renderer = InstallSoftRenderer(*session.nds);
    SetRendererWidescreenColumns(session.renderer, WidescreenColumns);

    auto cart = ParseCartridge(session.rom, session.saveImage);
    if (!cart) FatalMessage("Tessarin couldn't read the ROM.");
    session.nds->SetNdsCart(std::move(cart));
    session.nds->Reset();
    session.nds->SetupDirectBoot("FenRecomp");

    BindRuntime(*session.nds);
    session.nds->Start();

    watchdogThread = SDL_CreateThread(WatchdogThread, "watchdog", nullptr);

    OpenSessionDisplay(session);
    Fen::FilterWorkerStart(session.filterThread, session.filterJob);
    ApplyStartDisplayMode(session);
    OpenAudioOutput(session.audio, session.nds->spu);
    RunMainLoop(session);

    {
        std::lock_guard lock(session.filterJob.mutex);
        session.filterJob.quit = true;
    }
    session.filterJob.wake.notify_all();
    session.filterThread.join();
    WriteSettings();
    session.nds->Stop(Tessarin::Stop_External);
    CloseDisplay(session.display);
    CloseAudioOutput(session.audio);
    SDL_Quit();
    session.nds.reset();
    return 0;
}
