// The effect-id switch of DispatchEffectById, id by id over all 512 slots:
// the handler each id reaches (its own transcription of the game's table,
// by handler), the arguments it gets, the three inline hit groups with their
// powers, the ids without code, and the result each leaves as the last hit.
#include <array>
#include <utility>

#include "game/overlays/ov29/effects/tests/dispatcher_fixture.h"

namespace dispatcher_switch_test {
namespace {
using namespace dispatcher_fixture;

struct HandlerRow {
    u32 address;
    std::vector<u32> ids;
};
// Every handler of the switch with the ids that select it.
const std::vector<HandlerRow> kHandlers = {
    {0x02325DC0, {9,   18,  28,  39,  126, 132, 136, 145, 154, 161, 163, 166, 167, 168, 174, 175, 176, 178,
                  179, 180, 182, 189, 190, 201, 208, 211, 222, 240, 241, 248, 250, 260, 285, 290, 297, 300,
                  306, 308, 311, 312, 321, 322, 323, 346, 347, 350, 353, 360, 362, 366, 432, 433, 435, 445,
                  451, 460, 462, 463, 467, 470, 476, 479, 481, 486, 487, 491, 502, 508, 510, 511}},
    {0x02325DE4, {1}},
    {0x02325E64, {2, 105}},
    {0x02325EC4, {3}},
    {0x02325F00, {4, 34, 79, 84, 111, 231, 483}},
    {0x02325F3C, {5}},
    {0x02325F74, {6}},
    {0x02325FB4, {7}},
    {0x02325FC4, {8}},
    {0x02326088, {10}},
    {0x023260A8, {11}},
    {0x023260D0, {12}},
    {0x0232612C, {14}},
    {0x02326188, {15, 26, 339}},
    {0x023261A0, {16}},
    {0x0232620C, {17}},
    {0x02326220, {19}},
    {0x02326264, {20}},
    {0x0232631C, {21}},
    {0x02326408, {22}},
    {0x02326550, {23}},
    {0x02326568, {24}},
    {0x023265A4, {25}},
    {0x02326648, {27}},
    {0x02326670, {30, 46, 431, 436, 442, 473, 498}},
    {0x023266DC, {31}},
    {0x02326750, {32}},
    {0x023267D8, {33}},
    {0x0232680C, {35}},
    {0x023268BC, {74, 428}},
    {0x023268CC, {37}},
    {0x02326908, {40}},
    {0x0232692C, {41}},
    {0x02326990, {42}},
    {0x02326A0C, {43}},
    {0x02326A74, {44}},
    {0x02326AE8, {45}},
    {0x02326B24, {47}},
    {0x02326BC0, {48}},
    {0x02326CA4, {49}},
    {0x02326CB4, {38, 51, 472}},
    {0x02326CC8, {52}},
    {0x02326D50, {53, 157, 230, 262, 292}},
    {0x02326DD8, {54, 315}},
    {0x02326E04, {56}},
    {0x02326E20, {57}},
    {0x02326E60, {58, 70}},
    {0x02326E80, {59}},
    {0x02326E98, {55, 195, 333}},
    {0x02326EB8, {60}},
    {0x02326F48, {61, 340}},
    {0x02326F8C, {357, 358, 359}},
    {0x02327034, {62}},
    {0x023270B4, {63, 221, 271, 303}},
    {0x02327120, {64, 65, 507}},
    {0x0232718C, {66}},
    {0x0232724C, {67}},
    {0x0232728C, {71, 255}},
    {0x023272F8, {72}},
    {0x02327368, {73, 97, 299}},
    {0x023273CC, {75}},
    {0x02327458, {76, 80, 320, 500}},
    {0x02327598, {77, 121}},
    {0x0232764C, {78}},
    {0x023276B4, {83}},
    {0x023276E8, {85}},
    {0x02327744, {86, 89}},
    {0x02327758, {88}},
    {0x0232776C, {91, 253}},
    {0x023277B8, {92, 458}},
    {0x02327804, {82, 93, 437}},
    {0x023278E8, {94}},
    {0x02327928, {95, 372, 426, 444}},
    {0x02327940, {96}},
    {0x023279AC, {98, 349}},
    {0x023279E4, {99}},
    {0x02327A28, {100}},
    {0x02327AF4, {101, 270, 344, 345}},
    {0x02327B5C, {103}},
    {0x02327BE0, {104}},
    {0x02327BF0, {106, 351}},
    {0x02327C08, {107, 114, 234, 446}},
    {0x02327C74, {108}},
    {0x02327CD8, {109, 332, 468, 484}},
    {0x02327D60, {110}},
    {0x02327DD0, {112}},
    {0x02327DE0, {113}},
    {0x02327E94, {115}},
    {0x02327F34, {116, 203, 354, 441}},
    {0x02328030, {117, 218}},
    {0x02328074, {118}},
    {0x02328110, {119}},
    {0x0232816C, {120, 144, 235, 342}},
    {0x023281D8, {123}},
    {0x02328230, {124}},
    {0x02328248, {127}},
    {0x023282C8, {128}},
    {0x02328328, {129}},
    {0x02328394, {130}},
    {0x023283A4, {131}},
    {0x023284BC, {133, 261, 289}},
    {0x02328528, {134}},
    {0x02328538, {135}},
    {0x02328698, {137}},
    {0x02328794, {138}},
    {0x023288C4, {139}},
    {0x02328930, {140}},
    {0x023289F8, {141}},
    {0x02328A54, {142, 146, 273}},
    {0x02328A74, {147, 459, 485, 495}},
    {0x02328AE0, {148}},
    {0x02328B00, {149}},
    {0x02328B88, {150, 247}},
    {0x02328C74, {151}},
    {0x02328D44, {152}},
    {0x02328DE4, {153}},
    {0x02328E74, {155}},
    {0x02328ECC, {156}},
    {0x02328F94, {158}},
    {0x02329000, {159, 501}},
    {0x02329074, {160}},
    {0x023290CC, {162}},
    {0x0232915C, {164}},
    {0x023291F4, {165, 318}},
    {0x0232923C, {169}},
    {0x02329258, {170}},
    {0x023293CC, {13, 171, 191, 274, 382}},
    {0x023293E4, {172}},
    {0x023293F8, {173}},
    {0x02329438, {177}},
    {0x02329534, {181}},
    {0x02329554, {183}},
    {0x02329664, {184}},
    {0x02329674, {185}},
    {0x023296D8, {186, 202, 258}},
    {0x023296F8, {187, 369, 424}},
    {0x02329710, {188}},
    {0x0232977C, {192}},
    {0x023297F0, {193}},
    {0x02329854, {194}},
    {0x02329868, {196, 199}},
    {0x02329880, {197}},
    {0x02329898, {198}},
    {0x02329904, {200, 279, 280}},
    {0x02329970, {204}},
    {0x02329A9C, {205}},
    {0x02329B68, {206}},
    {0x02329C94, {207}},
    {0x02329D50, {209, 482}},
    {0x02329F78, {210}},
    {0x02329FB4, {212, 307}},
    {0x02329FE0, {213}},
    {0x0232A04C, {214, 287}},
    {0x0232A058, {215}},
    {0x0232A078, {216}},
    {0x0232A118, {217}},
    {0x0232A148, {219}},
    {0x0232A188, {220}},
    {0x0232A220, {223}},
    {0x0232A27C, {122, 224}},
    {0x0232A2AC, {225}},
    {0x0232A2BC, {226}},
    {0x0232A328, {227}},
    {0x0232A340, {228}},
    {0x0232A3FC, {229}},
    {0x0232A414, {232}},
    {0x0232A480, {233}},
    {0x0232A490, {236}},
    {0x0232A4E8, {237}},
    {0x0232A500, {238, 239, 242, 453, 455, 494}},
    {0x0232A524, {243}},
    {0x0232A5AC, {244}},
    {0x0232A640, {245}},
    {0x0232A688, {246}},
    {0x0232A6EC, {249}},
    {0x0232A8EC, {254}},
    {0x0232AC44, {256, 317}},
    {0x0232AC54, {257}},
    {0x0232AD08, {259}},
    {0x0232AD18, {263}},
    {0x0232AEF0, {264, 310}},
    {0x0232AF5C, {265}},
    {0x0232AFA0, {266, 379, 429}},
    {0x0232AFF0, {267}},
    {0x0232B024, {269}},
    {0x0232B118, {272}},
    {0x0232B164, {275}},
    {0x0232B1E4, {276}},
    {0x0232B26C, {277}},
    {0x0232B368, {278}},
    {0x0232B434, {281}},
    {0x0232B44C, {282}},
    {0x0232B494, {283}},
    {0x0232B500, {268, 284, 368}},
    {0x0232B518, {286}},
    {0x0232B5C8, {288}},
    {0x0232B5E8, {69, 125, 143, 291}},
    {0x0232B6A4, {293}},
    {0x0232B6B8, {294}},
    {0x0232B6C8, {295}},
    {0x0232B738, {296}},
    {0x0232B7C0, {298}},
    {0x0232B7D0, {301, 305}},
    {0x0232B7E0, {302}},
    {0x0232B800, {102, 304, 380}},
    {0x0232B820, {309}},
    {0x0232B8A0, {313}},
    {0x0232B8B0, {314}},
    {0x0232B8D4, {316}},
    {0x0232B8E4, {319}},
    {0x0232B928, {324}},
    {0x0232B940, {325}},
    {0x0232B9D0, {326}},
    {0x0232BA44, {327}},
    {0x0232BB4C, {328}},
    {0x0232BC34, {329}},
    {0x0232BC64, {330}},
    {0x0232BCC4, {331}},
    {0x0232BE34, {334}},
    {0x0232BE44, {337}},
    {0x0232BF78, {338}},
    {0x0232BF88, {341}},
    {0x0232C028, {343}},
    {0x0232C064, {348}},
    {0x0232C0F4, {335, 443, 454}},
    {0x0232C1A4, {352}},
    {0x0232C27C, {29, 361}},
    {0x0232C300, {363}},
    {0x0232C310, {364}},
    {0x0232C524, {365}},
    {0x0232C538, {252, 367}},
    {0x0232C560, {375}},
    {0x0232C578, {378}},
    {0x0232C6B4, {381}},
    {0x0232C6F0, {383}},
    {0x0232C818, {384}},
    {0x0232C82C, {386}},
    {0x0232C83C, {387}},
    {0x0232C84C, {370}},
    {0x0232CA14, {371}},
    {0x0232CA2C, {373}},
    {0x0232CA3C, {374, 425}},
    {0x0232CA4C, {376}},
    {0x0232CA60, {377}},
    {0x0232CA70, {385}},
    {0x0232CB08, {388}},
    {0x0232CB18, {389}},
    {0x0232CCC4, {390}},
    {0x0232CD90, {391}},
    {0x0232CDA4, {392}},
    {0x0232CE40, {393}},
    {0x0232CE50, {394}},
    {0x0232CE7C, {395}},
    {0x0232CE94, {396}},
    {0x0232CEAC, {397}},
    {0x0232CF54, {398}},
    {0x0232CF74, {399}},
    {0x0232CF84, {400}},
    {0x0232D0F0, {401}},
    {0x0232D148, {403}},
    {0x0232D1DC, {50, 406, 503}},
    {0x0232D1EC, {407}},
    {0x0232D1FC, {409}},
    {0x0232D20C, {410}},
    {0x0232D21C, {412}},
    {0x0232D22C, {430}},
    {0x0232D270, {434}},
    {0x0232D280, {438}},
    {0x0232D298, {439}},
    {0x0232D2E8, {440}},
    {0x0232D368, {447}},
    {0x0232D378, {448}},
    {0x0232D3D8, {449}},
    {0x0232D400, {450}},
    {0x0232D418, {452}},
    {0x0232D4AC, {456}},
    {0x0232D560, {457}},
    {0x0232D620, {461}},
    {0x0232D6B0, {464}},
    {0x0232D6D0, {466}},
    {0x0232D6E8, {469, 488}},
    {0x0232D738, {471}},
    {0x0232D7F8, {475}},
    {0x0232D860, {477}},
    {0x0232D8FC, {478}},
    {0x0232D90C, {480}},
    {0x0232D97C, {489}},
    {0x0232D9E4, {490}},
    {0x0232DAD0, {492}},
    {0x0232DC54, {493}},
    {0x0232DC64, {496}},
    {0x0232DCD4, {497}},
    {0x0232DD78, {499}},
    {0x0232DDAC, {504}},
    {0x0232DE84, {474, 505}},
    {0x0232DF38, {506}},
    {0x0232DFC8, {509}},
    {0x0232E734, {427}},
    {0x0232E744, {421}},
    {0x0232E750, {422}},
    {0x0232E794, {423}},
};
// The inline hits: ids and power.
const std::vector<std::pair<std::vector<u32>, u32>> kInline = {
    {{0}, 0}, {{36, 68, 81, 87, 90, 251, 336}, 0x100}, {{355}, 0x80}};
const std::vector<u32> kNoCode = {356, 402, 404, 405, 408, 411, 413, 414, 415, 416, 417, 418, 419, 420, 465};

constexpr size_t kHandlerCount = 301;
std::array<u32, kHandlerCount> handlerAt{};
std::vector<fentest::Call> reached;

template <size_t I>
void HandlerNative() {
    fentest::LogCall(handlerAt[I]);
    reached.push_back(fentest::callLog.calls.back());
    recomp.regs[0] = 1;
    fen::ReturnToLr();
}
template <size_t... I>
std::array<RecompNative, sizeof...(I)> Natives(std::index_sequence<I...>) {
    return {&HandlerNative<I>...};
}

// A recording double at each of the 301 handler addresses, translated as they
// are: the switch alone is under test here, which handler an id reaches and
// with what; the handlers' own effects are the table test's
// (dispatcher_effects_test.cpp) and their families' tests.
class DispatcherSwitchTest : public DispatcherFixture {
protected:
    void SetUp() override {
        DispatcherFixture::SetUp();
        ASSERT_EQ(kHandlers.size(), kHandlerCount);
        const auto natives = Natives(std::make_index_sequence<kHandlerCount>{});
        std::vector<RegistryEntry> rows;
        for (size_t i = 0; i < kHandlerCount; i++) {
            handlerAt[i] = kHandlers[i].address;
            rows.push_back(RegistryEntry{kHandlers[i].address, 0, 29, 0, 0, natives[i]});
        }
        AddRows(rows);
        hidden = {user, target}; // no visuals or messages: the switch alone
    }
};

TEST_F(DispatcherSwitchTest, EveryIdReachesItsCodeWithItsArguments) {
    std::map<u32, u32> handlerOf, powerOf;
    for (const auto& row : kHandlers)
        for (u32 id : row.ids) {
            ASSERT_EQ(handlerOf.count(id), 0u) << id << " has one slot";
            handlerOf[id] = row.address;
        }
    for (const auto& [ids, power] : kInline)
        for (u32 id : ids) powerOf[id] = power;
    ASSERT_EQ(handlerOf.size() + powerOf.size() + kNoCode.size(), 512u);

    constexpr u32 kPass = 0x77;
    // The inline groups' definitions give a type, a strength and a byte 15
    // of their own, so that each argument shows where it went.
    Put8(entry + kEeBonus, 3);
    for (const auto& [id, power] : powerOf) {
        DefByte(id, 2, 5);
        DefByte(id, 15, 9);
    }
    // Ids 204 and 206 pass the hit's "no" as a stack word. The shown test is
    // the last call made from the dispatcher's own frame before the code runs:
    // it leaves another word in the outgoing slot, so only the code's own
    // store of the "no" passes.
    bool stackedNo = false;
    Ov29Fake(kShownTest, [this, &stackedNo](u32* r) {
        if (stackedNo) Plant32(r[13], 0xFFFFFFFF);
        return hidden.count(r[0]) ? 0u : 1u;
    });
    for (u32 id = 0; id < 512; id++) {
        const std::string row = "id " + std::to_string(id);
        Plant32(lastHit, 0);
        reached.clear();
        stackedNo = id == 204 || id == 206;
        Dispatch(id, kPass);
        if (handlerOf.count(id)) {
            ASSERT_EQ(reached.size(), 1u) << row;
            // Each call against its handler's own argument list: the
            // standard four, or the deviating rows' stacked words.
            fentest::ArgList args = {user, target, entry, kPass};
            if (id == 109 || id == 332 || id == 468 || id == 484)
                args = {user, target, entry, kArgA, id == 468 ? 2u : 1u, id == 484 ? kS2 : id == 468 ? kS3 : kS1,
                        kPass};
            else if (id == 244 || id == 325)
                args = {user, target, entry, kArgB, kPass};
            else if (id == 204 || id == 206)
                args.push_back(0); // the hit is tried
            SCOPED_TRACE(row);
            ExpectCallsTo(handlerOf[id], {args});
            EXPECT_TRUE(resolves.empty()) << row;
            EXPECT_EQ(Peek32(lastHit), target) << row;
        } else if (powerOf.count(id)) {
            EXPECT_TRUE(reached.empty()) << row;
            ASSERT_EQ(resolves.size(), 1u) << row;
            // The type, strength and byte 15 as their readers give them for
            // the entry.
            const Resolve seen = resolves[0];
            const u32 type = Call(ActionDefByte2_routine, {user, entry}).r0,
                      strength = CallChanging(DefInstValueFor_routine, {user, entry}, {}),
                      byte15 = Call(DefInstByte15_routine, {entry}).r0;
            EXPECT_EQ((std::vector<u32>{seen.user, seen.target, seen.type, seen.strength, seen.byte15}),
                      (std::vector<u32>{user, target, type, strength, byte15}))
                << row;
            EXPECT_EQ(resolves[0].power, powerOf[id]) << row;
            EXPECT_EQ(resolves[0].effectId, id) << row;
            EXPECT_EQ(resolves[0].flag, 1u) << row;
            ASSERT_EQ(applies.size(), 1u) << row;
            EXPECT_EQ((std::vector<u32>{applies[0].user, applies[0].target, applies[0].entry}),
                      (std::vector<u32>{user, target, entry}))
                << row;
            EXPECT_EQ(applies[0].record, resolves[0].record) << row;
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << row << ": under the pass-through value's id";
            // The three calls of the written-out hit whole: the resolution
            // (user, target, type, strength; byte 15, record, power, id, 1),
            // the outcome id (entry, pass-through value) and the finish
            // (user, target, entry, record; outcome id).
            {
                SCOPED_TRACE(row);
                const u32 record = resolves[0].record;
                ExpectCallsTo(ResolveOutcomeLarge_routine.address,
                              {{user, target, type, strength, byte15, record, powerOf[id], id, 1}});
                ExpectCallsTo(EffectOutcomeId_routine.address, {{entry, kPass}});
                ExpectCallsTo(EffectOutcomeFinish_routine.address, {{user, target, entry, record, kOutcomeIdOther}});
            }
            EXPECT_EQ(Peek32(lastHit), powerOf[id] != 0 ? target : 0u) << row << ": an amount of 0 is no hit";
        } else {
            EXPECT_TRUE(reached.empty()) << row;
            EXPECT_TRUE(resolves.empty()) << row;
            EXPECT_EQ(Peek32(lastHit), 0u) << row;
        }
    }
}

TEST_F(DispatcherSwitchTest, TheInlineGroupsKeepARecordEachAndAnswerOneOrZero) {
    std::set<u32> records;
    for (u32 id : {0u, 36u, 355u}) {
        Dispatch(id);
        ASSERT_EQ(resolves.size(), 1u);
        records.insert(resolves[0].record);
        EXPECT_LE(resolves[0].record + kOutcomeRecordFrameBytes, callSp) << "in the dispatcher's frame";
    }
    EXPECT_EQ(records.size(), 3u);
    for (bool landed : {true, false}) {
        hit = landed;
        Plant32(lastHit, 0);
        Dispatch(87);
        EXPECT_EQ(Peek32(lastHit), landed ? target : 0u);
    }
    // Above the game's bound nothing runs, whatever the slot holds.
    Plant32(0x0232F85C, 100);
    reached.clear();
    Dispatch(105);
    EXPECT_TRUE(reached.empty());
    Dispatch(355);
    EXPECT_TRUE(resolves.empty());
    Dispatch(100);
    EXPECT_EQ(reached.size(), 1u);
}

} // namespace
} // namespace dispatcher_switch_test
