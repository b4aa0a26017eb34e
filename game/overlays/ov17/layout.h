// Record layouts of overlay 17, the roster screen: the state block
// `Ov17State` (made by the overlay's untranslated code, its address in the
// overlay's state-pointer word), its window slots and the keep mask's bits.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov17.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov17 {
using windows::kNoWindow;
using windows::kNoWindowWord;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Window ids are signed bytes; -2 is "no window".

// Ov17State (its size is not visible to the translated routines).
constexpr u32 kStTextBox = 0x00;      // s8: slot 0
constexpr u32 kStPicture = 0x01;      // s8: slot 1, kind G
constexpr u32 kStSlot2Menu = 0x02;    // s8: kind B
constexpr u32 kStSlot3Menu = 0x03;    // s8: kind B
constexpr u32 kStSlot4Menu = 0x04;    // s8: kind B
constexpr u32 kStSummary = 0x05;      // s8: dialog B's window
constexpr u32 kStEntryMenu = 0x06;    // s8: kind I, the record's entry menu
constexpr u32 kStKindE = 0x07;        // s8: kind E
constexpr u32 kStSlot8Menu = 0x08;    // s8: kind B
constexpr u32 kStPanelFlag = 0x09;    // u8
constexpr u32 kStParams = 0x0C;       // TextParamBlock of the messages
constexpr u32 kStParamMember = 0x0C;  // word +0: the chosen member, tagged
constexpr u32 kStParamNumber = 0x30;  // word +36
constexpr u32 kStMain = 0x6C;         // u32: 1 leaves the screen
constexpr u32 kStSub = 0x74;          // u32
constexpr u32 kStNextStep = 0x78;     // u32
constexpr u32 kStKeepMask = 0x7E;     // u16: bit set = that window stays
constexpr u32 kStMember = 0x258;      // s16: the chosen roster member
constexpr u32 kStRecordTable = 0x264; // u32
constexpr u32 kStRecordIndex = 0x268; // u16

constexpr u32 kMainLeaving = 1, kSubFinished = 3;

// Keep-mask bits by window.
constexpr u32 kKeepTextBox = 1u << 0, kKeepPicture = 1u << 1, kKeepSlot2 = 1u << 2, kKeepSlot4 = 1u << 3,
              kKeepSlot3 = 1u << 4, kKeepMemberList = 1u << 5, kKeepSummary = 1u << 6, kKeepEntryMenu = 1u << 7,
              kKeepKindE = 1u << 8, kKeepSlot8 = 1u << 9;

// A member as the message parameters carry it.
constexpr u32 kMemberTag = 0x20000;

} // namespace ov17
