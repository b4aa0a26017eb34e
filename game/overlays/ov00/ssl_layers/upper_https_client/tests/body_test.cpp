// Request bodies: the announced length of form, multipart and DIME bodies
// (hand-worked), the content type, the entries the start builds and their
// release with the request.
#include "game/overlays/ov00/ssl_layers/upper_https_client/tests/upclient_fixture.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"

namespace upclient_test {
namespace {

constexpr u32 kPartBytes = 24;

struct Part {
    u32 kind;
    std::string name;
    u32 w8 = 0, w12 = 0, w16 = 0, w20 = 0; // kind-specific words (texts planted by the test)
};

class UpBodyTest : public UpClientTest {
protected:
    static constexpr u32 kSet = 0x02130000, kTexts = 0x02131000,
                         kEntryRelease = UpHttpsBodyEntryRelease_routine.address;
    u32 textAt = kTexts;
    u32 req = 0;

    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectRequestStoreWidths(watch, req); }
    void SetUp() override {
        UpClientTest::SetUp();
        // The word-4 reader, as its contract has it.
        Fake(UpHttpsWord4_routine.address, [this](u32* r) { return Peek32(r[0] + 4); });
        Spy(kEntryRelease);
        Plant32(kUpHttpsBoundaryPool, Text(std::string(20, '-')));
        Plant32(kUpHttpsDimeIdPool, Text("id"));
        Plant32(kUpHttpsDimeTypePool, Text("type/x"));
        req = Create();
        Fill(kSet, 28, 0);
    }

public: // the cases' builders
    u32 Text(const std::string& s) {
        const u32 at = textAt;
        PlantString(at, s);
        textAt += (static_cast<u32>(s.size()) + 4) & ~3u;
        return at;
    }
    // A data record {data, length}.
    u32 Record(u32 length) {
        const u32 at = textAt;
        Plant32(at, kTexts), Plant32(at + 4, length);
        textAt += 8;
        return at;
    }

protected:
    void Parts(const std::vector<Part>& parts, u32 multipart, u32 dime) {
        const u32 array = NewArray(kPartBytes, 0);
        for (const Part& p : parts) {
            const u32 at = Peek32(array + 20) + Peek32(array) * kPartBytes;
            ASSERT_LT(Peek32(array), 8u);
            Plant32(at, p.kind), Plant32(at + 4, p.name.empty() ? 0 : Text(p.name)), Plant32(at + 8, p.w8);
            Plant32(at + 12, p.w12), Plant32(at + 16, p.w16), Plant32(at + 20, p.w20);
            Plant32(array, Peek32(array) + 1);
        }
        Plant32(kSet + kUbsParts, array);
        Plant32(kSet + kUbsMultipart, multipart);
        Plant32(kSet + kUbsDime, dime);
        Plant32(req + kUhrBodySet, kSet);
    }
    u32 Length() { return CallOnRequest(UpHttpsBodyLength_routine, req, {req}); }
};

TEST_F(UpBodyTest, LengthsOfFormMultipartAndDimeBodies) {
    struct Case {
        const char* what;
        std::function<std::vector<Part>(UpBodyTest&)> parts;
        u32 multipart, dime, length;
    } cases[] = {
        {"form: two text parts",
         [](UpBodyTest&) {
             return std::vector<Part>{{0, "a", 0, 1}, {0, "bc", 0, 0}};
         },
         0, 0, 3 + 3 + 1},
        {"form: widened characters count twice more",
         [](UpBodyTest&) {
             return std::vector<Part>{{0, "q", 0, 3, 1, 2}};
         },
         0, 0, 1 + 3 + 4 + 1},
        {"form: a data record",
         [](UpBodyTest& t) {
             return std::vector<Part>{{3, "", t.Record(10)}};
         },
         0, 0, 10},
        {"form: stream and memory parts add nothing",
         [](UpBodyTest&) {
             return std::vector<Part>{{2, "m", 0, 50}, {0, "a", 0, 1}};
         },
         0, 0, 3 + 1},
        {"form: no parts", [](UpBodyTest&) { return std::vector<Part>{}; }, 0, 0, 0},
        {"multipart: one text part",
         [](UpBodyTest&) {
             return std::vector<Part>{{0, "a", 0, 3}};
         },
         1, 0, 20 + 47 + 1 + 3 + 20 + 4},
        {"multipart: a memory part with its file name",
         [](UpBodyTest& t) {
             return std::vector<Part>{{2, "file", 0, 100, t.Text("a.bin123"), t.Text("image/png1")}};
         },
         1, 0, 20 + 76 + 4 + 10 + 100 + 8 + 24},
        {"multipart: a data record with the DIME texts",
         [](UpBodyTest& t) {
             return std::vector<Part>{{3, "", t.Record(10)}};
         },
         1, 0, 10 + 2 + 2 + 2 + 6 + 2 + 24},
        {"DIME: a memory part, fill to four",
         [](UpBodyTest& t) {
             return std::vector<Part>{{2, "abcde", 0, 6, 0, t.Text("text/html")}};
         },
         1, 1, 12 + 5 + 9 + 6 + 3 + 3 + 2},
        {"DIME: text parts take no fill",
         [](UpBodyTest&) {
             return std::vector<Part>{{0, "ab", 0, 5}};
         },
         1, 1, 12 + 2 + 5},
        {"DIME: a data record",
         [](UpBodyTest& t) {
             return std::vector<Part>{{3, "", t.Record(10)}};
         },
         1, 1, 12 + 10 + 2 + 2 + 2 + 6 + 2},
        // Lengths and sizes are words: each past 16 bits once.
        {"form: lengths past 16 bits",
         [](UpBodyTest&) {
             return std::vector<Part>{{0, "q", 0, 0x10003, 1, 0x10002}};
         },
         0, 0, 1 + 0x10003 + 2 * 0x10002 + 1},
        {"multipart: a text part past 16 bits",
         [](UpBodyTest&) {
             return std::vector<Part>{{0, "a", 0, 0x10003}};
         },
         1, 0, 20 + 47 + 1 + 0x10003 + 20 + 4},
        {"multipart: a memory part past 16 bits",
         [](UpBodyTest& t) {
             return std::vector<Part>{{2, "file", 0, 0x10064, t.Text("a.bin123"), t.Text("image/png1")}};
         },
         1, 0, 20 + 76 + 4 + 10 + 0x10064 + 8 + 24},
        {"DIME: a memory part past 16 bits",
         [](UpBodyTest& t) {
             return std::vector<Part>{{2, "abcde", 0, 0x10006, 0, t.Text("text/html")}};
         },
         1, 1, 12 + 5 + 9 + 0x10006 + 3 + 3 + 2},
        {"DIME: a data record past 16 bits",
         [](UpBodyTest& t) {
             return std::vector<Part>{{3, "", t.Record(0x1000A)}};
         },
         1, 1, 12 + 0x1000A + 2 + 2 + 2 + 6 + 2},
        {"a part of kind 4",
         [](UpBodyTest&) {
             return std::vector<Part>{{0, "a", 0, 3}, {4, "x"}};
         },
         1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Parts(c.parts(*this), c.multipart, c.dime);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Length(), c.length);
        watch.ExpectUnchanged(); // measured only
        ExpectRequestStoreWidths(watch, req);
    }
    Plant32(req + kUhrBodySet, 0);
    EXPECT_EQ(Length(), 0u) << "no body set";
}

TEST_F(UpBodyTest, AStreamPartsLengthIsItsEntrysSize) {
    Parts({{1, "up", 0, Text("f.txt"), Text("text/plain")}}, 1, 0);
    const u32 entries = NewArray(kUpHttpsBodyEntryBytes, 0);
    Plant32(entries, 1);
    Plant32(Peek32(entries + 20) + kUbeSize, 1000);
    Plant32(req + kUhrBodyEntries, entries);
    EXPECT_EQ(Length(), 20u + 76 + 2 + 10 + 1000 + 5 + 24);
    Plant32(kSet + kUbsDime, 1);
    EXPECT_EQ(Length(), 12u + 2 + 10 + 1000 + 2 + 2 + 0);
    Plant32(Peek32(entries + 20) + kUbeSize, 0x103E8); // a size past 16 bits
    EXPECT_EQ(Length(), 12u + 2 + 10 + 0x103E8 + 2 + 2 + 0);
}

TEST_F(UpBodyTest, TheContentTypeFollowsTheSetsFlags) {
    const u32 texts[5] = {Text("none"), Text("dime"), Text("multi"), Text("mode"), Text("form")};
    const u32 pools[5] = {kUpHttpsContentTypeNonePool, kUpHttpsContentTypeDimePool, kUpHttpsContentTypeMultipartPool,
                          kUpHttpsContentTypeHeaderModePool, kUpHttpsContentTypeFormPool};
    for (int i = 0; i < 5; i++) Plant32(pools[i], texts[i]);
    struct Case {
        u32 set, multipart, headerMode, dime;
        int text;
    } cases[] = {{0, 1, 1, 1, 0},
                 {kSet, 1, 1, 1, 1},
                 {kSet, 1, 1, 0, 2},
                 {kSet, 0, 1, 0, 3},
                 {kSet, 0, 0, 0, 4},
                 // Each flag is a whole word: set in its high half alone it counts.
                 {kSet, 0, 0, 0x10000, 1},
                 {kSet, 0x10000, 0, 0, 2},
                 {kSet, 0, 0x10000, 0, 3}};
    for (const Case& c : cases) {
        Plant32(req + kUhrBodySet, c.set);
        Plant32(kSet + kUbsMultipart, c.multipart);
        Plant32(kSet + kUbsHeaderMode, c.headerMode);
        Plant32(kSet + kUbsDime, c.dime);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallOnRequest(UpHttpsBodyContentType_routine, req, {req}), texts[c.text]) << c.text;
        watch.ExpectUnchanged();
        ExpectRequestStoreWidths(watch, req);
    }
    // The owned flag is the set's +24 word, whole.
    Plant32(kSet + kUbsOwned, 0x00010000);
    EXPECT_EQ(CallChanging(UpHttpsBodySetIsOwned_routine, {kSet}, {}), 0x00010000u);
}

TEST_F(UpBodyTest, PrepareBuildsOneEntryPerPartAndTheLength) {
    Parts({{0, "a", 0, 1}, {2, "m", 0, 8}, {0, "bc", 0, 0}}, 0, 0);
    Plant32(kSet + kUbsProgressCallback, 0x02085000);
    Plant32(kSet + kUbsArg, 0xBEEF5A17);
    Plant32(kSet + kUbsHeaderMode, 1);
    for (u32 field : {kUhrBodyEntryIndex, kUhrBodySent, kUhrBodyDone}) Plant32(req + field, 0x05050505);
    for (u32 field : {kUhrBodyLength, kUhrBodyProgressCallback, kUhrBodySetArg, kUhrExpectContinue})
        Plant32(req + field, 0xA5A5A5A5);
    {
        // Of the request, the counts reset, the set's callback and argument,
        // the entries, the length and the pause; the entries are the heap's.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallOnRequest(UpHttpsBodyPrepare_routine, req, {req}), 1u);
        using fentest::At32;
        watch.ExpectChangesWithin(
            {{req, req + kUpHttpsRequestBytes}, {kSet, kSet + 28}},
            {At32(req + kUhrBodyEntryIndex, 0), At32(req + kUhrBodySent, 0), At32(req + kUhrBodyDone, 0),
             At32(req + kUhrBodyLength, 8), At32(req + kUhrBodyProgressCallback, 0x02085000),
             At32(req + kUhrBodySetArg, 0xBEEF5A17), At32(req + kUhrBodyEntries, Peek32(req + kUhrBodyEntries)),
             At32(req + kUhrExpectContinue, 1)});
        ExpectRequestStoreWidths(watch, req);
    }
    const u32 entries = Peek32(req + kUhrBodyEntries), parts = Peek32(kSet + kUbsParts);
    ASSERT_NE(entries, 0u);
    ASSERT_EQ(Peek32(entries), 3u);
    for (u32 i = 0; i < 3; i++) {
        const u32 e = Peek32(entries + 20) + 16 * i;
        EXPECT_EQ(Peek32(e + kUbePart), Peek32(parts + 20) + kPartBytes * i) << "the part's element";
        EXPECT_EQ(Peek32(e + kUbeProgress), ~0u) << "header not written yet";
    }
    EXPECT_EQ(Peek32(req + kUhrBodyLength), 3u + 3 + 2) << "form: two text parts, the memory part adds nothing";
    EXPECT_EQ(Peek32(req + kUhrBodyProgressCallback), 0x02085000u);
    EXPECT_EQ(Peek32(req + kUhrBodySetArg), 0xBEEF5A17u);
    EXPECT_EQ(Peek32(req + kUhrExpectContinue), 1u);
    for (u32 field : {kUhrBodyEntryIndex, kUhrBodySent, kUhrBodyDone}) EXPECT_EQ(Peek32(req + field), 0u);
    // Any other second header mode does not wait for a 100 response.
    Plant32(kSet + kUbsHeaderMode, 2);
    EXPECT_EQ(CallOnRequest(UpHttpsBodyPrepare_routine, req, {req}), 1u);
    EXPECT_EQ(Peek32(req + kUhrExpectContinue), 0u);
    // No entry array: 0, with the counts reset and the set's words taken, and
    // nothing measured (the length stays 0, the pause as it was).
    for (u32 field : {kUhrBodyEntryIndex, kUhrBodySent, kUhrBodyDone, kUhrBodyLength})
        Plant32(req + field, 0x05050505);
    Plant32(req + kUhrBodyProgressCallback, 0xA5A5A5A5), Plant32(req + kUhrBodySetArg, 0xA5A5A5A5);
    Plant32(req + kUhrBodyEntries, 0x5A5A5A5A);
    failAt = allocations + 1;
    {
        using fentest::At32;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallOnRequest(UpHttpsBodyPrepare_routine, req, {req}), 0u);
        watch.ExpectChangesWithin({{req, req + kUpHttpsRequestBytes}, {kSet, kSet + 28}},
                                  {At32(req + kUhrBodyEntryIndex, 0), At32(req + kUhrBodySent, 0),
                                   At32(req + kUhrBodyDone, 0), At32(req + kUhrBodyLength, 0),
                                   At32(req + kUhrBodyProgressCallback, 0x02085000),
                                   At32(req + kUhrBodySetArg, 0xBEEF5A17), At32(req + kUhrBodyEntries, 0)});
        ExpectRequestStoreWidths(watch, req);
    }
    failAt = 0;
    Plant32(req + kUhrBodySet, 0);
    EXPECT_EQ(CallChanging(UpHttpsBodyPrepare_routine, {req}, {}), 0u) << "no body set";
}

TEST_F(UpBodyTest, APartThatCannotBeSentUndoesThePrepare) {
    struct Case {
        const char* what;
        Part bad;
    } cases[] = {{"kind 4", {4, "x"}}, {"a stream part without a stream", {1, "s", 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Parts({{0, "a", 0, 1}, {3, "", Record(4)}, c.bad}, 1, 0);
        const size_t withParts = live.size();
        EXPECT_EQ(CallOnRequest(UpHttpsBodyPrepare_routine, req, {req}), 0u);
        EXPECT_EQ(Peek32(req + kUhrBodyEntries), 0u);
        EXPECT_EQ(live.size(), withParts) << "the entry array is gone";
        const std::vector<fentest::Call> released = CallsTo(kEntryRelease);
        ASSERT_EQ(released.size(), 2u);
        ASSERT_GE(freed.size(), 2u);
        const u32 storage = freed[freed.size() - 2]; // the entry array's block, freed before its record
        EXPECT_EQ(released[0].r0, storage + 16) << "from the last entry built down";
        EXPECT_EQ(released[1].r0, storage);
        ExpectCallsTo(kEntryRelease, {{storage + 16}, {storage}}); // (entry)
    }
}

TEST_F(UpBodyTest, ReleasingTheRequestLetsGoOfEntriesAndOnlyAnOwnedSet) {
    struct Case {
        u32 owned;
        bool prepared; // without entries the release itself frees an owned set
    } cases[] = {{1, true}, {0, true}, {1, false}, {0x10000, true}}; // the flag is a whole word
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.owned << c.prepared);
        fentest::callLog.calls.clear();
        req = Create();
        Parts({{0, "a", 0, 1}, {0, "b", 0, 1}}, 0, 0);
        Plant32(kSet + kUbsOwned, c.owned);
        const u32 parts = Peek32(kSet + kUbsParts);
        u32 entries = 0, storage = 0;
        if (c.prepared) {
            ASSERT_EQ(CallOnRequest(UpHttpsBodyPrepare_routine, req, {req}), 1u);
            entries = Peek32(req + kUhrBodyEntries), storage = Peek32(entries + 20);
        }
        if (c.owned) live[kSet] = 28; // an owned set is the client's block
        EXPECT_EQ(CallOnRequest(UpHttpsRequestRelease_routine, req, {req}), 1u);
        const std::vector<fentest::Call> released = CallsTo(kEntryRelease);
        ASSERT_EQ(released.size(), c.prepared ? 2u : 0u);
        ExpectCallsTo(kEntryRelease, c.prepared ? std::vector<fentest::ArgList>{{storage}, {storage + 16}}
                                                : std::vector<fentest::ArgList>{});
        if (c.prepared) {
            EXPECT_EQ(released[0].r0, storage) << "in index order";
            EXPECT_EQ(released[1].r0, storage + 16);
            EXPECT_EQ(live.count(entries), 0u);
        }
        EXPECT_EQ(live.count(parts), c.owned ? 0u : 1u) << "the part array goes with an owned set";
        EXPECT_EQ(live.count(kSet), 0u);
        EXPECT_EQ(Peek32(req + kUhrBodySet), c.owned ? 0u : kSet);
        if (!c.owned) {
            EXPECT_EQ(Peek32(parts), 2u) << "a set that is not owned stays the caller's";
        }
    }
}

// A stream part is usable only once its stream has been measured: to its
// end, its position taken, back to its start.
TEST_F(UpBodyTest, AStreamPartThatCannotBeMeasuredIsNotUsable) {
    constexpr u32 kEntry = 0x02132000, kPart = 0x02132100, kStream = 0x02132200;
    struct Case {
        const char* what;
        u32 stream, seek, tell, result;
    } cases[] = {
        {"no stream to measure", 0, 0, 1234, 0},
        {"the seek to the end fails", kStream, ~0u, 0, 0},
        {"no position", kStream, 0, ~0u, 0},
        {"measured", kStream, 0, 0x00123456, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Returns(StreamSeek_routine.address, c.seek);
        Returns(StreamTell_routine.address, c.tell);
        Returns(StreamRewind_routine.address, 0);
        PlantDistinct(kEntry, kUpHttpsBodyEntryBytes, 3);
        Plant32(kEntry + kUbePart, kPart), Plant32(kEntry + kUbeStream, c.stream);
        Plant32(kPart + kUbpKind, kUbpKindStream);
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kEntry + kUbeProgress, ~0u)};
        std::vector<fentest::CallRow> calls;
        if (c.stream != 0) calls.push_back({StreamSeek_routine.address, {kStream, 0, 2}});
        if (c.stream != 0 && c.seek == 0) {
            rows.push_back(fentest::At32(kEntry + kUbeSize, c.tell));
            calls.push_back({StreamTell_routine.address, {kStream}});
        }
        if (c.result == 1) calls.push_back({StreamRewind_routine.address, {kStream}});
        EXPECT_EQ(CallChanging(UpHttpsBodyEntrySize_routine, {kEntry}, rows), c.result);
        ExpectCallList(calls);
    }
}

// A stream part over the C library's real streams, on a scripted device:
// +0 position, +4 size of the file behind it.
void DevicePosition() {
    u32* r = recomp.regs;
    u32 off = RecompRead32(r[1]);
    if (r[2] == 2) off += RecompRead32(r[0] + 4);
    RecompWrite32(r[0], off);
    RecompWrite32(r[1], off);
    r[0] = 0;
    fen::ReturnToLr();
}
void Answer1() { recomp.regs[0] = 1, fen::ReturnToLr(); }
void Answer0() { fen::ReturnToLr(); }

class UpBodyStreamTest : public UpBodyTest {
protected:
    static constexpr u32 kStream = 0x02140000, kBuffer = 0x02140100, kDevice = 0x02140200, kProc = 0x02140300,
                         kStdStreams = 0x02141000, kErrorWord = 0x02142000, kMutexes = 0x02143000,
                         kOwners = 0x02143100, kCounts = 0x02143200, kKernel = 0x02143300, kThread = 0x02143400;
    void SetUp() override {
        UpBodyTest::SetUp();
        Double(kProc, DevicePosition);
        Double(SysMutexTryLock_routine.address, Answer1);
        Double(SysMutexUnlock_routine.address, Answer0);
        for (u32 pool : {0x020867ACu, 0x02086E68u, 0x02086E6Cu, 0x02086E70u, 0x0208717Cu, 0x02087180u, 0x02087184u,
                         0x020864F0u, 0x02086558u})
            Plant32(pool, kStdStreams);
        for (u32 pool : {0x02086D64u, 0x02087068u}) Plant32(pool, kErrorWord);
        for (u32 base : {0x020867B0u, 0x02086E74u, 0x02087188u}) {
            Plant32(base, kMutexes), Plant32(base + 4, kKernel), Plant32(base + 8, kOwners),
                Plant32(base + 12, kCounts);
        }
        Plant32(kKernel + 4, kThread);
        Plant32(kThread + 108, 7);
        Fill(kStream, 76, 0);
        Plant32(kDevice, 0);
        Plant32(kDevice + 4, 1000);
        Plant32(kStream + 0x00, kDevice);
        Plant32(kStream + 0x04, 0x84);
        Plant32(kStream + 0x1C, kBuffer);
        Plant32(kStream + 0x20, 8);
        Plant32(kStream + 0x38, kProc);
    }
};

TEST_F(UpBodyStreamTest, AStreamPartIsMeasuredAndRewoundWhenTheBodyIsPrepared) {
    Parts({{1, "up", kStream, Text("f.txt"), Text("text/plain")}}, 1, 0);
    EXPECT_EQ(CallOnRequest(UpHttpsBodyPrepare_routine, req, {req}), 1u);
    const u32 entry = Peek32(Peek32(req + kUhrBodyEntries) + 20);
    EXPECT_EQ(Peek32(entry + kUbeStream), kStream) << "the part's stream";
    EXPECT_EQ(Peek32(entry + kUbeSize), 1000u);
    EXPECT_EQ(Peek32(req + kUhrBodyLength), 20u + 76 + 2 + 10 + 1000 + 5 + 24);
    EXPECT_EQ(Call(StreamTell_routine, {kStream}).r0, 0u) << "rewound for the body writer";
}

} // namespace
} // namespace upclient_test
