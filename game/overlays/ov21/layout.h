// Record layouts of overlay 21, the conversation screen with a speaker's
// portrait: the `Ov21Work` block every routine shares (reached through a
// pool word of each routine holding the address of the work pointer, read
// at each use), its state and phase values, and the main program's records
// it touches.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov21.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "game/main/state/records.h"
#include "runtime/kit.h"

namespace ov21 {
using text::kParamBlockSize;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;


// The work block a pointer word names; the pool word holds the pointer word's address.
inline u32 WorkVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

// Pool words of the work pointer, one per routine.
constexpr u32 kWorkPoolEnter = 0x0238B08C, kWorkPoolStart = 0x0238B8F4, kWorkPoolExit = 0x0238B924,
              kWorkPoolUpdate = 0x0238C8D0, kWorkPoolPanels = 0x0238C9A0;

constexpr u32 kWorkHeap = 6;

// Ov21Work.
constexpr u32 kWkState = 0x00;      // u32: 0..68
constexpr u32 kWkNext = 0x04;       // u32: where a message, delay or wait state goes on
constexpr u32 kWkCounter = 0x08;    // s32: frames of the delay and wait states
constexpr u32 kWkAddedTo = 0x0C;    // u8: 0 the added entry went to a GameRec, 1 to the stored list
constexpr u32 kWkPair = 0x0E;       // {s16 id, u16 value}: the entry chosen in the list menu
constexpr u32 kWkPairB = 0x18;      // the same in list mode 3
constexpr u32 kWkMainAnswer = 0x1C; // s32: the main menu's last answer other than 1
constexpr u32 kWkUnused20 = 0x20, kWkUnused24 = 0x24;
constexpr u32 kWkExpression = 0x28;    // s32: its low byte is the portrait's expression
constexpr u32 kWkPhase = 0x2C;         // u32: phase of the update, 0..8
constexpr u32 kWkParams = 0x30;        // TextParamBlock of every message
constexpr u32 kWkTextBox = 0x80;       // s8
constexpr u32 kWkPortrait = 0x81;      // s8: kind-G window
constexpr u32 kWkListWindow = 0x82;    // s8: kind-I window of the member sub-screen
constexpr u32 kWkMenu = 0x83;          // s8: the current kind-B menu
constexpr u32 kWkPanel = 0x84;         // s8: the kind-H panel of the main menu
constexpr u32 kWkSecondary = 0x85;     // s8: information window, member summary or member list
constexpr u32 kWkInfoText = 0x86;      // 66 bytes
constexpr u32 kWkPortraitDesc = 0xC8;  // 16-byte picture descriptor
constexpr u32 kWkRequired = 0xD8;      // u16: entries to mark in list mode 3
constexpr u32 kWkRecCount = 0xDA;      // u16
constexpr u32 kWkRecIndices = 0xDC;    // u16[50]
constexpr u32 kWkStoreCount = 0x140;   // u16
constexpr u32 kWkStoreIndices = 0x142; // u16[1000]
constexpr u32 kWkMember = 0x914;       // s32: low halfword the member id
constexpr u32 kWkRec68Count = 0x918;   // u16
constexpr u32 kWkRec68Copy = 0x91A;    // 32 bytes
constexpr u32 kInfoTextBytes = 0x42;
constexpr u32 kRec68CopyBytes = 32;

// Words of the TextParamBlock at +0x30, as offsets of the work block.
constexpr u32 kWkParamWord0 = 0x30;                                                       // its word +0
constexpr u32 kWkParamA0 = 0x40, kWkParamA1 = 0x44, kWkParamA2 = 0x48, kWkParamA3 = 0x4C; // +16 .. +28
constexpr u32 kWkParamB0 = 0x54, kWkParamB1 = 0x58;                                       // +36, +40
constexpr u32 kWkParamSpeaker = 0x7C;                                                     // +76

// States the routines name.
constexpr u32 kStateCount = 69;   // 0..68
constexpr u32 kEntryActions = 67; // entry actions exist for 0..66
constexpr u32 kStateStart = 65;
constexpr u32 kStateMessageWait = 68; // reached by writing the state word
constexpr u32 kPaidPrice = 150;
constexpr u32 kMemberReference = 0x20000; // text block word +0: a member id
constexpr u32 kClassThree = 3;            // CatalogIdClass: three ingredients
constexpr u32 kDescriptionBase = 10705;   // a record id's description text: this plus the id

// TextParamBlock and GameRec offsets.
using text::kParamStrings;
using gamestate::kGameRecFlags, gamestate::kGameRecValue, gamestate::kGameRecId, gamestate::kGameRecBytes;
constexpr u32 kPairId = 0, kPairValue = 2;
// What dialog D is handed of a 68-byte member record: its kind, its word +0x14 and its value.
constexpr u32 kMemberKind = 4, kMemberValue = 8, kMemberDialogText = 0x14;

} // namespace ov21
