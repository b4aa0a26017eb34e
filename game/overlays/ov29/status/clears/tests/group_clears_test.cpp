// The clears of groups +0xBD, +0xBF, +0xC4, +0xD0 and +0xD5 on the real
// message log, name formatter and mask rebuild: the text of each value,
// the byte zeroed and the mask rebuilt without its group, the work of the
// values that have some, a missing target left alone; the joint clear of C4
// value 6 and the special BD status, the kind byte pair given back, and the
// release of special-BD entities next to the party. The effect record's
// builder, the point change with its popup, the release of the C4 links and
// the held-record test are the real routines; ApplyEffectRecord, which has no translation, is
// doubled to its contract.
#include <algorithm>
#include <array>
#include <set>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace group_clears_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kEffect = ApplyEffectRecord_routine.address, kTurns = SetStatusBD_Turns_routine.address,
              kPoints = AdjustEntityPoints_routine.address, kAnim = SetEntityAnimation_routine.address,
              kLinks = ReleaseStatusC4Links_routine.address, kRand = StreamRandChance_routine.address,
              kClearAll = ClearAllStatuses_routine.address, kClearC4 = ClearStatusC4_routine.address,
              kClearBD = ClearStatusBD_routine.address, kGated = EntityFlags62GatedG_routine.address,
              kDecide = EntityDecideMove_routine.address, kRefresh = RefreshStatusMask_routine.address;
constexpr u32 kAmounts = 0x021A6000, kRate = 0x021A6010, kPopup = 0x021A6100;
// The routine the condition veneer continues at: a test address.
constexpr u32 kConditionTest = 0x02311200;

// The text id planted in a pool word: unique per word.
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }
// The clears' own pool words hold their id with a high halfword the text
// lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;

class GroupClearsTest : public StatusClearFixture {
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
        // No button held: ending a run waits for no direction to be let go.
        Plant32(0x022F3088, 0x023FA000);
        PlantZero(0x023FA000, 2);
        // The re-aim's direction between two tiles, by the signs of dy (rows) and dx.
        Plant32(0x022E9088, 0x023FA010);
        for (u32 i = 0; i < 9; i++) Plant32(0x023FA010 + 4 * i, std::array<u32, 9>{5, 4, 3, 6, 0, 2, 7, 0, 1}[i]);
        shownOfRecordsOnly = true;
        const auto text = [this](u32 pool) {
            Plant32(pool, kIdHigh | Id(pool));
            pooled.insert(Id(pool));
        };
        for (u32 pool = 0x0230618C; pool <= 0x023061A4; pool += 4) text(pool);
        for (u32 pool : {0x0230624Cu, 0x02306250u, 0x02306254u}) text(pool);
        for (u32 pool = 0x023063BC; pool <= 0x023063D0; pool += 4) text(pool);
        for (u32 pool = 0x023064DC; pool <= 0x023064F0; pool += 4) text(pool);
        for (u32 pool = 0x0230669C; pool <= 0x023066D4; pool += 4) text(pool);
        text(0x02307DBC);
        // ClearStatusBD's value-3 effect amount, its word, value 5's points and value 4's rate.
        Plant32(0x02306194, kAmounts);
        Put16(kAmounts, 0xFEF6); // -266: its high byte not the low byte's sign
        Plant32(0x02306198, 0x00015EED);
        Plant32(0x0230619C, kAmounts + 2);
        Put16(kAmounts + 2, 25);
        Plant32(0x023061A0, kRate);
        Put16(kRate, 2);
        Put16(kRate + 2, 6);
        // ApplyEffectRecord(acting, target, record, keep-one-point flag;
        // stacked award flag, action id, after-effects and display flags).
        Ov29Fake(kEffect, [this](u32* r) {
            applied.push_back({r[1], Peek32(r[2] + kOrAmount), Peek32(r[2] + kOrKind), fen::StackArg(1)});
            return 0u;
        });
        for (u32 a : {kTurns, kDecide}) Ov29Double(a);
        Ov29Through(kPoints, &AdjustEntityPoints);
        Ov29Through(kLinks, &ReleaseStatusC4Links);
        Plant32(0x02313468, kModeStatePointerWord);
        // The point change's texts, no boost, the points cap and the popup record.
        for (u32 pool = 0x023155EC; pool <= 0x0231560C; pool += 4) Plant32(pool, Id(pool));
        PlantPool(0x023155F0, 4);
        for (u32 pool : {0x023155F4u, 0x023152E0u}) Plant32(pool, 999);
        Plant32(0x022EA800, kPopup);
        Fill(kPopup, 0x40, 0);
        Plant32(0x022EA808, static_cast<u32>(-10));
        Ov29Through(kAnim, &SetEntityAnimation);
        // The condition test behind its veneer's pool word: no entity here
        // has a condition; the flag test of the gated form reads the
        // entity's held record.
        Plant32(0x02301D80, kConditionTest);
        Ov29Returns(kConditionTest, 0);
        Ov29Through(kGated, &EntityFlags62GatedG);
        Ov29Through(kRefresh, &RefreshStatusMask, [this](u32* r) {
            if (r[0] == target) refreshedWith.push_back(Peek8(Data(target) + watched));
        });
        user = Healthy(1);
        target = Healthy(6);
        t = Data(target);
        Forget();
    }
    void Clear(const fen::Routine& routine, u32 field, u32 value, std::initializer_list<u32> more = {}) {
        Put8(t + field, value);
        watched = field;
        refreshedWith.clear();
        Forget();
        std::vector<u32> args = {user, target};
        args.insert(args.end(), more);
        result = CallWith(routine.address, args).r0;
    }
    // The entity's held record: `id` in use, or none for 0.
    void Holds(u32 entity, u32 id) {
        Put8(Data(entity) + kDataHeldItem + kGameRecFlags, id != 0 ? 1 : 0);
        Put16(Data(entity) + kDataHeldItem + kGameRecId, id);
    }
    // What the real log, the naming and the text printer leave of their own
    // (their tests check it).
    std::vector<fentest::ChangedBytes> LogLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> own = ov29services::TextScratchRanges();
        for (const auto& range : ov29msg::LogOwnRanges(kHolder, kSecond, Ms(0))) own.push_back(range);
        own.push_back({ov29planted::kNameRecords, ov29planted::kNameRecords + 8 * 128});
        return watch.AsLeftWithin(own);
    }
    std::vector<u32> refreshedWith;
    // What ApplyEffectRecord was handed: target, the record's amount and
    // effect kind, the action id.
    std::vector<std::vector<u32>> applied;
    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(pooled.count(id) ? kIdHigh | id : id);
        ov29log::ExpectLogCalls(sent, user, on != 0 ? on : target);
    }
    // The ids planted with the high halfword.
    std::set<u32> pooled;
    // The kind pair, its saved copy, their flags and the low-points pair are
    // bytes apiece: a halfword store whose second byte the next store writes
    // again shows only by its width.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([this](u32 a) -> u32 {
            const u32 o = a - t;
            const bool byte = o == kDataKindBytes || o == kDataKindBytes + 1 ||
                              (o >= kDataPairReplaced && o <= kDataSavedPair + 1) || o == kDataKindReplaced ||
                              o == kDataByte104 || o == kDataByte105;
            return byte ? 1 : 0;
        });
    }
    u32 user = 0, target = 0, t = 0, watched = 0, result = 0;
};

TEST_F(GroupClearsTest, EachValueLogsItsTextAndTheByteEndsWithTheMaskRebuilt) {
    const struct {
        const fen::Routine* routine;
        u32 field, value;
        std::vector<u32> texts;
    } cases[] = {
        {&ClearStatusBF_routine, 0xBF, 1, {Id(0x02306254)}},
        {&ClearStatusBF_routine, 0xBF, 2, {Id(0x0230624C)}},
        {&ClearStatusBF_routine, 0xBF, 3, {Id(0x0230624C)}},
        {&ClearStatusBF_routine, 0xBF, 4, {Id(0x02306250)}},
        {&ClearStatusBF_routine, 0xBF, 5, {}},
        {&ClearStatusC4_routine, 0xC4, 2, {Id(0x023063C4)}},
        {&ClearStatusC4_routine, 0xC4, 5, {Id(0x023063C8)}},
        {&ClearStatusC4_routine, 0xC4, 6, {Id(0x023063D0)}},
        {&ClearStatusC4_routine, 0xC4, 7, {Id(0x023063C0)}},
        {&ClearStatusC4_routine, 0xC4, 8, {}},
        {&ClearStatusD0_routine, 0xD0, 1, {Id(0x023064F0)}},
        {&ClearStatusD0_routine, 0xD0, 2, {Id(0x023064DC)}},
        {&ClearStatusD0_routine, 0xD0, 3, {Id(0x023064E8)}},
        {&ClearStatusD0_routine, 0xD0, 4, {Id(0x023064E0)}},
        {&ClearStatusD0_routine, 0xD0, 5, {Id(0x023064E4)}},
        {&ClearStatusD0_routine, 0xD0, 6, {3248}},
        {&ClearStatusD0_routine, 0xD0, 7, {Id(0x023064EC)}},
        {&ClearStatusD0_routine, 0xD0, 8, {}},
        {&ClearStatusD5_routine, 0xD5, 1, {Id(0x0230669C)}},
        {&ClearStatusD5_routine, 0xD5, 4, {Id(0x023066A8)}},
        {&ClearStatusD5_routine, 0xD5, 10, {Id(0x023066A8)}}, // the same text as 4
        {&ClearStatusD5_routine, 0xD5, 11, {Id(0x023066C0)}},
        {&ClearStatusD5_routine, 0xD5, 13, {Id(0x023066C8)}},
        {&ClearStatusD5_routine, 0xD5, 16, {3264}},
        {&ClearStatusD5_routine, 0xD5, 17, {Id(0x023066D4)}},
        {&ClearStatusD5_routine, 0xD5, 18, {}},
        {&ClearStatusBD_routine, 0xBD, 2, {Id(0x02306190)}},
        {&ClearStatusBD_routine, 0xBD, 6, {}},
    };
    for (const auto& c : cases) {
        const std::string row = Hex(c.routine->address) + " " + std::to_string(c.value);
        // The group byte between bytes of their own: the clear's one store
        // and the rebuilt mask are the only changes to the target's records.
        PlantBytes(t + c.field - 1, {0x5A, static_cast<u8>(c.value), 0x5B});
        watched = c.field;
        refreshedWith.clear();
        Forget();
        ov29watch::MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}});
        if (c.routine == &ClearStatusC4_routine)
            Call(*c.routine, {user, target, 1});
        else if (c.routine == &ClearStatusBD_routine)
            Call(*c.routine, {user, target, 0, 0}, {0});
        else
            Call(*c.routine, {user, target});
        watch.ExpectChanges({fentest::At8(t + c.field, 0), fentest::At32(t + kDataStatusMask, Mask(target)),
                             fentest::At32(t + kDataStatusMask + 4, 0)});
        PlantBytes(t + c.field - 1, {0, 0, 0});
        EXPECT_EQ(Logged(), c.texts) << row;
        ExpectLogCalls(c.texts);
        EXPECT_EQ(Peek8(t + c.field), 0u) << row;
        EXPECT_EQ(refreshedWith, std::vector<u32>{0}) << row << ": the mask is rebuilt after the byte is zeroed";
        EXPECT_EQ(Mask(target) & MaskBit(c.field), 0u) << row;
        ASSERT_FALSE(names.empty()) << row;
        EXPECT_EQ(names[0], (std::pair<u32, u32>{0, t})) << row << ": the target's name in slot 0";
        EXPECT_TRUE(CallsTo(kAnim).empty()) << row;
    }
}

TEST_F(GroupClearsTest, PairClearsLogWhenEitherIsShownTheD5ClearOnlyForItsEntity) {
    hidden[target] = true;
    Clear(ClearStatusBF_routine, 0xBF, 1);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02306254)});
    ExpectLogCalls(std::vector<u32>{Id(0x02306254)});
    Clear(ClearStatusD5_routine, 0xD5, 1);
    EXPECT_TRUE(Logged().empty());
    EXPECT_EQ(Peek8(t + 0xD5), 0u);
}

TEST_F(GroupClearsTest, AMissingTargetIsLeftAlone) {
    Put8(t + 0xBD, 1);
    Put8(t + 0xBF, 1);
    Put8(t + 0xC4, 1);
    Put8(t + 0xD0, 1);
    Put8(t + 0xD5, 1);
    Free(target);
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Call(ClearStatusBF_routine, {user, target});
    Call(ClearStatusC4_routine, {user, target, 1});
    Call(ClearStatusD0_routine, {user, target});
    Call(ClearStatusD5_routine, {user, target});
    Call(ClearStatusBD_routine, {user, target, 1, 1}, {1});
    Call(ClearStatusBF_routine, {user, 0});
    watch.ExpectUnchanged();
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(CallsTo(kRefresh).empty());
    EXPECT_EQ(Bytes(t + 0xBD, 3), (std::vector<u8>{1, 0, 1}));
    EXPECT_EQ(Peek8(t + 0xC4), 1u);
    EXPECT_EQ(Peek8(t + 0xD0), 1u);
    EXPECT_EQ(Peek8(t + 0xD5), 1u);
}

TEST_F(GroupClearsTest, TheLowPointsBytesAreZeroedAlone) {
    PlantBytes(t + 0x103, {7, 1, 2, 9});
    CallChanging(ClearEntityBytes104And105_routine, {t}, {fentest::ZerosAt(t + kDataByte104, 2)});
}

TEST_F(GroupClearsTest, BDValuesAnimateAndDoTheirOwnWork) {
    const struct {
        u32 value, reroll, effect, points;
        std::vector<u32> texts;
        bool anim, effectBuilt, pointsBack;
    } cases[] = {
        {1, 1, 1, 1, {Id(0x0230618C)}, true, false, false},
        {2, 1, 1, 1, {Id(0x02306190)}, false, false, false},
        {3, 0, 1, 0, {3215}, true, true, false},
        {3, 1, 0, 1, {3215}, true, false, false},
        {4, 0, 1, 1, {Id(0x023061A4)}, false, false, false},
        {5, 1, 1, 0, {3216}, true, false, false},
    };
    for (const auto& c : cases) {
        const std::string row = "value " + std::to_string(c.value);
        PlantBytes(t + 0xBC, {0x71, static_cast<u8>(c.value), 0x72}); // the group byte between bytes of their own
        watched = 0xBD;
        refreshedWith.clear();
        Forget();
        Call(ClearStatusBD_routine, {user, target, c.reroll, c.effect}, {0xFF00u | c.points});
        EXPECT_EQ(Logged(), c.texts) << row;
        ExpectLogCalls(c.texts);
        EXPECT_EQ(Bytes(t + 0xBC, 3), (std::vector<u8>{0x71, 0, 0x72})) << row << ": the byte alone";
        EXPECT_EQ(refreshedWith, std::vector<u32>{0}) << row;
        SCOPED_TRACE(row);
        // SetEntityAnimation(entity, direction): 8 keeps the facing.
        ExpectCallsTo(kAnim, c.anim ? std::vector<fentest::ArgList>{{target, 8}} : std::vector<fentest::ArgList>{});
        if (c.anim) {
            EXPECT_EQ(CallOrder().back(), kAnim) << row << ": after the mask rebuild";
            EXPECT_EQ(Peek8(target + kEntAnimRequest), 7u) << row << ": the animation of an entity without BD";
        }
        // The record of the signed effect value, kind 8 and the caller's pool word as the action.
        EXPECT_EQ(applied, c.effectBuilt
                               ? (std::vector<std::vector<u32>>{{target, static_cast<u32>(-266), 8, 0x00015EED}})
                               : std::vector<std::vector<u32>>{})
            << row;
        applied.clear();
        EXPECT_TRUE(CallsTo(kPoints).empty()) << row;
    }
}

TEST_F(GroupClearsTest, BDValueFiveWithPointsRestoresThemAndClearsEverything) {
    PlantBytes(t + 0xBC, {0x71, 5, 0x72}); // the group byte between bytes of their own
    Put8(t + 0xBF, 2);
    Forget();
    std::vector<std::vector<u8>> bdSeenByClearAll;
    Ov29Through(kClearAll, &ClearAllStatuses, [&](u32*) { bdSeenByClearAll.push_back(Bytes(t + 0xBC, 3)); });
    Put16(t + kDataPoints, 10);
    Call(ClearStatusBD_routine, {user, target, 0, 0}, {1});
    // The points restored by 25 under the maximum of 40, the popup showing it.
    ExpectCallsTo(kPoints, {{user, target, 25, 0, 1}}); // (user, target, amount, 0 for the maximum; message flag)
    EXPECT_EQ(S16(t + kDataPoints), 35);
    EXPECT_EQ(S16(t + kDataBonusMax), 20) << "no raise of the maximum";
    ExpectCallsTo(kClearAll, {{user, target, 1, 1, 0}});
    EXPECT_EQ(bdSeenByClearAll, (std::vector<std::vector<u8>>{{0x71, 0, 0x72}}))
        << "+0xBD alone is zeroed before everything is cleared";
    EXPECT_EQ(Peek8(t + 0xBF), 0u);
    EXPECT_EQ(Logged(), (std::vector<u32>{3216, Id(0x0231560C), Id(0x0230624C)}))
        << "the restore text after the value's";
    ExpectLogCalls(std::vector<u32>{3216, Id(0x0231560C), Id(0x0230624C)});
}

TEST_F(GroupClearsTest, BDValueFourRerolledStandsAfresh) {
    Ov29Through(kRand, &StreamRandChance, [&](u32* r) {
        // StreamRandChance(entity, rate record, 1, 0).
        EXPECT_EQ(std::vector<u32>({r[0], r[1], r[2], r[3]}), std::vector<u32>({target, kRate, 1, 0}));
    });
    PlantBytes(t + 0xBC, {0x71, 4, 0x72});
    std::vector<std::vector<u8>> bdAtTurns;
    Ov29Double(kTurns, [&](u32*) { bdAtTurns.push_back(Bytes(t + 0xBC, 3)); });
    // Bounds 5 and 5: the draw is 5, whatever the stream.
    Put16(kRate, 5);
    Put16(kRate + 2, 5);
    Forget();
    Call(ClearStatusBD_routine, {user, target, 1, 0}, {0});
    Put16(kRate, 2);
    Put16(kRate + 2, 6);
    EXPECT_TRUE(Logged().empty());
    ExpectCallsTo(kRand, {{target, kRate, 1, 0}});
    // SetStatusBD_Turns(actor, target, n + 1, 1).
    ExpectCallsTo(kTurns, {{user, target, 6, 1}});
    EXPECT_EQ(bdAtTurns, (std::vector<std::vector<u8>>{{0x71, 0, 0x72}})) << "+0xBD alone zeroed";
    EXPECT_TRUE(CallsTo(kRefresh).empty()) << "the new status keeps its own mask";
    EXPECT_TRUE(CallsTo(kAnim).empty());
}

TEST_F(GroupClearsTest, C4MessageFlagGatesOnlyTheTexts) {
    const u32 kLink = 0xA11CE;
    Plant32(t + kDataLinkWord, kLink);
    // A third-list entity bound by the target's link id.
    const u32 bound = Healthy(9);
    Plant32(Ms(kMsThirdListPtrs), bound);
    const struct {
        u32 value, flag;
        std::vector<u32> texts;
        bool links;
        bool query;
    } cases[] = {
        {1, 1, {Id(0x023063BC)}, false, true},
        {1, 0, {}, false, true},
        {3, 1, {Id(0x023063CC)}, true, false},
        {4, 0, {}, true, false},
        {2, 0, {}, false, false},
    };
    for (const auto& c : cases) {
        Put8(Data(bound) + kDataStatusC4, 3);
        Plant32(Data(bound) + kDataLinkWord, kLink);
        Clear(ClearStatusC4_routine, 0xC4, c.value, {c.flag});
        EXPECT_EQ(Logged(), c.texts) << c.value << "/" << c.flag;
        ExpectLogCalls(c.texts);
        EXPECT_EQ(Peek8(t + 0xC4), 0u);
        EXPECT_EQ(Peek8(Data(bound) + kDataStatusC4), c.links ? 0u : 3u) << c.value << ": the bound entity let go";
        EXPECT_EQ(Peek32(Data(bound) + kDataLinkWord), c.links ? 0u : kLink);
        ASSERT_EQ(CallsTo(kLinks).size(), c.links ? 1u : 0u) << c.value;
        if (c.links) {
            EXPECT_EQ(CallsTo(kLinks)[0].r0, kLink);
            // The linked entities are freed before the target's own byte is zeroed.
            const auto order = CallOrder();
            EXPECT_LT(std::find(order.begin(), order.end(), kLinks) - order.begin(),
                      std::find(order.begin(), order.end(), kRefresh) - order.begin());
        }
        // The status query after value 1: effect 24 played on the target.
        using Effects = std::vector<std::pair<u32, u32>>;
        EXPECT_EQ(effects, c.query ? (Effects{{target, 24}}) : Effects{}) << c.value;
    }
}

TEST_F(GroupClearsTest, D0AnswersTheTargetsSlotLevel) {
    levels[target] = 3;
    Clear(ClearStatusD0_routine, 0xD0, 2);
    EXPECT_EQ(result, 3u);
    ASSERT_EQ(CallsTo(kSlotLevel).size(), 1u);
    EXPECT_EQ(CallsTo(kSlotLevel)[0].r0, target);
    EXPECT_EQ(CallOrder().back(), kSlotLevel) << "after the rebuild";
}

TEST_F(GroupClearsTest, D5ValueTwelveGivesTheKindPairBack) {
    Put16(t + kDataId, 7);
    Put8(kKinds + kKindEntryBytes * 7 + 20, 0x21);
    Put8(kKinds + kKindEntryBytes * 7 + 21, 0x22);
    PlantBytes(t + kDataKindBytes, {5, 6});
    Put8(t + 0xFF, 1);
    Put8(t + 0xA9, 1);
    PlantBytes(t + 0xAA, {8, 9});
    Clear(ClearStatusD5_routine, 0xD5, 12);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x023066C4)}) << "the saved pair goes back silently";
    ExpectLogCalls(std::vector<u32>{Id(0x023066C4)});
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 286}}));
    EXPECT_EQ(Bytes(t + kDataKindBytes, 2), (std::vector<u8>{0x21, 0x22}));
    EXPECT_EQ(Peek8(t + 0xFF), 0u);
    EXPECT_EQ(Bytes(t + 0xA9, 3), (std::vector<u8>{0, 0, 0}));
    EXPECT_EQ(Peek8(t + 0xD5), 0u);
}

TEST_F(GroupClearsTest, SavedKindPairRestoredOnlyWhileReplaced) {
    PlantBytes(t + kDataKindBytes, {5, 6});
    PlantBytes(t + 0xA9, {0, 8, 9});
    CallChanging(RestoreKindBytePair_routine, {target, 1}, {});
    EXPECT_TRUE(Logged().empty());

    // The saved pair back and cleared with the flag, the message logged.
    Put8(t + 0xA9, 3);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(RestoreKindBytePair_routine, {target, 1});
        watch.ExpectChanges(
            std::vector<fentest::ChangedBytes>{{t + kDataKindBytes, {8, 9}}, fentest::ZerosAt(t + 0xA9, 3)} +
            LogLeft(watch));
        CheckStoreWidths(watch);
    }
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02307DBC)});
    ExpectLogCalls(std::vector<u32>{Id(0x02307DBC)});
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, t}}));

    Forget();
    PlantBytes(t + 0xA9, {0x81, 0x83, 0x84});
    CallChanging(RestoreKindBytePair_routine, {target, 0},
                 {{t + kDataKindBytes, {0x83, 0x84}}, fentest::ZerosAt(t + 0xA9, 3)});
    EXPECT_TRUE(Logged().empty());
    EXPECT_TRUE(names.empty());
    Free(target);
    CallChanging(RestoreKindBytePair_routine, {target, 1}, {}); // no entity
}

TEST_F(GroupClearsTest, KindPairResetTakesTheKindTablesBytesAfterTheSavedPairSilently) {
    // The kind's bytes +20 and +21 of an id past a byte (its low byte's
    // entry holds others), each past its sign bit.
    Put16(t + kDataId, 0x107);
    Plant32(kKindPointer, kKinds - kKindEntryBytes * 0x100); // entry 0x107 is the fixture's entry 7
    Put8(kKinds + kKindEntryBytes * 7 + 20, 0x91);
    Put8(kKinds + kKindEntryBytes * 7 + 21, 0xA2);
    const struct {
        u32 replaced;
        std::vector<u8> saved;
    } cases[] = {
        {1, {0x83, 0x84}}, // a saved pair: put back, then overwritten
        {0, {0x83, 0x84}}, // none: the saved bytes stay
    };
    for (const auto& c : cases) {
        PlantBytes(t + kDataKindBytes, {5, 6});
        Put8(t + kDataKindReplaced, 0x41);
        Put8(t + kDataPairReplaced, c.replaced);
        PlantBytes(t + kDataSavedPair, c.saved);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ResetKindBytePair_routine, {target});
        std::vector<fentest::ChangedBytes> rows = {{t + kDataKindBytes, {0x91, 0xA2}},
                                                   fentest::At8(t + kDataKindReplaced, 0)};
        if (c.replaced != 0) rows.push_back(fentest::ZerosAt(t + kDataPairReplaced, 3));
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
        EXPECT_TRUE(Logged().empty()) << "the saved pair goes back silently";
        EXPECT_TRUE(names.empty());
    }
}

TEST_F(GroupClearsTest, SpecialC4AndBDClearedTogetherC4First) {
    const struct {
        u32 c4, bd, be, want;
        std::vector<u32> clears;
    } cases[] = {
        {6, 1, 127, 1, {kClearC4, kClearBD}},
        {6, 1, 126, 1, {kClearC4}},
        {5, 1, 127, 1, {kClearBD}},
        {1, 2, 127, 0, {}},
    };
    for (const auto& c : cases) {
        Put8(t + 0xC4, c.c4);
        PlantBytes(t + 0xBD, {static_cast<u8>(c.bd), static_cast<u8>(c.be)});
        Forget();
        Ov29Through(kClearC4, &ClearStatusC4);
        Ov29Through(kClearBD, &ClearStatusBD);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ClearSpecialC4BDStatus_routine, {user, target}).r0, c.want);
        // Nothing of its own: the clears' bytes (their tests check them) and the log's.
        watch.ExpectChanges(c.clears.empty()
                                ? std::vector<fentest::ChangedBytes>{}
                                : watch.AsLeftWithin({{target, target + kGridEntityBytes}, {t, t + kDataBytes}}) +
                                      LogLeft(watch));
        SCOPED_TRACE(std::to_string(c.c4) + "/" + std::to_string(c.bd) + "/" + std::to_string(c.be));
        // The clears in their order: ClearStatusC4(user, target, 1); ClearStatusBD(user,
        // target, reroll 0, effect 1, stacked points 1), that last a byte on the stack.
        std::vector<fentest::CallRow> clears;
        for (u32 clear : c.clears)
            clears.push_back({clear, clear == kClearC4 ? fentest::ArgList{user, target, 1}
                                                       : fentest::ArgList{user, target, 0, 1}});
        fentest::ExpectCallsAmong({kClearC4, kClearBD}, clears);
        for (const auto& call : CallsTo(kClearBD)) EXPECT_EQ(call.stack[0] & 0xFF, 1u);
    }
}

TEST_F(GroupClearsTest, SpecialBDReleasedNextToThePartyOrInItsArea) {
    // The second list's last slot and the party's last: both scans are
    // seen at their ends.
    const u32 held = Healthy(19);
    const u32 member = Healthy(3);
    Put16(held + kEntTileX, 20);
    Put16(held + kEntTileY, 10);
    Put8(held + kEntArea, 0x83); // an area byte past 0x7F, compared as the byte it is
    Put8(ActorData(3) + kDataPendingDir, 0xFF);
    Put8(ActorData(19) + kDataPendingDir, 0xFF);
    Plant32(0x02307EF4, kModeStatePointerWord);
    // A subtraction the other way round has the same absolute value: only
    // IntAbs's arguments show it. The user in party slot 1 stands off the
    // grid, below zero on both axes.
    MainThrough(IntAbs_routine.address, &IntAbs);
    Put16(user + kEntTileX, 0xFF70), Put16(user + kEntTileY, 0xFF7E);
    const struct {
        s32 dx, dy;
        u32 record; // the member's held record, 0 none
        u32 area;
        u32 be;
        bool released;
    } cases[] = {
        {1, 1, 0, 0, 127, true},                                // one diagonal step
        {-1, 0, 0, 0, 127, true},     {2, 0, 0, 0, 127, false}, // two columns away
        {0, 2, 0, 0, 127, false},     {1, 1, 31, 0, 127, false},
        {9, 9, 36, 0x83, 127, true}, // the same area while holding record 36
        {9, 9, 36, 0x84, 127, false}, {9, 9, 36, 3, 127, false},
        {9, 9, 0, 0x83, 127, false},  {9, 9, 31, 0x83, 127, false},
        {0, 1, 0, 0, 126, false}, // not the special status
    };
    for (const auto& c : cases) {
        Put16(member + kEntTileX, static_cast<u32>(20 + c.dx));
        Put16(member + kEntTileY, static_cast<u32>(10 + c.dy));
        Put8(member + kEntArea, c.area);
        Holds(member, c.record);
        // The byte after the companion value is not its.
        PlantBytes(ActorData(19) + 0xBD, {1, static_cast<u8>(c.be), 0x5A});
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ReleaseSpecialBDNearParty_routine, {});
        // Released: the pair cleared by the retargeting clear, whose re-aim
        // and mask rebuild leave their own bytes; else nothing stored.
        const u32 d = ActorData(19);
        watch.ExpectChanges(
            c.released
                ? std::vector<fentest::ChangedBytes>{fentest::ZerosAt(d + 0xBD, 2)} +
                      watch.AsLeftWithin({{held, held + kGridEntityBytes}, {d, d + 0xBD}, {d + 0xBF, d + kDataBytes}})
                : std::vector<fentest::ChangedBytes>{});
        if (c.released) {
            // The re-aim: the ITCM decision of ChooseFacingTarget(entity, 1, 1, 0).
            ExpectCallsTo(kDecide, {{held, 1}});
            EXPECT_EQ(Mask(held) & MaskBit(0xBD), 0u);
        } else {
            EXPECT_TRUE(CallsTo(kDecide).empty());
        }
        EXPECT_TRUE(Logged().empty());
        // Member minus held entity, x first, y only for a column beside: the
        // user (party slot 1) far off, then the member unless it holds 31.
        std::vector<fentest::ArgList> abs;
        if (c.be == 127) {
            abs.push_back({static_cast<u32>(-0x90 - 20)});
            if (c.record != 31) abs.push_back({static_cast<u32>(c.dx)});
            if (c.record != 31 && c.dx > -2 && c.dx < 2) abs.push_back({static_cast<u32>(c.dy)});
        }
        ExpectCallsTo(IntAbs_routine, abs);
    }
    // The member in party slot 0 instead, one diagonal step away; slot 3's
    // far off in another area.
    Put16(member + kEntTileX, 40), Put16(member + kEntTileY, 30), Put8(member + kEntArea, 0);
    Holds(member, 0);
    const u32 first = Healthy(0);
    Put8(ActorData(0) + kDataPendingDir, 0xFF);
    Put16(first + kEntTileX, 21), Put16(first + kEntTileY, 11), Put8(first + kEntArea, 0);
    Holds(first, 0);
    PlantBytes(ActorData(19) + 0xBD, {1, 127});
    Forget();
    Call(ReleaseSpecialBDNearParty_routine, {});
    EXPECT_EQ(Bytes(ActorData(19) + 0xBD, 2), (std::vector<u8>{0, 0})) << "released beside the member of slot 0";
    ExpectCallsTo(kDecide, {{held, 1}});

    // Beside the held one only the entity of slot 4, after the party's four;
    // beside slot 3's member a special one of slot 20, after the second
    // list's sixteen: neither counts.
    Put16(first + kEntTileX, 45);
    Put16(first + kEntTileY, 20);
    const u32 fifth = Healthy(4);
    Put8(ActorData(4) + kDataPendingDir, 0xFF);
    Put16(fifth + kEntTileX, 21);
    Put16(fifth + kEntTileY, 11);
    Put8(fifth + kEntArea, 0);
    Holds(fifth, 0);
    const u32 past = Healthy(20);
    Plant32(Ms(kMsThirdListPtrs), past);
    Put8(ActorData(20) + kDataPendingDir, 0xFF);
    Put16(past + kEntTileX, 41), Put16(past + kEntTileY, 31);
    PlantBytes(ActorData(20) + 0xBD, {1, 127});
    PlantBytes(ActorData(19) + 0xBD, {1, 127});
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    Call(ReleaseSpecialBDNearParty_routine, {});
    watch.ExpectChanges({});
    EXPECT_TRUE(CallsTo(kDecide).empty());
    // Each second-list entity asked about, then, for the special one only
    // (the last), each party member: slot 4's bystander is never a member.
    std::vector<fentest::ArgList> asked;
    for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) asked.push_back({Actor(slot)});
    for (u32 slot = 0; slot < kPartySlots; slot++) asked.push_back({Actor(slot)});
    EXPECT_EQ(asked[15][0], held);
    ExpectCallsTo(kExistsE, asked);
}

} // namespace
} // namespace group_clears_test
