// The handlers without the shared hit: field exchanges by the real swap
// routines with one message, the +0xBD setter for real behind the target's
// condition with its exempt users, the stage lowerings by their contracts
// and the real ambient update behind the real kind-type test and the real
// +0xD5 test and clear, and the tile object put down by the real routine on
// an object of the user's tile; with the condition test they use.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace handlers_exchanges_tiles_test {
namespace {
using namespace effect_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
constexpr u32 kEntityBytes = 184;
std::vector<std::pair<u32, u32>> operator+(std::vector<std::pair<u32, u32>> a,
                                           const std::vector<std::pair<u32, u32>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr u32 kLower24 = AdjustTargetHalfword24_routine.address, kLower2C = LowerTargetHalfword2C_routine.address,
              kEvent = AmbientTurnUpdate_routine.address, kClearD5 = ClearStatusD5_routine.address,
              kView = DrawGridView_routine.address, kSetBD = SetStatusBD_A_routine.address,
              kArg = SetSecondWordCAC_routine.address;
constexpr u32 kKindTestB = 0x02300210, kObjectData = 0x02284800;
constexpr u32 kTenFields[] = {0x24, 0x26, 0x28, 0x2A, 0x2C, 0x2E};
constexpr u32 kWordFields[] = {0x34, 0x38, 0x3C, 0x40};

class ExchangesTilesTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        for (u32 a : {kLower24, kLower2C, kView}) Ov29Double(a);
        Ov29Through(kClearD5, &ClearStatusD5);
        Ov29Through(kSetBD, &SetStatusBD_A);
        Ov29Through(kArg, &SetSecondWordCAC);
        Ov29Through(StatusD5Special_routine.address, &StatusD5Special);
        Ov29Through(TargetConditionUnlessBypassedD_at_0232DE20_routine.address, &TargetConditionUnlessBypassedD);
        Plant32(0x022ED880, kModeStatePointerWord);
        Plant32(0x022ED884, kKindTestB);
        Ov29Fake(kKindTestB, [this](u32*) { return kindAllows ? 1u : 0u; });
        Forget();
    }
    // Distinct values in the ten exchanged fields of both entities.
    void Fields() {
        for (u32 i = 0; i < 6; i++) {
            Put16(u + kTenFields[i], 1 + i);
            Put16(t + kTenFields[i], 11 + i);
        }
        for (u32 i = 0; i < 4; i++) {
            Plant32(u + kWordFields[i], 0x100 + i);
            Plant32(t + kWordFields[i], 0x200 + i);
        }
    }
    bool kindAllows = true;
};

TEST_F(ExchangesTilesTest, ExchangesSwapTheirFieldsSilentlyAndLogOneMessage) {
    // Text ids past a halfword: the log call takes the whole word (the log's
    // own lookup reads its halfword).
    for (u32 pool : {0x0232D3D4u, 0x0232DFC4u, 0x0232E0E0u}) Plant32(pool, 0x10000 | (pool & 0xFFFF));
    const struct {
        const char* name;
        fen::Routine handler;
        std::vector<u32> halves, words; // the indices exchanged
        u32 text;
    } cases[] = {
        {"448", EffectHandler448_routine, {2, 3}, {2, 3}, 0xD3D4},
        {"506", EffectHandler506_routine, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}, 0xDFC4},
        {"E084", Ov29EffectHandler_0232E084_routine, {0, 1}, {0, 1}, 0xE0E0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fields();
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i : c.halves)
            rows = rows + std::vector{At16(u + kTenFields[i], 11 + i), At16(t + kTenFields[i], 1 + i)};
        for (u32 i : c.words)
            rows = rows + std::vector{At32(u + kWordFields[i], 0x200 + i), At32(t + kWordFields[i], 0x100 + i)};
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(c.handler, kPassKeepsId), 1u);
        // Only the named fields trade places, at their widths; the blocks and the entry keep the rest.
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}, {kEntry, kEntry + 8}}, rows);
        EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << "the swaps themselves say nothing";
        ExpectLoggedForTarget(std::vector<u32>{0x10000 | c.text});
        std::vector<std::vector<u32>> named;
        for (const auto& n : CallsTo(kName)) named.push_back({n.r0, n.r1, n.r2});
        EXPECT_EQ(named, (std::vector<std::vector<u32>>{{0, user, 0}, {1, target, 0}}));
    }
}

TEST_F(ExchangesTilesTest, Id504SetsBD2UnlessTheTargetsCondition0x2AGuardsIt) {
    PlantIds({0x0232DE1C, 0x02312060, 0x02312064, 0x02312068});
    Rate(0x0231205C, 0, 4, 4);
    const struct {
        const char* name;
        bool guarded, bypass;
        bool set;
    } cases[] = {{"set", false, false, true}, {"guarded", true, false, false}, {"exempt user", true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Condition(target, 0x2A, c.guarded);
        Condition(user, 0x53, c.bypass);
        Put8(t + kDataStatusBD, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler504_routine, kPassKeepsId), 1u) << "in both cases";
        // (user, target, condition, bypass flag)
        ExpectCallsTo(TargetConditionUnlessBypassedD_at_0232DE20_routine.address, {{user, target, 0x2A, 1}});
        // The real setter's roll plus one as the count, its queued directions dropped.
        watch.ExpectChangesWithin(BlocksButMasks({u, t}),
                                  c.set ? std::vector{At8(t + kDataStatusBD, 2), At8(t + kDataStatusBE, 5),
                                                      At8(t + kDataQueued177, 0xFF), At8(t + kDataQueued178, 0xFF)}
                                        : std::vector<fentest::ChangedBytes>{});
        // SetStatusBD_A(user, target), only where the guard does not hold.
        ExpectCallsTo(kSetBD,
                      c.set ? std::vector<fentest::ArgList>{{user, target}} : std::vector<fentest::ArgList>{});
        if (c.set) {
            EXPECT_TRUE(CallsTo(kArg).empty());
        } else {
            EXPECT_EQ(Logged(), std::vector<u32>{0xDE1C});
            ExpectLoggedForTarget(std::vector<u32>{0xDE1C});
            ASSERT_EQ(CallsTo(kArg).size(), 1u);
            ExpectCallsTo(kArg, {{1, 0x2A}});       // the condition as message argument 1
            ExpectCallsTo(kName, {{0, target, 0}}); // (slot, entity, flag)
        }
    }
}

TEST_F(ExchangesTilesTest, TheE560HandlerLowersAStageOnlyAcrossKindTypes) {
    PlantIds({0x0232E620});
    Plant32(PlantPool(0x0232E61C, 4), 1);
    // Ids past a byte; the kinds of their low bytes share a type.
    Put16(u + kDataId, 0x110);
    Put16(t + kDataId, 0x111);
    Put8(KindEntry(0x10) + 0x12, 2);
    Put8(KindEntry(0x11) + 0x12, 2);
    const struct {
        const char* name;
        u32 userType, targetType;
        bool guarded, bypass, gone;
        u32 result;
        bool asked, lowered, message; // asked: the guard condition looked at
    } cases[] = {
        {"different types", 1, 2, false, false, false, 1, true, true, false},
        {"the same type", 2, 2, false, false, false, 0, false, false, true},
        {"type 3", 3, 2, false, false, false, 0, false, false, true},
        {"guarded by 0x29", 1, 2, true, false, false, 0, true, false, true},
        {"an exempt user", 1, 2, true, true, false, 1, true, true, false},
        {"a target gone: silent", 2, 2, false, false, true, 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(KindEntry(0x110) + 0x12, c.userType);
        Put8(KindEntry(0x111) + 0x12, c.targetType);
        Condition(target, 0x29, c.guarded);
        Condition(user, 0x53, c.bypass);
        Plant32(target + kEntKind, c.gone ? 0 : kKindActor);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(Ov29EffectHandler_0232E560_routine, kPassKeepsId), c.result);
        own.ExpectStores({});
        // Asked across kind types: (user, target, condition, bypass flag).
        ExpectCallsTo(TargetConditionUnlessBypassedD_at_0232DE20_routine.address,
                      c.asked ? std::vector<fentest::ArgList>{{user, target, 0x29, 1}}
                              : std::vector<fentest::ArgList>{});
        const auto lowered = CallsTo(kLower24);
        ASSERT_EQ(lowered.size(), c.lowered ? 1u : 0u);
        if (c.lowered) {
            EXPECT_EQ((std::vector<u32>{lowered[0].r0, lowered[0].r1, lowered[0].r2, lowered[0].r3,
                                        lowered[0].stack[0] & 0xFF, lowered[0].stack[1] & 0xFF}),
                      (std::vector<u32>{user, target, 1, 2, 1, 1}));
        }
        ExpectCallsTo(kName, c.message ? std::vector<fentest::ArgList>{{0, target, 0}}
                                       : std::vector<fentest::ArgList>{}); // (slot, entity, flag)
        EXPECT_EQ(Logged(), c.message ? std::vector<u32>{0xE620} : std::vector<u32>{});
        ExpectLoggedForTarget(c.message ? std::vector<u32>{0xE620} : std::vector<u32>{});
    }
}

TEST_F(ExchangesTilesTest, Id456EndsTheTargetsD5LowersAStageAndRunsTheTileEvent) {
    PlantIds({0x0232D550, 0x0230669C, 0x023066A4});
    Plant32(PlantPool(0x0232D554, 4), 1);
    Put16(PlantPool(0x0232D558, 4), 0x1234);
    Plant32(0x0232D55C, kModeStatePointerWord);
    // The tile event's ambient state: no floor counts, the view following
    // nobody (the leader stands for it).
    PlantZero(Ms(kMsEventHalvesCD4A), 16);
    SetMs32(kMsFollowed, 0);
    const struct {
        const char* name;
        u32 statusD5;
        bool special;
        u32 tileCode;
        bool ended, event;
    } cases[] = {
        {"value 1", 1, false, 0, true, false},
        {"value 3", 3, false, 6, true, true},
        {"value 14 is special", 14, true, 0, true, false},
        {"value 4", 4, false, 6, false, true},
        {"none", 0, false, 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(t + kDataStatusD5, c.statusD5);
        SetMs8(kMsEventByteCD38, c.tileCode);
        SetMs16(kMsEventHalvesCD3A, 0);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler456_routine, kPassKeepsId), 1u);
        // Posted, then a turn counted off.
        std::vector<fentest::ChangedBytes> rows;
        if (c.ended) rows.push_back(At8(t + kDataStatusD5, 0));
        if (c.event) rows.push_back(At16(Ms(kMsEventHalvesCD3A), 0x1233));
        watch.ExpectChangesWithin(
            BlocksButMasks({u, t}) +
                std::vector<std::pair<u32, u32>>{{Ms(kMsEventHalvesCD3A), Ms(kMsEventHalvesCD3A) + 2}},
            rows);
        const auto texts = Logged();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), 0xD550u), c.ended ? 1 : 0);
        ASSERT_EQ(CallsTo(kClearD5).size(), c.ended ? 1u : 0u);
        if (c.ended) {
            EXPECT_EQ(CallsTo(kClearD5)[0].r1, target) << "the clear reads its target alone";
            EXPECT_EQ(CallsTo(kClearD5)[0].r0, user);
        }
        // StatusD5Special(entity): the target's, asked once in every case.
        ExpectCallsTo(StatusD5Special_routine.address, {{target}});
        ExpectCallsTo(LogMessageIfSeen2_routine.address, c.ended
                                                             ? std::vector<fentest::ArgList>{{user, target, 0xD550}}
                                                             : std::vector<fentest::ArgList>{});
        // The stage lowering in every case.
        ExpectCallsTo(kLower2C, {{user, target, 1, 0}});
        ExpectCallsTo(kEvent, c.event ? std::vector<fentest::ArgList>{{1, 0, Ms(kMsEventBlock)}}
                                      : std::vector<fentest::ArgList>{});
        EXPECT_EQ(CallsTo(kTileClass)[0].r0, user) << "the user's action tile";
    }
}

TEST_F(ExchangesTilesTest, Ids480And496PutTheirTileObjectOnTheUsersTile) {
    // Text ids past a halfword, logged by their halfword.
    for (u32 pool : {0x0232D978u, 0x0232DCD0u}) Plant32(pool, 0x10000 | (pool & 0xFFFF));
    // A kind-2 object on the user's plain floor tile: the real routine
    // rewrites its kind, parameter and flag.
    const u32 object = Kind2(0), tile = Tile(kUserX, kUserY);
    Plant32(object + kEntKind, kKindObject2);
    Plant32(object + kEntData, kObjectData);
    const struct {
        const char* name;
        fen::Routine handler;
        u32 userSide, room;
        bool allowed;
        u32 result, kind, param, flag, text;
    } cases[] = {
        {"480 party user", EffectHandler480_routine, 0, 2, true, 1, 20, 1, 0, 0},
        {"480 other side", EffectHandler480_routine, 1, 2, true, 1, 20, 2, 0, 0},
        {"496", EffectHandler496_routine, 0, 2, true, 1, 21, 1, 1, 0},
        {"480 refused by the grid", EffectHandler480_routine, 0, 2, false, 0, 0, 0, 7, 0xD978},
        {"496 a corridor", EffectHandler496_routine, 0, 0xFF, true, 0, 0, 0, 7, 0xDCD0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(u + kDataSide, c.userSide);
        Put8(u + kDataByteD8, c.userSide == 0 ? 2 : 0);
        kindAllows = c.allowed;
        Put16(tile + kTrFlags, 1);
        Put8(tile + kTrRoom, c.room);
        Plant32(tile + kTrObject, object);
        Fill(kObjectData, 4, 0);
        Put8(object + kEntActive, 7);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(c.handler, kPassKeepsId), c.result);
        std::vector<fentest::ChangedBytes> rows;
        if (c.result)
            rows = {At8(kObjectData + kTodKind, c.kind), At8(kObjectData + kTodOwner, c.param),
                    At8(object + kEntActive, c.flag)};
        watch.ExpectChangesWithin({{kObjectData, kObjectData + 4},
                                   {object, object + kEntityBytes},
                                   {tile, tile + kTileBytes},
                                   {u, u + kDataBytes},
                                   {user, user + kEntityBytes}},
                                  rows);
        EXPECT_EQ(Logged(), c.text ? std::vector<u32>{c.text} : std::vector<u32>{});
        ExpectLoggedForTarget(c.text ? std::vector<u32>{0x10000 | c.text} : std::vector<u32>{});
        EXPECT_EQ(CallsTo(kView).size(), 1u) << "drawn again in either case";
    }
}

} // namespace
} // namespace handlers_exchanges_tiles_test
