// The entity effect wrappers: every row's effect id, anchor, wait flag and
// stack words as PlayEntityEffect receives them, the selector of the
// two-effect rows, and the wrappers that choose or add a step.
#include <string>
#include <vector>

#include "game/overlays/ov29/animation/display_effects/tests/effect_doubles.h"

namespace wrappers_test {
namespace {
using namespace effect_doubles;

constexpr u32 kEntity = 0x02180000, kOther = 0x02180400;
constexpr u32 kLit = 0xFFFFFFFF; // "the id is the literal's word"

// One wrapper: its address, the id it plays (kLit: the word at `pool`), the
// literal its anchor lookup reads (0: the played id), wait, fixed anchor 3.
struct Row {
    const char* name;
    u32 address, id, pool, wait;
    bool anchor3 = false;
};

// The fixed-effect wrappers, as the table of effects gives them.
const std::vector<Row> kFixed = {
    {"471C", 0x022E471C, kLit, 0x022E4768, 1},
    {"476C", 0x022E476C, 48, 0, 1},
    {"486C", 0x022E486C, 65, 0, 1},
    {"4914", 0x022E4914, 430, 0x022E4960, 1},
    {"4964", 0x022E4964, kLit, 0x022E49B0, 1},
    {"49B4", 0x022E49B4, kLit, 0x022E4A00, 1},
    {"4A04", 0x022E4A04, 402, 0x022E4A50, 1},
    {"4A54", 0x022E4A54, 398, 0x022E4AA0, 1},
    {"4AA4", 0x022E4AA4, 400, 0, 1},
    {"4AF0", 0x022E4AF0, 21, 0, 1},
    {"4B3C", 0x022E4B3C, kLit, 0x022E4B88, 1},
    {"4BB4", 0x022E4BB4, 21, 0, 1},
    {"4C00", 0x022E4C00, 15, 0, 1},
    {"4C4C", 0x022E4C4C, 21, 0, 1, true},
    {"4C84", 0x022E4C84, kLit, 0x022E4CD0, 1},
    {"4CD4", 0x022E4CD4, kLit, 0x022E4D20, 1},
    {"539C", 0x022E539C, kLit, 0x022E53E8, 1},
    {"53F0", 0x022E53F0, 25, 0, 1},
    {"543C", 0x022E543C, 21, 0, 1, true},
    {"550C", 0x022E550C, 318, 0x022E5558, 1},
    {"5864", 0x022E5864, 22, 0, 1},
    {"60E4", 0x022E60E4, 41, 0, 1},
    {"6130", 0x022E6130, kLit, 0x022E6178, 0},
    {"617C", 0x022E617C, kLit, 0x022E61C4, 0},
    {"61C8", 0x022E61C8, kLit, 0x022E6210, 0},
    {"6214", 0x022E6214, kLit, 0x022E625C, 0},
    {"6260", 0x022E6260, 424, 0, 0},
    {"62A8", 0x022E62A8, 41, 0, 0},
    {"62F0", 0x022E62F0, 72, 0, 0},
    {"6338", 0x022E6338, 422, 0x022E6384, 1},
    {"6388", 0x022E6388, kLit, 0x022E63D4, 1},
    {"63D8", 0x022E63D8, 398, 0x022E6420, 0},
    {"647C", 0x022E647C, 424, 0, 0},
    {"64C4", 0x022E64C4, kLit, 0x022E650C, 0},
    {"6510", 0x022E6510, kLit, 0x022E6558, 0},
    {"655C", 0x022E655C, kLit, 0x022E65A4, 0},
    {"65A8", 0x022E65A8, 4, 0, 1},
    {"65F4", 0x022E65F4, 286, 0x022E6640, 1},
    {"6644", 0x022E6644, kLit, 0x022E6690, 1},
    {"66D8", 0x022E66D8, 21, 0, 1},
    {"6724", 0x022E6724, 436, 0, 1},
    {"6798", 0x022E6798, 24, 0, 1},
};

// The two-effect wrappers: (id, pool) for a nonzero selector, then for zero.
struct TwoRow {
    const char* name;
    u32 address, idA, poolA, idB, poolB;
};
const std::vector<TwoRow> kTwoWay = {
    {"4D28", 0x022E4D28, kLit, 0x022E4DC8, 404, 0},
    {"4DCC", 0x022E4DCC, kLit, 0x022E4E70, kLit, 0x022E4E6C},
    {"4E74", 0x022E4E74, 402, 0x022E4F18, kLit, 0x022E4F14},
    {"4F1C", 0x022E4F1C, 400, 0, 398, 0x022E4FBC},
    {"4FC0", 0x022E4FC0, 402, 0x022E5064, kLit, 0x022E5060},
    {"5068", 0x022E5068, kLit, 0x022E5108, 404, 0},
    {"510C", 0x022E510C, 400, 0, 398, 0x022E51AC},
    {"51B0", 0x022E51B0, kLit, 0x022E5254, kLit, 0x022E5250},
    {"5258", 0x022E5258, 13, 0, 396, 0},
    {"52F8", 0x022E52F8, 14, 0, kLit, 0x022E5398},
};

class WrappersTest : public EffectTest {
protected:
    // A distinct word in every literal a row names, unlike any immediate id.
    void PlantLiterals() {
        u32 v = 0x2C1;
        for (const Row& row : kFixed)
            if (row.pool) Plant32(row.pool, v += 3);
        for (const TwoRow& row : kTwoWay) {
            if (row.poolA) Plant32(row.poolA, v += 3);
            if (row.poolB) Plant32(row.poolB, v += 3);
        }
    }
    // A wrapper's whole effect is its calls: it stores nothing.
    fentest::GuestCallResult Wrapped(u32 address, const std::vector<u32>& args) {
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = CallWith(address, args);
        watch.ExpectUnchanged();
        return out;
    }
    Played Expected(u32 id, u32 pool, u32 wait, bool anchor3) {
        const u32 playedId = id == kLit ? Peek32(pool) : id;
        const u32 lookupId = pool ? Peek32(pool) : id;
        return {kEntity, playedId, wait, anchor3 ? 3 : Anchor(lookupId), 2, 0, ~0u, 0};
    }
};

TEST_F(WrappersTest, EveryFixedWrapperPlaysItsOwnEffect) {
    PlantLiterals();
    for (const Row& row : kFixed) {
        SCOPED_TRACE(row.name);
        played.clear();
        ForgetCalls();
        const auto out = Wrapped(row.address, {kEntity, 0x77, 0x88, 0x99});
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0], Expected(row.id, row.pool, row.wait, row.anchor3));
        EXPECT_EQ(out.r0, row.wait ? ~0u : kHandle);
        EXPECT_EQ(Reg(fen::SP), callSp);
    }
}

TEST_F(WrappersTest, TwoEffectWrappersChooseByTheSelector) {
    PlantLiterals();
    for (const TwoRow& row : kTwoWay) {
        SCOPED_TRACE(row.name);
        for (u32 selector : {1u, 0xFFFFFFFBu, 0u}) {
            played.clear();
            Wrapped(row.address, {kEntity, selector});
            ASSERT_EQ(played.size(), 1u);
            EXPECT_EQ(played[0],
                      selector ? Expected(row.idA, row.poolA, 1, false) : Expected(row.idB, row.poolB, 1, false));
        }
    }
}

TEST_F(WrappersTest, TheEntityComesFromR1WhereTheRowSaysSo) {
    Plant32(0x022E569C, 0x1D3);
    for (u32 address : {EntityEffect55F0_routine.address, EntityEffect5650_routine.address}) {
        played.clear();
        Wrapped(address, {kOther, kEntity});
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].entity, kEntity);
    }
    EXPECT_EQ(played[0].id, 0x1D3u);
    EXPECT_EQ(played[0].anchor, Anchor(0x1D3));
    // 5560: the selector is r2, and only 1 picks 248.
    for (auto [selector, id] : {std::pair{1u, 248u}, {0u, 249u}, {2u, 249u}}) {
        played.clear();
        Wrapped(EntityEffect5560_routine.address, {kOther, kEntity, selector});
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0], (Played{kEntity, id, 1, Anchor(id), 2, 0, ~0u, 0}));
    }
}

TEST_F(WrappersTest, FollowUpStepsComeAfterTheEffect) {
    // The real sound and frame waits behind recording doubles: the sound
    // reaches the main program's sound veneer for a shown entity (the
    // followed one in the single view), the wait takes plain frame steps.
    constexpr u32 kSound = PlaySoundIfSet_routine.address, kWait = ModeWaitFrames_routine.address;
    constexpr u32 kYield = CoTaskYield_routine.address, kSoundTarget = 0x020F0000, kFrames = 0x02181800;
    Ov29Through(kSound, &PlaySoundIfSet);
    Ov29Through(kWait, &ModeWaitFrames);
    Plant32(0x02017C74 + 8, kSoundTarget);
    Spy(kSoundTarget);
    Put8(kEntity + kEntActive, 1);
    SetMs8(kMsDisplay1A23E, 1);
    SetMs32(kMsFollowed, kEntity);
    Fill(kFrames, 8, 0);
    for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrames);
    Ov29Double(kYield);
    Plant32(0x022E4910, 0x13E);
    const auto sounded = Wrapped(EntityEffect48B8_routine.address, {kEntity});
    EXPECT_EQ(played.at(0), (Played{kEntity, 286, 1, Anchor(0x13E), 2, 0, ~0u, 0}));
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kPlay, kSound, kSoundTarget}));
    EXPECT_EQ(CallsTo(kSoundTarget).at(0).r0, 524u);
    EXPECT_EQ(sounded.r0, ~0u);
    // Not shown: no sound.
    ForgetCalls();
    SetMs32(kMsFollowed, kOther);
    Wrapped(EntityEffect48B8_routine.address, {kEntity});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kPlay, kSound}));
    ForgetCalls();
    played.clear();
    const auto waited = Wrapped(EntityEffect6424_routine.address, {kEntity});
    EXPECT_EQ(played.at(0).id, 432u);
    EXPECT_EQ(waited.r0, ~0u) << "the effect's result, kept over the wait";
    std::vector<u32> order = {kPlay, kWait};
    order.insert(order.end(), 10, kYield);
    EXPECT_EQ(CallOrder(), order) << "ten frames after the effect";
    // 57D4: 602 with the first literal's anchor, then the second literal's effect.
    ForgetCalls();
    played.clear();
    Plant32(0x022E585C, 0x25A);
    Plant32(0x022E5860, 0x1F4);
    Wrapped(EntityEffect57D4_routine.address, {kEntity});
    EXPECT_EQ(played, (std::vector<Played>{{kEntity, 602, 1, Anchor(0x25A), 2, 0, ~0u, 0},
                                           {kEntity, 0x1F4, 1, Anchor(0x1F4), 2, 0, ~0u, 0}}));
}

// The real kind-byte test: either byte of the data block's pair being 14.
TEST_F(WrappersTest, OwnTypePlaysTheCallersEffectOrFourteen) {
    constexpr u32 kData = 0x02180200;
    Plant32(kEntity + kEntData, kData);
    struct Case {
        u32 first, second;
        bool own;
    } cases[] = {{14, 0, true}, {3, 14, true}, {3, 0, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.second);
        Put8(kData + kDataKindBytes, c.first);
        Put8(kData + kDataKindBytes + 1, c.second);
        played.clear();
        Wrapped(EntityEffectOrType14_routine.address, {kEntity, 0x155});
        const u32 id = c.own ? 0x155 : 14;
        EXPECT_EQ(played.at(0), (Played{kEntity, id, 1, Anchor(id), 2, 0, ~0u, 0}));
    }
}

TEST_F(WrappersTest, LevelPicksEffectEightToEleven) {
    constexpr u32 kRecord = 0x02181000;
    Plant32(0x022E5508, kModeStatePointerWord);
    // The level map of the status tables behind the real word lookup's pool
    // word: here level -> 4 - level.
    constexpr u32 kLevelMap = 0x02181100;
    Plant32(0x0230D624, kLevelMap);
    for (u32 level = 0; level < 6; level++) Plant32(kLevelMap + 4 * level, 4 - level);
    struct Case {
        u32 level, mapOn, effect;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 8},
                                           {1, 0, 9},
                                           {2, 0, 10},
                                           {3, 0, 11},
                                           {4, 0, 8},
                                           {~0u, 0, 8},
                                           {1, 1, 11},
                                           {3, 1, 9},
                                           {4, 1, 8},
                                           {5, 1, 8}}) {
        SCOPED_TRACE(testing::Message() << "level " << static_cast<int>(c.level) << " map " << c.mapOn);
        SetMs8(0x1C5, c.mapOn);
        Plant32(kRecord + 8, c.level);
        played.clear();
        Wrapped(EntityEffectByLevel_routine.address, {kEntity, kRecord});
        EXPECT_EQ(played.at(0), (Played{kEntity, c.effect, 1, 3, 0, 1, ~0u, 0}));
    }
}

TEST_F(WrappersTest, FocusCueSoundsThenPlaysTableAOrB) {
    constexpr u32 kSounds = 0x02182000, kTableA = 0x02182100, kTableB = 0x02182200, kLeader = 0x02180800;
    Plant32(0x022E60D4, kModeStatePointerWord);
    Plant32(0x022E60D8, kSounds);
    Plant32(0x022E60DC, kTableA);
    Plant32(0x022E60E0, kTableB);
    Put16(kSounds + 2 * 2, 0x3F00);
    Put16(kSounds + 2 * 3, 0x8123); // an unsigned halfword
    Plant32(kTableA + 4 * 2, 0x41);
    Plant32(kTableB + 4 * 2, 0x42);
    Plant32(kTableA + 4 * 3, 0xFFFFFFFF);
    Plant32(kTableB + 4 * 3, 0x43);
    Put16(kSounds + 2 * 4, 0x3F00);
    Plant32(kTableA + 4 * 4, 0); // not below 0: the cue plays
    Plant32(kTableB + 4 * 4, 0x44);
    // The grid kind's routine of the ROM, reached through the real dispatch.
    constexpr u32 kKindRoutine = 0x02182300;
    u32 dispatch = 0;
    SetMs8(kMsGridKind, 0x2D);
    Plant32(0x022E089C, kKindRoutine);
    Fake(kKindRoutine, [&](u32* r) {
        EXPECT_EQ(r[0], 0x2Du) << "the grid kind";
        return dispatch;
    });
    CacheLeader(kLeader);
    // The real sound test behind a recording double: in the single view only
    // the followed entity is shown, and only its sound reaches the main
    // program's sound veneer.
    constexpr u32 kSoundTarget = 0x020F0000;
    Ov29Through(PlaySoundIfSet_routine.address, &PlaySoundIfSet);
    Plant32(0x02017C74 + 8, kSoundTarget);
    Spy(kSoundTarget);
    Put8(kEntity + kEntActive, 1);
    Put8(kLeader + kEntActive, 1);
    SetMs8(kMsDisplay1A23E, 1);
    struct Case {
        u32 cue, flag, dispatch, focus;
        std::vector<u32> sound; // entity, sound
        bool heard;
        u32 effect; // 0: none
    };
    const std::vector<Case> cases = {
        {2, 1, 0, kEntity, {}, false, 0x41},
        {2, 1, 3, kEntity, {}, false, 0x42},
        {2, 0, 0, 0, {}, false, 0x42},
        {3, 1, 0, kEntity, {kEntity, 0x8123}, true, 0},
        {3, 0, 0, 0, {kLeader, 0x8123}, false, 0}, // the leader is not the followed one
        {4, 0, 0, kEntity, {}, false, 0x44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cue " << c.cue << " flag " << c.flag << " dispatch " << c.dispatch);
        SetMs32(kMsFollowed, c.focus);
        dispatch = c.dispatch;
        played.clear();
        ForgetCalls();
        Wrapped(FocusEntityCue_routine.address, {c.cue, c.flag});
        // (entity, sound id)
        if (c.sound.empty()) {
            ExpectCallsTo(PlaySoundIfSet_routine.address, {});
        } else {
            ExpectCallsTo(PlaySoundIfSet_routine.address, {{c.sound[0], c.sound[1]}});
        }
        // (sound id, volume 256)
        if (c.heard) {
            ExpectCallsTo(kSoundTarget, {{0x8123, 256}});
        } else {
            ExpectCallsTo(kSoundTarget, {});
        }
        if (c.effect == 0) {
            EXPECT_TRUE(played.empty());
        } else {
            const u32 on = c.focus ? c.focus : kLeader;
            EXPECT_EQ(played, (std::vector<Played>{{on, c.effect, 0, Anchor(c.effect), 2, 0, ~0u, 0}}));
        }
        // The grid kind is asked only when the flag would pick table A.
        EXPECT_EQ(CallsTo(kKindRoutine).size(), c.flag && c.effect ? 1u : 0u);
    }
}

} // namespace
} // namespace wrappers_test
