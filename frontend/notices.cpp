#include "frontend/notices.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "core/platform.h"
#include "frontend/host.h"

namespace {

int startingErrorOutput = -1;

} // namespace

void SetStartingErrorOutput(int fd) { startingErrorOutput = fd; }

int StartingErrorOutput() { return startingErrorOutput; }

void WriteToStartingErrorOutput(const char* text) {
    if (startingErrorOutput < 0) return;
    Tessarin::PlatformWriteAll(startingErrorOutput, text, std::strlen(text));
    Tessarin::PlatformWriteAll(startingErrorOutput, "\n", 1);
}

void Notice(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    WriteToStartingErrorOutput(text.c_str());
}

void WarningNotice(const std::string& text) {
    Notice(text);
    if (!ShowWarningBox("Fen Recomp", text.c_str())) NoteDialogNotShown();
}

void WarningNoticeInPlay(const std::string& text) {
    Notice(text);
    ShowWarningBoxAside("Fen Recomp", text);
}

void NoteDialogNotShown() {
    std::fprintf(stderr, "[frontend] the message above could not be shown in a dialog: %s\n", SDL_GetError());
}
