// The console's side of the peer datagrams: the 24-byte header, the hello
// with its element list, the mask request, the finish, the send to the peer
// or the broadcast address, and the allocation adapters of the library.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kHelloCorePool = 0x0232F6C0, kHelloBytesPool = 0x0232F6C4, kHelloIdentityPool = 0x0232F6C8,
              kHelloKeyPool = 0x0232F6CC, kMaskCorePool = 0x0232F7A0, kMaskBytesPool = 0x0232F7A4,
              kMaskKeyPool = 0x0232F7A8, kFinishCorePool = 0x0232F80C, kFinishBytesPool = 0x0232F810,
              kFinishKeyPool = 0x0232F814, kElementsFlagsPool = 0x0232F89C, kElementsCorePool = 0x0232F8A0,
              kSendPortPool = 0x0232F9AC, kSendCorePool = 0x0232F9B0, kSendFlagsPool = 0x0232F9B4,
              kAllocVariablePool = 0x0232FD3C, kFreeVariablePool = 0x0232FD4C;
constexpr u32 kTypeHello = 0x1000, kTypeMask = 0x2000, kTypeFinish = 0x3000, kMarker = 17;
constexpr u32 kHelloWorkBytes = 528, kHelloFlag = 0x10, kSentKeyLength = 6, kBroadcast = 255;
constexpr u32 kRecordHello = 0, kRecordMask = 2, kElementSecondType = 0x60, kElementSecondValue = 14;
constexpr u32 kErrorNoMemory = 2, kErrorElements = 3;
// A builder's frame: three outgoing words, then the header variables.
constexpr u32 kCheckSlot = 12, kFlagsSlot = 14, kLengthSlot = 16, kIdentitySlot = 20, kRecordSlot = 28,
              kBuilderFrame = 40;

u32 Swap16(u32 x) { return (fen::Lsl(x, 8) & 0xFF00) | (fen::Lsr(x, 8) & 0xFF); }
u32 Slot(u32* r, u32 offset) { return r[fen::SP] + offset; }

fen::Flow Fill(fen::Frame& f, u32* r, u32 at, u32 count, u32 nth) {
    r[0] = at;
    r[1] = 0;
    r[2] = count;
    FEN_CALL_NTH(TlibMemFill, nth);
    return fen::Flow::Next;
}
fen::Flow Copy(fen::Frame& f, u32* r, u32 dst, u32 src, u32 count, u32 nth) {
    r[0] = dst;
    r[1] = src;
    r[2] = count;
    FEN_CALL_NTH(TlibMemCopy, nth);
    return fen::Flow::Next;
}
// TlibIdentityScramble over the identity slot; r0 its answer.
fen::Flow ScrambleIdentity(fen::Frame& f, u32* r, u32 key, u32 keyLength) {
    r[0] = Slot(r, kIdentitySlot);
    r[1] = 8;
    r[2] = key;
    r[3] = keyLength;
    FEN_CALL(TlibIdentityScramble);
    return fen::Flow::Next;
}
// The header from the frame's variables, then the send of header and body.
fen::Flow HeaderAndSend(fen::Frame& f, u32* r, u32 out, u32 type, u32 length, u32 flags, u32 check, u32 mode,
                        u32 sock) {
    fen::OutArg(r, 0, check);
    fen::OutArg(r, 1, kMarker);
    fen::OutArg(r, 2, Slot(r, kIdentitySlot));
    r[0] = out;
    r[1] = type;
    r[2] = length;
    r[3] = flags;
    FEN_CALL(TlibPeerHeaderWrite);
    FEN_CYCLES(5);
    r[0] = out;
    r[1] = length + kPeerHeaderBytes;
    r[2] = mode;
    r[3] = sock;
    FEN_CALL(TlibPeerSendTo);
    return fen::Flow::Next;
}
fen::Flow SetError(fen::Frame& f, u32* r, u32 code, u32 nth) {
    r[0] = code;
    FEN_CALL_NTH(TlibLastErrorSet, nth);
    return fen::Flow::Next;
}
} // namespace

// 1 when the flags carry bit 4 (the peer's settings come with it).
FEN_FUNC(TlibFlagsBit4) {
    FEN_CYCLES(3);
    r[0] = fen::Lsr(r[0], 4) & 1;
    FEN_RETURN_LR();
}

// Sends the datagram of the exchange state, reporting its stage first.
FEN_FUNC(TlibStateMessageSend) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    const u32 stages[] = {2, 3, 5};
    if (r[4] > 2) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = stages[r[4]];
    FEN_CALL(TlibStageSet);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[7];
    switch (r[4]) {
    case 0: FEN_CALL(TlibHelloSend); break;
    case 1: FEN_CALL(TlibMaskRequestSend); break;
    default: FEN_CALL(TlibFinishSend); break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The hello of state 0: the request's payload and a fixed element, plain,
// flagged 0x10 and broadcast; the console's identity becomes the known one.
FEN_FUNC(TlibHelloSend) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kBuilderFrame;
    r[5] = r[1];
    r[6] = r[2];
    fen::St8(r, Slot(r, kCheckSlot), 0);
    fen::St16(r, Slot(r, kFlagsSlot), 0);
    fen::St16(r, Slot(r, kLengthSlot), 0);
    r[4] = fen::Ld32(r, fen::Ld32(r, kHelloCorePool) + kCoreBuffer);
    FEN_DO(Fill(f, r, r[4], fen::Ld32(r, kHelloBytesPool), 1));
    r[0] = kHelloWorkBytes;
    FEN_CALL(TlibCallAlloc);
    FEN_CYCLES(3);
    r[7] = r[0];
    if (r[7] == 0) {
        FEN_DO(SetError(f, r, kErrorNoMemory, 1));
        r[0] = ~0u;
        r[fen::SP] += kBuilderFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(Fill(f, r, r[7], kHelloWorkBytes, 2));
    FEN_DO(Copy(f, r, fen::Ld32(r, kHelloIdentityPool), r[5], 8, 1));
    FEN_DO(Copy(f, r, Slot(r, kIdentitySlot), fen::Ld32(r, kHelloIdentityPool), 8, 2));
    r[0] = r[7] + 4;
    FEN_CALL(TlibHelloElements);
    FEN_CYCLES(4);
    fen::St16(r, Slot(r, kLengthSlot), r[0]);
    if (static_cast<s32>(fen::LdS16(r, Slot(r, kLengthSlot))) < 0) {
        FEN_DO(SetError(f, r, kErrorElements, 2));
        r[0] = r[7];
        FEN_CALL_NTH(TlibCallFree, 1);
        r[0] = ~0u;
        r[fen::SP] += kBuilderFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(12);
    fen::St8(r, r[7], kRecordHello);
    fen::St16(r, r[7] + 2, Swap16(fen::Ld16(r, Slot(r, kLengthSlot))));
    fen::St16(r, Slot(r, kLengthSlot), fen::Ld16(r, Slot(r, kLengthSlot)) + 4);
    fen::OutArg(r, 0, Slot(r, kFlagsSlot));
    fen::OutArg(r, 1, Slot(r, kCheckSlot));
    r[0] = 0;
    r[1] = r[4] + kPeerHeaderBytes;
    r[2] = r[7];
    r[3] = Slot(r, kLengthSlot);
    FEN_CALL(TlibBodyEncode);
    FEN_CYCLES(4);
    fen::St16(r, Slot(r, kFlagsSlot), fen::Ld16(r, Slot(r, kFlagsSlot)) | kHelloFlag);
    FEN_DO(ScrambleIdentity(f, r, fen::Ld32(r, kHelloKeyPool), kSentKeyLength));
    if (r[0] != 0) {
        FEN_DO(SetError(f, r, kErrorNoMemory, 3));
        r[0] = r[7];
        FEN_CALL_NTH(TlibCallFree, 2);
        r[0] = ~0u;
        r[fen::SP] += kBuilderFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(HeaderAndSend(f, r, r[4], kTypeHello, fen::LdS16(r, Slot(r, kLengthSlot)),
                         fen::Ld16(r, Slot(r, kFlagsSlot)), fen::Ld8(r, Slot(r, kCheckSlot)), kBroadcast, r[6]));
    r[0] = r[7];
    FEN_CALL_NTH(TlibCallFree, 3);
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kBuilderFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The mask request of state 1: the requested kinds in a type-2 record,
// ciphered in body mode 1.
FEN_FUNC(TlibMaskRequestSend) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kBuilderFrame;
    r[5] = r[1];
    r[6] = r[2];
    fen::St8(r, Slot(r, kCheckSlot), 0);
    fen::St16(r, Slot(r, kFlagsSlot), 0);
    fen::St16(r, Slot(r, kLengthSlot), 0);
    FEN_DO(Fill(f, r, Slot(r, kRecordSlot), 8, 1));
    r[7] = fen::Ld32(r, kMaskCorePool);
    r[4] = fen::Ld32(r, r[7] + kCoreBuffer);
    FEN_DO(Fill(f, r, r[4], fen::Ld32(r, kMaskBytesPool), 2));
    FEN_CYCLES(14);
    fen::St8(r, Slot(r, kRecordSlot), kRecordMask);
    fen::St8(r, Slot(r, kRecordSlot + 1), 0);
    fen::St16(r, Slot(r, kRecordSlot + 2), Swap16(4));
    r[0] = fen::Ld32(r, r[7] + kCoreRequested);
    for (u32 i = 0; i < 4; i++) fen::St8(r, Slot(r, kRecordSlot + 4 + i), fen::Lsr(r[0], 24 - 8 * i));
    fen::St16(r, Slot(r, kLengthSlot), 8);
    fen::OutArg(r, 0, Slot(r, kFlagsSlot));
    fen::OutArg(r, 1, Slot(r, kCheckSlot));
    r[0] = fen::Ld32(r, r[7] + kCoreBodyMode);
    r[1] = r[4] + kPeerHeaderBytes;
    r[2] = Slot(r, kRecordSlot);
    r[3] = Slot(r, kLengthSlot);
    FEN_CALL(TlibBodyEncode);
    FEN_DO(Copy(f, r, Slot(r, kIdentitySlot), r[5] + kNonceBytes, 8, 1));
    FEN_DO(ScrambleIdentity(f, r, fen::Ld32(r, kMaskKeyPool), kSentKeyLength));
    if (r[0] != 0) {
        FEN_DO(SetError(f, r, kErrorNoMemory, 1));
        r[0] = ~0u;
        r[fen::SP] += kBuilderFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(HeaderAndSend(f, r, r[4], kTypeMask, fen::LdS16(r, Slot(r, kLengthSlot)),
                         fen::Ld16(r, Slot(r, kFlagsSlot)), fen::Ld8(r, Slot(r, kCheckSlot)), 0, r[6]));
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kBuilderFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The finish of state 2: a bare header.
FEN_FUNC(TlibFinishSend) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kBuilderFrame;
    r[5] = r[1];
    r[6] = r[2];
    r[4] = fen::Ld32(r, fen::Ld32(r, kFinishCorePool) + kCoreBuffer);
    FEN_DO(Fill(f, r, r[4], fen::Ld32(r, kFinishBytesPool), 1));
    FEN_DO(Copy(f, r, Slot(r, kIdentitySlot), r[5] + 2 * kNonceBytes, 8, 1));
    r[7] = fen::Ld32(r, kFinishKeyPool);
    r[0] = r[7];
    FEN_CALL(TlibStrLen);
    FEN_DO(ScrambleIdentity(f, r, r[7], r[0]));
    FEN_DO(HeaderAndSend(f, r, r[4], kTypeFinish, 0, 0, 0, 0, r[6]));
    FEN_CYCLES(2);
    r[0] = 0;
    r[fen::SP] += kBuilderFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The hello's two elements: the request's payload under the request byte,
// then type 0x60 with the value 14; the list's length as s16.
FEN_FUNC(TlibHelloElements) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld32(r, kElementsCorePool);
    fen::St8(r, r[4], fen::Ld8(r, fen::Ld32(r, kElementsFlagsPool) + kLinkRequestByte));
    fen::St8(r, r[4] + 1, 1);
    r[6] = fen::LdS16(r, r[5] + kCorePayloadLength);
    FEN_DO(Copy(f, r, r[4] + 6, fen::Ld32(r, r[5] + kCorePayload), r[6], 1));
    FEN_CYCLES(16);
    fen::St16(r, r[4] + 2, Swap16(r[6]));
    r[7] = 2 * fen::DivS32(r[6] + 7, 2); // 6 + v rounded up to even
    fen::St16(r, r[4] + 4, Swap16(r[7]));
    r[0] = r[4] + r[7];
    fen::St8(r, r[0], kElementSecondType);
    fen::St8(r, r[0] + 1, 0);
    fen::St16(r, r[0] + 4, 0);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[0] + 6 + i, fen::Lsr(kElementSecondValue, 24 - 8 * i));
    fen::St16(r, r[0] + 2, Swap16(4));
    r[0] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[7] + 10)));
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Writes a datagram header (the identity bytes already scrambled).
FEN_FUNC(TlibPeerHeaderWrite) {
    FEN_CYCLES(16);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::St16(r, r[4] + kPeerVersion, Swap16(1));
    fen::St16(r, r[4] + 2, 0);
    fen::St16(r, r[4] + 4, 0);
    fen::St16(r, r[4] + kPeerType, Swap16(r[1] & 0xFFFF));
    fen::St16(r, r[4] + 8, 0);
    fen::St16(r, r[4] + kPeerBodyLength, Swap16(r[2] & 0xFFFF));
    fen::St16(r, r[4] + kPeerFlags, Swap16(r[3] & 0xFFFF));
    fen::St8(r, r[4] + kPeerCheck, fen::InArg(r, f, 0));
    fen::St8(r, r[4] + kPeerMarker, fen::InArg(r, f, 1));
    FEN_DO(Copy(f, r, r[4] + kPeerIdentity, fen::InArg(r, f, 2), 8, 1));
    FEN_POP_RETURN(kR4);
}

// Sends a datagram to the peer once the second network is joined, else (and
// always in mode 255) to the broadcast address.
FEN_FUNC(TlibPeerSendTo) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Fill(f, r, r[fen::SP] + 8, kSockAddrBytes, 1));
    FEN_CYCLES(14);
    fen::St8(r, r[fen::SP] + 8 + kSaFamily, 2);
    fen::St16(r, r[fen::SP] + 8 + kSaPort, Swap16(fen::Ld32(r, kSendPortPool)));
    r[0] = fen::Ld32(r, fen::Ld32(r, kSendCorePool) + kCorePeerAddress);
    FEN_CALL(TlibSwap32);
    FEN_CYCLES(8);
    if (r[6] == kBroadcast || fen::Ld8(r, fen::Ld32(r, kSendFlagsPool) + kLinkSecondNetwork) == 0) r[0] = ~0u;
    fen::St32(r, r[fen::SP] + 8 + kSaAddress, r[0]);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    fen::OutArg(r, 1, kSockAddrBytes);
    r[0] = r[7];
    r[1] = r[4];
    r[2] = r[5];
    r[3] = 0;
    FEN_CALL(TlibSockSendTo);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Allocation through the variable the image names: 0 for a size of 0 or less.
FEN_FUNC(TlibAllocAdapter) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    if (static_cast<s32>(r[1]) <= 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR3);
    }
    r[0] = r[1];
    r[1] = fen::Ld32(r, fen::Ld32(r, kAllocVariablePool));
    FEN_CALL_ADDRESS(r[1]);
    FEN_POP_RETURN(kR3);
}

// Free through the variable the image names.
FEN_FUNC(TlibFreeAdapter) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = r[1];
    r[1] = fen::Ld32(r, fen::Ld32(r, kFreeVariablePool));
    FEN_CALL_ADDRESS(r[1]);
    FEN_POP_RETURN(kR3);
}
