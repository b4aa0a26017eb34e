// The nine clear rules over a target's status bytes: which clear runs with
// which arguments for each condition and value, each rule reading its byte
// after the earlier clears, the user's override of rules 1 to 7 only, and
// the +0xFF reset of rule 8. The condition tests and the +0xBD test run for
// real, the ROM's condition test behind their veneer answering from the
// test's sets; so are the clears, on the status-clear fixture's log, names,
// mask rebuild and effect wrappers (recorded, so that their order shows).
#include <set>
#include <string>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace trait_clears_test {
namespace {
using namespace status_clear_fixture;
using ov29conditions::kConditionTest;
using fentest::At8;

constexpr u32 kTargetHas = TargetHasCondition_routine.address, kHas = EntityHasCondition_routine.address,
              kBDIs = EntityStatusBDIs_routine.address, kBF = ClearStatusBF_routine.address,
              kD0 = ClearStatusD0_routine.address, kBD = ClearStatusBD_routine.address,
              kC4 = ClearStatusC4_routine.address, kD5 = ClearStatusD5_routine.address;
constexpr u32 kSuppresses = 83; // the user's condition that hides the target's

constexpr u32 kPopup = 0x021A6100;

class TraitClearsTest : public StatusClearFixture, public ov29conditions::WithConditions<TraitClearsTest> {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        shownOfRecordsOnly = true;
        RealConditionB(conditions);
        user = PutActor(1);
        target = PutActor(6);
        t = Data(target);
        // The condition test (entity, condition): the user's override is its condition 83.
        Plant32(ov29conditions::kConditionTestPool, kConditionTest);
        Fake(kConditionTest, [this](u32* r) {
            if (r[0] == user) return overridden && r[1] == kSuppresses ? 1u : 0u;
            return r[0] == target && targetConditions.count(r[1]) ? 1u : 0u;
        });
        Ov29Through(kTargetHas, &TargetHasCondition);
        Ov29Through(kHas, &EntityHasCondition);
        Ov29Through(kBDIs, &EntityStatusBDIs);
        for (auto [address, body] : {std::pair{kBF, &ClearStatusBF},
                                     {kD0, &ClearStatusD0},
                                     {kBD, &ClearStatusBD},
                                     {kC4, &ClearStatusC4},
                                     {kD5, &ClearStatusD5}})
            Ov29Through(address, body);
        // +0xBD value 5's points: the point change's caps and popup record.
        for (u32 pool : {0x023155F4u, 0x023152E0u}) Plant32(pool, 999);
        PlantPool(0x023155F0, 4);
        Plant32(0x022EA800, kPopup);
        Fill(kPopup, 0x40, 0);
        Plant32(0x022EA808, static_cast<u32>(-10));
        Forget();
    }
    struct Bytes5 {
        u32 bd, bf, c4, d0, d5;
    };
    // The clears run, in order, as names; with `changes`, the call's whole effect.
    std::vector<std::string> Run(std::set<u32> conds, Bytes5 b,
                                 const std::vector<fentest::ChangedBytes>* changes = nullptr) {
        targetConditions = std::move(conds);
        Put8(t + kDataStatusBD, b.bd);
        Put8(t + kDataStatusBF, b.bf);
        Put8(t + kDataStatusC4, b.c4);
        Put8(t + kDataStatusD0, b.d0);
        Put8(t + kDataStatusD5, b.d5);
        Put8(t + 0xFF, 0x5A);
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearStatusesByTraitsB_routine, {user, target});
        if (changes) watch.ExpectChanges(*changes);
        std::vector<std::string> out;
        for (const auto& c : fentest::callLog.calls) {
            if (c.address != kBF && c.address != kD0 && c.address != kD5 && c.address != kC4 && c.address != kBD)
                continue;
            EXPECT_EQ(c.r0, user);
            EXPECT_EQ(c.r1, target);
            if (c.address == kBF) out.push_back("BF");
            if (c.address == kD0) out.push_back("D0");
            if (c.address == kD5) out.push_back("D5");
            if (c.address == kC4) {
                EXPECT_EQ(c.r2, 1u);
                out.push_back("C4");
            }
            if (c.address == kBD) {
                EXPECT_EQ(c.r2, 0u);
                EXPECT_EQ(c.r3, 1u);
                EXPECT_EQ(c.stack[0], 1u);
                out.push_back("BD");
            }
        }
        return out;
    }
    using Names = std::vector<std::string>;

    Set conditions; // the effective condition bits, none
    std::set<u32> targetConditions;
    bool overridden = false;
    u32 user = 0, target = 0, t = 0;
};

TEST_F(TraitClearsTest, RulesByConditionAndValue) {
    const struct {
        std::set<u32> conds;
        Bytes5 bytes;
        Names want;
    } cases[] = {
        {{22}, {0, 1, 0, 0, 0}, {}},         // rule 1 wants 4
        {{22, 66}, {0, 1, 0, 0, 0}, {"BF"}}, // rule 3 takes 1
        {{22, 69}, {0, 4, 0, 0, 0}, {"BF"}}, // rule 7 sees the byte rule 1 cleared
        {{69}, {0, 3, 0, 0, 0}, {"BF"}},     // 2 and 3 for rule 7
        {{69}, {0, 4, 0, 0, 0}, {}},         {{69}, {0, 2, 0, 0, 0}, {"BF"}},
        {{69}, {0, 1, 0, 0, 0}, {}},         {{64, 41}, {0, 0, 0, 2, 0}, {"D0"}},
        {{41}, {0, 0, 0, 7, 0}, {"D0"}},     {{54, 73}, {4, 0, 0, 0, 0}, {"BD"}}, // once for both conditions
        {{73}, {5, 0, 0, 0, 0}, {"BD"}},                                          // through EntityStatusBDIs
        {{73}, {2, 0, 0, 0, 0}, {}},         {{65, 43}, {0, 0, 1, 0, 0}, {"C4"}},
        {{43}, {0, 0, 2, 0, 0}, {"C4"}},     {{37}, {0, 0, 0, 0, 12}, {"D5"}},
        {{37}, {0, 0, 0, 0, 11}, {}},        {{22, 64, 65, 37}, {0, 4, 1, 2, 12}, {"BF", "D0", "C4", "D5"}},
    };
    const std::vector<fentest::ChangedBytes> none, reset{At8(t + kDataKindReplaced, 0)};
    for (const auto& c : cases) {
        // Where no clear runs, nothing changes but rule 8's reset.
        const auto* whole = c.want.empty() ? c.conds.count(37) ? &reset : &none : nullptr;
        EXPECT_EQ(Run(c.conds, c.bytes, whole), c.want) << *c.conds.begin();
        // Each clear ends its group: the byte it found is 0 now.
        for (const std::string& n : c.want) {
            const u32 field = n == "BF"   ? kDataStatusBF
                              : n == "D0" ? kDataStatusD0
                              : n == "BD" ? kDataStatusBD
                              : n == "C4" ? kDataStatusC4
                                          : kDataStatusD5;
            EXPECT_EQ(Peek8(t + field), 0u) << n;
        }
    }
}

TEST_F(TraitClearsTest, Rule8ResetsFFWhateverD5Holds) {
    const std::vector<fentest::ChangedBytes> reset{At8(t + kDataKindReplaced, 0)}, none;
    Run({37}, {0, 0, 0, 0, 0}, &reset); // a byte alone
    Run({22}, {0, 0, 0, 0, 0}, &none);
    Run({37}, {0, 0, 0, 0, 11}, &reset);
}

TEST_F(TraitClearsTest, UserOverrideLeavesRules8And9) {
    overridden = true;
    EXPECT_EQ(Run({22, 64, 54, 65, 43, 37}, {4, 4, 2, 2, 12}), (Names{"D5", "C4"}));
}

TEST_F(TraitClearsTest, StatusByteReadOnlyAfterItsCondition) {
    // Without condition 54 or 73 the +0xBD test is never asked.
    Run({22}, {1, 0, 0, 0, 0});
    EXPECT_TRUE(CallsTo(kBDIs).empty());
    Run({54}, {0, 0, 0, 0, 0});
    ExpectCallsTo(kBDIs, {{target}});
    // Every rule asks with the user and the honour flag; 73 only when 54 fails.
    ExpectCallsTo(TargetHasCondition_routine, {{user, target, 22, 1},
                                               {user, target, 64, 1},
                                               {user, target, 66, 1},
                                               {user, target, 41, 1},
                                               {user, target, 54, 1},
                                               {user, target, 65, 1},
                                               {user, target, 69, 1}});
    // Rules 8 and 9 ask the target alone, after the condition tests' own asks.
    const auto has = CallsTo(kHas);
    ASSERT_GE(has.size(), 2u);
    EXPECT_EQ((std::vector<u32>{has.end()[-2].r0, has.end()[-2].r1, has.end()[-1].r0, has.end()[-1].r1}),
              (std::vector<u32>{target, 37, target, 43}));
    Run({}, {0, 0, 0, 0, 0});
    // 73 asked after 54 fails.
    ExpectCallsTo(kTargetHas, {{user, target, 22, 1},
                               {user, target, 64, 1},
                               {user, target, 66, 1},
                               {user, target, 41, 1},
                               {user, target, 54, 1},
                               {user, target, 73, 1},
                               {user, target, 65, 1},
                               {user, target, 69, 1}});
}

} // namespace
} // namespace trait_clears_test
