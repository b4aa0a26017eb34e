// Record layouts of overlay 19, the record-use screen: the `Ov19State` block
// every routine shares (reached through a pool word holding the address of
// `Ov19StatePtr`, read at each use), the 184-byte `Ov19ChangeRecord`, the
// rows of the overlay's record and outcome tables, and the cursor memo.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov11.h"
#include "game/declarations/ov19.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/state/records.h"

namespace ov19 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// A call from a helper of a routine's body (which returns fen::Flow).
#define OV19_HELPER_CALL_NTH(callee, nth) FEN_CALL_NTH(callee, nth)
#define OV19_HELPER_CALL(callee) OV19_HELPER_CALL_NTH(callee, 1)
#define OV19_HELPER_CALL_OVERLAY(callee) FEN_CALL_OVERLAY(callee)

// The main routine's pool word holding the address of Ov19StatePtr; the
// overlay's routines share that one pointer word.
constexpr u32 kStatePointerPool = 0x0238B424;
inline u32 State(u32* r) { return fen::Ld32(r, fen::Ld32(r, kStatePointerPool)); }

constexpr u32 kScratchHeapKind = 15;
constexpr u32 kMemberReference = 0x20000; // text block word 0: a member id
constexpr u32 kTextStyle = 28;            // formatting flags of the result texts

// Ov19State.
constexpr u32 kStState = 0;           // u32: state of the process update, 0..21
constexpr u32 kStMenuState = 4;       // s32: state of the main routine, 0..64
constexpr u32 kStResumeState = 8;     // s32: state after a wait; -1 none
constexpr u32 kStTopWindow = 12;      // s8: kind-G window at the top
constexpr u32 kStTopWindowDesc = 16;  // 16 bytes: the picture descriptor it shows
constexpr u32 kStListWindow = 32;     // s8: overlay-10 list window or menu-C window
constexpr u32 kStInfoWindow = 33;     // s8: kind-E information window
constexpr u32 kStDialog = 34;         // s8: dialog or record-list window
constexpr u32 kStEntryFlags = 35;     // u8 per entry of the entry list
constexpr u32 kStChosenPos = 88;      // u32
constexpr u32 kStTeamSlots = 92;      // 5 bytes
constexpr u32 kStEntryCount = 100;    // u32
constexpr u32 kStEntryList = 104;     // s16 per entry: GameRec indices
constexpr u32 kStChosenRec = 204;     // 3 x u16: the used GameRec's halfwords
constexpr u32 kStChosenRecId = 208;   // s16
constexpr u32 kStMemberId = 212;      // u32: low 16 bits signed
constexpr u32 kStRec68Count = 216;    // u16
constexpr u32 kStRec68Copy = 218;     // 32 bytes
constexpr u32 kStTextPick = 250;      // u16
constexpr u32 kStCategory = 252;      // u32: category of effect, 0..6
constexpr u32 kStFrameCounter = 256;  // u16
constexpr u32 kStOutcomeCode = 258;   // u8
constexpr u32 kStPickedKind = 260;    // u16
constexpr u32 kStPickedKindB = 262;   // u16
constexpr u32 kStEffectResult = 264;  // u32
constexpr u32 kStChangeRecord = 268;  // an Ov19ChangeRecord
constexpr u32 kStResultKind = 452;    // u32: 0 no result text, 1..12 its kind
constexpr u32 kStTextAFlags = 456;    // u16
constexpr u32 kStTextBFlags = 458;    // u16
constexpr u32 kStTextA = 460;         // 1024 bytes
constexpr u32 kStTextB = 1484;        // 1024 bytes
constexpr u32 kStRequestFlags = 2508; // u32: flags word of the request that started the screen
constexpr u32 kStRequestParam = 2512; // 152 bytes: the request's parameter block
constexpr u32 kStEndRoutine = 2644;   // u32 of the parameter block: routine to call at the end
constexpr u32 kStEndArgument = 2648;  // u32: its argument
constexpr u32 kTextSize = 1024;
constexpr u32 kRequestCallsEndRoutine = 0x100;

// Values of `state` the routines here hand to the process update.
constexpr u32 kStateIdle = 0, kStateMain = 1, kStateResults = 12;
constexpr u32 kStateKindUnchecked = 8, kStateRoleMember = 9, kStateOtherMember = 10;
// Values of `menuState`.
constexpr u32 kMenuAfterUse = 3, kMenuEnd = 39, kMenuPickedKind = 42, kMenuPickedKindB = 47, kMenuOutcome = 58,
              kMenuAwaitRequest = 61, kMenuPostStatus = 64;

// Ov19ChangeRecord (184 bytes).
constexpr u32 kCrRequested = 0;               // s16[6]
constexpr u32 kCrApplied = 12;                // s16[6]
constexpr u32 kCrChanged = 24;                // u8[6]
constexpr u32 kCrMode = 32;                   // u32: 1 apply every request, else stop after the first
constexpr u32 kCrCountA = 36, kCrCountB = 40; // u32
constexpr u32 kCrListA = 44, kCrListB = 113;  // u8[69]
constexpr u32 kChangeRecordBytes = 184, kChangeFields = 6;
constexpr u32 kApplyAll = 1;

// Ov19RecordTable: 66 rows of 22 bytes.
constexpr u32 kRowId = 0;       // s16
constexpr u32 kRowChanges = 2;  // s16[6]
constexpr u32 kRowWeights = 14; // u16[4]
constexpr u32 kRowBytes = 22, kRowCount = 66;

// Ov19OutcomeRows: 6 rows of {u8 code, u8 minimum}.
constexpr u32 kOutcomeCode = 0, kOutcomeMinimum = 1, kOutcomeRowBytes = 2, kOutcomeRowCount = 6;

// Fields of a 68-byte member record the changes touch.
constexpr u32 kMemberLevelByte = 1, kMemberKind = 4, kMemberHalf8 = 8, kMemberHalf10 = 10, kMemberBytes12 = 12,
              kMemberEntryBits = 20;
constexpr u32 kMemberEntries = 68; // entries 1..68 of the kind's lists

// GameRec.
using gamestate::kGameRecFlags, gamestate::kGameRecValue, gamestate::kGameRecId;

} // namespace ov19
