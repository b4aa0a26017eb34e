// Server records: creation's accessors, the key ids of a list request, the
// release of one record, and the connection's record list with the retired
// records that wait to be freed.
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

// (server-list object, key id): ids beyond the twentieth are dropped.
FEN_FUNC(UpLinkKeyIdAppend) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, r[0] + kUslKeyIdCount);
    if (r[2] < kUslKeyIdMost) {
        FEN_CYCLES(3);
        fen::St8(r, r[0] + kUslKeyIds + r[2], r[1]);
        fen::St32(r, r[0] + kUslKeyIdCount, r[2] + 1);
    }
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkWord28) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kUsrRoundTrip);
    FEN_RETURN_LR();
}

// The public port as stored, network order.
FEN_FUNC(UpLinkServerPortGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[0] + kUsrPort);
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkServerNextSet) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kUsrNext, r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkServerNextGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] + kUsrNext);
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkServerFlagsSet) {
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kUsrFlags, r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkServerPrivateSet) {
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kUsrPrivateAddress, r[1]);
    fen::St16(r, r[0] + kUsrPrivatePort, r[2]);
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkServerAuxSet) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kUsrAux, r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkServerStateSet) {
    FEN_CYCLES(3);
    fen::St8(r, r[0] + kUsrState, r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(UpLinkServerStateGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kUsrState);
    FEN_RETURN_LR();
}

// (address of a word holding the record): the dictionary goes first, with the
// references its entries hold.
FEN_FUNC(UpLinkServerFree) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kUsrDict);
    FEN_CALL(ULibHashDestroy);
    FEN_CYCLES(6);
    fen::St32(r, fen::Ld32(r, r[4]) + kUsrDict, 0);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4);
}

namespace {
// The connection's event routine (r4 the connection) with event r1 and r2.
fen::Flow UpLinkRaise(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    r[0] = r[4];
    r[3] = fen::Ld32(r, r[4] + kUlcUser);
    r[12] = fen::Ld32(r, r[4] + kUlcEvent);
    FEN_CALL_ADDRESS(r[12]);
    return fen::Flow::Next;
}
} // namespace

// (connection, record): appended in order of addition, then reported.
FEN_FUNC(UpLinkServerAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    fen::St32(r, r[fen::SP], r[1]); // the element: the record's address
    r[0] = fen::Ld32(r, r[4] + kUlcRecords);
    r[1] = r[fen::SP];
    FEN_CALL(ULibArrayAppend);
    r[1] = kUlcEventAdded;
    r[2] = r[5];
    FEN_DO(UpLinkRaise(f, r));
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// (connection, address, port, both network order): the first record in list
// order with both, or -1. The port compares as a whole word.
FEN_FUNC(UpLinkServerFind) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = fen::Ld32(r, fen::Ld32(r, r[8] + kUlcRecords) + kUlaCount);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[5]); r[4]++) {
        FEN_CYCLES(12);
        r[0] = fen::Ld32(r, r[8] + kUlcRecords);
        r[1] = r[4];
        FEN_CALL(ULibArrayAt);
        r[0] = fen::Ld32(r, r[0]);
        if (fen::Ld32(r, r[0] + kUsrAddress) == r[7] && fen::Ld16(r, r[0] + kUsrPort) == r[6]) {
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = ~0u;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

FEN_FUNC(UpLinkServerAt) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, r[0] + kUlcRecords);
    FEN_CALL(ULibArrayAt);
    r[0] = fen::Ld32(r, r[0]);
    FEN_POP_RETURN(kR3);
}

// (connection, index): reported while still on the list, then retired.
FEN_FUNC(UpLinkServerRemoveAt) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld32(r, r[4] + kUlcRecords);
    FEN_CALL(ULibArrayAt);
    r[6] = fen::Ld32(r, r[0]);
    r[1] = kUlcEventRemoved;
    r[2] = r[6];
    FEN_DO(UpLinkRaise(f, r));
    r[0] = fen::Ld32(r, r[4] + kUlcRecords);
    r[1] = r[5];
    FEN_CALL(ULibArrayDeleteAt);
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL(UpLinkServerRetire);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (connection, record): pushed at the head of the retired list.
FEN_FUNC(UpLinkServerRetire) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[5] + kUlcRetired);
    FEN_CALL(UpLinkServerNextSet);
    fen::St32(r, r[5] + kUlcRetired, r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Frees every retired record, the last retired first.
FEN_FUNC(UpLinkServerFreeRetired) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[5] = r[0];
    r[4] = fen::Ld32(r, r[5] + kUlcRetired);
    if (r[4] != 0) {
        while (r[4] != 0) {
            FEN_CYCLES(9);
            fen::St32(r, r[fen::SP], r[4]);
            r[0] = r[4];
            FEN_CALL(UpLinkServerNextGet);
            r[4] = r[0];
            r[0] = r[fen::SP];
            FEN_CALL(UpLinkServerFree);
        }
        fen::St32(r, r[5] + kUlcRetired, 0);
    }
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// (connection): every record retired without an event, the list emptied,
// then the retired records (earlier ones too) freed.
FEN_FUNC(UpLinkServerListClear) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = fen::Ld32(r, fen::Ld32(r, r[6] + kUlcRecords) + kUlaCount);
    for (r[4] = 0; static_cast<s32>(r[4]) < static_cast<s32>(r[5]); r[4]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[6] + kUlcRecords);
        r[1] = r[4];
        FEN_CALL(ULibArrayAt);
        r[1] = fen::Ld32(r, r[0]);
        r[0] = r[6];
        FEN_CALL(UpLinkServerRetire);
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[6] + kUlcRecords);
    FEN_CALL(ULibArrayDeleteAll);
    r[0] = r[6];
    FEN_CALL(UpLinkServerFreeRetired);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (server-list object): the connection closes and the query engine forgets
// its queues; the records stay listed.
FEN_FUNC(UpLinkConnReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = r[4] + kUslConn;
    FEN_CALL(UpLinkConnClose);
    r[0] = r[4];
    FEN_CALL(UpQueryClearQueues);
    FEN_POP_RETURN(kR4);
}
