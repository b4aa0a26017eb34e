// The value +0x0E and its condition entries: the cap, the unchanged and
// changed texts, every entry available at exactly one of the two values
// selected in both arrays within its group, and quiet changes. On the
// status-clear fixture (real names and message log) the kind's entry list,
// the group selection, the entity names, the argument words and the sound
// veneer are the real routines, over a planted id row, threshold and group
// table; the sound routine behind the veneer's word and the routine behind
// the data-block call's word are the ROM's, recorded.
#include <map>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace value_0e_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kBound = 50, kUnchangedText = 0x0B01, kChangedText = 0x0B02, kAnnounceText = 0x0B03;
constexpr u32 kGroups = 0x02242000, kRows = 0x02242100, kThresholds = 0x02242400;
constexpr u32 kRowBytes = 25, kRow = 3;
constexpr u32 kName = FormatEntityName_routine.address, kArg = SetSecondWordCAC_routine.address;
// The sound routine the veneer's word leads to, and the routine behind the
// data-block call's word.
constexpr u32 kSound = 0x020F0200, kWithData = 0x020F0300;

class Value0ETest : public StatusClearFixture {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        // Second-side creatures go by their own names.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        Plant32(0x022FA1CC, kBound);
        Plant32(0x022FA1D0, kUnchangedText);
        Plant32(0x022FA1D4, kChangedText);
        Plant32(0x022FA140, kAnnounceText);
        // Groups: entries 10 and 11 share group 1, every other entry its own.
        Plant32(0x02058E64, kGroups);
        for (u32 j = 0; j <= 68; j++) Put16(kGroups + 2 * j, 100 + j);
        Put16(kGroups + 2 * 10, 1);
        Put16(kGroups + 2 * 11, 1);
        // The kind's row of entries with their thresholds: 5 from 10 on, 10
        // and 11 from 20 on, 68 from 30 on.
        Plant32(0x02052B40, kKindPointer);
        Put8(kKinds + kKindEntryBytes * kKind + 23, kRow);
        Plant32(0x02058DA0, kRows);
        Fill(kRows, kRowBytes * (kRow + 1), 0xFF);
        PlantBytes(kRows + kRowBytes * kRow, {5, 10, 11, 68});
        Plant32(0x02058D00, kThresholds);
        for (u32 j = 0; j <= 68; j++) Plant32(kThresholds + 4 * j, 0x7FFFFFFF);
        for (auto [id, from] : {std::pair<u32, u32>{5, 10}, {10, 20}, {11, 20}, {68, 30}})
            Plant32(kThresholds + 4 * id, from);
        // Seen in call orders, run for real.
        Ov29Through(kName, &FormatEntityName);
        Ov29Through(kArg, &SetSecondWordCAC);
        Plant32(0x02017C50 + 8, kSound);
        Spy(kSound);
        Plant32(0x023021FC, kWithData);
        Spy(kWithData);
        e = PutActor(5, kKindId);
        d = ActorData(5);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        Put16(d + kDataId, kKind);
        Forget();
    }
    u32 Bits(u32 array) { return Peek32(d + array); }
    // Within the entity and its data block: the value and both condition
    // arrays (first words as given, the rest clear), nothing else.
    std::vector<fentest::ChangedBytes> Arrays(s32 value, u32 enabled, u32 effective) {
        return {fentest::At16(d + kDataValue0E, static_cast<u32>(value)),
                fentest::At32(d + kDataCondEnabled, enabled), fentest::ZerosAt(d + kDataCondEnabled + 4, 8),
                fentest::At32(d + kDataCondEffective, effective), fentest::ZerosAt(d + kDataCondEffective + 4, 8)};
    }

    static constexpr u32 kKindId = 33, kKind = 0x114; // the id past a byte
    u32 e = 0, d = 0;
};

TEST_F(Value0ETest, AddingMovesTheValueAndSelectsChangedEntries) {
    Put16(d + kDataValue0E, 5);
    {
        ov29watch::RecordWatch records(*nds, {{e, kGridEntityBytes}, {d, kDataBytes}});
        Call(AddToValue0E_routine, {e, 7, 0});
        records.ExpectChanges(Arrays(12, 1u << 5, 1u << 5));
    }
    ExpectCallsTo(kArg, {{0, 5}}); // argument slot 0: the entry
    EXPECT_EQ(Logged(), (std::vector<u32>{kChangedText, kAnnounceText})) << "the change, then the entry";
    ExpectCallsTo(kShownTest, {{e, 0}}); // the change is logged if the entity itself is seen
    EXPECT_EQ(Peek32(kSecond + kSsWordsCAC), 5u) << "the last entry announced";
    ExpectCallsTo(kSound, {{4}});
    ExpectCallsTo(kName, {{0, e, 0}});
    // The entity's name for the changed text, then the creature name the
    // routine writes itself: both slot 0, the data block.
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, d}, {0, d}}));
    EXPECT_EQ(Named(0), PlainKindName(kKindId));
    ExpectCallsTo(kWithData, {{d}}); // the entity's data block
    EXPECT_EQ(CallOrder().back(), kWithData);
}

TEST_F(Value0ETest, SameGroupLeavesTheHigherEntrySelected) {
    Put16(d + kDataValue0E, 12);
    Plant32(d + kDataCondEnabled, 1u << 5);
    ov29watch::RecordWatch records(*nds, {{e, kGridEntityBytes}, {d, kDataBytes}});
    Call(AddToValue0E_routine, {e, 10, 1});
    // 10 then 11, each clearing its group.
    records.ExpectChanges(Arrays(22, 1u << 5 | 1u << 11, 1u << 11));
}

TEST_F(Value0ETest, CapUnchangedTextAndNegativeValues) {
    const struct {
        u32 start, amount;
        s32 want;
        u32 text;
    } cases[] = {
        {kBound, 5, static_cast<s32>(kBound), kUnchangedText},
        {45, 20, static_cast<s32>(kBound), kChangedText},
        {25, 10, 35, kChangedText},
        {12, 0, 12, kUnchangedText},
        {static_cast<u32>(-5), 0, -5, kUnchangedText},  // a negative value compared signed
        {12, static_cast<u32>(-29), -17, kChangedText}, // no lower bound
    };
    for (const auto& c : cases) {
        Forget();
        Plant32(d + kDataCondEnabled, 0);
        Put16(d + kDataValue0E, c.start);
        Call(AddToValue0E_routine, {e, c.amount, 0});
        EXPECT_EQ(S16(d + kDataValue0E), c.want) << c.start << "+" << static_cast<s32>(c.amount);
        ASSERT_FALSE(Logged().empty());
        EXPECT_EQ(Logged()[0], c.text);
        ExpectCallsTo(kShownTest, {{e, 0}});
    }
    // Entry 68 became available at 30: selected though it is above 64.
    EXPECT_EQ(Peek32(d + kDataCondEnabled + 8), 1u << 4);
    EXPECT_EQ(Bits(kDataCondEnabled), 1u << 5) << "5 stopped being available: selected all the same";
    // A bound past a halfword is compared whole: 65 stays.
    Forget();
    Plant32(0x022FA1CC, 0x10000);
    Put16(d + kDataValue0E, 45);
    Call(AddToValue0E_routine, {e, 20, 0});
    EXPECT_EQ(S16(d + kDataValue0E), 65);
    Plant32(0x022FA1CC, kBound);
}

TEST_F(Value0ETest, QuietChangesTheSameBitsSilently) {
    Put16(d + kDataValue0E, 0);
    Call(AddToValue0E_routine, {e, 25, 1});
    EXPECT_EQ(Bits(kDataCondEnabled), 1u << 5 | 1u << 11);
    for (u32 a : {kName, kSound, kArg}) ExpectCallsTo(a, {});
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, d}})) << "the creature name is written even when quiet";
}

TEST_F(Value0ETest, SyncReadsTheStoredValue) {
    Put16(d + kDataValue0E, 20);
    // Within the entity and its data block, only the selected entries'
    // words of both arrays (the value is the caller's).
    const auto sync = [&](s32 before, const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SyncConditionBits0E_routine, {d, static_cast<u32>(before), 0});
        watch.ExpectChangesWithin({{e, e + kGridEntityBytes}, {d, d + kDataBytes}}, rows);
    };
    sync(25, {}); // same entries at both values
    // 5, 10 and 11 newly available (11 the last of its group), then 68 no longer.
    sync(-1, {fentest::At32(d + kDataCondEnabled, 1u << 5 | 1u << 11),
              fentest::At32(d + kDataCondEffective, 1u << 5 | 1u << 11)});
    sync(35, {fentest::At32(d + kDataCondEnabled + 8, 1u << 4), fentest::At32(d + kDataCondEffective + 8, 1u << 4)});
    ExpectCallsTo(kArg, {{0, 5}, {0, 10}, {0, 11}, {0, 68}});
    ExpectCallsTo(kSound, {{4}, {4}, {4}, {4}});
    EXPECT_EQ(Logged(), std::vector<u32>(4, kAnnounceText));
}

} // namespace
} // namespace value_0e_test
