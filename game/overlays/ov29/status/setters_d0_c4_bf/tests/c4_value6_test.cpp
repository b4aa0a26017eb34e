// Status +0xC4 value 6: the guard gates, the display before the already-set
// test, the binding released first, the counter drawn by the leader's rate
// or the others', the follow-up of a new status, and the party members that
// were directed at a target of the other side letting go of it (on both
// paths). Gates, names, log, draws, the effect wrapper, the release, the
// follow-up and the mask rebuild are real.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace c4_value6_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kRateLeader = 0x023135E8, kRateOther = 0x023135EC;
constexpr u32 kTextSet = 0x35F0, kTextAlready = 0x35F4, kEffect = 402;
constexpr u32 kRelease = ReleaseStatusC4Links_routine.address;
// The two message pool words hold their ids with a high halfword the text
// lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) { return text == kTextSet || text == kTextAlready ? kIdHigh | text : text; }

class C4Value6Test : public StatusSetterFixture {
protected:
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        Plant32(0x023135F0, kIdHigh | kTextSet);
        Plant32(0x023135F4, kIdHigh | kTextAlready);
        Rate(kRateLeader, 0, 6, 7);
        Rate(kRateOther, 1, 3, 4);
        Plant32(0x023135F8, kModeStatePointerWord);
        Plant32(0x02313468, kModeStatePointerWord);
        Plant32(0x022E423C, kEffect);
        Ov29Through(kRelease, &ReleaseStatusC4Links);
        user = Actor(4);
        target = Actor(5);
        d = Data(target);
        PlantZero(d + kDataCondEffective, 12); // no effective condition
        Put8(d + kDataLeader, 0);
    }
    void Set(u32 who) {
        Forget();
        Plant32(Data(who) + kDataStatusMask, 0xFFFFFFFF);
        // Every actor's record and data block.
        watch_.reset(); // never two watches at once
        watch_ = std::make_unique<ov29watch::MemoryRecordWatch>(
            *nds, std::initializer_list<ov29watch::Span>{{Ms(kMsPartyEntities), kActorSlots * kGridEntityBytes},
                                                         {Ms(kMsEntityData), kActorSlots * kDataBytes}});
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xCB000000u | i << 16;
        Call(SetStatusC4_6_routine, {user, who});
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0xCB000000u | i << 16) << "r" << i;
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << "SP";
    }
    // A party member's plan: byte +0x7C, +0x7E, halfword +0x80, word +0x84.
    void Plan(u32 member, u32 plan, u32 at) {
        const u32 md = Data(member);
        Put8(md + kDataTravel, plan);
        Put8(md + kDataTravel7E, 0x22);
        Put16(md + kDataPartnerKey, 0x1111);
        Plant32(md + kDataPartner, at);
    }
    std::vector<u32> PlanOf(u32 member) {
        const u32 md = Data(member);
        return {Peek8(md + kDataTravel), Peek8(md + kDataTravel7E), Peek16(md + kDataPartnerKey),
                Peek32(md + kDataPartner)};
    }
    // Within the actors: `rows`, and the rebuilt masks of `rebuilt`.
    void ExpectActors(std::vector<fentest::ChangedBytes> rows, std::initializer_list<u32> rebuilt = {}) {
        for (u32 who : rebuilt)
            rows.insert(rows.end(),
                        {fentest::At32(Data(who) + kDataStatusMask, Peek32(Data(who) + kDataStatusMask)),
                         fentest::At32(Data(who) + kDataStatusMask + 4, Peek32(Data(who) + kDataStatusMask + 4))});
        watch_->ExpectChanges(rows);
    }
    std::vector<fentest::ChangedBytes> Plan(u32 member, std::vector<u32> plan) {
        const u32 md = Data(member);
        return {fentest::At8(md + kDataTravel, plan[0]), fentest::At8(md + kDataTravel7E, plan[1]),
                fentest::At16(md + kDataPartnerKey, plan[2]), fentest::At32(md + kDataPartner, plan[3])};
    }
    std::unique_ptr<ov29watch::MemoryRecordWatch> watch_;
    u32 Reactions() {
        for (const auto& c : CallsTo(kReact)) {
            EXPECT_EQ(c.r0, user);
            EXPECT_EQ(c.r1, target);
        }
        return static_cast<u32>(CallsTo(kReact).size());
    }
    // Every id logged through LogMessageIfSeen2 for (user, target or `on`), in order.
    void ExpectLog2(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLog2Calls(sent, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(C4Value6Test, SetsOrSaysAlreadyAfterTheDisplay) {
    const struct {
        const char* what;
        u32 old, leader;
        u32 counter, counter2;
        std::vector<u32> texts;
        u32 reactions;
        bool halves = false; // condition 18 shortens the draw
    } cases[] = {
        {"new, the others' rate", 0, 0, 4, 0, {kTextSet}, 1},
        {"new, the leader's rate", 0, 1, 7, 0, {kTextSet}, 1},
        {"new, the leader's rate halved", 0, 1, 4, 0, {kTextSet}, 1, true},
        {"over value 5", 5, 0, 4, 0, {kTextSet}, 1},
        {"already 6: the counters run on", 6, 0, 0x33, 0x44, {kTextAlready}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Condition(target, 18, c.halves);
        Put8(d + kDataStatusC4, c.old);
        Put8(d + kDataC4Counter, 0x33);
        Put8(d + kDataC4Counter2, 0x44);
        Put8(d + kDataLeader, c.leader);
        Plant32(d + kDataLinkWord, 0x5151);
        Set(target);
        // No binding, no release: the link word stays.
        ExpectActors({fentest::At8(d + kDataStatusC4, 6), fentest::At8(d + kDataC4Counter, c.counter),
                      fentest::At8(d + kDataC4Counter2, c.counter2)},
                     {target});
        EXPECT_TRUE(CallsTo(kRelease).empty());
        EXPECT_EQ(Logged(), c.texts);
        ExpectLog2(c.texts);
        EXPECT_EQ(Reactions(), c.reactions);
        ASSERT_EQ(effects.size(), 1u) << "the display runs on both paths";
        EXPECT_EQ(effects[0], (std::pair<u32, u32>{target, kEffect}));
        EXPECT_NE(Peek32(d + kDataStatusMask), 0xFFFFFFFFu);
    }
}

TEST_F(C4Value6Test, ABindingIsReleasedFirst) {
    const u32 partner = Actor(7), stranger = Actor(8);
    Third(0, partner);
    Third(1, target);
    Third(2, stranger);
    // Link ids with both halves set, so that a narrower clear shows.
    constexpr u32 kLink = 0x7700004D, kOtherLink = 0x7700004E;
    Put8(d + kDataStatusC4, 4);
    Plant32(d + kDataLinkWord, kLink);
    Put8(Data(partner) + kDataStatusC4, 3);
    Plant32(Data(partner) + kDataLinkWord, kLink);
    Put8(Data(stranger) + kDataStatusC4, 3);
    Plant32(Data(stranger) + kDataLinkWord, kOtherLink);
    // Bound by the same link, in the word after the list's twenty: no slot of it.
    const u32 past = Actor(9);
    Third(20, past);
    Put8(Data(past) + kDataStatusC4, 3);
    Plant32(Data(past) + kDataLinkWord, kLink);
    Set(target);
    const auto released = CallsTo(kRelease);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].r0, kLink) << "the target's link id";
    EXPECT_EQ(Peek8(Data(partner) + kDataStatusC4), 0u);
    EXPECT_EQ(Peek32(Data(partner) + kDataLinkWord), 0u);
    EXPECT_EQ(Peek8(Data(stranger) + kDataStatusC4), 3u);
    EXPECT_EQ(Peek32(Data(stranger) + kDataLinkWord), kOtherLink);
    EXPECT_EQ(Peek8(d + kDataStatusC4), 6u);
    EXPECT_EQ(Peek32(d + kDataLinkWord), 0u);
    ExpectActors({fentest::At8(d + kDataStatusC4, 6), fentest::At8(d + kDataC4Counter, 4),
                  fentest::At8(d + kDataC4Counter2, 0), fentest::At32(d + kDataLinkWord, 0),
                  fentest::At8(Data(partner) + kDataStatusC4, 0), fentest::At32(Data(partner) + kDataLinkWord, 0)},
                 {target, partner, stranger}); // the release rebuilds every third-list mask
    EXPECT_EQ(Logged(), std::vector<u32>{kTextSet});
    ExpectLog2(std::vector<u32>{kTextSet});
}

TEST_F(C4Value6Test, PartyMembersDirectedAtAnOtherSideTargetLetGo) {
    const u32 a = Actor(0), b = Actor(1), c = Actor(3);
    Plant32(Ms(kMsEntityPtrTable) + 8, 0); // slot 2 empty
    const std::vector<u32> dropped = {6, 0, 0, 0};
    for (u32 old : {0u, 6u}) {
        SCOPED_TRACE(old);
        Plan(a, 1, target);
        Plan(b, 1, user);      // directed at another entity
        Plan(c, 2, target);    // not directed
        Plan(user, 1, target); // the entity in the slot after the party's: not a member
        Put8(d + kDataStatusC4, old);
        Set(target);
        EXPECT_EQ(PlanOf(a), dropped);
        EXPECT_EQ(PlanOf(user), (std::vector<u32>{1, 0x22, 0x1111, target}));
        EXPECT_EQ(PlanOf(b), (std::vector<u32>{1, 0x22, 0x1111, user}));
        EXPECT_EQ(PlanOf(c), (std::vector<u32>{2, 0x22, 0x1111, target}));
        std::vector<fentest::ChangedBytes> rows = Plan(a, dropped);
        if (old == 0)
            rows.insert(rows.end(), {fentest::At8(d + kDataStatusC4, 6), fentest::At8(d + kDataC4Counter, 4),
                                     fentest::At8(d + kDataC4Counter2, 0)});
        ExpectActors(rows, {target});
    }
    // A target of the party's side keeps its followers.
    const u32 ally = Actor(2);
    Plan(a, 1, ally);
    Set(ally);
    EXPECT_EQ(Peek8(Data(ally) + kDataStatusC4), 6u);
    EXPECT_EQ(PlanOf(a), (std::vector<u32>{1, 0x22, 0x1111, ally}));
}

TEST_F(C4Value6Test, TheGuardGatesAndAMissingTargetStopEverything) {
    Put8(d + kDataStatusD5, 2);
    Put8(d + kDataStatusC4, 4);
    Plant32(d + kDataLinkWord, 77);
    const u32 a = Actor(0);
    Plan(a, 1, target);
    Set(target);
    EXPECT_EQ(Peek8(d + kDataStatusC4), 4u);
    EXPECT_TRUE(effects.empty());
    EXPECT_TRUE(CallsTo(kRelease).empty());
    EXPECT_EQ(Logged(), std::vector<u32>{0x1990}) << "the D5 gate's own text, logged";
    ExpectLog2(std::vector<u32>{0x1990});
    EXPECT_EQ(PlanOf(a), (std::vector<u32>{1, 0x22, 0x1111, target}));
    EXPECT_EQ(Peek32(d + kDataStatusMask), 0xFFFFFFFFu);
    ExpectActors({});
    const auto gates = CallsTo(kD5Gate);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].r2, 1u) << "the gates' log flag is 1";
    Forget();
    for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xCB000000u | i << 16;
    Call(SetStatusC4_6_routine, {user, 0});
    EXPECT_TRUE(effects.empty());
    EXPECT_TRUE(CallsTo(kD5Gate).empty());
}

} // namespace
} // namespace c4_value6_test
