// The member-offer dialog's block: the offer-dialog frame's fields at this
// kind's offsets and the dialog's own fields.
#pragma once

#include "game/overlays/ov11/layout.h"

namespace ov11offer {
using namespace ov11;

// The word that holds the block's address, through the release and update routines' pool words.
constexpr u32 kReleaseBlockPool = 0x02306C98, kUpdateBlockPool = 0x023071C0;

constexpr u32 kBlockSize = 0x124, kBlockKind = 8;
constexpr u32 kRecord = 0x00;       // the offered member's record
constexpr u32 kPointed = 0x04;      // member-table entry the player points at
constexpr u32 kOutcome = 0x08;      // s32, returned by the release
constexpr u32 kPointedIndex = 0x0C; // s16
constexpr u32 kState = 0x10, kNext = 0x14, kListCountdown = 0x18, kLastChoice = 0x1C;
constexpr u32 kSoundFlag = 0x20;             // u8
constexpr u32 kTextBox = 0x21, kMenu = 0x22; // s8, -2 = none
constexpr u32 kSource = 0x24, kPhase = 0x28, kCountdown = 0x2C;
constexpr u32 kParams = 0x30, kParamsLast = 0x30 + 76; // 80-byte text parameters
constexpr u32 kResult = 0x80;
constexpr u32 kSummaryWindow = 0x84; // s8
constexpr u32 kMode = 0x88;
constexpr u32 kNone = 0xFE; // -2 as a byte
} // namespace ov11offer
