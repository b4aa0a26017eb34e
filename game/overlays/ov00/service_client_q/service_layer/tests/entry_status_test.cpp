// A caller's handle to its session entry and status: the caller's record
// and the handle's value through the real routines, the session's lookup and
// entry copy over a one-bucket entry table, and the status text parsed by the layer's own
// field reader and the C library's number conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/svcq_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace svcq_entry_status_test {
namespace {
using namespace svcqlayertest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRecordP = 0x02130000, kHandle = 0x02130100, kOutA = 0x02130110, kOutB = 0x02130111, kText = 0x02130200,
              kKeyA = 0x02130400, kKeyB = 0x02130410, kSession = 0x02131000, kEntry = 0x02131400,
              kRefused = 0x02131600, kTarget = 0x02140500, kTable = 0x02131700, kBuckets = 0x02131720,
              kBucket = 0x02131740, kDetailA = 0x02131780, kFieldsText = 0x02131800, kAwayText = 0x02131900;
constexpr u32 kEntryId = 0x3E8, kPosition = 5;
constexpr u32 kCallerRecordRequestGlobalsPool = 0x022E2C70;

// A session holding one entry (id kEntryId) in its entry table: one bucket
// of whole entries, hashed and compared by the session's own routines.
class SvcqEntryTableFixture : public SvcqLayerFixture {
protected:
    void PlantEntryTable() {
        Plant32(kHolder, kSession);
        Fill(kSession, 1536, 0);
        Plant32(kSession + kDocSessionHash, kTable);
        Plant32(kSession + kDocSessionCount, 8);
        Plant32(kTable + kUlhBuckets, kBuckets);
        Plant32(kTable + kUlhBucketCount, 1);
        Plant32(kTable + kUlhHash, DocEntryHash_routine.address);
        Plant32(kTable + kUlhCompare, DocEntryCompare_routine.address);
        Plant32(kBuckets, kBucket);
        Plant32(kBucket + kUlaCount, 1);
        Plant32(kBucket + kUlaCapacity, 4);
        Plant32(kBucket + kUlaElementSize, kDocEntryBytes);
        Plant32(kBucket + kUlaData, kEntry);
        Fill(kEntry, kDocEntryBytes, 0);
        Plant32(kEntry + kDocEntryId, kEntryId);
        Spy(HookDivS32_routine.address, fentest::SignedDivide); // the bucket's modulo
    }
};

class SvcqEntryStatusTest : public SvcqEntryTableFixture {
protected:
    void SetUp() override {
        SvcqLayerFixture::SetUp();
        PlantNumberConversion();
        Plant32(kHandleSetGlobals + 12, kHandleSet);
        Plant32(kHandleSet + kSvcqHandleSetHolder, kHolder);
        Plant32(kRequestGlobals + 4, kRequest);
        Plant32(kRequest + kSvcqRequestState, kSvcqRequestStateDone);
        PlantHandle(kHandle, 3, kEntryId);
        PlantString(kKeyA, "lv");
        PlantString(kKeyB, "st");
        Plant32(kSvcqStatusKeyAPool, kKeyA);
        Plant32(kSvcqStatusKeyBPool, kKeyB);
        // The caller's record P, which the request record holds (read through
        // the caller-record routine's own word).
        Plant32(kCallerRecordRequestGlobalsPool, kRequestGlobals);
        Plant32(kRequest + kSvcqRequestCallerRecord, kRecordP);
        // The entry's detail record A starts with the serial kPosition.
        PlantEntryTable();
        Plant32(kEntry + kDocEntryDetailA, kDetailA);
        PlantDistinct(kDetailA, 64, 7); // the record's other fields differ from the ones read
        Plant32(kDetailA + kDocDetailFirst, kPosition);
        Plant32(kDetailA + kDocDetailATextA, kFieldsText);
        Plant32(kDetailA + kDocDetailATextB, kAwayText);
        PlantString(kAwayText, "away");
        Spy(DocSetStatusText_routine.address); // the session's status text (not translated)
    }
    // Plants the entry's status and its field text (the session's record A).
    void Arrange() {
        Plant32(kDetailA + kDocDetailStatus, status_);
        PlantString(kFieldsText, fields_);
    }
    struct Status {
        u32 result, a, b;
        std::string text;
    };
    // The status call's result and whole effect: the two bytes always, the
    // text (with its zero) when one is given back, and what `also` names.
    void ExpectStatus(const Status& want, std::vector<ChangedBytes> also = {}) {
        Arrange();
        Put8(kOutA, 0xEE), Put8(kOutB, 0xEE);
        PlantString(kText, "old");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqEntryStatusGet_routine, {kHandle, kOutA, kOutB, kText}).r0, want.result);
        also.push_back(At8(kOutA, want.a));
        also.push_back(At8(kOutB, want.b));
        if (want.text != "old") {
            std::vector<u8> text(want.text.begin(), want.text.end());
            text.push_back(0);
            also.push_back({kText, text});
        }
        watch.ExpectChanges(also);
    }
    u32 status_ = 6;
    std::string fields_ = "/lv/300/st/7/";
};

TEST_F(SvcqEntryStatusTest, StatusAndFieldsOfAFoundEntry) {
    struct Case {
        u32 status;
        std::string fields;
        Status want;
    } cases[] = {
        {6, "/lv/300/st/7/", {6, 300 & 0xFF, 7, "away"}},
        {6, "/st/9/", {6, 0, 9, "away"}},                  // the first key missing
        {6, "/lv//st/12", {6, 0, 12, "away"}},             // an empty value
        {4, "/lv/3/st/4/", {4, 0, 0, "away"}},             // only status 6 carries the numbers
        {6, "/lv/-5/st/-1/", {6, 0xFB, 0xFF, "away"}},     // signed values, their low bytes
        {6, "/lv/3000000000/st/7/", {6, 0xFF, 7, "away"}}, // signed: past its range it clamps
        {0x1FF, "/lv/3/", {0xFF, 0, 0, "away"}},           // the status as a byte
        {0x10006, "/lv/3/st/4/", {6, 0, 0, "away"}},       // compared as a whole word: not 6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        status_ = c.status, fields_ = c.fields;
        Plant32(kClibErrorWord, 0);
        std::vector<ChangedBytes> also;
        if (c.fields.find("3000000000") != std::string::npos) also.push_back(At32(kClibErrorWord, kClibErrorRange));
        ExpectStatus(c.want, also);
    }
    // A detail record B with a status is the entry's record: its status, empty texts.
    constexpr u32 kDetailB = 0x02131A00;
    Fill(kDetailB, 64, 0), Plant32(kDetailB + kDocDetailStatus, 5);
    Plant32(kEntry + kDocEntryDetailB, kDetailB);
    ExpectStatus({5, 0, 0, ""});
    Plant32(kEntry + kDocEntryDetailB, 0);
    // Outputs not asked for are left alone.
    status_ = 0x1FF, fields_ = "/lv/3/";
    Arrange();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqEntryStatusGet_routine, {kHandle, 0, 0, 0}).r0, 0xFFu);
    watch.ExpectUnchanged();
    // Without the numbers, the second output alone is cleared as a byte: the one before it stays.
    status_ = 4, fields_ = "/lv/3/st/4/";
    Arrange();
    Put8(kOutA, 0xEE), Put8(kOutB, 0xEE);
    MemoryWatch single = WatchMemory();
    EXPECT_EQ(Call(SvcqEntryStatusGet_routine, {kHandle, 0, kOutB, 0}).r0, 4u);
    single.ExpectChanges({At8(kOutB, 0)});
}

TEST_F(SvcqEntryStatusTest, NoEntryGivesZeroAndClearsOnlyTheBytes) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"no handle set", [this] { Plant32(kHandleSetGlobals + 12, 0); }},
        {"request not done", [this] { Plant32(kRequest + kSvcqRequestState, 4); }},
        {"no request", [this] { Plant32(kRequestGlobals + 4, 0); }},
        {"own-key handle", [this] { PlantHandle(kHandle, 1, kEntryId); }},
        {"empty handle", [this] { PlantHandle(kHandle, 0, kEntryId); }},
        {"unknown id", [this] { Plant32(kEntry + kDocEntryId, kEntryId + 1); }},
        {"no detail record", [this] { Plant32(kEntry + kDocEntryDetailA, 0); }},
        {"no session", [this] { Plant32(kHolder, 0); }},
        {"serial past the entries", [this] { Plant32(kSession + kDocSessionCount, kPosition); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        ExpectStatus({0, 0, 0, "old"}); // the text output is not written
    }
    SetUp();
    PlantHandle(kHandle, 0, kEntryId);
    ExpectStatus({0, 0, 0, "old"});
    // The second output alone is cleared as a byte: the one before it stays.
    Arrange();
    Put8(kOutA, 0xEE), Put8(kOutB, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqEntryStatusGet_routine, {kHandle, 0, kOutB, 0}).r0, 0u);
        watch.ExpectChanges({At8(kOutB, 0)});
    }
    EXPECT_TRUE(CallsTo(HookDivS32_routine.address).empty()) << "a value below 1 is not looked up";
}

TEST_F(SvcqEntryStatusTest, RequestDoneOnlyInStateFive) {
    for (u32 state : {0u, 4u, 5u, 6u}) {
        Plant32(kRequest + kSvcqRequestState, state);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqRequestDone_routine, {}).r0, state == 5 ? 1u : 0u) << state;
        watch.ExpectUnchanged();
    }
    Plant32(kRequestGlobals + 4, 0);
    EXPECT_EQ(Call(SvcqRequestDone_routine, {}).r0, 0u);
}

TEST_F(SvcqEntryStatusTest, ChangeRoutineNeedsAHandleSet) {
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqHandleChangeRoutineSet_routine, {0x02150000, 0xAB}).r0, 1u);
        watch.ExpectChanges({At32(kHandleSet + kSvcqHandleSetChangeRoutine, 0x02150000),
                             At32(kHandleSet + kSvcqHandleSetChangeArg, 0xAB)});
    }
    Plant32(kHandleSetGlobals + 12, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqHandleChangeRoutineSet_routine, {1, 2}).r0, 0u);
        watch.ExpectUnchanged();
    }

    Plant32(kSvcqForwardFPool, kTarget);
    Fake(kTarget, [](u32* r) { return r[0] + r[3]; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqForwardF_routine, {0x100, 0x23, 9, 9}).r0, 0x123u);
    watch.ExpectUnchanged();
    auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
              (std::vector<u32>{0x100, 0, 0, 0x23}));
}

class SvcqEntryCheckTest : public SvcqEntryTableFixture {
protected:
    void SetUp() override {
        SvcqLayerFixture::SetUp();
        PlantEntryTable();
        Spy(DocSetStatusText_routine.address);
        Returns(DocEntryReleaseRequests_routine.address, 0x44);
        Plant32(kSvcqEntryMessageRefusedTextPool, kRefused);
    }
};

TEST_F(SvcqEntryCheckTest, PairLookupWantsEitherWord) {
    struct Case {
        u32 holder, session, idle, word8, word12;
        bool found;
        u32 want;
    } cases[] = {
        {0, kSession, 0, 1, 1, true, 0},
        {kHolder, 0, 0, 1, 1, true, 0},
        {kHolder, kSession, 1, 1, 1, true, 0},
        {kHolder, kSession, 0, 1, 0, true, 1},
        {kHolder, kSession, 0, 0, 1, true, 1},
        {kHolder, kSession, 0, 0, 0, true, 0},
        {kHolder, kSession, 0, 1, 1, false, 0},
        // The flag and both words are whole words: each set only in its high half.
        {kHolder, kSession, 0x00010000, 1, 1, true, 0},
        {kHolder, kSession, 0, 0x00010000, 0, true, 1},
        {kHolder, kSession, 0, 0, 0x00010000, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holder << " " << c.session << " " << c.idle << c.word8 << c.word12);
        fentest::callLog.calls.clear();
        Plant32(kHolder, c.session);
        Plant32(kSession + kDocSessionIdle, c.idle);
        Plant32(kEntry + kDocEntryDetailA, c.word8);
        Plant32(kEntry + kDocEntryDetailB, c.word12);
        Plant32(kEntry + kDocEntryId, c.found ? kEntryId : kEntryId + 1);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqEntryLookupPair_routine, {c.holder, kEntryId}).r0, c.want);
        watch.ExpectUnchanged();
    }
}

TEST_F(SvcqEntryCheckTest, MessageGoesToTheSessionOnlyWhenItTakesOne) {
    struct Case {
        u32 holder, session, idle, state, want;
        bool handled, refused;
    } cases[] = {
        {0, kSession, 0, 0, 2, false, false},         {kHolder, 0, 0, 0, 2, false, false},
        {kHolder, kSession, 1, 4, 0, false, false},   {kHolder, kSession, 0, 4, 2, false, true},
        {kHolder, kSession, 0, 3, 0x44, true, false}, {kHolder, kSession, 0x00010000, 4, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holder << " " << c.session << " " << c.idle << " " << c.state);
        fentest::callLog.calls.clear();
        Plant32(kHolder, c.session);
        Plant32(kSession + kDocSessionIdle, c.idle);
        Plant32(kSession + kDocSessionState, c.state);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqEntryMessage_routine, {c.holder, kEntryId}).r0, c.want);
        watch.ExpectUnchanged(); // the session layer's calls alone
        auto handled = CallsTo(DocEntryReleaseRequests_routine.address);
        ASSERT_EQ(handled.size(), c.handled ? 1u : 0u);
        if (c.handled) {
            EXPECT_EQ((std::vector<u32>{handled[0].r0, handled[0].r1, handled[0].r2}),
                      (std::vector<u32>{kHolder, kEntryId, 1}));
        }
        auto texts = CallsTo(DocSetStatusText_routine.address);
        ASSERT_EQ(texts.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(texts[0].r0, kHolder);
            EXPECT_EQ(texts[0].r1, kRefused);
        }
    }
}

} // namespace
} // namespace svcq_entry_status_test
