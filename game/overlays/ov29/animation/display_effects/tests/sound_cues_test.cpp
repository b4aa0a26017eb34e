// The conditional sound cues, none of which stores anything, on the mode's real sound entries, view window,
// visibility test, grid-mode check and area flag table: what is heard is what
// reaches the sound veneers' targets (recording doubles where their words
// lead). The effect player behind the tile effect is doubled.
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace sound_cues_test {
namespace {
using namespace ov29test;

constexpr u32 kPlayTarget = 0x020F0000, kPlayAltTarget = 0x020F0010;
constexpr u32 kAltNoSound = 0x3F00, kFullVolume = 256;
constexpr u32 kEntity = 0x02180000, kEntityData = 0x02180200, kPosition = 0x02180400, kAreaFlags = 0x02181000;
constexpr s32 kCentreX = 20, kCentreY = 10;

struct Heard {
    u32 id;
    bool alt;
    bool operator==(const Heard&) const = default;
};

class SoundCuesTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        Plant32(0x02017C74 + 8, kPlayTarget);
        Plant32(0x02017C50 + 8, kPlayAltTarget);
        Plant32(0x022EACFC, kAltNoSound);
        Fake(kPlayTarget, [this](u32* r) {
            EXPECT_EQ(r[1], kFullVolume);
            heard.push_back({r[0], false});
            return 0x55u;
        });
        Fake(kPlayAltTarget, [this](u32* r) {
            EXPECT_EQ(r[1], kAltNoSound);
            heard.push_back({r[0], true});
            return 0x66u;
        });
        // The view: centred on (20, 10), the whole grid seen.
        SetMs16(kMsViewCentre, kCentreX);
        SetMs16(kMsViewCentre + 2, kCentreY);
        SetMs8(kMsViewCentre + 0x23, 1);
        PlantZero(kModeStateBlock + kMsViewCentre + 0x34, 1); // no range rule
        // The entity and its data of distinct bytes, so that a field read too wide or at its neighbour shows.
        PlantDistinct(kEntity, 0x100, 0x31);
        Plant32(kEntity + kEntData, kEntityData);
        PlantDistinct(kEntityData, 0x20, 0x32);
        for (u32 pool : {0x022E0430u, 0x022E5DB0u}) Plant32(pool, kModeStatePointerWord);
        Plant32(0x020512AC, kAreaFlags);
        Fill(kAreaFlags, 12 * 64, 0);
    }
    u32 Position(s32 x, s32 y) {
        Put16(kPosition, static_cast<u32>(x));
        Put16(kPosition + 2, static_cast<u32>(y));
        return kPosition;
    }
    std::vector<Heard> heard;
};

TEST_F(SoundCuesTest, ATileSoundsOnlyInsideTheWindowAroundTheView) {
    struct Case {
        s32 x, y;
        bool near;
    } cases[] = {{kCentreX, kCentreY, true},         {kCentreX + 8, kCentreY + 5, true},
                 {kCentreX - 8, kCentreY - 5, true}, {kCentreX + 9, kCentreY, false},
                 {kCentreX, kCentreY - 6, false},    {-30000, kCentreY, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        heard.clear();
        EXPECT_EQ(CallChanging(PlaySoundNearView_routine, {Position(c.x, c.y), 0x123}, {}), c.near ? 0x55u : 0u);
        EXPECT_EQ(heard, (c.near ? std::vector<Heard>{{0x123, false}} : std::vector<Heard>{}));
    }
}

TEST_F(SoundCuesTest, AnEntitySoundsOnlyWhileShownAndNoEntityAlwaysThroughTheOtherEntry) {
    EXPECT_EQ(CallChanging(PlaySoundIfEntityShown_routine, {0, 0x200}, {}), 0x66u);
    EXPECT_EQ(heard, (std::vector<Heard>{{0x200, true}}));

    // Only the followed entity is shown while the display flag asks for it.
    SetMs8(kMsDisplay1A23E, 1);
    SetMs32(kMsFollowed, kEntity);
    struct Case {
        u32 active, followed;
        bool shown;
    } cases[] = {{1, kEntity, true}, {0, kEntity, false}, {1, kEntity + 0x400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << " " << std::hex << c.followed);
        heard.clear();
        Put8(kEntity + kEntActive, c.active);
        SetMs32(kMsFollowed, c.followed);
        EXPECT_EQ(CallChanging(PlaySoundIfEntityShown_routine, {kEntity, 0x201}, {}), c.shown ? 0x55u : 0u);
        EXPECT_EQ(heard, (c.shown ? std::vector<Heard>{{0x201, false}} : std::vector<Heard>{}));
    }
}

TEST_F(SoundCuesTest, TheKindAndTheSideChooseTheirLiteralSounds) {
    // The literal sounds are whole words (the no-sound test compares all of
    // one): each past a halfword, so that a narrower read plays another.
    Plant32(0x022E5760, 0x10301), Plant32(0x022E5764, 0x20302), Plant32(0x022E5768, 0x30303);
    const std::pair<s32, u32> kinds[] = {{0, 0x10301}, {1, 0x20302}, {2, 0x30303}, {7, 0x30303}, {-1, 0x30303}};
    for (auto [kind, id] : kinds) {
        heard.clear();
        EXPECT_EQ(CallChanging(PlaySoundOfThree_routine, {0xDEAD, static_cast<u32>(kind)}, {}), 0x55u);
        EXPECT_EQ(heard, (std::vector<Heard>{{id, false}})) << kind;
    }

    Plant32(0x022E5798, 0x10401), Plant32(0x022E579C, 0x20402);
    Plant32(0x022E57CC, 0x30411), Plant32(0x022E57D0, 0x40412);
    struct Case {
        u32 side, sound, soundB;
    } sides[] = {{0, 0x20402, 0x40412}, {1, 0x10401, 0x30411}, {0x80, 0x10401, 0x30411}};
    for (const Case& c : sides) {
        SCOPED_TRACE(c.side);
        Put8(kEntityData + kDataSide, c.side);
        heard.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(PlaySideSound_routine, {0xDEAD, kEntity});
        Call(PlaySideSoundB_routine, {kEntity});
        watch.ExpectUnchanged();
        EXPECT_EQ(heard, (std::vector<Heard>{{c.sound, false}, {c.soundB, false}}));
    }
}

// The grid-mode check answers 2 for a floor-rule run on its floor, 1 for an
// ordinary grid kind, else 0; only 0 sounds, by the area's flag.
TEST_F(SoundCuesTest, TheGridKindSoundIsSilentInGridModesAndElseFollowsTheAreaFlag) {
    Plant32(0x022E5DB4, 0x10501), Plant32(0x022E5DB8, 0x20502);
    constexpr u32 kArea = 9;
    SetMs8(kMsAreaId, kArea);
    struct Case {
        const char* what;
        u32 runKind, floorCompare, gridKind, areaFlag;
        std::vector<Heard> heard;
    } cases[] = {
        {"answer 2", 2, 3, 0, 1, {}},
        {"answer 1", 0, 0, 5, 1, {}},
        {"answer 0, flag set", 0, 0, 0, 1, {{0x10501, false}}},
        {"answer 0, flag clear", 0, 0, 0, 0, {{0x20502, false}}},
        {"answer 0, other bits of the word", 0, 0, 0, 0xFFFFFFFE, {{0x20502, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        SetMs8(kMsRunKind, c.runKind);
        SetMs8(kMsFloor, 3);
        SetMs8(kMsFloorCompare, c.floorCompare);
        SetMs8(kMsGridKind, c.gridKind);
        Plant32(kAreaFlags + 12 * kArea, c.areaFlag);
        fentest::MemoryWatch watch = WatchMemory();
        Call(PlayGridKindSound_routine, {});
        watch.ExpectUnchanged();
        EXPECT_EQ(heard, c.heard);
    }
    // An area id past 0x7F is the byte it is: entry 0x85's flag, not the
    // entry 123 below the table's start.
    SetMs8(kMsAreaId, 0x85);
    Plant32(kAreaFlags + 12 * 0x85, 1);
    Plant32(kAreaFlags - 12 * 123, 0);
    heard.clear();
    CallChanging(PlayGridKindSound_routine, {}, {});
    EXPECT_EQ(heard, (std::vector<Heard>{{0x10501, false}}));
}

TEST_F(SoundCuesTest, TheTileEffectEndsBeforeItsCueStarts) {
    constexpr u32 kEffect = 0x1A7;
    Plant32(0x022E66C0, kEffect);
    std::vector<std::vector<u32>> effects;
    // PlayEffectAtPos(point in 1/256 pixel, effect id, wait): returns when a waited effect has ended.
    Ov29Fake(PlayEffectAtPos_routine.address, [&](u32* r) {
        effects.push_back({RecompRead32(r[0]), RecompRead32(r[0] + 4), r[1], r[2]});
        EXPECT_TRUE(heard.empty()) << "no cue before the effect is over";
    });
    for (u32 cue : {0u, 1u}) {
        SCOPED_TRACE(cue);
        effects.clear();
        heard.clear();
        const u32 at = Position(3, -2);
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileEffectWithCue9_routine, {at, cue});
        watch.ExpectUnchanged(); // the point lives in its own frame
        // The tile's centre: (3 * 24 + 12, -2 * 24 + 16) pixels.
        EXPECT_EQ(effects, (std::vector<std::vector<u32>>{{84 * 256, static_cast<u32>(-32 * 256), kEffect, 1}}));
        EXPECT_EQ(heard, (cue ? std::vector<Heard>{{9, true}} : std::vector<Heard>{}));
    }
}

} // namespace
} // namespace sound_cues_test
