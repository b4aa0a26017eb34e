// The effect sequences frame by frame: the real frame waits and plain frame
// step over a counted co-task yield, the real view window, visibility test, sound entries, anchor
// lookup, running test over planted effect records, display-object points and
// effect wait, overlay 10's release of an effect over its records, and the
// entity animation setter (recorded, so that the turns show in order).
// Doubled by their contracts: overlay 10's effect starts (they load the
// effect's resources from the game's packs), moves and settles (not
// translated), the effect on an entity and the effect at a point; an effect
// ends when the test's frame step says so.
#include <functional>
#include <vector>

#include "game/overlays/ov29/animation/display_effects/tests/effect_doubles.h"
#include "game/overlays/ov29/tests/byte_halves.h"

namespace sequences_test {
namespace {
using namespace effect_doubles;

constexpr u32 kTileStart = Ov10TileEffectStart_routine.address, kObjectStart = Ov10ObjectEffectStart_routine.address,
              kRequestStart = Ov10RecordFromTable28_routine.address, kMove = Ov10EffectMove_routine.address,
              kSettle = Ov10EffectsSettle_routine.address, kStop = Ov10FxRelease_routine.address,
              kRunning = Ov10EffectsRunning_routine.address, kAnim = SetEntityAnimDirect_routine.address,
              kAtPos = PlayEffectAtPos_routine.address, kFrame = ModeFrameStepPlain_routine.address;
constexpr u32 kEntity = 0x02180000, kEntityData = 0x02180200, kTile = 0x02180400, kFrameFlags = 0x02180500,
              kPoints = 0x02180600, kSteps = 0x02180700, kParamsSource = 0x02180800, kShownValues = 0x02180900,
              kShownValuesVar = 0x02180980, kShownTest = 0x020F0100, kStepFlags = 0x02180A00;
constexpr u32 kPlayTarget = 0x020F0000;
constexpr u32 kStarted = 0x0777; // the handle the starts hand out
constexpr u32 kOriginOffset = 0x1A300;
constexpr s32 kCentreX = 20, kCentreY = 10;

class SequencesTest : public EffectTest {
protected:
    void SetUp() override {
        EffectTest::SetUp();
        Plant32(0x022EA004, kFrameFlags);
        Fill(kFrameFlags, 8, 0);
        // The plain frame step (no wait count kept); a frame is its yield.
        Ov29Through(kFrame, &ModeFrameStepPlain);
        for (u32 pool : {0x022EA368u, 0x022EA36Cu}) Plant32(pool, kStepFlags);
        Fill(kStepFlags, 8, 0);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            frames++;
            if (frames == endAt) Running(0, kStarted, false);
            if (onFrame) onFrame();
        });
        // The starts load the effect's resources from the game's packs.
        for (u32 a : {kTileStart, kObjectStart, kRequestStart})
            OverlayDouble(10, a, fentest::ReturnsValue(0xFFFF0000 | kStarted));
        OverlayDouble(10, kMove, [this](u32* r) {
            moves.push_back({r[0], ov29test::HalfAt(r[1]), ov29test::HalfAt(r[1] + 2), r[2], r[3], fen::StackArg(0)});
        });
        OverlayDouble(10, kSettle);
        for (u32 pool : fxtest::kRefPools) Plant32(pool, fxtest::kRefVar);
        Plant32(fxtest::kRefVar, fxtest::kRefTable);
        OverlayThrough(10, kStop, &Ov10FxRelease);
        OverlayDouble(10, kRunning, fentest::ReturnsValue(0));
        Ov29Through(kAnim, &SetEntityAnimDirect);
        // The view around (20, 10), all of it seen; the entity shown.
        SetMs16(kMsViewCentre, kCentreX);
        SetMs16(kMsViewCentre + 2, kCentreY);
        SetMs8(kMsViewCentre + 0x23, 1);
        PlantZero(kModeStateBlock + kMsViewCentre + 0x34, 1); // no range rule
        SetMs8(kMsDisplay1A23E, 1);
        SetMs32(kMsFollowed, kEntity);
        Fill(kEntity, 0x100, 0);
        Plant32(kEntity + kEntKind, kKindActor);
        Put8(kEntity + kEntActive, 1);
        Plant32(kEntity + kEntData, kEntityData);
        Fill(kEntityData, 0x100, 0);
        // The sound entry's target.
        Plant32(0x02017C74 + 8, kPlayTarget);
        Spy(kPlayTarget);
        // The shown level at full, so that the effect wait ramps nothing.
        Plant32(0x022DE604, kShownValuesVar);
        Plant32(kShownValuesVar, kShownValues);
        Put16(kShownValues + 4, 256);
        Plant32(0x022E3A3C, kFrameFlags + 7); // no effect raised the level
        // The effect of every start runs until the frame `endAt`.
        Running(0, kStarted);
        frames = 0;
        endAt = 5;
    }
    u32 Tile(s32 x, s32 y) {
        Put16(kTile, static_cast<u32>(x));
        Put16(kTile + 2, static_cast<u32>(y));
        return kTile;
    }
    // The view origin's y, read by a routine through its two literal words.
    void Origin(u32 statePool, u32 offsetPool, s32 y) {
        Plant32(statePool, kModeStatePointerWord);
        Plant32(offsetPool, kOriginOffset);
        SetMs16(kOriginOffset, static_cast<u32>(y));
    }
    std::vector<u32> Directions() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kAnim)) {
            EXPECT_EQ(c.r0, kEntity);
            out.push_back(c.r2);
        }
        return out;
    }

    u32 frames = 0, endAt = 0;
    std::function<void()> onFrame;
    std::vector<std::vector<u32>> moves;
};

TEST_F(SequencesTest, ATileObjectEffectWaitsByItsKindThenUntilTheEffectEnds) {
    struct Case {
        u32 kind;
        s32 x, y;
        bool started;
        u32 frames;
        bool sound;
    } cases[] = {
        {17, kCentreX, kCentreY, false, 0, false}, // no effect, not even the view test
        {3, kCentreX + 9, kCentreY, false, 0, false},
        {3, kCentreX + 8, kCentreY - 5, true, 41, false},
        {4, kCentreX, kCentreY, true, 41, true},
        {24, kCentreX, kCentreY, true, 41, true},
        // The kinds beside the compared ones take the plain 40 frames.
        {16, kCentreX, kCentreY, true, 41, false},
        {18, kCentreX, kCentreY, true, 41, false},
        {5, kCentreX, kCentreY, true, 41, false},
        {23, kCentreX, kCentreY, true, 41, false},
        {25, kCentreX, kCentreY, true, 41, false},
        {7, kCentreX, kCentreY, true, 41, false},
        {9, kCentreX, kCentreY, true, 41, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ForgetCalls();
        frames = 0;
        Running(0, kStarted);
        const u32 tile = Tile(c.x, c.y);
        fentest::MemoryWatch watch = WatchMemory();
        Call(TileObjectEffectAnim_routine, {kEntity, tile, c.kind});
        // The entity and the tile pair untouched (only kind 8 turns it); no
        // effect, nothing stored at all.
        if (c.kind == 17)
            watch.ExpectUnchanged();
        else
            watch.ExpectChangesWithin(
                {{kEntity, kEntity + kGridEntityBytes}, {kEntityData, kEntityData + kDataBytes}, {tile, tile + 4}},
                {});
        EXPECT_EQ(frames, c.frames) << "the kind's 40 frames, then one until the ended effect is seen";
        const auto starts = CallsTo(kTileStart);
        ASSERT_EQ(starts.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(starts[0].r0, c.kind);
        }
        // Sound 776 at full volume.
        ExpectCallsTo(kPlayTarget,
                      c.sound ? std::vector<fentest::ArgList>{{776, 256}} : std::vector<fentest::ArgList>{});
        if (c.kind == 17) {
            EXPECT_TRUE(fentest::callLog.calls.empty());
        }
    }
}

TEST_F(SequencesTest, TheEffectStartsAtTheTilesPixelCentre) {
    std::vector<u32> pair;
    OverlayDouble(10, kTileStart, [&](u32* r) {
        pair = {ov29test::HalfAt(r[1]), ov29test::HalfAt(r[1] + 2)};
        r[0] = kStarted;
    });
    Call(TileObjectEffectAnim_routine, {kEntity, Tile(kCentreX - 1, kCentreY + 2), 9});
    EXPECT_EQ(pair, (std::vector<u32>{19 * 24 + 12, 12 * 24 + 16}));
}

// Kind 8 turns the entity one direction back every 2 frames until the effect
// has ended, and keeps the last facing.
TEST_F(SequencesTest, KindEightSpinsTheEntityWhileTheEffectRuns) {
    endAt = 5;
    Put8(kEntityData + kDataDirection, 0);
    Put8(kEntityData + kDataDirection + 1, 0xA7);
    Call(TileObjectEffectAnim_routine, {kEntity, Tile(kCentreX, kCentreY), 8});
    EXPECT_EQ(Directions(), (std::vector<u32>{7, 6, 5}));
    for (const fentest::Call& c : CallsTo(kAnim)) EXPECT_EQ(c.r1, 0u) << "animation 0";
    EXPECT_EQ(Peek8(kEntityData + kDataDirection), 5u);
    EXPECT_EQ(Peek8(kEntityData + kDataDirection + 1), 0xA7u) << "the facing stored as a byte";
    EXPECT_EQ(Peek8(kEntity + kEntAnimRequest), 0u);
    EXPECT_EQ(Peek8(kEntity + kEntFacingRequest), 5u) << "the last turn is the facing asked for";
    EXPECT_EQ(frames, 7u);
}

TEST_F(SequencesTest, AnEffectThatNeverEndsIsWaitedForAThousandFrames) {
    endAt = 0;
    Call(TileObjectEffectAnim_routine, {kEntity, Tile(kCentreX, kCentreY), 3});
    EXPECT_EQ(frames, 40u + 1000);
    frames = 0;
    ForgetCalls();
    Put8(kEntityData + kDataDirection, 3);
    Call(TileObjectEffectAnim_routine, {kEntity, Tile(kCentreX, kCentreY), 8});
    EXPECT_EQ(CallsTo(kAnim).size(), 500u) << "500 turns";
    EXPECT_EQ(frames, 1000u + 1000);
    EXPECT_EQ(Peek8(kEntityData + kDataDirection), (3u + 8 * 100 - 500) % 8);
}

// The entity's display object: live, offset (2, 3), image 0 whose points are
// (1, 1), (2, 2), (99, 99), (-4, 0).
class ObjectSequencesTest : public SequencesTest {
protected:
    void SetUp() override {
        SequencesTest::SetUp();
        const u32 object = kEntity + kEntObject;
        Put16(object, 0x8000);
        Put16(object + 32, 2);
        Put16(object + 34, 3);
        Put16(object + 58, 0);
        Plant32(object + 80, kPoints);
        const s32 points[] = {1, 1, 2, 2, 99, 99, -4, 0};
        for (u32 i = 0; i < 8; i++) Put16(kPoints + 2 * i, static_cast<u32>(points[i]));
        Plant32(kEntity + kEntPixelX, 40 * 256 + 255);
        Plant32(kEntity + kEntPixelY, 3 * 256);
    }
};

TEST_F(ObjectSequencesTest, ObjectEffectsStartFromTheAnchorPointsAtTheEntitysDepth) {
    constexpr u32 kRecord = kParamsSource;
    struct Case {
        const fen::Routine* routine;
        u32 statePool, offsetPool, mode;
        u32 flags;
        s32 originY;
        u32 id, depthPlus1;
        s32 y = 3;           // the entity's screen y
        u32 idField = 0x123; // the record's s16 id
    } cases[] = {
        {&ObjectEffectFromEntityA_routine, 0x022E5ADC, 0x022E5AE0, 0, 0, 10, 0x123, static_cast<u32>(-3 + 1)},
        {&ObjectEffectFromEntityB_routine, 0x022E5BD0, 0x022E5BD4, 1, 0, -10, 0x123, 6 + 1},
        {&ObjectEffectFromEntityA_routine, 0x022E5ADC, 0x022E5AE0, 0, 0x08, 0, 0, 1 + 1},
        {&ObjectEffectFromEntityB_routine, 0x022E5BD0, 0x022E5BD4, 1, 0xF7, 0, 0x123, 1 + 1},
        // Above the view and a negative id: both read signed.
        {&ObjectEffectFromEntityB_routine, 0x022E5BD0, 0x022E5BD4, 1, 0, 4, 0xFFFF8123, static_cast<u32>(-5 + 1), -7,
         0x8123},
    };
    Through(ObjRecGetPoints_routine.address, &ObjRecGetPoints); // the real points, recorded
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.flags << " " << c.originY);
        ForgetCalls();
        frames = 0;
        Running(0, kStarted);
        Origin(c.statePool, c.offsetPool, c.originY);
        Put8(kRecord, c.flags);
        Put16(kRecord + 4, c.idField);
        Plant32(kEntity + kEntPixelY, static_cast<u32>(c.y * 256));
        std::vector<u32> seen;
        OverlayDouble(10, kObjectStart, [&](u32* r) {
            seen = {r[0], ov29test::HalfAt(r[1]), ov29test::HalfAt(r[1] + 2), r[3], fen::StackArg(0)};
            for (u32 i = 0; i < 8; i++) seen.push_back(ov29test::HalfAt(r[2] + 2 * i));
            r[0] = kStarted;
        });
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.routine, {kEntity, kRecord});
        watch.ExpectChangesWithin({{kEntity, kEntity + kGridEntityBytes}, {kRecord, kRecord + 8}}, {});
        EXPECT_EQ(seen, (std::vector<u32>{c.id, 40, static_cast<u16>(c.y), c.mode, c.depthPlus1, 3, 4, 4, 5, 99, 99,
                                          static_cast<u16>(-2), 3}))
            << "id, start, mode, depth + 1 (screen y - origin, halved toward zero), the four points";
        // The four points (out, 4, the display object) asked into the very anchors handed on.
        const auto start = CallsTo(kObjectStart);
        ASSERT_EQ(start.size(), 1u);
        ExpectCallsTo(ObjRecGetPoints_routine, {{start[0].r2, 4, kEntity + kEntObject}});
        EXPECT_EQ(frames, 5u);
    }
    // An effect that never ends is waited for a thousand frames.
    OverlayDouble(10, kObjectStart, fentest::ReturnsValue(0xFFFF0000 | kStarted));
    for (const fen::Routine* routine : {&ObjectEffectFromEntityA_routine, &ObjectEffectFromEntityB_routine}) {
        endAt = 0;
        frames = 0;
        Running(0, kStarted);
        Call(*routine, {kEntity, kRecord});
        EXPECT_EQ(frames, 1000u);
    }
}

TEST_F(ObjectSequencesTest, AHiddenEntityStartsNothing) {
    Put8(kEntity + kEntActive, 0);
    for (const fen::Routine* routine : {&ObjectEffectFromEntityA_routine, &ObjectEffectFromEntityB_routine}) {
        EXPECT_EQ(CallChanging(*routine, {kEntity, kParamsSource}, {}), 0u);
        EXPECT_TRUE(CallsTo(kObjectStart).empty());
        EXPECT_EQ(frames, 0u);
    }
    fentest::MemoryWatch watch = WatchMemory();
    Call(EffectThenRiseOffScreen_routine, {5, kEntity, 10});
    watch.ExpectChangesWithin({{kEntity, kEntity + kGridEntityBytes}}, {}); // the entity as it was
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(frames, 0u);
}

// The projectile: started at the entity, moved 4 pixels a frame along the
// facing's step for six frames, then the hit 24 pixels along; from (250, 261),
// so that its x passes 256 on the way and its y is past a byte.
TEST_F(ObjectSequencesTest, TheProjectileFliesSixFramesAlongTheFacingThenHits) {
    Plant32(kEntity + kEntPixelX, 250 * 256 + 255);
    Plant32(kEntity + kEntPixelY, 261 * 256);
    Plant32(0x022E2738, kShownTest); // the shown test behind EntityShownCheck's word
    Fake(kShownTest, [](u32* r) {
        EXPECT_EQ(r[1], 0u) << "the plain test";
        return r[0] == kEntity ? 1u : 0u;
    });
    Origin(0x022E5D58, 0x022E5D5C, -20);
    Plant32(0x022E5D60, 0x1F0);
    Plant32(0x022E5D64, kSteps);
    Put16(kSteps + 4 * 6, 1), Put16(kSteps + 4 * 6 + 2, 0);
    Put8(kEntityData + kDataDirection, 6);
    Put8(kEntityData + kDataDirection + 1, 0xA7); // the facing is a byte
    Plant32(0x0201C024, 0x7FFF);
    std::vector<u8> request;
    OverlayDouble(10, kRequestStart, [&](u32* r) {
        for (u32 i = 0; i < 40; i++) request.push_back(RecompRead8(r[0] + i));
        r[0] = 0x10000 | kStarted;
    });
    u32 hitX = (250u + 24) * 256, hitY = 261u * 256;
    Ov29Fake(kAtPos, [&](u32* r) {
        // The point in the routine's frame, past its 40-byte request and the position
        // word, under the seven saved registers: a word read would hide a stray low bit.
        EXPECT_EQ(r[0], kStackTop - 28 - 52 + 44);
        EXPECT_EQ(RecompRead32(r[0]), hitX);
        EXPECT_EQ(RecompRead32(r[0] + 4), hitY);
        EXPECT_EQ(r[1], 416u);
        EXPECT_EQ(r[2], 1u);
        return 0x99u;
    });
    // The routine's frame over poison: a field the request leaves at 0 is a store of its own.
    PlantDistinct(kStackTop - 0x400, 0x400);
    fentest::MemoryWatch flight = WatchMemory();
    EXPECT_EQ(Call(EntityFacingProjectile_routine, {kEntity}).r0, 0x99u);
    // Its request and positions on its own stack: off it, nothing of its own.
    flight.ExpectStores({});
    // The request's fields before its parameter record (at the frame's
    // base, under the seven saved registers), each stored at its width:
    // the two zero halfwords of the offset are two stores, not one word.
    {
        const u32 req = kStackTop - 28 - 56;
        std::vector<std::pair<u32, u32>> fields;
        for (const fentest::BusStore& st : flight.StackStores())
            if (st.address >= req && st.address < req + 28) fields.push_back({st.address - req, st.width});
        // Then the six moves' stacked word at the same SP, a whole word each.
        std::vector<std::pair<u32, u32>> want;
        for (const auto& field : fxtest::kRequestFieldWidths)
            if (field.first < 28) want.push_back(field);
        for (u32 move = 0; move < 6; move++) want.push_back({0, 4});
        EXPECT_EQ(fields, want);
    }
    const std::vector<u8> want = {0xF0, 1, 0, 0, 0,    0, 0, 0, 6,    0,    0,    0,    0xFA, 0,    5, 1, 0, 0, 0, 0,
                                  0xFF, 0, 0, 0, 0x8C, 0, 0, 0, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0};
    // Bytes 21-23 are not written by the routine: compare the fields it sets.
    ASSERT_EQ(request.size(), 40u);
    for (u32 i : {0u,  1u,  2u,  3u,  4u,  5u,  6u,  7u,  8u,  9u,  10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u,
                  19u, 20u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u, 32u, 33u, 34u, 35u, 36u, 37u, 38u, 39u})
        EXPECT_EQ(request[i], want[i]) << "byte " << i;
    std::vector<u32> xs, depths;
    for (const auto& m : moves) {
        EXPECT_EQ(m[0], kStarted) << "the handle as a signed halfword";
        EXPECT_EQ(m[2], 261u);
        EXPECT_EQ(m[3], 0u);
        EXPECT_EQ(m[5], 0u);
        xs.push_back(m[1]);
        depths.push_back(m[4]);
    }
    EXPECT_EQ(xs, (std::vector<u32>{250, 254, 258, 262, 266, 270}));
    EXPECT_EQ(depths, std::vector<u32>(6, 140)) << "(261 + 20) / 2";
    EXPECT_EQ(frames, 6u);
    EXPECT_EQ(CallsTo(kSettle).size(), 1u);

    // Up and left from near the view's corner: the step, the position, the
    // depth and the hit point all go below zero and stay signed.
    ForgetCalls();
    moves.clear();
    Plant32(kEntity + kEntPixelX, 10 * 256);
    Plant32(kEntity + kEntPixelY, 12 * 256);
    Put16(kSteps + 4 * 5, static_cast<u32>(-1)), Put16(kSteps + 4 * 5 + 2, static_cast<u32>(-1));
    Put8(kEntityData + kDataDirection, 5);
    hitX = static_cast<u32>(-14 * 256), hitY = static_cast<u32>(-12 * 256);
    EXPECT_EQ(Call(EntityFacingProjectile_routine, {kEntity}).r0, 0x99u);
    std::vector<std::vector<u32>> upLeft;
    for (const auto& m : moves) upLeft.push_back({m[1], m[2], m[4]});
    const auto P = [](s32 v) { return static_cast<u32>(v) & 0xFFFF; };
    EXPECT_EQ(upLeft,
              (std::vector<std::vector<u32>>{
                  {10, 12, 16}, {6, 8, 14}, {2, 4, 12}, {P(-2), 0, 10}, {P(-6), P(-4), 8}, {P(-10), P(-8), 6}}))
        << "(y + 20) / 2 from a negative y";
    // From above the view's top: the first depth already from a negative y.
    ForgetCalls();
    moves.clear();
    Plant32(kEntity + kEntPixelY, static_cast<u32>(-3 * 256));
    hitY = static_cast<u32>(-27 * 256);
    EXPECT_EQ(Call(EntityFacingProjectile_routine, {kEntity}).r0, 0x99u);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ((std::vector<u32>{moves[0][2], moves[0][4]}), (std::vector<u32>{P(-3), 8})) << "(-3 + 20) / 2";

    // Right from past a byte's reach: the request takes the whole x.
    ForgetCalls();
    moves.clear();
    request.clear();
    Plant32(kEntity + kEntPixelX, 0x10A * 256);
    Plant32(kEntity + kEntPixelY, 12 * 256);
    Put8(kEntityData + kDataDirection, 6);
    hitX = (0x10A + 24) * 256, hitY = 12 * 256;
    EXPECT_EQ(Call(EntityFacingProjectile_routine, {kEntity}).r0, 0x99u);
    ASSERT_EQ(request.size(), 40u);
    EXPECT_EQ((std::vector<u8>{request[12], request[13]}), (std::vector<u8>{0x0A, 0x01}));
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves[0][1], 0x10Au);

    ForgetCalls();
    moves.clear();
    Put8(kEntity + kEntActive, 0);
    SetMs32(kMsFollowed, 0);
    Fake(kShownTest, [](u32*) { return 0u; });
    EXPECT_EQ(Call(EntityFacingProjectile_routine, {kEntity}).r0, 0xFFFFFFFFu);
    EXPECT_TRUE(moves.empty());
    EXPECT_TRUE(CallsTo(kRequestStart).empty());
}

TEST_F(SequencesTest, AnimationEightIsWaitedForUntilMotionOrAnotherAnimation) {
    struct Case {
        u32 frame;
        std::function<void()> change;
        u32 frames;
    } cases[] = {
        {3, [this] { Plant32(kEntity + 0x58, 2); }, 3},
        {5, [this] { Plant32(kEntity + 0x58, 0x11); }, 5},         // bit 0 alone is motion too
        {2, [this] { Plant32(kEntity + 0x58, 0xFFFFFFFC); }, 100}, // every bit but the two motion bits
        {4, [this] { Put8(kEntity + kEntAnim, 9); }, 4},
        {6, [this] { Put8(kEntity + kEntAnim, 7); }, 6},
        {0, [] {}, 100},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        frames = 0;
        Plant32(kEntity + 0x58, 0x10);
        Put8(kEntity + kEntAnim, 8);
        Put8(kEntity + kEntFacingRequest, 0x77);
        onFrame = [&] {
            if (frames == c.frame) c.change();
        };
        fentest::MemoryWatch watch = WatchMemory();
        Call(EntityAnim8Wait_routine, {kEntity});
        watch.ExpectStores({}); // the animation is its setter's, the change the frames'
        EXPECT_EQ(frames, c.frames);
        const auto anim = CallsTo(kAnim);
        ASSERT_EQ(anim.size(), 1u);
        EXPECT_EQ(std::vector<u32>({anim[0].r0, anim[0].r1, anim[0].r2}), std::vector<u32>({kEntity, 8, 8}));
        EXPECT_EQ(Peek8(kEntity + kEntAnimRequest), 8u);
        EXPECT_EQ(Peek8(kEntity + kEntFacingRequest), 0x77u) << "direction 8 keeps the facing";
    }
}

// The rise: 2, 3, 4 ... pixels a frame until the entity is above the top of
// the screen or 200 pixels up; then it goes inactive.
TEST_F(SequencesTest, AfterItsEffectTheEntityRisesOffTheScreenAndGoesInactive) {
    Origin(0x022E68B4, 0x022E68B8, 0);
    struct Case {
        s32 pixelY;
        u32 height;
        u32 riseFrames, finalHeight;
    } cases[] = {
        {100, 0, 0, 0},   {1, 0, 0, 0}, // at 9 pixels up its screen y is -8 exactly: not yet off
        {1000, 0, 0, 0},  {0, 51200, 0, 0},
        {0, 51199, 1, 0}, {100, static_cast<u32>(-2048), 0, 0}}; // below the ground: the height's top half set
    // Host model: frames until screen y < -8 or height > 51199.
    for (Case& c : cases) {
        fen::s64 h = static_cast<s32>(c.height), speed = 512;
        u32 n = 0;
        while (h <= 51199) {
            n++;
            h += speed;
            speed += 256;
            if (((static_cast<fen::s64>(c.pixelY) * 256 - h) >> 8) < -8) break;
        }
        c.riseFrames = n;
        c.finalHeight = static_cast<u32>(h);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixelY << " " << c.height);
        played.clear();
        frames = 0;
        Put8(kEntity + kEntActive, 1);
        Put8(kEntity + kEntActive + 1, 0x5D); // the byte after it, not its
        Plant32(kEntity + kEntPixelY, static_cast<u32>(c.pixelY * 256));
        Plant32(kEntity + 0x1C, c.height);
        fentest::MemoryWatch watch = WatchMemory();
        Call(EffectThenRiseOffScreen_routine, {0x2C, kEntity, 12});
        // Within the entity: its last height and inactive.
        watch.ExpectChangesWithin(
            {{kEntity, kEntity + kGridEntityBytes}},
            {fentest::At32(kEntity + 0x1C, c.finalHeight), fentest::At8(kEntity + kEntActive, 0)});
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0], (Played{kEntity, 0x2C, 0, Anchor(0x2C) & 0xFF, 2, 0, 0xFFFFFFFF, 0}));
        EXPECT_EQ(frames, 12 + c.riseFrames);
        EXPECT_EQ(Peek8(kEntity + kEntActive), 0u);
    }
}

TEST_F(SequencesTest, TheDirectedEffectTakesTheDirectionModuloEightAndIsStoppedAfterItsWait) {
    Plant32(0x022E69F8, kParamsSource);
    PlantBytes(kParamsSource, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Plant32(0x022E69FC, 0x41);
    std::vector<u8> params;
    Ov29Fake(kPlay, [&](u32* r) {
        played.push_back(
            {r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), fen::StackArg(3)});
        params.clear();
        for (u32 i = 0; i < 12; i++) params.push_back(RecompRead8(fen::StackArg(3) + i));
        return kStarted;
    });
    struct Case {
        s32 r1;
        u32 direction;
        u32 endAt, frames;
    } cases[] = {{10, 2, 5, 5}, {-3, 0xFFFFFFFD, 2, 2}, {7, 7, 0, 100}, {-8, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.r1);
        played.clear();
        ForgetCalls();
        frames = 0;
        endAt = c.endAt;
        Running(0, kStarted, c.endAt != 1);
        Running(1, 0x8001, false);
        Call(EntityDirectedEffect634_routine, {kEntity, static_cast<u32>(c.r1)});
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].id, 634u);
        EXPECT_EQ(played[0].wait, 0u);
        EXPECT_EQ(played[0].anchor, Anchor(0x41) & 0xFF);
        EXPECT_EQ(played[0].settle, 2u);
        EXPECT_EQ(played[0].direction, c.direction);
        EXPECT_EQ(params, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        EXPECT_EQ(frames, c.frames);
        const auto stops = CallsTo(kStop);
        ASSERT_EQ(stops.size(), 1u) << "a handle that is not negative is stopped";
        EXPECT_EQ(stops[0].r0, kStarted);
        EXPECT_EQ(Peek32(fxtest::RecAt(0) + 12), ~0u) << "its effect removed";
    }
    // A negative handle is not stopped.
    ForgetCalls();
    Ov29Fake(kPlay, [](u32*) { return 0x8001u; });
    endAt = 0;
    fentest::MemoryWatch watch = WatchMemory();
    Call(EntityDirectedEffect634_routine, {kEntity, 1});
    watch.ExpectChangesWithin({{kEntity, kEntity + kGridEntityBytes}, {fxtest::RecAt(0), fxtest::RecAt(2)}}, {});
    EXPECT_TRUE(CallsTo(kStop).empty());
    EXPECT_EQ(Peek32(fxtest::RecAt(1) + 12), 0x8001u);
    // Handle 0 is not negative: stopped.
    ForgetCalls();
    Ov29Fake(kPlay, [](u32*) { return 0u; });
    Call(EntityDirectedEffect634_routine, {kEntity, 1});
    ExpectCallsTo(kStop, {{0}});
}

} // namespace
} // namespace sequences_test
