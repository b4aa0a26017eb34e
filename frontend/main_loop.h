// The main loop: one emulated frame per pass until the window closes, the game's
// menu asks to exit, or a slot switch relaunched the program.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/gpu/soft_renderer.h"
#include "core/nds.h"
#include "frontend/audio.h"
#include "frontend/filters/filters.h"
#include "frontend/window.h"

using Tessarin::u64;

// What FrontendMain builds at start-up and keeps until shutdown.
struct FrontendSession {
    int argc = 0;
    char** argv = nullptr;
    std::string baseFolder;
    std::string title;
    bool saveProblemTold = false; // the start said the saves can't be written
    std::vector<Tessarin::u8> rom;
    std::vector<Tessarin::u8> saveImage;
    Tessarin::NdsArgs args;
    std::unique_ptr<Tessarin::NDS> nds;
    Tessarin::SoftRenderer* renderer = nullptr; // owned by the GPU
    Display display;
    AudioOutput audio;
    Fen::FilterJob filterJob;
    std::thread filterThread;
};

constexpr double kFrameMilliseconds = 16.71511263478649;

// Frame deadlines in performance-counter ticks. The sleep is in whole
// milliseconds; the deadline keeps the remainder, so the rate stays exact.
struct FramePacer {
    FramePacer(u64 frequency, u64 start);
    // Moves to the next frame's deadline and returns the milliseconds to sleep
    // at counter value `now`. Fast-forward, and a pass a quarter second late,
    // start pacing afresh from `now` instead of catching up.
    u32 Pace(u64 now, bool fastForward);

    u64 frequency;
    u64 ticksPerFrame;
    u64 resyncLimit;
    u64 deadline;
};

// One frame of both screens: 256x192 frame buffers and, per screen, the left
// and right widescreen strips (null when there are none).
struct ScreenFrames {
    const Tessarin::u32* top = nullptr;
    const Tessarin::u32* bottom = nullptr;
    const Tessarin::u32* strips[2][2] = {};
};

// Test seams; the program runs with none of them set.
struct MainLoopHooks {
    u64 passLimit = 0; // leave after this many passes; 0 runs until asked to end
    // Stands in for the renderer's frame buffers and side strips.
    std::function<bool(ScreenFrames& frames)> frameSource;
    // Sees the finished picture of each pass just before it is presented.
    std::function<void(Display&)> beforePresent;
    // Replaces starting the program again on a slot switch.
    std::function<void()> relaunch;
};

// Start-up's display steps: window, renderer and textures, then (after the
// filter worker started) the logical size and the display mode.
void OpenSessionDisplay(FrontendSession& session);
void ApplyStartDisplayMode(FrontendSession& session);

// Main-loop step 12: uploads a finished filtered image and posts the next job.
void FilterHandOff(Display& display, Fen::FilterJob& job, const ViewState& view);

void RunMainLoop(FrontendSession& session, const MainLoopHooks& hooks = {});
