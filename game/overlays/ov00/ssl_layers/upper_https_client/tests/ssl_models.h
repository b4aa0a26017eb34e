// Host models for the upper SSL client's tests: MD5 (RFC 1321), SHA-1
// (FIPS 180-1) and RC4 written from the standards, with their running state
// kept in guest memory so that copies of a context made by the code under
// test carry on as the copied hash; the SSL 3.0 record MAC, key derivation
// and Finished hashes built on them.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/types.h"

namespace upssl_model {
using Tessarin::u32;
using Tessarin::u64;
using Tessarin::u8;
using Bytes = std::vector<u8>;

inline u32 Rol(u32 v, u32 n) { return v << n | v >> (32 - n); }

// State as the contexts hold it: chaining words, the byte count, the partial block.
struct Md5 {
    u32 h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    u64 count = 0;
    u8 block[64] = {};
    static constexpr u32 kBytes = 88;

    void Compress(const u8* p) {
        static const u32 s[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        u32 x[16];
        for (int i = 0; i < 16; i++)
            x[i] = p[4 * i] | p[4 * i + 1] << 8 | p[4 * i + 2] << 16 | u32(p[4 * i + 3]) << 24;
        u32 a = h[0], b = h[1], c = h[2], d = h[3];
        for (u32 i = 0; i < 64; i++) {
            u32 fv, g;
            if (i < 16)
                fv = (b & c) | (~b & d), g = i;
            else if (i < 32)
                fv = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            else if (i < 48)
                fv = b ^ c ^ d, g = (3 * i + 5) % 16;
            else
                fv = c ^ (b | ~d), g = (7 * i) % 16;
            const u32 k = static_cast<u32>(static_cast<u64>(std::abs(std::sin(i + 1.0)) * 4294967296.0));
            const u32 t = d;
            d = c, c = b;
            b = b + Rol(a + fv + k + x[g], s[i / 16][i % 4]);
            a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d;
    }
    void Update(const u8* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            block[count % 64] = p[i];
            if (++count % 64 == 0) Compress(block);
        }
    }
    Bytes Final() {
        const u64 bits = count * 8;
        const u8 one = 0x80, zero = 0;
        Update(&one, 1);
        while (count % 64 != 56) Update(&zero, 1);
        for (int i = 0; i < 8; i++) {
            const u8 b = static_cast<u8>(bits >> (8 * i));
            Update(&b, 1);
        }
        Bytes out(16);
        for (int i = 0; i < 16; i++) out[i] = static_cast<u8>(h[i / 4] >> (8 * (i % 4)));
        return out;
    }
};

struct Sha1 {
    u32 h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    u64 count = 0;
    u8 block[64] = {};
    static constexpr u32 kBytes = 92;

    void Compress(const u8* p) {
        u32 w[80];
        for (int i = 0; i < 16; i++)
            w[i] = u32(p[4 * i]) << 24 | p[4 * i + 1] << 16 | p[4 * i + 2] << 8 | p[4 * i + 3];
        for (int i = 16; i < 80; i++) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; i++) {
            u32 fv, k;
            if (i < 20)
                fv = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                fv = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                fv = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                fv = b ^ c ^ d, k = 0xCA62C1D6;
            const u32 t = Rol(a, 5) + fv + e + k + w[i];
            e = d, d = c, c = Rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    void Update(const u8* p, size_t n) {
        for (size_t i = 0; i < n; i++) {
            block[count % 64] = p[i];
            if (++count % 64 == 0) Compress(block);
        }
    }
    Bytes Final() {
        const u64 bits = count * 8;
        const u8 one = 0x80, zero = 0;
        Update(&one, 1);
        while (count % 64 != 56) Update(&zero, 1);
        for (int i = 7; i >= 0; i--) {
            const u8 b = static_cast<u8>(bits >> (8 * i));
            Update(&b, 1);
        }
        Bytes out(20);
        for (int i = 0; i < 20; i++) out[i] = static_cast<u8>(h[i / 4] >> (24 - 8 * (i % 4)));
        return out;
    }
};

template <class H>
Bytes Hash(std::initializer_list<Bytes> parts) {
    H hash;
    for (const Bytes& p : parts) hash.Update(p.data(), p.size());
    return hash.Final();
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Rc4 {
    u8 i = 0, j = 0, s[256];
    explicit Rc4(const Bytes& key) {
        for (int k = 0; k < 256; k++) s[k] = static_cast<u8>(k);
        u8 jj = 0;
        for (int k = 0; k < 256; k++) {
            jj = static_cast<u8>(jj + s[k] + key[k % key.size()]);
            std::swap(s[k], s[jj]);
        }
    }
    Rc4() : Rc4(Bytes{0}) {}
    Bytes Crypt(const Bytes& in) {
        Bytes out(in.size());
        for (size_t k = 0; k < in.size(); k++) {
            i = static_cast<u8>(i + 1);
            j = static_cast<u8>(j + s[i]);
            std::swap(s[i], s[j]);
            out[k] = in[k] ^ s[static_cast<u8>(s[i] + s[j])];
        }
        return out;
    }
    Bytes State() const {
        Bytes b{i, j};
        b.insert(b.end(), s, s + 256);
        return b;
    }
};

inline Bytes Seq(u64 n) {
    Bytes b(8);
    for (int k = 0; k < 8; k++) b[k] = static_cast<u8>(n >> (56 - 8 * k));
    return b;
}

// SSL 3.0's MD5 record MAC.
inline Bytes RecordMac(const Bytes& secret, u64 seq, u8 type, const Bytes& content) {
    const Bytes length{static_cast<u8>(content.size() >> 8), static_cast<u8>(content.size())};
    const Bytes inner = Hash<Md5>({secret, Bytes(48, 0x36), Seq(seq), {type}, length, content});
    return Hash<Md5>({secret, Bytes(48, 0x5C), inner});
}

// The SSL 3.0 key material from the pre-master secret and both randoms.
struct Keys {
    Bytes master, clientMac, serverMac, clientKey, serverKey;
};
inline Keys DeriveKeys(const Bytes& preMaster, const Bytes& clientRandom, const Bytes& serverRandom) {
    Keys k;
    for (int i = 1; i <= 3; i++) {
        const Bytes h = Hash<Sha1>({Bytes(i, static_cast<u8>('A' + i - 1)), preMaster, clientRandom, serverRandom});
        const Bytes part = Hash<Md5>({preMaster, h});
        k.master.insert(k.master.end(), part.begin(), part.end());
    }
    Bytes block;
    for (int i = 1; i <= 4; i++) {
        const Bytes h = Hash<Sha1>({Bytes(i, static_cast<u8>('A' + i - 1)), k.master, serverRandom, clientRandom});
        const Bytes part = Hash<Md5>({k.master, h});
        block.insert(block.end(), part.begin(), part.end());
    }
    k.clientMac.assign(block.begin(), block.begin() + 16);
    k.serverMac.assign(block.begin() + 16, block.begin() + 32);
    k.clientKey.assign(block.begin() + 32, block.begin() + 48);
    k.serverKey.assign(block.begin() + 48, block.end());
    return k;
}

// SSL 3.0's Finished verify data over the handshake messages.
inline Bytes FinishedData(const Bytes& messages, const Bytes& sender, const Bytes& master) {
    const Bytes md5 = Hash<Md5>({master, Bytes(48, 0x5C), Hash<Md5>({messages, sender, master, Bytes(48, 0x36)})});
    const Bytes sha = Hash<Sha1>({master, Bytes(40, 0x5C), Hash<Sha1>({messages, sender, master, Bytes(40, 0x36)})});
    return Cat({md5, sha});
}

} // namespace upssl_model
