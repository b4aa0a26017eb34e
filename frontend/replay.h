// Replay recording: the save image a run started from and the input of every
// frame, in replay_last.rpl (this run) and replay_previous.rpl (the run before).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/types.h"

using Tessarin::u32;
using Tessarin::u64;
using Tessarin::u8;

extern std::FILE* ReplayFile;
extern std::vector<u8> ReplayBuffer;

constexpr size_t kReplayRecordSize = 6;
// Records are written in batches of 60 (one second of play).
constexpr size_t kReplayFlushBytes = 360;

// The replay's header before the save image and after it.
constexpr u64 kReplayHeaderBytes = 16;

// On the disk that holds `saveFolder`, the replay leaves `bytes` free for the
// game's saves: it is not started, or stops, rather than take them.
void KeepRoomForSaves(const std::string& saveFolder, u64 bytes);
// Whether writing `bytes` more to the file open as `fd` would leave less than
// that room, `spared` bytes less, on the save's disk; `why` then says so.
// Only system calls: the crash reports flush the replay too.
bool TakesTheSavesRoom(int fd, u64 bytes, u64 spared, char* why, size_t whySize);

// Writes the new replay with its header in `folder` and rotates the replay
// files. Returns why nothing is recorded in this run (the file can't be
// written whole, or the room is the saves'); the replay files are then left
// as they were. A replay_last.rpl without a whole header is not rotated.
std::string ReplayStart(const std::string& folder, const std::vector<u8>& saveImage);

// One frame's record from the pressed DS keys, the touch state, WidescreenColumns
// and the enhancement flags of SettingsBlock.
std::array<u8, kReplayRecordSize> MakeReplayRecord(u32 keys, bool touching, u32 touchX, u32 touchY);

// Appends the frame's record; no allocation once the buffer has its capacity.
void ReplayAppend(u32 keys, bool touching, u32 touchX, u32 touchY);

// Writes out the pending records. Also called from the crash and exit reports.
// When they would take the saves' room or can't be written whole, the replay
// stops there with whole records, said once in the log.
void FlushReplayBuffer();
