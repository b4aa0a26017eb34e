// Taking a game record: from a target of the other side (id 0 refused
// silently, its record only), from a party-side target (its record and the
// matching shared record), and the shared-table search (n random tries then
// each index, skips, the stop at a refused check). On the status-clear
// fixture (real names and message log) the shared table's count, removal
// and packing, the main program's 16-bit draws, the id range and use checks
// and the goal's note are the real routines (recorded where a test counts
// their calls); the game state's own test behind its veneer's word and the
// message argument are doubled, and so is the record's application, whose
// effect runs the record's case routine with the amount outcome and boxes
// that have no translation (its own tests run it).
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace held_take_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kEligible = RecordIdInRangeCheck_routine.address, kTakeCheck = RecordUseAllowedCheck_routine.address,
              kShow = ShowMessageArg_routine.address, kNote = NoteGoalObjectIfAllowed_routine.address,
              kApply = ApplyGameRecToEntity_routine.address;
constexpr u32 kGameStateCell = 0x0224F000, kGameState = 0x0224F100, kShared = 0x0224F600, kSeed = 0x0224FA00,
              kExclusions = 0x0224FB00, kStateTest = 0x0224FC00;
// The main program's 16-bit generator: the next state of a seed.
constexpr u32 Next16(u32 v) { return (v * 109 + 1021) & 0xFFFF; }
constexpr u32 kTakenText = 0x0510, kSharedText = 0x0518, kBlockedText = 0x0519;
// Record ids in the range the take allows (69..138), one below it.
constexpr u32 kIdA = 100, kIdB = 120, kIdC = 121, kLowId = 50;
constexpr u32 kBlocked = 0x08; // a record's flag bit that refuses its use

class HeldTakeTest : public StatusClearFixture {
protected:
    void SetUp() override {
        StatusClearFixture::SetUp();
        Plant32(0x022FB514, kGameStateCell);
        Plant32(0x0200D30C, kGameStateCell); // the record routines' own word
        Plant32(0x02002270, kSeed);
        Put16(kSeed, 0x1234);
        Plant32(kGameStateCell, kGameState);
        Plant32(kGameState + 0x384, kShared);
        Plant32(0x022FB510, kTakenText);
        Plant32(0x022FB518, kSharedText);
        Plant32(0x0231D52C, kBlockedText);
        // The id range check's exclusion list (empty) and the game state's
        // test behind its veneer's word (id): every id allowed.
        Plant32(0x0231E9EC, kExclusions);
        Put16(kExclusions, 0);
        Plant32(0x0200EB60, kStateTest);
        Fake(kStateTest, [](u32* r) {
            EXPECT_LT(r[0], 0x600u) << "a record id";
            return 1u;
        });
        // ShowMessageArg (slot, record): the record named in the message.
        UseTextEntries();
        Ov29Through(kShow, &ShowMessageArg, [](u32* r) { EXPECT_LT(r[0], 5u) << "a text slot"; });
        // ApplyGameRecToEntity (0, 0, 0, target; actor, record).
        Ov29Fake(kApply, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], target);
            EXPECT_EQ(fen::StackArg(0), actor);
            applied.push_back(RecompRead16(fen::StackArg(1) + 4));
        });
        for (auto [a, fn] : {std::pair{kEligible, &RecordIdInRangeCheck},
                             {kTakeCheck, &RecordUseAllowedCheck},
                             {kNote, &NoteGoalObjectIfAllowed}})
            Ov29Through(a, fn);
        actor = PutActor(1);
        target = PutActor(6);
        Fill(kShared, 50 * 6, 0);
        Forget();
    }
    void Held(u32 flags, u32 id) {
        Put8(Data(target) + kDataHeldItem, flags);
        Put8(Data(target) + kDataHeldItem + 1, 0);
        Put16(Data(target) + kDataHeldItem + 2, 0x22);
        Put16(Data(target) + kDataHeldItem + kGameRecId, id);
    }
    void Shared(u32 i, u32 flags, u32 holder, u32 id) {
        Put8(kShared + 6 * i, flags);
        Put8(kShared + 6 * i + 1, holder);
        Put16(kShared + 6 * i + 4, id);
    }
    u32 Take() {
        Forget();
        applied.clear();
        return Call(TakeHeldRecord_routine, {actor, target}).r0;
    }

    // The ids of the shared records in use, in table order.
    std::vector<u32> SharedIds() {
        std::vector<u32> out;
        for (u32 i = 0; i < 50; i++)
            if (Peek8(kShared + 6 * i) & 1) out.push_back(Peek16(kShared + 6 * i + 4));
        return out;
    }

    std::vector<u32> applied;
    u32 actor = 0, target = 0;
};

TEST_F(HeldTakeTest, OtherSideTargetLosesOnlyItsRecord) {
    Shared(0, 1, 0, kIdA);
    Put16(kShared + 2, 0x22); // equal to the record taken below
    Held(1, 0);
    EXPECT_EQ(Take(), 0u);
    EXPECT_TRUE(lines.empty()) << "id 0: no message";
    Held(1, kLowId);
    EXPECT_EQ(Take(), 0u) << "not eligible";
    EXPECT_TRUE(lines.empty());
    // A blocked record: the use check says why.
    Held(1 | kBlocked, kIdA);
    EXPECT_EQ(Take(), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{kBlockedText});
    Held(1, kIdA);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(applied, (std::vector<u32>{kIdA})) << "the stack copy of the record";
    EXPECT_EQ(Logged(), std::vector<u32>{kTakenText});
    ASSERT_EQ(CallsTo(kNote).size(), 1u);
    EXPECT_EQ(CallsTo(kNote)[0].r0, actor);
    EXPECT_EQ(CallsTo(kNote)[0].r1, Data(target) + kDataHeldItem);
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(actor)}, {1, Data(target)}}));
    EXPECT_EQ(Named(0), "Ally0") << "the party actor by its member record, 0";
    EXPECT_EQ(Named(1), PlainKindName(1));
    EXPECT_EQ(SharedIds(), std::vector<u32>{kIdA}) << "the shared copy stays";
    EXPECT_EQ(Bytes(Data(target) + kDataHeldItem, 6), std::vector<u8>(6, 0)) << "cleared by the real routine";
}

TEST_F(HeldTakeTest, PartyTargetLosesItsRecordAndTheSharedOne) {
    Put8(Data(target) + kDataSide, 0);
    Held(1, kIdA);
    Shared(0, 1, 0, 300);
    Shared(1, 1, 0, kIdA);
    Put16(kShared + 6 + 2, 0x22); // the held record's copy
    Shared(2, 1, 0, 301);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(applied, (std::vector<u32>{kIdA}));
    EXPECT_EQ(SharedIds(), (std::vector<u32>{300, 301})) << "the matching shared record removed, the rest packed";
    EXPECT_EQ(Bytes(Data(target) + kDataHeldItem, 6), std::vector<u8>(6, 0));
    EXPECT_EQ(Peek16(kSeed), 0x1234u) << "no draw";
}

TEST_F(HeldTakeTest, SharedTableSearch) {
    Put8(Data(target) + kDataSide, 0);
    Held(0, 0);
    // The table packed, as the record routines keep it.
    const auto layOut = [&](u32 holder2) {
        Fill(kShared, 50 * 6, 0);
        Shared(0, 1, 1, 200);    // held by a member: skipped
        Shared(1, 1, 0, kLowId); // not eligible
        Shared(2, 1, holder2, kIdB);
    };
    // Three records in use: three draws below 3 first, then each index.
    layOut(0);
    EXPECT_EQ(Take(), 1u);
    EXPECT_EQ(applied, (std::vector<u32>{kIdB}));
    EXPECT_EQ(Logged(), std::vector<u32>{kSharedText});
    EXPECT_EQ(SharedIds(), (std::vector<u32>{200, kLowId})) << "the record taken is removed";
    EXPECT_EQ(Peek16(kSeed), Next16(Next16(Next16(0x1234)))) << "n random tries drawn first";

    layOut(1);
    EXPECT_EQ(Take(), 0u) << "2n tries, all skipped";
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(SharedIds(), (std::vector<u32>{200, kLowId, kIdB}));

    layOut(0);
    Shared(0, 1 | kBlocked, 0, kIdC);
    Put16(kSeed, 0); // the first draw, 1021 * 3 >> 16, is index 0
    EXPECT_EQ(Take(), 0u) << "a refusal stops the search";
    EXPECT_EQ(CallsTo(kTakeCheck).size(), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{kBlockedText});
    EXPECT_EQ(SharedIds(), (std::vector<u32>{kIdC, kLowId, kIdB}));

    Fill(kShared, 50 * 6, 0);
    Put16(kSeed, 0x1234);
    EXPECT_EQ(Take(), 0u);
    EXPECT_EQ(Peek16(kSeed), 0x1234u) << "no record in use, no draw";
}

} // namespace
} // namespace held_take_test
