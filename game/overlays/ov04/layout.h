// Record layouts of overlay 4, the item exchange between two consoles: the
// 16-byte `Ov4Globals` block of the header accessors, the scene's work block
// `Ov4WorkBlock` with its packets, and the weighted kind table loaded at
// scene start. The work block lives on the game heap (kind 8) and is reached
// through a global pointer word whose address each routine holds in a
// literal word of its own; they read the pointer at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov01.h"
#include "game/declarations/ov04.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/windows/layout.h"
#include "game/main/state/records.h"
#include "runtime/kit.h"

namespace ov04 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// Window and menu ids are signed bytes; this one names none.

// Ov4Globals. The static initialiser finds the block and the routine it
// hands the block to through its two literal words; each header accessor
// through a literal word of its own.
constexpr u32 kHeadTargetPool = 0x0233CA90, kHeadGlobalsPool = 0x0233CA94;
constexpr u32 kGlobalsBytes = 16;
constexpr u32 kGlobMode = 0x0;    // s32: 0 sender, 1 receiver
constexpr u32 kGlobVariant = 0x4; // s32: 0 one item, otherwise a list
constexpr u32 kGlobFlag12 = 0xC;  // u8: the receiver of one item may change its kind
constexpr u32 kSetModePool = 0x0233CAA4, kGetModePool = 0x0233CAB4, kSetVariantPool = 0x0233CAC4,
              kGetVariantPool = 0x0233CAD4, kSetFlag12Pool = 0x0233CAE4, kGetFlag12Pool = 0x0233CAF4;

// The prompt veneers' targets.
constexpr u32 kCursorGetPool = 0x0233CB80, kTextOpenPool = 0x0233CB90, kTextOpenParamsPool = 0x0233CB9C;
// Results of the overlay's prompt routines.
constexpr u32 kPromptLeft = 8;

// Ov4WorkBlock. Its size and the kind table's file are literal words of the
// start routine; the pointer word is named by each routine's own literal.
constexpr u32 kWorkBytesPool = 0x0233D2A4, kKindTablePathPool = 0x0233D2AC, kKindTableKindPool = 0x0233D2B0;
constexpr u32 kStartPtrPool = 0x0233D2A8, kEndPtrPool = 0x0233D2F4, kStepPtrPool = 0x0233E25C,
              kSaveStepPtrPool = 0x0233F4A4, kSaveResetPtrPool = 0x0233F2B8, kRandomKindPtrPool = 0x0233F530,
              kCounterPtrPool = 0x0233F564, kAnswerPtrPool = 0x0233EF84, kCheckListPtrPool = 0x0233F290;
constexpr u32 kWbState = 0x0000;     // s32: state of the scene step
constexpr u32 kWbReceiver = 0x0004;  // u32: 1 receiver, 0 sender
constexpr u32 kWbWindow = 0x0008;    // s8: item menu or item window id
constexpr u32 kWbItemIndex = 0x000C; // s32: storage index of the chosen item, -1 none
constexpr u32 kWbFrames = 0x0010;    // s32: frame counter of the waits
constexpr u32 kWbInfoArea = 0x0014;  // u32: 32-byte-aligned exchange-information area inside +0x18..+0x57
constexpr u32 kWbInfoRoom = 0x0018;
constexpr u32 kWbItemPacket = 0x0058;    // 30-byte item packet
constexpr u32 kWbItem = 0x0070;          // GameRec of the item sent or received
constexpr u32 kWbListPacket = 0x0076;    // list packet: count at +0x7A, entries from +0x7C
constexpr u32 kWbNamePacket = 0x17EC;    // 24-byte LinkNamePacket
constexpr u32 kWbHeaderPacket = 0x1804;  // 26-byte header packet
constexpr u32 kWbDescriptorA = 0x1820;   // first LinkXferDescriptor (list only)
constexpr u32 kWbDescriptorB = 0x1838;   // second LinkXferDescriptor
constexpr u32 kWbReceiverByte = 0x1850;  // u8
constexpr u32 kWbTakenOver = 0x1851;     // u8
constexpr u32 kWbAnswer = 0x1852;        // u8: 1 yes, 0 no
constexpr u32 kWbQuestion = 0x1853;      // u8
constexpr u32 kWbNoRoom = 0x1854;        // u8: list receiver has no room
constexpr u32 kWbDispatchArgs = 0x1858;  // 44-byte argument block
constexpr u32 kWbConfirmPrompt = 0x1884; // 152-byte choice-prompt set-up record
constexpr u32 kWbConfirmFlags = 0x191C;  // u8[5]
constexpr u32 kWbAutoAdvance = 0x1921;   // u8
constexpr u32 kWbSaveState = 0x1924;     // s32: 0..4
constexpr u32 kWbListMenu = 0x1928;      // u8: 1 when the variant word was 1 at start
constexpr u32 kWbTakenCount = 0x192A;    // u16
constexpr u32 kWbStorageFull = 0x192C;   // u8
constexpr u32 kWbLidClosed = 0x192D;     // u8
constexpr u32 kWbReplaced = 0x192E;      // u8[1000]: kind replaced before sending
constexpr u32 kWbReplacedCount = 0x1D18; // s32
constexpr u32 kWbKindTable = 0x1D1C;     // FileBuffer {data, size}
constexpr u32 kWbKindTableSize = 0x1D20;
constexpr u32 kWbSleepOff = 0x1D24; // u8
constexpr u32 kWbMinBytes = 0x1D25;
// The information area starts at the first 32-byte boundary at or after +0x18.
constexpr u32 kInfoAreaRound = 0x37;

// Packets: kind byte, 0, language byte, byte sum of the rest.
constexpr u32 kPkKind = 0, kPkLanguage = 2, kPkSum = 3, kPkBody = 4;
constexpr u32 kItemPacketKind = 15, kNamePacketKind = 17, kListPacketKind = 19, kHeaderPacketKind = 20;
constexpr u32 kItemPacketSummed = 26, kHeaderPacketSummed = 22;
constexpr u32 kItemPacketSecond = 26, kItemPacketKindId = 28; // GameRec count and kind id in the item packet
constexpr u32 kListCount = 4, kListEntries = 6, kListMaxEntries = 1000;
using gamestate::kGameRecValue, gamestate::kGameRecId, gamestate::kGameRecBytes;
constexpr u32 kCheckListSummedPool = 0x0233F28C;

// Results of the received-packet checks.
constexpr u32 kCheckNotExamined = 0, kCheckValid = 1, kCheckWrongKind = 2, kCheckWrongSum = 3, kCheckRejected = 6;

// The state an answer on link channel 1 moves the scene to.
constexpr u32 kAnswerStatePool = 0x0233EF88;

// Ov4KindTable: s16 count, then {s16 cumulative weight, s16 kind id}.
constexpr u32 kKindTableWeights = 2, kKindEntryBytes = 4, kKindEntryKind = 2, kKindRandomRange = 1024;
// An item of this kind is sent as a randomly picked kind.
constexpr u32 kRandomisedKind = 180;
} // namespace ov04
