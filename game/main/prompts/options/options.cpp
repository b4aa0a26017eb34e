// The game options record (GameOptions10) and the wireless-play link record
// (LinkRecord): defaults, copies in and out, and their save-image sections.
#include "game/main/prompts/layout.h"

using namespace prompts;

namespace {
constexpr u32 kLinkBlockPool = 0x0204A1C4, kLinkPointerPool = 0x0204A1C8, kLinkGetPool = 0x0204A1D8;
constexpr u32 kLinkReadPool = 0x0204A3E0, kLinkWritePool = 0x0204A5CC;
constexpr u32 kForwardPool = 0x0204AB20;
constexpr u32 kDefaultsPool = 0x0204AB74, kCopyOutPool = 0x0204AB94, kCopyInPool = 0x0204ABB4;
constexpr u32 kBitsByte0Pool = 0x0204ACC0, kBitsByte2Pool = 0x0204ACC4, kBitsByte1Pool = 0x0204ACC8,
              kBitsFlagsPool = 0x0204ACCC, kBitsByte9Pool = 0x0204ACD8, kBitsReadPool = 0x0204AE5C;

// LinkRecord as saved: blocks, entry tables, flag bytes and two 14-bit halfwords.
constexpr u32 kLinkHead = 0, kLinkHeadBits = 512;
constexpr u32 kLinkEntriesA = 64, kLinkEntryABytes = 10, kLinkEntryABits = 80;
constexpr u32 kLinkEntriesB = 224, kLinkEntryBBytes = 12, kLinkEntryBBits = 96;
constexpr u32 kLinkEntries = 16;
constexpr u32 kLinkFlagsA = 416, kLinkTail = 432, kLinkTailBits = 432;
constexpr u32 kLinkHalfA = 486, kLinkHalfB = 488, kLinkHalfBits = 14, kLinkHalfMask = 0x3FFF;
constexpr u32 kLinkFlagsB = 490, kLinkFlagsBCount = 4;

// GameOptions10 fields: byte, saved bits, mask on reading.
constexpr u32 kOptFlagsFirst = 3, kOptFlagsCount = 6;

// One stream call for the section routines: the stream is on the stack.
template <bool Write>
fen::Flow StreamBits(fen::Frame& f, u32* r, u32 address, u32 bits, u32 nthBitStreamWriteBits,
                     u32 nthBitStreamReadBits) {
    r[0] = r[fen::SP], r[1] = address, r[2] = bits;
    if constexpr (Write)
        FEN_CALL_NTH(BitStreamWriteBits, nthBitStreamWriteBits);
    else
        FEN_CALL_NTH(BitStreamReadBits, nthBitStreamReadBits);
    return fen::Flow::Next;
}
#define OPT_BITS(write, address, bits, nthBitStreamWriteBits, nthBitStreamReadBits)                      \
    do {                                                                                                 \
        FEN_CYCLES(4);                                                                                   \
        FEN_DO(StreamBits<write>(f, r, (address), (bits), nthBitStreamWriteBits, nthBitStreamReadBits)); \
    } while (0)
// A flag bit goes out from a stack byte that holds 0 or 1.
#define OPT_FLAG_OUT(scratch, byteAddress, nthBitStreamWriteBits, nthBitStreamReadBits) \
    do {                                                                                \
        fen::St8(r, (scratch), fen::Ld8(r, byteAddress) != 0 ? 1 : 0);                  \
        OPT_BITS(true, (scratch), 1, nthBitStreamWriteBits, nthBitStreamReadBits);      \
    } while (0)
// A field comes in through a stack byte and is stored masked.
#define OPT_MASKED_IN(scratch, byteAddress, bits, mask, nthBitStreamReadBits, nthBitStreamWriteBits) \
    do {                                                                                             \
        OPT_BITS(false, (scratch), (bits), nthBitStreamWriteBits, nthBitStreamReadBits);             \
        fen::St8(r, (byteAddress), fen::Ld8(r, scratch) & (mask));                                   \
    } while (0)
} // namespace

// Clears the link record and points its pointer word at it.
FEN_FUNC(LinkRecordInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kLinkBlockPool), r[1] = kLinkRecordBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kLinkPointerPool), fen::Ld32(r, kLinkBlockPool));
    FEN_POP_RETURN(kR3);
}

// The link record's address for the wireless-play overlays.
FEN_FUNC(GlobalWord0Get) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLinkGetPool));
    FEN_RETURN_LR();
}

// Reads the link record's save section back (14-bit halfwords masked, flags 0 or 1).
FEN_FUNC(SaveSecLinkRead) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kStreamSize + 8;
    r[2] = r[1], r[1] = r[0], r[0] = r[fen::SP];
    FEN_CALL(BitStreamInit);
    r[4] = fen::Ld32(r, fen::Ld32(r, kLinkReadPool));
    r[6] = r[fen::SP] + kStreamSize; // scratch
    OPT_BITS(false, r[4] + kLinkHead, kLinkHeadBits, 1, 1);
    for (r[5] = 0; r[5] < kLinkEntries; r[5]++)
        OPT_BITS(false, r[4] + kLinkEntriesA + r[5] * kLinkEntryABytes, kLinkEntryABits, 1, 2);
    for (r[5] = 0; r[5] < kLinkEntries; r[5]++)
        OPT_BITS(false, r[4] + kLinkEntriesB + r[5] * kLinkEntryBBytes, kLinkEntryBBits, 1, 3);
    for (r[5] = 0; r[5] < kLinkEntries; r[5]++) OPT_MASKED_IN(r[6], r[4] + kLinkFlagsA + r[5], 1, 1, 4, 1);
    OPT_BITS(false, r[4] + kLinkTail, kLinkTailBits, 1, 5);
    for (r[7] = kLinkHalfA; r[7] <= kLinkHalfB; r[7] += 2) {
        OPT_BITS(false, r[6], kLinkHalfBits, 1, 6);
        fen::St16(r, r[4] + r[7], fen::Ld16(r, r[6]) & kLinkHalfMask);
    }
    for (r[5] = 0; r[5] < kLinkFlagsBCount; r[5]++) OPT_MASKED_IN(r[6], r[4] + kLinkFlagsB + r[5], 1, 1, 7, 1);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize + 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Writes the link record's save section: 3808 bits, exactly 476 bytes.
FEN_FUNC(SaveSecLinkWrite) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kStreamSize + 8;
    r[2] = r[1], r[1] = r[0], r[0] = r[fen::SP];
    FEN_CALL(BitStreamInitClear);
    r[4] = fen::Ld32(r, fen::Ld32(r, kLinkWritePool));
    r[6] = r[fen::SP] + kStreamSize;
    OPT_BITS(true, r[4] + kLinkHead, kLinkHeadBits, 1, 1);
    for (r[5] = 0; r[5] < kLinkEntries; r[5]++)
        OPT_BITS(true, r[4] + kLinkEntriesA + r[5] * kLinkEntryABytes, kLinkEntryABits, 2, 1);
    for (r[5] = 0; r[5] < kLinkEntries; r[5]++)
        OPT_BITS(true, r[4] + kLinkEntriesB + r[5] * kLinkEntryBBytes, kLinkEntryBBits, 3, 1);
    for (r[5] = 0; r[5] < kLinkEntries; r[5]++) OPT_FLAG_OUT(r[6], r[4] + kLinkFlagsA + r[5], 4, 1);
    OPT_BITS(true, r[4] + kLinkTail, kLinkTailBits, 5, 1);
    OPT_BITS(true, r[4] + kLinkHalfA, kLinkHalfBits, 6, 1);
    OPT_BITS(true, r[4] + kLinkHalfB, kLinkHalfBits, 7, 1);
    for (r[5] = 0; r[5] < kLinkFlagsBCount; r[5]++) OPT_FLAG_OUT(r[6], r[4] + kLinkFlagsB + r[5], 8, 1);
    FEN_CYCLES(2);
    r[0] = r[fen::SP];
    FEN_CALL(BitStreamEnd);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + kStreamBitIndex);
    r[fen::SP] += kStreamSize + 8;
    FEN_POP_RETURN(kR4ToR7);
}

// Start-up forwarder to a routine named by game data.
FEN_FUNC(ForwardLit4ab20) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kForwardPool));
}

// The options' defaults.
FEN_FUNC(ModuleDefaults4ab24) {
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, kDefaultsPool);
    static constexpr u8 kDefaults[kOptionsBytes] = {2, 1, 0, 1, 0, 1, 1, 0, 0, 0};
    for (u32 i = 0; i < kOptionsBytes; i++) fen::St8(r, r[0] + i, kDefaults[i]);
    FEN_RETURN_LR();
}

// Copies the options out to r0 (the options menu's working copy).
FEN_FUNC(OptionsCopyOut) {
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, kCopyOutPool);
    for (r[3] = 0; r[3] < kOptionsBytes; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[0] + r[3], fen::Ld8(r, r[2] + r[3]));
    }
    FEN_RETURN_LR();
}

// Copies the options in from r0.
FEN_FUNC(OptionsCopyIn) {
    FEN_CYCLES(3);
    r[2] = fen::Ld32(r, kCopyInPool);
    for (r[3] = 0; r[3] < kOptionsBytes; r[3]++) {
        FEN_CYCLES(4);
        fen::St8(r, r[2] + r[3], fen::Ld8(r, r[0] + r[3]));
    }
    FEN_RETURN_LR();
}

// Appends the options' 16 bits to a save stream.
FEN_FUNC(OptionsBitsWrite) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[6] = r[fen::SP]; // scratch byte for the flags
#define OPT_STREAM_BITS(address, bits, nth)           \
    do {                                              \
        FEN_CYCLES(4);                                \
        r[0] = r[4], r[1] = (address), r[2] = (bits); \
        FEN_CALL_NTH(BitStreamWriteBits, nth);        \
    } while (0)
    OPT_STREAM_BITS(fen::Ld32(r, kBitsByte0Pool), 2, 1);
    OPT_STREAM_BITS(fen::Ld32(r, kBitsByte2Pool), 3, 2);
    OPT_STREAM_BITS(fen::Ld32(r, kBitsByte1Pool), 2, 3);
    for (r[5] = 0; r[5] < kOptFlagsCount; r[5]++) {
        fen::St8(r, r[6], fen::Ld8(r, fen::Ld32(r, kBitsFlagsPool) + r[5]) != 0 ? 1 : 0);
        OPT_STREAM_BITS(r[6], 1, 4);
    }
    OPT_STREAM_BITS(fen::Ld32(r, kBitsByte9Pool), 3, 5);
#undef OPT_STREAM_BITS
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR6);
}

// Takes the options' 16 bits back from a save stream, each masked to its width.
FEN_FUNC(OptionsBitsRead) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[6] = r[fen::SP];
    r[7] = fen::Ld32(r, kBitsReadPool);
#define OPT_STREAM_IN(offset, bits, mask, nth)                    \
    do {                                                          \
        FEN_CYCLES(5);                                            \
        r[0] = r[4], r[1] = r[6], r[2] = (bits);                  \
        FEN_CALL_NTH(BitStreamReadBits, nth);                     \
        fen::St8(r, r[7] + (offset), fen::Ld8(r, r[6]) & (mask)); \
    } while (0)
    OPT_STREAM_IN(0, 2, 3, 1);
    OPT_STREAM_IN(2, 3, 7, 2);
    OPT_STREAM_IN(1, 2, 3, 3);
    for (r[5] = 0; r[5] < kOptFlagsCount; r[5]++) OPT_STREAM_IN(kOptFlagsFirst + r[5], 1, 1, 4);
    OPT_STREAM_IN(9, 3, 7, 5);
#undef OPT_STREAM_IN
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}
#undef OPT_BITS
#undef OPT_FLAG_OUT
#undef OPT_MASKED_IN
