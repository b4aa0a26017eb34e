// The per-group pass routines: the setter each value asks and with which
// arguments (their own Interfaces rows), the bytes copied when it accepts,
// the user's status byte cleared once it was asked, the answer 0x00, 0x01
// or 0x11, and each member's own steps (BD's animation, C4's link guard).
// The setters, which no translated routine serves yet, are doubled and
// answer as the test says.
#include <set>

#include "game/overlays/ov29/tests/sclear_fixture.h"

namespace group_pass_test {
namespace {
using namespace sclear_fixture;

constexpr u32 kAnim = SetEntityAnimation_routine.address, kRefresh = RefreshStatusMask_routine.address;
// The setters by the value they give.
constexpr u32 kGateBD = StatusGateBDByte_routine.address, kBF1 = SetStatusBF_B_routine.address,
              kBF2 = SetStatusBF_A_routine.address, kBF3 = SetStatusBF_D_routine.address,
              kBF4 = SetStatusBF_C_routine.address, kC4_2 = SetStatusC4_A_routine.address,
              kC4_7 = SetStatusC4_B_routine.address, kEC_2 = SetStatusECTo2_routine.address,
              kF3_1 = SetStatusF3To1_routine.address;
constexpr u32 kSetters[] = {kGateBD, kBF1, kBF2, kBF3, kBF4, kC4_2, kC4_7, kEC_2, kF3_1};
constexpr u32 kNone = ~0u;

class GroupPassTest : public StatusClearFixture {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        for (u32 a : kSetters) Ov29Fake(a, [this](u32*) { return accept; });
        Ov29Through(kAnim, &SetEntityAnimation);
        Ov29Through(kRefresh, &RefreshStatusMask);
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
        {&PassStatusEC_routine, 0xEC, 2, kEC_2, {0, 1}, 2},
        {&PassStatusF3_routine, 0xF3, 1, kF3_1, {1}, 2},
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
        {&PassStatusEC_routine, 0xEC, 1, true},  {&PassStatusEC_routine, 0xEC, 0, true},
        {&PassStatusF3_routine, 0xF3, 2, true},  {&PassStatusF3_routine, 0xF3, 0, true},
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
    Put8(u + 0xBF, 1);
    Pass(PassStatusBF_routine);
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, u}, {1, t}}));

    // C4 names nobody.
    Put8(u + 0xC4, 2);
    Pass(PassStatusC4_routine);
    EXPECT_TRUE(names.empty());

    // BD tests the target alone: a missing user still passes.
    Free(user);
    Put8(u + 0xBD, 1);
    EXPECT_EQ(Pass(PassStatusBD_routine), 0x11u);
    for (const fen::Routine* member :
         {&PassStatusBF_routine, &PassStatusC4_routine, &PassStatusEC_routine, &PassStatusF3_routine}) {
        EXPECT_EQ(Pass(*member), 0u) << Hex(member->address);
        EXPECT_TRUE(OrderOf({kRefresh}).empty()) << Hex(member->address);
    }
    Plant32(user + kEntKind, kKindActor);
    Free(target);
    for (const fen::Routine* member : {&PassStatusBD_routine, &PassStatusBF_routine, &PassStatusF3_routine}) {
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

} // namespace
} // namespace group_pass_test
