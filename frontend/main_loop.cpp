// The main loop: input, settings, the slot switch, one console frame, the
// picture, the sound and the frame deadline, in that order every pass.
#include "frontend/main_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/platform.h"
#include "frontend/core_glue.h"
#include "frontend/crash_report.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/notices.h"
#include "frontend/replay.h"
#include "frontend/settings.h"
#include "frontend/start_files.h"

FramePacer::FramePacer(u64 frequency, u64 start)
    : frequency(frequency),
      ticksPerFrame(static_cast<u64>(static_cast<double>(frequency) * kFrameMilliseconds / 1000.0)),
      resyncLimit(frequency / 4), deadline(start) {}

u32 FramePacer::Pace(u64 now, bool fastForward) {
    if (fastForward) {
        deadline = now;
        return 0;
    }
    deadline += ticksPerFrame;
    if (now < deadline) return static_cast<u32>((deadline - now) * 1000 / frequency);
    // A stall gives up the lost time rather than running frames back-to-back.
    if (now - deadline > resyncLimit) deadline = now;
    return 0;
}

void OpenSessionDisplay(FrontendSession& session) { OpenDisplay(session.display, session.title.c_str()); }

void ApplyStartDisplayMode(FrontendSession& session) {
    if (session.display.renderer) SDL_RenderSetLogicalSize(session.display.renderer, kComposedWidth, kScreenHeight);
    ApplyDisplayMode(session.display, ViewState{});
}

void FilterHandOff(Display& display, Fen::FilterJob& job, const ViewState& view) {
    if (SettingsBlock.filter == 0) {
        display.filteredWidth = display.filteredHeight = 0;
        return;
    }
    std::unique_lock lock(job.mutex);
    if (job.ready) {
        const int width = job.finishedWidth, height = job.finishedHeight;
        void* pixels;
        int pitch;
        const SDL_Rect region{0, 0, width, height};
        const bool fits = width > 0 && height > 0 && width <= kFilterTextureWidth && height <= kFilterTextureHeight &&
                          job.output.size() >= static_cast<size_t>(width) * height;
        if (fits && display.filter && SDL_LockTexture(display.filter, &region, &pixels, &pitch) == 0) {
            for (int y = 0; y < height; y++)
                std::memcpy(static_cast<u8*>(pixels) + static_cast<size_t>(y) * pitch,
                            job.output.data() + static_cast<size_t>(y) * width, width * sizeof(u32));
            SDL_UnlockTexture(display.filter);
            display.filteredWidth = width;
            display.filteredHeight = height;
        }
        job.ready = false;
    }
    if (job.pending || !display.frameComposed) return;

    const Layout layout = LayoutFor(SettingsBlock.widescreen != 0, view.twoScreen);
    const int w = layout.width, h = layout.logicalHeight;
    job.input.resize(static_cast<size_t>(w) * h);
    u32* in = job.input.data();
    const int first = view.twoScreen ? Screen_Top : ShownScreen(view);
    const int last = view.twoScreen ? Screen_Bottom : first;
    for (int screen = first; screen <= last; screen++)
        for (int y = 0; y < kScreenHeight; y++, in += w)
            std::memcpy(in, display.composed[screen].data() + y * kComposedWidth + layout.stripOffset,
                        w * sizeof(u32));
    int outputWidth = 0, outputHeight = 0;
    if (display.renderer) SDL_GetRendererOutputSize(display.renderer, &outputWidth, &outputHeight);
    Fen::FilterRequestSize(outputWidth, outputHeight, w, h, &job.outputWidth, &job.outputHeight);
    job.width = w;
    job.height = h;
    job.filter = static_cast<int>(SettingsBlock.filter);
    job.pending = true;
    lock.unlock();
    job.wake.notify_one();
}

namespace {

// The game's save writes as the player last heard of them: a run of failed
// writes is told once, when it starts, and its end in the log.
struct SaveWriteWatch {
    u32 writes = Tessarin::SaveWriteCount;
    u32 failures = Tessarin::SaveWriteFailures;
    bool failing = false;
};

void WatchSaveWrites(FrontendSession& session, SaveWriteWatch& watch) {
    if (Tessarin::SaveWriteCount == watch.writes && Tessarin::SaveWriteFailures == watch.failures) return;
    watch.writes = Tessarin::SaveWriteCount;
    watch.failures = Tessarin::SaveWriteFailures;
    const bool failing = !Tessarin::SaveWriteError.empty();
    if (failing == watch.failing) return;
    watch.failing = failing;
    const std::string& save = Tessarin::SavePath;
    if (!failing) {
        std::fprintf(stderr, "[save] the game's save was written to %s again\n", save.c_str());
    } else if (session.saveProblemTold) {
        std::fprintf(stderr, "[save] the game's save was not written to %s (%s), as said at start\n", save.c_str(),
                     Tessarin::SaveWriteError.c_str());
    } else {
        WarningNoticeInPlay(
            "Couldn't write the game's save to\n" + save + "\n(" + Tessarin::SaveWriteError +
            ").\n\nThe game goes on, but the save is not on the disk: what you saved is lost when the "
            "program ends, unless a later save gets through. The window's title says so until then.");
    }
    if (session.display.window)
        SDL_SetWindowTitle(session.display.window,
                           failing ? (session.title + " - SAVE NOT WRITTEN").c_str() : session.title.c_str());
}

bool FetchScreenFrames(FrontendSession& session, ScreenFrames& frames) {
    if (!GetFrameBuffers(*session.nds, &frames.top, &frames.bottom)) return false;
    for (u32 screen = 0; screen < 2; screen++)
        GetSideStrips(session.renderer, screen, &frames.strips[screen][0], &frames.strips[screen][1]);
    return true;
}

} // namespace

void RunMainLoop(FrontendSession& session, const MainLoopHooks& hooks) {
    Tessarin::NDS& nds = *session.nds;
    Display& display = session.display;
    InputState input;
    ViewState view;
    const u64 frequency = SDL_GetPerformanceFrequency();
    FramePacer pacer(frequency, SDL_GetPerformanceCounter());
    SaveWriteWatch saveWrites;

    for (u64 pass = 1;; pass++) {
        bool running = true;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            const EventEffects effects = HandleEvent(event, input, view);
            if (effects.quit) running = false;
            if (effects.resizeForScreens) ResizeWindowForScreens(display, view);
        }

        const u32 keys = CombinedKeys(input);
        nds.SetKeyMask(~keys & kDsKeyMask); // the keypad is active-low

        if (SettingsBlock.dirty) {
            SettingsBlock.dirty = 0;
            const u32 columns = SettingsBlock.widescreen ? kWidescreenColumns : 0;
            if (columns != WidescreenColumns) {
                WidescreenColumns = columns;
                SetRendererWidescreenColumns(session.renderer, columns);
            }
            ApplyDisplayMode(display, view);
            WriteSettings();
            // The next filtered image is made at the new size.
            display.filteredWidth = display.filteredHeight = 0;
        }
        ApplyEnhancementPatchesOnce();

        bool keepGoing = running && SettingsBlock.exit_request == 0;
        if (SettingsBlock.slot_switch != 0) {
            SettingsBlock.save_slot = SettingsBlock.slot_switch;
            SettingsBlock.slot_switch = 0;
            WriteSettings();
            if (hooks.relaunch)
                hooks.relaunch();
            else
                RelaunchProgram(session.argc, session.argv);
            keepGoing = false;
        }

        if (input.touching)
            nds.TouchScreen(static_cast<Tessarin::u16>(input.touchX), static_cast<Tessarin::u16>(input.touchY));
        else
            nds.ReleaseScreen();
        ReplayAppend(keys, input.touching, input.touchX, input.touchY);
        nds.RunFrame();
        FrameCounter.fetch_add(1, std::memory_order_relaxed);
        LogFrameDiagnostics(stderr, LiveRuntimeView());
        WatchSaveWrites(session, saveWrites);
        // Once a second; the replay stops before the log does.
        if (pass % 60 == 0) KeepLogOutOfTheSavesRoom(kSaveRoomMargin / 2);

        ScreenFrames frames;
        const bool delivered = hooks.frameSource ? hooks.frameSource(frames) : FetchScreenFrames(session, frames);
        if (delivered && frames.top && frames.bottom)
            UploadScreens(display, view, frames.top, frames.bottom, frames.strips, WidescreenColumns);
        FilterHandOff(display, session.filterJob, view);

        const bool fastForward = input.keyboardFastForward || input.controllerFastForward;
        PumpAudioOutput(session.audio, nds.spu, fastForward);
        DrawScreens(display, view);

        const u32 sleep = pacer.Pace(SDL_GetPerformanceCounter(), fastForward);
        if (sleep) SDL_Delay(sleep);

        DrawSaveIndicator(display, SDL_GetPerformanceCounter(), frequency);
        if (hooks.beforePresent) hooks.beforePresent(display);
        if (display.renderer) SDL_RenderPresent(display.renderer);
        if (!keepGoing || pass == hooks.passLimit) break;
    }
    if (input.controller) SDL_GameControllerClose(input.controller);
}
