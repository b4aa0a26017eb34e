// The user's settings and the requests of the in-game menu: one record shared by
// the front end, the runtime's hooks and the "Recomp Options" menu, stored in
// FenRecomp.ini beside the program.
#pragma once

#include <cstdio>
#include <string>

#include "core/types.h"
#include "runtime/settings_block.h"

using Tessarin::s32;
using Tessarin::u32;

extern std::string SettingsPath;

// Reads SettingsPath into SettingsBlock (missing file or garbled lines leave the
// defaults), then writes the file back in canonical form.
void ReadSettings();

// Applies one line of the file (at most its first 255 characters).
void ApplySettingsLine(Settings& settings, const char* line);

// Rewrites SettingsPath from SettingsBlock; a file that cannot be written is skipped.
void WriteSettings();
void WriteSettingsTo(std::FILE* file, const Settings& settings);
