// A console on a synthetic cartridge with the window, renderer and filter
// worker the main loop expects, built as start-up builds them, and a check
// that the window shows two known screens where the layout puts them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "frontend/core_glue.h"
#include "frontend/frontend.h"
#include "frontend/main_loop.h"
#include "frontend/settings.h"
#include "frontend/start_files.h"
#include "frontend/tests/test_files.h"

namespace fentest {

class LoopSession {
public:
    // SDL's video subsystem must be up (with the driver the test wants).
    explicit LoopSession(const std::vector<u8>& romImage = SyntheticRom().bytes) {
        SettingsBlock = Settings{};
        SettingsPath = folder / "FenRecomp.ini";
        WidescreenColumns = kWidescreenColumns;
        MakeEmulatorArgs(session.args);
        session.args.cpuOptions.present = false;
        session.nds = std::make_unique<Tessarin::NDS>(std::move(session.args), 0, nullptr);
        session.renderer = InstallSoftRenderer(*session.nds);
        SetRendererWidescreenColumns(session.renderer, WidescreenColumns);
        session.nds->SetNdsCart(ParseCartridge(romImage, {}));
        session.nds->Reset();
        session.nds->SetupDirectBoot("FenRecomp");
        session.nds->Start();
        session.title = "main loop test";
        OpenSessionDisplay(session);
        Fen::FilterWorkerStart(session.filterThread, session.filterJob);
        ApplyStartDisplayMode(session);
    }
    ~LoopSession() {
        {
            std::lock_guard lock(session.filterJob.mutex);
            session.filterJob.quit = true;
        }
        session.filterJob.wake.notify_all();
        session.filterThread.join();
        session.nds->Stop(Tessarin::Stop_External);
        CloseDisplay(session.display);
        SettingsBlock = Settings{};
    }

    ScratchFolder folder;
    FrontendSession session;
};

// Known screens: the top one red on its left half and blue on its right, the
// bottom one green above and yellow below; left strips magenta, right ones cyan.
struct TestScreens {
    static constexpr u32 kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kGreen = 0xFF00FF00, kYellow = 0xFFFFFF00;
    static constexpr u32 kMagenta = 0xFFFF00FF, kCyan = 0xFF00FFFF;
    std::vector<u32> top = std::vector<u32>(256 * 192), bottom = std::vector<u32>(256 * 192);
    std::vector<u32> left = std::vector<u32>(43 * 192, kMagenta), right = std::vector<u32>(43 * 192, kCyan);
    TestScreens() {
        for (int y = 0; y < 192; y++)
            for (int x = 0; x < 256; x++) {
                top[y * 256 + x] = x < 128 ? kRed : kBlue;
                bottom[y * 256 + x] = y < 96 ? kGreen : kYellow;
            }
    }
    std::function<bool(ScreenFrames&)> Source() {
        return [this](ScreenFrames& frames) {
            frames.top = top.data();
            frames.bottom = bottom.data();
            for (auto& strips : frames.strips) {
                strips[0] = left.data();
                strips[1] = right.data();
            }
            return true;
        };
    }
};

// Reads the whole window back and checks where the two widescreen screens of
// TestScreens landed in the stacked layout (logical 342x384, letterboxed).
inline void ExpectStackedTestScreens(Display& display) {
    SDL_Renderer* renderer = display.renderer;
    ASSERT_NE(renderer, nullptr);
    int logicalWidth, logicalHeight;
    SDL_RenderGetLogicalSize(renderer, &logicalWidth, &logicalHeight);
    ASSERT_EQ(logicalWidth, 342);
    ASSERT_EQ(logicalHeight, 384);
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    int width, height;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    std::vector<u32> pixels(static_cast<size_t>(width) * height);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4), 0)
        << SDL_GetError();
    SDL_RenderSetLogicalSize(renderer, logicalWidth, logicalHeight);

    const double scale = std::min(width / 342.0, height / 384.0);
    const double left = (width - 342 * scale) / 2, top = (height - 384 * scale) / 2;
    auto at = [&](int x, int y) {
        const int px = static_cast<int>(left + (x + 0.5) * scale), py = static_cast<int>(top + (y + 0.5) * scale);
        return pixels[static_cast<size_t>(py) * width + px] | 0xFF000000;
    };
    const struct {
        int x, y;
        u32 colour;
        const char* what;
    } probes[] = {
        {43 + 64, 48, TestScreens::kRed, "top screen, left half"},
        {43 + 192, 140, TestScreens::kBlue, "top screen, right half"},
        {43 + 128, 192 + 40, TestScreens::kGreen, "bottom screen, upper half"},
        {43 + 128, 192 + 150, TestScreens::kYellow, "bottom screen, lower half"},
        {20, 100, TestScreens::kMagenta, "top screen, left strip"},
        {320, 300, TestScreens::kCyan, "bottom screen, right strip"},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(at(probe.x, probe.y), probe.colour)
            << probe.what << " in a " << width << "x" << height << " window" << std::hex;
}

} // namespace fentest
