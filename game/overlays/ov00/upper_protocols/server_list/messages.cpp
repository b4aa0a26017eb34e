// The update messages that follow the list on the stream: a 16-bit length, a
// type byte and a payload each; field lists, server additions and changes,
// removals, server texts, peer lists and echoes.
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
constexpr u32 kMsgHeaderBytes = 3, kInfoTextsMost = 16;
constexpr u32 kMsgFieldList = 1, kMsgUpdate = 2, kMsgEcho = 3, kMsgRemove = 4, kMsgInfo = 5, kMsgPeers = 6;
} // namespace

// (connection): every whole message in the buffer, in order. A length
// beyond 4096 or too short to hold its own header ends the connection.
FEN_FUNC(UpLinkMsgLoop) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = 0;
    while (static_cast<s32>(fen::Ld32(r, r[4] + kUlcRecvCount)) >= static_cast<s32>(kMsgHeaderBytes)) {
        FEN_CYCLES(14);
        r[7] = fen::Ld32(r, r[4] + kUlcRecvBuffer);
        r[6] = fen::Ld8(r, r[7]) << 8 | fen::Ld8(r, r[7] + 1);
        if (r[6] > kUlcMessageMost || r[6] < kMsgHeaderBytes) {
            r[5] = 4;
            break;
        }
        if (static_cast<s32>(fen::Ld32(r, r[4] + kUlcRecvCount)) < static_cast<s32>(r[6])) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
        }
        r[0] = r[4];
        r[1] = r[7] + kMsgHeaderBytes;
        r[2] = r[6] - kMsgHeaderBytes;
        switch (fen::Ld8(r, r[7] + 2)) {
        case kMsgFieldList:
            FEN_CALL(UpLinkMsgFieldList);
            r[5] = r[0];
            break;
        case kMsgUpdate:
            FEN_CALL(UpLinkMsgUpdate);
            r[5] = r[0];
            break;
        case kMsgRemove:
            FEN_CALL(UpLinkMsgRemove);
            r[5] = r[0];
            break;
        case kMsgInfo:
            FEN_CALL(UpLinkMsgInfo);
            r[5] = r[0];
            break;
        case kMsgPeers:
            FEN_CALL(UpLinkMsgPeers);
            r[5] = r[0];
            break;
        case kMsgEcho:
            r[0] = fen::Ld32(r, r[4] + kUlcSocket);
            r[1] = r[7];
            r[2] = r[6];
            r[3] = 0;
            FEN_CALL(ULibSockSend);
            if (static_cast<s32>(r[0]) <= 0) {
                r[0] = 3;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
            }
            break;
        default: break;
        }
        FEN_CYCLES(8);
        // A handler that closed the connection took the buffer and its count.
        r[7] = fen::Ld32(r, r[4] + kUlcRecvBuffer);
        if (r[7] == 0) break;
        r[2] = fen::Ld32(r, r[4] + kUlcRecvCount) - r[6];
        fen::St32(r, r[4] + kUlcRecvCount, r[2]);
        if (static_cast<s32>(r[2]) > 0) {
            r[0] = r[7];
            r[1] = r[7] + r[6];
            FEN_CALL(MemMove);
        }
        if (r[5] != 0) break;
    }
    if (r[5] != 0) {
        r[0] = r[4];
        FEN_CALL(UpLinkFail);
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (connection, payload, length): a new field list of interned names.
FEN_FUNC(UpLinkMsgFieldList) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8; // the descriptor appended
    r[4] = r[0];
    r[8] = fen::Ld8(r, r[1]);
    r[5] = r[1] + 1;
    r[6] = r[2] - 1;
    if (fen::Ld32(r, r[4] + kUlcFields) != 0) {
        r[0] = r[4];
        FEN_CALL(UpLinkFieldListFree);
    }
    r[0] = kUfdBytes;
    r[1] = r[8];
    r[2] = 0;
    FEN_CALL(ULibArrayCreate);
    fen::St32(r, r[4] + kUlcFields, r[0]);
    r[7] = 0;
    if (r[0] == 0) {
        r[0] = 5;
    } else {
        for (; static_cast<s32>(r[7]) < static_cast<s32>(r[8]); r[7]++) {
            FEN_CYCLES(14);
            r[0] = 4;
            if (static_cast<s32>(r[6]) < 2) break;
            r[0] = r[5] + 1;
            r[1] = r[6] - 1;
            FEN_CALL(UpLinkTextSpan);
            if (r[0] == ~0u) {
                r[0] = 4;
                break;
            }
            fen::St32(r, r[fen::SP] + 4, r[0]); // the span, kept over the calls
            r[0] = r[4];
            r[1] = r[5] + 1;
            FEN_CALL(UpLinkInternText);
            r[1] = fen::Ld32(r, r[fen::SP] + 4);
            fen::St32(r, r[fen::SP] + kUfdName, r[0]);
            fen::St32(r, r[fen::SP] + kUfdKind, fen::Ld8(r, r[5]));
            r[5] += r[1] + 1;
            r[6] -= r[1] + 1;
            r[0] = fen::Ld32(r, r[4] + kUlcFields);
            r[1] = r[fen::SP];
            FEN_CALL(ULibArrayAppend);
            r[0] = 0;
        }
        if (static_cast<s32>(r[7]) >= static_cast<s32>(r[8])) r[0] = 0;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (connection, payload, length): a server added or changed, with its record
// parsed uncoded; event 0 for a new one, then event 1.
FEN_FUNC(UpLinkMsgUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16; // the stack word passed on, then the address and the port
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    // An update whose address parts do not fit its payload is malformed.
    r[0] = fen::Ld8(r, r[5]);
    r[1] = 5 + (r[0] & kUlrPrivate ? 4 : 0) + (r[0] & kUlrAux ? 4 : 0) + (r[0] & kUlrPort ? 2 : 0) +
           (r[0] & kUlrPrivatePort ? 2 : 0);
    if (static_cast<s32>(r[6]) <= 4 || static_cast<s32>(r[6]) < static_cast<s32>(r[1])) {
        r[0] = 4;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    fen::St32(r, r[fen::SP] + 8, 0);
    fen::OutArg(r, 0, r[fen::SP] + 8);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[fen::SP] + 4;
    FEN_CALL(UpLinkRecordAddress);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[fen::SP] + 4);
    r[2] = fen::Ld16(r, r[fen::SP] + 8);
    FEN_CALL(UpLinkServerFind);
    r[8] = 0; // a new record
    if (r[0] == ~0u) {
        FEN_CYCLES(8);
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[fen::SP] + 4);
        r[2] = fen::Ld16(r, r[fen::SP] + 8);
        FEN_CALL(UpLinkServerCreate);
        r[7] = r[0];
        FEN_CALL(UpLinkServerIsNone);
        if (r[0] == 1) {
            r[0] = 5;
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        r[8] = 1;
    } else {
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(UpLinkServerAt);
        r[7] = r[0];
    }
    FEN_CYCLES(10);
    fen::OutArg(r, 0, 0);
    r[0] = r[4];
    r[1] = r[7];
    r[2] = r[5];
    r[3] = r[6];
    FEN_CALL(UpLinkRecordParse);
    if (r[8] != 0) {
        r[0] = r[4];
        r[1] = r[7];
        FEN_CALL(UpLinkServerAdd);
    }
    r[0] = r[4];
    r[1] = kUlcEventUpdated;
    r[2] = r[7];
    r[3] = fen::Ld32(r, r[4] + kUlcUser);
    r[12] = fen::Ld32(r, r[4] + kUlcEvent);
    FEN_CALL_ADDRESS(r[12]);
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (connection, payload, length): the server at the payload's address and
// port is removed when listed.
FEN_FUNC(UpLinkMsgRemove) {
    FEN_CYCLES(6);
    if (static_cast<s32>(r[2]) < 6) {
        r[0] = 4;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = LdBytes16(r, r[1] + 4);
    r[1] = LdBytes32(r, r[1]);
    FEN_CALL(UpLinkServerFind);
    if (r[0] != ~0u) {
        r[1] = r[0];
        r[0] = r[4];
        FEN_CALL(UpLinkServerRemoveAt);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// (connection, payload, length): up to 16 texts about a listed server, handed
// to the record-info routine while they point into the buffer.
FEN_FUNC(UpLinkMsgInfo) {
    FEN_CYCLES(6);
    if (static_cast<s32>(r[2]) <= 10) {
        r[0] = 4;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 8 + 4 * kInfoTextsMost; // two stack words passed on, the text addresses
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[2] = LdBytes16(r, r[5] + 4);
    r[1] = LdBytes32(r, r[5]);
    FEN_CALL(UpLinkServerFind);
    if (r[0] == ~0u) {
        r[0] = 0;
        r[fen::SP] += 8 + 4 * kInfoTextsMost;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    }
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(UpLinkServerAt);
    r[7] = r[0];
    r[8] = IpLdNet32(r, r[5] + 6);
    r[9] = fen::Ld8(r, r[5] + 10); // texts announced
    r[5] += 11;
    r[6] -= 11;
    for (r[3] = 0; r[3] < r[9] && r[3]<kInfoTextsMost&& static_cast<s32>(r[6])> 0;) {
        FEN_CYCLES(10);
        fen::St32(r, r[fen::SP] + 4, r[3]);
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL(UpLinkTextSpan);
        r[3] = fen::Ld32(r, r[fen::SP] + 4);
        if (r[0] == ~0u) {
            r[0] = 4;
            r[fen::SP] += 8 + 4 * kInfoTextsMost;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
        }
        fen::St32(r, r[fen::SP] + 8 + fen::Lsl(r[3], 2), r[5]);
        r[5] += r[0];
        r[6] -= r[0];
        r[3] += 1;
    }
    r[12] = fen::Ld32(r, r[4] + kUlcRecordInfo);
    if (r[12] != 0) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, r[fen::SP] + 8);
        fen::OutArg(r, 1, fen::Ld32(r, r[4] + kUlcUser));
        r[0] = r[4];
        r[1] = r[7];
        r[2] = r[8];
        FEN_CALL_ADDRESS(r[12]);
    }
    r[0] = 0;
    r[fen::SP] += 8 + 4 * kInfoTextsMost;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (connection, payload, length): each listed peer goes to the peer routine,
// then an all-zero call when the list is marked as ended.
FEN_FUNC(UpLinkMsgPeers) {
    FEN_CYCLES(6);
    if (static_cast<s32>(r[2]) <= 1) {
        r[0] = 4;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[8] = fen::Ld8(r, r[1]);     // the end flag
    r[9] = fen::Ld8(r, r[1] + 1); // peers announced
    r[5] = r[1] + 2;
    r[6] = r[2] - 2;
    for (r[7] = 0; r[7] < r[9]; r[7]++) {
        FEN_CYCLES(20);
        r[10] = r[5]; // the name
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(UpLinkTextSpan, 1);
        r[1] = r[6] - r[0];
        if (r[0] == ~0u || static_cast<s32>(r[1]) <= 10) {
            r[0] = 4;
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        r[11] = r[5] + r[0]; // the address record after the name
        r[5] = r[11] + 10;
        r[6] = r[1] - 10;
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(UpLinkTextSpan, 2);
        if (r[0] == ~0u) {
            r[0] = 4;
            r[fen::SP] += 16;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
        }
        fen::St32(r, r[fen::SP] + 12, r[0]);
        fen::OutArg(r, 0, IpLdNet32(r, r[11] + 6));
        fen::OutArg(r, 1, r[5]);
        fen::OutArg(r, 2, fen::Ld32(r, r[4] + kUlcUser));
        r[0] = r[4];
        r[1] = r[10];
        r[2] = LdBytes32(r, r[11]);
        r[3] = LdBytes16(r, r[11] + 4);
        r[12] = fen::Ld32(r, r[4] + kUlcPeer);
        FEN_CALL_ADDRESS_NTH(r[12], 1);
        r[0] = fen::Ld32(r, r[fen::SP] + 12);
        r[5] += r[0];
        r[6] -= r[0];
    }
    if (r[8] != 0) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, fen::Ld32(r, r[4] + kUlcUser));
        r[0] = r[4];
        r[1] = 0;
        r[2] = 0;
        r[3] = 0;
        r[12] = fen::Ld32(r, r[4] + kUlcPeer);
        FEN_CALL_ADDRESS_NTH(r[12], 2);
    }
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}
