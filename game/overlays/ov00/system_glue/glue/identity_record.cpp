// The identity record: the console's own identity, the one a service
// assigned, the code word, a modified flag and a CRC-32 seal over the rest.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"

using namespace ov00;

namespace {
constexpr u32 kCrcTableBytes = 1024;

// Stores the CRC-32 of the record's first 60 bytes, the table built on the
// stack; r4 = the record.
fen::Flow Seal(fen::Frame& f, u32* r, u32 polynomialPool) {
    r[fen::SP] -= kCrcTableBytes;
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, polynomialPool);
    FEN_CALL(Crc32TableBuild);
    r[0] = r[fen::SP];
    r[1] = r[4];
    r[2] = kSirSealedBytes;
    FEN_CALL(Crc32Calc);
    fen::St32(r, r[4] + kSirCrc, r[0]);
    r[fen::SP] += kCrcTableBytes;
    return fen::Flow::Next;
}
} // namespace

// Creates the record with a new own identity and nothing assigned.
FEN_FUNC(SysgIdentityRecordInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = 0;
    r[2] = kSysgIdentityRecordBytes;
    FEN_CALL(SysByteFill);
    fen::St32(r, r[4] + kSirSize, kSysgIdentityRecordBytes);
    fen::St32(r, r[4] + kSirNumber, 0);
    fen::St32(r, r[4] + kSirCode, r[5]);
    r[0] = r[4] + kSirOwn;
    FEN_CALL(SysgRandomRecordInit);
    r[0] = r[4] + kSirHandle;
    r[1] = 0;
    FEN_CALL(SysgHandleForward);
    FEN_DO(Seal(f, r, kSirInitPolynomialPool));
    fen::St32(r, r[4] + kSirFlags, fen::Ld32(r, r[4] + kSirFlags) | 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Stores an assigned identity, seals, then marks the record modified.
FEN_FUNC(SysgRecordCrc) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (u32 i = 0; i < kSysgHandleBytes; i += 4) fen::St32(r, r[4] + kSirHandle + i, fen::Ld32(r, r[1] + i));
    fen::St32(r, r[4] + kSirNumber, r[2]);
    FEN_DO(Seal(f, r, kSirAssignPolynomialPool));
    fen::St32(r, r[4] + kSirFlags, fen::Ld32(r, r[4] + kSirFlags) | 1);
    FEN_POP_RETURN(kR4);
}

// 1 while the record changed since its last seal.
FEN_FUNC(SysgIdentityRecordModified) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kSirFlags) & 1;
    FEN_RETURN_LR();
}

// Clears the modified flag and seals the record.
FEN_FUNC(SysgIdentityRecordSeal) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St32(r, r[4] + kSirFlags, fen::Ld32(r, r[4] + kSirFlags) & ~1u);
    FEN_DO(Seal(f, r, kSirSealPolynomialPool));
    FEN_POP_RETURN(kR4);
}
