// The client challenge's random text and the identity search.
#include "game/overlays/ov00/usession/tests/usession_fixture.h"

namespace usession_test {
namespace login {

constexpr u32 kAlphabet = 0x02120000, kOut = 0x02120100, kRandState = 0x02120200, kResult = 0x02120300;
const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

class DocLoginTest : public USessionTest {
protected:
    void SetUp() override {
        USessionTest::SetUp();
        PlantString(kAlphabet, kLetters);
        Plant32(kDocRandomAlphabetPool, kAlphabet);
        // The C library's generator: its state word, multiplier and mask.
        Plant32(0x020895D8, kRandState), Plant32(0x020895DC, 1103515245), Plant32(0x020895E0, 0x7FFF);
    }
};

TEST_F(DocLoginTest, RandomTextDrawsFromTheAlphabetWithTheLibraryGenerator) {
    for (s32 n : {32, 1, 0, -4}) {
        SCOPED_TRACE(n);
        Plant32(kRandState, 0x1234);
        Fill(kOut, 48, 0xAA);
        std::string expect;
        u32 state = 0x1234;
        for (s32 i = 0; i < n; i++) {
            state = state * 1103515245u + 12345u;
            expect.push_back(kLetters[((state >> 16) & 0x7FFF) % 62]);
        }
        Call(DocRandomText_routine, {kOut, static_cast<u32>(n)});
        EXPECT_EQ(String(kOut, 48), expect);
        EXPECT_EQ(Peek8(kOut + static_cast<u32>(expect.size()) + 1), 0xAA) << "the zero ends it";
    }
}

TEST_F(DocLoginTest, FindIdentityWalksWithTheTextSearchAndClearsAMiss) {
    constexpr u32 kFirst = 0x02121000, kSecond = 0x02121100, kFound = 0x02122000;
    Plant32(kDocFindIdentityRoutinePool, DocEntryFindByTextsCb_routine.address);
    for (bool found : {true, false}) {
        SCOPED_TRACE(found);
        // DocEntryWalk (handle, routine, data): the routine's search context
        // records what the walk found.
        Fake(DocEntryWalk_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[1], DocEntryFindByTextsCb_routine.address);
            EXPECT_EQ(Peek32(r[2] + kDocTextSearchA), kFirst);
            EXPECT_EQ(Peek32(r[2] + kDocTextSearchB), kSecond);
            EXPECT_EQ(Peek32(r[2] + kDocTextSearchOut), kResult);
            EXPECT_EQ(Peek32(r[2] + kDocTextSearchFound), 0u);
            if (!found) return 1u;
            Plant32(kResult, kFound);
            Plant32(r[2] + kDocTextSearchFound, 1);
            return 0u;
        });
        Plant32(kResult, 0xFFFF);
        EXPECT_EQ(Call(DocFindIdentity_routine, {kHandle, kFirst, kSecond, kResult}).r0, 0u);
        EXPECT_EQ(Peek32(kResult), found ? kFound : 0u);
    }
}

} // namespace login
} // namespace usession_test
