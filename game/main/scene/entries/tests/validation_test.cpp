// Validation: a valid entry and single-field changes, each failing at its
// own step with its own diagnostic; equality field by field.
#include <functional>
#include <string>

#include "game/main/scene/tests/scene_fixture.h"

namespace validation_test {
namespace {
using namespace scenetest;

constexpr u32 kDiag = DebugFormat256_routine.address;
constexpr u32 kUnchecked = 0xDEADBEEF, kFormat = 0x80A10000;

class SceneValidationTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Diagnostic pool words hold their own low halfword as the "format", under a high bit.
        for (u32 pool = 0x0205CF10; pool <= 0x0205CF54; pool += 4) Plant32(pool, kFormat | (pool & 0xFFFF));
        for (u32 pool : {0x0205CFFCu, 0x0205D000u, 0x0205D004u, 0x0205D104u, 0x0205D10Cu, 0x0205D110u, 0x0205D114u,
                         0x0205D118u, 0x0205D1E8u, 0x0205D1ECu, 0x0205D1F0u})
            Plant32(pool, kFormat | (pool & 0xFFFF));
        Plant32(0x0205D108, 1000);
        Plant32(0x0205CF34, 700);
        Plant32(0x0205E234, 1u << 2); // kind 3 needs no matching ids
        Spy(kDiag);
        // Keys past 127 among the unknown and listed ones: a key read signed misses them.
        Fake(Def12ByteA_routine.address, [](u32* r) { return r[0] == 77 || r[0] == 0xCD ? 0u : 1u; });
        Fake(DefIdListed180_routine.address, [](u32* r) { return r[0] == 99 || r[0] == 0xE3 ? 1u : 0u; });
        // Three secondary keys for the entry's own kind, variant byte and key (key 97 has a count of -1); any
        // other arguments find none.
        Fake(KeySecondaryCount_routine.address, [this](u32* r) {
            if (r[0] != Peek8(kScratch + 1) || r[1] != kScratch + 2 || r[2] != Peek8(kScratch + 4)) return 0u;
            return r[2] == 97 ? 0xFFFFFFFFu : 3u;
        });
        Fake(IdLevelPairListed_routine.address, [this](u32* r) { return Peek8(r[0]) == 98 ? 1u : 0u; });
        Fake(KindFoldA_routine.address, [](u32* r) { return r[0] == 202 || r[0] == 0xFFFFFFF0 ? r[0] - 1 : r[0]; });
        Fake(RangeCheck384To552_routine.address, [](u32* r) { return r[0] == 384 || r[0] == 0xFFFFFE80 ? 1u : 0u; });
        Fake(KindDefByte19_routine.address, [](u32* r) { return r[0] == 21 ? 0u : 1u; });
        Fake(KindNotExcluded_routine.address, [](u32* r) { return r[0] == 31 || r[0] == 0xFFFFFF1F ? 0u : 1u; });
        Fake(IdAtLeast364OrListed_routine.address, [](u32* r) { return r[0] == 400 ? 1u : 0u; });
        Fake(GameStateVeneerC_routine.address, [](u32* r) { return r[0] == 401 || r[0] == 0xFFFFFFF0 ? 0u : 1u; });
        Fake(Rec16IsClass0or1_routine.address,
             [](u32* r) { return r[0] == 50 || r[0] == 9 || r[0] == 10 ? 1u : 0u; });
        Fake(IdNotIn178_183_187_routine.address, [](u32* r) { return r[0] == 183 || r[0] == 0xFFFFFF49 ? 0u : 1u; });
    }
};

const Entry kValid{.state = 4,
                   .kind = 1,
                   .variant = 2,
                   .key = 10,
                   .key2 = 1,
                   .random = 0x123456,
                   .idA = 20,
                   .idB = 20,
                   .idD = 30,
                   .paramKind = 1,
                   .param = 40,
                   .extraValue = 5};

TEST_F(SceneValidationTest, EachFieldFailsAtItsOwnStep) {
    using Change = std::function<void(Entry&)>;
    struct Case {
        const char* what;
        Change change;
        u32 idChecks;           // calls of the id A check reached: ids A, B, then C where it is checked
        u32 idDChecks;          // calls of id D's check reached
        u32 diagnostic;         // 0: valid; 1: invalid without a diagnostic
        u32 value = kUnchecked; // the offending value it reports
    } cases[] = {
        {"valid", [](Entry&) {}, 2, 1, 0},
        {"kind 13", [](Entry& e) { e.kind = 13; }, 0, 0, 0xCF10},
        {"kind 15", [](Entry& e) { e.kind = 15; }, 0, 0, 0xCF10},
        {"kind 0x85", [](Entry& e) { e.kind = 0x85; }, 0, 0, 0xCF10, 0x85}, // bytes reported unsigned
        {"variant 0x85", [](Entry& e) { e.variant = 0x85; }, 0, 0, 0xCF18, 0x85},
        {"kind 7 unknown key past 127", [](Entry& e) { e.kind = 7, e.variant = 0, e.key = 0xCD; }, 0, 0, 0xCF14},
        {"listed key past 127", [](Entry& e) { e.key = 0xE3; }, 0, 0, 0xCFFC, 0xE3},
        {"key past 127", [](Entry& e) { e.key = 0xC8; }, 2, 1, 0},
        {"kind 7 unknown key", [](Entry& e) { e.kind = 7, e.variant = 0, e.key = 77; }, 0, 0, 0xCF14},
        {"kind 7", [](Entry& e) { e.kind = 7, e.variant = 0; }, 2, 1, 0},
        {"variant 4 of kind 1", [](Entry& e) { e.variant = 4; }, 0, 0, 0xCF18},
        {"variant 3 of kind 1", [](Entry& e) { e.variant = 3; }, 2, 1, 0},
        {"variant 0 of kind 12", [](Entry& e) { e.kind = 12, e.variant = 0; }, 2, 1, 0},
        {"variant 1 of kind 12", [](Entry& e) { e.kind = 12, e.variant = 1; }, 0, 0, 0xCF18},
        {"kind 14 variant 2", [](Entry& e) { e.kind = 14, e.variant = 2; }, 0, 0, 0xCF18},
        {"kind 14 variant 1, listed key", [](Entry& e) { e.kind = 14, e.variant = 1, e.key = 99; }, 2, 1, 0},
        {"kind 6/4, big secondary key", [](Entry& e) { e.kind = 6, e.variant = 4, e.key2 = 9; }, 2, 1, 0},
        {"listed key", [](Entry& e) { e.key = 99; }, 0, 0, 0xCFFC, 99},
        {"secondary key 3", [](Entry& e) { e.key2 = 3; }, 2, 1, 0},
        {"secondary key 4", [](Entry& e) { e.key2 = 4; }, 0, 0, 0xD000, 4},
        {"secondary key 0, count -1", [](Entry& e) { e.key = 97, e.key2 = 0; }, 0, 0, 0xD000, 0},
        {"secondary key 0x80", [](Entry& e) { e.key2 = 0x80; }, 0, 0, 0xD000, 0x80},
        {"listed pair", [](Entry& e) { e.key = 98; }, 0, 0, 0xD004},
        {"id A 0", [](Entry& e) { e.idA = 0, e.idB = 0; }, 1, 0, 0xD104},
        {"id A at the bound", [](Entry& e) { e.idA = 1000, e.idB = 1000; }, 1, 0, 0xD10C},
        {"id A below the bound", [](Entry& e) { e.idA = 999, e.idB = 999; }, 2, 1, 0},
        {"id B 0, kind 3", [](Entry& e) { e.kind = 3, e.variant = 0, e.idB = 0; }, 2, 1, 0}, // only id A is strict
        {"id B at the bound", [](Entry& e) { e.idB = 1000; }, 2, 0, 0xD10C},
        {"id A folds", [](Entry& e) { e.idA = 202, e.idB = 202; }, 1, 0, 0xD110, 202},
        {"id A reserved", [](Entry& e) { e.idA = 384, e.idB = 384; }, 1, 0, 0xD114, 384},
        // Negative ids pass the signed bounds and reach the later checks.
        {"id A -16 folds", [](Entry& e) { e.idA = -16, e.idB = -16; }, 1, 0, 0xD110, 0xFFFFFFF0},
        {"id B -16 folds", [](Entry& e) { e.idB = -16; }, 2, 0, 0xD110, 0xFFFFFFF0},
        {"id C of kind 10/6 -16 folds", [](Entry& e) { e.kind = 10, e.variant = 6, e.idC = -16; }, 3, 0, 0xD110,
         0xFFFFFFF0},
        {"id D -16 unknown", [](Entry& e) { e.idD = -16; }, 2, 1, 0xD1E8, 0xFFFFFFF0},
        {"parameter -16 unknown", [](Entry& e) { e.param = 0xFFF0; }, 2, 1, 0xCF28, 0xFFFFFFF0},
        {"ids -2, kind 6 parameter", [](Entry& e) { e.idA = -2, e.idB = -2, e.paramKind = 6; }, 2, 1, 0},
        {"kind 3 without byte 19", [](Entry& e) { e.kind = 3, e.variant = 0, e.idA = 21, e.idB = 21; }, 1, 0, 1},
        {"kind 5 without byte 19", [](Entry& e) { e.kind = 5, e.variant = 0, e.idA = 21, e.idB = 21; }, 1, 0, 1},
        {"excluded id A", [](Entry& e) { e.idA = 31, e.idB = 31; }, 1, 0, 0xD118, 31},
        {"excluded id A, kind 10", [](Entry& e) { e.kind = 10, e.variant = 0, e.idA = 31, e.idB = 31; }, 2, 1, 0},
        {"ids differ", [](Entry& e) { e.idB = 21; }, 2, 0, 0xCF1C},
        {"ids differ, kind 3", [](Entry& e) { e.kind = 3, e.variant = 0, e.idB = 22; }, 2, 1, 0},
        {"id C set", [](Entry& e) { e.idC = 40; }, 2, 0, 0xCF20},
        {"id C set in its high byte", [](Entry& e) { e.idC = 0x100; }, 2, 0, 0xCF20},
        {"id C set, variant 0", [](Entry& e) { e.variant = 0, e.idC = 40; }, 2, 0, 0xCF20},
        {"id C of kind 11/0", [](Entry& e) { e.kind = 11, e.variant = 0, e.idB = 22, e.idC = 40; }, 3, 1, 0},
        {"id C of kind 10/6 too big", [](Entry& e) { e.kind = 10, e.variant = 6, e.idC = 1000; }, 3, 0, 0xD10C},
        {"id C 0 of kind 10/6: not strict", [](Entry& e) { e.kind = 10, e.variant = 6, e.idC = 0; }, 3, 1, 0},
        {"id D 0", [](Entry& e) { e.idD = 0; }, 2, 1, 0xD1E8, 0},
        {"id D flagged", [](Entry& e) { e.idD = 400; }, 2, 1, 0xD1E8, 400},
        {"id D unknown", [](Entry& e) { e.idD = 401; }, 2, 1, 0xD1E8, 401},
        {"id D of class 0/1 for kind 4", [](Entry& e) { e.kind = 4, e.variant = 0, e.idD = 50; }, 2, 1, 0xD1EC, 50},
        {"id D of class 0/1 for kind 5", [](Entry& e) { e.kind = 5, e.variant = 0, e.idD = 50; }, 2, 1, 0},
        {"id D 9 for kind 4", [](Entry& e) { e.kind = 4, e.variant = 0, e.idD = 9; }, 2, 1, 0},
        {"id D 10 for kind 4", [](Entry& e) { e.kind = 4, e.variant = 0, e.idD = 10; }, 2, 1, 0},
        {"id D 183", [](Entry& e) { e.idD = 183; }, 2, 1, 0xD1F0, 183},
        {"parameter kind 7", [](Entry& e) { e.paramKind = 7; }, 2, 1, 0xCF24, 7},
        {"parameter kind 0xF0", [](Entry& e) { e.paramKind = 0xF0; }, 2, 1, 0xCF24, 0xF0}, // the byte, unsigned
        {"parameter kind 4 unknown", [](Entry& e) { e.paramKind = 4, e.param = 401; }, 2, 1, 0xCF28, 401},
        {"parameter 0", [](Entry& e) { e.param = 0; }, 2, 1, 0xCF28},
        {"parameter unknown", [](Entry& e) { e.param = 401; }, 2, 1, 0xCF28, 401},
        {"parameter 183", [](Entry& e) { e.param = 183; }, 2, 1, 0xCF2C, 183},
        {"parameter -183", [](Entry& e) { e.param = 0xFF49; }, 2, 1, 0xCF2C, 0xFFFFFF49}, // signed, reported so
        {"parameter kind 5, any value", [](Entry& e) { e.paramKind = 5, e.param = 0xFFFF; }, 2, 1, 0},
        {"parameter kind 0", [](Entry& e) { e.paramKind = 0, e.param = 0; }, 2, 1, 0},
        {"kind 6 parameter, id A at 700", [](Entry& e) { e.paramKind = 6, e.idA = 700, e.idB = 700; }, 2, 1, 0xCF38},
        {"kind 6 parameter, id A at 699", [](Entry& e) { e.paramKind = 6, e.idA = 699, e.idB = 699; }, 2, 1, 0},
        {"kind 6 parameter reserved", [](Entry& e) { e.paramKind = 6, e.param = 384; }, 2, 1, 0xCF3C, 384},
        {"kind 6 parameter excluded", [](Entry& e) { e.paramKind = 6, e.param = 31; }, 2, 1, 1},
        {"kind 6 parameter -384 reserved", [](Entry& e) { e.paramKind = 6, e.param = 0xFE80; }, 2, 1, 0xCF3C,
         0xFFFFFE80},
        {"kind 6 parameter -225 excluded", [](Entry& e) { e.paramKind = 6, e.param = 0xFF1F; }, 2, 1, 1},
        {"kind 6 parameter 0x11F", [](Entry& e) { e.paramKind = 6, e.param = 0x11F; }, 2, 1, 0}, // not 31
        {"kind 6 parameter excluded, kind 11",
         [](Entry& e) { e.kind = 11, e.variant = 1, e.paramKind = 6, e.param = 31; }, 2, 1, 0},
        {"extra flag 2", [](Entry& e) { e.extra = 2; }, 2, 1, 0xCF40},
        {"extra flag 0x80", [](Entry& e) { e.extra = 0x80; }, 2, 1, 0xCF40, 0x80},
        {"plain extra 17", [](Entry& e) { e.extraValue = 17; }, 2, 1, 0},
        {"plain extra 18", [](Entry& e) { e.extraValue = 18; }, 2, 1, 0xCF44, 18},
        {"plain extra -1", [](Entry& e) { e.extraValue = 0xFFFF; }, 2, 1, 0xCF44, 0xFFFF},
        {"id extra 699", [](Entry& e) { e.extra = 1, e.extraValue = 699; }, 2, 1, 0},
        {"id extra 700", [](Entry& e) { e.extra = 1, e.extraValue = 700; }, 2, 1, 0xCF48},
        {"id extra reserved", [](Entry& e) { e.extra = 1, e.extraValue = 384; }, 2, 1, 0xCF4C, 384},
        {"id extra folds", [](Entry& e) { e.extra = 1, e.extraValue = 202; }, 2, 1, 0xCF50, 202},
        {"id extra -16 folds", [](Entry& e) { e.extra = 1, e.extraValue = 0xFFF0; }, 2, 1, 0xCF50, 0xFFFFFFF0},
        {"id extra excluded", [](Entry& e) { e.extra = 1, e.extraValue = 31; }, 2, 1, 0xCF54, 31},
        {"id extra -384 reserved", [](Entry& e) { e.extra = 1, e.extraValue = 0xFE80; }, 2, 1, 0xCF4C, 0xFFFFFE80},
        {"id extra -225 excluded", [](Entry& e) { e.extra = 1, e.extraValue = 0xFF1F; }, 2, 1, 0xCF54, 0xFFFFFF1F},
        {"id extra 0x11F", [](Entry& e) { e.extra = 1, e.extraValue = 0x11F; }, 2, 1, 0}, // not 31
        {"id extra excluded, kind 14", [](Entry& e) { e.kind = 14, e.variant = 1, e.extra = 1, e.extraValue = 31; },
         2, 1, 0},
    };
    // The later checks' callees, each given the value its step reads (ids A and B first, then the kind 6
    // parameter or the extra id, signed), and skipped for the kinds that skip them.
    struct Asked {
        const char* row;
        const fen::Routine& callee;
        std::vector<ArgList> calls;
    } asked[] = {
        {"valid", KindNotExcluded_routine, {{20}}},
        {"valid", KindDefByte19_routine, {}},
        {"valid", Def12ByteA_routine, {}},
        {"kind 7", Def12ByteA_routine, {{10}}},
        {"kind 3 without byte 19", KindDefByte19_routine, {{21}}},
        {"kind 3 without byte 19", KindNotExcluded_routine, {}},
        {"kind 5 without byte 19", KindDefByte19_routine, {{21}}},
        {"kind 6 parameter, id A at 699", RangeCheck384To552_routine, {{699}, {699}, {40}}},
        {"kind 6 parameter, id A at 699", KindNotExcluded_routine, {{699}, {40}}},
        {"kind 6 parameter -225 excluded", RangeCheck384To552_routine, {{20}, {20}, {0xFFFFFF1F}}},
        {"kind 6 parameter -225 excluded", KindNotExcluded_routine, {{20}, {0xFFFFFF1F}}},
        {"kind 6 parameter excluded, kind 11", RangeCheck384To552_routine, {{20}, {20}, {31}}},
        {"kind 6 parameter excluded, kind 11", KindNotExcluded_routine, {}},
        {"id extra 699", RangeCheck384To552_routine, {{20}, {20}, {699}}},
        {"id extra 699", KindFoldA_routine, {{20}, {20}, {699}}},
        {"id extra 699", KindNotExcluded_routine, {{20}, {699}}},
        {"id extra -225 excluded", KindFoldA_routine, {{20}, {20}, {0xFFFFFF1F}}},
        {"id extra -225 excluded", KindNotExcluded_routine, {{20}, {0xFFFFFF1F}}},
        {"id extra excluded, kind 14", KindFoldA_routine, {{20}, {20}, {31}}},
        {"id extra excluded, kind 14", KindNotExcluded_routine, {}},
    };
    size_t matched = 0;
    // The id checks run for real; their calls show (kind, variant byte, id, strict flag).
    Through(Entry32CheckIdA_routine.address, &Entry32CheckIdA);
    Through(Entry32CheckIdB_routine.address, &Entry32CheckIdB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entry e = kValid;
        c.change(e);
        PutEntry(kScratch, e);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(Entry32Validate_routine, {kScratch}, {}), c.diagnostic == 0 ? 1u : 0u);
        if (std::string(c.what) == "valid" || std::string(c.what) == "ids differ, kind 3") {
            ExpectCallsTo(Entry32CheckIdA_routine, {{e.kind, kScratch + 2, static_cast<u32>(e.idA), 1},
                                                    {e.kind, kScratch + 2, static_cast<u32>(e.idB), 0}});
            // Each id's own checks on that id, and the key checks on the entry's keys.
            ExpectCallsTo(KindFoldA_routine, {{static_cast<u32>(e.idA)}, {static_cast<u32>(e.idB)}});
            ExpectCallsTo(RangeCheck384To552_routine, {{static_cast<u32>(e.idA)}, {static_cast<u32>(e.idB)}});
            ExpectCallsTo(DefIdListed180_routine, {{e.key}});
            ExpectCallsTo(KeySecondaryCount_routine, {{e.kind, kScratch + 2, e.key}});
            ExpectCallsTo(IdLevelPairListed_routine, {{kScratch + 4}});
            // Id D's checks on id D, then the parameter's on the parameter.
            const u32 idD = static_cast<u32>(e.idD);
            ExpectCallsTo(Entry32CheckIdB_routine, {{e.kind, kScratch + 2, idD}});
            ExpectCallsTo(IdAtLeast364OrListed_routine, {{idD}});
            ExpectCallsTo(Rec16IsClass0or1_routine, {{idD}});
            ExpectCallsTo(GameStateVeneerC_routine, {{idD}, {e.param}});
            ExpectCallsTo(IdNotIn178_183_187_routine, {{idD}, {e.param}});
        }
        // Whatever the row, each id check is handed the entry's kind, its variant byte's address, its id as the
        // signed halfword it is, and strict only for id A.
        const s32 ids[] = {e.idA, e.idB, e.idC};
        std::vector<ArgList> idWant;
        for (u32 i = 0; i < c.idChecks; i++)
            idWant.push_back({e.kind, kScratch + 2, static_cast<u32>(ids[i]), i == 0 ? 1u : 0u});
        ExpectCallsTo(Entry32CheckIdA_routine, idWant);
        // Id D's check, when reached, gets (kind, variant byte, id D).
        ExpectCallsTo(Entry32CheckIdB_routine,
                      std::vector<ArgList>(c.idDChecks, {e.kind, kScratch + 2, static_cast<u32>(e.idD)}));
        for (const Asked& a : asked)
            if (std::string(a.row) == c.what) ExpectCallsTo(a.callee, a.calls), matched++;
        const std::vector<fentest::Call> diags = CallsTo(kDiag);
        if (c.diagnostic > 1) {
            ASSERT_EQ(diags.size(), 1u);
            EXPECT_EQ(diags[0].r0, kFormat | c.diagnostic);
            if (c.value != kUnchecked) {
                EXPECT_EQ(diags[0].r1, c.value);
            }
        } else {
            EXPECT_TRUE(diags.empty());
        }
    }
    EXPECT_EQ(matched, std::size(asked)) << "every row of the callees' table names a case";
}

TEST_F(SceneValidationTest, StagedAndStoredWrappers) {
    struct Case {
        u32 state, kind, staged, stored;
    } cases[] = {{4, 1, 1, 1}, {5, 1, 0, 1}, {8, 1, 0, 1}, {9, 1, 0, 0}, {0, 1, 0, 1}, {4, 13, 0, 0}};
    for (const Case& c : cases) {
        Entry e = kValid;
        e.state = c.state, e.kind = c.kind;
        PutEntry(kScratch, e);
        EXPECT_EQ(CallChanging(Entry32ValidateIfStaged_routine, {kScratch}, {}), c.staged) << c.state;
        EXPECT_EQ(CallChanging(Entry32ValidateStored_routine, {kScratch}, {}), c.stored) << c.state;
    }
    // Only a staged entry is handed to the validation at all.
    Returns(Entry32Validate_routine.address, 1);
    for (u32 state : {4u, 3u, 5u}) {
        SCOPED_TRACE(state);
        Entry e = kValid;
        e.state = state;
        PutEntry(kScratch, e);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(Entry32ValidateIfStaged_routine, {kScratch}, {}), state == 4 ? 1u : 0u);
        ExpectCallsTo(Entry32Validate_routine,
                      state == 4 ? std::vector<ArgList>{{kScratch}} : std::vector<ArgList>{});
    }
}

TEST_F(SceneValidationTest, EqualityFieldByField) {
    struct Case {
        u32 offset, width, value;
        u32 equal;
    } cases[] = {
        {0x00, 1, 9, 1}, {0x03, 1, 9, 1}, {0x06, 2, 9, 1}, {0x0C, 1, 9, 1}, {0x1B, 1, 9, 1},
        {0x1E, 2, 9, 1}, {0x01, 1, 9, 0}, {0x02, 1, 9, 0}, {0x04, 1, 9, 0}, {0x05, 1, 9, 0},
        {0x08, 4, 9, 0}, {0x0E, 2, 9, 0}, {0x10, 2, 9, 0}, {0x12, 2, 9, 0}, {0x14, 2, 9, 0},
        {0x16, 1, 2, 0}, {0x18, 2, 9, 0}, {0x1A, 1, 1, 0}, {0x1C, 2, 9, 0},
    };
    for (const Case& c : cases) {
        // Each field changed, then changed in its top bit only: a compare narrower than the field misses that.
        for (const bool top : {false, true}) {
            if (top && c.width == 1) continue;
            SCOPED_TRACE(testing::Message() << c.offset << (top ? " top bit" : ""));
            PutEntry(kScratch, kValid);
            PutEntry(kScratch + 32, kValid);
            const u32 b = kScratch + 32 + c.offset;
            if (c.width == 1) Put8(b, c.value);
            if (c.width == 2) Put16(b, top ? Peek16(b) ^ 0x8000 : c.value);
            if (c.width == 4) Plant32(b, top ? Peek32(b) ^ 0x80000000 : c.value);
            EXPECT_EQ(CallChanging(Entry32Equal_routine, {kScratch, kScratch + 32}, {}), c.equal);
        }
    }
    // The parameters are compared under a's kind byte as it is, even one past 127.
    Through(Entry32ParamEqual_routine.address, &Entry32ParamEqual);
    Entry kindPast127 = kValid;
    kindPast127.paramKind = 0x85;
    PutEntry(kScratch, kindPast127);
    PutEntry(kScratch + 32, kindPast127);
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(Entry32Equal_routine, {kScratch, kScratch + 32}, {}), 0u);
    ExpectCallsTo(Entry32ParamEqual_routine, {{0x85, kScratch + 0x18, kScratch + 32 + 0x18}});
    // Parameter kind 5 ignores the value; kinds above 6 never compare equal.
    struct Param {
        u32 kind, a, b, equal;
    } params[] = {{0, 5, 5, 1}, {4, 5, 6, 0},           {4, 0x0105, 0x8105, 0},
                  {5, 5, 6, 1}, {6, 0xFFFF, 0xFFFF, 1}, {7, 5, 5, 0}};
    for (const Param& p : params) {
        Put16(kScratch, p.a);
        Put16(kScratch + 2, p.b);
        EXPECT_EQ(CallChanging(Entry32ParamEqual_routine, {p.kind, kScratch, kScratch + 2}, {}), p.equal) << p.kind;
    }
    struct Extra {
        u32 flagA, valueA, flagB, valueB, equal;
    } extras[] = {{0, 5, 0, 5, 1},
                  {0, 5, 0, 6, 0},
                  {0, 0x0105, 0, 0x8105, 0},
                  {0, 5, 1, 5, 0},
                  {1, 0xFFFF, 1, 0xFFFF, 1},
                  {2, 5, 2, 6, 1},
                  {1, 0x110, 1, 0x10, 0},
                  {1, 0x10, 1, 0x110, 0}, // ids compared whole
                  // A flag past 127 is one flag like another; a plain value past 0x7FFF equals itself.
                  {0x80, 5, 0x80, 6, 1},
                  {0, 0x8005, 0, 0x8005, 1}};
    for (const Extra& x : extras) {
        Put8(kScratch, x.flagA);
        Put16(kScratch + 2, x.valueA);
        Put8(kScratch + 4, x.flagB);
        Put16(kScratch + 6, x.valueB);
        EXPECT_EQ(CallChanging(Entry32ExtraEqual_routine, {kScratch, kScratch + 4}, {}), x.equal) << x.flagA;
    }
}

} // namespace
} // namespace validation_test
