// Entry generation from planted templates with doubles for the choosers and
// checks: the result codes, the fields written per group mode, list reuse,
// the alternate forms and the finishing by kind.
#include <optional>

#include "game/main/scene/tests/scene_fixture.h"

namespace generate_test {
namespace {
using namespace scenetest;

constexpr u32 kTpl = 0x02178000, kIds = 0x02178100, kEntry = kScratch;

class SceneGenerateTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        Plant32(0x0205E234, 0); // every kind's ids must match
        Plant32(0x0205DFA4, kAnchor);
        for (u32 i = 0; i < 8; i++) Put16(kIds + 2 * i, 500 + i);
        Fake(EntryIdListGet_routine.address, [](u32* r) {
            RecompWrite32(r[0], kIds);
            return 3u;
        });
        Fake(KeyPairPickRandom_routine.address, [this](u32* r) {
            Put8(r[2], Peek8(r[1]));
            Put8(r[2] + 1, key2);
            return 1u;
        });
        Returns(Entry32CheckKeys_routine.address, 1);
        Returns(KeyOfferable_routine.address, 1);
        Returns(Mt19937Next_routine.address, 0xABCDEF12);
        Returns(Entry32CheckIdA_routine.address, 1);
        Returns(Entry32CheckIdB_routine.address, 1);
        Returns(PoolJumpFlagOne_routine.address, 1);
        Returns(KindAllowedNormalised_routine.address, 1);
        Returns(KindOfferable_routine.address, 1);
        Returns(ValueMarkedForAnyId_routine.address, 1);
        Returns(Def12ByteB_routine.address, 0);
        Fake(KindAltForm_routine.address, [](u32* r) { return r[0] + 1000; });
        Returns(EntrySymbolPick_routine.address, 0x5C);
        Returns(Rand16Below_routine.address, 1);
        Fill(kTpl, 34, 0);
        Template({.kind = 1});
    }
    struct Tpl {
        u32 kind = 1, variant = 0;
        u32 keyMode = 1, key = 10;
        u32 modeA = 1, countA = 0, valueA = 20;
        u32 modeB = 1, countB = 0, valueB = 21;
        u32 modeC = 9, countC = 0, valueC = 22;
        u32 modeD = 1, countD = 0, valueD = 30;
    };
    void Template(const Tpl& t) {
        const u32 fields[][2] = {{2, t.modeD},   {4, t.countD},  {6, t.valueD},  {8, t.keyMode}, {12, t.key},
                                 {14, t.modeA},  {16, t.countA}, {18, t.valueA}, {20, t.modeB},  {22, t.countB},
                                 {24, t.valueB}, {26, t.modeC},  {28, t.countC}, {30, t.valueC}};
        for (auto [at, v] : fields) Put16(kTpl + at, v);
        Put8(kTpl + 32, t.kind);
        Put8(kTpl + 33, t.variant);
    }
    // Runs the generator on an entry of filler bytes, watching memory from
    // there and logging only this call.
    u32 Generate() {
        watch.reset();
        Fill(kEntry, 32, 0xEE);
        callLog.calls.clear();
        watch.emplace(*nds);
        return Call(Entry32Generate_routine, {kTpl, kEntry}).r0;
    }
    // The generator's local record, found by the first list fetch's argument (local +16).
    u32 Locals() const { return CallsTo(EntryIdListGet_routine.address).at(0).r0 - 16; }
    // What Entry32Reset leaves in an entry emptied after these stores.
    static std::vector<ChangedBytes> Emptied(std::vector<ChangedBytes> before) {
        before.insert(before.end(), {At8(kEntry + scene::kEntryState, 0), At8(kEntry + scene::kEntryKey, 0xFF),
                                     At8(kEntry + scene::kEntryKey2, 0), At8(kEntry + scene::kEntryParamKind, 0)});
        return before;
    }
    // The start's stores: state, kind and variant from the template.
    static std::vector<ChangedBytes> Started(u32 kind, u32 variant) {
        return {At8(kEntry + 1, kind), At8(kEntry + 2, variant)};
    }
    // A finished entry's whole set of fields (the random word is the default draw's).
    struct Finished {
        u32 kind = 1, variant = 0, key = 10, key2 = 3;
        u32 idA = 20, idB = 20, idC = 0, idD = 30;
        u32 symbol = 0, extra = 0, extraValue = 0;
    };
    static std::vector<ChangedBytes> Fields(const Finished& f) {
        return {At8(kEntry, 4),
                At8(kEntry + 1, f.kind),
                At8(kEntry + 2, f.variant),
                At8(kEntry + 4, f.key),
                At8(kEntry + 5, f.key2),
                At32(kEntry + 8, 0xCDEF12),
                At8(kEntry + 0x0C, f.symbol),
                At16(kEntry + 0x0E, f.idA),
                At16(kEntry + 0x10, f.idB),
                At16(kEntry + 0x12, f.idC),
                At16(kEntry + 0x14, f.idD),
                At8(kEntry + 0x1A, f.extra),
                At16(kEntry + 0x1C, f.extraValue)};
    }
    std::optional<MemoryWatch> watch;
    u32 key2 = 3;
};

TEST_F(SceneGenerateTest, EmptyIdListStopsBeforeAnyField) {
    Returns(EntryIdListGet_routine.address, 0);
    EXPECT_EQ(Generate(), 2u);
    watch->ExpectChanges(Emptied({}));
    ExpectCallsTo(EntryIdListGet_routine, {{Locals() + 16}});
    EXPECT_EQ(callLog.calls.size(), 1u) << "nothing asked after the empty list";
    // Group A of mode 4 draws from a second list: empty it stops with 2, nothing drawn; four ids are drawn from.
    Template({.modeA = 4});
    Returns(Rand16BelowAlt_routine.address, 1);
    for (u32 second : {0u, 4u}) {
        SCOPED_TRACE(second);
        u32 lists = 0;
        Fake(EntryIdListGet_routine.address, [&lists, second](u32* r) {
            RecompWrite32(r[0], kIds);
            return lists++ == 0 ? 3u : second;
        });
        const u32 result = Generate();
        ExpectCallsTo(EntryIdListGet_routine, {{Locals() + 16}, {Locals() + 8}});
        if (second == 0) {
            EXPECT_EQ(result, 2u);
            ExpectCallsTo(Rand16BelowAlt_routine, {});
        } else {
            EXPECT_NE(result, 2u);
            ExpectCallsTo(Rand16BelowAlt_routine, {{4}});
        }
    }
}

TEST_F(SceneGenerateTest, CompleteEntryFromFixedGroups) {
    EXPECT_EQ(Generate(), 0u);
    // Ids must match: B = A. The parameter (+0x16..+0x19) is the caller's; +3, +6 and the pads keep their bytes.
    watch->ExpectChanges(Fields({}));
    const u32 loc = Locals();
    // Key mode 1 skips the availability test; a single key pair from the template's key.
    ExpectCallList({{EntryIdListGet_routine.address, {loc + 16}},
                    {KeyPairPickRandom_routine.address, {1, loc + 4, loc + 5, 0}},
                    {Entry32CheckKeys_routine.address, {1, kTpl + 33, loc + 5}},
                    {Mt19937Next_routine.address, {}},
                    {Entry32CheckIdA_routine.address, {1, kTpl + 33, 20, 1}},
                    {KindAllowedNormalised_routine.address, {20}},
                    {Entry32CheckIdB_routine.address, {1, kTpl + 33, 30}},
                    {Def12ByteB_routine.address, {10}}});

    // Group values are signed: -20 reaches the checks sign-extended.
    Template({.valueA = 0xFFEC});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.idA = 0xFFEC, .idB = 0xFFEC}));
    ExpectCallsTo(Entry32CheckIdA_routine, {{1, kTpl + 33, 0xFFFFFFEC, 1}});
    ExpectCallsTo(KindAllowedNormalised_routine, {{0xFFFFFFEC}});
    // Key mode 0 asks about the key's low byte, read unsigned.
    Template({.keyMode = 0, .key = 0x1285});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.key = 0x85}));
    ExpectCallsTo(KeyOfferable_routine, {{0x85}});
    // Modes past a byte are above 4: ids A and D are left as they are (B follows A).
    Template({.modeA = 0x101, .modeD = 0x100});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.idA = 0xEEEE, .idB = 0xEEEE, .idD = 0xEEEE}));
    ExpectCallsTo(Entry32CheckIdA_routine, {});
    ExpectCallsTo(Entry32CheckIdB_routine, {});
    Template({});

    // Id D of group mode 0 must be marked for some id; mode 1 takes it unasked.
    Returns(ValueMarkedForAnyId_routine.address, 0);
    EXPECT_EQ(Generate(), 0u);
    ExpectCallsTo(ValueMarkedForAnyId_routine, {});
    Template({.modeD = 0});
    EXPECT_EQ(Generate(), 1u);
    ExpectCallsTo(ValueMarkedForAnyId_routine, {{30}});
    std::vector<ChangedBytes> written = Started(1, 0);
    written.insert(written.end(), {At32(kEntry + 8, 0xCDEF12), At16(kEntry + 0x0E, 20), At16(kEntry + 0x10, 20),
                                   At16(kEntry + 0x12, 0)});
    watch->ExpectChanges(Emptied(written)); // id D never stored
}

TEST_F(SceneGenerateTest, FailuresEmptyTheEntry) {
    struct Case {
        const char* what;
        Tpl tpl;
        u32 offerable, pickKeys, checkKeys, checkIdA;
        u32 result, phase; // the phase that fails
    } cases[] = {
        {"key mode 0, key closed", {.keyMode = 0}, 0, 1, 1, 1, 1, 1},
        {"no key pair, two keys", {}, 1, 0, 1, 1, 2, 1},
        {"no key pair, single-key kind", {.kind = 3}, 1, 0, 1, 1, 1, 1},
        {"keys refused", {}, 1, 1, 0, 1, 1, 1},
        {"id A refused", {}, 1, 1, 1, 0, 1, 2},
        {"kind 14 variant 2", {.kind = 14, .variant = 2}, 1, 1, 1, 1, 1, 5},
        {"key mode 5 needs kind 3/3", {.keyMode = 5}, 1, 1, 1, 1, 1, 1},
        {"key mode 5, kind 3 only", {.kind = 3, .variant = 0, .keyMode = 5}, 1, 1, 1, 1, 1, 1},
        {"key mode 5, variant 3 only", {.kind = 10, .variant = 3, .keyMode = 5}, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Template(c.tpl);
        Returns(KeyOfferable_routine.address, c.offerable);
        Returns(KeyPairPickRandom_routine.address, c.pickKeys);
        Returns(Entry32CheckKeys_routine.address, c.checkKeys);
        Returns(Entry32CheckIdA_routine.address, c.checkIdA);
        EXPECT_EQ(Generate(), c.result);
        // Emptied; the fields stored before the failure keep what was written.
        std::vector<ChangedBytes> written = Started(c.tpl.kind, c.tpl.variant);
        if (c.phase >= 2) written.push_back(At32(kEntry + 8, 0xCDEF12));
        if (c.phase == 5)
            written.insert(written.end(), {At16(kEntry + 0x0E, 20), At16(kEntry + 0x10, 20), At16(kEntry + 0x12, 0),
                                           At16(kEntry + 0x14, 30), At8(kEntry + 0x1A, 0), At16(kEntry + 0x1C, 0),
                                           At8(kEntry + 0x0C, 0)});
        watch->ExpectChanges(Emptied(written));
    }
}

TEST_F(SceneGenerateTest, OtherKeyModesDrawFromTheByteListAndCheckByKind) {
    const u32 list = kScratch + 0x300;
    Put8(list, 0x90), Put8(list + 1, 0x20);
    Plant32(kAnchor + 0x08, list);
    Plant32(kAnchor + 0x0C, 2);
    struct Case {
        u32 kind, variant;
        u32 byteB, byteA, classLow;
        u32 result;
    } cases[] = {
        {3, 0, 3, 1, 1, 1},  {3, 0, 4, 1, 1, 0},  {2, 0, 3, 1, 1, 1}, {5, 0, 3, 1, 1, 1}, {6, 0, 0, 1, 0, 1},
        {6, 0, 0, 1, 1, 0},  {7, 0, 0, 0, 1, 1},  {7, 0, 0, 1, 0, 1}, {7, 0, 0, 1, 1, 0}, {10, 4, 3, 1, 1, 1},
        {10, 4, 4, 1, 1, 0}, {10, 3, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {8, 0, 0, 0, 0, 0},
    };
    for (u32 mode : {2u, 4u, 6u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " kind " << c.kind << "/" << c.variant);
            Template({.kind = c.kind, .variant = c.variant, .keyMode = mode});
            Returns(Def12ByteB_routine.address, c.byteB);
            Returns(Def12ByteA_routine.address, c.byteA);
            Returns(KeyClassLow_routine.address, c.classLow);
            const u32 got = Generate();
            if (c.result) {
                EXPECT_EQ(got, c.result);
                watch->ExpectChanges(Emptied(Started(c.kind, c.variant)));
            } else {
                EXPECT_NE(got, 1u) << "the key is accepted";
                EXPECT_EQ(Peek8(kEntry + 4), 0x90u) << "the list's key";
            }
            const u32 loc = Locals();
            const u32 single = c.kind - 2 <= 3 || (c.kind == 10 && c.variant == 4) ? 1 : 0;
            ExpectCallsTo(KeyPairPickRandom_routine, {{2, list, loc + 5, single}});
            ExpectCallsTo(KeyOfferable_routine, {});
            // A single-key kind checks the drawn key's definition byte; a kept entry asks it again for its
            // extra part.
            std::vector<ArgList> byteB(single + (c.result == 0 ? 1 : 0), ArgList{0x90});
            ExpectCallsTo(Def12ByteB_routine, byteB);
            const bool byA = c.kind == 7, byClass = c.kind == 6 || c.kind == 7;
            ExpectCallsTo(Def12ByteA_routine, byA ? std::vector<ArgList>{{0x90}} : std::vector<ArgList>{});
            ExpectCallsTo(KeyClassLow_routine, byClass && (!byA || c.byteA) ? std::vector<ArgList>{{loc + 5, c.kind}}
                                                                            : std::vector<ArgList>{});
        }
    }
    // The count is a whole word: one whose low half is 0 still draws, and is handed on whole.
    Template({.keyMode = 2});
    Plant32(kAnchor + 0x0C, 0x10000);
    EXPECT_EQ(Generate(), 0u);
    ExpectCallsTo(KeyPairPickRandom_routine, {{0x10000, list, Locals() + 5, 0}});
    // An empty byte list: 2 before any draw; no pair drawn: 1 for a single-key kind, else 2.
    Plant32(kAnchor + 0x0C, 0);
    EXPECT_EQ(Generate(), 2u);
    ExpectCallsTo(KeyPairPickRandom_routine, {});
    Plant32(kAnchor + 0x0C, 2);
    Returns(KeyPairPickRandom_routine.address, 0);
    EXPECT_EQ(Generate(), 2u);
    Template({.kind = 3, .keyMode = 2});
    EXPECT_EQ(Generate(), 1u);
}

TEST_F(SceneGenerateTest, IdDByGroupMode) {
    // The second id table: ids 300.. with -10 at entry 5.
    const u32 table = 0x02179600;
    Plant32(0x02062810, kScratch + 0x140); // the real IdTableBaseB
    Plant32(kScratch + 0x140 + 16, table);
    for (u32 i = 0; i < 8; i++) Put16(table + 2 * i, 300 + i);
    Put16(table + 2 * 5, 0xFF16); // -234
    Returns(Rand16BelowAlt_routine.address, 1);
    // Mode 3: entry 1 of the slice from 4, checked as id D.
    Template({.variant = 5, .modeD = 3, .countD = 3, .valueD = 4});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.variant = 5, .idD = 0xFF16}));
    ExpectCallsTo(Rand16BelowAlt_routine, {{3}});
    ExpectCallsTo(Entry32CheckIdB_routine, {{1, kTpl + 33, 0xFFFFFF16}});
    // Mode 2: the slice's marked ids (odd ones and -10) into a list, one drawn from it.
    Fake(ValueMarkedForAnyId_routine.address, [](u32* r) { return (r[0] & 1) || r[0] == 0xFFFFFF16 ? 1u : 0u; });
    Template({.variant = 5, .modeD = 2, .countD = 4, .valueD = 2});
    allocs.clear();
    EXPECT_EQ(Generate(), 0u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 8u);
    EXPECT_EQ(allocs[0].kind, 15u);
    std::vector<ChangedBytes> effect = Fields({.variant = 5, .idD = 0xFF16});
    effect.push_back(
        {allocs[0].address, {303 & 0xFF, 303 >> 8, 0x16, 0xFF, 0xA5, 0xA5, 0xA5, 0xA5}}); // the filler past
    watch->ExpectChanges(effect);
    ExpectCallsTo(ValueMarkedForAnyId_routine, {{302}, {303}, {304}, {0xFFFFFF16}});
    ExpectCallsTo(Rand16BelowAlt_routine, {{2}});
    ExpectCallsTo(MemFree_routine, {{allocs[0].address}});
    ExpectCallsTo(Entry32CheckIdB_routine, {{1, kTpl + 33, 0xFFFFFF16}});
    // After id B drew from a list of its own, id D's list still fills from its first slot.
    Plant32(0x0205E234, 1u << 0); // kind 1's ids need not match
    Fake(IdListFilter_routine.address, [this](u32* r) {
        Put16(0x02179000, 600), Put16(0x02179002, 601);
        Plant32(r[0], 0x02179000);
        return 2u;
    });
    Template({.variant = 5, .modeB = 2, .countB = 4, .valueB = 1, .modeD = 2, .countD = 4, .valueD = 2});
    allocs.clear();
    EXPECT_EQ(Generate(), 0u);
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(Bytes(allocs[0].address, 4), (std::vector<u8>{303 & 0xFF, 303 >> 8, 0x16, 0xFF}));
    ExpectCallsTo(Rand16BelowAlt_routine, {{2}}); // over the two it kept
    Plant32(0x0205E234, 0);
    // None marked: the list freed, 1.
    Returns(ValueMarkedForAnyId_routine.address, 0);
    allocs.clear();
    EXPECT_EQ(Generate(), 1u);
    ExpectCallsTo(MemFree_routine, {{allocs.at(0).address}});
    ExpectCallsTo(Entry32CheckIdB_routine, {});
    // Mode 4: the anchor's third list, 70 when it is empty; unchecked.
    const u32 list3 = kScratch + 0x180;
    Plant32(kAnchor + 0x00, list3);
    Plant32(kAnchor + 0x04, 3);
    Put16(list3, 1), Put16(list3 + 2, 0xFF05), Put16(list3 + 4, 3);
    Template({.modeD = 4});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.idD = 0xFF05}));
    ExpectCallsTo(Rand16BelowAlt_routine, {{3}});
    ExpectCallsTo(Entry32CheckIdB_routine, {});
    // The third list's count is a whole word: a low half of 0 still draws, the bound handed on whole.
    Plant32(kAnchor + 0x04, 0x10000);
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.idD = 0xFF05}));
    ExpectCallsTo(Rand16BelowAlt_routine, {{0x10000}});
    Plant32(kAnchor + 0x04, 0);
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.idD = 70}));
    ExpectCallsTo(Rand16BelowAlt_routine, {});
    // A listed 0 is rolled again until the id is of no class 0/1 and not excluded; kinds 6 and 7 fail.
    Plant32(kAnchor + 0x04, 3);
    Put16(list3 + 2, 0);
    u32 roll = 0;
    Fake(EntryParamRoll_routine.address, [&](u32* r) {
        static const u32 rolls[] = {0xFFCE, 183, 0xFF38, 60}; // ids are signed halfwords
        Put16(r[2], rolls[std::min<u32>(roll++, 3)]);
    });
    Fake(Rec16IsClass0or1_routine.address, [](u32* r) { return r[0] == 0xFFFFFFCE ? 1u : 0u; });
    Fake(IdNotIn178_183_187_routine.address, [](u32* r) { return r[0] == 183 || r[0] == 0xFFFFFF38 ? 0u : 1u; });
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.idD = 60}));
    ExpectCallsTo(EntryParamRoll_routine, std::vector<ArgList>(4, ArgList{kEntry + 4, 1, kEntry + 0x14}));
    ExpectCallsTo(Rec16IsClass0or1_routine, {{0xFFFFFFCE}, {183}, {0xFFFFFF38}, {60}});
    ExpectCallsTo(IdNotIn178_183_187_routine, {{183}, {0xFFFFFF38}, {60}});
    for (u32 kind : {6u, 7u}) {
        SCOPED_TRACE(kind);
        Template({.kind = kind, .modeD = 4});
        EXPECT_EQ(Generate(), 1u);
        ExpectCallsTo(EntryParamRoll_routine, {});
    }
    // A kind byte past 0x7F reaches the roll and id D's check as the byte it is.
    roll = 3;
    Template({.kind = 0x87, .modeD = 4});
    Generate();
    ExpectCallsTo(EntryParamRoll_routine, {{kEntry + 4, 0x87, kEntry + 0x14}});
    Template({.kind = 0x87, .modeD = 1});
    Generate();
    ExpectCallsTo(Entry32CheckIdB_routine, {{0x87, kTpl + 33, 30}});
    Template({.kind = 0x87, .modeD = 3, .countD = 3, .valueD = 4});
    Generate();
    ASSERT_EQ(CallsTo(Entry32CheckIdB_routine.address).size(), 1u);
    ExpectCallsTo(Entry32CheckIdB_routine, {{0x87, kTpl + 33, CallsTo(Entry32CheckIdB_routine.address)[0].r2}});
    // So do the id checks of ids A to C.
    Template({.kind = 0x87});
    Generate();
    ASSERT_FALSE(CallsTo(Entry32CheckIdA_routine.address).empty());
    for (const fentest::Call& check : CallsTo(Entry32CheckIdA_routine.address)) EXPECT_EQ(check.r0, 0x87u);
}

TEST_F(SceneGenerateTest, Kind11Variant0CopiesGroupsThreeAndFour) {
    Plant32(0x0205DFA8, 20);
    Template({.kind = 11, .variant = 0, .modeB = 7, .valueB = 0x177, .modeC = 7, .valueC = 0x288});
    EXPECT_EQ(Generate(), 0u);
    // Kind 11 takes a symbol; ids B and C unchecked.
    watch->ExpectChanges(Fields({.kind = 11, .idB = 0x177, .idC = 0x288, .symbol = 0x5C}));
    ExpectCallsTo(KindOfferable_routine, {{20, 0}}); // the pool's id gives flag 0
    ExpectCallsTo(Entry32CheckIdA_routine, {{11, kTpl + 33, 20, 1}});
    ExpectCallsTo(EntrySymbolPick_routine, {{11, 0}});
    // The pool's id in its alternate form (600 on) gives flag 0 too; any other id flag 1.
    for (auto [id, flag] : {std::pair{620u, 0u}, {21u, 1u}, {619u, 1u}}) {
        SCOPED_TRACE(id);
        Template({.kind = 11, .variant = 0, .valueA = id, .modeB = 7, .valueB = 0x177, .modeC = 7, .valueC = 0x288});
        EXPECT_EQ(Generate(), 0u);
        ExpectCallsTo(KindOfferable_routine, {{id, flag}});
    }
}

// Key mode 5: an open special key, its secondary key lowered past the pairs on the fixed list.
TEST_F(SceneGenerateTest, KeyMode5LowersTheSecondaryKeyPastListedPairs) {
    Template({.kind = 3, .variant = 3, .keyMode = 5});
    Through(PoolWordStore_routine.address, &PoolWordStore);
    Through(KeySecondaryCount_routine.address, &KeySecondaryCount);
    // A key with its top bit set: the pair's key byte reaches the map zero-extended.
    Fake(DefId180Map_routine.address, [](u32* r) { return r[0] == 0xC2 ? 4u : 0u; });
    struct Case {
        u32 open, listedFrom; // open keys; the pair of key 0xC2 is listed from this level up
        u32 result, level;
    } cases[] = {{2, 3, 0, 2}, {2, 5, 0, 4}, {2, 1, 1, 0}, {0, 5, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.open << " open, listed from " << c.listedFrom);
        callLog.calls.clear();
        allocs.clear();
        Fake(Kind3KeysOpen_routine.address, [this, c](u32* r) {
            Put8(r[0], 0xC2);
            Put8(r[0] + 1, 43);
            return c.open;
        });
        Fake(IdLevelPairListed_routine.address,
             [this, c](u32* r) { return Peek8(r[0]) == 0xC2 && Peek8(r[0] + 1) >= c.listedFrom ? 1u : 0u; });
        EXPECT_EQ(Generate(), c.result);
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 3u) << "room for the three special keys";
        EXPECT_EQ(allocs[0].kind, 15u);
        ExpectCallsTo(MemFree_routine, {{allocs[0].address}});       // freed once, on either path
        ExpectCallsTo(PoolWordStore_routine, {{Locals() + 12}});     // the special source, in the locals
        ExpectCallsTo(Kind3KeysOpen_routine, {{allocs[0].address}}); // (the buffer it fills)
        for (const fentest::Call& listed : CallsTo(IdLevelPairListed_routine.address))
            EXPECT_EQ(listed.r0, Locals() + 5) << "the drawn pair in the locals";
        // The drawn pair's secondary count: (kind, the template's variant byte, the key).
        ExpectCallsTo(KeySecondaryCount_routine,
                      c.open != 0 ? std::vector<ArgList>{{3, kEntry + 2, 0xC2}} : std::vector<ArgList>{});
        const ChangedBytes keys{allocs[0].address, {0xC2, 43, 0xA5}}; // the opener's keys, the heap's filler
        if (c.result != 0) {
            std::vector<ChangedBytes> effect = Emptied(Started(3, 3));
            effect.push_back(keys);
            watch->ExpectChanges(effect);
            continue;
        }
        ExpectCallsTo(KeyPairPickRandom_routine, {{c.open, allocs[0].address, Locals() + 5, 1}});
        std::vector<ChangedBytes> effect = Fields({.kind = 3, .variant = 3, .key = 0xC2, .key2 = c.level});
        effect.push_back(keys);
        watch->ExpectChanges(effect);
    }
}

// Of the entries whose ids need not match, only kind 10 variant 6 and kind 11 variant 0 draw id C.
TEST_F(SceneGenerateTest, IdCOnlyForTheTwoTwoIdForms) {
    Plant32(0x0205E234, 1u << 9); // kind 10's ids need not match
    Template({.kind = 10, .variant = 0, .modeC = 1, .valueC = 22});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.kind = 10, .idB = 21, .idC = 0}));
    ExpectCallsTo(Entry32CheckIdA_routine, {{10, kTpl + 33, 20, 1}, {10, kTpl + 33, 21, 0}});
    Template({.kind = 10, .variant = 6, .modeC = 1, .valueC = 0x100});
    EXPECT_EQ(Generate(), 0u);
    // Kind 10/6 takes id C from group 4 as it is, after id B's pool test.
    watch->ExpectChanges(Fields({.kind = 10, .variant = 6, .idB = 21, .idC = 0x100, .symbol = 0x5C}));
    ExpectCallsTo(Entry32CheckIdA_routine, {{10, kTpl + 33, 20, 1}, {10, kTpl + 33, 21, 0}});
    ExpectCallsTo(PoolJumpFlagOne_routine, {{21}});
    // A group 4 value of 0 fails, id B already stored; the group's count beside it is no part of it.
    Template({.kind = 10, .variant = 6, .modeC = 1, .countC = 5, .valueC = 0});
    EXPECT_EQ(Generate(), 1u);
    std::vector<ChangedBytes> written = Started(10, 6);
    written.insert(written.end(), {At32(kEntry + 8, 0xCDEF12), At16(kEntry + 0x0E, 20), At16(kEntry + 0x10, 21)});
    watch->ExpectChanges(Emptied(written));
}

TEST_F(SceneGenerateTest, ListsAlternateFormsAndReuse) {
    Plant32(0x0205E234, 1u << 0); // kind 1's ids need not match
    // Groups 2 and 3 identical in mode 2: one filtered list for both.
    Fake(IdListFilter_routine.address, [this](u32* r) {
        const u32 list = 0x02179000;
        Put16(list, 600);
        Put16(list + 2, 601);
        Plant32(r[0], list);
        return 2u;
    });
    Template({.variant = 5, .modeA = 2, .countA = 4, .valueA = 1, .modeB = 2, .countB = 4, .valueB = 1});
    key2 = 2; // even: alternate forms
    EXPECT_EQ(Generate(), 0u);
    const ChangedBytes list{0x02179000, {600 & 0xFF, 600 >> 8, 601 & 0xFF, 601 >> 8}};
    std::vector<ChangedBytes> effect = Fields({.variant = 5, .key2 = 2, .idA = 1601, .idB = 1601});
    effect.push_back(list);
    watch->ExpectChanges(effect);
    ExpectCallsTo(IdListFilter_routine, {{Locals() + 8, kTpl + 14}});
    ExpectCallsTo(Rand16Below_routine, {{2}, {2}}); // the kept list keeps its count
    ExpectCallsTo(KindAltForm_routine, {{601}, {601}});
    ExpectCallsTo(Entry32CheckIdA_routine, {{1, kTpl + 33, 601, 1}, {1, kTpl + 33, 601, 0}});
    ExpectCallsTo(MemFree_routine, {{0x02179000}});
    // Odd secondary key: as drawn; different groups build their own lists.
    key2 = 3;
    Template({.variant = 5, .modeA = 2, .countA = 4, .valueA = 1, .modeB = 2, .countB = 4, .valueB = 2});
    EXPECT_EQ(Generate(), 0u);
    effect = Fields({.variant = 5, .idA = 601, .idB = 601});
    effect.push_back(list);
    watch->ExpectChanges(effect);
    ExpectCallsTo(IdListFilter_routine, {{Locals() + 8, kTpl + 14}, {Locals() + 8, kTpl + 20}});
    ExpectCallsTo(KindAltForm_routine, {});
    ExpectCallsTo(MemFree_routine, {{0x02179000}, {0x02179000}});
    ExpectCallsTo(Entry32CheckIdA_routine, {{1, kTpl + 33, 601, 1}, {1, kTpl + 33, 601, 0}}); // the kind alone
    // Groups are compared as whole halfwords: alike only in a low byte they are not the same group.
    struct Groups {
        u32 countA, valueA, countB, valueB;
        bool shared;
    } groups[] = {{4, 0x8001, 4, 0x8001, true},
                  {4, 1, 4, 0x101, false},
                  {4, 0x101, 4, 1, false},
                  {4, 1, 0x104, 1, false},
                  {0x104, 1, 4, 1, false}};
    for (const Groups& g : groups) {
        SCOPED_TRACE(testing::Message() << std::hex << g.countA << "/" << g.valueA << " " << g.countB << "/"
                                        << g.valueB);
        Template(
            {.modeA = 2, .countA = g.countA, .valueA = g.valueA, .modeB = 2, .countB = g.countB, .valueB = g.valueB});
        EXPECT_EQ(Generate(), 0u);
        ExpectCallsTo(IdListFilter_routine,
                      g.shared ? std::vector<ArgList>{{Locals() + 8, kTpl + 14}}
                               : std::vector<ArgList>{{Locals() + 8, kTpl + 14}, {Locals() + 8, kTpl + 20}});
    }
}

// Mode 0 asks the pool where mode 1 asks the kind; a mode-2 group that draws
// nothing, or whose draw is refused, frees its list before failing.
TEST_F(SceneGenerateTest, PoolTestsAndListFreesOnFailure) {
    const u32 list = 0x02179000;
    Put16(list, 600), Put16(list + 2, 0xFFF1);
    struct Case {
        const char* what;
        Tpl tpl;
        u32 apart, filtered, checkA, checkB, pool;
        u32 result;
    } cases[] = {
        {"id A mode 0 accepted", {.modeA = 0, .valueA = 0xFFEC}, 0, 2, 1, 1, 1, 0},
        {"id A mode 0 refused", {.modeA = 0}, 0, 2, 1, 1, 0, 1},
        {"id B mode 0 accepted", {.modeB = 0, .valueB = 0xFFEB}, 1, 2, 1, 1, 1, 0},
        {"id B mode 0 refused", {.modeB = 0}, 1, 2, 1, 1, 0, 1},
        {"id A mode 2 none kept", {.modeA = 2, .countA = 4, .valueA = 1}, 0, 0, 1, 1, 1, 1},
        {"id A mode 2 refused", {.modeA = 2, .countA = 4, .valueA = 1}, 0, 2, 0, 1, 1, 1},
        {"id B mode 2 none kept", {.modeB = 2, .countB = 4, .valueB = 1}, 1, 0, 1, 1, 1, 1},
        {"id B mode 2 refused", {.modeB = 2, .countB = 4, .valueB = 1}, 1, 2, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Template(c.tpl);
        Plant32(0x0205E234, c.apart); // bit 0: kind 1's ids need not match
        Fake(IdListFilter_routine.address, [this, c, list](u32* r) {
            Plant32(r[0], list);
            return c.filtered;
        });
        Fake(Entry32CheckIdA_routine.address, [c](u32* r) { return r[3] == 1 ? c.checkA : c.checkB; });
        Returns(PoolJumpFlagOne_routine.address, c.pool);
        EXPECT_EQ(Generate(), c.result);
        const u32 loc = Locals();
        std::vector<CallRow> calls = {{EntryIdListGet_routine.address, {loc + 16}},
                                      {KeyPairPickRandom_routine.address, {1, loc + 4, loc + 5, 0}},
                                      {Entry32CheckKeys_routine.address, {1, kTpl + 33, loc + 5}},
                                      {Mt19937Next_routine.address, {}}};
        const auto add = [&](std::vector<CallRow> more) { calls.insert(calls.end(), more.begin(), more.end()); };
        // Mode 2 picks from the filtered list of its side's ids, then frees it.
        const auto listPick = [&](u32 ids, u32 sideA) {
            add({{IdListFilter_routine.address, {loc + 8, ids}}});
            if (c.filtered)
                add({{Rand16Below_routine.address, {2}},
                     {Entry32CheckIdA_routine.address, {1, kTpl + 33, 0xFFFFFFF1, sideA}}});
            add({{MemFree_routine.address, {list}}});
        };
        std::vector<ChangedBytes> written = Started(1, 0);
        written.push_back(At32(kEntry + 8, 0xCDEF12));
        const u32 a = c.tpl.valueA, b = c.tpl.valueB, sa = static_cast<u32>(static_cast<s16>(a)),
                  sb = static_cast<u32>(static_cast<s16>(b));
        if (c.tpl.modeA == 0)
            add({{Entry32CheckIdA_routine.address, {1, kTpl + 33, sa, 1}}, {PoolJumpFlagOne_routine.address, {sa}}});
        if (c.tpl.modeA == 2) listPick(kTpl + 14, 1);
        if (c.tpl.modeA == 1) {
            add({{Entry32CheckIdA_routine.address, {1, kTpl + 33, sa, 1}},
                 {KindAllowedNormalised_routine.address, {sa}}});
            written.insert(written.end(), {At16(kEntry + 0x0E, a), At16(kEntry + 0x12, 0)});
        }
        if (c.tpl.modeB == 0)
            add({{Entry32CheckIdA_routine.address, {1, kTpl + 33, sb, 0}}, {PoolJumpFlagOne_routine.address, {sb}}});
        if (c.tpl.modeB == 2) listPick(kTpl + 20, 0);
        if (c.result == 0) {
            add({{Entry32CheckIdB_routine.address, {1, kTpl + 33, 30}}, {Def12ByteB_routine.address, {10}}});
            watch->ExpectChanges(Fields({.idA = a, .idB = c.apart ? b : a}));
        } else {
            watch->ExpectChanges(Emptied(written));
        }
        ExpectCallList(calls);
    }
}

TEST_F(SceneGenerateTest, IdListFilterKeepsTheSliceIdsThePoolAccepts) {
    constexpr u32 kTable = 0x02179400, kPoolFn = 0x02300000, kOut = kScratch + 0x100, kGroup = kScratch + 0x110;
    Plant32(0x02062800, kScratch + 0x120); // the real IdTableBaseA and PoolJumpFlagOne
    Plant32(kScratch + 0x120 + 8, kTable);
    Plant32(0x02062A64, kPoolFn);
    RemoveRow(PoolJumpFlagOne_routine.address);
    for (u32 i = 0; i < 8; i++) Put16(kTable + 2 * i, 100 + i);
    Put16(kTable + 2 * 7, 0xFFF1);                                    // ids are signed: -15
    Put16(kTable + 2 * 0x101, 201), Put16(kTable + 2 * 0x102, 202);   // a slice starting past 255
    Put16(kTable + 2 * 0x8001, 301), Put16(kTable + 2 * 0x8002, 302); // the start is unsigned
    Fill(kTable + 2 * 0x200, 2 * 0x100, 0x02);                        // 256 even ids of 0x0202
    Fake(kPoolFn, [](u32* r) { return r[0] & 1; });                   // odd ids pass
    struct Case {
        u32 count, start;
        std::vector<u16> kept;
        std::vector<u32> asked;
    } cases[] = {
        {4, 2, {103, 105}, {102, 103, 104, 105}},
        {1, 2, {}, {102}},
        {3, 5, {105, 0xFFF1}, {105, 106, 0xFFFFFFF1}},
        {2, 0x101, {201}, {201, 202}},
        {2, 0x8001, {301}, {301, 302}},
        {0x100, 0x200, {}, std::vector<u32>(0x100, 0x0202)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " from " << c.start);
        allocs.clear();
        Put16(kGroup, 2);
        Put16(kGroup + 2, c.count);
        Put16(kGroup + 4, c.start);
        Plant32(kOut, 0);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IdListFilter_routine, {kOut, kGroup}).r0, c.kept.size());
        ASSERT_EQ(allocs.size(), 1u);
        EXPECT_EQ(allocs[0].size, 2 * c.count);
        EXPECT_EQ(allocs[0].kind, 15u);
        std::vector<BusStore> stores;
        for (u32 i = 0; i < c.kept.size(); i++) stores.push_back({allocs[0].address + 2 * i, 2, c.kept[i]});
        stores.push_back({kOut, 4, allocs[0].address}); // stored even when nothing is kept
        watch.ExpectStores(stores);
        std::vector<ArgList> asked;
        for (u32 id : c.asked) asked.push_back({id, 1});
        ExpectCallsTo(kPoolFn, asked); // the slice to its last entry, each id sign-extended, with flag 1
    }
}

// Mode 3 draws id A from a slice of the id table; ids are signed halfwords.
TEST_F(SceneGenerateTest, IdAFromASliceOfTheIdTable) {
    constexpr u32 kTable = 0x02179400;
    Plant32(0x02062800, kScratch + 0x120); // the real IdTableBaseA
    Plant32(kScratch + 0x120 + 8, kTable);
    for (u32 i = 0; i < 8; i++) Put16(kTable + 2 * i, 100 + i);
    Put16(kTable + 2 * 4, 0xFF10);
    Template({.variant = 0x85, .modeA = 3, .countA = 0x103, .valueA = 3});
    EXPECT_EQ(Generate(), 0u);
    ExpectCallsTo(Rand16Below_routine, {{0x103}});                           // a draw over the slice's count
    ExpectCallsTo(Entry32CheckIdA_routine, {{1, kTpl + 33, 0xFFFFFF10, 1}}); // slice entry 1: id -240, strict
    ExpectCallsTo(KindAllowedNormalised_routine, {{0xFFFFFF10}});
    watch->ExpectChanges(Fields({.variant = 0x85, .idA = 0xFF10, .idB = 0xFF10})); // odd secondary key: as drawn
    // Id B the same way from its own group, checked as id B (flag 0).
    Plant32(0x0205E234, 1u << 0); // kind 1's ids need not match
    Template({.variant = 0x85, .modeB = 3, .countB = 0x8003, .valueB = 3});
    EXPECT_EQ(Generate(), 0u);
    ExpectCallsTo(Rand16Below_routine, {{0x8003}}); // the count is unsigned
    ExpectCallsTo(Entry32CheckIdA_routine, {{1, kTpl + 33, 20, 1}, {1, kTpl + 33, 0xFFFFFF10, 0}});
    ExpectCallsTo(KindAllowedNormalised_routine, {{20}, {0xFFFFFF10}});
    watch->ExpectChanges(Fields({.variant = 0x85, .idB = 0xFF10}));
    // Modes 4 (and 6 for id B) draw from the id list instead, checked but not asked about the kind.
    Plant32(0x0205E234, 0);
    Put16(kIds + 4, 0xFE20);
    Returns(Rand16BelowAlt_routine.address, 2);
    // A variant byte beside the kind: the kind is passed alone.
    Template({.variant = 0x85, .modeA = 4});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.variant = 0x85, .idA = 0xFE20, .idB = 0xFE20}));
    ExpectCallsTo(Rand16BelowAlt_routine, {{3}}); // below the list's count
    ExpectCallsTo(Entry32CheckIdA_routine, {{1, kTpl + 33, 0xFFFFFE20, 1}});
    ExpectCallsTo(KindAllowedNormalised_routine, {});
    Plant32(0x0205E234, 1u << 0);
    for (u32 mode : {4u, 6u}) {
        SCOPED_TRACE(mode);
        Template({.variant = 0x85, .modeB = mode});
        EXPECT_EQ(Generate(), 0u);
        watch->ExpectChanges(Fields({.variant = 0x85, .idB = 0xFE20}));
        ExpectCallsTo(Rand16BelowAlt_routine, {{3}});
        ExpectCallsTo(EntryIdListGet_routine, {{Locals() + 16}, {Locals() + 8}}); // id B's list in its own word
        ExpectCallsTo(Entry32CheckIdA_routine, {{1, kTpl + 33, 20, 1}, {1, kTpl + 33, 0xFFFFFE20, 0}});
    }
}

TEST_F(SceneGenerateTest, FinishingByKind) {
    Plant32(0x0205E234, 0xFFFF); // no kind needs matching ids
    struct Case {
        Tpl tpl;
        u32 result, symbol;
    } cases[] = {
        {{.kind = 9, .valueA = 20, .valueB = 21, .valueD = 73}, 1, 0},
        {{.kind = 9, .valueA = 20, .valueB = 20, .valueD = 30}, 1, 0},
        {{.kind = 9, .valueA = 20, .valueB = 21, .valueD = 30}, 0, 0},
        {{.kind = 9, .valueA = 20, .valueB = 21, .valueD = 0x149}, 0, 0}, // ids compared whole and signed
        {{.kind = 9, .valueA = 0x114, .valueB = 0x14, .valueD = 30}, 0, 0},
        {{.kind = 9, .valueA = 0x14, .valueB = 0x114, .valueD = 30}, 0, 0},
        {{.kind = 9, .valueA = 0xFFEC, .valueB = 0xFFEC, .valueD = 30}, 1, 0},
        {{.kind = 3, .variant = 2}, 0, 0x5C},
        {{.kind = 10, .variant = 6, .valueC = 22}, 0, 0x5C},
        {{.kind = 12, .variant = 1}, 0, 0x5C},
        {{.kind = 10, .variant = 5, .valueC = 22}, 0, 0},
        {{.kind = 12, .variant = 6}, 0, 0x5C},
        {{.kind = 14, .variant = 1}, 0, 0},
        {{.kind = 14, .variant = 0}, 0, 0},
    };
    Returns(Def12ByteB_routine.address, 4);
    Spy(ExtraPartRollDefault_routine.address, [this](u32* r) {
        Put8(r[2], 1);
        Put16(r[2] + 2, 0x163);
    });
    Fake(EntryIdListGet_routine.address, [](u32* r) { // a count whose low halfword alone is handed on
        RecompWrite32(r[0], kIds);
        return 0x18103u;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tpl.kind << " " << c.tpl.variant);
        Template(c.tpl);
        EXPECT_EQ(Generate(), c.result);
        const bool twoIds = c.tpl.kind == 10 && c.tpl.variant == 6,
                   noPart = c.tpl.kind == 12 || (c.tpl.kind == 14 && c.tpl.variant == 1);
        std::vector<ChangedBytes> effect =
            Fields({.kind = c.tpl.kind,
                    .variant = c.tpl.variant,
                    .idA = c.tpl.valueA,
                    .idB = c.tpl.valueB,
                    .idC = twoIds ? c.tpl.valueC : 0,
                    .idD = c.tpl.valueD,
                    .symbol = c.symbol,
                    .extra = noPart ? 0u : 1u, // kinds 12 and 14/1 clear the rolled part
                    .extraValue = noPart ? 0u : 0x163u});
        watch->ExpectChanges(c.result ? Emptied(effect) : effect);
        ExpectCallsTo(ExtraPartRollDefault_routine, {{0x8103, kIds, kEntry + 0x1A}});
        // Every check and draw on the way with its whole argument list: the key pair from the locals
        // (single-key kinds match in mode 1), id A strict, id B not, the template ids sign-extended.
        const u32 loc = Locals(), kind = c.tpl.kind, single = kind >= 2 && kind <= 5 ? 1 : 0;
        const auto id = [](u32 v) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(v))); };
        ExpectCallsTo(KeyPairPickRandom_routine, {{1, loc + 4, loc + 5, single}});
        ExpectCallsTo(Entry32CheckKeys_routine, {{kind, kTpl + 33, loc + 5}});
        ExpectCallsTo(Entry32CheckIdA_routine,
                      {{kind, kTpl + 33, id(c.tpl.valueA), 1}, {kind, kTpl + 33, id(c.tpl.valueB), 0}});
        ExpectCallsTo(KindAllowedNormalised_routine,
                      twoIds ? std::vector<ArgList>{{id(c.tpl.valueA)}}
                             : std::vector<ArgList>{{id(c.tpl.valueA)}, {id(c.tpl.valueB)}});
        ExpectCallsTo(Entry32CheckIdB_routine, {{kind, kTpl + 33, id(c.tpl.valueD)}});
        // A symbol is picked for the entry's own kind and variant.
        ExpectCallsTo(EntrySymbolPick_routine,
                      c.symbol ? std::vector<ArgList>{{kind, c.tpl.variant}} : std::vector<ArgList>{});
    }
    // The key is a byte read unsigned: a key past 127 asks for its own extra level.
    Template({.key = 0x85});
    EXPECT_EQ(Generate(), 0u);
    watch->ExpectChanges(Fields({.key = 0x85, .idB = 21, .extra = 1, .extraValue = 0x163}));
    ExpectCallsTo(Def12ByteB_routine, {{0x85}});
    // Keys 38 and 41 take no extra part, whatever their definition byte.
    for (u32 key : {38u, 41u}) {
        SCOPED_TRACE(key);
        Template({.key = key});
        EXPECT_EQ(Generate(), 0u);
        watch->ExpectChanges(Fields({.key = key, .idB = 21}));
        ExpectCallsTo(ExtraPartRollDefault_routine, {});
        ExpectCallsTo(Def12ByteB_routine, {});
    }
    // Kinds 6/4 and 11/5 take the key's secondary count as their secondary key, unless that pair is held.
    Returns(KeySecondaryCount_routine.address, 5);
    for (auto [kind, variant] : {std::pair{6u, 4u}, {11u, 5u}}) {
        for (u32 held : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << kind << "/" << variant << " held " << held);
            Returns(Entry32KeyExists_routine.address, held);
            Template({.kind = kind, .variant = variant, .key = 0x85}); // the key read unsigned
            EXPECT_EQ(Generate(), held);
            ExpectCallsTo(KeySecondaryCount_routine, {{kind, kEntry + 2, 0x85}});
            ExpectCallsTo(Entry32KeyExists_routine, {{0x85, 5, 1}});
            EXPECT_EQ(Peek8(kEntry + 5), held ? 0u : 5u);
        }
    }
}

} // namespace
} // namespace generate_test
