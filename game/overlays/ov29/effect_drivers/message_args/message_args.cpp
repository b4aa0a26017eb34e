// Message arguments that name a game record (the argument word marked as a
// record, the record copied into the text's record slot), the veneers of the
// stretch and a random kind from a small table.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kRecordArgument = 0x40000;
constexpr u32 kExtraPoolA = 0x02344B6C, kExtraPoolB = 0x02344B98, kExtraPoolBlock = 0x02344BCC;
constexpr u32 kArgVeneerPool = 0x02344BA4, kWith0Pool = 0x02344BE0, kWith0And2Pool = 0x02344BF4,
              kModeInitPool = 0x02344540;
constexpr u32 kKindTablePool = 0x02344C48, kKindRows = 12, kKindColumns = 3, kKindTableBytes = 72;
constexpr u32 kTextBlockWords = 0x10;

// Argument slot r0 names record r1 with the extra block of the pool word.
fen::Flow RecordArgument(fen::Frame& f, u32* r, u32 extraPool) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[1] = r[4] | kRecordArgument;
    FEN_CALL(SetSecondWordCAC);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Ld32(r, extraPool);
    FEN_CALL(TextSlotEntrySet);
    FEN_POP_RETURN(kR4 | kR5);
}
} // namespace

// Text argument r0 is the record r1 (first extra block).
FEN_FUNC(ShowMessageArg) { return RecordArgument(f, r, kExtraPoolA); }

// Text argument r0 is the record r1 (second extra block).
FEN_FUNC(ShowMessageArgB) { return RecordArgument(f, r, kExtraPoolB); }

// Message argument r0 set to the value r1 by the routine of its word.
FEN_FUNC(MessageArgVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kArgVeneerPool));
}

// Argument word r1 of text block r0 marks the record r2 copied into the
// text's record slot r1.
FEN_FUNC(SetMessageArgRecord) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    fen::St32(r, r[0] + kTextBlockWords + fen::Lsl(r[1], 2), r[1] | kRecordArgument);
    r[0] = r[4];
    r[1] = r[2];
    r[2] = fen::Ld32(r, kExtraPoolBlock);
    FEN_CALL(TextSlotEntrySet);
    FEN_POP_RETURN(kR4);
}

// The routine of its word with r3 = r2 and r2 = 0.
FEN_FUNC(CallLiteralWith0) {
    FEN_CYCLES(4);
    r[3] = r[2];
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kWith0Pool));
}

// The routine of its word with r2 = 0 and r3 = 2.
FEN_FUNC(CallLiteralWith0And2) {
    FEN_CYCLES(4);
    r[2] = 0;
    r[3] = 2;
    FEN_JUMP(fen::Ld32(r, kWith0And2Pool));
}

// The state initialiser's step behind its word.
FEN_FUNC(ModeInitVeneer) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kModeInitPool));
}

// Column r0 (0-2) of one of the table's 12 rows, drawn from the stream.
FEN_FUNC(RandomKindForClass) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kKindTableBytes;
    r[4] = r[0];
    r[2] = fen::Ld32(r, kKindTablePool);
    for (r[3] = 0; r[3] < kKindRows * kKindColumns; r[3]++) {
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP] + 2 * r[3], fen::Ld16(r, r[2] + 2 * r[3]));
    }
    FEN_CALL(StreamRand16);
    FEN_CYCLES(2);
    r[1] = kKindRows;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(5);
    r[0] = fen::LdS16(r, r[fen::SP] + r[1] * 6 + fen::Lsl(r[4], 1));
    r[fen::SP] += kKindTableBytes;
    FEN_POP_RETURN(kR4);
}
