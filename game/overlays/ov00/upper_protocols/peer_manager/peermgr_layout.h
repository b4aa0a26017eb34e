// The session peer manager's records: the manager with its one datagram
// socket, the 160-byte peer entry with its hooks, buffers and lists, the
// entry states, the sequenced kinds and control types of its datagram
// protocol, the events, the entry hash and the handshake's seeds and tokens.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// UpPeerManager (76 bytes): one datagram socket shared by every peer entry.
constexpr u32 kUpPeerMgrSocket = 0, kUpPeerMgrHash = 12, kUpPeerMgrArray = 16, kUpPeerMgrReleasePending = 20,
              kUpPeerMgrFailed = 24, kUpPeerMgrHookDepth = 28, kUpPeerMgrHookRequest = 32, kUpPeerMgrHookFailure = 36,
              kUpPeerMgrHookSent = 40, kUpPeerMgrHookReceived = 44, kUpPeerMgrHookUnknownSender = 48,
              kUpPeerMgrSendCapacity = 56, kUpPeerMgrRecvCapacity = 60, kUpPeerMgrMode = 64,
              kUpPeerMgrPrefixLength = 68;

// Mode 3 sends without polling the socket for writability first.
constexpr u32 kUpPeerModeNoPoll = 3;

// UpPeerEntry (160 bytes): one remote console, by address and port.
constexpr u32 kUpPeerEntryAddress = 0, kUpPeerEntryPort = 4, kUpPeerEntryManager = 8, kUpPeerEntryState = 12,
              kUpPeerEntryOpenedByUs = 16, kUpPeerEntryWithdrawn = 20, kUpPeerEntryLastResult = 24,
              kUpPeerEntryCreated = 28, kUpPeerEntryConnectLimit = 32, kUpPeerEntryRefCount = 36,
              kUpPeerEntryHooks = 40, kUpPeerEntryHookResult = 40, kUpPeerEntryHookData = 44,
              kUpPeerEntryHookClosed = 48, kUpPeerEntryHookRoundTrip = 52, kUpPeerEntryPayload = 56,
              kUpPeerEntryPayloadLength = 60, kUpPeerEntryRecvBuffer = 68, kUpPeerEntrySendBuffer = 80,
              kUpPeerEntryRecvList = 92, kUpPeerEntrySendQueue = 96, kUpPeerEntrySendSeq = 100,
              kUpPeerEntryExpectSeq = 102, kUpPeerEntryToken = 104, kUpPeerEntryLastSend = 136,
              kUpPeerEntryStamp = 140, kUpPeerEntrySendCounter = 144, kUpPeerEntrySendFilters = 152,
              kUpPeerEntryRecvFilters = 156, kUpPeerEntryBytes = 160;
constexpr u32 kUpPeerStateHelloSent = 0, kUpPeerStateIncoming = 2, kUpPeerStateRequested = 4,
              kUpPeerStateConnected = 5, kUpPeerStateRefused = 6;

// Results of entry creation and connect.
constexpr u32 kUpPeerOk = 0, kUpPeerNoMemory = 1, kUpPeerExists = 5;

// UpPeerHooks (16 bytes): result, data, closed and round-trip hooks, as at entry +40.
constexpr u32 kUpPeerHooksBytes = 16;

// UpPeerByteBuffer (12 bytes), embedded in the entry; it never grows.
constexpr u32 kUpPeerBufData = 0, kUpPeerBufCapacity = 4, kUpPeerBufPosition = 8;

// UpPeerQueueRecord (16 bytes): one message of the send buffer.
constexpr u32 kUpPeerQueueOffset = 0, kUpPeerQueueLength = 4, kUpPeerQueueSeq = 8, kUpPeerQueueTime = 12,
              kUpPeerQueueRecordBytes = 16;

// The entry's lists: 16-byte receive and queue records, 4-byte filter hooks.
constexpr u32 kUpPeerListCapacity = 64, kUpPeerFilterCapacity = 2;

// The same manager as its datagram protocol reads it. The connection-request
// hook is the accept callback, the failure hook the event routine run on a
// fatal socket error; the manager's array is the list of closed entries (its
// release routine frees them). Mode 3 also leaves the socket unbound.
constexpr u32 kUpPeerMgrLocalAddress = 4, kUpPeerMgrLocalPort = 8, kUpPeerMgrClosedList = kUpPeerMgrArray,
              kUpPeerMgrFatal = kUpPeerMgrFailed, kUpPeerMgrAccept = kUpPeerMgrHookRequest,
              kUpPeerMgrEvent = kUpPeerMgrHookFailure, kUpPeerMgrQuery = kUpPeerMgrHookUnknownSender,
              kUpPeerMgrBytes = 76;
constexpr u32 kUpPeerModePlain = 0, kUpPeerModePrefixed = 2, kUpPeerModeUnbound = 3;

// Entry fields under the protocol's names: +20 the removal hold, +36 the
// callback nesting depth, +140 the last send of the challenge reply (kind 2),
// +144/+148 the pending acknowledgement and when it became pending; +152 and
// +156 the two handler lists.
constexpr u32 kUpPeerEntryHold = kUpPeerEntryWithdrawn, kUpPeerEntryDepth = kUpPeerEntryRefCount,
              kUpPeerEntryEvent = kUpPeerEntryLastResult, kUpPeerEntryReorderBuffer = kUpPeerEntryRecvBuffer,
              kUpPeerEntryReorderQueue = kUpPeerEntryRecvList, kUpPeerEntryPending = kUpPeerEntrySendQueue,
              kUpPeerEntryExpected = kUpPeerEntryToken, kUpPeerEntryChallengeSent = kUpPeerEntryStamp,
              kUpPeerEntryAckPending = kUpPeerEntrySendCounter, kUpPeerEntryAckSince = 148,
              kUpPeerEntryHandlers = kUpPeerEntryRecvFilters;

// Entry states: 0, 1 outgoing handshake; 2 to 4 incoming; 5 established;
// 6 closing; 7 closed, on the manager's closed list.
constexpr u32 kUpPeerStateResponseSent = 1, kUpPeerStateChallengeSent = 3, kUpPeerStateClosing = 6,
              kUpPeerStateClosed = 7;

// Sequenced kinds (7-byte header: tag, kind, sequence and acknowledgement
// high byte first) and control types (3-byte header).
constexpr u32 kUpPeerKindData = 0, kUpPeerKindConnect = 1, kUpPeerKindChallenge = 2, kUpPeerKindResponse = 3,
              kUpPeerKindAccept = 4, kUpPeerKindReject = 5, kUpPeerKindClose = 6, kUpPeerKindKeepAlive = 7,
              kUpPeerKindLimit = 8;
constexpr u32 kUpPeerTypeAck = 100, kUpPeerTypeGap = 101, kUpPeerTypeEchoRequest = 102, kUpPeerTypeEchoReply = 103,
              kUpPeerTypeReset = 104;
constexpr u32 kUpPeerHeaderBytes = 7, kUpPeerControlHeaderBytes = 3, kUpPeerHeaderSeq = 3, kUpPeerHeaderAck = 5,
              kUpPeerHeaderKind = 2;

// Event codes and close details the callbacks get.
constexpr u32 kUpPeerEventConnected = 0, kUpPeerEventOverflow = 1, kUpPeerEventRefused = 2, kUpPeerEventTimeout = 6,
              kUpPeerEventProtocol = 7;
constexpr u32 kUpPeerDetailLocal = 0, kUpPeerDetailPeer = 1, kUpPeerDetailProtocol = 2, kUpPeerDetailOverflow = 4;

// UpPeerPending is the queue record above; UpPeerQueued (16 bytes): a
// payload of the reorder buffer that arrived ahead of its turn.
constexpr u32 kUpPeerQueuedOffset = 0, kUpPeerQueuedLength = 4, kUpPeerQueuedKind = 8, kUpPeerQueuedSeq = 12;

// Resend after more than this many milliseconds; acknowledge after more than this.
constexpr u32 kUpPeerResendMs = 1000, kUpPeerAckDelayMs = 100;

// The entry hash: 32 buckets of entry pointers, 2 to a bucket at first.
constexpr u32 kUpPeerHashBuckets = 32, kUpPeerHashBucketCapacity = 2, kUpPeerClosedCapacity = 4;

// Seeds and tokens: 32 characters each.
constexpr u32 kUpPeerTokenBytes = 32;

} // namespace ov00
