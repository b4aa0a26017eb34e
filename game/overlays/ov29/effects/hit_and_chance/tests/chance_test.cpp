// The chance tests on the mode's real generator: a percent passes when the
// draw (0..99) is below it, doubled by the user's condition 0x26, and skipped
// for a percent of 0; the target must be present, aimed at and alive, the
// mode not ending, and the target's condition 0x4C cancels a passed test
// (with its effect shown) unless the user bypasses it. The variant class of
// ids and the sign extension of the pass-through value.
#include "game/overlays/ov29/effects/tests/effect_fixture.h"

namespace chance_test {
namespace {
using namespace effect_fixture;

constexpr u32 kCancelEffect = 4;

class ChanceTest : public EffectFixture {
protected:
    u32 OnTarget(u32 percent, u32 who = 0) {
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 passed = Call(EffectChanceOnTarget_routine, {user, who ? who : target, percent, 0xDEAD}).r0;
        ExpectRecordsKept(watch);
        return passed;
    }
    u32 OnUser(u32 percent) {
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 passed = Call(EffectChanceOnUser_routine, {user, percent}).r0;
        ExpectRecordsKept(watch);
        return passed;
    }
    // A test changes neither entity nor its data block (the generator's state
    // is the draws' own).
    void ExpectRecordsKept(fentest::MemoryWatch& watch) {
        watch.ExpectChangesWithin(
            {{user, user + kEntityBytes}, {target, target + kEntityBytes}, {u, u + kDataBytes}, {t, t + kDataBytes}},
            {});
    }
    static constexpr u32 kEntityBytes = 184;
};

TEST_F(ChanceTest, APercentPassesBelowItsDrawDoubledByCondition26) {
    const struct {
        s32 percent;
        u32 draw;
        bool doubled;
        u32 passes, draws;
    } cases[] = {{50, 49, false, 1, 1}, {50, 50, false, 0, 1}, {0, 99, false, 1, 0}, {100, 99, false, 1, 1},
                 {-5, 0, false, 0, 1},  {30, 59, true, 1, 1},  {30, 60, true, 0, 1}, {50, 99, true, 1, 1},
                 {1, 0, false, 1, 1},   {1, 1, false, 0, 1}};
    for (const auto& c : cases) {
        const std::string row =
            std::to_string(c.percent) + " draw " + std::to_string(c.draw) + (c.doubled ? " doubled" : "");
        Condition(user, 0x26, c.doubled);
        ChanceDraw(c.draw);
        EXPECT_EQ(OnTarget(static_cast<u32>(c.percent)), c.passes) << row;
        EXPECT_EQ(DrawsTaken(), c.draws) << row;
        ChanceDraw(c.draw);
        EXPECT_EQ(OnUser(static_cast<u32>(c.percent)), c.passes) << row << " (user)";
        EXPECT_EQ(DrawsTaken(), c.draws) << row << " (user)";
    }
}

TEST_F(ChanceTest, TheTargetMustBePresentAimedAtAndAliveWhileTheModeGoesOn) {
    const u32 t = Data(target);
    const struct {
        const char* what;
        std::function<void()> set, reset;
        std::vector<fentest::ArgList> present; // the presence asked: the user, then the target
    } gates[] = {
        {"mode ending", [&] { SetMs8(kMsTurnsBlocked, 1); }, [&] { SetMs8(kMsTurnsBlocked, 0); }, {}},
        {"user absent", [&] { Free(user); }, [&] { Plant32(user + kEntKind, kKindActor); }, {{user}}},
        {"target absent", [&] { Free(target); }, [&] { Plant32(target + kEntKind, kKindActor); }, {{user}, {target}}},
        {"not aimed at", [&] { Put8(t + kDataAimed, 0); }, [&] { Put8(t + kDataAimed, 1); }, {{user}, {target}}},
        {"no points", [&] { Put16(t + kDataPoints, 0); }, [&] { Put16(t + kDataPoints, 40); }, {{user}, {target}}},
    };
    for (const auto& g : gates) {
        g.set();
        for (u32 percent : {0u, 100u}) {
            ChanceDraw(0);
            EXPECT_EQ(OnTarget(percent), 0u) << g.what << " " << percent;
            EXPECT_EQ(DrawsTaken(), 0u) << g.what;
            ExpectCallsTo(kPresent, g.present);
        }
        g.reset();
        ChanceDraw(0);
        EXPECT_EQ(OnTarget(100), 1u) << g.what << " undone";
        ExpectCallsTo(kPresent, {{user}, {target}});
    }
    // Negative points are points, and so is a halfword whose low byte is 0.
    for (u32 points : {0xFFFFu, 0x0100u}) {
        Put16(t + kDataPoints, points);
        EXPECT_EQ(OnTarget(0), 1u) << std::hex << points;
    }
    // The user's own test does not ask the mode.
    SetMs8(kMsTurnsBlocked, 1);
    EXPECT_EQ(OnUser(0), 1u);
    ExpectCallsTo(kPresent, {{user}});
    SetMs8(kMsTurnsBlocked, 0);
    Free(user);
    EXPECT_EQ(OnUser(0), 0u);
    ExpectCallsTo(kPresent, {{user}});
}

TEST_F(ChanceTest, Condition4CCancelsAPassedTestUnlessTheUserBypassesIt) {
    Condition(target, 0x4C);
    ChanceDraw(0);
    EXPECT_EQ(OnTarget(50), 0u);
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, kCancelEffect}}))
        << "the cancel shown on the target";
    ExpectCallsTo(kBypassed, {{user, target, 0x4C, 1}}); // the user may bypass it
    // A failed roll never asks.
    ChanceDraw(99);
    EXPECT_EQ(OnTarget(50), 0u);
    EXPECT_TRUE(CallsTo(kBypassed).empty());
    EXPECT_TRUE(effects.empty());
    // A kind-1 user with condition 0x53 gets through.
    Condition(user, 0x53);
    ChanceDraw(0);
    EXPECT_EQ(OnTarget(50), 1u);
    EXPECT_TRUE(effects.empty());
    // The user as its own target is never asked about 0x4C.
    Condition(user, 0x53, false);
    Condition(user, 0x4C);
    Put8(Data(user) + kDataAimed, 1);
    ChanceDraw(0);
    EXPECT_EQ(OnTarget(50, user), 1u);
    EXPECT_TRUE(CallsTo(kBypassed).empty());
}

TEST_F(ChanceTest, TheVariantGroupAndIdOnActionTiles) {
    const struct {
        u32 id, tile, inGroup;
    } cases[] = {{8, 0, 1},   {60, 0, 1},  {75, 0, 1},     {100, 0, 1}, {153, 0, 1}, {156, 0, 1},
                 {205, 0, 1}, {348, 0, 1}, {0x7200, 0, 1}, {9, 0, 0},   {0, 0, 0},   {151, 0, 1},
                 {151, 1, 0}, {151, 2, 1}, {151, 4, 1},    {8, 1, 1}};
    for (const auto& c : cases) {
        SetMs8(kMsEventByteCD38, c.tile);
        Forget();
        EXPECT_EQ(CallChanging(EffectIdClass_routine, {user, c.id}, {}), c.inGroup) << c.id << " tile " << c.tile;
        EXPECT_EQ(CallsTo(kTileClass).size(), c.id == 151 ? 1u : 0u) << c.id;
    }
    // Carrying record 52 hides the tile from the user, unless condition 0x6F
    // hides the record.
    SetMs8(kMsEventByteCD38, 1);
    Held(u, 1, 0, 0, 52);
    EXPECT_EQ(CallChanging(EffectIdClass_routine, {user, 151}, {}), 1u);
    Condition(user, 0x6F);
    EXPECT_EQ(CallChanging(EffectIdClass_routine, {user, 151}, {}), 0u);
}

TEST_F(ChanceTest, ThePassThroughValueIsItsLowHalfSignExtended) {
    const struct {
        u32 value, out;
    } cases[] = {{0, 0}, {0x10000, 0}, {5, 5}, {0x7FFF, 0x7FFF}, {0x8000, 0xFFFF8000}, {0x1FFFF, 0xFFFFFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(CallChanging(ToSigned16_routine, {c.value}, {}), c.out) << std::hex << c.value;
}

} // namespace
} // namespace chance_test
