// Datagrams arriving on the service layer's sockets: sorted into the message
// channel's text commands and the message module's binary messages, the text
// commands decoded and answered, the binary messages passed on by kind.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/common.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace ov00::svcr;
using namespace fen::regs;

namespace {

// SvcrTextCommandParse's frame: the stack words of the reply's send, the
// scanned flags, the reply (its length word behind its 1400 bytes).
constexpr u32 kParseOutArgs = 0, kParseScanned = 8, kParseReply = 12, kParseFrame = kParseReply + kSvcrReplyBytes + 4;
constexpr u32 kReplyLength = kParseReply + kSvcrReplyBytes;

// The four request id bytes at data + 3 against the channel's, in order.
bool IdMatches(u32* r, u32 data, u32 channel) {
    for (u32 i = 0; i < kSvcrTextIdBytes; i++)
        if (fen::Ld8(r, data + 3 + i) != fen::Ld8(r, channel + kSvcqMsgChannelId + i)) return false;
    return true;
}

// Appends a byte to the reply whose length word is at sp + kReplyLength.
void ReplyPut8(u32* r, u32 value) {
    const u32 length = fen::Ld32(r, r[fen::SP] + kReplyLength);
    fen::St8(r, r[fen::SP] + kParseReply + length, value);
    fen::St32(r, r[fen::SP] + kReplyLength, length + 1);
}

// The reply to the sender, from the channel's socket; its result is not looked at.
fen::Flow SendReply(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4] + kSvcqMsgChannelSocket);
    r[1] = r[fen::SP] + kParseReply;
    r[2] = fen::Ld32(r, r[fen::SP] + kReplyLength);
    r[3] = 0;
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, kSockAddrBytes);
    FEN_CALL(ULibSockSendTo);
    return fen::Flow::Next;
}

} // namespace

// The socket layer's handler for every datagram: (unused, sender's address,
// port in host order, data; stack: length). 1 when it was taken.
FEN_FUNC(SvcrDatagramReceived) {
    constexpr u32 kSender = 0, kFrame = kSockAddrBytes;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[3];
    r[5] = fen::InArg(r, f, 0);
    if (r[5] == 0 || r[4] == 0) {
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(10);
    fen::St32(r, r[fen::SP] + kSender, 0);
    fen::St32(r, r[fen::SP] + kSender + 4, 0);
    fen::St8(r, r[fen::SP] + kSender + kSaFamily, kSockFamilyInet);
    fen::St16(r, r[fen::SP] + kSender + kSaPort, NetSwap16(r[2]));
    fen::St32(r, r[fen::SP] + kSender + kSaAddress, r[1]);
    const u32 first = fen::Ld8(r, r[4]);
    if ((first == kSvcrTextMark0 && fen::Ld8(r, r[4] + 1) == kSvcrTextMark1) || first == kSvcrTextBackslash) {
        r[0] = fen::Ld32(r, Context(r) + kSvcContextMsgChannel);
        if (r[0] != 0) {
            r[1] = r[4];
            r[2] = r[5];
            r[3] = r[fen::SP] + kSender;
            FEN_CALL(SvcrTextCommandParse);
        }
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = fen::Ld32(r, kSvcrDatagramSignaturePool);
    r[2] = kSvcrMessageSignatureBytes;
    FEN_CALL(MemCompare);
    if (r[0] != 0) {
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[fen::SP] + kSender;
    FEN_CALL(SvcrMessageDispatch);
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// Decodes one text datagram of the message channel (0: the default channel),
// checks it against the channel and answers it: (channel, data, length, sender).
FEN_FUNC(SvcrTextCommandParse) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kParseFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[4] == 0) r[4] = fen::Ld32(r, fen::Ld32(r, kSvcrTextParseDefaultChannelPool));
    auto leave = [&] {
        r[fen::SP] += kParseFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    };
    if (fen::Ld8(r, r[5]) == kSvcrTextRaw) {
        r[12] = fen::Ld32(r, r[4] + kSvcqMsgChannelTextRoutine);
        if (r[12] != 0) {
            r[0] = r[5];
            r[1] = r[6];
            r[2] = r[7];
            FEN_CALL_ADDRESS_NTH(r[12], 1);
        }
        return leave();
    }
    if (static_cast<s32>(r[6]) < static_cast<s32>(kSvcrTextHeaderBytes) || fen::Ld8(r, r[5]) != kSvcrTextMark0 ||
        fen::Ld8(r, r[5] + 1) != kSvcrTextMark1)
        return leave();
    FEN_CYCLES(12);
    if (static_cast<s32>(fen::Ld32(r, r[4] + kSvcqMsgChannelCommand4State)) > 0)
        fen::St32(r, r[4] + kSvcqMsgChannelCommand4State, 0);
    r[9] = fen::LdS8(r, r[5] + 2);
    r[8] = r[5] + kSvcrTextHeaderBytes;
    r[6] -= kSvcrTextHeaderBytes;
    r[0] = r[fen::SP] + kParseReply;
    r[1] = r[9];
    r[2] = r[5] + 3;
    FEN_CALL(UpMsgCmdA);
    switch (r[9]) {
    case 0:
        FEN_CYCLES(10);
        // With bit 7 of the flags the command carries a code the channel must accept first.
        if ((fen::Ld8(r, r[4] + kSvcqMsgChannelFlag272) & 0x80) != 0) {
            if (static_cast<s32>(r[6]) < 4) return leave();
            r[2] = IpLdNet32(r, r[8]);
            r[8] += 4;
            r[6] -= 4;
            r[0] = r[4];
            r[1] = r[7];
            FEN_CALL(UpMsgCmdH);
            if (r[0] == 0) return leave();
        }
        fen::OutArg(r, 0, r[7]);
        r[0] = r[4];
        r[1] = r[fen::SP] + kParseReply;
        r[2] = r[8];
        r[3] = r[6];
        FEN_CALL(UpMsgCmdD);
        return leave();
    case 1:
        FEN_CYCLES(10);
        if (!IdMatches(r, r[5], r[4])) return leave();
        if (static_cast<s32>(r[6]) >= static_cast<s32>(kSvcrCommand1TailBytes)) {
            r[0] = r[8] + r[6] - kSvcrCommand1TailBytes;
            r[1] = fen::Ld32(r, kSvcrTextParseFormatPool);
            r[2] = r[fen::SP] + kParseScanned;
            FEN_CALL(StrScanFormat);
            fen::St8(r, r[4] + kSvcqMsgChannelFlag272, fen::Ld32(r, r[fen::SP] + kParseScanned));
            if (fen::Ld32(r, r[4] + kSvcqMsgChannelHandler168) != 0) {
                r[0] = r[4];
                r[1] = r[8] + r[6] - kSvcrCommand1TailBytes + 2;
                FEN_CALL(UpMsgCmdC);
            }
        }
        r[0] = r[4];
        r[1] = r[fen::SP] + kParseReply;
        r[2] = r[8];
        r[3] = r[6];
        FEN_CALL(UpMsgCmdB);
        break;
    case 2:
        FEN_CYCLES(10);
        fen::St8(r, r[fen::SP] + kParseReply, kSvcrReplyEcho);
        r[9] = static_cast<s32>(r[6]) < static_cast<s32>(kSvcrEchoMaxBytes) ? r[6] : kSvcrEchoMaxBytes;
        r[0] = r[fen::SP] + kParseReply + fen::Ld32(r, r[fen::SP] + kReplyLength);
        r[1] = r[8];
        r[2] = r[9];
        FEN_CALL(MemCopy);
        fen::St32(r, r[fen::SP] + kReplyLength, fen::Ld32(r, r[fen::SP] + kReplyLength) + r[9]);
        break;
    case 4:
        FEN_CYCLES(10);
        // Taken once: -1 stays until the channel arms the command again.
        if (fen::Ld32(r, r[4] + kSvcqMsgChannelCommand4State) == ~0u || !IdMatches(r, r[5], r[4]) ||
            static_cast<s32>(r[6]) < 2)
            return leave();
        fen::St32(r, r[4] + kSvcqMsgChannelCommand4State, ~0u);
        r[12] = fen::Ld32(r, r[4] + kSvcqMsgChannelCommand4Routine);
        r[0] = fen::LdS8(r, r[8]);
        r[1] = r[8] + 1;
        r[2] = fen::Ld32(r, r[4] + kSvcqMsgChannelCommand4Arg);
        FEN_CALL_ADDRESS_NTH(r[12], 2);
        return leave();
    case 6:
        FEN_CYCLES(12);
        if (!IdMatches(r, r[5], r[4]) || static_cast<s32>(r[6]) < 4) return leave();
        fen::St8(r, r[fen::SP] + kParseReply, kSvcrReplyAck);
        for (u32 i = 0; i < 4; i++) ReplyPut8(r, fen::Ld8(r, r[8] + i));
        r[1] = fen::Ld8(r, r[8]) | fen::Ld8(r, r[8] + 1) << 8 | fen::Ld8(r, r[8] + 2) << 16 |
               fen::Ld8(r, r[8] + 3) << 24;
        r[0] = r[4];
        FEN_CALL(UpMsgCmdF);
        // A word among the channel's last ten is a repeat: acknowledged again, not acted on.
        if (r[0] == 0) {
            r[0] = r[4];
            r[1] = r[8] + 4;
            r[2] = r[6] - 4;
            FEN_CALL(UpMsgCmdE);
        }
        break;
    case 9:
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = r[fen::SP] + kParseReply;
        r[2] = r[7];
        FEN_CALL(UpMsgCmdG);
        if (r[0] == 0) return leave();
        break;
    default: return leave();
    }
    FEN_DO(SendReply(f, r));
    return leave();
}

// A binary message of the message module, checked and passed by its kind to
// the entry it names: (data, length, sender).
FEN_FUNC(SvcrMessageDispatch) {
    constexpr u32 kHeader = 0, kFrame = 24;
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(UpMsgCompareId);
    if (r[0] == 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[7] = fen::Ld8(r, r[4] + kSvcrMessageKind);
    const bool shortHeader = r[7] == kSvcrMessageKind5 || r[7] == kSvcrMessageKind7;
    const u32 bytes = shortHeader ? kSvcrMessageHeaderBytes : kSvcrMessageHeaderBytes + 1;
    if (static_cast<s32>(r[5]) < static_cast<s32>(bytes)) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(4 + 2 * bytes);
    // Byte by byte: the datagram may lie at any address.
    for (u32 i = 0; i < bytes; i++) fen::St8(r, r[fen::SP] + kHeader + i, fen::Ld8(r, r[4] + i));
    r[0] = IpLdNet32(r, r[fen::SP] + kHeader + kSvcrMessageEntryKey);
    FEN_CALL(UpMsgEntryFind);
    if (r[0] != 0) {
        r[1] = r[fen::SP] + kHeader;
        r[2] = r[6];
        if (r[7] == kSvcrMessageKind5) {
            FEN_CALL(UpMsgHandleKind5);
        } else if (r[7] == kSvcrMessageKind7) {
            FEN_CALL(UpMsgHandleKind7);
        } else {
            FEN_CALL(UpMsgHandleOtherKinds);
        }
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}
