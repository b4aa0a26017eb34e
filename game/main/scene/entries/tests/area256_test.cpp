// Searches, counts, progress records, state advance, settling and the
// requirement check over a planted area +0x100.
#include "game/main/scene/tests/scene_fixture.h"

namespace area256_test {
namespace {
using namespace scenetest;

constexpr u32 kArea = kBlock + 0x100;
constexpr u32 kRoster = 0x02173000;

class SceneArea256Test : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        PlantAnchorPools({0x0205ECF0, 0x0205ED80, 0x0205EE0C, 0x0205F004, 0x0205F0B4, 0x0205F460, 0x0205F4A0,
                          0x0205F500, 0x0205F580});
        Fill(kBlock, 0x400, 0);
        Plant32(0x0205F008, kRoster);
    }
    void At(u32 i, const Entry& e) { PutEntry(kArea + 32 * i, e); }
    s32 FindFrom(u32 start, u32 kind, u32 variant, u32 key) {
        Put8(kScratch + 0x900, variant);
        Put8(kScratch + 0x901, 0x5A); // the byte beside the variant is not part of it
        return static_cast<s32>(CallChanging(Area256FindFrom_routine, {start, kind, kScratch + 0x900, key}, {}));
    }
};

TEST_F(SceneArea256Test, FindMatchesKindVariantAndKeyIgnoringState) {
    At(1, {.state = 5, .kind = 3, .variant = 1, .key = 7});
    At(3, {.state = 0, .kind = 6, .variant = 2, .key = 7}); // a stale copy behind the used entries
    At(4, {.state = 6, .kind = 6, .variant = 3, .key = 8});
    At(5, {.state = 5, .kind = 6, .variant = 2, .key = 9});
    At(6, {.state = 5, .kind = 13, .key = 7});
    At(7, {.state = 5, .kind = 9, .variant = 1, .key = 2});         // the area's last entry
    At(2, {.state = 5, .kind = 6, .variant = 5, .key = 0x85});      // a key past 127
    At(0, {.state = 5, .kind = 12, .variant = 4, .key = 7});        // the last kind with a variant
    for (u32 i = 0; i < 8; i++) Put8(kArea + 32 * i + 3, 0xA0 + i); // the pads beside the variants
    for (u32 i = 0; i < 8; i++) Put8(kArea + 32 * i + 5, 0xB0 + i); // the second keys beside the keys
    struct Case {
        u32 start, kind, variant, key;
        s32 found;
    } cases[] = {
        {0, 3, 9, 7, 1},    {0, 3, 9, 0xFF, 1},  {2, 3, 9, 0xFF, -1}, {0, 6, 2, 0xFF, 3},
        {4, 6, 2, 0xFF, 5}, {0, 6, 3, 0xFF, 4},  {0, 6, 2, 9, 5},     {0, 13, 0, 7, -1},
        {8, 3, 9, 7, -1},   {0, 4, 0, 0xFF, -1}, {0, 9, 1, 2, 7},     {7, 9, 1, 0xFF, 7},
        {0, 6, 5, 0x85, 2}, {0, 6, 5, 5, -1},    {0, 12, 4, 7, 0},    {0, 12, 3, 0xFF, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindFrom(c.start, c.kind, c.variant, c.key), c.found) << c.start << " " << c.kind << " " << c.key;

    Put8(kScratch + 0x900, 2);
    GuestCallResult out = Call(Area256Find_routine, {6, kScratch + 0x900, 0xFF});
    EXPECT_EQ(out.r0, kArea + 96);
    EXPECT_EQ(out.r1, kArea);
    EXPECT_EQ(CallChanging(Area256Find_routine, {6, kScratch + 0x900, 1}, {}), 0u);
    // State 5 is looked for past the stale match.
    EXPECT_EQ(CallChanging(Area256FindState5_routine, {6, kScratch + 0x900, 0xFF}, {}), 1u);
    Put8(kArea + 32 * 5, 7);
    EXPECT_EQ(CallChanging(Area256FindState5_routine, {6, kScratch + 0x900, 0xFF}, {}), 0u);
}

TEST_F(SceneArea256Test, CountsOfActiveEntries) {
    const u32 states[] = {5, 6, 7, 8, 9, 4, 5, 0};
    for (u32 i = 0; i < 8; i++) At(i, {.state = states[i], .kind = i == 6 ? 12u : 1u, .key = i == 2 ? 3u : 4u});
    EXPECT_EQ(CallChanging(Area256CountKeyActive_routine, {4, 0}, {}), 4u);
    EXPECT_EQ(CallChanging(Area256CountKeyActive_routine, {4, 1}, {}), 3u);
    EXPECT_EQ(CallChanging(Area256CountKeyActive_routine, {3, 0}, {}), 1u);
    EXPECT_EQ(CallChanging(Area256KeyActive_routine, {3}, {}), 1u);
    EXPECT_EQ(CallChanging(Area256KeyActive_routine, {9}, {}), 0u);
    // The area's last entry counts, its key read as an unsigned byte.
    At(7, {.state = 8, .kind = 1, .key = 0x85, .key2 = 0x31});
    EXPECT_EQ(CallChanging(Area256CountKeyActive_routine, {0x85, 0}, {}), 1u);
    EXPECT_EQ(CallChanging(Area256KeyActive_routine, {0x85}, {}), 1u);
    // A key active only in a kind-12 entry is not active for the test that leaves kind 12 out.
    At(6, {.state = 5, .kind = 12, .key = 0x40});
    EXPECT_EQ(CallChanging(Area256CountKeyActive_routine, {0x40, 0}, {}), 1u);
    EXPECT_EQ(CallChanging(Area256KeyActive_routine, {0x40}, {}), 0u);
}

TEST_F(SceneArea256Test, EqualityAndKeyConflicts) {
    Returns(Entry32ValidateIfStaged_routine.address, 1);
    At(2, {.state = 5, .kind = 3, .key = 7, .key2 = 1, .random = 5});
    At(4, {.state = 0, .kind = 1, .key = 8, .key2 = 2, .random = 6});
    PutEntry(kScratch, {.state = 4, .kind = 3, .key = 7, .key2 = 1, .random = 5});
    EXPECT_EQ(CallChanging(Area256AnyEqual_routine, {kScratch}, {}), 1u);
    PutEntry(kScratch, {.state = 4, .kind = 1, .key = 8, .key2 = 2, .random = 6});
    EXPECT_EQ(CallChanging(Area256AnyEqual_routine, {kScratch}, {}), 0u) << "empty entries are not compared";
    At(7, {.state = 5, .kind = 1, .key = 9, .key2 = 3, .random = 7});  // the area's last entry
    At(8, {.state = 5, .kind = 1, .key = 10, .key2 = 4, .random = 8}); // just past the area: not its own
    PutEntry(kScratch, {.state = 4, .kind = 1, .key = 9, .key2 = 3, .random = 7});
    EXPECT_EQ(CallChanging(Area256AnyEqual_routine, {kScratch}, {}), 1u);

    At(5, {.state = 5, .kind = 1, .key = 0x85, .key2 = 0x90}); // keys past 127, read unsigned
    struct Case {
        Entry e;
        u32 valid, conflict;
    } cases[] = {
        {{.state = 4, .kind = 1, .key = 0x85, .key2 = 0x90}, 1, 1},
        {{.state = 4, .kind = 1, .key = 0x85, .key2 = 0x91}, 1, 0},
        {{.state = 4, .kind = 1, .key = 7, .key2 = 1}, 1, 1},
        {{.state = 4, .kind = 1, .key = 7, .key2 = 2}, 1, 0},
        {{.state = 4, .kind = 4, .key = 7, .key2 = 2}, 1, 1}, // single-key kind: the primary key alone
        {{.state = 4, .kind = 1, .key = 7, .key2 = 1}, 0, 0},
        {{.state = 4, .kind = 1, .key = 8, .key2 = 2}, 1, 0}, // held only by an empty entry
        {{.state = 4, .kind = 1, .key = 9, .key2 = 3}, 1, 1}, // held by the last entry
        {{.state = 4, .kind = 1, .key = 10, .key2 = 4}, 1, 0},
    };
    for (const Case& c : cases) {
        Returns(Entry32ValidateIfStaged_routine.address, c.valid);
        PutEntry(kScratch, c.e);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(Area256KeyInUse_routine, {kScratch}, {}), c.conflict) << c.e.kind << " " << c.e.key2;
        ExpectCallsTo(Entry32ValidateIfStaged_routine, {{kScratch}}); // (entry)
    }
}

TEST_F(SceneArea256Test, ProgressRecordsAndStateAdvance) {
    constexpr u32 kIdA = 0x115, kIdB = 0x116; // ids past a byte: copied as halfwords
    // Ids 50, -5 and -240 are held (ids are s16: they come sign-extended).
    auto held = [](u32* r) { return r[0] == 50 || r[0] == 0xFFFFFFFB || r[0] == 0xFFFFFF10 ? 1u : 0u; };
    Fake(GameRecHasId_routine.address, held);
    Fake(GameRecHasValue12to14_routine.address, held);
    Fake(GameRecRemoveId_routine.address, held);
    struct Case {
        u32 kind, variant, state;
        s32 idD;
        u32 key;
        u32 met, id2, doneState;
    } cases[] = {
        {1, 0, 8, 0, 0xFF, 1, kIdB, 8},  {1, 0, 5, 0, 0xFF, 0, kIdB, 5},    {1, 0, 8, 0, 6, 0, kIdB, 8},
        {0, 0, 8, 0, 0xFF, 1, 0, 8},     {11, 0, 8, 0, 0xFF, 1, kIdA, 8},   {4, 0, 5, 50, 0xFF, 1, 0, 8},
        {4, 0, 5, 51, 0xFF, 0, 0, 5},    {4, 0, 6, 50, 0xFF, 0, 0, 6},      {6, 4, 6, 50, 0xFF, 1, 0, 8},
        {6, 4, 8, 50, 0xFF, 0, 0, 8},    {6, 1, 8, 50, 0xFF, 1, 0, 8},      {9, 0, 8, 50, 0xFF, 1, kIdB, 8},
        {9, 0, 5, 50, 0xFF, 0, kIdB, 5}, {12, 0, 8, 50, 0xFF, 1, 0, 8},     {13, 0, 8, 50, 0xFF, 0, 0, 8},
        {4, 0, 5, -5, 0xFF, 1, 0, 8},    {6, 4, 6, -5, 0xFF, 1, 0, 8},      {4, 0, 5, -240, 0xFF, 1, 0, 8},
        {6, 4, 6, -240, 0xFF, 1, 0, 8},  {9, 0, 8, -240, 0xFF, 1, kIdB, 8}, {12, 0, 8, -240, 0xFF, 1, 0, 8},
    };
    const u32 rec = kScratch + 0x800;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.variant << " state " << c.state);
        PutEntry(kScratch, {.state = c.state,
                            .kind = c.kind,
                            .variant = c.variant,
                            .key = 5,
                            .idA = kIdA,
                            .idB = kIdB,
                            .idD = c.idD});
        Fill(rec, 6, 0xEE);
        // The game-state test is asked, with id D, only for a kind and state that have one.
        const bool v4 = c.kind == 6 && c.variant == 4;
        const bool inState = c.kind == 9 ? c.state == 8 : c.state == 5 || (v4 ? c.state == 6 : c.state == 8);
        const std::vector<ArgList> idD = {{static_cast<u32>(c.idD)}}, none;
        callLog.calls.clear();
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(RecordKindDispatch13_routine, {rec, kScratch, c.key}).r0, c.met);
            watch.ExpectChanges({At8(rec, c.met), At16(rec + 2, kIdA), At16(rec + 4, c.id2)}); // +1 is a pad
        }
        const bool holds = (c.kind == 4 || c.kind == 6 || c.kind == 9) && inState;
        ExpectCallsTo(GameRecHasId_routine, holds ? idD : none);
        ExpectCallsTo(GameRecHasValue12to14_routine, c.kind == 12 && c.state == 8 ? idD : none);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(Entry32CheckDone_routine, {kScratch});
        watch.ExpectChanges({At8(kScratch, c.doneState)}); // the state alone
        // Kind 4 asks whether the id is held; kinds 6 and 9 take it out of the bag.
        ExpectCallsTo(GameRecHasId_routine, c.kind == 4 && (c.state == 5 || c.state == 8) ? idD : none);
        ExpectCallsTo(GameRecRemoveId_routine, (c.kind == 6 || c.kind == 9) && inState ? idD : none);
    }
    // A key past 127 is compared as an unsigned byte, apart from the secondary key.
    PutEntry(kScratch, {.state = 8, .kind = 1, .key = 0x85, .key2 = 0x21, .idA = kIdA, .idB = kIdB});
    EXPECT_EQ(Call(RecordKindDispatch13_routine, {rec, kScratch, 0x85}).r0, 1u);
}

TEST_F(SceneArea256Test, SettleEmptiesFinishedEntriesAndCompacts) {
    constexpr u32 kCompare = 0x02300000;
    Plant32(0x0205F584, kCompare);
    Fake(kCompare, [](u32*) { return 0u; });
    // Every byte of the area apart, so that a move or an emptying shows whole.
    PlantDistinct(kArea, 0x100, 3);
    At(0, {.state = 5, .key = 1, .key2 = 11, .paramKind = 21});
    At(1, {.state = 8, .key = 2, .key2 = 12, .paramKind = 22});
    At(2, {.state = 5, .key = 3, .key2 = 13, .paramKind = 23});
    At(3, {.state = 6, .key = 4, .key2 = 14, .paramKind = 24});
    At(4, {.state = 7, .key = 5, .key2 = 15, .paramKind = 25});
    for (u32 i = 5; i < 8; i++) Put8(kArea + 32 * i, 0);
    At(8, {.state = 6, .key = 9}); // finished, but the first entry past the area's eight: kept
    const std::vector<u8> kept = Bytes(kArea + 64, 32);
    auto emptied = [](u32 i) {
        const u32 e = kArea + 32 * i;
        return std::vector<ChangedBytes>{At8(e, 0), At8(e + scene::kEntryKey, 0xFF), At8(e + scene::kEntryKey2, 0),
                                         At8(e + scene::kEntryParamKind, 0)};
    };
    MemoryWatch watch = WatchMemory();
    Call(Area256Settle_routine, {});
    // Entries 3 and 4 emptied; entry 1 emptied, then entry 2 moved over it and its state cleared behind.
    std::vector<ChangedBytes> effect = emptied(3);
    for (const ChangedBytes& c : emptied(4)) effect.push_back(c);
    effect.push_back({kArea + 32, kept});
    effect.push_back(At8(kArea + 64, 0));
    for (u32 i = 5; i < 8; i++) effect.push_back(At8(kArea + 32 * i, 0)); // the free tail's states are cleared too
    watch.ExpectChanges(effect);
    ExpectCallsTo(kCompare, {{kArea, kArea + 32}}); // the two kept entries are compared once
}

TEST_F(SceneArea256Test, KeyState5LookupHandsTheEntryToTheKindList) {
    Spy(RosterMemberInitA_routine.address);
    At(0, {.state = 5, .kind = 1, .key = 7});
    At(1, {.state = 6, .kind = 3, .key = 7});
    At(2, {.state = 5, .kind = 10, .variant = 4, .key = 7, .idA = -240});
    Put8(kArea + 64 + 3, 0x01); // the unnamed byte after the variant is not part of it
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Area256KeyState5Lookup_routine, {7, 0x44}).r0, kArea + 64);
    watch.ExpectUnchanged(); // the pair it hands on lives on its stack
    const fentest::Call call = CallsTo(RosterMemberInitA_routine.address).at(0);
    ExpectCallsTo(RosterMemberInitA_routine, {{0x44, 0xFFFFFF10, 0, call.r3, 0}});
    EXPECT_EQ(Peek8(call.r3), 0xFAu);
    EXPECT_EQ(Peek8(call.r3 + 1), 1u);
    EXPECT_EQ(Call(Area256KeyState5Lookup_routine, {8, 0x44}).r0, 0u);
    ExpectCallsTo(RosterMemberInitA_routine, {{0x44, 0xFFFFFF10, 0, call.r3, 0}});
    // Kinds 6 and 10/3 have two keys; kind 2 and, in the last entry, kind 5 one.
    Fill(kArea, 0x100, 0);
    At(0, {.state = 5, .kind = 6, .key = 7});
    At(1, {.state = 5, .kind = 10, .variant = 3, .key = 7});
    At(2, {.state = 5, .kind = 2, .key = 7, .idA = 4});
    At(7, {.state = 5, .kind = 5, .key = 0x89, .key2 = 0x21, .idA = 5}); // a key past 127
    EXPECT_EQ(CallChanging(Area256KeyState5Lookup_routine, {7, 0x44}, {}), kArea + 64);
    EXPECT_EQ(CallChanging(Area256KeyState5Lookup_routine, {0x89, 0x44}, {}), kArea + 224);
}

TEST_F(SceneArea256Test, RequirementCheckAgainstTheTeam) {
    // Members 1 and 2 of kinds 100 and 200 (record m at +68m, kind at +4).
    Put16(kRoster + 68 * 1 + 4, 100);
    Put16(kRoster + 68 * 2 + 4, 200);
    Fake(KindFoldB_routine.address, [](u32* r) { return r[0]; });
    // Kinds from 600 are another form of kind - 600: the base form differs from the folded kind there.
    Fake(KindBaseForm_routine.address, [](u32* r) { return static_cast<s32>(r[0]) >= 600 ? r[0] - 600 : r[0]; });
    Fake(KindAltForm_routine.address, [](u32* r) { return r[0] + 1; });
    Fake(KindDefByte20At_routine.address, [](u32* r) { return r[0] / 100 + 10 * r[1]; }); // 100 -> 1, 11
    Fake(RosterActiveList_routine.address, [this](u32* r) {
        Put16(r[0], 1);
        Put16(r[0] + 2, 2);
        return 2u;
    });
    Returns(Def12ByteB_routine.address, 0);
    struct Case {
        Entry e;
        u32 result, a, b;
        u32 key = 7; // asked for
    } cases[] = {
        {{.state = 5, .key = 7, .extra = 1, .extraValue = 200}, 0, 0, 0},
        {{.state = 5, .key = 7, .extra = 1, .extraValue = 99}, 0, 0, 0},  // alt form 100
        {{.state = 5, .key = 7, .extra = 1, .extraValue = 800}, 0, 0, 0}, // base form 200
        {{.state = 5, .key = 7, .extra = 1, .extraValue = 300}, 1, 0, 300},
        {{.state = 5, .key = 7, .extra = 0, .extraValue = 12}, 0, 0, 0},
        {{.state = 5, .key = 7, .extra = 0, .extraValue = 13}, 1, 13, 0},
        {{.state = 6, .key = 7, .extra = 0, .extraValue = 13}, 0, 0, 0},
        {{.state = 5, .key = 8, .extra = 0, .extraValue = 13}, 0, 0, 0},
        {{.state = 5, .key = 7, .extra = 2, .extraValue = 13}, 0, 0, 0},
        {{.state = 5, .key = 7, .extra = 1, .extraValue = 0x100}, 1, 0, 0x100},    // a kind past a byte
        {{.state = 5, .key = 7, .extra = 0, .extraValue = 0}, 0, 0, 0},            // no requirement: nothing asked
        {{.state = 5, .key = 0x87, .extra = 0, .extraValue = 13}, 1, 13, 0, 0x87}, // a key past 127
        // A kind-pair value past a byte, whose low byte alone is 13 or 0.
        {{.state = 5, .key = 7, .extra = 0, .extraValue = 0x10D}, 1, 0x10D, 0},
        {{.state = 5, .key = 7, .extra = 0, .extraValue = 0x100}, 1, 0x100, 0},
    };
    // The results apart, each with a neighbour of its own that no store may reach.
    const u32 a = kScratch + 0x800, b = kScratch + 0x804;
    const auto results = [this, a, b] {
        Put16(a, 0x5555), Put16(a + 2, 0x6666);
        Put16(b, 0x5555), Put16(b + 2, 0x7777);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e.extra << " " << c.e.extraValue);
        At(3, c.e);
        // The bytes beside the state, key, flag and value are not part of them.
        Put8(kArea + 96 + scene::kEntryKind, 3);
        Put8(kArea + 96 + scene::kEntryKey2, 0x21);
        Put8(kArea + 96 + scene::kEntryExtra + 1, 0x44);
        Put16(kArea + 96 + scene::kEntryExtraValue + 2, 0x99);
        results();
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Area256RequirementCheck_routine, {c.key, a, b}).r0, c.result);
        watch.ExpectChanges({At16(a, c.a), At16(b, c.b)});
        if (c.e.extraValue == 0) {
            ExpectCallsTo(KindDefByte20At_routine, {});
        }
        if (c.e.extraValue == 0x10D) {
            // (kind, which byte) for each member, both bytes, none met.
            ExpectCallsTo(KindDefByte20At_routine, {{100, 0}, {100, 1}, {200, 0}, {200, 1}});
        }
        // A kind requirement of an entry the key names: the fold's result has its base and alternate forms
        // taken (the fold is the identity here); the list of the team in the check's own frame.
        const bool kindRequirement = c.e.extra == 1 && c.e.state == 5 && c.e.key == c.key && c.e.extraValue != 0;
        const std::vector<ArgList> folded = {{c.e.extraValue}};
        ExpectCallsTo(KindBaseForm_routine, kindRequirement ? folded : std::vector<ArgList>{});
        ExpectCallsTo(KindAltForm_routine, kindRequirement ? folded : std::vector<ArgList>{});
        const std::vector<fentest::Call> team = CallsTo(RosterActiveList_routine.address);
        ASSERT_EQ(team.size(), 1u);
        ExpectCallsTo(RosterActiveList_routine, {{team[0].sp}});
    }
    // A member of a negative kind: -200 reaches the fold and the definition bytes sign-extended.
    Put16(kRoster + 68 * 3 + 4, 0xFF38);
    Fake(KindDefByte20At_routine.address, [](u32* r) { return r[0] == 0xFFFFFF38 ? 5u : r[0] / 100 + 10 * r[1]; });
    Fake(RosterActiveList_routine.address, [this](u32* r) {
        Put16(r[0], 3);
        return 1u;
    });
    for (auto [flag, value] : {std::pair{1u, 0xFF38u}, {0u, 5u}}) {
        SCOPED_TRACE(flag);
        At(3, {.state = 5, .key = 7, .extra = flag, .extraValue = value});
        results();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Area256RequirementCheck_routine, {7, a, b}).r0, 0u);
        watch.ExpectChanges({At16(a, 0), At16(b, 0)});
    }
    Fake(KindDefByte20At_routine.address, [](u32* r) { return r[0] / 100 + 10 * r[1]; });
    // Team member indices run past a byte: member 300 holds kind 300, member 44
    // (its low byte) another kind.
    Put16(kRoster + 68 * 300 + 4, 300);
    Put16(kRoster + 68 * 44 + 4, 100);
    Fake(RosterActiveList_routine.address, [this](u32* r) {
        Put16(r[0], 300);
        return 1u;
    });
    for (auto [flag, value] : {std::pair{1u, 300u}, {0u, 3u}}) { // the kind itself, its kind-pair byte 300 / 100
        SCOPED_TRACE(flag);
        At(3, {.state = 5, .key = 7, .extra = flag, .extraValue = value});
        results();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Area256RequirementCheck_routine, {7, a, b}).r0, 0u);
        watch.ExpectChanges({At16(a, 0), At16(b, 0)});
    }
    // The one team member of a single-member key; an empty team clears both results.
    callLog.calls.clear();
    Returns(Def12ByteB_routine.address, 1);
    Returns(RosterTeamMember_routine.address, 0x80); // member 128 is no negative byte
    Put16(kRoster + 68 * 0x80 + 4, 200);
    At(3, {.state = 5, .key = 7, .extra = 1, .extraValue = 100});
    EXPECT_EQ(Call(Area256RequirementCheck_routine, {7, a, b}).r0, 1u);
    EXPECT_EQ(Peek16(b), 100u);
    // Member 0 is a member: its kind meets the requirement.
    Returns(RosterTeamMember_routine.address, 0);
    Put16(kRoster + 4, 100);
    results();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Area256RequirementCheck_routine, {7, a, b}).r0, 0u);
        watch.ExpectChanges({At16(a, 0), At16(b, 0)});
    }
    Returns(RosterTeamMember_routine.address, 0xFFFFFFFF);
    results();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Area256RequirementCheck_routine, {7, a, b}).r0, 1u);
    watch.ExpectChanges({At16(a, 0), At16(b, 0)});
    ExpectCallsTo(Def12ByteB_routine, {{7}, {7}, {7}});
    // The extra id is a signed halfword: it reaches the fold sign-extended.
    Returns(Def12ByteB_routine.address, 0);
    At(3, {.state = 5, .key = 7, .extra = 1, .extraValue = 0xFFF0});
    callLog.calls.clear();
    Call(Area256RequirementCheck_routine, {7, a, b});
    ASSERT_FALSE(CallsTo(KindFoldB_routine.address).empty());
    EXPECT_EQ(CallsTo(KindFoldB_routine.address)[0].r0, 0xFFFFFFF0u);
}

} // namespace
} // namespace area256_test
