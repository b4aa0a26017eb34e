// The server's certificate chain: a one-pass recursive DER walker that
// records only what the checks and the key exchange need, the checks of each
// certificate (dates, algorithms, digest of the signed part, issuer among the
// trusted roots, RSA signature) and the host-name match with '*'.
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

using namespace ov00;

namespace {

// Deeper than any certificate nests; children must end inside their parent.
// Both bounds refuse hostile input before it can run the walker's recursion
// away.
constexpr u32 kDerMaxDepth = 32;

void CopyBytes(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}

u32 BigEndian24(u32* r, u32 at) { return fen::Ld8(r, at) << 16 | fen::Ld8(r, at + 1) << 8 | fen::Ld8(r, at + 2); }

// Calls DerParseElement(context r4, cursor, depth, index, mode r8) with the
// fifth argument in the out-argument slot at SP.
fen::Flow ParseChild(fen::Frame& f, u32* r, u32 cursor, u32 depth, u32 index, u32 nth) {
    fen::OutArg(r, 0, r[8]);
    r[0] = r[4];
    r[1] = cursor;
    r[2] = depth;
    r[3] = index;
    if (nth == 1)
        FEN_CALL_NTH(DerParseElement, 1);
    else
        FEN_CALL_NTH(DerParseElement, 2);
    return fen::Flow::Next;
}

// The DigestInfo prefixes of PKCS #1 v1.5 for MD5 and SHA-1 (RFC 3447, 9.2).
constexpr u8 kMd5DigestInfo[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr u8 kSha1DigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                  0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

// Whether the k-byte block at `block` is the EMSA-PKCS1-v1_5 encoding of the
// context's certificate digest.
bool Pkcs1Matches(u32* r, u32 context, u32 block, u32 k) {
    const bool md5 = fen::Ld32(r, context + kSslCertSigAlg) == kSslSigMd5Rsa;
    const u8* info = md5 ? kMd5DigestInfo : kSha1DigestInfo;
    const u32 infoBytes = md5 ? sizeof kMd5DigestInfo : sizeof kSha1DigestInfo;
    const u32 digestBytes = fen::Ld32(r, context + kSslCertDigestBytes);
    if (digestBytes != (md5 ? 16u : 20u) || k < 3 + 8 + infoBytes + digestBytes) return false;
    const u32 tail = infoBytes + digestBytes, ffEnd = k - tail - 1;
    if (fen::Ld8(r, block) != 0 || fen::Ld8(r, block + 1) != 1 || fen::Ld8(r, block + ffEnd) != 0) return false;
    for (u32 i = 2; i < ffEnd; i++)
        if (fen::Ld8(r, block + i) != 0xFF) return false;
    for (u32 i = 0; i < infoBytes; i++)
        if (fen::Ld8(r, block + ffEnd + 1 + i) != info[i]) return false;
    for (u32 i = 0; i < digestBytes; i++)
        if (fen::Ld8(r, block + ffEnd + 1 + infoBytes + i) != fen::Ld8(r, context + kSslCertDigest + i)) return false;
    return true;
}

} // namespace

// (cursor address) -> the DER length at the cursor, the cursor moved past
// its octets; -1 (cursor unchanged) when it does not fit in 32 bits.
FEN_FUNC(DerReadLength) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[0]);
    r[2] = fen::Ld8(r, r[1]);
    if (r[2] < 0x80) {
        fen::St32(r, r[0], r[1] + 1);
        r[0] = r[2];
        FEN_RETURN_LR();
    }
    r[3] = 0;
    for (u32 k = 1; k <= (r[2] & 0x7F); k++) {
        FEN_CYCLES(6);
        if (r[3] > 0xFFFFFF) {
            r[0] = static_cast<u32>(-1);
            FEN_RETURN_LR();
        }
        r[3] = r[3] << 8 | fen::Ld8(r, r[1] + k);
    }
    fen::St32(r, r[0], r[1] + 1 + (r[2] & 0x7F));
    r[0] = r[3];
    FEN_RETURN_LR();
}

// (text, source, count): appends one name value, ", " between values; the
// 256-byte field never holds more than 255 characters.
FEN_FUNC(DerNameAppend) {
    FEN_CYCLES(6);
    u32 length = 0;
    while (fen::Ld8(r, r[0] + length) != 0 && length < 255) {
        FEN_CYCLES(4);
        length++;
    }
    const auto put = [&](u32 byte) {
        if (length < 255) fen::St8(r, r[0] + length++, byte);
    };
    if (length != 0) put(','), put(' ');
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[2]); i++) {
        FEN_CYCLES(6);
        put(fen::Ld8(r, r[1] + i));
    }
    fen::St8(r, r[0] + length, 0);
    FEN_RETURN_LR();
}

// (text, tag number) -> year << 16 + month << 8 + day of a UTCTime (23) or a
// GeneralizedTime; the digits are not validated and the time is not read.
FEN_FUNC(DerParseDate) {
    FEN_CYCLES(20);
    const auto pair = [&](u32 at) {
        return 10 * (fen::Ld8(r, r[0] + at) - '0') + (fen::Ld8(r, r[0] + at + 1) - '0');
    };
    u32 year, at;
    if (r[1] == 23) {
        year = pair(0);
        year += static_cast<s32>(year) < 50 ? 2000 : 1900;
        at = 2;
    } else {
        year = 100 * pair(0) + pair(2);
        at = 4;
    }
    r[0] = (year << 16) + (pair(at) << 8) + pair(at + 2);
    FEN_RETURN_LR();
}

// (context, cursor address, depth, child index, mode) -> 0 with the cursor
// past the element, or 1 (cursor as it was) for a bad length in it or below.
FEN_FUNC(DerParseElement) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 16;
    constexpr u32 kLocal = 8, kChild = 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::InArg(r, f, 0);
    const auto reject = [&]() -> fen::Flow {
        r[0] = 1;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    };
    if (r[6] > kDerMaxDepth) return reject();
    r[11] = fen::Ld8(r, fen::Ld32(r, r[5])); // tag
    fen::St32(r, r[fen::SP] + kLocal, fen::Ld32(r, r[5]) + 1);
    r[0] = r[fen::SP] + kLocal;
    FEN_CALL(DerReadLength);
    if (static_cast<s32>(r[0]) < 0 || r[0] > 2000) return reject();
    r[9] = fen::Ld32(r, r[fen::SP] + kLocal); // content
    r[10] = r[9] + r[0];                      // end
    const u32 length = r[0];
    FEN_CYCLES(8);
    switch (r[11] & 0x1F) {
    case 2: // INTEGER: a key part while a key is pending
        if (fen::Ld8(r, r[4] + kSslCertKeyPending) != 0 && r[7] <= 1) {
            u32 at = r[9], n = length;
            while (n > 0 && fen::Ld8(r, at) == 0) at++, n--;
            if (r[8] == 0 && r[7] == 0 && n <= 256) {
                CopyBytes(r, r[4] + kSslServerModulus, at, n);
                fen::St32(r, r[4] + kSslServerModulusBytes, n);
            } else if (r[8] == 0 && r[7] == 1 && n <= 8) {
                CopyBytes(r, r[4] + kSslServerExponent, at, n);
                fen::St32(r, r[4] + kSslServerExponentBytes, n);
            } else if (r[8] == 2) {
                fen::St32(r, r[4] + kSslIssuerKey + (r[7] == 0 ? 4 : 12), n);
                fen::St32(r, r[4] + kSslIssuerKey + (r[7] == 0 ? 8 : 16), at);
            }
        }
        break;
    case 3: // BIT STRING: the signature at depth 1, the key when pending
        if (r[6] == 1 && r[8] != 2) {
            fen::St32(r, r[4] + kSslCertSignature, r[9] + 1);
            fen::St32(r, r[4] + kSslCertSignatureBytes, length - 1);
        }
        if (fen::Ld8(r, r[4] + kSslCertKeyPending) != 0) {
            fen::St32(r, r[fen::SP] + kChild, r[9] + 1);
            FEN_DO(ParseChild(f, r, r[fen::SP] + kChild, r[6], 0, 1));
            if (r[0] != 0) return reject();
            fen::St8(r, r[4] + kSslCertKeyPending, 0);
            r[10] = fen::Ld32(r, r[fen::SP] + kChild);
        }
        break;
    case 6: { // OBJECT IDENTIFIER: the first table entry it begins with
        for (r[11] = 0; r[11] < 6; r[11]++) {
            FEN_CYCLES(8);
            r[0] = fen::Ld32(r, fen::Ld32(r, kSslOidTablePool) + 4 * r[11]);
            FEN_CALL(StrLength);
            const u32 entry = fen::Ld32(r, fen::Ld32(r, kSslOidTablePool) + 4 * r[11]);
            bool same = true;
            for (u32 i = 0; i < r[0] && same; i++) same = fen::Ld8(r, r[9] + i) == fen::Ld8(r, entry + i);
            if (same) break;
        }
        const u32 match = r[11];
        if (match == 1 || match == 2) {
            if (r[8] == 0) fen::St32(r, r[4] + kSslCertKeyAlg, match);
            fen::St8(r, r[4] + kSslCertKeyPending, match);
        } else if ((match == 3 || match == 4) && r[8] != 2) {
            fen::St32(r, r[4] + kSslCertSigAlg, match);
        } else if (match == 5 && r[8] != 2) {
            fen::St8(r, r[4] + kSslCertCnPending, 5);
        }
        break;
    }
    case 12:
    case 19:
    case 20:
    case 22: // name texts: issuer until the validity dates, subject after
        if (r[8] != 2) {
            const bool subject = fen::Ld8(r, r[4] + kSslCertNamePart) != 0;
            r[0] = r[4] + (subject ? kSslSubjectText : kSslIssuerText);
            r[1] = r[9];
            r[2] = length;
            FEN_CALL(DerNameAppend);
            if (fen::Ld8(r, r[4] + kSslCertNamePart) != 0 && fen::Ld8(r, r[4] + kSslCertCnPending) == 5 &&
                r[10] - r[9] <= 79) {
                CopyBytes(r, r[4] + kSslCommonName, r[9], r[10] - r[9]);
                fen::St8(r, r[4] + kSslCommonName + r[10] - r[9], 0);
            }
        }
        fen::St8(r, r[4] + kSslCertCnPending, 0);
        break;
    case 23:
    case 24: // validity: notBefore at index 0, notAfter after it
        if (r[8] != 2) {
            r[0] = r[9];
            r[1] = r[11] & 0x1F;
            FEN_CALL(DerParseDate);
            const u32 today = fen::Ld32(r, r[4] + kSslToday);
            if (r[7] == 0) {
                if (today >= r[0]) fen::St8(r, r[4] + kSslCertDateValid, 1);
            } else if (today > r[0]) {
                fen::St8(r, r[4] + kSslCertDateValid, 0);
            }
        }
        fen::St8(r, r[4] + kSslCertNamePart, 1);
        break;
    case 16:
    case 17:
    default: {
        // The tag is read again after each child: the walk keeps no host state.
        const auto tag = [&] { return fen::Ld8(r, fen::Ld32(r, r[5])); };
        if ((tag() & 0x1F) != 16 && (tag() & 0x1F) != 17 && tag() != 0xA0) break;
        if ((tag() & 0x1F) == 16 && r[8] != 2 && r[6] == 0 && r[7] == 0)
            fen::St32(r, r[4] + kSslCertSignedStart, r[9]);
        fen::St32(r, r[fen::SP] + kChild, r[9]);
        for (r[11] = 0; fen::Ld32(r, r[fen::SP] + kChild) < r[10];) {
            FEN_CYCLES(6);
            FEN_DO(ParseChild(f, r, r[fen::SP] + kChild, r[6] + 1, r[11], 2));
            if (r[0] != 0 || fen::Ld32(r, r[fen::SP] + kChild) > r[10]) return reject();
            if ((tag() & 0x1F) == 16) r[11] += 1;
        }
        if ((tag() & 0x1F) == 16 && r[8] != 2 && r[6] == 1 && r[7] == 0)
            fen::St32(r, r[4] + kSslCertSignedEnd, fen::Ld32(r, r[fen::SP] + kChild));
        r[10] = fen::Ld32(r, r[fen::SP] + kChild);
        break;
    }
    }
    fen::St32(r, r[5], r[10]);
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// (context, name text) -> the first trusted root of that name, or 0.
FEN_FUNC(SslRootFindByName) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(fen::Ld32(r, r[4] + kSslRootCount)); r[6]++) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, r[4] + kSslRootTable) + 4 * r[6]) + kSslRootName);
        r[1] = r[5];
        FEN_CALL(StrCompare);
        if (r[0] == 0) {
            r[0] = fen::Ld32(r, fen::Ld32(r, r[4] + kSslRootTable) + 4 * r[6]);
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (context, key record) -> 0 when the certificate's signature, raised to
// the key's exponent modulo its modulus, is the PKCS #1 v1.5 block of the
// digest; 2 otherwise (also for missing fields or no memory).
FEN_FUNC(SslRsaVerifySignature) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    const auto fail = [&]() -> fen::Flow {
        r[0] = 2;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    };
    if (fen::Ld32(r, r[4] + kSslCertSignature) == 0 || fen::Ld32(r, r[4] + kSslCertSignatureBytes) == 0 ||
        fen::Ld32(r, r[5] + kSslRootExponent) == 0 || fen::Ld32(r, r[5] + kSslRootExponentBytes) == 0 ||
        fen::Ld32(r, r[5] + kSslRootModulus) == 0 || fen::Ld32(r, r[5] + kSslRootModulusBytes) == 0)
        return fail();
    r[6] = fen::Ld32(r, r[5] + kSslRootModulusBytes); // k = n
    r[0] = 8 * r[6];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kSslCertAllocHookPool)), 1);
    if (r[0] == 0) return fail();
    r[7] = r[0]; // result, signature, exponent, modulus: n digits each
    const auto number = [&](u32 k) { return r[7] + 2 * r[6] * k; };
    r[0] = number(1);
    r[1] = fen::Ld32(r, r[4] + kSslCertSignature);
    r[2] = fen::Ld32(r, r[4] + kSslCertSignatureBytes);
    r[3] = r[6];
    FEN_CALL_NTH(BnFromBytes, 1);
    r[0] = number(2);
    r[1] = fen::Ld32(r, r[5] + kSslRootExponent);
    r[2] = fen::Ld32(r, r[5] + kSslRootExponentBytes);
    r[3] = r[6];
    FEN_CALL_NTH(BnFromBytes, 2);
    r[0] = number(3);
    r[1] = fen::Ld32(r, r[5] + kSslRootModulus);
    r[2] = fen::Ld32(r, r[5] + kSslRootModulusBytes);
    r[3] = r[6];
    FEN_CALL_NTH(BnFromBytes, 3);
    FEN_CALL(SslPriorityRaise);
    r[8] = r[0];
    fen::OutArg(r, 0, number(3));
    r[0] = number(0);
    r[1] = number(1);
    r[2] = number(2);
    r[3] = r[6];
    FEN_CALL(BnModExp);
    r[0] = r[8];
    FEN_CALL(SslPriorityRestore);
    // The k-byte block goes over the signature number, no longer needed.
    r[0] = number(1);
    r[1] = number(0);
    r[2] = r[6];
    FEN_CALL(BnToBytes);
    r[8] = Pkcs1Matches(r, r[4], number(1), r[6]) ? 0 : 2;
    r[0] = r[7];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kSslCertReleaseHookPool)), 2);
    r[0] = r[8];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (context) -> result flags of the certificate just parsed.
FEN_FUNC(SslCertVerify) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::Ld8(r, r[4] + kSslCertDateValid) == 0 ? kSslFlagDates : 0;
    const auto done = [&](u32 code) -> fen::Flow {
        r[0] = r[5] | code;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    };
    if (fen::Ld32(r, r[4] + kSslCertKeyAlg) == 0xFFFFFFFF) return done(4);
    const u32 alg = fen::Ld32(r, r[4] + kSslCertSigAlg);
    if (alg != kSslSigMd5Rsa && alg != kSslSigSha1Rsa) return done(3);
    const bool md5 = alg == kSslSigMd5Rsa;
    r[6] = r[4] + (md5 ? kSslScratchMd5 : kSslScratchSha1);
    r[0] = r[6];
    if (md5)
        FEN_CALL(SslMd5Init);
    else
        FEN_CALL(SslSha1Init);
    r[0] = r[6];
    r[1] = fen::Ld32(r, r[4] + kSslCertSignedStart);
    r[2] = fen::Ld32(r, r[4] + kSslCertSignedEnd) - r[1];
    if (fen::Ld32(r, r[4] + kSslCertSigAlg) == kSslSigMd5Rsa)
        FEN_CALL(SslMd5Update);
    else
        FEN_CALL(SslSha1Update);
    r[0] = r[6];
    r[1] = r[4] + kSslCertDigest;
    if (fen::Ld32(r, r[4] + kSslCertSigAlg) == kSslSigMd5Rsa)
        FEN_CALL(SslMd5Final);
    else
        FEN_CALL(SslSha1Final);
    fen::St32(r, r[4] + kSslCertDigestBytes, fen::Ld32(r, r[4] + kSslCertSigAlg) == kSslSigMd5Rsa ? 16 : 20);
    r[0] = r[4];
    r[1] = r[4] + kSslIssuerText;
    FEN_CALL(SslRootFindByName);
    if (r[0] == 0) return done(1);
    r[1] = r[0];
    r[0] = r[4];
    FEN_CALL(SslRsaVerifySignature);
    return done(r[0]);
}

// (text) -> characters before the first '.' or NUL.
FEN_FUNC(HostLabelLength) {
    FEN_CYCLES(3);
    u32 n = 0;
    for (u32 c = fen::Ld8(r, r[0]); c != '.' && c != 0; c = fen::Ld8(r, r[0] + ++n)) FEN_CYCLES(5);
    r[0] = n;
    FEN_RETURN_LR();
}

// (host name, pattern) -> 0 on a match, 1 otherwise; each '*' stands for
// characters of one label, never a '.'; bytes compare exactly.
FEN_FUNC(HostNameMatch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (;;) {
        FEN_CYCLES(8);
        const u32 h = fen::Ld8(r, r[4]), p = fen::Ld8(r, r[5]);
        if (h == p) {
            if (h == 0) {
                r[0] = 0;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            r[4] += 1, r[5] += 1;
            continue;
        }
        if (p != '*') {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[0] = r[4];
        FEN_CALL_NTH(HostLabelLength, 1);
        r[6] = r[0]; // a
        r[0] = r[5] + 1;
        FEN_CALL_NTH(HostLabelLength, 2);
        if (r[0] > r[6]) {
            r[0] = 1;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
        r[4] += r[6] - r[0];
        r[5] += 1;
    }
}

// (context, Certificate message body) -> 3 with the chain accepted, 9
// rejected; stored as the handshake state.
FEN_FUNC(SslProcessCertificate) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    constexpr u32 kDate = 8, kCursor = 24, kFrame = 32;
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[6] = BigEndian24(r, r[1]); // remaining
    r[5] = r[1] + 3;             // position
    fen::St32(r, r[4] + kSslCertKeyAlg, 0xFFFFFFFF);
    r[0] = r[fen::SP] + kDate;
    FEN_CALL(SysRtcGetDate);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kSslToday,
              (2000 + fen::Ld32(r, r[fen::SP] + kDate)) << 16 | fen::Ld32(r, r[fen::SP] + kDate + 4) << 8 |
                  fen::Ld32(r, r[fen::SP] + kDate + 8));
    fen::St8(r, r[4] + kSslSubjectText, 0);
    fen::St32(r, r[4] + kSslServerExponentBytes, 0);
    fen::St32(r, r[4] + kSslServerModulusBytes, 0);
    r[7] = 0; // certificate index
    r[8] = 0; // mode
    const auto finish = [&](u32 state) -> fen::Flow {
        fen::St8(r, r[4] + kSslState, state);
        r[0] = state;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    };
    for (;;) {
        FEN_CYCLES(16);
        const u32 c = BigEndian24(r, r[5]);
        r[5] += 3;
        fen::St32(r, r[4] + kSslCertSigAlg, 0xFFFFFFFF);
        fen::St8(r, r[4] + kSslCertKeyPending, 0);
        fen::St8(r, r[4] + kSslCertNamePart, 0);
        fen::St8(r, r[4] + kSslCertDateValid, 0);
        fen::St8(r, r[4] + kSslSubjectText, 0);
        fen::St8(r, r[4] + kSslIssuerText, 0);
        fen::St8(r, r[4] + kSslCommonName, 0);
        fen::St32(r, r[4] + kSslCertDer, r[5]);
        fen::St32(r, r[4] + kSslCertDerBytes, c);
        r[6] -= c + 3;
        fen::St32(r, r[fen::SP] + kCursor, r[5]);
        fen::OutArg(r, 0, r[8]);
        r[0] = r[4];
        r[1] = r[fen::SP] + kCursor;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL_NTH(DerParseElement, 1);
        if (r[0] != 0) return finish(kSslStateFailed);
        r[5] = fen::Ld32(r, r[fen::SP] + kCursor);
        if (fen::Ld32(r, r[4] + kSslServerModulusBytes) < 51 || fen::Ld32(r, r[4] + kSslServerExponentBytes) == 0)
            return finish(kSslStateFailed);
        r[0] = r[4];
        FEN_CALL(SslCertVerify);
        r[9] = r[0];
        if (r[7] == 0 && fen::Ld32(r, r[4] + kSslHostName) != 0) {
            r[0] = fen::Ld32(r, r[4] + kSslHostName);
            r[1] = r[4] + kSslCommonName;
            FEN_CALL(HostNameMatch);
            if (r[0] != 0) r[9] |= kSslFlagHostName;
        }
        r[10] = r[9] & 0xFF; // low code
        if (r[10] == 1 && r[6] != 0) {
            fen::St8(r, r[4] + kSslCertKeyPending, 0);
            fen::St32(r, r[fen::SP] + kCursor, r[5] + 3);
            fen::OutArg(r, 0, 2);
            r[0] = r[4];
            r[1] = r[fen::SP] + kCursor;
            r[2] = 0;
            r[3] = 0;
            FEN_CALL_NTH(DerParseElement, 2);
            if (r[0] != 0) return finish(kSslStateFailed);
            r[0] = r[4];
            r[1] = r[4] + kSslIssuerKey;
            FEN_CALL(SslRsaVerifySignature);
            r[9] = (r[9] & ~0xFFu) | r[0];
        }
        if (fen::Ld32(r, r[4] + kSslVerifyCallback) != 0) {
            r[0] = r[9];
            r[1] = r[4];
            r[2] = r[7];
            FEN_CALL_ADDRESS(fen::Ld32(r, r[4] + kSslVerifyCallback));
            r[9] = r[0];
        }
        r[7] += 1;
        if (r[10] != 0 && r[9] == 0 && r[6] != 0) {
            r[8] = 1;
            continue;
        }
        break;
    }
    return finish(r[9] == 0 ? kSslStateCertAccepted : kSslStateFailed);
}

// (context, encrypted block, key): the server role's RSA private-key
// operation by the Chinese remainder theorem; the last 48 bytes of the
// result become the pre-master secret at context +0. Without a key or
// memory nothing changes.
FEN_FUNC(SslRsaDecryptPremaster) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    const auto done = [&]() -> fen::Flow {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
    };
    if (r[6] == 0 || fen::Ld32(r, r[6] + kSslKeyModulus) == 0) return done();
    r[7] = fen::Ld32(r, r[6] + kSslKeyModulus) + 1; // n digits
    r[0] = 20 * r[7];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kSslDecryptAllocHookPool)), 1);
    if (r[0] == 0) return done();
    r[8] = r[0];
    // C, two temporaries, m1, m2, the modulus, the result, a division work area.
    const auto number = [&](u32 k) { return r[8] + 2 * r[7] * k; };
    constexpr u32 kC = 0, kT1 = 1, kT2 = 2, kM1 = 3, kM2 = 4, kMod = 5, kResult = 6, kWork = 7;
    const auto load = [&](u32 slot, u32 pair) {
        r[0] = number(slot);
        r[1] = fen::Ld32(r, r[6] + pair + 4);
        r[2] = fen::Ld32(r, r[6] + pair);
        r[3] = r[7];
    };
    r[0] = number(kC);
    r[1] = r[5];
    r[2] = fen::Ld32(r, r[6] + kSslKeyModulus);
    r[3] = r[7];
    FEN_CALL_NTH(BnFromBytes, 1);
    FEN_CALL(SslPriorityRaise);
    r[9] = r[0];
    for (u32 half = 0; half < 2; half++) {
        FEN_CYCLES(8);
        load(kMod, half == 0 ? kSslKeyPrimeP : kSslKeyPrimeQ);
        if (half == 0)
            FEN_CALL_NTH(BnFromBytes, 2);
        else
            FEN_CALL_NTH(BnFromBytes, 3);
        load(kT1, half == 0 ? kSslKeyExpP : kSslKeyExpQ);
        if (half == 0)
            FEN_CALL_NTH(BnFromBytes, 4);
        else
            FEN_CALL_NTH(BnFromBytes, 5);
        fen::OutArg(r, 0, number(kMod));
        r[0] = number(half == 0 ? kM1 : kM2);
        r[1] = number(kC);
        r[2] = number(kT1);
        r[3] = r[7];
        if (half == 0)
            FEN_CALL_NTH(BnModExpMont, 1);
        else
            FEN_CALL_NTH(BnModExpMont, 2);
    }
    r[0] = r[9];
    FEN_CALL(SslPriorityRestore);
    // x = ((m1 - m2) q^-1) q + m2, congruent to the plaintext modulo N.
    load(kT2, kSslKeyQInv);
    FEN_CALL_NTH(BnFromBytes, 6);
    r[0] = number(kT1);
    r[1] = number(kM1);
    r[2] = number(kM2);
    r[3] = r[7];
    FEN_CALL_NTH(BnSub, 1);
    r[0] = number(kResult);
    r[1] = number(kT1);
    r[2] = number(kT2);
    r[3] = r[7];
    FEN_CALL_NTH(BnMul, 1);
    load(kMod, kSslKeyPrimeQ);
    FEN_CALL_NTH(BnFromBytes, 7);
    r[0] = number(kT1);
    r[1] = number(kResult);
    r[2] = number(kMod);
    r[3] = r[7];
    FEN_CALL_NTH(BnMul, 2);
    r[0] = number(kResult);
    r[1] = number(kT1);
    r[2] = number(kM2);
    r[3] = r[7];
    FEN_CALL(BnAdd);
    // Into 0 .. N - 1: a negative x by its magnitude's remainder taken from N.
    r[0] = number(kMod);
    r[1] = fen::Ld32(r, r[6] + kSslKeyModulus + 4);
    r[2] = fen::Ld32(r, r[6] + kSslKeyModulus);
    r[3] = r[7];
    FEN_CALL_NTH(BnFromBytes, 8);
    r[0] = number(kResult);
    r[1] = r[7];
    FEN_CALL(BnSign);
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, number(kWork));
    if (static_cast<s32>(r[0]) < 0) {
        r[0] = number(kResult);
        r[1] = r[7];
        FEN_CALL(BnNegate);
        fen::OutArg(r, 0, r[7]);
        fen::OutArg(r, 1, number(kWork));
        r[0] = 0;
        r[1] = number(kResult);
        r[2] = number(kMod);
        r[3] = number(kT1);
        FEN_CALL_NTH(BnDivMod, 1);
        r[0] = number(kT1);
        r[1] = r[7];
        FEN_CALL(BnLength);
        if (r[0] != 0) {
            r[0] = number(kResult);
            r[1] = number(kMod);
            r[2] = number(kT1);
            r[3] = r[7];
            FEN_CALL_NTH(BnSub, 2);
        } else {
            for (u32 i = 0; i < r[7]; i++) fen::St16(r, number(kResult) + 2 * i, 0);
        }
    } else {
        r[0] = 0;
        r[1] = number(kResult);
        r[2] = number(kMod);
        r[3] = number(kResult);
        FEN_CALL_NTH(BnDivMod, 2);
    }
    r[0] = r[4] + kSslSecret;
    r[1] = number(kResult);
    r[2] = kSslSecretBytes;
    FEN_CALL(BnToBytes);
    r[0] = r[8];
    FEN_CALL_ADDRESS_NTH(fen::Ld32(r, fen::Ld32(r, kSslDecryptReleaseHookPool)), 2);
    return done();
}
