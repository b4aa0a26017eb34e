// Host name resolution: dotted-decimal text converted directly, any other
// text looked up with DNS queries (RFC 1035, type A, class IN) to the two name
// servers over the calling thread's current connection.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"

using namespace ov00;

namespace {
// DnsQueryExchange's flags halfword for type-32 queries; SockResolveName's
// word naming the name-server pair (dnsServer1 first).
constexpr u32 kType32FlagsPool = 0x022CCB1C, kNameServersPool = 0x022CCD8C;
constexpr u32 kQueryBytes = 60, kDnsHeader = 12, kDnsPort = 53, kQueryWaitUnits = 15, kResolvePasses = 3;
constexpr u32 kTypeA = 1, kTypePtr = 12, kType32 = 32, kNameError = 3;

fen::Flow Now(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_NTH(SysTickGet, nth);
    r[0] = fen::Lsr(r[0], 16) | r[1] << 16;
    return fen::Flow::Next;
}
} // namespace

// The position after an encoded name: its labels up to the zero byte, or up
// to and including a compression pointer.
FEN_FUNC(DnsSkipName) {
    FEN_CYCLES(4);
    r[1] = fen::Ld8(r, r[0]);
    r[0] += 1;
    while (r[1] != 0) {
        FEN_CYCLES(6);
        if ((r[1] & 0xC0) == 0xC0) {
            r[0] += 1;
            FEN_RETURN_LR();
        }
        r[0] += r[1];
        r[1] = fen::Ld8(r, r[0]);
        r[0] += 1;
    }
    FEN_RETURN_LR();
}

// Decimal digits as a value (modulo 2^32); the position after them goes to
// the word at r1.
FEN_FUNC(DecimalTextParse) {
    FEN_CYCLES(4);
    fen::St32(r, r[1], r[0]);
    r[2] = 0;
    for (;;) {
        FEN_CYCLES(7);
        r[3] = (fen::Ld8(r, r[0]) - '0') & 0xFF;
        if (r[3] > 9) break;
        r[2] = r[2] * 10 + r[3];
        r[0] += 1;
        fen::St32(r, r[1], r[0]);
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Four decimal parts of at most 255 joined by dots and nothing after; 1 with
// the address stored, else 0 with nothing stored.
FEN_FUNC(Ipv4TextParse) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0;
    for (r[7] = 0; r[7] < 4; r[7]++) {
        FEN_CYCLES(10);
        r[0] = r[4];
        r[1] = r[fen::SP];
        FEN_CALL(DecimalTextParse);
        r[1] = fen::Ld32(r, r[fen::SP]);
        const u32 next = fen::Ld8(r, r[1]);
        if (r[1] == r[4] || r[0] > 255 || (r[7] < 3 ? next != '.' : next != 0)) {
            r[0] = 0;
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[4] = r[1] + 1;
        r[6] = r[6] << 8 | r[0];
    }
    fen::St32(r, r[5], r[6]);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// One A query to one server on the current connection, from a fresh local
// port; -1 when there is no server.
FEN_FUNC(DnsQueryServer) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    if (r[1] == 0) {
        r[0] = ~0u;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(IpConnReset);
    FEN_CALL(IpConnSetDatagram);
    r[0] = 0;
    r[1] = kDnsPort;
    r[2] = r[5];
    FEN_CALL(IpConnSetEndpoints);
    r[0] = r[4];
    r[1] = kTypeA;
    r[2] = r[6];
    r[3] = 0;
    fen::OutArg(r, 0, 0);
    FEN_CALL(DnsQueryExchange);
    r[4] = r[0];
    FEN_CALL(IpConnClearHead);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// Examines one answer at r[4] of length r[5] for query id r[10] and type
// r[6]; sets the result in r[11].
fen::Flow Examine(fen::Frame& f, u32* r) {
    if (r[5] <= kDnsHeader || IpLdNet16(r, r[4]) != (r[10] & 0xFFFF)) return fen::Flow::Next;
    r[0] = fen::Ld8(r, r[4] + 3) & 0xF;
    if (r[0] != 0) {
        if (r[0] == kNameError) r[11] = ~0u;
        return fen::Flow::Next;
    }
    r[8] = r[4] + kDnsHeader;
    for (r[9] = IpLdNet16(r, r[4] + 4); r[9] != 0; r[9]--) {
        FEN_CYCLES(6);
        r[0] = r[8];
        FEN_CALL_NTH(DnsSkipName, 1);
        r[8] = r[0] + 4;
    }
    if (r[8] >= r[4] + r[5]) return fen::Flow::Next;
    for (;;) {
        FEN_CYCLES(10);
        r[0] = r[8];
        FEN_CALL_NTH(DnsSkipName, 2);
        r[8] = r[0];
        r[9] = IpLdNet16(r, r[8] + 8); // rdlength
        if (IpLdNet16(r, r[8]) == r[6]) break;
        r[8] += 10 + r[9];
        if (r[8] >= r[4] + r[5]) return fen::Flow::Next;
    }
    if (r[6] != kTypePtr) {
        r[11] = IpLdNet32(r, r[8] + 6 + r[9]);
        return fen::Flow::Next;
    }
    if (r[9] > fen::InArg(r, f, 0)) {
        r[11] = 2;
        return fen::Flow::Next;
    }
    r[0] = r[8] + 10;
    r[1] = r[7];
    r[2] = r[9];
    FEN_CALL(SysByteCopy);
    r[11] = 1;
    return fen::Flow::Next;
}
} // namespace

// Builds the query in a 60-byte buffer, sends it and polls up to 15 units
// for the answer: an address (the last four bytes of the first record of the
// type), 1 or 2 for a PTR copied or too long, -1 for a name error or a query
// too long for the buffer, 0 for nothing usable.
FEN_FUNC(DnsQueryExchange) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8 + kQueryBytes; // +0 the answer's length, +8 the query
    r[5] = r[0];
    r[6] = r[1];
    r[10] = r[2];
    r[7] = r[3];
    // The name's length decides whether the query fits.
    for (r[8] = 0; fen::Ld8(r, r[5] + r[8]) != 0 && r[8] <= kQueryBytes; r[8]++) {
        FEN_CYCLES(4);
    }
    if (kDnsHeader + r[8] + 2 + 4 > kQueryBytes) {
        r[0] = ~0u;
        r[fen::SP] += 8 + kQueryBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    r[4] = r[fen::SP] + 8;
    IpStNet16(r, r[4], r[10]);
    if (r[6] == kType32) {
        fen::St16(r, r[4] + 2, fen::Ld32(r, kType32FlagsPool));
    } else {
        IpStNet16(r, r[4] + 2, 0x0100);
    }
    IpStNet16(r, r[4] + 4, 1);
    for (u32 i = 6; i < kDnsHeader; i++) fen::St8(r, r[4] + i, 0);
    // Labels: each dot's place becomes the next label's length byte.
    r[1] = r[4] + kDnsHeader; // pending length byte
    r[2] = r[1] + 1;          // next byte
    r[3] = 0;                 // label length
    for (r[0] = r[5]; fen::Ld8(r, r[0]) != 0; r[0]++) {
        FEN_CYCLES(7);
        const u32 c = fen::Ld8(r, r[0]);
        if (c == '.') {
            fen::St8(r, r[1], r[3]);
            r[1] = r[2];
            r[3] = 0;
        } else {
            fen::St8(r, r[2], c);
            r[3] += 1;
        }
        r[2] += 1;
    }
    fen::St8(r, r[1], r[3]);
    fen::St8(r, r[2], 0);
    fen::St8(r, r[2] + 1, r[6] >> 8);
    fen::St8(r, r[2] + 2, r[6]);
    fen::St8(r, r[2] + 3, 0);
    fen::St8(r, r[2] + 4, 1);
    r[0] = r[4];
    r[1] = r[2] + 5 - r[4];
    FEN_CALL(IpConnWrite);
    r[11] = 0;
    FEN_DO(Now(f, r, 1));
    fen::St32(r, r[fen::SP] + 4, r[0]);
    for (;;) {
        FEN_CYCLES(8);
        FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kIpStatePoolInput) + kIpLinkStateFn));
        if (r[0] == 0 || r[11] != 0) break;
        FEN_DO(Now(f, r, 2));
        if (static_cast<s32>(r[0] - fen::Ld32(r, r[fen::SP] + 4)) >= static_cast<s32>(kQueryWaitUnits)) break;
        FEN_CALL(IpConnPending);
        if (r[0] == 0) {
            FEN_CALL(IpPollPause);
            continue;
        }
        r[0] = r[fen::SP];
        FEN_CALL(IpConnWaitReadable);
        r[4] = r[0];
        r[5] = fen::Ld32(r, r[fen::SP]);
        FEN_DO(Examine(f, r));
        r[0] = r[5];
        FEN_CALL(IpConnRead);
    }
    r[0] = r[11];
    r[fen::SP] += 8 + kQueryBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// The host text's address: dotted decimal, else up to three passes over the
// two name servers (a server that reports a name error is not asked again);
// 0 when not resolved.
FEN_FUNC(SockResolveName) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[1] = fen::Ld32(r, kIpStatePoolInput);
    r[5] = fen::Lsr(IpRandomStep(r, r[1]), 16);
    r[6] = fen::Lsr(IpRandomStep(r, r[1]), 16);
    r[0] = r[4];
    r[1] = r[fen::SP];
    FEN_CALL(Ipv4TextParse);
    if (r[0] == 1) {
        r[0] = fen::Ld32(r, r[fen::SP]);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[7] = 3; // a valid bit per server
    r[10] = 0;
    for (r[8] = 0; r[8] < kResolvePasses; r[8]++) {
        for (r[9] = 0; r[9] < 2; r[9]++) {
            FEN_CYCLES(8);
            if ((r[7] >> r[9] & 1) == 0) continue;
            r[0] = r[4];
            r[1] = fen::Ld32(r, fen::Ld32(r, kNameServersPool) + 4 * r[9]);
            r[2] = r[9] == 0 ? r[5] : r[6];
            FEN_CALL(DnsQueryServer);
            r[10] = r[0];
            if (r[10] == ~0u) {
                r[7] &= ~(1u << r[9]);
            } else if (r[10] != 0) {
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
            }
        }
    }
    r[0] = r[10] == ~0u ? 0 : r[10];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}
