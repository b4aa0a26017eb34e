// Record layouts and literal words of overlay 1, the local wireless play front layer: the link layer over overlay 0's driver commands, the block exchange, the entry points other overlays call and the player-facing screens.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "runtime/kit.h"

namespace ov01 {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// ---- Routines other overlays call -------------------------------------------
// The wireless session, block transfers, link pair, flags and mode codes that
// the scene overlays reach by constant address. Each module finds its record
// through a handle block of its own: a literal word names the block, and word
// +4 of the block holds the record's address (read on every call).
constexpr u32 kHandleRecord = 0x04;
// Word +8 of the link module's handle block, cleared by a pair proposal.
constexpr u32 kHandleLinkWord8 = 0x08;
// The record behind the handle block named by the literal word at `pool`.
inline u32 HandleRecord(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kHandleRecord); }

// Ov1SessionWork (overlay 1's wireless session and its block transfers).
constexpr u32 kSwMode = 0x00;         // u32: mode code (19 when the open passes on, 18 by a send start)
constexpr u32 kSwNextMode = 0x04;     // u32: follow-up mode code, 8 after the extra set-up, else 7
constexpr u32 kSwState = 0x0C;        // u32: session state 0..12
constexpr u32 kSwExtraRequest = 0x10; // u8: extra set-up wanted once the begin succeeds
constexpr u32 kSwExtraDone = 0x11;    // u8: 1 after the extra set-up
constexpr u32 kSwOpenParams = 0x14;   // parameter block handed to Ovl0SessOpen
constexpr u32 kSwOpen = 0x28;         // u8: session open
constexpr u32 kSwJoined = 0x29;       // u8
constexpr u32 kSwReady = 0x2A;        // u8
constexpr u32 kSwEndRequested = 0x2B; // u8
constexpr u32 kSwReadySeen = 0x2C;    // u8: set with kSwReady
constexpr u32 kSwEndMarker = 0x30;    // u32: 8 when the step ends a session itself
constexpr u32 kSwResult = 0x38;       // u32: result code
constexpr u32 kSwDetail = 0x3C;       // u32: result detail
constexpr u32 kSwSendStage = 0x44;    // u32: send sub-state 0..4
constexpr u32 kSwBlockCount = 0x48;   // s32: blocks to send, written by Ovl0SendListFill
constexpr u32 kSwBlockIndex = 0x4C;   // s32: block being sent
constexpr u32 kSwHeaders = 0x50;      // 16 x 176-byte block headers
constexpr u32 kSwHeaderBytes = 176;
constexpr u32 kSwHeaderLength = 172; // u32 in each header: its block's length
constexpr u32 kSwSendParam = 0xB50;  // u32: the argument of Ov1SendStart
constexpr u32 kSwRecvLength = 0xB54; // u32: received length, written by Ovl0RecvData
constexpr u32 kSwData = 0xB58;       // 16 x 1024-byte blocks; a received block lands at the first
constexpr u32 kSwDataBytes = 1024;
constexpr u32 kSwBlocks = 16;
constexpr u32 kSwCountdown = 0x4B58; // s32: counted in calls of the step routines
constexpr u32 kSwIdle = 0x4B60;      // u8: 1: the transfer steps only count inactivity down
constexpr u32 kSwPeerByteA = 0x4F61; // 16 x u8 from Ovl0IndexCallA
constexpr u32 kSwPeerByteB = 0x4F71; // 16 x u8 from Ovl0PeerQuery
constexpr u32 kSwPeerWord = 0x4F84;  // 16 x u32 from Ovl0IndexCallB
constexpr u32 kSwExtraArea = 0x4FC4; // area handed to Ovl0SessExtraSetup
constexpr u32 kSwPeers = 16;
// Session states.
constexpr u32 kSsIdle = 0, kSsBegin = 1, kSsBeginWait = 2, kSsEnding = 3, kSsOpen = 4, kSsOpenWait = 5,
              kSsModeWait = 6, kSsJoin = 7, kSsJoinWait = 8, kSsReady = 9, kSsReceive = 10, kSsSend = 11,
              kSsSendFailed = 12;
// Literal words naming the session module's handle block, one per routine.
constexpr u32 kSwStepPool = 0x02339F78, kSwErrorPollPool = 0x0233A83C, kSwRecvStepPool = 0x0233A308,
              kSwEndRequestPool = 0x0233A024, kSwSendStepPool = 0x0233A7F0, kSwClosePool = 0x0233A058,
              kSwRecvStartPool = 0x0233A11C, kSwSendStartPool = 0x0233A388, kSwPeerRefreshPool = 0x0233A8B0,
              kSwIdleOnPool = 0x02339950, kSwIdleOffPool = 0x02339980;
// Literal words holding the countdown starts, counted in calls.
constexpr u32 kSwSessionCountPool = 0x02339F7C, kSwRecvIdleCountPool = 0x0233A30C, kSwRecvStartCountPool = 0x0233A12C,
              kSwSendIdleCountPool = 0x0233A7F4, kSwSendStepCountPool = 0x0233A7F8,
              kSwSendStartCountPool = 0x0233A38C, kSwIdleOnCountPool = 0x02339954, kSwIdleOffCountPool = 0x02339984;

// Ov1LinkWork (the link pair and the module's two blocks).
constexpr u32 kLwRefusal = 0x2C;      // u32: 10 when a pair message was refused
constexpr u32 kLwPairX = 0x34;        // s32: own value
constexpr u32 kLwPairY = 0x38;        // s32: value held for the other console
constexpr u32 kLwAcknowledged = 0x3D; // u8
constexpr u32 kLwBlockA = 0x40, kLwBlockASize = 0x44, kLwBlockB = 0x48, kLwBlockBSize = 0x4C;
constexpr u32 kLwPairSendPool = 0x02338938, kLwBlockAFreePool = 0x02338974, kLwBlockBFreePool = 0x023389B0,
              kLwPairMaxPool = 0x023389D0;

// Ov1AuxWork: a flag byte; the record may be missing (handle word +4 = 0).
constexpr u32 kAwFlag = 0x3C;
constexpr u32 kAwGetPool = 0x02337CFC, kAwSetPool = 0x02337D14;

// Ov1SharedWork: mode codes as in Ov1SessionWork, and a byte of the link update.
constexpr u32 kShMode = 0x00, kShSavedMode = 0x04, kShLinkByte = 0x40;
constexpr u32 kShLinkUpdatePool = 0x02338C24;

// Ov1RecordHeader: the 4 bytes in front of every record the scenes guard with
// Ov1ByteSum8; the sum covers the payload after the header.
constexpr u32 kRhKind = 0, kRhSum = 3, kRhBytes = 4;
constexpr u32 kRhKind11 = 0x11;
constexpr u32 kRhPayload11 = 20;

} // namespace ov01
