// The text-protocol session's records: the DocSession with the fields that
// its modules and layer Q read, its states, text and message buffers, and the
// DocEntry of its entry table with the entry's two detail records.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// DocSession: one client connection of the text protocol, reached through a
// handle (the address of a word holding the session). Its size is game data.
// The text protocol's own fields: the started flag, the socket, the receive
// and message buffers, the extension block's lists, the next operation id,
// the received text and the last activity time.
constexpr u32 kDocStarted = 268;
constexpr u32 kDocSocket = 496, kDocRecvBuf = 504, kDocMsgBuf = 520, kDocExtLists = 544;
constexpr u32 kDocNextOpId = 564, kDocReceivedText = 1552, kDocLastActivity = 1584;

// The session as layer Q's wrappers read it: keep and idle flags, the request
// number, the session state (4 refuses), the output text, the entries' hash
// table and their count.
constexpr u32 kDocSessionKeep = 256, kDocSessionIdle = 264, kDocSessionNumber = 408, kDocSessionState = 500,
              kDocSessionOutput = 528, kDocSessionHash = 1480, kDocSessionCount = 1488;
constexpr u32 kDocSessionRefusing = 4;

// The last status text the session sent: its number and its two texts.
constexpr u32 kDocSessionStatusNumber = 572, kDocSessionStatusTextA = 952, kDocSessionStatusTextB = 1208;

// The session's fields its upper layer reads: the status text, the nine
// callback slots (callback, data; slot 0 the result callback), the error
// code, the finished flag, the entry count and the deferred call queue's first
// and last node.
constexpr u32 kDocSessionSlots = 424;
constexpr u32 kDocSessionStatusText = 0, kDocSessionStatusBytes = 256, kDocSessionSlotBytes = 8,
              kDocSessionErrorCode = 1464, kDocSessionFinished = 1468, kDocSessionEntryCount = 1484,
              kDocSessionQueueHead = 1496, kDocSessionQueueTail = 1500;

// The session's own id, its request list and its count of live queries.
constexpr u32 kDocSessionOwnId = 416, kDocSessionQueryCount = 568, kDocSessionRequests = 1476;

// The session's mode word read by the entry prune callback (1: entries
// without peer records go).
constexpr u32 kDocSessionMode = 260;

// The session's identity texts, secret, numbers and output text as the login
// requests carry them.
constexpr u32 kDocSessionIdentityA = 272, kDocSessionIdentityB = 303, kDocSessionIdentityC = 324,
              kDocSessionSecret = 375, kDocSessionSecondNumber = 412, kDocSessionShownNumber = 420,
              kDocSessionLoginNumberA = 1544, kDocSessionLoginNumberB = 1548;

// The port the session advertises (u16) and the number only the digest login sends.
constexpr u32 kDocSessionLocalPort = 560, kDocSessionDigestNumber = 1580;

// The session's two option texts (DocTextBuffer each).
constexpr u32 kDocSessionOptionTextA = 1504, kDocSessionOptionTextB = 1520;

// The session's link list, its service name (sent before every link message)
// and its pair array.
constexpr u32 kDocSessionLinks = 1492, kDocSessionServiceName = 544, kDocSessionPairs = 948;

// The session's serial counter of peer records.
constexpr u32 kDocSessionSerial = 1488;

// DocState values.
constexpr u32 kDocIdle = 0, kDocConnecting = 1, kDocConnected = 2, kDocLoggedIn = 3, kDocClosed = 4, kDocClosing = 5;

// DocTextBuf (16 bytes): a block of capacity + 1 bytes, the text zero-terminated.
constexpr u32 kDtbData = 0, kDtbCapacity = 4, kDtbLength = 8, kDtbSentOffset = 12;

// The message buffer is only {data, capacity}.
constexpr u32 kDocMsgData = 0, kDocMsgCapacity = 4;

// The session's requests (DocRequest, in layout.h) are its numbered
// operations, newest first; the start request always has id 1.
constexpr u32 kDocStartOpId = 1;

// DocEntry (32 bytes, stored by value in the entry table's buckets): id,
// detail records A and B, a buffer, the reference count; the detail records'
// fields.
constexpr u32 kDocEntryBytes = 32;
constexpr u32 kDocEntryId = 0, kDocEntryDetailA = 8, kDocEntryDetailB = 12, kDocEntryBuffer = 20, kDocEntryRefs = 24;
constexpr u32 kDocDetailFirst = 0, kDocDetailStatus = 4, kDocDetailATextA = 8, kDocDetailATextB = 12,
              kDocDetailAWord = 16, kDocDetailAHalf = 20, kDocDetailAWordC = 24, kDocDetailBWord = 28,
              kDocDetailBHalf = 32, kDocDetailBWordC = 48;

// Besides those, the upper session reads the id's second number, its id
// record and the last text of its record reply; the text protocol reads +16
// as the cached data and +28 as the handler state.
constexpr u32 kDocEntrySecond = 4, kDocEntryIdRecord = 16, kDocEntryLastText = 28;
constexpr u32 kDocEntryCached = 16, kDocEntryState = 28;

// Request record B's waiting mark (u16).
constexpr u32 kDocEntryBWaiting = 32;

// Listener nodes (link at +76): +0 kind word, +16 key.
// A link (DocLink, in layout.h) in state kDocLinkFinished answers kinds below 100 itself.
constexpr u32 kDocKindReplyLimit = 100, kDocCodeNoReply = 0xB00;

// Query request records (340 bytes) made by DocQueryConnCreate.
constexpr u32 kDqrArgument1 = 332, kDqrArgument2 = 336, kDqrKindArguments = 9;

} // namespace ov00
