// The client challenge's random text and the identity search.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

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
        // The text and its zero, and the generator's state moved on once a character.
        std::vector<fentest::ChangedBytes> rows{
            {kOut, std::vector<u8>(expect.c_str(), expect.c_str() + expect.size() + 1)}};
        if (n > 0) rows.push_back(fentest::At32(kRandState, state));
        CallChanging(DocRandomText_routine, {kOut, static_cast<u32>(n)}, rows);
    }
}

TEST_F(DocLoginTest, FindIdentityWalksTheEntriesForBothTextsAndClearsAMiss) {
    constexpr u32 kFirst = 0x02121000, kSecond = 0x02121100, kRecords = 0x02121200;
    Plant32(kDocFindIdentityRoutinePool, DocEntryFindByTextsCb_routine.address);
    PlantString(kFirst, "player");
    PlantString(kSecond, "nickname");
    // Three entries whose id records hold (player, other), (player, nickname)
    // and none.
    const std::pair<const char*, const char*> texts[] = {{"player", "other"}, {"player", "nickname"}};
    const u32 ids[3] = {5, 6, 7};
    for (u32 i = 0; i < 3; i++) {
        const u32 e = Call(DocEntryGetOrCreate_routine, {kHandle, ids[i]}).r0;
        if (i == 2) continue;
        const u32 record = kRecords + 0x100 * i;
        Fill(record, kDocIdRecordBytes, 0);
        PlantString(record + 0xC0, texts[i].first), PlantString(record + 0xE0, texts[i].second);
        Plant32(record + kDocIdRecordTextA, record + 0xC0), Plant32(record + kDocIdRecordTextB, record + 0xE0);
        Plant32(e + kDocEntryIdRecord, record);
    }
    Plant32(kResult, 0xFFFF);
    EXPECT_EQ(CallChanging(DocFindIdentity_routine, {kHandle, kFirst, kSecond, kResult},
                           {fentest::At32(kResult, Entries().at(6))}),
              0u);
    PlantString(kSecond, "nobody");
    EXPECT_EQ(CallChanging(DocFindIdentity_routine, {kHandle, kFirst, kSecond, kResult}, {fentest::At32(kResult, 0)}),
              0u);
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
    u32 Next() { return state = static_cast<u32>(fen::u64{state} * 16807 % 0x7FFFFFFF); }
    u32 Range(u32 low, u32 high) { return low == high ? low : low + Next() % (high - low); }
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
        Plant32(kSession + kDocSessionLoginNumberA, 0x01000007); // numbers that need the whole word
        Plant32(kSession + kDocSessionLoginNumberB, 0xFFFFFFFE);
        Plant32(kSession + kDocSessionShownNumber, 0x00123456);
        Fill(kContext, kDocLoginContextBytes, 0);
        PlantString(kContext + kDocLoginSecret, "not sent");
        UseOutputText();
        // DocScrambleText (source, destination): a marked copy stands for its base64 text.
        Fake(DocScrambleText_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSession + kDocSessionSecret);
            PlantString(r[1], "<" + String(r[0]) + ">");
        });
        Fake(ULibRandSeed_routine.address, [this](u32* r) {
            seeds.push_back(r[0]);
            generator.Seed(r[0]);
        });
        Fake(ULibRandNext_routine.address, [this](u32*) { return generator.Next(); });
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
    }
};

TEST_F(DocScrambledLoginTest, ComposesTheRequestByteForByte) {
    const std::string
        head = "\\L1\\\\nick\\nickname@player\\pass\\<s3cret>\\nA\\16777223\\x\\\\y\\\\nB\\-2\\email\\mail@x",
        tail = "\\shown\\1193046\\id\\1\\final\\";
    for (const std::string& extra : {std::string(), std::string("hi"), std::string(64, 'q')}) {
        SCOPED_TRACE(extra.size());
        output.clear(), seeds.clear();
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
        // The login is written out; the session and the context are only read.
        fentest::MemoryWatch watch = WatchMemory();
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Call(DocComposeScrambledLogin_routine, {kHandle, kContext}).r0, 0u);
        watch.ExpectChangesWithin({{kSession, kSession + 1600}, {kContext, kContext + kDocLoginContextBytes}}, {});
        EXPECT_EQ(output, expect);
        EXPECT_EQ(seeds, extra.empty() ? std::vector<u32>{} : std::vector<u32>{0x5EED});
        // One draw per extra byte, none for the terminator.
        ExpectCallsTo(ULibRandNext_routine, std::vector<fentest::ArgList>(extra.size(), fentest::ArgList{}), from);
        if (extra.size() == 64) {
            EXPECT_EQ(output.size() - head.size() - tail.size() - 7, 88u) << "64 bytes, 88 base64 characters";
        }
    }
}

} // namespace scrambled_login
} // namespace usession_test

namespace usession_test {
namespace digest_login {

constexpr u32 kContext = 0x02126000;
constexpr u32 kBuckets = 0x02127200, kBucket = 0x02127220, kEntry = 0x02127240, kRecord = 0x02127300,
              kRecordA = 0x02127400, kRecordC = 0x02127440;

class DocDigestLoginTest : public USessionTest {
protected:
    void SetUp() override {
        USessionTest::SetUp();
        UseFormatter();
        UseMd5();
        UseOutputText();
        PlantDigestLogin();
        Plant32(kDocFindIdentityRoutinePool, DocEntryFindByTextsCb_routine.address);
        PlantString(kSession + kDocSessionIdentityA, "player");
        PlantString(kSession + kDocSessionIdentityC, "nickname");
        PlantString(kSession + kDocSessionSecret, "s3cret");
        Put16(kSession + kDocSessionLocalPort, 0xFFF0);
        Put16(kSession + kDocSessionLocalPort + 2, 0xA5C3);      // the halfword beside it differs
        Plant32(kSession + kDocSessionLoginNumberA, 0x01000007); // numbers that need the whole word
        Plant32(kSession + kDocSessionLoginNumberB, 0xFFFFFFFE);
        Plant32(kSession + kDocSessionDigestNumber, 0x00010063);
        Fill(kContext, kDocLoginContextBytes, 0);
        PlantString(kContext + kDocLoginServerChallenge, "SERVERCHALLENGE");
    }

    // An entry table of one bucket holding one entry (id 0x01ABCDEF, second number
    // 0x12345678) whose id record carries the given first and third texts.
    void PlantKeptEntry(const std::string& first, const std::string& third) {
        Plant32(kTable + kUlhBuckets, kBuckets);
        Plant32(kTable + kUlhBucketCount, 1);
        Plant32(kBuckets, kBucket);
        Fill(kBucket, kULibArrayBytes, 0);
        Plant32(kBucket + kUlaCount, 1);
        Plant32(kBucket + kUlaCapacity, 4);
        Plant32(kBucket + kUlaElementSize, kDocEntryBytes);
        Plant32(kBucket + kUlaData, kEntry);
        Fill(kEntry, kDocEntryBytes, 0);
        Plant32(kEntry + kDocEntryId, 0x01ABCDEF);
        Plant32(kEntry + kDocEntrySecond, 0x12345678);
        Plant32(kEntry + kDocEntryIdRecord, kRecord);
        Fill(kRecord, 240, 0);
        PlantString(kRecordA, first);
        PlantString(kRecordC, third);
        Plant32(kRecord + kDocIdRecordTextA, kRecordA);
        Plant32(kRecord + kDocIdRecordTextB, kRecordC);
    }
};

TEST_F(DocDigestLoginTest, HostMd5ModelMeetsTheRfcVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : vectors) {
        EXPECT_EQ(HostMd5Hex(text), digest) << text;
    }
    // The guest's MD5 text over the same input.
    PlantString(kData, vectors[6].first);
    Call(ULibMd5Hex_routine, {kData, 80, kData + 0x100});
    EXPECT_EQ(String(kData + 0x100), vectors[6].second);
}

TEST_F(DocDigestLoginTest, ComposesTheRequestAndItsResponseDigest) {
    const std::string tail = "[T12]65520[T13]16777223[T14][T15][T16]-2[T17]3[T18]65635[T19][T20]";
    struct Case {
        const char* name;
        const char* contextIdentity;
        const char* contextSecret;
        const char* identityB;
        u32 shown, second, id, started;
        std::string identity;     // what the response source carries
        std::string identityPart; // the request's identity and number parts, up to T9's number
        const char* secret;
    };
    const Case cases[] = {
        {"context identity", "given-id", "ctxpass", "mail@x", 1234, 0, 0, 1, "given-id", "[T3]given-id[T9]1234",
         "ctxpass"},
        {"second identity text", "", "", "mail@x", 0, 5, 77, 0, "/mail@x", "[T4]mail@x[T7]5[T8]77[T9]0", "s3cret"},
        {"first and third texts", "", "", "", 56, 0, 77, 2, "#56:player.nickname",
         "[T5]player[T6]nickname[T8]77[T9]56", "s3cret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        PlantString(kContext + kDocLoginIdentity, c.contextIdentity);
        PlantString(kContext + kDocLoginSecret, c.contextSecret);
        PlantString(kSession + kDocSessionIdentityB, c.identityB);
        Plant32(kSession + kDocSessionShownNumber, c.shown);
        Plant32(kSession + kDocSessionSecondNumber, c.second);
        Plant32(kSession + kDocSessionOwnId, c.id);
        Plant32(kSession + kDocStarted, c.started);
        const std::string challenge = NextChallenge(), secretDigest = HostMd5Hex(c.secret);
        const std::string response =
            HostMd5Hex(secretDigest + "FX" + c.identity + challenge + "SERVERCHALLENGE" + secretDigest);
        // Of the session and the context only the two digests kept in the
        // context, each 32 characters and its terminator.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocComposeDigestLogin_routine, {kHandle, kContext}).r0, 0u);
        std::vector<u8> challengeText(challenge.begin(), challenge.end()),
            digestText(secretDigest.begin(), secretDigest.end());
        challengeText.push_back(0), digestText.push_back(0);
        watch.ExpectChangesWithin(
            {{kSession, kSession + 1600}, {kContext, kContext + kDocLoginContextBytes}},
            {{kContext + kDocLoginClientChallenge, challengeText}, {kContext + kDocLoginSecretDigest, digestText}});
        EXPECT_EQ(output, "[T1][T2]" + challenge + c.identityPart + "[T10]" + response +
                              (c.started == 1 ? "[T11]" : "") + tail);
    }
}

TEST_F(DocDigestLoginTest, FormattedIdentityTextsAreCutToTheirBuffers) {
    // A number text of 11 characters keeps 10; an identity of more than 81
    // characters keeps 81.
    PlantString(kSession + kDocSessionIdentityA, std::string(30, 'a'));
    PlantString(kSession + kDocSessionIdentityC, std::string(50, 'c'));
    Plant32(kSession + kDocSessionShownNumber, 0x80000000);
    const std::string challenge = NextChallenge(), secretDigest = HostMd5Hex("s3cret");
    const std::string identity = ("#-21474836:" + std::string(30, 'a') + "." + std::string(50, 'c')).substr(0, 81);
    Call(DocComposeDigestLogin_routine, {kHandle, kContext});
    const std::string response =
        HostMd5Hex(secretDigest + "FX" + identity + challenge + "SERVERCHALLENGE" + secretDigest);
    EXPECT_NE(output.find("[T10]" + response + "[T12]"), std::string::npos) << output;
}

TEST_F(DocDigestLoginTest, KeptRecordsGiveTheSessionsNumbersBeforeTheyAreSent) {
    struct Case {
        bool keep;
        const char* first;
        const char* expect;
    };
    const Case cases[] = {
        {true, "player", "[T7]305419896[T8]28036591[T9]"},
        {true, "someone", "[T7]2130706432[T8]12[T9]"},
        {false, "player", "[T7]2130706432[T8]12[T9]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        output.clear();
        PlantKeptEntry(c.first, "nickname");
        Plant32(kSession + kDocSessionKeep, c.keep ? 1 : 0);
        Plant32(kSession + kDocSessionSecondNumber, 0x7F000000);
        Plant32(kSession + kDocSessionOwnId, 12);
        NextChallenge();
        Call(DocComposeDigestLogin_routine, {kHandle, kContext});
        EXPECT_NE(output.find(c.expect), std::string::npos) << output;
    }
}

} // namespace digest_login
} // namespace usession_test
