// Record layouts of overlay 20, the record dialog of the script mode: the
// 180-byte `Ov20Work` block of the whole screen and the blocks of its three
// sub-screens (the record list, its info panel and the pick list), each
// reached through a pointer word whose address every routine reads from a
// pool word of its own; the records of the main program the screen reads.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov20.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"
#include "game/main/base/heap/kinds.h"

namespace ov20 {
using memalloc::kWorkHeapKind;
using text::kParamBlockSize;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;


// The block a pointer word names; the pool word holds the pointer word's address.
inline u32 BlockVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

constexpr u32 kPromptOpen = 0xFFFFFFFF; // what the choice prompt answers while it runs
constexpr u32 kAnswerYes = 8;           // the value every yes/no item table gives yes

// Ov20Work: 180 bytes. Pool words of the work pointer, one per routine.
constexpr u32 kWorkPoolRelease = 0x0238A1AC, kWorkPoolUpdate = 0x0238B144, kWorkPoolOpen = 0x0238B33C,
              kWorkPoolShowText = 0x0238B394, kWorkPoolOpenChoice = 0x0238B40C;
constexpr u32 kWorkBytes = 180;
constexpr u32 kWkState = 0;        // u32: outer state 0..8
constexpr u32 kWkSubstate = 4;     // u32: substate 0..9 of state 2
constexpr u32 kWkUnread = 8;       // s32: -1, no reader
constexpr u32 kWkStep = 12;        // u32: top-menu step, then dialog step 0..63
constexpr u32 kWkMsgPhase = 16;    // u32: 0 show the message, 1 wait for it
constexpr u32 kWkPhase = 20;       // u32: phases of the list and pick steps
constexpr u32 kWkWindow = 24;      // s8: the kind-G text window
constexpr u32 kWkRec16 = 28;       // 16 bytes: its picture descriptor
constexpr u32 kWkSpareIds = 44;    // three s8, 0xFE, no reader
constexpr u32 kWkParams = 48;      // TextParamBlock of every prompt
constexpr u32 kWkParamWord = 64;   // its word +16: the record or result id
constexpr u32 kWkParamWord2 = 88;  // its word +40: a second number
constexpr u32 kWkParamStyle = 124; // its word +76
constexpr u32 kWkKind = 128;       // u32: 2, 1 or 0
constexpr u32 kWkEntry = 132;      // 24 bytes: the chosen RecListEntry
constexpr u32 kWkIdList = 156;     // IdList handed over by the pick list, 0 = none
constexpr u32 kWkSubResult = 160;  // u32: 1, 2 or 3
constexpr u32 kWkWinReady = 164;   // u8
constexpr u32 kWkOpenMode = 165;   // u8
constexpr u32 kWkPickFlag = 166;   // u8: restore the pick marks
constexpr u32 kWkResultId = 168;   // s16: handed back to the script
constexpr u32 kWkDeadline = 172;   // u32: frame count of a pause's end
constexpr u32 kWkApplied = 176;    // u8
constexpr u32 kWindowPicture = 0x188;

// Ov20ListBlock: 832 bytes, not cleared.
constexpr u32 kListPoolOpen = 0x0238BD80, kListPoolStep = 0x0238C1D0, kListPoolResult = 0x0238C200,
              kListPoolEntryCopy = 0x0238C22C, kListPoolClose = 0x0238C284;
constexpr u32 kListBytes = 832;
constexpr u32 kLbState = 0;     // u32: 0..11
constexpr u32 kLbMenu = 4;      // s8: the list menu (kind B)
constexpr u32 kLbAction = 5;    // s8: the action menu (kind B)
constexpr u32 kLbDesc = 6;      // s8: the description window (kind E)
constexpr u32 kLbIndex = 8;     // s32: entry under the cursor or chosen
constexpr u32 kLbShown = 12;    // s32: entry last handed to the info panel
constexpr u32 kLbUnread16 = 16; // s32
constexpr u32 kLbUnread20 = 20; // s32
constexpr u32 kLbMenuOpen = 24; // u8
constexpr u32 kLbParams = 28;   // 152-byte menu parameter record
constexpr u32 kLbCursor = 180;  // the menu cursor record
constexpr u32 kLbResult = 816;  // s32: outcome
constexpr u32 kLbList = 820;    // RecList
constexpr u32 kLbEntry = 824;   // current RecListEntry
constexpr u32 kLbItems = 828;   // menu items, 260 bytes each
// Offsets inside a menu parameter record and a menu cursor record.
constexpr u32 kMpInitial = 0, kMpRowHeight = 4, kMpTitle = 8, kMpTitleHeight = 12, kMpAttributes = 96, kMpLast = 116;
constexpr u32 kMcCursor = 188, kMcRowsOnPage = 192, kMcRowsPerPage = 196, kMcPage = 200, kMcCount = 208;
constexpr u32 kMenuRowHeight = 13, kMenuTitleHeight = 16, kMenuRowsPerPage = 10;

// Ov20InfoBlock: 132 bytes.
constexpr u32 kInfoPoolOpen = 0x0238B5A8, kInfoPoolClose = 0x0238B658, kInfoPoolStep = 0x0238B7E4,
              kInfoPoolIdle = 0x0238B820, kInfoPoolSetEntry = 0x0238B8C8, kInfoPoolDrawReqs = 0x0238BA30,
              kInfoPoolDrawTitle = 0x0238BAAC;
constexpr u32 kInfoBytes = 132;
constexpr u32 kIbState = 0;       // u32: 0..7, 4 = idle
constexpr u32 kIbRequest = 4;     // u32: 1..3 open the windows, 5..7 go idle
constexpr u32 kIbUnread8 = 8;     // s32
constexpr u32 kIbUnread12 = 12;   // s32
constexpr u32 kIbUnread16 = 16;   // s32
constexpr u32 kIbWindows = 20;    // three s8: kind-H windows
constexpr u32 kIbShownFlag = 104; // u8
constexpr u32 kIbEntry = 108;     // 24 bytes: copy of the current RecListEntry
constexpr u32 kInfoWindows = 3;
constexpr u32 kInfoIdle = 4;

// Ov20PickBlock: 460 bytes, not cleared.
constexpr u32 kPickPoolOpen = 0x0238C4D8, kPickPoolHooks = 0x0238C508, kPickPoolStep = 0x0238C9C8,
              kPickPoolResult = 0x0238CA1C, kPickPoolForward = 0x0238CA34, kPickPoolClose = 0x0238CAD4,
              kPickPoolCount = 0x0238CB24, kPickPoolClear = 0x0238CB80, kPickPoolItemText = 0x0238CCBC,
              kPickPoolCancel = 0x0238CD1C, kPickPoolButtons = 0x0238CE38, kPickPoolPageDrawn = 0x0238CE90,
              kPickPoolCountDraw = 0x0238CF18;
constexpr u32 kPickBytes = 460;
constexpr u32 kPbState = 0;        // u32: 0..12
constexpr u32 kPbMenu = 4;         // s8: the pick menu (kind D)
constexpr u32 kPbAction = 5;       // s8: the action menu (kind B)
constexpr u32 kPbDesc = 6;         // s8: the description window (kind E)
constexpr u32 kPbCountWin = 7;     // s8: kind-H count window
constexpr u32 kPbHintWin = 8;      // s8: kind-H hint window
constexpr u32 kPbIndex = 12;       // s32
constexpr u32 kPbLastIndex = 16;   // s32
constexpr u32 kPbUnread20 = 20;    // s32
constexpr u32 kPbUnread24 = 24;    // s32
constexpr u32 kPbDescRequest = 28; // u8
constexpr u32 kPbParams = 32;      // 152-byte menu parameter record
constexpr u32 kPbCursor = 184;     // the menu cursor record
constexpr u32 kPbAttrs = 432;      // line attribute bytes
constexpr u32 kPbResult = 436;     // s32
constexpr u32 kPbList = 440;       // IdList
constexpr u32 kPbNeeded = 444;     // s32: entries to mark
constexpr u32 kPbOpenHook = 448, kPbMoveHook = 452, kPbExitHook = 456;
constexpr u32 kLockedLine = 3; // attribute of a locked entry's line

// The main program's records.
// RecListEntry (24 bytes) and its ReqRecord (36 bytes).
constexpr u32 kEntryReq = 0, kEntryHeldRecs = 4, kEntryHeldStore = 12, kEntryPairs = 20, kEntryBytes = 24;
constexpr u32 kReqId = 0, kReqPairs = 20, kReqPairBytes = 4, kReqPairAmount = 2;
// RecList and IdList: {u32 entries, u32 count}.
constexpr u32 kListEntries = 0, kListCount = 4;
// IdEntry (8 bytes).
constexpr u32 kIdKind = 0, kIdIndex = 4, kIdMark = 6, kIdLock = 7, kIdEntryBytes = 8;
constexpr u32 kIdKindRec = 0, kIdKindStore = 1;
// Menu item: 256 bytes of text, then its value.
constexpr u32 kItemBytes = 260, kItemValue = 256;
// TextParamBlock: the number arguments from +16, +36, the string arguments from +56.
using text::kParamRefCodes, text::kParamValues, text::kParamStrings;
constexpr u32 kFormatFlags = 0x400, kTextBufferBytes = 256;
// Description text of a record id: this plus the id.
constexpr u32 kDescriptionBase = 0x29D1;

} // namespace ov20
