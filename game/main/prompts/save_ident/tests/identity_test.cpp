// The save identity words, the signature compare and copy, and the header
// template reset.
#include "game/main/prompts/tests/save_fixture.h"

namespace identity_test {
namespace {

using namespace promptstest;

constexpr u32 kText = 0x02200000;

class IdentityTest : public SaveTest {};

TEST_F(IdentityTest, GameIdAndModeWords) {
    struct Case {
        u32 id, isSet;
    } cases[] = {{0xFFFFFFFF, 0}, {0, 1}, {0x12345678, 1}, {0xFFFFFFFE, 1}};
    for (const Case& c : cases) {
        Call(GameIdSet_routine, {c.id});
        EXPECT_EQ(Peek32(kIdent), c.id);
        EXPECT_EQ(Call(GameIdGet_routine, {}).r0, c.id);
        EXPECT_EQ(Call(GameIdIsSet_routine, {}).r0, c.isSet) << c.id;
    }
    // Any mode is stored, 3 included.
    for (u32 mode : {3u, 1u, 0x80000000u}) {
        Call(SaveModeSet_routine, {mode});
        EXPECT_EQ(Call(GlobalWord4Get_routine, {}).r0, mode);
    }
    Call(SaveIdentClear_routine, {});
    EXPECT_EQ(Peek32(kIdent + 4), 0u);
    EXPECT_EQ(Peek32(kIdent), 0xFFFFFFFFu);
}

TEST_F(IdentityTest, SignatureMatchComparesAtMost32Characters) {
    const std::string sig = kSignatureText;
    struct Case {
        std::string text;
        u32 match;
    } cases[] = {
        {sig, 1}, {sig + "ANYTHING AFTER", 1}, {sig.substr(0, 31), 0}, {sig.substr(0, 31) + "?", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        PlantString(kText, c.text);
        EXPECT_EQ(Call(SaveSignatureMatch_routine, {kText}).r0, c.match) << c.text;
    }
}

TEST_F(IdentityTest, HeaderResetRebuildsTheTemplate) {
    Fill(kHeaderBlock, 64, 0xAA);
    Call(SaveHeaderReset_routine, {});
    EXPECT_EQ(Peek32(kHeaderBlock), 0u);
    EXPECT_EQ(String(kHeaderBlock + 4, 32), kSignatureText);
    EXPECT_EQ(Peek32(kHeaderBlock + 36), kVersion);
    EXPECT_EQ(Peek32(kHeaderBlock + 40), kDefaultCode);
    EXPECT_EQ(Peek8(kHeaderBlock + 44), 255u);
    EXPECT_EQ(Peek8(kHeaderBlock + 45), 0u);
    EXPECT_EQ(Peek16(kHeaderBlock + 46), 0u);
    EXPECT_EQ(Peek8(kHeaderBlock + 48), 0xAAu) << "48 bytes only";
    // The copy routine of the game's data gets (destination, signature, 32).
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].dest, kHeaderBlock + 4);
    EXPECT_EQ(copies[0].source, kSignature);
    EXPECT_EQ(copies[0].n, 32u);
}

} // namespace
} // namespace identity_test
