// The system glue's records: the 12-byte handle, the memory blocks' header
// and the glue's forwarders, the identity numbers and the identity record.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// SysgHandle (12 bytes): word 0 the number's high part (bits 0-10) and the
// flag field from bit 11 (kind in its two lowest bits), word 4 the low 32
// bits, word 8 the kind's second word. Masks are the game's words.
constexpr u32 kShWord0 = 0, kShLow = 4, kShExtra = 8, kSysgHandleBytes = 12, kShFlagShift = 11;
constexpr u32 kShHighGetMaskPool = 0x022DB128, kShHighSetMaskPool = 0x022DB174, kShFlagsGetMaskPool = 0x022DB1A0,
              kShFlagsSetRoutinePool = 0x022DB270, kShFlagsSetMaskPool = 0x022DB274;
constexpr u32 kShKindMask = 3, kShFlagKind3Mark = 4, kShFlagA = 8, kShFlagB = 0x10, kShFlagC = 0x20;

// The glue's memory: a 32-byte header before every block (word 0 a tag,
// word 4 the size asked for); the release hook is word 0 of the hook record.
constexpr u32 kSysgBlockHeaderBytes = 32, kSysgHeaderSize = 4;
constexpr u32 kSysgAllocTargetPool = 0x022E03FC, kSysgHookRecordPool = 0x022E046C;
constexpr u32 kSysgGlueWordSetPool = 0x022DBC90, kSysgGlueWordGetPool = 0x022DBCA0;
constexpr u32 kSysgIdCheckTargetPool = 0x022DB3FC, kSysgForward6BTargetPool = 0x022DB788,
              kSysgPlainATargetPool = 0x022DB7AC, kSysgPlainBTargetPool = 0x022DB8F8,
              kSysgPlainCTargetPool = 0x022DB91C, kSysgForward7TargetPool = 0x022DBAF4;

// Identity numbers: the base-32 alphabet and the text formats.
constexpr u32 kSysgBase32AlphabetPool = 0x022DB524, kSysgCodeTextFormatPool = 0x022DB4B4,
              kSysgDescribeFormatPool = 0x022DB5B4;

// SysgIdentityRecord (64 bytes): size, own handle, assigned handle and
// number, flags (bit 0 modified), code word, CRC-32 of bytes 0-59.
constexpr u32 kSirSize = 0, kSirOwn = 4, kSirHandle = 16, kSirNumber = 28, kSirFlags = 32, kSirCode = 36,
              kSirCrc = 60, kSysgIdentityRecordBytes = 64, kSirSealedBytes = 60;
constexpr u32 kSirInitPolynomialPool = 0x022DB630, kSirAssignPolynomialPool = 0x022DB8EC,
              kSirSealPolynomialPool = 0x022DB960;

} // namespace ov00
