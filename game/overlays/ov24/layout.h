// Record layouts of overlay 24, the new-member screen: the `Ov24Work` block
// its routines share. Each routine reaches the block through a pool word of
// its own that holds the address of the one pointer word, and reads the
// block's address at each use. The block is made, filled and freed by the
// screen's starter, which has no translation here.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov24.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov24 {
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

inline u32 Work(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }


// Ov24Work.
constexpr u32 kWState = 0x000;        // s32: 0..39
constexpr u32 kWAfterEntry = 0x004;   // s32: the state after the text entry: 16 or 33
constexpr u32 kWNext = 0x008;         // s32: the state the message wait enters
constexpr u32 kWCount = 0x00C;        // s32: frames, up in state 30, down in state 38
constexpr u32 kWShown = 0x014;        // s16: a value the messages of states 10 and 14 show
constexpr u32 kWGiftId = 0x016;       // s16: the GameRec id of state 21 (0 none), the dialog's id
constexpr u32 kWLastChoice = 0x01C;   // s32: the main menu's last value other than 1
constexpr u32 kWClosingPick = 0x020;  // u8: which closing message state 0 prints
constexpr u32 kWOffersMenu = 0x021;   // u8: non-zero: state 0 offers the menu
constexpr u32 kWEntryText = 0x022;    // 16 bytes: the name handed to the text entry
constexpr u32 kWName = 0x042;         // the name buffer
constexpr u32 kWTextA = 0x052;        // a text of the messages of states 10 and 18
constexpr u32 kWTextB = 0x066;        // a text of the messages of states 14 and 31
constexpr u32 kWDialogText = 0x166;   // the second text of dialog A
constexpr u32 kWGiftName = 0x17A;     // the name of the record state 21 adds
constexpr u32 kWDialogArgs = 0x1BC;   // Rec44: the 77-state driver's argument record
constexpr u32 kWMember = 0x1E8;       // u32: the Rec68 being named
constexpr u32 kWPanelVariant = 0x1F0; // s8: byte +2 of the panel's descriptor
constexpr u32 kWParams = 0x1F8;       // TextParamBlock of the messages
constexpr u32 kWNewMember = 0x248;    // Rec68 handed to overlay 11's chooser
constexpr u32 kWBox = 0x28C;          // s8: text box
constexpr u32 kWPanel = 0x28D;        // s8: kind-G panel
constexpr u32 kWListMenu = 0x28E;     // s8: kind-D menu
constexpr u32 kWMenu = 0x28F;         // s8: kind-B menu
constexpr u32 kWPanelDesc = 0x294;    // Rec16 of the panel
constexpr u32 kWCountdown = 0x2A4;    // s32: states 17 and 18

// Fields of the message parameters.
constexpr u32 kPWord0 = kWParams + text::kParamNameCodes;   // +0x1F8
constexpr u32 kPRef1 = kWParams + text::kParamRefCodes + 4; // +0x20C
constexpr u32 kPValue0 = kWParams + text::kParamValues;     // +0x21C
constexpr u32 kPValue1 = kWParams + text::kParamValues + 4; // +0x220
constexpr u32 kPString0 = kWParams + text::kParamStrings;   // +0x230

// Rec44 fields (offsets into the block).
constexpr u32 kDaId = kWDialogArgs + 0x00, kDaMode = kWDialogArgs + 0x02, kDaWord8 = kWDialogArgs + 0x08,
              kDaWord12 = kWDialogArgs + 0x0C, kDaHalf20 = kWDialogArgs + 0x14, kDaHalf36 = kWDialogArgs + 0x24,
              kDaWord40 = kWDialogArgs + 0x28;

// Rec68 fields the screen raises.
constexpr u32 kMemHalf10 = 10, kMemBytes12 = 12, kMemName = 58, kMemNameBytes = 10;

constexpr u32 kPanelPicture = 0x71;
// States the routines name.
constexpr u32 kStateOpen = 0, kStateEnd = 4, kStateCloseWait = 25, kStateMessageWait = 27, kStateClosing = 39;
constexpr u32 kEndCode = 3;

} // namespace ov24
