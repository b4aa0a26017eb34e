// Record layouts of overlay 16, the kind-change screen: the state block
// `Ov16State` (made outside the overlay's translated routines, its address in
// the overlay's state-pointer word), its eight candidates and the 45 state
// numbers of its state machine.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov16.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov16 {
using windows::kNoWindow;
using windows::kNoWindowWord;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Window ids are signed bytes; -2 is "no window".

// Ov16State.
constexpr u32 kStChanged = 0x00;          // u8: set by the member change
constexpr u32 kStCandidateKinds = 0x0C;   // s16[8]: the kind each candidate offers, 0 = empty
constexpr u32 kStCandidateFirst = 0x1C;   // s16[8]: first game record a candidate requires, 0 = none
constexpr u32 kStCandidateSecond = 0x2C;  // s16[8]: second game record, 0 = none
constexpr u32 kStEntry = 0x3C;            // u32: address of the current 68-byte member record
constexpr u32 kStSelected = 0x40;         // u32: selected candidate 0..7
constexpr u32 kStMember = 0x44;           // s16: member record being worked on
constexpr u32 kStRename = 0x46;           // u8: the name check's result
constexpr u32 kStMenuCandidates = 0x50;   // u32[8]: candidate of each item of the candidate menu
constexpr u32 kStState = 0x70;            // u32: current state 0..44
constexpr u32 kStFollowOn = 0x74;         // u32: the state left for the driver
constexpr u32 kStMenuKind = 0x78;         // u32
constexpr u32 kStTeamWalk = 0x88;         // u32: 0, 1 or 2
constexpr u32 kStInTeam = 0x8C;           // u8
constexpr u32 kStEntryText = 0x8D;        // text handed to the text entry, up to +0xB0
constexpr u32 kStName = 0xB1;             // the current member's name, up to +0xC0
constexpr u32 kStTextBox = 0xC1;          // s8
constexpr u32 kStPictureWindow = 0xC2;    // s8: kind G
constexpr u32 kStMenu = 0xC3;             // s8: kind B or C
constexpr u32 kStDialog = 0xC4;           // s8: dialog B
constexpr u32 kStDescriptor = 0xC8;       // 16 bytes shown by the kind-G window
constexpr u32 kStRequest = 0xD8;          // u32
constexpr u32 kStRequestKind = 0xDC;      // u16
constexpr u32 kStRequestCandidate = 0xDE; // u16
constexpr u32 kStRequestMode = 0xE0;      // u32
constexpr u32 kStRequestCount = 0xE4;     // u32
constexpr u32 kStParams = 0xE8;           // TextParamBlock of every print
constexpr u32 kStNameCopy = 0x138;        // 10 bytes: the member's name for prints

// The 68-byte member record's name.
constexpr u32 kEntryName = 0x3A;

constexpr u32 kCandidateCount = 8, kStateCount = 45;

} // namespace ov16
