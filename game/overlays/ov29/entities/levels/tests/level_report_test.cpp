// The report of what a level gain brought, on the level fixture: the real
// naming, status test, special-state and area tests, texts by id, string
// copies and the message box run (its untranslated print and wait by their
// contracts, the box's text and parameter block recorded); the talk text's
// variant picked for real over a small variant file whose reads are served
// by fakes of the file services; the view moves for real (the entity is the
// one followed, the leader not a full actor, so that neither moves). The
// talk text key and the speaker's box are not translated: recorded by their
// contracts.
#include <cstdint>
#include <string>
#include <vector>

#include "game/overlays/ov29/tests/level_fixture.h"
#include "game/overlays/ov29/tests/own_calls.h"

namespace level_report_test {
namespace {
using namespace level_fixture;

constexpr u32 kBlock = 0x02218000, kSepBytes = 0x02218100, kSeps = 0x02218120, kSepTexts = 0x02218140,
              kAreaCell = 0x02218200, kKeyPosCell = 0x02218300, kColumnBases = 0x02218310;
constexpr u32 kVariantFile = 0x02218400, kLeader = 0x02218500;
constexpr u32 kHeading = 0xA00, kTexts[5] = {0xA01, 0xA02, 0xA03, 0xA04, 0xA05};
constexpr u32 kKey = 40, kPicked = 0xB02, kSpeakerKind = 0x123, kMember = 2;
constexpr u32 kFocus = FocusViewOnEntity_routine.address, kKindName = FormatKind1NameAlt_routine.address,
              kRunFwd = MessageBoxRunFwd_routine.address, kTalkKey = TalkTextKey_routine.address,
              kVariant = TalkTextVariant_routine.address, kPick = TextIdPickVariant_routine.address,
              kSpeakerBox = MessageBoxRunForEntity_routine.address, kLeaderOf = GetPartyLeader_routine.address;

class ReportLevelGainsTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        UseBoxDoubles();
        UseNoConditions();
        UseEffectTargetStates({});
        e = PutActor(1);
        d = Data(e);
        Put8(e + kEntActive, 1);
        Put16(d + kDataMember, kMember);
        Put16(d + kDataKindId, kSpeakerKind);
        SetMs32(kMsFollowed, e);
        // The party leader: not a full actor, so the view stays.
        Fill(kLeader, kGridEntityBytes, 0);
        Plant32(kLeader + kEntKind, kKindSpecial);
        CacheLeader(kLeader);
        // Text ids and their texts; the separators by the count listed so far.
        Plant32(0x02302F68, kHeading);
        const u32 textPools[5] = {0x02302F6C, 0x02302F78, 0x02302F7C, 0x02302F80, 0x02302F84};
        const char* names[5] = {"points", "attack", "defense", "sp.attack", "sp.defense"};
        for (u32 i = 0; i < 5; i++) {
            Plant32(textPools[i], kTexts[i]);
            ov29services::texts[kTexts[i]] = names[i];
        }
        ov29services::texts[kHeading] = "Level up!";
        ov29services::texts[kPicked] = "I grew!";
        Plant32(0x02302F70, kSepBytes);
        Separators({0, 1, 1, 2, 3});
        Plant32(0x02302F74, kSeps);
        const char* seps[4] = {"?", ", ", "; ", " & "};
        for (u32 i = 0; i < 4; i++) {
            PlantString(kSepTexts + 8 * i, seps[i]);
            Plant32(kSeps + 4 * i, kSepTexts + 8 * i);
        }
        // An entry past 0x7F: the byte is an index of the whole byte.
        PlantString(kSepTexts + 32, " ~ ");
        Plant32(kSeps + 4 * 0x81, kSepTexts + 32);
        Plant32(0x02302F64, kAreaCell);
        Plant32(kAreaCell, kModeStateBlock);
        Plant32(0x020258C0, TextLoadById_routine.address); // TextCopyByIdVeneer's routine
        // TalkTextKey (data block) -> the key; where it finds none it hands
        // back the caller's r4, which this caller holds at 0.
        Ov29Fake(kTalkKey, [this](u32* r) {
            EXPECT_EQ(r[0], d);
            EXPECT_EQ(r[4], 0u) << "the caller's r4 at the call";
            return kKey;
        });
        // MessageBoxRunForEntity (entity, speaker record, text, wait).
        Ov29Fake(kSpeakerBox, [this](u32* r) {
            spoken.push_back({fentest::GuestString(r[2]), Peek16(r[1]), Peek8(r[1] + 2), r[0], r[3]});
        });
        // The talk variant: a special grid kind gives variant 2.
        SetMs8(kMsGridKind, 1);
        // The variant file: key 40 in row 1, whose column 3 lists 0xB00, 0xB01, 0xB02.
        Plant32(0x02025AC8, kKeyPosCell);
        Put16(kKeyPosCell, 900);
        Plant32(0x02025ACC, kVariantFile);
        Plant32(0x02025AC4, 7); // the key whose variant 2 is never used: another one
        Plant32(0x02025AD0, 0xFFF);
        Plant32(0x02025AD4, kColumnBases);
        Fill(kColumnBases, 16, 0);
        variantFile.assign(1100, 0);
        variantFile[900 + kKey] = 1;
        FilePut16(2 * (6 + 3), 1000);
        FilePut16(2 * (6 + 3) + 2, 1006);
        for (u32 i = 0; i < 3; i++) FilePut16(1000 + 2 * i, 0xB00 + i);
        Fake(FileAccessBegin_routine.address, [](u32*) { return 0u; });
        Fake(FileAccessEnd_routine.address, [](u32*) { return 0u; });
        Fake(FileSeekChecked_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kVariantFile);
            position = r[1];
            return 1u;
        });
        Fake(FileReadExact_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++, position++)
                RecompWrite8(r[1] + i, position < variantFile.size() ? variantFile[position] : 0xEE);
            return r[2];
        });
        for (auto [a, fn] : {std::pair{kFocus, &FocusViewOnEntity},
                             {kKindName, &FormatKind1NameAlt},
                             {kRunFwd, &MessageBoxRunFwd},
                             {kVariant, &TalkTextVariant},
                             {kPick, &TextIdPickVariant},
                             {kLeaderOf, &GetPartyLeader}})
            Ov29Through(a, fn);
        Gains(0, 0, 0, 0, 0);
    }
    void FilePut16(u32 at, u32 v) {
        variantFile[at] = static_cast<u8>(v);
        variantFile[at + 1] = static_cast<u8>(v >> 8);
    }
    void Separators(std::initializer_list<u32> bytes) {
        u32 i = 0;
        for (u32 b : bytes) Put8(kSepBytes + i++, b);
    }
    // The five changes at +0x24 .. +0x34 of a block otherwise poisoned.
    void Gains(s32 limit, s32 a1A, s32 a1C, s32 a1B, s32 a1D) {
        Fill(kBlock, 80, 0xEE);
        const s32 v[5] = {limit, a1A, a1C, a1B, a1D};
        for (u32 i = 0; i < 5; i++) Plant32(kBlock + 0x24 + 4 * i, static_cast<u32>(v[i]));
    }
    // The heading is said only by a speaking entity: +0xBD blocks the status
    // test; with it free, a non-214 entity speaks without its leader byte, a
    // 214 one in the areas 123 to 164.
    void Speaker(bool statusFree, bool special214, u32 leaderByte, u32 area) {
        Put8(d + kDataStatusBD, statusFree ? 0 : 4);
        Put8(d + kDataStatus, special214 ? 214 : 3);
        Put8(d + kDataStatus49, 0x35); // the byte after it is not it
        Put8(d + kDataLeader, leaderByte);
        SetMs8(kMsAreaId, area);
    }
    // The block's name word is the report's one store into the block and the
    // entity; the texts, boxes and view are its callees' (their tests see them).
    void Report() {
        ForgetCalls();
        printed.clear();
        spoken.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ReportLevelGains_routine, {e, kBlock});
        const auto named = Own(kKindName);
        ASSERT_EQ(named.size(), 1u);
        watch.ExpectChangesWithin({{kBlock, kBlock + 80}, {e, e + kGridEntityBytes}, {d, d + kDataBytes}},
                                  {fentest::At32(kBlock + 0x38, named[0].r0)});
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& p : printed) {
            EXPECT_EQ(p.params, kBlock) << "the text parameter block";
            out.push_back(p.text);
        }
        return out;
    }
    // The routine's own calls to `address` (its callees' come at a lower SP).
    std::vector<fentest::Call> Own(u32 address) { return ov29own::OwnCalls({address}); }
    struct Spoken {
        std::string text;
        u32 faceId, faceByte2, entity, wait;
        bool operator==(const Spoken&) const = default;
    };
    u32 e = 0, d = 0;
    std::vector<u8> variantFile;
    u32 position = 0;
    std::vector<Spoken> spoken;
};

// The plain heading, then every change that went up, in the order of the
// fields, joined by the separator that the count listed so far picks.
TEST_F(ReportLevelGainsTest, TheListOfWhatWentUp) {
    Speaker(false, false, 0, 200);
    const struct {
        s32 limit, a1A, a1C, a1B, a1D;
        std::initializer_list<u32> separators;
        const char* list;
    } cases[] = {
        {3, 1, 2, 4, 5, {0, 1, 1, 2, 3}, "points, attack, defense; sp.attack & sp.defense"},
        {0, 1, 2, 0, 0, {0, 1, 1, 2, 3}, "attack, defense"},
        {0, 1, 2, 0, 0, {2, 1, 1, 2, 3}, "; attack, defense"}, // the first item listed takes entry 0
        {0, 1, 2, 0, 0, {0, 0x81, 1, 2, 3}, "attack ~ defense"},
        {3, 0, 0, 0, 1, {2, 0, 1, 2, 3}, "pointssp.defense"},   // the limit never has one; a 0 byte none
        {-3, -1, 7, -2, INT32_MIN, {0, 1, 1, 2, 3}, "defense"}, // only the positive ones
        {0x7FFFFFFF, 0, 0, 0, 0, {0, 1, 1, 2, 3}, "points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Separators(c.separators);
        Gains(c.limit, c.a1A, c.a1C, c.a1B, c.a1D);
        Report();
        EXPECT_EQ(Boxes(), (std::vector<std::string>{"Level up!", c.list}));
        for (const auto& run : Own(kRunFwd)) {
            EXPECT_EQ((std::vector<u32>{run.r1, run.r2, run.r3, run.stack[0], run.stack[1]}),
                      (std::vector<u32>{1, 0, 0, kBlock, 1}));
        }
        EXPECT_TRUE(spoken.empty());
    }
    // Nothing went up: the heading alone, no list box.
    Separators({0, 1, 1, 2, 3});
    Gains(0, -1, 0, 0, 0);
    Report();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Level up!"}));
}

// The name goes into the block's word +0x38 (nothing else of the block is
// written); the view turns to the entity first and to the party leader last.
TEST_F(ReportLevelGainsTest, TheNameWordAndTheViewTurns) {
    Speaker(false, false, 0, 200);
    Gains(1, 0, 0, 0, 0);
    Report();
    const auto named = Own(kKindName);
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].r1, d);
    const u32 name = named[0].r0;
    EXPECT_GE(name, named[0].sp) << "a buffer in the routine's frame";
    EXPECT_LT(name, kStackTop);
    EXPECT_EQ(Peek32(kBlock + 0x38), name);
    EXPECT_EQ(String(name), "Ally" + std::to_string(kMember));
    const auto turns = Own(kFocus);
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ((std::vector<u32>{turns[0].r0, turns[0].r1, turns[0].r2}), (std::vector<u32>{e, 0, 1}));
    EXPECT_EQ((std::vector<u32>{turns[1].r0, turns[1].r1, turns[1].r2}), (std::vector<u32>{kLeader, 0, 1}));
    EXPECT_EQ(Own(kLeaderOf).size(), 1u);
}

// A speaking entity says the heading itself: the talk key's variant (column
// 3, the floor's variant 2) in a box with its speaker record.
TEST_F(ReportLevelGainsTest, TheHeadingSaidByTheEntity) {
    const struct {
        const char* what;
        bool statusFree, special214;
        u32 leaderByte, area;
        bool says;
    } cases[] = {
        {"status free, no leader byte", true, false, 0, 200, true},
        {"status free, a leader byte", true, false, 1, 200, false},
        {"214 in area 123", true, true, 1, 123, true},
        {"214 in area 164", true, true, 0, 164, true},
        {"214 in area 122", true, true, 0, 122, false},
        {"214 in area 165", true, true, 0, 165, false},
        {"status blocked", false, false, 0, 200, false},
    };
    Gains(0, 0, 0, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Speaker(c.statusFree, c.special214, c.leaderByte, c.area);
        Report();
        if (!c.says) {
            EXPECT_TRUE(spoken.empty());
            EXPECT_TRUE(Own(kTalkKey).empty());
            EXPECT_EQ(Boxes(), c.statusFree ? std::vector<std::string>{} : std::vector<std::string>{"Level up!"});
            continue;
        }
        EXPECT_TRUE(Boxes().empty()) << "no plain heading";
        ASSERT_EQ(spoken.size(), 1u);
        EXPECT_EQ(spoken[0], (Spoken{"I grew!", kSpeakerKind, 0, e, 1}));
        EXPECT_EQ(Own(kTalkKey).size(), 1u);
        for (const auto& k : Own(kTalkKey)) EXPECT_EQ(k.r0, d) << "the talk key of the entity's data block";
        ASSERT_EQ(Own(kVariant).size(), 1u);
        EXPECT_EQ(Own(kVariant)[0].r0, c.special214 ? 214u : 3u) << "handed the data byte +0x48";
        const auto pick = Own(kPick);
        ASSERT_EQ(pick.size(), 1u);
        EXPECT_EQ((std::vector<u32>{pick[0].r0, pick[0].r1, pick[0].r2}), (std::vector<u32>{kKey, 3, 2}));
    }
}

} // namespace
} // namespace level_report_test
