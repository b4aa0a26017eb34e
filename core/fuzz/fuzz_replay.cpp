// Runs a fuzz target's entry point on saved inputs without libFuzzer, for the
// test suite: every file of the folders named (names starting with a dot
// skipped), in name order, in one process as libFuzzer runs a corpus. An
// input that runs past the time bound fails the run; so does a crash, and,
// under the sanitizers, any report.
//
//   <target>_replay [--seconds N] folder-or-file...
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const fenfuzz::u8* data, size_t size);

namespace fs = std::filesystem;

namespace {

// What the alarm reports: set before each input, read in the signal handler.
char running[4096];
size_t runningLength = 0;

void RanTooLong(int) {
    static const char kMessage[] = "fuzz replay: still running at the time bound: ";
    ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ignored = write(STDERR_FILENO, running, runningLength);
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(1);
}

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr, "fuzz replay: %s\nusage: <target>_replay [--seconds N] folder-or-file...\n", why);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    unsigned seconds = 5;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            if (++i == argc) Usage("--seconds needs a number");
            char* end = nullptr;
            const unsigned long n = std::strtoul(argv[i], &end, 10);
            if (*end != '\0' || n == 0 || n > 3600) Usage("--seconds takes 1 to 3600");
            seconds = unsigned(n);
            continue;
        }
        const fs::path path = argv[i];
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
                if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
            if (ec) Usage(("cannot list " + path.string()).c_str());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (fs::is_regular_file(path, ec)) {
            inputs.push_back(path);
        } else {
            Usage(("no such folder or file: " + path.string()).c_str());
        }
    }

    std::signal(SIGALRM, RanTooLong);
    fenfuzz::Bytes bytes;
    for (const fs::path& input : inputs) {
        fenfuzz::ReadFileInto(input.string(), bytes);
        std::error_code ec;
        if (bytes.size() != fs::file_size(input, ec) || ec) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", input.c_str());
            return 1;
        }
        // A buffer of exactly the input's size, as libFuzzer passes it, so
        // that the address checker sees a read past its end.
        std::unique_ptr<fenfuzz::u8[]> data(new fenfuzz::u8[std::max<size_t>(bytes.size(), 1)]);
        std::memcpy(data.get(), bytes.data(), bytes.size());

        runningLength = std::min(input.string().size(), sizeof running);
        std::memcpy(running, input.c_str(), runningLength);
        const auto start = std::chrono::steady_clock::now();
        alarm(seconds);
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
        alarm(0);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %lld ms\n", input.c_str(), static_cast<long long>(ms));
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
