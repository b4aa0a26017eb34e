// The grid mode's message records: the holder global of the message state
// `SecondState` (ten 320-byte rows kept for the message-row window, their ring
// indices and timers, the text parameter block every message takes its
// arguments from, the log mutes) and the work block of the one message box.
// Guest memory formats, read by interpreted game code too.
#pragma once

#include "game/main/windows/layout.h"
#include "game/overlays/ov29/layout.h"

namespace ov29 {
using windows::kNoWindowWord;

// The words that hold the holder's address: SecondStateBase's, which every
// routine whose own pool word is not known reads, and the accessors' own.
constexpr u32 kHolderPool = 0x0234B048;
constexpr u32 kMuteAHolderPool = 0x0234B00C, kWordsCC0HolderPool = 0x0234B0B0, kWordsCD4HolderPool = 0x0234B0C8;

// SecondStateHolder.
constexpr u32 kHolderGroup = 0x0; // u8: group flag of a message with the last key
constexpr u32 kHolderState = 0x4; // u32: SecondState, 0 when none
constexpr u32 kHolderKey = 0x8;   // u32: key of the last message

// SecondState: 3312 bytes.
constexpr u32 kSecondBytes = 0xCF0;
constexpr u32 kRowBytes = 320, kRows = 10;
constexpr u32 kSsGroupFlags = 0xC80; // u8 per row
constexpr u32 kSsRowsHeld = 0xC8A;   // u8: a box is open, the countdown waits
constexpr u32 kSsByteC8B = 0xC8B;    // u8
constexpr u32 kSsWrite = 0xC8C;      // s16: row of the next stored line
constexpr u32 kSsRead = 0xC8E;       // s16: next row to show
constexpr u32 kSsCountdown = 0xC90;  // s16: frames until the row window closes
constexpr u32 kSsHalfC92 = 0xC92;    // s16
constexpr u32 kSsRowState = 0xC98;   // s32: kRowsIdle, kRowsWanted, kRowsShowing
constexpr u32 kSsParams = 0xC9C;     // TextParamBlock, 80 bytes
constexpr u32 kSsWordsC9C = 0xC9C;   // 4 words
constexpr u32 kSsWordsCAC = 0xCAC;   // 5 words: numbers
constexpr u32 kSsWordsCC0 = 0xCC0;   // 5 words
constexpr u32 kSsWordsCD4 = 0xCD4;   // 5 words: string pointers
constexpr u32 kSsParamFlags = 0xCE8; // the parameter block's flags word
constexpr u32 kSsRowWindow = 0xCEC;  // s8: the row window, -2 none
constexpr u32 kSsMuteA = 0xCED;      // u8
constexpr u32 kSsMuteB = 0xCEE;      // u8

constexpr u32 kRowsIdle = 0, kRowsWanted = 1, kRowsShowing = 2;
constexpr u32 kCountdownFrames = 240;

// The word that holds the message box's block (0 while none is open), as the
// box routines' pool words hold it: MessageBoxResult's, for the routines whose
// own is not known, and the small accessors' own.
constexpr u32 kBoxPointerPool = 0x0234D89C;
constexpr u32 kPortraitResetBoxPool = 0x0234D68C, kTextEndBoxPool = 0x0234D85C, kMenuHookBoxPool = 0x0234D888;

// MessageBox.
constexpr u32 kBoxText = 0x10;        // s8: text-box window, -2 none
constexpr u32 kBoxMenu = 0x11;        // s8: choice menu window, -2 none
constexpr u32 kBoxPortrait = 0x12;    // s8: portrait window, -2 none
constexpr u32 kBoxParams = 0x14;      // TextParamBlock copy
constexpr u32 kBoxPrintFlags = 0x464; // u16
constexpr u32 kBoxHasChoice = 0x466;  // u8
constexpr u32 kBoxNoCancel = 0x467;   // u8
constexpr u32 kBoxCursor = 0x468;     // s16
constexpr u32 kBoxMenuOpen = 0x46A;   // s16
constexpr u32 kBoxResult = 0x46C;     // s32: -1 none, the chosen value, 2 cancelled
constexpr u32 kBoxItems = 0x470;      // u32: item table, 0 the default one
constexpr u32 kBoxMenuHook = 0x474;   // u32: routine run once the menu opens

// ChoiceSpec: 8 bytes.
constexpr u32 kSpecByte0 = 0, kSpecNoCancel = 1, kSpecCursor = 2, kSpecItems = 4, kSpecBytes = 8;

// The SecondState block, through the holder.
inline u32 SecondStateOf(u32* r) { return fen::Ld32(r, fen::Ld32(r, kHolderPool) + kHolderState); }
// The message box's block.
inline u32 BoxOf(u32* r, u32 pool = kBoxPointerPool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

} // namespace ov29
