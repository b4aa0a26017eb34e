// Record layouts of overlay 30, the grid-state record: the 12-byte cursor the
// value codecs move through a buffer, the fixed layout of `GridStateRecord`
// (sections of fixed length, 8-byte markers between them) and the fields the
// kind-1 entity record carries. The record is a byte image of overlay 29's
// `ModeState`, tiles and entities; their layouts are overlay 29's.
#pragma once

#include <array>

#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "game/declarations/ov30.h"
#include "game/overlays/ov29/layout.h"
#include "runtime/kit.h"

namespace ov30 {
using namespace ov29;

// A call from a helper of a routine's body (which returns fen::Flow).
#define OV30_HELPER_CALL_NTH(callee, nth) FEN_CALL_NTH(callee, nth)
#define OV30_HELPER_CALL(callee) OV30_HELPER_CALL_NTH(callee, 1)

// RecCursor: 12 bytes. The end word is set and never read again: the record's
// fixed size is what keeps a writer inside its buffer.
constexpr u32 kCursorNext = 0x0;  // u32: address of the next byte
constexpr u32 kCursorEnd = 0x4;   // u32: buffer + capacity
constexpr u32 kCursorMoved = 0x8; // u32: bytes moved since initialisation
constexpr u32 kCursorBytes = 12;

constexpr u32 kMarkerBytes = 8;

// GridStateRecord: offsets of its parts from the record's start.
constexpr u32 kRecordBytes = 0x52FC;       // 21,244
constexpr u32 kRecordBufferBytes = 0x5800; // the buffer overlay 29 passes
constexpr u32 kRecZeroWord = 0x0000;
constexpr u32 kRecMarkerA = 0x0004;
constexpr u32 kRecFloorBlock = 0x000C; // ModeState +0x748..+0x7F3, raw
constexpr u32 kRecMarkerA2 = 0x00B8;
constexpr u32 kRecHeaderHalf = 0x00C0;   // the s16 named by the writer's first offset word
constexpr u32 kRecHeaderHalves = 0x00C2; // sixteen u16 from the second offset word
constexpr u32 kHeaderHalves = 16;
constexpr u32 kRecGridSection = 0x00E2;
constexpr u32 kRecTiles = 0x00FD; // 56 x 32 tiles of kRecTileBytes, rows outer
constexpr u32 kRecTileBytes = 6;
constexpr u32 kRecTemplates = 0x2B35; // 64 x (tile, s16 code)
constexpr u32 kRecModeFlagSection = 0x2D5F;
constexpr u32 kRecHalfwordSection = 0x2D75;
constexpr u32 kRecKind3Section = 0x2D7B;
constexpr u32 kRecKind2Section = 0x2F83;
constexpr u32 kRecKind5Section = 0x314B;
constexpr u32 kRecKind1Section = 0x3157;
constexpr u32 kRecKind1Entities = 0x3170; // 20 entity records
constexpr u32 kRecEndMarker = 0x52F4;

// Object entity sections: one slot record per pointer of the 64-slot tables.
constexpr u32 kKind3SlotBytes = 8, kKind2SlotBytes = 7, kObjectSlots = 64;
constexpr u32 kKind2Empty = 0xFF; // data byte +0 of a slot that creates nothing

// The kind-1 entity record: 429 bytes per EntityPtrTable slot 0..19.
constexpr u32 kEntityRecordBytes = 429;
constexpr u32 kSyncA = 0xAA, kSyncB = 0x55;
constexpr u32 kEntityRecordHeaderBytes = 8;
constexpr u32 kRestoredCannotAct = 7; // GridEntityData +0x4D after a restore

// How the kind-1 record carries one data-block field. The writer and the
// reader walk the same list, so the record has no tags.
enum class Carry : u8 {
    Bool,              // 1 byte, 0x00 or 0xFF; read back as 0 or 1
    Byte,              // the byte
    U16,               // a u16 field, 2 bytes
    S16,               // an s16 field, 2 bytes
    U32,               // 4 bytes
    Raw,               // `bytes` bytes as they lie
    BytePair,          // low bytes of the halfwords +0 and +2
    Rec6,              // six bytes in pieces of 1, 1, 2, 2
    Far5,              // five raw bytes through the far veneers
    HalfFromByte,      // the halfword's low byte; read back into the whole halfword
    WordFromByte,      // the word's low byte; read back into the whole word
    ByteThenCannotAct, // the byte; the reader then sets the next byte to 7
    PairLowFirst,      // a byte the reader takes back with the next entry as a byte pair
    PairLowSecond,     // that pair's second byte
};
struct CarriedField {
    u16 offset; // in GridEntityData
    Carry carry;
    u8 bytes; // Raw only
};

namespace detail {
using C = Carry;
constexpr CarriedField F(u16 offset, Carry carry, u8 bytes = 0) { return {offset, carry, bytes}; }
} // namespace detail

// The data-block fields after the 8-byte header, in record order.
// clang-format off
inline constexpr auto kKind1Fields = [] {
    using namespace detail;
    return std::to_array<CarriedField>({
        F(0x000, C::U16), F(0x004, C::Raw, 2), F(0x002, C::Raw, 2),
        F(0x006, C::Bool), F(0x007, C::Bool), F(0x008, C::Bool),
        F(0x009, C::Byte), F(0x00A, C::Byte), F(0x00C, C::HalfFromByte),
        F(0x048, C::Byte), F(0x049, C::Byte),
        F(0x00E, C::S16), F(0x010, C::S16), F(0x012, C::S16), F(0x016, C::S16), F(0x014, C::S16),
        F(0x01A, C::Byte), F(0x01B, C::Byte), F(0x01C, C::Byte), F(0x01D, C::Byte),
        F(0x020, C::U32),
        F(0x024, C::S16), F(0x026, C::S16), F(0x028, C::S16), F(0x02A, C::S16), F(0x02C, C::S16),
        F(0x02E, C::S16), F(0x030, C::S16),
        F(0x034, C::U32), F(0x038, C::U32), F(0x03C, C::U32), F(0x040, C::U32),
        F(0x04C, C::ByteThenCannotAct),
        F(0x05A, C::PairLowFirst), F(0x05C, C::PairLowSecond),
        F(0x05E, C::Byte), F(0x05F, C::Byte), F(0x060, C::Byte), F(0x061, C::Byte),
        F(0x062, C::Rec6), F(0x068, C::Raw, 2),
        F(0x06A, C::BytePair), F(0x06E, C::BytePair), F(0x072, C::BytePair), F(0x076, C::BytePair),
        F(0x07C, C::Byte), F(0x07D, C::Bool), F(0x07E, C::Bool), F(0x07F, C::Bool),
        F(0x080, C::U16), F(0x08C, C::BytePair),
        // The two condition arrays with what follows them, each as one run.
        F(0x090, C::Raw, 69), F(0x09C, C::Raw, 69),
        F(0x0A8, C::Byte), F(0x044, C::S16), F(0x046, C::Byte),
        F(0x0B0, C::U32), F(0x0B4, C::U32), F(0x0B8, C::U32),
        F(0x0BD, C::Byte), F(0x0BE, C::Byte), F(0x0BF, C::Byte), F(0x0C0, C::Byte), F(0x0C1, C::Byte),
        F(0x0C2, C::Byte), F(0x0C4, C::Byte), F(0x0CC, C::Byte), F(0x0CD, C::Byte), F(0x0C8, C::U32),
        F(0x0D0, C::Byte), F(0x0D1, C::Byte), F(0x0D2, C::Byte), F(0x0D3, C::Byte), F(0x0D4, C::Byte),
        F(0x0D5, C::Byte), F(0x0D6, C::Byte), F(0x0D7, C::Byte), F(0x0D8, C::Byte),
        F(0x0D9, C::Bool), F(0x0DA, C::Bool), F(0x0DB, C::Byte), F(0x0DC, C::Byte),
        F(0x0E0, C::Byte), F(0x0E4, C::U32), F(0x0E8, C::Byte), F(0x0E9, C::Byte), F(0x0EA, C::Byte),
        F(0x0EC, C::Byte), F(0x0ED, C::Byte), F(0x0EE, C::Byte), F(0x0EF, C::Byte), F(0x0F0, C::Byte),
        F(0x0F1, C::Byte), F(0x0F2, C::Byte), F(0x0F3, C::Byte), F(0x0F4, C::Byte), F(0x0F5, C::Byte),
        F(0x0F6, C::Byte), F(0x0F7, C::Byte), F(0x0F8, C::Byte),
        F(0x0F9, C::Bool), F(0x0FA, C::Bool), F(0x0FB, C::Bool), F(0x0FC, C::Bool),
        F(0x103, C::Bool), F(0x0FD, C::Bool), F(0x108, C::Byte),
        F(0x0FE, C::Bool), F(0x0FF, C::Bool), F(0x100, C::Bool),
        F(0x104, C::Byte), F(0x105, C::Byte), F(0x109, C::Bool), F(0x106, C::Byte), F(0x107, C::Byte),
        F(0x10A, C::Byte), F(0x10B, C::Byte), F(0x10C, C::Byte),
        F(0x110, C::Raw, 4), F(0x114, C::Far5), F(0x119, C::Far5),
        F(0x11E, C::Byte), F(0x11F, C::Byte), F(0x120, C::WordFromByte),
        // The four move slots.
        F(0x124, C::Byte), F(0x126, C::HalfFromByte), F(0x128, C::Raw, 2), F(0x12A, C::Byte), F(0x12B, C::Byte),
        F(0x12C, C::Byte), F(0x12E, C::HalfFromByte), F(0x130, C::Raw, 2), F(0x132, C::Byte), F(0x133, C::Byte),
        F(0x134, C::Byte), F(0x136, C::HalfFromByte), F(0x138, C::Raw, 2), F(0x13A, C::Byte), F(0x13B, C::Byte),
        F(0x13C, C::Byte), F(0x13E, C::HalfFromByte), F(0x140, C::Raw, 2), F(0x142, C::Byte), F(0x143, C::Byte),
        F(0x144, C::Byte),
        F(0x146, C::S16), F(0x148, C::S16), F(0x14A, C::S16), F(0x14C, C::S16),
        F(0x14E, C::Bool), F(0x14F, C::Bool), F(0x151, C::Bool), F(0x150, C::Bool),
        F(0x152, C::Bool), F(0x153, C::Bool), F(0x154, C::Bool), F(0x155, C::Bool), F(0x156, C::Bool),
        F(0x158, C::U16), F(0x15A, C::U16), F(0x15C, C::Bool), F(0x15D, C::Byte),
        F(0x15E, C::Bool), F(0x15F, C::Bool), F(0x160, C::Bool),
        F(0x177, C::Byte), F(0x178, C::Byte), F(0x179, C::Byte), F(0x17A, C::Byte), F(0x17B, C::Byte),
        F(0x17C, C::Byte), F(0x17E, C::BytePair),
        F(0x188, C::U32), F(0x192, C::U16), F(0x18C, C::U32), F(0x190, C::U16),
        F(0x210, C::S16), F(0x212, C::S16), F(0x214, C::U32),
        F(0x0BC, C::Byte), F(0x166, C::Byte), F(0x167, C::Byte), F(0x168, C::S16), F(0x0AC, C::S16),
        F(0x16A, C::Byte), F(0x16B, C::Byte), F(0x16C, C::Byte), F(0x16D, C::Byte), F(0x16E, C::Byte),
        F(0x16F, C::Byte),
    });
}();
// clang-format on

// Bytes a field takes in the record.
constexpr u32 CarriedBytes(const CarriedField& field) {
    switch (field.carry) {
    case Carry::U16:
    case Carry::S16:
    case Carry::BytePair: return 2;
    case Carry::U32: return 4;
    case Carry::Raw: return field.bytes;
    case Carry::Rec6: return 6;
    case Carry::Far5: return 5;
    default: return 1;
    }
}
constexpr u32 Kind1FieldBytes() {
    u32 total = 0;
    for (const CarriedField& field : kKind1Fields) total += CarriedBytes(field);
    return total;
}
static_assert(kEntityRecordHeaderBytes + Kind1FieldBytes() == kEntityRecordBytes);
static_assert(kRecKind1Entities + kActorSlots * kEntityRecordBytes == kRecEndMarker);

} // namespace ov30
