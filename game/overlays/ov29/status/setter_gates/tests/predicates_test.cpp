// The setters' target tests: the condition check with the user's bypass,
// the bit-set tests and the bit-set refusal with its message. Conditions,
// names and the protection source over the player's class-15 records are
// real; the argument text shown has no translation and is checked against
// its contract.
#include "game/overlays/ov29/tests/status_setter_fixture.h"

namespace setter_gates_predicates_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kBypass = 83;
constexpr u32 kText = 0x0C21;

class StatusPredicatesTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) { return FreshActor(slot); }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        user = Actor(4);
        target = Actor(5);
        party = Actor(0);
        Ov29Through(kSource, &StatusCheck5E); // recorded: whose bit, into which record
    }
    void Bit(u32 entity, u32 n) { Plant32(Data(entity) + kDataStatsBits + 4 * (n / 32), 1u << (n % 32)); }
    u32 user = 0, target = 0, party = 0;
};

TEST_F(StatusPredicatesTest, ConditionCheckWithTheUsersBypass) {
    Condition(target, 40);
    const struct {
        bool sameEntity;
        u32 userKind;
        bool userBypasses;
        u32 flag, want;
    } cases[] = {
        {false, kKindActor, true, 1, 0},     // the bypass holds
        {false, kKindActor, true, 0x100, 0}, // a flag set outside its low byte
        {false, kKindActor, true, 0, 1},     // not asked for
        {false, kKindActor, false, 1, 1},    // the user lacks condition 83
        {false, kKindObject2, true, 1, 1},   // only a kind-1 user bypasses
        {false, 0x101, true, 1, 1},          // the kind word compared whole
        {false, 0x10001, true, 1, 1},        // to its upper half
        {true, kKindActor, true, 1, 1},      // never against itself
    };
    for (const auto& c : cases) {
        Plant32(user + kEntKind, c.userKind);
        Condition(user, kBypass, c.userBypasses);
        Condition(target, kBypass, c.sameEntity && c.userBypasses);
        const u32 u = c.sameEntity ? target : user;
        const std::string row = std::to_string(c.sameEntity) + " kind " + std::to_string(c.userKind) + " bypass " +
                                std::to_string(c.userBypasses) + " flag " + std::to_string(c.flag);
        // The user's condition 83 asked first where a bypass may apply; a
        // bypass that holds asks nothing more.
        const bool bypassAsked = !c.sameEntity && c.userKind == kKindActor && c.flag != 0;
        for (u32 n : {40u, 41u}) {
            SCOPED_TRACE(row + " condition " + std::to_string(n));
            ForgetCalls();
            EXPECT_EQ(CallChanging(TargetConditionCheck_routine, {u, target, n, c.flag}, {}), n == 40 ? c.want : 0u)
                << (n == 40 ? "" : "a condition it lacks");
            std::vector<fentest::ArgList> asked;
            if (bypassAsked) asked.push_back({u, kBypass});
            if (!(bypassAsked && c.userBypasses)) asked.push_back({target, n});
            ExpectCallsTo(kConditionTest, asked); // (entity, condition)
        }
    }
    Condition(user, kBypass, true);
    Plant32(user + kEntKind, kKindActor);
    EXPECT_EQ(CallChanging(TargetConditionCheck_routine, {0, target, 40, 1}, {}), 1u) << "no user";
}

TEST_F(StatusPredicatesTest, BitSetTestsAndHeldRecordGate) {
    PlantZero(Data(party) + kDataStatsBits, 20); // bit 40 the only one
    Bit(party, 40);
    for (u32 address : {EntityBit228Test_at_02311064_routine.address, EntityBit228Test_at_023147EC_routine.address}) {
        EXPECT_EQ(CallAt(address, {party, 40}).r0, 1u) << "bit 8 of the word at +0x22C";
        EXPECT_EQ(CallAt(address, {party, 8}).r0, 0u);
        Bit(target, 40);
        EXPECT_EQ(CallAt(address, {target, 40}).r0, 0u) << "a second-side entity carries no protecting bits";
    }
    Put8(Data(party) + kDataHeldItem + kGameRecFlags, 1);
    Put16(Data(party) + kDataHeldItem + kGameRecId, 27);
    for (u32 address : {EntityHoldsId_at_02311034_routine.address, EntityHoldsId_at_02311BF8_routine.address}) {
        Condition(party, 111, false);
        EXPECT_EQ(CallAt(address, {party, 27}).r0, 1u);
        EXPECT_EQ(CallAt(address, {party, 28}).r0, 0u);
        Condition(party, 111);
        EXPECT_EQ(CallAt(address, {party, 27}).r0, 0u) << "condition 111 hides the held record";
        // The held id is a whole halfword: 0x11B is not 27.
        Condition(party, 111, false);
        Put16(Data(party) + kDataHeldItem + kGameRecId, 0x11B);
        EXPECT_EQ(CallAt(address, {party, 0x11B}).r0, 1u);
        EXPECT_EQ(CallAt(address, {party, 27}).r0, 0u);
        Put16(Data(party) + kDataHeldItem + kGameRecId, 27);
    }
    for (u32 address : {EntityExists_at_023118B4_routine.address, EntityExists_at_02311010_routine.address}) {
        EXPECT_EQ(CallAt(address, {0}).r0, 0u);
        EXPECT_EQ(CallAt(address, {party}).r0, 1u);
        Plant32(user + kEntKind, kKindFree);
        EXPECT_EQ(CallAt(address, {user}).r0, 0u);
        // The kind word is tested whole: a kind in its upper half alone exists.
        for (u32 kind : {0x100u, 0x10000u, 0x80000000u}) {
            Plant32(user + kEntKind, kind);
            EXPECT_EQ(CallAt(address, {user}).r0, 1u) << std::hex << kind;
        }
        Plant32(user + kEntKind, kKindActor);
    }
}

TEST_F(StatusPredicatesTest, BitRefusalLogsItsSourceUnderTheFlag) {
    const auto ExpectRecordsKept = [&](fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges;
        for (u32 e : {user, party, target}) {
            ranges.push_back({e, e + kGridEntityBytes});
            ranges.push_back({Data(e), Data(e) + kDataBytes});
        }
        watch.ExpectChangesWithin(ranges, {});
    };
    Bit(party, 9);
    // The party entity's class-15 record of group 9, and one of group 38 for the target.
    Put8(Data(party) + kDataKindBytes, 4);
    Put8(Data(target) + kDataKindBytes + 1, 6);
    Class15Id(450, 9, 4);
    Class15Id(451, 38, 6);
    Record(0, 0x01, 0, 17, 450);
    Record(1, 0x21, 2, 5, 451);
    std::vector<std::vector<u8>> shown;
    Ov29Fake(kShowArg, [&](u32* r) {
        EXPECT_EQ(r[0], 1u) << "message argument 1";
        shown.push_back(Bytes(r[1], 6));
    });
    const auto check = [&](u32 log, u32 n) {
        Forget();
        shown.clear();
        // A test alone stores nothing; with its message the entities are
        // kept (the source record is the routine's stack, the name and line
        // the log's).
        fentest::MemoryWatch watch = WatchMemory();
        const u32 refused = Call(TargetBlockCheckBit_routine, {user, party, log, kText}, {n}).r0;
        if (log != 0 && refused != 0)
            ExpectRecordsKept(watch);
        else
            watch.ExpectUnchanged();
        return refused;
    };
    EXPECT_EQ(check(1, 8), 0u);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(shown.empty());

    EXPECT_EQ(check(0, 0x109), 1u) << "only the low byte of the stacked word: bit 9";
    EXPECT_TRUE(CallsTo(kName).empty());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(CallsTo(kLog2).empty());

    EXPECT_EQ(check(1, 9), 1u);
    ExpectCallsTo(kName, {{0, party, 0}}); // (slot, entity, passed on)
    EXPECT_EQ(shown, (std::vector<std::vector<u8>>{{0x01, 0, 17, 0, 450 & 0xFF, 450 >> 8}}))
        << "the class-15 record of the refusing bit's group";
    // (target, bit, record), then (slot 1, record): the record the 8 bytes
    // of the test's own frame below its six pushed registers, under the
    // caller's stacked word.
    const u32 record = kStackTop - 8 - 6 * 4 - 8;
    ExpectCallsTo(kSource, {{party, 9, record}});
    ExpectCallsTo(kShowArg, {{1, record}});
    ExpectCallsTo(kLog2, {{user, party, kText}}); // (A, B, the text handed in r3)
    EXPECT_EQ(Logged(), std::vector<u32>{kText});

    // The message without the test, for a target without the bit.
    Forget();
    shown.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(TargetBlockMessage_routine, {user, target, kText, 38});
    ExpectRecordsKept(watch);
    EXPECT_EQ(shown, (std::vector<std::vector<u8>>{{0x21, 2, 5, 0, 451 & 0xFF, 451 >> 8}}));
    const u32 own = kStackTop - 5 * 4 - 8; // below its five pushed registers
    ExpectCallsTo(kSource, {{target, 38, own}});
    ExpectCallsTo(kShowArg, {{1, own}});
    EXPECT_EQ(Logged(), std::vector<u32>{kText});
}

} // namespace
} // namespace setter_gates_predicates_test
