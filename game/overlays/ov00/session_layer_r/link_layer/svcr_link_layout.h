// The records of layer R's links over the service client's connections: the
// link table and its entries, the frame header, the connection record as the
// link layer reads it, the key list, the peer routines' codes and the
// auxiliary request records.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// The link table lives in the layer-R area (SvcWorkArea +2044); its address is
// SvcrAreaGlobals +0, read through kSvcrAreaGlobalsPool. One 48-byte entry per
// connection index, then the owner's four routine words and the chunk size.
constexpr u32 kSvrlEntries = 32, kSvrlEntryBytes = 48;
constexpr u32 kSvrlSendComplete = 1536, kSvrlReceiveRoutine = 1540, kSvrlTimeoutRoutine = 1544,
              kSvrlNotifyRoutine = 1548; // u32: ARM addresses, 0 for none
constexpr u32 kSvrlMaxChunk = 1552;      // u16

// SvcrLinkEntry.
constexpr u32 kSvleSendData = 0, kSvleRecvBuffer = 4, kSvleRecvCapacity = 8;               // u32, u32, s32
constexpr u32 kSvleSent = 12, kSvleReceived = 16, kSvleSendTotal = 20, kSvleExpected = 24; // s32
constexpr u32 kSvleSendBusy = 28, kSvleRecvState = 29, kSvleSavedState = 30;               // u8
constexpr u32 kSvleLastKind = 34;                                                          // u16
constexpr u32 kSvleReceiptLow = 36, kSvleReceiptHigh = 40, kSvleRecvTimeout = 44;          // u32

// Receive states.
constexpr u32 kSvleClosed = 0, kSvleAwaitHeader = 1, kSvleCollecting = 2, kSvleAwaitControl = 3, kSvleDropping = 4;

// SvcrFrameHeader: +0 u32 body length, +4 u16 kind, +6 the two tag bytes.
constexpr u32 kSvfhLength = 0, kSvfhKind = 4, kSvfhTag = 6, kSvfhBytes = 8;
constexpr u32 kSvfKindData = 1, kSvfKindControlFirst = 2, kSvfKindControlLast = 4;
constexpr u32 kSvfControlBodyBytes = 4;

// The service client's connection record, as the link layer reads it.
constexpr u32 kSvcConnState = 12, kSvcConnAllowanceIn = 84, kSvcConnAllowanceOut = 88;
constexpr u32 kSvcConnReady = 5;

// The transmit step's refusals: not connected, a length field that does not
// match the datagram, the peer module took nothing.
constexpr u32 kSvcrTransmitNotReady = 8, kSvcrTransmitBadLength = 9, kSvcrTransmitRefused = 10;

// SvcqSetError's kind for a link failure, and the words behind its details.
constexpr u32 kSvrlErrorKind = 6;
constexpr u32 kSvcrSendAllowanceAdjustPool = 0x022ECDEC, kSvcrConnSendDetailPool = 0x022ECA6C;

// SvcrKeyList: 256 code bytes, then the s32 count.
constexpr u32 kSvklCodes = 0, kSvklCount = 256, kSvklMaxCount = 254, kSvklMaxCode = 254;

// SvcrPeerSend's message codes used by the peer routines.
constexpr u32 kSvrMsgItemWord = 13, kSvrMsgPartition = 16;
constexpr u32 kSvrNoPeerSlot = 255, kSvrPartitionListWords = 32;

// Session states the value event reacts to.
constexpr u32 kSvrStateFirstValue = 1, kSvrStateCounting = 6, kSvrStateCountingB = 11;
constexpr u32 kSvrLastSentNone = 255, kSvrDroppingPeers = 2;

// SvcAuxRecord: 28 bytes of the service layers' allocator (kind 4), listed
// from SvcAuxList's head (kSvcAuxListHeadPool; +20 and +24 are kSalKey and kSalNext).
constexpr u32 kSvarUser = 0, kSvarDone = 4, kSvarProgress = 8, kSvarReleaseFlag = 12, kSvarBuffer = 16,
              kSvarHandle = 20, kSvarNext = 24, kSvarBytes = 28;
constexpr u32 kSvarAllocKind = 4;
constexpr u32 kSvarNoService = static_cast<u32>(-8), kSvarOutOfMemory = static_cast<u32>(-5);

} // namespace ov00
