// Replay recording: the save image a run started from and the input of every
// frame, in replay_last.rpl (this run) and replay_previous.rpl (the run before).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/types.h"

using Tessarin::u32;
using Tessarin::u8;

extern std::FILE* ReplayFile;
extern std::vector<u8> ReplayBuffer;

constexpr size_t kReplayRecordSize = 6;
// Records are written in batches of 60 (one second of play).
constexpr size_t kReplayFlushBytes = 360;

// Rotates the replay files in `folder` and opens the new one with its header;
// without a writable file nothing is recorded.
void ReplayStart(const std::string& folder, const std::vector<u8>& saveImage);

// One frame's record from the pressed DS keys, the touch state, WidescreenColumns
// and the enhancement flags of SettingsBlock.
std::array<u8, kReplayRecordSize> MakeReplayRecord(u32 keys, bool touching, u32 touchX, u32 touchY);

// Appends the frame's record; no allocation once the buffer has its capacity.
void ReplayAppend(u32 keys, bool touching, u32 touchX, u32 touchY);

// Writes out the pending records. Also called from the crash and exit reports.
void FlushReplayBuffer();
