// The save image's sections of this library: section 0 (the raw game-variable
// area), and the bit-stream sections 3 (per-id flags), 6 (options, then the
// progress block) and 5 (small records and a game-variable flag).
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kVarsWriteAreaPool = 0x0204C42C, kVarsReadAreaPool = 0x0204C484;
constexpr u32 kMiscBlockPool = 0x02050D70, kMiscWordPool = 0x02050D74, kMiscRecordPool = 0x02050D78,
              kMiscOnePool = 0x02050D7C, kMiscZeroPool = 0x02050D80;
constexpr u32 kMiscReadBlockPool = 0x02050DFC, kMiscReadWordPool = 0x02050E00, kMiscReadRecordPool = 0x02050E04;
constexpr u32 kMiscBlockBits = 80, kMiscWordBits = 32, kMiscRecordFlag = 16, kMiscQueryId = 1;
// GameVarRefRecord and GameVarDescriptor.
constexpr u32 kRefDescriptor = 0, kRefVariable = 4, kDescStartValue = 10;
} // namespace

// Opens a stream over (r0 buffer, r1 size) on the stack; r4 keeps nothing.
#define SECTION_OPEN(init)                           \
    do {                                             \
        FEN_CYCLES(4);                               \
        r[fen::SP] -= kStreamSize;                   \
        r[2] = r[1], r[1] = r[0], r[0] = r[fen::SP]; \
        FEN_CALL(init);                              \
    } while (0)
// Ends the stream and returns its bitIndex.
#define SECTION_CLOSE(mask)                                \
    do {                                                   \
        FEN_CYCLES(2);                                     \
        r[0] = r[fen::SP];                                 \
        FEN_CALL(BitStreamEnd);                            \
        FEN_CYCLES(3);                                     \
        r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex); \
        r[fen::SP] += kStreamSize;                         \
        FEN_POP_RETURN(mask);                              \
    } while (0)

// Section 0: the mode's game variables kept, then the raw 1024-byte area.
FEN_FUNC(SaveSecGameVarsWrite) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ModeVarsApplyB);
    FEN_CYCLES(3);
    r[0] = r[4], r[1] = fen::Ld32(r, kVarsWriteAreaPool), r[2] = kGameVarAreaBytes;
    FEN_CALL(MemCopy8);
    FEN_CYCLES(1);
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Section 0 back: 1 when game variable 0 then holds its start value, else 0.
FEN_FUNC(SaveSecGameVarsRead) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = r[fen::SP], r[1] = 0, r[2] = 0;
    FEN_CALL(GameVarRef);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kVarsReadAreaPool), r[1] = r[4], r[2] = kGameVarAreaBytes;
    FEN_CALL(MemCopy8);
    FEN_CYCLES(6);
    r[1] = static_cast<u32>(fen::LdS16(r, fen::Ld32(r, r[fen::SP] + kRefDescriptor) + kDescStartValue));
    r[0] = fen::Ld32(r, fen::Ld32(r, r[fen::SP] + kRefVariable)) == r[1] ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Section 3: the per-id flags and byte table.
FEN_FUNC(SaveSecIdFlagsWrite) {
    fen::Push(r, kR3 | kLr);
    SECTION_OPEN(BitStreamInitClear);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(KindFlagSectionWrite);
    SECTION_CLOSE(kR3);
}

// Section 3 back.
FEN_FUNC(SaveSecIdFlagsRead) {
    fen::Push(r, kR3 | kLr);
    SECTION_OPEN(BitStreamInit);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(KindFlagSectionRead);
    SECTION_CLOSE(kR3);
}

// Section 6: the options, the part behind the forwarder, the progress block.
FEN_FUNC(SaveSecProgressWrite) {
    fen::Push(r, kR3 | kLr);
    SECTION_OPEN(BitStreamInitClear);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(OptionsBitsWrite);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(ForwardLitArgCallA);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(TallySectionWrite);
    SECTION_CLOSE(kR3);
}

// Section 6 back.
FEN_FUNC(SaveSecProgressRead) {
    fen::Push(r, kR3 | kLr);
    SECTION_OPEN(BitStreamInit);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(OptionsBitsRead);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(ForwardLitArgCallB);
    FEN_CYCLES(1);
    r[0] = r[fen::SP];
    FEN_CALL(TallySectionRead);
    SECTION_CLOSE(kR3);
}

// Section 5: 80 bits, 32 bits and the flag of game-variable query 1 (113 bits).
FEN_FUNC(SaveSecMiscWrite) {
    fen::Push(r, kR3 | kLr);
    SECTION_OPEN(BitStreamInitClear);
    FEN_CYCLES(3);
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, kMiscBlockPool), r[2] = kMiscBlockBits;
    FEN_CALL_NTH(BitStreamWriteBits, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, kMiscWordPool), r[2] = kMiscWordBits;
    FEN_CALL_NTH(BitStreamWriteBits, 2);
    FEN_CYCLES(1);
    r[0] = kMiscQueryId;
    FEN_CALL(GameVarQuery8);
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, kMiscRecordPool) + kMiscRecordFlag, r[0]);
    r[1] = (r[0] & 0xFF) != 0 ? fen::Ld32(r, kMiscOnePool) : fen::Ld32(r, kMiscZeroPool);
    r[0] = r[fen::SP], r[2] = 1;
    FEN_CALL_NTH(BitStreamWriteBits, 3);
    SECTION_CLOSE(kR3);
}

// Section 5 back.
FEN_FUNC(SaveSecMiscRead) {
    fen::Push(r, kR3 | kLr);
    SECTION_OPEN(BitStreamInit);
    FEN_CYCLES(3);
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, kMiscReadBlockPool), r[2] = kMiscBlockBits;
    FEN_CALL_NTH(BitStreamReadBits, 1);
    FEN_CYCLES(3);
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, kMiscReadWordPool), r[2] = kMiscWordBits;
    FEN_CALL_NTH(BitStreamReadBits, 2);
    FEN_CYCLES(3);
    r[0] = r[fen::SP], r[1] = fen::Ld32(r, kMiscReadRecordPool) + kMiscRecordFlag, r[2] = 1;
    FEN_CALL_NTH(BitStreamReadBits, 3);
    SECTION_CLOSE(kR3);
}
#undef SECTION_OPEN
#undef SECTION_CLOSE
