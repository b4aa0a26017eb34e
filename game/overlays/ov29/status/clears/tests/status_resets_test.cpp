// The status resets outside the per-value texts: the whole reset of an
// entity through the real data block initialiser, +0xF7 ended across the third list's full actors, the silent end
// of +0xBD with the real re-aim, and the two clears of one value.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace status_resets_test {
namespace {
using namespace status_clear_fixture;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::ZerosAt;

constexpr u32 kInit = InitEntityData_routine.address, kRefresh = RefreshStatusMask_routine.address,
              kF7 = ClearStatusF7_routine.address, kD5 = ClearStatusD5_routine.address,
              kDecide = EntityDecideMove_routine.address, kExists = EntityExists_at_02305C04_routine.address;
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }

class StatusResetsTest : public StatusClearFixture {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        shownOfRecordsOnly = true;
        for (u32 pool : {0x02307CDCu, 0x023066B4u, 0x023066B0u}) Plant32(pool, Id(pool));
        for (u32 a : {kDecide, kF7}) Ov29Double(a);
        Ov29Through(kInit, &InitEntityData);
        Ov29Through(kRefresh, &RefreshStatusMask);
        // The existence test recorded: an entity a byte off reads the same kind word.
        Ov29Through(kExists, &EntityExists);
        user = Healthy(0);
        target = Healthy(5);
        t = Data(target);
        Forget();
    }
    // A watch over both entities and their data blocks.
    std::unique_ptr<ov29watch::MemoryRecordWatch> Watch() {
        return std::make_unique<ov29watch::MemoryRecordWatch>(
            *nds,
            std::initializer_list<ov29watch::Span>{
                {user, kGridEntityBytes}, {target, kGridEntityBytes}, {Data(user), kDataBytes}, {t, kDataBytes}});
    }
    // The target's status mask as the real rebuild left it.
    ChangedBytes MaskAsRebuilt() { return {t + kDataStatusMask, Bytes(t + kDataStatusMask, 8)}; }
    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        ov29log::ExpectLogCalls(ids, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, t = 0;
};

TEST_F(StatusResetsTest, WholeResetOfAnEntity) {
    Put8(t + 0x106, 2);
    Put8(t + 0xFE, 1);
    Put8(t + 0x124, 1);
    Put16(t + 0x126, 0x0101);
    Put8(t + 0x12C, 0);
    Put16(t + 0x12E, 0x0101); // not in use: left
    Put8(t + 0x13C, 1);       // the last of the four
    Put16(t + 0x13E, 0x8003);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ResetEntityStatuses_routine, {0xDEAD, target});
    ExpectCallsTo(kExists, {{target}});
    // Its own stores there, each at its field's width: the two bytes, then
    // the in-use records' mark halfwords.
    std::vector<fentest::BusStore> own;
    for (const auto& st : watch.Stores())
        for (u32 at : {0x106u, 0xFEu, 0x126u, 0x12Eu, 0x13Eu})
            if (st.address == t + at) own.push_back(st);
    EXPECT_EQ(own, (std::vector<fentest::BusStore>{
                       {t + 0x106, 1, 0}, {t + 0xFE, 1, 0}, {t + 0x126, 2, 0x0100}, {t + 0x13E, 2, 0x8002}}));
    // InitEntityData(data block, 0).
    ExpectCallsTo(kInit, {{t, 0}});
    ExpectCallsTo(kRefresh, {{target}});
    EXPECT_EQ(Peek8(t + 0x106), 0u);
    EXPECT_EQ(Peek8(t + 0xFE), 0u);
    EXPECT_EQ(Peek16(t + 0x126), 0x0100u);
    EXPECT_EQ(Peek16(t + 0x12E), 0x0101u);
    EXPECT_EQ(Peek16(t + 0x13E), 0x8002u);
    EXPECT_EQ(OrderOf({kInit, kRefresh}), (std::vector<u32>{kInit, kRefresh}));

    Forget();
    Free(target);
    Put8(t + 0x106, 2);
    // A freed target: nothing changed, nothing called.
    CallChanging(ResetEntityStatuses_routine, {0, target}, {});
    EXPECT_TRUE(CallsTo(kInit).empty());
    EXPECT_TRUE(CallsTo(kRefresh).empty());
}

TEST_F(StatusResetsTest, F7EndedForTheThirdListsFullActors) {
    Plant32(0x02306DC8, kModeStatePointerWord);
    const u32 a = Healthy(10), b = Healthy(11), c = Healthy(12);
    Plant32(b + kEntKind, kKindObject2);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 0, a);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 7, b);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, c);
    Forget();
    // ClearStatusF7(another entity, the entity whose +0xF7 ends), once for
    // each full actor of the list in slot order, the last slot's too; the
    // list itself writes nothing.
    CallChanging(ClearStatusF7OnList_routine, {0x4321}, {});
    ExpectCallsTo(kF7, {{0x4321, a}, {0x4321, c}});

    for (u32 k = 0; k < kThirdListSlots; k++) Plant32(Ms(kMsThirdListPtrs) + 4 * k, 0);
    Forget();
    CallChanging(ClearStatusF7OnList_routine, {0}, {});
    EXPECT_TRUE(CallsTo(kF7).empty());
}

TEST_F(StatusResetsTest, SilentBDEndReaimsTheEntity) {
    // A non-leader holding nothing, with no other status (+0xC4 to +0x119)
    // nor the re-aim's bytes +0x17E to +0x181 set.
    Put8(t + kDataLeader, 0);
    PlantZero(t + kDataHeldItem, 6);
    PlantZero(t + 0xC4, 0x11A - 0xC4);
    PlantZero(t + 0x17E, 4);
    PlantBytes(t + 0xBC, {0x5A, 1, 127, 2}); // +0xBF value 2 beside them
    Put8(t + kDataPendingDir, 0xFF);
    Plant32(t + kDataStatusMask, 0xFFFFFFFF);
    const auto records = Watch();
    Call(ClearStatusBDRetarget_routine, {target, 0});
    records->ExpectChanges({ZerosAt(t + 0xBD, 2), MaskAsRebuilt()}); // two bytes, nothing beside them
    // ChooseFacingTarget's decision for a non-leader without a pending direction.
    ExpectCallsTo(kDecide, {{target, 1}});
    ExpectCallsTo(kRefresh, {{target}});
    EXPECT_EQ(OrderOf({kDecide, kRefresh}), (std::vector<u32>{kDecide, kRefresh}));
    EXPECT_EQ(Mask(target), MaskBit(0xBF));
    EXPECT_TRUE(Logged().empty());
}

TEST_F(StatusResetsTest, C4EndedOnlyForValueOne) {
    for (u32 value : {1u, 2u, 0u, 6u}) {
        PlantBytes(t + 0xC3, {0x5A, static_cast<u8>(value), 0x5B});
        PlantBytes(t + 0xCB, {0x5C, 5, 6, 0x5D});
        Plant32(t + kDataStatusMask, 0xFFFFFFFF);
        Forget();
        const auto records = Watch();
        Call(ClearStatusC4One_routine, {user, target});
        const bool ended = value == 1;
        if (ended) {
            records->ExpectChanges({At8(t + 0xC4, 0), ZerosAt(t + 0xCC, 2), MaskAsRebuilt()});
            // Byte stores: a halfword at +0xCD lands on +0xCC as well, which the bytes cannot show.
            records->ExpectFieldWidths(
                [this](u32 a) { return a == t + 0xC4 || a == t + 0xCC || a == t + 0xCD ? 1u : 0u; });
        } else {
            records->ExpectUnchanged();
        }
        EXPECT_EQ(Logged(), ended ? std::vector<u32>{Id(0x02307CDC)} : std::vector<u32>{}) << value;
        ExpectLogCalls(ended ? std::vector<u32>{Id(0x02307CDC)} : std::vector<u32>{});
        ExpectCallsTo(kRefresh, ended ? std::vector<fentest::ArgList>{{target}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kExists, {{target}});
        if (ended) {
            EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, t}}));
        }
    }
    hidden[target] = true; // the user alone shown still logs the pair's text
    Put8(t + 0xC4, 1);
    Forget();
    Call(ClearStatusC4One_routine, {user, target});
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02307CDC)});
    ExpectLogCalls(std::vector<u32>{Id(0x02307CDC)});
    // A freed target whose block still holds value 1: asked after, then left alone.
    Free(target);
    Put8(t + 0xC4, 1);
    Forget();
    const auto records = Watch();
    Call(ClearStatusC4One_routine, {user, target});
    records->ExpectUnchanged();
    ExpectCallsTo(kExists, {{target}});
    EXPECT_TRUE(CallsTo(kRefresh).empty());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(StatusResetsTest, D5EndedOnlyForValueSeven) {
    Ov29Through(kD5, &ClearStatusD5);
    for (u32 value : {7u, 6u, 8u}) {
        Put8(t + 0xD5, value);
        Plant32(t + kDataStatusMask, 0xFFFFFFFF);
        Forget();
        const auto records = Watch();
        Call(ClearStatusD5Seven_routine, {user, target});
        ASSERT_EQ(CallsTo(kD5).size(), value == 7 ? 1u : 0u);
        // Asked first; the clear asks again.
        ExpectCallsTo(kExists, value == 7 ? std::vector<fentest::ArgList>{{target}, {target}}
                                          : std::vector<fentest::ArgList>{{target}});
        if (value == 7) {
            records->ExpectChanges({At8(t + 0xD5, 0), MaskAsRebuilt()});
        } else {
            records->ExpectUnchanged();
        }
        if (value == 7) {
            ExpectCallsTo(kD5, {{user, target}});
            EXPECT_EQ(Logged(), std::vector<u32>{Id(0x023066B4)});
            ExpectLogCalls(std::vector<u32>{Id(0x023066B4)});
        }
    }
    Free(target);
    Put8(t + 0xD5, 7);
    Forget();
    const auto records = Watch();
    Call(ClearStatusD5Seven_routine, {user, target});
    EXPECT_TRUE(CallsTo(kD5).empty());
    records->ExpectUnchanged();
}

} // namespace
} // namespace status_resets_test
