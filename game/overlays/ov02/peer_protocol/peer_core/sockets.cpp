// The peer library's reach into overlay 0's socket layer and the small byte,
// text and random services it runs on: socket start and stop, the poll with
// its time-out scaled to ticks, datagram receive and send, the forwarders
// whose routines the image names, byte-order swaps and the 16-bit generator.
#include "game/declarations/hooks.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kStartupReadySleep = 100;
// Seed of the generator when the clock cannot be read: any fixed value serves,
// the peer only needs the sequence numbers to differ between requests.
constexpr u32 kFallbackSeed = 0x2F6B3A91;
} // namespace

// Writes the fixed address, netmask and gateway (network order) into the
// socket configuration, starts the socket layer and waits until it is up.
FEN_FUNC(TlibSocketStart) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[6] = r[2];
    r[4] = fen::Ld32(r, kSocketCfgPool);
    FEN_CALL_NTH(TlibSwap32, 1);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSockCfgAddress, r[0]);
    r[0] = r[5];
    FEN_CALL_NTH(TlibSwap32, 2);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSockCfgNetmask, r[0]);
    r[0] = r[6];
    FEN_CALL_NTH(TlibSwap32, 3);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kSockCfgGateway, r[0]);
    r[0] = fen::Ld32(r, kSocketStartupBlockPool);
    FEN_CALL_OVERLAY(SockStartup);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[4] = fen::Ld32(r, kSocketReadyPool);
    while (fen::Ld32(r, r[4]) == 0) {
        FEN_CYCLES(5);
        r[0] = kStartupReadySleep;
        FEN_CALL(SysThreadSleep);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Shuts the socket layer down and waits for the link to end; -1 when either fails.
FEN_FUNC(TlibSocketStop) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL_OVERLAY(SockCleanupForward);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR3);
    }
    FEN_CALL(TlibLinkEndWait);
    FEN_CYCLES(4);
    r[0] = r[0] == 0 ? 0 : ~0u;
    FEN_POP_RETURN(kR3);
}

// Compares bytes: 0 when equal, else the difference of the first unequal pair.
FEN_FUNC(TlibMemCompare) {
    FEN_CYCLES(3);
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[2]); r[3]++) {
        FEN_CYCLES(7);
        const u32 a = fen::Ld8(r, r[0] + r[3]), b = fen::Ld8(r, r[1] + r[3]);
        if (a != b) {
            r[0] = a - b;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// Forwards to the copy routine of the image, which takes its source first.
FEN_FUNC(TlibMemCopy) {
    FEN_CYCLES(5);
    r[3] = r[0];
    r[0] = r[1];
    r[1] = r[3];
    FEN_JUMP(fen::Ld32(r, kMemCopyRoutinePool));
}

// Forwards to the fill routine of the image with the fill value cut to a byte.
FEN_FUNC(TlibMemFill) {
    FEN_CYCLES(4);
    r[1] &= 0xFF;
    FEN_JUMP(fen::Ld32(r, kMemFillRoutinePool));
}

// Receives one datagram; the source address record's length byte comes from the length word.
FEN_FUNC(TlibSockRecvFrom) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::InArg(r, f, 0);
    fen::St8(r, r[4] + kSaLength, fen::Ld32(r, fen::InArg(r, f, 1)));
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[4]);
    FEN_CALL_OVERLAY(SockRecvFrom);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Polls one socket record for at most the time record's seconds and
// microseconds, each word scaled to timer ticks by the same constant.
FEN_FUNC(TlibDatagramPoll) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[1]));
    fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[1] + 4));
    r[4] = fen::InArg(r, f, 0);
    r[0] = fen::Ld32(r, r[4]);
    r[1] = fen::Asr(r[0], 31);
    r[2] = fen::Ld32(r, kPollTicksPool);
    r[3] = 0;
    FEN_CALL_NTH(HookMul64, 1);
    FEN_CYCLES(8);
    r[5] = fen::Lsr(r[0], 6) | fen::Lsl(r[1], 26);
    r[6] = fen::Lsr(r[1], 6);
    r[0] = fen::Ld32(r, r[4] + 4);
    r[1] = fen::Asr(r[0], 31);
    r[2] = fen::Ld32(r, kPollTicksPool);
    r[3] = 0;
    FEN_CALL_NTH(HookMul64, 2);
    FEN_CYCLES(10);
    r[0] = fen::Lsr(r[0], 6) | fen::Lsl(r[1], 26);
    r[1] = fen::Lsr(r[1], 6);
    r[2] = fen::Adds(r, r[0], r[5]);
    r[3] = fen::Adcs(r, r[1], r[6]);
    r[0] = r[fen::SP] + 4;
    r[1] = 1;
    FEN_CALL_OVERLAY(SockPoll);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Sends one datagram; the destination's length byte comes from the length argument.
FEN_FUNC(TlibSockSendTo) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::InArg(r, f, 0);
    fen::St8(r, r[4] + kSaLength, fen::InArg(r, f, 1));
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[4]);
    FEN_CALL_OVERLAY(SockSendTo);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The library's socket options need nothing: an empty routine.
FEN_FUNC(TlibSocketOptionSet) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Forwards to the socket routine of the image.
FEN_FUNC(TlibSocketOpen) {
    FEN_CYCLES(4);
    FEN_JUMP(fen::Ld32(r, kSocketOpenRoutinePool));
}

// Forwards to the bind routine with the address record's length byte set.
FEN_FUNC(TlibSocketBind) {
    FEN_CYCLES(5);
    fen::St8(r, r[1] + kSaLength, r[2]);
    FEN_JUMP(fen::Ld32(r, kSocketBindRoutinePool));
}

// Forwards to the close routine of the image.
FEN_FUNC(TlibSocketClose) {
    FEN_CYCLES(4);
    FEN_JUMP(fen::Ld32(r, kSocketCloseRoutinePool));
}

namespace {
u32 Swap32(u32 x) {
    return fen::Lsl(x, 24) | (fen::Lsl(x, 8) & 0xFF0000) | (fen::Lsr(x, 8) & 0xFF00) | fen::Lsr(x, 24);
}
u32 Swap16(u32 x) { return (fen::Lsl(x, 8) & 0xFF00) | (fen::Lsr(x, 8) & 0xFF); }
} // namespace

// Reverses the four bytes of a word (network order).
FEN_FUNC(TlibSwap32) {
    FEN_CYCLES(12);
    r[0] = Swap32(r[0]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(TlibSwap32, 0x0232FEE0, 2, 1);

// Swaps the two low bytes of a value into a halfword.
FEN_FUNC(TlibSwap16) {
    FEN_CYCLES(8);
    r[0] = Swap16(r[0]);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(TlibSwap16, 0x0232FF08, 2, 1);

// Length of a zero-terminated text.
FEN_FUNC(TlibStrLen) {
    FEN_CYCLES(3);
    for (r[1] = 0; fen::Ld8(r, r[0] + r[1]) != 0; r[1]++) FEN_CYCLES(4);
    r[0] = r[1];
    FEN_RETURN_LR();
}

// Next 16-bit value of the library's linear congruential generator, seeded
// once from the clock's hour, minute and second.
FEN_FUNC(TlibRandom16) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = fen::Ld32(r, kRandomBlockPool);
    if (fen::Ld32(r, r[4] + kRandomSeeded) == 0) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP];
        r[1] = 0;
        r[2] = 12;
        FEN_CALL(TlibMemFill);
        FEN_CYCLES(3);
        r[0] = r[fen::SP];
        FEN_CALL(SysRtcGetTime);
        FEN_CYCLES(10);
        if (r[0] == 0) {
            r[0] = fen::Lsl(fen::Ld32(r, r[fen::SP]), 10) + fen::Lsl(fen::Ld32(r, r[fen::SP] + 4), 3) +
                   fen::Ld32(r, r[fen::SP] + 8);
        } else {
            r[0] = kFallbackSeed;
        }
        fen::St32(r, r[4] + kRandomValue, r[0]);
        fen::St32(r, r[4] + kRandomMultiplier, fen::Ld32(r, kRandomMultiplierPool));
        fen::St32(r, r[4] + kRandomIncrement, fen::Ld32(r, kRandomIncrementPool));
        fen::St32(r, r[4] + kRandomSeeded, 1);
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, r[4] + kRandomValue) * fen::Ld32(r, r[4] + kRandomMultiplier) +
           fen::Ld32(r, r[4] + kRandomIncrement);
    fen::St32(r, r[4] + kRandomValue, r[0]);
    r[0] = fen::Lsr(fen::Lsr(r[0], 16) * fen::Ld32(r, kRandomScalePool), 16) & 0xFFFF;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// Clears a poll record.
FEN_FUNC(TlibPollRecordClear) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kPollSocket, 0);
    fen::St16(r, r[0] + kPollRequested, 0);
    fen::St16(r, r[0] + kPollReturned, 0);
    FEN_RETURN_LR();
}

// Asks a poll record for the socket's readability.
FEN_FUNC(TlibPollRecordSet) {
    FEN_CYCLES(4);
    fen::St32(r, r[1] + kPollSocket, r[0]);
    fen::St16(r, r[1] + kPollRequested, 1);
    FEN_RETURN_LR();
}
