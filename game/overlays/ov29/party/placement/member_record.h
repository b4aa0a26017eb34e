// MemberRecord: the 104-byte record of a team member (StateRecord104At), the
// fields the party routines of the grid mode read and write.
#pragma once

#include "runtime/kit.h"

namespace ov29 {
constexpr fen::u32 kMrFlags = 0x00;       // u8: bits 0 and 1 both set for a member who takes part
constexpr fen::u32 kMrLeads = 0x01;       // u8: non-zero for the leader
constexpr fen::u32 kMrLevel = 0x02;       // u8
constexpr fen::u32 kMrByte03 = 0x03;      // u8
constexpr fen::u32 kMrByte04 = 0x04;      // u8
constexpr fen::u32 kMrValue0E = 0x06;     // s16: the entity's +0x0E
constexpr fen::u32 kMrRosterIndex = 0x08; // s16
constexpr fen::u32 kMrIndex = 0x0A;       // u16: the member's own index 0..3
constexpr fen::u32 kMrKind = 0x0C;        // s16
constexpr fen::u32 kMrPoints = 0x0E;      // s16
constexpr fen::u32 kMrMaxPoints = 0x10;   // s16
constexpr fen::u32 kMrStatPairA = 0x12;   // u8 x 2
constexpr fen::u32 kMrStatPairB = 0x14;   // u8 x 2
constexpr fen::u32 kMrWord18 = 0x18;      // u32
constexpr fen::u32 kMrActions = 0x1C;     // 34 bytes: the four action records and two bytes
constexpr fen::u32 kMrGameRec = 0x3E;     // 3 x u16
constexpr fen::u32 kMrValues44 = 0x44;    // 4 x u16
constexpr fen::u32 kMrEnabledBits = 0x4C; // 3 x u32
constexpr fen::u32 kMrByte58 = 0x58;      // u8
constexpr fen::u32 kMrHalf5A = 0x5A;      // u16
constexpr fen::u32 kMrHalf5C = 0x5C;      // u16
constexpr fen::u32 kMemberRecordBytes = 104, kMemberTakesPart = 0x03;
} // namespace ov29
