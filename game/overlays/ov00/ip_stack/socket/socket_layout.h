// The socket layer's records: the socket record after its IP connection
// record, the two worker blocks, the kind configurations, the command messages
// and datagrams, the library's settings and configurations, the socket lists,
// the poll record and the name resolution's words.
#pragma once

#include "game/overlays/ov00/layout.h"
#include "game/overlays/shared/socket_records.h"

namespace ov00 {
using namespace sockrec;

// SockRecord: the IP connection record, then the socket's own words and an
// inline area with its worker blocks and buffers (the worker 1 block, kind
// and attach-command words, which the SSL layer reads too, are in layout.h).
constexpr u32 kSockSlotA = 80, kSockSlotB = 88; // the IP stack's further buffer slots
constexpr u32 kSockWorkerBlock2 = 104, kSockResult = 108, kSockFlags = 112, kSockBlocking = 114, kSockLocalPort = 116,
              kSockRemotePort = 118, kSockRemoteAddr = 120, kSockNext = 124, kSockInline = 128;
constexpr u32 kSockFlagCreated = 1, kSockFlagOpening = 2, kSockFlagConnected = 4, kSockFlagShut = 8,
              kSockFlagOpenFailed = 0x40;
constexpr u32 kSockKindDatagram = 1;

// SockWorker: command queue, thread, mutex (kSockWorkerMutex), then the
// receive side's or the send side's fields.
constexpr u32 kSwQueue = 0, kSwThread = 32;
constexpr u32 kSw1Consumed = 248, kSw1Threshold = 252, kSw1Peek = 254, kSw1DatagramTail = 256, kSw1DatagramHead = 260,
              kSw1DatagramBytes = 264, kSw1DatagramLimit = 266, kSw1DatagramWaiters = 268, kSockWorker1Bytes = 276;
constexpr u32 kSw2Ring = 248, kSw2RingPointer = 252, kSw2Write = 256, kSw2Read = 258, kSw2Waiters = 260,
              kSw2Owner = 268, kSockWorker2Bytes = 272;

// SockKindConfig (24 bytes) and its two thread descriptors.
constexpr u32 kSkcKind = 0, kSkcBlocking = 1, kSkcRxSize = 2, kSkcThreshold = 4, kSkcTxSize = 6, kSkcSlotASize = 8,
              kSkcSlotBSize = 10, kSkcRingSize = 12, kSkcDatagramLimit = 14, kSkcWorker1 = 16, kSkcWorker2 = 20;
constexpr u32 kStdStackSize = 0, kStdPriority = 2, kStdCapacity = 3;

// SockMsg (44 bytes): handler, record (kSslAttachSocket), reply queue, kind, flags, arguments.
constexpr u32 kSmHandler = 0, kSmReply = 8, kSmKind = 12, kSmFlags = 13, kSmArgs = 16, kSmBytes = 44;
constexpr u32 kSmFlagBlocking = 1, kSmSynchronous = 1;

// The open command's arguments: local port, remote port, remote address.
constexpr u32 kSmOpenLocalPort = 16, kSmOpenRemotePort = 18, kSmOpenRemoteAddr = 20;

// The send command's arguments: two ring pieces, the write index after them,
// the local port and the destination.
constexpr u32 kSmSendFirst = 16, kSmSendFirstLength = 20, kSmSendSecond = 24, kSmSendSecondLength = 28,
              kSmSendWriteIndex = 32, kSmSendLocalPort = 36, kSmSendPort = 38, kSmSendAddress = 40;
constexpr u32 kSmPostBlockingNoReply = 3;

// The receive command's arguments: buffer, length, the sender's port and address outputs.
constexpr u32 kSmRecvBuffer = 16, kSmRecvLength = 20, kSmRecvPortOut = 24, kSmRecvAddressOut = 28;
constexpr u32 kSockCallPeek = 2;

// SockDatagram: next, payload length, sender's port and address, payload.
constexpr u32 kSdNext = 0, kSdLength = 4, kSdPort = 6, kSdAddress = 8, kSdPayload = 12;

// Frame headers the send buffer holds besides a datagram's or a stream
// piece's data; the call flag that forbids waiting.
constexpr u32 kSockDatagramHeaders = 42, kSockStreamHeaders = 54, kSockCallNoWait = 4;
constexpr u32 kSockFlagSendFailed = 0x80, kSockFlagsLinkBits = 0x0E;

// The default segment size: word +36 of the record the chunk limit's word names.
constexpr u32 kSockSegmentRecordPool = 0x022CE728, kSockDefaultSegment = 36;

// The message queue's capacity and count words.
constexpr u32 kMqCapacity = 20, kMqCount = 28, kMqBytes = 32;

// The command pool's free queue and block word (the pool creation's words);
// the socket layer's state record, whose +12 is the default record.
constexpr u32 kSockMsgFreeQueuePool = 0x022CD090, kSockMsgBlockPool = 0x022CD094;
constexpr u32 kSockLayerStatePool = 0x022CCE08, kSockLayerDefaultRecord = 12;

// SockLibSettings behind the start-up's and the memory routines' words; the
// start table and the two records the start-up names.
constexpr u32 kSlsRelease = 4, kSlsAlloc = 12, kSlsAutoAddress = 64, kSlsAddresses = 68, kSlsRecordA = 88,
              kSlsRecordB = 92, kSlsWord96 = 96, kSlsWord112 = 112, kSlsWord116 = 116;
constexpr u32 kSockSettingsPoolStartup = 0x022CF7DC, kSockSettingsPoolAlloc = 0x022CF644,
              kSockSettingsPoolFree = 0x022CF670, kSockStartRecordAPool = 0x022CF7D8,
              kSockStartRecordBPool = 0x022CF7E0, kSockStackConfigPool = 0x022CF7E4;

// SockStackConfig: its memory routines (one argument each) and message count.
constexpr u32 kStcAlloc = 24, kStcRelease = 28, kStcMessages = 32;

// SockLibConfig: the caller's record as the start-up reads it.
constexpr u32 kSlcAlloc = 4, kSlcRelease = 8, kSlcAddressMode = 12, kSlcAddresses = 16, kSlcWord44 = 44,
              kSlcWord48 = 48;

// The interface address, its first-seen copy, the IP stack's state word and
// the address and netmask pair.
constexpr u32 kSockIfAddressPool = 0x022CEF6C, kSockIfStatePool = 0x022CEF70, kSockIfFirstPool = 0x022CEF74,
              kSockIfPairPool = 0x022CEF0C;
constexpr u32 kProcessorModeIrq = 18;

// The socket API's words: the stream and datagram templates, the bind core,
// the forwarders' targets, the attach handler and the live list's head.
constexpr u32 kSockStreamTemplatePool = 0x022CF1D0, kSockDatagramTemplatePool = 0x022CF1D4,
              kSockBindCorePool = 0x022CF200, kSockShutdownTargetPool = 0x022CF3C4, kSockCloseTargetPool = 0x022CF3D0,
              kSockCleanupTargetPool = 0x022CF7F0, kSockAttachHandlerPool = 0x022CFA84,
              kSockIsInvalidLivePool = 0x022CF184;

// The two socket lists behind the forwarders' words (list routine, head word)
// and the closed-list test's; the close and shutdown commands' handlers.
constexpr u32 kSockLiveAddRoutinePool = 0x022CF0AC, kSockLiveAddHeadPool = 0x022CF0B0,
              kSockLiveRemoveRoutinePool = 0x022CF0EC, kSockLiveRemoveHeadPool = 0x022CF0F0,
              kSockClosedAddRoutinePool = 0x022CF0D4, kSockClosedAddHeadPool = 0x022CF0D8,
              kSockClosedRemoveRoutinePool = 0x022CF14C, kSockClosedRemoveHeadPool = 0x022CF150,
              kSockOnClosedHeadPool = 0x022CF1A8, kSockCloseHandlerPool = 0x022CE9A0,
              kSockShutdownHandlerPool = 0x022CE86C;

// The stop's words: the default record's word, both lists, the stored
// configuration word.
constexpr u32 kSockStopDefaultPool = 0x022CEDDC, kSockCloseAllDefaultPool = 0x022CED58,
              kSockCloseAllLivePool = 0x022CED5C, kSockCloseAllClosedPool = 0x022CED60,
              kSockReleaseClosedHeadPool = 0x022CEC14, kSockReleaseConfigWordPool = 0x022CEB38;
constexpr u32 kSockFlagClosePosted = 0x10, kSockFlagClosed = 0x20, kSockKindDefault = 2;

// The poll's events (ULibPollRecord is in shared/socket_records.h); the
// per-sleep amount of its time-out.
constexpr u32 kPollReadable = 0x01, kPollWritable = 0x08, kPollError = 0x20, kPollHangUp = 0x40, kPollInvalid = 0x80,
              kPollAlways = 0xE0;
constexpr u32 kSockPollSleepAmountPool = 0x022CF9C8;

// Name resolution: the resolver's configuration word and buffer-slot sizes,
// the name servers, the host entry's block and name buffer, the address
// text's buffer and format.
constexpr u32 kSockResolveConfigWordPool = 0x022CEE84, kSockResolveRxSizePool = 0x022CEE88,
              kSockResolveTxSizePool = 0x022CEE8C, kSockNameServersPool = 0x022CEED8, kSockHostNamePool = 0x022CF47C,
              kSockHostNameSizePool = 0x022CF480, kSockHostBlockPool = 0x022CF484, kSockHostListPool = 0x022CF488,
              kSockHostAddressPool = 0x022CF48C, kSockHostEntPool = 0x022CF490, kSockNtopBufferPool = 0x022CF820,
              kSockAddrFormatPool = 0x022CF8F4;
constexpr u32 kSockResolveBlockBytes = 4048, kSockResolveTxOffset = 2920;
constexpr u32 kShbAddress = 0, kShbList = 24, kShbEntry = 32, kSheName = 0, kSheAliases = 4, kSheType = 8,
              kSheLength = 10, kSheList = 12;
constexpr u32 kSockAddrTextBytes = 16, kSockFamilyInet = 2;
constexpr u32 kSockTypeStream = 1, kSockKindStream = 0, kSockKindSsl = 4;
constexpr u32 kSockFcntlGet = 3, kSockFcntlSet = 4, kSockNonBlocking = 4;

// Network order to host order and back: a plain byte reversal.
constexpr u32 NetSwap32(u32 v) { return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24; }
constexpr u32 NetSwap16(u32 v) { return (v & 0xFF) << 8 | (v >> 8 & 0xFF); }

} // namespace ov00
