// Whether an effect would serve: the user-side answers by the entity's own
// fields, the mode's flags, the tile under it and the party members it sees;
// the target-side answers by the target's fields, the two entities' fields
// and the target's slot table. The routines that decide a few cases run for
// real (ambient index, the +0xD5 tests, the points quarter, the status test,
// kind types, the +0xBD test, the tile's terrain check, the once flag and
// the sight test between entities, by distance from a tile in no room).
#include <algorithm>

#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"

namespace applicability_test {
namespace {
using namespace effect_drivers_fixture;

constexpr u32 kSight = EntityCanSeeEntity_routine.address, kGridKind = 0x0229E000;
constexpr u32 kK1 = 290, kK2 = 545, kK3 = 520, kKindBytes = 0x0229E100;

class ApplicabilityTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        Plant32(0x02333F98, 265);
        Plant32(0x02333F9C, kK1);
        Plant32(0x02333FA0, kK2);
        Plant32(0x02333FA8, kKindBytes);
        Plant32(0x02334CA4, 266);
        Plant32(0x02334CA8, kK3);
        Plant32(0x022E089C, kGridKind);
        Fake(kGridKind, [this](u32*) { return gridKind; });
        Plant32(0x022E163C, GetTilePtr_routine.address); // CallWithEntityXY's lookup
        // The real sight: the user's tile in no room, so that it sees what
        // stands within its sight radius of 2 tiles.
        Ov29Through(kSight, &EntityCanSeeEntity);
        SetMs8(kMsDisplay1A23D, 2);
        SetMs16(kMsLayoutId, 0); // a layout of the grid-kind table's rows
        user = Healthy(1);
        target = Healthy(6);
        e = Data(user);
        t = Data(target);
        Put16(user + kEntTileX, 5);
        Put16(user + kEntTileY, 5);
        Put8(Tile(5, 5) + kTrRoom, kTrNoRoom);
        Forget();
    }
    // Each of `entities` standing within the user's sight or far from it.
    void Sees(std::initializer_list<u32> entities, std::initializer_list<u32> seen) {
        for (u32 e : entities) {
            const bool near = std::find(seen.begin(), seen.end(), e) != seen.end();
            Put16(e + kEntTileX, near ? 6 : 30);
            Put16(e + kEntTileY, near ? 7 : 20);
        }
    }
    u32 User(u32 id) {
        PutInst(kRecords, id);
        return CallChanging(EffectApplicableToUser_routine, {user, kRecords}, {}); // a test: nothing stored
    }
    u32 Target(u32 id) {
        PutInst(kRecords, id);
        return CallChanging(EffectApplicableToTarget_routine, {user, target, kRecords}, {});
    }
    u32 user = 0, target = 0, e = 0, t = 0, gridKind = 0;
};

TEST_F(ApplicabilityTest, AStatusTheUserAlreadyHasAnswersZero) {
    const struct {
        u32 field, value;
        std::vector<u32> ids;
    } cases[] = {
        {kDataStatusD2, 1, {61, 340, 535}},
        {kDataStatusD2, 11, {128}},
        {kDataStatusD2, 12, {19}},
        {kDataStatusD5, 1, {338}},
        {kDataStatusD5, 4, {38, 51, 472}},
        {kDataStatusD5, 7, {301, 305}},
        {kDataStatusD5, 5, {kK1 + 3}},
        {kDataStatusD5, 2, {134}},
        {kDataStatusD5, 3, {259}},
        {kDataStatusD5, 8, {316}},
        {kDataStatusD5, 9, {104}},
        {kDataStatusD5, 15, {532}},
        {kDataStatusD5, 16, {434}},
        {kDataStatusEC, 1, {98, 349}},
        {kDataStatusEC, 3, {256, 317}},
        {kDataStatusEC, 4, {74}},
        {kDataStatusE0, 2, {313}},
        {kDataByteD8, 3, {334}},
        {kDataHidden, 1, {391}},
        {kDataStatusF7, 1, {493}},
        // Through the +0xD5 tests: their group's value answers 0.
        {kDataStatusD5, 11, {40}},
        {kDataStatusD5, 14, {130}},
        {kDataStatusD5, 12, {184}},
    };
    PlantZero(e + kDataStatsBits, 8); // no bit of the +0xD5 tests set
    for (const auto& c : cases)
        for (u32 id : c.ids) {
            Put8(e + c.field, c.value);
            EXPECT_EQ(User(id), 0u) << id;
            Put8(e + c.field, c.value + 1);
            EXPECT_EQ(User(id), 1u) << id;
            Put8(e + c.field, 0);
        }
    for (u32 id : {0u, 6u, 9u, 13u, 541u, 600u, 303u, kK1 + 1}) EXPECT_EQ(User(id), 1u) << "no case: " << id;
}

// K1, 480 and 496 ask whether the user's own tile would take an object.
TEST_F(ApplicabilityTest, K1And480And496AskTheUsersTileForAnObject) {
    const u32 flags = kTerrainOpen;
    Put8(Tile(5, 5) + kTrRoom, 0); // an open floor tile of room 0, no object on it
    for (u32 id : {kK1, 480u, 496u}) {
        Put16(Tile(5, 5) + kTrFlags, flags);
        EXPECT_EQ(User(id), 1u) << id;
        Put16(Tile(5, 5) + kTrFlags, flags | kTerrainMarked);
        EXPECT_EQ(User(id), 0u) << id << ": a marked tile takes none";
    }
}

TEST_F(ApplicabilityTest, AnAdjustmentAtItsTopAnswersZero) {
    const struct {
        std::vector<u32> fields;
        u32 id;
    } cases[] = {{{0x24}, 55},  {{0x26}, 148},       {{0x28}, 302},       {{0x2A}, 215},
                 {{0x2E}, 169}, {{0x24, 0x28}, 265}, {{0x28, 0x2A}, 520}, {{0x26, 0x2A}, 319}};
    for (const auto& c : cases) {
        for (u32 field : c.fields) Put16(e + field, 20);
        EXPECT_EQ(User(c.id), 0u) << c.id;
        Put16(e + c.fields[0], 19);
        EXPECT_EQ(User(c.id), 1u) << c.id << ": one field below its top";
        // The halfwords are signed and whole: -20 is below the top, 275 (its
        // low byte 19) above it.
        Put16(e + c.fields[0], 0xFFEC);
        EXPECT_EQ(User(c.id), 1u) << c.id << ": a negative field";
        Put16(e + c.fields[0], 0x0113);
        EXPECT_EQ(User(c.id), 0u) << c.id << ": past a byte";
        for (u32 field : c.fields) Put16(e + field, 10);
    }
    Put16(e + 0x26, 20);
    EXPECT_EQ(User(kK2), 0u);
    Put16(e + 0x26, 21);
    EXPECT_EQ(User(kK2), 1u) << "K2 compares equal to 20";
    // A K2 past a signed halfword is matched by the entry's unsigned id.
    Plant32(0x02333FA0, 0x8221);
    Put16(e + 0x26, 20);
    EXPECT_EQ(User(0x8221), 0u) << "K2 0x8221 at its top";
    Plant32(0x02333FA0, kK2);
    Put16(e + 0x26, 21);
    // Id 237 at a target asks the same of the user's +0x24 and +0x28.
    Put16(e + 0x24, 20);
    Put16(e + 0x28, 20);
    EXPECT_EQ(Target(237), 0u);
    Put16(e + 0x28, 19);
    EXPECT_EQ(Target(237), 1u) << "+0x28 one below its top";
    Put16(e + 0x24, 19);
    Put16(e + 0x28, 20);
    EXPECT_EQ(Target(237), 1u) << "+0x24 one below its top";
    Put16(e + 0x24, 20);
    // A user of kind byte 14 (either one) asks the target's +0xD8 instead,
    // whatever its own fields say.
    Put16(e + 0x28, 20);
    const struct { u32 byte, d8, answer; } kinds[] = {{0, 1, 0}, {0, 2, 1}, {0, 0, 1}, {1, 1, 0}, {1, 3, 1}};
    for (const auto& k : kinds) {
        Put8(e + kDataKindBytes + k.byte, 14);
        Put8(e + kDataKindBytes + (1 - k.byte), 7);
        Put8(t + kDataByteD8, k.d8);
        EXPECT_EQ(Target(237), k.answer) << k.byte << " " << k.d8;
    }
}

TEST_F(ApplicabilityTest, ThePointsCapAndTheCounters) {
    Put16(e + kDataBonusMax, 1000);
    Put16(e + kDataBaseMax, 500);
    Put16(e + kDataPoints, 499);
    EXPECT_EQ(User(233), 1u) << "cap 999, half 499";
    Put16(e + kDataPoints, 500);
    EXPECT_EQ(User(233), 0u);
    Put16(e + kDataBonusMax, 4);
    Put16(e + kDataBaseMax, 3);
    Put16(e + kDataPoints, 3);
    EXPECT_EQ(User(233), 1u) << "7 / 2 = 3";
    Put8(e + kDataStatusC4, 5);
    EXPECT_EQ(User(233), 0u);
    Put8(e + kDataStatusC4, 0);
    Put8(e + kDataFlag11E, 1);
    EXPECT_EQ(User(236), 1u);
    Put16(e + kDataPoints, 7);
    EXPECT_EQ(User(236), 0u) << "at the maximum";
    // Maxima below zero (-1 and -6): their sum M is -7, taken signed, and its half rounds toward zero, -3.
    Put16(e + kDataBonusMax, static_cast<u32>(-1));
    Put16(e + kDataBaseMax, static_cast<u32>(-6));
    for (const auto& [points, id233, id236] : {std::tuple{0, 0u, 0u}, {-3, 1u, 0u}, {-8, 1u, 1u}}) {
        Put16(e + kDataPoints, static_cast<u32>(points));
        EXPECT_EQ(User(233), id233) << points;
        EXPECT_EQ(User(236), id236) << points;
    }
    Put16(e + kDataBonusMax, 4);
    Put16(e + kDataBaseMax, 3);
    Put16(e + kDataPoints, 7);
    // 232: points at most a quarter of the maximum (7) answer 1; else, as
    // 464, a status of +0xFE does.
    Plant32(0x02300814, 999); // the quarter's cap
    // No status group, flag, action record or counter of the status test.
    for (u32 group : {kDataStatusBD, kDataStatusBF, kDataStatusC4, kDataStatusD0, kDataByteD8, kDataStatusE0,
                      kDataStatusEC, kDataByteF1, kDataStatusF3, kDataStatusF5})
        Put8(e + group, 0);
    Put8(e + 0x106, 0);
    PlantZero(e + 0x119, 5);
    PlantZero(e + kDataObjects, 4 * 8);
    const struct {
        u32 points, fe, id232, id464;
    } quarter[] = {{7, 0, 0, 0}, {7, 1, 1, 1}, {1, 0, 1, 0}, {2, 0, 0, 0}};
    for (const auto& c : quarter) {
        Put16(e + kDataPoints, c.points);
        Put8(e + kDataFlagFE, c.fe);
        EXPECT_EQ(User(232), c.id232) << c.points << " " << c.fe;
        EXPECT_EQ(User(464), c.id464) << c.points << " " << c.fe;
    }
    Put8(e + kDataFlagFE, 0);
    // 257: +0x24 at most 19 and a packed number (+0x146 low, +0x148 high)
    // that is not 0.
    const struct {
        u32 adj, low, high, answer;
    } packed[] = {{20, 5000, 0, 0},  {19, 0, 0, 0},     {19, 1, 0, 1},     {19, 0, 1, 1},
                  {0xFFFF, 1, 0, 1}, {19, 0x100, 0, 1}, {19, 0, 0x100, 1}, // halves past a byte
                  {19, 0x8000, 0, 0}}; // a whole part past its sign bit: below 1, compared signed
    for (const auto& c : packed) {
        Put16(e + 0x24, c.adj);
        Put16(e + kDataHalf146, c.low);
        Put16(e + kDataHalf146 + 2, c.high);
        EXPECT_EQ(User(257), c.answer) << c.adj << " " << c.low << " " << c.high;
    }
    Put16(e + 0x24, 10);
    const struct { u32 id, counter, answer; } counters[] = {{160, 2, 1}, {160, 3, 0}, {245, 0, 0}, {245, 1, 1}};
    for (const auto& c : counters) {
        Put8(e + kDataFlag11E, c.counter);
        EXPECT_EQ(User(c.id), c.answer) << c.id << " " << c.counter;
    }
    Plant32(e + kDataLevel110, 3);
    EXPECT_EQ(User(95), 1u);
    EXPECT_EQ(User(499), 0u);
    Plant32(e + kDataLevel110, 4);
    EXPECT_EQ(User(540), 0u);
    Put16(e + 0x24, 19);
    EXPECT_EQ(User(343), 1u);
    Put16(e + 0x24, 20);
    Plant32(e + kDataLevel110, 3);
    EXPECT_EQ(User(343), 1u) << "stages past 19, the level at 3";
    Plant32(e + kDataLevel110, 4);
    EXPECT_EQ(User(343), 0u);
}

TEST_F(ApplicabilityTest, TheGridKindTileAndModeFlagsDecideTheirIds) {
    EXPECT_EQ(User(7), 1u);
    gridKind = 1;
    EXPECT_EQ(User(406), 0u);
    gridKind = 0;
    Put8(e + kDataHidden, 2);
    EXPECT_EQ(User(282), 0u);
    Put8(e + kDataHidden, 0);
    // The tile under the user: class 1 and the terrain check.
    Put16(Tile(5, 5) + kTrFlags, 1);
    EXPECT_EQ(User(8), 1u);
    Put16(Tile(5, 5) + kTrFlags, 2);
    EXPECT_EQ(User(8), 0u);
    // On a grid whose table byte is set the check passes closed tiles only.
    Put16(Tile(5, 5) + kTrFlags, 1);
    Put8(kGridKindRows + 12 * Ms16(kMsLayoutId), 1);
    EXPECT_EQ(User(8), 0u);
    EXPECT_EQ(User(156), 1u);
    const u32 obj = kRecords + 0x200;
    Plant32(obj, kKindObject2);
    Plant32(Tile(5, 5) + kTrObject, obj);
    EXPECT_EQ(User(389), 1u);
    Plant32(obj, kKindObject3);
    EXPECT_EQ(User(389), 0u);
    Plant32(obj, 0x10000 | kKindObject2); // kind 2 in the kind word's low half only
    EXPECT_EQ(User(389), 0u);
    for (u32 id : {102u, 304u, 380u}) {
        SetMs8(kMsByte3E38, 1);
        EXPECT_EQ(User(id), 0u) << id;
        SetMs8(kMsByte3E38, 0);
        EXPECT_EQ(User(id), 1u) << id;
    }
    for (auto [id, flag] : {std::pair{212u, kMsEventByteCD5B}, {307u, kMsEventByteCD5C}}) {
        SetMs8(kMsEventByteCD5B, 0);
        SetMs8(kMsEventByteCD5C, 0);
        EXPECT_EQ(User(id), 1u) << id;
        SetMs8(flag, 2);
        EXPECT_EQ(User(id), 0u) << id;
        SetMs8(flag == kMsEventByteCD5B ? kMsEventByteCD5C : kMsEventByteCD5B, 2);
        SetMs8(flag, 0);
        EXPECT_EQ(User(id), 1u) << id << ": the other flag";
    }
    SetMs8(kMsEventByteCD38, 2);
    EXPECT_EQ(User(141), 0u);
    EXPECT_EQ(User(223), 1u);
    // The kind table's byte for the grid kind's index.
    SetMs16(kMsLayoutId, 3);
    Put8(kKindBytes + 12 * 3, 14);
    Put8(e + kDataKindBytes, 14);
    EXPECT_EQ(User(286), 0u);
    Put8(e + kDataKindBytes, 13);
    EXPECT_EQ(User(286), 1u);
    // The layout id is signed: -1 reads the row just below the table.
    SetMs16(kMsLayoutId, 0xFFFF);
    Put8(kKindBytes - 12, 13);
    EXPECT_EQ(User(286), 0u);
    // And whole: 0x103 is not row 3.
    SetMs16(kMsLayoutId, 0x103);
    Put8(kKindBytes + 12 * 0x103, 13);
    EXPECT_EQ(User(286), 0u);
    SetMs16(kMsLayoutId, 3);
    // The carried record.
    Put8(e + kDataHeldItem + kGameRecFlags, 0x01);
    EXPECT_EQ(User(364), 0u);
    EXPECT_EQ(User(378), 0u);
    Put8(e + kDataHeldItem + kGameRecFlags, 0x09);
    EXPECT_EQ(User(378), 1u);
    Put8(e + kDataSide, 1);
    EXPECT_EQ(User(225), 0u);
}

TEST_F(ApplicabilityTest, TheListScansFindAMemberTheUserSees) {
    const u32 mate = Healthy(2), stranger = Healthy(7);
    for (u32 m : {mate, stranger}) Put16(Data(m) + 0x24, 20), Put16(Data(m) + 0x26, 20);
    Put16(Data(mate) + 0x28, 20), Put16(Data(mate) + 0x2A, 20);
    Sees({mate, stranger}, {mate, stranger});
    EXPECT_EQ(User(185), 0u) << "the party's member at its tops";
    Put16(Data(mate) + 0x26, 5);
    EXPECT_EQ(User(185), 0u) << "185 needs both below";
    Put16(Data(mate) + 0x24, 5);
    ForgetCalls();
    EXPECT_EQ(User(185), 1u);
    bool asked = false;
    for (const auto& call : CallsTo(kSight)) asked |= call.r0 == user && call.r1 == mate;
    EXPECT_TRUE(asked) << "whether the user sees the member itself";
    Sees({mate, stranger}, {stranger});
    EXPECT_EQ(User(185), 0u) << "not seen";
    Put16(Data(stranger) + 0x24, 5);
    Put16(Data(stranger) + 0x26, 5);
    EXPECT_EQ(User(185), 0u) << "a side-0 user never looks at the second list";
    Sees({mate, stranger}, {mate});
    Put8(Data(mate) + kDataStatusD5, 17);
    EXPECT_EQ(User(447), 0u);
    EXPECT_EQ(User(492), 1u);
    // 492 asks each of the four halfwords: the mate at its tops in the
    // first three answers by its +0x2A alone.
    for (u32 h : {0x24u, 0x26u, 0x28u}) Put16(Data(mate) + h, 20);
    Put16(Data(mate) + 0x2A, 19);
    EXPECT_EQ(User(492), 1u) << "+0x2A below its top";
    Put16(Data(mate) + 0x2A, 20);
    EXPECT_EQ(User(492), 0u) << "all four at their tops";
}

TEST_F(ApplicabilityTest, TheTargetsStatusesAndFields) {
    const struct {
        u32 field, value;
        std::vector<u32> ids;
    } zeros[] = {{kDataStatusBD, 2, {112, 504}},
                 {kDataStatusBF, 4, {59, 281}},
                 {kDataStatusBF, 3, {196, 197}},
                 {kDataStatusC4, 4, {294}},
                 {kDataStatusD0, 2, {13, 24, 45, 171, 191, 274, 382}},
                 {kDataStatusD0, 3, {266, 379}},
                 {kDataByteD8, 6, {466}},
                 {kDataStatusEC, 2, {37}},
                 {kDataByte106, 9, {293}},
                 {kDataStatusBD, 3, {5}},
                 {kDataStatusBF, 1, {47}},
                 {kDataStatusC4, 2, {86, 89, 194}},
                 {kDataStatusD0, 5, {172}},
                 {kDataStatusD0, 7, {326}},
                 {kDataStatusD5, 15, {532}},
                 {kDataStatusD5, 17, {447}},
                 {kDataByteD8, 4, {438, 439}},
                 {kDataByteD8, 5, {450}},
                 {kDataStatusE0, 1, {329}},
                 {kDataStatusF7, 1, {493}}};
    for (const auto& c : zeros)
        for (u32 id : c.ids) {
            Put8(t + c.field, c.value);
            EXPECT_EQ(Target(id), 0u) << id;
            Put8(t + c.field, 0);
            EXPECT_EQ(Target(id), 1u) << id;
        }
    Put16(t + 0x2E, 0);
    EXPECT_EQ(Target(10), 0u);
    Put16(t + 0x2E, 1);
    EXPECT_EQ(Target(456), 1u);
    Plant32(t + 0x34, 62);
    EXPECT_EQ(Target(11), 0u);
    Plant32(t + 0x38, 63);
    EXPECT_EQ(Target(43), 1u);
    Plant32(t + 0x38, 62);
    EXPECT_EQ(Target(43), 0u);
    Plant32(t + 0x34, 63);
    EXPECT_EQ(Target(43), 1u) << "the first word at 63";
    Put16(t + kDataPoints, 41);
    Put16(e + kDataPoints, 40);
    EXPECT_EQ(Target(21), 1u);
    EXPECT_EQ(Target(66), 1u);
    Put16(t + kDataPoints, 40);
    EXPECT_EQ(Target(66), 0u);
}

// The stages, points, levels and words are signed: one below zero is
// below every bound.
TEST_F(ApplicabilityTest, TheFieldsCompareSigned) {
    const struct {
        u32 id, field;
        bool word;
        u32 at, below;
    } cases[] = {
        {456, kDataStages + 10, false, 1, 0}, {83, kDataStages + 6, false, 1, 0}, {224, kDataStages + 4, false, 1, 0},
        {273, kDataStages + 8, false, 1, 0},  {267, kDataStages, false, 1, 0},    {314, kDataPoints, false, 2, 1},
        {351, kDataLevel110, true, 1, 0},     {11, 0x34, true, 63, 62},           {27, 0x3C, true, 63, 62},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto put = [&](u32 v) { c.word ? Plant32(t + c.field, v) : Put16(t + c.field, v); };
        put(c.at);
        EXPECT_EQ(Target(c.id), 1u) << "at the bound";
        put(c.below);
        EXPECT_EQ(Target(c.id), 0u) << "just below";
        put(c.word ? 0xFFFFFFFF : 0xFFFF);
        EXPECT_EQ(Target(c.id), 0u) << "negative";
        put(c.word ? 0x80000000 : 0x8000);
        EXPECT_EQ(Target(c.id), 0u) << "the lowest";
        put(c.word ? 0x00010000 : 0x0100);
        EXPECT_EQ(Target(c.id), 1u) << "above the bound, its low byte (halfword) 0";
        put(c.at);
    }
    // Id 43 asks two words: either at 63 answers 1, a negative one not.
    for (const auto& [w34, w38, answer] :
         {std::tuple{0xFFFFFFFFu, 62u, 0u}, {62u, 0xFFFFFFFFu, 0u}, {62u, 63u, 1u}, {63u, 62u, 1u}}) {
        Plant32(t + 0x34, w34);
        Plant32(t + 0x38, w38);
        EXPECT_EQ(Target(43), answer) << w34 << " " << w38;
    }
    // The user's level word: a negative level is at most any bound.
    for (const auto& [id, bound] : {std::pair<u32, u32>{540, 3}, {499, 1}}) {
        SCOPED_TRACE(id);
        for (const auto& [level, answer] :
             {std::pair<u32, u32>{bound, 1}, {bound + 1, 0}, {0xFFFFFFFF, 1}, {0x80000000, 1}}) {
            Plant32(e + kDataLevel110, level);
            EXPECT_EQ(User(id), answer) << level;
        }
    }
}

// The target's stages against their bounds and the user's, its carried
// record, traits and kind bytes: each row from Healthy's fields (every
// halfword 10) with the listed ones changed.
TEST_F(ApplicabilityTest, TheTargetsStagesTraitsAndKindBytes) {
    struct Put {
        bool user;
        u32 offset, width, value;
    };
    const struct {
        u32 id;
        std::vector<Put> puts;
        u32 answer;
    } cases[] = {
        {85, {{false, 0x24, 2, 0}, {false, 0x28, 2, 0}}, 0},
        {85, {{false, 0x24, 2, 1}, {false, 0x28, 2, 0}}, 1},
        {85, {{false, 0x24, 2, 0}, {false, 0x28, 2, 1}}, 1},
        {85, {{false, 0x24, 2, 0xFFFF}, {false, 0x28, 2, 0xFFFF}}, 0},
        {492, {{false, 0x24, 2, 20}, {false, 0x26, 2, 20}, {false, 0x28, 2, 20}, {false, 0x2A, 2, 20}}, 0},
        {492, {{false, 0x24, 2, 20}, {false, 0x26, 2, 20}, {false, 0x28, 2, 20}, {false, 0x2A, 2, 19}}, 1},
        {492, {{false, 0x24, 2, 20}, {false, 0x26, 2, 19}, {false, 0x28, 2, 20}, {false, 0x2A, 2, 20}}, 1},
        {448, {{true, 0x28, 2, 9}, {true, 0x2A, 2, 10}}, 1},
        {448, {{true, 0x28, 2, 11}, {true, 0x2A, 2, 9}}, 0},
        {448, {{true, 0x28, 2, 0xFFFF}, {true, 0x2A, 2, 20}}, 1}, // -1 + 20 below 20
        {448, {{true, 0x28, 2, 0xFFFF}, {true, 0x2A, 2, 21}}, 0},
        {513, {{true, 0x24, 2, 9}, {true, 0x26, 2, 10}}, 1},
        {513, {}, 0}, // equal sums
        {513, {{true, 0x24, 2, 0xFFFF}, {true, 0x26, 2, 20}}, 1},
        // 514 asks the user's own two stages; the target's differ.
        {514, {{true, 0x24, 2, 10}, {true, 0x28, 2, 11}}, 1},
        {514, {{true, 0x24, 2, 10}, {true, 0x28, 2, 10}, {false, 0x28, 2, 11}}, 0},
        {514, {{true, 0x24, 2, 0xFFFF}, {true, 0x28, 2, 0}}, 1},
        {249, {{false, kDataHeldItem + kGameRecFlags, 1, 0xFE}}, 0},
        {249, {{false, kDataHeldItem + kGameRecFlags, 1, 0x01}}, 1},
        {220, {{true, kDataTraits, 2, 0x0703}, {false, kDataTraits, 2, 0x0703}}, 0},
        {220, {{true, kDataTraits, 2, 0x0703}, {false, kDataTraits, 2, 0x0704}}, 1},
        {220, {{true, kDataTraits, 2, 0x0703}, {false, kDataTraits, 2, 0x0803}}, 1},
        // 54 and 315: kind byte 14 (either) answers by +0xFE, else +0x2E above 10.
        {54, {{false, kDataKindBytes, 2, 0x0E00}, {false, kDataFlagFE, 1, 0}}, 1},
        {315, {{false, kDataKindBytes, 2, 0x000E}, {false, kDataFlagFE, 1, 0}}, 1},
        {54, {{false, kDataKindBytes, 2, 0x0E00}, {false, kDataFlagFE, 1, 1}}, 0},
        {315, {{false, kDataKindBytes, 2, 0x0E00}, {false, kDataFlagFE, 1, 1}, {false, 0x2E, 2, 11}}, 1},
        {54, {{false, kDataKindBytes, 2, 0x1010}, {false, 0x2E, 2, 10}}, 0},
        {54, {{false, kDataKindBytes, 2, 0x1010}, {false, 0x2E, 2, 11}}, 1},
        // 528 the same with kind byte 16 and +0xF5 1.
        {528, {{false, kDataKindBytes, 2, 0x1000}, {false, kDataStatusF5, 1, 0}}, 1},
        {528, {{false, kDataKindBytes, 2, 0x0010}, {false, kDataStatusF5, 1, 2}}, 1},
        {528, {{false, kDataKindBytes, 2, 0x1000}, {false, kDataStatusF5, 1, 1}}, 0},
        {528, {{false, kDataKindBytes, 2, 0x0E0E}, {false, kDataFlagFE, 1, 0}}, 0},
        {528, {{false, kDataKindBytes, 2, 0x0E0E}, {false, 0x2E, 2, 0xFFFF}}, 0},
    };
    for (const auto& c : cases) {
        for (u32 who : {user, target}) Healthy(who == user ? 1 : 6);
        for (const auto& p : c.puts) {
            const u32 at = (p.user ? e : t) + p.offset;
            if (p.width == 1) Put8(at, p.value);
            if (p.width == 2) Put16(at, p.value);
        }
        EXPECT_EQ(Target(c.id), c.answer) << c.id << " row " << (&c - cases);
    }
}

// The cases behind a routine: 3 and the +0xBD group test, 534 and the kind
// classes of the two entities' ids.
TEST_F(ApplicabilityTest, TheGroupTestAndTheKindClasses) {
    // EntityStatusBDIs: +0xBD 1, 3 or 5; id 3 refuses 4 on its own.
    for (auto [bd, id3, id4] : {std::tuple{0u, 1u, 1u}, {1u, 0u, 0u}, {4u, 0u, 1u}, {5u, 0u, 0u}}) {
        Put8(t + kDataStatusBD, bd);
        EXPECT_EQ(Target(3), id3) << bd;
        for (u32 id : {4u, 34u, 79u, 84u, 111u, 231u, 483u}) EXPECT_EQ(Target(id), id4) << id << " " << bd;
    }
    Put8(t + kDataStatusBD, 0);
    // 534: the target's +0x26 not 0, and KindTypeAny3 of the two ids (their
    // classes equal and neither 3) false.
    Plant32(0x020527C0, kKindPointer); // KindDefByte18's word
    // Ids past a byte, the kinds of their low bytes of another class.
    constexpr u32 kUserKind = 0x103, kTargetKind = 0x104;
    Put16(e + kDataId, kUserKind);
    Put16(t + kDataId, kTargetKind);
    Put8(kKinds + kKindEntryBytes * 3 + 18, 2);
    Put8(kKinds + kKindEntryBytes * 4 + 18, 2);
    const struct {
        u32 userClass, targetClass, stage, answer;
    } kinds[] = {{1, 1, 5, 0}, {1, 2, 5, 1}, {3, 3, 5, 1}, {1, 2, 0, 0}, {1, 2, 0xFFFF, 1}};
    for (const auto& c : kinds) {
        Put8(kKinds + kKindEntryBytes * kUserKind + 18, c.userClass);
        Put8(kKinds + kKindEntryBytes * kTargetKind + 18, c.targetClass);
        Put16(t + 0x26, c.stage);
        EXPECT_EQ(Target(534), c.answer) << c.userClass << " " << c.targetClass << " " << c.stage;
    }
}

// 209 and 482 need bit 0 of the held-record flags (+0x62) on both sides.
TEST_F(ApplicabilityTest, TheHeldRecordBitOnBothSides) {
    const struct { u32 user, target, answer; } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    for (const auto& c : cases)
        for (u32 id : {209u, 482u}) {
            Put8(e + kDataHeldItem + kGameRecFlags, c.user);
            Put8(t + kDataHeldItem + kGameRecFlags, c.target);
            EXPECT_EQ(Target(id), c.answer) << id << ": " << c.user << " " << c.target;
        }
}

TEST_F(ApplicabilityTest, TheTenFieldsAndTheSums) {
    // Healthy: halfwords at 10 and words at 256, their low marks.
    EXPECT_EQ(Target(88), 0u);
    Plant32(t + 0x40, 255);
    EXPECT_EQ(Target(88), 1u);
    // The fields are signed: one below zero is below its mark.
    Plant32(t + 0x40, 0xFFFFFFFF);
    EXPECT_EQ(Target(88), 1u) << "a word of -1";
    Plant32(t + 0x40, 256);
    Put16(t + 0x2E, 0xFFFF);
    EXPECT_EQ(Target(88), 1u) << "a halfword of -1";
    Put16(t + 0x2E, 10);
    EXPECT_EQ(Target(115), 0u) << "the user equal in all ten";
    Put16(t + 0x2E, 11);
    EXPECT_EQ(Target(115), 1u);
    Put16(t + 0x2E, 10);
    // Each of the ten alone: just below its mark (88), the user just below
    // the target in it (115); the others stay at their marks.
    const struct {
        u32 offset;
        bool word;
    } ten[] = {{0x24, false}, {0x26, false}, {0x28, false}, {0x2A, false}, {0x2C, false},
               {0x2E, false}, {0x34, true},  {0x38, true},  {0x3C, true},  {0x40, true}};
    for (const auto& x : ten) {
        SCOPED_TRACE(::testing::Message() << std::hex << x.offset);
        const u32 mark = x.word ? 256 : 10;
        const auto set = [&](u32 at, u32 v) { x.word ? Plant32(at, v) : Put16(at, v); };
        set(t + x.offset, mark - 1);
        EXPECT_EQ(Target(88), 1u);
        set(t + x.offset, mark + 1);
        EXPECT_EQ(Target(88), 0u);
        EXPECT_EQ(Target(115), 1u);
        set(t + x.offset, mark);
        EXPECT_EQ(Target(115), 0u);
    }
    Put16(e + 0x24, 20000);
    Put16(e + 0x26, 20000); // 40000 as a halfword: -25536
    Put16(t + 0x24, 10);
    Put16(t + 0x26, 10);
    EXPECT_EQ(Target(506), 1u) << "the truncated sum is below";
    EXPECT_EQ(Target(513), 0u) << "513 adds without truncation";
}

TEST_F(ApplicabilityTest, TheTargetsSlotTableAndTheHoldOfC4Value1) {
    const u32 slots = t + kDataObjects;
    for (u32 k = 0; k < 4; k++) PutInst(slots + 8 * k, 40 + k, 0x10);
    Put8(t + kDataFifthAction, 0);
    EXPECT_EQ(CallChanging(SlotEntryLastUsedAny_routine, {slots}, {}), 0u) << "bit 4 without bit 0";
    Put8(t + kDataFifthAction, 0x10);
    EXPECT_EQ(CallChanging(SlotEntryLastUsedAny_routine, {slots}, {}), 1u) << "the fifth byte: bit 4 alone";
    Put8(t + kDataFifthAction, 0);
    EXPECT_EQ(Target(138), 0u);
    EXPECT_EQ(Target(kK3), 0u) << "no entry of the target's last used";
    Plant32(0x02334CA8, 0x8208); // a K3 past a signed halfword: the same answer for it
    EXPECT_EQ(Target(0x8208), 0u);
    Plant32(0x02334CA8, kK3);
    Put8(slots + 24, 0x11); // the last of the four entries
    EXPECT_EQ(CallChanging(SlotEntryLastUsedAny_routine, {slots}, {}), 1u);
    EXPECT_EQ(Target(138), 1u);
    EXPECT_EQ(Target(kK3), 1u);
    Put8(t + kDataStatusD0, 6);
    EXPECT_EQ(Target(17), 0u);
    Put8(t + kDataStatusD0, 0);
    // Id 35: a present, last-used entry without uses answers 0; with a use 1.
    EXPECT_EQ(Target(35), 0u);
    Put8(slots + 24 + kEeUses, 1);
    EXPECT_EQ(Target(35), 1u);
    // The fifth action after the four is no slot of the table.
    Put8(t + kDataFifthAction, 0x11);
    Put8(t + kDataFifthAction + kEeUses, 0);
    EXPECT_EQ(Target(35), 1u);
    Put8(t + kDataFifthAction, 0);
    // Id 22: a marked entry (bits 0 and 5) answers 0.
    Put8(slots + 8, 0x21);
    EXPECT_EQ(Target(22), 0u);
    Put8(slots + 8, 0);
    EXPECT_EQ(Target(22), 1u);
    Put8(slots + 24, 0x31); // the last entry marked
    EXPECT_EQ(Target(22), 0u);
    Put8(slots + 24, 0x11);
    // A target held by C4 value 1 against a definition with byte 19: 0 for every id.
    Def(600 - 1, {{19, 1}});
    Put8(t + kDataStatusC4, 1);
    EXPECT_EQ(Target(599), 0u);
    EXPECT_EQ(Target(138), 1u) << "byte 19 clear";
    Put8(t + kDataStatusC4, 0);
    SetMs8(kMsByte12AFC, 1); // the grid's once-flag
    EXPECT_EQ(Target(478), 0u);
}

} // namespace
} // namespace applicability_test
