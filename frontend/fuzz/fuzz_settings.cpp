// The settings file read at start-up. Whatever it holds, every setting ends in
// its range, and the file written back reads as the same settings.
//
// Input: the settings file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fuzz/fuzz_common.h"
#include "frontend/settings.h"

using namespace fenfuzz;

namespace {

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

bool InRange(const Settings& s) {
    const u32 flags[] = {s.widescreen,    s.autosave,   s.any_starter,  s.team_control,
                         s.gentle_hunger, s.keep_items, s.iq_per_level, s.team_exp};
    for (u32 f : flags)
        if (f > 1) return false;
    return s.filter <= 5 && s.display <= 2 && s.resolution <= 4 && s.save_slot >= 1 && s.save_slot <= 3;
}

} // namespace

void fenfuzz::WriteSeeds(const std::string& dir) {
    const std::string canonical = SettingsText(Settings{});
    WriteSeed(dir, "canonical", Bytes(canonical.begin(), canonical.end()));
    WriteSeed(dir, "loose",
              Text("  filter=3\r\n\tdisplay =  +2 ; comment\nsave_slot = 9\nteam_exp = -0\n"
                   "resolution = 99999999999999999999\nwidescreen\n= 1\n"));
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    static const std::string path = FreshScratch("settings") + "/FenRecomp.ini";
    WriteFile(path, data, size);

    SettingsPath = path;
    SettingsBlock = Settings{};
    ReadSettings();
    const Settings first = SettingsBlock;
    SettingsBlock = Settings{};
    ReadSettings();
    if (!InRange(first) || std::memcmp(&first, &SettingsBlock, sizeof first) != 0) {
        std::fprintf(stderr, "settings out of range or not kept by the file written back\n");
        std::abort();
    }
    return 0;
}
