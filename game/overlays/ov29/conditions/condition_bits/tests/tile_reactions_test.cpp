// Reactions to the action-tile code: the shields by trait and by bit, the
// report once per rise with its two messages, the quiet form; and the level
// 0..4 from the counters, the kind, the conditions and the code. The kind
// table, the entity's name in its message slot, the trait, condition and
// kind-byte tests, the rise tracker over the data block's flag words, the
// argument record's class-15 search, the bit test over the party entity's
// bit set, the effect cue (overlay 10's effect doubled) and the message log
// (ending in a recording line sink) are the real routines, recorded where
// the order matters; the action-tile code and the argument's display (other
// parts) are doubled by their contracts.
#include <algorithm>
#include <set>
#include <string>

#include "game/overlays/ov29/tests/animation_fixture.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/tests/fixture/guest_string.h"

namespace tile_reactions_test {
namespace {
using namespace animation_fixture;

constexpr u32 kShieldBits = 0x02242000, kLevelBits = 0x02242100, kRecordCell = 0x02242200, kRecord = 0x02242300;
constexpr u32 kTagWords = 0x02242A00, kSeparator = 0x02242B00, kFrameFlags = 0x02242C00, kEffectDefs = 0x02243000;
constexpr u32 kLineSink = 0x023D5000, kShownTest = 0x023D5010;
constexpr u32 kShieldText = 0x0C55, kKindL = 70, kKindK = 90, kNameText = 0x0B11;
constexpr u32 kCode = AmbientIndexFor_routine.address, kTrait = EntityHasTrait_routine.address,
              kBit = EntityBit228Test_routine.address, kRise = TrackFlagRise_routine.address,
              kCue = EntityEffect655C_routine.address, kLog = LogMessageIfSeen_routine.address,
              kName = FormatEntityName_routine.address, kArgs = StatusCheck5E_routine.address,
              kShow = ShowMessageArg_routine.address, kByte5E = EntityByte5EIs_routine.address,
              kCond = EntityHasConditionB_routine.address, kValid = EntityExists_at_023000E4_routine.address;

class TileReactionsTest : public AnimationFixture, public class15_records::WithClass15<TileReactionsTest> {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        Plant32(0x023000DC, kShieldBits);
        Plant32(0x023000E0, kShieldText);
        Fill(kShieldBits, 16, 0);
        Put8(kShieldBits + 5, 33);
        PlantLevelWords(kLevelBits, kKindL, kKindK, kRecordCell, kRecord);
        Put8(kLevelBits + 6, 34);
        UseNoConditions();
        Ov29Through(kCode, &AmbientIndexFor);
        Ov29Through(kTrait, &EntityHasTrait);
        Ov29Through(kBit, &EntityBit228Test);
        Ov29Through(kRise, &TrackFlagRise);
        Ov29Through(kArgs, &StatusCheck5E);
        // The effect cue: overlay 10's definitions (anchor byte 0), the effect itself recorded.
        PlantOverlaySignature(10);
        Plant32(0x022BFEB0, kEffectDefs);
        Fill(kEffectDefs, 28 * 700, 0);
        Ov29Fake(PlayEntityEffect_routine.address, [](u32* r) {
            EXPECT_NE(r[0], 0u) << "an entity";
            return 0xFFFFFFFFu;
        });
        Ov29Through(kCue, &EntityEffect655C);
        // The message log: lines into a recording sink, every entity shown,
        // each frame's rows taken at once.
        UseSecondState();
        UseTextRecords();
        UseFormatter();
        UseGameHeap();
        ov29msg::PlantLogTags(*nds, kTagWords, kSeparator);
        Plant32(0x0234BB4C, kLineSink);
        Fake(kLineSink, [this](u32* r) { lines.push_back(fentest::GuestString(r[0])); });
        Plant32(0x022E2738, kShownTest);
        Fake(kShownTest, [](u32*) { return 1u; });
        Call(SecondStateInit_routine, {});
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u}) Plant32(pool, kFrameFlags);
        Ov29Fake(CoTaskYield_routine.address,
                 [](u32*) { RecompWrite16(kSecond + ov29::kSsRead, RecompRead16(kSecond + ov29::kSsWrite)); });
        Ov29Through(kLog, &LogMessageIfSeen);
        Plant32(0x02300278, kNameText);
        ov29services::texts[kNameText] = "shadow";
        Ov29Through(kName, &FormatEntityName);
        UseTextEntries();
        Ov29Through(kShow, &ShowMessageArg, [](u32* r) {
            EXPECT_EQ(RecompRead32(r[1]), 0x00030001u) << "the filled record";
            EXPECT_EQ(RecompRead16(r[1] + 4), 453u);
        });
        Ov29Through(kByte5E, &EntityByte5EIs);
        Ov29Through(kCond, &EntityHasConditionB);
        // A party-side entity, whose bit set the bit test reads.
        e = PutActor(5);
        PlantNoStatuses(e); // a fresh actor
        PlantNoConditions(e);
        d = ActorData(5);
        Put8(d + kDataSide, 0);
        Put8(d + kDataByteD8, 2); // named by the substitute text of status D8
        // The shield's record: class-15 id 453 of group 33 fitting kind byte 7.
        UseClass15();
        Put8(d + kDataKindBytes, 4);
        Put8(d + kDataKindBytes + 1, 7);
        Class15Id(453, 33, 7);
        Record(0, 0x01, 0, 3, 453);
    }
    // The entity's two trait slots.
    void Traits(const std::vector<u32>& t) {
        Put8(d + kDataTraits, t.size() > 0 ? t[0] : 0);
        Put8(d + kDataTraits + 1, t.size() > 1 ? t[1] : 0);
    }
    // Effective condition 58.
    void Condition58(bool on) {
        const u32 word = d + kDataCondEffective + 4 * (58 / 32);
        Plant32(word, on ? Peek32(word) | 1u << (58 % 32) : Peek32(word) & ~(1u << (58 % 32)));
    }
    // The entity's bit set (+0x228).
    void Bits(const std::vector<u32>& on) {
        Fill(d + kDataStatsBits, 12, 0);
        for (u32 n : on)
            Plant32(d + kDataStatsBits + 4 * (n / 32), Peek32(d + kDataStatsBits + 4 * (n / 32)) | 1u << (n % 32));
    }
    u32 Event(u32 report) {
        lines.clear();
        Put16(kSecond + ov29::kSsWrite, 0);
        Put16(kSecond + ov29::kSsRead, 0);
        return Call(ApplyTileEvent_routine, {e, report}).r0;
    }
    // The quiet form, which changes nothing.
    u32 QuietEvent() {
        lines.clear();
        Put16(kSecond + ov29::kSsWrite, 0);
        Put16(kSecond + ov29::kSsRead, 0);
        return CallChanging(ApplyTileEvent_routine, {e, 0}, {});
    }
    // The level from `base`, whose whole effect is the level word.
    // Its questions: the code, kind byte 6, condition 58, the code's bit
    // (only code 6 has one in the level table: 34), and the code again only
    // for kind byte 6.
    u32 Level(u32 base, u32 want) {
        Plant32(d + kDataLevel110, 0xC3A5C3A5); // the whole word is written
        ForgetCalls();
        const u32 level =
            CallChanging(UpdateEntityLevel110_routine, {e, base}, {fentest::At32(d + kDataLevel110, want)});
        const bool byte6 = Peek8(d + kDataKindBytes) == 6;
        ExpectCallsTo(kCode, byte6 ? std::vector<fentest::ArgList>{{e}, {e}} : std::vector<fentest::ArgList>{{e}});
        ExpectCallsTo(kByte5E, {{e, 6}});
        ExpectCallsTo(kCond, {{e, 58}});
        ExpectCallsTo(kBit, Ms8(kMsEventByteCD38) == 6 ? std::vector<fentest::ArgList>{{e, 34}}
                                                       : std::vector<fentest::ArgList>{});
        return level;
    }
    // The order of the calls of interest.
    static std::vector<u32> Order(std::initializer_list<u32> of) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (std::find(of.begin(), of.end(), a) != of.end()) out.push_back(a);
        return out;
    }
    std::vector<std::string> lines;
    u32 e = 0, d = 0;
};

TEST_F(TileReactionsTest, ShieldsByTraitAndBit) {
    const struct {
        u32 code;
        std::vector<u32> traits, bits;
        u32 heldId, want;
    } cases[] = {
        {4, {27}, {}, 0, 2}, {4, {74}, {}, 0, 1},     {1, {74}, {}, 0, 2}, {1, {27}, {}, 0, 1},
        {5, {}, {33}, 0, 2}, {5, {}, {34}, 0, 1},     {0, {}, {33}, 0, 1}, {0, {84}, {}, 0, 2},
        {0, {84}, {}, 9, 1}, {0, {84}, {}, 0x100, 1}, {3, {}, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " held " << c.heldId);
        Traits(c.traits);
        Bits(c.bits);
        SetMs8(kMsEventByteCD38, c.code);
        Put16(d + kDataHeldItem + kGameRecId, c.heldId);
        ForgetCalls();
        EXPECT_EQ(QuietEvent(), c.want);
        // Code 4 asks for trait 27, code 1 for 74; every code asks for 84
        // last. Only code 5 has a bit in the shield table (33).
        std::vector<fentest::ArgList> traits;
        if (c.code == 4) traits.push_back({e, 27});
        if (c.code == 1) traits.push_back({e, 74});
        traits.push_back({e, 84});
        ExpectCallsTo(kValid, {{e}});
        ExpectCallsTo(kCode, {{e}});
        ExpectCallsTo(kTrait, traits);
        ExpectCallsTo(kBit, c.code == 5 ? std::vector<fentest::ArgList>{{e, 33}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kRise, {}); // quiet: no flag words, no log
        ExpectCallsTo(kLog, {});
    }
    EXPECT_TRUE(lines.empty());
    Free(e);
    ForgetCalls();
    EXPECT_EQ(Event(1), 0u);
    ExpectCallsTo(kValid, {{e}});
    ExpectCallsTo(kCode, {}); // an invalid entity stops at once
}

TEST_F(TileReactionsTest, TraitShieldReportsTheFixedTextOncePerRise) {
    Traits({27});
    Bits({33});
    SetMs8(kMsEventByteCD38, 4);
    Put8(kShieldBits + 4, 33); // the bit matches as well
    EXPECT_EQ(Event(1), 2u);
    EXPECT_EQ(Order({kValid, kCode, kTrait, kBit, kRise, kCue, kLog}),
              (std::vector<u32>{kValid, kCode, kTrait, kBit, kTrait, kRise, kCue, kLog}));
    ExpectCallsTo(kLog, {{e, 3120}});
    EXPECT_EQ(lines, std::vector<std::string>{"T3120"});
    EXPECT_EQ(CallsTo(PlayEntityEffect_routine.address).at(0).r0, e) << "the cue's effect on the entity";
    ExpectCallsTo(kTrait, {{e, 27}, {e, 84}});
    ExpectCallsTo(kBit, {{e, 33}});
    ExpectCallsTo(kRise, {{d, 0x40, 1}});
    ExpectCallsTo(kCue, {{e}});
    ExpectCallsTo(kName, {}); // a trait's shield names no one
    ForgetCalls();
    EXPECT_EQ(Event(1), 2u);
    ExpectCallsTo(kRise, {{d, 0x40, 1}});
    ExpectCallsTo(kCue, {}); // no rise the second time
    ExpectCallsTo(kLog, {});
    EXPECT_TRUE(lines.empty());
    Traits({});
    Bits({});
    ForgetCalls();
    EXPECT_EQ(Event(1), 1u);
    ExpectCallsTo(kRise, {}); // nothing to report
}

TEST_F(TileReactionsTest, BitShieldReportsTheNamedMessage) {
    Bits({33});
    SetMs8(kMsEventByteCD38, 5);
    EXPECT_EQ(Event(1), 2u);
    // The record search reads the usable-record count through the variable read.
    EXPECT_EQ(Order({kValid, kCode, kBit, kTrait, kRise, kCue, kName, kArgs, kVarGet, kShow, kLog}),
              (std::vector<u32>{kValid, kCode, kBit, kTrait, kRise, kCue, kName, kArgs, kVarGet, kShow, kLog}));
    ExpectCallsTo(kName, {{0, e, 0}});
    EXPECT_EQ(String(TextRecord(0)), "shadow");
    EXPECT_EQ(Peek32(kSecond + ov29::kSsWordsCD4), TextRecord(0)) << "the name in message slot 0";
    // The 6-byte argument record: the base of the frame below the eight
    // saved registers, the same for the fill and the display.
    const u32 local = kStackTop - 8 * 4 - 8;
    ExpectCallsTo(kArgs, {{e, 33, local}});
    ExpectCallsTo(kShow, {{0, local}});
    ExpectCallsTo(kRise, {{d, 0x40, 1}});
    ExpectCallsTo(kCue, {{e}});
    ExpectCallsTo(kTrait, {{e, 84}}); // code 5 asks for no trait of its own
    ExpectCallsTo(kBit, {{e, 33}});
    ExpectCallsTo(kLog, {{e, kShieldText}});
    EXPECT_EQ(lines, std::vector<std::string>{"T" + std::to_string(kShieldText)});
}

TEST_F(TileReactionsTest, LevelFromCountersKindConditionsAndCode) {
    SetMs8(kMsEventByteCD38, 0); // no code: no bit asked
    Put16(d + kDataId, 0x10C);   // an id past a byte
    Put16(KindEntry(0x10C) + 6, 1);
    Put8(d + 0x114, 1);
    Put8(d + 0x115, 1);
    Put8(d + 0x119, 1);
    EXPECT_EQ(Level(2, 3), 3u) << "2 + 2 - 2 + 1";
    EXPECT_EQ(Level(static_cast<u32>(-2), 0), 0u) << "-2 + 1, clamped";
    Put8(d + 0x114, 0);
    Put8(d + 0x115, 0);
    Put8(d + 0x119, 0);
    Put16(KindEntry(0x10C) + 6, 7);
    EXPECT_EQ(Level(1, 4), 4u);
}

TEST_F(TileReactionsTest, LevelTerms) {
    SetMs8(kMsEventByteCD38, 0);
    Put16(d + kDataId, 0x10C); // an id past a byte
    Put8(d + kDataSide, 1);
    // From 1: the level's answer and its word.
    const auto level = [&](u32 want) { return Level(1, want); };
    EXPECT_EQ(level(0), 0u);
    Put8(d + kDataStatusBF, 4);
    Put16(KindEntry(0x10C) + 6, 2);
    EXPECT_EQ(level(1), 1u) << "status BF 4 takes one";
    Put8(d + kDataStatusBF, 0);
    Put8(d + kDataKindBytes, 6);
    SetMs8(kMsEventByteCD38, 7);
    EXPECT_EQ(level(3), 3u) << "kind byte 6 on code 7";
    SetMs8(kMsEventByteCD38, 6);
    Bits({34});
    EXPECT_EQ(level(2), 2u) << "the bit set counts for the party side only";
    Put8(d + kDataSide, 0);
    EXPECT_EQ(level(3), 3u) << "the code's bit";
    Put8(d + kDataSide, 1);
    Condition58(true);
    EXPECT_EQ(level(3), 3u);
    Condition58(false);
    Bits({});
    Put8(d + kDataKindBytes, 0);
    for (u32 kind : {kKindL, kKindL + 114}) {
        Put16(d + kDataKindId, kind);
        EXPECT_EQ(level(3), 3u) << kind;
    }
    // The kind is signed: a value L below 0 meets a kind past 0x7FFF.
    Plant32(0x022FFF1C, static_cast<u32>(-3));
    Put16(d + kDataKindId, 0xFFFD);
    EXPECT_EQ(level(3), 3u) << "kind -3";
    Plant32(0x022FFF1C, kKindL);
    Put16(d + kDataKindId, 0);
    Put16(d + kDataId, kKindK + 600);
    Put16(KindEntry(kKindK + 600) + 6, 2);
    Put8(kRecord + 0x791, 0x5A); // its neighbour set: the byte alone counts
    EXPECT_EQ(level(2), 2u) << "the record's byte is 0";
    Put8(kRecord + 0x790, 1);
    EXPECT_EQ(level(3), 3u);
    Put8(d + kDataSide, 0);
    Plant32(kRecordCell, 0); // never read for side 0
    EXPECT_EQ(level(2), 2u);
}

} // namespace
} // namespace tile_reactions_test
