// Record layouts and literal words of overlay 9, the music player and its three window kinds.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov09.h"
#include "game/main/base/input/keys.h"
#include "game/main/sound/interface_sounds.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov09 {
using text::kParamBlockSize;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;
using namespace keys;
using windows::kTplRoutine, windows::kTplX, windows::kTplY, windows::kTplWidth, windows::kTplHeight,
    windows::kTplLayer, windows::kTplStyle, windows::kTplObject, windows::kTplSize;

inline constexpr s32 S(u32 v) { return static_cast<s32>(v); }

// Ov9TrackEntry: 4-byte rows of a list that ends with a title id of 0; a
// sound id of 0 marks a row the player never selects.
constexpr u32 kTeTitle = 0, kTeSound = 2, kTeSize = 4;

// Ov9TrackPlayer (52 bytes, owned by the caller: overlay 1's state block holds two).
constexpr u32 kTpEntries = 0;    // u32: the Ov9TrackEntry array, or 0
constexpr u32 kTpCount = 4;      // s32: rows before the terminator
constexpr u32 kTpChosen = 8;     // s32: the row the list window's cursor is on
constexpr u32 kTpCurrent = 12;   // s32: the current track, -1 none
constexpr u32 kTpSpare16 = 16;   // u16, u16 at +18: cleared, not otherwise used here
constexpr u32 kTpPlaying = 20;   // u8
constexpr u32 kTpLocked = 21;    // u8: key lock
constexpr u32 kTpRepeat = 22;    // u8: repeat one
constexpr u32 kTpButton1 = 24;   // s32: highlight frames of touch button 1
constexpr u32 kTpButton2 = 28;   // s32: highlight frames of touch button 2
constexpr u32 kTpPlayed = 32;    // s32: frames since the start, -1 stopped
constexpr u32 kTpCountdown = 36; // s32: auto-advance countdown, negative = not running
constexpr u32 kTpNotice = 40;    // s32: lock-notice frames
constexpr u32 kTpKeyGuard = 44;  // s32: frames in which X, Y, L and R are ignored
constexpr u32 kTpWord48 = 48;    // s32: cleared with the timers
constexpr u32 kTpSize = 52;
constexpr u32 kNoTrack = 0xFFFFFFFF;

// The player's timing, in frames.
constexpr u32 kRestartAfter = 180, kEndedGap = 60, kLoopGrant = 600, kFadeAt = 300, kNoticeFrames = 120,
              kGuardFrames = 4, kHighlightFrames = 4;

// Newly pressed pad keys (MaskRecordStep).
constexpr u32 kPadShoulders = kKeyL | kKeyR;
// The keys that raise the lock notice while locked.
constexpr u32 kLockedKeysPool = 0x0233DEE8;

// Interface sounds by MenuListSound's table entry.
using sounds::kSoundConfirm, sounds::kSoundCancel, sounds::kSoundRefused;
// TouchInRect's flag mask for a press.
constexpr u32 kTouchPressed = 2;

// Window input words (MenuListInput, ListInputSample).
constexpr u32 kInA = 0x1, kInB = 0x2, kInDirections = 0xF0, kInStart = 0x100;

// The WindowSlot fields the window kinds use (WindowTemplate's are the window manager's).
constexpr u32 kSlotObject = 12, kSlotId = 16, kSlotResult = 184;
constexpr u32 kResultRunning = 0xFFFFFFFF, kResultDecided = 0xFFFFFFFC, kResultCancelled = 0xFFFFFFFB;
constexpr u32 kCreateMode = 3;
constexpr u32 kRectSize = 16, kSnapshotSize = 36, kParamsSize = 152;
constexpr u32 kMenuTop = 0, kMenuLeft = 8; // the menu object's pixel rectangle

// Menu flags kept at +256 of every kind object.
constexpr u32 kMfTouchRows = 0x1, kMfByValue = 0x20, kMfMarks = 0x200, kMfAnchorY = 0x100000, kMfAnchorX = 0x200000,
              kMfDefaultAnchors = kMfAnchorX | kMfAnchorY, kMfKeep = 0x400000, kMfNoInteraction = 0x800000,
              kMfNoConfirmSound = 0x80000000;
constexpr u32 kMfTrackList = 0x20 | 0x8000; // added by the track list's creator

// The kind objects' common head.
constexpr u32 kKoWord0 = 0, kKoPlayer = 4, kKoMenu = 8, kKoFlags = 256, kKoParams = 260;
constexpr u32 kKoCursor = kKoParams + 0, kKoMarks = kKoParams + 96; // words of the parameter block copy
constexpr u32 kWindowHeapKind = 8;

// MenuItemEntry: a 256-byte text and its value word.
constexpr u32 kItemText = 0, kItemValue = 256, kItemSize = 260, kItemTextSize = 256;
// The caller's item lists: 8-byte rows ending with a text id of 0.
constexpr u32 kListText = 0, kListValue = 4, kListRowSize = 8;

// Row colours.
constexpr u32 kColourMarked = 0x42, kColourRow = 0x44, kColourCurrent = 0x45;
constexpr u32 kMarkBit = 0x2;
constexpr u32 kRowX = 13, kSizingMargin = 16;

// Ov9TrackMenu (428 bytes).
constexpr u32 kTmSize = 428, kTmNames = 412, kTmState = 416, kTmDecided = 420, kTmCancelled = 421, kTmKeys = 424;
constexpr u32 kTmFormatPool = 0x0233E2C8, kTmWord0Pool = 0x0233E2CC, kTmTemplatePool = 0x0233E2D0,
              kTmTouchRowPool = 0x0233E7F0, kTmRowFormatPool = 0x0233E914;
constexpr u32 kTmRowText = 1264; // "<number> <title>"

// Ov9PairMenu (436 bytes).
constexpr u32 kPmSize = 436, kPmNamesA = 412, kPmNamesB = 416, kPmState = 420, kPmDecided = 424, kPmCancelled = 425,
              kPmKeys = 428, kPmKeepOnCancel = 432;
constexpr u32 kPmTemplatePool = 0x0233EC18, kPmWord0Pool = 0x0233EC1C, kPmTouchRowPool = 0x0233F134;
// The row that can be chosen while the player is locked.
constexpr u32 kPmLockedRow = 3;

// Ov9Panel (688 bytes).
constexpr u32 kPnSize = 688, kPnState = 412, kPnTextId = 416, kPnWidth = 420, kPnText = 424, kPnTextY = 680,
              kPnTextX = 684;
constexpr u32 kPnFormatPool = 0x0233F3B4, kPnTemplatePool = 0x0233F3B8, kPnWord0Pool = 0x0233F3BC;
constexpr u32 kPnHeight = 2, kPnLineHeight = 12;

// Word copies between guest records (templates, parameter blocks, player copies).
inline void CopyWords(u32* r, u32 to, u32 from, u32 bytes) {
    for (u32 i = 0; i < bytes; i += 4) fen::St32(r, to + i, fen::Ld32(r, from + i));
}

// Overlay 1's display entry (no translation): r0 = what shows, r1 = its player.
constexpr u32 kOv1DisplayEntry = 0x02330E38;
constexpr u32 kDisplayNone = 0, kDisplayPanel = 1, kDisplayTrackList = 2, kDisplayPairList = 3;

} // namespace ov09
