// Frame pacing, and the main loop run headless (SDL's dummy video driver) on a
// console with a synthetic cartridge.
#include "frontend/main_loop.h"

#include <gtest/gtest.h>

#include "core/spi/spi.h"
#include "frontend/core_glue.h"
#include "frontend/input.h"
#include "frontend/replay.h"
#include "frontend/tests/main_loop_fixture.h"

namespace main_loop_test {
namespace {

using fentest::LoopSession;
using fentest::ReadBytes;
using fentest::ReadText;
using fentest::TestScreens;

TEST(FramePacing, TicksPerFrameAndResyncLimit) {
    const FramePacer pacer(1'000'000'000, 0);
    EXPECT_EQ(pacer.ticksPerFrame, 16'715'112u);
    EXPECT_EQ(pacer.resyncLimit, 250'000'000u);
    EXPECT_EQ(FramePacer(10'000'000, 0).ticksPerFrame, 167'151u) << "truncated";
}

TEST(FramePacing, DeadlinesCarryTheMillisecondRemainder) {
    // 1 MHz counter: 16,715 ticks per frame; sleeps are whole milliseconds.
    const struct {
        u64 now;
        bool fastForward;
        u32 sleep;
        u64 deadline;
        const char* what;
    } steps[] = {
        {1'000'000, false, 16, 1'016'715, "a pass that took no time sleeps the frame, less the fraction"},
        {1'016'715, false, 16, 1'033'430, "on time again"},
        {1'055'000, false, 0, 1'050'145, "late by less than a frame: no sleep, the deadline stays"},
        {1'050'145 + 9'999, false, 6, 1'066'860, "the next frame catches up the lateness"},
        {1'066'860 + 16'715 + 250'000, false, 0, 1'083'575, "exactly a quarter second late is caught up"},
        {1'100'290 + 250'001, false, 0, 1'350'291, "more than a quarter second late: the lost time is given up"},
        {1'350'291, false, 16, 1'367'006, "paced from the stall on"},
        {1'360'000, true, 0, 1'360'000, "fast-forward: no sleep, deadline at the counter"},
        {1'361'000, true, 0, 1'361'000, ""},
        {1'361'000, false, 16, 1'377'715, "released: paced from the release, not caught up"},
    };
    FramePacer pacer(1'000'000, 1'000'000);
    for (const auto& step : steps) {
        EXPECT_EQ(pacer.Pace(step.now, step.fastForward), step.sleep) << step.what;
        EXPECT_EQ(pacer.deadline, step.deadline) << step.what;
    }
}

// The job's input is the screens as the layout shows them: both stacked, or
// the shown one, from the strip offset on.
TEST(FilterHandOff, PostsTheScreensAsShown) {
    SettingsBlock = Settings{};
    Display display;
    for (int screen = 0; screen < 2; screen++) {
        display.composed[screen].resize(342 * 192);
        for (u32 i = 0; i < 342 * 192; i++) display.composed[screen][i] = (screen << 24) | i;
    }
    const struct {
        u32 widescreen;
        bool twoScreen;
        u32 automaticChoice;
        int width, height;
        u32 firstPixel, lastPixel;
    } table[] = {
        {1, false, 0, 342, 192, 0x01000000, 0x01000000 | (342 * 192 - 1)},
        {1, false, 1, 342, 192, 0x00000000, 342 * 192 - 1},
        {0, false, 0, 256, 192, 0x01000000 | 43, 0x01000000 | (191 * 342 + 298)},
        {0, true, 1, 256, 384, 43, 0x01000000 | (191 * 342 + 298)},
    };
    for (const auto& row : table) {
        Fen::FilterJob job;
        SettingsBlock.filter = 4;
        SettingsBlock.widescreen = row.widescreen;
        ViewState view;
        view.twoScreen = row.twoScreen;
        view.automaticChoice = row.automaticChoice;
        display.frameComposed = false;
        FilterHandOff(display, job, view);
        EXPECT_FALSE(job.pending) << "nothing to filter before the first frame";
        display.frameComposed = true;
        FilterHandOff(display, job, view);
        ASSERT_TRUE(job.pending);
        EXPECT_EQ(job.width, row.width);
        EXPECT_EQ(job.height, row.height);
        EXPECT_EQ(job.filter, 4);
        EXPECT_EQ(job.outputHeight, row.height) << "no renderer: the smallest request";
        ASSERT_EQ(job.input.size(), static_cast<size_t>(row.width) * row.height);
        EXPECT_EQ(job.input.front(), row.firstPixel);
        EXPECT_EQ(job.input.back(), row.lastPixel);
        if (row.twoScreen) {
            EXPECT_EQ(job.input[192 * 256], 0x01000000u | 43) << "the bottom screen follows the top";
        }

        // A finished image with no texture to take it is dropped, not shown.
        job.pending = false;
        job.ready = true;
        job.finishedWidth = 64;
        job.finishedHeight = 48;
        job.output.assign(64 * 48, 0);
        FilterHandOff(display, job, view);
        EXPECT_FALSE(job.ready);
        EXPECT_EQ(display.filteredWidth, 0);
    }
    SettingsBlock.filter = 0;
    display.filteredWidth = display.filteredHeight = 100;
    Fen::FilterJob job;
    FilterHandOff(display, job, ViewState{});
    EXPECT_FALSE(job.pending) << "no jobs while the filter is off";
    EXPECT_EQ(display.filteredWidth, 0) << "and the plain screens are drawn";
    SettingsBlock = Settings{};
}

class HeadlessLoop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void TearDown() override {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (ReplayFile) std::fclose(ReplayFile);
        ReplayFile = nullptr;
        ReplayBuffer.clear();
    }

    static void PushKey(Uint32 type, SDL_Keycode key) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
    // Window id 0: the position is taken as it is, already in logical units.
    static void PushClick(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    LoopSession fixture;
    Tessarin::NDS& nds() { return *fixture.session.nds; }
};

TEST_F(HeadlessLoop, RunsFramesWithKeysAndTouchRecordedBeforeEachFrame) {
    ReplayStart(fixture.folder.Base(), {});
    const u64 framesBefore = FrameCounter.load();
    PushKey(SDL_KEYDOWN, SDLK_TAB); // fast-forward keeps the test quick
    PushKey(SDL_KEYDOWN, SDLK_x);
    PushKey(SDL_KEYDOWN, SDLK_UP);
    PushClick(50, 100);
    MainLoopHooks hooks;
    hooks.passLimit = 20;
    RunMainLoop(fixture.session, hooks);

    EXPECT_EQ(FrameCounter.load() - framesBefore, 20u);
    EXPECT_EQ(nds().keyInput & 0x3FF, 0x3FFu & ~(DsKey_A | DsKey_Up)) << "active-low";
    EXPECT_EQ(nds().keyInput & Tessarin::kKeyPenUp, 0u) << "the pen is down";
    EXPECT_EQ(nds().spi.GetTSC()->touchX, 7u << 4);
    EXPECT_EQ(nds().spi.GetTSC()->touchY, 100u << 4);

    // The renderer's last frame and strips are what the screens show.
    const u32 *top, *bottom, *left, *right;
    ASSERT_TRUE(GetFrameBuffers(nds(), &top, &bottom));
    GetSideStrips(fixture.session.renderer, 1, &left, &right);
    const std::vector<u32>& composed = fixture.session.display.composed[1];
    for (int y : {0, 100, 191}) {
        EXPECT_EQ(std::vector<u32>(composed.begin() + y * 342 + 43, composed.begin() + y * 342 + 299),
                  std::vector<u32>(bottom + y * 256, bottom + y * 256 + 256));
        EXPECT_EQ(composed[y * 342], left[y * 43]);
        EXPECT_EQ(composed[y * 342 + 341], right[y * 43 + 42]);
    }

    FlushReplayBuffer();
    const std::vector<u8> replay = ReadBytes(fixture.folder / "replay_last.rpl");
    ASSERT_EQ(replay.size(), 16u + 20 * 6);
    EXPECT_EQ(std::vector<u8>(replay.begin() + 16, replay.begin() + 22),
              (std::vector<u8>{0x41, 0x00, 0x03, 7, 100, 0x3F}));
}

// Save writes that fail reach the player once, when they start failing: in
// the log, on the error output and in a dialog (only the log when the start
// said so already), and the window's title says so until one gets through.
TEST_F(HeadlessLoop, FailedSaveWritesAreToldOnceAndShownInTheTitle) {
    for (const bool toldAtStart : {false, true}) {
        LoopSession writing(fentest::SyntheticRom().WritingTheSave().bytes);
        writing.session.saveProblemTold = toldAtStart;
        const std::string unwritable = writing.folder / "gone/Gloamreach_USA.sav";
        const std::string writable = writing.folder / "Gloamreach_USA.sav";
        Tessarin::SavePath = unwritable;
        const u32 failuresBefore = Tessarin::SaveWriteFailures, writesBefore = Tessarin::SaveWriteCount;
        fentest::CapturedErrorStream told;
        PushKey(SDL_KEYDOWN, SDLK_TAB); // fast-forward
        std::vector<std::string> titlesWhileFailing;
        MainLoopHooks hooks;
        hooks.passLimit = 5000;
        bool quitting = false;
        hooks.beforePresent = [&](Display& display) {
            if (quitting) return;
            if (Tessarin::SaveWriteCount != writesBefore) {
                quitting = true;
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            } else if (Tessarin::SaveWriteFailures - failuresBefore >= 3) {
                Tessarin::SavePath = writable; // the drive is back
            } else if (Tessarin::SaveWriteFailures != failuresBefore) {
                titlesWhileFailing.push_back(SDL_GetWindowTitle(display.window));
            }
        };
        RunMainLoop(writing.session, hooks);
        Tessarin::SavePath.clear();
        const std::string text = told.Text();
        ASSERT_EQ(Tessarin::SaveWriteCount - writesBefore, 1u) << text;
        const std::string notice =
            "Couldn't write the game's save to\n" + unwritable + "\n(No such file or directory).";
        size_t count = 0;
        for (size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1)) count++;
        EXPECT_EQ(count, toldAtStart ? 0u : 1u) << text;
        const std::string logged = "[save] the game's save was not written to " + unwritable +
                                   " (No such file or directory), as said at start";
        EXPECT_EQ(text.find(logged) != std::string::npos, toldAtStart) << text;
        EXPECT_NE(text.find("[save] the game's save was written to " + writable + " again\n"), std::string::npos)
            << text;
        ASSERT_FALSE(titlesWhileFailing.empty());
        for (const std::string& title : titlesWhileFailing) EXPECT_EQ(title, "main loop test - SAVE NOT WRITTEN");
        EXPECT_STREQ(SDL_GetWindowTitle(writing.session.display.window), "main loop test");
        const std::vector<u8> save = ReadBytes(writable);
        ASSERT_EQ(save.size(), 0x20000u);
        EXPECT_EQ(save[0], 0x5A) << "written by the game's save chip";
    }
}

TEST_F(HeadlessLoop, ExitRequestEndsAfterThePassThatSawIt) {
    SettingsBlock.exit_request = 1;
    const u64 framesBefore = FrameCounter.load();
    RunMainLoop(fixture.session);
    EXPECT_EQ(FrameCounter.load() - framesBefore, 1u) << "the pass still runs its frame";
}

TEST_F(HeadlessLoop, QuitEventEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    const u64 framesBefore = FrameCounter.load();
    RunMainLoop(fixture.session);
    EXPECT_EQ(FrameCounter.load() - framesBefore, 1u);
}

TEST_F(HeadlessLoop, SlotSwitchStoresTheSlotRelaunchesAndEnds) {
    SettingsBlock.slot_switch = 3;
    int relaunches = 0;
    MainLoopHooks hooks;
    hooks.relaunch = [&] { relaunches++; };
    RunMainLoop(fixture.session, hooks);
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(SettingsBlock.save_slot, 3u);
    EXPECT_EQ(SettingsBlock.slot_switch, 0u);
    EXPECT_NE(ReadText(SettingsPath).find("\nsave_slot = 3\n"), std::string::npos);
}

TEST_F(HeadlessLoop, WidescreenHotkeyAppliesAndSavesTheSettings) {
    PushKey(SDL_KEYDOWN, SDLK_F4);
    MainLoopHooks hooks;
    hooks.passLimit = 1;
    RunMainLoop(fixture.session, hooks);
    EXPECT_EQ(SettingsBlock.dirty, 0u);
    EXPECT_EQ(WidescreenColumns, 0u);
    EXPECT_NE(ReadText(SettingsPath).find("widescreen = 0\n"), std::string::npos);
    int width, height;
    SDL_RenderGetLogicalSize(fixture.session.display.renderer, &width, &height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 192);
    int windowWidth, windowHeight;
    SDL_GetWindowSize(fixture.session.display.window, &windowWidth, &windowHeight);
    // 960x720, capped to the dummy driver's 1024x768 desktop less 60 rows.
    EXPECT_EQ(windowWidth, 944);
    EXPECT_EQ(windowHeight, 708);
}

TEST_F(HeadlessLoop, TwoScreenLayoutShowsBothScreensStacked) {
    TestScreens screens;
    PushKey(SDL_KEYDOWN, SDLK_F1);
    PushKey(SDL_KEYDOWN, SDLK_TAB);
    MainLoopHooks hooks;
    hooks.passLimit = 2;
    hooks.frameSource = screens.Source();
    int checked = 0;
    hooks.beforePresent = [&](Display& display) {
        if (++checked == 2) fentest::ExpectStackedTestScreens(display);
    };
    RunMainLoop(fixture.session, hooks);
    EXPECT_EQ(checked, 2);
}

TEST_F(HeadlessLoop, FilteredImageReplacesThePlainScreens) {
    SettingsBlock.filter = 3;
    TestScreens screens;
    PushKey(SDL_KEYDOWN, SDLK_TAB);
    MainLoopHooks hooks;
    hooks.passLimit = 1;
    hooks.frameSource = screens.Source();
    Display& display = fixture.session.display;
    for (int pass = 0; pass < 500 && display.filteredWidth == 0; pass++) {
        RunMainLoop(fixture.session, hooks);
        SDL_Delay(2);
    }
    int width, height;
    SDL_GetRendererOutputSize(display.renderer, &width, &height);
    int expectedWidth, expectedHeight;
    Fen::FilterRequestSize(width, height, 342, 192, &expectedWidth, &expectedHeight);
    EXPECT_EQ(display.filteredWidth, expectedWidth);
    EXPECT_EQ(display.filteredHeight, expectedHeight);

    SettingsBlock.filter = 0;
    RunMainLoop(fixture.session, hooks);
    EXPECT_EQ(display.filteredWidth, 0) << "plain screens in the same pass the filter goes off";
}

} // namespace
} // namespace main_loop_test
