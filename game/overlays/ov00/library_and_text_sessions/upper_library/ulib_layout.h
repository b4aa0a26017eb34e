// The upper library's records: its hook table, dynamic arrays and hash
// tables, the socket wrappers' state and resolved hosts, the service layer's
// datagram probe as its timed send reads it, the base64 variants, RC4, SHA-1,
// big numbers and the public-key block.
#pragma once

#include "game/overlays/ov00/layout.h"
#include "game/overlays/shared/socket_records.h"

namespace ov00 {
using namespace sockrec;

// ULibHookTable behind the word the hook setter stores through: the allocate,
// release and reallocate routines.
constexpr u32 kULibHookTablePool = 0x022F5AE0, kUhtAlloc = 8, kUhtFree = 12, kUhtRealloc = 16, kUhtFourth = 20;

// ULibArray, the upper library's dynamic array: element count, capacity,
// element size, growth step, release routine and data.
constexpr u32 kUlaCount = 0;
constexpr u32 kUlaCapacity = 4, kUlaElementSize = 8, kUlaGrowthStep = 12, kUlaRelease = 16, kUlaData = 20,
              kULibArrayBytes = 24, kUlaDefaultCapacity = 8;

// ULibHash: bucket table, bucket count, release, hash and compare routines.
constexpr u32 kUlhBuckets = 0, kUlhBucketCount = 4, kUlhRelease = 8, kUlhHash = 12, kUlhCompare = 16,
              kULibHashBytes = 20, kUlhDefaultBucketCapacity = 4;

// The socket wrappers' state block, behind the word the last-error reader
// takes it by: its second word is the last negative socket result.
constexpr u32 kULibSockStatePool = 0x022F51A0, kUssLastError = 4;

// ULibResolvedHost: word +4 is the resolved address.
constexpr u32 kUrhAddress = 4, kUrhBytes = 8;

// The public-key encryption's forwarder target.
constexpr u32 kULibForwardCTargetPool = 0x022F5F44;

// The service layer's datagram exchange as the timed send and the reply check
// reach it: its record (through the poll's word), send buffer, destination,
// the expected sender's address bytes, the record holding its port, and the
// 3-byte tag.
constexpr u32 kUlpProbeRecordPool = 0x022F5EE8, kUlpSendBufferPool = 0x022F5BF4, kUlpSendDestinationPool = 0x022F5BEC,
              kUlpExpectedAddressPool = 0x022F5D9C, kUlpExpectedPortRecordPool = 0x022F5DA0,
              kUlpReplyTagPool = 0x022F5DA4;
constexpr u32 kUlpSocket = 0, kUlpPendingLength = 76, kUlpLastSend = 80, kUlpExpectedPort = 6;
constexpr s32 kUlpReplyMinBytes = 7;

// Base64VariantChars: the three 3-byte tables (character of 62, of 63, the
// padding) through the encoder's words, by variant 1, 2 and any other.
constexpr u32 kB64VariantChars1Pool = 0x022F5AB4, kB64VariantChars2Pool = 0x022F5AB8,
              kB64VariantCharsOtherPool = 0x022F5ABC, kB64Char62 = 0, kB64Char63 = 1, kB64Padding = 2;
constexpr u32 kULibMd5ContextBytes = 88, kULibDigestBytes = 16;

// ULibRc4State: the two indices, then the permutation.
constexpr u32 kUrcI = 0, kUrcJ = 1, kUrcS = 2, kULibRc4StateBytes = 258;

// ULibSha1Context: chaining words, bit length (low, high), block index (s16),
// block, the computed flag and the sticky error.
constexpr u32 kUshChain = 0, kUshLengthLow = 20, kUshLengthHigh = 24, kUshIndex = 28, kUshBlock = 30,
              kUshComputed = 96, kUshError = 100, kULibSha1ContextBytes = 104, kUshBlockBytes = 64, kUshLengthAt = 56,
              kULibSha1DigestBytes = 20;
constexpr u32 kUshErrorTooLong = 1, kUshErrorAfterDigest = 3;

// ULibBigNum: word count, then up to 64 words, least significant first.
constexpr u32 kUbnWordCount = 0, kUbnWords = 4, kULibBigNumBytes = 260;

// The big numbers' timer table: each word of entry 0 behind its own word
// (16 bytes an entry), and the timed operations' ids.
constexpr u32 kUbnTimeBeginActivePool = 0x022F605C, kUbnTimeBeginCountPool = 0x022F6060,
              kUbnTimeBeginStartPool = 0x022F6064, kUbnTimeEndActivePool = 0x022F60B0,
              kUbnTimeEndStartPool = 0x022F60B4, kUbnTimeEndTotalPool = 0x022F60B8;
constexpr u32 kUbnTimerMul = 0, kUbnTimerAdd = 3, kUbnTimerSub = 4;
constexpr u32 kUbnMaxDigits = 64, kUbnMulAreaBytes = 4 + 4 * kUbnMaxDigits;
constexpr u32 kUbnTimerDiv = 5, kUbnTimerDivStep = 6, kUbnTimerSqr = 7, kUbnTimerModExp = 8;

// 128-digit work runs; the division's quotient record sized for a 128-digit
// numerator, so that its digits never reach the numerator's copy.
constexpr u32 kUbnWideBytes = 8 * kUbnMaxDigits, kUbnDivQuotientBytes = 4 + kUbnWideBytes,
              kUbnDivAreaBytes = kUbnDivQuotientBytes + kUbnWideBytes;

// The public-key block: 128 bytes of type 2, a message of at most 117.
constexpr u32 kUpkBlockBytes = 128, kUpkMaxMessage = 117;

} // namespace ov00
