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

namespace usession_test {
namespace scrambled_login {

constexpr u32 kTexts = 0x02124000, kContext = 0x02126000;

// The upper library's generator as its contract has it: multiplicative
// modulo 2^31 - 1 (multiplier 16807 here).
struct Generator {
    u32 state = 1;
    void Seed(u32 s) { state = (s & 0x7FFFFFFF) != 0 ? s & 0x7FFFFFFF : 1; }
    u32 Range(u32 low, u32 high) {
        if (low == high) return low;
        state = static_cast<u32>(fen::u64{state} * 16807 % 0x7FFFFFFF);
        return low + state % (high - low);
    }
};

std::string Base64(const std::vector<u8>& in) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const u32 n = in.size() - i;
        const u32 v = u32{in[i]} << 16 | (n > 1 ? u32{in[i + 1]} << 8 : 0) | (n > 2 ? in[i + 2] : 0);
        out.push_back(kDigits[v >> 18 & 63]);
        out.push_back(kDigits[v >> 12 & 63]);
        out.push_back(n > 1 ? kDigits[v >> 6 & 63] : '=');
        out.push_back(n > 2 ? kDigits[v & 63] : '=');
    }
    return out;
}

class DocScrambledLoginTest : public USessionTest {
protected:
    std::string request;
    Generator generator;
    std::vector<u32> seeds;

    void SetUp() override {
        USessionTest::SetUp();
        u32 at = kTexts;
        const std::pair<u32, const char*> words[] = {
            {0x02303EA8, "\\L1\\"},    {0x02303EAC, "\\nick\\"},  {0x02303EB0, "@"},         {0x02303EB4, "\\pass\\"},
            {0x02303EB8, "\\nA\\"},    {0x02303EBC, "\\x\\"},     {0x02303EC0, "\\y\\"},     {0x02303EC4, "\\nB\\"},
            {0x02303EC8, "\\email\\"}, {0x02303ED0, "\\extra\\"}, {0x02303ED4, "\\shown\\"}, {0x02303ED8, "\\id\\1"},
            {0x02303EDC, "\\final\\"},
        };
        for (const auto& [pool, text] : words) {
            PlantString(at, text);
            Plant32(pool, at);
            at += 32;
        }
        Plant32(kDocScrambledExtraSeedPool, 0x5EED);
        PlantString(at, "+/=");
        Plant32(0x022F5AB4, at); // base64 variant 1: values 62, 63, padding
        PlantString(kSession + kDocSessionIdentityA, "player");
        PlantString(kSession + kDocSessionIdentityB, "mail@x");
        PlantString(kSession + kDocSessionIdentityC, "nickname");
        PlantString(kSession + kDocSessionSecret, "s3cret");
        Plant32(kSession + kDocSessionLoginNumberA, 7);
        Plant32(kSession + kDocSessionLoginNumberB, 0xFFFFFFFE);
        Plant32(kSession + kDocSessionShownNumber, 1234);
        Fill(kContext, kDocLoginContextBytes, 0);
        PlantString(kContext + kDocLoginSecret, "not sent");
        // DocAppend (handle, buffer, text) and DocAppendFormat (handle, buffer, number).
        Fake(DocAppend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[1], kSession + kDocSessionOutput);
            request += String(r[2]);
            return 0u;
        });
        Fake(DocAppendFormat_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], kSession + kDocSessionOutput);
            request += std::to_string(static_cast<s32>(r[2]));
            return 0u;
        });
        // DocScrambleText (source, destination): a marked copy stands for its base64 text.
        Fake(DocScrambleText_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSession + kDocSessionSecret);
            PlantString(r[1], "<" + String(r[0]) + ">");
        });
        Fake(ULibRandSeed_routine.address, [this](u32* r) {
            seeds.push_back(r[0]);
            generator.Seed(r[0]);
        });
        Fake(ULibRandRange_routine.address, [this](u32* r) { return generator.Range(r[0], r[1]); });
    }
};

TEST_F(DocScrambledLoginTest, ComposesTheRequestByteForByte) {
    const std::string head = "\\L1\\\\nick\\nickname@player\\pass\\<s3cret>\\nA\\7\\x\\\\y\\\\nB\\-2\\email\\mail@x",
                      tail = "\\shown\\1234\\id\\1\\final\\";
    for (const std::string& extra : {std::string(), std::string("hi"), std::string(64, 'q')}) {
        SCOPED_TRACE(extra.size());
        request.clear(), seeds.clear();
        PlantString(kContext + kDocLoginExtra, extra);
        std::string expect = head;
        if (!extra.empty()) {
            Generator g;
            g.Seed(0x5EED);
            std::vector<u8> bytes;
            for (char c : extra) bytes.push_back(static_cast<u8>(c ^ g.Range(0, 255)));
            expect += "\\extra\\" + Base64(bytes);
        }
        expect += tail;
        EXPECT_EQ(Call(DocComposeScrambledLogin_routine, {kHandle, kContext}).r0, 0u);
        EXPECT_EQ(request, expect);
        EXPECT_EQ(seeds, extra.empty() ? std::vector<u32>{} : std::vector<u32>{0x5EED});
        if (extra.size() == 64) {
            EXPECT_EQ(request.size() - head.size() - tail.size() - 7, 88u) << "64 bytes, 88 base64 characters";
        }
    }
}

} // namespace scrambled_login
} // namespace usession_test
