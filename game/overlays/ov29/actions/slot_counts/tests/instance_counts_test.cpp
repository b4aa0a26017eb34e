// The refills of the action slots' counts: each slot up to its maximum
// (base count with the bonus globals its flags select, capped at 99), empty
// and full slots left alone, the texts by the quiet or message flag, and the
// random pick among the slots below their maximum. DefInstCount, the
// generator, the effect wrappers, the log and the mask rebuild are real.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_gate_fixture.h"

namespace instance_counts_test {
namespace {
using namespace status_gate_fixture;
using fentest::ChangedBytes;

constexpr u32 kAllNone = 0x7201, kAll = 0x7202, kOneNone = 0x7203, kOne = 0x7204;
// The text pool words hold their id with a high halfword the text lookup
// leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000, kLog2 = LogMessageIfSeen2_routine.address;
constexpr u32 kDesc = 0x0224C000, kRecords = 0x0224C100, kPoolEEffect = 0x0155;
constexpr u32 kSlot = RefillDefInstSlot_routine.address;

class InstanceCountsTest : public StatusGateFixture {
protected:
    void SetUp() override {
        StatusGateFixture::SetUp();
        const std::pair<u32, u32> words[] = {{0x02317D54, kIdHigh | kAllNone}, {0x02317D50, kIdHigh | kAll},
                                             {0x02317E84, kIdHigh | kOneNone}, {0x02317E80, kIdHigh | kOne},
                                             {0x022E49B0, kPoolEEffect},       {0x02013AC0, kDesc}};
        for (auto [pool, value] : words) Plant32(pool, value);
        Ov29Through(kLog2, &LogMessageIfSeen2);
        Plant32(kDesc + 8, kRecords);
        Fill(kRecords, 26 * 16, 0);
        // Bonus globals 5, 40 and -3 for flag bits 8, 9 and 10.
        const s32 bonus[] = {5, 40, -3};
        for (u32 i = 0; i < 3; i++) Put16(PlantPool(0x02013AC4 + 4 * i), static_cast<u32>(bonus[i]));
        user = Put(1);
        target = Put(5);
        d = Data(target);
        shown.insert(target);
    }
    // Slot i holding definition `id` (base count `base`) with `count` left.
    void Slot(u32 i, u32 id, u32 base, u32 count, u32 flags2 = 0, bool used = true) {
        const u32 s = d + kDataObjects + 8 * i;
        Put8(s, used ? 1 : 0);
        Put16(s + 2, flags2);
        Put16(s + 4, id);
        Put8(s + 6, count);
        Put8(s + 7, 0x5A); // the byte after the count, kept
        Put8(kRecords + 26 * id + 8, base);
    }
    u32 Count(u32 i) { return Peek8(d + kDataObjects + 8 * i + 6); }
    void Reset() {
        ForgetCalls();
        Drain();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
    }
    bool Rebuilt() { return Mask(target) != 0xFFFFFFFF; }
    // Each text logged handed whole to the log, for the user and the target.
    void ExpectLogArgs(const std::vector<u32>& texts) {
        std::vector<fentest::ArgList> rows;
        for (u32 t : texts) rows.push_back({user, target, kIdHigh | t});
        ExpectCallsTo(kLog2, rows);
    }
    // A watch over both entities and their data blocks.
    std::unique_ptr<ov29watch::RecordWatch> Watch() {
        return std::make_unique<ov29watch::RecordWatch>(
            *nds,
            std::initializer_list<ov29watch::Span>{
                {user, kGridEntityBytes}, {target, kGridEntityBytes}, {Data(user), kDataBytes}, {d, kDataBytes}});
    }
    // The count byte of slot i at `count`.
    ChangedBytes CountAt(u32 i, u32 count) { return fentest::At8(d + kDataObjects + 8 * i + 6, count); }
    // The status mask as the real rebuild left it.
    ChangedBytes MaskAsRebuilt() { return {d + kDataStatusMask, Bytes(d + kDataStatusMask, 8)}; }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(InstanceCountsTest, MaximumWithBonusesAsASignedHalfword) {
    const struct {
        u32 base, flags2;
        s32 max;
        u32 id = 3;
    } cases[] = {{10, 0, 10},    {10, 0x100, 15}, {10, 0x300, 55},        {70, 0x300, 99},
                 {1, 0x400, -2}, {0, 0x700, 42},  {12, 0, 12, 0x0100 + 3}}; // the id is a whole halfword
    for (const auto& c : cases) {
        Slot(0, c.id, c.base, 0, c.flags2);
        EXPECT_EQ(static_cast<s32>(CallChanging(DefInstCountS16_routine, {d + kDataObjects}, {})), c.max)
            << c.base << " " << c.flags2 << " " << c.id;
    }
}

TEST_F(InstanceCountsTest, RefillEverySlot) {
    const struct {
        const char* what;
        u32 amount, quiet;
        u32 counts[4];
        bool used[4];
        u32 counts2[4];
        std::vector<u32> texts;
        bool changed;
    } cases[] = {
        {"up to the maximum", 20, 0, {3, 9, 12, 4}, {true, true, true, true}, {10, 10, 12, 10}, {kAll}, true},
        {"by the amount", 5, 0, {3, 9, 12, 4}, {true, true, true, true}, {8, 10, 12, 9}, {kAll}, true},
        {"the last slot alone", 5, 0, {10, 10, 12, 4}, {true, true, true, true}, {10, 10, 12, 9}, {kAll}, true},
        {"quiet", 5, 1, {3, 9, 12, 0}, {true, true, true, false}, {8, 10, 12, 0}, {}, true},
        {"every slot full or above",
         5,
         0,
         {10, 10, 12, 0},
         {true, true, true, false},
         {10, 10, 12, 0},
         {kAllNone},
         false},
        {"every slot empty", 5, 0, {3, 3, 3, 3}, {false, false, false, false}, {3, 3, 3, 3}, {kAllNone}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < 4; i++) Slot(i, 2 + i, 10, c.counts[i], 0, c.used[i]);
        // The fifth action record after the four, in use and below its
        // maximum: not one of the slots, never refilled.
        Slot(4, 6, 10, 2);
        Reset();
        Unname();
        const auto records = Watch();
        Call(RefillDefInstCounts_routine, {user, target, c.amount, c.quiet});
        // Only the count bytes and the mask: a wider store would reach the
        // slot's next byte or the next slot.
        std::vector<ChangedBytes> changes = {MaskAsRebuilt()};
        for (u32 i = 0; i < 4; i++) changes.push_back(CountAt(i, c.counts2[i]));
        records->ExpectChanges(changes);
        EXPECT_EQ(Texts(), c.texts);
        ExpectLogArgs(c.texts);
        EXPECT_EQ(Cues(), (c.changed ? std::vector<std::pair<u32, u32>>{{target, kPoolEEffect}}
                                     : std::vector<std::pair<u32, u32>>{}));
        EXPECT_TRUE(Rebuilt());
        EXPECT_EQ(Named(), c.quiet == 0);
    }
}

TEST_F(InstanceCountsTest, RefillOneSlot) {
    const struct {
        const char* what;
        bool used;
        u32 count, flag, count2;
        std::vector<u32> texts;
        bool rebuilt;
    } cases[] = {
        {"refilled", true, 3, 1, 8, {kOne}, true},
        {"refilled quietly", true, 3, 0, 8, {}, true},
        {"full", true, 10, 1, 10, {kOneNone}, true},
        {"empty: nothing at all", false, 3, 1, 3, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Slot(2, 4, 10, c.count, 0, c.used);
        Reset();
        const auto records = Watch();
        Call(RefillDefInstSlot_routine, {user, target, 2, 5}, {0xFFFFFF00u | c.flag});
        if (c.rebuilt) {
            records->ExpectChanges({CountAt(2, c.count2), MaskAsRebuilt()});
        } else {
            records->ExpectUnchanged();
        }
        EXPECT_EQ(Texts(), c.texts);
        ExpectLogArgs(c.texts);
        EXPECT_EQ(Rebuilt(), c.rebuilt);
    }
    Free(target);
    Slot(2, 4, 10, 3);
    const auto records = Watch();
    Call(RefillDefInstSlot_routine, {user, target, 2, 5}, {1});
    Call(RefillDefInstCounts_routine, {user, target, 5, 0});
    records->ExpectUnchanged();
    EXPECT_TRUE(Texts().empty());
}

TEST_F(InstanceCountsTest, RandomRefillPicksAmongTheSlotsBelowTheirMaximum) {
    Ov29Through(kSlot, &RefillDefInstSlot);
    // Slots 0 and 3 can take more; 1 is full, 2 empty.
    Slot(0, 2, 10, 3);
    Slot(1, 3, 10, 10);
    Slot(2, 4, 10, 3, 0, false);
    Slot(3, 5, 10, 9);
    Slot(4, 6, 10, 3); // the fifth action record: below its maximum, yet no slot
    for (u32 pick : {0u, 1u}) {
        Reset();
        PlantDraws({{2, pick}});
        const auto records = Watch();
        Call(RefillRandomDefInst_routine, {user, target, 4, 7});
        // The picked slot refilled (3 + 4, or 9 up to its maximum 10), the
        // mask rebuilt: no other slot's byte.
        records->ExpectChanges({CountAt(pick == 0 ? 0 : 3, pick == 0 ? 7 : 10), MaskAsRebuilt()});
        const auto calls = CallsTo(kSlot);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, user);
        EXPECT_EQ(calls[0].r1, target);
        EXPECT_EQ(calls[0].r2, pick == 0 ? 0u : 3u);
        EXPECT_EQ(calls[0].r3, 4u);
        EXPECT_EQ(calls[0].stack[0] & 0xFF, 7u) << "the message flag";
        EXPECT_EQ(DrawsTaken(), 1u);
    }
    // A single slot below its maximum, the last one: drawn from one, refilled.
    Slot(0, 2, 10, 10);
    Slot(3, 5, 10, 9);
    Reset();
    PlantDraws({{1, 0}});
    {
        const auto records = Watch();
        Call(RefillRandomDefInst_routine, {user, target, 4, 7});
        records->ExpectChanges({CountAt(3, 10), MaskAsRebuilt()});
    }
    ASSERT_EQ(CallsTo(kSlot).size(), 1u);
    EXPECT_EQ(CallsTo(kSlot)[0].r2, 3u);
    EXPECT_EQ(DrawsTaken(), 1u);
    // Nothing below its maximum (uses above 127 are above it too): no draw,
    // no refill, no text.
    Slot(0, 2, 10, 200);
    Slot(3, 5, 10, 10);
    Reset();
    PlantSeed(1);
    CallChanging(RefillRandomDefInst_routine, {user, target, 4, 1}, {});
    EXPECT_TRUE(CallsTo(kSlot).empty());
    EXPECT_EQ(DrawsTaken(), 0u);
    EXPECT_TRUE(Texts().empty());
}

} // namespace
} // namespace instance_counts_test
