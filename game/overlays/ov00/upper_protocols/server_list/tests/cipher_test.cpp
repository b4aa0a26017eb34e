// The server list's stream cipher against the host model of cipher_model.h;
// the model also enciphers, so that a known text must come back whole.
#include <array>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/cipher_model.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_cipher_test {
namespace {
using namespace srvlist_test;
using Model = srvlist_test::CipherModel;

class SrvListCipherTest : public SrvListTest {
protected:
    static constexpr u32 kState = kData, kState2 = kData + 0x200, kKey = kData + 0x400, kStream = kData + 0x800;
    const std::vector<u8> key{'x', 'Q', 0xC3, '!', 'k', 0x9A, 'y', 's'}; // bytes past 0x7F add unsigned

    // Keys a state planted distinct: every one of its bytes, and only those, must come out as `want`.
    void Key(u32 state, const std::vector<u8>& k, const std::vector<u8>& want) {
        PlantBytes(kKey, k);
        PlantDistinct(state, kUpLinkCipherStateBytes, 5);
        fentest::MemoryWatch watch = WatchMemory();
        CallLong(UpLinkCipherInit_routine, {state, kKey, static_cast<u32>(k.size())});
        watch.ExpectChanges({{state, want}});
    }
    // Deciphers in place: the bytes given become `plain`, the state moves on as the model's did.
    void Decrypt(u32 state, u32 at, u32 n, const std::vector<u8>& plain, const Model& m) {
        fentest::MemoryWatch watch = WatchMemory();
        CallLong(UpLinkCipherDecrypt_routine, {state, at, n});
        std::vector<fentest::ChangedBytes> rows{{state, m.Bytes()}};
        if (!plain.empty()) rows.push_back({at, plain});
        watch.ExpectChanges(rows);
    }
};

TEST_F(SrvListCipherTest, KeyDrawFollowsTheModelAndCarriesSumAndPosition) {
    std::array<u8, 256> cards{};
    for (u32 i = 0; i < 256; i++) cards[i] = static_cast<u8>(i * 37 + 11);
    std::vector<u8> state(cards.begin(), cards.end());
    PlantBytes(kState, state);
    PlantBytes(kKey, key);
    const u32 kSum = kData + 0x300, kPosWord = kData + 0x304;
    Put8(kSum, 0x44);
    Plant32(kPosWord, 6);
    u8 sum = 0x44;
    u32 pos = 6;
    for (u32 limit : {0u, 1u, 2u, 5u, 100u, 128u, 200u, 255u, 1u, 3u}) {
        SCOPED_TRACE(limit);
        const u32 want = Model::KeyRand(cards, limit, key, sum, pos);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpLinkCipherKeyRand_routine, {kState, limit, kKey, 8}, {kSum, kPosWord}).r0, want);
        EXPECT_LE(want, limit);
        watch.ExpectChanges({fentest::At8(kSum, sum), fentest::At32(kPosWord, pos)}); // the cards are only read
    }
}

// Cards of 0xFF under a key of sixteen zeros draw 255 until the key wraps:
// past eleven misses the twelfth draw is folded by the limit.
TEST_F(SrvListCipherTest, KeyDrawFoldsAfterElevenMisses) {
    Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
    std::array<u8, 256> cards{};
    cards.fill(0xFF);
    PlantBytes(kState, std::vector<u8>(cards.begin(), cards.end()));
    const std::vector<u8> zeros(16, 0);
    PlantBytes(kKey, zeros);
    const u32 kSum = kData + 0x300, kPosWord = kData + 0x304;
    Put8(kSum, 0);
    Plant32(kPosWord, 0);
    u8 sum = 0;
    u32 pos = 0;
    const u32 want = Model::KeyRand(cards, 128, zeros, sum, pos);
    ASSERT_EQ(want, 255u % 128) << "the model folds the twelfth draw";
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpLinkCipherKeyRand_routine, {kState, 128, kKey, 16}, {kSum, kPosWord}).r0, want);
    watch.ExpectChanges({fentest::At8(kSum, sum), fentest::At32(kPosWord, 12)});
    ExpectCallsTo(HookDivU32_routine, {{255, 128}}); // (dividend, divisor)
}

TEST_F(SrvListCipherTest, KeyingGivesTheModelsStateAndAnEmptyKeyTheUnkeyedOne) {
    Key(kState, key, Model(key).Bytes());
    std::vector<u8> unkeyed;
    for (u32 i = 0; i < 256; i++) unkeyed.push_back(static_cast<u8>(255 - i));
    for (u8 v : {1, 3, 5, 7, 11}) unkeyed.push_back(v);
    Key(kState2, {}, unkeyed);
}

TEST_F(SrvListCipherTest, DeciphersTheModelsStreamInOneCallOrInPieces) {
    std::vector<u8> plain;
    for (u32 i = 0; i < 300; i++) plain.push_back(static_cast<u8>(i * 13 + (i >> 3)));
    Model m(key);
    std::vector<u8> stream;
    for (u8 p : plain) stream.push_back(m.Encipher(p));

    Key(kState, key, Model(key).Bytes());
    PlantBytes(kStream, stream);
    // The byte step keeps its byte's low half: its calls show each byte whole.
    Through(UpLinkCipherByte_routine.address, &UpLinkCipherByte);
    fentest::callLog.calls.clear();
    Decrypt(kState, kStream, static_cast<u32>(stream.size()), plain, m);
    std::vector<u32> handed;
    for (const fentest::Call& c : CallsTo(UpLinkCipherByte_routine.address)) {
        EXPECT_EQ(c.r0, kState);
        handed.push_back(c.r1);
    }
    EXPECT_EQ(handed, std::vector<u32>(stream.begin(), stream.end())) << "(state, byte), each byte in turn";

    Model pieces(key);
    Key(kState2, key, pieces.Bytes());
    PlantBytes(kStream, stream);
    u32 at = 0;
    for (u32 n : {1u, 0u, 0xFFFFFFFFu, 7u, 100u, 192u}) { // no bytes for 0 and a negative length
        SCOPED_TRACE(n);
        const u32 count = static_cast<s32>(n) > 0 ? n : 0;
        const std::vector<u8> part(plain.begin() + at, plain.begin() + at + count);
        for (u8 p : part) pieces.Encipher(p);
        Decrypt(kState2, kStream + at, n, part, pieces);
        at += count;
    }
    EXPECT_EQ(at, stream.size());

    std::vector<u8> other = key;
    other[7] ^= 1;
    Key(kState2, other, Model(other).Bytes());
    PlantBytes(kStream, stream);
    CallLong(UpLinkCipherDecrypt_routine, {kState2, kStream, static_cast<u32>(stream.size())});
    EXPECT_NE(Bytes(kStream, static_cast<u32>(plain.size())), plain);
}

} // namespace
} // namespace srvlist_cipher_test
