// The small floor set-up steps: the three records (word +8 kept), the
// floor description marks, and the kind list copied once (by the real copy
// of the fixed list).
#include <vector>

#include "game/declarations/hooks.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace floor_setup_test {
namespace {
using namespace ov29test;

constexpr u32 kFixedList = 0x2C964;

inline void Divide() {
    fentest::SignedDivide(recomp.regs);
    fen::ReturnToLr();
}

class FloorSetupTest : public ModeStateTest {
protected:
    static constexpr u32 Ms(u32 field) { return kModeStateBlock + field; }
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState(0x5A);
    }
};

TEST_F(FloorSetupTest, RecordsResetKeepingWordEight) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeRecordsReset_routine, {});
    // Three words of each of the three records; word +8 and a fourth record untouched.
    std::vector<fentest::BusStore> stores;
    for (u32 i = 0; i < 3; i++) {
        const u32 rec = Ms(kMsRecords618 + 16 * i);
        for (const fentest::BusStore& st :
             std::vector<fentest::BusStore>{{rec, 4, ~0u}, {rec + 4, 4, 0}, {rec + 12, 4, 0}})
            stores.push_back(st);
    }
    watch.ExpectStores(stores);
}

TEST_F(FloorSetupTest, FloorMarksUnset) {
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeBytes286B0Reset_routine, {});
    watch.ExpectStores({{Ms(kMsFloorGroupCopy), 1, 0xFF}, {Ms(kMsFloorIndexCopy), 1, 0xFF}});
}

TEST_F(FloorSetupTest, KindListCopiedOnlyTheFirstTime) {
    // The fixed list: kinds 1 and 7 (codes mod 600), then a zero kind.
    Plant32(0x022E7C5C, kModeStatePointerWord);
    Plant32(0x0205449C, 600);
    Double(HookDivS32_routine.address, &Divide);
    const u32 entries[][4] = {{0x1111, 1, 2, 601}, {0x2222, 3, 4, 7}, {0x3333, 5, 6, 1200}};
    for (u32 k = 0; k < 3; k++)
        for (u32 h = 0; h < 4; h++) SetMs16(kFixedList + 8 * k + 2 * h, entries[k][h]);
    SetMs8(kMsIdListBuilt, 0);
    fentest::MemoryWatch first = WatchMemory();
    Call(ModeKindListInitOnce_routine, {});
    // The built byte first, the copy's entries, then the count word.
    const std::vector<fentest::BusStore> stores = first.Stores();
    ASSERT_GE(stores.size(), 2u);
    EXPECT_EQ(stores.front(), (fentest::BusStore{Ms(kMsIdListBuilt), 1, 1}));
    EXPECT_EQ(stores.back(), (fentest::BusStore{Ms(kMsIdListCount), 4, 2}));
    // From the list's start up to the zero kind, nothing else: the third entry keeps what it held.
    std::vector<fentest::ChangedBytes> rows{fentest::At8(Ms(kMsIdListBuilt), 1),
                                            fentest::At32(Ms(kMsIdListCount), 2)};
    for (u32 k = 0; k < 2; k++)
        for (u32 h = 0; h < 4; h++) rows.push_back(fentest::At16(Ms(kMsIdList + 8 * k + 2 * h), entries[k][h]));
    first.ExpectChanges(rows);

    // Taken once: a changed list is not copied again.
    SetMs16(kFixedList + 8 * 2 + 6, 9);
    fentest::MemoryWatch again = WatchMemory();
    Call(ModeKindListInitOnce_routine, {});
    again.ExpectUnchanged();
}

} // namespace
} // namespace floor_setup_test
