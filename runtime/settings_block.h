// The user's settings and the requests of the in-game menu: one record shared by
// the front end (which reads and writes FenRecomp.ini), the runtime's hooks and
// the "Recomp Options" menu. Kept in the runtime so that the hooks can reach it
// without the front end.
#pragma once

#include "core/types.h"

// Field order is shared with the runtime's hooks; keep it.
struct Settings {
    Tessarin::u32 widescreen = 1;  // 0 or 1: 43 extra columns each side
    Tessarin::u32 filter = 0;      // 0 off, 1 Edge4x, 2 scanlines, 3 smooth, 4 glow, 5 DS screen
    Tessarin::u32 display = 0;     // 0 windowed, 1 borderless fullscreen, 2 fullscreen
    Tessarin::u32 resolution = 0;  // index into 1280x720 .. 3840x2160
    Tessarin::u32 save_slot = 1;   // 1-3
    Tessarin::u32 any_starter = 1; // enhancements 0-5, in bit order
    Tessarin::u32 team_control = 1;
    Tessarin::u32 gentle_hunger = 1;
    Tessarin::u32 keep_items = 1;
    Tessarin::u32 iq_per_level = 1;
    Tessarin::u32 team_exp = 1;
    Tessarin::u32 dirty = 0;        // a stored field changed; the main loop applies and saves
    Tessarin::u32 exit_request = 0; // "Exit to Windows?" confirmed
    Tessarin::u32 slot_switch = 0;  // 0, or the slot to relaunch with
    Tessarin::u32 autosave = 1;
    Tessarin::s32 menu_result = -2; // owned by the in-game menu
};
static_assert(sizeof(Settings) == 16 * 4);

extern Settings SettingsBlock;

// Extra columns on each side of both screens: 43 while widescreen is shown, else 0.
extern Tessarin::u32 WidescreenColumns;
