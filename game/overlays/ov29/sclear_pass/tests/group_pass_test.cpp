// The ten per-group pass routines: the setter each value asks and with
// which arguments (their own Interfaces rows), the bytes copied when it
// accepts, the user's status byte cleared once it was asked, the answer
// 0x00, 0x01 or 0x11, and each member's own steps (BD's animation, C4's
// link guard, E0's slot link, D8's two phases, F1's redraw for the
// leader). The setters, which no translated routine serves yet, are doubled
// and answer as the test says.
#include <set>

#include "game/overlays/ov29/tests/sclear_fixture.h"

namespace group_pass_test {
namespace {
using namespace sclear_fixture;

constexpr u32 kAnim = SetEntityAnimation_routine.address, kRefresh = RefreshStatusMask_routine.address,
              kWait = ModeWaitFrame_routine.address, kDraw = DrawGridView_routine.address,
              kRedraw = RedrawGridArea_routine.address, kZero = Ov29ReturnZero_routine.address,
              kClearD8 = ClearStatusD8_routine.address;
// The setters by the value they give.
constexpr u32 kGateBD = StatusGateBDByte_routine.address, kBF1 = SetStatusBF_B_routine.address,
              kBF2 = SetStatusBF_A_routine.address, kBF3 = SetStatusBF_D_routine.address,
              kBF4 = SetStatusBF_C_routine.address, kC4_2 = SetStatusC4_A_routine.address,
              kC4_7 = SetStatusC4_B_routine.address, kD0_1 = SetStatusD0_C_routine.address,
              kD0_2 = EntityRoutineVeneer784_routine.address, kD0_3 = SetStatusD0_A_routine.address,
              kD0_4 = EntityRoutineVeneer10_8_routine.address, kD0_5 = EmptyStatusHookD0To5_routine.address,
              kD0_6 = EmptyStatusHookD0To6_routine.address, kD0_7 = SetStatusD0_B_routine.address,
              kD8_2 = SetStatusD8To2_routine.address, kD8_4 = ClearD8LinkWords_routine.address,
              kD8_5 = ClearD8LinkWords_at_023185A8_routine.address,
              kD8_6 = ClearD8LinkWords_at_0231872C_routine.address, kE0_1 = EmptyStatusHookE0To1_routine.address,
              kEC_2 = EntityRoutineVeneerPoolArg_routine.address, kF1_1 = PlayEntityEffect41_routine.address,
              kF1_2 = PlayEntityEffect11EWithSound_routine.address, kF1_4 = SetStatusF1To4_routine.address,
              kF3_1 = EmptyStatusHookF3To1_routine.address, kF5_1 = SetStatusF5To1_routine.address;
constexpr u32 kSetters[] = {kGateBD, kBF1,  kBF2,  kBF3,  kBF4,  kC4_2, kC4_7, kD0_1, kD0_2,
                            kD0_3,   kD0_4, kD0_5, kD0_6, kD0_7, kD8_2, kD8_4, kD8_5, kD8_6,
                            kE0_1,   kEC_2, kF1_1, kF1_2, kF1_4, kF3_1, kF5_1};
constexpr u32 kFlagBlock = 0x021A6000, kFlagBlockWord = 0x021A5F00;
constexpr u32 kNone = ~0u;

class GroupPassTest : public StatusClearFixture {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        for (u32 a : kSetters) Ov29Fake(a, [this](u32*) { return accept; });
        for (u32 a : {kAnim, kDraw, kRedraw, EntityDecideMove_routine.address}) Ov29Double(a);
        Ov29Through(kZero, &Ov29ReturnZero);
        Ov29Through(kRefresh, &RefreshStatusMask);
        Ov29Through(kWait, &ModeWaitFrame);
        Ov29Through(kClearD8, &ClearStatusD8);
        Plant32(0x023076BC, kFlagBlockWord);
        Plant32(0x023068B0, kFlagBlockWord);
        Plant32(kFlagBlockWord, kFlagBlock);
        Plant32(0x02306724, kFlagBlockWord);
        Plant32(0x023077F8, kModeStatePointerWord);
        user = Healthy(2);
        target = Healthy(13);
        u = Data(user);
        t = Data(target);
        Forget();
    }
    u32 Pass(const fen::Routine& member) {
        Forget();
        return Call(member, {user, target}).r0;
    }
    // The one setter asked, with (r2, r3, stacked 0, stacked 1) as far as
    // its contract has arguments.
    std::vector<u32> Asked(u32 setter, u32 args) {
        std::vector<u32> out;
        for (const auto& c : fentest::callLog.calls) {
            bool isSetter = false;
            for (u32 a : kSetters) isSetter |= c.address == a;
            if (!isSetter) continue;
            EXPECT_EQ(c.address, setter);
            EXPECT_EQ(c.r0, user);
            EXPECT_EQ(c.r1, target);
            const u32 all[] = {c.r2, c.r3, c.stack[0], c.stack[1]};
            out.assign(all, all + args);
        }
        return out;
    }
    u32 accept = 1;
    u32 user = 0, target = 0, u = 0, t = 0;
};

TEST_F(GroupPassTest, EachValueAsksItsSetterInCheckOnlyMode) {
    const struct {
        const fen::Routine* member;
        u32 field, value, setter;
        std::vector<u32> args; // after (user, target)
        u32 copied;            // bytes of the group given to the target
    } cases[] = {
        {&PassStatusBD_routine, 0xBD, 1, kGateBD, {1, 1, 0}, 2},
        {&PassStatusBD_routine, 0xBD, 4, kGateBD, {1, 1, 0}, 2},
        {&PassStatusBD_routine, 0xBD, 5, kGateBD, {0, 0, 0}, 2},
        {&PassStatusBF_routine, 0xBF, 1, kBF1, {0, 0, 1}, 4},
        {&PassStatusBF_routine, 0xBF, 2, kBF2, {0, 1}, 4},
        {&PassStatusBF_routine, 0xBF, 3, kBF3, {0, 1}, 4},
        {&PassStatusBF_routine, 0xBF, 4, kBF4, {0, 1}, 4},
        {&PassStatusC4_routine, 0xC4, 2, kC4_2, {1}, 12},
        {&PassStatusC4_routine, 0xC4, 7, kC4_7, {0x7E, 1}, 12},
        {&PassStatusD0_routine, 0xD0, 1, kD0_1, {0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 2, kD0_2, {0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 3, kD0_3, {1, 0, 0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 4, kD0_4, {0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 5, kD0_5, {1}, 2},
        {&PassStatusD0_routine, 0xD0, 6, kD0_6, {1}, 2},
        {&PassStatusD0_routine, 0xD0, 7, kD0_7, {0, 1}, 2},
        {&PassStatusEC_routine, 0xEC, 2, kEC_2, {0, 1}, 2},
        {&PassStatusF1_routine, 0xF1, 1, kF1_1, {1, 0}, 2},
        {&PassStatusF1_routine, 0xF1, 2, kF1_2, {1}, 2},
        {&PassStatusF1_routine, 0xF1, 4, kF1_4, {}, 2},
        {&PassStatusF3_routine, 0xF3, 1, kF3_1, {1}, 2},
        {&PassStatusF5_routine, 0xF5, 1, kF5_1, {1}, 2},
    };
    for (const auto& c : cases) {
        for (u32 answer : {1u, 0u}) {
            const std::string row =
                Hex(c.member->address) + " " + std::to_string(c.value) + " -> " + std::to_string(answer);
            accept = answer;
            Fill(u + c.field, 12, 0);
            Fill(t + c.field, 12, 0);
            Put8(u + c.field, c.value);
            for (u32 i = 1; i < c.copied; i++) Put8(u + c.field + i, 0x30 + i);
            EXPECT_EQ(Pass(*c.member), answer ? 0x11u : 0x01u) << row;
            EXPECT_EQ(Asked(c.setter, static_cast<u32>(c.args.size())), c.args) << row;
            EXPECT_EQ(Peek8(u + c.field), 0u) << row << ": the user loses the status";
            for (u32 i = 1; i < c.copied; i++) EXPECT_EQ(Peek8(u + c.field + i), 0x30 + i) << row << " keeps " << i;
            EXPECT_EQ(Peek8(t + c.field), answer ? c.value : 0u) << row;
            for (u32 i = 1; i < c.copied; i++) EXPECT_EQ(Peek8(t + c.field + i), answer ? 0x30 + i : 0u) << row;
            EXPECT_EQ(Peek8(t + c.field + c.copied), 0u) << row << ": no byte past the group";
            EXPECT_EQ(Mask(user) & MaskBit(c.field), 0u) << row;
            EXPECT_EQ(Mask(target) & MaskBit(c.field), answer ? MaskBit(c.field) : 0u) << row;
            EXPECT_EQ(OrderOf({kRefresh}).size(), 2u) << row;
        }
    }
}

TEST_F(GroupPassTest, ValuesWithoutASetterPassNothing) {
    const struct {
        const fen::Routine* member;
        u32 field, value;
        bool refreshed;
    } cases[] = {
        {&PassStatusBD_routine, 0xBD, 2, true},  {&PassStatusBD_routine, 0xBD, 6, true},
        {&PassStatusBD_routine, 0xBD, 0, false}, {&PassStatusBF_routine, 0xBF, 5, true},
        {&PassStatusBF_routine, 0xBF, 0, false}, {&PassStatusC4_routine, 0xC4, 1, true},
        {&PassStatusC4_routine, 0xC4, 6, true},  {&PassStatusC4_routine, 0xC4, 0, true},
        {&PassStatusD0_routine, 0xD0, 8, true},  {&PassStatusD0_routine, 0xD0, 0, false},
        {&PassStatusD8_routine, 0xD8, 3, true},  {&PassStatusD8_routine, 0xD8, 7, true},
        {&PassStatusE0_routine, 0xE0, 2, true},  {&PassStatusE0_routine, 0xE0, 0, false},
        {&PassStatusEC_routine, 0xEC, 1, true},  {&PassStatusF1_routine, 0xF1, 3, true},
        {&PassStatusF3_routine, 0xF3, 2, true},  {&PassStatusF5_routine, 0xF5, 0, true},
    };
    for (const auto& c : cases) {
        const std::string row = Hex(c.member->address) + " " + std::to_string(c.value);
        Put8(u + c.field, c.value);
        Put8(t + c.field, 0);
        EXPECT_EQ(Pass(*c.member), 0u) << row;
        EXPECT_EQ(Asked(kNone, 0), std::vector<u32>{}) << row;
        EXPECT_EQ(Peek8(u + c.field), c.value) << row;
        EXPECT_EQ(Peek8(t + c.field), 0u) << row;
        EXPECT_EQ(OrderOf({kRefresh}).size(), c.refreshed ? 2u : 0u) << row;
        EXPECT_TRUE(CallsTo(kAnim).empty()) << row;
    }
}

TEST_F(GroupPassTest, NamesAndExistence) {
    Put8(u + 0xD0, 1);
    Pass(PassStatusD0_routine);
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, u}, {1, t}}));
    // D0 reads both slot levels again.
    ASSERT_EQ(CallsTo(kSlotLevel).size(), 2u);
    EXPECT_EQ(CallsTo(kSlotLevel)[0].r0, user);
    EXPECT_EQ(CallsTo(kSlotLevel)[1].r0, target);

    // C4 names nobody.
    Put8(u + 0xC4, 2);
    Pass(PassStatusC4_routine);
    EXPECT_TRUE(names.empty());

    // BD tests the target alone: a missing user still passes.
    Free(user);
    Put8(u + 0xBD, 1);
    EXPECT_EQ(Pass(PassStatusBD_routine), 0x11u);
    for (const fen::Routine* member : {&PassStatusBF_routine, &PassStatusC4_routine, &PassStatusD0_routine,
                                       &PassStatusD8_routine, &PassStatusE0_routine, &PassStatusEC_routine,
                                       &PassStatusF1_routine, &PassStatusF3_routine, &PassStatusF5_routine}) {
        EXPECT_EQ(Pass(*member), 0u) << Hex(member->address);
        EXPECT_TRUE(OrderOf({kRefresh}).empty()) << Hex(member->address);
    }
    Plant32(user + kEntKind, kKindActor);
    Free(target);
    for (const fen::Routine* member : {&PassStatusBD_routine, &PassStatusD0_routine, &PassStatusF5_routine}) {
        Put8(u + 0xBD, 1);
        EXPECT_EQ(Pass(*member), 0u) << Hex(member->address);
        EXPECT_TRUE(OrderOf({kRefresh}).empty()) << Hex(member->address);
    }
}

TEST_F(GroupPassTest, BDAsksThenTurnsTheUserWithItsFacingKept) {
    for (u32 answer : {1u, 0u}) {
        accept = answer;
        Put8(u + 0xBD, 3);
        Pass(PassStatusBD_routine);
        ASSERT_EQ(CallsTo(kAnim).size(), 1u);
        EXPECT_EQ(CallsTo(kAnim)[0].r0, user);
        EXPECT_EQ(CallsTo(kAnim)[0].r1, 0x378u);
        EXPECT_EQ(OrderOf({kAnim, kRefresh}), (std::vector<u32>{kAnim, kRefresh, kRefresh}));
        EXPECT_TRUE(CallsTo(kSlotLevel).empty());
    }
}

TEST_F(GroupPassTest, C4LinkOnEitherSideStopsThePass) {
    for (const auto& [mine, theirs] : {std::pair<u32, u32>{3, 0}, {4, 2}, {2, 3}, {7, 4}}) {
        Put8(u + 0xC4, mine);
        Put8(t + 0xC4, theirs);
        EXPECT_EQ(Pass(PassStatusC4_routine), 0u);
        EXPECT_EQ(Peek8(u + 0xC4), mine);
        EXPECT_EQ(Peek8(t + 0xC4), theirs);
        EXPECT_TRUE(OrderOf({kRefresh}).empty());
        EXPECT_EQ(Asked(kNone, 0), std::vector<u32>{});
    }
}

TEST_F(GroupPassTest, E0LinksTheTargetToTheUsersThirdListSlot) {
    for (bool listed : {true, false}) {
        for (u32 k = 0; k < kThirdListSlots; k++) Plant32(Ms(kMsThirdListPtrs) + 4 * k, 0);
        if (listed) Plant32(Ms(kMsThirdListPtrs) + 4 * 17, user);
        Plant32(u + kDataRecordKey, 0xBEEF);
        Put8(u + 0xE0, 1);
        Plant32(u + 0xE4, 0x1234);
        Plant32(u + 0xE8, 0x0A0B0C07);
        EXPECT_EQ(Pass(PassStatusE0_routine), 0x11u);
        EXPECT_EQ(Peek8(t + 0xE0), 1u);
        EXPECT_EQ(Peek8(t + 0xE8), listed ? 17u : 0xFFu);
        EXPECT_EQ(Peek32(t + 0xE4), listed ? 0xBEEFu : 0x1234u);
        EXPECT_EQ(Peek8(t + 0xE9), 0x0Cu) << "the rest of the third word copied";
        EXPECT_EQ(Peek8(u + 0xE0), 0u);
        EXPECT_EQ(Peek32(u + 0xE4), 0x1234u);
    }
}

TEST_F(GroupPassTest, D8PassesInTwoPhases) {
    const struct {
        u32 value, answer, want;
        std::vector<u32> asked; // the setter's (r2, r3, stacked 0) per call
        bool cleared;           // ended on the user through ClearStatusD8
    } cases[] = {
        {1, 0, 0x11, {}, true}, // always accepted, no setter asked
        {2, 1, 0x11, {0, 0, 1, 1, 0, 0}, false},
        {2, 0, 0x00, {0, 0, 1}, false},
        {4, 1, 0x11, {0, 1, 0}, true},
        {4, 0, 0x01, {0, 1, 0}, true},
        {5, 1, 0x11, {0, 1, 0}, true},
        {6, 0, 0x01, {0, 1, 0}, true},
    };
    for (const auto& c : cases) {
        const std::string row = std::to_string(c.value) + " -> " + std::to_string(c.answer);
        accept = c.answer;
        PlantBytes(u + 0xD8, {static_cast<u8>(c.value), 0x41, 0x42, 0x43, 0x44, 0x45});
        Fill(t + 0xD8, 6, 0);
        Put8(kFlagBlock + kMsRebuildRequest, 0);
        EXPECT_EQ(Pass(PassStatusD8_routine), c.want) << row;
        std::vector<u32> asked;
        for (const auto& call : fentest::callLog.calls) {
            for (u32 s : kSetters) {
                if (call.address != s) continue;
                EXPECT_EQ(call.address, c.value == 2   ? kD8_2
                                        : c.value == 4 ? kD8_4
                                        : c.value == 5 ? kD8_5
                                                       : kD8_6)
                    << row;
                EXPECT_EQ(call.r0, user);
                EXPECT_EQ(call.r1, target);
                asked.insert(asked.end(), {call.r2, call.r3, call.address == kD8_2 ? call.stack[0] : 0});
            }
        }
        EXPECT_EQ(asked, c.asked) << row;
        const bool given = c.want == 0x11 && c.value != 2;
        EXPECT_EQ(Bytes(t + 0xD8, 5), given ? (std::vector<u8>{static_cast<u8>(c.value), 0x41, 0x42, 0x43, 0x44})
                                            : (std::vector<u8>{0, 0, 0, 0, 0}))
            << row;
        EXPECT_EQ(Peek8(t + 0xDD), 0u);
        ASSERT_EQ(CallsTo(kClearD8).size(), c.cleared ? 1u : 0u) << row;
        if (c.cleared) {
            // ClearStatusD8(other, entity, reason, log flag): the user's status ends quietly.
            const auto cl = CallsTo(kClearD8)[0];
            EXPECT_EQ(std::vector<u32>({cl.r0, cl.r1, cl.r2, cl.r3}), std::vector<u32>({target, user, c.value, 0}))
                << row;
            EXPECT_EQ(Peek8(u + 0xD8), 0u) << row;
        } else {
            EXPECT_EQ(Peek8(u + 0xD8), c.value) << row;
        }
        EXPECT_TRUE(Logged().empty()) << row;
        // Value 4 given: the rebuild request and the target's hand-over
        // (the user's own end of value 4 raises the request too).
        const bool handOver = c.value == 4 && c.answer;
        std::vector<std::vector<u32>> toTarget;
        for (const auto& z : CallsTo(kZero))
            if (z.r0 == target) toTarget.push_back({z.r0, z.r1, z.r2});
        EXPECT_EQ(toTarget, handOver ? (std::vector<std::vector<u32>>{{target, kFlagBlock, 1}})
                                     : std::vector<std::vector<u32>>{})
            << row;
        EXPECT_EQ(Peek8(kFlagBlock + kMsRebuildRequest), c.value == 4 ? 1u : 0u) << row;
    }
}

TEST_F(GroupPassTest, F1RedrawsForALeaderUserEvenWhenNothingPassed) {
    for (u32 value : {0u, 2u}) {
        Put8(u + kDataLeader, 1);
        Put8(u + 0xF1, value);
        Pass(PassStatusF1_routine);
        EXPECT_EQ(OrderOf({kRefresh, kWait, kDraw, kRedraw}),
                  (std::vector<u32>{kRefresh, kRefresh, kWait, kDraw, kRedraw}))
            << value;
        EXPECT_EQ(CallsTo(kWait)[0].r0, 0x31u);
    }
    Put8(u + kDataLeader, 0);
    Pass(PassStatusF1_routine);
    EXPECT_TRUE(CallsTo(kWait).empty());
}

} // namespace
} // namespace group_pass_test
