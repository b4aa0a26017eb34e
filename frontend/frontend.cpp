// Program entry: the start-up sequence, the shutdown sequence and fatal errors.
#include "frontend/frontend.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform.h"
#include "frontend/audio.h"
#include "frontend/core_glue.h"
#include "frontend/crash_report.h"
#include "frontend/host.h"
#include "frontend/main_loop.h"
#include "frontend/notices.h"
#include "frontend/replay.h"
#include "frontend/rom_search.h"
#include "frontend/settings.h"
#include "frontend/start_files.h"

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
    Notice(text);
    // SDL turns these into a quit event that nobody reads while the box is up:
    // a logout or a kill from a terminal must still end the program.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (!ShowErrorBox("Fen Recomp", text)) NoteDialogNotShown();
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

namespace {

// Tells the new copy of a slot switch to wait for this one to end: until then
// this copy holds the folder locks (and writes its settings and log).
constexpr const char* kRelaunchMark = "FENRECOMP_RELAUNCHED";
constexpr int kRelaunchWaitMs = 10000;

} // namespace

bool StartRelaunchedCopy(const std::string& program, const std::vector<std::string>& args) {
    setenv(kRelaunchMark, "1", 1);
    const bool started = StartProgram(program, args);
    unsetenv(kRelaunchMark);
    return started;
}

void RelaunchProgram(int argc, char** argv) {
    // The same arguments again: a ROM given on the command line must still be found.
    const std::string program = ProgramPath();
    std::vector<std::string> args{program};
    for (int i = 1; i < argc; i++) args.emplace_back(argv[i]);
    if (program.empty() || !StartRelaunchedCopy(program, args))
        std::fprintf(stderr, "[frontend] couldn't start the program again for the slot switch\n");
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == "-h" || arg == "--help")) {
            line.action = CommandLine::Help;
            return line;
        } else if (!optionsEnded && arg == "--version") {
            line.action = CommandLine::Version;
            return line;
        } else if (!optionsEnded && !arg.empty() && arg[0] == '-') {
            line.action = CommandLine::Wrong;
            line.error = "unknown option '" + arg + "'";
            return line;
        } else if (line.rom) {
            line.action = CommandLine::Wrong;
            line.error = "one ROM path only (a path with spaces needs quotes)";
            return line;
        } else {
            line.rom = argv[i];
        }
    }
    return line;
}

std::string UsageText(const std::string& programPath, const std::string& baseFolder) {
    const std::string program = ProgramName(programPath);
    return "Usage: " + program +
           " [ROM]\n"
           "Runs Gloamreach (USA edition, game code QF7E) from your own ROM image.\n"
           "\n"
           "  ROM         path of the ROM image, the only one tried when given. Without it\n"
           "              the program looks in its own folder, " +
           baseFolder +
           ",\n"
           "              for Gloamreach_USA.nds and then every other *.nds file, and\n"
           "              takes the first clean USA dump.\n"
           "  -h, --help  show this text and exit\n"
           "  --version   show the program's version and exit\n"
           "  --          the next argument is the ROM even if it starts with '-'\n"
           "\n"
           "Files it writes:\n"
           "  in its own folder: FenRecomp.ini (settings), recomp_log.txt and\n"
           "    recomp_log_previous.txt (logs; the latest one with a crash, abort or hang\n"
           "    report is kept as recomp_log_crash.txt), replay_last.rpl and\n"
           "    replay_previous.rpl\n"
           "  beside the ROM: the saves, named after it: NAME.sav (slot 1),\n"
           "    NAME_slot2.sav and NAME_slot3.sav; NAME.sav.bak keeps a save longer than\n"
           "    the game's save memory whole before the game's first save cuts it\n"
           "  When slot 1 has no save and the program's folder holds one other .sav file\n"
           "  of the save memory's size, that file is copied to NAME.sav and never written.\n"
           "  One copy of the program runs at a time in its folder, and one with saves in\n"
           "  a folder: a second start there stops with a message.\n"
           "\n"
           "Environment (any value switches them on; all only add to the log):\n"
           "  REF_VERBOSE   also log the console core's debug and information messages\n"
           "  RECOMP_TRACE  log every native routine entered, interpreter call, interrupt,\n"
           "                SWI and thread switch; status lines list the most interpreted\n"
           "                addresses\n"
           "  NOUNWIND      never unwind guest stack frames that return past their caller\n"
           "                (for debugging the runtime)\n";
}

namespace {

std::string NoDisplayText(const char* sdlError) {
    return std::string("Couldn't open a display: ") + sdlError +
           "\n\nFen Recomp needs a graphical desktop session (X11 or Wayland). Start it from one, or check "
           "that DISPLAY or WAYLAND_DISPLAY is set.";
}

// The video driver SDL chose when it is one that opens no window and the user
// did not ask for it; null otherwise.
const char* WindowlessVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return nullptr;
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    return chosen && SDL_strcasecmp(chosen, driver) == 0 ? nullptr : driver;
}

std::string AlreadyRunningText(const std::string& folder) {
    return "Fen Recomp is already running from its folder\n" + folder +
           "\n\nTwo copies at once would write over each other's settings, log, replays and saves. Switch to the "
           "game's window, or close it before starting Fen Recomp again.";
}

std::string SaveInUseText(const std::string& folder, const std::string& save) {
    return "Fen Recomp is already running with a save in the folder\n" + folder +
           "\n\nTwo copies at once would write over each other's saves there, such as\n" + save +
           "\nSwitch to the game's window, or close it before starting Fen Recomp again.";
}

std::string SaveNotWrittenText(const std::string& save, const std::string& problem) {
    return "The game's saves can't be written to\n" + save + "\n(" + problem +
           ").\n\nThe game runs, but what you save in it is lost when the program ends. " +
           (problem == "read-only" ? "Make the file writable to keep your saves, or move it away to start a new save."
            : problem == "owned by another user"
                ? "Start the game as the user who owns the file to keep its saves, or copy the ROM to a folder of "
                  "your own to start a new save."
                : "Move the ROM and its saves to a folder you can write to.");
}

bool SameFolder(const std::string& a, const std::string& b) {
    struct stat infoA, infoB;
    return stat(a.c_str(), &infoA) == 0 && stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

std::string UnwritableFolderText(const std::string& folder, const std::string& error) {
    return "Fen Recomp can't write to its folder\n" + folder + "\n(" + error +
           ").\n\nThe game runs, but its settings (FenRecomp.ini), the log (recomp_log.txt) and the replays are "
           "not kept, and saves beside a ROM in this folder cannot be written. Move the program to a folder you "
           "can write to.";
}

// A folder that takes files but can't be opened to lock it: a second copy
// could write over the same files there. One that takes no files needs no lock.
bool LockRefused(FolderLock lock, const std::string& folder) {
    return lock == FolderLock::Unreadable && FolderWriteError(folder).empty();
}

std::string UnlockableFolderText(const std::string& which, const std::string& folder, const std::string& error) {
    return "Fen Recomp can't lock " + which + "\n" + folder + "\n(it can't be read: " + error +
           ").\n\nWithout the lock a second copy of the program could write over the same files there, so it "
           "did not start. Make the folder readable (chmod u+r), then start Fen Recomp again.";
}

std::string UnkeptFilesText(const std::string& folder,
                            const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text = "Fen Recomp can't write these files in its folder\n" + folder + "\n";
    for (const auto& [name, why] : files) {
        text += '\n';
        text += name + ": " + why;
    }
    return text + "\n\nThe game runs, but these files are not written in this run.";
}

} // namespace

int FrontendMain(int argc, char** argv) {
    OpenClosedStandardStreams();
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (commandLine.action == CommandLine::Help) {
        std::fputs(UsageText(ProgramPath(), BaseFolder()).c_str(), stdout);
        return 0;
    }
    if (commandLine.action == CommandLine::Version) {
        std::printf("Fen Recomp %s\n", kVersionText);
        return 0;
    }
    if (commandLine.action == CommandLine::Wrong) {
        std::fprintf(stderr, "%s: %s\n\n%s", ProgramName(ProgramPath()).c_str(), commandLine.error.c_str(),
                     UsageText(ProgramPath(), BaseFolder()).c_str());
        return 2;
    }

    FrontendSession session;
    session.argc = argc;
    session.argv = argv;

    // Before the log is touched: it may be the running copy's.
    const bool relaunched = std::getenv(kRelaunchMark) != nullptr;
    unsetenv(kRelaunchMark);
    const int lockWaitMs = relaunched ? kRelaunchWaitMs : 0;
    std::string lockError;
    const FolderLock programLock = LockFolderForLife(BaseFolder(), lockWaitMs, &lockError);
    if (programLock == FolderLock::HeldByAnother) FatalMessage(AlreadyRunningText(BaseFolder()).c_str());
    if (LockRefused(programLock, BaseFolder()))
        FatalMessage(UnlockableFolderText("its folder", BaseFolder(), lockError).c_str());

    std::string logProblem;
    const bool logged = RotateLog(BaseFolder(), &logProblem);
    if (programLock == FolderLock::Unsupported || programLock == FolderLock::Unreadable)
        std::fprintf(
            stderr,
            "[frontend] couldn't lock the program's folder (%s): a second copy started there is not stopped\n",
            lockError.c_str());
    InstallCrashReporters();

    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) FatalMessage(NoDisplayText(SDL_GetError()).c_str());
    if (const char* fallback = WindowlessVideoDriver()) {
        // Without a display SDL falls back to drivers that show nothing: the
        // game would run in a window nobody can see.
        const std::string reason = std::string("no X11 or Wayland display found (SDL's ") + fallback +
                                   " driver shows no window; set SDL_VIDEODRIVER=" + fallback +
                                   " to run without one)";
        FatalMessage(NoDisplayText(reason.c_str()).c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        FatalMessage((std::string("Couldn't start the sound system: ") + SDL_GetError()).c_str());

    session.baseFolder = BaseFolder();
    bool baseFolderUnwritable = false;
    if (!logged) {
        const std::string error = FolderWriteError(session.baseFolder);
        if (!error.empty()) {
            WarningNotice(UnwritableFolderText(session.baseFolder, error));
            baseFolderUnwritable = true;
            QuietSettingsWriteFailure();
        }
    }

    StartPlan plan;
    const std::string refusal = PlanStart(plan, session.baseFolder, commandLine.rom, ProgramPath(), LogPath());
    if (!refusal.empty()) FatalMessage(refusal.c_str());
    const std::string saveFolder = FolderHoldingSave(plan.save.path);
    const FolderLock saveLock = LockFolderForLife(saveFolder, lockWaitMs, &lockError);
    if (saveLock == FolderLock::HeldByAnother) FatalMessage(SaveInUseText(saveFolder, plan.save.path).c_str());
    if (LockRefused(saveLock, saveFolder))
        FatalMessage(UnlockableFolderText("the folder of the game's saves", saveFolder, lockError).c_str());
    if (saveLock == FolderLock::Unsupported || saveLock == FolderLock::Unreadable)
        std::fprintf(stderr,
                     "[frontend] couldn't lock the folder of the game's saves %s (%s): a second copy with saves "
                     "there is not stopped\n",
                     saveFolder.c_str(), lockError.c_str());
    if (!EditionChecksum()) SetReportNote(UncheckedEditionNote(plan.rom));
    const std::string unsafe = CommitStart(plan, session.baseFolder);
    if (!unsafe.empty()) FatalMessage(unsafe.c_str());
    // Files of the program's folder that this run goes without, when the
    // folder itself takes files (else the warning above said it all).
    if (!baseFolderUnwritable) {
        std::vector<std::pair<std::string, std::string>> unkept;
        if (!logged) unkept.emplace_back("recomp_log.txt", logProblem);
        if (!plan.replayProblem.empty()) unkept.emplace_back("replay_last.rpl", plan.replayProblem);
        if (!SettingsWriteError().empty()) unkept.emplace_back("FenRecomp.ini", SettingsWriteError());
        if (!unkept.empty()) WarningNotice(UnkeptFilesText(session.baseFolder, unkept));
    }
    // Said once here, not at every save the game then fails to write.
    const std::string saveProblem = SaveWriteProblem(Tessarin::SavePath);
    if (!saveProblem.empty()) {
        // The warning about the program's folder covers the saves in it.
        if (!baseFolderUnwritable || !SameFolder(saveFolder, session.baseFolder))
            WarningNotice(SaveNotWrittenText(Tessarin::SavePath, saveProblem));
        session.saveProblemTold = true;
    }
    session.rom = std::move(plan.rom.bytes);
    session.saveImage = std::move(plan.save.image);
    session.title = WindowTitle(SettingsBlock.save_slot, !session.saveImage.empty(), Tessarin::SavePath);

    MakeEmulatorArgs(session.args);
    session.args.cpuOptions.present = false;
    session.nds = std::make_unique<Tessarin::NDS>(std::move(session.args), 0, nullptr);

    WidescreenColumns = SettingsBlock.widescreen ? kWidescreenColumns : 0;
    session.renderer = InstallSoftRenderer(*session.nds);
    SetRendererWidescreenColumns(session.renderer, WidescreenColumns);

    session.nds->SetNdsCart(std::move(plan.cart));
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
    // A warning still up on its own thread uses SDL to the end.
    if (!BoxShownAside()) SDL_Quit();
    session.nds.reset();
    return 0;
}
