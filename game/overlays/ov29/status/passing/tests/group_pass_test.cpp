// The per-group pass routines: the setter each value asks and with which
// arguments (their own Interfaces rows), the bytes copied when it accepts,
// the user's status byte cleared once it was asked, the answer 0x00, 0x01
// or 0x11, and each member's own steps (BD's animation, C4's link guard).
// The setters of +0xBD (its gate), +0xBF, +0xC4 value 7, +0xEC value 2 and
// +0xF3 value 1 are the real ones, on the real guard gates (the action-tile
// class and the held-record flag test for real, the ROM's condition test
// answering by its contract); a target with +0xD5 at 2 is one their D5 gate
// refuses. SetStatusC4_A, which runs interpreted, is doubled and answers as
// the test says.
#include <set>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace group_pass_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kAnim = SetEntityAnimation_routine.address, kRefresh = RefreshStatusMask_routine.address,
              kExists = EntityExists_at_02305C04_routine.address;
// The setters the pass asks by the value they give; all but C4_2 real.
constexpr u32 kBF1 = SetStatusBF_B_routine.address, kBF2 = SetStatusBF_A_routine.address,
              kBF3 = SetStatusBF_D_routine.address, kBF4 = SetStatusBF_C_routine.address,
              kC4_2 = SetStatusC4_A_routine.address;
constexpr u32 kSetters[] = {kBF1, kBF2, kBF3, kBF4, kC4_2};
constexpr u32 kNone = ~0u;
constexpr u32 kConditionTest = 0x023D5000, kClassBits = 0x021A6000, kRate = 0x021A6020, kGround = 0x021A6040;

class GroupPassTest : public StatusClearFixture, public ov29generator::WithGenerator<GroupPassTest> {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusClearFixture::Healthy(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        return e;
    }
    void SetUp() override {
        StatusClearFixture::SetUp();
        // Second-side creatures go by their own names.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        shownOfRecordsOnly = true;
        UseGenerator();
        Ov29Through(kBF1, &SetStatusBF_B);
        Ov29Through(kBF2, &SetStatusBF_A);
        Ov29Through(kBF3, &SetStatusBF_D);
        Ov29Through(kBF4, &SetStatusBF_C);
        Ov29Fake(kC4_2, [this](u32*) { return accept; });
        Ov29Through(kAnim, &SetEntityAnimation);
        Ov29Through(kRefresh, &RefreshStatusMask);
        // The existence test recorded: an entity a byte off reads the same kind word.
        Ov29Through(kExists, &EntityExists);
        // The real setters' gates: no action-tile class (the real
        // AmbientIndexFor over the mode's code 0), no shield bit, no condition
        // (the ROM's test behind the veneer's word), no held record (the real
        // EntityFlags62).
        Ov29Through(AmbientIndexFor_routine.address, &AmbientIndexFor,
                    [this](u32* r) { EXPECT_EQ(r[0], target) << "AmbientIndexFor takes the target"; });
        Plant32(0x02301B24, kClassBits);
        Fill(kClassBits, 16, 0);
        Plant32(0x02301D80, kConditionTest);
        Ov29Fake(kConditionTest, [](u32* r) {
            EXPECT_LT(r[1], 128u) << "a condition number";
            return 0u;
        });
        // SetStatusBF_B's terrain test: the target stands on plain ground
        // (the tile record's halfword +0 masked with 3 is not 2).
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Fill(kGround, 0x20, 0);
        Ov29Fake(GetTilePtr_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Peek16(target + kEntTileX)) << "the target's tile";
            EXPECT_EQ(r[1], Peek16(target + kEntTileY));
            return kGround;
        });
        // SetStatusC4_B's turn count: always 3.
        Plant32(0x02312F6C, kRate);
        Put16(kRate, 3);
        Put16(kRate + 2, 3);
        user = Healthy(2);
        target = Healthy(13);
        Put16(target + kEntTileX, 12);
        Put16(target + kEntTileY, 9);
        u = Data(user);
        t = Data(target);
        Forget();
    }
    // The pass of `member`. In the two data blocks only the member's group
    // (checked by the tests) and the rebuilt masks change.
    u32 Pass(const fen::Routine& member) {
        const u32 a = member.address;
        const u32 field = a == PassStatusBD_routine.address   ? 0xBD
                          : a == PassStatusBF_routine.address ? 0xBF
                          : a == PassStatusC4_routine.address ? 0xC4
                          : a == PassStatusEC_routine.address ? 0xEC
                                                              : 0xF3;
        const u32 bytes = field == 0xBF ? 4 : field == 0xC4 ? 12 : 2;
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(member, {user, target}).r0;
        std::vector<std::pair<u32, u32>> own;
        for (u32 data : {u, t})
            own.insert(own.end(),
                       {{data + field, data + field + bytes}, {data + kDataStatusMask, data + kDataStatusMask + 8}});
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}}, watch.AsLeftWithin(own));
        return result;
    }
    // The one setter asked, with (r2, r3, stacked 0, stacked 1) as
    // far as its contract has arguments.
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
        std::vector<u32> args; // after (user, target), as the pass gives them
        u32 copied;            // bytes of the group given to the target
    } cases[] = {
        {&PassStatusBF_routine, 0xBF, 1, kBF1, {0, 0, 1}, 4}, {&PassStatusBF_routine, 0xBF, 2, kBF2, {0, 1}, 4},
        {&PassStatusBF_routine, 0xBF, 3, kBF3, {0, 1}, 4},    {&PassStatusBF_routine, 0xBF, 4, kBF4, {0, 1}, 4},
        {&PassStatusC4_routine, 0xC4, 2, kC4_2, {1}, 12},
    };
    for (const auto& c : cases) {
        for (u32 answer : {1u, 0u}) {
            const std::string row =
                Hex(c.member->address) + " " + std::to_string(c.value) + " -> " + std::to_string(answer);
            accept = answer;
            Fill(u + c.field, 12, 0);
            Fill(t + c.field, 12, 0);
            // The real setters refuse by their D5 gate.
            Put8(t + kDataStatusD5, answer ? 0 : 2);
            Put8(u + c.field, c.value);
            for (u32 i = 1; i < c.copied; i++) Put8(u + c.field + i, 0x30 + i);
            // The bytes past the group differ on the two sides: one byte too many copied shows.
            Put8(u + c.field + c.copied, 6);
            Put8(t + c.field + c.copied, 5);
            EXPECT_EQ(Pass(*c.member), answer ? 0x11u : 0x01u) << row;
            EXPECT_EQ(Asked(c.setter, static_cast<u32>(c.args.size())), c.args) << row;
            EXPECT_EQ(Peek8(u + c.field), 0u) << row << ": the user loses the status";
            for (u32 i = 1; i < c.copied; i++) EXPECT_EQ(Peek8(u + c.field + i), 0x30 + i) << row << " keeps " << i;
            EXPECT_EQ(Peek8(t + c.field), answer ? c.value : 0u) << row;
            for (u32 i = 1; i < c.copied; i++) EXPECT_EQ(Peek8(t + c.field + i), answer ? 0x30 + i : 0u) << row;
            EXPECT_EQ(Peek8(t + c.field + c.copied), 5u) << row << ": no byte past the group";
            EXPECT_EQ(Peek8(u + c.field + c.copied), 6u) << row;
            Put8(u + c.field + c.copied, 0);
            Put8(t + c.field + c.copied, 0);
            EXPECT_EQ(Mask(user) & MaskBit(c.field), 0u) << row;
            EXPECT_EQ(Mask(target) & MaskBit(c.field), answer ? MaskBit(c.field) : 0u) << row;
            ExpectCallsTo(kRefresh, {{user}, {target}}); // the user's mask first
        }
    }
}

TEST_F(GroupPassTest, RealSettersAnswerByTheirGates) {
    // The target as the D5 gate refuses it (+0xD5 at 2) or takes it. The
    // +0xBD gate answers 1 for a refusal, which the pass reads as acceptance.
    const struct {
        const fen::Routine* member;
        u32 field, value, copied;
        bool refused;
        u32 want;
    } cases[] = {
        {&PassStatusBD_routine, 0xBD, 1, 2, false, 0x01}, {&PassStatusBD_routine, 0xBD, 1, 2, true, 0x11},
        {&PassStatusBD_routine, 0xBD, 4, 2, true, 0x11},  {&PassStatusEC_routine, 0xEC, 2, 2, false, 0x11},
        {&PassStatusEC_routine, 0xEC, 2, 2, true, 0x01},  {&PassStatusF3_routine, 0xF3, 1, 2, false, 0x11},
        {&PassStatusF3_routine, 0xF3, 1, 2, true, 0x01},  {&PassStatusC4_routine, 0xC4, 7, 12, true, 0x01},
    };
    for (const auto& c : cases) {
        const std::string row =
            Hex(c.member->address) + " " + std::to_string(c.value) + (c.refused ? " refused" : "");
        Fill(u + c.field, 12, 0);
        Fill(t + c.field, 12, 0);
        Put8(t + kDataStatusD5, c.refused ? 2 : 0);
        Put8(u + c.field, c.value);
        for (u32 i = 1; i < c.copied; i++) Put8(u + c.field + i, 0x30 + i);
        Put8(u + c.field + c.copied, 6);
        Put8(t + c.field + c.copied, 5);
        EXPECT_EQ(Pass(*c.member), c.want) << row;
        EXPECT_EQ(Peek8(t + c.field + c.copied), 5u) << row << ": no byte past the group";
        Put8(u + c.field + c.copied, 0);
        Put8(t + c.field + c.copied, 0);
        EXPECT_EQ(Peek8(u + c.field), 0u) << row << ": the user loses the status";
        const bool given = c.want == 0x11;
        EXPECT_EQ(Peek8(t + c.field), given ? c.value : 0u) << row << ": check-only, the setter itself sets nothing";
        for (u32 i = 1; i < c.copied; i++) EXPECT_EQ(Peek8(t + c.field + i), given ? 0x30 + i : 0u) << row;
        EXPECT_EQ(Mask(target) & MaskBit(c.field), given ? MaskBit(c.field) : 0u) << row;
    }
    // +0xBD value 5 asks the gate without its D5 and B gates: condition 17
    // of the target refuses.
    Put8(u + 0xBD, 5);
    Put8(u + 0xBE, 9);
    Put8(t + 0xBD, 0);
    Put8(t + kDataStatusD5, 2);
    EXPECT_EQ(Pass(PassStatusBD_routine), 0x01u) << "the D5 gate is not asked";
    Put8(u + 0xBD, 5);
    ov29conditions::SetConditionBit(target, 17, true);
    EXPECT_EQ(Pass(PassStatusBD_routine), 0x11u);
    EXPECT_EQ(Bytes(t + 0xBD, 2), (std::vector<u8>{5, 9}));
    ov29conditions::SetConditionBit(target, 17, false);
    Put8(t + kDataStatusD5, 0);

    // +0xC4 value 7 is no check: the setter sets the status (7, three turns)
    // and the pass then copies the user's twelve bytes over it.
    Fill(u + 0xC4, 12, 0);
    Fill(t + 0xC4, 12, 0);
    Put8(u + 0xC4, 7);
    for (u32 i = 1; i < 12; i++) Put8(u + 0xC4 + i, 0x30 + i);
    std::vector<u32> c4AtRefresh;
    Ov29Through(kRefresh, &RefreshStatusMask, [&](u32* r) {
        if (r[0] == target) c4AtRefresh.push_back(Peek8(t + kDataStatusC4) << 8 | Peek8(t + kDataC4Counter));
    });
    EXPECT_EQ(Pass(PassStatusC4_routine), 0x11u);
    ASSERT_FALSE(c4AtRefresh.empty());
    EXPECT_EQ(c4AtRefresh.front(), 7u << 8 | 4) << "the setter's own value and counter (three turns and one) first";
    for (u32 i = 1; i < 12; i++) EXPECT_EQ(Peek8(t + 0xC4 + i), 0x30 + i) << i;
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
        ExpectCallsTo(kRefresh, c.refreshed ? std::vector<fentest::ArgList>{{user}, {target}}
                                            : std::vector<fentest::ArgList>{});
        EXPECT_TRUE(CallsTo(kAnim).empty()) << row;
    }
}

TEST_F(GroupPassTest, NamesAndExistence) {
    Put8(u + 0xBF, 1);
    Pass(PassStatusBF_routine);
    // The pass's two names, then the setter's own name slot for the target.
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, u}, {1, t}, {0, t}}));
    ExpectCallsTo(kExists, {{user}, {target}});

    // C4 names nobody.
    Put8(u + 0xC4, 2);
    Pass(PassStatusC4_routine);
    EXPECT_TRUE(names.empty());

    // BD tests the target alone: a missing user still passes.
    Free(user);
    Put8(u + 0xBD, 1);
    Put8(t + kDataStatusD5, 2);
    EXPECT_EQ(Pass(PassStatusBD_routine), 0x11u);
    ExpectCallsTo(kExists, {{target}});
    Put8(t + kDataStatusD5, 0);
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
    for (u32 refused : {1u, 0u}) {
        Put8(t + kDataStatusD5, refused ? 2 : 0);
        Put8(u + 0xBD, 3);
        Pass(PassStatusBD_routine);
        ExpectCallsTo(kAnim, {{user, 0x378}});
        ExpectCallsTo(kRefresh, {{user}, {target}});
        EXPECT_EQ(OrderOf({kAnim, kRefresh}), (std::vector<u32>{kAnim, kRefresh, kRefresh}));
        EXPECT_TRUE(CallsTo(kSlotLevel).empty());
    }
}

TEST_F(GroupPassTest, C4LinkOnEitherSideStopsThePass) {
    for (const auto& [mine, theirs] : {std::pair<u32, u32>{3, 0}, {4, 2}, {2, 3}, {7, 4}}) {
        Put8(u + 0xC4, mine);
        Put8(t + 0xC4, theirs);
        // The group's next byte set: the status is the byte alone.
        Put8(t + kDataStatusC4 + 1, 0x21);
        EXPECT_EQ(Pass(PassStatusC4_routine), 0u);
        EXPECT_EQ(Peek8(u + 0xC4), mine);
        EXPECT_EQ(Peek8(t + 0xC4), theirs);
        EXPECT_TRUE(OrderOf({kRefresh}).empty());
        EXPECT_EQ(Asked(kNone, 0), std::vector<u32>{});
    }
}

} // namespace
} // namespace group_pass_test
