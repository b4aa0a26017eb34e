// A peer's status and information records and its sorted pair array.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/tests/ulink_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"

namespace ulink_test {
namespace peers {

constexpr u32 kOut = 0x02117000, kTexts = 0x02116000;

class DocPeerPairsTest : public ULinkTest {
protected:
    u32 pairs = 0;
    void SetUp() override {
        ULinkTest::SetUp();
        pairs = Call(ULibArrayCreate_routine, {kDocPairBytes, 1, DocPairRelease_routine.address}).r0;
        ASSERT_NE(pairs, 0u);
        const std::vector<std::pair<u32, std::string>> texts = {
            {kDocPairInsertNoKeyPool, "insert: no key"},
            {kDocPairInsertNoValuePool, "insert: no value"},
            {kDocPairUpdateNoKeyPool, "update: no key"},
            {kDocPairFindNoKeyPool, "find: no key"},
        };
        PlantPoolTexts(kTexts, texts);
    }
    u32 Text(const std::string& s) {
        static u32 slot = 0;
        const u32 a = kData + 0x800 + 64 * (slot++ % 32);
        PlantString(a, s);
        return a;
    }
    u32 Insert(const std::string& k, const std::string& v) {
        return Call(DocPeerPairInsert_routine, {kHandle, pairs, Text(k), Text(v)}).r0;
    }
    std::vector<std::pair<std::string, std::string>> Pairs() {
        std::vector<std::pair<std::string, std::string>> out;
        const u32 data = Peek32(pairs + kUlaData);
        for (u32 i = 0; i < Peek32(pairs + kUlaCount); i++) {
            const u32 e = data + kDocPairBytes * i;
            out.emplace_back(String(Peek32(e + kDocPairKey)), String(Peek32(e + kDocPairValue)));
        }
        return out;
    }
    using Pairs_ = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(DocPeerPairsTest, InsertKeepsCopiesInKeyOrder) {
    EXPECT_EQ(Insert("b", "2"), 0u);
    EXPECT_EQ(Insert("a", "1"), 0u);
    EXPECT_EQ(Insert("c", "3"), 0u);
    EXPECT_EQ(Pairs(), (Pairs_{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    const u32 key = Peek32(Peek32(pairs + kUlaData) + kDocPairKey);
    EXPECT_EQ(Size(key), 2u) << "a copy of its own";
    // A key already there goes in again beside it.
    EXPECT_EQ(Insert("b", "again"), 0u);
    EXPECT_EQ(Pairs().size(), 4u);
}

TEST_F(DocPeerPairsTest, NullArgumentsGiveTwoWithTheirOwnText) {
    struct Case {
        const fen::Routine& routine;
        bool key, value;
        const char* text;
    };
    const Case cases[] = {
        {DocPeerPairInsert_routine, false, true, "insert: no key"},
        {DocPeerPairInsert_routine, true, false, "insert: no value"},
        {DocPeerPairUpdate_routine, false, true, "update: no key"},
        {DocPeerPairFind_routine, false, true, "find: no key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlantString(kSession, "");
        const int before = allocations;
        const u32 key = c.key ? Text("k") : 0, last = c.value ? Text("v") : 0;
        Plant32(kOut, 0xAAAA);
        const u32 fourth = &c.routine == &DocPeerPairFind_routine ? kOut : last;
        // The status text and its zero, and nothing else: no pair, no out word.
        const std::string text = c.text;
        EXPECT_EQ(CallChanging(c.routine, {kHandle, pairs, key, fourth},
                               {{kSession, std::vector<u8>(text.c_str(), text.c_str() + text.size() + 1)}}),
                  2u);
        EXPECT_EQ(allocations, before);
    }
    EXPECT_TRUE(Pairs().empty());
}

TEST_F(DocPeerPairsTest, FindGivesThePresentKeysValueAndLeavesTheWordOtherwise) {
    for (const char* k : {"mode", "map", "rank", "zone"}) Insert(k, std::string(k) + "-v");
    for (const char* k : {"mode", "map", "rank", "zone"}) {
        Plant32(kOut, 0);
        const u32 key = Text(k);
        u32 value = 0;
        for (u32 i = 0; i < Peek32(pairs + kUlaCount); i++) {
            const u32 e = Peek32(pairs + kUlaData) + kDocPairBytes * i;
            if (String(Peek32(e + kDocPairKey)) == k) value = Peek32(e + kDocPairValue);
        }
        EXPECT_EQ(CallChanging(DocPeerPairFind_routine, {kHandle, pairs, key, kOut}, {fentest::At32(kOut, value)}),
                  0u);
        EXPECT_EQ(String(Peek32(kOut)), std::string(k) + "-v");
    }
    for (const char* k : {"", "m", "mapx", "zzz"}) {
        Plant32(kOut, 0xAAAA);
        const u32 key = Text(k);
        EXPECT_EQ(CallChanging(DocPeerPairFind_routine, {kHandle, pairs, key, kOut}, {}), 0u) << k;
    }
}

TEST_F(DocPeerPairsTest, UpdateReplacesAPresentValueOnly) {
    Insert("a", "1");
    Insert("b", "2");
    const u32 slot = Peek32(pairs + kUlaData) + kDocPairBytes, old = Peek32(slot + kDocPairValue);
    const u32 key = Peek32(slot + kDocPairKey), b = Text("b"), twenty = Text("twenty");
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocPeerPairUpdate_routine, {kHandle, pairs, b, twenty}).r0, 0u);
        // The second element's value word alone takes the copy, its key word kept; the copy is
        // the text and its zero.
        const u32 copy = Peek32(slot + kDocPairValue);
        EXPECT_NE(copy, twenty);
        watch.ExpectChanges({fentest::At32(slot + kDocPairValue, copy), {copy, {'t', 'w', 'e', 'n', 't', 'y', 0}}});
    }
    EXPECT_EQ(Peek32(slot + kDocPairKey), key);
    EXPECT_EQ(live.count(old), 0u) << "the old value is freed";
    const u32 q = Text("q"), x = Text("x");
    EXPECT_EQ(CallChanging(DocPeerPairUpdate_routine, {kHandle, pairs, q, x}, {}), 0u)
        << "an absent key changes nothing";
    EXPECT_EQ(Pairs(), (Pairs_{{"a", "1"}, {"b", "twenty"}}));
    EXPECT_EQ(Call(DocPeerPairUpdate_routine, {kHandle, pairs, Text("a"), 0}).r0, 0u);
    EXPECT_EQ(Peek32(Peek32(pairs + kUlaData) + kDocPairValue), 0u) << "a null value leaves no text";
}

class DocPeerRecordsTest : public ULinkTest {};

TEST_F(DocPeerRecordsTest, StatusFreeReleasesSecondTextFirstThenTheRecord) {
    const u32 status = Allocate(kDocPeerStatusBytes), a = Heap("first"), b = Heap("second");
    PlantDistinct(status, kDocPeerStatusBytes, 0x31);
    Plant32(status + kDocPeerStatusBlockA, a);
    Plant32(status + kDocPeerStatusBlockB, b);
    freed.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(DocPeerStatusFree_routine, {status});
    // Each text's word is cleared after its free; the record's other fields stay.
    watch.ExpectStores({{status + kDocPeerStatusBlockB, 4, 0}, {status + kDocPeerStatusBlockA, 4, 0}});
    watch.ExpectChanges({fentest::ZerosAt(status + kDocPeerStatusBlockA, 8)});
    EXPECT_EQ(freed, (std::vector<u32>{b, a, status}));
}

TEST_F(DocPeerRecordsTest, InfoFreeReleasesTextsArrayAndRecord) {
    struct Case {
        const char* what;
        bool texts, array;
    };
    for (const Case& c : {Case{"full", true, true}, Case{"no texts", false, true}, Case{"no array", true, false}}) {
        SCOPED_TRACE(c.what);
        const u32 info = Allocate(60);
        PlantDistinct(info, 60, 0x47);
        std::vector<u32> expected;
        for (u32 i = 0; i < kDocPeerInfoBlockCount; i++) {
            if (c.texts) expected.push_back(Heap("text " + std::to_string(i)));
            Plant32(info + kDocPeerInfoBlocks + 4 * i, c.texts ? expected.back() : 0);
        }
        u32 key = 0, value = 0, pairs = 0, elements = 0;
        if (c.array) {
            pairs = Call(ULibArrayCreate_routine, {kDocPairBytes, 1, DocPairRelease_routine.address}).r0;
            key = Heap("k"), value = Heap("v");
            Plant32(kData, key), Plant32(kData + 4, value);
            Call(ULibArrayAppend_routine, {pairs, kData});
            elements = Peek32(pairs + kUlaData);
            expected.push_back(key), expected.push_back(value);
            expected.push_back(elements), expected.push_back(pairs);
        }
        Plant32(info + kDocPeerInfoPairs, pairs);
        expected.push_back(info);
        // Without an array there is nothing to destroy: an array record read
        // at address 0 would hand its release whatever lies there. (Guest
        // address 0 reads as zeros here, so the destroy call itself is watched.)
        if (!c.array) Spy(ULibArrayDestroy_routine.address);
        freed.clear();
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(DocPeerInfoFree_routine, {info});
            // Every text word and the array word end at 0, each stored once; the
            // array's own bytes are its destroy's.
            std::vector<fentest::BusStore> stores;
            for (u32 i = 0; i < kDocPeerInfoBlockCount; i++)
                stores.push_back({info + kDocPeerInfoBlocks + 4 * i, 4, 0});
            stores.push_back({info + kDocPeerInfoPairs, 4, 0});
            std::vector<fentest::ChangedBytes> rows = {fentest::ZerosAt(info + kDocPeerInfoBlocks, 16),
                                                       fentest::At32(info + kDocPeerInfoPairs, 0)};
            if (c.array) {
                const std::vector<fentest::ChangedBytes> own =
                    watch.AsLeftWithin({{pairs, pairs + kULibArrayBytes}, {elements, elements + kDocPairBytes}});
                rows = rows + own;
                std::vector<fentest::BusStore> seen = watch.Stores(), mine;
                for (const fentest::BusStore& st : seen)
                    if (st.address - info < 60) mine.push_back(st);
                EXPECT_EQ(mine, stores);
            } else {
                watch.ExpectStores(stores);
            }
            watch.ExpectChanges(rows);
        }
        if (!c.array) {
            EXPECT_TRUE(CallsTo(ULibArrayDestroy_routine.address).empty());
            RemoveRow(ULibArrayDestroy_routine.address);
        }
        EXPECT_EQ(freed, expected);
    }
}

} // namespace peers
} // namespace ulink_test
