// Record layouts of overlay 26, the short processes of the script mode: the
// message-and-dialog process's 156-byte `Ov26MsgBlock` and the 8-byte blocks
// of the four other processes. Each routine reaches its process's block
// through a pool word of its own that holds the address of the pointer word,
// and reads the block's address at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov26.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov26 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

inline u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

constexpr u32 kGoOn = 1, kEnd = 4;

// Ov26MsgBlock.
constexpr u32 kMsgBytes = 156;
constexpr u32 kMState = 0;                                // u32: 0..7
constexpr u32 kMBox = 4;                                  // s8: text box
constexpr u32 kMPortrait = 5;                             // s8: kind-G portrait window
constexpr u32 kMParams = 8;                               // TextParamBlock of every message
constexpr u32 kMSpeaker = kMParams + text::kParamSpeaker; // +84: the speaker code
constexpr u32 kMPause = 88;                               // s32: the pause before the dialog
constexpr u32 kMDialogMode = 92;                          // u32: 2, 3 (kind 10) or 4 (kind 11)
constexpr u32 kMDialogArgs = 96;                          // Rec44 of the 77-state driver
constexpr u32 kMEntryIndex = 140;                         // u8: the scene entry's index
constexpr u32 kMEntry = 144;                              // u32: the SceneEntry
constexpr u32 kMStep = 148;                               // u32: the next 6-byte message step
constexpr u32 kMTextOffset = 152;                         // u32: added to the special text id

// Rec44 fields at their block offsets.
constexpr u32 kDaId = kMDialogArgs + 0, kDaMode = kMDialogArgs + 2, kDaWord4 = kMDialogArgs + 4,
              kDaWord8 = kMDialogArgs + 8, kDaHalf36 = kMDialogArgs + 36, kDaWord40 = kMDialogArgs + 40;

// SceneEntry fields.
constexpr u32 kEntryKind = 1, kEntrySub = 2, kEntryPlace = 4, kEntryHalf14 = 14, kEntryHalf16 = 16, kEntryHalf20 = 20;

// A message step: s8 speaker code, u16 printer flags, u16 text id (0 ends the list).
constexpr u32 kStepSpeaker = 0, kStepFlags = 2, kStepText = 4, kStepBytes = 6;

// The short processes' 8-byte blocks.
constexpr u32 kShortBytes = 8;
constexpr u32 kSWord0 = 0, kSWord4 = 4;

} // namespace ov26
