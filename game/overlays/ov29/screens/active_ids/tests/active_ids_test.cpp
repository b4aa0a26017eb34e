// The active id list: appending up to ten, duplicates and deactivation,
// the display number's 16-bit wrap, every field through its own pool word.
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace active_ids_test {
namespace {
using namespace ov29test;

constexpr u32 kCount = 0x02250000, kEntries = 0x02250010, kByte = 0x02250100;

class ActiveIdsTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        Plant32(0x022EB89C, kCount);
        Plant32(0x022EB938, kCount);
        for (u32 pool : {0x022EB8A0u, 0x022EB93Cu}) Plant32(pool, kEntries);
        Plant32(0x022EB8A4, kEntries + 2);
        for (u32 pool : {0x022EB8A8u, 0x022EB940u}) Plant32(pool, kEntries + 4);
        Plant32(0x022EB8AC, kEntries + 6);
    }
    // The list: `count` and the ids of the entries from 0 on, the rest of
    // distinct bytes (one entry before the list too, for a count of -1).
    void List(u32 count, std::vector<u32> ids) {
        PlantDistinct(kEntries - 8, 8 * 12, 5);
        Plant32(kCount, count);
        for (u32 k = 0; k < ids.size(); k++) Put16(kEntries + 8 * k, ids[k]);
    }
    static u32 Entry(s32 k) { return kEntries + static_cast<u32>(8 * k); }
    // The append's stores at entry k (16-bit fields, the byte flag), then the count.
    static std::vector<fentest::BusStore> Appended(s32 k, u32 id, u32 value, u32 count) {
        return {{Entry(k), 2, id},
                {Entry(k) + 2, 2, value},
                {Entry(k) + 4, 1, 1},
                {Entry(k) + 6, 2, (id + 2439) & 0xFFFF},
                {kCount, 4, count}};
    }
};

TEST_F(ActiveIdsTest, AppendsAnIdNotListedWhileFewerThanTen) {
    struct Case {
        const char* what;
        u32 count;
        std::vector<u32> ids;
        u32 id, value;
        std::vector<fentest::BusStore> stores;
    } cases[] = {
        {"to an empty list", 0, {}, 5, 100, Appended(0, 5, 100, 1)},
        {"the number wraps with the 16-bit store", 1, {7}, 0xFFFF, 0x8001, Appended(1, 0xFFFF, 0x8001, 2)},
        {"listed at the last entry: the first value stays", 3, {1, 2, 5}, 5, 200, {}},
        {"listed at the first entry", 3, {5, 1, 2}, 5, 200, {}},
        {"an entry past the count is not listed", 3, {1, 2, 4, 5}, 5, 9, Appended(3, 5, 9, 4)},
        {"ids compared as whole halfwords", 2, {0x105, 0x8005}, 5, 9, Appended(2, 5, 9, 3)},
        {"0xFFFF listed", 2, {1, 0xFFFF}, 0xFFFF, 9, {}},
        {"the tenth entry", 9, {}, 6, 60, Appended(9, 6, 60, 10)},
        {"an eleventh id is dropped", 10, {}, 6, 60, {}},
        {"the count is compared signed: -1 appends at entry -1", 0xFFFFFFFF, {}, 6, 60, Appended(-1, 6, 60, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List(c.count, c.ids);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ActiveIdListAdd_routine, {c.id, c.value});
        watch.ExpectStores(c.stores);
    }
}

TEST_F(ActiveIdsTest, ClearDeactivatesTheFirstMatchOnly) {
    struct Case {
        const char* what;
        u32 count;
        std::vector<u32> ids;
        std::vector<fentest::BusStore> stores;
    } cases[] = {
        {"the first of two", 3, {3, 4, 3}, {{Entry(0) + 4, 1, 0}}},
        {"at the last entry", 3, {1, 2, 3}, {{Entry(2) + 4, 1, 0}}},
        {"past the count", 3, {1, 2, 4, 3}, {}},
        {"not listed", 2, {1, 2}, {}},
        {"ids compared as whole halfwords", 3, {0x103, 0x8003, 3}, {{Entry(2) + 4, 1, 0}}},
        {"the count is compared signed: -1 looks at none", 0xFFFFFFFF, {3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        List(c.count, c.ids);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ActiveIdListClear_routine, {3});
        watch.ExpectStores(c.stores);
    }
}

TEST_F(ActiveIdsTest, GlobalAccessors) {
    Plant32(0x022EBB94, 0xCAFE1234);
    EXPECT_EQ(CallChanging(ModeGlobalConstant_routine, {}, {}), 0xCAFE1234u);
    Plant32(0x022EBBA4, kByte);
    Plant32(kByte, 0x1234ABCD);
    EXPECT_EQ(Call(ModeGlobalByte_routine, {}).r0, 0xCDu);
}

} // namespace
} // namespace active_ids_test
