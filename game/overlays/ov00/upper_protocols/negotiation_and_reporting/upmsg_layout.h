// The negotiation and reporting modules' records: the negotiation entry and
// its datagrams, the detection's state and records, the reporting module's
// state with its cookies, reply cursor and challenge.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// UpMsgEntry (84 bytes, stored by value in the entry list, so an entry's
// address holds only until the next deletion): the socket, state and closed
// state layer R's session reset reads too, then the negotiation's own fields.
constexpr u32 kUpMsgEntrySocket = 0, kUpMsgEntryState = 16, kUpMsgEntryClosed = 4;
constexpr u32 kUpMsgEntryGameSocket = 4, kUpMsgEntryCookie = 8, kUpMsgEntryClient = 12, kUpMsgEntryAcked = 20,
              kUpMsgEntryAttempts = 36, kUpMsgEntryLimit = 40, kUpMsgEntryDeadline = 44,
              kUpMsgEntryPartnerAddress = 48, kUpMsgEntryPartnerPort = 52, kUpMsgEntryPartnerPinged = 54,
              kUpMsgEntryPartnerTold = 55, kUpMsgEntryProgress = 56, kUpMsgEntryCompletion = 60, kUpMsgEntryUser = 64,
              kUpMsgEntryResult = 68, kUpMsgEntryHandedSocket = 72, kUpMsgEntryPartner = 76, kUpMsgEntryBytes = 84;

// The acknowledgement flags: one word per port type from kUpMsgEntryAcked.
constexpr u32 kUpMsgPortTypes = 4;
constexpr u32 kUpMsgHello = 0, kUpMsgWaiting = 1, kUpMsgPinging = 2, kUpMsgConfirmed = 3, kUpMsgReporting = 5,
              kUpMsgReportAcked = 6;

// Results: 5 while running; 1 no partner address, 2 hellos unanswered, 3 the
// partner never confirmed, 4 any other server status.
constexpr u32 kUpMsgSuccess = 0, kUpMsgNoPartner = 1, kUpMsgUnanswered = 2, kUpMsgUnconfirmed = 3,
              kUpMsgServerRefused = 4, kUpMsgRunning = 5;
constexpr u32 kUpMsgReportLimit = 5, kUpMsgReportWait = 1000, kUpMsgAddressWait = 10000, kUpMsgGraceWait = 5000;

// The entry list word, as SvcrMsgArrayRelease's literal word names it, and
// the list's first capacity.
constexpr u32 kUpMsgEntryListPool = 0x02311608, kUpMsgEntryListCapacity = 4;

// The datagram header: signature, version, kind, big-endian cookie.
constexpr u32 kUpMsgSignatureBytes = 6, kUpMsgVersionAt = 6, kUpMsgKindAt = 7, kUpMsgCookieAt = 8,
              kUpMsgHeaderBytes = 12;

// The signature's address: the word layer R's datagram receive reads for the
// same header. Every datagram sent carries version 3.
constexpr u32 kUpMsgSignaturePool = kSvcrDatagramSignaturePool, kUpMsgVersion = 3;

// A ping's and a partner-address ack's lengths; a ping's deadline and limit.
constexpr u32 kUpMsgPingBytes = 20, kUpMsgPartnerAckBytes = 21, kUpMsgPingWait = 700, kUpMsgPingLimit = 12,
              kUpMsgClientAt = 13;
constexpr u32 kUpMsgKindHello = 0, kUpMsgKindHelloAck = 1, kUpMsgKindTest = 2, kUpMsgKindTestEcho = 3,
              kUpMsgKindPartner = 5, kUpMsgKindPartnerAck = 6, kUpMsgKindPing = 7, kUpMsgKindReport = 13,
              kUpMsgKindReportAck = 14;

// Body fields: the port type of a hello ack; a partner address's address,
// big-endian port and status; a ping's two flags.
constexpr u32 kUpMsgPortTypeAt = 12, kUpMsgPartnerAddressAt = 12, kUpMsgPartnerPortAt = 16, kUpMsgStatusAt = 19,
              kUpMsgPingReceivedAt = 18, kUpMsgPingPastAt = 19;

// A test echo is the first 21 bytes of the test.
constexpr u32 kUpMsgTestEchoBytes = 21;

// UpMsgState, the module's state block: the server host texts, the stored
// mapping, the detection callback, start time and running word, the three
// server addresses.
constexpr u32 kUpMsgStateServer1Name = 4, kUpMsgStateMapping = 8, kUpMsgStateDetectCallback = 12,
              kUpMsgStateDetectStart = 16, kUpMsgStateServer3Name = 20, kUpMsgStateServer2Name = 24,
              kUpMsgStateDetecting = 28, kUpMsgStateServer3 = 32, kUpMsgStateServer2 = 36, kUpMsgStateServer1 = 40;

// UpMsgDetectBlock: the stored class and the two detection sockets.
constexpr u32 kUpMsgDetectClass = 0, kUpMsgDetectSocketA = 4, kUpMsgDetectSocketB = 8;

// UpMsgDetectRecord (216 bytes; +0..+127 carried along unread): the two test
// flags, sub-class, class, mapping, four address records and the
// port-consistency flag.
constexpr u32 kUmdTest2 = 128, kUmdTest3 = 132, kUmdSubClass = 136, kUmdClass = 140, kUmdMapping = 144,
              kUmdAddresses = 148, kUmdAddressBytes = 16, kUmdPortsConsistent = 212, kUpMsgDetectRecordBytes = 216;

// An address record: local address and port (host order), public address and port.
constexpr u32 kUmaLocal = 0, kUmaLocalPort = 4, kUmaPublic = 8, kUmaPublicPort = 12;
constexpr u32 kUmdUnclassified = 6, kUmdNoSubClass = 4;

// UpMsgReportState, the reporting module's state record (the record that
// layer Q creates as SvcqMsgChannel): socket, game name, secret key,
// instance key, the game's value, key-list and row-count routines, the error,
// prefixed-message, client-message and public-address routines, send times,
// pending flag, first-heartbeat attempts, enabled flag, local port, reading
// flag, text flag, master server, raw routine, client-message ring, public
// address and port, user word, options and the cookie table.
constexpr u32 kUpMsgReportSocket = 0, kUpMsgReportGameName = 4, kUpMsgReportSecretKey = 68,
              kUpMsgReportInstanceKey = 132, kUpMsgReportServerValue = 136, kUpMsgReportPlayerValue = 140,
              kUpMsgReportTeamValue = 144, kUpMsgReportKeyList = 148, kUpMsgReportRowCount = 152,
              kUpMsgReportError = 156, kUpMsgReportPrefixed = 160, kUpMsgReportClientMessage = 164,
              kUpMsgReportPublicRoutine = 168, kUpMsgReportLastHeartbeat = 172, kUpMsgReportLastSend = 176,
              kUpMsgReportPending = 180, kUpMsgReportAttempts = 184, kUpMsgReportEnabled = 188,
              kUpMsgReportLocalPort = 192, kUpMsgReportReading = 196, kUpMsgReportTextFlag = 200,
              kUpMsgReportMaster = 204, kUpMsgReportRawRoutine = 212, kUpMsgReportRing = 216,
              kUpMsgReportRingIndex = 256, kUpMsgReportPublicAddress = 260, kUpMsgReportPublicPort = 264,
              kUpMsgReportUser = 268, kUpMsgReportOptions = 272, kUpMsgReportCookies = 276;
constexpr u32 kUpMsgRingSlots = 10, kUpMsgOptionCookies = 0x80;

// A cookie entry: the requester's SockAddr, the cookie, the time of issue;
// free while its address word is 0. A cookie lives 4000 ms.
constexpr u32 kUpMsgCookieAddress = 0, kUpMsgCookieValue = 8, kUpMsgCookieTime = 12, kUpMsgCookieBytes = 16,
              kUpMsgCookieSlots = 200, kUpMsgCookieLife = 4000, kUpMsgCookiesPerRequester = 5;

// UpMsgDatagram: 1400 data bytes and the length word.
constexpr u32 kUpMsgDatagramLength = 1400, kUpMsgDatagramBytes = 1404;

// Reporting packet types sent, and the header UpMsgCmdA writes (type, key).
constexpr u32 kUpMsgTypeKeepAlive = 8, kUpMsgReplyHeaderBytes = 5;

// UpMsgReplyCursor (280 bytes) and the most datagrams a split reply sends.
constexpr u32 kUpMsgCursorBytes = 280, kUpMsgSplitMost = 8;
constexpr u32 kUpMsgAllKeys = 255, kUpMsgOptionSplit = 1;

// The challenge: at most 64 characters and the zero, copied into 68 bytes.
constexpr u32 kUpMsgChallengeMost = 65, kUpMsgChallengeBuffer = 68;

} // namespace ov00
