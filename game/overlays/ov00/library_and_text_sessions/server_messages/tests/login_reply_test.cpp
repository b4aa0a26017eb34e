// The sign-in's replies, run through the real login composers, MD5 text and
// number conversion; the server's proof worked out with a host MD5.
#include <cstdlib>

#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace usession_test {
namespace login_reply {

constexpr u32 kTexts = 0x02120000, kMessage = 0x02128000, kResultCallback = 0x02180000, kCallback = 0x02180100;
constexpr u32 kDropCode = 256, kTakeCode = 257;

class DocLoginReplyTest : public USessionTest {
protected:
    std::vector<u32> errorChecks; // messages DocHandleErrorMessage saw
    u32 request = 0, context = 0;
    std::string challenge; // the client challenge of the last digest login

    void SetUp() override {
        USessionTest::SetUp();
        UseFormatter();
        UseMd5();
        UseDecimal();
        UseOutputText();
        PlantDigestLogin();
        Plant32(kDocLoginDropIdCodePool, kDropCode);
        Plant32(kDocLoginTakeIdCodePool, kTakeCode);
        const std::vector<std::pair<u32, std::string>> texts = {
            {kDocLoginErrorIdKeyPool, "\\pid\\"},        {kDocLoginChallengePrefixPool, "\\lc\\1"},
            {kDocLoginFailureAPool, "failure A"},        {kDocLoginChallengeKeyPool, "\\challenge\\"},
            {kDocLoginAnswerPrefixPool, "\\lc\\3"},      {kDocLoginSecondKeyPool, "\\userid\\"},
            {kDocLoginFailureBPool, "failure B"},        {kDocLoginIdKeyPool, "\\profileid\\"},
            {kDocLoginFinalPrefixPool, "\\lc\\2"},       {kDocLoginFirstKeyPool, "\\sesskey\\"},
            {kDocLoginResultKeyPool, "\\lt\\"},          {kDocLoginSessionTextKeyPool, "\\uniquenick\\"},
            {kDocLoginNumberFormatPool, "n%d"},          {kDocLoginEmptyPool, ""},
            {kDocLoginIdentityBFormatPool, "%s|%s"},     {kDocLoginIdentityACFormatPool, "%s;%s;%s"},
            {kDocLoginProofFormatPool, "%s%s%s%s%s%s"},  {kDocLoginProofFixedPool, "PF"},
            {kDocLoginProofKeyPool, "\\proof\\"},        {kDocLoginFailureCPool, "failure C"},
            {kDocLoginNoMemoryPool, "login: no memory"},
        };
        PlantPoolTexts(kTexts, texts);
        PlantString(kSession + kDocSessionIdentityA, "player");
        PlantString(kSession + kDocSessionIdentityC, "nickname");
        PlantString(kSession + kDocSessionSecret, "s3cret");
        Plant32(kSession + kDocSessionShownNumber, 42);
        Plant32(kSession + kDocSessionSlots, kResultCallback);
        // DocHandleErrorMessage (handle, message, report): a message starting
        // "\error\" is the server's error; its code follows "\err\" and its
        // text "\msg\". The login handler asks for no report.
        Fake(DocHandleErrorMessage_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[2], 0u);
            errorChecks.push_back(r[1]);
            const std::string m = String(r[1]);
            if (m.rfind("\\error\\", 0) != 0) return 0u;
            const size_t code = m.find("\\err\\"), text = m.find("\\msg\\");
            if (code != std::string::npos) {
                Plant32(kSession + kDocSessionErrorCode,
                        static_cast<u32>(std::strtol(m.c_str() + code + 5, nullptr, 10)));
            }
            PlantString(kSession,
                        text == std::string::npos ? "" : m.substr(text + 5, m.find('\\', text + 5) - text - 5));
            return 1u;
        });
    }

    // A type-0 request at `step`, with its login context, alone in the list.
    void NewRequest(u32 step, u32 callback, bool scrambled = false) {
        context = Allocate(kDocLoginContextBytes);
        Fill(context, kDocLoginContextBytes, 0);
        Plant32(context + kDocLoginScrambled, scrambled ? 1 : 0);
        request = Allocate(kDocRequestBytes);
        Fill(request, kDocRequestBytes, 0);
        Plant32(request + kDocRequestData, context);
        Plant32(request + kDocRequestCallback, callback);
        Plant32(request + kDocRequestCallbackData, 0x00BEBEEF);
        Plant32(request + kDocRequestState, step);
        Plant32(request + kDocRequestId, 1);
        Plant32(kSession + kDocSessionRequests, request);
    }
    u32 Handle(const std::string& message) {
        PlantString(kMessage, message);
        return Call(DocHandleLoginReply_routine, {kHandle, request, kMessage}).r0;
    }
    bool Released() { return Peek32(kSession + kDocSessionRequests) == 0 && live.count(request) == 0; }

    // The challenge step of the digest form: the server's challenge taken,
    // the digest login composed, the request at the final step.
    void PassChallenge(u32 callback) {
        NewRequest(1, callback);
        challenge = NextChallenge();
        ASSERT_EQ(Handle("\\lc\\1\\challenge\\SRVCHAL\\id\\1\\final\\"), 0u);
        ASSERT_EQ(Peek32(request + kDocRequestState), 2u);
    }
    // The proof the server sends for the session's identity (player and
    // nickname formatted with the handler's own words, 42 its number).
    std::string Proof(const std::string& identity = "n42;player;nickname") {
        const std::string secret = HostMd5Hex("s3cret");
        return HostMd5Hex(secret + "PF" + identity + "SRVCHAL" + challenge + secret);
    }
    // The id and the second number past a halfword: each is kept and handed on whole.
    std::string Final(const std::string& proof, const std::string& id = "70333", const std::string& extra = "") {
        return "\\lc\\2\\sesskey\\111\\userid\\65758\\profileid\\" + id + extra + "\\proof\\" + proof + "\\final\\";
    }
    // The result report queued for the session's result callback.
    void ExpectResultQueued(u32 value) {
        ASSERT_EQ(Queue().size(), 1u);
        EXPECT_EQ(Peek32(Head() + kDocCallCallback), kResultCallback);
        EXPECT_EQ(Peek32(Peek32(Head() + kDocCallPayload) + kDocResultValue), value);
        EXPECT_EQ(Peek32(kSession + kDocSessionFinished), 1u);
    }
};

// The server's challenge has 128 bytes of room: a longer one keeps its first
// 127 characters and the terminator, the rest cut off.
TEST_F(DocLoginReplyTest, ALongServerChallengeIsCutToItsRoom) {
    NewRequest(1, kCallback);
    challenge = NextChallenge();
    const std::string sent = std::string(127, 'C') + "XY";
    ASSERT_EQ(Handle("\\lc\\1\\challenge\\" + sent + "\\id\\1\\final\\"), 0u);
    EXPECT_EQ(String(context + kDocLoginServerChallenge), std::string(127, 'C'));
    EXPECT_EQ(Peek32(request + kDocRequestState), 2u);
}

TEST_F(DocLoginReplyTest, DigestExchangeLogsTheSessionInAndReportsIt) {
    PassChallenge(kCallback);
    EXPECT_EQ(String(context + kDocLoginServerChallenge), "SRVCHAL");
    EXPECT_EQ(output.rfind("[T1][T2]" + challenge + "[T5]player[T6]nickname[T9]42[T10]", 0), 0u) << output;
    EXPECT_TRUE(Queue().empty());

    EXPECT_EQ(Handle(Final(Proof(), "70333", "\\lt\\RESULT-TEXT\\uniquenick\\a-nickname-of-thirty-characters")), 0u);
    EXPECT_EQ(Peek32(kSession + kDocSessionNumber), 111u);
    EXPECT_EQ(Peek32(kSession + kDocSessionSecondNumber), 65758u);
    EXPECT_EQ(Peek32(kSession + kDocSessionOwnId), 70333u);
    EXPECT_EQ(String(kSession + kDocReceivedText, 64), "a-nickname-of-thirty-cha") << "24 characters at most";
    EXPECT_EQ(Peek32(kSession + kDocSessionState), kDocLoggedIn);
    ASSERT_EQ(Queue().size(), 1u);
    const u32 payload = Peek32(Head() + kDocCallPayload);
    EXPECT_EQ(Peek32(Head() + kDocCallCallback), kCallback);
    EXPECT_EQ(Peek32(Head() + kDocCallData), 0x00BEBEEFu);
    EXPECT_EQ(Peek32(Head() + kDocCallKind), 0u);
    EXPECT_EQ(Size(payload), kDocLoginPayloadBytes);
    EXPECT_EQ(Peek32(payload), 0u);
    EXPECT_EQ(Peek32(payload + kDocLoginPayloadId), 70333u);
    EXPECT_EQ(Bytes(payload + kDocLoginPayloadText, 24),
              (std::vector<u8>{'R', 'E', 'S', 'U', 'L', 'T', '-', 'T', 'E', 'X', 'T', 0,
                               0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0}));
    EXPECT_TRUE(Released());
    EXPECT_EQ(live.count(context), 0u) << "the login context went with the request";
}

TEST_F(DocLoginReplyTest, FinalRepliesThatPass) {
    struct Case {
        const char* name;
        std::string extra, proofTail;
        u32 callback;
        std::string resultText;
    };
    const Case cases[] = {
        {"longer proof value", "", "00ff", kCallback, ""},
        {"result text cut to 20", "\\lt\\ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", kCallback, "ABCDEFGHIJKLMNOPQRST"},
        {"no callback", "", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kSession + kDocReceivedText, 25, 'x');
        Plant32(kSession + kDocSessionQueueHead, 0), Plant32(kSession + kDocSessionQueueTail, 0);
        PassChallenge(c.callback);
        EXPECT_EQ(Handle(Final(Proof() + c.proofTail, "70333", c.extra)), 0u);
        EXPECT_EQ(Peek32(kSession + kDocSessionState), kDocLoggedIn);
        EXPECT_EQ(String(kSession + kDocReceivedText), "") << "no session text: empty";
        EXPECT_TRUE(Released());
        EXPECT_EQ(Queue().size(), c.callback != 0 ? 1u : 0u);
        if (c.callback != 0) {
            EXPECT_EQ(String(Peek32(Head() + kDocCallPayload) + kDocLoginPayloadText), c.resultText);
        }
    }
}

TEST_F(DocLoginReplyTest, ScrambledFormAnswersWithTheDigestLoginAfterTheServersNumbers) {
    // The scrambled login's words: its texts as "<k>" and its secret
    // scrambled (not translated: a marked copy).
    for (u32 pool = kDocScrambledOpeningPool; pool <= kDocScrambledClosingPool + 8; pool += 4) {
        if (pool == kDocScrambledExtraSeedPool) continue;
        PlantString(kData + 4 * (pool - kDocScrambledOpeningPool), "<" + std::to_string(pool & 0xFF) + ">");
        Plant32(pool, kData + 4 * (pool - kDocScrambledOpeningPool));
    }
    Fake(DocScrambleText_routine.address, [this](u32* r) { PlantString(r[1], "~" + String(r[0]) + "~"); });
    NewRequest(1, kCallback, true);
    EXPECT_EQ(Handle("\\lc\\1\\challenge\\SRVCHAL"), 0u);
    EXPECT_EQ(Peek32(request + kDocRequestState), 3u);
    EXPECT_EQ(output.rfind("<168><172>nickname<176>player<180>~s3cret~", 0), 0u) << output;

    output.clear();
    challenge = NextChallenge();
    EXPECT_EQ(Handle("\\lc\\3\\userid\\-7\\profileid\\9001\\"), 0u);
    EXPECT_EQ(Peek32(request + kDocRequestState), 2u);
    EXPECT_EQ(Peek32(kSession + kDocSessionSecondNumber), static_cast<u32>(-7));
    EXPECT_EQ(Peek32(kSession + kDocSessionOwnId), 9001u);
    EXPECT_NE(output.find("[T1][T2]" + challenge + "[T5]player[T6]nickname[T7]-7[T8]9001[T9]42"), std::string::npos)
        << output;
    EXPECT_EQ(Handle(Final(Proof(), "9001")), 0u);
    EXPECT_TRUE(Released());
}

TEST_F(DocLoginReplyTest, MalformedAndUnprovenRepliesFinishTheSession) {
    struct Case {
        const char* name;
        u32 step;
        std::string message;
        u32 code;
        const char* status;
        u32 first, second, id; // the session's numbers after it
    };
    const std::string proof = std::string(32, '0');
    const Case cases[] = {
        {"challenge with a wrong prefix", 1, "\\lc\\2\\challenge\\X", 1, "failure A", 0, 0, 0},
        {"challenge without its key", 1, "\\lc\\1\\chal\\X", 1, "failure A", 0, 0, 0},
        {"answer with a wrong prefix", 3, "\\lc\\1\\userid\\1\\profileid\\2", 1, "failure A", 0, 0, 0},
        {"answer without the id", 3, "\\lc\\3\\userid\\5", 1, "failure B", 0, 5, 0},
        {"answer without the second number", 3, "\\lc\\3\\profileid\\5", 1, "failure B", 0, 0, 0},
        {"final with a wrong prefix", 2, "\\lc\\3" + Final(proof).substr(5), 1, "failure A", 0, 0, 0},
        {"final without the first number", 2, "\\lc\\2\\userid\\1\\profileid\\2\\proof\\" + proof, 1, "failure B", 0,
         0, 0},
        {"final without the id", 2, "\\lc\\2\\sesskey\\4\\userid\\6\\proof\\" + proof, 1, "failure B", 4, 6, 0},
        {"final without the proof", 2, "\\lc\\2\\sesskey\\4\\userid\\6\\profileid\\8", 1, "failure B", 4, 6, 8},
        {"final with another proof", 2, "\\lc\\2\\sesskey\\4\\userid\\6\\profileid\\8\\proof\\" + proof,
         kDocLoginProofError, "failure C", 4, 6, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kSession, 1600, 0);
        Plant32(kHandle, kSession), Plant32(kSession + kDocSessionHash, kTable);
        Plant32(kSession + kDocSessionSlots, kResultCallback);
        PlantString(kSession + kDocSessionIdentityA, "player");
        PlantString(kSession + kDocSessionSecret, "s3cret");
        output.clear();
        NewRequest(c.step, kCallback);
        PlantString(kMessage, c.message);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocHandleLoginReply_routine, {kHandle, request, kMessage}).r0, 3u);
        // The request and its login context as they were: the step stays.
        watch.ExpectChangesWithin({{request, request + kDocRequestBytes}, {context, context + kDocLoginContextBytes}},
                                  {});
        EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode), c.code);
        EXPECT_EQ(String(kSession), c.status);
        ExpectResultQueued(3);
        EXPECT_EQ(Peek32(request + kDocRequestState), c.step) << "the step stays";
        EXPECT_EQ(Peek32(kSession + kDocSessionRequests), request) << "the pass reports and releases it";
        EXPECT_EQ(Peek32(kSession + kDocSessionNumber), c.first);
        EXPECT_EQ(Peek32(kSession + kDocSessionSecondNumber), c.second);
        EXPECT_EQ(Peek32(kSession + kDocSessionOwnId), c.id);
        EXPECT_NE(Peek32(kSession + kDocSessionState), kDocLoggedIn);
        EXPECT_TRUE(output.empty()) << "no login request composed";
    }
}

TEST_F(DocLoginReplyTest, ServerErrorMessagesKeepTheirCodeAndText) {
    constexpr u32 kSecond = 0x00ABCDDE; // every byte but the top one set: a narrow clear shows
    struct Case {
        const char* name;
        std::string message;
        u32 id; // the session's id before
        u32 idAfter, secondAfter;
        bool entryDropped;
    };
    const Case cases[] = {
        {"drop code with an id", "\\error\\\\err\\256\\msg\\gone", 70333, 0, 0, true},
        {"drop code without an id", "\\error\\\\err\\256\\msg\\gone", 0, 0, kSecond, false},
        {"take code", "\\error\\\\err\\257\\msg\\taken\\pid\\74040", 70333, 74040, kSecond, false},
        {"take code without the key", "\\error\\\\err\\257\\msg\\taken", 70333, 70333, kSecond, false},
        {"another code", "\\error\\\\err\\258\\msg\\other\\pid\\74040", 70333, 70333, kSecond, false},
        // past a halfword, the drop code in its low halfword: another code all the same
        {"a code past a halfword", "\\error\\\\err\\65792\\msg\\other", 70333, 70333, kSecond, false},
    };
    // The fake error check already leaves the code and text in the session: only the call shows the error set.
    Through(DocSetError_routine.address, &DocSetError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t from = fentest::callLog.calls.size();
        Plant32(kSession + kDocSessionQueueHead, 0), Plant32(kSession + kDocSessionQueueTail, 0);
        Plant32(kSession + kDocSessionFinished, 0);
        ClearEntryTable();
        Plant32(kSession + kDocSessionKeep, 1);
        Call(DocEntryGetOrCreate_routine, {kHandle, 70333});
        Plant32(kSession + kDocSessionOwnId, c.id);
        Plant32(kSession + kDocSessionSecondNumber, kSecond);
        NewRequest(2, kCallback);
        EXPECT_EQ(Handle(c.message), 4u);
        const std::string text = c.message.substr(c.message.find("\\msg\\") + 5);
        EXPECT_EQ(String(kSession), text.substr(0, text.find('\\')));
        EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode),
                  static_cast<u32>(std::stoul(c.message.substr(12, c.message.find('\\', 12) - 12))));
        ExpectResultQueued(4);
        ExpectCallsTo(DocSetError_routine,
                      {{kHandle, Peek32(kSession + kDocSessionErrorCode), kSession + kDocSessionStatusText}}, from);
        EXPECT_EQ(Peek32(kSession + kDocSessionOwnId), c.idAfter);
        EXPECT_EQ(Peek32(kSession + kDocSessionSecondNumber), c.secondAfter);
        EXPECT_EQ(Entries().count(70333), c.entryDropped ? 0u : 1u);
        EXPECT_EQ(Peek32(kSession + kDocSessionRequests), request);
    }
}

TEST_F(DocLoginReplyTest, OtherStepsChangeNothing) {
    for (u32 step : {0u, 4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(step);
        NewRequest(step, kCallback);
        PlantString(kMessage, Final(std::string(32, '0')));
        EXPECT_EQ(CallChanging(DocHandleLoginReply_routine, {kHandle, request, kMessage}, {}), 0u);
        EXPECT_TRUE(output.empty());
    }
    EXPECT_EQ(errorChecks.size(), 3u) << "the error message is looked for first";
}

TEST_F(DocLoginReplyTest, KeptRecordsGetTheSessionsEntry) {
    struct Case {
        u32 keep;
        const char* id;
        bool entry;
    };
    const Case cases[] = {{1, "70333", true}, {0, "70333", false}, {1, "0", false}, {1, "-5", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep << " " << c.id);
        ClearEntryTable();
        Plant32(kSession + kDocSessionKeep, c.keep);
        PassChallenge(0);
        EXPECT_EQ(Handle(Final(Proof(), c.id)), 0u);
        EXPECT_TRUE(Released());
        const std::map<u32, u32> table = Entries();
        ASSERT_EQ(table.size(), c.entry ? 1u : 0u);
        if (c.entry) {
            EXPECT_EQ(Peek32(table.at(70333) + kDocEntryId), 70333u);
            EXPECT_EQ(Peek32(table.at(70333) + kDocEntrySecond), 65758u);
        }
    }
}

TEST_F(DocLoginReplyTest, AReportThatCannotBeQueuedLeavesTheRequest) {
    PassChallenge(kCallback);
    failAt = allocations + 1;
    EXPECT_EQ(Handle(Final(Proof())), 1u);
    EXPECT_EQ(String(kSession), "login: no memory");
    EXPECT_FALSE(Released());

    PassChallenge(kCallback);
    queueResult = 1;
    const size_t before = freed.size();
    EXPECT_EQ(Handle(Final(Proof())), 1u);
    ASSERT_EQ(freed.size(), before + 1);
    EXPECT_EQ(Size(freed.back()), 0u) << "the payload went back";
    EXPECT_FALSE(Released());
}

TEST_F(DocLoginReplyTest, TheProofCoversTheIdentityBuiltWithTheHandlersOwnWords) {
    struct Case {
        const char* contextIdentity;
        const char* identityB;
        u32 shown;
        const char* identity;
    };
    const Case cases[] = {
        {"given-id", "mail@x", 42, "given-id"},
        {"", "mail@x", 0, "|mail@x"},
        {"", "mail@x", 7, "n7|mail@x"},
        {"", "", 0, ";player;nickname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identity);
        Plant32(kSession + kDocSessionQueueHead, 0), Plant32(kSession + kDocSessionQueueTail, 0);
        PlantString(kSession + kDocSessionIdentityB, c.identityB);
        Plant32(kSession + kDocSessionShownNumber, c.shown);
        PassChallenge(0);
        PlantString(context + kDocLoginIdentity, c.contextIdentity);
        EXPECT_EQ(Handle(Final(Proof(c.identity))), 0u);
        EXPECT_TRUE(Released());
    }
}

} // namespace login_reply
} // namespace usession_test
