// A console built the way the front end builds it: built-in BIOS images,
// generated firmware, no renderer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/nds.h"

namespace Tessarin::testing {

inline std::unique_ptr<NDS> MakeConsole() {
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    nds->Reset();
    return nds;
}

// Captures what the core writes to the standard error stream.
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string Text();

private:
    int savedFd_ = -1;
    std::FILE* file_ = nullptr;
};

// Runs `action` with debug logging on and returns what it logged.
std::string Logged(const std::function<void()>& action);

} // namespace Tessarin::testing
