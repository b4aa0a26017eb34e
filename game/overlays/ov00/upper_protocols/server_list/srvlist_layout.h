// The server-list client's records: the server list with its query engine and
// connection, the server records and their dictionaries, the reply stream's
// cipher state, the list record's flags and field descriptors, and the
// little-endian fields its binary records are read by.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// Little-endian fields at any alignment, byte by byte.
inline u32 LdBytes16(u32* r, u32 at) { return fen::Ld8(r, at) | fen::Ld8(r, at + 1) << 8; }
inline u32 LdBytes32(u32* r, u32 at) { return LdBytes16(r, at) | LdBytes16(r, at + 2) << 16; }

// UpServerList: the query engine from +0 (its in-flight count at +16), the
// key ids of the last list request, and the connection record at +76.
constexpr u32 kUslInFlight = 16, kUslKeyIds = 44, kUslKeyIdCount = 64, kUslConn = 76, kUslKeyIdMost = 20;

// UpLinkConn: link state, record and field arrays, names, key text, client
// challenge, receive buffer, value table, section count, the three routines
// with their user word, reply header words, socket, collection start,
// version, cipher state, option bits, parse state, handshake number, retired
// list head and request context.
constexpr u32 kUlcState = 0, kUlcRecords = 4, kUlcFields = 8, kUlcFirstName = 12, kUlcSecondName = 48,
              kUlcKeyText = 84, kUlcChallenge = 116, kUlcRecvBuffer = 124, kUlcRecvCount = 128, kUlcValues = 132,
              kUlcValueCount = 1152, kUlcExpected = 1156, kUlcEvent = 1160, kUlcRecordInfo = 1164, kUlcPeer = 1168,
              kUlcUser = 1172, kUlcHeaderAddress = 1700, kUlcAltAddress = 1704, kUlcDefaultPort = 1708,
              kUlcErrorText = 1712, kUlcSocket = 1716, kUlcCollectStart = 1720, kUlcVersion = 1724, kUlcCipher = 1728,
              kUlcOptions = 1992, kUlcParseState = 1996, kUlcHandshake = 2000, kUlcRetired = 2008, kUlcContext = 2012;
constexpr u32 kUlcDatagrams = 0, kUlcClosed = 1, kUlcMessages = 2, kUlcAwaiting = 3;
constexpr u32 kUlcEventAdded = 0, kUlcEventUpdated = 1, kUlcEventRemoved = 2, kUlcEventComplete = 3,
              kUlcEventFailed = 4, kUlcEventError = 5, kUlcEventHeader = 6;

// UpServerRecord (44 bytes): public and private address and port (network
// order), the further value, state and flag bytes, dictionary, round trip,
// challenge, link word, packet bitmap.
constexpr u32 kUsrAddress = 0, kUsrPort = 4, kUsrPrivateAddress = 8, kUsrPrivatePort = 12, kUsrAux = 16,
              kUsrState = 20, kUsrFlags = 21, kUsrDict = 24, kUsrRoundTrip = 28, kUsrChallenge = 32, kUsrNext = 36,
              kUsrPackets = 40, kUpServerRecordBytes = 44;

// UpInternEntry and UpDictEntry (8 bytes each).
constexpr u32 kUieText = 0, kUieCount = 4, kUdeKey = 0, kUdeValue = 4, kUpLinkEntryBytes = 8;

// UpLinkCipherState: the cards, then the five one-byte registers.
constexpr u32 kUcsCards = 0, kUcsRotor = 256, kUcsRatchet = 257, kUcsAvalanche = 258, kUcsLastPlain = 259,
              kUcsLastCipher = 260, kUpLinkCipherStateBytes = 261;

// UpQueryEngine (76 bytes at the object's start): mode, in-flight limit, the
// in-flight and pending queues, socket, own public address, event routine
// and user word; an UpQueryQueue is first, last, count.
constexpr u32 kUqeMode = 0, kUqeLimit = 4, kUqeInFlight = 8, kUqePending = 20, kUqeSocket = 32, kUqeOwnAddress = 40,
              kUqeEvent = 68, kUqeUser = 72;
constexpr u32 kUqqFirst = 0, kUqqLast = 4, kUqqCount = 8;
constexpr u32 kUqeEventAnswered = 0, kUqeEventTimedOut = 1, kUqeEventIdle = 2, kUqeEventChallenge = 3;

// The receive buffer's size, the longest update message, and the list
// record's flag bits.
constexpr u32 kUlcRecvBytes = 4096, kUlcMessageMost = 4096;
constexpr u32 kUlrPrivate = 0x02, kUlrAux = 0x08, kUlrPort = 0x10, kUlrPrivatePort = 0x20, kUlrFields = 0x40,
              kUlrPairs = 0x80;
constexpr u32 kUsrHasFields = 0x01, kUsrHasPairs = 0x02;

// A field descriptor (8 bytes): interned name, kind.
constexpr u32 kUfdName = 0, kUfdKind = 4, kUfdBytes = 8, kUfdText = 0, kUfdByte = 1, kUfdHalf = 2;

} // namespace ov00
