// The three kind draws over the real kind table, form routines, random
// generator and heap; the routine behind the offer test's pool word is a
// double that answers for the kinds the test marks offerable.
#include <set>
#include <vector>

#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace kind_draws_test {
namespace {
using namespace ov19test;

class Ov19KindDrawsTest : public RecordScreenTest {
protected:
    // A kind table wide enough for the +600 forms, away from the fixture's data.
    static constexpr u32 kKinds = 0x02240000, kKindCount = 1136;
    static constexpr u32 kOfferTarget = 0x02211020;
    static constexpr u32 kListA = 0x02212000, kListB = 0x02212100;

    std::set<u32> offerable;
    std::vector<u32> asked;

    void SetUp() override {
        RecordScreenTest::SetUp();
        Fill(kKinds, roster::kKindEntrySize * kKindCount, 0);
        Plant32(kKindCell, kKinds);
        Plant32(0x020527C0, kKindCell); // the class byte's entry
        Plant32(0x020527DC, kKindCell); // the size byte's entry
        Plant32(0x02062A64, kOfferTarget);
        // The offer test: (kind, 1) -> non-zero when the kind may be offered.
        Fake(kOfferTarget, [this](u32* r) {
            EXPECT_EQ(r[1], 1u) << "the offer test's second argument";
            asked.push_back(r[0]);
            return offerable.count(r[0]) ? 1u : 0u;
        });
        Plant32(0x0238A318, kListA);
        Plant32(0x0238A3D0, kListB);
        for (u32 i = 0; i < 108; i++) Put16(kListA + 2 * i, 0), Put16(kListB + 2 * i, 0);
    }
    u32 Kind(u32 k) { return kKinds + roster::kKindEntrySize * k; }
    // An offerable kind of `size` with its +600 form.
    void Offer(u32 k, u32 size) {
        offerable.insert(k);
        Put8(Kind(k) + roster::kKindSize, size);
        Put8(Kind(k) + roster::kKindClass, 1);
        Put8(Kind(k + 600) + roster::kKindClass, 2);
    }
    // The draw the real generator makes from `seed` over `candidates`; the
    // second form of a kind is its +600 partner when the kind has one.
    u32 Expected(u32 seed, const std::vector<u32>& candidates) {
        Put16(kRandState, seed);
        const u32 pick = Call(Rand16Below_routine, {static_cast<u32>(candidates.size())}).r0;
        const bool first = Call(Rand16Below_routine, {2}).r0 == 1;
        randAfter = Bytes(kRandState, 4);
        Put16(kRandState, seed);
        const u32 k = candidates.at(pick);
        const bool paired =
            Peek8(Kind(k) + roster::kKindClass) == 1 && Peek8(Kind(k + 600) + roster::kKindClass) == 2;
        return first || !paired ? k : k + 600;
    }
    // Runs the draw from each seed and checks it against the expected draw
    // (and its whole effect: the generator's two draws, the heap's scratch
    // buffer taken and given back); returns which candidates and forms came up.
    std::set<u32> DrawMany(const fen::Routine& draw, const std::vector<u32>& candidates) {
        std::set<u32> seen;
        for (u32 seed = 0; seed < 0x10000; seed += 1637) {
            const u32 want = Expected(seed, candidates);
            asked.clear();
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(draw, {}).r0, want) << "seed " << seed;
            using namespace ov29services;
            watch.ExpectChanges(std::vector<fentest::ChangedBytes>{{kRandState, randAfter}} +
                                watch.AsLeftWithin({{kHeapRecord, kHeapEntries + 24 * kHeapCapacity},
                                                    {kHeapRegion, kHeapRegion + kHeapBytes}}));
            seen.insert(want);
        }
        return seen;
    }
    std::vector<u8> randAfter;
};

TEST_F(Ov19KindDrawsTest, AllKindsDrawsAnOfferedSingleSizeKindInEitherForm) {
    Offer(5, 1);
    Offer(17, 1);
    Offer(300, 2); // offered, but not of size 1
    Offer(535, 1);
    Offer(536, 1); // past the range
    Put8(Kind(40) + roster::kKindSize, 1);
    std::vector<u32> allocs;
    Through(MemAlloc_routine.address, &MemAlloc, [&](u32* r) { allocs.push_back(r[0] << 8 | r[1]); });
    Through(MemFree_routine.address, &MemFree);
    const std::set<u32> seen = DrawMany(Ov19DrawKindAll_routine, {5, 17, 535});
    EXPECT_EQ(seen, (std::set<u32>{5, 17, 535, 605, 617, 1135})) << "every candidate, in both forms";
    std::vector<u32> every;
    for (u32 k = 1; k <= 535; k++) every.push_back(k);
    EXPECT_EQ(asked, every) << "kinds 1..535 in order, each once";
    EXPECT_EQ(Count(MemFree_routine.address), Count(MemAlloc_routine.address));
    EXPECT_EQ(allocs.front(), 1072u << 8 | 15) << "536 halfwords of the scratch heap";

    // A kind without a +600 partner keeps its number in both forms.
    offerable = {200};
    Put8(Kind(200) + roster::kKindSize, 1);
    EXPECT_EQ(DrawMany(Ov19DrawKindAll_routine, {200}), (std::set<u32>{200}));
}

TEST_F(Ov19KindDrawsTest, NothingToDrawGivesZeroAndFreesTheBuffer) {
    Offer(300, 2);
    std::vector<u32> blocks;
    MarkPassThrough(MemAlloc_routine.address);
    Spy(MemAlloc_routine.address, [&blocks](u32* r) {
        MemAlloc();
        blocks.push_back(r[0]);
    });
    Through(MemFree_routine.address, &MemFree);
    for (const fen::Routine* draw : {&Ov19DrawKindAll_routine, &Ov19DrawKindListB_routine}) {
        EXPECT_EQ(Call(*draw, {}).r0, 0u);
    }
    EXPECT_EQ(Call(Ov19DrawKindListA_routine, {}).r0, 0u) << "an empty list";
    EXPECT_EQ(blocks.size(), 3u);
    std::vector<u32> freed;
    for (const fentest::Call& c : CallsTo(MemFree_routine.address)) freed.push_back(c.r0);
    EXPECT_EQ(freed, blocks) << "each draw frees its own buffer";
}

TEST_F(Ov19KindDrawsTest, ListDrawsTakeTheListsInOrderAndListBOnlySingleSize) {
    Offer(12, 1);
    Offer(44, 2);
    Offer(90, 1);
    // Both lists: 44, 12, 90 spread over the 108 entries, a negative id, and
    // kind 7 (not offered); an entry past the 108th is never read.
    for (u32 list : {kListA, kListB}) {
        Put16(list + 2 * 0, 44);
        Put16(list + 2 * 3, 0xFFFF);
        Put16(list + 2 * 50, 12);
        Put16(list + 2 * 90, 7);
        Put16(list + 2 * 107, 90);
        Put16(list + 2 * 108, 12);
    }
    std::vector<u32> order(108, 0);
    order[0] = 44, order[3] = 0xFFFFFFFF, order[50] = 12, order[90] = 7, order[107] = 90;
    Through(MemAlloc_routine.address, &MemAlloc, [](u32* r) { EXPECT_EQ(r[0] << 8 | r[1], 216u << 8 | 15); });
    Through(MemFree_routine.address, &MemFree);

    EXPECT_EQ(DrawMany(Ov19DrawKindListA_routine, {44, 12, 90}), (std::set<u32>{44, 12, 90, 644, 612, 690}));
    EXPECT_EQ(asked, order) << "list A's entries in order, sign-extended";
    EXPECT_EQ(DrawMany(Ov19DrawKindListB_routine, {12, 90}), (std::set<u32>{12, 90, 612, 690}))
        << "list B leaves out kind 44, of size 2";
    EXPECT_EQ(asked, order);
    EXPECT_EQ(Count(MemFree_routine.address), Count(MemAlloc_routine.address));
}

} // namespace
} // namespace kind_draws_test
