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
        Plant32(kCount, 0);
        Fill(kEntries, 8 * 12, 0xEE);
    }
    void Add(u32 id, u32 value) { Call(ActiveIdListAdd_routine, {id, value}); }
    struct Entry {
        u32 id, value, active, number;
        bool operator==(const Entry&) const = default;
    };
    Entry At(u32 k) {
        const u32 e = kEntries + 8 * k;
        return {Peek16(e), Peek16(e + 2), Peek8(e + 4), Peek16(e + 6)};
    }
};

TEST_F(ActiveIdsTest, AddsUpToTenDistinctIds) {
    Add(5, 100);
    Add(0xFFFF, 7);
    EXPECT_EQ(Peek32(kCount), 2u);
    EXPECT_EQ(At(0), (Entry{5, 100, 1, 5 + 2439}));
    EXPECT_EQ(At(1), (Entry{0xFFFF, 7, 1, 0x0986})) << "the number wraps with the 16-bit store";
    EXPECT_EQ(Peek8(kEntries + 5), 0xEEu) << "byte +5 of an entry is not written";

    Add(5, 200); // already listed: the first value stays
    EXPECT_EQ(Peek32(kCount), 2u);
    EXPECT_EQ(At(0).value, 100u);

    // An entry past the count is not listed, whatever id it holds.
    Put16(kEntries + 8 * 2, 0x33);
    Add(0x33, 3);
    EXPECT_EQ(Peek32(kCount), 3u);
    EXPECT_EQ(At(2), (Entry{0x33, 3, 1, 0x33 + 2439}));

    for (u32 id = 10; id < 20; id++) Add(id, id);
    EXPECT_EQ(Peek32(kCount), 10u) << "an eleventh id is dropped";
    EXPECT_EQ(At(9), (Entry{16, 16, 1, 16 + 2439}));
    EXPECT_EQ(At(10).id, 0xEEEEu);

    // The count is compared signed: a count of -1 appends at entry -1.
    Plant32(kCount, 0xFFFFFFFF);
    Add(6, 60);
    EXPECT_EQ(Peek32(kCount), 0u);
    EXPECT_EQ(Peek16(kEntries - 8), 6u);
    EXPECT_EQ(Peek16(kEntries - 6), 60u);
}

TEST_F(ActiveIdsTest, ClearDeactivatesTheFirstMatchOnly) {
    Add(3, 1);
    Add(4, 2);
    Call(ActiveIdListClear_routine, {4});
    EXPECT_EQ(At(1), (Entry{4, 2, 0, 4 + 2439}));
    EXPECT_EQ(At(0).active, 1u);
    EXPECT_EQ(Peek32(kCount), 2u);

    Add(4, 9); // a deactivated id is still listed: not reactivated
    EXPECT_EQ(At(1).active, 0u);
    EXPECT_EQ(Peek32(kCount), 2u);

    // Two entries with one id (planted): only the first is cleared; an id
    // beyond the count is not looked at.
    Put16(kEntries + 8 * 2, 3);
    Put8(kEntries + 8 * 2 + 4, 1);
    Plant32(kCount, 3);
    Call(ActiveIdListClear_routine, {3});
    EXPECT_EQ(At(0).active, 0u);
    EXPECT_EQ(At(2).active, 1u);
    Put16(kEntries + 8 * 3, 8);
    Put8(kEntries + 8 * 3 + 4, 1);
    Call(ActiveIdListClear_routine, {8});
    EXPECT_EQ(At(3).active, 1u);
    // The count is compared signed here too: with -1 no entry is looked at.
    Put8(kEntries + 4, 1);
    Plant32(kCount, 0xFFFFFFFF);
    Call(ActiveIdListClear_routine, {3});
    EXPECT_EQ(At(0).active, 1u);
    EXPECT_EQ(Peek32(kCount), 0xFFFFFFFFu);
}

TEST_F(ActiveIdsTest, GlobalAccessors) {
    Plant32(0x022EBB94, 0xCAFE1234);
    EXPECT_EQ(Call(ModeGlobalConstant_routine, {}).r0, 0xCAFE1234u);
    Plant32(0x022EBBA4, kByte);
    Plant32(kByte, 0x1234ABCD);
    EXPECT_EQ(Call(ModeGlobalByte_routine, {}).r0, 0xCDu);
}

} // namespace
} // namespace active_ids_test
