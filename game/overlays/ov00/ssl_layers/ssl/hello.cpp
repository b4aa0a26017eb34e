// The hello messages and the session cache: the server's ServerHello as a
// client, a client's ClientHello (SSL 3.0 or the SSL 2.0-compatible form) as
// a server, the cipher-suite choice, and the four remembered sessions that
// both roles resume from. The cache runs with interrupts disabled.
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

void CopyBytes(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}

u32 BigEndian16(u32* r, u32 at) { return fen::Ld8(r, at) << 8 | fen::Ld8(r, at + 1); }

// Bits 16 to 47 of the system tick in r0:r1.
u32 CacheTime(const u32* r) { return r[0] >> 16 | r[1] << 16; }

// Compares the 32-byte session id at `a` with the context's; 0 when equal.
fen::Flow SessionIdCompare(fen::Frame& f, u32* r, u32 a, u32 context) {
    r[0] = a + kSscId;
    r[1] = context + kSslKeyBlock;
    r[2] = kSslSessionIdBytes;
    FEN_CALL(MemCompare);
    return fen::Flow::Next;
}

} // namespace

// (context): server role; the entry without address and port whose id is
// the context's gives its secret back.
FEN_FUNC(SslSessionFindById) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    fen::St8(r, r[4] + kSslSessionHeld, 0);
    for (r[5] = 0; r[5] < kSslSessionEntries; r[5]++) {
        FEN_CYCLES(10);
        r[6] = fen::Ld32(r, kSslSessionCachePoolFindById) + kSslSessionEntryBytes * r[5];
        if (fen::Ld8(r, r[6] + kSscInUse) == 0 || fen::Ld32(r, r[6] + kSscAddress) != 0 ||
            fen::Ld16(r, r[6] + kSscPort) != 0)
            continue;
        FEN_DO(SessionIdCompare(f, r, r[6], r[4]));
        if (r[0] != 0) continue;
        CopyBytes(r, r[4] + kSslSecret, r[6] + kSscSecret, kSslSecretBytes);
        fen::St8(r, r[4] + kSslSessionHeld, 1);
        break;
    }
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (context, address, port): client role; the entry of that server gives its
// session id and secret and is marked as just used.
FEN_FUNC(SslSessionFindByPeer) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2] & 0xFFFF;
    FEN_CALL(SysIrqDisable);
    r[8] = r[0];
    fen::St8(r, r[4] + kSslSessionHeld, 0);
    for (r[7] = 0; r[7] < kSslSessionEntries; r[7]++) {
        FEN_CYCLES(10);
        const u32 entry = fen::Ld32(r, kSslSessionCachePoolFindByPeer) + kSslSessionEntryBytes * r[7];
        if (fen::Ld8(r, entry + kSscInUse) == 0 || fen::Ld32(r, entry + kSscAddress) != r[5] ||
            fen::Ld16(r, entry + kSscPort) != r[6])
            continue;
        CopyBytes(r, r[4] + kSslKeyBlock, entry + kSscId, kSslSessionIdBytes);
        CopyBytes(r, r[4] + kSslSecret, entry + kSscSecret, kSslSecretBytes);
        FEN_CALL(SysTickGet);
        fen::St32(r, fen::Ld32(r, kSslSessionCachePoolFindByPeer) + kSslSessionEntryBytes * r[7] + kSscTime,
                  CacheTime(r));
        fen::St8(r, r[4] + kSslSessionHeld, 1);
        break;
    }
    r[0] = r[8];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (context, address, port): saves session id and secret in the entry of the
// same nonzero address and port, else the first free one, else the least
// recently used (ties keep the earlier entry).
FEN_FUNC(SslSessionStore) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2] & 0xFFFF;
    FEN_CALL(SysIrqDisable);
    r[9] = r[0];
    FEN_CALL(SysTickGet);
    r[8] = CacheTime(r); // now
    const u32 cache = fen::Ld32(r, kSslSessionCachePoolStore);
    r[7] = cache; // victim
    u32 oldest = 0;
    for (u32 k = 0; k < kSslSessionEntries; k++) {
        FEN_CYCLES(12);
        const u32 entry = cache + kSslSessionEntryBytes * k;
        const bool inUse = fen::Ld8(r, entry + kSscInUse) != 0;
        if (inUse && r[5] != 0 && r[6] != 0 && fen::Ld32(r, entry + kSscAddress) == r[5] &&
            fen::Ld16(r, entry + kSscPort) == r[6]) {
            r[7] = entry;
            break;
        }
        if (oldest == 0xFFFFFFFF) continue;
        if (!inUse) {
            oldest = 0xFFFFFFFF;
            r[7] = entry;
        } else if (r[8] - fen::Ld32(r, entry + kSscTime) > oldest) {
            oldest = r[8] - fen::Ld32(r, entry + kSscTime);
            r[7] = entry;
        }
    }
    FEN_CYCLES(16);
    CopyBytes(r, r[7] + kSscId, r[4] + kSslKeyBlock, kSslSessionIdBytes);
    CopyBytes(r, r[7] + kSscSecret, r[4] + kSslSecret, kSslSecretBytes);
    fen::St32(r, r[7] + kSscTime, r[8]);
    fen::St8(r, r[7] + kSscInUse, 1);
    fen::St32(r, r[7] + kSscAddress, r[5]);
    fen::St16(r, r[7] + kSscPort, r[6]);
    r[0] = r[9];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

// (context): frees the first entry in use that holds the context's session id.
FEN_FUNC(SslSessionRemove) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    r[7] = r[0];
    for (r[5] = 0; r[5] < kSslSessionEntries; r[5]++) {
        FEN_CYCLES(10);
        r[6] = fen::Ld32(r, kSslSessionCachePoolRemove) + kSslSessionEntryBytes * r[5];
        if (fen::Ld8(r, r[6] + kSscInUse) == 0) continue;
        FEN_DO(SessionIdCompare(f, r, r[6], r[4]));
        if (r[0] != 0) continue;
        fen::St8(r, r[6] + kSscInUse, 0);
        break;
    }
    r[0] = r[7];
    FEN_CALL(SysIrqRestore);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (list, count, element size, value) -> 1 when one of the big-endian codes of
// 3 bytes (any other size: 2) equals value.
FEN_FUNC(SslSuiteListContains) {
    FEN_CYCLES(4);
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[1]); i++) {
        FEN_CYCLES(9);
        const u32 at = r[0] + (r[2] == 3 ? 3 : 2) * i;
        const u32 code = r[2] == 3 ? fen::Ld8(r, at) << 16 | BigEndian16(r, at + 1) : BigEndian16(r, at);
        if (code == r[3]) {
            r[0] = 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// (list, count, element size) -> the first of the layer's two preferred
// suites the peer lists, in the layer's order; 0 when neither.
FEN_FUNC(SslChooseCipherSuite) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (r[7] = 0; r[7] < 2; r[7]++) {
        FEN_CYCLES(8);
        r[8] = fen::Ld16(r, fen::Ld32(r, kSslPreferredSuitesPool) + 2 * r[7]);
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[8];
        FEN_CALL(SslSuiteListContains);
        if (r[0] != 0) {
            r[0] = r[8];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (major, minor) -> 1 for SSL 3.x.
FEN_FUNC(SslVersionSupported) {
    FEN_CYCLES(3);
    r[0] = r[0] == 3 ? 1 : 0;
    FEN_RETURN_LR();
}

// (context, body): client role; server random, the session id with
// resumption, and the suite as sent; state 2.
FEN_FUNC(SslProcessServerHello) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    CopyBytes(r, r[4] + kSslServerRandom, r[5] + 2, kSslRandomBytes);
    r[6] = fen::Ld8(r, r[5] + 34); // session id length
    bool resumed = false;
    if (fen::Ld8(r, r[4] + kSslSessionHeld) != 0 && r[6] == kSslSessionIdBytes) {
        r[0] = r[5] + 35;
        r[1] = r[4] + kSslKeyBlock;
        r[2] = kSslSessionIdBytes;
        FEN_CALL(MemCompare);
        resumed = r[0] == 0;
    }
    FEN_CYCLES(8);
    if (resumed) {
        fen::St8(r, r[4] + kSslResumed, 1);
    } else {
        if (fen::Ld8(r, r[4] + kSslSessionHeld) != 0) {
            r[0] = r[4];
            FEN_CALL(SslSessionRemove);
        }
        if (r[6] == kSslSessionIdBytes) {
            CopyBytes(r, r[4] + kSslKeyBlock, r[5] + 35, kSslSessionIdBytes);
            fen::St8(r, r[4] + kSslSessionHeld, 1);
        } else {
            // An empty id, or one of a length the cache cannot hold: nothing to resume.
            fen::St8(r, r[4] + kSslSessionHeld, 0);
        }
        fen::St8(r, r[4] + kSslResumed, 0);
    }
    fen::St16(r, r[4] + kSslSuite, BigEndian16(r, r[5] + 35 + r[6]));
    fen::St8(r, r[4] + kSslState, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (context, body): server role, SSL 3.0 form; client random, a 32-byte
// session id looked up, the suite chosen (stored even when 0); state 1.
FEN_FUNC(SslProcessClientHello) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld8(r, r[5]);
    r[1] = fen::Ld8(r, r[5] + 1);
    FEN_CALL(SslVersionSupported);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    CopyBytes(r, r[4] + kSslClientRandom, r[5] + 2, kSslRandomBytes);
    r[6] = fen::Ld8(r, r[5] + 34);
    FEN_CYCLES(6);
    if (r[6] == kSslSessionIdBytes) {
        CopyBytes(r, r[4] + kSslKeyBlock, r[5] + 35, kSslSessionIdBytes);
        r[0] = r[4];
        FEN_CALL(SslSessionFindById);
    } else {
        fen::St8(r, r[4] + kSslSessionHeld, 0);
    }
    r[0] = r[5] + 37 + r[6];
    r[1] = fen::Lsr(BigEndian16(r, r[5] + 35 + r[6]), 1);
    r[2] = 2;
    FEN_CALL(SslChooseCipherSuite);
    fen::St16(r, r[4] + kSslSuite, r[0]);
    if (r[0] != 0) fen::St8(r, r[4] + kSslState, 1);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (context, body after the type byte): server role, SSL 2.0-format hello of
// a 3.x client; the challenge becomes the client random, right-aligned.
FEN_FUNC(SslProcessClientHelloV2) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = fen::Ld8(r, r[5]);
    r[1] = fen::Ld8(r, r[5] + 1);
    FEN_CALL(SslVersionSupported);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[0] = r[5] + 8;
    r[1] = fen::DivU32(BigEndian16(r, r[5] + 2), 3);
    r[2] = 3;
    FEN_CALL(SslChooseCipherSuite);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(12);
    fen::St16(r, r[4] + kSslSuite, r[0]);
    fen::St8(r, r[4] + kSslSessionHeld, 0);
    const u32 challenge = r[5] + 8 + BigEndian16(r, r[5] + 2) + BigEndian16(r, r[5] + 4),
              c = BigEndian16(r, r[5] + 6);
    if (c < kSslRandomBytes) {
        for (u32 i = 0; i < kSslRandomBytes - c; i++) fen::St8(r, r[4] + kSslClientRandom + i, 0);
        CopyBytes(r, r[4] + kSslClientRandom + kSslRandomBytes - c, challenge, c);
    } else {
        CopyBytes(r, r[4] + kSslClientRandom, challenge, kSslRandomBytes);
    }
    fen::St8(r, r[4] + kSslState, 1);
    FEN_POP_RETURN(kR4 | kR5);
}
