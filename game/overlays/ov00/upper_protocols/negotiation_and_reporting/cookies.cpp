// The reporting module's requester cookies and its client-message filter: a
// random cookie per requester, valid once and for 4000 ms, and a ring of the
// last ten client-message keys.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
// Cookie entry `i` of the state at r4.
u32 UpMsgCookieEntry(u32* r, u32 i) { return r[4] + kUpMsgReportCookies + kUpMsgCookieBytes * i; }
// Whether the entry's address and port are the requester's (r5).
bool UpMsgCookieOf(u32* r, u32 entry) {
    return fen::Ld32(r, entry + kSaAddress) == fen::Ld32(r, r[5] + kSaAddress) &&
           fen::Ld16(r, entry + kSaPort) == fen::Ld16(r, r[5] + kSaPort);
}
} // namespace

// (state, key): 1 when the key is one of the last ten; else it joins the ring
// and 0 is returned.
FEN_FUNC(UpMsgCmdF) {
    FEN_CYCLES(6);
    for (u32 i = 0; i < kUpMsgRingSlots; i++) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[0] + kUpMsgReportRing + 4 * i) == r[1]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(10);
    fen::DivS32(fen::Ld32(r, r[0] + kUpMsgReportRingIndex) + 1, kUpMsgRingSlots, &r[2]);
    fen::St32(r, r[0] + kUpMsgReportRingIndex, r[2]);
    fen::St32(r, r[0] + kUpMsgReportRing + 4 * r[2], r[1]);
    r[0] = 0;
    FEN_RETURN_LR();
}

// (state, reply, requester): a cookie for the requester appended as number
// text (the number 0 while queries need none); 0 when the table is full or
// the requester already holds six.
FEN_FUNC(UpMsgCmdG) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[5] = r[2];
    FEN_CALL(ULibMilliseconds);
    r[10] = r[0];
    if ((fen::Ld8(r, r[4] + kUpMsgReportOptions) & kUpMsgOptionCookies) == 0) {
        FEN_CYCLES(3);
        r[0] = r[6];
        r[1] = 0;
        FEN_CALL_NTH(SvcrTextAppendFormat, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[7] = 0; // the first free entry
    r[8] = 0; // the requester's entries
    for (u32 i = 0; i < kUpMsgCookieSlots; i++) {
        FEN_CYCLES(10);
        const u32 entry = UpMsgCookieEntry(r, i);
        if (r[7] == 0 && fen::Ld32(r, entry + kSaAddress) == 0) r[7] = entry;
        if (UpMsgCookieOf(r, entry)) r[8]++;
    }
    if (static_cast<s32>(r[8]) > static_cast<s32>(kUpMsgCookiesPerRequester) || r[7] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(30);
    for (u32 i = 0; i < kSockAddrBytes; i++) fen::St8(r, r[7] + kUpMsgCookieAddress + i, fen::Ld8(r, r[5] + i));
    // Of eight draws, the second, fourth, seventh and fifth make the cookie.
    FEN_CALL_NTH(ClibRandNext, 1);
    FEN_CALL_NTH(ClibRandNext, 2);
    r[9] = (r[0] & 0xFF) << 24;
    FEN_CALL_NTH(ClibRandNext, 3);
    FEN_CALL_NTH(ClibRandNext, 4);
    r[9] |= (r[0] >> 8 & 0xFF) << 16;
    FEN_CALL_NTH(ClibRandNext, 5);
    r[9] |= r[0] >> 8 & 0xFF;
    FEN_CALL_NTH(ClibRandNext, 6);
    FEN_CALL_NTH(ClibRandNext, 7);
    r[9] |= (r[0] & 0xFF) << 8;
    FEN_CALL_NTH(ClibRandNext, 8);
    fen::St32(r, r[7] + kUpMsgCookieValue, r[9]);
    fen::St32(r, r[7] + kUpMsgCookieTime, r[10]);
    r[0] = r[6];
    r[1] = r[9];
    FEN_CALL_NTH(SvcrTextAppendFormat, 2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (state, requester, cookie): 1 when the requester holds the cookie, which is
// then used up; else 0.
FEN_FUNC(UpMsgCmdH) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (u32 i = 0; i < kUpMsgCookieSlots; i++) {
        FEN_CYCLES(10);
        const u32 entry = UpMsgCookieEntry(r, i);
        if (UpMsgCookieOf(r, entry) && fen::Ld32(r, entry + kUpMsgCookieValue) == r[6]) {
            fen::St32(r, entry + kSaAddress, 0);
            fen::St16(r, entry + kSaPort, 0);
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (state): frees every cookie issued more than 4000 ms ago.
FEN_FUNC(UpMsgCookieExpire) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(ULibMilliseconds);
    for (u32 i = 0; i < kUpMsgCookieSlots; i++) {
        FEN_CYCLES(8);
        const u32 entry = UpMsgCookieEntry(r, i);
        if (fen::Ld32(r, entry + kSaAddress) != 0 && r[0] - fen::Ld32(r, entry + kUpMsgCookieTime) > kUpMsgCookieLife)
            fen::St32(r, entry + kSaAddress, 0);
    }
    FEN_POP_RETURN(kR4);
}
