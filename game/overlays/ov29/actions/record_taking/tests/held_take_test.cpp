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
#include <memory>
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace held_take_test {
namespace {
using namespace status_clear_fixture;
using fentest::ZerosAt;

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
// Out of the range only by its high byte.
constexpr u32 kHighId = 0x100 + kIdB;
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
        // ApplyGameRecToEntity (0, 0, 0, target; actor, record): the record
        // as it is when applied.
        Ov29Fake(kApply, [this](u32* r) {
            std::vector<u8> record;
            for (u32 i = 0; i < 6; i++) record.push_back(static_cast<u8>(RecompRead8(fen::StackArg(1) + i)));
            applied.push_back(record);
        });
        for (auto [a, fn] : {std::pair{kEligible, &RecordIdInRangeCheck},
                             {kTakeCheck, &RecordUseAllowedCheck},
                             {kNote, &NoteGoalObjectIfAllowed}})
            Ov29Through(a, fn);
        actor = PutActor(1);
        target = PutActor(6);
        Put16(Data(actor) + kDataMember, 0); // named by member record 0
        // The message display's flags: no floor being restored.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        Fill(kShared, 50 * 6, 0);
        Forget();
    }
    // The target's held record: every byte its own, so that a halfword left
    // out of the copy shows.
    void Held(u32 flags, u32 id) {
        Put8(Held(), flags);
        Put8(Held() + 1, 0);
        Put16(Held() + 2, kValue);
        Put16(Held() + kGameRecId, id);
    }
    u32 Held() { return Data(target) + kDataHeldItem; }
    static std::vector<u8> Rec(u32 flags, u32 holder, u32 value, u32 id) {
        return {static_cast<u8>(flags),      static_cast<u8>(holder), static_cast<u8>(value),
                static_cast<u8>(value >> 8), static_cast<u8>(id),     static_cast<u8>(id >> 8)};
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
    // A watch over both entities, their data blocks and the shared table.
    std::unique_ptr<ov29watch::RecordWatch> Watch() {
        return std::make_unique<ov29watch::RecordWatch>(
            *nds, std::initializer_list<ov29watch::Span>{{actor, kGridEntityBytes},
                                                         {target, kGridEntityBytes},
                                                         {Data(actor), kDataBytes},
                                                         {Data(target), kDataBytes},
                                                         {kShared, 50 * 6}});
    }
    // The one record handed over: applied to the target by the actor, from
    // `record` (the routine's own copy on its stack where null).
    void ExpectApplied(const std::vector<u8>& bytes, u32 record = 0) {
        const auto calls = CallsTo(kApply);
        ASSERT_EQ(calls.size(), 1u);
        const u32 from = record != 0 ? record : calls[0].stack[1];
        if (record == 0) {
            EXPECT_GE(from, calls[0].sp) << "a copy in the routine's frame";
            EXPECT_LT(from, kStackTop);
        }
        ExpectCallsTo(kApply, {{0, 0, 0, target, actor, from}});
        EXPECT_EQ(applied, std::vector<std::vector<u8>>{bytes});
    }

    // The ids of the shared records in use, in table order.
    std::vector<u32> SharedIds() {
        std::vector<u32> out;
        for (u32 i = 0; i < 50; i++)
            if (Peek8(kShared + 6 * i) & 1) out.push_back(Peek16(kShared + 6 * i + 4));
        return out;
    }

    static constexpr u32 kValue = 0x3322;
    std::vector<std::vector<u8>> applied;
    u32 actor = 0, target = 0;
};

TEST_F(HeldTakeTest, OtherSideTargetLosesOnlyItsRecord) {
    Shared(0, 1, 0, kIdA);
    Put16(kShared + 2, kValue); // equal to the record taken below
    // Refused: id 0 asks nothing, a record out of range is not checked for
    // its use, a blocked one says why; nothing changes.
    const struct {
        u32 flags, id;
        std::vector<u32> eligibleAsked, logged;
        bool checked;
    } refusals[] = {
        {1, 0, {}, {}, false},
        {1, kLowId, {kLowId}, {}, false},
        {1, kHighId, {kHighId}, {}, false},
        {1 | kBlocked, kIdA, {kIdA}, {kBlockedText}, true},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.id);
        Held(c.flags, c.id);
        const auto records = Watch();
        EXPECT_EQ(Take(), 0u);
        records->ExpectUnchanged();
        std::vector<fentest::ArgList> asked;
        for (u32 id : c.eligibleAsked) asked.push_back({id});
        ExpectCallsTo(kEligible, asked);
        ExpectCallsTo(kTakeCheck,
                      c.checked ? std::vector<fentest::ArgList>{{actor, Held()}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Logged(), c.logged);
        EXPECT_TRUE(CallsTo(kApply).empty());
        EXPECT_TRUE(CallsTo(kNote).empty());
    }
    // Either entity not live: refused before anything is asked.
    Held(1, kIdA);
    for (u32 gone : {actor, target}) {
        const u32 kind = Peek32(gone + kEntKind);
        Plant32(gone + kEntKind, 0);
        const auto untouched = Watch();
        EXPECT_EQ(Take(), 0u);
        untouched->ExpectUnchanged();
        EXPECT_TRUE(CallsTo(kEligible).empty());
        EXPECT_TRUE(CallsTo(kTakeCheck).empty());
        EXPECT_TRUE(CallsTo(kApply).empty());
        EXPECT_TRUE(Logged().empty());
        Plant32(gone + kEntKind, kind);
    }
    const auto records = Watch();
    EXPECT_EQ(Take(), 1u);
    records->ExpectChanges({ZerosAt(Held(), 6)}); // cleared by the real routine; the shared copy stays
    ExpectApplied(Rec(1, 0, kValue, kIdA));
    EXPECT_EQ(Logged(), std::vector<u32>{kTakenText});
    ExpectCallsTo(kTakeCheck, {{actor, Held()}});
    ExpectCallsTo(kShow, {{1, Held()}});
    ExpectCallsTo(kNote, {{actor, Held()}});
    EXPECT_EQ(OrderOf({kTakeCheck, kShow, kNote, kApply}), (std::vector<u32>{kTakeCheck, kShow, kNote, kApply}));
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(actor)}, {1, Data(target)}}));
    EXPECT_EQ(Named(0), "Ally0") << "the party actor by its member record, 0";
    EXPECT_EQ(Named(1), PlainKindName(1));
}

TEST_F(HeldTakeTest, PartyTargetLosesItsRecordAndTheSharedOne) {
    Put8(Data(target) + kDataSide, 0);
    Held(1, kIdA);
    Shared(0, 1, 0, 300);
    Shared(1, 1, 0, kIdA);
    Put16(kShared + 6 + 2, kValue); // the held record's copy
    Shared(2, 1, 0, 301);
    const auto records = Watch();
    EXPECT_EQ(Take(), 1u);
    // The matching shared record removed, the rest packed; the held one cleared.
    records->ExpectChanges({ZerosAt(Held(), 6), {kShared + 6, Rec(1, 0, 0, 301)}, ZerosAt(kShared + 12, 6)});
    ExpectApplied(Rec(1, 0, kValue, kIdA));
    ExpectCallsTo(kNote, {{actor, Held()}});
    ExpectCallsTo(kShow, {{1, Held()}});
    EXPECT_EQ(Logged(), std::vector<u32>{kTakenText});
    EXPECT_EQ(Peek16(kSeed), 0x1234u) << "no draw";
    // Not in range: a party-side target's record is not taken, the shared
    // table is searched instead (and holds nothing to take).
    Held(1, kLowId);
    Fill(kShared, 50 * 6, 0);
    const auto none = Watch();
    EXPECT_EQ(Take(), 0u);
    none->ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kTakeCheck).empty());
}

TEST_F(HeldTakeTest, SharedTableSearch) {
    Put8(Data(target) + kDataSide, 0);
    Held(0, 0);
    // The table packed, as the record routines keep it.
    const auto layOut = [&](u32 holder2) {
        Fill(kShared, 50 * 6, 0);
        Shared(0, 1, 1, 200);     // held by a member: skipped
        Shared(1, 1, 0, kHighId); // not eligible
        Shared(2, 1, holder2, kIdB);
        Put16(kShared + 12 + 2, kValue);
    };
    // Three records in use: three draws below 3 first, then each index.
    layOut(0);
    auto records = Watch();
    EXPECT_EQ(Take(), 1u);
    records->ExpectChanges({ZerosAt(kShared + 12, 6)}); // the record taken removed, the held one kept
    ExpectApplied(Rec(1, 0, kValue, kIdB), kShared + 12);
    ExpectCallsTo(kTakeCheck, {{actor, kShared + 12}});
    ExpectCallsTo(kShow, {{1, kShared + 12}});
    EXPECT_TRUE(CallsTo(kNote).empty()) << "only a held record is noted";
    EXPECT_EQ(OrderOf({kShow, kApply}), (std::vector<u32>{kShow, kApply}));
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(actor)}, {1, Data(target)}}));
    EXPECT_EQ(Logged(), std::vector<u32>{kSharedText});
    EXPECT_EQ(Peek16(kSeed), Next16(Next16(Next16(0x1234)))) << "n random tries drawn first";
    // Three draws of index 0 (from seed 2) miss it: the sweep in index order
    // finds it after asking the range of index 1's id.
    layOut(0);
    Put16(kSeed, 2);
    records = Watch();
    EXPECT_EQ(Take(), 1u);
    records->ExpectChanges({ZerosAt(kShared + 12, 6)});
    ExpectCallsTo(kEligible, {{0}, {kHighId}, {kIdB}});
    ExpectApplied(Rec(1, 0, kValue, kIdB), kShared + 12);
    // From seed 392 the first draw below 3 is index 2 itself: only its id
    // asked after the held record's.
    layOut(0);
    Put16(kSeed, 392);
    records = Watch();
    EXPECT_EQ(Take(), 1u);
    records->ExpectChanges({ZerosAt(kShared + 12, 6)});
    ExpectCallsTo(kEligible, {{0}, {kIdB}});

    layOut(1);
    records = Watch();
    EXPECT_EQ(Take(), 0u) << "2n tries, all skipped";
    records->ExpectUnchanged();
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(CallsTo(kTakeCheck).empty());

    layOut(0);
    Shared(0, 1 | kBlocked, 0, kIdC);
    Put16(kSeed, 0); // the first draw, 1021 * 3 >> 16, is index 0
    records = Watch();
    EXPECT_EQ(Take(), 0u) << "a refusal stops the search";
    records->ExpectUnchanged();
    ExpectCallsTo(kTakeCheck, {{actor, kShared}});
    EXPECT_EQ(Logged(), std::vector<u32>{kBlockedText});
    EXPECT_TRUE(CallsTo(kApply).empty());

    Fill(kShared, 50 * 6, 0);
    Put16(kSeed, 0x1234);
    EXPECT_EQ(Take(), 0u);
    EXPECT_EQ(Peek16(kSeed), 0x1234u) << "no record in use, no draw";
    EXPECT_EQ(CallsTo(kEligible).size(), 1u) << "the held id only";
}

} // namespace
} // namespace held_take_test
