// The records overlay 0's modules share, which no one module keeps to itself:
// the kernel's thread-information record, the IP connection record every
// socket begins with and the socket fields the SSL layer reads, the binary
// datagrams' signature word, layer Q's copy of a session entry, and the
// text-protocol session's requests, links and peer records. Each module's own
// records and literal words sit in its <module>/<module>_layout.h; a record
// other modules read too has its home in the module that keeps it.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "runtime/kit.h"

namespace ov00 {
using fen::s16;
using fen::s32;
using fen::s64;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// Where overlay 0 is loaded (overlay 10 shares the region): its first routine.
constexpr u32 kOverlayBase = 0x022BCA80;

// ---- Kernel threads ----
// The kernel's thread-information record: +4 the current thread, +8 the first
// of the list; a thread's +104 is the next one and +164 the connection it has
// selected. Each routine reads the record through a literal word of its own.
constexpr u32 kThreadInfoCurrent = 4, kThreadInfoFirst = 8, kThreadNext = 104, kThreadSelectedConn = 164;

// The current thread, through the thread-information record that `pool` names.
inline u32 CurrentThreadVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kThreadInfoCurrent); }

// ---- IP connections and sockets ----
// Every socket begins with an IpConnRecord; the IP stack, the socket layer,
// the socket-level SSL layer and the service client all read it.
// IpConnRecord: 100 bytes, one per TCP connection, UDP endpoint or echo
// endpoint; the thread that has it selected (thread word +164) makes it
// visible to the stack while `owner` is non-zero.
// fields IpConnRecord (kIc, 100 bytes)
constexpr u32 kIcOwner = 0;          // u32
constexpr u32 kIcWaitReason = 4;     // u32
constexpr u32 kIcState = 8;          // u8
constexpr u32 kIcSsl = 9;            // u8
constexpr u32 kIcLocalPort = 10;     // u16
constexpr u32 kIcSslSession = 12;    // u32
constexpr u32 kIcOpenStamp = 16;     // u32
constexpr u32 kIcLocalAddr = 20;     // u32
constexpr u32 kIcRemotePort = 24;    // u16
constexpr u32 kIcRemotePortSet = 26; // u16
constexpr u32 kIcRemoteAddr = 28;    // u32
constexpr u32 kIcRemoteAddrSet = 32; // u32
constexpr u32 kIcRcvNext = 36;       // u32
constexpr u32 kIcSndNext = 40;       // u32
constexpr u32 kIcSndWindow = 44;     // u16
constexpr u32 kIcPeerMss = 46;       // u16
constexpr u32 kIcSndUnack = 48;      // u32
constexpr u32 kIcAckCount = 52;      // u32
constexpr u32 kIcRxCallback = 56;    // u32
constexpr u32 kIcRxCapacity = 60;    // u32
constexpr u32 kIcRxBuffer = 64;      // u32
constexpr u32 kIcRxCount = 68;       // u32
constexpr u32 kIcTxCapacity = 72;    // u32
constexpr u32 kIcTxBuffer = 76;      // u32
constexpr u32 kIcStageBuffer = 92;   // u32
constexpr u32 kIcStageCount = 96;    // u32
// end fields
constexpr u32 kIpConnBytes = 100;

// What the SSL layer reads of a socket record (the rest of it is the socket
// layer's): the socket's worker block 1 and kind byte, the block's connection
// and mutex; the attach command.
constexpr u32 kSockWorkerBlock1 = 100, kSockKind = 115, kSockWorkerConnection = 196, kSockWorkerMutex = 224;
constexpr u32 kSslAttachSocket = 4, kSslAttachContext = 16;

// ---- Binary datagrams ----
// The 6-byte signature that starts the binary datagrams of layer R and of the
// negotiation module, through layer R's datagram receive's word (the
// negotiation's senders read it as kUpMsgSignaturePool).
constexpr u32 kSvcrDatagramSignaturePool = 0x022E5FFC;

// ---- Session entries of layer Q ----
// SvcqSessionEntryRecord (532 bytes): an entry copied out of the session by
// layer Q's wrappers and read by layer Q's entry status and layer R's reset.
constexpr u32 kSvcqSessionEntryRecordBytes = 532, kSvcqSessionEntryRecordTextBytes = 256;
// fields SvcqSessionEntryRecord (kSvcqSessionEntryRecord, 532 bytes)
constexpr u32 kSvcqSessionEntryRecordId = 0;      // u32
constexpr u32 kSvcqSessionEntryRecordStatus = 4;  // u32 (also u8): the entry event passes its low byte on
constexpr u32 kSvcqSessionEntryRecordTextA = 8;   // 256 bytes: zero-terminated
constexpr u32 kSvcqSessionEntryRecordTextB = 264; // 256 bytes: zero-terminated
constexpr u32 kSvcqSessionEntryRecordWord = 520;  // u32
constexpr u32 kSvcqSessionEntryRecordHalf = 524;  // u32: a halfword of the entry, zero-extended
constexpr u32 kSvcqSessionEntryRecordWordC = 528; // u32
// end fields

// ---- Text-protocol session records ----
// The records the text protocol, its upper layer and the peer links all read
// (the session itself is the text protocol's, textproto_layout.h).
// DocRequest (36 bytes, in the session's request list): type, data block,
// blocking flag, callback and its data, state, identifier (the match key of
// the calls queued for it), result (not 0: finished), next request.
constexpr u32 kDocRequestBytes = 36;
// fields DocRequest (kDocRequest, 36 bytes)
constexpr u32 kDocRequestType = 0;          // u32
constexpr u32 kDocRequestData = 4;          // u32
constexpr u32 kDocRequestBlocking = 8;      // u32
constexpr u32 kDocRequestCallback = 12;     // u32
constexpr u32 kDocRequestCallbackData = 16; // u32
constexpr u32 kDocRequestState = 20;        // u32
constexpr u32 kDocRequestId = 24;           // u32
constexpr u32 kDocRequestResult = 28;       // u32
constexpr u32 kDocRequestNext = 32;         // u32
// end fields
constexpr u32 kDocRequestQuery = 3;

// DocLink (80 bytes, the session's list from +1492): state, opened-by-us flag,
// the connection's address and 16-bit port, peer id, deadline (ULibClockRead
// units), redirect count, receive and send buffers, message queue, wait list
// (first, first for walks, last), next link.
constexpr u32 kDocLinkBytes = 80;
// fields DocLink (kDocLink, 80 bytes; not kDocLinkBuf, kDocLinkMsg)
constexpr u32 kDocLinkState = 0;      // u32
constexpr u32 kDocLinkOpenedByUs = 4; // u32
constexpr u32 kDocLinkAddress = 8;    // u32
constexpr u32 kDocLinkPort = 12;      // u16
constexpr u32 kDocLinkPeerId = 16;    // u32
constexpr u32 kDocLinkDeadline = 20;  // u32
constexpr u32 kDocLinkRedirects = 24; // u32
constexpr u32 kDocLinkReceive = 28;   // 16 bytes: a DocLinkBuffer
constexpr u32 kDocLinkSend = 44;      // 16 bytes: a DocLinkBuffer
constexpr u32 kDocLinkQueue = 60;     // u32
constexpr u32 kDocLinkWaitFirst = 64; // u32
constexpr u32 kDocLinkWaitWalk = 68;  // u32
constexpr u32 kDocLinkWaitLast = 72;  // u32
constexpr u32 kDocLinkNext = 76;      // u32
// end fields
constexpr u32 kDocLinkNew = 100, kDocLinkViaServer = 101, kDocLinkRequested = 103, kDocLinkIntroducing = 104,
              kDocLinkEstablished = 105, kDocLinkFinished = 106;
// A session's link as the id record reply sees it: the link waiting for this
// reply moves on to open its direct connection.
constexpr u32 kDocLinkWaitsForRecord = 101, kDocLinkRecordArrived = 102;

// DocPeerStatus and DocPeerInfo, as the entry callbacks see them: the serial,
// the status's two blocks, the info's four blocks and its pair array.
constexpr u32 kDocPeerSerial = 0, kDocPeerStatusBlockA = 8, kDocPeerStatusBlockB = 12, kDocPeerInfoBlocks = 8,
              kDocPeerInfoBlockCount = 4, kDocPeerInfoPairs = 56;
// A DocPeerStatus's numbers (status, two 32/16-bit values in network order, a further number).
constexpr u32 kDocPeerStatusNumber = 4, kDocPeerStatusWord = 16, kDocPeerStatusHalf = 20, kDocPeerStatusFurther = 24,
              kDocPeerStatusBytes = 28;

} // namespace ov00
