// The SSL context's attachment to a socket's connection, the connection's SSL
// flag and trusted roots, the hello random's clock and the priority bracket
// that public-key arithmetic runs under.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

// The calling thread's current IP connection (thread record +164), or 0.
u32 CurrentConnection(u32* r, u32 threadInfoPool) {
    const u32 thread = CurrentThreadVia(r, threadInfoPool);
    return thread == 0 ? 0 : fen::Ld32(r, thread + kThreadSelectedConn);
}

} // namespace

// (message) -> 0: on the socket's worker 1, attaches the message's context
// to the socket's connection (kind 4) or, with 0, detaches it (kind 0).
FEN_FUNC(SockSslAttachHandler) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = fen::Ld32(r, r[0] + kSslAttachSocket);
    r[5] = fen::Ld32(r, r[0] + kSslAttachContext);
    r[6] = fen::Ld32(r, r[4] + kSockWorkerBlock1);
    r[7] = fen::Ld32(r, r[6] + kSockWorkerConnection);
    r[0] = r[6] + kSockWorkerMutex;
    FEN_CALL(SysMutexLock);
    FEN_CYCLES(6);
    if (r[5] != 0) {
        fen::St32(r, r[7] + kIcSslSession, r[5]);
        r[0] = 1;
        FEN_CALL_NTH(IpConnSetSsl, 1);
        fen::St8(r, r[4] + kSockKind, 4);
    } else {
        fen::St8(r, r[4] + kSockKind, 0);
        r[0] = 0;
        FEN_CALL_NTH(IpConnSetSsl, 2);
        fen::St32(r, r[7] + kIcSslSession, 0);
    }
    r[0] = r[6] + kSockWorkerMutex;
    FEN_CALL(SysMutexUnlock);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// () -> seconds since 2000-01-01 plus the hello random's time base, modulo 2^32.
FEN_FUNC(SslTimeNow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 32;
    r[0] = r[fen::SP];
    FEN_CALL(SysRtcGetDate);
    r[0] = r[fen::SP] + 16;
    FEN_CALL(SysRtcGetTime);
    r[0] = r[fen::SP];
    r[1] = r[fen::SP] + 16;
    FEN_CALL(SysRtcToSeconds);
    FEN_CYCLES(3);
    r[0] += fen::Ld32(r, kSslTimeBasePool);
    r[fen::SP] += 32;
    FEN_POP_RETURN(kR4);
}

// () -> the computation priority of the layer's settings record.
FEN_FUNC(SslGlobalWordGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSslSettingsPoolGet) + kSslSettingsPriority);
    FEN_RETURN_LR();
}

FEN_FUNC(SslGlobalWordSet) {
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, kSslSettingsPoolSet) + kSslSettingsPriority, r[0]);
    FEN_RETURN_LR();
}

// () -> the current thread's previous priority after switching it to the
// computation priority, or -1 (nothing changed) when that is above 31.
FEN_FUNC(SslPriorityRaise) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kSslSettingsPoolRaise) + kSslSettingsPriority);
    if (r[4] > 31) {
        r[0] = static_cast<u32>(-1);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[5] = CurrentThreadVia(r, kSslThreadInfoPool);
    r[0] = r[5];
    FEN_CALL(SysThreadGetPriority);
    r[6] = r[0];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SysThreadSetPriority);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (previous): puts back a priority SslPriorityRaise returned; -1 restores nothing.
FEN_FUNC(SslPriorityRestore) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if (r[0] < 32) {
        r[1] = r[0];
        r[0] = CurrentThreadVia(r, kSslThreadInfoPool);
        FEN_CALL(SysThreadSetPriority);
    }
    FEN_POP_RETURN(kR4);
}

// (table, count): the trusted roots of the current connection's context.
FEN_FUNC(IpConnSetSslRoots) {
    FEN_CYCLES(8);
    const u32 connection = CurrentConnection(r, kSslThreadInfoPool);
    if (connection != 0) {
        const u32 context = fen::Ld32(r, connection + kIcSslSession);
        if (context != 0) {
            fen::St32(r, context + kSslRootTable, r[0]);
            fen::St32(r, context + kSslRootCount, r[1]);
        }
    }
    FEN_RETURN_LR();
}

// (flag): the SSL flag of the calling thread's current connection.
FEN_FUNC(IpConnSetSsl) {
    FEN_CYCLES(6);
    const u32 connection = CurrentConnection(r, kIpConnSetSslThreadInfoPool);
    if (connection != 0) fen::St8(r, connection + kIcSsl, r[0]);
    FEN_RETURN_LR();
}
