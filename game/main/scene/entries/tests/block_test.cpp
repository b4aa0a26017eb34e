// Block reset, whole-block searches, kind predicates and the array
// operations, against hand-worked state patterns.
#include <algorithm>

#include "game/main/scene/tests/scene_fixture.h"

namespace block_test {
namespace {
using namespace scenetest;

// The first and last entry of every area, so that a walk one short of an area shows.
constexpr u32 kEnds[] = {0x000, 0x0E0, 0x100, 0x1E0, 0x200, 0x2E0, 0x300, 0x320};

class SceneBlockTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        PlantAnchorPools({0x0205C850, 0x0205E1E4, 0x0205E3F4});
        Fill(kBlock, 0x400, 0); // every entry empty
    }
    // Entries as PutStates leaves them, a state byte and 31 bytes of a tag, slot after slot.
    static ChangedBytes Slots(u32 array, const std::vector<std::pair<u32, u32>>& stateTag) {
        ChangedBytes out{array, {}};
        for (auto [state, tag] : stateTag) {
            out.bytes.push_back(static_cast<u8>(state));
            out.bytes.insert(out.bytes.end(), 31, static_cast<u8>(tag));
        }
        return out;
    }
};

TEST_F(SceneBlockTest, ResetEmptiesEveryEntryAndTheHistory) {
    Fill(kBlock, 0x400, 0x33);
    MemoryWatch watch = WatchMemory();
    Call(Entry32BlockReset_routine, {});
    // Each entry's state, keys and parameter kind, each history record's keys and two words; the rest stays.
    std::vector<ChangedBytes> effect;
    for (u32 i = 0; i < 26; i++) {
        const u32 e = kBlock + 32 * i;
        effect.insert(effect.end(), {At8(e, 0), At8(e + 4, 0xFF), At8(e + 5, 0), At8(e + 0x16, 0)});
    }
    for (u32 i = 0; i < 16; i++) {
        const u32 t = kBlock + 0x340 + 12 * i;
        effect.insert(effect.end(), {At8(t, 0xFF), At8(t + 1, 1), At32(t + 4, 0), At32(t + 8, 0)});
    }
    watch.ExpectChanges(effect);
}

TEST_F(SceneBlockTest, KeySearchMatchesByMode) {
    struct Case {
        u32 kind, variant, key, key2;
        s32 ask, ask2;
        u32 mode, found;
    } cases[] = {
        {7, 0, 20, 4, 20, 4, 0, 1},           {7, 0, 20, 4, 20, 5, 0, 0},  {7, 0, 20, 4, 20, -1, 0, 1},
        {7, 0, 20, 4, 21, -1, 0, 0},          {3, 0, 20, 4, 20, 5, 1, 1},  {3, 0, 20, 4, 20, 5, 0, 0},
        {10, 4, 20, 4, 20, 9, 1, 1},          {10, 3, 20, 4, 20, 9, 1, 0}, {6, 0, 20, 4, 20, 9, 1, 0},
        {2, 0, 20, 4, 20, 9, 1, 1},           {5, 0, 20, 4, 20, 9, 1, 1},  {3, 0, 20, 4, 20, 5, 2, 0},
        {7, 0, 0x90, 0x85, 0x90, 0x85, 0, 1}, // keys past 127 compare unsigned
    };
    for (u32 area : kEnds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << area << " kind " << c.kind << " ask " << c.ask2 << " mode " << c.mode);
            Fill(kBlock, 0x400, 0);
            PutEntry(kBlock + area, {.state = 1, .kind = c.kind, .variant = c.variant, .key = c.key, .key2 = c.key2});
            Put8(kBlock + area + 3, 0xA3); // the bytes beside the variant and the second key take no part
            Put16(kBlock + area + 6, 0xA7A6);
            EXPECT_EQ(CallChanging(Entry32KeyExists_routine,
                                   {static_cast<u32>(c.ask), static_cast<u32>(c.ask2), c.mode}, {}),
                      c.found);
            Put8(kBlock + area, 0); // an empty entry never matches
            EXPECT_EQ(CallChanging(Entry32KeyExists_routine,
                                   {static_cast<u32>(c.ask), static_cast<u32>(c.ask2), c.mode}, {}),
                      0u);
        }
    }
}

// One entry against (primary, secondary, mode): the single-key test is asked of the entry only when the
// secondary key is not negative, and only mode 1 (the whole word) lets a single-key kind skip the second key.
TEST_F(SceneBlockTest, KeyMatchOfOneEntry) {
    Through(Entry32SingleKeyKind_routine.address, &Entry32SingleKeyKind);
    struct Case {
        u32 state, kind;
        u32 key; // the keys asked
        s32 key2;
        u32 mode, match;
        bool asksSingle;
    };
    // The entry's keys 0x9A and 0x85: both past a signed byte.
    const Case cases[] = {
        {0, 1, 0x9A, 0x85, 0, 0, false},      // empty: never
        {1, 1, 0x9A, 0x85, 0, 1, true},       // both keys
        {1, 1, 0x9A, 0x86, 0, 0, true},       // the second differs
        {1, 1, 0x9B, 0x85, 0, 0, true},       // the first differs
        {1, 1, 0x9A, -1, 0, 1, false},        // a negative second key: the first alone
        {1, 1, 0x9B, -1, 1, 0, false},        // and it differs
        {1, 1, 0x9A, -128, 0, 1, false},      // any negative one
        {1, 1, 0x9A, 0x7FFFFFFF, 0, 0, true}, // a large second key is no "any"
        {1, 1, 0x9A, 0, 0, 0, true},          // a second key of 0 is a key: both
        {1, 3, 0x9A, 0x11, 1, 1, true},       // single-key kind in mode 1: the first alone
        {1, 3, 0x9A, 0x11, 0, 0, true},       // in another mode: both
        {1, 3, 0x9A, 0x11, 0x101, 0, true},   // the mode is a word
        {1, 1, 0x9A, 0x11, 1, 0, true},       // mode 1 on a kind with two keys: both
    };
    const u32 e = kScratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " kind " << c.kind << " " << c.key2 << " mode " << c.mode);
        PlantDistinct(e, 32, 3);
        PutEntry(e, {.state = c.state, .kind = c.kind, .key = 0x9A, .key2 = 0x85});
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(Entry32MatchKeys_routine, {e, c.key, static_cast<u32>(c.key2), c.mode}, {}), c.match);
        ExpectCallList(c.asksSingle ? std::vector<CallRow>{{Entry32SingleKeyKind_routine.address, {e}}}
                                    : std::vector<CallRow>{});
    }
}

TEST_F(SceneBlockTest, KindSearchNeedsAUsedEntryWithKindAndVariant) {
    const u32 variantByte = kScratch + 0x800;
    for (u32 at : kEnds) {
        SCOPED_TRACE(at);
        Fill(kBlock, 0x400, 0);
        Put8(variantByte, 3);
        PutEntry(kBlock + at, {.state = 2, .kind = 9, .variant = 3});
        Put8(kBlock + at + 3, 0xA3);
        Put8(variantByte + 1, 0xA1);
        EXPECT_EQ(CallChanging(Entry32KindExists_routine, {9, variantByte}, {}), 1u);
        EXPECT_EQ(CallChanging(Entry32KindExists_routine, {8, variantByte}, {}), 0u);
        Put8(variantByte, 4);
        EXPECT_EQ(CallChanging(Entry32KindExists_routine, {9, variantByte}, {}), 0u);
        Put8(variantByte, 3);
        Put8(kBlock + at, 0);
        EXPECT_EQ(CallChanging(Entry32KindExists_routine, {9, variantByte}, {}), 0u);
    }
}

// One entry against (kind, variant byte): bytes past 0x7F, neighbours that differ, a kind word whose upper
// bits are not the entry's.
TEST_F(SceneBlockTest, KindAndVariantMatchOfOneEntry) {
    struct Case {
        u32 state, kind, variant; // the entry's
        u32 askKind, askVariant;
        u32 match;
    };
    const Case cases[] = {
        {1, 0x89, 0x93, 0x89, 0x93, 1},    // both, past a signed byte
        {0x80, 0x89, 0x93, 0x89, 0x93, 1}, // any non-zero state is used
        {0, 0x89, 0x93, 0x89, 0x93, 0},    // empty: never
        {1, 0x89, 0x93, 0x88, 0x93, 0},    // the kind differs
        {1, 0x89, 0x93, 0x189, 0x93, 0},   // the kind is compared as a whole word
        {1, 0x89, 0x93, 0x89, 0x92, 0},    // the variant differs
        {1, 0x89, 0x93, 0x89, 0x13, 0},    // in its top bit
        {1, 0x09, 0x03, 0x09, 0x83, 0},    // the asked byte has its top bit
    };
    const u32 e = kScratch, variantByte = kScratch + 0x800;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.state << " " << c.kind << "/" << c.variant << " asked "
                                        << c.askKind << "/" << c.askVariant);
        PlantDistinct(e, 32, 5);
        PutEntry(e, {.state = c.state, .kind = c.kind, .variant = c.variant});
        PlantDistinct(variantByte - 4, 12, 6);
        Put8(variantByte, c.askVariant);
        EXPECT_EQ(CallChanging(Entry32MatchKindVariant_routine, {e, c.askKind, variantByte}, {}), c.match);
    }
}

TEST_F(SceneBlockTest, KindPredicates) {
    // Kinds 3 and 14 need no matching ids; bit 14 (kind 15) lies past the mask's kinds and is never asked.
    Plant32(0x0205E234, 1u << 2 | 1u << 13 | 1u << 14);
    struct Case {
        u32 kind, variant, single, is14v2, idsMatch;
    } cases[] = {
        {0, 0, 0, 0, 1},  {1, 0, 0, 0, 1},  {2, 0, 1, 0, 1},  {3, 0, 1, 0, 0},   {5, 7, 1, 0, 1},
        {6, 0, 0, 0, 1},  {10, 4, 1, 0, 1}, {10, 3, 0, 0, 1}, {11, 0, 0, 0, 0},  {11, 1, 0, 0, 1},
        {14, 2, 0, 1, 0}, {14, 1, 0, 0, 0}, {15, 0, 0, 0, 1}, {255, 0, 0, 0, 1}, {1, 2, 0, 0, 1},
    };
    const u32 e = kScratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.variant);
        PutEntry(e, {.state = 1, .kind = c.kind, .variant = c.variant});
        EXPECT_EQ(CallChanging(Entry32SingleKeyKind_routine, {e}, {}), c.single);
        EXPECT_EQ(CallChanging(Entry32IsKind14Var2_routine, {e}, {}), c.is14v2);
        EXPECT_EQ(CallChanging(Entry32IdsMustMatch_routine, {e}, {}), c.idsMatch);
    }
}

TEST_F(SceneBlockTest, InsertCountAndCompact) {
    struct Case {
        std::vector<u32> states;
        u32 insertResult, insertedAt; // insertedAt = n: nowhere
        std::vector<u32> compactedTags;
    } cases[] = {
        {{0, 0, 0}, 0, 0, {0x40, 0x41, 0x42}},          {{1, 0, 2, 0}, 0, 1, {0x40, 0x42, 0x42, 0x43}},
        {{1, 2, 3}, 1, 3, {0x40, 0x41, 0x42}},          {{0, 0, 7, 0, 9}, 0, 0, {0x42, 0x44, 0x42, 0x43, 0x44}},
        {{4, 5, 0, 0}, 0, 2, {0x40, 0x41, 0x42, 0x43}},
    };
    const u32 source = kScratch + 0x800;
    for (const Case& c : cases) {
        const u32 n = static_cast<u32>(c.states.size());
        SCOPED_TRACE(n);
        PutStates(kScratch, c.states);
        const u32 used = static_cast<u32>(std::count_if(c.states.begin(), c.states.end(), [](u32 s) { return s; }));
        EXPECT_EQ(CallChanging(Entry32ArrayCountUsed_routine, {n, kScratch}, {}), used);
        EXPECT_EQ(CallChanging(Entry32ArrayCountUsed_routine, {0, kScratch}, {}), 0u);

        Fill(source, 32, 0x77);
        EXPECT_EQ(CallChanging(Entry32ArrayInsert_routine, {source, 0, kScratch}, {}), 1u) << "no slot to take";
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Entry32ArrayInsert_routine, {source, n, kScratch}).r0, c.insertResult);
            if (c.insertedAt < n)
                watch.ExpectChanges({{kScratch + 32 * c.insertedAt, std::vector<u8>(32, 0x77)}}); // the whole entry
            else
                watch.ExpectUnchanged();
        }

        PutStates(kScratch, c.states);
        MemoryWatch watch = WatchMemory();
        Call(Entry32ArrayCompact_routine, {n, kScratch});
        std::vector<u32> expectStates(n, 0);
        std::vector<u32> kept;
        for (u32 s : c.states)
            if (s) kept.push_back(s);
        std::copy(kept.begin(), kept.end(), expectStates.begin());
        // Moved slots are whole copies; the tail keeps its bytes but its state.
        std::vector<std::pair<u32, u32>> slots;
        for (u32 i = 0; i < n; i++) slots.push_back({expectStates[i], c.compactedTags[i]});
        watch.ExpectChanges({Slots(kScratch, slots)});
    }
}

TEST_F(SceneBlockTest, SortCallsTheComparisonAndPutsEmptiesLast) {
    constexpr u32 kCompare = 0x02300000;
    // Exchange when the earlier entry's state byte is the larger: ascending.
    Fake(kCompare, [this](u32* r) { return Peek8(r[0]) > Peek8(r[1]) ? 1u : 0u; });
    PutStates(kScratch, {5, 0, 3, 9, 0, 1});
    {
        MemoryWatch watch = WatchMemory();
        Call(Entry32ArraySort_routine, {6, kScratch, kCompare});
        // Whole entries exchanged; the two empties end in the order the exchanges leave them.
        watch.ExpectChanges({Slots(kScratch, {{1, 0x45}, {3, 0x42}, {5, 0x40}, {9, 0x43}, {0, 0x44}, {0, 0x41}})});
    }

    // A comparison that never exchanges still moves the empties behind.
    callLog.Reset();
    Fake(kCompare, [](u32*) { return 0u; });
    PutStates(kScratch, {0, 4, 0, 2});
    MemoryWatch watch = WatchMemory();
    Call(Entry32ArraySort_routine, {4, kScratch, kCompare});
    watch.ExpectChanges({Slots(kScratch, {{4, 0x41}, {2, 0x43}, {0, 0x42}, {0, 0x40}})});
    // Asked only where both are used: i = 0 takes slot 1 without asking, then
    // asks (0, 3); i = 1 takes slot 3 without asking.
    ExpectCallsTo(kCompare, {{kScratch, kScratch + 96}});
    // Fewer than two entries: nothing to exchange and nothing asked.
    callLog.Reset();
    PutStates(kScratch, {0, 4});
    for (u32 n : {0u, 1u}) CallChanging(Entry32ArraySort_routine, {n, kScratch, kCompare}, {});
    EXPECT_EQ(callLog.Count(kCompare), 0u);
}

} // namespace
} // namespace block_test
