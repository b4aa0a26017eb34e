// The reporting module's replies: the reply header, the whole key/value reply
// in its three sections, the query handler that sends it whole or split, and
// the keep-alive to the master server.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace fen::regs;

// (datagram, type, address of the 4-byte key): a 5-byte header.
FEN_FUNC(UpMsgCmdA) {
    FEN_CYCLES(12);
    fen::St8(r, r[0], r[1]);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[0] + 1 + i, fen::Ld8(r, r[2] + i));
    fen::St32(r, r[0] + kUpMsgDatagramLength, kUpMsgReplyHeaderBytes);
    FEN_RETURN_LR();
}

// (state, datagram, server count, server keys; stack: player count and keys,
// team count and keys): the server, player and team sections in order.
FEN_FUNC(UpMsgComposeReply) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    fen::OutArg(r, 0, r[3]);
    r[3] = r[2];
    r[2] = 0;
    FEN_CALL_NTH(UpMsgComposeSection, 1);
    for (u32 section = 1; section <= 2; section++) {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, fen::InArg(r, f, 2 * section - 1));
        r[0] = r[4];
        r[1] = r[5];
        r[2] = section;
        r[3] = fen::InArg(r, f, 2 * section - 2);
        if (section == 1)
            FEN_CALL_NTH(UpMsgComposeSection, 2);
        else
            FEN_CALL_NTH(UpMsgComposeSection, 3);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// A section's key list at r6 with r7 bytes left: the count byte, then its key
// ids unless it asks for none or all. r[count] = the count, r[keys] = where
// the ids begin.
void UpMsgTakeKeyList(u32* r, u32& count, u32& keys) {
    count = fen::Ld8(r, r[6]);
    r[6] += 1;
    r[7] -= 1;
    keys = r[6];
    if (count != 0 && count != kUpMsgAllKeys) {
        r[6] += count;
        r[7] -= count;
    }
}

// Sends the datagram (r5) from the state's socket (r4) to the sender (r8).
fen::Flow UpMsgSendReply(fen::Frame& f, u32* r, int nth) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kUpMsgReportSocket);
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[5] + kUpMsgDatagramLength);
    r[3] = 0;
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, kSockAddrBytes);
    if (nth == 1)
        FEN_CALL_NTH(ULibSockSendTo, 1);
    else
        FEN_CALL_NTH(ULibSockSendTo, 2);
    return fen::Flow::Next;
}
} // namespace

// (state, datagram holding the header, query payload, length; stack: sender).
// A query shorter than its key lists gets no reply.
FEN_FUNC(UpMsgCmdD) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 16 + kUpMsgCursorBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    const auto leave = [&] { r[fen::SP] += 16 + kUpMsgCursorBytes; };
    if (static_cast<s32>(r[7]) < 3) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(30);
    u32 count, keys;
    UpMsgTakeKeyList(r, count, keys);
    r[9] = count;
    r[10] = keys;
    if (static_cast<s32>(r[7]) < 2) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    UpMsgTakeKeyList(r, count, keys);
    fen::OutArg(r, 0, count);
    fen::OutArg(r, 1, keys);
    if (static_cast<s32>(r[7]) < 1) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    UpMsgTakeKeyList(r, count, keys);
    fen::OutArg(r, 2, count);
    fen::OutArg(r, 3, keys);
    if (static_cast<s32>(r[7]) < 0) {
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[12] = static_cast<s32>(r[7]) > 0 ? fen::Ld8(r, r[6]) : 0;
    if ((r[12] & kUpMsgOptionSplit) == 0) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[9];
        r[3] = r[10];
        FEN_CALL(UpMsgComposeReply);
        FEN_DO(UpMsgSendReply(f, r, 1));
        leave();
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    FEN_CYCLES(80);
    for (u32 i = 0; i < kUpMsgCursorBytes; i += 4) fen::St32(r, r[fen::SP] + 16 + i, 0);
    for (r[9] = 0; r[9] < kUpMsgSplitMost; r[9]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[fen::SP] + 16;
        FEN_CALL(UpMsgComposeSplit);
        if (r[0] == 0) break;
        FEN_DO(UpMsgSendReply(f, r, 2));
        fen::St32(r, r[5] + kUpMsgDatagramLength, kUpMsgReplyHeaderBytes);
    }
    leave();
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// (state): the 5-byte keep-alive to the master server; its time is stamped
// whatever the send gave.
FEN_FUNC(UpMsgSendKeepAlive) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8 + kUpMsgDatagramBytes + 4;
    r[4] = r[0];
    r[0] = r[fen::SP] + 8;
    r[1] = kUpMsgTypeKeepAlive;
    r[2] = r[4] + kUpMsgReportInstanceKey;
    FEN_CALL(UpMsgCmdA);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kUpMsgReportSocket);
    r[1] = r[fen::SP] + 8;
    r[2] = fen::Ld32(r, r[1] + kUpMsgDatagramLength);
    r[3] = 0;
    fen::OutArg(r, 0, r[4] + kUpMsgReportMaster);
    fen::OutArg(r, 1, kSockAddrBytes);
    FEN_CALL(ULibSockSendTo);
    FEN_CALL(ULibMilliseconds);
    fen::St32(r, r[4] + kUpMsgReportLastSend, r[0]);
    r[fen::SP] += 8 + kUpMsgDatagramBytes + 4;
    FEN_POP_RETURN(kR4);
}
