// A minimal main loop: it runs and paces frames, records the replay, honours
// the settings requests and slot switches, and ends when the window closes.
// Input, composition, filters and sound plug in here.
#include "frontend/main_loop.h"

#include "frontend/core_glue.h"
#include "frontend/crash_report.h"
#include "frontend/frontend.h"
#include "frontend/replay.h"
#include "frontend/settings.h"

namespace {

constexpr double kFrameMilliseconds = 16.71511263478649;
constexpr int kLogicalWidth = 256 + 2 * kWidescreenColumns;
constexpr int kLogicalHeight = 192;

} // namespace

void OpenDisplay(FrontendSession& session) {
    session.window = SDL_CreateWindow(session.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                      SDL_WINDOW_RESIZABLE);
    if (!session.window) return;
    session.screen = SDL_CreateRenderer(session.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (session.screen) SDL_RenderSetLogicalSize(session.screen, kLogicalWidth, kLogicalHeight);
}

void CloseDisplay(FrontendSession& session) {
    if (session.screen) SDL_DestroyRenderer(session.screen);
    if (session.window) SDL_DestroyWindow(session.window);
    session.screen = nullptr;
    session.window = nullptr;
}

void RunMainLoop(FrontendSession& session) {
    const u64 frequency = SDL_GetPerformanceFrequency();
    const u64 ticksPerFrame = static_cast<u64>(static_cast<double>(frequency) * kFrameMilliseconds / 1000.0);
    const u64 resyncLimit = frequency / 4;
    u64 deadline = SDL_GetPerformanceCounter();
    u32 shownWidescreen = SettingsBlock.widescreen;

    for (;;) {
        bool running = true;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) running = false;

        const u32 keys = 0;
        session.nds->SetKeyMask(~keys & 0xFFF);

        if (SettingsBlock.dirty) {
            SettingsBlock.dirty = 0;
            if (SettingsBlock.widescreen != shownWidescreen) {
                shownWidescreen = SettingsBlock.widescreen;
                WidescreenColumns = shownWidescreen ? kWidescreenColumns : 0;
                SetRendererWidescreenColumns(session.renderer, WidescreenColumns);
            }
            WriteSettings();
        }
        ApplyEnhancementPatchesOnce();

        bool keepGoing = running && SettingsBlock.exit_request == 0;
        if (SettingsBlock.slot_switch != 0) {
            SettingsBlock.save_slot = SettingsBlock.slot_switch;
            SettingsBlock.slot_switch = 0;
            WriteSettings();
            RelaunchProgram(session.argc, session.argv);
            keepGoing = false;
        }

        session.nds->ReleaseScreen();
        ReplayAppend(keys, false, 0, 0);
        session.nds->RunFrame();
        FrameCounter.fetch_add(1, std::memory_order_relaxed);
        LogFrameDiagnostics(stderr, LiveRuntimeView());

        if (session.screen) {
            SDL_SetRenderDrawColor(session.screen, 0, 0, 0, 255);
            SDL_RenderClear(session.screen);
        }

        deadline += ticksPerFrame;
        const u64 now = SDL_GetPerformanceCounter();
        if (now < deadline) SDL_Delay(static_cast<u32>((deadline - now) * 1000 / frequency));
        else if (now - deadline > resyncLimit) deadline = now;

        if (session.screen) SDL_RenderPresent(session.screen);
        if (!keepGoing) return;
    }
}
