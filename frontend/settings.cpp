// FenRecomp.ini: reading with the forgiving line rules, writing in canonical form.
#include "frontend/settings.h"

#include <cctype>
#include <climits>
#include <cstring>

std::string SettingsPath;

namespace {

constexpr int kLineBuffer = 256;
constexpr int kMaxKey = 63;

struct KeyValue {
    char key[kMaxKey + 1];
    int value;
};

bool IsScanSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Matches " %63[^= ] = %d": a key free of '=' and ' ' (a tab stays part of the
// key), then '=', then a decimal number with optional sign. Numbers beyond int
// saturate, as the C library's conversion does.
bool ParseKeyValue(const char* p, KeyValue& out) {
    while (IsScanSpace(*p)) p++;
    int keyLength = 0;
    while (*p && *p != '=' && *p != ' ' && keyLength < kMaxKey) out.key[keyLength++] = *p++;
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

void ReadSettings() {
    if (std::FILE* file = std::fopen(SettingsPath.c_str(), "r")) {
        // A line longer than the buffer is still one line: its start is parsed
        // and the rest dropped, so the tail of a comment never becomes a setting.
        char line[kLineBuffer];
        size_t length = 0;
        for (int c; (c = std::getc(file)) != EOF;) {
            if (length < sizeof line - 1) line[length++] = static_cast<char>(c);
            if (c != '\n') continue;
            line[length] = '\0';
            ApplySettingsLine(SettingsBlock, line);
            length = 0;
        }
        if (length > 0) {
            line[length] = '\0';
            ApplySettingsLine(SettingsBlock, line);
        }
        std::fclose(file);
    }
    WriteSettings();
}

void WriteSettingsTo(std::FILE* file, const Settings& s) {
    std::fprintf(file, "; Fen Recomp settings (also changeable in-game: main menu > Recomp Options)\n");
    std::fprintf(file, "widescreen = %d\n", static_cast<int>(s.widescreen));
    std::fprintf(file, "filter = %d   ; 0 off, 1 Edge4x, 2 scanlines, 3 smooth, 4 glow, 5 DS screen\n",
                 static_cast<int>(s.filter));
    std::fprintf(file, "display = %d   ; 0 windowed, 1 borderless fullscreen, 2 fullscreen\n",
                 static_cast<int>(s.display));
    std::fprintf(file, "resolution = %d   ; 0 1280x720, 1 1600x900, 2 1920x1080, 3 2560x1440, 4 3840x2160\n",
                 static_cast<int>(s.resolution));
    std::fprintf(file, "save_slot = %d\n", static_cast<int>(s.save_slot));
    std::fprintf(file, "autosave = %d\n", static_cast<int>(s.autosave));
    std::fprintf(file, "; Enhancements\n");
    // clang-format off
    const std::pair<const char*, u32> enhancements[] = {
        {"any_starter", s.any_starter},   {"team_control", s.team_control}, {"gentle_hunger", s.gentle_hunger},
        {"keep_items", s.keep_items},     {"iq_per_level", s.iq_per_level}, {"team_exp", s.team_exp},
    };
    // clang-format on
    for (const auto& [name, value] : enhancements) std::fprintf(file, "%s = %d\n", name, static_cast<int>(value));
}

void WriteSettings() {
    std::FILE* file = std::fopen(SettingsPath.c_str(), "w");
    if (!file) return;
    WriteSettingsTo(file, SettingsBlock);
    std::fclose(file);
}
