// Clearing every status of a target through the real group clears: their
// texts in the fixed order, the bytes without a clear of their own, the
// slot counters with the level text, the first four action-record marks,
// the closing texts by the two flags, and a target the BD clear removes.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace clear_all_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kClearBD = ClearStatusBD_routine.address, kRefresh = RefreshStatusMask_routine.address,
              kAnim = SetEntityAnimation_routine.address;
constexpr u32 kLevelTexts = 0x021A6000;
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }
constexpr u32 kText106 = Id(0x02305BF0), kTextFE = Id(0x02305BF4), kTextMark = Id(0x02305BFC),
              kTextNothing = Id(0x02305C00);

class ClearAllTest : public StatusClearFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusClearFixture::Healthy(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        Put8(Data(e) + kDataLeader, 0);
        return e;
    }
    void SetUp() override {
        StatusClearFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        shownOfRecordsOnly = true;
        for (u32 pool : {0x02305BF0u, 0x02305BF4u, 0x02305BFCu, 0x02305C00u}) Plant32(pool, Id(pool));
        Plant32(0x02305BF8, kLevelTexts);
        for (u32 i = 0; i < 5; i++) Put16(kLevelTexts + 2 * i, 0xA000 + i); // ids past 0x7FFF
        // Each group clear's text for the values used here.
        for (u32 pool : {0x0230618Cu, 0x02306254u, 0x023063C4u, 0x023064DCu, 0x023068A8u, 0x02306948u, 0x023069F4u,
                         0x02306BECu, 0x02306C60u, 0x02306CCCu})
            Plant32(pool, Id(pool));
        Ov29Through(kAnim, &SetEntityAnimation);
        Ov29Through(kRefresh, &RefreshStatusMask);
        // The existence test recorded: an entity a byte off reads the same kind word.
        Ov29Through(EntityExists_at_02305C04_routine.address, &EntityExists);
        // The slot level: the number of non-zero counters +0x119..+0x11D.
        Ov29Fake(kSlotLevel, [](u32* r) {
            u32 n = 0;
            for (u32 i = 0; i < 5; i++) n += RecompRead8(RecompRead32(r[0] + kEntData) + 0x119 + i) != 0;
            return n;
        });
        user = Healthy(3);
        target = Healthy(9);
        t = Data(target);
        Forget();
    }
    u32 Run(u32 flagA, u32 flagB) {
        Forget();
        return Call(ClearAllStatuses_routine, {user, target, flagA, flagB}, {0x77}).r0;
    }
    // The target's records watched; `rows`, the rebuilt mask and the five
    // slot counters (stored 0 on every path that reaches them) may change.
    void Watch() {
        watch_.reset(); // never two watches at once
        watch_.reset(new ov29watch::MemoryRecordWatch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}}));
    }
    void ExpectChanges(std::vector<fentest::ChangedBytes> rows) {
        rows.push_back(fentest::At32(t + kDataStatusMask, Mask(target)));
        rows.push_back(fentest::At32(t + kDataStatusMask + 4, Peek32(t + kDataStatusMask + 4)));
        rows.push_back(fentest::ZerosAt(t + 0x119, 5));
        watch_->ExpectChanges(rows);
    }
    std::unique_ptr<ov29watch::MemoryRecordWatch> watch_;
    void Mark(u32 entry, u32 flags, u32 half) {
        Put8(t + 0x124 + 8 * entry, flags);
        Put16(t + 0x126 + 8 * entry, half);
    }
    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        ov29log::ExpectLogCalls(ids, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, t = 0;
};

TEST_F(ClearAllTest, NothingToClear) {
    for (u32 flagB : {0u, 1u}) {
        Mark(4, 1, 1); // the fifth record is not looked at
        Watch();
        EXPECT_EQ(Run(1, flagB), 0u);
        ExpectChanges({});
        EXPECT_EQ(Logged(), flagB ? std::vector<u32>{} : std::vector<u32>{kTextNothing});
        ExpectLogCalls(flagB ? std::vector<u32>{} : std::vector<u32>{kTextNothing});
        EXPECT_TRUE(effects.empty()) << "no status check without a find";
        EXPECT_EQ(Peek16(t + 0x126 + 32), 1u);
        ExpectCallsTo(kRefresh, {{target}});
        EXPECT_EQ(Mask(target), 0u);
    }
}

TEST_F(ClearAllTest, EveryGroupClearedInItsOrderThenTheFlagBytes) {
    const std::pair<u32, u32> statuses[] = {{0xBD, 1}, {0xBF, 1}, {0xC4, 2}, {0xD0, 2}, {0xD8, 1},
                                            {0xE0, 1}, {0xEC, 2}, {0xF1, 2}, {0xF3, 1}, {0xF5, 1}};
    for (const auto& [field, value] : statuses) Put8(t + field, value);
    Put8(t + 0x106, 3);
    Put8(t + 0xFE, 1);
    EXPECT_EQ(Run(1, 1), 1u);
    const std::vector<u32> ids{Id(0x0230618C), Id(0x02306254), Id(0x023063C4), Id(0x023064DC),
                               Id(0x023068A8), Id(0x02306948), Id(0x023069F4), Id(0x02306BEC),
                               Id(0x02306C60), Id(0x02306CCC), kText106,       kTextFE};
    EXPECT_EQ(Logged(), ids);
    ExpectLogCalls(ids);
    for (const auto& [field, value] : statuses) EXPECT_EQ(Peek8(t + field), 0u) << std::hex << field;
    EXPECT_EQ(Peek8(t + 0x106), 0u);
    EXPECT_EQ(Peek8(t + 0xFE), 0u);
    EXPECT_EQ(Mask(target), 0u);
    // The status check of flag A: the wrapper's effect 21 on the target.
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 21}}));
}

TEST_F(ClearAllTest, ValuesThatNoPredicateReportsStay) {
    for (u32 c4 : {3u, 5u}) {
        Put8(t + 0xC4, c4);
        Put8(t + 0xBF, 4);
        Run(0, 1);
        EXPECT_EQ(Peek8(t + 0xC4), c4);
        EXPECT_EQ(Peek8(t + 0xBF), 0u);
    }
}

TEST_F(ClearAllTest, OnlyAnActionRecordMark) {
    Mark(0, 0, 1);    // not in use: untouched
    Mark(1, 1, 0x10); // in use, no mark
    Mark(2, 1, 0x8003);
    Mark(3, 1, 0x4011); // the last of the four
    Watch();
    EXPECT_EQ(Run(0, 0), 1u);
    ExpectChanges({fentest::At16(t + 0x126 + 16, 0x8002), fentest::At16(t + 0x126 + 24, 0x4010)});
    EXPECT_EQ(Peek16(t + 0x126), 1u);
    EXPECT_EQ(Peek16(t + 0x126 + 8), 0x10u);
    EXPECT_EQ(Peek16(t + 0x126 + 16), 0x8002u);
    EXPECT_EQ(Peek16(t + 0x126 + 24), 0x4010u);
    EXPECT_EQ(Logged(), std::vector<u32>{kTextMark});
    ExpectLogCalls(std::vector<u32>{kTextMark});
    EXPECT_TRUE(effects.empty()) << "flag A clear";
    // Again, store by store: each mark cleared in its whole halfword.
    watch_.reset();
    Mark(2, 1, 0x8003);
    Mark(3, 1, 0x4011);
    {
        fentest::MemoryWatch stores = WatchMemory();
        EXPECT_EQ(Run(0, 0), 1u);
        std::vector<fentest::BusStore> marks;
        for (const auto& st : stores.Stores())
            for (u32 k = 0; k < 4; k++)
                if (st.address == t + 0x126 + 8 * k) marks.push_back(st);
        EXPECT_EQ(marks, (std::vector<fentest::BusStore>{{t + 0x126 + 16, 2, 0x8002}, {t + 0x126 + 24, 2, 0x4010}}));
    }
}

TEST_F(ClearAllTest, SlotCountersClearedWithTheLevelText) {
    const struct {
        std::vector<u8> counters;
        u32 level110;
        std::vector<u32> texts;
        u32 want;
    } cases[] = {
        {{0, 2, 0, 1, 7}, 3, {0xA003}, 1}, // the last counter too
        {{0, 0, 0, 0, 0}, 3, {kTextNothing}, 0},
    };
    // The raising row's last byte and +0x11E beside the counters hold values of their own.
    Put8(t + 0x118, 0x61);
    Put8(t + 0x11E, 0x62);
    for (const auto& c : cases) {
        PlantBytes(t + 0x119, c.counters);
        Plant32(t + kDataLevel110, c.level110);
        Watch();
        EXPECT_EQ(Run(0, 0), c.want);
        ExpectChanges({fentest::ZerosAt(t + 0x119, 5)});
        EXPECT_EQ(Bytes(t + 0x119, 5), (std::vector<u8>{0, 0, 0, 0, 0}));
        EXPECT_EQ(Logged(), c.texts);
        ExpectLogCalls(c.texts);
        if (c.want) {
            EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, t}}));
        }
    }
}

TEST_F(ClearAllTest, TargetGoneBeforeOrDuringTheClears) {
    Free(target);
    EXPECT_EQ(Run(1, 0), 0u);
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(CallsTo(kRefresh).empty());
    ExpectCallsTo(EntityExists_at_02305C04_routine.address, {{target}});

    Plant32(target + kEntKind, kKindActor);
    Put8(t + 0xBD, 3);
    Put8(t + 0xBF, 1);
    // The BD clear takes the target off the grid.
    Ov29Through(kClearBD, &ClearStatusBD, [this](u32*) { Free(target); });
    EXPECT_EQ(Run(1, 0), 0u);
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(CallsTo(kRefresh).empty());
    EXPECT_EQ(Peek8(t + 0xBF), 1u);
    // Asked again after the BD clear (whose own test asks first).
    ExpectCallsTo(EntityExists_at_02305C04_routine.address, {{target}, {target}, {target}});
    // ClearStatusBD(user, target, 0, 0, stacked 1).
    const auto c = CallsTo(kClearBD).at(0);
    EXPECT_EQ(std::vector<u32>({c.r0, c.r1, c.r2, c.r3, c.stack[0]}), std::vector<u32>({user, target, 0, 0, 1}));
}

} // namespace
} // namespace clear_all_test
