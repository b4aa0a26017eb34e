// The request fields that identify the console: the console record built
// from a station identity, its texts appended as body fields with two header
// lines, and the identity request's fields around them.
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient.h"

using namespace ov00;

namespace {

// SvcqConsoleRecord (148 bytes of zero-terminated texts).
constexpr u32 kCrIdNumber = 0, kCrIdWord = 14, kCrGameText1 = 21, kCrGameText2 = 26, kCrZeroDigit = 29,
              kCrHwAddr = 31, kCrLanguage = 44, kCrBirthday = 47, kCrDateTime = 52, kCrApAddr = 65, kCrSsid = 78,
              kCrLinkKind = 111, kCrOwnerName = 126, kSvcqConsoleRecordBytes = 148;

constexpr u32 kCountsFormatPool = 0x022DD094, kHeaderCountsFormatPool = 0x022DD0D0,
              kHeaderCountsNamePool = 0x022DD0D4, kHeaderGameNamePool = 0x022DD0D8;
// The numbers the counts field and header carry.
constexpr u32 kCountA = 3, kCountB = 1, kCountsBytes = 33;

// The console fields in their order: name word and the record's text.
struct TextField {
    u32 namePool, offset;
};
constexpr TextField kTextFields[] = {
    {0x022DD09C, kCrIdNumber},  {0x022DD0A0, kCrIdWord},    {0x022DD0A4, kCrApAddr},    {0x022DD0A8, kCrLinkKind},
    {0x022DD0AC, kCrGameText1}, {0x022DD0B0, kCrGameText2}, {0x022DD0B4, kCrZeroDigit}, {0x022DD0B8, kCrHwAddr},
    {0x022DD0BC, kCrLanguage},  {0x022DD0C0, kCrBirthday},  {0x022DD0C4, kCrDateTime},
};
constexpr u32 kCountsNamePool = 0x022DD098, kOwnerNamePool = 0x022DD0C8, kSsidNamePool = 0x022DD0CC;

// SvcqRequestField (session r4, name, value, length); r0 its answer.
fen::Flow Field(fen::Frame& f, u32* r, u32 name, u32 value, u32 length, u32 nth) {
    r[0] = r[4];
    r[1] = name;
    r[2] = value;
    r[3] = length;
    FEN_CALL_NTH(SvcqRequestField, nth);
    return fen::Flow::Next;
}
// r0 = StrLength of the text.
fen::Flow Length(fen::Frame& f, u32* r, u32 text, u32 nth) {
    r[0] = text;
    FEN_CALL_NTH(StrLength, nth);
    return fen::Flow::Next;
}
// r0 = 2 x the count of 16-bit characters.
fen::Flow WideBytes(fen::Frame& f, u32* r, u32 text) {
    r[0] = text;
    FEN_CALL(WStrLength);
    r[0] *= 2;
    return fen::Flow::Next;
}
// The two numbers with the format at `pool`, bounded, into the buffer at r6.
fen::Flow Counts(fen::Frame& f, u32* r, u32 pool, u32 nth) {
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, kCountB);
    r[0] = r[6];
    r[1] = kCountsBytes;
    r[2] = fen::Ld32(r, pool);
    r[3] = kCountA;
    FEN_CALL_NTH(SysVariadicForwardB, nth);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

constexpr u32 kFieldsSaved = kR4 | kR5 | kR6 | kR7 | kR8;
constexpr u32 kCountsFrame = 40;

fen::Flow FieldsReturn(fen::Frame& f, u32* r, u32 result) {
    r[0] = result;
    r[fen::SP] += kCountsFrame;
    FEN_POP_RETURN(kFieldsSaved);
}

} // namespace

// (record) builds a station identity on the stack and fills the console record from it.
FEN_FUNC(SvcqConsoleDataBuild) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kSvcAuxIdentityBytes + 4;
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(SvcqStationIdBuild);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(SvcqConsoleRecordFill);
    r[fen::SP] += kSvcAuxIdentityBytes + 4;
    FEN_POP_RETURN(kR4);
}

// (session, record, network-name flag) -> 1 with the console fields and two
// header lines appended; 0 at the first that fails.
FEN_FUNC(SvcqConsoleFieldsAppend) {
    FEN_CYCLES(8);
    fen::Push(r, kFieldsSaved | kLr);
    r[fen::SP] -= kCountsFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[6] = r[fen::SP];
    FEN_DO(Counts(f, r, kCountsFormatPool, 1));
    FEN_DO(Length(f, r, r[6], 1));
    FEN_DO(Field(f, r, fen::Ld32(r, kCountsNamePool), r[6], r[0], 1));
    if (r[0] != 0) return FieldsReturn(f, r, 0);
    for (const TextField& field : kTextFields) {
        FEN_CYCLES(6);
        r[8] = r[5] + field.offset;
        FEN_DO(Length(f, r, r[8], 2));
        FEN_DO(Field(f, r, fen::Ld32(r, field.namePool), r[8], r[0], 2));
        if (r[0] != 0) return FieldsReturn(f, r, 0);
    }
    FEN_DO(WideBytes(f, r, r[5] + kCrOwnerName));
    FEN_DO(Field(f, r, fen::Ld32(r, kOwnerNamePool), r[5] + kCrOwnerName, r[0], 3));
    if (r[0] != 0) return FieldsReturn(f, r, 0);
    if (r[7] == 1) {
        FEN_DO(Length(f, r, r[5] + kCrSsid, 3));
        FEN_DO(Field(f, r, fen::Ld32(r, kSsidNamePool), r[5] + kCrSsid, r[0], 4));
        if (r[0] != 0) return FieldsReturn(f, r, 0);
    }
    FEN_DO(Counts(f, r, kHeaderCountsFormatPool, 2));
    r[0] = r[4];
    r[1] = fen::Ld32(r, kHeaderCountsNamePool);
    r[2] = r[6];
    FEN_CALL(SvcqRequestHeaderAdd);
    if (r[0] != 0) return FieldsReturn(f, r, 0);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kHeaderGameNamePool);
    r[2] = r[5] + kCrGameText1;
    FEN_CALL_NTH(SvcqRequestHeaderAdd, 2);
    return FieldsReturn(f, r, r[0] == 0 ? 1 : 0);
}

namespace {

constexpr u32 kModeBlockPool = 0x022DCA4C, kModeTextPlainPool = 0x022DCA50, kModeNamePool = 0x022DCA54,
              kModeTextPool = 0x022DCA58, kNarrowNamePool = 0x022DCA5C, kStationIdentityPool = 0x022DCA60,
              kSsidFlagPool = 0x022DCA64, kExtraTextPool = 0x022DCA68, kExtraNamePool = 0x022DCA6C,
              kWideNamePool = 0x022DCA70;
constexpr u32 kModeExtra = 4, kModeA = 12, kModeB = 16;
constexpr u32 kIdentitySaved = kR4 | kR5 | kR6 | kR7;
constexpr u32 kRecordFrame = kSvcqConsoleRecordBytes + 4;

fen::Flow IdentityReturn(fen::Frame& f, u32* r, u32 result) {
    r[0] = result;
    r[fen::SP] += kRecordFrame;
    FEN_POP_RETURN(kIdentitySaved);
}

// A field whose value is the text at its pool word.
fen::Flow TextFieldOf(fen::Frame& f, u32* r, u32 namePool, u32 text, u32 nthStrLength, u32 nthSvcqRequestField) {
    FEN_DO(Length(f, r, text, nthStrLength));
    return Field(f, r, fen::Ld32(r, namePool), text, r[0], nthSvcqRequestField);
}

} // namespace

// (session, narrow text, wide text) -> 0 with every field of the identity
// request appended; 5 when the console record fails; 8 when a field fails.
FEN_FUNC(SvcqIdentityFieldsAppend) {
    FEN_CYCLES(8);
    fen::Push(r, kIdentitySaved | kLr);
    r[fen::SP] -= kRecordFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = fen::Ld32(r, kModeBlockPool);
    if (fen::Ld32(r, r[7] + kModeB) != 0 || fen::Ld32(r, r[7] + kModeA) != 0) {
        FEN_DO(TextFieldOf(f, r, kModeNamePool, fen::Ld32(r, kModeTextPool), 1, 1));
        if (r[0] != 0) return IdentityReturn(f, r, 8);
        FEN_DO(TextFieldOf(f, r, kNarrowNamePool, r[5], 2, 2));
    } else {
        FEN_DO(TextFieldOf(f, r, kModeNamePool, fen::Ld32(r, kModeTextPlainPool), 3, 3));
    }
    if (r[0] != 0) return IdentityReturn(f, r, 8);
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, kStationIdentityPool);
    FEN_CALL(SvcqConsoleRecordFill);
    FEN_CYCLES(3);
    if (r[0] == 0) return IdentityReturn(f, r, 5);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = fen::Ld32(r, fen::Ld32(r, kSsidFlagPool));
    FEN_CALL(SvcqConsoleFieldsAppend);
    FEN_CYCLES(3);
    if (r[0] == 0) return IdentityReturn(f, r, 8);
    if (fen::Ld32(r, r[7] + kModeExtra) == 1) {
        FEN_DO(TextFieldOf(f, r, kExtraNamePool, fen::Ld32(r, kExtraTextPool), 4, 4));
        if (r[0] != 0) return IdentityReturn(f, r, 8);
    }
    FEN_CYCLES(3);
    if (fen::Ld16(r, r[6]) != 0) {
        FEN_DO(WideBytes(f, r, r[6]));
        FEN_DO(Field(f, r, fen::Ld32(r, kWideNamePool), r[6], r[0], 5));
        if (r[0] != 0) return IdentityReturn(f, r, 8);
    }
    return IdentityReturn(f, r, 0);
}
