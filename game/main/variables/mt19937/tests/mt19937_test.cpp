// The Mersenne Twister against the host's std::mt19937, with the published
// constants planted as the game's data, and its seeding rules.
#include <random>
#include <sstream>
#include <vector>

#include "game/main/variables/tests/shared_tables_fixture.h"

namespace mt19937_test {
namespace {
using namespace tablestest;

constexpr u32 kState = 0x02200000, kIndex = 0x02201000, kTwist = 0x02201010, kMarker = 625;

class Mt19937Test : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        Plant32(0x02051128, kState), Plant32(0x02051274, kState);
        Plant32(0x02051130, kIndex), Plant32(0x0205126C, kIndex);
        Plant32(0x0205112C, 1812433253u);
        Plant32(0x02051270, kMarker);
        Plant32(0x0205127C, 623);
        Plant32(0x02051280, 0x9D2C5680u), Plant32(0x02051284, 0xEFC60000u);
        Plant32(0x02051278, kTwist);
        Plant32(kTwist, 0), Plant32(kTwist + 4, 0x9908B0DFu);
        Plant32(kIndex, kMarker);
    }
    u32 Next() { return Call(Mt19937Next_routine, {}).r0; }
    // The words and index the host's generator holds (its text form: the 624 words, then the index).
    static std::vector<ChangedBytes> StateOf(const std::mt19937& host) {
        std::stringstream text;
        text << host;
        std::vector<ChangedBytes> rows;
        u32 v = 0;
        for (u32 i = 0; i < 624 && text >> v; i++) rows.push_back(At32(kState + 4 * i, v));
        text >> v;
        rows.push_back(At32(kIndex, v));
        return rows;
    }
};

TEST_F(Mt19937Test, NeverSeededDrawsTheReferenceSequenceOfTheDefaultSeed) {
    std::mt19937 host; // default seed 5489
    // The first draw seeds and regenerates all 624 words, the last one included.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Next(), 3499211612u);
    host();
    watch.ExpectChanges(StateOf(host));
    EXPECT_EQ(Peek32(kIndex), 1u);
    for (int i = 1; i < 1300; i++) {
        // A plain draw moves the index only; the 624th regenerates again.
        if (i == 5 || i == 624) {
            MemoryWatch draw = WatchMemory();
            ASSERT_EQ(Next(), host()) << "draw " << i;
            draw.ExpectChanges(i == 5 ? std::vector<ChangedBytes>{At32(kIndex, 6)} : StateOf(host));
            continue;
        }
        ASSERT_EQ(Next(), host()) << "draw " << i; // past two regenerations
    }
}

TEST_F(Mt19937Test, SeedingRestartsTheSequence) {
    for (u32 seed : {0u, 1u, 0xFFFFFFFFu, 19650218u}) {
        Plant32(kIndex, 0x8001FFFF); // an index of another draw: the seeding stores the whole word
        MemoryWatch watch = WatchMemory();
        Call(Mt19937Seed_routine, {seed});
        // All 624 words by the seeding rule, the last one included, and the index.
        std::vector<ChangedBytes> want = {At32(kIndex, 624)};
        u32 x = seed;
        for (u32 i = 0; i < 624; i++) {
            if (i) x = 1812433253u * (x ^ x >> 30) + i;
            want.push_back(At32(kState + 4 * i, x));
        }
        watch.ExpectChanges(want);
        std::mt19937 host(seed);
        for (int i = 0; i < 700; i++) ASSERT_EQ(Next(), host()) << seed << " draw " << i;
    }
}

TEST_F(Mt19937Test, AnExhaustedIndexRegeneratesWithoutReseeding) {
    Call(Mt19937Seed_routine, {77});
    std::mt19937 host(77);
    for (int i = 0; i < 10; i++) host(), Next();
    // Any index of 624 or more but the marker regenerates the words as they stand.
    Plant32(kIndex, 900);
    std::mt19937 expect(77);
    for (int i = 0; i < 624; i++) expect();
    EXPECT_EQ(Next(), expect());
    EXPECT_EQ(Peek32(kIndex), 1u);
}

TEST_F(Mt19937Test, ANegativeIndexTempersTheWordBeforeTheBlock) {
    // The index is signed: below 624 it tempers at once, whatever lies there.
    Call(Mt19937Seed_routine, {77});
    std::vector<u32> block;
    for (u32 i = 0; i < 624; i++) block.push_back(Peek32(kState + 4 * i));
    for (u32 back : {1u, 2u}) {
        SCOPED_TRACE(back);
        const u32 word = 0x12345678u * back;
        // The same word at index 5 gives the tempered value to expect.
        Plant32(kState + 4 * 5, word);
        Plant32(kIndex, 5);
        const u32 tempered = Next();
        Plant32(kState + 4 * 5, block[5]);
        Plant32(kState - 4 * back, word);
        Plant32(kIndex, 0u - back);
        EXPECT_EQ(Next(), tempered);
        EXPECT_EQ(Peek32(kIndex), 1u - back);
        for (u32 i = 0; i < 624; i++) ASSERT_EQ(Peek32(kState + 4 * i), block[i]) << "no regeneration, word " << i;
    }
}

} // namespace
} // namespace mt19937_test
