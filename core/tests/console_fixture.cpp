#include "core/tests/console_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace Tessarin::testing {

StderrCapture::StderrCapture() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    savedFd_ = dup(fileno(stderr));
    dup2(fileno(file_), fileno(stderr));
}

StderrCapture::~StderrCapture() {
    std::fflush(stderr);
    dup2(savedFd_, fileno(stderr));
    close(savedFd_);
    std::fclose(file_);
}

std::string StderrCapture::Text() {
    std::fflush(stderr);
    std::string text;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
    return text;
}

std::string Logged(const std::function<void()>& action) {
    setenv("REF_VERBOSE", "1", 1);
    std::string text;
    {
        StderrCapture capture;
        action();
        text = capture.Text();
    }
    unsetenv("REF_VERBOSE");
    return text;
}

} // namespace Tessarin::testing
