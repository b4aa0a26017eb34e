// Finding and making a session's direct links, asking the server to open one,
// the wait records hung on a link and the extension block's connection
// events for the session's service.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"

using namespace ov00;

namespace {

// The first link from the session's list (handle r0) for which `match` holds;
// r0 the link or 0.
template <class Match>
void FindLink(u32* r, Match match) {
    r[0] = fen::Ld32(r, fen::Ld32(r, r[0]) + kDocSessionLinks);
    while (r[0] != 0 && !match(r[0])) r[0] = fen::Ld32(r, r[0] + kDocLinkNext);
}

} // namespace

// (handle, peer id) -> the peer's link or 0.
FEN_FUNC(DocLinkFind) {
    FEN_CYCLES(6);
    const u32 id = r[1];
    FindLink(r, [&](u32 link) { return fen::Ld32(r, link + kDocLinkPeerId) == id; });
    FEN_RETURN_LR();
}

// (handle, address, port) -> the link riding on that connection or 0; a
// connection named by two zeros has none.
FEN_FUNC(DocLinkFindByAddress) {
    FEN_CYCLES(7);
    if (r[1] == 0 && r[2] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    const u32 address = r[1], port = r[2];
    FindLink(r, [&](u32 link) {
        return fen::Ld32(r, link + kDocLinkAddress) == address && fen::Ld16(r, link + kDocLinkPort) == port;
    });
    FEN_RETURN_LR();
}

// (element) -> 0: frees a queued message's framed bytes.
FEN_FUNC(DocLinkMessageRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = fen::Ld32(r, r[4] + kDocTextData);
    FEN_CALL(ULibFree);
    fen::St32(r, r[4] + kDocTextData, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// (handle, peer id, opened-by-us flag) -> a new link in state 100 at the head
// of the session's list, or 0 when out of memory.
FEN_FUNC(DocLinkCreate) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = kDocLinkBytes;
    FEN_CALL(ULibAlloc);
    r[7] = r[0];
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    FEN_CYCLES(5);
    r[1] = 0;
    r[2] = kDocLinkBytes;
    FEN_CALL(MemSet);
    fen::St32(r, r[7] + kDocLinkState, kDocLinkNew);
    fen::St32(r, r[7] + kDocLinkOpenedByUs, r[6]);
    fen::St32(r, r[7] + kDocLinkPeerId, r[5]);
    r[0] = 0;
    FEN_CALL(ULibClockRead);
    FEN_CYCLES(10);
    fen::St32(r, r[7] + kDocLinkDeadline, r[0] + kDocLinkLifetime);
    fen::St32(r, r[7] + kDocLinkNext, fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionLinks));
    r[0] = kDocLinkMessageBytes;
    r[1] = 0;
    r[2] = DocLinkMessageRelease_routine.address;
    FEN_CALL(ULibArrayCreate);
    FEN_CYCLES(7);
    fen::St32(r, r[7] + kDocLinkQueue, r[0]);
    fen::St32(r, fen::Ld32(r, r[4]) + kDocSessionLinks, r[7]);
    fen::St32(r, r[7] + kDocLinkWaitWalk, 0);
    fen::St32(r, r[7] + kDocLinkWaitLast, 0);
    fen::St32(r, r[7] + kDocLinkWaitFirst, 0);
    r[0] = r[7];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (handle, link) -> 0, or 1 when out of memory: a type-2 request and the link
// request line ask the server where the peer is; state 101.
FEN_FUNC(DocLinkOpenViaServer) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, 0);
    r[1] = 2;
    r[2] = 0;
    r[3] = fen::Sp(r, 12);
    FEN_CALL(DocRequestCreate);
    if (r[0] != 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(7);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[5] + kDocLinkPeerId);
    r[2] = fen::Ld32(r, fen::Ld32(r, fen::Sp(r, 12)) + kDocRequestId);
    FEN_CALL(DocComposeLinkRequest);
    fen::St32(r, r[5] + kDocLinkState, kDocLinkViaServer);
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5);
}

// (link, wait record): appends the record at the end of the link's wait list.
FEN_FUNC(DocLinkWaitAppend) {
    FEN_CYCLES(5);
    if (r[0] == 0 || r[1] == 0) FEN_RETURN_LR();
    if (fen::Ld32(r, r[0] + kDocLinkWaitFirst) == 0) {
        fen::St32(r, r[0] + kDocLinkWaitWalk, r[1]);
        fen::St32(r, r[0] + kDocLinkWaitLast, r[1]);
        fen::St32(r, r[0] + kDocLinkWaitFirst, r[1]);
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[0] + kDocLinkWaitLast) + kDocWaitNext, r[1]);
    fen::St32(r, r[0] + kDocLinkWaitLast, r[1]);
    FEN_RETURN_LR();
}

// (link, wait record): takes the record out of the link's wait list and frees
// it; a record the list does not hold stays as it is.
FEN_FUNC(DocLinkWaitRemove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    if (r[0] == 0 || r[4] == 0 || fen::Ld32(r, r[0] + kDocLinkWaitFirst) == 0) FEN_POP_RETURN(kR4);
    r[2] = fen::Ld32(r, r[4] + kDocWaitNext);
    r[3] = fen::Ld32(r, r[0] + kDocLinkWaitWalk);
    if (r[3] == r[4] && fen::Ld32(r, r[0] + kDocLinkWaitLast) == r[4]) {
        FEN_CYCLES(4);
        fen::St32(r, r[0] + kDocLinkWaitFirst, r[2]);
        fen::St32(r, r[0] + kDocLinkWaitWalk, r[2]);
        fen::St32(r, r[0] + kDocLinkWaitLast, r[2]);
    } else if (r[3] == r[4]) {
        FEN_CYCLES(3);
        fen::St32(r, r[0] + kDocLinkWaitWalk, r[2]);
        fen::St32(r, r[0] + kDocLinkWaitFirst, r[2]);
    } else {
        for (;;) {
            FEN_CYCLES(5);
            r[12] = fen::Ld32(r, r[3] + kDocWaitNext);
            if (r[12] == 0) FEN_POP_RETURN(kR4);
            if (r[12] == r[4]) break;
            r[3] = r[12];
        }
        FEN_CYCLES(4);
        fen::St32(r, r[3] + kDocWaitNext, r[2]);
        if (fen::Ld32(r, r[0] + kDocLinkWaitLast) == r[4]) fen::St32(r, r[0] + kDocLinkWaitLast, r[3]);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4);
}

// (address, port, close code, handle): the link of a closed connection is finished.
FEN_FUNC(DocLinkOnClosed) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = r[3];
    FEN_CALL(DocLinkFindByAddress);
    if (r[0] != 0) fen::St32(r, r[0] + kDocLinkState, kDocLinkFinished);
    FEN_POP_RETURN(kR4);
}

// (address, port, result code, refused flag; handle): the link of a refused
// connection is finished.
FEN_FUNC(DocLinkOnResult) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[3];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = fen::InArg(r, f, 0);
    FEN_CALL(DocLinkFindByAddress);
    if (r[0] != 0 && r[4] != 0) fen::St32(r, r[0] + kDocLinkState, kDocLinkFinished);
    FEN_POP_RETURN(kR4);
}

// (address, port, time, handle): round trips mean nothing to a link.
FEN_FUNC(DocLinkOnRoundTrip) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}
