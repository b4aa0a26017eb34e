// Guest record layouts of the small shared services: the tally block, the
// mode-entry parameter record, the display set and its queue, and the register
// masks of their frames.
#pragma once

#include "runtime/kit.h"

namespace smalltables {

using Tessarin::s16;
using Tessarin::s32;
using Tessarin::s8;
using Tessarin::u16;
using Tessarin::u32;
using Tessarin::u8;

using namespace fen::regs;

// TallyBlock: running tallies, seen-bit arrays and the flag set of touched tallies.
constexpr u32 kTallyFlags = 0, kTallyArrayA = 68, kTallyArrayB = 216, kTallyArrayC = 364, kTallyArrayD = 432,
              kTallyWordE = 608, kTallyBest = 612, kTallyPair = 632;

// ModeEntryParams: the next mode handed from the script mode to the mode loop.
constexpr u32 kMepByteId = 0x00, kMepFilled = 0x01, kMepId = 0x02, kMepClass = 0x0D, kMepByte14 = 0x0E,
              kMepPreset = 0x0F, kMepStateIndex = 0x12, kMepMember0 = 0x1C, kMepMember1 = 0x60, kMepTail = 0xAC;
constexpr u32 kMepSize = 176, kAuxSize = 232;

// DisplaySet: four layers, the transfer queue, two palette buffers and tables.
constexpr u32 kSetLayerSize = 24, kSetEngineStride = 48, kSetQueue = 96, kSetQueueCount = 416, kSetPalBuf = 420,
              kSetPalTable = 460, kSetSize = 540;
constexpr u32 kLayerNumber = 0, kLayerEngine = 4, kLayerMap = 8, kLayerPalTable = 12, kLayerVram = 16,
              kLayerOwnsMap = 22;
constexpr u32 kQueueEntrySize = 20, kQueueSize = 0, kQueueSource = 4, kQueueDest = 8, kQueueMode = 12, kQueueArg = 16;

} // namespace smalltables

// Two fields of a record through a save stream with `op` (BitStreamWriteBits or
// BitStreamReadBits), saving r3 to r5 and LR; `recordFirst` is set where the
// record comes in r0 and the stream in r1.
#define SMALLTABLES_TWO_FIELDS(op, recordFirst, firstOffset, firstBits, secondOffset, secondBits) \
    FEN_CYCLES(6);                                                                                \
    fen::Push(r, smalltables::kR3ToR5 | smalltables::kLr);                                        \
    r[5] = (recordFirst) ? r[1] : r[0]; /* the stream */                                          \
    r[4] = (recordFirst) ? r[0] : r[1]; /* the record */                                          \
    r[0] = r[5], r[1] = r[4] + (firstOffset), r[2] = (firstBits);                                 \
    FEN_CALL_NTH(op, 1);                                                                          \
    FEN_CYCLES(4);                                                                                \
    r[0] = r[5], r[1] = r[4] + (secondOffset), r[2] = (secondBits);                               \
    FEN_CALL_NTH(op, 2);                                                                          \
    FEN_POP_RETURN(smalltables::kR3ToR5)
