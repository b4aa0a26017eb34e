// The handlers that work on records inside the data blocks, on the effect
// fixture with the real entry types, draws, message arguments, condition
// tests, the game's list routines and the turn upkeep; the stacking status,
// the status re-test and the +0xBF setter by their contracts or for real, the
// party's record sync and the party redraw for real.
#include <set>
#include <utility>

#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_record_exchange_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kSync = PartyRecordSync_routine.address, kRedraw = RedrawAfterPartyChange_routine.address,
              kForward = LogThenStackStatusSelf_routine.address, kRetest = ClearStatusesByTraitsB_routine.address;
constexpr u32 kRecordCell = 0x02284600, kRecord220 = 0x02284610;

class RecordExchangeTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Real(TargetConditionUnlessBypassed_at_02328634_routine, &TargetConditionUnlessBypassed);
        Real(LogThenStackStatusSelf_routine, &LogThenStackStatusSelf);
        Real(ClearStatusesByTraitsB_routine, &ClearStatusesByTraitsB);
        Real(ActionDefByte2_routine, &ActionDefByte2);
        Ov29Through(kSync, &PartyRecordSync);
        Ov29Through(kRedraw, &RedrawAfterPartyChange);
        Plant32(0x02307EF4, kModeStatePointerWord); // the release after a held record changes
        Forget();
    }
    // The target's entry record k: in use or not, of effect id `id`.
    void TargetEntry(u32 k, bool inUse, u32 id) {
        const u32 rec = t + kDataObjects + 8 * k;
        Fill(rec, 8, 0);
        Put8(rec + kEeFlags, inUse ? 1 : 0);
        Put16(rec + kEeEffectId, id);
    }
    u32 MessageArg(u32 n) { return Peek32(kSecond + 0xCAC + 4 * n); }
    // The (parameter, id) of each game record in use.
    std::multiset<std::pair<u32, u32>> ListRecords() {
        std::multiset<std::pair<u32, u32>> out;
        for (u32 i = 0; i < 50; i++)
            if (Peek8(kGameRecords + 6 * i) & 1)
                out.insert({Peek16(kGameRecords + 6 * i + 2), Peek16(kGameRecords + 6 * i + 4)});
        return out;
    }
};

TEST_F(RecordExchangeTest, Id183PicksOneOfTheTargetsTypedEntriesInUse) {
    PlantIds({0x02329658, 0x0232965C, 0x02329660});
    Define(0x30, 4, 10);
    Define(0x31, 0, 10); // no type for this target
    Define(0x32, 6, 10);
    Define(0x33, 7, 10);
    const struct {
        const char* name;
        bool guarded;
        std::vector<std::pair<bool, u32>> entries;
        u32 draws, draw; // 0 draws: nothing to pick
        u32 picked, type;
        std::vector<u32> texts;
    } cases[] = {
        {"guarded by 37", true, {{true, 0x30}}, 0, 0, 0, 0, {0x9658}},
        {"none usable", false, {{false, 0x30}, {true, 0x31}}, 0, 0, 0, 0, {0x965C}},
        {"one usable", false, {{false, 0x32}, {true, 0x30}, {true, 0x31}}, 1, 0, 0x30, 4, {0x9660}},
        {"three usable, the third drawn",
         false,
         {{true, 0x30}, {true, 0x32}, {true, 0x31}, {true, 0x33}},
         3,
         2,
         0x33,
         7,
         {0x9660}},
        {"three usable, the second drawn",
         false,
         {{true, 0x30}, {true, 0x32}, {false, 0x30}, {true, 0x33}},
         3,
         1,
         0x32,
         6,
         {0x9660}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Condition(target, 37, c.guarded);
        for (u32 k = 0; k < 4; k++)
            TargetEntry(k, k < c.entries.size() && c.entries[k].first,
                        k < c.entries.size() ? c.entries[k].second : 0);
        Put8(t + kDataKindBytes, 0x55);
        Put8(t + kDataKindBytes + 1, 0x66);
        Put8(t + kDataKindReplaced, 0);
        if (c.draws != 0) PlantDraws({{c.draws, c.draw}});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler183_routine), c.picked != 0 ? 1u : 0u);
        EXPECT_EQ(Logged(), c.texts);
        ExpectLoggedForTarget(c.texts);
        // The target's pair (the type, no second) and its replaced mark, nothing
        // else of either data block.
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}},
                                  c.picked == 0
                                      ? std::vector<fentest::ChangedBytes>{}
                                      : std::vector<fentest::ChangedBytes>{fentest::At8(t + kDataKindBytes, c.type),
                                                                           fentest::At8(t + kDataKindBytes + 1, 0),
                                                                           fentest::At8(t + kDataKindReplaced, 1)});
        if (c.picked == 0) {
            EXPECT_EQ(Peek8(t + kDataKindBytes), 0x55u) << "unchanged";
            EXPECT_EQ(Peek8(t + kDataKindReplaced), 0u);
            continue;
        }
        EXPECT_EQ(ChanceDraws(), 1u);
        EXPECT_EQ(Peek8(t + kDataKindBytes), c.type);
        EXPECT_EQ(Peek8(t + kDataKindBytes + 1), 0u);
        EXPECT_EQ(Peek8(t + kDataKindReplaced), 1u);
        EXPECT_EQ(MessageArg(0), c.picked);
    }
    // Entries out of use are never asked for a type.
    Condition(target, 37, false);
    for (u32 k = 0; k < 4; k++) TargetEntry(k, k == 2, 0x30);
    PlantDraws({{1, 0}});
    EXPECT_EQ(Handle(EffectHandler183_routine), 1u);
    const auto asked = CallsTo(ActionDefByte2_routine.address);
    EXPECT_EQ(asked.size(), 2u) << "the usable one, then the pick";
    for (const auto& a : asked) {
        EXPECT_EQ(std::vector<u32>({a.r0, a.r1}), (std::vector<u32>{target, t + kDataObjects + 16}));
    }
    // A picked id past a byte, the entry's bytes after it set: the message names the whole halfword.
    Define(0x130, 5, 10);
    TargetEntry(2, true, 0x130);
    Put16(t + kDataObjects + 16 + kEeEffectId + 2, 0xA5C3);
    PlantDraws({{1, 0}});
    EXPECT_EQ(Handle(EffectHandler183_routine), 1u);
    EXPECT_EQ(Peek8(t + kDataKindBytes), 5u);
    EXPECT_EQ(MessageArg(0), 0x130u);
    // One past a signed halfword: the message names it unsigned.
    Define(0x8130, 3, 10);
    TargetEntry(2, true, 0x8130);
    PlantDraws({{1, 0}});
    EXPECT_EQ(Handle(EffectHandler183_routine), 1u);
    EXPECT_EQ(Peek8(t + kDataKindBytes), 3u);
    EXPECT_EQ(MessageArg(0), 0x8130u);
}

TEST_F(RecordExchangeTest, Id192ForwardsTheStatusOrSetsBF) {
    entry = Entry(192);
    Define(192, 4, 10);
    const struct {
        const char* name;
        bool userTrait107, turns, bypass;
        bool forwards;
    } cases[] = {
        {"own type, condition 102", false, true, false, true},
        {"own type, no condition", false, false, false, false},
        {"own type, condition 83 gets past", false, true, true, false},
        {"type 1 by trait 107", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(u + kDataTraits, c.userTrait107 ? 107 : 0);
        Condition(target, 102, c.turns);
        Condition(user, 83, c.bypass);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler192_routine), 1u);
        own.ExpectStores({});
        EXPECT_TRUE(resolves.empty()) << "no hit";
        // The user's class of the use's entry; on its own type, condition 102 of the target, bypassed by flag 1.
        ExpectCallsTo(ActionDefByte2_routine.address, std::vector<std::vector<u32>>{{user, entry}});
        if (!c.userTrait107) {
            ExpectCallsTo(TargetConditionUnlessBypassed_at_02328634_routine.address,
                          std::vector<std::vector<u32>>{{user, target, 102, 1}});
        }
        if (c.forwards) {
            ASSERT_EQ(Count(kForward), 1u);
            EXPECT_EQ(CallsTo(kForward)[0].r0, target);
            ExpectCallsTo(StatusSetterForward_routine.address, std::vector<std::vector<u32>>{{target, target, 0, 1}});
            EXPECT_EQ(Count(kBFC), 0u);
        } else {
            EXPECT_EQ(Count(kForward), 0u);
            ExpectCallsTo(kBFC, std::vector<std::vector<u32>>{{user, target, 1, 0}});
        }
    }
}

TEST_F(RecordExchangeTest, Id209ExchangesTheHeldRecordsKeepingThePartysListInStep) {
    PlantIds({0x02329F08, 0x02329F0C, 0x02329F10});
    const struct {
        const char* name;
        u32 userFlags, targetFlags, userSide, targetSide;
        bool guarded, bypass;
        u32 result;
        u32 text;
    } cases[] = {
        {"guarded by 44", 1, 1, 0, 1, true, false, 0, 0x9F08},
        {"only the user holds one", 1, 8, 0, 1, false, false, 0, 0x9F0C},
        {"only the target holds one", 0, 1, 0, 1, false, false, 0, 0x9F0C},
        {"party user, other target", 1, 1, 0, 1, false, false, 1, 0x9F10},
        {"condition 83 gets past 44", 1, 1, 0, 1, true, true, 1, 0x9F10},
        {"both of the party", 1, 1, 0, 0, false, false, 1, 0x9F10},
        {"neither of the party", 1, 1, 1, 1, false, false, 1, 0x9F10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Condition(target, 44, c.guarded);
        Condition(user, 83, c.bypass);
        Put8(u + kDataSide, c.userSide);
        Put8(t + kDataSide, c.targetSide);
        Put8(t + kDataByteD8, c.targetSide == 0 ? 2 : 0); // a party member's plain name
        Put8(u + kDataByteD8, c.userSide == 0 ? 2 : 0);
        // The holder byte: 0 for a party member (as its list copy has it).
        const u32 userHolder = c.userSide == 0 ? 0 : 2, targetHolder = c.targetSide == 0 ? 0 : 3;
        Held(u, c.userFlags, userHolder, 0x11, 0x71);
        Held(t, c.targetFlags, targetHolder, 0x22, 0x72);
        Put16(u + kDataAreaHandled, 0x71);
        Put16(t + kDataAreaHandled, 0x72);
        Fill(kGameRecords, 50 * 6, 0);
        GameRec(0, 1, 0, 0x11, 0x71); // the user's copy
        GameRec(1, 1, 0, 0x22, 0x72); // the target's copy
        Put8(u + kDataUseMark, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler209_routine), c.result);
        // Of the two data blocks only the held records, the areas handled (the
        // upkeep's) and the user's mark change; what the party's points
        // refresh stores is its own (its tests see it).
        std::vector<fentest::ChangedBytes> rows;
        if (c.result != 0)
            rows = {fentest::At8(u + kDataHeldItem + kGameRecFlags, 1),
                    fentest::At8(u + kDataHeldItem + kGameRecOwner, c.userSide == 0 ? 1 : 0),
                    fentest::At16(u + kDataHeldItem + kGameRecValue, 0x22),
                    fentest::At16(u + kDataHeldItem + kGameRecId, 0x72),
                    fentest::At8(t + kDataHeldItem + kGameRecFlags, 1),
                    fentest::At8(t + kDataHeldItem + kGameRecOwner, 0),
                    fentest::At16(t + kDataHeldItem + kGameRecValue, 0x11),
                    fentest::At16(t + kDataHeldItem + kGameRecId, 0x71),
                    fentest::At16(u + kDataAreaHandled, 0x72),
                    fentest::At16(t + kDataAreaHandled, 0x71),
                    fentest::At8(u + kDataUseMark, 1)};
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}},
                                  rows + watch.AsLeftWithin(entity_fixture::RefreshedBy({u, t})));
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectLoggedForTarget(std::vector<u32>{c.text});
        EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, user, 0}, {1, target, 0}})) << "named first";
        if (c.result == 0) {
            EXPECT_EQ(Record(u), (std::vector<u32>{c.userFlags, userHolder, 0x11, 0x71}));
            EXPECT_EQ(Record(t), (std::vector<u32>{c.targetFlags, targetHolder, 0x22, 0x72}));
            EXPECT_EQ(Count(kRedraw), 0u);
            continue;
        }
        // A party-side holder's new record takes its party slot's holder byte
        // (slot 0: 1; the target's list slot is none: 0); a holder byte
        // arriving at a non-party entity is cleared.
        EXPECT_EQ(Record(u), (std::vector<u32>{1, c.userSide == 0 ? 1u : 0u, 0x22, 0x72}));
        EXPECT_EQ(Record(t), (std::vector<u32>{1, 0, 0x11, 0x71}));
        // A party-side holder's old record leaves the list and its new one
        // comes in.
        std::multiset<std::pair<u32, u32>> listed{{0x11, 0x71}, {0x22, 0x72}};
        if (c.userSide == 0) {
            listed.erase(listed.find({0x11, 0x71}));
            listed.insert({0x22, 0x72});
        }
        if (c.targetSide == 0) {
            listed.erase(listed.find({0x22, 0x72}));
            listed.insert({0x11, 0x71});
        }
        EXPECT_EQ(ListRecords(), listed);
        std::vector<u32> synced;
        for (const auto& s : CallsTo(kSync)) synced.push_back(s.r0);
        std::vector<u32> want;
        if (c.userSide == 0) want.push_back(u);
        if (c.targetSide == 0) want.push_back(t);
        EXPECT_EQ(synced, want);
        EXPECT_EQ(Count(kRedraw), 1u);
        EXPECT_EQ(Peek16(u + kDataAreaHandled), 0x72u) << "the real upkeep of both";
        EXPECT_EQ(Peek16(t + kDataAreaHandled), 0x71u);
        EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
    }
    // A mark already made stays.
    Condition(target, 44, false);
    Put8(u + kDataSide, 0);
    Put8(u + kDataByteD8, 2);
    Put8(t + kDataSide, 1);
    Held(u, 1, 0, 0x11, 0x71);
    Held(t, 1, 3, 0x22, 0x72);
    Put8(u + kDataUseMark, 2);
    EXPECT_EQ(Handle(EffectHandler209_routine), 1u);
    EXPECT_EQ(Peek8(u + kDataUseMark), 2u);
}

TEST_F(RecordExchangeTest, Id220CopiesTheTargetsTraitsAndRetestsTheUsersStatuses) {
    PlantIds({0x0232A218});
    Plant32(0x0232A21C, kRecordCell);
    Plant32(kRecordCell, kRecord220);
    const struct {
        bool guarded, bypass;
        u32 result;
    } cases[] = {{false, false, 1}, {true, false, 0}, {true, true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.guarded * 2 + c.bypass);
        Condition(target, 53, c.guarded);
        Condition(user, 83, c.bypass);
        Put8(u + kDataTraits, 1);
        Put8(u + kDataTraits + 1, 2);
        Put8(t + kDataTraits, 30);
        Put8(t + kDataTraits + 1, 31);
        Fill(kRecord220, 16, 0);
        Put8(kRecord220 + 0x0F, 0x5A); // the byte after the flag stays
        Put8(u + kDataUseMark, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Handle(EffectHandler220_routine), c.result);
        // The user takes the target's traits and the use mark; the record
        // notes the copy: nothing else of them.
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}, {kRecord220, kRecord220 + 16}},
                                  c.result == 0
                                      ? std::vector<fentest::ChangedBytes>{}
                                      : std::vector<fentest::ChangedBytes>{
                                            fentest::At8(u + kDataTraits, 30), fentest::At8(u + kDataTraits + 1, 31),
                                            fentest::At8(u + kDataUseMark, 1), fentest::At8(kRecord220 + 0x0E, 1)});
        EXPECT_EQ((std::vector<u32>{Peek8(t + kDataTraits), Peek8(t + kDataTraits + 1)}), (std::vector<u32>{30, 31}))
            << "the target keeps its own";
        if (c.result == 0) {
            EXPECT_EQ(Logged(), std::vector<u32>{0xA218});
            ExpectLoggedForTarget(std::vector<u32>{0xA218});
            EXPECT_EQ((std::vector<u32>{Peek8(u + kDataTraits), Peek8(u + kDataTraits + 1)}),
                      (std::vector<u32>{1, 2}));
            EXPECT_EQ(Peek8(kRecord220 + 0x0E), 0u);
            EXPECT_EQ(Count(kRetest), 0u);
            continue;
        }
        EXPECT_EQ((std::vector<u32>{Peek8(u + kDataTraits), Peek8(u + kDataTraits + 1)}), (std::vector<u32>{30, 31}));
        EXPECT_EQ(Peek8(kRecord220 + 0x0E), 1u);
        EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
        EXPECT_EQ(Logged(), std::vector<u32>{0xEE0});
        ExpectLoggedForTarget(std::vector<u32>{0xEE0});
        ASSERT_EQ(Count(kRetest), 1u);
        EXPECT_EQ((std::vector<u32>{CallsTo(kRetest)[0].r0, CallsTo(kRetest)[0].r1}), (std::vector<u32>{user, user}));
    }
}

} // namespace
} // namespace handlers_record_exchange_test
