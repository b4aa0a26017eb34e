// The user's settings and the requests of the in-game menu: one record shared by
// the front end, the runtime's hooks and the "Recomp Options" menu, stored in
// FenRecomp.ini beside the program.
#pragma once

#include <cstdio>
#include <string>

#include "core/types.h"

using Tessarin::s32;
using Tessarin::u32;

// Field order is shared with the runtime's hooks; keep it.
struct Settings {
    u32 widescreen = 1;     // 0 or 1: 43 extra columns each side
    u32 filter = 0;         // 0 off, 1 Edge4x, 2 scanlines, 3 smooth, 4 glow, 5 DS screen
    u32 display = 0;        // 0 windowed, 1 borderless fullscreen, 2 fullscreen
    u32 resolution = 0;     // index into 1280x720 .. 3840x2160
    u32 save_slot = 1;      // 1-3
    u32 any_starter = 1;    // enhancements 0-5, in bit order
    u32 team_control = 1;
    u32 gentle_hunger = 1;
    u32 keep_items = 1;
    u32 iq_per_level = 1;
    u32 team_exp = 1;
    u32 dirty = 0;          // a stored field changed; the main loop applies and saves
    u32 exit_request = 0;   // "Exit to Windows?" confirmed
    u32 slot_switch = 0;    // 0, or the slot to relaunch with
    u32 autosave = 1;
    s32 menu_result = -2;   // owned by the in-game menu
};
static_assert(sizeof(Settings) == 16 * 4);

extern Settings SettingsBlock;
extern std::string SettingsPath;

// Reads SettingsPath into SettingsBlock (missing file or garbled lines leave the
// defaults), then writes the file back in canonical form.
void ReadSettings();

// Applies one line (or one 255-character piece of a longer line) of the file.
void ApplySettingsLine(Settings& settings, const char* line);

// Rewrites SettingsPath from SettingsBlock; a file that cannot be written is skipped.
void WriteSettings();
void WriteSettingsTo(std::FILE* file, const Settings& settings);
