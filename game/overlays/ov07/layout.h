// Record layouts and literal words of overlay 7, the peer-registration
// scenes: the work blocks of the link sequence, the two scenes and the two
// exchange sub-scenes, the prompt routines' result codes and
// the literal words through which they reach the main program's prompt
// module.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "game/declarations/ov07.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov07 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using windows::kNoWindowWord;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// The leave code of both prompt kinds; the scenes' item values are all non-zero.
constexpr u32 kPromptLeft = 21;
// The prompt routines' literal words: the main program's cursor routine and text-prompt opener.
constexpr u32 kChoiceCursorPool = 0x0233F6A8, kMessageOpenPool = 0x0233F6B8;

// Ov7LinkStepBlock (the link sequence over overlay 1's session routines).
constexpr u32 kLinkStepBytes = 20;
constexpr u32 kLinkStepCreatePool = 0x0233CAC4, kLinkStepSetParamPool = 0x0233CAE4, kLinkStepRunPool = 0x0233CCEC,
              kLinkStepStatusPool = 0x0233CD00, kLinkStepFreePool = 0x0233CD2C;
constexpr u32 kLkState = 0x00;     // s32: 0..5
constexpr u32 kLkResult = 0x04;    // s32: 0 none yet, 1 ended (or reply 0), 2 reply non-zero, 3 refused, 4 error
constexpr u32 kLkFinalByte = 0x08; // u8: from Ov1LinkFinalByte at the end
constexpr u32 kLkParam = 0x0C;     // u32: the parameter word to send
constexpr u32 kLkHasParam = 0x10;  // u8: 1 once a parameter was set

// Ov7SceneAWork (scene A, the top menu of the two exchange sub-scenes).
constexpr u32 kSceneABytes = 4;
constexpr u32 kSceneACreatePool = 0x0233CD64, kSceneAUpdatePool = 0x0233CF4C, kSceneAFreePool = 0x0233CF8C;
constexpr u32 kSaState = 0x0; // s32
// The running state of sub-scene A (sub-scene B's is 0x1000 above it), the
// top menu's third and fourth arguments, the leaving state, and the word
// stored when sub-scene B starts.
constexpr u32 kSceneAXferAStatePool = 0x0233CF50, kSceneAMenuItemsPool = 0x0233CF54, kSceneAMenuWordPool = 0x0233CF58,
              kSceneALeaveStatePool = 0x0233CF5C, kSceneAXferBStatePool = 0x0233CF60;
// Overlay 1's saved-index slot of the top menu.
constexpr u32 kSceneAMenuSlot = 5;

// Ov7SceneBWork (scene B, the registered-peer list).
constexpr u32 kSceneBBytes = 0x30C;
constexpr u32 kSceneBCreatePool = 0x0233CFEC, kSceneBUpdatePool = 0x0233D8D4, kSceneBFreePool = 0x0233D99C,
              kSceneBMarkedCountPool = 0x0233D9D8;
constexpr u32 kSbState = 0x000;      // s32
constexpr u32 kSbMenuId = 0x004;     // s8: the list menu's id, -2 when none exists
constexpr u32 kSbEntryCount = 0x008; // s32: list entries, 0..16
constexpr u32 kSbEntries = 0x00C;    // 16 entries of 4 bytes: u16 peer slot, u8 mark
constexpr u32 kSbEntryBytes = 4, kSbEntryMark = 2;
constexpr u32 kSbSelected = 0x1CC;   // s32: the selected list entry
constexpr u32 kSbPeerCopies = 0x04C; // 16 x 24 bytes: name (12), identity (12) of each slot before a removal
constexpr u32 kSbPeerCopyBytes = 24, kSbPeerCopyIdentity = 12;
constexpr u32 kSbMenuSetup = 0x1D0; // 16 bytes: the list menu's set-up record
constexpr u32 kSbPrompt = 0x26C;    // 152 bytes: the per-entry menu's prompt block
constexpr u32 kSbPanel = 0x268;     // u32: the panel object, 0 when none
constexpr u32 kSbItemFlagsAddress =
    0x2CC;                          // u32: address of +0x304 (word +0x60 of the per-entry menu's set-up record)
constexpr u32 kSbItemFlags = 0x304; // u8[4]: per-entry menu item flags (3 = not available)
constexpr u32 kSbChanged = 0x308;   // u8: the table changed, leaving the list saves
constexpr u32 kSbRemovalConfirmed = 0x309; // u8
// Overlay 1's saved-index slot of the list cursor.
constexpr u32 kSceneBListSlot = 2;
constexpr u32 kNoMenu = 0xFE;

// Ov7XferAWork (sub-scene A, peer registration over the link).
constexpr u32 kXferABytes = 0xD8;
constexpr u32 kXferACreatePool = 0x0233EA20, kXferARunPool = 0x0233F590, kXferAFreePool = 0x0233F634;
constexpr u32 kXaState = 0x00;        // s32
constexpr u32 kXaRole = 0x08;         // u32: 0 or 1, for the session parameters
constexpr u32 kXaRecvIdRecord = 0x0C; // 16 bytes: the peer's Ov7IdRecord (identity from +0x10)
constexpr u32 kXaPeerIdentity = 0x10;
constexpr u32 kXaRecvName = 0x2C; // 24 bytes: the peer's name packet (name from +0x30)
constexpr u32 kXaPeerName = 0x30;
constexpr u32 kXaSentName = 0x44;      // 24 bytes: kind, 0, language, sum, 20-byte name
constexpr u32 kXaDescriptors = 0x5C;   // two 24-byte transfer descriptors
constexpr u32 kXaRoleByte = 0x8C;      // u8
constexpr u32 kXaQuestionReady = 0x8E; // u8: set outside the sub-scene before role 1 asks
constexpr u32 kNamePacketBytes = 24, kNamePacketKind = 0x11, kNamePacketNameBytes = 20;
constexpr u32 kXaWord4 = 0x04;    // u32
constexpr u32 kXaInfoArea = 0x90; // u32: the 32-byte-aligned information area inside the block
constexpr u32 kXaByteD4 = 0xD4;   // u8: 1 at create
// The information area starts at the first 32-byte boundary at or after block + 0x94.
constexpr u32 kXaInfoAreaRound = 0xB3;

// Ov7IdRecord (the 16-byte packet both consoles exchange): kind, 0,
// language byte, byte sum of the 12-byte payload that follows.
constexpr u32 kIdRecordBytes = 16, kIdRecordPayload = 4, kIdRecordPayloadBytes = 12, kIdRecordKindValue = 12;
constexpr u32 kIrKind = 0, kIrLanguage = 2, kIrSum = 3;
// Sub-scene A's sent identity record, the accepted flag its answer handler sets,
// and the handler's literal words (the block, the state it stores).
constexpr u32 kXaSentIdRecord = 0x1C, kXaAccepted = 0x8D;
constexpr u32 kAnswerHandlerPool = 0x0233EAEC, kAnswerHandlerStatePool = 0x0233EAF0;
// The veneer that opens a text prompt with a TextParamBlock.
constexpr u32 kMessageWithParamsPool = 0x0233F6C4;

// Ov7XferBWork (sub-scene B, peer entry by code and name).
constexpr u32 kXferBBytes = 0x58;
constexpr u32 kXferBCreatePool = 0x0233DE58, kXferBRunPool = 0x0233E4A8, kXferBFreePool = 0x0233E53C,
              kXferBChangedPool = 0x0233E550;
constexpr u32 kXbState = 0x00;        // s32
constexpr u32 kXbSlot = 0x04;         // s32: peer slot 0..15, negative for a new peer
constexpr u32 kXbName = 0x08;         // 20 bytes: the name being edited
constexpr u32 kXbNameAtCreate = 0x1C; // 20 bytes
constexpr u32 kXbDialogResult = 0x30; // s32: the name dialog's last result
constexpr u32 kXbCodeLo = 0x34;       // u32: the 64-bit peer code
constexpr u32 kXbCodeHi = 0x38;       // u32
constexpr u32 kXbNameToStore = 0x3C;  // 12 bytes
constexpr u32 kXbIdentity = 0x48;     // 12 bytes: built from the code by overlay 0
constexpr u32 kXbChanged = 0x54;      // u8: 1 once a slot was written or a peer registered
constexpr u32 kXbCodeEditable = 0x55; // u8
constexpr u32 kXbEntryResult = 0x56;  // u8: the text entry's result, 0 take, 1 back
constexpr u32 kXbNameBytes = 10, kXbNameField = 20, kXbCodeDefaultHi = 0xE8;
constexpr u32 kXferBDefaultCodePool = 0x0233DE5C;
// Overlay 0's peer-table routines that have no row of their own.
constexpr u32 kOvl0PeerRegister = 0x022BCDBC;     // (identity, name, flag) -> 0 registrable; 1..4 refusals
constexpr u32 kOvl0PeerRead = 0x022BCF14;         // (slot, identity destination, name destination)
constexpr u32 kOvl0PeerNameSet = 0x022BCFD0;      // (slot, name)
constexpr u32 kOvl0PeerFind = 0x022BD02C;         // (identity) -> slot
constexpr u32 kOvl0PeerFreeSlot = 0x022BD398;     // () -> 0 when no peer can be added
constexpr u32 kOvl0IdentityFromCode = 0x022BD43C; // (destination, low, high) -> 0 when the code is not valid

// Overlay 0 and overlay 1 routines that have no row of their own in the
// declarations table (called by constant address; the registry runs what is
// loaded there). 0x022BCCF4 and 0x022BD744 hold overlay-10 rows, refused
// while overlay 0 is loaded.
constexpr u32 kOvl0Number = 0x022BCDA4;          // () -> r0:r1, the 64-bit number of the link start
constexpr u32 kOvl0LinkCheck = 0x022BCCAC;       // () -> 0 or non-zero
constexpr u32 kOvl0QueryFlag = 0x022BCCF4;       // () -> 0 or non-zero
constexpr u32 kOvl0CommitStarted = 0x022BD264;   // ()
constexpr u32 kOvl0PeerFlagGet = 0x022BD284;     // (entry) -> flag
constexpr u32 kOvl0SlotDataSave = 0x022BD578;    // (78-byte area)
constexpr u32 kOvl0SlotDataRestore = 0x022BD5A0; // (78-byte area)
constexpr u32 kOvl0TextStored = 0x022BD5C8;      // () -> non-zero when a text is stored
constexpr u32 kOvl0StoredText = 0x022BD5EC;      // () -> address of the stored text
constexpr u32 kOvl0TextGuarded = 0x022BD600;     // () -> non-zero when a code guards the text
constexpr u32 kOvl0Code = 0x022BD630;            // () -> the stored code, s32
constexpr u32 kOvl0CodeSet = 0x022BD648;         // (u16)
constexpr u32 kOvl0NumberSet = 0x022BD6A8;       // (u16)
constexpr u32 kOvl0TextChanging = 0x022BD6C0;    // ()
constexpr u32 kOvl0OptionGet[4] = {0x022BD6E0, 0x022BD6F4, 0x022BD708, 0x022BD71C};
constexpr u32 kOvl0OptionSet[4] = {0x022BD730, 0x022BD744, 0x022BD758, 0x022BD76C};
constexpr u32 kOv1AnswerCheck = 0x0232C8B4;     // (value of Ov1LinkRecvBuffer) -> partner's answer
constexpr u32 kOv1DigitEntryOpen4 = 0x02335848; // (4, low, high, s16): the four-digit entry
constexpr u32 kOv1LinkAbort = 0x02338C34;       // ()

// Ov7LinkStartWork (the link start module: overlay 0's suite, its number, one link session).
constexpr u32 kLinkStartBytes = 4;
constexpr u32 kLinkStartCreatePool = 0x0233E588, kLinkStartReleasePool = 0x0233E5C4,
              kLinkStartUpdatePool = 0x0233E9A8;
constexpr u32 kLsState = 0; // u32: 0..12

// The list callbacks read scene B's block through literal words of their own.
constexpr u32 kListEntryTextPool = 0x0233DA9C, kListMarkKeyPool = 0x0233DB4C, kListEntryDrawPool = 0x0233DC3C;
constexpr u32 kSbEntryCapacity = 16;

// Ov7TextSceneWork (the text scene over overlay 0's stored text and its
// four-digit code). Every routine reaches the record's pointer word through
// a literal word of its own.
constexpr u32 kTextSceneSizePool = 0x0233FDC0, kTextSceneCreatePool = 0x0233FDC4, kTextSceneKHalfPool = 0x0233FDC8,
              kTextSceneReleasePool = 0x0233FDF4, kTextSceneUpdatePool = 0x02340D64, kCodeEntryResetPool = 0x02341518,
              kCodeEntryStepPool = 0x02341600, kOptionsWindowClosePool = 0x02341734, kPanelOpenPool = 0x02341798,
              kPanelClosePool = 0x023417FC, kPanelDrawPool = 0x023418B8;
constexpr u32 kTsPhase = 0;           // u32: 0..54
constexpr u32 kTsCodeState = 4;       // u32: the code entry's sub-state, 0..3
constexpr u32 kTsCodeCheck = 8;       // u8: 1 = compare with overlay 0's code
constexpr u32 kTsCodeLo = 12;         // u32: the code entry's 64-bit value (initial, then entered)
constexpr u32 kTsCodeHi = 16;         // u32
constexpr u32 kTsNumberLo = 20;       // u32: the four-digit number entered before the second send
constexpr u32 kTsNumberHi = 24;       // u32
constexpr u32 kTsTransferDone = 28;   // u8: 1 when the transfer ran through
constexpr u32 kTsSendValue = 30;      // s16: what the first block preparation returned
constexpr u32 kTsTextA = 32;          // char[54]: the text viewed, entered or sent
constexpr u32 kTsTextB = 86;          // char[54]: the second entry
constexpr u32 kTsEditedText = 140;    // u32: 0 text A, 1 text B
constexpr u32 kTsLinkBuffer = 688;    // u32: 32-byte aligned link buffer inside the record
constexpr u32 kTsOptions = 692;       // u8[4]: overlay 0's option bytes
constexpr u32 kTsOptionsWindow = 696; // s8: the kind-K options window, -2 none
constexpr u32 kTsOptionWords = 700;   // u32[4]: 1 where the option byte is 0
constexpr u32 kTsKBlock = 740;        // the kind-K window's block: cursor, 13, u16, 16
constexpr u32 kTsMenuPrompt = 892;    // 152-byte main-menu prompt block
constexpr u32 kTsMenuItemFlags = 1044, kTsMenuItemFlagCount = 5; // u8[5]: 3 = not available
constexpr u32 kTsSaved = 1049;                                   // u8: 1 after a save that returned 0
constexpr u32 kTsSlotCopy = 1050;  // 78 bytes: overlay 0's slot data before a slot reset
constexpr u32 kTsSessionOk = 1128; // u8
constexpr u32 kTsPanel = 1129;     // s8: the kind-H text panel, -2 none
constexpr u32 kTextBytes = 54;
// The link buffer starts at the first 32-byte boundary at or after record + 0x90.
constexpr u32 kTsLinkBufferRound = 175;
constexpr u32 kPromptItemFlagsWord = 96; // word of a prompt block that points at the item flags

} // namespace ov07
