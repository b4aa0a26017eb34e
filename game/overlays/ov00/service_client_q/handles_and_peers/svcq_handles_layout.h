// The records of service layer Q's handles and peers: the item table, the
// handle-set globals' words, the datagram peer manager's peer list, the entry
// tables, the layer-R area as layer Q's entries step reads it and the message
// channel.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// SvcItemTable: 154 SvcItem of 12 bytes, keys 100 to 253 (+0 key, +1 value
// kind, +4 value block released with hook kind 4).
constexpr u32 kSvcItemTablePool = 0x022EAFAC, kSvcItemTableBytesPool = 0x022EAFB0;
constexpr u32 kSvcItemCount = 154, kSvcItemBytes = 12, kSvcItemKey = 0, kSvcItemKind = 1, kSvcItemValue = 4;

// The handle-set globals' peer-list words and the walk's and step's own
// words; the message array's pools of SvcBlockGlobals.
constexpr u32 kSvcqHandleSetGlobalsStepPool = 0x022E3B30, kSvcqHandleSetGlobalsWalkPool = 0x022E4328;
constexpr u32 kSvcqHandleSetGlobalsCloseRequest = 0, kSvcqHandleSetGlobalsReceiving = 4;
constexpr u32 kSvcBlockGlobalsArrayFreePool = 0x022E50A4, kSvcBlockGlobalsWalkSetPool = 0x022E4E80,
              kSvcBlockGlobalsWalkClearPool = 0x022E4E94;

// The glue's release kinds for item and work blocks and for the request worker.
constexpr u32 kSysgHookItem = 4, kSysgHookWorker = 0;

// The TCP link record: its connection record at +76.
constexpr u32 kSvcLinkRecordConnection = 76;

// The datagram peer manager's peer-list socket (+4, -1 when closed) and its
// receive buffer: bytes held, capacity, block, link state (5: receiving).
constexpr u32 kSvcqPeerSocketGlobalsShutdownPool = 0x0230C304, kSvcqPeerBufferGlobalsShutdownPool = 0x0230C308,
              kSvcqPeerSocketGlobalsOpenPool = 0x0230C328, kSvcqPeerSocketGlobalsReceivePool = 0x0230C474,
              kSvcqPeerBufferGlobalsReceivePool = 0x0230C478;
constexpr u32 kSvcqPeerSocket = 4, kSvcqPeerBufferHeld = 8, kSvcqPeerBufferCapacity = 24, kSvcqPeerBufferData = 40,
              kSvcqPeerBufferLinkState = 44;
constexpr u32 kSvcqPeerLinkReceiving = 5, kSvcqPeerBufferMinFree = 128, kSvcqPeerBufferFirstCapacity = 256;

// SvcqGlobalClearForward's global word and jump target.
constexpr u32 kSvcqGlobalClearWordPool = 0x022EC990, kSvcqGlobalClearTargetPool = 0x022EC994;

// Entry tables A (32 SvcqEntry words) and B (32 records: +0 table-A index,
// +1 peer bit number); an SvcqEntry's +64 is its table-B record.
constexpr u32 kSvcqEntryTableSlots = 32, kSvcqEntryTableBRecordBytes = 8, kSvcqEntryBSlot = 0, kSvcqEntryBBit = 1,
              kSvcqEntrySlotRecordWord = 64;

// The layer-R area as layer Q's entries step reads it: transfer records of
// 48 bytes by peer bit, the completion and idle routines, the piece limit,
// the active-entry mask.
constexpr u32 kSvcrAreaTransferDone = 1536, kSvcrAreaIdleRoutine = 1544, kSvcrAreaPieceLimit = 1552,
              kSvcrAreaActiveMask = 1640;
constexpr u32 kSvcrTransferData = 0, kSvcrTransferSent = 12, kSvcrTransferTotal = 20, kSvcrTransferState = 28,
              kSvcrTransferIdleLo = 36, kSvcrTransferIdleHi = 40, kSvcrTransferIdleLimit = 44,
              kSvcrTransferBytes = 48;

// SvcqMsgChannel: the socket, the two start texts, the 4-byte id, the
// creation values, the handlers, send time and pending flag, the command-4
// state and argument, the active and ownership flags, the local port, the
// server address, the recent-word ring and the local address information.
constexpr u32 kSvcqMsgChannelSocket = 0, kSvcqMsgChannelTextA = 4, kSvcqMsgChannelTextB = 68, kSvcqMsgChannelId = 132,
              kSvcqMsgChannelValues = 136, kSvcqMsgChannelHandler160 = 160, kSvcqMsgChannelHandler164 = 164,
              kSvcqMsgChannelHandler168 = 168, kSvcqMsgChannelSentAt = 172, kSvcqMsgChannelPending = 180,
              kSvcqMsgChannelCommand4State = 184, kSvcqMsgChannelActive = 188, kSvcqMsgChannelPort = 192,
              kSvcqMsgChannelOwnsSocket = 196, kSvcqMsgChannelValue200 = 200, kSvcqMsgChannelServer = 204,
              kSvcqMsgChannelTextRoutine = 212, kSvcqMsgChannelRecent = 216, kSvcqMsgChannelCommand4Arg = 268,
              kSvcqMsgChannelFlag272 = 272, kSvcqMsgChannelLocalAddress = 276;

} // namespace ov00
