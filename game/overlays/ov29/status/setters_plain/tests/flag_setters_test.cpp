// The setters outside the rolled family on the real log, names and mask:
// +0xEC value 1 with the caller's duration, +0xEE named into slot 1 without
// a gate, the flag bytes with the view redrawn (and +0xFB's refusal in the
// grid modes), the mode-wide byte, +0xD5 to a given value with the count
// kept between 4, 10 and 15; the +0xE0 link and the single +0xD8 value 3.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/status_effect_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace flag_setters_test {
namespace {
using namespace status_effect_fixture;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using ov29watch::RecordWatch;

constexpr u32 kView = UpdateViewDisplay_routine.address, kRedraw = RedrawGridArea_routine.address,
              kRefresh = RefreshStatusMask_routine.address, kCell = ShowKeyPos2Object_routine.address,
              kClearD8 = ClearStatusD8_routine.address;

class FlagSettersTest : public StatusEffectFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusEffectFixture::Healthy(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        return e;
    }
    void SetUp() override {
        StatusEffectFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        // No button held: ending a run waits for no direction to be let go.
        Plant32(0x022F3088, 0x023FA000);
        PlantZero(0x023FA000, 2);
        SetMs8(kMsGridKind, 0);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78D, 0);
        shownOfRecordsOnly = true;
        PlantTexts({0x02315BF8, 0x02315BFC, 0x02318208, 0x0231820C, 0x02318278, 0x02315698, 0x0231569C,
                    0x023157E4, 0x023157E8, 0x02315750, 0x02315754, 0x02315758, 0x023176C4, 0x023176C8,
                    0x02318E40, 0x02318E48, 0x02315B5C, 0x02315B64, 0x02315B6C, 0x023163A4});
        PlantRate(0x02318E44, 4);
        PlantRate(0x02315B60, 6);
        PlantRate(0x023163A0, 7);
        for (u32 pool : {0x023176C0u, 0x02315B68u, 0x0231639Cu, 0x022E0430u}) Plant32(pool, kModeStatePointerWord);
        for (u32 pool : {0x022E4B88u}) Plant32(pool, 0);
        Ov29Double(kView);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedraw, &RedrawGridArea);
        // ShowKeyPos2Object (announce) for real, recorded: no KeyPos2 here.
        SetMs16(kMsKeyPos2, 0xFFFF);
        SetMs16(kMsKeyPos2 + 2, 0xFFFF);
        Ov29Through(kCell, &ShowKeyPos2Object, [](u32* r) { EXPECT_EQ(r[0], 0u) << "without an announcement"; });
        Ov29Through(kRefresh, &RefreshStatusMask);
        Ov29Through(kClearD8, &ClearStatusD8);
        user = Healthy(1);
        target = Healthy(6);
        t = Data(target);
        Forget();
    }
    void Set(const fen::Routine& routine, std::initializer_list<u32> more = {}) {
        Forget();
        std::vector<u32> args = {user, target};
        args.insert(args.end(), more);
        CallWith(routine.address, args);
    }
    std::vector<u32> Refreshed() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kRefresh)) out.push_back(c.r0);
        return out;
    }
    // The mask words of `entity` as the rebuild left them: a change the
    // watches allow.
    std::vector<ChangedBytes> MaskWords(u32 entity) {
        const u32 d = Data(entity);
        return {At32(d + kDataStatusMask, Peek32(d + kDataStatusMask)),
                At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))};
    }
    // What the real log, the naming and the text printer leave of their own.
    std::vector<ChangedBytes> LogLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> theirs = ov29services::TextScratchRanges();
        for (const auto& range : ov29msg::LogOwnRanges(kHolder, kSecond, Ms(0))) theirs.push_back(range);
        theirs.push_back({ov29planted::kNameRecords, ov29planted::kNameRecords + 8 * 128});
        return watch.AsLeftWithin(theirs);
    }
    std::vector<ChangedBytes> With(std::vector<ChangedBytes> rows, const std::vector<ChangedBytes>& more) {
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    }
    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        ov29log::ExpectLogCalls(ids, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, t = 0;
};

TEST_F(FlagSettersTest, EC1TakesTheCallersDurationPlusOne) {
    for (u32 duration : {0u, 0x1FEu, 6u}) {
        PlantBytes(t + 0xEB, {0x41, 0, 0x42, 0x43});
        RecordWatch watch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}});
        Set(SetStatusECTo1_routine, {duration});
        watch.ExpectChanges(With(MaskWords(target), {At8(t + 0xEC, 1), At8(t + 0xED, duration + 1)}));
        EXPECT_EQ(Peek8(t + 0xEC), 1u);
        EXPECT_EQ(Peek8(t + 0xED), (duration + 1) & 0xFF);
        EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02315BF8)});
        ExpectLogCalls(std::vector<u32>{Id(0x02315BF8)});
        EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 5}}));
    }
    Set(SetStatusECTo1_routine, {2});
    EXPECT_EQ(Peek8(t + 0xED), 7u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02315BFC)});
    ExpectLogCalls(std::vector<u32>{Id(0x02315BFC)});
    EXPECT_EQ(Refreshed(), std::vector<u32>{target});
}

TEST_F(FlagSettersTest, AFreedTargetGetsNoNameTextOrStore) {
    // The gated ones; the +0xEE setters have no gate.
    const fen::Routine* setters[] = {&SetStatusECTo1_routine, &SetStatusFA_routine,    &SetStatusF9_routine,
                                     &SetStatusFB_routine,    &SetModeFlag78D_routine, &SetStatusD5ToValue_routine};
    Free(target);
    for (const fen::Routine* setter : setters) {
        SCOPED_TRACE(Hex(setter->address));
        // Every flag clear, so a setter that went on would store.
        PlantBytes(t + 0xEB, {0x41, 0, 0x42, 0x43});
        PlantBytes(t + 0xD4, {0x48, 0, 0x22, 0x49});
        RecordWatch watch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}, {Ms(kMsByte78D - 4), 9}});
        Set(*setter, {4, 1});
        watch.ExpectChanges({});
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(effects.empty());
        EXPECT_TRUE(CallsTo(kRefresh).empty());
        EXPECT_TRUE(CallsTo(kView).empty());
    }
}

TEST_F(FlagSettersTest, EEValuesNameIntoSlot1AndKeepNoCounter) {
    const struct {
        const fen::Routine* routine;
        u32 value, setText, alreadyText;
    } cases[] = {{&SetStatusEETo1_routine, 1, Id(0x02318208), Id(0x0231820C)},
                 {&SetStatusEETo2_routine, 2, Id(0x02318278), 0xDE0}};
    for (const auto& c : cases) {
        Put8(t + 0xEF, 0x55);
        {
            Forget();
            fentest::MemoryWatch watch = WatchMemory();
            CallWith(c.routine->address, {user, target});
            // The value and the mask; no counter beside +0xEE.
            watch.ExpectChanges(MaskWords(target) + std::vector<ChangedBytes>{At8(t + 0xEE, c.value)} +
                                LogLeft(watch));
        }
        EXPECT_EQ(Logged(), std::vector<u32>{c.setText});
        ExpectLogCalls(std::vector<u32>{c.setText});
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0], (std::pair<u32, u32>{1, t}));
        EXPECT_EQ(Mask(target) & MaskBit(0xEE), MaskBit(0xEE));
        Set(*c.routine);
        EXPECT_EQ(Logged(), std::vector<u32>{c.alreadyText});
        ExpectLogCalls(std::vector<u32>{c.alreadyText});
        EXPECT_EQ(Refreshed(), std::vector<u32>{target});
    }
}

TEST_F(FlagSettersTest, FlagBytesRedrawTheViewWhenSetAndLeaveTheMaskWhenAlreadySet) {
    const struct {
        const fen::Routine* routine;
        u32 field, setText, alreadyText;
    } cases[] = {{&SetStatusFA_routine, 0xFA, Id(0x0231569C), Id(0x02315698)},
                 {&SetStatusF9_routine, 0xF9, Id(0x023157E8), Id(0x023157E4)},
                 {&SetStatusFB_routine, 0xFB, Id(0x02315758), Id(0x02315754)}};
    for (const auto& c : cases) {
        Put8(t + c.field - 1, 0x44);
        Put8(t + c.field + 1, 0x45);
        std::unique_ptr<RecordWatch> watch(new RecordWatch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}}));
        Set(*c.routine);
        watch->ExpectChanges(With(MaskWords(target), {At8(t + c.field, 1)}));
        EXPECT_EQ(Peek8(t + c.field), 1u);
        EXPECT_EQ(Logged(), std::vector<u32>{c.setText});
        ExpectLogCalls(std::vector<u32>{c.setText});
        EXPECT_EQ(OrderOf({kView, kRedraw, kRefresh}), (std::vector<u32>{kView, kRedraw, kRefresh}));
        ExpectCallsTo(kView, {{0}});
        EXPECT_EQ(CallsTo(kCell).size(), c.field == 0xFB ? 1u : 0u);
        watch.reset(new RecordWatch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}}));
        Set(*c.routine);
        watch->ExpectUnchanged();
        EXPECT_EQ(Logged(), std::vector<u32>{c.alreadyText});
        ExpectLogCalls(std::vector<u32>{c.alreadyText});
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(CallsTo(kRefresh).empty());
        Put8(t + c.field - 1, 0);
        Put8(t + c.field + 1, 0);
    }
}

TEST_F(FlagSettersTest, FBIsRefusedInTheOrdinaryGridKinds) {
    SetMs8(kMsGridKind, 5);
    Set(SetStatusFB_routine);
    EXPECT_EQ(Peek8(t + 0xFB), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02315750)});
    ExpectLogCalls(std::vector<u32>{Id(0x02315750)});
    EXPECT_TRUE(CallsTo(kCell).empty());
}

TEST_F(FlagSettersTest, TheModeWideByteIsSetOnceWithoutAName) {
    SetMs8(kMsByte78D - 1, 0x46);
    SetMs8(kMsByte78D + 1, 0x47);
    {
        RecordWatch watch(*nds, {{Ms(kMsByte78D - 4), 9}, {t, kDataBytes}});
        Set(SetModeFlag78D_routine);
        watch.ExpectChanges(With(MaskWords(target), {At8(Ms(kMsByte78D), 1)}));
    }
    EXPECT_EQ(Ms8(kMsByte78D), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x023176C4)});
    ExpectLogCalls(std::vector<u32>{Id(0x023176C4)});
    EXPECT_EQ(Refreshed(), std::vector<u32>{target});
    EXPECT_TRUE(names.empty());
    Set(SetModeFlag78D_routine);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x023176C8)});
    ExpectLogCalls(std::vector<u32>{Id(0x023176C8)});
    EXPECT_TRUE(CallsTo(kRefresh).empty());
    Free(target);
    Set(SetModeFlag78D_routine);
    EXPECT_TRUE(lines.empty());
}

TEST_F(FlagSettersTest, D5ToAValueKeepsTheCountBetween4And10And15) {
    const struct {
        u32 present, counter, value, counterAfter;
    } cases[] = {
        {4, 9, 10, 9}, {15, 3, 4, 3}, {10, 2, 15, 2}, // the count carries over
        {3, 9, 4, 5},  {5, 9, 4, 5},  {9, 9, 4, 5},   {11, 9, 4, 5}, {14, 9, 4, 5}, {16, 9, 4, 5}, // beside the three
        {2, 9, 10, 5}, {0, 0, 4, 5},  {4, 9, 7, 9}, // rolled anew from another value; kept leaving 4
    };
    for (const auto& c : cases) {
        PlantBytes(t + 0xD4, {0x48, static_cast<u8>(c.present), static_cast<u8>(c.counter), 0x49});
        RecordWatch watch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}});
        Set(SetStatusD5ToValue_routine, {c.value});
        watch.ExpectChanges(With(MaskWords(target), {At8(t + 0xD5, c.value), At8(t + 0xD6, c.counterAfter)}));
        EXPECT_EQ(Peek8(t + 0xD5), c.value) << c.present << " to " << c.value;
        EXPECT_EQ(Peek8(t + 0xD6), c.counterAfter) << c.present << " to " << c.value;
        EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02318E48)});
        ExpectLogCalls(std::vector<u32>{Id(0x02318E48)});
        EXPECT_EQ(Refreshed(), std::vector<u32>{target});
    }
    Set(SetStatusD5ToValue_routine, {7});
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02318E40)});
    ExpectLogCalls(std::vector<u32>{Id(0x02318E40)});
    EXPECT_TRUE(CallsTo(kRefresh).empty());
}

TEST_F(FlagSettersTest, E0LinkRecordsTheLinkedEntitysThirdListSlotAndKey) {
    // User (A) takes the status, linked to the target (B) in third-list slot 5.
    SetMs32(kMsThirdListPtrs + 4 * 5, target);
    SetMs32(kMsThirdListPtrs + 4 * 19, target); // listed twice: the last slot is kept
    Plant32(t + kDataRecordKey, 0xCAFE0001);
    const u32 a = Data(user);
    PlantBytes(a + 0xE4, {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58});
    Put8(a + 0xE8, 0x55);
    {
        RecordWatch watch(*nds,
                          {{target, kGridEntityBytes}, {t, kDataBytes}, {user, kGridEntityBytes}, {a, kDataBytes}});
        Set(SetStatusE0Linked_routine);
        watch.ExpectChanges(
            With(With(MaskWords(user), MaskWords(target)), {At8(a + 0xE0, 2), At8(a + 0xE9, 7), At8(a + 0xEA, 0),
                                                            At8(a + 0xE8, 19), At32(a + 0xE4, 0xCAFE0001)}));
    }
    SetMs32(kMsThirdListPtrs + 4 * 19, 0);
    EXPECT_EQ(Peek8(a + 0xE0), 2u);
    EXPECT_EQ(Peek8(a + 0xE9), 7u) << "rolled with B's flag-1 roll";
    EXPECT_EQ(Peek8(a + 0xE8), 19u);
    EXPECT_EQ(Peek32(a + 0xE4), 0xCAFE0001u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02315B6C)});
    ExpectLogCalls(std::vector<u32>{Id(0x02315B6C)});
    EXPECT_EQ(names.at(0), (std::pair<u32, u32>{0, a}));
    EXPECT_NE(Mask(user) & MaskBit(0xE0), 0u) << "the mask of the entity that took the status";
    EXPECT_EQ(Peek8(t + 0xE0), 0u);

    // Already linked: its text alone.
    Set(SetStatusE0Linked_routine);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02315B64)});
    ExpectLogCalls(std::vector<u32>{Id(0x02315B64)});
    EXPECT_TRUE(CallsTo(kRefresh).empty());

    // The guarded value 1 is replaced with both texts; B in no slot leaves 255 and the word.
    SetMs32(kMsThirdListPtrs + 4 * 5, 0);
    Put8(a + 0xE0, 1);
    Plant32(a + 0xE4, 0x1234);
    Set(SetStatusE0Linked_routine);
    EXPECT_EQ(Logged(), (std::vector<u32>{Id(0x02315B5C), Id(0x02315B6C)}));
    ExpectLogCalls(std::vector<u32>{Id(0x02315B5C), Id(0x02315B6C)});
    EXPECT_EQ(Peek8(a + 0xE8), 0xFFu);
    EXPECT_EQ(Peek32(a + 0xE4), 0x1234u);

    // Either entity of another kind (kind 1 in the low half only counts as
    // another): nothing.
    for (const auto& [userKind, targetKind] : {std::pair{1u, 3u}, {1u, 0x10001u}, {0x10001u, 1u}}) {
        Put8(a + 0xE0, 0);
        Plant32(user + kEntKind, userKind);
        Plant32(target + kEntKind, targetKind);
        Set(SetStatusE0Linked_routine);
        EXPECT_EQ(Peek8(a + 0xE0), 0u) << std::hex << userKind << " " << targetKind;
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(FlagSettersTest, D8Value3IsTakenFromEveryOtherHolderFirst) {
    const u32 other = Healthy(9), again = Healthy(10);
    SetMs32(kMsThirdListPtrs + 4 * 19, other); // the list's last slot
    SetMs32(kMsThirdListPtrs + 4 * 3, again);
    SetMs32(kMsThirdListPtrs + 4 * 4, target);
    Put8(Data(other) + 0xD8, 3);
    Put8(Data(other) + 0xD9, 0x5D); // the byte after +0xD8 differs: +0xD8 is read alone
    Put8(Data(again) + 0xD8, 1);
    Put8(t + 0xD8, 3);
    Put8(t + kDataByteDC, 0x5C);
    Plant32(t + kDataRecordKey, 0xBEEF1234);
    SetMs32(kMsWord19904, 0x11111111);
    SetMs32(kMsWord1990C, 0x22222222);
    Plant32(0x02306724, kModeStatePointerWord); // the value-3 cleanup's link words, in the block
    Forget();
    fentest::MemoryWatch watch = WatchMemory();
    CallWith(SetStatusD8To3_routine.address, {user, target});
    // The target's value 3 again after its own clear, its counter and byte
    // +0xDC, the holder and its record key noted; the other holder's value
    // cleared; both masks rebuilt, the log's own bytes.
    watch.ExpectChanges(MaskWords(target) + MaskWords(other) +
                        std::vector<ChangedBytes>{At8(t + 0xD8, 3), At8(t + 0xDB, 8), At8(t + kDataByteDC, 0),
                                                  At8(Data(other) + 0xD8, 0), At32(Ms(kMsWord19904), target),
                                                  At32(Ms(kMsWord1990C), 0xBEEF1234)} +
                        LogLeft(watch));
    EXPECT_EQ(Peek8(t + kDataByteDC), 0u);
    const auto clears = CallsTo(kClearD8);
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ((std::vector<u32>{clears[0].r0, clears[0].r1, clears[0].r2, clears[0].r3}),
              (std::vector<u32>{user, target, 3, 1}));
    EXPECT_EQ((std::vector<u32>{clears[1].r0, clears[1].r1, clears[1].r2, clears[1].r3}),
              (std::vector<u32>{user, other, 0, 1}));
    EXPECT_EQ(Peek8(Data(other) + 0xD8), 0u);
    EXPECT_EQ(Peek8(Data(again) + 0xD8), 1u);
    EXPECT_EQ(Peek8(t + 0xD8), 3u);
    EXPECT_EQ(Peek8(t + 0xDB), 8u);
    EXPECT_EQ(Ms32(kMsWord19904), target);
    EXPECT_EQ(Ms32(kMsWord1990C), 0xBEEF1234u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Logged().back(), Id(0x023163A4));

    // A target gone from the floor: no holder loses the value, nothing is
    // stored or said.
    Put8(Data(other) + 0xD8, 3);
    Free(target);
    Forget();
    {
        fentest::MemoryWatch gone = WatchMemory();
        CallWith(SetStatusD8To3_routine.address, {user, target});
        gone.ExpectUnchanged();
    }
    EXPECT_TRUE(CallsTo(kClearD8).empty());
}

} // namespace
} // namespace flag_setters_test
