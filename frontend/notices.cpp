#include "frontend/notices.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

int startingErrorOutput = -1;

void WriteAll(int fd, const char* text, size_t length) {
    for (size_t done = 0; done < length;) {
        const ssize_t n = write(fd, text + done, length - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

void SetStartingErrorOutput(int fd) { startingErrorOutput = fd; }

int StartingErrorOutput() { return startingErrorOutput; }

void WriteToStartingErrorOutput(const char* text) {
    if (startingErrorOutput < 0) return;
    WriteAll(startingErrorOutput, text, std::strlen(text));
    WriteAll(startingErrorOutput, "\n", 1);
}

void Notice(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    WriteToStartingErrorOutput(text.c_str());
}
