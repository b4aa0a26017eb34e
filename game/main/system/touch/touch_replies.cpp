// The parameter record copies and the touch panel's FIFO reply handler: the
// ARM7 answers touch requests and announces periodic samples on this channel.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::u32;

constexpr u32 kParamGetPool = 0x02080F2C, kParamSetPool = 0x02080F68;
// The global parameter record: the first 16 bytes, then a halfword and 8 bytes further on.
constexpr u32 kGlobalFlag = 48, kGlobalTail = 56;
// The caller's 28-byte record.
constexpr u32 kRecordTail = 16, kRecordMode = 24, kRecordFlag = 26;

constexpr u32 kTpStatePool = 0x020811E4, kSamplePool = 0x020811E8;
// TpState
constexpr u32 kCallback = 4, kSingleX = 8, // then y, touched, validity
    kPeriodicIndex = 16, kPeriodicBuffer = 20, kPeriodicEntries = 24, kSampling = 54, kErrorBits = 56, kBusyBits = 58;
constexpr u32 kCmdSample = 0, kCmdStart = 1, kCmdStop = 2, kCmdPeriodic = 16;
constexpr u32 kHasResult = 1u << 24;
constexpr u32 kResultFifoError = 4, kSamplingOn = 2;
constexpr u32 kHandlerSaved = 0xF8u; // r3-r7
} // namespace

// Copies the global parameter record out to the caller's 28-byte record.
FEN_FUNC(SysParamRecordGet) {
    FEN_CYCLES(20);
    fen::Push(r, 1u << 4);
    r[4] = fen::Ld32(r, kParamGetPool);
    for (u32 i = 0; i < 16; i += 4) fen::St32(r, r[0] + i, fen::Ld32(r, r[4] + i));
    for (u32 i = 0; i < 8; i += 4) fen::St32(r, r[0] + kRecordTail + i, fen::Ld32(r, r[4] + kGlobalTail + i));
    fen::St16(r, r[0] + kRecordMode, fen::Ld16(r, r[4]) & 3);
    fen::St16(r, r[0] + kRecordFlag, fen::Ld16(r, r[4] + kGlobalFlag) & 1);
    fen::Pop(r, 1u << 4);
    FEN_RETURN_LR();
}

// Copies the caller's 28-byte record into the global parameter record.
FEN_FUNC(SysParamRecordSet) {
    FEN_CYCLES(20);
    fen::Push(r, 1u << 4);
    r[4] = fen::Ld32(r, kParamSetPool);
    for (u32 i = 0; i < 16; i += 4) fen::St32(r, r[4] + i, fen::Ld32(r, r[0] + i));
    fen::St16(r, r[4], fen::Ld16(r, r[0] + kRecordMode));
    fen::St16(r, r[4] + kGlobalFlag, fen::Ld16(r, r[0] + kRecordFlag));
    for (u32 i = 0; i < 8; i += 4) fen::St32(r, r[4] + kGlobalTail + i, fen::Ld32(r, r[0] + kRecordTail + i));
    fen::Pop(r, 1u << 4);
    FEN_RETURN_LR();
}

namespace {
// The ARM7's sample word, assembled on the stack from the two halfwords it wrote.
inline u32 FetchSample(u32* r) {
    const u32 shared = fen::Ld32(r, kSamplePool);
    fen::St16(r, r[fen::SP], fen::Ld16(r, shared));
    fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, shared + 2));
    return fen::Ld32(r, r[fen::SP]);
}
inline void StoreSample(u32* r, u32 at, u32 sample) {
    fen::St16(r, at + 0, sample & 0xFFF);
    fen::St16(r, at + 2, (sample >> 12) & 0xFFF);
    fen::St16(r, at + 4, (sample >> 24) & 1);
    fen::St16(r, at + 6, (sample >> 25) & 3);
}
} // namespace

// Touch channel reply: stores samples, keeps the busy and error bits, tells the user's callback.
FEN_FUNC(TpReplyHandler) {
    FEN_CYCLES(12);
    fen::Push(r, kHandlerSaved | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kTpStatePool);
    r[5] = (r[1] >> 8) & 0x7F; // command
    r[6] = fen::Lsl(1, r[5]);  // its busy/error bit
    r[7] = r[1];
    if (r[2] != 0) {
        FEN_CYCLES(8);
        fen::St16(r, r[4] + kErrorBits, fen::Ld16(r, r[4] + kErrorBits) | r[6]);
        r[12] = fen::Ld32(r, r[4] + kCallback);
        if (r[12] != 0) {
            r[0] = r[5], r[1] = kResultFifoError, r[2] = 0;
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        }
    } else if (r[5] == kCmdPeriodic) {
        FEN_CYCLES(20);
        r[3] = (fen::Ld16(r, r[4] + kPeriodicIndex) + 1) & 0xFFFF;
        fen::St16(r, r[4] + kPeriodicIndex, r[3]);
        if (fen::Ld16(r, r[4] + kPeriodicIndex) >= fen::Ld16(r, r[4] + kPeriodicEntries)) {
            fen::St16(r, r[4] + kPeriodicIndex, 0);
        }
        r[3] = fen::Ld16(r, r[4] + kPeriodicIndex);
        StoreSample(r, fen::Ld32(r, r[4] + kPeriodicBuffer) + 8 * r[3], FetchSample(r));
        r[12] = fen::Ld32(r, r[4] + kCallback);
        if (r[12] != 0) {
            r[0] = kCmdPeriodic, r[1] = 0, r[2] = r[3] & 0xFF;
            FEN_CALL_ADDRESS_NTH(r[12], 2);
        }
    } else if (r[7] & kHasResult) {
        FEN_CYCLES(6);
        const u32 result = r[7] & 0xFF;
        if (result == 0) {
            FEN_CYCLES(10);
            if (r[5] == kCmdSample) {
                StoreSample(r, r[4] + kSingleX, FetchSample(r));
                fen::St16(r, r[4] + kSampling, 0);
            } else if (r[5] == kCmdStart) {
                fen::St16(r, r[4] + kSampling, kSamplingOn);
            } else if (r[5] == kCmdStop) {
                fen::St16(r, r[4] + kSampling, 0);
            }
            fen::St16(r, r[4] + kBusyBits, fen::Ld16(r, r[4] + kBusyBits) & ~r[6]);
            r[12] = fen::Ld32(r, r[4] + kCallback);
            if (r[12] != 0) {
                r[0] = r[5], r[1] = 0, r[2] = 0;
                FEN_CALL_ADDRESS_NTH(r[12], 3);
            }
        } else if (result >= 2 && result <= 4) {
            FEN_CYCLES(10);
            fen::St16(r, r[4] + kErrorBits, fen::Ld16(r, r[4] + kErrorBits) | r[6]);
            fen::St16(r, r[4] + kBusyBits, fen::Ld16(r, r[4] + kBusyBits) & ~r[6]);
            r[12] = fen::Ld32(r, r[4] + kCallback);
            if (r[12] != 0) {
                r[0] = r[5], r[1] = result - 1, r[2] = 0;
                FEN_CALL_ADDRESS_NTH(r[12], 4);
            }
        } else {
            FEN_CALL(SysHaltForever);
        }
    }
    FEN_CYCLES(3);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kHandlerSaved);
}
