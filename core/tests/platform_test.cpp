#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/platform.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace platform_test {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/fenplatformXXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlatformFiles, OpenModes) {
    TempDir dir;
    std::string path = dir / "f.bin";
    { std::ofstream(path) << "hello"; }
    // Read-only modes keep the content; write-only truncates; read-write keeps it.
    struct Case {
        u32 mode;
        bool canWrite;
        bool keepsContent;
    };
    for (Case c : {Case{0, false, true}, Case{kFileRead, false, true}, Case{kFileRead | kFileWrite, true, true},
                   Case{kFileWrite, true, false}}) {
        { std::ofstream(path) << "hello"; }
        PlatformFile* f = PlatformOpenFile(path, c.mode);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(PlatformFileWrite("X", 1, 1, f) == 1, c.canWrite) << c.mode;
        PlatformCloseFile(f);
        std::string content = ReadAll(path);
        EXPECT_EQ(content.size() >= 5, c.keepsContent) << c.mode << " " << content;
    }
    EXPECT_EQ(PlatformOpenFile(dir / "missing", kFileRead), nullptr);
    EXPECT_FALSE(PlatformFileExists(dir / "missing"));
    EXPECT_TRUE(PlatformFileExistsAlt(path));
}

TEST(PlatformFiles, LengthSeekAndLines) {
    TempDir dir;
    std::string path = dir / "lines.txt";
    { std::ofstream(path) << "one\ntwo\n"; }
    PlatformFile* f = PlatformOpenFile(path, kFileRead);
    char line[16];
    ASSERT_TRUE(PlatformFileReadLine(line, sizeof line, f));
    EXPECT_STREQ(line, "one\n");
    EXPECT_EQ(PlatformFileLength(f), 8u);
    EXPECT_EQ(PlatformFileTell(f), 4u) << "length keeps the position";
    ASSERT_TRUE(PlatformFileSeek(f, -4, 2));
    ASSERT_TRUE(PlatformFileReadLine(line, sizeof line, f));
    EXPECT_STREQ(line, "two\n");
    EXPECT_FALSE(PlatformFileReadLine(line, sizeof line, f));
    EXPECT_TRUE(PlatformFileEof(f));
    PlatformFileRewind(f);
    EXPECT_FALSE(PlatformFileEof(f));
    EXPECT_TRUE(PlatformCloseFile(f));
}

TEST(PlatformLog, VerboseLevelsNeedTheEnvironmentVariable) {
    unsetenv("REF_VERBOSE");
    {
        testing::StderrCapture capture;
        PlatformLog(LogDebug, "debug %d\n", 1);
        PlatformLog(LogInfo, "info\n");
        PlatformLog(LogWarn, "warn\n");
        PlatformLog(LogError, "error\n");
        EXPECT_EQ(capture.Text(), "warn\nerror\n");
    }
    setenv("REF_VERBOSE", "", 1);
    {
        testing::StderrCapture capture;
        PlatformLog(LogInfo, "info\n");
        EXPECT_EQ(capture.Text(), "info\n");
    }
    unsetenv("REF_VERBOSE");
}

TEST(PlatformSync, SemaphorePostLetsThatManyWaitsThrough) {
    PlatformSemaphore* sema = PlatformSemaphoreCreate();
    PlatformSemaphorePost(sema, 3);
    for (int i = 0; i < 3; i++) PlatformSemaphoreWait(sema);
    EXPECT_FALSE(PlatformSemaphoreWaitTimeout(sema, 10));
    PlatformSemaphorePost(sema, 1);
    PlatformSemaphoreReset(sema);
    EXPECT_FALSE(PlatformSemaphoreWaitTimeout(sema, 1));

    std::atomic<bool> woke = false;
    PlatformThread* t = PlatformThreadCreate([&] {
        PlatformSemaphoreWait(sema);
        woke = true;
    });
    PlatformSemaphorePost(sema, 1);
    PlatformThreadWait(t);
    PlatformThreadFree(t);
    EXPECT_TRUE(woke);
    PlatformSemaphoreFree(sema);
}

TEST(PlatformSync, ThreadFreeDetachesAThreadNeverWaitedFor) {
    PlatformSemaphore* release = PlatformSemaphoreCreate();
    PlatformThread* t = PlatformThreadCreate([release] { PlatformSemaphoreWait(release); });
    auto start = std::chrono::steady_clock::now();
    PlatformThreadFree(t);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    PlatformSemaphorePost(release, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PlatformSemaphoreFree(release);
}

TEST(PlatformSync, MutexTryLock) {
    PlatformMutex* m = PlatformMutexCreate();
    PlatformMutexLock(m);
    bool got = true;
    std::thread([&] { got = PlatformMutexTryLock(m); }).join();
    EXPECT_FALSE(got);
    PlatformMutexUnlock(m);
    EXPECT_TRUE(PlatformMutexTryLock(m));
    PlatformMutexUnlock(m);
    PlatformMutexFree(m);
}

TEST(PlatformSave, WritesTheWholeImageAndCounts) {
    TempDir dir;
    SavePath = dir / "game.sav";
    SaveWriteCount = 0;
    std::vector<u8> image(512, 0x42);
    PlatformWriteSave(image.data(), image.size(), 100, 1);
    EXPECT_EQ(ReadAll(SavePath), std::string(512, 0x42));
    EXPECT_FALSE(fs::exists(SavePath + ".tmp"));
    EXPECT_EQ(SaveWriteCount, 1u);

    SavePath.clear();
    PlatformWriteSave(image.data(), image.size(), 0, 0);
    EXPECT_EQ(SaveWriteCount, 1u) << "no save path, nothing written";
}

TEST(PlatformSave, UnwritableFolderChangesNothing) {
    TempDir dir;
    std::string blocker = dir / "file";
    { std::ofstream(blocker) << "x"; }
    SavePath = blocker + "/game.sav"; // parent is a file: the temporary cannot be created
    SaveWriteCount = 0;
    u8 byte = 1;
    PlatformWriteSave(&byte, 1, 0, 1);
    EXPECT_EQ(SaveWriteCount, 0u);
    SavePath.clear();
}

// Kill a writer at arbitrary moments: the save on disk is always one whole
// image, the old one or the new one.
TEST(PlatformSave, KilledWriterNeverLeavesAHalfWrittenSave) {
    TempDir dir;
    std::string path = dir / "game.sav";
    const size_t size = 4 << 20;
    { std::ofstream(path, std::ios::binary) << std::string(size, 'A'); }
    for (int round = 0; round < 6; round++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SavePath = path;
            std::vector<u8> image(size, static_cast<u8>('B' + round % 2));
            for (;;) PlatformWriteSave(image.data(), image.size(), 0, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 7));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::string content = ReadAll(path);
        ASSERT_EQ(content.size(), size) << "round " << round;
        EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << "round " << round;
    }
}

// A save is replaced as every file the program writes is: through a link to
// the file it names, keeping its mode, and never when read-only, even to root.
TEST(PlatformSave, ReplacesTheFileALinkNamesKeepsItsModeAndLeavesReadOnlyFilesAlone) {
    struct Case {
        const char* name;
        std::function<void(TempDir&)> make; // puts the old save at dir / "game.sav"
        bool written;
        const char* why;    // the start of SaveWriteError when not written
        std::string holder; // the file that holds the save afterwards
        mode_t mode;        // its mode afterwards; 0: not checked
    } cases[] = {
        {"link to a save elsewhere",
         [](TempDir& d) {
             fs::create_directory(d / "drive");
             { std::ofstream(d / "drive/real.sav") << "old"; }
             fs::create_symlink(d / "drive/real.sav", d / "game.sav");
         },
         true, "", "drive/real.sav", 0},
        {"link that leads nowhere", [](TempDir& d) { fs::create_symlink(d / "unmounted/real.sav", d / "game.sav"); },
         false, "a link to a file that can't be reached", "", 0},
        {"read-only save",
         [](TempDir& d) {
             { std::ofstream(d / "game.sav") << "old"; }
             chmod((d / "game.sav").c_str(), 0444);
         },
         false, "read-only", "game.sav", 0444},
        {"private save",
         [](TempDir& d) {
             { std::ofstream(d / "game.sav") << "old"; }
             chmod((d / "game.sav").c_str(), 0600);
         },
         true, "", "game.sav", 0600},
    };
    const std::vector<u8> image(300, 0x5A);
    for (const Case& c : cases) {
        TempDir dir;
        c.make(dir);
        SavePath = dir / "game.sav";
        SaveWriteCount = SaveWriteFailures = 0;
        SaveWriteError.clear();
        PlatformWriteSave(image.data(), image.size(), 0, 1);
        SavePath.clear();
        EXPECT_EQ(SaveWriteCount, c.written ? 1u : 0u) << c.name;
        EXPECT_EQ(SaveWriteFailures, c.written ? 0u : 1u) << c.name;
        EXPECT_EQ(SaveWriteError.rfind(c.why, 0), 0u) << c.name << ": " << SaveWriteError;
        if (c.holder != "game.sav") {
            EXPECT_TRUE(fs::is_symlink(dir / "game.sav")) << c.name << ": the link stays a link";
        }
        if (!c.holder.empty()) {
            EXPECT_EQ(ReadAll(dir / c.holder), c.written ? std::string(300, 0x5A) : "old") << c.name;
        }
        struct stat info;
        if (c.mode && stat((dir / c.holder).c_str(), &info) == 0) {
            EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
        }
        for (const auto& entry : fs::recursive_directory_iterator(dir / ""))
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << c.name << ": " << entry.path();
    }
}

// Two processes saving to one file at once (two copies of the program in
// one folder) each put a whole image in place: a reader never sees it torn.
TEST(PlatformSave, TwoWritersAtOnceNeverLeaveATornSave) {
    TempDir dir;
    const std::string path = dir / "game.sav";
    constexpr size_t kSize = 64 << 10;
    { std::ofstream(path, std::ios::binary) << std::string(kSize, 'A'); }
    pid_t writers[2];
    for (int w = 0; w < 2; w++) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            SavePath = path;
            std::vector<u8> image(kSize, static_cast<u8>('A' + w));
            for (int i = 0; i < 400; i++) PlatformWriteSave(image.data(), image.size(), 0, 0);
            _exit(0);
        }
    }
    int torn = 0, reads = 0;
    for (bool running = true; running; reads++) {
        running = false;
        for (pid_t& w : writers)
            if (w > 0 && waitpid(w, nullptr, WNOHANG) == w) w = 0;
        for (pid_t w : writers) running = running || w > 0;
        const std::string content = ReadAll(path);
        if (content.size() != kSize || content.find_first_not_of(content[0]) != std::string::npos) torn++;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

TEST(PlatformHostDevices, AllAbsent) {
    u8 buf[64];
    u64 ts = 0;
    s16 samples[8];
    EXPECT_EQ(PlatformMpRecvPacket(buf, &ts), 0);
    EXPECT_EQ(PlatformMpSendPacket(buf, 8, 0, nullptr), 0);
    EXPECT_EQ(PlatformMpRecvReplies(buf, 0, 0xFFFF), 0);
    EXPECT_EQ(PlatformNetRecvPacket(buf, nullptr), 0);
    EXPECT_EQ(PlatformMicReadInput(samples, 8, nullptr), 0);
    EXPECT_EQ(PlatformAacInit(), nullptr);
    EXPECT_FALSE(PlatformAddonKeyDown(0, nullptr));
    EXPECT_EQ(PlatformMotionQuery(0, nullptr), 0.0f);
}

} // namespace
} // namespace platform_test
} // namespace Tessarin
