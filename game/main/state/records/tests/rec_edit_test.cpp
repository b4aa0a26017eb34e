// Removal, settlement and insertion on the current GameRec array, with
// recording doubles for the owner release, the capacity and the id mark.
#include "game/main/state/tests/state_fixture.h"

namespace rec_edit_test {
namespace {
using namespace statetest;

u32 gCapacity = 50;
STATE_DOUBLE(ForwardRosterA, 0)
STATE_DOUBLE(ProgressMarkId, 0)
STATE_DOUBLE(GameRecCapacity, gCapacity)
STATE_DOUBLE(SlotTarget, 0)

// Records are named by their value for short tables.
Rec R(u32 value, u32 owner = 0, s32 id = 30, u32 flags = 1) { return {flags, owner, value, id}; }
const Rec kFree{0, 0, 0, 0};
// A record whose value sets both bytes and the top bit.
Rec W(u32 v, u32 owner = 0) { return R(0x8000 | v << 8 | v, owner); }

class RecEditTest : public StateTest {
protected:
    static constexpr u32 kSlotTarget = 0x02300000;
    void SetUp() override {
        StateTest::SetUp();
        gCapacity = 50;
        Double(ForwardRosterA_routine.address, ForwardRosterADouble);
        Double(ProgressMarkId_routine.address, ProgressMarkIdDouble);
        Double(GameRecCapacity_routine.address, GameRecCapacityDouble);
        Plant32(0x0200ED80, kSlotTarget), Double(kSlotTarget, SlotTargetDouble);
        Def16(30, 4);
        Select(1);
        PutArray(0, std::vector<Rec>(50, R(99, 9))); // never touched
        PlantDistinct(RecAddr(2, 0), 300, 2);        // a pass over the end shows
    }
    void Load(const std::vector<Rec>& recs) {
        for (u32 i = 0; i < 50; i++) PutRec(RecAddr(1, i), i < recs.size() ? recs[i] : kFree);
    }
    std::vector<Rec> Head(u32 n) { return GetArray(1, n); }
    // An array whole (the current one by default): `recs` from index 0, the rest free.
    ChangedBytes ArrayIs(const std::vector<Rec>& recs, u32 array = 1) {
        ChangedBytes out{RecAddr(array, 0), {}};
        for (u32 i = 0; i < 50; i++) {
            const Rec r = i < recs.size() ? recs[i] : kFree;
            const u32 v = r.value, id = static_cast<u32>(r.id);
            out.bytes.insert(out.bytes.end(),
                             {static_cast<u8>(r.flags), static_cast<u8>(r.owner), static_cast<u8>(v),
                              static_cast<u8>(v >> 8), static_cast<u8>(id), static_cast<u8>(id >> 8)});
        }
        return out;
    }
    // Runs the routine; the current array is then `after` and nothing else changed.
    u32 CallLeaving(const fen::Routine& routine, std::initializer_list<u32> args, const std::vector<Rec>& after) {
        return CallChanging(routine, args, {ArrayIs(after)});
    }
    std::vector<u32> Released() {
        std::vector<u32> out;
        for (const Event& e : gLog)
            if (e.what == "ForwardRosterA") out.push_back(e.r0);
        return out;
    }
    void TearDown() override {
        EXPECT_EQ(GetArray(0), std::vector<Rec>(50, R(99, 9))) << "only the current array changes";
        StateTest::TearDown();
    }
};

TEST_F(RecEditTest, RemoveByIndex) {
    // An owner with its top bit set is released as the byte it is; values fill their halfword, so a
    // record moved narrower or wider shows.
    const std::vector<Rec> five = {W(1), W(2, 0x85), W(3), W(4), W(5)};
    struct Case {
        const fen::Routine* routine;
        u32 n, result;
        std::vector<Rec> after;
        std::vector<u32> released;
    } cases[] = {
        {&GameRecRemove_routine, 3, 1, {W(1), W(2, 0x85), W(3), W(5), kFree}, {}},
        {&GameRecRemove_routine, 1, 1, {W(1), W(3), W(4), W(5), kFree}, {0x85}},
        {&GameRecRemove_routine, 7, 0, {W(1), W(2, 0x85), W(3), W(4), W(5)}, {}},
        {&GameRecRemove_routine, 0x10000, 1, {W(2, 0x85), W(3), W(4), W(5), kFree}, {}},
        {&GameRecRemoveChecked_routine, 1, 1, {W(1), W(3), W(4), W(5), kFree}, {0x85}},
        {&GameRecRemoveChecked_routine, 0xFFFFFFFF, 0, five, {}},
        {&GameRecRemoveChecked_routine, 0xFFFF, 0, five, {}},
        {&GameRecRemoveChecked_routine, 7, 0, five, {}}, // a free record
        {&GameRecRemoveNoPack_routine, 1, 0, {W(1), kFree, W(3), W(4), W(5)}, {0x85}},
        {&GameRecsRemoveFrom_routine, 2, 0, {W(1), W(2, 0x85), kFree, kFree, kFree}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " " << c.n);
        Load(five);
        gLog.clear();
        const u32 result = CallLeaving(*c.routine, {c.n}, c.after);
        if (c.routine != &GameRecRemoveNoPack_routine && c.routine != &GameRecsRemoveFrom_routine) {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(Released(), c.released);
    }
    // A full array: the pack reaches the last record.
    std::vector<Rec> full, shifted, lastGone;
    for (u32 i = 0; i < 50; i++) full.push_back(W(i + 1));
    shifted.assign(full.begin() + 1, full.end());
    lastGone.assign(full.begin(), full.end() - 1);
    for (auto [n, after] : {std::pair{0u, shifted}, std::pair{49u, lastGone}}) {
        Load(full);
        EXPECT_EQ(CallLeaving(GameRecRemove_routine, {n}, after), 1u) << n;
    }
}

TEST_F(RecEditTest, NoPackClearsAFreeRecordWithoutReleasingIt) {
    Load({R(1), {0x06, 3, 7, 30}, R(3)});
    CallLeaving(GameRecRemoveNoPack_routine, {1}, {R(1), kFree, R(3)});
    EXPECT_TRUE(gLog.empty());
}

TEST_F(RecEditTest, RemoveFromReleasesEveryOwnerUsedOrNot) {
    Load({R(1, 2), {0, 4, 0, 0}, R(3), R(4, 6), R(5, 0x86)});
    CallLeaving(GameRecsRemoveFrom_routine, {0}, {});
    EXPECT_EQ(Released(), (std::vector<u32>{2, 4, 6, 0x86})); // the owner byte unsigned
    Load({R(1), kFree, R(3)});
    gLog.clear();
    CallLeaving(GameRecsRemoveFrom_routine, {50}, {R(1), R(3)}); // only the pack
    EXPECT_TRUE(gLog.empty());
    std::vector<Rec> full;
    for (u32 i = 0; i < 50; i++) full.push_back(R(i + 1, i == 49 ? 8 : 0));
    Load(full);
    gLog.clear();
    CallLeaving(GameRecsRemoveFrom_routine, {49}, std::vector<Rec>(full.begin(), full.end() - 1));
    EXPECT_EQ(Released(), std::vector<u32>{8}) << "the last record";
}

TEST_F(RecEditTest, RemoveByOwner) {
    Load({R(1, 3), R(2), {0, 3, 5, 30}, R(4, 3), R(5, 1)});
    CallLeaving(GameRecsRemoveByte1_routine, {3}, {R(2), R(5, 1)}); // free records are cleared by the pack
    EXPECT_EQ(Released(), (std::vector<u32>{3, 3}));
    // k = 0 changes nothing, not even the order.
    Load({R(1), kFree, R(3)});
    gLog.clear();
    CallLeaving(GameRecsRemoveByte1_routine, {0}, {R(1), kFree, R(3)});
    EXPECT_TRUE(gLog.empty());
    // No hit still packs.
    Load({R(1), kFree, R(3)});
    CallLeaving(GameRecsRemoveByte1_routine, {7}, {R(1), R(3)});
    // The owner byte is compared unsigned.
    Load({R(1, 0x83), R(2)});
    gLog.clear();
    CallLeaving(GameRecsRemoveByte1_routine, {0x83}, {R(2)});
    EXPECT_EQ(Released(), (std::vector<u32>{0x83}));
}

TEST_F(RecEditTest, RemoveByPairAndByMatch) {
    Load({R(1), {0x00, 0, 7, 30}, R(7, 0x82), R(7)});
    PutPair(kScratch, 30, 7);
    // A free record matches a pair too.
    EXPECT_EQ(CallLeaving(GameRecRemovePair_routine, {kScratch}, {R(1), R(7, 0x82), R(7)}), 1u);
    EXPECT_TRUE(Released().empty());
    // The owned record cleared and packed away, its owner released as the byte it is.
    EXPECT_EQ(CallLeaving(GameRecRemovePair_routine, {kScratch}, {R(1), R(7)}), 1u);
    EXPECT_EQ(Released(), (std::vector<u32>{0x82}));
    PutPair(kScratch, 31, 7);
    EXPECT_EQ(CallLeaving(GameRecRemovePair_routine, {kScratch}, {R(1), R(7)}), 0u);
    // The value is compared as a halfword: 0x107 is not 7.
    Load({R(0x107)});
    PutPair(kScratch, 30, 7);
    EXPECT_EQ(CallLeaving(GameRecRemovePair_routine, {kScratch}, {R(0x107)}), 0u);
    PutPair(kScratch, 30, 0x107);
    EXPECT_EQ(CallLeaving(GameRecRemovePair_routine, {kScratch}, {}), 1u);
    // A negative id and a value past the halfword sign bit match as the same halfwords on both sides.
    Load({R(1), R(0x8107, 0, -3)});
    PutPair(kScratch, -3, 0x8107);
    EXPECT_EQ(CallLeaving(GameRecRemovePair_routine, {kScratch}, {R(1)}), 1u);
    // An id past a signed byte is read as the same halfword on both sides.
    Load({R(1), R(5, 0, 0x90)});
    PutPair(kScratch, 0x90, 5);
    EXPECT_EQ(CallLeaving(GameRecRemovePair_routine, {kScratch}, {R(1)}), 1u);

    // Match: flags bits 0, 1 and 3 count, bits 2 and 4 to 7 do not.
    struct Case {
        Rec probe;
        bool packs;
        const fen::Routine* routine;
        u32 result;
        std::vector<Rec> after;
    } cases[] = {
        {{0xF5, 0, 7, 30}, true, &GameRecRemoveMatch_routine, 1, {{0x0B, 0, 7, 30}, R(8), kFree}},
        {{0x0B, 0, 7, 30}, true, &GameRecRemoveMatch_routine, 1, {R(7), R(8), kFree}},
        {{0x03, 0, 7, 30}, true, &GameRecRemoveMatch_routine, 0, {R(7), {0x0B, 0, 7, 30}, R(8)}},
        {{0x01, 0, 7, 30}, false, &GameRecRemoveMatchNoPack_routine, 1, {kFree, {0x0B, 0, 7, 30}, R(8)}},
    };
    for (const Case& c : cases) {
        Load({R(7), {0x0B, 0, 7, 30}, R(8)});
        PutRec(kScratch, c.probe);
        EXPECT_EQ(CallLeaving(*c.routine, {kScratch}, c.after), c.result) << c.probe;
    }
    // A matched owned record releases its owner byte unsigned, packed or not.
    for (const fen::Routine* routine : {&GameRecRemoveMatch_routine, &GameRecRemoveMatchNoPack_routine}) {
        Load({R(8), R(7, 0x84)});
        PutRec(kScratch, R(7, 0x84));
        gLog.clear();
        EXPECT_EQ(CallLeaving(*routine, {kScratch},
                              routine == &GameRecRemoveMatch_routine ? std::vector<Rec>{R(8)}
                                                                     : std::vector<Rec>{R(8), kFree}),
                  1u);
        EXPECT_EQ(Released(), (std::vector<u32>{0x84}));
    }
    // The search ends with the array's 50 records: the next array's first is not looked at.
    Load({R(7)});
    PutRec(RecAddr(2, 0), R(8));
    PutRec(kScratch, R(8));
    EXPECT_EQ(Call(GameRecRemoveMatch_routine, {kScratch}).r0, 0u);
    EXPECT_EQ(GetArray(2, 1), std::vector<Rec>{R(8)});
}

TEST_F(RecEditTest, RemoveIdPrefersAnUnownedRecord) {
    Load({R(1, 4, 31), R(2, 0, 31), R(3, 0, 32)});
    EXPECT_EQ(CallLeaving(GameRecRemoveId_routine, {31}, {R(1, 4, 31), R(3, 0, 32)}), 1u);
    EXPECT_EQ(CallLeaving(GameRecRemoveId_routine, {31}, {R(3, 0, 32)}), 1u);
    EXPECT_EQ(Released(), (std::vector<u32>{4}));
    EXPECT_EQ(CallLeaving(GameRecRemoveId_routine, {31}, {R(3, 0, 32)}), 0u);
    EXPECT_EQ(CallLeaving(GameRecRemoveId_routine, {0}, {R(3, 0, 32)}), 0u);
}

TEST_F(RecEditTest, SettleHandsEachAmountToTheSlotWord) {
    const u32 amounts = 0x02150100;
    Plant32(0x0200D8DC, amounts);
    Plant32(amounts + 4 * 2, 300), Plant32(amounts + 4 * 5, 40);
    Plant32(kState + 5016, 0x10000 + 1000); // array 1's slot word, past a halfword
    Plant32(0x0200EB88, 0x02170000), Plant32(0x02170008, 0x02170100), Plant32(0x0200EB8C, 0xFFFF);
    Def16(12, 0);
    const std::vector<Rec> start = {
        {0x09, 3, 2, 183}, R(60, 0, 12), {0x00, 0, 9, 183}, {0x09, 0, 5, 183}, R(50, 0, 12)};
    for (const fen::Routine* routine : {&GameRecsSettle_routine, &GameRecsSettleB_routine}) {
        Load(start);
        PutRec(RecAddr(2, 0), {0x09, 0, 7, 183}); // a settled id just past the current array is not its own
        gLog.clear();
        const bool normalises = routine == &GameRecsSettle_routine;
        // Normalised, or packed only.
        CallLeaving(*routine, {},
                    normalises ? std::vector<Rec>{R(99, 0, 12), R(11, 0, 12)}
                               : std::vector<Rec>{R(60, 0, 12), R(50, 0, 12)});
        std::vector<Event> slotCalls;
        for (const Event& e : gLog)
            if (e.what == "SlotTarget") slotCalls.push_back(e);
        ASSERT_EQ(slotCalls.size(), 2u);
        EXPECT_EQ(slotCalls[0].r0, 0x10000u + 1300);
        EXPECT_EQ(slotCalls[1].r0, 0x10000u + 1040);
        EXPECT_TRUE(Released().empty()) << "the owner is not released";
    }
}

TEST_F(RecEditTest, InsertTakesTheFirstFreeRecordBelowTheCapacity) {
    PutRec(kScratch, {0x09, 9, 0x177, 0x11E}); // a value and an id past a byte: copied as halfwords
    Load({R(1), kFree, R(3)});
    EXPECT_EQ(CallLeaving(GameRecInsert_routine, {kScratch, 5}, {R(1), {0x09, 5, 0x177, 0x11E}, R(3)}), 1u);
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back(), (Event{"ProgressMarkId", RecAddr(1, 1), gLog.back().r1, gLog.back().r2, gLog.back().r3}));
    gCapacity = 3;
    gLog.clear();
    const std::vector<Rec> three = {R(1), {0x09, 5, 0x177, 0x11E}, R(3)};
    EXPECT_EQ(CallLeaving(GameRecInsert_routine, {kScratch, 5}, three), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"GameRecCapacity"});
    gCapacity = 4;
    EXPECT_EQ(CallLeaving(GameRecInsert_routine, {kScratch, 0x107},
                          {R(1), {0x09, 5, 0x177, 0x11E}, R(3), {0x09, 7, 0x177, 0x11E}}),
              1u)
        << "the last record below the capacity; the owner's low byte";
    gCapacity = 0;
    Load({});
    EXPECT_EQ(CallLeaving(GameRecInsert_routine, {kScratch, 5}, {}), 0u);
    // A negative capacity is below every record: nothing goes in, nothing is marked.
    gCapacity = 0xFFFFFFFF;
    gLog.clear();
    EXPECT_EQ(CallLeaving(GameRecInsert_routine, {kScratch, 5}, {}), 0u);
    EXPECT_EQ(Names(), std::vector<std::string>{"GameRecCapacity"});
    // From a pair: class rules of GameRecFromPair, owner 0.
    gCapacity = 50;
    Def16(40, 0);
    PutPair(kScratch, 40, 12);
    EXPECT_EQ(CallLeaving(GameRecAddPair_routine, {kScratch}, {R(12, 0, 40)}), 1u);
}

TEST_F(RecEditTest, InPlaceUpdates) {
    Load({{0x19, 2, 5, 30}, R(7, 3), {0x0B, 0, 7, 30}, R(7), kFree});
    std::vector<Rec> now = {{0x19, 2, 5, 30}, R(7, 3), {0x0B, 0, 7, 30}, R(6)};
    PutRec(kScratch, {0x01, 0, 7, 30});
    EXPECT_EQ(CallLeaving(GameRecDecrementMatch_routine, {kScratch}, now), 1u);
    PutRec(kScratch, {0x01, 0, 8, 31});
    PutRec(RecAddr(1, 50), {0x0B, 0, 8, 31}); // a match just past the array is not the array's
    EXPECT_EQ(CallLeaving(GameRecDecrementMatch_routine, {kScratch}, now), 0u);
    Load({R(0)});
    PutRec(kScratch, R(0));
    EXPECT_EQ(CallLeaving(GameRecDecrementMatch_routine, {kScratch}, {R(0xFFFF)}), 1u) << "16 bits stored";
    Load({R(0x100)});
    PutRec(kScratch, R(0x100));
    EXPECT_EQ(CallLeaving(GameRecDecrementMatch_routine, {kScratch}, {R(0xFF)}), 1u) << "16 bits read";
    // An unused record is passed by, though it equals rec whole.
    Load({{0x08, 0, 7, 30}});
    PutRec(kScratch, {0x08, 0, 7, 30});
    EXPECT_EQ(CallLeaving(GameRecDecrementMatch_routine, {kScratch}, {{0x08, 0, 7, 30}}), 0u);

    // Bit 3 goes in all 50 records, used or not.
    std::vector<Rec> all(50, {0x0A, 0, 0, 0}), cleared(50, {0x02, 0, 0, 0});
    all[0] = cleared[0] = R(7);
    all[49] = {0xFF, 4, 7, 30}, cleared[49] = {0xF7, 4, 7, 30};
    Load(all);
    CallLeaving(GameRecsClearBit3_routine, {}, cleared);

    // Owner k = 2 gets bits; k = 0 changes nothing.
    now = {{0x11, 2, 5, 30}, R(7, 3), {0x03, 0, 7, 30}, R(6), {0x00, 2, 0, 0}};
    Load(now);
    now[0].flags = 0xD1;
    CallLeaving(GameRecsSetFlagsByte1_routine, {2, 0x1C0}, now);
    CallLeaving(GameRecsSetFlagsByte1_routine, {0, 0x80}, now);

    // Replace by owner: the first used record with src's owner.
    PutRec(kScratch, {0x21, 3, 0x144, 50});
    now[1] = {0x21, 3, 0x144, 50};
    EXPECT_EQ(CallLeaving(GameRecReplaceByByte1_routine, {kScratch}, now), 1u);
    PutRec(kScratch, {0x01, 0, 1, 1});
    now[2] = {0x01, 0, 1, 1}; // owner 0 matches the first unowned used record
    EXPECT_EQ(CallLeaving(GameRecReplaceByByte1_routine, {kScratch}, now), 1u);
    PutRec(kScratch, {0x01, 8, 1, 1});
    EXPECT_EQ(CallLeaving(GameRecReplaceByByte1_routine, {kScratch}, now), 0u);

    // Match-and-clear: mask 1 includes the owner; the hit takes rec's flags.
    Load({R(7, 3), {0x11, 3, 7, 30}});
    PutRec(kScratch, {0x0D, 3, 7, 30});
    MemoryWatch match = WatchMemory();
    EXPECT_EQ(Call(GameRecMatchClearByte1_routine, {kScratch}).r0, 1u);
    match.ExpectChanges({ArrayIs({{0x0D, 0, 7, 30}, {0x11, 3, 7, 30}})});
    // The owner and then the flags, each a byte of its own (the flags' store would hide the owner's).
    match.ExpectStores({{RecAddr(1, 0) + 1, 1, 0}, {RecAddr(1, 0), 1, 0x0D}});
    PutRec(kScratch, {0x01, 4, 7, 30});
    PutRec(RecAddr(1, 50), {0x01, 4, 7, 30}); // a match just past the array is not the array's
    EXPECT_EQ(CallLeaving(GameRecMatchClearByte1_routine, {kScratch}, {{0x0D, 0, 7, 30}, {0x11, 3, 7, 30}}), 0u);
    // Nor is an unused record equal to rec whole.
    Load({{0x0C, 3, 7, 30}});
    PutRec(kScratch, {0x0C, 3, 7, 30});
    EXPECT_EQ(CallLeaving(GameRecMatchClearByte1_routine, {kScratch}, {{0x0C, 3, 7, 30}}), 0u);

    // Owner bytes past 0x7F compare unsigned, against the argument and against src's.
    Load({R(7), R(8, 0x83)});
    CallLeaving(GameRecsSetFlagsByte1_routine, {0x83, 0x40}, {R(7), R(8, 0x83, 30, 0x41)});
    PutRec(kScratch, {0x21, 0x83, 0x144, 50});
    EXPECT_EQ(CallLeaving(GameRecReplaceByByte1_routine, {kScratch}, {R(7), {0x21, 0x83, 0x144, 50}}), 1u);
}

TEST_F(RecEditTest, OwnerRemapsAndSetByte1) {
    const u32 map = 0x02150000;
    for (u32 h = 0; h < 256; h++) nds->ARM9Write8(map + h, static_cast<u8>(h == 5 ? 0 : (h + 10) & 0xFF));
    std::vector<Rec> start = {R(1, 2), R(2, 0), {0, 3, 3, 30}, R(4, 5), R(5, 250)};
    start.resize(50, kFree);
    start[49] = R(6, 1);
    std::vector<Rec> after = {R(1, 12), R(2, 0), {0, 3, 3, 30}, R(4, 0), R(5, 4)};
    after.resize(50, kFree);
    after[49] = R(6, 11);
    Load(start);
    CallLeaving(GameRecsRemapByte1_routine, {map}, after);
    // Array 2 while array 1 is current.
    for (u32 i = 0; i < 50; i++) PutRec(RecAddr(2, i), i < 2 || i == 49 ? R(i, 0xF0) : kFree);
    Plant32(0x0200D30C, 0);                             // it reaches the state through its own pool word
    std::vector<Rec> array2 = {R(0, 0xFA), R(1, 0xFA)}; // the owner byte indexes the map unsigned
    array2.resize(50, kFree);
    array2[49] = R(49, 0xFA);
    MemoryWatch watch = WatchMemory();
    Call(GameRecsRemapByte1In_routine, {map, 2});
    watch.ExpectChanges({ArrayIs(array2, 2)});
    Plant32(0x0200D30C, kStateCell);

    // SetByte1 with itself: clears bit 4, sets the owner.
    Load({{0x11, 0, 5, 30}, {0x19, 1, 6, 30}});
    CallLeaving(GameRecSetByte1_routine, {0, RecAddr(1, 0), 4}, {{0x01, 4, 5, 30}, {0x19, 1, 6, 30}});
    // With another record: both get the owner, record n takes its flags.
    CallLeaving(GameRecSetByte1_routine, {0x10000, RecAddr(1, 1), 6}, {{0x19, 6, 5, 30}, {0x19, 6, 6, 30}});
}

TEST_F(RecEditTest, VeneerDForwardsWithZero) {
    const u32 target = 0x02300100;
    Plant32(0x0200F880, target);
    Double(target, SlotTargetDouble);
    gLog.clear();
    CallChanging(GameStateVeneerD_routine, {9, 8, 7, 6}, {});
    EXPECT_EQ(gLog, (std::vector<Event>{{"SlotTarget", 9, 0, 7, 6}}));
}

} // namespace
} // namespace rec_edit_test
