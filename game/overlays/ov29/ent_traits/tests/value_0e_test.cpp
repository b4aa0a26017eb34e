// The value +0x0E and its condition entries: the cap, the unchanged and
// changed texts, every entry available at exactly one of the two values
// selected in both arrays within its group, and quiet changes. The group
// selection is the real routine over a planted group table; the kind's
// entry lists are a double with a small hand-written table; the entity
// names, the argument words and the sound veneer are the real routines (the
// creature name and the sound routine behind the veneer's word doubled);
// the messages are doubled.
#include <map>

#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/ent_grid_fixture.h"

namespace value_0e_test {
namespace {
using namespace ent_grid_fixture;

constexpr u32 kBound = 50, kUnchangedText = 0x0B01, kChangedText = 0x0B02, kAnnounceText = 0x0B03;
constexpr u32 kGroups = 0x02242000;
constexpr u32 kLists = IdRowListBuild_routine.address, kName = FormatEntityName_routine.address,
              kLog = LogMessageIfSeen_routine.address, kCreature = grid_services::kCreatureName,
              kArg = SetSecondWordCAC_routine.address, kLogId = LogMessageById_routine.address,
              kWithData = CallWithDataBlock_routine.address;
// The sound routine the veneer's word leads to.
constexpr u32 kSound = 0x020F0200;

class Value0ETest : public grid_services::WithMessageArgs<EntGridFixture> {
protected:
    void SetUp() override {
        WithMessageArgs::SetUp();
        UseMessageArgs();
        Plant32(0x022FA1CC, kBound);
        Plant32(0x022FA1D0, kUnchangedText);
        Plant32(0x022FA1D4, kChangedText);
        Plant32(0x022FA140, kAnnounceText);
        // Groups: entries 10 and 11 share group 1, every other entry its own.
        Plant32(0x02058E64, kGroups);
        for (u32 j = 0; j <= 68; j++) Put16(kGroups + 2 * j, 100 + j);
        Put16(kGroups + 2 * 10, 1);
        Put16(kGroups + 2 * 11, 1);
        // The kind's entries by value: 5 at 10 and up, 10 and 11 at 20 and
        // up, 68 below 0.
        Fake(kLists, [this](u32* r) {
            const s32 v = static_cast<s16>(r[2]);
            std::vector<u8> list;
            if (v >= 10) list.push_back(5);
            if (v >= 20) list.insert(list.end(), {10, 11});
            if (v < 0) list.push_back(68);
            EXPECT_EQ(r[1], 40u) << "the kind id";
            for (size_t i = 0; i < list.size(); i++) Put8(r[0] + static_cast<u32>(i), list[i]);
            return static_cast<u32>(list.size());
        });
        for (u32 a : {kLog, kLogId, kWithData}) Ov29Double(a);
        // Seen in call orders, run for real.
        Ov29Through(kName, &FormatEntityName);
        Ov29Through(kArg, &SetSecondWordCAC);
        Plant32(0x02017C50 + 8, kSound);
        Spy(kSound);
        e = PutActor(5, kKindId);
        d = ActorData(5);
        Put16(d + kDataId, 40);
    }
    u32 Bits(u32 array) { return Peek32(d + array); }
    std::vector<u32> Announced() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kArg)) out.push_back(c.r1);
        return out;
    }
    static constexpr u32 kKindId = 33;
    u32 e = 0, d = 0;
};

TEST_F(Value0ETest, AddingMovesTheValueAndSelectsChangedEntries) {
    Put16(d + kDataValue0E, 5);
    Call(AddToValue0E_routine, {e, 7, 0});
    EXPECT_EQ(S16(d + kDataValue0E), 12);
    EXPECT_EQ(Bits(kDataCondEnabled), 1u << 5);
    EXPECT_EQ(Bits(kDataCondEffective), 1u << 5);
    EXPECT_EQ(Announced(), std::vector<u32>{5});
    ASSERT_EQ(CallsTo(kLog).size(), 1u);
    EXPECT_EQ(CallsTo(kLog)[0].r0, e);
    EXPECT_EQ(CallsTo(kLog)[0].r1, kChangedText);
    EXPECT_EQ(ArgWord(kSsWordsCAC, 0), 5u) << "the last entry announced";
    ASSERT_EQ(CallsTo(kSound).size(), 1u);
    EXPECT_EQ(CallsTo(kSound)[0].r0, 4u);
    EXPECT_EQ(CallsTo(kLogId)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kLogId)[0].r1, kAnnounceText);
    // The entity's name for the changed text, then the creature name the
    // routine writes itself: both slot 0, the data block, style 0.
    EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, d, 0}, {0, d, 0}}));
    EXPECT_EQ(CallsTo(kCreature)[1].r3, 0u);
    EXPECT_EQ(ArgWord(kSsWordsCD4, 0), NameOf(kKindId));
    ASSERT_EQ(CallsTo(kWithData).size(), 1u);
    EXPECT_EQ(CallsTo(kWithData)[0].r0, e);
    EXPECT_EQ(CallOrder().back(), kWithData);
}

TEST_F(Value0ETest, SameGroupLeavesTheHigherEntrySelected) {
    Put16(d + kDataValue0E, 12);
    Plant32(d + kDataCondEnabled, 1u << 5);
    Call(AddToValue0E_routine, {e, 10, 1});
    EXPECT_EQ(Bits(kDataCondEnabled), 1u << 5 | 1u << 11) << "10 then 11, each clearing its group";
    EXPECT_EQ(Bits(kDataCondEffective), 1u << 11);
}

TEST_F(Value0ETest, CapUnchangedTextAndNegativeValues) {
    const struct {
        u32 start, amount;
        s32 want;
        u32 text;
    } cases[] = {
        {kBound, 5, static_cast<s32>(kBound), kUnchangedText},
        {45, 20, static_cast<s32>(kBound), kChangedText},
        {12, 0, 12, kUnchangedText},
        {12, static_cast<u32>(-29), -17, kChangedText}, // no lower bound
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Plant32(d + kDataCondEnabled, 0);
        Put16(d + kDataValue0E, c.start);
        Call(AddToValue0E_routine, {e, c.amount, 0});
        EXPECT_EQ(S16(d + kDataValue0E), c.want) << c.start << "+" << static_cast<s32>(c.amount);
        EXPECT_EQ(CallsTo(kLog)[0].r1, c.text);
    }
    // Entry 68 became available below 0: selected though it is above 64.
    EXPECT_EQ(Peek32(d + kDataCondEnabled + 8), 1u << 4);
    EXPECT_EQ(Bits(kDataCondEnabled), 1u << 5) << "5 stopped being available: selected all the same";
}

TEST_F(Value0ETest, QuietChangesTheSameBitsSilently) {
    Put16(d + kDataValue0E, 0);
    Call(AddToValue0E_routine, {e, 25, 1});
    EXPECT_EQ(Bits(kDataCondEnabled), 1u << 5 | 1u << 11);
    for (u32 a : {kName, kLog, kSound, kArg, kLogId}) EXPECT_EQ(CallsTo(a).size(), 0u);
    EXPECT_EQ(CallsTo(kCreature).size(), 1u) << "the creature name is written even when quiet";
}

TEST_F(Value0ETest, SyncReadsTheStoredValue) {
    Put16(d + kDataValue0E, 20);
    Call(SyncConditionBits0E_routine, {d, 25, 0});
    EXPECT_EQ(Bits(kDataCondEnabled), 0u) << "same entries at both values";
    Call(SyncConditionBits0E_routine, {d, static_cast<u32>(-1), 0});
    EXPECT_EQ(Announced(), (std::vector<u32>{5, 10, 11, 68}));
}

} // namespace
} // namespace value_0e_test
