// The branch and call encodings against what arm-none-eabi-as writes for the
// same instructions at the same addresses, and back.
#include <gtest/gtest.h>

#include "core/arm/decode.h"

namespace arm_decode_test {
namespace {

using namespace Tessarin;
using namespace Tessarin::ArmDecode;

TEST(ArmDecode, ArmBranchesAndCallsMatchTheAssembler) {
    enum Kind { B, Bne, Bl, Blx };
    const struct {
        u32 at, target;
        Kind kind;
        u32 word;
    } cases[] = {
        {0x02000800, 0x02001000, Bl, 0xEB0001FE},  {0x02000804, 0x02000100, Bl, 0xEBFFFE3D},
        {0x02000808, 0x02001005, Blx, 0xFA0001FD}, {0x0200080C, 0x02001007, Blx, 0xFB0001FC}, // H bit
        {0x02000810, 0x02000105, Blx, 0xFAFFFE3B}, {0x02000814, 0x02001000, Bne, 0x1A0001F9},
        {0x02000818, 0x02000100, B, 0xEAFFFE38},
    };
    for (const auto& c : cases) {
        const u32 word = c.kind == Bl    ? EncodeBl(c.at, c.target)
                         : c.kind == Blx ? EncodeBlxImmediate(c.at, c.target)
                         : c.kind == Bne ? EncodeBranch(c.at, c.target, 0x1)
                                         : EncodeBranch(c.at, c.target);
        EXPECT_EQ(word, c.word) << std::hex << c.at;
        EXPECT_EQ(BranchTarget(c.at, c.word), c.target & ~1u) << std::hex << c.at;
        EXPECT_EQ(IsBl(c.word), c.kind == Bl);
        EXPECT_EQ(IsBlxImmediate(c.word), c.kind == Blx);
        EXPECT_EQ(IsBranch(c.word), c.kind == B || c.kind == Bne);
    }
}

TEST(ArmDecode, ThumbCallPairsMatchTheAssembler) {
    const struct {
        u32 at, target;
        bool toArm;
        u16 prefix, suffix;
    } cases[] = {
        {0x02000840, 0x02001005, false, 0xF000, 0xFBE0}, {0x02000852, 0x02000105, false, 0xF7FF, 0xFC57},
        {0x02000844, 0x02001000, true, 0xF000, 0xEBDC},  {0x02000848, 0x02000100, true, 0xF7FF, 0xEC5A},
        {0x0200084E, 0x02001000, true, 0xF000, 0xEBD8}, // PC + 4 not word-aligned
    };
    for (const auto& c : cases) {
        const ThumbPair pair = c.toArm ? EncodeThumbBlx(c.at, c.target) : EncodeThumbBl(c.at, c.target);
        EXPECT_EQ(pair.prefix, c.prefix) << std::hex << c.at;
        EXPECT_EQ(pair.suffix, c.suffix) << std::hex << c.at;
        EXPECT_TRUE(IsBlPrefix(c.prefix));
        EXPECT_EQ(IsBlxSuffix(c.suffix), c.toArm);
        EXPECT_EQ(IsBlSuffix(c.suffix), !c.toArm);
        EXPECT_EQ(ThumbCallTarget(c.at, c.prefix, c.suffix), c.target & ~1u) << std::hex << c.at;
    }
}

} // namespace
} // namespace arm_decode_test
