#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <signal.h>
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
