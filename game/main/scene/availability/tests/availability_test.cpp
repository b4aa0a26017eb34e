// The predicates against host models of their step lists, with planted
// lists and recording doubles for the kind, roster and game-variable callees.
#include <array>

#include "game/main/scene/tests/scene_fixture.h"

namespace availability_test {
namespace {
using namespace scenetest;

constexpr u32 kIdTable = 0x02171000, kListA = 0x02171100, kListB = 0x02171200, kListIds = 0x02171300,
              kValues = 0x02171400, kLeaders = 0x02171500;

class SceneAvailabilityTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Plant32(0x0206A74C, kIdTable);
        Plant32(0x02062A54, kListA);
        Plant32(0x02062B60, kListB);
        Plant32(0x02062E30, kListIds);
        Plant32(0x020634F0, kValues);
        PutList(kListA, {30, 31});
        PutList(kListB, {40, -41});
        PutList(kListIds, {7, 500});
        Fake(KindFoldA_routine.address, [](u32* r) { return r[0] == 202 ? 201u : r[0]; });
        Fake(KindBaseForm_routine.address, [](u32* r) { return static_cast<s32>(r[0]) >= 600 ? r[0] - 600 : r[0]; });
        Returns(GameVarQuery8_routine.address, 0);
        // Leaders of kinds 50 and 651 (651 folds to 51).
        Fill(kLeaders, 136, 0);
        Put16(kLeaders + 4, 50);
        Put16(kLeaders + 68 + 4, 651);
        Returns(RosterMember0Ptr_routine.address, kLeaders);
        Returns(RosterMember1Ptr_routine.address, kLeaders + 68);
    }
    void PutList(u32 at, std::vector<s32> ids) {
        ids.push_back(0);
        for (u32 i = 0; i < ids.size(); i++) Put16(at + 2 * i, static_cast<u32>(ids[i]));
    }
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args) { return Call(routine, args).r0; }
    // The same for a call of its own: a predicate stores nothing.
    u32 AskQuiet(const fen::Routine& routine, std::initializer_list<u32> args) {
        return CallChanging(routine, args, {});
    }
};

TEST_F(SceneAvailabilityTest, IdTableFindsTheFirstPosition) {
    Fill(kIdTable, 240, 0xEE);
    Put8(kIdTable + 5, 17);
    Put8(kIdTable + 9, 17);
    Put8(kIdTable + 212, 99);
    Put8(kIdTable + 213, 98); // beyond the table
    const std::pair<u32, s32> cases[] = {{17, 5}, {99, 212}, {98, -1}, {0xEE, 0}, {0x1EE, -1}, {0xFFFFFFEE, -1}};
    for (auto [id, at] : cases) EXPECT_EQ(static_cast<s32>(AskQuiet(IdTable213Find_routine, {id})), at) << id;
}

TEST_F(SceneAvailabilityTest, KeyOfferableFollowsItsSteps) {
    // The table holds key k at position k for keys below 200, so t = key there.
    for (u32 p = 0; p < 213; p++) Put8(kIdTable + p, p < 200 ? p : 0xFF);
    Put8(kIdTable + 170, 0xFF); // key 170 has no position
    Put8(kIdTable + 185, 171);  // key 171 sits at position 185 (>= 180)... after 171 itself
    Fake(GameVarFlag54_routine.address, [](u32* r) { return r[0] % 3 == 0 ? 3u : 2u; });
    MemoryWatch watch = WatchMemory(); // a predicate stores nothing
    for (u32 open : {0u, 1u}) {
        // Only game query 9 opens the keys.
        Fake(GameVarQuery8_routine.address, [open](u32* r) { return r[0] == 9 ? open : 0u; });
        for (u32 key = 0; key < 256; key++) {
            bool ok = key != 54 && key != 104 && !(key >= 123 && key <= 163) && key < 175;
            if ((key == 24 || key == 25) && !open) ok = false;
            if (key == 170) ok = false;
            if (ok) ok = key % 3 == 0;
            EXPECT_EQ(Ask(KeyOfferable_routine, {key}), ok ? 1u : 0u) << key << " open " << open;
        }
    }
    EXPECT_EQ(Ask(KeyOfferable_routine, {122}), 0u) << "122 % 3 != 0: flag 2";
    EXPECT_EQ(Ask(KeyOfferable_routine, {165}), 1u);
    // Every key's flag open: the fixed refusals alone, each at its bound (104 and 175 among them).
    Fake(GameVarFlag54_routine.address, [](u32*) { return 3u; });
    Fake(GameVarQuery8_routine.address, [](u32*) { return 1u; });
    for (u32 key = 0; key < 256; key++) {
        const bool ok = key != 54 && key != 104 && !(key >= 123 && key <= 163) && key < 175 && key != 170;
        EXPECT_EQ(Ask(KeyOfferable_routine, {key}), ok ? 1u : 0u) << key;
    }
    watch.ExpectUnchanged();
}

// Each callee gets the value its step names: the kind as folded or based so far, the key's table
// position (not the key), the leaders' own kinds; calls on a second path as on the first.
TEST_F(SceneAvailabilityTest, PredicatesHandTheirCalleesTheValuesOfTheirSteps) {
    Fake(KindFlagBitBTest_routine.address, [](u32*) { return 1u; });
    Fake(GameVarQuery8_routine.address, [](u32* r) { return r[0] == 9 ? 0u : 1u; }); // not all open
    Fake(GameVarFlag54_routine.address, [](u32*) { return 3u; });
    Fake(KindIdValid_routine.address, [](u32*) { return 1u; });
    Fake(Def180Check_routine.address, [](u32*) { return 7u; });
    Fake(DefId180Map_routine.address, [](u32*) { return 20u; });
    // Keys 30, 24, 40 and 41 at positions 5, 7, 179 and 180 (past the definitions).
    Fill(kIdTable, 213, 0xEE);
    Put8(kIdTable + 5, 30), Put8(kIdTable + 7, 24), Put8(kIdTable + 179, 40), Put8(kIdTable + 180, 41);
    Plant32(0x02062BB0, 500), Plant32(0x02062BB4, 12); // the reserved range from 500, the further id 12
    const u32 fold = KindFoldA_routine.address, base = KindBaseForm_routine.address,
              bitB = KindFlagBitBTest_routine.address, query = GameVarQuery8_routine.address,
              leader0 = RosterMember0Ptr_routine.address, leader1 = RosterMember1Ptr_routine.address;
    // KindAllowed's steps for a kind that is neither listed nor a leader's.
    const std::vector<CallRow> allowed = {{query, {9}}, {leader0, {}}, {base, {50}}, {leader1, {}}, {base, {651}}};
    struct Case {
        const char* name;
        const fen::Routine& routine;
        std::array<u32, 3> args;
        u32 result;
        std::vector<CallRow> calls;
    } cases[] = {
        {"not excluded: folded, then based", KindNotExcluded_routine, {202}, 1, {{fold, {202}}, {base, {201}}}},
        {"normalised", KindAllowedNormalised_routine, {202}, 1, {{fold, {202}}, {base, {201}}}},
        {"offerable with the list: the based kind on",
         KindOfferable_routine,
         {602, 1},
         1,
         {{base, {602}}, {bitB, {2}}, {fold, {2}}, {fold, {2}}, {base, {2}}}},
        {"offerable without the list", KindOfferable_routine, {602, 0}, 1, {{base, {602}}, {bitB, {2}}, {fold, {2}}}},
        {"reserved", RangeCheck384To552_routine, {0x1F0}, 0, {{KindIdValid_routine.address, {0x1F0}}}},
        {"key 30 asked at its position", KeyOfferable_routine, {30}, 1, {{GameVarFlag54_routine.address, {5}}}},
        {"key 24 after query 9", KeyOfferable_routine, {24}, 0, {{query, {9}}}},
        {"the last definition's position", KeyOfferable_routine, {40}, 1, {{GameVarFlag54_routine.address, {179}}}},
        {"a position past the definitions", KeyOfferable_routine, {41}, 0, {}},
        {"key class: (keys, kind)",
         KeyClassLow_routine,
         {kScratch, 0x0B},
         1,
         {{Def180Check_routine.address, {kScratch, 0x0B}}}},
        {"secondary count: the key",
         KeySecondaryCount_routine,
         {3, kScratch, 0xAE},
         19,
         {{DefId180Map_routine.address, {0xAE}}}},
    };
    Put8(kScratch, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(c.routine, {c.args[0], c.args[1], c.args[2]}, {}), c.result);
        std::vector<CallRow> calls = c.calls;
        if (c.routine.address == KindOfferable_routine.address ||
            c.routine.address == KindAllowedNormalised_routine.address)
            calls.insert(calls.end(), allowed.begin(), allowed.end());
        ExpectCallList(calls);
    }
    // Key 24 with every key open: the flag of its position.
    Fake(GameVarQuery8_routine.address, [](u32*) { return 1u; });
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(KeyOfferable_routine, {24}, {}), 1u);
    ExpectCallList({{query, {9}}, {GameVarFlag54_routine.address, {7}}});
}

TEST_F(SceneAvailabilityTest, KindsAllowedAndOfferable) {
    Fake(KindFlagBitBTest_routine.address, [](u32* r) { return r[0] == 77 ? 0u : 1u; });
    struct Case {
        u32 kind, allowed, offerable, offerableWithList;
    } cases[] = {
        {10, 1, 1, 1}, {40, 0, 0, 0},  {0xFFFFFFD7, 0, 0, 0}, {50, 0, 0, 0},  {51, 0, 0, 0},
        {30, 1, 1, 0}, {630, 1, 1, 0}, {77, 1, 0, 0},         {202, 1, 0, 0}, {640, 0, 0, 0},
    };
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<s32>(c.kind));
        EXPECT_EQ(Ask(KindAllowed_routine, {c.kind >= 600 && c.kind < 0x10000 ? c.kind - 600 : c.kind}), c.allowed);
        EXPECT_EQ(Ask(KindOfferable_routine, {c.kind, 0}), c.offerable);
        EXPECT_EQ(Ask(KindOfferable_routine, {c.kind, 1}), c.offerableWithList);
    }
    EXPECT_EQ(Ask(KindNotExcluded_routine, {630}), 0u);
    EXPECT_EQ(Ask(KindNotExcluded_routine, {32}), 1u);
    EXPECT_EQ(Ask(KindAllowedNormalised_routine, {640}), 0u);
    EXPECT_EQ(Ask(KindAllowedNormalised_routine, {202}), 1u);
    watch.ExpectUnchanged();
    // Opened by the game: everything, listed kinds and the leaders' included.
    Fake(GameVarQuery8_routine.address, [](u32* r) { return r[0] == 9 ? 1u : 0u; }); // query 9 alone
    for (u32 kind : {40u, 50u, 51u}) EXPECT_EQ(Ask(KindAllowed_routine, {kind}), 1u) << kind;
    // A leader's kind is a signed halfword, its base form asked of each leader in turn.
    Returns(GameVarQuery8_routine.address, 0);
    Put16(kLeaders + 4, 0xFE70), Put16(kLeaders + 68 + 4, 0xFF10);
    for (u32 kind : {0xFFFFFE70u, 0xFFFFFF10u}) {
        callLog.calls.clear();
        EXPECT_EQ(Ask(KindAllowed_routine, {kind}), 0u) << kind;
    }
    ExpectCallsTo(KindBaseForm_routine, {{0xFFFFFE70}, {0xFFFFFF10}});
}

TEST_F(SceneAvailabilityTest, ReservedIdsAndUnlistedIds) {
    Plant32(0x02062BB0, 500);
    Plant32(0x02062BB4, 12);
    Fake(KindIdValid_routine.address, [](u32* r) { return static_cast<s32>(r[0]) > 0 && r[0] != 300 ? 1u : 0u; });
    const std::pair<u32, u32> reserved[] = {{0, 1},   {300, 1}, {499, 0}, {500, 1}, {552, 1},
                                            {553, 0}, {384, 1}, {12, 1},  {13, 0},  {0xFFFFFFFF, 1}};
    for (auto [id, yes] : reserved) EXPECT_EQ(AskQuiet(RangeCheck384To552_routine, {id}), yes) << id;
    Plant32(0x02062BB0, 600); // 552 below L: only 384 and P stay reserved
    EXPECT_EQ(AskQuiet(RangeCheck384To552_routine, {552}), 0u);
    EXPECT_EQ(AskQuiet(RangeCheck384To552_routine, {384}), 1u);
    // A negative L: ids from it up to 552 are reserved, compared as signed values.
    Plant32(0x02062BB0, static_cast<u32>(-10));
    Fake(KindIdValid_routine.address, [](u32*) { return 1u; });
    const std::pair<s32, u32> negative[] = {{-11, 0}, {-10, 1}, {-5, 1}, {5, 1}, {553, 0}};
    for (auto [id, yes] : negative)
        EXPECT_EQ(AskQuiet(RangeCheck384To552_routine, {static_cast<u32>(id)}), yes) << id;

    Fake(Rec16Flag2_routine.address, [](u32* r) { return r[0] == 8 ? 0u : 1u; });
    const std::tuple<u32, u32, u32> unlisted[] = {{7, 1, 0}, {500, 1, 0}, {8, 1, 1}, {8, 0, 0}, {9, 0, 1}, {7, 0, 0}};
    for (auto [id, flag, yes] : unlisted) EXPECT_EQ(AskQuiet(IdAllowedUnlisted_routine, {id, flag}), yes) << id;

    const u32 rec = kScratch;
    Fill(rec, 176, 0);
    Put16(rec + 160, 8);
    Put16(rec + 162, 9);
    Put8(rec + 174, 4);
    Fake(ModeFlagsSet_routine.address, [](u32* r) { return r[0] == 4 ? 0u : 1u; });
    EXPECT_EQ(AskQuiet(RecordIdAllowed_routine, {rec, 1}), 0u) << "id 8 without flag 2, mode 4 needs it";
    EXPECT_EQ(AskQuiet(RecordIdAllowed_routine, {rec, 0}), 1u);
    Put8(rec + 174, 5);
    EXPECT_EQ(AskQuiet(RecordIdAllowed_routine, {rec, 1}), 1u);
    // The record's ids are signed halfwords, as the list holds them.
    PutList(kListIds, {7, 500, -7});
    Put16(rec + 160, 0xFFF9);
    EXPECT_EQ(AskQuiet(RecordIdAllowed_routine, {rec, 1}), 0u);
    // A mode byte past 127 (its neighbour set) and an id past a byte go on whole.
    Fake(ModeFlagsSet_routine.address, [](u32* r) { return r[0] == 0x85 ? 0u : 1u; });
    Put16(rec + 162, 0x0180);
    Put8(rec + 174, 0x85);
    Put8(rec + 175, 0x33);
    callLog.calls.clear();
    EXPECT_EQ(AskQuiet(RecordIdAllowed_routine, {rec, 0}), 1u);
    ExpectCallList({{ModeFlagsSet_routine.address, {0x85}}, {Rec16Flag2_routine.address, {0x180}}});
}

TEST_F(SceneAvailabilityTest, CountsAndMarkedValues) {
    Fake(DefId180Map_routine.address, [](u32* r) { return r[0] / 10; });
    Put8(kScratch, 5);
    Put8(kScratch + 1, 4);
    const std::tuple<u32, u32, u32, u32> counts[] = {
        {11, kScratch, 174, 17}, {11, kScratch + 1, 174, 16}, {3, kScratch, 174, 16}, {3, kScratch, 173, 17}};
    for (auto [kind, variant, key, n] : counts)
        EXPECT_EQ(AskQuiet(KeySecondaryCount_routine, {kind, variant, key}), n) << kind << " " << key;

    Fake(Def180Check_routine.address, [](u32* r) { return r[1]; });
    for (u32 c : {0u, 7u, 8u, 0xFFFFFFFFu}) EXPECT_EQ(AskQuiet(KeyClassLow_routine, {kScratch, c}), c <= 7 ? 1u : 0u);

    // Ids 3, 100 and 179 (the last) have definition bytes; value v is marked for id 100 when v is even, for
    // id 179 when it is 0x11F (the list's last) or 0x55, for id 180 (past the ids) always.
    Fake(DefTable180Byte_routine.address, [](u32* r) { return r[0] == 3 || r[0] == 100 || r[0] >= 179 ? 1u : 0u; });
    Fake(FlagBlockBitTest_routine.address, [](u32* r) {
        return (r[0] == 100 && r[1] % 2 == 0) || (r[0] == 179 && (r[1] == 0x11F || r[1] == 0x55)) || r[0] == 180 ? 1u
                                                                                                                 : 0u;
    });
    // Values past a byte: each is read, handed on and stored as the whole halfword.
    for (u32 i = 0; i < 23; i++) Put16(kValues + 2 * i, 0x10A + i);
    // Every id in turn up to the last, 179 (the block bit only where there is a byte), or up to the first marked.
    for (const u32 value : {12u, 13u}) {
        SCOPED_TRACE(value);
        callLog.calls.clear();
        EXPECT_EQ(AskQuiet(ValueMarkedForAnyId_routine, {value}), value == 12 ? 1u : 0u);
        std::vector<fentest::CallRow> calls;
        for (u32 id = 0; id <= (value == 12 ? 100u : 179u); id++) {
            calls.push_back({DefTable180Byte_routine.address, {id}});
            if (id == 3 || id == 100 || id == 179) calls.push_back({FlagBlockBitTest_routine.address, {id, value}});
        }
        ExpectCallList(calls);
    }
    EXPECT_EQ(AskQuiet(ValueMarkedForAnyId_routine, {0x55}), 1u);
    Fill(kScratch + 0x100, 64, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Ask(MarkedValuesCollect_routine, {kScratch + 0x100}), 12u);
        // The even values of the 22, then the last, 0x11F; not 0x120 past them.
        std::vector<ChangedBytes> values;
        for (u32 i = 0; i < 11; i++) values.push_back(At16(kScratch + 0x100 + 2 * i, 0x10A + 2 * i));
        values.push_back(At16(kScratch + 0x100 + 22, 0x11F));
        watch.ExpectChanges(values);
    }
    // A value with its top bit set is asked about as the signed value it is.
    Put16(kValues, 0xFFF0);
    Fake(DefTable180Byte_routine.address, [](u32* r) { return r[0] == 3 ? 1u : 0u; });
    callLog.calls.clear();
    Call(MarkedValuesCollect_routine, {kScratch + 0x100});
    ASSERT_FALSE(CallsTo(FlagBlockBitTest_routine.address).empty());
    EXPECT_EQ(CallsTo(FlagBlockBitTest_routine.address)[0].r0, 3u);
    EXPECT_EQ(CallsTo(FlagBlockBitTest_routine.address)[0].r1, 0xFFFFFFF0u);
    Fake(FlagBlockBitTest_routine.address, [](u32*) { return 0u; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Ask(MarkedValuesCollect_routine, {kScratch + 0x100}), 0u);
    watch.ExpectUnchanged();
}

} // namespace
} // namespace availability_test
