// The backslash pair reader, and the pair list a peer asks for and answers
// over a link: composed from the session's pairs, read into the peer's.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace ulink_test {
namespace pairs {

constexpr u32 kText = 0x02118000, kPos = 0x02117000, kKey = 0x02117100, kValue = 0x02117400;
constexpr u32 kFixed = 0x02116000; // the routines' fixed texts
constexpr u32 kResultCallback = 0x02345678, kWaitCallback = 0x02345700;

// Base64 with the variant's characters for 62 and 63 and its padding.
std::string Base64(const std::string& in) {
    const std::string a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const size_t n = std::min<size_t>(3, in.size() - i);
        u32 v = 0;
        for (size_t k = 0; k < 3; k++) v = v << 8 | (k < n ? static_cast<u8>(in[i + k]) : 0);
        for (size_t k = 0; k < 4; k++) out.push_back(k <= n ? a[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

class DocPairTextTest : public ULinkTest {
protected:
    void SetUp() override {
        ULinkTest::SetUp();
        Plant32(kSession + kDocSessionSlots, kResultCallback);
        const std::vector<std::pair<u32, std::string>> texts = {
            {kDocReadPairErrorPool, "bad pair"},
            {kDocPairListHeaderPool, "\\count\\%d"},
            {kDocPairListNoMemoryPool, "pair list: no memory"},
            {kDocPairListSeparatorPool, "\\"},
            {kDocPairListNoEntryPool, "pair list: no such peer"},
            {kDocPairListEmptyPool, "\\none"},
            {kDocPairListCountKeyPool, "count"},
            {kDocPairListCountErrorPool, "pair list: no count"},
        };
        PlantPoolTexts(kFixed, texts);
        SetMax(511);
    }
    void SetMax(u32 n) { Plant32(kDocReadPairMaxPool, n); }
    // An array of pairs as the session and peers keep them, in the order given.
    u32 PairArray(const std::vector<std::pair<std::string, std::string>>& pairs) {
        const u32 array = Call(ULibArrayCreate_routine, {kDocPairBytes, 1, DocPairRelease_routine.address}).r0;
        for (const auto& [k, v] : pairs) {
            Plant32(kData, Heap(k)), Plant32(kData + 4, Heap(v));
            Call(ULibArrayAppend_routine, {array, kData});
        }
        return array;
    }
    std::vector<std::pair<std::string, std::string>> PairsOf(u32 array) {
        std::vector<std::pair<std::string, std::string>> out;
        for (u32 i = 0; i < Peek32(array + kUlaCount); i++) {
            const u32 e = Peek32(array + kUlaData) + kDocPairBytes * i;
            out.emplace_back(String(Peek32(e)), String(Peek32(e + 4)));
        }
        return out;
    }
    using Pairs = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(DocPairTextTest, ReadPairReadsHandWrittenTexts) {
    struct Case {
        const char* what;
        std::string text;
        u32 pos, max;
        u32 result;
        std::string key, value;
        u32 next;
    };
    const std::string four = "\\ab\\cd\\ef\\gh";
    const Case cases[] = {
        {"first pair", four, 0, 511, 0, "ab", "cd", 6},
        {"second pair ends at the zero", four, 6, 511, 0, "ef", "gh", 12},
        {"at the zero", four, 12, 511, 3, "", "", 12},
        {"empty key", "\\\\x", 0, 511, 0, "", "x", 3},
        {"empty value at the end", "\\ab\\", 0, 511, 0, "ab", "", 4},
        {"empty key and value", "\\\\\\k\\v", 0, 511, 0, "", "", 2},
        {"text ends inside the key", "\\ab", 0, 511, 3, "", "", 0},
        {"no opening backslash", "x\\a\\b", 0, 511, 3, "", "", 0},
        {"key and value of the maximum", "\\abcd\\wxyz\\", 0, 4, 0, "abcd", "wxyz", 10},
        {"key one longer", "\\abcde\\w", 0, 4, 3, "", "", 0},
        {"value one longer", "\\ab\\vwxyz\\", 0, 4, 3, "", "", 0},
        {"a pair in the middle of a text", "lead\\id\\42\\n\\x", 4, 511, 0, "id", "42", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMax(c.max);
        PlantString(kText, c.text);
        Plant32(kPos, c.pos);
        const size_t queued = Queue().size();
        Plant32(kSession + kDocSessionFinished, 0);
        Fill(kKey - 0x10, 0x30, 0xEE), Fill(kValue - 0x10, 0x30, 0xEE); // the zeros show
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocReadPair_routine, {kHandle, kText, kPos, kKey}, {kValue}).r0, c.result);
        // The position, and the key and value each with its zero, nothing
        // around them; a refused pair leaves the position as it was (the
        // buffers may hold a part).
        if (c.result == 0) {
            watch.ExpectChangesWithin(
                {{kPos, kPos + 4}, {kKey - 0x10, kKey + 0x20}, {kValue - 0x10, kValue + 0x20}},
                {fentest::At32(kPos, c.next),
                 {kKey, std::vector<u8>(c.key.c_str(), c.key.c_str() + c.key.size() + 1)},
                 {kValue, std::vector<u8>(c.value.c_str(), c.value.c_str() + c.value.size() + 1)}});
        } else {
            watch.ExpectChangesWithin({{kPos, kPos + 4}}, {});
        }
        if (c.result == 0) {
            EXPECT_EQ(Queue().size(), queued);
        } else {
            EXPECT_EQ(String(kSession), "bad pair");
            EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode), 1u);
            ASSERT_EQ(Queue().size(), queued + 1);
            const u32 report = Peek32(Queue().back() + kDocCallPayload);
            EXPECT_EQ(Peek32(report + kDocResultValue), 3u);
            EXPECT_EQ(Peek32(report + kDocResultCode), 1u);
            EXPECT_EQ(Peek32(kSession + kDocSessionFinished), 1u) << "a malformed pair finishes the session";
        }
    }
}

TEST_F(DocPairTextTest, ComposePairListWritesTheHeaderAndEncodedPairsExactly) {
    struct Case {
        const char* what;
        Pairs pairs;
        std::string text;
    };
    const Case cases[] = {
        {"no pairs: the header alone", {}, "\\count\\0"},
        {"abc and de", {{"abc", "de"}}, "\\count\\1\\" + Base64("abc") + "\\" + Base64("de")},
        {"empty value",
         {{"key", ""}, {"x", "longer value"}},
         "\\count\\2\\" + Base64("key") + "\\\\" + Base64("x") + "\\" + Base64("longer value")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kSession + kDocSessionPairs, PairArray(c.pairs));
        Plant32(kPos, 0xAAAA);
        EXPECT_EQ(Call(DocComposePairList_routine, {kHandle, kPos}).r0, 0u);
        const u32 block = Peek32(kPos);
        EXPECT_EQ(String(block), c.text);
        EXPECT_EQ(Size(block), c.text.size() + 1) << "exactly filled";
    }
    EXPECT_EQ(Base64("de"), "ZGU=");
}

TEST_F(DocPairTextTest, ComposePairListOutOfMemorySetsTheStatusText) {
    Plant32(kSession + kDocSessionPairs, PairArray({{"a", "b"}}));
    failAt = allocations + 1;
    Plant32(kPos, 0xAAAA);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DocComposePairList_routine, {kHandle, kPos}).r0, 1u);
    watch.ExpectChangesWithin({{kPos, kPos + 4}}, {fentest::At32(kPos, 0)});
    EXPECT_EQ(String(kSession), "pair list: no memory");
}

TEST_F(DocPairTextTest, AnswerPairRequestQueuesTheListOnThePeersLinkAndFreesIt) {
    Plant32(kSession + kDocSessionPairs, PairArray({{"mode", "2"}}));
    const u32 link = NewLink(4711, 0);
    std::string text;
    u32 block = 0;
    // DocLinkQueueMessage (handle, link, code, body) -> 0, 1 or 3.
    Fake(DocLinkQueueMessage_routine.address, [&](u32* r) {
        block = r[3];
        text = String(r[3]);
        return 1u;
    });
    Spy(DocRelayMessage_routine.address);
    // Of the session and the link nothing changes: the answer lives in its own block.
    const std::vector<std::pair<u32, u32>> records = {
        {kSession, kSession + 1600}, {link, link + kDocLinkBytes}, {kText, kText + 0x100}};
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocAnswerPairRequest_routine, {kHandle, link, kText}).r0, 1u) << "the send's result";
        watch.ExpectChangesWithin(records, {});
    }
    ExpectCallsTo(DocLinkQueueMessage_routine, {{kHandle, link, kDocCodePairList, block}});
    EXPECT_EQ(text, "\\count\\1\\" + Base64("mode") + "\\" + Base64("2"));
    EXPECT_EQ(live.count(block), 0u) << "freed after sending";

    // Without a link to the peer the answer is not relayed through the server.
    Plant32(kSession + kDocSessionLinks, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocAnswerPairRequest_routine, {kHandle, link, kText}).r0, 3u);
        watch.ExpectChangesWithin(records, {});
    }
    EXPECT_TRUE(CallsTo(DocRelayMessage_routine.address).empty());

    failAt = allocations + 1;
    const std::string noMemory = "pair list: no memory";
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocAnswerPairRequest_routine, {kHandle, link, kText}).r0, 1u);
        watch.ExpectChangesWithin(
            records, {{kSession, std::vector<u8>(noMemory.c_str(), noMemory.c_str() + noMemory.size() + 1)}});
    }
    EXPECT_EQ(CallsTo(DocLinkQueueMessage_routine.address).size(), 1u) << "nothing sent";
}

class DocPairListTest : public DocPairTextTest {
protected:
    static constexpr u32 kPeer = 0x00C21267; // a profile id past 16 bits
    u32 link = 0, info = 0, pairs = 0;
    void SetUp() override {
        DocPairTextTest::SetUp();
        const u32 entry = Entry(kPeer);
        info = Allocate(60);
        Fill(info, 60, 0);
        pairs = PairArray({});
        Plant32(info + kDocPeerInfoPairs, pairs);
        Plant32(entry + kDocEntryDetailB, info);
        link = NewLink(kPeer, 1);
        Fake(DocQueueCall_routine.address, [this](u32* r) {
            EXPECT_EQ(fen::StackArg(0), 0u) << "no request record";
            return QueueCall(r);
        });
    }
    u32 Wait(u32 state, u32 callback = kWaitCallback, u32 data = 0x77) {
        const u32 w = Allocate(24);
        Fill(w, 24, 0);
        Plant32(w + kDocWaitState, state);
        Plant32(w + kDocWaitCallback, callback);
        Plant32(w + kDocWaitData, data);
        Call(DocLinkWaitAppend_routine, {link, w});
        return w;
    }
    static std::string Answer(const Pairs& p, int count = -1) {
        std::string s = "\\count\\" + std::to_string(count < 0 ? p.size() : static_cast<size_t>(count));
        for (const auto& [k, v] : p) s += "\\" + Base64(k) + "\\" + Base64(v);
        return s;
    }
    // The handler's result, run under a watch: of the session, the link, the
    // peer's information record and the body only the `session` rows and the
    // link's wait words (the wait list's own, which its tests check) and the
    // call queue's ends (the queue model's, read back with Queue()) change; pairs, lists and their texts live in heap
    // blocks read back by the tests.
    u32 Handle(const std::string& body, const std::vector<fentest::ChangedBytes>& session = {}) {
        PlantString(kText, body);
        Fill(kStackTop - 0x400, 0x400, 0xA5); // the frames start dirty
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(DocHandlePairList_routine, {kHandle, link, kText}).r0;
        watch.ExpectChangesWithin(
            {{kSession, kSession + 1600}, {link, link + kDocLinkBytes}, {info, info + 60}, {kText, kText + 0x200}},
            session + watch.AsLeftWithin({{link + kDocLinkWaitFirst, link + kDocLinkNext},
                                          {kSession + kDocSessionQueueHead, kSession + kDocSessionQueueTail + 4}}));
        return result;
    }
    // The status text as the status setter leaves it, and as the error report
    // does: the whole status field, zero-filled, and the error code.
    static std::vector<fentest::ChangedBytes> Status(const std::string& text) {
        return {{kSession, std::vector<u8>(text.c_str(), text.c_str() + text.size() + 1)}};
    }
    static std::vector<fentest::ChangedBytes> Reported(const std::string& text, u32 code) {
        std::vector<u8> field(text.begin(), text.end());
        field.resize(kDocSessionStatusBytes, 0);
        return {{kSession, field}, fentest::At32(kSession + kDocSessionErrorCode, code)};
    }
    std::vector<std::string> Texts(u32 array, u32 n) {
        std::vector<std::string> out;
        for (u32 i = 0; i < n; i++) out.push_back(String(Peek32(array + 4 * i)));
        return out;
    }
    u32 EntryOf4711() {
        const u32 probe = kData + 0x600;
        Plant32(probe, kPeer);
        return Call(ULibHashGet_routine, {Peek32(kSession + kDocSessionHash), probe}).r0;
    }
    // Blocks of `size` bytes alive now.
    size_t LiveOfSize(u32 size) {
        return static_cast<size_t>(
            std::count_if(live.begin(), live.end(), [&](const auto& b) { return b.second == size; }));
    }
};

TEST_F(DocPairListTest, APairListUpdatesInsertsAndCompletesTheFirstWaitingRecord) {
    Call(DocPeerPairInsert_routine, {kHandle, pairs, Heap("mode"), Heap("a")});
    const u32 other = Wait(kDocWaitForever), first = Wait(kDocWaitPending, kWaitCallback, 0x51),
              second = Wait(kDocWaitPending, kWaitCallback, 0x52);
    // The second value comes unpadded ("YWI" is "ab"): decoded over its whole length.
    EXPECT_EQ(Handle("\\count\\2\\" + Base64("mode") + "\\" + Base64("b") + "\\" + Base64("map") + "\\YWI"), 0u);
    EXPECT_EQ(PairsOf(pairs), (Pairs{{"map", "ab"}, {"mode", "b"}})) << "stored in key order";
    ASSERT_EQ(Queue().size(), 1u);
    const u32 node = Queue()[0];
    EXPECT_EQ(Peek32(node + kDocCallCallback), kWaitCallback);
    EXPECT_EQ(Peek32(node + kDocCallData), 0x51u);
    EXPECT_EQ(Peek32(node + kDocCallKind), kDocPayloadPairList);
    EXPECT_EQ(Peek32(node + kDocCallKey), 0u);
    const u32 list = Peek32(node + kDocCallPayload);
    ExpectCallsTo(DocQueueCall_routine, {{kHandle, kWaitCallback, 0x51, list, 0, kDocPayloadPairList}});
    EXPECT_EQ(Peek32(list + kDocPairListPeer), kPeer);
    EXPECT_EQ(Peek32(list + kDocPairListCount), 2u);
    EXPECT_EQ(Texts(Peek32(list + kDocPairListKeys), 2), (std::vector<std::string>{"mode", "map"}))
        << "the list keeps the message's order";
    EXPECT_EQ(Texts(Peek32(list + kDocPairListValues), 2), (std::vector<std::string>{"b", "ab"}));
    EXPECT_EQ(live.count(first), 0u) << "the completed record is removed and freed";
    EXPECT_EQ(Peek32(link + kDocLinkWaitWalk), other);
    EXPECT_EQ(Peek32(other + kDocWaitNext), second);
}

TEST_F(DocPairListTest, AnAnswerWithoutPairsCompletesWithAnEmptyPayload) {
    for (const std::string& body : {std::string("\\none"), Answer({}, 0)}) {
        SCOPED_TRACE(body);
        const u32 w = Wait(kDocWaitPending);
        const size_t queued = Queue().size();
        EXPECT_EQ(Handle(body), 0u);
        ASSERT_EQ(Queue().size(), queued + 1);
        const u32 node = Queue().back(), payload = Peek32(node + kDocCallPayload);
        EXPECT_EQ(Peek32(node + kDocCallKind), kDocPayloadPlain);
        EXPECT_EQ(Size(payload), kDocPairListBytes);
        EXPECT_EQ((std::vector<u32>{Peek32(payload), Peek32(payload + 4), Peek32(payload + 8), Peek32(payload + 12)}),
                  (std::vector<u32>{kPeer, 0, 0, 0}));
        EXPECT_EQ(live.count(w), 0u);
        EXPECT_TRUE(PairsOf(pairs).empty());
    }
}

TEST_F(DocPairListTest, PairsAreStoredEvenWithoutAWaitingRecordAndTheListsGo) {
    Wait(kDocWaitPending, 0); // waiting, but without a callback
    const size_t lists = LiveOfSize(12);
    EXPECT_EQ(Handle(Answer({{"z", "1"}, {"y", "2"}, {"x", "3"}})), 0u);
    EXPECT_EQ(PairsOf(pairs), (Pairs{{"x", "3"}, {"y", "2"}, {"z", "1"}}));
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(LiveOfSize(12), lists) << "both lists and their texts released";
}

TEST_F(DocPairListTest, AShortListKeepsWhatWasStoredAndTheWaitingRecord) {
    const u32 w = Wait(kDocWaitPending);
    const size_t lists = LiveOfSize(12), copies = LiveOfSize(2);
    std::string body = Answer({{"a", "1"}, {"b", "2"}}, 3);
    EXPECT_EQ(Handle(body, Reported("bad pair", 1) +
                               std::vector<fentest::ChangedBytes>{fentest::At32(kSession + kDocSessionFinished, 1)}),
              3u);
    EXPECT_EQ(PairsOf(pairs), (Pairs{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(live.count(w), 1u);
    EXPECT_EQ(Peek32(link + kDocLinkWaitWalk), w);
    EXPECT_EQ(String(kSession), "bad pair") << "the reader's report";
    EXPECT_EQ(LiveOfSize(12), lists) << "the lists read so far do not leak";
    EXPECT_EQ(LiveOfSize(2), copies + 4) << "only the stored pairs' copies stay";
}

// A body that is not even its count's pair: the reader's report, nothing read.
TEST_F(DocPairListTest, ABodyThatIsNoPairIsTheReadersReport) {
    const u32 w = Wait(kDocWaitPending);
    const size_t lists = LiveOfSize(12);
    EXPECT_EQ(Handle("total", Reported("bad pair", 1) + std::vector<fentest::ChangedBytes>{fentest::At32(
                                                            kSession + kDocSessionFinished, 1)}),
              3u);
    EXPECT_EQ(live.count(w), 1u);
    EXPECT_TRUE(PairsOf(pairs).empty());
    EXPECT_EQ(LiveOfSize(12), lists) << "no list made";
}

TEST_F(DocPairListTest, AWrongCountKeyIsReportedWithoutFinishingTheSession) {
    const u32 w = Wait(kDocWaitPending);
    EXPECT_EQ(Handle("\\total\\1\\" + Base64("a") + "\\" + Base64("b"), Reported("pair list: no count", 1)), 3u);
    EXPECT_EQ(String(kSession), "pair list: no count");
    EXPECT_EQ(Peek32(kSession + kDocSessionErrorCode), 1u);
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Peek32(Peek32(Queue()[0] + kDocCallPayload) + kDocResultCode), 0u);
    EXPECT_EQ(Peek32(kSession + kDocSessionFinished), 0u);
    EXPECT_EQ(live.count(w), 1u);
    EXPECT_TRUE(PairsOf(pairs).empty());
}

TEST_F(DocPairListTest, AnAnswerFromAPeerWithoutEntryChangesNothing) {
    Plant32(link + kDocLinkPeerId, 99);
    const u32 w = Wait(kDocWaitPending);
    EXPECT_EQ(Handle(Answer({{"a", "1"}}), Status("pair list: no such peer")), 2u);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(live.count(w), 1u);
    EXPECT_TRUE(PairsOf(pairs).empty());
}

TEST_F(DocPairListTest, WithoutAnInformationRecordThePairsAreOnlyHandedOn) {
    Plant32(EntryOf4711() + kDocEntryDetailB, 0);
    const u32 w = Wait(kDocWaitPending);
    EXPECT_EQ(Handle(Answer({{"a", "1"}})), 0u);
    ASSERT_EQ(Queue().size(), 1u);
    const u32 list = Peek32(Queue()[0] + kDocCallPayload);
    EXPECT_EQ(Texts(Peek32(list + kDocPairListKeys), 1), std::vector<std::string>{"a"});
    EXPECT_EQ(live.count(w), 0u);
}

TEST_F(DocPairListTest, ListsThatFindNoMemoryEndTheAnswerWithOne) {
    const u32 w = Wait(kDocWaitPending);
    const size_t blocks = live.size();
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        failAt = allocations + n;
        EXPECT_EQ(Handle(Answer({{"a", "1"}})), 1u);
        EXPECT_TRUE(Queue().empty());
        EXPECT_EQ(live.size(), blocks) << "the other list is released";
        EXPECT_EQ(Peek32(link + kDocLinkWaitWalk), w) << "the record keeps waiting";
    }
}

TEST_F(DocPairListTest, APayloadThatFindsNoMemoryLeavesTheRecordWaiting) {
    Plant32(EntryOf4711() + kDocEntryDetailB, 0); // nothing stored: the lists, two copies, then the payload
    const u32 w = Wait(kDocWaitPending);
    const size_t blocks = live.size();
    failAt = allocations + 5;
    EXPECT_EQ(Handle(Answer({{"a", "1"}})), 1u);
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(live.size(), blocks) << "lists and copies released";
    EXPECT_EQ(Peek32(link + kDocLinkWaitWalk), w);
}

} // namespace pairs
} // namespace ulink_test
