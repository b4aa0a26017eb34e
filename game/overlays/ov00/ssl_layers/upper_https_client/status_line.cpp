// The response's status line: version, status code and where the reason text starts.
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

using namespace ov00;

// (request) -> 1 with the status line of recvBuf scanned, 0 (error 7) when malformed.
FEN_FUNC(UpHttpsParseStatusLine) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 24; // two outgoing words, then major, minor, status and the consumed count
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kUhrRecvBuf + kUbData);
    fen::OutArg(r, 0, r[fen::SP] + 16);
    fen::OutArg(r, 1, r[fen::SP] + 20);
    r[0] = r[5];
    r[1] = fen::Ld32(r, kUpHttpsStatusLineFormatPool);
    r[2] = r[fen::SP] + 8;
    r[3] = r[fen::SP] + 12;
    FEN_CALL(StrScanFormat);
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[fen::SP] + 16);
    if (r[0] != 3 || static_cast<s32>(fen::Ld32(r, r[fen::SP] + 8)) < 1 || static_cast<s32>(r[1]) < 100 ||
        static_cast<s32>(r[1]) > 599) {
        fen::St32(r, r[4] + kUhrFinished, 1);
        fen::St32(r, r[4] + kUhrError, kUpHttpsErrorBadResponse);
        r[0] = 0;
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4 | kR5);
    }
    // The reason text starts after the white space that follows the code.
    r[2] = r[5] + fen::Ld32(r, r[fen::SP] + 20);
    r[3] = fen::Ld32(r, kClibCharClassTablePool);
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld8(r, r[2]);
        if (r[0] >= 128 || (fen::Ld16(r, r[3] + 2 * r[0]) & kClibClassSpace) == 0) break;
        r[2]++;
    }
    fen::St32(r, r[4] + kUhrVersionMajor, fen::Ld32(r, r[fen::SP] + 8));
    fen::St32(r, r[4] + kUhrVersionMinor, fen::Ld32(r, r[fen::SP] + 12));
    fen::St32(r, r[4] + kUhrStatus, r[1]);
    fen::St32(r, r[4] + kUhrReasonOffset, r[2] - r[5]);
    r[0] = 1;
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5);
}
