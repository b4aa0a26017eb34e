// The main loop: one emulated frame per pass until the window closes, the game's
// menu asks to exit, or a slot switch relaunched the program.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "core/nds.h"
#include "frontend/filters/filters.h"

// What FrontendMain builds at start-up and keeps until shutdown.
struct FrontendSession {
    int argc = 0;
    char** argv = nullptr;
    std::string baseFolder;
    std::string title;
    std::vector<Tessarin::u8> rom;
    std::vector<Tessarin::u8> saveImage;
    Tessarin::NdsArgs args;
    std::unique_ptr<Tessarin::NDS> nds;
    Tessarin::Renderer* renderer = nullptr;  // owned by the GPU
    SDL_Window* window = nullptr;
    SDL_Renderer* screen = nullptr;
    Fen::FilterJob filterJob;
    std::thread filterThread;
};

// Window and presentation (start-up steps 19 to 24); the full display comes later.
void OpenDisplay(FrontendSession& session);

void CloseDisplay(FrontendSession& session);

void RunMainLoop(FrontendSession& session);
