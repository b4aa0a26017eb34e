// The AES block cipher on a real console over tables generated from their
// definition, checked against the FIPS-197 appendix C example vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/protocol_worker/aes/tests/aes_tables.h"
#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace aes_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

Bytes_ Hex(const std::string& h) {
    Bytes_ b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<u8>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

class TlibAesTest : public PeerTest {
protected:
    static constexpr u32 kTables = 0x02180000, kRoundKeys = 0x02170000, kKey = 0x02170400, kIn = 0x02170500,
                         kOut = 0x02170600;
    void SetUp() override {
        PeerTest::SetUp();
        aestest::PlantAesTables([this](u32 a, u32 v) { Plant32(a, v); }, kTables);
    }
};

TEST_F(TlibAesTest, Fips197ExampleVectorsEncryptAndDecrypt) {
    struct Case {
        const char *key, *cipher;
        u32 rounds;
    };
    const Bytes_ plain = Hex("00112233445566778899aabbccddeeff");
    for (const Case& c :
         {Case{"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
          Case{"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
          Case{"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089",
               14}}) {
        SCOPED_TRACE(c.rounds);
        const Bytes_ key = Hex(c.key);
        const u32 bits = static_cast<u32>(key.size()) * 8, words = 4 * (c.rounds + 1);
        PlantBytes(kKey, key), PlantBytes(kIn, plain);
        // Each call writes its schedule or its block and nothing else (nothing past either); the
        // vectors show the schedules right.
        for (const auto* setup : {&TlibAesKeySetupEnc_routine, &TlibAesKeySetupDec_routine}) {
            const bool enc = setup == &TlibAesKeySetupEnc_routine;
            const Bytes_ in = enc ? plain : Hex(c.cipher), out = enc ? Hex(c.cipher) : plain;
            const fen::Routine& block = enc ? TlibAesEncryptBlock_routine : TlibAesDecryptBlock_routine;
            MemoryWatch schedule = WatchMemory();
            EXPECT_EQ(Call(*setup, {kRoundKeys, kKey, bits}).r0, c.rounds);
            schedule.ExpectChanges({{kRoundKeys, Bytes(kRoundKeys, 4 * words)}});
            MemoryWatch apart = WatchMemory();
            Call(block, {kRoundKeys, c.rounds, kIn, kOut});
            apart.ExpectChanges({{kOut, out}});
            MemoryWatch inPlace = WatchMemory();
            Call(block, {kRoundKeys, c.rounds, kIn, kIn});
            inPlace.ExpectChanges({{kIn, out}});
            EXPECT_EQ(Bytes(kIn, 16), out);
        }
    }
}

TEST_F(TlibAesTest, OtherKeyLengthsGiveNoRounds) {
    PlantBytes(kKey, Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    struct Case {
        u32 bits, wordsWritten;
    };
    // The key words stored before the length is judged: 4, then 2 more unless
    // 128, then 2 more unless 192 as well.
    for (const Case& c : {Case{64, 8}, Case{0, 8}, Case{160, 8}, Case{100, 8}}) {
        for (const auto* setup : {&TlibAesKeySetupEnc_routine, &TlibAesKeySetupDec_routine}) {
            SCOPED_TRACE(c.bits);
            Fill(kRoundKeys, 0x100, 0xEE);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*setup, {kRoundKeys, kKey, c.bits}).r0, 0u);
            // The key's words, read big-endian, and nothing behind them.
            std::vector<ChangedBytes> words;
            for (u32 i = 0; i < c.wordsWritten; i++)
                words.push_back(At32(kRoundKeys + 4 * i, 0x00010203u + 0x04040404u * i));
            watch.ExpectChanges(words);
        }
    }
}

} // namespace
} // namespace aes_test
