// The queued work of the third list: the mark that raises a status halfword,
// the drop tests, the record each queued action uses (id 25 usable by the
// entity; a random record other than the excluded ids, with id 227 spent),
// the queued direction and which bytes are cleared. The real mark and counter
// routines, +0xBD test, entity names and seeded draw; the rest doubled to its
// contract.
#include <vector>

#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace queued_actions_test {
namespace {
using namespace placement_fixture;

constexpr u32 kRaise = RaiseTargetHalfword30_routine.address, kC4 = EntityStatusC4Check_routine.address,
              kBDIs = EntityStatusBDIs_routine.address, kUsable = EntryUsable_routine.address,
              kResolve = ResolveEffectMid_routine.address, kLog = LogMessageIfSeen_routine.address,
              kSound = PlaySoundIfSet_routine.address;
constexpr u32 kText178 = 0x1780, kText177 = 0x1770, kSound177 = 0x0177, kK = 300;

class QueuedActionsTest : public ov29generator::WithGenerator<grid_services::WithMessageArgs<PlacementTest>> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        UseGenerator();
        UseMessageArgs();
        for (u32 a : {kRaise, kLog, kSound}) Ov29Double(a);
        Ov29Fake(kC4, [this](u32*) { return c4Blocks; });
        Ov29Through(kBDIs, &EntityStatusBDIs);
        Ov29Fake(kUsable, [](u32* r) {
            EXPECT_EQ(r[2], 1u);
            return RecompRead8(r[1] + 6) != 0 ? 1u : 0u; // usable while its counter lasts
        });
        // The action copy each resolution receives, as four halfwords.
        Ov29Fake(kResolve, [this](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], 1u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            const u32 copy = fen::StackArg(1);
            resolved.push_back(
                {r[0], RecompRead16(copy + 4), RecompRead8(RecompRead32(r[0] + kEntData) + kDataDirection)});
        });
        Plant32(0x022FF164, kText178);
        Plant32(0x022FEFC0, kText177);
        Plant32(0x022FEFC4, kSound177);
        Plant32(0x022FEFBC, kK);
        a = PutActor(6);
        b = PutActor(7);
        SetThirdList({0, a, b});
        for (u32 e : {a, b}) {
            Fill(Data(e) + kDataObjects, 40, 0);
            Put8(Data(e) + kDataStatusBD, 1);
            Put8(Data(e) + kDataQueued177, 0xFF);
            Put8(Data(e) + kDataQueued178, 0xFF);
        }
    }
    struct Resolved {
        u32 entity, id, direction;
        bool operator==(const Resolved&) const = default;
    };
    std::vector<Resolved> resolved;
    u32 c4Blocks = 0;
    u32 a = 0, b = 0;
};

TEST_F(QueuedActionsTest, MarkRaisesTheHalfwordOnce) {
    Put8(Data(b) + 0x15C, 3);
    Call(ApplyQueuedMark15C_routine, {});
    EXPECT_EQ(ArgsOf(kRaise, 2), (std::vector<std::vector<u32>>{{b, b}}));
    EXPECT_EQ(Peek8(Data(b) + 0x15C), 0u);
}

TEST_F(QueuedActionsTest, NothingQueuedNothingDone) {
    Call(RunQueuedAction178_routine, {});
    Call(RunQueuedAction177_routine, {});
    EXPECT_TRUE(resolved.empty());
    EXPECT_TRUE(CallsTo(kC4).empty());
    EXPECT_TRUE(CallsTo(kLog).empty());
}

TEST_F(QueuedActionsTest, DropTests) {
    const struct {
        u32 c4, bd, f3;
        bool dropped;
    } cases[] = {{0, 1, 0, false}, {1, 1, 0, true}, {0, 2, 0, true}, {0, 5, 1, true}, {0, 3, 2, false}};
    for (const auto& c : cases) {
        resolved.clear();
        c4Blocks = c.c4;
        Put8(Data(a) + kDataStatusBD, c.bd);
        Put8(Data(a) + kDataStatusF3, c.f3);
        Put8(Data(a) + kDataQueued178, 0x02);
        Put8(Data(a) + kDataQueued177, 0x05);
        Call(RunQueuedAction178_routine, {});
        EXPECT_EQ(resolved.size(), c.dropped ? 0u : 1u) << c.c4 << c.bd << c.f3;
        EXPECT_EQ(Peek8(Data(a) + kDataQueued178), 0xFFu);
        EXPECT_EQ(Peek8(Data(a) + kDataQueued177), 0xFFu) << "the 178 routine clears both";
    }
}

TEST_F(QueuedActionsTest, Queue178UsesTheFirstUsableRecordOfId25) {
    const u32 d = Data(a);
    SetAction(d, 0, 0x01, 25, 3); // a non-leader may not use it: bit 2 clear
    SetAction(d, 1, 0x05, 25, 0); // not usable now
    SetAction(d, 2, 0x05, 25, 2);
    SetAction(d, 3, 0x05, 25, 9);
    Put8(d + kDataQueued178, 0x0B);
    Call(RunQueuedAction178_routine, {});
    EXPECT_EQ(resolved, (std::vector<Resolved>{{a, 25, 3}})) << "direction 0x0B & 7";
    EXPECT_EQ(Counter(d, 2), 1u);
    EXPECT_EQ(Counter(d, 3), 9u);
    EXPECT_EQ(Peek8(Action(d, 2)) & 0x10, 0x10u) << "marked";
    EXPECT_EQ(ArgsOf(kLog, 2).at(0), (std::vector<u32>{a, kText178}));
    EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, d, 0}})) << "named in slot 0";
    // A leader may use record 0.
    Put8(d + kDataLeader, 1);
    Put8(d + kDataQueued178, 0x01);
    resolved.clear();
    Call(RunQueuedAction178_routine, {});
    EXPECT_EQ(Counter(d, 0), 2u);
    // Without any such record the effect still runs, on an empty copy.
    SetAction(d, 0, 0x00, 25, 3);
    SetAction(d, 2, 0x00, 25, 3);
    SetAction(d, 3, 0x00, 25, 3);
    Put8(d + kDataQueued178, 0x02);
    resolved.clear();
    Call(RunQueuedAction178_routine, {});
    EXPECT_EQ(resolved, (std::vector<Resolved>{{a, 0, 2}}));
}

TEST_F(QueuedActionsTest, Queue177PicksARandomRecordAndSpends227) {
    const u32 d = Data(b);
    SetAction(d, 0, 0x01, 138, 1);
    SetAction(d, 1, 0x01, kK, 1);
    SetAction(d, 2, 0x00, 60, 1);
    SetAction(d, 3, 0x05, 227, 4);
    Put8(d + kDataQueued177, 0x06);
    Put8(d + kDataQueued178, 0x03);
    PlantDraws({{4, 1}}); // from record 1: 1 excluded, 2 not in use, 3 chosen
    Call(RunQueuedAction177_routine, {});
    EXPECT_EQ(DrawsTaken(), 1u);
    EXPECT_EQ(resolved, (std::vector<Resolved>{{b, 227, 6}}));
    EXPECT_EQ(Counter(d, 3), 3u) << "the record of id 227 is spent";
    EXPECT_EQ(Peek8(d + kDataQueued177), 0xFFu);
    EXPECT_EQ(Peek8(d + kDataQueued178), 0x03u) << "only its own byte";
    EXPECT_EQ(ArgsOf(kSound, 2), (std::vector<std::vector<u32>>{{b, kSound177}}));

    // Only excluded ids in use: the byte is dropped, nothing else happens.
    SetAction(d, 3, 0x01, kK - 198, 4);
    Put8(d + kDataQueued177, 0x06);
    resolved.clear();
    ForgetCalls();
    Call(RunQueuedAction177_routine, {});
    EXPECT_TRUE(resolved.empty());
    EXPECT_TRUE(CallsTo(kLog).empty());
    EXPECT_TRUE(CallsTo(kSound).empty());
    EXPECT_EQ(Peek8(d + kDataQueued177), 0xFFu);
}

} // namespace
} // namespace queued_actions_test
