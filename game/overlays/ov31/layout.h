// Record layouts of overlay 31, the grid mode's menus and screens: the
// sub-screen menu's global record and state block, the entity prompt's,
// the item menu's state and options, the member chooser's (and party menu's)
// sub-screen state block, the moves screen's globals, and overlay 29's
// records as these screens read them (the action record, the list of active
// actions, the item reference and the move slots). Overlay 29's own records
// (ModeState, GridEntity, GridEntityData, the item record) come from its
// layout header.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov29.h"
#include "game/declarations/ov31.h"
#include "game/main/base/input/keys.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov29/layout.h"
#include "runtime/kit.h"

namespace ov31 {
using namespace ov29;
using namespace keys;
// The menu builders' parameter record (MenuParamArea) as the window module lays it out.
using windows::kParamsSize;
using windows::kParAttributes;
using windows::kParInitial;
using windows::kParTitleHeight;
using windows::kParTitleId;
using windows::kParTitleParams;

// A global reached through a pool word that holds its address.
inline u32 Via(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
// Party slot s's entity (EntityPtrTable slots 0..3); guest values stay in
// guest arithmetic, so an odd slot reads whatever the table holds there.
inline u32 PartyEntity(u32* r, u32 slot) {
    return fen::Ld32(r, ModeState(r) + kMsEntityPtrTable + fen::Lsl(slot, 2));
}

// Window and menu ids are signed bytes; -2 is none.
constexpr u32 kNone = 0xFFFFFFFE, kNoneByte = 0xFE;
// Menu item flags: 0 normal, 3 greyed.
constexpr u32 kItemGreyed = 3;
// Items of the game's menu builders: 8 bytes {text id or string, value}.
constexpr u32 kItemBytes = 8, kItemText = 0, kItemValue = 4;
constexpr u32 kCancelValue = 0xFFFFFFFF;
// An update routine of the process sequencer: 1 runs on, 4 ends the process.
constexpr u32 kProcRunning = 1, kProcDone = 4;

// Ov31MenuGlobals: the hooks of the runtime address it directly.
constexpr u32 kMenuGlobals = 0x0238A260;
constexpr u32 kMgState = 0x0, kMgResult = 0x4;
constexpr u32 kMenuRunning = 10;
// Ov31MenuState (16 bytes).
constexpr u32 kSmMenu = 0x0, kSmSecondWindow = 0x1, kSmFirstWindow = 0x2, kSmState = 0x4, kSmFlags = 0x8;
constexpr u32 kSmFlagCount = 7, kSmBytes = 16;

// EntityPromptGlobals and EntityPromptState (24 bytes).
constexpr u32 kEpgLastText = 0x0, kEpgState = 0x4;
constexpr u32 kEpTextWindow = 0x00, kEpMenu = 0x01, kEpSecondWindow = 0x02, kEpAction = 0x04, kEpEntity = 0x08,
              kEpState = 0x0C, kEpCountdown = 0x10, kEpKind = 0x14, kEpBytes = 0x18;

// ItemMenuState (0x1280 bytes).
constexpr u32 kImActionItems = 0x1138, kImActionFlags = 0x1188, kImActionMenu = 0x1192, kImList = 0x1193,
              kImHeaderWindow = 0x1194, kImDescWindow = 0x1195, kImDescRow = 0x1198, kImEntity = 0x119C,
              kImActionIndex = 0x11A4, kImUsedCount = 0x11A8, kImChosenRow = 0x11AC, kImUnderfootAllowed = 0x11B1,
              kImUnderfootOnly = 0x11B2, kImUnderfootRow = 0x11B3, kImGreyRecord = 0x11B4, kImRowFlags = 0x11F8,
              kImOrdinalMap = 0x1278, kImBytes = 0x1280;
constexpr u32 kUnderfootRow = 0x7F; // the underfoot row's index in the row flags and the description marker
// ItemMenuOptions, the caller's record.
constexpr u32 kIoPick = 0, kIoUnderfootAllowed = 1, kIoUnderfootOnly = 2, kIoRecord = 4;
constexpr u32 kRecCursorMark = 0x04;
// An item's name text: its id + 0x2F49.
constexpr u32 kItemNameBase = 0x2F49;

// ModeState's byte the item menu clears when it ends.
constexpr u32 kMsItemMenuFlag = 0x1A247;

// MemberChooserState: the sub-screen state block the chooser and the party
// menu share (Ov31SubState), through the same global word.
constexpr u32 kCsItems = 0x000, kCsTexts = 0x030, kCsTextBytes = 256, kCsCommandItems = 0x530,
              kCsCommandFlags = 0x588, kCsName = 0x592, kCsDetail = 0x612, kCsTitle = 0x692, kCsSecondMenu = 0x694,
              kCsMenu = 0x695, kCsHWindow = 0x696, kCsDetailWindow = 0x697, kCsSummaryWindow = 0x698,
              kCsLeader = 0x69C, kCsWord754 = 0x754, kCsWord758 = 0x758, kCsCursor = 0x760, kCsRows = 0x764,
              kCsRowsB = 0x768, kCsWord76C = 0x76C, kCsWord770 = 0x770, kCsHintHolder = 0x7A4,
              kCsPickerHolder = 0x7A8;
// The pool word of ChoosePartyMember that holds the state block's global
// word; the other routines of the block reach the same word through it.
constexpr u32 kSubStateGlobalPool = 0x02388084;

// MovesScreenGlobals and the moves screen's work block.
constexpr u32 kMvSelected = 0x0, kMvWork = 0x8, kMvWorkBytes = 0x14, kMvWorkWord = 0x10;

// ActiveIdList: s32 count, then 8-byte entries.
constexpr u32 kAiBytes = 8, kAiId = 0, kAiValue = 2, kAiActive = 4, kAiTextId = 6;
// ItemRef location codes.
constexpr u32 kRefBagLast = 0x32, kRefTile = 0x80, kRefSelf = 0x81, kRefPartyFirst = 0x90;

// The bits of an effect entry's flags and state that the moves screen reads.
constexpr u32 kSlotPresent = 0x01, kSlotJoined = 0x02, kSlotSwitch = 0x04, kSlotMark = 0x08;
constexpr u32 kSlotTouched = 0x02; // bit 1 of the u16 +2: the slot was acted on

// MemberMenu (the party member picker).
constexpr u32 kMmWindow = 0x000, kMmState = 0x6CC, kMmResult = 0x6D0;
// Ov31HintBox (2 bytes).
constexpr u32 kHbWindow = 0, kHbMode = 1;

// GridEntityData's maximum points: ov29 names +0x12 and +0x16 by the rebase
// of the points; the screens here only add the two.
inline u32 MaxPoints(u32* r, u32 data) {
    return fen::LdS16(r, data + kDataBonusMax) + fen::LdS16(r, data + kDataBaseMax);
}

} // namespace ov31
