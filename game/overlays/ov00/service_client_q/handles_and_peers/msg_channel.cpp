// The message channel: the datagram text messages' record that shares the
// peer manager's socket, created with up to five resolve attempts, its
// failure report by Q state, its handler setters and its close.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

using namespace ov00;

namespace {
constexpr u32 kOpenValuesPool = 0x022E539C, kOpenSet168Pool = 0x022E53B4, kOpenSet160Pool = 0x022E53B8,
              kOpenSet164Pool = 0x022E53BC;
constexpr u32 kStaticChannelPool = 0x02312998, kChannelBytesPool = 0x0231299C, kServerNamePool = 0x023129A4,
              kServerFormatPool = 0x023129A8, kServerValuePool = 0x023129AC;
constexpr u32 kDefaultChannelClosePool = 0x02312CCC, kDefaultChannelSet160Pool = 0x023129C4,
              kDefaultChannelSet164Pool = 0x023129DC, kDefaultChannelSet168Pool = 0x023129F4;
constexpr u32 kFailBase4Pool = 0x022EB804, kFailBase5Pool = 0x022EB808, kFailBase0Pool = 0x022EB80C;
constexpr u32 kOpenAttempts = 5, kNotResolved = 3, kNoChannel = 1, kTextChars = 63, kIdBytes = 4, kRecentWords = 10,
              kLocalAddressBytes = 200, kServerNameBytes = 64, kCloseMessage = 2;
constexpr u32 kQStateRequest = 2, kQStateHandles = 4, kQStatePeers = 5, kRequestDetailBase = 0xFFFF0600; // -64000

// Channel r0, or the default channel the word at `pool` names.
u32 ChannelOr(u32* r, u32 channel, u32 pool) { return channel != 0 ? channel : fen::Ld32(r, fen::Ld32(r, pool)); }

// Copies text r1 into the 64-byte field r0: at most 63 characters and a zero.
fen::Flow CopyText(fen::Frame& f, u32* r, u32 field, u32 text, u32 nth) {
    r[0] = field;
    r[1] = text;
    r[2] = kTextChars;
    FEN_CALL_NTH(StrCopyN, nth);
    fen::St8(r, field + kTextChars, 0);
    return fen::Flow::Next;
}
} // namespace

// Opens the context's message channel with id r0, retrying an unresolved
// server at once up to five attempts; r0 = 0 or the failing creation result.
FEN_FUNC(SvcqMsgChannelOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 40;
    r[5] = r[0];
    FEN_CALL(SvcContextGet);
    r[4] = r[0];
    if (fen::Ld32(r, r[4] + kSvcContextMsgChannel) != 0) {
        r[0] = 0;
        r[fen::SP] += 40;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    fen::St32(r, r[4] + kSvcContextOwnId, r[5]);
    for (r[6] = 0;; r[6]++) {
        FEN_CYCLES(20);
        r[7] = fen::Ld32(r, fen::Ld32(r, r[4] + kSvcContextWorkArea) + kSvcWorkAreaPeerManager);
        fen::OutArg(r, 0, fen::Ld32(r, r[4] + kSvcContextBufferB));
        fen::OutArg(r, 1, 1);
        fen::OutArg(r, 2, 1);
        for (r[0] = 0; r[0] < 6; r[0]++) fen::OutArg(r, 3 + r[0], fen::Ld32(r, kOpenValuesPool + 4 * r[0]));
        fen::OutArg(r, 9, 0);
        r[0] = r[4] + kSvcContextMsgChannel;
        r[1] = fen::Ld32(r, r[7]);
        r[2] = fen::Ld16(r, r[7] + 8);
        r[3] = fen::Ld32(r, r[4] + kSvcContextBufferA);
        FEN_CALL(SvcqMsgChannelCreate);
        if (r[0] == 0) break;
        r[5] = r[0];
        // A creation that made no channel leaves nothing to close (a null
        // channel would close the message module's default one).
        r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
        if (r[0] != 0) FEN_CALL(SvcqMsgChannelClose);
        fen::St32(r, r[4] + kSvcContextMsgChannel, 0);
        if (r[5] != kNotResolved || r[6] + 1 == kOpenAttempts) {
            r[0] = r[5];
            FEN_CALL(SvcqMsgChannelFailReport);
            r[0] = r[5];
            r[fen::SP] += 40;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
    }
    FEN_CYCLES(12);
    fen::St32(r, r[4] + kSvcContextOwnAddress, 0);
    fen::St16(r, r[4] + kSvcContextOwnPort, 0);
    r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
    r[1] = fen::Ld32(r, kOpenSet168Pool);
    FEN_CALL(SvcqMsgChannelSet168);
    r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
    r[1] = fen::Ld32(r, kOpenSet160Pool);
    FEN_CALL(SvcqMsgChannelSet160);
    r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
    r[1] = fen::Ld32(r, kOpenSet164Pool);
    FEN_CALL(SvcqMsgChannelSet164);
    r[0] = fen::Ld32(r, r[4] + kSvcContextMsgChannel);
    FEN_CALL(SvcqSendTimed);
    r[0] = 0;
    r[fen::SP] += 40;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Creates a channel into slot r0 (the static record for 0) on socket r1 and
// port r2 with the texts r3 and stack 0; resolves the message server while
// active. r0 = 0, 3 when the server does not resolve.
FEN_FUNC(SvcqMsgChannelCreate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kServerNameBytes;
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = r[0];
    if (r[8] == 0) {
        r[4] = fen::Ld32(r, kStaticChannelPool);
    } else {
        r[0] = fen::Ld32(r, kChannelBytesPool);
        FEN_CALL(ULibAlloc);
        r[4] = r[0];
        fen::St32(r, r[8], r[4]);
        // Without memory there is no channel to fill.
        if (r[4] == 0) {
            r[0] = kNoChannel;
            r[fen::SP] += kServerNameBytes;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    FEN_CALL(ULibMilliseconds);
    FEN_CALL(ClibRandSeed);
    FEN_DO(CopyText(f, r, r[4] + kSvcqMsgChannelTextA, r[7], 1));
    FEN_DO(CopyText(f, r, r[4] + kSvcqMsgChannelTextB, fen::InArg(r, f, 0), 2));
    FEN_CYCLES(24);
    fen::St32(r, r[4] + kSvcqMsgChannelPort, r[6]);
    fen::St32(r, r[4] + kSvcqMsgChannelSentAt, 0);
    fen::St32(r, r[4] + 176, 0);
    fen::St32(r, r[4] + kSvcqMsgChannelSocket, r[5]);
    fen::St32(r, r[4] + kSvcqMsgChannelCommand4State, 1);
    fen::St32(r, r[4] + kSvcqMsgChannelCommand4Arg, fen::InArg(r, f, 9));
    for (r[0] = 0; r[0] < 6; r[0]++)
        fen::St32(r, r[4] + kSvcqMsgChannelValues + 4 * r[0], fen::InArg(r, f, 3 + r[0]));
    fen::St32(r, r[4] + kSvcqMsgChannelHandler160, 0);
    fen::St32(r, r[4] + kSvcqMsgChannelHandler164, 0);
    fen::St32(r, r[4] + kSvcqMsgChannelActive, fen::InArg(r, f, 1));
    fen::St32(r, r[4] + kSvcqMsgChannelTextRoutine, 0);
    fen::St32(r, r[4] + kSvcqMsgChannelValue200, fen::InArg(r, f, 2));
    fen::St32(r, r[4] + kSvcqMsgChannelOwnsSocket, 0);
    fen::St32(r, r[4] + 260, 0);
    fen::St16(r, r[4] + 264, 0);
    fen::St32(r, r[4] + kSvcqMsgChannelHandler168, 0);
    fen::St32(r, r[4] + kSvcqMsgChannelPending, 0);
    fen::St8(r, r[4] + kSvcqMsgChannelFlag272, 0);
    for (r[8] = 0; r[8] < kIdBytes; r[8]++) {
        FEN_CYCLES(6);
        FEN_CALL(ClibRandNext);
        fen::St8(r, r[4] + kSvcqMsgChannelId + r[8], r[0] % 255);
    }
    FEN_CYCLES(14);
    for (r[0] = 0; r[0] < kRecentWords; r[0]++) fen::St32(r, r[4] + kSvcqMsgChannelRecent + 4 * r[0], 0xFFFFFFFF);
    fen::St32(r, r[4] + 256, 0);
    r[0] = r[4] + kSvcqMsgChannelLocalAddress;
    r[1] = 0;
    r[2] = kLocalAddressBytes;
    FEN_CALL(MemSet);
    r[0] = r[4] + kSvcqMsgChannelLocalAddress;
    FEN_CALL(UpMsgLocalAddress);
    if (fen::InArg(r, f, 1) == 0) {
        r[0] = 0;
        r[fen::SP] += kServerNameBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kServerNamePool);
    if (fen::Ld8(r, r[0]) == 0) {
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, kServerFormatPool);
        r[2] = r[7];
        FEN_CALL(SysVariadicForwardA);
        r[0] = r[fen::SP];
    }
    r[1] = fen::Ld32(r, kServerValuePool);
    r[2] = r[4] + kSvcqMsgChannelServer;
    r[3] = 0;
    FEN_CALL(UpMsgResolveServer);
    r[0] = r[0] != 0 ? 0 : kNotResolved;
    r[fen::SP] += kServerNameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Reports a failed creation by the Q state: SvcqFail, SvcqHandleSetFail,
// SvcqPeerFail or SvcqSetError. r0 = the result.
FEN_FUNC(SvcqMsgChannelFailReport) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    switch (r[4]) {
    case 1: r[5] = 0xFFFFFFCE; break; // -50
    case 2: r[5] = 0xFFFFFFC4; break; // -60
    case 3: r[5] = 0xFFFFFFE2; break; // -30
    case 4: r[5] = 0xFFFFFFB0; break; // -80
    case 5:
        r[5] = 0xFFFFFFEC;
        break; // -20
    // A result the creation does not give: code 6 at the base itself.
    default: r[5] = 0; break;
    }
    FEN_CALL(SvcqStateGet);
    r[1] = r[5];
    switch (r[0]) {
    case kQStateRequest:
        r[0] = 6, r[1] += kRequestDetailBase;
        FEN_CALL(SvcqFail);
        break;
    case kQStateHandles:
        r[0] = 6, r[1] += fen::Ld32(r, kFailBase4Pool);
        FEN_CALL(SvcqHandleSetFail);
        break;
    case kQStatePeers:
        r[0] = 6, r[1] += fen::Ld32(r, kFailBase5Pool);
        FEN_CALL(SvcqPeerFail);
        break;
    default:
        r[0] = 6, r[1] += fen::Ld32(r, kFailBase0Pool);
        FEN_CALL(SvcqSetError);
        break;
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5);
}

// Channel r0's (or the default channel's) handler +168 = r1.
FEN_FUNC(SvcqMsgChannelSet168) {
    FEN_CYCLES(3);
    fen::St32(r, ChannelOr(r, r[0], kDefaultChannelSet168Pool) + kSvcqMsgChannelHandler168, r[1]);
    FEN_RETURN_LR();
}

// Channel r0's (or the default channel's) handler +160 = r1.
FEN_FUNC(SvcqMsgChannelSet160) {
    FEN_CYCLES(3);
    fen::St32(r, ChannelOr(r, r[0], kDefaultChannelSet160Pool) + kSvcqMsgChannelHandler160, r[1]);
    FEN_RETURN_LR();
}

// Channel r0's (or the default channel's) handler +164 = r1.
FEN_FUNC(SvcqMsgChannelSet164) {
    FEN_CYCLES(3);
    fen::St32(r, ChannelOr(r, r[0], kDefaultChannelSet164Pool) + kSvcqMsgChannelHandler164, r[1]);
    FEN_RETURN_LR();
}

// Closes channel r0 (or the default channel): the close message while
// active, its socket when it owns it; a channel other than the static one is freed.
FEN_FUNC(SvcqMsgChannelClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = ChannelOr(r, r[0], kDefaultChannelClosePool);
    if (fen::Ld32(r, r[4] + kSvcqMsgChannelActive) != 0) {
        r[0] = r[4];
        r[1] = kCloseMessage;
        FEN_CALL(UpMsgCompose);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kSvcqMsgChannelSocket);
    if (r[0] != 0xFFFFFFFF && fen::Ld32(r, r[4] + kSvcqMsgChannelOwnsSocket) != 0) FEN_CALL(ULibSockClose);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSvcqMsgChannelSocket, 0xFFFFFFFF);
    fen::St32(r, r[4] + kSvcqMsgChannelSentAt, 0);
    if (r[4] != fen::Ld32(r, kStaticChannelPool)) {
        r[0] = r[4];
        FEN_CALL(ULibFree);
    }
    FEN_POP_RETURN(kR4);
}
