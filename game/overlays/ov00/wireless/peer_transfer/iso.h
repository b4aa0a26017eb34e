// The peer transfer service's records: a self-contained module that overlay
// 1 drives over its own packet link. Every routine reaches them through
// literal words of its own; the offsets are the records' guest layout.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00::iso {

// IsoModuleBlock: the active flag, the two request records, IsoState.
constexpr u32 kMbActive = 0, kMbRequests = 4, kMbState = 332;
constexpr u32 kRequestBytes = 164, kRequestCount = 2;

// IsoState, 784 bytes.
constexpr u32 kSQueue = 0, kSFree = 4, kSContext = 8, kSAltCallback = 12, kSEvent = 16, kSEventCallback = 32,
              kSPeers = 172, kSOwnId = 748, kSRecvBlock = 752, kSSendBlock = 754, kSRecords = 756, kSSeq = 760,
              kSCursor = 764, kSLastId = 768, kSLastBlock = 772, kSPrevBlock = 776, kSPending = 780;
constexpr u32 kStateHeadBytes = 156, kPeerAreaBytes = 576;

// IsoPeer, 36 bytes per peer 0 to 15, with its IsoRxDesc at +12.
constexpr u32 kPeerBytes = 36, kPeerCount = 16;
constexpr u32 kPType = 0, kPSeq = 1, kPReported = 2, kPWord1 = 4, kPWord2 = 8, kPRx = 12;
inline u32 Peer(u32 state, u32 n) { return state + kSPeers + kPeerBytes * n; }

// IsoRxDesc, 24 bytes.
constexpr u32 kRxSize = 0, kRxBuffer = 4, kRxStored = 8, kRxBlocks = 12, kRxBitmap = 16, kRxLast = 20;

// IsoRequest, 164 bytes.
constexpr u32 kQLink = 0, kQKind = 4, kQResult = 8, kQMask = 12, kQDoneBit = 14, kQSeq = 16, kQSeqCopy = 17,
              kQHalf18 = 18, kQCallback = 20, kQId = 24, kQSize = 28, kQBuffers = 32, kQBitmaps = 96, kQPayload = 24,
              kQPayloadLength = 33, kQAltCallback = 160;
constexpr u32 kKindHello = 2, kKindRecord = 4, kKindEntry = 6, kKindMessage = 10;
constexpr u32 kResultCancelled = 16;

// IsoRecord, 52 bytes; its first 40 bytes are its list entry.
constexpr u32 kRId = 0, kRSize = 4, kRInfo = 8, kRLink = 40, kRData = 44, kRHalf48 = 48, kROnDemand = 50;
constexpr u32 kInfoBytes = 32, kEntryBytes = 40, kFirstFetchId = 1000;

// IsoEvent, at IsoState +16.
constexpr u32 kEvTag = 0, kEvCode = 4, kEvHalf8 = 8, kEvPeerBit = 10, kEvSeq = 13, kEvDetail = 14, kEvCallback = 16,
              kEvData = 20;
constexpr u32 kEventTag = 12;
constexpr u32 kEventHello = 2, kEventDone = 8, kEventMessage = 10, kEventBlockNeeded = 13, kEventError = 15;

} // namespace ov00::iso
