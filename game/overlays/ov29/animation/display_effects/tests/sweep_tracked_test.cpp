// The particle sweep and the tracked effect slots. Overlay 10's effect
// records are planted, so that its real running test, anchor byte lookup and
// request initialiser answer; the leader, the heap, both generators' steps,
// the sound entries, the frame waits and the message-row reset are the real
// ones, and so is the plain frame step (its co-task yield counted as the
// frame), and so is overlay 10's release of an effect over its records and
// reference table (recorded, so that its order shows). Doubled by their
// contracts: starting an effect from a request (it loads the effect's
// resources from the game's packs), moving, placing and settling effects
// (not translated). The grid's colour set is loaded for real (grid_colours.h).
#include <algorithm>
#include <vector>

#include "game/tests/fixture/display_effects.h"
#include "game/overlays/ov29/tests/grid_colours.h"
#include "game/overlays/ov29/tests/byte_halves.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace sweep_tracked_test {
namespace {
using namespace ov29test;

constexpr u32 kStart = Ov10RecordFromTable28_routine.address, kMove = Ov10EffectMove_routine.address,
              kPlace = Ov10EffectPlace_routine.address, kStop = Ov10FxRelease_routine.address,
              kSettle = Ov10EffectsSettle_routine.address, kFrame = ModeFrameStepPlain_routine.address;
constexpr u32 kLeader = 0x02180000, kLeaderCache = 0x02180200, kAnchorRecord = 0x02180300, kParams = 0x02180400,
              kParticles = 0x02180500, kSounds = 0x02180600, kFrameFlags = 0x02180700, kRand = 0x02180710,
              kBlock = 0x02181000, kEntity = 0x02182000, kEntityData = 0x02182200, kOther = 0x02182400,
              kPoints = 0x02182600, kDefaultOffset = 0x02182700, kStepFlags = 0x02182800;
constexpr u32 kDepth = 0x000105A5; // past a halfword: the request takes the whole word
constexpr u32 kColourSet = 9;      // the grid kind's colour set

// The shared 16-bit generator.
struct Rand16 {
    u32 s;
    u32 Below(u32 n) {
        s = (s * 109 + 1021) & 0xFFFF;
        return (s * n) >> 16;
    }
};

// What an effect start was handed: the request's fields.
struct Request {
    s32 id;
    u32 word4, direction;
    s32 x, y, offX, offY, anchor;
    u32 depth;
    std::vector<u8> params;
    bool operator==(const Request&) const = default;
};

class SweepTrackedTest : public ModeStateTest,
                         public fentest::ClibFormat<SweepTrackedTest>,
                         public ov29services::MainServices<SweepTrackedTest>,
                         public ov29colours::WithGridColours<SweepTrackedTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        UseGameHeap();
        // Overlay 10's effect records: all free.
        PlantOverlaySignature(10);
        for (u32 pool : fxtest::kSystemPools) Plant32(pool, fxtest::kSystemVar);
        Plant32(fxtest::kSystemVar, fxtest::kSystem);
        for (u32 pool : fxtest::kRefPools) Plant32(pool, fxtest::kRefVar);
        Plant32(fxtest::kRefVar, fxtest::kRefTable);
        for (u32 i = 0; i < 32; i++) Plant32(fxtest::RecAt(i) + 12, ~0u);
        // The leader, found through its cache word, at pixel (100.5, 60).
        Plant32(0x022E95EC, kLeaderCache);
        Plant32(kLeaderCache, kLeader);
        Plant32(kLeader + kEntPixelX, 100 * 256 + 128);
        Plant32(kLeader + kEntPixelY, 60 * 256);
        // The sweep's globals.
        for (u32 pool : {0x022E6BF8u, 0x022E6CDCu, 0x022E6D64u}) Plant32(pool, kAnchorRecord);
        Fill(kAnchorRecord, 8, 0);
        Plant32(0x022E6BFC, kParams);
        PlantBytes(kParams, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
        Plant32(0x022E6C00, kParticles);
        Plant32(0x022E6C04, kDepth);
        Plant32(0x02002270, kRand);
        Put16(kRand, 0x1234);
        // Frame waits step through the plain frame step.
        Plant32(0x022EA004, kFrameFlags);
        Fill(kFrameFlags, 8, 0);
        Ov29Through(kFrame, &ModeFrameStepPlain);
        for (u32 pool : {0x022EA368u, 0x022EA36Cu}) Plant32(pool, kStepFlags);
        Fill(kStepFlags, 8, 0);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            frames++;
            moves.clear();
        });
        // Overlay 10's services. The start loads the effect's resources from
        // the game's packs.
        OverlayDouble(10, kStart, [this](u32* r) {
            const u32 q = r[0];
            requestAt = q;
            std::vector<u8> params;
            for (u32 i = 0; i < 12; i++) params.push_back(RecompRead8(q + 28 + i));
            started.push_back(
                {static_cast<s32>(RecompRead32(q)), RecompRead32(q + 4), RecompRead32(q + 8),
                 static_cast<fen::s16>(RecompRead16(q + 12)), static_cast<fen::s16>(RecompRead16(q + 14)),
                 static_cast<fen::s16>(RecompRead16(q + 16)), static_cast<fen::s16>(RecompRead16(q + 18)),
                 static_cast<fen::s8>(RecompRead8(q + 20)), RecompRead32(q + 24), params});
            r[0] = 0x30000 + static_cast<u32>(started.size()); // a handle whose low half counts
        });
        // Ov10EffectMove(handle, position or 0, offset or 0, depth) + stack word.
        OverlayDouble(10, kMove, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the position is kept";
            EXPECT_EQ(r[3], 0u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            moves.push_back({r[0], static_cast<s32>(static_cast<fen::s16>(HalfAt(r[2])))});
        });
        OverlayThrough(10, kStop, &Ov10FxRelease);
        OverlayDouble(10, kSettle);
        OverlayDouble(10, kPlace, [this](u32* r) {
            placed.push_back(
                {r[0], HalfAt(r[1]), HalfAt(r[1] + 2), HalfAt(r[2]), HalfAt(r[2] + 2), r[3], fen::StackArg(0)});
        });
        UseGridColours(kColourSet);
    }

    // Kind k of the particle table: three {id, speed base} sub-entries.
    void Kind(u32 k, std::vector<std::pair<s32, u32>> subs) {
        subs.resize(3, {0, 0});
        for (u32 s = 0; s < 3; s++) {
            Put16(kParticles + 24 * k + 8 * s, static_cast<u32>(subs[s].first));
            Plant32(kParticles + 24 * k + 8 * s + 4, subs[s].second);
        }
    }
    // A running effect record of overlay 10 with `handle`, holding no
    // resource of its own (kind 0, no resource handle).
    void Running(u32 index, u32 handle, bool running = true, s32 posMode = 0) {
        Plant32(fxtest::RecAt(index) + 12, handle);
        Put8(fxtest::RecAt(index) + 96, running ? 0 : 1);
        Plant32(fxtest::RecAt(index) + 8, 0);
        Put16(fxtest::RecAt(index) + 100, 0);
        Put8(fxtest::RecAt(index) + 40, static_cast<u32>(posMode));
    }
    u32 Block() { return Peek32(kAnchorRecord + 4); }
    s32 X(u32 block, u32 i) { return static_cast<fen::s16>(Peek16(block + 140 + 4 * i)); }
    s32 Y(u32 block, u32 i) { return static_cast<fen::s16>(Peek16(block + 142 + 4 * i)); }

    u32 frames = 0;
    u32 requestAt = 0; // where the last start found its request
    std::vector<Request> started;
    std::vector<std::pair<u32, s32>> moves; // handle, new x, in the current frame
    std::vector<std::vector<u32>> placed;
};

// Level l starts (l + 1) * 4 particles: the sub-entries in turn, each at the
// leader with a random offset and speed drawn from the shared generator.
TEST_F(SweepTrackedTest, CreationStartsFourParticlesPerLevelAroundTheLeader) {
    // The second speed base is past a halfword: the base is a whole word.
    Kind(2, {{301, 3}, {302, 0x10005}, {303, 7}});
    const auto speedBase = [](u32 i) { return i % 3 == 1 ? 0x10005u : 3 + 2 * (i % 3); };
    for (u32 level : {0u, 3u}) {
        SCOPED_TRACE(level);
        started.clear();
        Put16(kRand, 0x1234 + level);
        Rand16 model{0x1234 + level};
        fentest::MemoryWatch watch = WatchMemory();
        Call(ParticleSweepCreate_routine, {2, level, 77});
        const u32 block = Block(), count = (level + 1) * 4;
        ASSERT_NE(block, 0u);
        // The block named, its kind, argument and count, each particle's
        // handle, speed and place to the last particle (the rest of the
        // block as the heap left it), the generator's state: nothing else.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kAnchorRecord + 4, block), fentest::At32(block, 2),
                                                fentest::At32(block + 4, 77), fentest::At32(block + 8, count),
                                                fentest::At16(kRand, Peek16(kRand))};
        {
            Rand16 m{0x1234 + level};
            for (u32 i = 0; i < count; i++) {
                const u32 speed = 2 * speedBase(i) + m.Below(2);
                const s32 x = static_cast<s32>(m.Below(255)) + 159;
                const s32 y = static_cast<s32>(m.Below(2 * i + 8)) + 24 - 40 * static_cast<s32>(i % 4);
                rows = rows + std::vector<fentest::ChangedBytes>{
                                  fentest::At32(block + 12 + 4 * i, i + 1), fentest::At32(block + 76 + 4 * i, speed),
                                  fentest::At16(block + 140 + 4 * i, static_cast<u32>(x)),
                                  fentest::At16(block + 142 + 4 * i, static_cast<u32>(y))};
            }
        }
        ov29services::ExpectChangesWithHeap(watch, rows);
        // The last request on the stack after its initialiser's last store
        // (halfword +38): each field at its own width, so that a store over
        // a default the initialiser set to 0 still shows.
        {
            const std::vector<fentest::BusStore> stack = watch.StackStores();
            size_t from = stack.size();
            for (size_t i = 0; i < stack.size(); i++)
                if (stack[i].address == requestAt + 38 && stack[i].width == 2) from = i + 1;
            std::vector<std::pair<u32, u32>> fields;
            for (size_t i = from; i < stack.size(); i++)
                if (stack[i].address >= requestAt && stack[i].address < requestAt + 44)
                    fields.push_back({stack[i].address - requestAt, stack[i].width});
            EXPECT_EQ(fields, fxtest::kRequestFieldWidths);
        }
        EXPECT_EQ(LiveBlocks().back(), (ov29services::Block{block, 204, 7}));
        EXPECT_EQ(Peek32(block), 2u);
        EXPECT_EQ(Peek32(block + 4), 77u);
        EXPECT_EQ(Peek32(block + 8), count);
        ASSERT_EQ(started.size(), count);
        for (u32 i = 0; i < count; i++) {
            SCOPED_TRACE(i);
            const u32 speed = 2 * speedBase(i) + model.Below(2);
            const s32 x = static_cast<s32>(model.Below(255)) + 159;
            const s32 y = static_cast<s32>(model.Below(2 * i + 8)) + 24 - 40 * static_cast<s32>(i % 4);
            EXPECT_EQ(started[i], (Request{static_cast<s32>(301 + i % 3),
                                           i,
                                           0,
                                           100,
                                           60,
                                           x,
                                           y,
                                           4,
                                           kDepth,
                                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}));
            EXPECT_EQ(Peek32(block + 76 + 4 * i), speed);
            EXPECT_EQ(X(block, i), x);
            EXPECT_EQ(Y(block, i), y);
            EXPECT_EQ(Peek32(block + 12 + 4 * i), i + 1) << "the handle as a signed halfword";
        }
        Call(ParticleSweepRelease_routine, {});
    }
    EXPECT_TRUE(LiveBlocks().empty());
}

TEST_F(SweepTrackedTest, AKindWithAnEmptySecondSubEntryUsesItsFirstForEveryParticle) {
    Kind(1, {{-5, 2}, {0, 9}, {307, 9}});
    Call(ParticleSweepCreate_routine, {1, 1, 10});
    ASSERT_EQ(started.size(), 8u);
    for (const Request& q : started) EXPECT_EQ(q.id, -5);
    for (u32 i = 0; i < 8; i++) EXPECT_LE(Peek32(Block() + 76 + 4 * i), 5u);
}

// A hand-laid block: each particle's x and speed, the timer.
TEST_F(SweepTrackedTest, ParticlesWrapWhileTheTimerRunsAndStopAtTheLeftEdgeAfter) {
    Fill(kBlock, 204, 0);
    Plant32(kAnchorRecord + 4, kBlock);
    Plant32(kBlock + 8, 3);
    const s32 xs[] = {-150, 100, -158};
    const u32 speeds[] = {9, 10, 1};
    for (u32 i = 0; i < 3; i++) {
        Plant32(kBlock + 12 + 4 * i, 0xFFFF8040 + i); // negative handles, kept as signed halfwords are
        Plant32(kBlock + 76 + 4 * i, speeds[i]);
        Put16(kBlock + 140 + 4 * i, static_cast<u32>(xs[i]));
    }
    struct StepCase {
        u32 timerBefore;
        s32 x0, x1, x2;
        u32 answer;
    } steps[] = {
        {2, 159, 90, 159, 1}, // -159 and -159 wrap while the timer (now 1) runs
        {1, 150, 80, 158, 1}, // the timer goes to 0: nothing reaches the edge
    };
    // One step from the timer word: the timer and the three places at their widths (the moves are recorded).
    const auto step = [this](const StepCase& s) {
        SCOPED_TRACE(s.timerBefore);
        Plant32(kBlock + 4, s.timerBefore);
        EXPECT_EQ(CallChanging(ParticleSweepStep_routine, {},
                               {fentest::At32(kBlock + 4, s.timerBefore - 1),
                                fentest::At16(kBlock + 140, static_cast<u32>(s.x0)),
                                fentest::At16(kBlock + 144, static_cast<u32>(s.x1)),
                                fentest::At16(kBlock + 148, static_cast<u32>(s.x2))}),
                  s.answer);
    };
    for (const StepCase& s : steps) {
        step(s);
        EXPECT_EQ(Peek32(kBlock + 4), s.timerBefore - 1);
        EXPECT_EQ((std::vector<s32>{X(kBlock, 0), X(kBlock, 1), X(kBlock, 2)}), (std::vector<s32>{s.x0, s.x1, s.x2}));
    }
    EXPECT_EQ(moves, (std::vector<std::pair<u32, s32>>{{0xFFFF8040, 159},
                                                       {0xFFFF8041, 90},
                                                       {0xFFFF8042, 159},
                                                       {0xFFFF8040, 150},
                                                       {0xFFFF8041, 80},
                                                       {0xFFFF8042, 158}}));

    // The step on which the timer reaches 0 answers 1, and an edge reached then stays.
    Put16(kBlock + 140, static_cast<u32>(-155));
    Plant32(kBlock + 4, 1);
    EXPECT_EQ(Call(ParticleSweepStep_routine, {}).r0, 1u);
    EXPECT_EQ(X(kBlock, 0), -159);
    // Then 1 while any particle is right of the edge, however long after.
    u32 steps1 = 0;
    while (Call(ParticleSweepStep_routine, {}).r0 == 1) ASSERT_LT(++steps1, 1000u);
    EXPECT_EQ(Peek32(kBlock + 4), 0u);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(X(kBlock, i), -159) << i;
    // x1 from 70 at 10 a step and x2 from 157 at 1 a step: the slower decides.
    EXPECT_EQ(steps1, 157u + 159 - 1);

    // The timer is a whole word: one past 0xFFFF still counts down, and one
    // left at 0x10000 still runs, so the particles at the edge wrap.
    for (const StepCase& s : {StepCase{0x10001, 159, 159, 159, 1}, StepCase{0x10000, 150, 149, 158, 1}}) step(s);
    // And a signed one: below 0 it still counts down, but is not above 0,
    // so a particle reaching the edge then stays there.
    Put16(kBlock + 140, static_cast<u32>(-155));
    step(StepCase{0xFFFFFFFF, -159, 139, 157, 1});
}

TEST_F(SweepTrackedTest, ReleaseStopsTheRunningParticlesAndFreesTheBlockOnce) {
    CallChanging(ParticleSweepRelease_routine, {}, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "no sweep, nothing to do";

    Kind(0, {{11, 4}});
    Call(ParticleSweepCreate_routine, {0, 0, 0});
    // Particle 1 runs, its handle a negative halfword as the creation keeps it.
    Plant32(Block() + 12 + 4 * 1, 0xFFFF8002);
    Running(0, 0xFFFF8002);
    Running(1, 4, false); // particle 3 has ended
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(ParticleSweepRelease_routine, {});
    // The block's word cleared and the block given back; the effects'
    // records as the stop leaves them (checked below).
    ov29services::ExpectChangesWithHeap(watch,
                                        std::vector<fentest::ChangedBytes>{fentest::At32(kAnchorRecord + 4, 0)} +
                                            watch.AsLeftWithin({{fxtest::RecAt(0), fxtest::RecAt(2)}}));
    const auto stops = CallsTo(kStop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].r0, 0xFFFF8002u);
    EXPECT_EQ(Peek32(fxtest::RecAt(0) + 12), ~0u) << "the running particle's effect removed";
    EXPECT_EQ(Peek32(fxtest::RecAt(1) + 12), 4u) << "the ended one left alone";
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kStop, kSettle}));
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_EQ(Block(), 0u);
    Call(ParticleSweepRelease_routine, {});
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

// The whole sequence: its sound by level and kind, then one frame per step
// until every particle has left, then the release.
TEST_F(SweepTrackedTest, TheSequenceSoundsStepsFrameByFrameAndCleansUp) {
    constexpr u32 kPlayTarget = 0x020F0000, kPlayAltTarget = 0x020F0010;
    Plant32(0x02017C74 + 8, kPlayTarget);
    Plant32(0x02017C50 + 8, kPlayAltTarget);
    Plant32(0x022EACFC, 0x3F00);
    Spy(kPlayTarget);
    Spy(kPlayAltTarget);
    Plant32(0x022E5E7C, kSounds);
    Plant32(0x022E5E80, kSounds + 8);
    // Sound ids past 0x7FFF: unsigned halfwords.
    for (u32 i = 0; i < 4; i++) Put16(kSounds + 2 * i, 0x8700 + i), Put16(kSounds + 8 + 2 * i, 0x8710 + i);
    Plant32(0x022EAE3C, 0x100); // the music block's default-track halfword
    Kind(4, {{21, 100}});
    Kind(1, {{22, 100}});
    struct Case {
        u32 kind, level;
        u32 target, id;
        bool clearsPair;
    } cases[] = {
        {4, 3, kPlayTarget, 0x8713, true}, {1, 3, kPlayTarget, 0x8703, true}, {4, 1, kPlayAltTarget, 0x8701, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.level);
        ForgetCalls();
        ForgetGridColours();
        frames = 0;
        started.clear();
        SetMs16(0x100, 0xAAAA);
        SetMs16(0x100 - 6, 0xBBBB);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ParticleSweepSequence_routine, {c.kind, c.level});
        // The track pair cleared whole or kept, the sweep's word empty again.
        watch.ExpectChangesWithin(
            {{kModeStateBlock + 0x100 - 6, kModeStateBlock + 0x100 + 2}, {kAnchorRecord + 4, kAnchorRecord + 8}},
            c.clearsPair ? std::vector<fentest::ChangedBytes>{fentest::At16(kModeStateBlock + 0x100, 0),
                                                              fentest::At16(kModeStateBlock + 0x100 - 6, 0),
                                                              fentest::At32(kAnchorRecord + 4, 0)}
                         : std::vector<fentest::ChangedBytes>{fentest::At32(kAnchorRecord + 4, 0)});
        const auto sounds = CallsTo(c.target);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].r0, c.id);
        EXPECT_EQ(CallsTo(c.target == kPlayTarget ? kPlayAltTarget : kPlayTarget).size(), 0u);
        EXPECT_EQ(Ms16(0x100), c.clearsPair ? 0u : 0xAAAAu);
        EXPECT_EQ(Ms16(0x100 - 6), c.clearsPair ? 0u : 0xBBBBu);
        EXPECT_EQ(started.size(), 4 * (c.level + 1));
        // 128 frames of wrapping, then at 200 or 201 pixels a frame at most
        // three frames to cross from 413 to -159: a frame between steps.
        EXPECT_GE(frames, 128u);
        EXPECT_LE(frames, 131u);
        EXPECT_EQ(GridColourSetsLoaded(), std::vector<u32>{kColourSet});
        EXPECT_EQ(CallsTo(kSettle).size(), 1u);
        EXPECT_TRUE(LiveBlocks().empty());
        EXPECT_EQ(Block(), 0u);
    }
}

// The tracked slots: three 16-byte slots at +0x618 of the mode's state block.
class TrackedSlotsTest : public SweepTrackedTest {
protected:
    void SetUp() override {
        SweepTrackedTest::SetUp();
        for (u32 pool : {0x022E6DCCu, 0x022E6E3Cu, 0x022E6F90u}) Plant32(pool, kModeStatePointerWord);
        for (u32 s = 0; s < 3; s++) Fill(Slot(s), 16, 0xEE), Plant32(Slot(s), ~0u);
    }
    static u32 Slot(u32 s) { return kModeStateBlock + 0x618 + 16 * s; }
    std::vector<u32> Handles() { return {Peek32(Slot(0)), Peek32(Slot(1)), Peek32(Slot(2))}; }
};

TEST_F(TrackedSlotsTest, EffectsFillTheFreeSlotsInOrderAndAFourthIsNotTracked) {
    Running(0, 0x101, true, 2);
    Running(1, 0x102, true, -1);
    Running(2, 0x103, true, 3);
    // Each in the next free slot: handle, argument, anchor byte and entity,
    // the slot's other bytes kept.
    const auto tracked = [](u32 s, u32 handle, u32 arg, u32 anchor, u32 entity) {
        return std::vector<fentest::ChangedBytes>{fentest::At32(Slot(s), handle), fentest::At32(Slot(s) + 4, arg),
                                                  fentest::At8(Slot(s) + 8, anchor),
                                                  fentest::At32(Slot(s) + 12, entity)};
    };
    EXPECT_EQ(CallChanging(TrackedEffectAdd_routine, {0x101, kEntity, 0xA1}, tracked(0, 0x101, 0xA1, 2, kEntity)),
              2u);
    EXPECT_EQ(CallChanging(TrackedEffectAdd_routine, {0x102, kOther, 0xA2}, tracked(1, 0x102, 0xA2, 0xFF, kOther)),
              0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(TrackedEffectAdd_routine, {0x103, kEntity, 0xA3}, tracked(2, 0x103, 0xA3, 3, kEntity)),
              3u);
    EXPECT_EQ(Handles(), (std::vector<u32>{0x101, 0x102, 0x103}));
    EXPECT_EQ((std::vector<u32>{Peek32(Slot(0) + 4), Peek8(Slot(0) + 8), Peek32(Slot(0) + 12)}),
              (std::vector<u32>{0xA1, 2, kEntity}));
    EXPECT_EQ(Peek8(Slot(1) + 8), 0xFFu);
    EXPECT_EQ(Peek32(Slot(1) + 12), kOther);

    // The word after the three slots reads as a free handle: no fourth slot.
    Plant32(Slot(3), ~0u);
    const auto before = Bytes(Slot(0), 48);
    EXPECT_EQ(CallChanging(TrackedEffectAdd_routine, {0x104, kEntity, 0xA4}, {}), 0x104u) << "r0 as it came";
    EXPECT_EQ(Bytes(Slot(0), 48), before);
}

TEST_F(TrackedSlotsTest, PruningFreesOnlyTheEndedEffectsSlotWhichIsTakenNext) {
    Running(0, 0x201);
    Running(1, 0x202, false); // ended
    Running(2, 0x203);
    for (u32 h : {0x201u, 0x202u, 0x203u}) Call(TrackedEffectAdd_routine, {h, kEntity, 0});
    // After the three slots, a handle overlay 10 does not know: no slot of them.
    Plant32(Slot(3), 0x2FF);
    // The ended one's handle and entity words alone.
    CallChanging(TrackedEffectsPrune_routine, {}, {fentest::At32(Slot(1), ~0u), fentest::At32(Slot(1) + 12, 0)});
    EXPECT_EQ(Handles(), (std::vector<u32>{0x201, 0xFFFFFFFF, 0x203}));
    EXPECT_EQ(Peek32(Slot(1) + 12), 0u);
    EXPECT_EQ(Peek32(Slot(0) + 12), kEntity);
    Running(3, 0x204);
    Call(TrackedEffectAdd_routine, {0x204, kOther, 0});
    EXPECT_EQ(Handles(), (std::vector<u32>{0x201, 0x204, 0x203}));
    // An effect gone from overlay 10's records has ended too.
    Plant32(fxtest::RecAt(0) + 12, ~0u);
    CallChanging(TrackedEffectsPrune_routine, {}, {fentest::At32(Slot(0), ~0u), fentest::At32(Slot(0) + 12, 0)});
    EXPECT_EQ(Handles(), (std::vector<u32>{0xFFFFFFFF, 0x204, 0x203}));
    // A free slot is passed over whole: its other words stay.
    Plant32(Slot(0) + 12, kEntity);
    CallChanging(TrackedEffectsPrune_routine, {}, {});
    // Handle 0 is a handle: freed once it has ended.
    Plant32(Slot(0), 0);
    CallChanging(TrackedEffectsPrune_routine, {}, {fentest::At32(Slot(0), ~0u), fentest::At32(Slot(0) + 12, 0)});
}

// The entity's display object: live, offset (6, -4), image 1 whose points
// are (10, 20), (99, 99) missing, (-3, 7), (0, 0).
TEST_F(TrackedSlotsTest, AnEntitysEffectsArePlacedAtItsPositionPlusTheirAnchorPoint) {
    const u32 object = kEntity + kEntObject;
    Fill(kEntity, 0x100, 0);
    Plant32(kEntity + kEntPixelX, 50 * 256 + 200);
    Plant32(kEntity + kEntPixelY, static_cast<u32>(-3 * 256));
    Plant32(kEntity + kEntData, kEntityData);
    Put8(kEntityData + kDataDirection, 5);
    Put16(object + 0, 0x8000);
    Put16(object + 32, 6);
    Put16(object + 34, static_cast<u32>(-4));
    Put16(object + 58, 1);
    Plant32(object + 80, kPoints);
    const s32 points[] = {10, 20, 99, 99, -3, 7, 0, 0};
    for (u32 i = 0; i < 8; i++) Put16(kPoints + 16 + 2 * i, static_cast<u32>(points[i]));
    Plant32(0x022E6F8C, kDefaultOffset);
    Put16(kDefaultOffset, static_cast<u32>(-2));
    Put16(kDefaultOffset + 2, static_cast<u32>(-9)); // both halves past a byte's reach

    struct SlotCase {
        u32 handle, entity;
        s32 anchor;
    } slots[] = {{0x301, kEntity, -1},
                 {0x302, kOther, 0},
                 {0x8303, kEntity, 0},  // a positive word
                 {0x304, kEntity, -1}}; // the fourth, after the three: no slot
    for (u32 s = 0; s < 4; s++) {
        Plant32(Slot(s), slots[s].handle);
        Put8(Slot(s) + 8, static_cast<u32>(slots[s].anchor));
        Plant32(Slot(s) + 12, slots[s].entity);
    }
    Through(ObjRecFn1cf90_routine.address, &ObjRecFn1cf90); // the real point lookup, recorded
    ForgetCalls();
    CallChanging(TrackedEffectsFollowEntity_routine, {kEntity, 0x77}, {}); // the placements are recorded
    const u32 px = 50, py = static_cast<u16>(-3);
    EXPECT_EQ(placed,
              (std::vector<std::vector<u32>>{{0x301, px, py, static_cast<u16>(-2), static_cast<u16>(-9), 0x77, 5},
                                             {0xFFFF8303, px, py, 16, 16, 0x77, 5}}))
        << "the handle as a signed halfword";
    // The anchor point (out, the display object, the point) asked into the
    // very offset the placement is handed.
    const auto place = CallsTo(kPlace);
    ASSERT_EQ(place.size(), 2u);
    ExpectCallsTo(ObjRecFn1cf90_routine, {{place[1].r2, object, 0}});

    // A missing anchor point gives (99, 99); a negative handle is skipped.
    placed.clear();
    Put8(Slot(2) + 8, 1);
    Plant32(Slot(0), 0xFFFF0301);
    CallChanging(TrackedEffectsFollowEntity_routine, {kEntity, 0x78}, {});
    EXPECT_EQ(placed, (std::vector<std::vector<u32>>{{0xFFFF8303, px, py, 99, 99, 0x78, 5}}));
    // Handle 0 is a handle: placed.
    placed.clear();
    Plant32(Slot(0), 0);
    CallChanging(TrackedEffectsFollowEntity_routine, {kEntity, 0x79}, {});
    EXPECT_EQ(placed, (std::vector<std::vector<u32>>{{0, px, py, static_cast<u16>(-2), static_cast<u16>(-9), 0x79, 5},
                                                     {0xFFFF8303, px, py, 99, 99, 0x79, 5}}));
}

} // namespace
} // namespace sweep_tracked_test
