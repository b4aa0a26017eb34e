// DispatchEffectById over the real handlers, one row per effect id: the
// dispatcher's own walk, checks and switch run on the follow-up fixture (the
// shared hit for real, its resolution and application by their contracts,
// lowering the target's points by what it deals; the translated follow-ups
// for real; the untranslated setters by their contracts), and each row names
// what the effect changed on
// the target or the user. Rows cover every handler family, and ids that share
// a handler each get a row of their own.
#include <functional>
#include <map>

#include "game/overlays/ov29/effects/tests/dispatcher_fixture.h"
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace dispatcher_effects_test {
namespace {
using namespace dispatcher_fixture;
using hit_followup_fixture::HitFollowupFixture;

constexpr s32 kPoints = 40, kDealt = 10; // the target's points, what a plain hit deals
// A test routine behind the tile event's grid-kind word, and where the event
// request's position goes in ModeState.
constexpr u32 kAllowingKindTest = 0x0228FF20, kTileEventOffset = 0x12AB0;

class DispatcherEffectsTest : public HitFollowupFixture,
                              public testing::WithParamInterface<u32>,
                              public dispatcher_fixture::WithDispatcher<DispatcherEffectsTest> {
protected:
    struct Row {
        const char* what;
        std::function<void()> set;    // the game's data the handler reads
        std::function<void()> expect; // what it changed
    };

    void SetUp() override {
        HitFollowupFixture::SetUp();
        this->UseDispatcher();
        lowersPoints = true;
        ChanceDraw(0); // every chance passes
    }

    s32 Points(u32 data) { return static_cast<s16>(Peek16(data + kDataPoints)); }
    void ExpectHit(s32 dealt = kDealt) { EXPECT_EQ(Points(t), kPoints - dealt) << "the target's points"; }
    void ExpectNoHit() { EXPECT_EQ(Points(t), kPoints) << "the target's points"; }
    // A chance-gated follow-up's percent, 100 behind its pool word.
    void Percent(u32 pool) { PlantVariable16(pool, 100); }

    // The D0 value 1 a hit-then-chance member leaves: the real setter with
    // its one-value rate of 3 turns.
    void ExpectD0Value1() {
        ExpectHit();
        EXPECT_EQ(Peek8(t + kDataStatusD0), 1u);
        EXPECT_EQ(Peek8(t + kDataCounterD1), 3u);
    }
    // An amount of the handler's own on the target through the shared
    // fixed-amount routine.
    void ExpectAmount(u32 amount, u32 victim) {
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0].attacker, user);
        EXPECT_EQ(outcomes[0].victim, victim);
        EXPECT_EQ(outcomes[0].amount, amount);
    }

    // The effect's own result as the dispatcher counted it.
    u32 LastHit() { return Peek32(lastHit); }
    s32 Stage(u32 data, u32 offset) { return static_cast<s16>(Peek16(data + offset)); }

    std::map<u32, Row> Rows() {
        const Row hit30{"EffectHandler30: a hit, then +0xD0 value 1", [this] { Percent(0x023266D8); },
                        [this] { ExpectD0Value1(); }};
        const Row turns4{"EffectHandler4: +0xBD for the turns rolled on the target's rate",
                         [this] { OneValueRate(0x02325F38, 5, 3); },
                         [this] {
                             ExpectNoHit();
                             EXPECT_EQ(Peek8(t + kDataStatusBD), 1u);
                             EXPECT_EQ(Peek8(t + kDataStatusBE), 3u);
                             ExpectCallsTo(kTurns, std::vector<std::vector<u32>>{{user, target, 3, 1}});
                         }};
        const Row flag91{"EffectHandler91: a hit, then the game's byte set behind the user's chance",
                         [this] { flag = PlantPool(0x023277B4, 4); },
                         [this] {
                             ExpectHit();
                             EXPECT_EQ(Peek8(flag), 1u);
                         }};
        // EffectHandler69: a hit, then +0xC4 value 7 with the word its id
        // picks (117 for id 69, 126 for 125, 241 for the others).
        const auto c4Word = [this](u32 word) {
            return Row{"EffectHandler69: a hit, then +0xC4 value 7 with the word of its id",
                       [this] {
                           Percent(0x0232B6A0);
                           Plant32(0x0232B69C, 0x7FFF); // the id that ends +0xC4 value 1 first: none here
                       },
                       [this, word] {
                           ExpectHit();
                           EXPECT_EQ(Peek8(t + kDataStatusC4), 7u);
                           EXPECT_EQ(Peek8(t + kDataC4Counter), 4u);
                           EXPECT_EQ(Peek32(t + kDataC4Word), word);
                       }};
        };
        const Row c4Set101{"EffectHandler101: a hit, then +0xC4 set", [this] { Percent(0x02327B58); },
                           [this] {
                               ExpectHit();
                               EXPECT_EQ(Peek8(t + kDataStatusC4), 1u);
                           }};
        const Row d0Value2{"EffectHandler107: a hit, then +0xD0 value 2", [this] { Percent(0x02327C70); },
                           [this] {
                               ExpectHit();
                               EXPECT_EQ(Peek8(t + kDataStatusD0), 2u);
                               EXPECT_EQ(Peek8(t + kDataCounterD1), 5u);
                           }};
        const Row exchange209{"EffectHandler209: user and target exchange their held records",
                              [this] {
                                  PlantIds({0x02329F08, 0x02329F0C, 0x02329F10});
                                  Held(u, 1, 0, 0x11, 0x71);
                                  Held(t, 1, 0, 0x22, 0x72);
                              },
                              [this] {
                                  EXPECT_EQ(Peek16(u + kDataHeldItem + kGameRecId), 0x72u);
                                  EXPECT_EQ(Peek16(t + kDataHeldItem + kGameRecId), 0x71u);
                              }};
        const Row deep469{"EffectHandler469: double power on a target at half its maximum",
                          [this] {
                              Plant32(0x0232D734, 999);
                              Put16(t + kDataPoints, 20);
                          },
                          [this] { EXPECT_EQ(Points(t), 0); }};
        std::map<u32, Row> rows = {
            {0, {"inline, no power: the hit's record and nothing dealt", [] {}, [this] { ExpectHit(0); }}},
            {36, {"inline at the plain power", [] {}, [this] { ExpectHit(); }}},
            {355, {"inline at half the power", [] {}, [this] { ExpectHit(kDealt / 2); }}},
            {9, {"the default handler: the shared hit alone", [] {}, [this] { ExpectHit(); }}},
            {18, {"the default handler", [] {}, [this] { ExpectHit(); }}},
            {7,
             {"EffectHandler7: +0xD5 value 13", [] {},
              [this] {
                  ExpectNoHit();
                  EXPECT_EQ(Peek8(t + kDataStatusD5), 13u);
              }}},
            {17,
             {"EffectHandler17: +0xD0 value 6 for the rolled turns",
              [this] {
                  OneValueRate(0x023168CC, 5, 3);
                  Put8(t + kDataObjects, 0x11); // a record the setter accepts
              },
              [this] {
                  ExpectNoHit();
                  EXPECT_EQ(Peek8(t + kDataStatusD0), 6u);
                  EXPECT_EQ(Peek8(t + kDataCounterD1), 4u);
              }}},
            {104, {"EffectHandler104: +0xD5 value 9", [] {}, [this] { EXPECT_EQ(Peek8(t + kDataStatusD5), 9u); }}},
            {88,
             {"EffectHandler88: the target's stages and factors back to neutral",
              [this] {
                  Put16(t + 0x24, 3);
                  Plant32(t + kDataFactors, 0x80);
              },
              [this] {
                  EXPECT_EQ(Stage(t, 0x24), 10);
                  EXPECT_EQ(Peek32(t + kDataFactors), 256u);
              }}},
            {20,
             {"EffectHandler20: half the target's points as the amount", [] {},
              [this] { ExpectAmount(kPoints / 2, target); }}},
            {392,
             {"EffectHandler392: a constant of the game's data as the amount", [this] { Plant32(0x0232CE3C, 12); },
              [this] { ExpectAmount(12, target); }}},
            {152,
             {"EffectHandler152: a game variable as the amount", [this] { PlantVariable16(0x02328DE0, 7); },
              [this] { ExpectAmount(7, target); }}},
            {216,
             {"EffectHandler216: the user's grade as the amount", [this] { Put8(u + kDataLevel, 6); },
              [this] { ExpectAmount(6, target); }}},
            {204,
             {"EffectHandler204: the hit at the plain power", [this] { Define(204, 5, 30); },
              [this] { ExpectHit(); }}},
            {206,
             {"EffectHandler206: the hit at double power", [this] { Define(206, 5, 30); },
              [this] { ExpectHit(2 * kDealt); }}},
            {57,
             {"EffectHandler57: a hit doubled on a target under +0xD2 value 7",
              [this] { Put8(t + kDataStatusD2, 7); }, [this] { ExpectHit(2 * kDealt); }}},
            {158,
             {"EffectHandler158: a hit, then +0xD0 value 1", [this] { Percent(0x02328FFC); },
              [this] { ExpectD0Value1(); }}},
            {245,
             {"EffectHandler245: a hit at the user's counter, which it uses up",
              [this] {
                  Plant32(0x0232A684, 0xA684);
                  Put8(u + kDataFlag11E, 2);
              },
              [this] {
                  ExpectHit(2 * kDealt);
                  EXPECT_EQ(Peek8(u + kDataFlag11E), 0u);
              }}},
            {352,
             {"EffectHandler352: a hit, then a quarter of the user's maximum for the user",
              [this] { Plant32(0x0232C278, 300); },
              [this] {
                  ExpectHit();
                  ExpectAmount(kPoints / 4, user);
              }}},
            {452,
             {"EffectHandler452: a hit, then +0xBF value 4 and +0xD0 value 1",
              [this] {
                  Percent(0x0232D4A4);
                  Percent(0x0232D4A8);
              },
              [this] {
                  ExpectD0Value1();
                  EXPECT_EQ(Peek8(t + kDataStatusBF), 4u);
              }}},
            {153,
             {"EffectHandler153: the first use prepares the user, no hit",
              [this] {
                  Plant32(0x02328E70, 0x8E70);
                  PlantVariable(0x02328E6C, 0x140);
              },
              [this] {
                  ExpectNoHit();
                  EXPECT_EQ(Peek8(u + kDataStatusD2), 7u);
              }}},
            {407, {"EffectHandler407: +0xEF value 3", [] {}, [this] { EXPECT_EQ(Peek8(t + 0xEF), 3u); }}},
            {343,
             {"EffectHandler343: a first-pair stage raised by 1", [this] { PlantVariable(0x0232C060, 0); },
              [this] { EXPECT_EQ(Stage(t, 0x24), 11); }}},
            {265,
             {"EffectHandler265: both stages of the index raised by 1, index 0 apart from the amount",
              [this] { PlantVariable(0x0232AF9C, 0); },
              [this] {
                  EXPECT_EQ(Stage(t, 0x24), 11);
                  EXPECT_EQ(Stage(t, 0x28), 11);
                  EXPECT_EQ(Stage(t, 0x26), 10);
                  EXPECT_EQ(Stage(t, 0x2A), 10);
              }}},
            {173,
             {"EffectHandler173: the points the user's action tile gives",
              [this] {
                  Put16(t + kDataPoints, 20);
                  Put16(PlantPool(0x02329434, 8), 5); // tile code 0's amount
                  SetMs8(kMsEventByteCD38, 0);        // the user's tile code
              },
              [this] { EXPECT_EQ(Points(t), 25); }}},
            {439,
             {"EffectHandler439: points of the game's data, statuses cleared",
              [this] {
                  PlantVariable16(0x0232D2E4, 5);
                  Put16(t + kDataPoints, 20);
              },
              [this] { EXPECT_EQ(Points(t), 25); }}},
            {12,
             {"EffectHandler12: the game's value posted into event counter +0xCD42",
              [this] {
                  PlantVariable16(0x02326120, 7);
                  Plant32(0x02326124, kModeStatePointerWord);
                  PlantIds({0x02326128});
                  // No condition flag raised; the view follows nobody.
                  SetMs16(kMsCondFlag4, 0);
                  SetMs32(kMsFollowed, 0);
              },
              [this] { EXPECT_EQ(Ms16(kMsEventValueCD42), 6u) << "7, then a turn counted off"; }}},
            {21,
             {"EffectHandler21: user and target share their points evenly",
              [this] {
                  Put16(u + kDataPoints, 10);
                  Put16(t + kDataPoints, 30);
                  Plant32(0x02326400, 999);
                  PlantIds({0x02326404});
              },
              [this] {
                  EXPECT_EQ(Points(u), 20);
                  EXPECT_EQ(Points(t), 20);
                  EXPECT_EQ(Logged(), std::vector<u32>{0x6404});
                  ExpectLoggedForTarget(std::vector<u32>{0x6404});
              }}},
            {227,
             {"EffectHandler227: a message, and no effect", [this] { PlantIds({0x0232A33C}); },
              [this] {
                  EXPECT_EQ(Logged(), std::vector<u32>{0xA33C});
                  ExpectLoggedForTarget(std::vector<u32>{0xA33C});
                  EXPECT_EQ(LastHit(), 0u);
              }}},
            {137,
             {"EffectHandler137: the trait pairs of user and target exchanged",
              [this] {
                  PlantIds({0x02328784, 0x02328790});
                  PlantPool(0x0232878C, 0x20);
                  Put8(u + kDataTraits, 1);
                  Put8(u + kDataTraits + 1, 2);
                  Put8(t + kDataTraits, 3);
                  Put8(t + kDataTraits + 1, 4);
              },
              [this] {
                  EXPECT_EQ((std::vector<u32>{Peek8(u + kDataTraits), Peek8(u + kDataTraits + 1)}),
                            (std::vector<u32>{3, 4}));
                  EXPECT_EQ((std::vector<u32>{Peek8(t + kDataTraits), Peek8(t + kDataTraits + 1)}),
                            (std::vector<u32>{1, 2}));
              }}},
            {448,
             {"EffectHandler448: second stage pair and factor pair exchanged, with one message",
              [this] {
                  PlantIds({0x0232D3D4});
                  Put16(u + 0x28, 3);
                  Put16(t + 0x28, 7);
              },
              [this] {
                  EXPECT_EQ(Stage(u, 0x28), 7);
                  EXPECT_EQ(Stage(t, 0x28), 3);
                  EXPECT_EQ(Logged(), std::vector<u32>{0xD3D4});
                  ExpectLoggedForTarget(std::vector<u32>{0xD3D4});
              }}},
            {269,
             {"EffectHandler269: nobody of the user's list to warp, a message",
              [this] {
                  Plant32(0x0232B110, kModeStatePointerWord);
                  PlantIds({0x0232B114});
              },
              [this] {
                  EXPECT_EQ(Logged(), std::vector<u32>{0xB114});
                  ExpectLoggedForTarget(std::vector<u32>{0xB114});
                  EXPECT_EQ(LastHit(), 0u);
              }}},
            {138,
             {"EffectHandler138: the entry takes over the target's takeable effect",
              [this] {
                  Put8(t + kDataObjects + kEeFlags, 0x11);
                  Put16(t + kDataObjects + kEeEffectId, 7);
              },
              [this] {
                  EXPECT_EQ(Peek16(entry + kEeEffectId), 7u);
                  EXPECT_EQ(Peek16(entry + kEeState) & 0x24, 0x24u) << "marked as taken";
              }}},
            {440,
             {"EffectHandler440: a hit, then two of the user's own second-pair stages lowered by 1",
              [this] {
                  PlantVariable(0x0232D360, 0);
                  PlantVariable(0x0232D364, 1);
              },
              [this] {
                  ExpectHit();
                  EXPECT_EQ(Stage(u, 0x28), 9);
                  EXPECT_EQ(Stage(u, 0x2A), 9);
              }}},
            {118,
             {"EffectHandler118: the mode's words set, then a hit doubled on +0xD2 value 10",
              [this] {
                  Plant32(0x023280D0, kModeStatePointerWord);
                  Put8(t + kDataStatusD2, 10);
              },
              [this] {
                  ExpectHit(2 * kDealt);
                  EXPECT_EQ(Ms32(kMsWord1A234), 12u);
              }}},
            {236,
             {"EffectHandler236: the points the target's counter picks, the counter spent",
              [this] {
                  Put8(t + kDataFlag11E, 2);
                  Plant32(PlantPool(0x0232A4E0, 16) + 8, 5);
                  Put16(t + kDataPoints, 20);
              },
              [this] {
                  EXPECT_EQ(Points(t), 25);
                  EXPECT_EQ(Peek8(t + kDataFlag11E), 0u);
              }}},
            {378,
             {"EffectHandler378: flag 3 of the party's records cleared, the mode reset",
              [this] {
                  PlantIds({0x0232C6B0});
                  Plant32(0x0232C6A8, kGsCell);
                  Plant32(0x0232C6AC, kModeStatePointerWord);
                  UseModeReset();
                  Put8(t + kDataSide, 0);
                  Put8(u + kDataNoExtraStep, 0); // the panels' usual display step
                  GameRec(3, 0x09, 0, 1, 2);
              },
              [this] {
                  EXPECT_EQ(Peek8(kGameRecords + 6 * 3), 0x01u);
                  EXPECT_EQ(Logged(), std::vector<u32>{0xC6B0});
                  ExpectLoggedForTarget(std::vector<u32>{0xC6B0});
                  EXPECT_FALSE(panels.empty()) << "the party's panels built again";
              }}},
            {401,
             {"EffectHandler401: a tile event at the target's tile, of the other side's kind",
              [this] {
                  Plant32(0x022ED880, kModeStatePointerWord);
                  Plant32(0x022ED884, kAllowingKindTest);
                  Ov29Returns(kAllowingKindTest, 1);
                  Plant32(0x022EDC2C, kTileEventOffset);
              },
              [this] {
                  EXPECT_EQ(Ms16(kTileEventOffset), static_cast<u32>(kUserX + 1));
                  EXPECT_EQ(Ms16(kTileEventOffset + 2), static_cast<u32>(kUserY));
                  EXPECT_EQ(Ms8(0x12AAE), 25u) << "the event";
                  EXPECT_EQ(Ms8(0x12AAF), 2u) << "the other side's";
              }}},
            {254,
             {"EffectHandler254: the target blown onto the neighbouring tile drawn",
              [this] {
                  Plant32(0x0232AC38, 0xAC38);
                  Plant32(0x0232AC3C, 0x1D0);
                  PlantVariable(0x0232AC40, 25);
                  Ov29Returns(CallWithGridKindTable_routine.address, 1);
                  Ov29Double(CallLiteralEntity0_routine.address);
                  Put16(Tile(kUserX + 2, kUserY - 1), kTerrainOpen);
                  PlantDraws({{3, 2}, {3, 0}}); // (+1, -1)
              },
              [this] {
                  EXPECT_EQ(Peek16(target + kEntTileX), static_cast<u32>(kUserX + 2));
                  EXPECT_EQ(Peek16(target + kEntTileY), static_cast<u32>(kUserY - 1));
              }}},
        };
        // The dispatcher's own arguments of ids 109, 332, 468 and 484: the
        // stage index (its prepared value, 1 here), the amount (2 for 468)
        // and the percent behind which the stage goes down after the hit.
        const auto lowered28 = [this](s32 by) {
            return Row{"EffectHitThenAdjust28: a hit, then the indexed defense stage lowered",
                       [this] { Plant32(Peek32(0x0232F7B0), 1); },
                       [this, by] {
                           ExpectHit();
                           EXPECT_EQ(Stage(t, 0x2A), 10 - by);
                       }};
        };
        for (u32 id : {109u, 332u, 484u}) rows.emplace(id, lowered28(1));
        rows.emplace(468, lowered28(2));
        for (u32 id : {30u, 46u, 431u, 436u, 442u, 473u, 498u}) rows.emplace(id, hit30);
        for (u32 id : {4u, 34u, 79u, 84u, 111u, 231u, 483u}) rows.emplace(id, turns4);
        for (u32 id : {91u, 253u}) rows.emplace(id, flag91);
        rows.emplace(69, c4Word(117));
        rows.emplace(125, c4Word(126));
        for (u32 id : {143u, 291u}) rows.emplace(id, c4Word(241));
        for (u32 id : {101u, 270u, 344u, 345u}) rows.emplace(id, c4Set101);
        for (u32 id : {107u, 114u, 234u, 446u}) rows.emplace(id, d0Value2);
        for (u32 id : {209u, 482u}) rows.emplace(id, exchange209);
        for (u32 id : {469u, 488u}) rows.emplace(id, deep469);
        return rows;
    }
    u32 flag = 0;
};

constexpr u32 kIds[] = {0,   36,  355, 9,   18,  7,   17,  104, 88,  20,  392, 152, 216, 204, 206, 57,  158, 245, 352,
                        452, 153, 407, 343, 265, 173, 439, 12,  21,  227, 137, 448, 269, 138, 30,  46,  431, 436, 442,
                        473, 498, 4,   34,  79,  84,  111, 231, 483, 91,  253, 69,  125, 143, 291, 101, 270, 344, 345,
                        107, 114, 234, 446, 209, 482, 469, 488, 440, 118, 236, 378, 401, 254, 109, 332, 468, 484};

TEST_P(DispatcherEffectsTest, TheEffectChangesWhatItsHandlerChanges) {
    const u32 id = GetParam();
    const auto rows = Rows();
    ASSERT_EQ(rows.count(id), 1u) << "a row for id " << id;
    const Row& row = rows.at(id);
    SCOPED_TRACE(row.what);
    row.set();
    Dispatch(id);
    row.expect();
}

TEST_F(DispatcherEffectsTest, EveryRowHasItsId) {
    std::set<u32> ids(std::begin(kIds), std::end(kIds));
    EXPECT_EQ(ids.size(), std::size(kIds)) << "each id once";
    std::set<u32> rowIds;
    for (const auto& [id, row] : Rows()) rowIds.insert(id);
    EXPECT_EQ(rowIds, ids);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, DispatcherEffectsTest, testing::ValuesIn(kIds),
                         [](const testing::TestParamInfo<u32>& info) { return "Id" + std::to_string(info.param); });

} // namespace
} // namespace dispatcher_effects_test
