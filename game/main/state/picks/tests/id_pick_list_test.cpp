// Id pick lists: lists run-length encoded by a host encoder, the pick checked
// against a host model of the class and id scans, and a run that overshoots.
#include "game/main/state/tests/save_fakes.h"

namespace id_pick_list_test {
namespace {

using namespace state2test;

constexpr u32 kTable = 0x021C0000, kLists = 0x021C1000;
constexpr u32 kBias = 0xFFFF1000; // K: halfwords from 0xF000 up are runs of (v - 0xF000) zeros

std::vector<u16> Encode(const std::vector<s16>& entries) {
    std::vector<u16> out;
    for (size_t i = 0; i < entries.size();) {
        if (entries[i] != 0) {
            out.push_back(static_cast<u16>(entries[i++]));
            continue;
        }
        size_t run = 0;
        while (i < entries.size() && entries[i] == 0) run++, i++;
        out.push_back(static_cast<u16>(0xF000 + run));
    }
    return out;
}

class GameIdListPickTest : public State2Test {
protected:
    void SetUp() override {
        State2Test::SetUp();
        Plant32(0x0200E1F0, kTable);
        Plant32(0x0200E1F4, kBias);
        Fake<Rec16Byte4Cur_routine.address>([](u32* r) { return r[0] % 16; });
    }
    void PlantList(u32 entry, const std::vector<u16>& halves) {
        const u32 at = kLists + 0x1000 * entry;
        Plant32(kTable + 4 * entry, at);
        for (u32 i = 0; i < halves.size(); i++) Put16(at + 2 * i, halves[i]);
    }
    // The pick, from the rules.
    // Picks; only the two work buffers (freed again) may change.
    u32 Pick(u32 list, u32 a, u32 b) {
        allocs.clear(), frees.clear(), calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 id = Call(GameIdListPick_routine, {list, a, b}).r0;
        EXPECT_EQ(allocs.size(), 2u);
        std::vector<ChangedBytes> buffers;
        for (const Alloc& x : allocs) buffers.push_back({x.address, Bytes(x.address, 760)});
        watch.ExpectChanges(buffers);
        ExpectCallsTo(MemAlloc_routine, {{760, 0}, {760, 0}});
        if (allocs.size() == 2) ExpectCallsTo(MemFree_routine, {{allocs[1].address}, {allocs[0].address}});
        return id;
    }
    static u32 Model(const std::vector<s16>& e, s32 a, s32 b) {
        u32 c = 0;
        while (c < 16 && !(e[c] != 0 && e[c] >= a)) c++;
        if (c == 16) return 85;
        for (u32 id = 0; id < 364; id++)
            if (e[16 + id] != 0 && id % 16 == c && e[16 + id] >= b) return id;
        return 85;
    }
};

TEST_F(GameIdListPickTest, PicksTheFirstIdOfTheFirstReachingClass) {
    std::vector<s16> first(380, 0), second(380, 0);
    const s16 classes[16] = {0, 5, 0, 12, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 40};
    for (u32 c = 0; c < 16; c++) first[c] = classes[c];
    for (u32 id = 0; id < 364; id++) first[16 + id] = static_cast<s16>(id % 7 == 0 ? 0 : (id * 37) % 50);
    second[3] = 1;
    second[16 + 19] = 9;
    PlantList(0, Encode(first));
    PlantList(1, Encode(second));
    for (s32 a : {-3, 0, 1, 4, 5, 6, 12, 13, 40, 41}) {
        for (s32 b : {-10, 0, 1, 20, 44, 45}) {
            SCOPED_TRACE(testing::Message() << "a " << a << " b " << b);
            const u32 want = Model(first, a, b);
            EXPECT_EQ(Call(GameIdListPick_routine, {0, static_cast<u32>(a), static_cast<u32>(b)}).r0, want);
            EXPECT_EQ(Call(GameIdListPick_routine, {1, static_cast<u32>(a), static_cast<u32>(b)}).r0, want);
            EXPECT_EQ(Call(GameIdListPick_routine, {2, static_cast<u32>(a), static_cast<u32>(b)}).r0,
                      Model(second, a, b));
        }
    }
    EXPECT_EQ(Call(GameIdListPick_routine, {2, 1, 9}).r0, 19u);
    EXPECT_EQ(Call(GameIdListPick_routine, {2, 1, 10}).r0, 85u);
}

TEST_F(GameIdListPickTest, NoReachingClassSkipsTheIdScan) {
    std::vector<s16> list(380, 0);
    list[2] = 7;
    list[16 + 2] = 1;
    // Thresholds are signed: a negative one (0x9000, below the runs) reaches no class or id number asked here.
    list[4] = -0x7000;
    list[16 + 18] = -0x7000; // id 18 is of class 2
    PlantList(0, Encode(list));
    // Buffers: two of 760 bytes, the copy freed first.
    EXPECT_EQ(Pick(0, 8, 0), 85u);
    ExpectCallsTo(Rec16Byte4Cur_routine, {});
    // Zero thresholds are skipped even for a = 0; only ids with a threshold are classified.
    EXPECT_EQ(Pick(0, 0, 0), 2u);
    ExpectCallsTo(Rec16Byte4Cur_routine, {{2}});
    // Thresholds at the numbers asked for.
    EXPECT_EQ(Pick(0, 7, 1), 2u);
    EXPECT_EQ(Pick(0, 7, 2), 85u);
    EXPECT_EQ(Pick(0, 7, -0x7000), 2u);
    // The last class and the last id of the list.
    std::vector<s16> last(380, 0);
    last[15] = 3;
    last[16 + 363] = 5; // class 363 % 16 = 11 here: no fit for class 15
    last[16 + 351] = 4; // class 15
    PlantList(1, Encode(last));
    EXPECT_EQ(Pick(2, 3, 4), 351u);
    last[11] = 3, last[15] = 0;
    PlantList(1, Encode(last));
    EXPECT_EQ(Pick(2, 3, 5), 363u);
}

TEST_F(GameIdListPickTest, ARunPastTheEndStopsAtTheBuffers) {
    std::vector<u16> halves = {0, 0, 4}; // class 2 threshold 4
    halves.push_back(0xF000 + 13 + 5);   // classes 3..15 and ids 0..4 empty
    halves.push_back(6);                 // id 5 (class 5, no match for class 2)
    halves.push_back(0xF000 + 0xFFF);    // a run of 4095 zeros
    PlantList(0, halves);
    Fill(kHeapBase, 0x3000, 0xEE);
    EXPECT_EQ(Pick(0, 1, 1), 85u); // nothing past either buffer
    // Id 18 (class 2) found in a list ending with an overshooting run.
    halves[3] = 0xF000 + 13 + 18;
    halves[4] = 6;
    halves[5] = 0xF000 + 1000;
    PlantList(0, halves);
    Fill(kHeapBase, 0x3000, 0xEE);
    heapTop = kHeapBase;
    EXPECT_EQ(Pick(0, 1, 6), 18u);
    EXPECT_EQ(Pick(0, 1, 7), 85u);
    // 0xF000, the first run halfword, is a run of no zeros: it decodes to nothing.
    halves.insert(halves.begin(), 0xF000);
    PlantList(0, halves);
    Fill(kHeapBase, 0x3000, 0xEE);
    heapTop = kHeapBase;
    EXPECT_EQ(Pick(0, 1, 6), 18u);
}

} // namespace
} // namespace id_pick_list_test
