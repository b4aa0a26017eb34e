// Point changes: the path chosen by fullness and raise, the cap on the bonus
// and on the current points, the boost of condition 52, the changes handed
// to the message arguments, the texts, the popup and the result; the plain
// add, the fixed restore with its +0xD7 byte, and the E0 links dropped. The
// log, the naming, the effect wrappers, the mask rebuild, the popup and the
// fixed-point steps are the real routines.
#include <array>
#include <string>
#include <vector>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_gate_fixture.h"

namespace point_changes_test {
namespace {
using namespace status_gate_fixture;

constexpr u32 kBlocked = 0x7001, kNoChangeRaised = 0x7002, kNoChange = 0x7003, kMaxOnly = 0x7004, kRaised = 0x7005,
              kFull = 0x7006, kRestored = 0x7007;
constexpr u32 kLitHEffect = 0x0133;
constexpr u32 kAdjust = AdjustEntityPoints_routine.address;

class PointChangesTest : public StatusGateFixture {
protected:
    void SetUp() override {
        StatusGateFixture::SetUp();
        const std::pair<u32, u32> words[] = {{0x023155EC, kBlocked},  {0x023155F8, kNoChangeRaised},
                                             {0x023155FC, kNoChange}, {0x02315600, kMaxOnly},
                                             {0x02315604, kRaised},   {0x02315608, kFull},
                                             {0x0231560C, kRestored}, {0x022E447C, kLitHEffect}};
        for (auto [pool, value] : words) Plant32(pool, value);
        boost = PlantPool(0x023155F0);
        SetMs8(kMsDisplay1A23E, 0); // the popup is not held back
        Cap(999);
        user = Put(1);
        target = Put(5);
        d = Data(target);
        // The naming and the two-entity line run for real, recorded on the way.
        Ov29Through(FormatEntityName_routine.address, &FormatEntityName);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
    }
    // The target named into slot 0 once; each line (user, target, text).
    void ExpectNameAndLines(const std::vector<u32>& texts) {
        ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}});
        std::vector<fentest::ArgList> lines;
        for (u32 t : texts) lines.push_back({user, target, t});
        ExpectCallsTo(LogMessageIfSeen2_routine, lines);
    }
    void Cap(u32 cap) {
        for (u32 pool : {0x023155F4u, 0x023152E0u, 0x02318454u}) Plant32(pool, cap);
    }
    void Points(s32 current, s32 bonus, s32 base) {
        Put16(d + kDataPoints, static_cast<u32>(current));
        Put16(d + kDataBonusMax, static_cast<u32>(bonus));
        Put16(d + kDataBaseMax, static_cast<u32>(base));
    }
    u32 Arg(u32 i) { return Peek32(kLogSecond + 0xCC0 + 4 * i); }
    // The text ids logged since the last call, each under the user's key.
    std::vector<u32> UserTexts() { return Texts(user); }
    u32 boost = 0, user = 0, target = 0, d = 0;
};

TEST_F(PointChangesTest, PathsCapsTextsAndPopup) {
    const struct {
        const char* what;
        s32 current, bonus, cap, amount, raise;
        bool boosted;
        u32 flag;
        bool shown;
        s32 current2, bonus2, dC, dM;
        std::vector<u32> texts;
        s32 popup;
        u32 result, effect;
        s32 percent = 50; // condition 52's boost
    } cases[] = {
        {"full, no raise", 100, 0, 999, 10, 0, false, 1, true, 100, 0, 0, 0, {kNoChange}, 0, 1, 7},
        {"full, no raise, quiet", 100, 0, 999, 10, 0, false, 0, true, 100, 0, 0, 0, {}, 0, 1, 7},
        {"nothing at all", 40, 0, 999, 0, 0, false, 1, true, 40, 0, 0, 0, {kNoChange}, 0, 1, 7},
        {"full, raised", 100, 0, 999, 10, 5, false, 1, true, 105, 5, 0, 5, {kRaised}, 5, 0, kLitHEffect},
        {"raise alone below the maximum",
         50,
         0,
         999,
         0,
         3,
         false,
         0,
         true,
         53,
         3,
         3,
         3,
         {kRaised},
         3,
         0,
         kLitHEffect},
        {"raised while hidden", 50, 0, 999, 0, 3, false, 0, false, 53, 3, 3, 3, {}, 0, 0, kLitHEffect},
        {"bonus at the cap",
         120,
         100,
         120,
         0,
         50,
         false,
         1,
         true,
         120,
         120,
         0,
         0,
         {kNoChangeRaised},
         0,
         1,
         kLitHEffect},
        {"raise cut by the cap", 100, 0, 103, 0, 5, false, 1, true, 103, 5, 0, 3, {kRaised}, 3, 0, kLitHEffect},
        // 250 + 10 is 0x104, the cap 0xC8: the cut is a whole halfword.
        {"bonus past a byte cut to the cap",
         200,
         250,
         200,
         0,
         10,
         false,
         1,
         true,
         200,
         200,
         0,
         0,
         {kNoChangeRaised},
         0,
         1,
         kLitHEffect},
        {"below the maximum, a raise is not taken",
         60,
         0,
         999,
         5,
         5,
         false,
         1,
         true,
         65,
         0,
         5,
         0,
         {kRestored},
         5,
         0,
         7},
        {"restored to the maximum", 90, 0, 999, 20, 0, false, 1, true, 100, 0, 10, 0, {kFull}, 10, 0, 7},
        {"boosted by half", 50, 0, 999, 20, 0, true, 1, true, 80, 0, 30, 0, {kRestored}, 30, 0, 7},
        // A boost of -100% takes the whole amount: the raise alone is left.
        {"boosted by minus all", 50, 0, 999, 20, 3, true, 0, true, 53, 3, 3, 3, {kRaised}, 3, 0, kLitHEffect, -100},
        {"lowered without a floor", 20, 0, 999, -30, 0, false, 1, true, -10, 0, -30, 0, {kRestored}, -30, 0, 7},
        {"raised from below zero", -10, 0, 999, 20, 0, false, 1, true, 10, 0, 20, 0, {kRestored}, 20, 0, 7},
        {"a negative bonus lowers the maximum",
         40,
         -20,
         999,
         50,
         0,
         false,
         1,
         true,
         80,
         -20,
         40,
         0,
         {kFull},
         40,
         0,
         7},
        {"full, raised from a negative bonus",
         80,
         -20,
         999,
         10,
         5,
         false,
         1,
         true,
         85,
         -15,
         0,
         5,
         {kRaised},
         5,
         0,
         kLitHEffect},
        {"raise alone from below zero", -10, 0, 999, 0, 3, false, 0, true, -7, 3, 3, 3, {kRaised}, 3, 0, kLitHEffect},
        // Full at a maximum below zero (-120 + 100): the raised points are
        // still the maximum, so the change in points is 0.
        {"full below zero, raised",
         -20,
         -120,
         999,
         10,
         5,
         false,
         1,
         true,
         -15,
         -115,
         0,
         5,
         {kRaised},
         5,
         0,
         kLitHEffect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(boost, static_cast<u32>(c.percent));
        Cap(static_cast<u32>(c.cap));
        Points(c.current, c.bonus, 100);
        ov29conditions::SetConditionBit(target, 0x34, c.boosted);
        shown.clear();
        if (c.shown) shown.insert(target);
        Fill(kPopup, 0x40, 0);
        Unname();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        ForgetCalls();
        Drain();
        const ov29watch::RecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        const u32 result =
            Call(AdjustEntityPoints_routine, {user, target, static_cast<u32>(c.amount), static_cast<u32>(c.raise)},
                 {0xFFFFFF00u | c.flag})
                .r0;
        EXPECT_EQ(result, c.result);
        // The two point halfwords and the rebuilt mask; the base maximum and
        // every other field as they were.
        watch.ExpectChanges({fentest::At16(d + kDataPoints, static_cast<u32>(c.current2)),
                             fentest::At16(d + kDataBonusMax, static_cast<u32>(c.bonus2)),
                             fentest::At32(d + kDataStatusMask, Mask(target)),
                             fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))});
        EXPECT_EQ(static_cast<s32>(Arg(0)), c.dC);
        EXPECT_EQ(static_cast<s32>(Arg(1)), c.dM);
        EXPECT_EQ(UserTexts(), c.texts);
        if (c.shown) {
            ExpectNameAndLines(c.texts); // unseen, a line is asked for all the same and logs nothing
        } else {
            ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}});
        }
        EXPECT_EQ(static_cast<s32>(Peek32(kPopup + 0x20)), c.popup);
        if (c.popup != 0) {
            EXPECT_EQ(Peek32(kPopup + 0x28), target);
        }
        EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, c.effect}}));
        EXPECT_NE(Mask(target), 0xFFFFFFFFu) << "the mask rebuilt";
        EXPECT_TRUE(Named());
    }
}

// The base maximum raised while the add's effect waits (another task's
// turn): the points did not change, the maximum did, with no raise asked.
TEST_F(PointChangesTest, OnlyTheMaximumChangedAcrossTheEffect) {
    shown.insert(target);
    Points(40, 0x0123, 0x0100); // 40 of 0x223, the cap above it
    Ov29Fake(grid_services::kPlayEffect, [this](u32* r) {
        if (r[1] == 7) Put16(d + kDataBaseMax, 0x0180);
        return r[2] != 0 ? ~0u : 0x153Au;
    });
    for (u32 flag : {1u, 0u}) {
        SCOPED_TRACE(flag);
        Put16(d + kDataBaseMax, 0x0100);
        Fill(kPopup, 0x40, 0);
        Unname();
        ForgetCalls();
        Drain();
        EXPECT_EQ(Call(AdjustEntityPoints_routine, {user, target, 0, 0}, {0xFFFFFF00u | flag}).r0, 1u);
        EXPECT_EQ(S16(d + kDataPoints), 40);
        EXPECT_EQ(static_cast<s32>(Arg(0)), 0);
        EXPECT_EQ(static_cast<s32>(Arg(1)), 0x80);
        EXPECT_EQ(UserTexts(), flag != 0 ? std::vector<u32>{kMaxOnly} : std::vector<u32>{});
        ExpectNameAndLines(flag != 0 ? std::vector<u32>{kMaxOnly} : std::vector<u32>{});
        EXPECT_EQ(Peek32(kPopup + 0x20), 0u) << "no popup";
        EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, 7}}));
        EXPECT_TRUE(Named());
    }
}

TEST_F(PointChangesTest, RefusedTargetsChangeNothing) {
    shown.insert(target);
    Points(50, 0, 100);
    Put8(d + kDataByteD8, 5);
    {
        const ov29watch::RecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        EXPECT_EQ(Call(AdjustEntityPoints_routine, {user, target, 20, 5}, {0}).r0, 0u);
        watch.ExpectUnchanged();
    }
    ForgetCalls();
    {
        const ov29watch::RecordWatch again(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        EXPECT_EQ(Call(AdjustEntityPoints_routine, {user, target, 20, 5}, {0}).r0, 0u);
        again.ExpectUnchanged();
    }
    ExpectNameAndLines({kBlocked});
    EXPECT_EQ(UserTexts(), (std::vector<u32>{kBlocked, kBlocked})) << "logged without the message flag";
    EXPECT_TRUE(Named());
    Put8(d + kDataByteD8, 4);
    Free(target);
    Drain();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(AdjustEntityPoints_routine, {user, target, 20, 5}, {1}).r0, 0u);
    EXPECT_EQ(Call(AddCurrentPoints_routine, {user, target, 20}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(Cues().empty());
}

TEST_F(PointChangesTest, AddCapsAtItsOwnCap) {
    Plant32(0x023155F4, 999);
    Plant32(0x023152E0, 60);
    // (current, bonus, base, amount, points after): a negative bonus or base
    // lowers the maximum.
    for (auto [current, bonus, base, amount, want] : {std::array<s32, 5>{50, 0, 100, 30, 60},
                                                      {50, 0, 100, 10, 60},
                                                      {50, 0, 100, 9, 59},
                                                      {-5, 0, 100, -3, -8},
                                                      {40, -50, 100, 20, 50},
                                                      {40, -50, 100, 9, 49},
                                                      {40, 70, -20, 20, 50}}) {
        Points(current, bonus, base);
        const ov29watch::RecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        EXPECT_EQ(Call(AddCurrentPoints_routine, {0, target, static_cast<u32>(amount)}).r0, 1u);
        watch.ExpectChanges({fentest::At16(d + kDataPoints, static_cast<u32>(want))});
    }
    ForgetCalls();
    Drain();
    Points(50, 0, 100);
    Call(AddCurrentPoints_routine, {0, target, 30});
    EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, 7}}));
}

TEST_F(PointChangesTest, RestoreBelowTheMaximumThenTheD7Byte) {
    Ov29Through(kAdjust, &AdjustEntityPoints);
    const u32 amount = PlantPool(0x02318458);
    Put16(amount, 25);
    Put16(PlantPool(0x023183E4), 0x1234);
    shown.insert(target);
    PlantZero(d + kDataCondEffective, 12);        // no condition to boost the restore
    for (s32 current : {40, 90, 100, 130, -10}) { // the points a signed halfword
        ForgetCalls();
        Put8(d + kDataByteD7, 0);
        Fill(kPopup, 0x40, 0); // the popup free, so that it shows at once
        Points(current, 0, 100);
        const ov29watch::RecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        Call(RestorePointsIfBelowMax_routine, {target});
        // The restore's points (with the mask rebuilt) and the global's low byte.
        std::vector<fentest::ChangedBytes> changed{fentest::At8(d + kDataByteD7, 0x34)};
        if (current < 100)
            for (const fentest::ChangedBytes& c :
                 {fentest::At16(d + kDataPoints, static_cast<u32>(std::min(current + 25, 100))),
                  fentest::At32(d + kDataStatusMask, Mask(target)),
                  fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))})
                changed.push_back(c);
        watch.ExpectChanges(changed);
        const auto calls = CallsTo(kAdjust);
        ASSERT_EQ(calls.size(), current < 100 ? 1u : 0u) << current;
        if (current < 100) {
            EXPECT_EQ(calls[0].r0, target);
            EXPECT_EQ(calls[0].r1, target);
            EXPECT_EQ(calls[0].r2, 25u);
            EXPECT_EQ(calls[0].r3, 0u);
            EXPECT_EQ(calls[0].stack[0] & 0xFF, 0u) << "quiet";
        }
    }
    // The amount a signed halfword past a byte: -272 handed on as it is.
    Put16(amount, 0xFEF0);
    Points(40, 0, 100);
    Fill(kPopup, 0x40, 0);
    ForgetCalls();
    Call(RestorePointsIfBelowMax_routine, {target});
    ExpectCallsTo(kAdjust, {{target, target, 0xFFFFFEF0u, 0, 0}}); // (user, target, amount, raise; quiet)
    EXPECT_EQ(S16(d + kDataPoints), 40 - 272);
    Free(target);
    Put8(d + kDataByteD7, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RestorePointsIfBelowMax_routine, {target});
    EXPECT_EQ(nds->arm9.R[13], kStackTop) << "a vanished entity: the stack given back as it was";
    Call(SetDataD7FromGlobal_routine, {target});
    watch.ExpectUnchanged();
}

TEST_F(PointChangesTest, LeavingEntityDropsTheThirdListLinksToIt) {
    Plant32(0x02315A4C, kModeStatePointerWord);
    const u32 leaving = Put(0);
    Plant32(Data(leaving) + kDataRecordKey, 0xABCD0001);
    const struct {
        u32 slot, e0, link, e0After, third; // third: its slot in the third list
    } linked[] = {{6, 1, 0xABCD0001, 0, 1},
                  {7, 2, 0xABCD0001, 0, 3},
                  {8, 3, 0xABCD0001, 3, 5},
                  {9, 1, 0xABCD0002, 1, 7},
                  {12, 2, 0xABCD0001, 0, 19}}; // the list's last slot
    for (const auto& l : linked) {
        const u32 e = Put(l.slot);
        PlantBytes(Data(e) + kDataStatusE0 - 1, {0x5A, static_cast<u8>(l.e0), 0x5B}); // a byte clear, not more
        Plant32(Data(e) + kDataE0Link, l.link);
        Plant32(Ms(kMsThirdListPtrs) + 4 * l.third, e);
    }
    // A second-list entity outside the third list is not visited.
    const u32 outside = Put(10);
    Put8(Data(outside) + kDataStatusE0, 1);
    Plant32(Data(outside) + kDataE0Link, 0xABCD0001);
    // A freed record in a third-list slot is passed over.
    const u32 freed = Put(11);
    Put8(Data(freed) + kDataStatusE0, 1);
    Plant32(Data(freed) + kDataE0Link, 0xABCD0001);
    Free(freed);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 17, freed);
    // Past the list's last slot (the next table's first pointer) a linked
    // entity: not visited.
    const u32 past = Put(13);
    Put8(Data(past) + kDataStatusE0, 1);
    Plant32(Data(past) + kDataE0Link, 0xABCD0001);
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, past);

    // Each cleared one: its E0 byte and its rebuilt mask, nothing else of any record.
    fentest::MemoryWatch watch = WatchMemory();
    Call(ClearLinkedStatusE0_routine, {leaving});
    std::vector<fentest::ChangedBytes> changed;
    for (const auto& l : linked) {
        const u32 data = ActorData(l.slot);
        if (l.e0After == l.e0) continue;
        changed.push_back(fentest::At8(data + kDataStatusE0, 0));
        changed.push_back(fentest::At32(data + kDataStatusMask, Peek32(data + kDataStatusMask)));
        changed.push_back(fentest::At32(data + kDataStatusMask + 4, Peek32(data + kDataStatusMask + 4)));
        EXPECT_NE(Peek32(data + kDataStatusMask), 0xFFFFFFFFu) << l.slot << ": rebuilt when cleared";
    }
    watch.ExpectChanges(changed);
}

} // namespace
} // namespace point_changes_test
