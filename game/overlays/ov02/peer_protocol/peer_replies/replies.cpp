// The console's judging of the peer's datagrams: the identity gate that
// learns the peer from its hello, the body decipher in place, the identity and
// sequence check of a reply, the three reply handlers of the exchange states,
// and the element readers the settings and item records' case code uses.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kCheckKeyPool = 0x0232F064, kCheckIdentityPool = 0x0232F068, kGateIdentityPool = 0x0232F0AC,
              kReplyKeyPool = 0x0232F0F8, kSettingsBlockPool = 0x0232EDF4, kSettingsFlagPool = 0x0232EDF8,
              kItemTablePool = 0x0232EEC8, kItemExtraPool = 0x0232EECC, kState1CorePool = 0x0232EED0;
constexpr u32 kTypeHello = 0x1000, kItemTableBytes = 1696;
constexpr u32 kErrorNoMemory = 2, kErrorResultMinus2 = 20, kErrorResultMinus3 = 21, kErrorSettings = 22,
              kErrorResultOther = 24;
constexpr u32 kCheckUnknownPeer = 2, kCheckNoMemory = 100, kCheckNotDeciphered = 200, kCheckScrambleFailed = -100u;
constexpr u32 kRecordSettings = 1, kRecordResult = 7;
constexpr u32 kStateSuccess = 100;
// Where a reply handler finds the datagram's parts in the receive buffer.
constexpr u32 kMsgBodyLength = kRecvDatagram + kPeerBodyLength, kMsgFlags = kRecvDatagram + kPeerFlags,
              kMsgIdentity = kRecvDatagram + kPeerIdentity, kMsgRecordType = kRecvDatagram + kPeerHeaderBytes,
              kMsgValueLength = kMsgRecordType + 2, kMsgValue = kMsgRecordType + 4;
// The ciphered body: its plaintext length, key prefix, ciphertext.
constexpr u32 kCipherLength = kPeerHeaderBytes, kCipherPrefix = kPeerHeaderBytes + 2,
              kCipherText = kPeerHeaderBytes + 4;

u32 Be16(u32* r, u32 at) { return fen::Ld8(r, at) << 8 | fen::Ld8(r, at + 1); }
u32 Swap16(u32 x) { return (fen::Lsl(x, 8) & 0xFF00) | (fen::Lsr(x, 8) & 0xFF); }
u32 Be32(u32* r, u32 at) { return Be16(r, at) << 16 | Be16(r, at + 2); }
// The datagram's length as the dispatcher kept it: the receive length, bytes swapped.
u32 Received(u32* r, u32 msg) { return Swap16(fen::Ld32(r, msg + kRecvLength) & 0xFFFF); }

fen::Flow Copy(fen::Frame& f, u32* r, u32 dst, u32 src, u32 count, u32 nth) {
    r[0] = dst;
    r[1] = src;
    r[2] = count;
    FEN_CALL_NTH(TlibMemCopy, nth);
    return fen::Flow::Next;
}
fen::Flow SetError(fen::Frame& f, u32* r, u32 code, u32 nth) {
    r[0] = code;
    FEN_CALL_NTH(TlibLastErrorSet, nth);
    return fen::Flow::Next;
}
// TlibIdentityScramble(id, 8, key, its length): r0 its answer.
fen::Flow Unscramble(fen::Frame& f, u32* r, u32 id, u32 keyPool) {
    r[0] = fen::Ld32(r, keyPool);
    FEN_CALL(TlibStrLen);
    r[3] = r[0];
    r[0] = id;
    r[1] = 8;
    r[2] = fen::Ld32(r, keyPool);
    FEN_CALL(TlibIdentityScramble);
    return fen::Flow::Next;
}
// TlibReplyIdentityCheck(table entry, the datagram's identity): r0 its answer.
fen::Flow CheckIdentity(fen::Frame& f, u32* r, u32 entry, u32 msg) {
    r[0] = entry;
    r[1] = msg + kMsgIdentity;
    FEN_CALL(TlibReplyIdentityCheck);
    return fen::Flow::Next;
}
// A result record ends the exchange: the error code of its value, r0 = -1.
fen::Flow ResultRecordEnds(fen::Frame& f, u32* r, u32 msg, u32 nth) {
    const u32 code = Be32(r, msg + kMsgValue);
    FEN_DO(SetError(f, r,
                    code == -2u   ? kErrorResultMinus2
                    : code == -3u ? kErrorResultMinus3
                                  : kErrorResultOther,
                    nth));
    r[0] = ~0u;
    return fen::Flow::Next;
}
} // namespace

// Rejection of a reply handler: the caller's counter counts it and the step stays.
#define FEN_REJECT()                                 \
    do {                                             \
        fen::St32(r, r[6], fen::Ld32(r, r[6]) + 1);  \
        r[0] = r[4];                                 \
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7); \
    } while (0)

// The settings reply of state 0 (or a result record that ends the exchange).
FEN_FUNC(TlibReplyState0) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] != 0) FEN_REJECT();
    FEN_DO(CheckIdentity(f, r, r[7], r[5]));
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) < 0 || Be16(r, r[5] + kMsgValueLength) == 0) FEN_REJECT();
    r[0] = fen::Ld8(r, r[5] + kMsgRecordType);
    if (r[0] == kRecordResult) {
        FEN_DO(ResultRecordEnds(f, r, r[5], 1));
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    if (r[0] != kRecordSettings) FEN_REJECT();
    r[0] = r[5] + kMsgValue;
    r[1] = fen::Ld32(r, kSettingsBlockPool);
    FEN_CALL(TlibSettingsRecordParse);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) >= 0) {
        r[0] = Be16(r, r[5] + kMsgFlags);
        FEN_CALL(TlibFlagsBit4);
        FEN_CYCLES(5);
        fen::St32(r, fen::Ld32(r, kSettingsFlagPool), r[0]);
        fen::St32(r, r[6], 0);
        r[0] = 1;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    if (r[0] != -2u) FEN_REJECT();
    FEN_DO(SetError(f, r, kErrorSettings, 2));
    r[0] = ~0u;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// The item reply of state 1: state 2 once an offered kind meets a requested one.
FEN_FUNC(TlibReplyState1) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
#undef FEN_REJECT
#define FEN_REJECT()                                 \
    do {                                             \
        fen::St32(r, r[6], fen::Ld32(r, r[6]) + 1);  \
        r[0] = r[4];                                 \
        r[fen::SP] += 8;                             \
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7); \
    } while (0)
    if (r[4] != 1) FEN_REJECT();
    FEN_DO(CheckIdentity(f, r, r[7] + kNonceBytes, r[5]));
    FEN_CYCLES(4);
    if (static_cast<s32>(r[0]) < 0 || Be16(r, r[5] + kMsgValueLength) == 0) FEN_REJECT();
    if (fen::Ld8(r, r[5] + kMsgRecordType) == kRecordResult) {
        FEN_DO(ResultRecordEnds(f, r, r[5], 1));
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    // A record list longer than the datagram that carried it is refused
    // before the walk could read past the received bytes.
    if (Be16(r, r[5] + kMsgBodyLength) + kPeerHeaderBytes > Received(r, r[5])) FEN_REJECT();
    r[0] = fen::Ld32(r, kItemTablePool);
    r[1] = 0;
    r[2] = kItemTableBytes;
    FEN_CALL(TlibMemFill);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, fen::Ld32(r, kItemExtraPool));
    r[0] = 0;
    r[1] = r[5] + kMsgRecordType;
    r[2] = Be16(r, r[5] + kMsgBodyLength);
    r[3] = fen::Ld32(r, kItemTablePool);
    FEN_CALL(TlibItemRecordParse);
    FEN_CYCLES(6);
    if (static_cast<s32>(r[0]) < 0) FEN_REJECT();
    r[1] = fen::Ld32(r, kState1CorePool);
    if ((fen::Ld32(r, r[1] + kCoreRequested) & fen::Ld32(r, r[1] + kCoreOffered)) != 0) {
        fen::St32(r, r[6], 0);
        r[0] = 2;
    } else {
        r[0] = 1;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
#undef FEN_REJECT
#define FEN_REJECT()                                 \
    do {                                             \
        fen::St32(r, r[6], fen::Ld32(r, r[6]) + 1);  \
        r[0] = r[4];                                 \
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7); \
    } while (0)

// The result reply of state 2: code 0 completes the exchange.
FEN_FUNC(TlibReplyState2) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] != 2) FEN_REJECT();
    FEN_DO(CheckIdentity(f, r, r[7] + 2 * kNonceBytes, r[5]));
    FEN_CYCLES(6);
    if (static_cast<s32>(r[0]) < 0 || fen::Ld8(r, r[5] + kMsgRecordType) != kRecordResult ||
        Be16(r, r[5] + kMsgValueLength) == 0)
        FEN_REJECT();
    if (Be32(r, r[5] + kMsgValue) == 0) {
        r[0] = kStateSuccess;
        FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(ResultRecordEnds(f, r, r[5], 1));
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}
#undef FEN_REJECT

// Unscrambles and gates the sender's identity, learns the peer from a hello
// and deciphers a ciphered body in place.
FEN_FUNC(TlibPacketCheck) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    FEN_DO(Copy(f, r, r[fen::SP] + 12, r[4] + kPeerIdentity, 8, 1));
    FEN_DO(Unscramble(f, r, r[fen::SP] + 12, kCheckKeyPool));
    if (r[0] == ~0u) {
        FEN_DO(SetError(f, r, kErrorNoMemory, 1));
        r[0] = kCheckScrambleFailed;
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4);
    r[5] = Be16(r, r[4] + kPeerType);
    r[0] = r[5];
    r[1] = r[fen::SP] + 12;
    FEN_CALL(TlibPeerIdentityGate);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[5] == kTypeHello) FEN_DO(Copy(f, r, fen::Ld32(r, kCheckIdentityPool), r[fen::SP] + 12, 8, 2));
    FEN_CYCLES(4);
    if ((Be16(r, r[4] + kPeerFlags) & 15) == 0) {
        r[0] = 0;
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[5] = Be16(r, r[4] + kCipherLength);
    // A plaintext length beyond the received ciphertext is not deciphered.
    if (r[5] + kCipherText > Received(r, r[4] - kRecvDatagram)) {
        r[0] = kCheckNotDeciphered;
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[5];
    FEN_CALL(TlibCallAlloc);
    FEN_CYCLES(3);
    r[6] = r[0];
    if (r[6] == 0) {
        FEN_DO(SetError(f, r, kErrorNoMemory, 2));
        r[0] = kCheckNoMemory;
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[4] + kCipherPrefix);
    fen::OutArg(r, 1, fen::Ld32(r, kCheckIdentityPool));
    fen::OutArg(r, 2, 8);
    r[0] = r[4] + kCipherText;
    r[1] = r[6];
    r[2] = r[5];
    r[3] = fen::Ld8(r, r[4] + kPeerCheck);
    FEN_CALL(TlibBodyDecrypt);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) >= 0) {
        FEN_DO(Copy(f, r, r[4] + kPeerHeaderBytes, r[6], r[5], 3));
        FEN_CYCLES(3);
        fen::St16(r, r[4] + kPeerBodyLength, Swap16(r[5]));
        r[0] = r[6];
        FEN_CALL_NTH(TlibCallFree, 1);
        r[0] = 0;
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[6];
    FEN_CALL_NTH(TlibCallFree, 2);
    FEN_CALL(TlibLastErrorGet);
    FEN_CYCLES(3);
    r[0] = r[0] == kErrorNoMemory ? kCheckNoMemory : kCheckNotDeciphered;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// 0 for the known peer (or a hello while none is known), 1 for another
// identifier, 2 for a datagram before any hello.
FEN_FUNC(TlibPeerIdentityGate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, kGateIdentityPool);
    bool known = false;
    for (r[3] = 0; r[3] < 6; r[3]++) {
        FEN_CYCLES(5);
        known = known || fen::Ld8(r, r[6] + r[3]) != 0;
    }
    if (!known) {
        r[0] = r[4] == kTypeHello ? 0 : kCheckUnknownPeer;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[6];
    r[1] = r[5];
    r[2] = 6;
    FEN_CALL(TlibMemCompare);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Unscrambles a reply's identity and checks it against the step's entry: the
// same identifier and the entry's sequence number plus one.
FEN_FUNC(TlibReplyIdentityCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Unscramble(f, r, r[5], kReplyKeyPool));
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 6;
    FEN_CALL(TlibMemCompare);
    FEN_CYCLES(8);
    if (r[0] != 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = Be16(r, r[5] + kNonceSequence) != Be16(r, r[4] + kNonceSequence) + 1 ? -2u : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A little-endian number of n bytes (the low 32 bits).
FEN_FUNC(TlibLeUintRead) {
    FEN_CYCLES(4);
    r[2] = 0;
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[1]); r[3]++) {
        FEN_CYCLES(7);
        r[2] = fen::Lsl(r[2], 8) + fen::Ld8(r, r[0] + r[1] - 1 - r[3]);
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// The second kind of element list: a value of up to 64 bytes (types 48, 64)
// and a zero-terminated text of up to 33 (types 53, 69).
FEN_FUNC(TlibElementsParseB) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[6] = r[1];
    r[7] = r[0] + 6; // the list base
    r[5] = r[7];
    for (;;) {
        FEN_CYCLES(10);
        r[0] = fen::Ld8(r, r[5]);
        r[4] = Be16(r, r[5] + 2);
        if (r[0] == 48 || r[0] == 64) {
            if (r[4] > 64) break;
            FEN_DO(Copy(f, r, r[6] + 48, r[5] + 6, r[4], 1));
            fen::St32(r, r[6] + 4, r[4]);
        } else if (r[0] == 53 || r[0] == 69) {
            if (r[4] > 33 || (r[4] > 0 && fen::Ld8(r, r[5] + 5 + r[4]) != 0)) break;
            FEN_DO(Copy(f, r, r[6] + 8, r[5] + 6, r[4], 2));
        } else {
            break;
        }
        FEN_CYCLES(6);
        r[0] = Be16(r, r[5] + 4);
        if (r[0] == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
        }
        // An offset that does not lead forward would walk the list for ever.
        if (r[7] + r[0] <= r[5]) break;
        r[5] = r[7] + r[0];
    }
    r[0] = ~0u;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// The single element of type 112 at the container's list base: its value copied out.
FEN_FUNC(TlibElementValue112) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[2] = Be16(r, r[0] + 8);
    if (r[2] == 0 || fen::Ld8(r, r[0] + 6) != 112) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR3);
    }
    FEN_DO(Copy(f, r, r[1], r[0] + 12, r[2], 1));
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}
