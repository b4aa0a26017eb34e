// The view commands: each setter's writes against a host model of the
// record, the reset, the shake rule, the queries, and the clamp's choice of
// limit source and its order of bounds.
#include <map>

#include "game/overlays/ov11/display/view_records/tests/view_test.h"

namespace commands_test {
namespace {
using namespace viewtest;

class ViewCommandTest : public ViewRecordTest {};

TEST_F(ViewCommandTest, SettersWriteTheirFieldsAndNothingElse) {
    constexpr u32 P = 0xFFFFFFFF; // the point's words go to the target
    struct Case {
        const fen::Routine& routine;
        u32 third, fourth;
        std::map<u32, u32> writes; // field -> value; P: the point, S: the start from the centre
    };
    constexpr u32 S = 0xFFFFFFFE;
    const Case cases[] = {
        {Ov11Record84Set_routine, kPoint, 0, {{0x08, 0}, {0x20, S}, {0x28, P}}},
        {Ov11Record84SetMode_routine, 0, 0, {{0x08, 0}}},
        {Ov11Record84Follow_routine, 0xFFFF0005, 0, {{0x08, 0}, {0x04, 0xFFFF0005}}},
        {Ov11Record84ChaseTo_routine, kPoint, 0x300, {{0x08, 1}, {0x0C, 0x300}, {0x20, S}, {0x28, P}}},
        {Ov11Record84ChaseFollow_routine, 6, 0x300, {{0x08, 1}, {0x0C, 0x300}, {0x04, 6}}},
        {Ov11Record84GlideTo_routine, kPoint, 0x280, {{0x08, 2}, {0x0C, 0x280}, {0x28, P}}},
        {Ov11Record84GlideFollow_routine, 7, 0x280, {{0x08, 2}, {0x0C, 0x280}, {0x04, 7}}},
        {Ov11Record84GlideToFrames_routine, kPoint, 30, {{0x08, 3}, {0x10, 30}, {0x28, P}}},
        {Ov11Record84GlideFollowFrames_routine, 8, 30, {{0x08, 3}, {0x10, 30}, {0x04, 8}}},
    };
    Plant32(kPoint, 0x1234);
    Plant32(kPoint + 4, 0xFFFFF000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine.address);
        for (u32 i = 0; i < 2 * kViewSize; i += 4) Plant32(kViews + i, 0xA0000000 + i);
        std::vector<u32> expected;
        for (u32 i = 0; i < 2 * kViewSize; i += 4) expected.push_back(0xA0000000 + i);
        auto put = [&](u32 field, u32 value) { expected[(kViewSize + field) / 4] = value; };
        put(0x00, 9);
        for (const auto& [field, value] : c.writes) {
            if (value == P) {
                put(field, 0x1234), put(field + 4, 0xFFFFF000);
            } else if (value == S) {
                put(field, 0xA0000000 + kViewSize + 0x18), put(field + 4, 0xA0000000 + kViewSize + 0x1C);
            } else {
                put(field, value);
            }
        }
        // Both views whole (view 0 untouched), every store a word of the model's, nothing else.
        std::vector<u8> bytes;
        for (u32 word : expected)
            for (u32 k = 0; k < 4; k++) bytes.push_back(static_cast<u8>(word >> (8 * k)));
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {1, 9, c.third, c.fourth});
        watch.ExpectChanges({ChangedBytes{kViews, bytes}});
        CheckStoreWidths(watch);
    }
}

// The reset's stores, and only they: the centre, the other view and the
// record's last bytes keep their poison.
TEST_F(ViewCommandTest, ResetTakesTheInitialTargetAndOriginAndStopsEverything) {
    Poison(kViews, 2 * kViewSize);
    const u32 centreX = Peek32(View(1) + kVCentreX), centreY = Peek32(View(1) + kVCentreY);
    Plant32(kInitial + 0x18, 0x800);
    Plant32(kInitial + 0x1C, 0x900);
    Plant32(kInitial + 0x20, 12);
    Plant32(kInitial + 0x24, 34);
    MemoryWatch diff = WatchMemory();
    Call(Ov11Record84Op_routine, {1});
    const u32 v = View(1);
    std::vector<ChangedBytes> want = {
        At32(v + kVOriginX, 12),     At32(v + kVOriginY, 34),    At8(v + kVOriginValid, 0),
        At32(v + kVTargetMode, 0),   At32(v + kVMotion, kSnap),  At32(v + kVStartX, centreX),
        At32(v + kVStartY, centreY), At32(v + kVTargetX, 0x800), At32(v + kVTargetY, 0x900),
        At32(v + kVSpeed, 0),        At32(v + kVFramesLeft, 0),  At32(v + kVFramesDone, 0),
        At32(v + kVSlot, 0xFFFFFFFF)};
    for (u32 field = kVShake; field <= kVShakeY; field += 4) want.push_back(At32(v + field, 0));
    diff.ExpectChanges(want);
    CheckStoreWidths(diff);
    // The origin query copies the pair and answers the valid byte.
    const u32 pair = 0x02150300;
    Put8(v + kVOriginValid, 0x81);
    EXPECT_EQ(CallChanging(Ov11Record84Pos_routine, {1, pair}, {At32(pair, 12), At32(pair + 4, 34)}), 0x81u);
}

TEST_F(ViewCommandTest, ShakeRestartsOnlyForANewModeAndQueriesAnswer) {
    Set(0, kVShake, 1);
    Set(0, kVShakeCount, 3);
    Set(0, kVShakeX, 0x400);
    // The same mode: the amplitude and period only, the count and offset run on.
    const u32 v = View(0);
    MemoryWatch same = WatchMemory();
    Call(Ov11Record84Shake_routine, {0, 1, 5, 9});
    same.ExpectChanges({At32(v + kVShakeAmp, 5), At32(v + kVShakePeriod, 9), At32(v + kVShake, 1)});
    CheckStoreWidths(same);
    // A new mode restarts the count and both offsets.
    MemoryWatch other = WatchMemory();
    Call(Ov11Record84Shake_routine, {0, 2, 6, 10});
    other.ExpectChanges({At32(v + kVShake, 2), At32(v + kVShakeCount, 0), At32(v + kVShakeX, 0),
                         At32(v + kVShakeY, 0), At32(v + kVShakeAmp, 6), At32(v + kVShakePeriod, 10)});
    CheckStoreWidths(other);
    EXPECT_EQ((std::vector<s32>{Field(0, kVShake), Field(0, kVShakeCount), Field(0, kVShakeX), Field(0, kVShakeAmp),
                                Field(0, kVShakePeriod)}),
              (std::vector<s32>{2, 0, 0, 6, 10}));
    for (u32 mode : {0u, 3u, 0x100u, 0x10000u, 0x80000000u}) { // whole words
        Set(1, kVTargetMode, static_cast<s32>(mode));
        Set(1, kVMotion, static_cast<s32>(mode));
        Set(0, kVTargetMode, 0x55), Set(0, kVMotion, 0);
        EXPECT_EQ(CallChanging(Ov11Record84ModeIsZero_routine, {1}, {}), mode == 0 ? 1u : 0u);
        EXPECT_EQ(CallChanging(Ov11Record84Moving_routine, {1}, {}), mode == 0 ? 0u : 1u);
    }
}

TEST_F(ViewCommandTest, ClampTakesLimitsFromTheRightSourceInOrder) {
    struct Case {
        u32 view, backdrop, backdropLimits, group3, group3Limits, cameraLimits;
        u32 source;        // 1 backdrop, 2 map screen, 3 camera, 0 none
        const char* asked; // B/b the backdrop's test and limits, G/g the map screen's, C the camera's limits
    };
    const Case cases[] = {
        {0, 1, 1, 1, 1, 1, 3, "C"},   {0, 1, 1, 1, 1, 0, 0, "C"},   {1, 1, 1, 1, 1, 1, 1, "Bb"},
        {1, 1, 0, 1, 1, 1, 3, "BbC"}, {1, 0, 1, 1, 1, 1, 2, "BGg"}, {1, 0, 1, 1, 0, 0, 0, "BGgC"},
        {1, 0, 0, 0, 0, 1, 3, "BGC"},
    };
    constexpr u32 kCentre = 0x02150300;
    auto limits = [](s32 lo, s32 hi, u32 result) {
        return [lo, hi, result](u32* r) {
            RecompWrite32(r[0], static_cast<u32>(lo));
            RecompWrite32(r[0] + 4, static_cast<u32>(lo));
            RecompWrite32(r[1], static_cast<u32>(hi));
            RecompWrite32(r[1] + 4, static_cast<u32>(hi));
            r[0] = result;
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view << c.backdrop << c.backdropLimits << c.group3 << c.group3Limits
                                        << c.cameraLimits);
        ForgetCalls();
        Ov11Double(MapBackdropExists_routine.address, [&c](u32* r) { r[0] = c.backdrop; });
        Ov11Double(MapBackdropScrollBounds_routine.address, limits(100, 101, c.backdropLimits));
        Ov11Double(TaskGroup3Exists_routine.address, [&c](u32* r) { r[0] = c.group3; });
        Ov11Double(TaskGroup3ViewBounds_routine.address, limits(200, 202, c.group3Limits));
        Ov11Double(CamBoundsCompute_routine.address, limits(300, 303, c.cameraLimits));
        Plant32(kCentre, 0);
        Plant32(kCentre + 4, 0x7FFFFFFF);
        const u32 lo = 100 * c.source, hi = lo + c.source;
        EXPECT_EQ(CallChanging(Ov11ViewClamp_routine, {c.view, kCentre},
                               c.source ? std::vector<ChangedBytes>{At32(kCentre, lo), At32(kCentre + 4, hi)}
                                        : std::vector<ChangedBytes>{}),
                  c.source ? 1u : 0u);
        // Each source's limits are asked into (the low pair, the high pair) of the clamp's frame: SP below
        // r3-r5, lr and 0x10 bytes.
        const u32 sp = kStackTop - 16 - 0x10;
        std::vector<fentest::CallRow> calls;
        for (const char* a = c.asked; *a; a++)
            calls.push_back(*a == 'B'   ? fentest::CallRow{MapBackdropExists_routine.address, {}}
                            : *a == 'b' ? fentest::CallRow{MapBackdropScrollBounds_routine.address, {sp, sp + 8}}
                            : *a == 'G' ? fentest::CallRow{TaskGroup3Exists_routine.address, {}}
                            : *a == 'g' ? fentest::CallRow{TaskGroup3ViewBounds_routine.address, {sp, sp + 8}}
                                        : fentest::CallRow{CamBoundsCompute_routine.address, {sp, sp + 8}});
        ExpectCallList(calls);
    }
    // The limits are signed: a centre left of a positive low limit comes up
    // to it, one right of a negative high limit comes down to it.
    Ov11Double(CamBoundsCompute_routine.address, limits(100, 101, 1));
    Plant32(kCentre, static_cast<u32>(-5));
    Plant32(kCentre + 4, 102);
    EXPECT_EQ(CallChanging(Ov11ViewClamp_routine, {0, kCentre}, {At32(kCentre, 100), At32(kCentre + 4, 101)}), 1u);
    Ov11Double(CamBoundsCompute_routine.address, limits(-300, -200, 1));
    Plant32(kCentre, 5);
    Plant32(kCentre + 4, static_cast<u32>(-301));
    EXPECT_EQ(CallChanging(Ov11ViewClamp_routine, {0, kCentre},
                           {At32(kCentre, static_cast<u32>(-200)), At32(kCentre + 4, static_cast<u32>(-300))}),
              1u);
    // Points on a limit stay; limits the wrong way round leave the high one.
    Ov11Double(CamBoundsCompute_routine.address, [](u32* r) {
        RecompWrite32(r[0], static_cast<u32>(-50));
        RecompWrite32(r[0] + 4, 90);
        RecompWrite32(r[1], 60);
        RecompWrite32(r[1] + 4, 10);
        r[0] = 1;
    });
    Plant32(kCentre, static_cast<u32>(-50));
    Plant32(kCentre + 4, 50);
    EXPECT_EQ(CallChanging(Ov11ViewClamp_routine, {0, kCentre},
                           {At32(kCentre, static_cast<u32>(-50)), At32(kCentre + 4, 10)}),
              1u);
}

} // namespace
} // namespace commands_test
