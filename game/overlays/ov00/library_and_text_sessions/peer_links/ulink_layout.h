// The records of the text-protocol sessions' direct links: the link's text
// buffers and queued messages, its wait records, the peers' key/value pairs
// and the pair list a peer asks for. The link (DocLink) and the peer records
// that the session's other modules read too are in layout.h.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// DocTextBuffer: data block (capacity + 1 bytes), capacity, length.
constexpr u32 kDocTextData = 0, kDocTextCapacity = 4, kDocTextLength = 8;

// A link lives this many clock units past its last sign of use.
constexpr u32 kDocLinkLifetime = 10000;

// DocLinkBuffer (16 bytes): a DocTextBuffer and the count of bytes consumed.
constexpr u32 kDocLinkBufConsumed = 12, kDocLinkBufBytes = 16;

// DocLinkMessage (24 bytes, by value in the queue): its buffer, code, body offset.
constexpr u32 kDocLinkMsgCode = 16, kDocLinkMsgBody = 20, kDocLinkMessageBytes = 24;

// Sends stay this far below the connection's free space: the extension
// block's own header goes in front of every message.
constexpr u32 kDocLinkSendReserve = 23;

// DocLinkWait: kind (2 never expires), callback data, callback, next, state
// (104: waits for its answer), due time (ULibMilliseconds).
constexpr u32 kDocWaitKind = 0, kDocWaitData = 4, kDocWaitCallback = 8, kDocWaitNext = 12, kDocWaitState = 16,
              kDocWaitDue = 20, kDocWaitForever = 2, kDocWaitPending = 104;

// DocPeerPair (8 bytes): key and value texts. The pair routines' words: the
// compare callbacks of insertion and of the look-ups, their null-argument texts.
constexpr u32 kDocPairKey = 0, kDocPairValue = 4, kDocPairBytes = 8;
constexpr u32 kDocPairInsertNoKeyPool = 0x02306814, kDocPairInsertNoValuePool = 0x02306818,
              kDocPairInsertComparePool = 0x0230681C, kDocPairUpdateNoKeyPool = 0x023068BC,
              kDocPairUpdateComparePool = 0x023068C0, kDocPairFindNoKeyPool = 0x02306950,
              kDocPairFindComparePool = 0x02306954;

// DocReadPair's words: the malformed-pair text and the longest key or value.
constexpr u32 kDocReadPairErrorPool = 0x0230BCA0, kDocReadPairMaxPool = 0x0230BCA4;

// The pair list a peer asks for over a link (code 104) and its answer (code
// 105, over the link only): the composer's header format, out-of-memory text
// and separator; the handler's missing-entry text, empty answer, count key and
// count-key error text.
constexpr u32 kDocPairListHeaderPool = 0x02306C74, kDocPairListNoMemoryPool = 0x02306C7C,
              kDocPairListSeparatorPool = 0x02306C80, kDocPairListNoEntryPool = 0x02302190,
              kDocPairListEmptyPool = 0x02302194, kDocPairListCountKeyPool = 0x02302198,
              kDocPairListCountErrorPool = 0x0230219C;
constexpr u32 kDocCodePairRequest = 104, kDocCodePairList = 105, kDocSendLinkOnly = 2816;

// Pair texts are base64 of this variant.
constexpr u32 kDocPairBase64Variant = 2;

// DocPairList (16 bytes, payload kind 14): peer id, key and value text
// arrays, count. Without pairs a 16-byte DocLinkTimeout goes instead (kind 0).
constexpr u32 kDocPairListPeer = 0, kDocPairListKeys = 4, kDocPairListValues = 8, kDocPairListCount = 12,
              kDocPairListBytes = 16, kDocPayloadPairList = 14, kDocPayloadPlain = 0;

} // namespace ov00
