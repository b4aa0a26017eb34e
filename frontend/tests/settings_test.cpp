#include "frontend/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "frontend/tests/test_files.h"

namespace settings_test {
namespace {

using fentest::ReadText;
using fentest::ScratchFolder;
using fentest::WriteText;

const char* const kCanonicalDefaults =
    "; Fen Recomp settings (also changeable in-game: main menu > Recomp Options)\n"
    "widescreen = 1\n"
    "filter = 0   ; 0 off, 1 Edge4x, 2 scanlines, 3 smooth, 4 glow, 5 DS screen\n"
    "display = 0   ; 0 windowed, 1 borderless fullscreen, 2 fullscreen\n"
    "resolution = 0   ; 0 1280x720, 1 1600x900, 2 1920x1080, 3 2560x1440, 4 3840x2160\n"
    "save_slot = 1\n"
    "autosave = 1\n"
    "; Enhancements\n"
    "any_starter = 1\n"
    "team_control = 1\n"
    "gentle_hunger = 1\n"
    "keep_items = 1\n"
    "iq_per_level = 1\n"
    "team_exp = 1\n";

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsBlock = Settings{};
        SettingsPath = folder / "FenRecomp.ini";
    }
    void TearDown() override { SettingsBlock = Settings{}; }
    ScratchFolder folder;
};

TEST_F(SettingsFile, MissingFileIsWrittenWithTheDefaults) {
    ReadSettings();
    EXPECT_EQ(ReadText(SettingsPath), kCanonicalDefaults);
}

TEST_F(SettingsFile, RoundTripKeepsEveryStoredFieldAndNoRequest) {
    SettingsBlock = {0, 4, 2, 3, 3, 0, 1, 0, 1, 0, 1, /*dirty*/ 1, /*exit*/ 1, /*switch*/ 2, /*autosave*/ 0, 7};
    WriteSettings();
    const Settings written = SettingsBlock;
    SettingsBlock = Settings{};
    ReadSettings();
    const Settings& read = SettingsBlock;
    EXPECT_EQ(read.widescreen, written.widescreen);
    EXPECT_EQ(read.filter, written.filter);
    EXPECT_EQ(read.display, written.display);
    EXPECT_EQ(read.resolution, written.resolution);
    EXPECT_EQ(read.save_slot, written.save_slot);
    EXPECT_EQ(read.autosave, written.autosave);
    EXPECT_EQ((std::vector<u32>{read.any_starter, read.team_control, read.gentle_hunger, read.keep_items,
                                read.iq_per_level, read.team_exp}),
              (std::vector<u32>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(read.dirty, 0u);
    EXPECT_EQ(read.exit_request, 0u);
    EXPECT_EQ(read.slot_switch, 0u);
    EXPECT_EQ(read.menu_result, -2);
}

TEST_F(SettingsFile, OneLineFileLeavesTheRestAtDefaultsAndIsRewrittenWhole) {
    WriteText(SettingsPath, "display = 2\n");
    ReadSettings();
    std::string expected = kCanonicalDefaults;
    expected.replace(expected.find("display = 0"), 11, "display = 2");
    EXPECT_EQ(ReadText(SettingsPath), expected);
}

TEST_F(SettingsFile, GarbledFileKeepsTheDefaults) {
    std::string garbage = "\x01\x02=\xff\n==\n = 5\nwidescreen\nfilter = \n\x7f\x80\x90 = x\n";
    garbage += std::string("\0filter = 3\n", 12);
    WriteText(SettingsPath, garbage);
    ReadSettings();
    EXPECT_EQ(ReadText(SettingsPath), kCanonicalDefaults);
}

// Keys this version does not know (a newer version's, the user's own) are
// written back after the known ones; a file with lines that can't be read is
// kept whole as FenRecomp.ini.bak before it is written anew, or left alone
// when that copy can't be made.
TEST_F(SettingsFile, UnknownKeysAreKeptAndUnreadableFilesAreKeptAside) {
    const auto with = [](const std::string& from, const std::string& to) {
        std::string text = kCanonicalDefaults;
        return text.replace(text.find(from), from.size(), to);
    };
    const std::string garbage = std::string("\x01\x02=\xff\n==\n = 5\nwidescreen\nfilter = \n\x7f\x80\x90 = x\n") +
                                std::string("\0filter = 3\n", 12);
    struct Case {
        const char* name;
        std::string file;
        bool backupBlocked;  // a folder in the way of the copy
        std::string written; // the file afterwards
        std::string told;    // the notice; empty: none
    } cases[] = {
        {"unknown keys and comments", "filter = 2\nlanguage = en\n; mine\nnote = call Orla = soon\n\n", false,
         with("filter = 0", "filter = 2") + "language = en\nnote = call Orla = soon\n", ""},
        {"line ends of another system", "extra = x\r\ndisplay = 1\r\n", false,
         with("display = 0", "display = 1") + "extra = x\n", ""},
        {"one unreadable line", "display = 2\nwidescreen\nfuture_key = 7\n", false,
         with("display = 0", "display = 2") + "future_key = 7\n",
         "has 1 line it can't read (the first at line 2): the file was kept as " + SettingsPath +
             ".bak and is written anew, with the settings it could read.\n"},
        {"garbage", garbage, false, kCanonicalDefaults,
         "has 7 lines it can't read (the first at line 1): the file was kept as " + SettingsPath + ".bak"},
        {"garbage that can't be kept aside", garbage, true, garbage,
         "has 7 lines it can't read (the first at line 1), and couldn't be kept as " + SettingsPath +
             ".bak (not a regular file): it is left as it is"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(SettingsPath + ".bak");
        if (c.backupBlocked) std::filesystem::create_directory(SettingsPath + ".bak");
        WriteText(SettingsPath, c.file);
        SettingsBlock = Settings{};
        std::string told;
        {
            fentest::CapturedErrorStream notices;
            ReadSettings();
            WriteSettings();
            told = notices.Text();
        }
        EXPECT_EQ(ReadText(SettingsPath), c.written) << c.name;
        if (c.told.empty()) {
            EXPECT_EQ(told, "") << c.name;
            EXPECT_FALSE(std::filesystem::exists(SettingsPath + ".bak")) << c.name;
        } else {
            EXPECT_EQ(told.rfind("The settings file " + SettingsPath + " " + c.told, 0), 0u)
                << c.name << ": " << told;
            EXPECT_EQ(told.find('\n'), told.size() - 1) << c.name << ": told once";
            if (!c.backupBlocked) {
                EXPECT_EQ(ReadText(SettingsPath + ".bak"), c.file) << c.name;
            }
        }
        // Read again, the file written back is the same: kept lines once, no copy.
        if (c.backupBlocked) continue;
        std::filesystem::remove(SettingsPath + ".bak");
        ReadSettings();
        EXPECT_EQ(ReadText(SettingsPath), c.written) << c.name;
        EXPECT_FALSE(std::filesystem::exists(SettingsPath + ".bak")) << c.name;
    }
}

TEST_F(SettingsFile, ByteOrderMarkAndTabsBeforeTheEqualsSignAreRead) {
    WriteText(SettingsPath, "\xEF\xBB\xBF"
                            "filter = 3\ndisplay\t= 2\nresolution\t=\t4\n");
    ReadSettings();
    EXPECT_EQ(SettingsBlock.filter, 3u);
    EXPECT_EQ(SettingsBlock.display, 2u);
    EXPECT_EQ(SettingsBlock.resolution, 4u);
}

// The write is stopped for good at every system call it makes, before and
// after each: whatever the step, the file holds the old settings or the new.
TEST_F(SettingsFile, KillAtAnyStepOfAWriteLeavesTheOldFileOrTheNew) {
    const std::string old = "display = 2\n; the user's own file\n";
    std::string fresh = kCanonicalDefaults;
    fresh.replace(fresh.find("filter = 0"), 10, "filter = 4");
    SettingsBlock.filter = 4;
    int stops = 0;
    for (bool finished = false; !finished; stops++) {
        WriteText(SettingsPath, old);
        const pid_t child = fork();
        if (child == 0) {
            if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
            raise(SIGSTOP);
            WriteSettings();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSTOPPED(status)) << "a child that can't be traced";
        for (int stop = 0; stop < stops && !finished; stop++) {
            ASSERT_EQ(ptrace(PTRACE_SYSCALL, child, nullptr, nullptr), 0);
            waitpid(child, &status, 0);
            finished = WIFEXITED(status);
        }
        if (!finished) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        const std::string file = ReadText(SettingsPath);
        EXPECT_TRUE(file == old || file == fresh)
            << "stopped at system call stop " << stops << ": " << file.size() << " bytes";
        if (finished) {
            EXPECT_EQ(file, fresh);
        }
    }
    EXPECT_GT(stops, 6) << "the write made system calls";
}

TEST_F(SettingsFile, FileThatIsNoSmallRegularFileIsLeftAsItIsAndTheDefaultsUsed) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    } cases[] = {
        {"named pipe", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, " is no regular file (a named pipe)"},
        {"link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
         " is no regular file (a device)"},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         " is no regular file (a folder)"},
        {"large file",
         [](const std::string& p) {
             std::string text = "filter = 3\n";
             while (text.size() <= kLargestSettingsFile) text += "; padding padding padding padding\n";
             WriteText(p, text);
         },
         " bytes, more than a settings file holds"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(SettingsPath);
        c.make(SettingsPath);
        const auto before = std::filesystem::symlink_status(SettingsPath).type();
        const std::string beforeText = std::filesystem::is_regular_file(SettingsPath) ? ReadText(SettingsPath) : "";
        const std::string notices = folder / "notices.txt";
        const fentest::ChildExit child = fentest::RunInChild([&] {
            std::freopen(notices.c_str(), "w", stderr);
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            alarm(10); // a read that waits ends the child
            ReadSettings();
            WriteSettings();
            _exit(SettingsBlock.filter == 0 ? 0 : 1);
        });
        EXPECT_TRUE(child.exited) << c.name << ": ended by signal " << child.signal;
        EXPECT_EQ(child.code, 0) << c.name << ": the defaults are used";
        EXPECT_EQ(std::filesystem::symlink_status(SettingsPath).type(), before) << c.name;
        if (!beforeText.empty()) {
            EXPECT_EQ(ReadText(SettingsPath), beforeText) << c.name;
        }
        const std::string told = ReadText(notices);
        EXPECT_EQ(told.rfind("The settings file " + SettingsPath, 0), 0u) << told;
        EXPECT_NE(told.find(c.reason), std::string::npos) << told;
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << "told once: " << told;
    }
}

TEST_F(SettingsFile, FailedWriteIsToldOnce) {
    // Read-only by its mode, for root too (who may write any file) and for
    // another user in a folder that lets anyone replace it.
    ASSERT_EQ(chmod(folder.Base().c_str(), 0777), 0);
    const std::string readOnly = folder / "read-only.ini";
    WriteText(readOnly, "filter = 2\n");
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    const std::string anothers = folder / "another-users.ini";
    WriteText(anothers, "filter = 3\n");
    ASSERT_EQ(chmod(anothers.c_str(), 0644), 0);
    struct Case {
        std::string path;
        bool asUser;
        std::string reason;
    } cases[] = {
        {folder / "missing-folder/FenRecomp.ini", false, "(No such file or directory)"},
        {readOnly, false, "(read-only)"},
        {readOnly, true, "(read-only)"},
        {anothers, true, "(owned by another user)"},
    };
    for (const Case& c : cases) {
        // One file each: another user can't write over root's.
        const std::string notices = folder / ("notices" + std::to_string(&c - cases) + ".txt");
        const fentest::ChildExit child = fentest::RunInChild([&] {
            if (c.asUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(122);
            std::freopen(notices.c_str(), "w", stderr);
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            SettingsPath = c.path;
            ReadSettings();
            SettingsBlock.display = 1;
            WriteSettings();
            WriteSettings();
        });
        if (child.code == 122) continue; // no other user to be here
        const std::string told = ReadText(notices);
        EXPECT_EQ(told, "Couldn't save the settings to " + c.path + " " + c.reason +
                            ": changes made now last until the program ends.\n");
    }
    EXPECT_EQ(ReadText(readOnly), "filter = 2\n");
    EXPECT_EQ(ReadText(anothers), "filter = 3\n");
}

TEST_F(SettingsFile, UnwritableFileIsSkippedAndTheSettingsStay) {
    // In a child: the notice is told once in a process.
    const fentest::ChildExit child = fentest::RunInChild([&] {
        SettingsPath = folder / "missing-folder/FenRecomp.ini";
        SettingsBlock.filter = 3;
        fentest::CapturedErrorStream notices;
        ReadSettings();
        _exit(SettingsBlock.filter == 3 ? 0 : 1);
    });
    EXPECT_EQ(child.code, 0);
}

TEST_F(SettingsFile, OverLongLineIsOneLineWhoseTailIsDropped) {
    struct Case {
        std::string text;
        u32 display;
    } cases[] = {
        // A commented-out setting pushed past the read buffer stays commented out.
        {";" + std::string(254, ' ') + "display = 2\n", 0},
        {";" + std::string(1000, ' ') + "display = 2\n", 0},
        // The start of a long line is read as usual; the line after it too.
        {"display = 1" + std::string(400, ' ') + "display = 2\n", 1},
        {"; " + std::string(300, 'y') + "\ndisplay = 2\n", 2},
        {std::string(255, ';') + "\ndisplay = 2", 2},
    };
    for (const Case& c : cases) {
        SettingsBlock = Settings{};
        WriteText(SettingsPath, c.text);
        ReadSettings();
        EXPECT_EQ(SettingsBlock.display, c.display) << c.text.size() << " characters: " << c.text.substr(0, 20);
    }
}

struct LineCase {
    const char* line;
    u32 Settings::*field;
    u32 expected;
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << '"';
    for (const char* p = c.line; *p; p++) {
        if (*p == '\n')
            *out << "\\n";
        else if (*p == '\r')
            *out << "\\r";
        else if (*p == '\t')
            *out << "\\t";
        else
            *out << *p;
    }
    *out << "\" -> " << c.expected;
}

class SettingsLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SettingsLine, SetsTheFieldAsTheRulesSay) {
    Settings settings;
    settings.filter = 1; // a non-default start shows lines that are ignored
    settings.display = 1;
    settings.save_slot = 2;
    settings.widescreen = 0;
    ApplySettingsLine(settings, GetParam().line);
    EXPECT_EQ(settings.*GetParam().field, GetParam().expected) << '"' << GetParam().line << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsLine,
    ::testing::Values(
        LineCase{"filter = 3\n", &Settings::filter, 3}, LineCase{"filter = 5\n", &Settings::filter, 5},
        LineCase{"filter = 7\n", &Settings::filter, 0}, LineCase{"filter = -1\n", &Settings::filter, 0},
        LineCase{"filter = 99999999999999\n", &Settings::filter, 0}, LineCase{"display = 3\n", &Settings::display, 0},
        LineCase{"display = 2\n", &Settings::display, 2}, LineCase{"resolution = 4\n", &Settings::resolution, 4},
        LineCase{"resolution = 5\n", &Settings::resolution, 0}, LineCase{"save_slot = 0\n", &Settings::save_slot, 1},
        LineCase{"save_slot = 4\n", &Settings::save_slot, 1}, LineCase{"save_slot = 3\n", &Settings::save_slot, 3},
        LineCase{"widescreen = 5\n", &Settings::widescreen, 1},
        LineCase{"widescreen = -3\n", &Settings::widescreen, 1}, LineCase{"autosave = 0\n", &Settings::autosave, 0},
        LineCase{"team_exp = 0\n", &Settings::team_exp, 0}, LineCase{"any_starter = 0", &Settings::any_starter, 0},
        // Spacing: none, extra, trailing comment.
        LineCase{"filter=2\n", &Settings::filter, 2}, LineCase{"   filter   =   +2   ; two\n", &Settings::filter, 2},
        LineCase{"\tfilter = 2\r\n", &Settings::filter, 2}, LineCase{"filter\t= 2\n", &Settings::filter, 2},
        LineCase{"filter\t=\t2\n", &Settings::filter, 2},
        // Ignored: another letter case, no number, unknown key, comment.
        LineCase{"Filter = 2\n", &Settings::filter, 1}, LineCase{"filter = x\n", &Settings::filter, 1},
        LineCase{"filter =\n", &Settings::filter, 1}, LineCase{"filters = 2\n", &Settings::filter, 1},
        LineCase{"; filter = 2\n", &Settings::filter, 1}, LineCase{"menu_result = 5\n", &Settings::filter, 1},
        LineCase{"dirty = 1\n", &Settings::dirty, 0}, LineCase{"slot_switch = 3\n", &Settings::slot_switch, 0}),
    [](const auto& info) { return "Line" + std::to_string(info.index); });

TEST(SettingsLine, LaterLineOverridesEarlier) {
    Settings settings;
    ApplySettingsLine(settings, "filter = 2");
    ApplySettingsLine(settings, "filter = 3");
    EXPECT_EQ(settings.filter, 3u);
}

TEST(SettingsLine, KeyLongerThan63CharactersNeverMatches) {
    Settings settings;
    ApplySettingsLine(settings, (std::string(60, 'a') + "filter = 2").c_str());
    ApplySettingsLine(settings, (std::string(63, 'a') + " = 2").c_str());
    ApplySettingsLine(settings, (std::string(64, 'a') + " = 2").c_str());
    EXPECT_EQ(settings.filter, 0u);
}

} // namespace
} // namespace settings_test
