// The per-frame step of an effect record and the release routines, with the
// display objects, file animations and sounds as recording doubles.
#include <algorithm>
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov29.h"
#include "game/overlays/ov10/layout.h"
#include "game/overlays/ov10/display_effects/tests/fx_fields.h"

namespace fx_step_test {
namespace {
using fen::s32;
using fen::u32;
using namespace fxtest;

constexpr u32 kOrigin = 0x02119000, kView = 0x02119100, kResTableVar = 0x02119050, kResTable = 0x02119200,
              kFileRelease = 0x02119300;
constexpr u32 kFollowY = 0xFFFF;
constexpr u32 E = RecAt(2);

class FxStepTest : public FxFieldsTest {
protected:
    u32 running = 1;     // ObjRecIsRunning
    u32 fileRunning = 1; // LayerAnimPlayerStep

    void SetUp() override {
        FxTest::SetUp();
        running = fileRunning = 1;
        FreeAll();
        PlantZero(kSystem + 0x2784, 4); // mode 0: effects' sounds play
        Plant32(0x022BF758, kOrigin);
        Plant32(0x022BF75C, kFollowY);
        Plant32(0x022BDF30, kResTableVar);
        Plant32(kResTableVar, kResTable);
        Plant32(0x022C04D4, kFileRelease);
        Fake(ObjRecIsRunning_routine.address, [this](u32*) { return running; });
        Fake(LayerAnimPlayerStep_routine.address, [this](u32*) { return fileRunning; });
        for (const fen::Routine* routine :
             {&ObjRecSubUpdate_routine, &ObjRecSetParams6_routine, &ObjRecTick_routine, &SndVeneer17c80_routine,
              &SetScreenMode_routine, &LayerAnimScreenClear_routine, &LayerAnimPlayerClose_routine,
              &ObjRecVeneer1d72c_routine, &LayerAnimPlayerHold_routine, &ObjRecSetPaused_routine})
            Spy(routine->address);
        Spy(kFileRelease);
        // Effect 2: handle 0x20, kind 1, sprite; origin (100, 50); view (5, 4).
        Effect(1, 0x20);
        Put16(kOrigin + 12, 100);
        Put16(kOrigin + 14, 50);
        Put16(kView, 5);
        Put16(kView + 2, 4);
    }
    void Effect(u32 kind, u32 handle, u32 row = 0) {
        Fill(E, 316, 0);
        Plant32(E + 0, row);
        Plant32(E + 4, 7);
        Plant32(E + 8, kind);
        Plant32(E + 12, handle);
        Plant32(E + 64, kind);
        Put8(E + 20 + 20, 0xFF); // position from the origin record
        Plant32(E + 88, 0xFFFFFFFF);
        Plant32(E + 92, 0xFFFFFFFF);
    }
    void Ref(u32 column, u32 row, u32 key, u32 count) {
        Plant32(kRefTable + 32 * row + 8 * column, key);
        Plant32(kRefTable + 32 * row + 8 * column + 4, count);
    }
    static u32 RefAt(u32 column, u32 row = 1) { return kRefTable + 32 * row + 8 * column; }
    u32 RefKey(u32 column, u32 row) { return Peek32(kRefTable + 32 * row + 8 * column); }
    u32 RefCount(u32 column, u32 row) { return Peek32(kRefTable + 32 * row + 8 * column + 4); }
    u32 Step() { return Call(Ov10FxStep_routine, {E, kView}).r0; }
    size_t Count(const fen::Routine& routine) { return CallsTo(routine.address).size(); }
};

TEST_F(FxStepTest, MovesPlacesAndTicksInsideTheScreenWindow) {
    struct Case {
        s32 x, y, velX, velY;
        u32 priority, variant, resProperty;
        s32 wantSx, wantSy;
        bool ticked;
        s32 wantPriority;
    };
    // Screen point = origin + position - view, before the move.
    // clang-format off
    const Case cases[] = {
        {10, 20, 2, -3,   0x10, 0, 0,   105, 66,  true,  0x10},
        {10, 20, 0, 0,    kFollowY, 0, 8, 105, 66, true,  11},    // (20 - 4) / 2 + 3
        {10, 20, 0, 0,    kFollowY, 4, 16, 105, 66, true, 261},   // + 253 for variants 3 to 5 on a multiple of 8
        {10, 20, 0, 0,    kFollowY, 4, 12, 105, 66, true, 11},
        {10, 20, 0, 0,    kFollowY, 3, 0,  105, 66, true, 261},
        {10, 20, 0, 0,    kFollowY, 5, 0,  105, 66, true, 261},
        {10, 20, 0, 0,    kFollowY, 2, 0,  105, 66, true, 11},
        {10, 20, 0, 0,    kFollowY, 6, 0,  105, 66, true, 11},
        {10, 20, 0, 0,    kFollowY, 0x10003, 0, 105, 66, true, 11},  // the variant is a whole word
        {10, -3, 0, 0,    kFollowY, 0, 0, 105, 43,  true,  0},    // -7 / 2 truncates to -3
        {224, 0, 1, 1,    0x10, 0, 0,   319, 46,  false, 0},
        {223, 0, 1, 1,    0x10, 0, 0,   318, 46,  true,  0x10},
        {-159, 0, 1, 0,   0x10, 0, 0,   -64, 46,  false, 0},
        {-158, 0, 1, 0,   0x10, 0, 0,   -63, 46,  true,  0x10},
        {0, 209, 0, 0,    0x10, 0, 0,   95, 255,  true,  0x10},
        {0, 210, 0, 0,    0x10, 0, 0,   95, 256,  false, 0},
        {0, -110, 0, 0,   0x10, 0, 0,   95, -64,  false, 0},
        {256, 0, -1, 0,   0x10, 0, 0,   351, 46,  false, 0},     // the move carries into the high byte
        {0, 209, 0, 0x50, 0x10, 0, 0,   95, 255,  true,  0x10},  // and Y's too
        {10, 20, 0, 0,    0x1FFFF, 0, 0, 105, 66, true,  0xFFFF}, // the follow word only in its low half: plain
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Put16(E + 32, static_cast<u32>(c.x));
        Put16(E + 34, static_cast<u32>(c.y));
        Put16(E + 310, static_cast<u32>(c.velX));
        Put16(E + 312, static_cast<u32>(c.velY));
        Plant32(E + 44, c.priority);
        Plant32(E + 28, c.variant);
        Plant32(E + 16, c.resProperty);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        // The move; inside the window, the sprite's screen point and priority.
        std::vector<fentest::ChangedBytes> rows{fentest::At16(E + 32, static_cast<u32>(c.x + c.velX)),
                                                fentest::At16(E + 34, static_cast<u32>(c.y + c.velY))};
        if (c.ticked)
            rows = rows + std::vector{fentest::At16(E + 104 + 28, static_cast<u32>(c.wantSx)),
                                      fentest::At16(E + 104 + 30, static_cast<u32>(c.wantSy)),
                                      fentest::At16(E + 104 + 56, static_cast<u32>(c.wantPriority))};
        watch.ExpectChanges(rows);
        // The sprite's own record in every call; its display parameters from the creation record.
        using Calls = std::vector<fentest::ArgList>;
        ExpectCallsTo(ObjRecIsRunning_routine, {{E + 104}});
        ExpectCallsTo(ObjRecSubUpdate_routine, {{E + 104}});
        ExpectCallsTo(ObjRecSetParams6_routine, c.ticked ? Calls{{E + 104, E + 48}} : Calls{});
        ExpectCallsTo(ObjRecTick_routine, c.ticked ? Calls{{E + 104}} : Calls{});
    }
    // An effect not to wait for steps all the same and answers 0.
    {
        SetUp();
        Put8(E + ov10::kFxNoWait, 1);
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(Count(ObjRecTick_routine), 1u);
    }
    // A start delay below zero is no delay: stepped, and left as it is.
    {
        SetUp();
        Plant32(E + 24, 0xFFFFFFFF);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        EXPECT_EQ(Count(ObjRecTick_routine), 1u);
        watch.ExpectChanges({fentest::At16(E + 32, 0), fentest::At16(E + 34, 0), fentest::At16(E + 104 + 28, 95),
                             fentest::At16(E + 104 + 30, 46), fentest::At16(E + 104 + 56, 0)});
    }
    // Origin and view left of and above zero: all four are signed halfwords.
    {
        SetUp();
        // Beyond a byte's range, so that only whole halfwords give these points.
        Put16(kOrigin + 12, static_cast<fen::u16>(-200)), Put16(kOrigin + 14, static_cast<fen::u16>(-300));
        Put16(kView, static_cast<fen::u16>(-207)), Put16(kView + 2, static_cast<fen::u16>(-309));
        Put16(E + 32, 10), Put16(E + 34, 20), Put16(E + 310, 0), Put16(E + 312, 0);
        Plant32(E + 44, kFollowY), Plant32(E + 28, 0), Plant32(E + 16, 8);
        fentest::MemoryWatch watch = WatchMemory();
        Step();
        ASSERT_EQ(Count(ObjRecTick_routine), 1u);
        watch.ExpectChanges({fentest::At16(E + 32, 10), fentest::At16(E + 34, 20),
                             fentest::At16(E + 104 + 28, 17),    // -200 + 10 + 207
                             fentest::At16(E + 104 + 30, 29),    // -300 + 20 + 309
                             fentest::At16(E + 104 + 56, 167)}); // (20 + 309) / 2 + 3
    }
    // Own base point (signed too); a base coordinate of 99 holds the effect still and hidden.
    for (auto [baseX, baseY] : {std::pair{30, 7}, std::pair{99, 7}, std::pair{-30, -7}, std::pair{288, 257}}) {
        SetUp();
        Put8(E + 40, 0);
        Put16(E + 36, static_cast<u32>(baseX));
        Put16(E + 38, static_cast<u32>(baseY));
        Put16(E + 310, 1);
        Step();
        EXPECT_EQ(Peek16(E + 32), baseX == 99 ? 0u : 1u);
        EXPECT_EQ(Count(ObjRecTick_routine), baseX == 99 ? 0u : 1u);
        if (baseX != 99) {
            EXPECT_EQ(Peek16(E + 104 + 28), static_cast<fen::u16>(baseX - 5));
            EXPECT_EQ(Peek16(E + 104 + 30), static_cast<fen::u16>(baseY - 4));
        }
    }
}

TEST_F(FxStepTest, StartDelayHoldsTheEffectWhileTheSoundCountsDown) {
    for (u32 mode : {0u, 1u}) {
        SetUp();
        Plant32(kSystem + 0x2784, mode);
        Plant32(E + 24, 5);
        Plant32(E + 88, 42);
        Plant32(E + 92, 3);
        for (int frame = 1; frame <= 6; frame++) {
            SCOPED_TRACE(frame);
            fentest::MemoryWatch watch = WatchMemory();
            Step();
            // The start delay and the sound's countdown; the sound forgotten once it is due.
            std::vector<fentest::ChangedBytes> rows{fentest::At32(E + 24, static_cast<u32>(std::max(5 - frame, 0))),
                                                    fentest::At32(E + 88, frame >= 4 ? 0xFFFFFFFFu : 42u),
                                                    fentest::At32(E + 92, static_cast<u32>(std::max(3 - frame, -1)))};
            if (frame == 6) // moved by nothing, placed at the origin less the view, priority 0
                rows = rows + std::vector{fentest::At16(E + 32, 0), fentest::At16(E + 34, 0),
                                          fentest::At16(E + 104 + 28, 95), fentest::At16(E + 104 + 30, 46),
                                          fentest::At16(E + 104 + 56, 0)};
            watch.ExpectChanges(rows);
            EXPECT_EQ(Count(ObjRecSubUpdate_routine), frame == 6 ? 1u : 0u);
        }
        std::vector<u32> played;
        for (const fentest::Call& c : CallsTo(SndVeneer17c80_routine.address)) played.push_back(c.r0);
        EXPECT_EQ(played, mode == 0 ? std::vector<u32>{42} : std::vector<u32>{});
    }
    // One held frame each: the delay and the countdown are whole words, a sound of -1 is no
    // sound even when due, the sound id goes out whole, and the set-up byte beside the
    // no-wait flag does not answer for it.
    struct Case {
        u32 delay, sound, countdown;
        u32 soundAfter, countdownAfter;
        std::vector<u32> played;
    };
    const Case cases[] = {
        {0x10000, 0x12340077, 0x10000, 0x12340077, 0xFFFF, {}},
        {1, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, {}},
        {1, 0x12340077, 0, 0xFFFFFFFF, 0xFFFFFFFF, {0x12340077}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        SetUp();
        Plant32(E + 24, c.delay);
        Plant32(E + 88, c.sound);
        Plant32(E + 92, c.countdown);
        Put8(E + 97, 0x96);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u) << "no-wait clear";
        std::vector<fentest::ChangedBytes> rows{fentest::At32(E + 24, c.delay - 1)};
        if (c.soundAfter != c.sound) rows.push_back(fentest::At32(E + 88, c.soundAfter));
        if (c.countdownAfter != c.countdown) rows.push_back(fentest::At32(E + 92, c.countdownAfter));
        watch.ExpectChanges(rows);
        std::vector<u32> played;
        for (const fentest::Call& call : CallsTo(SndVeneer17c80_routine.address)) played.push_back(call.r0);
        EXPECT_EQ(played, c.played);
    }
}

TEST_F(FxStepTest, AnEndedAnimationReleasesTheEffectUnlessItsFlagKeepsIt) {
    struct Case {
        u32 kind, flags;
        bool released, giveBack;
        bool handleCleared; // +100 zeroed: an object kind by +8 that was released
        bool raw = false;   // a file kind left without set-up (+64 = 0): stepped as an object
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, true,  false, true},
        {2, 1, true,  false, true},
        {3, 0, true,  true,  true},
        {3, 1, false, false, false},
        {4, 0, true,  true,  true},
        {4, 1, false, false, false},
        {0, 0, true,  false, true},
        {5, 1, false, false, false, true}, // the last kind the flag keeps
        {6, 1, true,  false, false, true}, // past it: released whatever the flag, but a file kind's handle stays
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " flags " << c.flags);
        SetUp();
        Effect(c.kind, 0x20, 1);
        if (c.raw) Plant32(E + 64, 0);
        Plant32(E + 60, c.flags);
        Put16(E + 100, 0x8133); // a resource handle past a byte, given back unsigned
        Plant32(E + 68, 500);
        Ref(0, 1, 500, 2);
        Ref(1, 1, 500, 1);
        Ref(2, 1, 77, 4);
        Plant32(E + 88, 9);
        Plant32(E + 92, 0);
        running = 0;
        EXPECT_EQ(Step(), 1u) << c.kind;
        EXPECT_EQ(Peek32(E + 12), c.released ? 0xFFFFFFFFu : 0x20u) << c.kind;
        // The object's resource handle goes with an object kind; a file kind's release leaves it.
        EXPECT_EQ(Peek16(E + 100), c.handleCleared ? 0u : 0x8133u);
        ExpectCallsTo(ObjRecVeneer1d72c_routine, c.giveBack ? std::vector<fentest::ArgList>{{kResTable, 0x8133}}
                                                            : std::vector<fentest::ArgList>{});
        ExpectCallsTo(SndVeneer17c80_routine, {{9}}); // (sound id): it still plays in the releasing step
        if (!c.released) continue;
        EXPECT_EQ(c.kind == 3 ? RefCount(0, 1) : 2u, c.kind == 3 ? 1u : 2u);
        if (c.kind == 4) {
            EXPECT_EQ(RefKey(1, 1), 0xFFFFFFFFu) << "count 1 to 0 empties the entry";
        }
        if (c.kind < 3) {
            EXPECT_EQ(RefKey(2, 1), 0xFFFFFFFFu);
        }
        fentest::callLog.calls.clear();
        EXPECT_EQ(Step(), 0u) << "a freed record does nothing";
        EXPECT_TRUE(fentest::callLog.calls.empty());
    }
    // The release looks the record up by its handle's signed halfword.
    SetUp();
    Effect(1, 0xFFFF8020, 1);
    running = 0;
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(Peek32(E + 12), 0xFFFFFFFFu) << "released";
}

TEST_F(FxStepTest, DestroyKeepsReferenceCountsByKind) {
    struct Case {
        u32 kind, file;
        u32 column, keyBefore, countBefore, keyAfter, countAfter;
    };
    // clang-format off
    const Case cases[] = {
        {3, 500, 0, 500, 2, 500, 1},
        {3, 500, 0, 500, 1, 0xFFFFFFFF, 0},
        {3, 500, 0, 500, 0, 500, 0},          // an unused entry stays as it is
        {3, 500, 0, 500, 0x10000, 500, 0xFFFF}, // a count past a halfword goes down as a word
        {4, 500, 1, 500, 2, 500, 1},
        {4, 500, 1, 600, 2, 600, 2},          // another file: left alone
        {4, 0x101F4, 1, 0x1F4, 2, 0x1F4, 2},  // files that differ only above the low half
        {4, 0x1F4, 1, 0x101F4, 2, 0x101F4, 2},
        {4, 0x101F4, 1, 0x101F4, 2, 0x101F4, 1},
        {1, 500, 2, 77, 5, 0xFFFFFFFF, 0},
        {5, 500, 2, 77, 5, 0xFFFFFFFF, 0},
        {6, 500, 3, 77, 5, 0xFFFFFFFF, 0},
        {1, 500, 2, 77, 0x20005, 0xFFFFFFFF, 0}, // a count past a halfword cleared as a word
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Effect(c.kind, 0x21, 1);
        Plant32(E + 68, c.file);
        Ref(c.column, 1, c.keyBefore, c.countBefore);
        Put8(E + ov10::kFxNoWait, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10FxDestroy_routine, {0x21, 0});
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.countBefore);
        // The reference entry, the freed handle and the no-wait flag cleared;
        // the rest of the record stays. A file animation also resets row 0's
        // screen byte.
        std::vector<fentest::ChangedBytes> changes = {
            fentest::At32(RefAt(c.column), c.keyAfter), fentest::At32(RefAt(c.column) + 4, c.countAfter),
            fentest::At32(E + 12, 0xFFFFFFFF), fentest::At8(E + ov10::kFxNoWait, 0)};
        if (c.kind == 5 || c.kind == 6) changes.push_back(fentest::At8(kSystem + 0x279E, 0));
        watch.ExpectChanges(changes);
        // A file animation resets row 0's slot, the grid mode's screen (mode 0) and stops its instance; the
        // release flag 0 gives nothing back.
        std::vector<fentest::CallRow> calls;
        if (c.kind == 5 || c.kind == 6)
            calls = {{LayerAnimScreenClear_routine.address, {0}},
                     {SetScreenMode_routine.address, {0, 0}},
                     {LayerAnimPlayerClose_routine.address, {E + 232}}};
        ExpectCallList(calls);
    }
    // No record holds the handle: nothing happens.
    SetUp();
    Ref(2, 0, 77, 5);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10FxDestroy_routine, {0x99, 1});
    watch.ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(FxStepTest, FileAnimationsEndThroughTheFileLayer) {
    for (u32 mode : {0u, 1u}) {
        SetUp();
        Plant32(kSystem + 0x2784, mode);
        Effect(5, 0x22, 1);
        Put16(E + 228, 0x8005);
        Put8(kSystem + 0x279F, 9);
        Put8(kSystem + 0x279E, 8);
        Ref(2, 1, 300, 0x10003); // held by others too: the end clears it all the same, as a word
        EXPECT_EQ(Step(), 1u);
        EXPECT_EQ(CallsTo(LayerAnimPlayerStep_routine.address)[0].r0, E + 232);
        EXPECT_EQ(Peek32(E + 12), 0x22u) << "still running";

        fileRunning = 0;
        Put8(E + ov10::kFxNoWait, 1);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov10FxFileStep_routine, {E}).r0, 0u);
        // The handle freed with its no-wait flag, its row's screen byte and reference entry
        // cleared; row 0's byte stays.
        watch.ExpectChanges({fentest::At32(E + 12, 0xFFFFFFFF), fentest::At8(E + ov10::kFxNoWait, 0),
                             fentest::At8(kSystem + 0x279F, 0), fentest::At32(RefAt(2), 0xFFFFFFFF),
                             fentest::At32(RefAt(2) + 4, 0)});
        ExpectCallsTo(kFileRelease, {{0xFFFF8005u}});
        ExpectCallsTo(SetScreenMode_routine,
                      mode == 0 ? std::vector<fentest::ArgList>{{13, 0}} : std::vector<fentest::ArgList>{});
        // In order: the instance's last step, its file given back, then the grid mode's screen.
        std::vector<fentest::CallRow> calls = {{LayerAnimPlayerStep_routine.address, {E + 232}},
                                               {kFileRelease, {0xFFFF8005u}}};
        if (mode == 0) calls.push_back({SetScreenMode_routine.address, {13, 0}});
        ExpectCallList(calls);
    }
    // Destroying one resets row 0's screen whatever its row; the grid mode's screen goes back to mode 0.
    for (u32 mode : {0u, 1u}) {
        SetUp();
        Plant32(kSystem + 0x2784, mode);
        Effect(6, 0x23, 1);
        Put8(kSystem + 0x279E, 8);
        Put8(kSystem + 0x279F, 9);
        Call(Ov10FxDestroy_routine, {0x23, 0});
        EXPECT_EQ(CallsTo(LayerAnimScreenClear_routine.address).at(0).r0, 0u);
        EXPECT_EQ(Peek8(kSystem + 0x279E), 0u);
        EXPECT_EQ(Peek8(kSystem + 0x279F), 9u);
        ExpectCallsTo(SetScreenMode_routine,
                      mode == 0 ? std::vector<fentest::ArgList>{{0, 0}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(CallsTo(LayerAnimPlayerClose_routine.address).at(0).r0, E + 232);
        EXPECT_EQ(Count(LayerAnimScreenClear_routine), 1u);
        EXPECT_TRUE(CallsTo(kFileRelease).empty()) << "flag 0 keeps the file";
    }
}

TEST_F(FxStepTest, RecordClearFreesTheRecordAndGivesBackItsOwnGraphicsByFlag) {
    struct Case {
        u32 kind, flag, res, file;
        bool release, clearRes, fileRelease;
    };
    // clang-format off
    const Case cases[] = {
        {1, 1, 0x8133, 0x8005, true,  true,  false},  // a resource past a byte, given back unsigned
        {3, 0, 0x8133, 0x8005, false, true,  false},  // flag 0: cleared all the same, not given back
        {4, 1, 0,      0x8005, false, false, false},  // no resource: neither released nor stored
        {0, 1, 0x0001, 0x8005, true,  true,  false},
        {5, 1, 0x8133, 0x8005, false, false, true},   // file kinds: the file handle, signed
        {6, 1, 0x8133, 0x0005, false, false, true},
        {6, 0, 0x8133, 0x8005, false, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        PlantDistinct(E, 316, 0x5D);
        Plant32(E + 8, c.kind);
        Plant32(E + 64, c.kind >= 5 ? 1 : 5); // the set-up kind differs: the creation kind decides
        Plant32(E + 12, 0x20);
        Put8(E + ov10::kFxNoWait, 0x81);
        Put16(E + 100, c.res);
        Put16(E + 228, c.file);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10FxRecordClear_routine, {E, c.flag});
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " flag " << c.flag);
        std::vector<fentest::ChangedBytes> want{fentest::At32(E + 12, 0xFFFFFFFF),
                                                fentest::At8(E + ov10::kFxNoWait, 0)};
        if (c.clearRes) want.push_back(fentest::At16(E + 100, 0));
        watch.ExpectChanges(want); // the file handle stays
        std::vector<fentest::CallRow> calls;
        if (c.release) calls.push_back({ObjRecVeneer1d72c_routine.address, {kResTable, c.res}});
        if (c.fileRelease)
            calls.push_back({kFileRelease, {static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(c.file)))}});
        ExpectCallList(calls);
    }
}

// The release behind the literal word takes the caller's arguments and return as they are.
TEST_F(FxStepTest, FileReleaseTailJumpsThroughItsLiteralWord) {
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10FxFileRelease_routine, {0xFFFF8005, 0x1234, 0x5678, 0x9ABC});
    watch.ExpectUnchanged();
    ExpectCallList({{kFileRelease, {0xFFFF8005, 0x1234, 0x5678, 0x9ABC}}});
    EXPECT_EQ(CallsTo(kFileRelease).at(0).lr, fentest::kTestReturn) << "a jump, not a call";
}

TEST_F(FxStepTest, HaltStopsTheAnimationByKind) {
    struct Case {
        u32 kind;
        const fen::Routine* stop;
        u32 at;
    };
    const Case cases[] = {
        {5, &LayerAnimPlayerHold_routine, E + 232}, {3, &ObjRecSetPaused_routine, E + 104}, {0, nullptr, 0}};
    for (const Case& c : cases) {
        SetUp();
        Effect(c.kind, 0x24);
        Plant32(E + 8, c.kind == 3 ? 5 : 3); // the creation kind differs: the setup kind decides
        Put8(E + 314, 1);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10FxHalt_routine, {0x24});
        watch.ExpectChanges({fentest::At8(E + 314, 0)});
        if (c.stop)
            ExpectCallList({{c.stop->address, {c.at, 0}}});
        else
            ExpectCallList({});
    }
    SetUp();
    Put8(E + 314, 1);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10FxHalt_routine, {0x77});
    watch.ExpectUnchanged();
    ExpectCallList({});
}

} // namespace
} // namespace fx_step_test
