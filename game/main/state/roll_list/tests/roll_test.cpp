// The roll list (clear, strike, its 88-bit save piece) and its refill: a small
// roll file, kinds and type rows behind fakes, and scripted random draws that
// steer each step of the draw to a hand-computed list.
#include "game/main/state/tests/save_fakes.h"

namespace roll_test {
namespace {

using namespace state2test;

// A key with the top bit of its halfword set: the file's keys are compared sign-extended.
constexpr u16 kHighKey = 0x8016;
constexpr u32 kList = 0x02190000, kBuf = 0x02190100, kRecords = 0x02191000, kTypeTable = 0x02192000;
constexpr u32 kEntries = 0x02193000, kFormats = 0x02194000;

struct RollRecord {
    s16 key;
    u16 weight, threshold;
};

class RollListTest : public State2Test {
protected:
    void SetUp() override {
        State2Test::SetUp();
        for (u32 pool : {0x02012ADCu, 0x0201314Cu, 0x0201318Cu, 0x020131ECu, 0x0201324Cu, 0x020130B0u})
            Plant32(pool, kList);
    }
    void PutList(const std::vector<u16>& keys) {
        for (u32 i = 0; i < 8; i++) Put16(kList + 2 * i, i < keys.size() ? keys[i] : 0);
    }
    std::vector<u16> List() {
        std::vector<u16> out;
        for (u32 i = 0; i < 8; i++) out.push_back(Peek16(kList + 2 * i));
        return out;
    }
};

TEST_F(RollListTest, ClearAndRemove) {
    PutList({5, 0xFFFF, 7, 5, 9, 1, 2, 3});
    const struct {
        u32 key, result;
        std::vector<u16> after;
    } cases[] = {
        {5, 1, {0, 0xFFFF, 7, 5, 9, 1, 2, 3}},
        {5, 1, {0, 0xFFFF, 7, 0, 9, 1, 2, 3}},
        {5, 0, {0, 0xFFFF, 7, 0, 9, 1, 2, 3}},
        {0xFFFF, 0, {0, 0xFFFF, 7, 0, 9, 1, 2, 3}}, // keys compare sign-extended
        {0xFFFFFFFF, 1, {0, 0, 7, 0, 9, 1, 2, 3}},
        {3, 1, {0, 0, 7, 0, 9, 1, 2, 0}},
    };
    PlantDistinct(kList + 16, 4, 1);
    for (const auto& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RollListRemove_routine, {c.key}).r0, c.result) << c.key;
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < 8; i++) want.push_back(At16(kList + 2 * i, c.after[i]));
        watch.ExpectChanges(want); // the first match only
        if (HasFailure()) FAIL() << c.key;
    }
    // A key past a signed byte matches as the whole halfword.
    PutList({0x1A5, 0xA5, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(CallChanging(RollListRemove_routine, {0xA5}, {At16(kList + 2, 0)}), 1u);
    PutList({1, 2, 3, 4, 5, 6, 7, 0x108}); // a key past a byte is cleared whole
    MemoryWatch watch = WatchMemory();
    Call(RollListClear_routine, {});
    watch.ExpectChanges({ZerosAt(kList, 16)}); // eight keys, not one more
}

TEST_F(RollListTest, SavePieceHoldsElevenBitsPerKey) {
    const std::vector<u16> keys = {2100, 2047, 0, 1, 0x8001, 1024, 0x7FF0, 300};
    PutList(keys);
    BitPacker want;
    for (u16 k : keys) want.Put(k, 11);
    Fill(kBuf, 16, 0xA5);
    // Every stream call takes one record, the routine's 16-byte frame under its three saved words.
    const auto oneStream = [](std::initializer_list<u32> callees) {
        const u32 stream = kStackTop - 12 - 16;
        for (u32 callee : callees) {
            EXPECT_FALSE(CallsTo(callee).empty()) << std::hex << callee;
            for (const fentest::Call& c : CallsTo(callee)) EXPECT_EQ(c.r0, stream) << std::hex << callee;
        }
    };
    calls.clear();
    MemoryWatch write = WatchMemory();
    EXPECT_EQ(Call(RollListWrite_routine, {kBuf, 11}).r0, 0u); // 88 bits end on a byte
    write.ExpectChanges({{kBuf, want.Bytes(11)}});
    oneStream({BitStreamInitClear_routine.address, BitStreamWriteBits_routine.address, BitStreamEnd_routine.address});
    PutList(std::vector<u16>(8, 0xFFFF));
    calls.clear();
    MemoryWatch read = WatchMemory();
    EXPECT_EQ(Call(RollListRead_routine, {kBuf, 11}).r0, 0u);
    // The stream is the routine's own, over the buffer and its size.
    const auto inits = CallsTo(BitStreamInit_routine.address);
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0].r1, kBuf);
    EXPECT_EQ(inits[0].r2, 11u);
    oneStream({BitStreamInit_routine.address, BitStreamReadBits_routine.address});
    EXPECT_TRUE(CallsTo(BitStreamEnd_routine.address).empty()) << "the reader leaves its stream unended";
    const u16 back[] = {52, 2047, 0, 1, 1, 1024, 2032, 300};
    std::vector<ChangedBytes> list;
    for (u32 i = 0; i < 8; i++) list.push_back(At16(kList + 2 * i, back[i]));
    read.ExpectChanges(list);
}

TEST_F(RollListTest, EachReachesTheListThroughItsOwnWord) {
    // A decoy list; every list word but the routine's own names it.
    constexpr u32 kDecoy = 0x02190080;
    const u32 pools[] = {0x02012ADC, 0x0201314C, 0x0201318C, 0x020131EC, 0x0201324C, 0x020130B0};
    auto only = [&](u32 own) {
        for (u32 pool : pools) Plant32(pool, kDecoy);
        Plant32(own, kList);
    };
    PutList({1, 2, 3, 4, 5, 6, 7, 8});
    for (u32 i = 0; i < 8; i++) Put16(kDecoy + 2 * i, 0x700 + i);
    only(0x02012ADC);
    CallChanging(RollListClear_routine, {}, {ZerosAt(kList, 16)});
    PutList({1, 2, 3, 4, 5, 6, 7, 8});
    only(0x0201318C);
    EXPECT_EQ(CallChanging(RollListRemove_routine, {3}, {At16(kList + 4, 0)}), 1u);
    // The save piece is written from the list and read back into it.
    BitPacker want;
    for (u16 k : {1, 2, 0, 4, 5, 6, 7, 8}) want.Put(k, 11);
    Fill(kBuf, 11, 0xA5);
    only(0x0201324C);
    Call(RollListWrite_routine, {kBuf, 11});
    EXPECT_EQ(Bytes(kBuf, 11), want.Bytes(11));
    PutList({});
    only(0x020131EC);
    Call(RollListRead_routine, {kBuf, 11});
    EXPECT_EQ(List(), (std::vector<u16>{1, 2, 0, 4, 5, 6, 7, 8}));
    for (u32 pool : pools) Plant32(pool, kList);
}

// The refill's world: five roll records, three kinds and two type rows.
class RollRefillTest : public RollListTest {
protected:
    void SetUp() override {
        RollListTest::SetUp();
        const RollRecord records[] = {
            {11, 3, 0}, {12, 3, 0}, {13, 5, 0x8009}, {21, 2, 0}, {static_cast<s16>(kHighKey), 4, 5}};
        // Key 13's threshold is an unsigned halfword past the sign bit: far over any progress value.
        for (u32 i = 0; i < 5; i++) {
            Put16(kRecords + 8 * i, static_cast<u16>(records[i].key));
            Put16(kRecords + 8 * i + 2, records[i].weight);
            Put16(kRecords + 8 * i + 4, 0xCCCC);
            Put16(kRecords + 8 * i + 6, records[i].threshold);
        }
        // Type 4 lists key 21, type 5 the high key, 99 (not in the file) and 13 (over the progress value).
        Put16(kTypeTable + 3 * 8, 21);
        Put16(kTypeTable + 4 * 8, kHighKey);
        Put16(kTypeTable + 4 * 8 + 2, 99);
        Put16(kTypeTable + 4 * 8 + 4, 13);
        // The row after type 17, the last, lists keys of the file too: no type reaches it.
        for (u32 k = 0; k < 4; k++) Put16(kTypeTable + 17 * 8 + 2 * k, 21);
        // The scratch block comes from the heap as it was left: filler, so that a field stored too narrow shows.
        Fill(kHeapBase, 2824, 0x5C);
        Plant32(0x020130AC, kTypeTable);
        Plant32(0x0201309C, 2824);
        Plant32(0x020130A8, 3);
        for (u32 i = 0; i < 2; i++) Plant32(0x020130A0 + 4 * i, kFormats + 64 * i);
        Plant32(0x020130B4, kFormats + 192);
        Fake<GameVarDerived49_routine.address>([this](u32*) { return progress; });
        Fake<RollFileFind_routine.address>([](u32* r) {
            for (u32 i = 0; i < 5; i++)
                if (static_cast<u32>(static_cast<s16>(RecompRead16(kRecords + 8 * i))) == r[0] && r[0] != 0)
                    return kRecords + 8 * i;
            return 0u;
        });
        Fake<KindDefHalf52At_routine.address>([](u32* r) {
            const u32 keys[4][4] = {{0, 0, 0, 0}, {11, 0, 13, 0}, {12, 0, 0, 0}, {0, 0, 0, 0}};
            return r[0] < 4 && r[1] < 4 ? keys[r[0]][r[1]] : 0;
        });
        Fake<KindDefByte20At_routine.address>([](u32* r) {
            const u32 types[4][2] = {{0, 0}, {4, 0}, {0, 0}, {0, 5}};
            return r[0] < 4 && r[1] < 2 ? types[r[0]][r[1]] : 0;
        });
        Fake<GameKeyPairLookup_routine.address>([this](u32* r) { // the value comes back sign-extended
            return r[0] == 2 ? static_cast<u32>(static_cast<s32>(static_cast<s16>(pairKeyOf2))) : 0u;
        });
        // Kind 601 is kind 1's second form; kinds 3 and 4 are a group.
        Fake<KindBaseForm_routine.address>([](u32* r) { return r[0] == 601 ? 1u : r[0]; });
        Fake<KindGroupFirst_routine.address>([](u32* r) { return r[0] == 4 ? 3u : r[0]; });
        Fake<KindIdValid_routine.address>([](u32* r) { return r[0] >= 1 && r[0] <= 3 ? 1u : 0u; });
        Fake<KindFlagBitBTest_routine.address>([](u32*) { return 1u; });
        Fake<RosterActiveList_routine.address>([this](u32* r) {
            // The list is four halfwords 8 bytes up the generator's frame (nine saved words, 368 bytes).
            EXPECT_EQ(r[0], kStackTop - 36 - 368 + 8);
            // Roster ids past a byte: they reach the entry table whole.
            for (u32 i = 0; i < roster.size(); i++) RecompWrite16(r[0] + 2 * i, static_cast<u16>(0x100 + i));
            return static_cast<u32>(roster.size());
        });
        Fake<StateBlockEntryAt_routine.address>([](u32* r) { return kEntries + 68 * (r[0] - 0x100); });
        Fake<DebugFormat256_routine.address>([](u32* r) { return r[0]; });
        Fake<RollFileLoad_routine.address>([this](u32*) { return ownLoad; });
        Fake<RollFileUnload_routine.address>([](u32*) { return 1u; });
    }
    void Roster(const std::vector<u32>& kinds) {
        roster = kinds;
        for (u32 i = 0; i < kinds.size(); i++) Put16(kEntries + 68 * i + 4, kinds[i]);
    }
    // Generates; the list must then hold `keys` and, apart from the scratch block (the routine's own, freed
    // again), nothing else may change.
    u32 Generate(const std::vector<u16>& keys) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(RollListGenerate_routine, {}).r0;
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < 8; i++) want.push_back(At16(kList + 2 * i, i < keys.size() ? keys[i] : 0));
        if (!allocs.empty()) want.push_back({allocs[0].address, Bytes(allocs[0].address, allocs[0].size)});
        watch.ExpectChanges(want);
        return result;
    }
    // The calls of a one-argument callee, whole, in order.
    static void ExpectArgs(const fen::Routine& callee, const std::vector<u32>& args) {
        std::vector<ArgList> rows;
        for (u32 a : args) rows.push_back({a});
        ExpectCallsTo(callee, rows);
    }
    std::vector<u32> roster;
    u32 pairKeyOf2 = 0, ownLoad = 1, progress = 5;
};

TEST_F(RollRefillTest, KindCollectGathersQualifyingRecordsAndFlagsTypes) {
    constexpr u32 kPick = 0x02195000, kFlags = 0x02195100;
    // clang-format off
    struct Case {
        u32 kind, pair, added, count, sum;
        std::vector<u32> records;
        u32 flagged;
    } cases[] = {
        {1, 0, 1, 1, 3, {kRecords}, 4},                      // key 13 is over the progress value
        {2, 21, 1, 2, 5, {kRecords + 8, kRecords + 24}, 0},     // the paired key
        {2, 13, 1, 1, 3, {kRecords + 8}, 0},
        {3, 0, 0, 0, 0, {}, 5},                              // nothing found, the type still flagged
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        pairKeyOf2 = c.pair;
        Fill(kPick, 28, 0xEE);
        Fill(kFlags, 18, 0);
        calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RollKindCollect_routine, {c.kind, kPick, kFlags}).r0, c.added);
        std::vector<ChangedBytes> want = {At32(kPick, c.count), At32(kPick + 4, c.sum)};
        for (u32 i = 0; i < c.records.size(); i++) want.push_back(At32(kPick + 8 + 4 * i, c.records[i]));
        if (c.flagged) want.push_back(At8(kFlags + c.flagged, 1));
        watch.ExpectChanges(want);
        ExpectCallsTo(KindDefHalf52At_routine, {{c.kind, 0}, {c.kind, 1}, {c.kind, 2}, {c.kind, 3}});
        ExpectCallsTo(GameKeyPairLookup_routine, {{c.kind}});
        ExpectCallsTo(KindDefByte20At_routine, {{c.kind, 0}, {c.kind, 1}});
    }
    // Thresholds compare signed: a negative progress value takes not even a threshold of 0.
    progress = static_cast<u32>(-1);
    Fill(kPick, 28, 0xEE);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(RollKindCollect_routine, {1, kPick, kFlags}).r0, 0u);
    none.ExpectChanges({At32(kPick, 0), At32(kPick + 4, 0), At8(kFlags + 4, 1)});
    // Key 13's threshold is read as the whole halfword 0x8009: a progress value one below it leaves key 13 out, at it
    // takes it.
    for (u32 at : {0x8008u, 0x8009u}) {
        SCOPED_TRACE(at);
        progress = at;
        Fill(kPick, 28, 0xEE);
        Fill(kFlags, 18, 0);
        MemoryWatch high = WatchMemory();
        EXPECT_EQ(Call(RollKindCollect_routine, {1, kPick, kFlags}).r0, 1u);
        std::vector<ChangedBytes> want = {At32(kPick + 8, kRecords), At8(kFlags + 4, 1)};
        if (at == 0x8008)
            want.insert(want.end(), {At32(kPick, 1), At32(kPick + 4, 3)});
        else
            want.insert(want.end(), {At32(kPick, 2), At32(kPick + 4, 8), At32(kPick + 12, kRecords + 16)});
        high.ExpectChanges(want);
    }
    // The weights add up as a word past a halfword.
    progress = 5, pairKeyOf2 = 21;
    Put16(kRecords + 8 + 2, 0xFFFF);
    Fill(kPick, 28, 0xEE);
    MemoryWatch wide = WatchMemory();
    EXPECT_EQ(Call(RollKindCollect_routine, {2, kPick, kFlags}).r0, 1u);
    wide.ExpectChanges(
        {At32(kPick, 2), At32(kPick + 4, 0x10001), At32(kPick + 8, kRecords + 8), At32(kPick + 12, kRecords + 24)});
    // A sum already past a halfword is read back whole for the next record.
    Fake<KindDefHalf52At_routine.address>(
        [](u32* r) { return r[0] == 2 && r[1] < 2 ? (r[1] == 0 ? 12u : 11u) : 0u; });
    Fill(kPick, 28, 0xEE);
    MemoryWatch wider = WatchMemory();
    EXPECT_EQ(Call(RollKindCollect_routine, {2, kPick, kFlags}).r0, 1u);
    wider.ExpectChanges({At32(kPick, 3), At32(kPick + 4, 0x10004), At32(kPick + 8, kRecords + 8),
                         At32(kPick + 12, kRecords), At32(kPick + 16, kRecords + 24)});
}

TEST_F(RollRefillTest, WithoutRosterKindsDrawsFromCandidatesAndTypes) {
    // Candidates 0 (kind 1) then 1 (kind 3), or 2 (kind 3) then 0 (kind 1); type record 1 (the high key); draws
    // 0x9005 (no pick), 0x9003, 2. Kind 3 finds nothing: its pick's slot takes the type pick when it came last, else
    // the type pick goes to a slot no kind cleared. Keys 11 and the high key weigh 0x9003 and 0x9004: the total of
    // the picks passes a halfword.
    Put16(kRecords + 2, 0x9003), Put16(kRecords + 8 * 4 + 2, 0x9004);
    for (const std::vector<u32>& draws :
         {std::vector<u32>{0, 1, 1, 0x9005, 0x9003, 2}, std::vector<u32>{2, 0, 1, 0x9005, 0x9003, 2}}) {
        SCOPED_TRACE(draws[0]);
        calls.clear(), frees.clear(), allocs.clear();
        heapTop = kHeapBase;
        Fill(kHeapBase, 2824, 0x5C);
        Roster({});
        // The old list holds both drawn keys past the first entry: only the entries drawn so far count as
        // already drawn.
        PutList({7, 7, 11, kHighKey, 7, 7, 7, 7});
        Script<Rand16Range_routine.address>({0, 4});
        Script<Rand16Below_routine.address>(draws);
        EXPECT_EQ(Generate({kHighKey, 11}), 1u);
        ExpectArgs(Rand16Below_routine, {3, 2, 2, 0x12007, 0x12007, 0x9003});
        ExpectCallsTo(Rand16Range_routine, {{0, 3}, {4, 9}}); // the pick count, then the draw count
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 2824u);
        EXPECT_EQ(allocs[0].kind, 15u);
        EXPECT_EQ(frees, std::vector<u32>{allocs[0].address});
        // The picks as the draws left them in the freed block, their sums spent: kind 1's, then the type pick.
        const u32 picks = allocs[0].address + 2348;
        EXPECT_EQ(Peek32(picks), 1u);
        EXPECT_EQ(Peek32(picks + 4), 0u);
        EXPECT_EQ(Peek32(picks + 8), kRecords);
        EXPECT_EQ(Peek32(picks + 28), 1u);
        EXPECT_EQ(Peek32(picks + 32), 0u);
        EXPECT_EQ(Peek32(picks + 36), kRecords + 32);
        EXPECT_EQ(CallsTo(RollFileUnload_routine.address).size(), 1u);
        const auto debug = CallsTo(DebugFormat256_routine.address);
        ASSERT_EQ(debug.size(), 2u);
        EXPECT_EQ(debug[0].r0, kFormats);
        EXPECT_EQ(debug[1].r0, kFormats + 64);
        EXPECT_EQ(debug[1].r1, 0u);
        EXPECT_EQ(debug[1].r3, 0u);
        EXPECT_EQ(debug[1].stack[0], 0u);
    }
}

TEST_F(RollRefillTest, CandidatesAreTheFirstKindsOfTheBaseFormsGroups) {
    Roster({});
    Plant32(0x020130A8, 601);
    Script<Rand16Range_routine.address>({0, 4});
    // Candidates 1, 2, 3, 3 (from 4) and 1 (from 601): draws 0 (kind 1), 1 (kind 3), 1 (kind 3 again),
    // 1 (kind 1 again); then as without them.
    Script<Rand16Below_routine.address>({0, 1, 1, 1, 1, 5, 3, 2});
    EXPECT_EQ(Generate({kHighKey, 11}), 1u);
    ExpectArgs(Rand16Below_routine, {5, 4, 3, 2, 2, 7, 7, 3});
    // Every kind up to the bound goes to its base form, that to its group's first kind, which is checked.
    std::vector<ArgList> kinds, bases, firsts;
    for (u32 k = 1; k <= 601; k++) {
        const u32 base = k == 601 ? 1 : k, first = base == 4 ? 3 : base;
        kinds.push_back({k}), bases.push_back({base}), firsts.push_back({first});
    }
    ExpectCallsTo(KindBaseForm_routine, kinds);
    ExpectCallsTo(KindGroupFirst_routine, bases);
    ExpectCallsTo(KindIdValid_routine, firsts);
    // Each valid group-first kind is asked for its flag; kind 2 without it is no candidate: from 1, 3, 3 and 1
    // the draws 0 (kind 1), 0 (kind 3), 1 (kind 1 again); then as without them.
    ExpectArgs(KindFlagBitBTest_routine, {1, 2, 3, 3, 1});
    calls.clear(), frees.clear(), allocs.clear(), callLog.calls.clear();
    heapTop = kHeapBase;
    Fill(kHeapBase, 2824, 0x5C);
    PutList({7, 7, 7, 7, 7, 7, 7, 7});
    Fake<KindFlagBitBTest_routine.address>([](u32* r) { return r[0] == 2 ? 0u : 1u; });
    Script<Rand16Range_routine.address>({0, 4});
    Script<Rand16Below_routine.address>({0, 0, 1, 1, 5, 3, 2});
    EXPECT_EQ(Generate({kHighKey, 11}), 1u);
    ExpectArgs(Rand16Below_routine, {4, 3, 2, 2, 7, 7, 3});
}

TEST_F(RollRefillTest, RosterKindsComeFirstAndChosenKindsAreNotDrawnAgain) {
    Roster({2, 2, 601}); // 601: kind 1 in its second form
    ownLoad = 0;
    Script<Rand16Range_routine.address>({2, 8});
    // Roster draws 1 (kind 1), 1 (already drawn: again), 0 (kind 2); candidates 0, 0, 0 (kinds 1, 2 chosen,
    // then 3); type record 0 (key 21); draws 5 (no pick has 5 below its own sum), 2, 2, 1.
    Script<Rand16Below_routine.address>({1, 1, 0, 0, 0, 0, 0, 5, 2, 2, 1});
    EXPECT_EQ(Generate({11, 12, 21}), 1u);
    ExpectArgs(Rand16Below_routine, {2, 2, 2, 3, 2, 1, 2, 8, 8, 5, 2});
    EXPECT_EQ(CallsTo(RollKindCollect_routine.address).size(), 0u); // called natively, not through the registry
    EXPECT_TRUE(CallsTo(RollFileUnload_routine.address).empty());
    const auto debug = CallsTo(DebugFormat256_routine.address);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[1].r1, 2u); // t
    EXPECT_EQ(debug[1].r3, 2u); // m: kinds 2 and 1
    // The second report is (format, t, 0, m, 0), with t and m told apart here: one roster kind, t = 2.
    calls.clear(), frees.clear(), allocs.clear(), callLog.calls.clear();
    heapTop = kHeapBase;
    Fill(kHeapBase, 2824, 0x5C);
    Roster({2});
    Script<Rand16Range_routine.address>({2, 4});
    Script<Rand16Below_routine.address>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Call(RollListGenerate_routine, {});
    const auto reports = CallsTo(DebugFormat256_routine.address);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[0].r0, kFormats);
    EXPECT_EQ((std::vector<u32>{reports[1].r0, reports[1].r1, reports[1].r2, reports[1].r3, reports[1].stack[0]}),
              (std::vector<u32>{kFormats + 64, 2, 0, 1, 0}));
    // Kinds past a byte are compared whole: 0x12C twice is one kind.
    calls.clear(), frees.clear(), allocs.clear(), callLog.calls.clear();
    heapTop = kHeapBase;
    Fill(kHeapBase, 2824, 0x5C);
    Roster({0x12C, 0x12C});
    Script<Rand16Range_routine.address>({2, 4});
    Script<Rand16Below_routine.address>({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Call(RollListGenerate_routine, {});
    const auto wide = CallsTo(DebugFormat256_routine.address);
    ASSERT_GE(wide.size(), 2u);
    EXPECT_EQ(wide[1].r3, 1u) << "m: one distinct kind";
}

TEST_F(RollRefillTest, AKeyAlreadyListedIsNotAddedTwice) {
    Roster({});
    pairKeyOf2 = 11; // kind 2's pick holds keys 12 and 11
    Script<Rand16Range_routine.address>({0, 8});
    Script<Rand16Below_routine.address>({0, 0, 0, 1, 4, 0});
    EXPECT_EQ(Generate({11, 21}), 1u);
    // One draw per pick: the duplicate spent kind 2's pick.
    ExpectArgs(Rand16Below_routine, {3, 2, 1, 11, 8, 2});
    const auto debug = CallsTo(DebugFormat256_routine.address);
    ASSERT_EQ(debug.size(), 3u);
    EXPECT_EQ(debug[2].r0, kFormats + 192);
    EXPECT_EQ(debug[2].r1, 11u);
}

TEST_F(RollRefillTest, NothingQualifyingClearsTheList) {
    Plant32(0x020130A8, 0);
    for (u32 own : {1u, 0u}) {
        SCOPED_TRACE(own);
        ownLoad = own;
        calls.clear();
        frees.clear();
        allocs.clear();
        Roster({});
        PutList({0x107, 0x207, 0x307, 0x407, 0x507, 0x607, 0x707, 0x807}); // cleared whole, high bytes too
        Script<Rand16Range_routine.address>({0, 4});
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RollListGenerate_routine, {}).r0, 0u);
        watch.ExpectChanges({ZerosAt(kList, 16)}); // the scratch block is not written
        ExpectCallsTo(MemAlloc_routine, {{2824, 15}});
        EXPECT_EQ(frees, std::vector<u32>{allocs.at(0).address});
        EXPECT_EQ(CallsTo(RollFileUnload_routine.address).size(), own);
        EXPECT_TRUE(CallsTo(Rand16Below_routine.address).empty());
    }
}

} // namespace
} // namespace roll_test
