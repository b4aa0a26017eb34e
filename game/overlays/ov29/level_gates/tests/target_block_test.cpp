// The status setters' gate (three tests in order, the first that blocks ends
// it, at most one message), the +0xD0 check with its leader bypass, and the
// existence copies. The three
// blocking tests and the condition and leader tests are doubled to their
// contracts; naming, logging and the shield's record search (the class-15
// record of group 89) are the real ones.
#include "game/overlays/ov29/tests/level_fixture.h"
#include "game/overlays/ov29/tests/upk_class15.h"

namespace target_block_test {
namespace {
using namespace level_fixture;

constexpr u32 kTrait = TargetBlockTrait123_routine.address, kBit = EntityBit228Test_routine.address,
              kTile = TargetBlockTileBit_routine.address, kArg = StatusCheck5E_routine.address,
              kShow = ShowMessageArg_routine.address, kCondB = EntityHasConditionB_routine.address,
              kLeader = EntityKind1LeaderTest_routine.address;
constexpr u32 kShieldText = 0x0B21;

class TargetBlockTest : public upk_class15::WithClass15<LevelFixture> {
protected:
    void SetUp() override {
        WithClass15::SetUp();
        Plant32(0x023024DC, kShieldText);
        user = PutActor(0);
        target = PutActor(1);
        shown.insert(user);
        Fake(kTrait, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            return trait;
        });
        // Bit n of the target's +0x228 set, read as 0 for a non-zero side byte.
        Fake(kBit, [](u32* r) {
            const u32 d = RecompRead32(r[0] + kEntData);
            if (RecompRead8(d + kDataSide) != 0) return 0u;
            return RecompRead32(d + kDataStatsBits + 4 * (r[1] / 32)) >> (r[1] % 32) & 1;
        });
        Fake(kTile, [this](u32* r) {
            EXPECT_EQ(r[0], user);
            EXPECT_EQ(r[1], target);
            return tile;
        });
        UseClass15();
        Put8(Data(target) + kDataKindBytes, 4);
        Put8(Data(target) + kDataKindBytes + 1, 7);
        Class15Id(452, 89, 7);
        Record(0, 0x01, 0, 3, 452);
        Ov29Through(kArg, &StatusCheck5E);
        Fake(kShow, [this](u32* r) { shownId = RecompRead16(r[1] + 4); });
    }
    u32 shownId = 0;
    void ShieldBit(bool on) { Plant32(Data(target) + kDataStatsBits + 8, on ? 1u << (89 - 64) : 0); }
    u32 Check(u32 log) {
        ForgetCalls();
        lines.clear();
        return Call(TargetBlockCheckB_routine, {user, target, log}).r0;
    }
    u32 user = 0, target = 0, trait = 0, tile = 0;
};

TEST_F(TargetBlockTest, FirstBlockingTestDecides) {
    const struct {
        u32 trait;
        bool bit;
        u32 tile, want;
        bool bitAsked, tileAsked;
    } cases[] = {
        {1, true, 1, 1, false, false}, // the tile trait alone, the others never asked
        {0, true, 1, 1, true, false},  // the shield bit before the tile class
        {0, false, 5, 1, true, true},  // any non-zero answer of the tile class
        {0, false, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        for (u32 log : {0u, 1u}) {
            trait = c.trait;
            tile = c.tile;
            ShieldBit(c.bit);
            EXPECT_EQ(Check(log), c.want) << c.trait << c.bit << c.tile << " log " << log;
            EXPECT_EQ(CallsTo(kBit).size(), c.bitAsked ? 1u : 0u);
            ASSERT_EQ(CallsTo(kTile).size(), c.tileAsked ? 1u : 0u);
            if (c.bitAsked) {
                EXPECT_EQ(CallsTo(kBit)[0].r0, target);
                EXPECT_EQ(CallsTo(kBit)[0].r1, 89u);
            }
            for (const auto& call : CallsTo(kTrait)) EXPECT_EQ(call.r2, log) << "the log flag passed on";
            for (const auto& call : CallsTo(kTile)) EXPECT_EQ(call.r2, log);
        }
    }
}

TEST_F(TargetBlockTest, ShieldBitLogsItsArgumentAndMessage) {
    ShieldBit(true);
    EXPECT_EQ(Check(1), 1u);
    EXPECT_EQ(Named(), (std::vector<std::pair<u32, u32>>{{0, target}}));
    ASSERT_EQ(CallsTo(kArg).size(), 1u);
    ASSERT_EQ(CallsTo(kShow).size(), 1u);
    const auto arg = CallsTo(kArg)[0], show = CallsTo(kShow)[0];
    EXPECT_EQ(arg.r0, target);
    EXPECT_EQ(arg.r1, 89u);
    EXPECT_EQ(show.r0, 1u);
    EXPECT_EQ(show.r1, arg.r2) << "the buffer the argument routine filled";
    EXPECT_EQ(shownId, 452u) << "the shield's record";
    EXPECT_LT(arg.r2, kStackTop);
    EXPECT_GE(arg.r2 + 8, arg.sp) << "a buffer of the gate's own frame";
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, target, kShieldText}}));
    EXPECT_EQ(lines, (std::vector<std::string>{"T" + std::to_string(kShieldText)}));

    // Silent: the same answer and nothing shown or logged.
    EXPECT_EQ(Check(0), 1u);
    EXPECT_TRUE(CallsTo(kName).empty());
    EXPECT_TRUE(CallsTo(kArg).empty());
    EXPECT_TRUE(CallsTo(kShow).empty());
    EXPECT_TRUE(LoggedPairs().empty());
}

TEST_F(TargetBlockTest, StatusD0WithLeaderBypass) {
    const u32 d = Data(target);
    const struct {
        bool cond7;
        u32 flag, leader, d0, want;
    } cases[] = {
        {false, 0, 1, 2, 1}, {false, 0, 1, 4, 1}, {false, 0, 1, 3, 0},
        {false, 0, 1, 0, 0}, {false, 1, 1, 0, 1},                     // the leader test passes with the flag
        {false, 1, 0, 4, 1}, {false, 1, 0, 1, 0}, {true, 1, 1, 2, 0}, // condition 7 refuses before anything else
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Fake(kCondB, [&](u32* r) {
            EXPECT_EQ(r[0], target);
            return c.cond7 && r[1] == 7 ? 1u : 0u;
        });
        Fake(kLeader, [&](u32*) { return c.leader; });
        Put8(d + kDataStatusD0, c.d0);
        EXPECT_EQ(Call(StatusD0Check24_routine, {target, c.flag}).r0, c.want)
            << c.cond7 << " flag " << c.flag << " leader " << c.leader << " d0 " << c.d0;
        const auto asked = CallsTo(kLeader);
        ASSERT_EQ(asked.size(), !c.cond7 && c.flag ? 1u : 0u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].r0, target);
            EXPECT_EQ(asked[0].r1, 1u);
        }
    }
}

TEST_F(TargetBlockTest, ExistenceCopies) {
    for (u32 address :
         {EntityExistsF_routine.address, EntityExistsG_routine.address, EntityExistsH_routine.address}) {
        EXPECT_EQ(CallAt(address, {0}).r0, 0u);
        for (u32 kind : {0u, 1u, 2u, 6u}) {
            Plant32(target + kEntKind, kind);
            EXPECT_EQ(CallAt(address, {target}).r0, kind != 0 ? 1u : 0u) << std::hex << address << " kind " << kind;
        }
    }
}

} // namespace
} // namespace target_block_test
