// The small mode end to end on guest threads of the translated kernel: the
// real MainLoop, tick thread and frame API run the game thread, whose
// top-level routine enters the mode; the mode's frame routine is the one
// MainLoop calls each frame. Display, window, object and sound steps are
// recording doubles; channel 0's routines (no translation) and channel 1's
// targets (routines of the game image) share a model of two fades that run
// their frames down once per frame step.
#include <algorithm>
#include <vector>

#include "game/main/base/tests/guest_threads_test.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov34/layout.h"
#include "runtime/registry.h"

namespace ov34_mode_test {
namespace {
using namespace basetest;
using ov34::kStCountdown;
using ov34::kStMode;
using ov34::kStPhase;
using ov34::kStResult;

// Frame services, as the game's start-up lays them out.
constexpr u32 kControl = 0x0210A000, kGo = 0x0210A100, kDone = 0x0210A140, kTick = 0x0210A180, kMainPm = 0x0210A200,
              kTickTask = 0x0210A300, kGameTask = 0x0210A400, kTickParams = 0x0210A500, kGameParams = 0x0210A520,
              kKeys = 0x0210A600, kMasterEnable = 0x0210A604, kDtcm = 0x0210B000, kGameByte = 0x0210A608;
constexpr u32 kProcCalls = 48;
constexpr u32 kTickPriority = 8, kGamePriority = 16;
constexpr u32 kVBlankBit = 1u << 0, kAlarmBit = 1u << 2;

// Overlay 34's globals and the main program's records it reaches.
constexpr u32 kState = 0x02104000, kStartFlag = 0x02104020, kBlockWord = 0x13572468;
constexpr u32 kPicturesA = 0x02104100, kPicturesB = 0x02104140;
constexpr u32 kChannel0 = 0x02104200, kChannel1 = 0x02104240, kStartLevels = 0x02104280;
constexpr u32 kSettings = 0x02104300;
constexpr u32 kSequencerCell = 0x02104380, kSequencer = 0x02104400, kMenuADescriptor = 0x02104500,
              kMenuBDescriptor = 0x02104510;
constexpr u32 kInputOwnerFlags = 0x02104700, kInputOwner = 0x02104720;
constexpr u32 kFade1SetATarget = 0x02104600, kFade1SetB2Target = 0x02104610, kFade1BusyTarget = 0x02104620;
constexpr u32 kWindowGlobals = 0x02104800, kWindowRedraw = 0x02104880, kWindowPanels = 0x021048C0,
              kWindowSlots = 0x02104900, kFadeBoxCell = 0x02104A00, kFadeBoxTable = 0x02105000;

#define R(name) &name##_routine
// The display, window, object and sound steps the mode and its frame routine
// call, all recorded. The window module's panel reset and draw and its
// handler run are the real ones (below) over an empty window system; its
// per-frame update and display upload need the window maps, palettes, VRAM and
// the display lock, which these tests do not lay out.
const fen::Routine* const kSteps[] = {R(CountdownPairReset),
                                      R(SndVeneer17b70),
                                      R(DisplaySetCreate),
                                      R(ObjRecGroupCreate),
                                      R(ForwardLit4a0f4),
                                      R(ProcParamSetDefault),
                                      R(DisplayLayerLoadImage),
                                      R(ProcMgrRun),
                                      R(ObjRecGroupFree),
                                      R(DisplaySetDestroy),
                                      R(ProcMgrReset),
                                      R(GfxPanelsClearAll),
                                      R(ObjRecGroupTick),
                                      R(Pool68Fn1f464),
                                      R(ResFn1ddfc),
                                      R(DispNop),
                                      R(GfxPanelsPalettePrepare),
                                      R(CountdownPairTick),
                                      R(Display2DSetMode),
                                      R(Display2DApply),
                                      R(WindowManagerUpdate),
                                      R(GfxPanelsOamOrderA),
                                      R(GfxPanelsOamOrderB),
                                      R(SysGx3DReset),
                                      R(ResFn1de10),
                                      R(WindowDisplayUpload),
                                      R(DisplaySetCommit),
                                      R(GfxPanelsUpdateAll)};
#undef R
#define A(name) name##_routine.address

class SmallModeThreadsTest : public GuestThreadsTest {
protected:
    void SetUp() override {
        GuestThreadsTest::SetUp();
        const OverlaySignatureRow& signature = kOverlaySignatures[34];
        for (int i = 0; i < signature.count; i++)
            Wr(static_cast<u32>(signature.pairs[2 * i]), static_cast<u32>(signature.pairs[2 * i + 1]));
        PlantFrameServices();
        for (u32 a :
             {SysVAlarmInit_routine.address, SysVAlarmRecordInit_routine.address, SysVAlarmSet_routine.address,
              SysIrqHandlerSet_routine.address, SysIrqEnableMask_routine.address,
              SysDispVBlankIrqEnable_routine.address, InputModuleInit_routine.address, SndClientInit_routine.address,
              DebugFormat256_routine.address, InputFrameUpdate_routine.address, InputChannelsClear_routine.address,
              InputTick_routine.address, Rand16Next_routine.address, TouchSnapshotGet_routine.address,
              SndVeneer1849c_routine.address, FileVBlankTick_routine.address})
            Fake(a, [](u32*) {});
        Fake(InputGetHeld_routine.address, [this](u32* r) {
            Wr(r[1], Rd(r[1]) & 0xFFFF0000);
            r[0] = 1;
        });
        Fake(GameHaltForever_routine.address, [this](u32*) {
            for (;;) Call(SysThreadSleepOn_routine.address, {0});
        });
        Fake(GameTopLevel_routine.address, [this](u32*) {
            Nested([&] {
                result = Call(Ov34Head_routine.address, {mode});
                returnedAfterProcCalls = Rd(kControl + kProcCalls);
                returned = true;
                return 0u;
            });
        });
        PlantSmallMode();
        for (const fen::Routine* step : kSteps) Fake(step->address, [](u32*) {});
        // The steps after the frame's idle sleep leave r0 as they like: the frame routine hands back
        // the sleep's answer, not a step's.
        for (const fen::Routine* step :
             {&Display2DApply_routine, &WindowManagerUpdate_routine, &GfxPanelsOamOrderA_routine,
              &GfxPanelsOamOrderB_routine, &SysGx3DReset_routine, &ResFn1de10_routine, &WindowDisplayUpload_routine,
              &DisplaySetCommit_routine, &GfxPanelsUpdateAll_routine})
            Fake(step->address, [](u32* r) { r[0] = 0xD0DE0000; });
        // The process sequencer's run: once in every pass of the mode loop.
        Fake(ProcMgrRun_routine.address, [this](u32*) {
            passes++;
            if (passes == resultAtPass) Nested([&] { return Call(Ov34ResultSet_routine.address, {resultValue}); });
        });
        UseEmptyWindowSystem();
        Fake(DisplayLayerLoadImage_routine.address,
             [this](u32*) { flagAtPictures.push_back(nds->ARM9Read8(kStartFlag)); });
        UseFadeModel();
    }

    void PlantFrameServices() {
        // The frame services' records as the program's zeroed data leaves them.
        PlantZero(kControl, kGameByte + 4 - kControl);
        Wr(0x020035E0, kControl), Wr(0x020037B0, kControl);
        Wr(0x020035CC, kGo), Wr(0x020035D0, kDone), Wr(0x020035D4, kTick);
        Wr(0x020035D8, kMainPm);
        Wr(0x020035E4, kTickTask), Wr(0x020035E8, kTickParams);
        Wr(0x020035F8, kGameTask), Wr(0x02003600, kGameParams);
        const u32 tick[] = {TickThreadMain_routine.address, 0x02300000, 0x2000, kTickPriority, 0};
        const u32 game[] = {GameThreadMain_routine.address, 0x02302000, 0x2000, kGamePriority, 0};
        for (u32 i = 0; i < 5; i++) Wr(kTickParams + 4 * i, tick[i]), Wr(kGameParams + 4 * i, game[i]);
        Wr(0x02003B90, kKeys);
        Wr(0x0200361C, kMasterEnable), Wr(0x02003838, kMasterEnable);
        Wr(0x0200374C, kDtcm);
        Wr(0x020037A0, kGameByte);
    }

    // The overlay's pool words, its fade records over the real fade service,
    // the display settings (clear mask at +0, the two levels after it), and
    // the real process sequencer's request block.
    void PlantSmallMode() {
        Wr(0x022DC598, kBlockWord);
        for (u32 pool : {0x022DC59Cu, 0x022DC714u, 0x022DC734u}) Wr(pool, kState);
        for (u32 pool : {0x022DC5A0u, 0x022DC710u}) Wr(pool, kStartFlag);
        Wr(0x022DC5A4, Ov34FrameProc_routine.address);
        Wr(0x022DC5A8, kPicturesA), Wr(0x022DC5AC, kPicturesB);
        Wr(0x022DC770, kChannel0), Wr(0x022DC774, kChannel1), Wr(0x022DC790, kChannel0), Wr(0x022DC794, kChannel1);
        for (u32 pool : {0x022DC96Cu, 0x022DC988u, 0x022DC9C8u}) Wr(pool, kChannel1);
        Wr(0x022DC968, kFade1SetATarget), Wr(0x022DC984, kFade1SetB2Target), Wr(0x022DC9C4, kFade1BusyTarget);
        Wr(0x0200B904, kStartLevels);
        Wr(0x02008F48, kSettings + 4), Wr(0x02008F60, kSettings + 4), Wr(0x02008F80, kSettings);
        Wr(kSettings, 0), Wr(kSettings + 4, 0x55), Wr(kSettings + 8, 0x66);
        Wr(0x02034970, kSequencerCell), Wr(kSequencerCell, kSequencer);
        // InputOwnerUpdate: no owner flag set and none recorded, so nothing to reset.
        Wr(0x02006EBC, kInputOwnerFlags), Wr(0x02006EC0, kInputOwner);
        for (u32 i = 0; i < 16; i += 4) Wr(kInputOwnerFlags + i, 0);
        Wr(kInputOwner + 16, 0);
        for (u32 i = 0; i < 220; i += 4) Wr(kSequencer + i, 0);
        Wr(0x022DCBEC, kMenuADescriptor), Wr(0x022DCDEC, kMenuBDescriptor);
        Wr(0x022DCBF0, kState + 0x40), Wr(0x022DCDF0, kState + 0x48);
        for (u32 i = 0; i < 16; i += 4) Wr(kMenuADescriptor + i, 0xA0 + i), Wr(kMenuBDescriptor + i, 0xB0 + i);
    }

    // The window module's globals with no window open, no panel and no fading
    // box: the real panel reset, panel draw and handler run, recorded.
    void UseEmptyWindowSystem() {
        for (u32 i = 0; i < 96; i += 4) Wr(kWindowGlobals + i, 0);
        nds->ARM9Write8(kWindowGlobals + windows::kGlobDepthHead, static_cast<u8>(windows::kNoSlot));
        for (u32 i = 0; i < 16; i += 4) Wr(kWindowRedraw + i, 0);
        Wr(kFadeBoxCell, kFadeBoxTable);
        for (u32 i = 0; i < 1160; i += 4) Wr(kFadeBoxTable + i, 0);
        for (u32 pool : {0x02028E3Cu, 0x02028E84u, 0x020288D0u}) Wr(pool, kWindowGlobals);
        Wr(0x02028E80, kWindowPanels), Wr(0x020288D4, kWindowSlots), Wr(0x020288D8, kWindowRedraw);
        Wr(0x0202A3E0, kFadeBoxCell);
        const std::pair<u32, void (*)()> real[] = {{A(WindowPanelsReset), &WindowPanelsReset},
                                                   {A(WindowPanelsDraw), &WindowPanelsDraw},
                                                   {A(WindowRunHandler), &WindowRunHandler}};
        for (auto [address, native] : real) Through(address, native);
    }

    // Both channels as frames left to run, counted down by the frame
    // routine's step; channel 0's starts wait for the next handshake when
    // they are made off task 2, as its request record does.
    void UseFadeModel() {
        auto ov34Row = [this](u32 address, fentest::DoubleAction action) {
            RecompNative native = fentest::callLog.Recorder(address, std::move(action));
            AddRows({RegistryEntry{address, 0, 34, 0, 0, native}});
        };
        ov34Row(A(Ov34Fade0Reset), [](u32*) {});
        auto start0 = [this](u32* r) { pending0 = r[0]; };
        ov34Row(A(Ov34Fade0SetA), start0);
        ov34Row(A(Ov34Fade0SetB1), start0);
        ov34Row(A(Ov34Fade0SetB2), start0);
        ov34Row(A(Ov34Fade0Busy), [this](u32* r) { r[0] = pending0 >= 0 || frames0 > 0; });
        ov34Row(A(Ov34Fade0RequestRun), [this](u32*) {
            if (pending0 >= 0) frames0 = pending0, pending0 = -1;
        });
        ov34Row(A(Ov34FadeStepBoth), [this](u32*) {
            frames0 = std::max(frames0 - 1, 0);
            frames1 = std::max(frames1 - 1, 0);
        });
        Fake(kFade1SetATarget, [this](u32* r) { frames1 = static_cast<int>(r[1]); });
        Fake(kFade1SetB2Target, [this](u32* r) { frames1 = static_cast<int>(r[2]); });
        Fake(kFade1BusyTarget, [this](u32*) { return frames1 > 0 ? 1u : 0u; });
    }

    // Runs the game until the mode has returned (and a few frames on).
    void RunMode(u32 m, int maxFrames = 80) {
        mode = m;
        bool vblankNext = false;
        nextInterrupt = [this, vblankNext, maxFrames]() mutable -> u32 {
            if ((returned || frames >= maxFrames) && !vblankNext) return 0;
            const u32 bits = vblankNext ? kVBlankBit : kAlarmBit;
            frames += !vblankNext;
            vblankNext = !vblankNext;
            return bits;
        };
        onInterrupt = [this](u32 bits) {
            if (bits & kAlarmBit) Call(SysThreadWakeupDirect_routine.address, {kTickTask + 28});
            if (bits & kVBlankBit) Call(VBlankIrqHandler_routine.address, {});
        };
        Start([&] { Call(MainLoop_routine.address, {}); }, 2000 * maxFrames);
        ASSERT_TRUE(returned) << "the mode did not end within " << maxFrames << " frames";
    }
    u32 Setting(u32 word) { return Rd(kSettings + 4 + 4 * word); }
    static u32 Count(u32 address) { return static_cast<u32>(CallsTo(address).size()); }
    static std::vector<u32> OrderOf(const std::vector<u32>& of) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (std::find(of.begin(), of.end(), a) != of.end()) out.push_back(a);
        return out;
    }

    u32 mode = 0, result = 0xDEAD, resultValue = 0, returnedAfterProcCalls = 0;
    int passes = 0, resultAtPass = 0, frames = 0, frames0 = 0, frames1 = 0, pending0 = -1, passesBeforeFadeOut = 0;
    bool returned = false;
    std::vector<u32> flagAtPictures;
};

TEST_F(SmallModeThreadsTest, BlankScreensEndOnThePassAfterTheFirstFrameAndSetNoLevels) {
    RunMode(ov34::kModeBlank);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(passes, 1) << "phase 2 on the first pass, the loop left on the second";
    EXPECT_EQ(Setting(0), 0x55u);
    EXPECT_EQ(Setting(1), 0x66u);
    EXPECT_EQ(Rd(kSettings), 0u);
    EXPECT_EQ(Rd(kControl + 16), 0u) << "the frame routine removed";
    EXPECT_EQ(nds->ARM9Read8(kStartFlag), 0u);
    const std::vector<u32> setUp = {A(WindowPanelsReset), A(CountdownPairReset), A(SndVeneer17b70),
                                    A(DisplaySetCreate),  A(ObjRecGroupCreate),  A(Ov34Fade0Reset)};
    EXPECT_EQ(OrderOf(setUp), setUp);
    const std::vector<u32> teardown = {A(ObjRecGroupFree), A(DisplaySetDestroy), A(ProcMgrReset)};
    EXPECT_EQ(OrderOf(teardown), teardown);
    EXPECT_EQ(CallsTo(A(DisplaySetCreate)).at(0).r1, 0u) << "memory kind 0";
    EXPECT_GE(Count(A(GfxPanelsClearAll)), 2u);
    EXPECT_EQ(Count(A(ResFn1ddfc)), Count(A(GfxPanelsClearAll)) - 1) << "every frame routine pass but the first";
    EXPECT_EQ(Count(A(DisplaySetCommit)), Count(A(GfxPanelsClearAll)));
    for (u32 step :
         {A(ObjRecGroupTick), A(Pool68Fn1f464), A(DispNop), A(GfxPanelsPalettePrepare), A(CountdownPairTick)})
        EXPECT_EQ(Count(step), Count(A(GfxPanelsClearAll))) << "every frame routine pass: " << std::hex << step;
}

TEST_F(SmallModeThreadsTest, PicturesAreDrawnAfterTheFirstFrameAndFadeInBeforeTheEnd) {
    RunMode(ov34::kModePictures);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(Setting(0), 0x100u) << "the first frame's level, bright";
    EXPECT_EQ(Setting(1), 0x100u);
    EXPECT_EQ(Rd(kSettings), 0u) << "no layer cleared";
    ASSERT_EQ(Count(A(Display2DSetMode)), 1u);
    EXPECT_EQ(CallsTo(A(Display2DSetMode))[0].r0, 0u);
    const auto pictures = CallsTo(A(DisplayLayerLoadImage));
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(flagAtPictures, (std::vector<u32>{0, 0})) << "drawn once the first frame has run";
    struct Want {
        u32 name, engine;
    } want[] = {{kPicturesA, 1}, {kPicturesB, 0}};
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(pictures[i].r0, want[i].name);
        EXPECT_EQ(pictures[i].r1, 0u);
        EXPECT_EQ(pictures[i].r2, 0u);
        EXPECT_EQ(pictures[i].r3, 0u);
        EXPECT_EQ(pictures[i].stack[0], 1u) << "layer";
        EXPECT_EQ(pictures[i].stack[1], want[i].engine) << "engine";
    }
    const auto setA1 = CallsTo(kFade1SetATarget);
    ASSERT_EQ(setA1.size(), 1u);
    EXPECT_EQ(setA1[0].r0, kChannel1);
    EXPECT_EQ(setA1[0].r1, 30u);
    EXPECT_EQ(OrderOf({kFade1SetATarget, A(Ov34Fade0SetA)}), (std::vector<u32>{kFade1SetATarget, A(Ov34Fade0SetA)}))
        << "channel 1 first";
    EXPECT_EQ(CallsTo(A(Ov34Fade0SetA)).at(0).r0, 30u);
    EXPECT_EQ(frames0 + frames1, 0) << "both fades had run out";
    EXPECT_GE(passes, 30);
}

TEST_F(SmallModeThreadsTest, HoldCountsOneHundredTwentyPassesThenFadesOut) {
    Fake(kFade1SetB2Target, [this](u32* r) {
        frames1 = static_cast<int>(r[2]);
        passesBeforeFadeOut = passes;
        // The phase word's upper half set just before the ending phase is stored: only a whole word ends it.
        Wr(kState + kStPhase, Rd(kState + kStPhase) | 0xFFFF0000);
    });
    RunMode(ov34::kModeHold, 200);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(passesBeforeFadeOut, 120) << "the fade-outs start on the 121st pass";
    const auto setB2 = CallsTo(kFade1SetB2Target);
    ASSERT_EQ(setB2.size(), 1u);
    EXPECT_EQ(setB2[0].r0, kChannel1);
    EXPECT_EQ(setB2[0].r1, 2u);
    EXPECT_EQ(setB2[0].r2, 30u);
    EXPECT_EQ(CallsTo(A(Ov34Fade0SetB2)).at(0).r0, 30u);
    EXPECT_EQ(Rd(kState + kStCountdown), 0u);
    EXPECT_EQ(Setting(0), 0u) << "the first frame's level";
    EXPECT_EQ(Setting(1), 0u);
    EXPECT_EQ(Rd(kSettings), 0u) << "no layer cleared";
    for (u32 a : {A(DisplaySetCreate), A(DisplaySetDestroy), A(DisplaySetCommit)})
        EXPECT_EQ(Count(a), 0u) << std::hex << a << ": no display set in this mode";
}

TEST_F(SmallModeThreadsTest, HoldWithACountdownBelowZeroFadesOutAtOnce) {
    // A frame leaves the counting countdown negative: as a signed word it has run out.
    Fake(A(CountdownPairTick), [this](u32*) {
        if (Rd(kState + kStCountdown) == 119) Wr(kState + kStCountdown, 0xFFFFFF00);
    });
    Fake(kFade1SetB2Target, [this](u32* r) {
        frames1 = static_cast<int>(r[2]);
        passesBeforeFadeOut = passes;
    });
    RunMode(ov34::kModeHold, 150);
    EXPECT_EQ(result, 1u);
    EXPECT_LE(passesBeforeFadeOut, 3);
    EXPECT_EQ(Count(kFade1SetB2Target), 1u);
}

TEST_F(SmallModeThreadsTest, DialogModesWaitForTheirResultThenFadeAndReturnIt) {
    struct Case {
        u32 mode, selector; // 0xFF: no dialog request
        u32 started;        // the routine the start switch calls after the channel-0 start, 0 none
    } cases[] = {
        {4, 0xFF, A(ForwardLit4a0f4)},
        {5, 1, A(ProcParamSetDefault)},
        {6, 0, A(ProcParamSetDefault)},
        {7, 8, A(ProcParamSetDefault)},
        {10, 11, A(ProcParamSetDefault)},
        {12, 1, A(ProcParamSetDefault)},
        {11, 0xFF, 0},
        {13, 0xFF, 0},
        {0, 0xFF, 0},
        {14, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
            mode = 0, result = 0xDEAD, returned = false;
            passes = frames = frames0 = frames1 = 0, pending0 = -1;
        }
        resultAtPass = 3, resultValue = 0x40 + c.mode;
        RunMode(c.mode, 20);
        EXPECT_EQ(result, 0x40 + c.mode);
        EXPECT_EQ(Setting(0), 0xFFFFFF00u) << "dark";
        EXPECT_EQ(Setting(1), 0xFFFFFF00u);
        EXPECT_EQ(Rd(kSettings), 0xCCu) << "layers 2 and 3 of both engines cleared";
        ASSERT_EQ(Count(A(Display2DSetMode)), 1u);
        EXPECT_EQ(CallsTo(A(Display2DSetMode))[0].r0, 0u);
        const bool starts = c.mode >= 4 && c.mode <= 13;
        EXPECT_EQ(Count(A(Ov34Fade0SetA)), starts ? 1u : 0u);
        if (starts) {
            EXPECT_EQ(CallsTo(A(Ov34Fade0SetA)).at(0).r0, 0u);
        }
        if (c.started != 0) {
            EXPECT_EQ(Count(c.started), 1u);
        }
        if (c.selector != 0xFF) {
            const auto request = CallsTo(A(ProcParamSetDefault)).at(0);
            EXPECT_EQ(request.r0, c.selector);
            EXPECT_EQ(request.r1, 0x100u);
            EXPECT_EQ(Rd(request.r2 + 132), kBlockWord);
            EXPECT_EQ(Rd(request.r2 + 136), 0u);
        }
        if (c.mode == 11 || c.mode == 13) {
            EXPECT_EQ(Rd(kSequencer + 20), Rd(c.mode == 11 ? kMenuADescriptor : kMenuBDescriptor))
                << "the menu's process requested";
        }
        const auto end = CallsTo(A(Ov34Fade0SetB1));
        ASSERT_EQ(end.size(), 1u) << "the channel-0 fade once the result is there";
        EXPECT_EQ(end[0].r0, 0u);
        EXPECT_GE(passes, 4) << "the result on pass 3, the fade on pass 4";
        EXPECT_LE(passes, 5);
    }
}

} // namespace
} // namespace ov34_mode_test
