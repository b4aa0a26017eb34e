// The entry-record routines of the effect drivers: an entry's use by its
// flags, count and the entity's status +0xD0, a slot with its linked
// records, the flags and counts settled after a use, a list with one entity
// moved to its end, the grid row's index and the global entity.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace entry_records_test {
namespace {
using namespace effect_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kFixedId = 0x7A, kFixedIdNoCount = 0x7B;

class EntryRecordsTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Plant32(0x02324BE4, kFixedId);
        Plant32(0x02324C98, kFixedIdNoCount);
        d = Data(user);
    }
    u32 Record(u32 slot) const { return d + kDataObjects + kObjectEntryBytes * slot; }
    void PutRecord(u32 slot, u32 flags, u32 state, u32 id, u32 uses) {
        const u32 at = Record(slot);
        Put8(at + kEeFlags, flags);
        Put16(at + kEeState, state);
        Put16(at + kEeEffectId, id);
        Put8(at + kEeUses, uses);
    }
    u32 d = 0;
};

TEST_F(EntryRecordsTest, AnEntrysUseByItsFlagsCountAndTheStatusD0) {
    Put8(Def(30) + 20, 0);
    Put8(Def(31) + 20, 1);
    struct Case {
        const char* what;
        u32 id, flags, state, uses, d0, fifthFlags, check;
        u32 usable, noCount;
    } cases[] = {
        {"plain", 30, 1, 0, 1, 0, 0, 1, 1, 1},
        {"no uses, checked", 30, 1, 0, 0, 0, 0, 1, 0, 1},
        {"no uses, unchecked", 30, 1, 0, 0, 0, 0, 0, 1, 1},
        {"disabled by flag", 30, 0x21, 0, 1, 0, 0, 0, 0, 0},
        {"disabled by state", 30, 1, 1, 1, 0, 0, 0, 0, 0},
        {"D0 5, byte 20 clear", 30, 1, 0, 1, 5, 0, 1, 0, 0},
        {"D0 5, byte 20 set", 31, 1, 0, 1, 5, 0, 1, 1, 1},
        {"D0 5, unchecked", 30, 1, 0, 1, 5, 0, 0, 1, 1},
        {"D0 6 without bit 4", 30, 1, 0, 1, 6, 0, 1, 0, 0},
        {"D0 6 with bit 4", 30, 0x11, 0, 1, 6, 0, 1, 1, 1},
        {"D0 6, 352 by the fifth record", 352, 0x11, 0, 1, 6, 0, 1, 0, 0},
        {"D0 6, 352 fifth bit 4", 352, 1, 0, 1, 6, 0x10, 1, 1, 1},
        {"the fixed id", kFixedId, 0x21, 1, 0, 6, 0, 1, 1, 0},
        {"the other fixed id", kFixedIdNoCount, 0x21, 1, 0, 6, 0, 1, 0, 1},
        {"the fixed ids' low bytes under a high one", kFixedId | 0x100, 0x21, 1, 0, 6, 0, 1, 0, 0},
        {"the other's low byte under a high one", kFixedIdNoCount | 0x100, 0x21, 1, 0, 6, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        PutRecord(0, c.flags, c.state, c.id, c.uses);
        Put8(d + kDataStatusD0, c.d0);
        Put8(d + kDataFifthAction + kEeFlags, c.fifthFlags);
        EXPECT_EQ(CallChanging(EntryUsable_routine, {user, Record(0), c.check}, {}), c.usable) << c.what;
        EXPECT_EQ(CallChanging(EntryUsableNoCount_routine, {user, Record(0), c.check}, {}), c.noCount) << c.what;
    }
}

TEST_F(EntryRecordsTest, ASlotCountsTheRecordsLinkedToIt) {
    Put8(d + kDataStatusD0, 0);
    // Slot 0 spent, slot 1 linked to it with uses: usable through the link.
    PutRecord(0, 1, 0, 40, 0);
    PutRecord(1, 1 | 2, 0, 41, 2);
    PutRecord(2, 1, 0, 42, 0);
    PutRecord(3, 1 | 2, 0, 43, 0);
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 0, 1}, {}), 1u);
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 1, 1}, {}), 0u) << "a linked record is no slot";
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 2, 1}, {}), 0u) << "its link is spent and the records end";
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 2, 0}, {}), 1u) << "unchecked";
    // A chain of four: only its last record has uses; spent, the chain ends at the block's end.
    PutRecord(1, 1 | 2, 0, 41, 0);
    PutRecord(2, 1 | 2, 0, 42, 0);
    PutRecord(3, 1 | 2, 0, 43, 1);
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 0, 1}, {}), 1u) << "the fourth record";
    PutRecord(3, 1 | 2, 0, 43, 0);
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 0, 1}, {}), 0u);
    PutRecord(2, 1 | 2, 0, 42, 3);
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 0, 1}, {}), 1u) << "the third record";
    // The link stops at a record that starts a slot of its own.
    PutRecord(2, 1, 0, 42, 0);
    PutRecord(1, 1, 0, 41, 2);
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 0, 1}, {}), 0u);
    // An unused, disabled or flagged slot.
    for (auto [flags, state] : {std::pair<u32, u32>{0, 0}, {0x21, 0}, {1, 1}}) {
        PutRecord(3, flags, state, 43, 5);
        EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 3, 0}, {}), 0u) << flags << " " << state;
    }
    PutRecord(3, 1, 0, 43, 5);
    EXPECT_EQ(CallChanging(EntrySlotUsable_routine, {user, 3, 1}, {}), 1u);
}

TEST_F(EntryRecordsTest, TheUseIsSettledAndPaidByItsCost) {
    struct Case {
        u32 flags, state, uses, spend;
        u32 stateAfter, usesAfter;
    } cases[] = {
        {1, 0x08, 3, 1, 0, 2},        {1, 0x18, 3, 1, 0, 1},    {1, 0x48, 3, 1, 0, 0},
        {1, 0x58, 9, 1, 0, 5},        {1, 0x48, 3, 0, 0, 3},    {1, 0x50, 3, 1, 0, 3}, // not used: nothing paid
        {1, 0x0109, 2, 1, 0x0101, 1}, {0, 0x48, 3, 1, 0x48, 3},                        // not in use
        {1, 0x08, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The records' other bytes and the fifth record distinct: only the
        // state halfwords and the counts may change, of all four slots.
        PlantDistinct(Record(0), kObjectEntries * kObjectEntryBytes + 8, c.state);
        for (u32 slot = 0; slot < 4; slot++) PutRecord(slot, c.flags, c.state, 50 + slot, c.uses);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        Call(EffectHandlerHelperA_routine, {user, c.spend});
        std::vector<ChangedBytes> changes;
        for (u32 slot = 0; slot < 4; slot++) {
            changes.push_back(At16(Record(slot) + kEeState, c.stateAfter));
            changes.push_back(At8(Record(slot) + kEeUses, c.usesAfter));
        }
        watch.ExpectChanges(changes);
        ExpectCallsTo(EntityExists_at_02321438_routine, {{user}});
    }
    // Store by store: the state settled, then freed of its used bit, as
    // halfwords; each use paid as a byte.
    PlantDistinct(Record(0), kObjectEntries * kObjectEntryBytes + 8, 0x18);
    for (u32 slot = 0; slot < 4; slot++) PutRecord(slot, 1, 0x18, 50 + slot, 3);
    {
        MemoryWatch stores = WatchMemory();
        Call(EffectHandlerHelperA_routine, {user, 1});
        std::vector<fentest::BusStore> want;
        for (u32 slot = 0; slot < 4; slot++) {
            const u32 state = Record(slot) + kEeState, uses = Record(slot) + kEeUses;
            want.insert(want.end(), {{state, 2, 0x08}, {state, 2, 0}, {uses, 1, 2}, {uses, 1, 1}});
        }
        stores.ExpectStores(want);
    }
    // An absent entity is left alone.
    PutRecord(0, 1, 0x08, 50, 3);
    Free(user);
    MemoryWatch watch = WatchMemory();
    Call(EffectHandlerHelperA_routine, {user, 1});
    watch.ExpectUnchanged();
}

TEST_F(EntryRecordsTest, AnEntityMovesToTheListsEndTheOthersKeepTheirOrder) {
    const u32 list = kScratch + 0x400, a = 0x1000, b = 0x2000, e = 0x3000;
    const auto plant = [&](const std::vector<u32>& words) {
        Fill(list, 65 * 4, 0xEE);
        for (size_t i = 0; i < words.size(); i++) Plant32(list + 4 * static_cast<u32>(i), words[i]);
    };
    // The whole list after the call, its 65 words and nothing else.
    const auto expect = [&](const std::vector<u32>& words) {
        std::vector<ChangedBytes> changes;
        for (u32 i = 0; i < 65; i++) changes.push_back(At32(list + 4 * i, i < words.size() ? words[i] : 0));
        return changes;
    };
    const auto run = [&](const std::vector<u32>& words, const std::vector<u32>& after) {
        plant(words);
        MemoryWatch watch = WatchMemory();
        Call(MoveEntityToListEnd_routine, {list, e});
        watch.ExpectChanges(expect(after));
    };
    run({e, a, e, b, 0, a}, {a, b, e, e}); // behind the first 0 all is 0
    run({a, b, 0}, {a, b});
    run({e, 0, a}, {e});
    // A full list: 64 entries at most, word 64 always 0.
    std::vector<u32> full, kept;
    for (u32 i = 0; i < 65; i++) full.push_back(i % 2 ? e : a + i);
    for (u32 i = 0; i < 33; i++) kept.push_back(a + 2 * i);
    for (u32 i = 33; i < 64; i++) kept.push_back(e);
    run(full, kept);
    // No 0 and no entity: the first 64 entries kept.
    for (u32 i = 0; i < 65; i++) full[i] = a + i;
    kept.assign(full.begin(), full.begin() + 64);
    run(full, kept);
}

TEST_F(EntryRecordsTest, TheGridRowsIndexAndTheGlobalEntity) {
    const u32 table = kScratch + 0x800;
    Plant32(0x02328108, kModeStatePointerWord);
    Plant32(0x0232810C, table);
    for (u32 row = 0; row < 199; row++) Put16(table + 12 * row, 1000 + row);
    Put16(table + 12 * 7, 0xFFF0);
    const struct {
        s32 layout;
        u32 index;
    } cases[] = {{-5, 1000}, {0, 1000}, {7, 0xFFFFFFF0}, {198, 1198}, {199, 1198}, {500, 1198}, {-32768, 1000}};
    for (const auto& c : cases) {
        SetMs16(kMsLayoutId, static_cast<u32>(c.layout));
        EXPECT_EQ(CallChanging(EffectPickIndex_routine, {}, {}), c.index) << c.layout;
    }
    const u32 global = PlantPool(0x0232E83C, 4);
    EXPECT_EQ(CallChanging(GlobalEntityIfPresent_routine, {}, {}), 0u);
    Plant32(global, target);
    EXPECT_EQ(CallChanging(GlobalEntityIfPresent_routine, {}, {}), target);
    Free(target);
    EXPECT_EQ(CallChanging(GlobalEntityIfPresent_routine, {}, {}), 0u);
}

} // namespace
} // namespace entry_records_test
