// The user's settings and the requests of the in-game menu: one record shared by
// the front end, the runtime's hooks and the "Recomp Options" menu, stored in
// FenRecomp.ini beside the program.
#pragma once

#include <string>

#include "core/types.h"
#include "runtime/settings_block.h"

using Tessarin::s32;
using Tessarin::u32;

extern std::string SettingsPath;

// The largest settings file read; the program's own is a few hundred bytes.
constexpr size_t kLargestSettingsFile = 64 * 1024;

// Reads SettingsPath into SettingsBlock and writes nothing. A missing file or
// garbled lines leave the defaults. Lines of keys it does not know are kept
// for WriteSettings; a file with lines it can't read is kept aside by the
// first WriteSettings. A file that is no regular file, is larger than
// kLargestSettingsFile or can't be read is said so in a notice, left as it is
// and never written in this run; the defaults stay.
void LoadSettings();
// LoadSettings, then WriteSettings.
void ReadSettings();

// Applies one line of the file (at most its first 255 characters).
void ApplySettingsLine(Settings& settings, const char* line);

// Rewrites SettingsPath from SettingsBlock, with the lines of unknown keys
// after the known ones, so that an interruption leaves the old file or the
// new one. The first write after reading a file with unreadable lines first
// keeps that file whole as SettingsPath + ".bak" (said in a notice; when that
// fails the file is left alone). The first write that fails is said so in a
// notice; the settings stay in memory.
void WriteSettings();
// After the user was told that the program's folder can't be written, a
// failed settings write is not told again.
void QuietSettingsWriteFailure();
// Why the last WriteSettings wrote nothing; empty when it wrote the file.
const std::string& SettingsWriteError();

// The file's canonical text for `settings`.
std::string SettingsText(const Settings& settings);
