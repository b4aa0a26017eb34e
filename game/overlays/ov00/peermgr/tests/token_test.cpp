// Seeds made on the console against a host model of the C library's generator
// and of the check bits; token comparison around its free positions.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/peermgr/peermgr_layout.h"
#include "game/overlays/ov00/peermgr/tests/peer_link_fixture.h"

namespace peermgr_token_test {
namespace {
using namespace peerlink_test;

constexpr u32 kSeed = 0x02110000, kOther = 0x02110040;

// A seed with a chosen first character and valid check bits, the other bits of
// every character free.
std::vector<u8> ValidSeed(u8 first, u32 salt) {
    std::vector<u8> seed(kUpPeerTokenBytes);
    seed[0] = first;
    u32 bit = 0;
    for (u32 i = 1; i < kUpPeerTokenBytes; i++) {
        bit = ModelNextBit(bit, i, seed[i - 1], first);
        const u32 c = 0x22 + (i * 7 + salt * 13) % 0x58;
        seed[i] = static_cast<u8>((c & ~kUpPeerTokenCheckBit) | (bit != 0 ? kUpPeerTokenCheckBit : 0));
    }
    return seed;
}

using TokenTest = PeerLinkTest;

TEST_F(TokenTest, MadeSeedFollowsTheGeneratorAndPassesTheCheck) {
    for (u32 clock : {0u, 1u, 1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(clock);
        now = clock;
        Fill(kSeed, 40, 0xEE);
        EXPECT_EQ(Call(UpPeerTokenSeedMake_routine, {kSeed}).r0, kSeed);
        const std::vector<u8> seed = Bytes(kSeed, kUpPeerTokenBytes);
        EXPECT_EQ(seed, ModelSeed(clock));
        for (u8 c : seed) {
            EXPECT_GE(c, kUpPeerTokenBase);
            EXPECT_LE(c, kUpPeerTokenBase + kUpPeerTokenAlphabet);
        }
        EXPECT_EQ(Peek8(kSeed + kUpPeerTokenBytes), 0xEEu) << "no terminating zero";
        EXPECT_EQ(Call(UpPeerTokenSeedCheck_routine, {kSeed}).r0, 1u);
    }
}

TEST_F(TokenTest, CheckFailsOnAnyWrongCheckBitFromPositionOne) {
    // First characters on both sides of the threshold and with either check bit.
    for (u8 first : {u8{0x21}, u8{0x4E}, u8{0x4F}, u8{0x50}, u8{0x7D}}) {
        const std::vector<u8> seed = ValidSeed(first, first);
        PlantBytes(kSeed, seed);
        EXPECT_EQ(Call(UpPeerTokenSeedCheck_routine, {kSeed}).r0, 1u) << int(first);
        for (u32 i = 1; i < kUpPeerTokenBytes; i++) {
            std::vector<u8> bad = seed;
            bad[i] ^= kUpPeerTokenCheckBit;
            PlantBytes(kSeed, bad);
            EXPECT_EQ(Call(UpPeerTokenSeedCheck_routine, {kSeed}).r0, 0u) << int(first) << " at " << i;
        }
    }
}

TEST_F(TokenTest, FirstCharacterCarriesNoCheckBitOfItsOwn) {
    // Bits of seed[0] other than those the later positions read change nothing:
    // a valid seed rebuilt around any first character passes, whatever its own bit.
    for (u8 first = 0x21; first < 0x7F; first++) {
        PlantBytes(kSeed, ValidSeed(first, 3));
        EXPECT_EQ(Call(UpPeerTokenSeedCheck_routine, {kSeed}).r0, 1u) << int(first);
    }
}

TEST_F(TokenTest, MatchSkipsOnlyTheTwoFreePositions) {
    std::vector<u8> token(kUpPeerTokenBytes);
    for (u32 i = 0; i < kUpPeerTokenBytes; i++) token[i] = static_cast<u8>(0x30 + i);
    PlantBytes(kSeed, token);
    for (u32 i = 0; i < kUpPeerTokenBytes; i++) {
        std::vector<u8> other = token;
        other[i] ^= 0x80;
        PlantBytes(kOther, other);
        const u32 expect = i == kUpPeerTokenFree1 || i == kUpPeerTokenFree2 ? 1 : 0;
        EXPECT_EQ(Call(UpPeerTokenMatch_routine, {kSeed, kOther}).r0, expect) << i;
    }
    std::vector<u8> both = token;
    both[kUpPeerTokenFree1] = 0, both[kUpPeerTokenFree2] = 0xFF;
    PlantBytes(kOther, both);
    EXPECT_EQ(Call(UpPeerTokenMatch_routine, {kSeed, kOther}).r0, 1u);
    PlantBytes(kOther, token);
    EXPECT_EQ(Call(UpPeerTokenMatch_routine, {kSeed, kOther}).r0, 1u);
}

} // namespace
} // namespace peermgr_token_test
