// FenRecomp.ini: reading with the forgiving line rules, writing in canonical form.
#include "frontend/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/platform.h"
#include "frontend/host.h"
#include "frontend/notices.h"

std::string SettingsPath;

namespace {

constexpr int kLineBuffer = 256;
constexpr int kMaxKey = 63;

// Cleared when the file was refused: it is then left as the user has it.
bool settingsWritable = true;
bool writeFailureTold = false;
std::string lastWriteError;

// Lines of keys this version does not know (a newer version's, the user's
// own), written back after the known ones.
std::vector<std::string> keptLines;
// The file as read when it held lines that could not be read: kept aside as
// SettingsPath + ".bak" before the first write replaces it.
std::vector<char> unreadableOriginal;
size_t unreadableLines = 0;
std::string firstUnreadableLine;

struct KeyValue {
    char key[kMaxKey + 1];
    int value;
};

bool IsScanSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Optional white space, a key of up to 63 characters free of '=' and white
// space, optional white space, '=', optional white space, then a decimal
// number with optional sign. Numbers beyond int saturate, as the C library's
// conversion does.
bool ParseKeyValue(const char* p, KeyValue& out) {
    while (IsScanSpace(*p)) p++;
    int keyLength = 0;
    while (*p && *p != '=' && !IsScanSpace(*p) && keyLength < kMaxKey) out.key[keyLength++] = *p++;
    if (keyLength == 0) return false;
    out.key[keyLength] = '\0';
    while (IsScanSpace(*p)) p++;
    if (*p != '=') return false;
    p++;
    while (IsScanSpace(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long long magnitude = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (*p - '0');
        p++;
    }
    long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    out.value = static_cast<int>(value);
    return true;
}

u32 Flag(int value) { return value != 0 ? 1 : 0; }
u32 Capped(int value, u32 highest) { return static_cast<u32>(value) > highest ? 0 : static_cast<u32>(value); }

struct FlagKey {
    const char* name;
    u32 Settings::*field;
};
constexpr FlagKey kFlagKeys[] = {
    {"widescreen", &Settings::widescreen},       {"autosave", &Settings::autosave},
    {"any_starter", &Settings::any_starter},     {"team_control", &Settings::team_control},
    {"gentle_hunger", &Settings::gentle_hunger}, {"keep_items", &Settings::keep_items},
    {"iq_per_level", &Settings::iq_per_level},   {"team_exp", &Settings::team_exp},
};

const char* FileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a plain file";
}

// The file's bytes; empty when it is missing. `refusal` says why a file that
// is there was not read.
std::vector<char> ReadSettingsFile(const std::string& path, std::string& refusal) {
    std::vector<char> bytes;
    // Without waiting: opening a named pipe would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) refusal = std::string("can't be read (") + std::strerror(errno) + ")";
        return bytes;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        refusal = std::string("can't be read (") + std::strerror(errno) + ")";
    } else if (!S_ISREG(info.st_mode)) {
        refusal = std::string("is no regular file (") + FileKind(info.st_mode) + ")";
    } else if (static_cast<size_t>(info.st_size) > kLargestSettingsFile) {
        refusal = "is " + std::to_string(info.st_size) + " bytes, more than a settings file holds";
    } else {
        bytes.resize(kLargestSettingsFile + 1);
        size_t length = 0;
        while (length < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + length, bytes.size() - length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) refusal = std::string("can't be read (") + std::strerror(errno) + ")";
            if (n <= 0) break;
            length += static_cast<size_t>(n);
        }
        if (length > kLargestSettingsFile && refusal.empty()) refusal = "grew past the size of a settings file";
        bytes.resize(refusal.empty() ? length : 0);
    }
    close(fd);
    return bytes;
}

} // namespace

void ApplySettingsLine(Settings& settings, const char* line) {
    KeyValue kv;
    if (!ParseKeyValue(line, kv)) return;
    for (const FlagKey& flag : kFlagKeys) {
        if (std::strcmp(kv.key, flag.name) == 0) {
            settings.*flag.field = Flag(kv.value);
            return;
        }
    }
    if (std::strcmp(kv.key, "filter") == 0)
        settings.filter = Capped(kv.value, 5);
    else if (std::strcmp(kv.key, "display") == 0)
        settings.display = Capped(kv.value, 2);
    else if (std::strcmp(kv.key, "resolution") == 0)
        settings.resolution = Capped(kv.value, 4);
    else if (std::strcmp(kv.key, "save_slot") == 0)
        settings.save_slot = kv.value >= 1 && kv.value <= 3 ? static_cast<u32>(kv.value) : 1;
}

namespace {

enum class LineKind { Ignored, Known, Unknown, Unreadable };

bool IsKeyCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F && c != '=';
}

// Blank lines and comments are ignored; "key = number" lines of a known key
// are settings; other "key = ..." lines belong to someone else and are kept.
// The rest (a known key without a number, a line without a key, control
// characters) cannot be read.
LineKind ClassifyLine(const std::string& line) {
    if (line.find('\0') != std::string::npos) return LineKind::Unreadable;
    size_t p = 0;
    while (p < line.size() && IsScanSpace(line[p])) p++;
    if (p == line.size() || line[p] == ';' || line[p] == '#') return LineKind::Ignored;
    const size_t keyStart = p;
    while (p < line.size() && IsKeyCharacter(line[p])) p++;
    if (p == keyStart) return LineKind::Unreadable;
    const std::string key = line.substr(keyStart, p - keyStart);
    while (p < line.size() && IsScanSpace(line[p])) p++;
    if (p == line.size() || line[p] != '=') return LineKind::Unreadable;
    for (size_t i = p + 1; i < line.size(); i++)
        if (static_cast<unsigned char>(line[i]) < 0x20 && line[i] != '\t') return LineKind::Unreadable;
    static const char* const kKnown[] = {"widescreen",    "filter",     "display",      "resolution",
                                         "save_slot",     "autosave",   "any_starter",  "team_control",
                                         "gentle_hunger", "keep_items", "iq_per_level", "team_exp"};
    for (const char* known : kKnown)
        if (key == known) {
            KeyValue kv;
            return ParseKeyValue(line.substr(0, kLineBuffer - 1).c_str(), kv) ? LineKind::Known
                                                                              : LineKind::Unreadable;
        }
    return LineKind::Unknown;
}

} // namespace

void LoadSettings() {
    keptLines.clear();
    unreadableOriginal.clear();
    unreadableLines = 0;
    firstUnreadableLine.clear();
    std::string refusal;
    const std::vector<char> bytes = ReadSettingsFile(SettingsPath, refusal);
    settingsWritable = refusal.empty();
    if (!settingsWritable) {
        Notice("The settings file " + SettingsPath + " " + refusal +
               ": the default settings are used, and the file is left as it is.");
        return;
    }
    // A byte-order mark, as some editors write, is no part of the first key.
    const size_t start = bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // Room for the known lines: kept lines past it would make a file too
    // large to be read again, so those count as unreadable and go aside.
    size_t keptBytes = SettingsText(Settings{}).size();
    size_t lineNumber = 0;
    for (size_t lineStart = start; lineStart < bytes.size();) {
        size_t lineEnd = lineStart;
        while (lineEnd < bytes.size() && bytes[lineEnd] != '\n') lineEnd++;
        std::string line(bytes.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        lineNumber++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        LineKind kind = ClassifyLine(line);
        if (kind == LineKind::Unknown && keptBytes + line.size() + 1 > kLargestSettingsFile)
            kind = LineKind::Unreadable;
        if (kind == LineKind::Known) {
            // A line longer than the buffer is read by its start, as before.
            ApplySettingsLine(SettingsBlock, line.substr(0, kLineBuffer - 1).c_str());
        } else if (kind == LineKind::Unknown) {
            keptBytes += line.size() + 1;
            keptLines.push_back(std::move(line));
        } else if (kind == LineKind::Unreadable) {
            if (unreadableLines++ == 0) firstUnreadableLine = "line " + std::to_string(lineNumber);
        }
    }
    if (unreadableLines > 0) unreadableOriginal = bytes;
}

void ReadSettings() {
    LoadSettings();
    WriteSettings();
}

std::string SettingsText(const Settings& s) {
    char text[1024];
    // clang-format off
    std::snprintf(text, sizeof text,
                  "; Fen Recomp settings (also changeable in-game: main menu > Recomp Options)\n"
                  "widescreen = %d\n"
                  "filter = %d   ; 0 off, 1 Edge4x, 2 scanlines, 3 smooth, 4 glow, 5 DS screen\n"
                  "display = %d   ; 0 windowed, 1 borderless fullscreen, 2 fullscreen\n"
                  "resolution = %d   ; 0 1280x720, 1 1600x900, 2 1920x1080, 3 2560x1440, 4 3840x2160\n"
                  "save_slot = %d\n"
                  "autosave = %d\n"
                  "; Enhancements\n"
                  "any_starter = %d\n"
                  "team_control = %d\n"
                  "gentle_hunger = %d\n"
                  "keep_items = %d\n"
                  "iq_per_level = %d\n"
                  "team_exp = %d\n",
                  int(s.widescreen), int(s.filter), int(s.display), int(s.resolution), int(s.save_slot),
                  int(s.autosave), int(s.any_starter), int(s.team_control), int(s.gentle_hunger),
                  int(s.keep_items), int(s.iq_per_level), int(s.team_exp));
    // clang-format on
    return text;
}

namespace {

// Before a file with unreadable lines is written anew, it is kept whole as
// SettingsPath + ".bak"; when that fails it is left alone for the run.
void KeepUnreadableFileAside() {
    if (unreadableOriginal.empty()) return;
    const std::string backup = SettingsPath + ".bak";
    const std::string error =
        Tessarin::PlatformReplaceFile(backup, unreadableOriginal.data(), unreadableOriginal.size());
    const std::string lines = std::to_string(unreadableLines) + (unreadableLines == 1 ? " line" : " lines");
    if (!error.empty()) {
        settingsWritable = false;
        Notice("The settings file " + SettingsPath + " has " + lines + " it can't read (the first at " +
               firstUnreadableLine + "), and couldn't be kept as " + backup + " (" + error +
               "): it is left as it is, and changes made now last until the program ends.");
    } else {
        Notice("The settings file " + SettingsPath + " has " + lines + " it can't read (the first at " +
               firstUnreadableLine + "): the file was kept as " + backup +
               " and is written anew, with the settings it could read.");
    }
    std::vector<char>().swap(unreadableOriginal);
}

} // namespace

void WriteSettings() {
    if (!settingsWritable) return;
    KeepUnreadableFileAside();
    if (!settingsWritable) return;
    std::string text = SettingsText(SettingsBlock);
    for (const std::string& line : keptLines) text += line + "\n";
    const std::string error = Tessarin::PlatformReplaceFile(SettingsPath, text.data(), text.size());
    lastWriteError = error;
    if (error.empty() || writeFailureTold) return;
    writeFailureTold = true;
    Notice("Couldn't save the settings to " + SettingsPath + " (" + error +
           "): changes made now last until the program ends.");
}

void QuietSettingsWriteFailure() { writeFailureTold = true; }

const std::string& SettingsWriteError() { return lastWriteError; }
