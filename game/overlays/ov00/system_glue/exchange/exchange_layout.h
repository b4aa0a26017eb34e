// The settings exchange's records: the block a nearby station's broadcast
// settings are scanned into, the scan payloads and candidates, the exchange's
// globals, context and states; and the keyed client's list of exchanges.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// SysgExchangeBlock: the block a nearby station's broadcast settings are
// scanned into; its first 3840 bytes are the driver's work area. The word
// that points to it is reached through the scan handler's literal.
constexpr u32 kSysgExchangeBlockPtrPool = 0x022DA86C, kSysgExchangeTagPool = 0x022DA870,
              kSysgExchangeKeyPrefixPool = 0x022DA874, kSysgExchangeBlockSizePool = 0x022DA880,
              kSysgExchangeCrcPolynomialPool = 0x022DA918, kSysgScanHandlerPool = 0x022DAA20;
constexpr u32 kSebReceive = 3840, kSebReceiveBytes = 1024, kSebScanParams = 4864, kSebScanCallback = 4932,
              kSebPayloads = 4936, kSebLevels = 6728, kSebIds = 6760, kSebCount = 6792, kSebNext = 6796,
              kSebState = 6800, kSebCrcTable = 6806, kSebRc4 = 7318;
constexpr u32 kSysgExchangeSlots = 16;
constexpr u32 kSebsOpened = 0, kSebsScanning = 1, kSebsReadable = 2, kSebsClosed = 3;

// The scan parameter block command 38 reads (at kSebScanParams).
constexpr u32 kSspBuffer = 0, kSspBufferBytes = 4, kSspChannels = 6, kSspConsoleValue = 8, kSspAddress = 10,
              kSspMode = 16;

// SysgScanPayload (112 bytes, decrypted in its slot) and the CRC-16 over its first 110 bytes.
constexpr u32 kSpFirst = 0, kSpText = 32, kSpSecond = 68, kSpType = 101, kSpFlags = 102, kSpCrc = 110;
constexpr u32 kSysgScanPayloadBytes = 112, kSpFieldBytes = 32, kSpTextBytes = 10, kSpFlagUsable = 2, kSpMaxType = 3;

// Command 38's reply (completion state 5: results present) and one result record in the receive buffer.
constexpr u32 kSrCompletion = 8, kSrCount = 14, kSrResults = 16, kSrResultsPresent = 5;
constexpr u32 kSrrLevel = 2, kSrrKeyHalf = 6, kSrrKind = 64, kSrrTag = 68, kSrrSender = 72, kSrrPayload = 80;
constexpr u32 kSrrKindSettings = 1, kSysgExchangeKeyHalfBytes = 4;

// SysgCandidate (120 bytes): valid word, level, the payload.
constexpr u32 kScValid = 0, kScLevel = 4, kScPayload = 6, kSysgCandidateBytes = 120;

// SysgExchangeGlobals (behind the state machine's literal) and SysgExchangeContext.
constexpr u32 kSysgExchangeGlobalsPool = 0x022DAF24, kSysgExchangeContextSizePool = 0x022DAC08;
constexpr u32 kSegContext = 0, kSegBlock = 4, kSegState = 8;
constexpr u32 kSecOwner = 0, kSecStartTick = 4, kSecCandidates = 12, kSecChosen = 1932, kSecParameter = 1936;

// The step callbacks' words (open, scan, command 11, close after choosing,
// close after a failure) and the scanning time-out's divisor and limit.
constexpr u32 kSysgStepOpenPool = 0x022DAF28, kSysgStepScanPool = 0x022DAF2C, kSysgStepCmd11Pool = 0x022DAF38,
              kSysgStepClosedPool = 0x022DAF3C, kSysgStepFailedPool = 0x022DAF40;
constexpr u32 kSysgScanTimeDivisorPool = 0x022DAF30, kSysgScanTimeLimitPool = 0x022DAF34;

// The owner's settings record as a successful exchange fills it.
constexpr u32 kSoFirst = 0, kSoSecond = 32, kSoType = 64, kSoText = 68;

// The glue pool the exchange allocates from.
constexpr u32 kSysgExchangePool = 1;

// States of SysgSettingsExchange.
constexpr u32 kSesSetUp = 0, kSesStarting = 1, kSesReadyToScan = 2, kSesScanning = 3, kSesScanDone = 4,
              kSesScanOver = 5, kSesCmd11 = 6, kSesResults = 7, kSesClosing = 8, kSesClosed = 9, kSesFailing = 10,
              kSesFailed = 11;

// ---- Keyed client ----
// The service support layer's list of exchanges: head word behind
// SvcAuxListWalk's literal, a node's key at +20 and next node at +24.
constexpr u32 kSvcAuxListHeadPool = 0x022ED3C8;
constexpr u32 kSalKey = 20, kSalNext = 24;

} // namespace ov00
