// Reply dispatch by request type and the four simple reply handlers.
#include <functional>

#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace usession_test {
namespace replies {

constexpr u32 kTexts = 0x02120000, kMessage = 0x02128000, kResultCallback = 0x02180000, kReplyCallback = 0x02180100;

struct Handler {
    const char* name;
    const fen::Routine& routine;
    u32 type, prefixPool, failurePool, noMemoryPool, payloadBytes;
    const char* reply; // a well-formed reply
};

class DocRepliesTest : public USessionTest {
protected:
    std::vector<u32> errorChecks; // messages DocHandleErrorMessage saw
    std::vector<u32> reports;     // and the report flags it was given

    void SetUp() override {
        USessionTest::SetUp();
        PlantPoolTexts(kTexts,
                       {
                           {kDocNumberReplyPrefixPool, "\\cnt\\"},
                           {kDocNumberReplyFailurePool, "bad count reply"},
                           {kDocNumberReplyKeyPool, "\\count\\"},
                           {kDocNumberReplyNoMemoryPool, "count: no memory"},
                           {kDocIdReplyPrefixPool, "\\pid\\"},
                           {kDocIdReplyFailurePool, "bad id reply"},
                           {kDocIdReplyNoMemoryPool, "id: no memory"},
                           {kDocAckReplyAPrefixPool, "\\ka\\"},
                           {kDocAckReplyAFailurePool, "bad ack A"},
                           {kDocAckReplyANoMemoryPool, "ack A: no memory"},
                           {kDocAckReplyBPrefixPool, "\\kb\\"},
                           {kDocAckReplyBFailurePool, "bad ack B"},
                           {kDocAckReplyBNoMemoryPool, "ack B: no memory"},
                       },
                       64);
        Plant32(kSession + kDocSessionSlots, kResultCallback);
        // DocHandleErrorMessage (handle, message, report): 1 for the server's
        // error message.
        Fake(DocHandleErrorMessage_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            errorChecks.push_back(r[1]);
            reports.push_back(r[2]);
            return String(r[1]).rfind("\\error\\", 0) == 0 ? 1u : 0u;
        });
        UseDecimal();
    }

    u32 Request(u32 type, u32 callback) {
        const u32 q = Allocate(kDocRequestBytes);
        Fill(q, kDocRequestBytes, 0);
        Plant32(q + kDocRequestType, type), Plant32(q + kDocRequestId, 23);
        Plant32(q + kDocRequestCallback, callback), Plant32(q + kDocRequestCallbackData, 0xBEEF);
        return q;
    }
    // The request alone in the session's list while its reply is handled.
    u32 Handle(const fen::Routine& routine, u32 request, const std::string& message) {
        PlantString(kMessage, message);
        Plant32(kSession + kDocSessionRequests, request);
        return Call(routine, {kHandle, request, kMessage}).r0;
    }
    // The same under a watch: of the session record, exactly `rows` (read
    // after the call) changed.
    u32 HandleChanging(const fen::Routine& routine, u32 request, const std::string& message,
                       const std::function<std::vector<fentest::ChangedBytes>()>& rows) {
        PlantString(kMessage, message);
        Plant32(kSession + kDocSessionRequests, request);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {kHandle, request, kMessage}).r0;
        watch.ExpectChangesWithin({{kSession, kSession + 1600}, {kMessage, kMessage + 0x100}}, rows());
        return result;
    }
    // The session's queue as one node leaves it.
    std::vector<fentest::ChangedBytes> Queued() {
        return {fentest::At32(kSession + kDocSessionQueueHead, Head()),
                fentest::At32(kSession + kDocSessionQueueTail, Head())};
    }
    // Taken out of the list and released.
    bool Unlinked(u32 request) { return Peek32(kSession + kDocSessionRequests) == 0 && live.count(request) == 0; }
    void Reset() {
        Fill(kSession, 1600, 0);
        Plant32(kSession + kDocSessionHash, kTable);
        Plant32(kSession + kDocSessionSlots, kResultCallback);
        errorChecks.clear(), reports.clear(), freed.clear();
        allocations = 0, failAt = 0, queueResult = 0;
    }
};

const Handler kHandlers[] = {
    {"number", DocHandleNumberReply_routine, 1, kDocNumberReplyPrefixPool, kDocNumberReplyFailurePool,
     kDocNumberReplyNoMemoryPool, 8, "\\cnt\\\\count\\1234\\id\\23\\"},
    {"id", DocHandleIdReply_routine, 5, kDocIdReplyPrefixPool, kDocIdReplyFailurePool, kDocIdReplyNoMemoryPool, 8,
     "\\pid\\\\id\\23\\"},
    {"ack A", DocHandleAckReplyA_routine, 4, kDocAckReplyAPrefixPool, kDocAckReplyAFailurePool,
     kDocAckReplyANoMemoryPool, 4, "\\ka\\\\id\\23\\"},
    {"ack B", DocHandleAckReplyB_routine, 6, kDocAckReplyBPrefixPool, kDocAckReplyBFailurePool,
     kDocAckReplyBNoMemoryPool, 4, "\\kb\\\\id\\23\\"},
};

TEST_F(DocRepliesTest, WellFormedRepliesAreReportedAndReleaseTheirRequest) {
    for (const Handler& h : kHandlers) {
        SCOPED_TRACE(h.name);
        Reset();
        Plant32(kSession + kDocSessionOwnId, 0x0100004D); // a whole-word id
        const u32 q = Request(h.type, kReplyCallback);
        EXPECT_EQ(HandleChanging(h.routine, q, h.reply,
                                 [&] {
                                     return Queued() + std::vector<fentest::ChangedBytes>{
                                                           fentest::At32(kSession + kDocSessionRequests, 0)};
                                 }),
                  0u);
        EXPECT_TRUE(Unlinked(q));
        ASSERT_EQ(Queue().size(), 1u);
        const u32 node = Head(), payload = Peek32(node + kDocCallPayload);
        EXPECT_EQ(Peek32(node + kDocCallCallback), kReplyCallback);
        EXPECT_EQ(Peek32(node + kDocCallData), 0xBEEFu);
        EXPECT_EQ(Peek32(node + kDocCallKey), 23u) << "keyed by the request's id";
        EXPECT_EQ(Peek32(node + kDocCallKind), 0u);
        EXPECT_EQ(Size(payload), h.payloadBytes);
        EXPECT_EQ(Peek32(payload), 0u);
        if (h.type == 1) {
            EXPECT_EQ(Peek32(payload + 4), 1234u);
        }
        if (h.type == 5) {
            EXPECT_EQ(Peek32(payload + 4), 0x0100004Du) << "the session's id when the reply came";
        }
        EXPECT_EQ(Peek32(q + kDocRequestResult), 0u);
        EXPECT_EQ(reports, std::vector<u32>{1}) << "the error message is reported";

        Reset();
        const u32 quiet = Request(h.type, 0);
        EXPECT_EQ(
            HandleChanging(
                h.routine, quiet, h.reply,
                [&] { return std::vector<fentest::ChangedBytes>{fentest::At32(kSession + kDocSessionRequests, 0)}; }),
            0u);
        EXPECT_TRUE(Unlinked(quiet));
        EXPECT_TRUE(Queue().empty()) << "no callback, no report";
    }
}

TEST_F(DocRepliesTest, FailuresKeepTheRequestAndSayWhy) {
    for (const Handler& h : kHandlers) {
        SCOPED_TRACE(h.name);
        const std::string failure = String(Peek32(h.failurePool)), noMemory = String(Peek32(h.noMemoryPool));

        Reset();
        const u32 q = Request(h.type, kReplyCallback);
        EXPECT_EQ(HandleChanging(h.routine, q, "\\error\\\\err\\260\\fatal\\",
                                 [] { return std::vector<fentest::ChangedBytes>{}; }),
                  4u);
        EXPECT_EQ(Peek32(kSession + kDocSessionRequests), q) << "the request stays";
        EXPECT_TRUE(Queue().empty()) << "the error message's own report is queued by its reader";

        // Wrong prefix: the prefix appears, but not at the start.
        Reset();
        Plant32(kSession + kDocSessionErrorCode, 0x09090909); // every byte set: a narrow store shows
        EXPECT_EQ(HandleChanging(h.routine, q, std::string("\\lc\\2") + h.reply,
                                 [&] {
                                     // The status text's whole 256-byte field, zeros behind it.
                                     std::vector<u8> text(failure.begin(), failure.end());
                                     text.resize(256, 0);
                                     return Queued() + std::vector<fentest::ChangedBytes>{
                                                           {kSession, text},
                                                           fentest::At32(kSession + kDocSessionErrorCode, 1),
                                                           fentest::At32(kSession + kDocSessionFinished, 1)};
                                 }),
                  3u);
        EXPECT_EQ(String(kSession), failure);
        EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode), 1u);
        EXPECT_EQ(Peek32(kSession + kDocSessionFinished), 1u);
        ASSERT_EQ(Queue().size(), 1u);
        EXPECT_EQ(Peek32(Head() + kDocCallCallback), kResultCallback);
        EXPECT_EQ(Peek32(Peek32(Head() + kDocCallPayload) + kDocResultValue), 3u);
        EXPECT_EQ(Peek32(kSession + kDocSessionRequests), q) << "the request stays";

        Reset();
        failAt = 1;
        EXPECT_EQ(Handle(h.routine, q, h.reply), 1u);
        EXPECT_EQ(String(kSession), noMemory);
        EXPECT_EQ(Peek32(kSession + kDocSessionRequests), q) << "the request stays";

        Reset();
        queueResult = 1;
        EXPECT_EQ(Handle(h.routine, q, h.reply), 1u);
        ASSERT_EQ(freed.size(), 1u);
        EXPECT_EQ(Size(freed[0]), 0u) << "the payload went back";
        EXPECT_EQ(Peek32(kSession + kDocSessionRequests), q) << "the request stays";
    }
}

TEST_F(DocRepliesTest, NumberReplyNeedsItsKey) {
    struct Case {
        const char* reply;
        u32 result, number;
    };
    const Case cases[] = {
        {"\\cnt\\\\count\\0\\", 0, 0},
        {"\\cnt\\\\count\\-5", 0, 0xFFFFFFFB},
        {"\\cnt\\\\total\\5\\", 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Reset();
        const u32 q = Request(1, kReplyCallback);
        EXPECT_EQ(Handle(DocHandleNumberReply_routine, q, c.reply), c.result);
        if (c.result == 0) {
            EXPECT_EQ(Peek32(Peek32(Head() + kDocCallPayload) + 4), c.number);
        } else {
            EXPECT_EQ(String(kSession), "bad count reply");
        }
    }
}

TEST_F(DocRepliesTest, DispatchCallsTheTypesHandlerAndKeepsAFailure) {
    // Each handler looks for the server's error message first; the login
    // handler alone asks for no report, and its request at step 0 waits.
    struct Case {
        u32 type;
        const char* message;
        u32 result;
        std::vector<u32> reports;
    };
    Plant32(kDocLoginDropIdCodePool, 256), Plant32(kDocLoginTakeIdCodePool, 257);
    const Case cases[] = {
        {0, "\\lc\\1\\", 0, {0}}, {0, "\\error\\", 4, {0}}, {2, "\\error\\", 4, {1}}, {1, "\\xx\\", 3, {1}},
        {4, "\\ka\\", 0, {1}},    {3, "\\ka\\", 0, {}},     {7, "\\ka\\", 0, {}},     {0xFFFFFFFF, "\\ka\\", 0, {}},
        {5, "\\pid\\", 0, {1}},   {6, "\\kb\\", 0, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Reset();
        const u32 q = Request(c.type, 0);
        Plant32(q + kDocRequestResult, 0x55);
        PlantString(kMessage, c.message);
        Plant32(kSession + kDocSessionRequests, q);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocDispatchReply_routine, {kHandle, q, kMessage}).r0, c.result);
        // Of the request, a failure's result word, or its data word as a handled one is freed.
        std::vector<fentest::ChangedBytes> rows;
        if (c.result != 0) rows.push_back(fentest::At32(q + kDocRequestResult, c.result));
        if (live.count(q) == 0) rows.push_back(fentest::At32(q + kDocRequestData, 0));
        watch.ExpectChangesWithin({{q, q + kDocRequestBytes}}, rows);
        EXPECT_EQ(reports, c.reports);
        if (c.reports.empty()) {
            EXPECT_TRUE(watch.Changes().empty()) << "no handler: nothing at all";
        }
    }
}

} // namespace replies
} // namespace usession_test
