// The two sort orders by rule, the digest against the formula worked by
// hand, and the history's push and lookup.
#include "game/main/scene/tests/scene_fixture.h"

namespace order_history_test {
namespace {
using namespace scenetest;

class SceneOrderHistoryTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        PlantAnchorPools({0x0205FA34, 0x0205FAAC, 0x0205C850});
        Fill(kBlock, 0x400, 0);
        // Key k sits at table position k + 0x40; the flag of an odd key is 0.
        Fake(IdTable213Find_routine.address, [](u32* r) { return r[0] + 0x40; });
        Fake(GameVarFlag54_routine.address, [](u32* r) { return r[0] % 2 ? 0u : 3u; });
    }
};

TEST_F(SceneOrderHistoryTest, OrdersByRule) {
    struct Case {
        Entry a, b;
        u32 orderA, orderB;
    } cases[] = {
        {{.kind = 0, .key = 4, .key2 = 3}, {.kind = 0, .key = 4, .key2 = 1}, 1, 1},
        {{.kind = 0, .key = 4, .key2 = 1}, {.kind = 0, .key = 4, .key2 = 3}, 0, 0},
        {{.kind = 0, .key = 5}, {.kind = 0, .key = 4}, 1, 1},
        {{.kind = 5, .key = 4}, {.kind = 0, .key = 4}, 1, 1},
        {{.kind = 0, .key = 4}, {.kind = 5, .key = 4}, 0, 0},
        {{.kind = 8, .key = 3}, {.kind = 0, .key = 4}, 0, 0},
        {{.kind = 14, .key = 4}, {.kind = 0, .key = 4}, 0, 1},
        {{.kind = 0, .key = 4}, {.kind = 14, .key = 4}, 0, 0},
        {{.kind = 0, .key = 6}, {.kind = 14, .key = 4}, 1, 1},
        {{.kind = 3, .variant = 3, .key = 5}, {.kind = 0, .key = 9}, 1, 1}, // flag 0: sinks
        {{.kind = 3, .variant = 3, .key = 4}, {.kind = 0, .key = 4}, 1, 1}, // flag set, same key
        {{.kind = 3, .variant = 3, .key = 4}, {.kind = 0, .key = 6}, 0, 0},
        {{.kind = 0, .key = 9}, {.kind = 3, .variant = 3, .key = 5}, 0, 0},
        {{.kind = 0, .key = 9}, {.kind = 3, .variant = 3, .key = 4}, 1, 1},
        {{.kind = 0, .key = 4}, {.kind = 3, .variant = 3, .key = 4}, 0, 0},
        {{.kind = 6, .variant = 4, .key = 5}, {.kind = 0, .key = 9}, 0, 1},
        {{.kind = 0, .key = 9}, {.kind = 6, .variant = 4, .key = 5}, 1, 0},
        {{.kind = 3, .variant = 3, .key = 8}, {.kind = 3, .variant = 3, .key = 7}, 1, 1}, // a's flag alone
        // Keys past 127 compare unsigned.
        {{.kind = 0, .key = 0x90}, {.kind = 0, .key = 0x10}, 1, 1},
        {{.kind = 0, .key = 4, .key2 = 0x85}, {.kind = 0, .key = 4, .key2 = 1}, 1, 1},
        {{.kind = 8, .key = 0x90}, {.kind = 0, .key = 0x10}, 1, 1},
        {{.kind = 0, .key = 0x90}, {.kind = 5, .key = 0x10}, 1, 1},
    };
    // The key whose flag decides, or none: a's when a is of a special class, else b's.
    auto flagKey = [](const Entry& a, const Entry& b, bool wide) -> s32 {
        auto special = [wide](const Entry& e) {
            return (e.kind == 3 && e.variant == 3) || (wide && e.kind == 6 && e.variant == 4);
        };
        return special(a) ? static_cast<s32>(a.key) : special(b) ? static_cast<s32>(b.key) : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.kind << "/" << c.a.key << " vs " << c.b.kind << "/" << c.b.key);
        PutEntry(kScratch, c.a);
        PutEntry(kScratch + 32, c.b);
        for (bool wide : {false, true}) {
            callLog.calls.clear();
            EXPECT_EQ(
                CallChanging(wide ? Entry32OrderB_routine : Entry32OrderA_routine, {kScratch, kScratch + 32}, {}),
                wide ? c.orderB : c.orderA)
                << (wide ? "order B" : "order A");
            const s32 key = flagKey(c.a, c.b, wide);
            if (key < 0) {
                EXPECT_TRUE(callLog.calls.empty());
            } else {
                ExpectCallList({{IdTable213Find_routine.address, {static_cast<u32>(key)}},
                                {GameVarFlag54_routine.address, {static_cast<u32>(key) + 0x40}}});
            }
        }
    }
}

TEST_F(SceneOrderHistoryTest, DigestByHand) {
    // kind 1, variant 2, keys 3 and 4, random 0x00010203, symbol 5, ids A..D 6, -1, 7, 0x8001,
    // parameter kind 2 value 9, extra 1 value 3:
    //   (2<<11) + 1 + 3 + 4 + (0x10203<<8) + (5<<13) + (6<<12) + (-1<<16) + (7<<4)
    //   + (0x8001<<24) + (2<<2) + (9<<1) + (1<<21) + (3<<22)
    Entry e{.state = 5,
            .kind = 1,
            .variant = 2,
            .key = 3,
            .key2 = 4,
            .random = 0x00010203,
            .idA = 6,
            .idB = -1,
            .idC = 7,
            .idD = static_cast<s32>(0x8001),
            .paramKind = 2,
            .param = 9,
            .extra = 1,
            .extraValue = 3};
    PutEntry(kScratch, e);
    Put8(kScratch + 0x0C, 5);
    const u32 expect = 0x1000u + 1 + 3 + 4 + 0x01020300u + 0xA000u + 0x6000u + 0xFFFF0000u + 0x70u + 0x01000000u +
                       8u + 18u + 0x200000u + 0xC00000u;
    EXPECT_EQ(CallChanging(Entry32Digest_routine, {kScratch}, {}), expect);
    Put8(kScratch, 9);
    Put16(kScratch + 6, 0x7777);
    EXPECT_EQ(CallChanging(Entry32Digest_routine, {kScratch}, {}), expect) << "state and spare bytes take no part";
    Put8(kScratch + 0x16, 5);
    const u32 kind5 = CallChanging(Entry32Digest_routine, {kScratch}, {});
    EXPECT_EQ(kind5, expect - 8 - 18 + 20);
    Put16(kScratch + 0x18, 1234);
    EXPECT_EQ(CallChanging(Entry32Digest_routine, {kScratch}, {}), kind5) << "parameter kind 5 drops the value";
    // Signed ids A and C, bytes and the parameter halfword with their top bits set.
    e.kind = 0x81, e.variant = 0x82, e.key = 0x85, e.key2 = 0x84, e.idA = -6, e.idC = -7;
    e.paramKind = 0x86, e.param = 0x8009, e.extra = 0x87;
    PutEntry(kScratch, e);
    Put8(kScratch + 0x0C, 0x85);
    const u32 signedRow = (0x82u << 11) + 0x81 + 0x85 + 0x84 + 0x01020300u + (0x85u << 13) + (0xFFFFFFFAu << 12) +
                          0xFFFF0000u + (0xFFFFFFF9u << 4) + 0x01000000u + (0x86u << 2) + (0x8009u << 1) +
                          (0x87u << 21) + 0xC00000u;
    EXPECT_EQ(CallChanging(Entry32Digest_routine, {kScratch}, {}), signedRow);
}

TEST_F(SceneOrderHistoryTest, HistoryKeepsTheNewestSixteen) {
    Call(Entry32BlockReset_routine, {});
    PutEntry(kScratch, {.state = 5, .kind = 1, .key = 0xFF, .key2 = 1});
    EXPECT_EQ(CallChanging(EntryHistoryContains_routine, {kScratch}, {}), 0u) << "a reset history holds no digest";
    // Keys 0xFF and 1 and a digest of 0 (0xFF + 1 + (-16 << 4)) are what a reset record holds.
    PutEntry(kScratch, {.state = 5, .key = 0xFF, .key2 = 1, .idC = -16});
    Put8(kScratch + scene::kEntrySymbol, 0);
    EXPECT_EQ(CallChanging(EntryHistoryContains_routine, {kScratch}, {}), 1u);
    for (u32 i = 0; i < 17; i++) {
        PutEntry(kScratch + 32 * i, {.state = 4, .kind = 2, .key = 10 + i, .key2 = i, .random = 100 + i});
        Call(EntryHistoryPush_routine, {kScratch + 32 * i});
    }
    for (u32 i = 0; i < 17; i++)
        EXPECT_EQ(CallChanging(EntryHistoryContains_routine, {kScratch + 32 * i}, {}), i ? 1u : 0u) << i;
    const u32 newest = kBlock + 0x340;
    EXPECT_EQ(Peek8(newest), 26u);
    EXPECT_EQ(Peek32(newest + 4), 116u);
    EXPECT_EQ(Peek32(newest + 8), CallChanging(Entry32Digest_routine, {kScratch + 32 * 16}, {}));
    EXPECT_EQ(Peek8(kBlock + 0x340 + 12 * 15), 11u);
    // A state change and bytes +6/+7 leave an entry recorded; its random word does not.
    Put8(kScratch + 32 * 5, 8);
    Put16(kScratch + 32 * 5 + 6, 0x4242);
    EXPECT_EQ(CallChanging(EntryHistoryContains_routine, {kScratch + 32 * 5}, {}), 1u);
    Plant32(kScratch + 32 * 5 + 8, 1);
    EXPECT_EQ(CallChanging(EntryHistoryContains_routine, {kScratch + 32 * 5}, {}), 0u);
    // Entries with the digest of record 5's entry (keys 15 and 5, kind 2) whose keys differ: no match.
    Plant32(kScratch + 32 * 5 + 8, 105);
    const std::vector<u8> fifth = Bytes(kScratch + 32 * 5, 32);
    const struct { u32 kind, key, key2; } sameDigest[] = {{2, 5, 15}, {1, 15, 6}, {1, 16, 5}};
    for (const auto& other : sameDigest) {
        SCOPED_TRACE(testing::Message() << other.key << "/" << other.key2);
        PlantBytes(kScratch + 32 * 20, fifth);
        Put8(kScratch + 32 * 20 + 1, other.kind);
        Put8(kScratch + 32 * 20 + 4, other.key);
        Put8(kScratch + 32 * 20 + 5, other.key2);
        EXPECT_EQ(CallChanging(Entry32Digest_routine, {kScratch + 32 * 20}, {}), Peek32(kBlock + 0x340 + 12 * 11 + 8))
            << "record 11 holds the fifth push";
        EXPECT_EQ(CallChanging(EntryHistoryContains_routine, {kScratch + 32 * 20}, {}), 0u);
    }
}

TEST_F(SceneOrderHistoryTest, PushShiftsEveryRecordWholeAndFillsTheNewest) {
    const u32 history = kBlock + 0x340, entry = kScratch;
    PlantDistinct(history, 16 * 12, 5);
    PlantDistinct(entry, 32, 9);
    const u32 digest = CallChanging(Entry32Digest_routine, {entry}, {});
    const std::vector<u8> before = Bytes(history, 16 * 12), keys = Bytes(entry + 4, 8);
    MemoryWatch watch = WatchMemory();
    Call(EntryHistoryPush_routine, {entry});
    // Record 15 falls out; the newest takes the entry's keys word, random word and digest.
    std::vector<u8> after(keys);
    for (u32 b = 0; b < 4; b++) after.push_back(static_cast<u8>(digest >> 8 * b));
    after.insert(after.end(), before.begin(), before.end() - 12);
    watch.ExpectChanges({{history, after}});
    EXPECT_EQ(Peek8(entry + 5) & 0x80, 0x80u);
    EXPECT_EQ(CallChanging(EntryHistoryContains_routine, {entry}, {}), 1u) << "a second key past 127";
}

} // namespace
} // namespace order_history_test
