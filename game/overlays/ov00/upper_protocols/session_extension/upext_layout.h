// The session extension block's records: its one context, the services that
// use it and their pending connections, its results and the peer statuses it
// reports, and the typed dictionary's entries.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// DocExtContext: the one global record of the block (its address is the
// value DocExtContextGet reads); zero, that is not started, at load.
constexpr u32 kDocExtManager = 0, kDocExtConns = 4, kDocExtServices = 8, kDocExtStarted = 12, kDocExtOnResult = 16,
              kDocExtOnClosed = 20, kDocExtOnRoundTrip = 24, kDocExtOnData = 28, kDocExtOnRequest = 32,
              kDocExtOnFailure = 36, kDocExtOnUnknown = 40, kDocExtUser = 44, kDocExtUnclaimed = 48,
              kDocExtLocalAddress = 52, kDocExtLocalPort = 56;

// DocExtService (60 bytes): a user of the block under a 16-byte name and tag,
// with its pending list of outgoing connections (12-byte record copies).
constexpr u32 kDesName = 0, kDesTag = 16, kDesPending = 32, kDesOnClosed = 36, kDesOnData = 40, kDesOnResult = 44,
              kDesOnRoundTrip = 48, kDesOnFailure = 52, kDesUser = 56, kDocExtServiceBytes = 60,
              kDocExtNameBytes = 16;

// DocExtConnRecord (12 bytes): a peer by address and port, and its peer entry.
constexpr u32 kDecAddress = 0, kDecPort = 4, kDecEntry = 8, kDocExtConnRecordBytes = 12;

// Results of the block's operations.
constexpr u32 kDocExtOk = 0, kDocExtNoMemory = 1, kDocExtNotStarted = 3, kDocExtNoConnection = 4,
              kDocExtAlreadyConnected = 5, kDocExtNotTaken = 8, kDocExtMissing = 10, kDocExtLookupNotStarted = 11,
              kDocExtTooLarge = 12;

// A connection result the block does not pass on as it is, and the failure
// event every failure handler gets.
constexpr u32 kDocExtResultOther = 13, kDocExtFailureEvent = 3;

// The manager's socket address and port (host order, kUpPeerMgrLocalAddress/Port) are copied into the context.

// UpPeerEntryStatus: by entry state, connecting below 5.
constexpr u32 kUpPeerStatusConnecting = 0, kUpPeerStatusConnected = 1, kUpPeerStatusRefused = 2,
              kUpPeerStatusGone = 3;

// The manager's close codes, as the block maps them for its handlers.
constexpr u32 kUpPeerResultRefused = 2;

// The service connection's reply stream: every message body ends at this marker.
constexpr u32 kUpReqFinalBytes = 7;

// The veneer to the upper library's readiness test, through its word.
constexpr u32 kUpReqVeneerTargetPool = 0x0230C5B8;

// UpDictEntry of the typed dictionary (20 bytes, stored by value in its
// hash): key copy, type, count word, then the value (a word, a double low word
// first, or the address of its own text copy).
constexpr u32 kUdtKey = 0, kUdtType = 4, kUdtCount = 8, kUdtValue = 12, kUdtValueHigh = 16, kUdtEntryBytes = 20;
constexpr u32 kUdtInt = 0, kUdtDouble = 1, kUdtText = 2;

} // namespace ov00
