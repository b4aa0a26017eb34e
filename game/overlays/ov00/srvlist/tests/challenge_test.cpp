// The client challenge drawn from the C library's real generator: a host
// model of the generator gives each draw, a host checker the parity each
// character after the first must carry.
#include <vector>

#include "game/overlays/ov00/srvlist/srvlist_layout.h"
#include "game/overlays/ov00/ulib/tests/ulib_fixture.h"
#include "game/tests/fixture/clib_random.h"

namespace srvlist_challenge_test {
namespace {
using namespace ulib_test;

class SrvListChallengeTest : public ULibTest, public testing::WithParamInterface<u32> {
protected:
    static constexpr u32 kConn = 0x02120000, kRand = 0x0213A000;
    u32 seed = 0;

    void SetUp() override {
        ULibTest::SetUp();
        fentest::PlantClibRandom(*nds, kRand);
        seed = GetParam();
        Plant32(kRand, seed);
        Fill(kConn + kUlcChallenge - 4, 16, 0xA5);
    }
    u32 Draw() { return fentest::ClibRandDraw(seed); }
};

// Eight characters from 33 on, one draw each; from position 1 the lowest bit
// is the running parity of the character before, the position and the first
// character, a draw without it moved up by one. Nothing around is written.
TEST_P(SrvListChallengeTest, EachCharacterIsADrawCarryingTheRunningParity) {
    Call(UpLinkMakeChallenge_routine, {kConn});
    std::vector<u32> c(8);
    for (u32 i = 0; i < 8; i++) c[i] = Peek8(kConn + kUlcChallenge + i);
    EXPECT_EQ(c[0], 33 + Draw() % 93);
    u32 parity = 0;
    for (u32 i = 1; i < 8; i++) {
        parity ^= (c[i - 1] < c[0] ? 1 : 0) ^ ((i ^ c[i - 1]) & 1) ^ (c[0] & 1);
        const u32 drawn = 33 + Draw() % 93;
        EXPECT_EQ(c[i] & 1, parity) << i;
        EXPECT_EQ(c[i], (drawn & 1) == parity ? drawn : drawn + 1) << i;
    }
    EXPECT_EQ(Peek32(kRand), seed) << "one draw per character";
    EXPECT_EQ(Peek32(kConn + kUlcChallenge - 4), 0xA5A5A5A5u);
    EXPECT_EQ(Peek32(kConn + kUlcChallenge + 8), 0xA5A5A5A5u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SrvListChallengeTest, testing::Values(0x2468ACE1u, 1u, 0xFFFFFFFFu, 0x00C0FFEEu));

} // namespace
} // namespace srvlist_challenge_test
