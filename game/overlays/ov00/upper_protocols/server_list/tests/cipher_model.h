// A host model of the server list's stream cipher (cards, five registers,
// key draw), written from the cipher's description; it enciphers as well, so
// that tests can make the streams the master server would send.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "runtime/kit.h"

namespace srvlist_test {
using fen::u32;
using fen::u8;

struct CipherModel {
    std::array<u8, 256> cards{};
    u8 rotor = 0, ratchet = 0, avalanche = 0, lastPlain = 0, lastCipher = 0;

    static u32 KeyRand(const std::array<u8, 256>& cards, u32 limit, const std::vector<u8>& key, u8& sum, u32& pos) {
        if (limit == 0) return 0;
        u32 mask = 1;
        while (mask < limit) mask = mask * 2 + 1;
        u32 retries = 0, u;
        do {
            sum = static_cast<u8>(cards[sum] + key[pos]);
            if (++pos >= key.size()) {
                pos = 0;
                sum = static_cast<u8>(sum + key.size());
            }
            u = sum & mask;
            if (++retries > 11) u %= limit;
        } while (u > limit);
        return u;
    }
    explicit CipherModel(const std::vector<u8>& key) {
        for (u32 i = 0; i < 256; i++) cards[i] = static_cast<u8>(i);
        u8 sum = 0;
        u32 pos = 0;
        for (int i = 255; i >= 0; i--) {
            const u32 j = KeyRand(cards, static_cast<u32>(i), key, sum, pos);
            std::swap(cards[static_cast<u32>(i)], cards[j]);
        }
        rotor = cards[1], ratchet = cards[3], avalanche = cards[5], lastPlain = cards[7], lastCipher = cards[sum];
    }
    // The keystream byte of the current position, after stirring.
    u8 Stir() {
        ratchet = static_cast<u8>(ratchet + cards[rotor++]);
        const u8 t = cards[lastCipher];
        cards[lastCipher] = cards[ratchet];
        cards[ratchet] = cards[lastPlain];
        cards[lastPlain] = cards[rotor];
        cards[rotor] = t;
        avalanche = static_cast<u8>(avalanche + cards[t]);
        return cards[static_cast<u8>(cards[avalanche] + cards[rotor])] ^
               cards[cards[static_cast<u8>(cards[lastPlain] + cards[lastCipher] + cards[ratchet])]];
    }
    u8 Encipher(u8 p) {
        const u8 c = p ^ Stir();
        lastPlain = p, lastCipher = c;
        return c;
    }
    std::vector<u8> Bytes() const {
        std::vector<u8> out(cards.begin(), cards.end());
        for (u8 v : {rotor, ratchet, avalanche, lastPlain, lastCipher}) out.push_back(v);
        return out;
    }
};
// The bytes that follow in the model's stream.
inline std::vector<u8> Encipher(CipherModel& m, const std::vector<u8>& plain) {
    std::vector<u8> out;
    for (u8 p : plain) out.push_back(m.Encipher(p));
    return out;
}

} // namespace srvlist_test
