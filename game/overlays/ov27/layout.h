// Record layouts of overlay 27, the conversation screen: the `Ov27Block` its
// translated routines share. No routine here takes or frees the block; each
// reaches it through a pool word of its own that names the word holding its
// address, and reads that word at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov27.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov27 {
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

constexpr u32 kNoWindowS = 0xFFFFFFFE; // the same read back sign-extended

// Ov27Block.
constexpr u32 kBkState = 0;                   // u32: the state last entered; 35 while a text is waited for
constexpr u32 kBkNext = 4;                    // u32: the state to follow
constexpr u32 kBkHostBox = 8;                 // s8: the host's text box
constexpr u32 kBkItem = 16;                   // GameRec of the item: count +18, id +20
constexpr u32 kBkItemCount = 18;              // u16
constexpr u32 kBkItemId = 20;                 // s16
constexpr u32 kBkWord48 = 48;                 // u32
constexpr u32 kBkHalf52 = 52, kBkHalf54 = 54; // u16
constexpr u32 kBkByte56 = 56;                 // u8
constexpr u32 kBkFlag = 128;                  // u8: 0 or 1, set before most texts
constexpr u32 kBkLineBytes = 136;             // u8[4]: per-line bytes of the kind-B menus
constexpr u32 kBkTextBox = 141;               // s8: the conversation's text box
constexpr u32 kBkRecordList = 143;            // u8
constexpr u32 kBkStorage = 144;               // u8
constexpr u32 kBkMenu = 145;                  // s8: the kind-B menu
constexpr u32 kBkItemWindow = 146;            // u8: the kind-E item window
constexpr u32 kBkParams = 148;                // TextParamBlock of every print
constexpr u32 kBkFormatted = 228;             // 64 bytes
constexpr u32 kBkName = 292;                  // the item's name
constexpr u32 kBkDescriptor = 420;            // Rec16
constexpr u32 kBkByte1080 = 1080;             // u8
constexpr u32 kFormattedBytes = 64;
// Fields of the parameter block the states fill.
constexpr u32 kBkParamWord = kBkParams;                          // +148
constexpr u32 kBkParamRef0 = kBkParams + text::kParamRefCodes;   // +164
constexpr u32 kBkParamRef2 = kBkParamRef0 + 8;                   // +172
constexpr u32 kBkParamValue0 = kBkParams + text::kParamValues;   // +184
constexpr u32 kBkParamValue2 = kBkParamValue0 + 8;               // +192
constexpr u32 kBkParamString0 = kBkParams + text::kParamStrings; // +204

// States the routines name.
constexpr u32 kStateWaiting = 35;

} // namespace ov27
