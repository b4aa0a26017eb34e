// The set-up lists: the eight-entry id list filled, capped and searched by
// base kind over the real kind table; the current id recorded when allowed;
// the 32-byte table and the form flag cleared, and the area test behind the
// form flag.
#include "game/overlays/ov29/tests/status_effect_fixture.h"

namespace setup_lists_test {
namespace {
using namespace status_effect_fixture;
using fentest::At16;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kList = 0x021A7000, kKindCell = 0x021A7100, kKindTable = 0x02260000;

class SetupListsTest : public StatusEffectFixture {
protected:
    void SetUp() override {
        StatusEffectFixture::SetUp();
        shownOfRecordsOnly = true;
        // KindDefByte18's table: id 605 is the second form (2) of id 5 (1).
        Plant32(0x020527C0, kKindCell);
        Plant32(kKindCell, kKindTable);
        Fill(kKindTable, 68 * 700, 0);
        Put8(kKindTable + 68 * 5 + 18, 1);
        Put8(kKindTable + 68 * 605 + 18, 2);
        Fill(kList, 36, 0xEE);
    }
    void Entry(u32 i, u32 used, u32 id) {
        Put8(kList + 4 * i, used);
        Put16(kList + 4 * i + 2, id);
    }
    u32 Has(u32 id) { return CallChanging(IdList8HasBaseKind_routine, {kList, id}, {}); }
};

TEST_F(SetupListsTest, TheListIsClearedThenFilledToEightEntries) {
    MemoryWatch clear = WatchMemory();
    Call(ClearIdList8_routine, {kList});
    // Each entry's flag and id, the spare byte +1 not written; the count.
    std::vector<ChangedBytes> cleared = {At16(kList + 32, 0)};
    for (u32 i = 0; i < 8; i++) {
        cleared.push_back(At8(kList + 4 * i, 0));
        cleared.push_back(At16(kList + 4 * i + 2, 0));
    }
    clear.ExpectChanges(cleared);
    for (u32 i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        MemoryWatch watch = WatchMemory();
        // Ids with their high byte set: the id is stored as a whole halfword.
        Call(IdList8Append_routine, {kList, 0x8164 + i});
        if (i < 8) {
            watch.ExpectChanges(
                {At8(kList + 4 * i, 1), At16(kList + 4 * i + 2, 0x8164 + i), At16(kList + 32, i + 1)});
        } else {
            watch.ExpectUnchanged(); // a ninth append is ignored
        }
    }
    // A negative count is below 8: the entry lands before the list.
    Put16(kList + 32, 0xFFFF);
    Fill(kList - 4, 4, 0);
    Call(IdList8Append_routine, {kList, 7});
    EXPECT_EQ(Peek16(kList - 2), 7u);
    EXPECT_EQ(Peek16(kList + 32), 0u);
}

TEST_F(SetupListsTest, TheSearchMatchesUsedEntriesBelowTheCountByBaseKind) {
    Entry(0, 0, 9);
    Entry(1, 1, 605);
    Entry(2, 1, 12);
    Put16(kList + 32, 2);
    EXPECT_EQ(Has(5), 1u) << "605 is a form of 5";
    EXPECT_EQ(Has(605), 1u);
    EXPECT_EQ(Has(9), 0u) << "entry 0 is not in use";
    EXPECT_EQ(Has(12), 0u) << "entry 2 lies past the count";
    Put16(kList + 32, 3);
    EXPECT_EQ(Has(12), 1u);
    Put16(kList + 32, 0x8003);
    EXPECT_EQ(Has(605), 0u) << "a negative count finds nothing";
}

TEST_F(SetupListsTest, TheCurrentIdIsRecordedOnlyWhenAllowed) {
    Call(ClearIdList8_routine, {Ms(kMsRecord7D0)});
    SetMs16(kMsCurrentId, 0xFE10); // its high byte not the low byte's sign
    SetMs16(kMsHalf7A8, 0);
    MemoryWatch refused = WatchMemory();
    Call(ModeIdListAddCurrent_routine, {});
    refused.ExpectUnchanged();
    SetMs16(kMsHalf7A8, 0x8000);
    MemoryWatch added = WatchMemory();
    Call(ModeIdListAddCurrent_routine, {});
    added.ExpectChanges(
        {At8(Ms(kMsRecord7D0), 1), At16(Ms(kMsRecord7D0 + 2), 0xFE10), At16(Ms(kMsRecord7D0 + 32), 1)});
}

TEST_F(SetupListsTest, TheTableAndTheFormFlagAreCleared) {
    Fill(Ms(kMsPairs198E4) - 4, 40, 0x77);
    MemoryWatch table = WatchMemory();
    Call(ClearModeTable198E4_routine, {});
    table.ExpectChanges({ZerosAt(Ms(kMsPairs198E4), 32)});
    SetMs8(kMsFormFlag - 1, 0x41);
    SetMs8(kMsFormFlag, 1);
    SetMs8(kMsFormFlag + 1, 0x42);
    MemoryWatch flag = WatchMemory();
    Call(ClearModeByte3E3C_routine, {});
    flag.ExpectChanges({At8(Ms(kMsFormFlag), 0)});
}

TEST_F(SetupListsTest, TheAreaTestRunsWhenTheFlagOrTheFormFlagIs1) {
    const struct {
        u32 flag, form, area, result;
    } cases[] = {
        {1, 0, 103, 1},     {1, 0, 176, 1},     {1, 0, 177, 0}, {1, 0, 102, 0}, // the flag alone
        {0, 1, 150, 1},     {0, 0, 150, 0},     {0, 2, 150, 0},                 // flag 0: the form flag
        {2, 1, 150, 0},                                                         // neither 0 nor 1
        {0x101, 1, 150, 0}, {0x100, 1, 150, 0},                                 // the flag compared whole
    };
    for (const auto& c : cases) {
        SetMs8(kMsFormFlag, c.form);
        SetMs8(kMsAreaId, c.area);
        EXPECT_EQ(CallChanging(ModeByte748CheckIfFlag_routine, {c.flag}, {}), c.result)
            << c.flag << " " << c.form << " " << c.area;
    }
}

} // namespace
} // namespace setup_lists_test
