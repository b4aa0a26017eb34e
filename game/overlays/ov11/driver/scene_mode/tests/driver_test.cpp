// The scene-mode driver over recording doubles: the set-up, scene-start,
// frame and teardown orders, the flags and actions of each entry kind, the
// exit codes, the frame on which a request's fade starts and ends the scene,
// and the leave input with its retry while something is busy.
#include <map>

#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace driver_test {
namespace {
using namespace ov11test;
using namespace ov11scene;

constexpr u32 kState = 0x02104000, kHeaps = 0x02104100, kHeapBase = 0x02110000, kSubHeap = 0x02120000;
constexpr u32 kChooserAlloc = 0x02300800, kChooserFree = 0x02300810, kFrameRoutine = 0x02300820;
constexpr u32 kLeaveKeys = 0x0C00;
// Entry script ids planted in the pool, one per word from 0x022E9210.
constexpr u32 kScriptPool = 0x022E9210;
using VarList = std::vector<std::pair<u32, u32>>;
inline u32 PlantedScript(u32 pool) { return 0x300 + (pool - kScriptPool) / 4; }

#define R(name) &name##_routine
// Every callee of the driver that runs as a double.
const fen::Routine* const kCallees[] = {R(GameVarGet),
                                        R(DebugFormat256),
                                        R(WindowPanelsReset),
                                        R(SubHeapCreate),
                                        R(HeapCreateInPlace),
                                        R(HeapSetSelectors),
                                        R(SaveProbeResultGet),
                                        R(CountdownPairReset),
                                        R(MapMgrCreate),
                                        R(SceneDisplayInit),
                                        R(Ov11Record84OpBoth),
                                        R(ScriptObjModulesInitAll),
                                        R(SpriteMgrCreate),
                                        R(MapMgrBindScreens),
                                        R(MsgLogCreate),
                                        R(ScriptHostCreate),
                                        R(CamMgrCreate),
                                        R(Ov11WordClear),
                                        R(AreaManagerCreate),
                                        R(EntityKind1Create),
                                        R(EntityKind2Create),
                                        R(EntityKind3Create),
                                        R(SceneTaskManagerCreate),
                                        R(SceneTaskStart0),
                                        R(FrameProcSet),
                                        R(FrameWait),
                                        R(ScriptFlagByteSet),
                                        R(ScriptMsgClose),
                                        R(GameVarClear),
                                        R(SceneLevelTablesRoll),
                                        R(HalfGet0CopyA),
                                        R(GameVarSet),
                                        R(GameVarApply),
                                        R(GameVar28Get),
                                        R(GameVar27Resolve),
                                        R(IdClassify214),
                                        R(GameVarQuery8),
                                        R(GameVar52SetAndCheck),
                                        R(GlobalHalf2Get),
                                        R(RecordByte13Class),
                                        R(SceneFadesReset),
                                        R(ScriptObjSharedReset),
                                        R(SpriteMgrReset),
                                        R(ScriptHostReset),
                                        R(Ov11TaskGroup4Cleanup),
                                        R(Ov11Record84Op),
                                        R(AreaManagerReset),
                                        R(EntityKind1Reset),
                                        R(EntityKind2Reset),
                                        R(EntityKind3Reset),
                                        R(TallyRecount),
                                        R(ScriptHostPostScript),
                                        R(FrameHandshakePostWait),
                                        R(ForwardLitCallA),
                                        R(SceneFadeRequestA),
                                        R(SceneFadeRequestB),
                                        R(SceneFadesBusy),
                                        R(ProcIsRequested),
                                        R(ScriptHostIsWaiting),
                                        R(SceneBusyQueryVeneer),
                                        R(ScriptHostPostScript72),
                                        R(SndStopAllFade),
                                        R(MaskRecordStep),
                                        R(GlobalFlagIsSet),
                                        R(TouchSnapshotGet),
                                        R(TouchSnapshotClear),
                                        R(TouchInRect),
                                        R(ScriptHostStep),
                                        R(SceneTaskManagerFrame),
                                        R(ScriptHostFrame),
                                        R(CamRelayPlain),
                                        R(SceneTaskManagerLateFrame),
                                        R(ProcMgrRun),
                                        R(WindowRunHandler),
                                        R(Ov11CallWithObjB1),
                                        R(ScriptCmdFadeA),
                                        R(ProcMgrReset),
                                        R(SceneTaskManagerReset),
                                        R(SceneFadeDirection),
                                        R(ModeEntryParamsSetByte14),
                                        R(SceneTaskManagerRelease),
                                        R(CamMgrRelease),
                                        R(EntityKind1Release),
                                        R(EntityKind2Release),
                                        R(EntityKind3Release),
                                        R(AreaManagerRelease),
                                        R(ScriptHostDestroy),
                                        R(MsgLogDestroy),
                                        R(SpriteMgrRelease),
                                        R(ScriptObjModulesFreeAll),
                                        R(SceneDisplayRelease),
                                        R(MapMgrRelease),
                                        R(SubHeapDestroy),
                                        R(GlobalByte13Get)};
#define A(name) name##_routine.address

class SceneDriverTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E91E8, kState);
        Plant32(0x022E968C, kState); // the leave request's word for the same record
        Plant32(0x022E91F0, kHeaps);
        Plant32(0x022E91F4, kHeapBase);
        Plant32(0x022E91F8, kChooserFree);
        Plant32(0x022E91FC, kChooserAlloc);
        Plant32(0x022E9200, kFrameRoutine);
        Plant32(0x022E9238, kLeaveKeys);
        for (u32 pool = kScriptPool; pool <= 0x022E9230; pool += 4) Plant32(pool, PlantedScript(pool));
        Fill(kState, 0x20, 0xEE);
        onWait = {};
        waits_ = busyFrames_ = 0;
        outWord_ = var28_ = pick27_ = idClass_ = query8_ = byte13Class_ = direction_ = 0;
        mask_ = touchOn_ = touchHit_ = 0;
        for (const fen::Routine* routine : kCallees) Stub(*routine);
        vars_ = {{0x1C, 7}, {0x1D, 0x55}, {0x2C, 2}};
        Stub(GameVarGet_routine, [this](u32* r) { r[0] = vars_[r[1]]; });
        Stub(SubHeapCreate_routine, [](u32* r) { r[0] = kSubHeap; });
        Stub(HeapCreateInPlace_routine, [this](u32* r) {
            heapRange_ = {fen::Ld32(r[0]), fen::Ld32(r[0] + 4)}; // the {start, size} region, read while it stands
            r[0] = heapRange_[0];
        });
        Stub(SaveProbeResultGet_routine, [this](u32* r) { fen::St32(r[0], outWord_); });
        Stub(HalfGet0CopyA_routine, [](u32* r) { fen::St16(r[0], 0x123); });
        Stub(GameVar28Get_routine, [this](u32* r) { r[0] = var28_; });
        Stub(GameVar27Resolve_routine, [this](u32* r) { r[0] = pick27_; });
        Stub(IdClassify214_routine, [this](u32* r) { r[0] = idClass_; });
        Stub(GameVarQuery8_routine, [this](u32* r) { r[0] = query8_; });
        Stub(RecordByte13Class_routine, [this](u32* r) { r[0] = byte13Class_; });
        Stub(GlobalHalf2Get_routine, [](u32* r) { r[0] = 0x0BCD; });
        Stub(GlobalByte13Get_routine, [](u32* r) { r[0] = 6; });
        Stub(SceneFadeDirection_routine, [this](u32* r) { r[0] = direction_; });
        Stub(SceneFadesBusy_routine, [this](u32* r) { r[0] = busyFrames_ > 0 ? (busyFrames_--, 1u) : 0u; });
        Stub(MaskRecordStep_routine, [this](u32* r) { fen::St16(r[1], mask_); });
        Stub(GlobalFlagIsSet_routine, [this](u32* r) { r[0] = touchOn_; });
        Stub(TouchInRect_routine, [this](u32* r) { r[0] = touchHit_; });
        Stub(FrameWait_routine, [this](u32*) {
            ++waits_;
            if (onWait) onWait(waits_);
            // A bound: a scene left running asks to leave.
            if (waits_ > 60 && fen::Ld32(kState + kModeRequest) == 0) fen::St32(kState + kModeRequest, 8);
        });
    }

    // A recording double at a routine of either the main program or overlay 11.
    void Stub(const fen::Routine& routine, fentest::DoubleAction action = {}) {
        if (routine.overlay == 11)
            Ov11Double(routine.address, std::move(action));
        else
            Spy(routine.address, std::move(action));
    }

    // Raises a request at the FrameWait call numbered `wait` (1 is the scene
    // start, 2 the first frame of the scene).
    void RequestAt(int wait, u32 request, u32 delay = 0, u32 fadeArg = 0) {
        onWait = [=](int n) {
            if (n != wait) return;
            fen::St32(kState + kModeRequest, request);
            fen::St32(kState + kModeDelay, delay);
            fen::St32(kState + kModeFadeArg, fadeArg);
        };
    }
    // A whole mode: every other routine is a double, so only the mode's state and the heaps' record change
    // (each test checks their fields; the doubles' own stores land there too).
    u32 Run(u32 entryKind) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov11ModeMain_routine, {entryKind}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kState, kState + 0x20}, {kHeaps, kHeaps + 12}}));
        // Each of the mode's own stores to its state has the field's width: a flag byte stored as a halfword
        // spoils its neighbour, and a small word over a small one shows no other way.
        static const std::map<u32, u32> widths = {
            {kModeGroupA, 1},       {kModeLeaveByStartOnly, 1}, {kModeLeaveInputOff, 1},
            {kModeLeaveRequest, 1}, {kModeGroupB, 1},           {kModeSpareHalf, 2},
            {kModeSceneId, 2},      {kModePrevSceneId, 2},      {kModeSceneParam, 4},
            {kModeDelay, 4},        {kModeEntryKind, 4},        {kModeFadeArg, 4},
            {kModeRequest, 4}};
        for (const auto& st : watch.Stores()) {
            if (st.address < kState || st.address >= kState + 0x20) continue;
            const auto it = widths.find(st.address - kState);
            EXPECT_TRUE(it != widths.end() && st.width == it->second)
                << std::hex << "store of " << st.width << " bytes to +" << st.address - kState;
        }
        return result;
    }

    // The addresses called that are among `of`, in call order.
    static std::vector<u32> OrderOf(const std::vector<u32>& of) {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (std::find(of.begin(), of.end(), a) != of.end()) out.push_back(a);
        return out;
    }
    // GameVarSet's (id, value) pairs in order.
    static VarList VarSets() {
        VarList out;
        for (const fentest::Call& c : CallsTo(A(GameVarSet))) {
            EXPECT_EQ(c.r0, 0u) << "GameVarSet's context";
            out.emplace_back(c.r1, c.r2);
        }
        return out;
    }
    // The script the scene started with (first scene).
    static u32 FirstScript() { return CallsTo(A(ScriptHostPostScript)).at(0).r0; }
    // The calls of the first scene start's entry-kind actions (after ScriptMsgClose, before the bookkeeping's
    // read of variable 0x1C or the scene's reset) against `want`, each with all its arguments.
    static void ExpectActions(const std::vector<fentest::CallRow>& want) {
        const std::vector<fentest::Call> all = fentest::callLog.calls;
        std::vector<fentest::Call> actions;
        size_t i = 0;
        while (i < all.size() && all[i].address != A(ScriptMsgClose)) i++;
        for (i++; i < all.size() && all[i].address != A(GameVarGet) && all[i].address != A(SceneFadesReset); i++)
            actions.push_back(all[i]);
        fentest::callLog.calls = actions;
        ExpectCallList(want);
        fentest::callLog.calls = all;
    }
    // The calls after the teardown's last heap release (the exit code's own) against `want`.
    static void ExpectExitCalls(const std::vector<fentest::CallRow>& want) {
        const std::vector<fentest::Call> all = fentest::callLog.calls;
        size_t last = 0;
        for (size_t i = 0; i < all.size(); i++)
            if (all[i].address == A(SubHeapDestroy)) last = i + 1;
        fentest::callLog.calls.assign(all.begin() + static_cast<std::ptrdiff_t>(last), all.end());
        ExpectCallList(want);
        fentest::callLog.calls = all;
    }

    std::function<void(int)> onWait;
    std::map<u32, u32> vars_;
    int waits_ = 0, busyFrames_ = 0;
    u32 outWord_ = 0, var28_ = 0, pick27_ = 0, idClass_ = 0, query8_ = 0, byte13Class_ = 0, direction_ = 0;
    u32 mask_ = 0, touchOn_ = 0, touchHit_ = 0;
    std::vector<u32> heapRange_;
};

TEST_F(SceneDriverTest, SetUpSceneStartFrameAndTeardownRunInTheirOrders) {
    RequestAt(2, kRequestLeave5);
    // What the other processes see during the first scene start's wait: the restart request.
    std::vector<u32> atFirstWait;
    onWait = [this, &atFirstWait, raise = onWait](int n) {
        if (n == 1)
            atFirstWait = {Peek32(kState + kModeRequest),     Peek32(kState + kModeDelay),
                           Peek32(kState + kModeFadeArg),     Peek16(kState + kModeSceneId),
                           Peek16(kState + kModePrevSceneId), Peek32(kState + kModeSceneParam),
                           Peek16(kState + kModeSpareHalf)};
        raise(n);
    };
    direction_ = kDirectionUp;
    EXPECT_EQ(Run(3), 9u);
    // The scene id and parameter from their variables; the previous id stays until the scene ends.
    EXPECT_EQ(atFirstWait, (std::vector<u32>{kRequestRestart, 0, 0xFFFFFFFF, 7, 0xEEEE, 0x55, 0xFFFF}));
    const std::vector<u32> creation = {
        A(CountdownPairReset),      A(MapMgrCreate),      A(SceneDisplayInit),  A(Ov11Record84OpBoth),
        A(ScriptObjModulesInitAll), A(SpriteMgrCreate),   A(MapMgrBindScreens), A(MsgLogCreate),
        A(ScriptHostCreate),        A(CamMgrCreate),      A(Ov11WordClear),     A(AreaManagerCreate),
        A(EntityKind1Create),       A(EntityKind2Create), A(EntityKind3Create), A(SceneTaskManagerCreate),
        A(SceneTaskStart0)};
    EXPECT_EQ(OrderOf(creation), creation);
    EXPECT_EQ(CallsTo(A(SceneDisplayInit)).at(0).r0, 0u);
    EXPECT_EQ(CallsTo(A(MsgLogCreate)).at(0).r0, 1u);

    const auto sub = CallsTo(A(SubHeapCreate)).at(0);
    EXPECT_EQ(std::vector<u32>({sub.r0, sub.r1, sub.r2, sub.r3}), std::vector<u32>({0, 0xB0000, 0x20, 1}));
    EXPECT_EQ(CallsTo(A(HeapCreateInPlace)).at(0).r1, 52u);
    EXPECT_EQ(heapRange_, (std::vector<u32>{kHeapBase, 0x64000})) << "the scene heap over its fixed range";
    EXPECT_EQ(Peek32(kHeaps + kHeapsSub), kSubHeap);
    EXPECT_EQ(Peek32(kHeaps + kHeapsScene), kHeapBase);
    EXPECT_EQ(Peek8(kHeaps + kHeapsReady), 1u);
    const auto choosers = CallsTo(A(HeapSetSelectors));
    ASSERT_EQ(choosers.size(), 2u);
    EXPECT_EQ(std::vector<u32>({choosers[0].r0, choosers[0].r1, choosers[1].r0, choosers[1].r1}),
              std::vector<u32>({kChooserAlloc, kChooserFree, 0, 0}));
    const auto procs = CallsTo(A(FrameProcSet));
    ASSERT_EQ(procs.size(), 2u);
    EXPECT_EQ(procs[0].r0, kFrameRoutine);
    EXPECT_EQ(procs[1].r0, 0u);

    // The scene start, the frame and the way back to the scene loop.
    const std::vector<u32> scene = {A(ScriptMsgClose),       A(SceneFadesReset),        A(ScriptObjSharedReset),
                                    A(SpriteMgrReset),       A(ScriptHostReset),        A(Ov11TaskGroup4Cleanup),
                                    A(ScriptHostPostScript), A(FrameHandshakePostWait), A(ForwardLitCallA),
                                    A(SceneFadesBusy),       A(Ov11TaskGroup4Cleanup),  A(FrameHandshakePostWait)};
    EXPECT_EQ(OrderOf(scene), scene);
    const std::vector<u32> resets = {A(Ov11TaskGroup4Cleanup), A(Ov11Record84Op),   A(AreaManagerReset),
                                     A(EntityKind1Reset),      A(EntityKind2Reset), A(EntityKind3Reset),
                                     A(TallyRecount)};
    const std::vector<u32> twice = {A(Ov11TaskGroup4Cleanup), A(Ov11Record84Op),        A(AreaManagerReset),
                                    A(EntityKind1Reset),      A(EntityKind2Reset),      A(EntityKind3Reset),
                                    A(TallyRecount),          A(Ov11TaskGroup4Cleanup), A(Ov11Record84Op),
                                    A(AreaManagerReset),      A(EntityKind1Reset),      A(EntityKind2Reset),
                                    A(EntityKind3Reset)};
    EXPECT_EQ(OrderOf(resets), twice);
    EXPECT_EQ(FirstScript(), 60u) << "no action chose a script";
    EXPECT_EQ(CallsTo(A(Ov11CallWithObjB1)).size(), 0u) << "only a restart calls the fade veneers";

    const std::vector<u32> teardown = {A(FrameProcSet),
                                       A(ProcMgrReset),
                                       A(SceneTaskManagerReset),
                                       A(SceneFadeDirection),
                                       A(ModeEntryParamsSetByte14),
                                       A(SceneTaskManagerRelease),
                                       A(CamMgrRelease),
                                       A(EntityKind1Release),
                                       A(EntityKind2Release),
                                       A(EntityKind3Release),
                                       A(AreaManagerRelease),
                                       A(ScriptHostDestroy),
                                       A(MsgLogDestroy),
                                       A(SpriteMgrRelease),
                                       A(ScriptObjModulesFreeAll),
                                       A(SceneDisplayRelease),
                                       A(MapMgrRelease),
                                       A(SubHeapDestroy),
                                       A(SubHeapDestroy)};
    auto seen = OrderOf(teardown);
    seen.erase(seen.begin()); // FrameProcSet of the set-up
    EXPECT_EQ(seen, teardown);
    EXPECT_EQ(CallsTo(A(ModeEntryParamsSetByte14)).at(0).r0, 1u) << "the first transition channel headed up";
    EXPECT_EQ(CallsTo(A(SceneFadeDirection)).at(0).r0, 0u);
    const auto destroys = CallsTo(A(SubHeapDestroy));
    EXPECT_EQ(destroys.at(0).r0, kHeapBase);
    EXPECT_EQ(destroys.at(1).r0, kSubHeap);

    // The whole run, every call with the arguments its row gives: entry kind 3 (no actions), one scene of
    // one frame whose request 5 finds the fades idle, then the teardown and exit code 9. The formats are
    // the pool's words; the heap range is the frame's own local, its two words checked above.
    auto format = [this](u32 literal) { return Peek32(literal); };
    const u32 range = CallsTo(A(HeapCreateInPlace)).at(0).r0;
    // The range is a local of the driver's frame, above the call's SP.
    EXPECT_GE(range, CallsTo(A(HeapCreateInPlace)).at(0).sp);
    EXPECT_LT(range, GameTest::kStackTop);
    std::vector<fentest::CallRow> run = {
        {A(GameVarGet), {0, 0x2C}},
        {A(DebugFormat256), {format(0x022E91EC), 3, 2}},
        {A(WindowPanelsReset), {}},
        {A(SubHeapCreate), {0, 0xB0000, 0x20, 1}},
        {A(HeapCreateInPlace), {range, 52}},
        {A(HeapSetSelectors), {kChooserAlloc, kChooserFree}},
        {A(CountdownPairReset), {}},
        {A(MapMgrCreate), {}},
        {A(SceneDisplayInit), {0}},
        {A(Ov11Record84OpBoth), {}},
        {A(ScriptObjModulesInitAll), {}},
        {A(SpriteMgrCreate), {}},
        {A(MapMgrBindScreens), {}},
        {A(MsgLogCreate), {1}},
        {A(ScriptHostCreate), {}},
        {A(CamMgrCreate), {}},
        {A(Ov11WordClear), {}},
        {A(AreaManagerCreate), {}},
        {A(EntityKind1Create), {}},
        {A(EntityKind2Create), {}},
        {A(EntityKind3Create), {}},
        {A(SceneTaskManagerCreate), {}},
        {A(SceneTaskStart0), {}},
        {A(GameVarGet), {0, 0x1C}},
        {A(GameVarGet), {0, 0x1D}},
        {A(FrameProcSet), {kFrameRoutine}},
        // The scene start: its bookkeeping (variable 0x1C read back as 7), reset and script.
        {A(FrameWait), {}},
        {A(ScriptFlagByteSet), {}},
        {A(ScriptMsgClose), {}},
        {A(GameVarGet), {0, 0x1C}},
        {A(GameVarSet), {0, 0x2C, 3}},
        {A(DebugFormat256), {format(0x022E9234), 3}},
        {A(GameVarSet), {0, 0x1E, 7}},
        {A(GameVarSet), {0, 0x1C, 7}},
        {A(GameVarSet), {0, 0x1D, 0x55}},
        {A(SceneFadesReset), {}},
        {A(ScriptObjSharedReset), {}},
        {A(SpriteMgrReset), {}},
        {A(ScriptHostReset), {}},
        {A(Ov11TaskGroup4Cleanup), {}},
        {A(Ov11Record84Op), {0}},
        {A(AreaManagerReset), {}},
        {A(EntityKind1Reset), {}},
        {A(EntityKind2Reset), {}},
        {A(EntityKind3Reset), {}},
        {A(TallyRecount), {}},
        {A(ScriptHostPostScript), {60, 0}},
        {A(FrameHandshakePostWait), {}},
        // Its one frame: the request raised in its wait, the fades idle, back to the scene loop.
        {A(FrameWait), {}},
        {A(ScriptFlagByteSet), {}},
        {A(ForwardLitCallA), {}},
        {A(SceneFadesBusy), {}},
        {A(Ov11TaskGroup4Cleanup), {}},
        {A(Ov11Record84Op), {0}},
        {A(AreaManagerReset), {}},
        {A(EntityKind1Reset), {}},
        {A(EntityKind2Reset), {}},
        {A(EntityKind3Reset), {}},
        {A(FrameHandshakePostWait), {}},
        {A(FrameWait), {}},
        {A(ScriptFlagByteSet), {}},
        // The teardown.
        {A(DebugFormat256), {format(0x022E9204)}},
        {A(FrameProcSet), {0}},
        {A(ProcMgrReset), {}},
        {A(SceneTaskManagerReset), {}},
        {A(SceneFadeDirection), {0}},
        {A(ModeEntryParamsSetByte14), {1}},
        {A(SceneTaskManagerRelease), {}},
        {A(CamMgrRelease), {}},
        {A(EntityKind1Release), {}},
        {A(EntityKind2Release), {}},
        {A(EntityKind3Release), {}},
        {A(AreaManagerRelease), {}},
        {A(ScriptHostDestroy), {}},
        {A(MsgLogDestroy), {}},
        {A(SpriteMgrRelease), {}},
        {A(ScriptObjModulesFreeAll), {}},
        {A(SceneDisplayRelease), {}},
        {A(MapMgrRelease), {}},
        {A(HeapSetSelectors), {0, 0}},
        {A(SubHeapDestroy), {kHeapBase}},
        {A(SubHeapDestroy), {kSubHeap}},
        {A(GameVarSet), {0, 0x2C, 1}},
        {A(DebugFormat256), {format(0x022E924C)}},
    };
    ExpectCallList(run);
}

TEST_F(SceneDriverTest, TheFrameTailRunsEveryFrameInItsOrder) {
    RequestAt(4, kRequestLeave8);
    Run(3);
    const std::vector<u32> tail = {A(ScriptHostStep),  A(SceneTaskManagerFrame), A(FrameHandshakePostWait),
                                   A(ScriptHostFrame), A(CamRelayPlain),         A(SceneTaskManagerLateFrame),
                                   A(ProcMgrRun),      A(WindowRunHandler)};
    std::vector<u32> twoFrames = {A(FrameHandshakePostWait)}; // the scene start's handshake
    for (int i = 0; i < 2; i++) twoFrames.insert(twoFrames.end(), tail.begin(), tail.end());
    twoFrames.push_back(A(FrameHandshakePostWait)); // after the third frame's request
    EXPECT_EQ(OrderOf(tail), twoFrames);
    // None of them takes anything.
    for (u32 a : tail) ExpectCallsTo(a, std::vector<ArgList>(a == A(FrameHandshakePostWait) ? 4 : 2, ArgList{}));
    EXPECT_EQ(CallsTo(A(ForwardLitCallA)).size(), 3u);
}

TEST_F(SceneDriverTest, EntryKindsSetTheLeaveInputFlags) {
    struct Case {
        u32 kind, outWord;
        u8 groupA, leaveInputOff, groupB;
        u32 displayKind;
    } cases[] = {
        {12, 0, 1, 0, 1, 0},         {13, 0, 1, 0, 1, 0},          {14, 0, 1, 0, 1, 0}, {15, 0, 0, 1, 0, 0},
        {16, 0, 0, 1, 0, 0},         {17, 0, 0, 1, 1, 2},          {18, 0, 0, 1, 1, 0}, {18, 5, 0, 0, 1, 0},
        {19, 0, 0, 0, 1, 0},         {20, 0, 0, 0, 1, 0},          {11, 0, 0, 1, 0, 0}, {21, 0, 0, 1, 0, 0},
        {0xFFFFFFFF, 0, 0, 1, 0, 0}, {18, 0x00050000, 0, 0, 1, 0}, // the probe's word is whole: no low half is still
                                                                   // a result
    };
    for (const Case& c : cases) {
        SetUp();
        outWord_ = c.outWord;
        RequestAt(2, kRequestLeave8);
        Run(c.kind);
        EXPECT_EQ(Peek8(kState + kModeGroupA), c.groupA) << c.kind;
        EXPECT_EQ(Peek8(kState + kModeLeaveInputOff), c.leaveInputOff) << c.kind << " " << c.outWord;
        EXPECT_EQ(Peek8(kState + kModeGroupB), c.groupB) << c.kind;
        EXPECT_EQ(Peek8(kState + kModeLeaveByStartOnly), 0u);
        EXPECT_EQ(CallsTo(A(SceneDisplayInit)).at(0).r0, c.displayKind) << c.kind;
        // (the out word 4 into the locals, below r4-r11, lr and 0x34 bytes)
        ExpectCallsTo(A(SaveProbeResultGet), std::vector<ArgList>(c.kind == 18 ? 1 : 0, {kStackTop - 36 - 0x34 + 4}));
    }
}

TEST_F(SceneDriverTest, EntryKindActionsChooseTheSceneScript) {
    struct Case {
        u32 kind, a, b, cls, query, k;
        u32 script;     // the first scene's script
        u32 levelRolls; // SceneLevelTablesRoll calls
        bool pick52;    // GameVar52SetAndCheck(b, 1)
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 60, 1, false},
        {2, 0, 0, 0, 0, 0, 0x123, 0, false},
        {14, 0, 0, 0, 0, 0, 0x123, 0, false},
        {8, 0, 5, 3, 0, 0, 0x2A4, 1, true},
        {8, 1, 212, 0, 0, 0, PlantedScript(0x022E922C), 1, true},
        {8, 0, 213, 0, 0, 0, 0x2A0, 1, false},
        {8, 2, 5, 3, 0, 0, 60, 1, false},
        {8, 3, 5, 0, 1, 0, 60, 1, false},
        {8, 0xFFFFFFFF, 5, 0, 0, 0, 0x2A0, 1, false},
        {8, 0, 0xFFFFFFFF, 0, 0, 0, 0x2A0, 1, true}, // a pick below 0 is below 213
        {9, 0, 5, 0, 1, 0, PlantedScript(0x022E9228), 1, false},
        {11, 1, 0xFFFFFFFF, 0, 0, 0, PlantedScript(0x022E922C), 1, false},
        {12, 0, 0, 0, 0, 0, 70, 1, false},
        {13, 0, 0, 0, 0, 0, 71, 1, false},
        {15, 0, 0, 0, 0, 0, PlantedScript(0x022E9230), 0, false},
        {16, 0, 0, 0, 0, 2, PlantedScript(0x022E9210), 0, false},
        {16, 0, 0, 3, 1, 3, PlantedScript(0x022E9214), 0, false},
        {16, 0, 0, 3, 1, 1, PlantedScript(0x022E9218), 0, false},
        {16, 0, 0, 3, 0, 1, 0x29C, 0, false},
        {16, 0, 0, 0, 0, 1, PlantedScript(0x022E921C), 0, false},
        {16, 0, 0, 0, 0, 0, PlantedScript(0x022E9220), 0, false},
        {17, 0, 0, 0, 0, 0, 78, 0, false},
        {18, 0, 0, 0, 0, 0, 79, 0, false},
        {19, 0, 0, 0, 0, 0, 80, 0, false},
        {20, 0, 0, 0, 0, 0, 81, 0, false},
        {1, 0, 0, 0, 0, 0, 60, 0, false},
        {5, 0, 0, 0, 0, 0, 60, 0, false},
        {21, 0, 0, 0, 0, 0, 60, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        var28_ = c.a;
        pick27_ = c.b;
        idClass_ = c.cls;
        query8_ = c.query;
        byte13Class_ = c.k;
        RequestAt(2, kRequestLeave8);
        Run(c.kind);
        EXPECT_EQ(FirstScript(), c.script) << c.kind << " a=" << c.a << " k=" << c.k;
        // The actions' calls, from their rows: the class is asked of the pick (kinds 8 to 11) or of the global
        // half (kind 16), the query of context 0.
        {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " a=" << c.a << " b=" << c.b << " k=" << c.k);
            const u32 levels = Peek32(0x022E9208), half = 0x0BCD;
            const std::vector<fentest::CallRow> scan = {
                {A(DebugFormat256), {levels}}, {A(GameVarClear), {0, 0x5C}}, {A(SceneLevelTablesRoll), {}}};
            std::vector<fentest::CallRow> want;
            auto add = [&want](const std::vector<fentest::CallRow>& rows) {
                want.insert(want.end(), rows.begin(), rows.end());
            };
            if (c.kind == 0) add(scan);
            if (c.kind == 2 || c.kind == 14) add({{A(HalfGet0CopyA), {CallsTo(A(HalfGet0CopyA)).at(0).r0}}});
            if (c.kind >= 8 && c.kind <= 11) {
                add({{A(GameVarSet), {0, 0x2B, c.kind}}});
                add(scan);
                add({{A(GameVarApply), {0, 0x2A, 1, 2}},
                     {A(GameVar28Get), {}},
                     {A(GameVar27Resolve), {}},
                     {A(IdClassify214), {c.b}},
                     {A(DebugFormat256), {Peek32(0x022E9224), c.a, c.b, c.cls}}});
                if (c.a != 2 && c.a != 3) {
                    add({{A(GameVarQuery8), {0}}});
                    if (c.query == 0) add({{A(IdClassify214), {c.b}}});
                }
                if (c.pick52) add({{A(GameVar52SetAndCheck), {c.b, 1}}});
                add({{A(GameVarQuery8), {0}}});
            }
            if (c.kind == 12 || c.kind == 13) {
                add(scan);
                add({{A(GameVarSet), {0, 0x2C, c.kind}},
                     {A(GameVarSet), {0, 0x1E, 1}},
                     {A(GameVarSet), {0, 0x1C, 1}},
                     {A(GameVarSet), {0, 0x1D, 0}}});
            }
            if (c.kind == 15)
                add({{A(GlobalHalf2Get), {}}, {A(GameVarSet), {0, 0x27, half}}, {A(GameVarSet), {0, 0x29, half}}});
            if (c.kind == 16) {
                add({{A(RecordByte13Class), {}},
                     {A(GlobalHalf2Get), {}},
                     {A(GameVarSet), {0, 0x27, half}},
                     {A(GameVarSet), {0, 0x29, half}},
                     {A(DebugFormat256), {Peek32(0x022E920C), c.k, half}}});
                if (c.k != 2 && c.k != 3) {
                    add({{A(GameVarQuery8), {0}}});
                    if (c.query == 0) add({{A(IdClassify214), {half}}});
                }
            }
            ExpectActions(want);
        }
        EXPECT_EQ(CallsTo(A(ScriptHostPostScript)).at(0).r1, 0u);
        EXPECT_EQ(CallsTo(A(SceneLevelTablesRoll)).size(), c.levelRolls) << c.kind;
        const auto pick = CallsTo(A(GameVar52SetAndCheck));
        ASSERT_EQ(pick.size(), c.pick52 ? 1u : 0u) << c.kind << " b=" << c.b;
        if (c.pick52) {
            EXPECT_EQ(pick[0].r0, c.b);
            EXPECT_EQ(pick[0].r1, 1u);
        }
        if (c.kind == 15 || c.kind == 16) {
            const VarList sets = VarSets(), half = {{0x27, 0x0BCD}, {0x29, 0x0BCD}};
            EXPECT_NE(std::search(sets.begin(), sets.end(), half.begin(), half.end()), sets.end())
                << c.kind << ": the global half into variables 0x27 and 0x29";
        }
    }
}

TEST_F(SceneDriverTest, SceneStartsWriteTheSceneVariables) {
    // Kind 8 with the query set (any non-zero answer): the scene id becomes 1 and its parameter 0.
    query8_ = 0x10;
    RequestAt(2, kRequestLeave8);
    Run(8);
    EXPECT_EQ(VarSets(), (VarList{{0x2B, 8}, {0x2C, 8}, {0x1E, 7}, {0x1C, 1}, {0x1D, 0}, {0x2C, 1}}));
    const auto cleared = CallsTo(A(GameVarClear)).at(0);
    EXPECT_EQ(std::vector<u32>({cleared.r0, cleared.r1}), std::vector<u32>({0, 0x5C})) << "(context, id)";
    const auto apply = CallsTo(A(GameVarApply)).at(0);
    EXPECT_EQ(std::vector<u32>({apply.r0, apply.r1, apply.r2, apply.r3}), std::vector<u32>({0, 0x2A, 1, 2}));
    EXPECT_EQ(static_cast<s16>(Peek16(kState + kModePrevSceneId)), 1);
    EXPECT_EQ(static_cast<s16>(Peek16(kState + kModeSceneId)), -1);
    EXPECT_EQ(Peek32(kState + kModeEntryKind), 3u);
    EXPECT_EQ(Peek16(kState + kModeSpareHalf), 0xFFFFu);

    // Kind 4 (a restart to the same scene) writes the new scene as the previous one;
    // kind 1 writes none; group B skips the bookkeeping.
    struct Case {
        u32 kind;
        VarList sets;
    } cases[] = {
        {4, {{0x2C, 4}, {0x1E, 7}, {0x1C, 7}, {0x1D, 0x55}, {0x2C, 1}}},
        {6, {{0x2C, 6}, {0x1E, 7}, {0x1C, 7}, {0x1D, 0x55}, {0x2C, 1}}},
        {0, {{0x2C, 1}, {0x1C, 7}, {0x1D, 0x55}, {0x2C, 1}}},
        {19, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        vars_[0x1C] = 7;
        RequestAt(2, kRequestLeave6);
        Run(c.kind);
        EXPECT_EQ(VarSets(), c.sets) << c.kind;
        // (context, id): only kind 0 of these scans variable 0x5C; 4, 6 and 19 have no entry action.
        ExpectCallsTo(A(GameVarClear), c.kind == 0 ? std::vector<ArgList>{{0, 0x5C}} : std::vector<ArgList>{});
    }
    // A restart with kind 4 to another scene: the new id goes to 0x1E as well. The id past a byte and the
    // parameter past a halfword are handed on whole.
    SetUp();
    onWait = [](int n) {
        if (n == 2) {
            fen::St32(kState + kModeRequest, kRequestRestart);
            fen::St32(kState + kModeEntryKind, 4);
            fen::St16(kState + kModeSceneId, 0x189);
            fen::St32(kState + kModeSceneParam, 0x20002);
        }
        if (n == 4) fen::St32(kState + kModeRequest, kRequestLeave6);
    };
    Run(3);
    const auto sets = VarSets();
    ASSERT_GE(sets.size(), 8u);
    const VarList second(sets.begin() + 4, sets.begin() + 8);
    EXPECT_EQ(second, (VarList{{0x2C, 4}, {0x1E, 0x189}, {0x1C, 0x189}, {0x1D, 0x20002}}));
}

TEST_F(SceneDriverTest, ExitCodes) {
    struct Case {
        u32 kind, request;
        u8 byStart;
        u32 code;
        VarList exitSets;
    } cases[] = {
        {12, kRequestLeave8, 0, 15, {}},
        {12, kRequestLeaveInput, 0, 14, {}},
        {17, kRequestLeaveInput, 0, 13, {}},
        {17, kRequestLeave3, 0, 12, {}},
        {17, kRequestLeave8, 0, 12, {}},
        {3, kRequestLeave3, 0, 4, {{0x2C, 15}, {0x2B, 15}, {0x27, 0x0BCD}, {0x29, 0x0BCD}}},
        {3, kRequestLeave4, 0, 5, {}},
        {3, kRequestLeave5, 0, 9, {{0x2C, 1}}},
        {3, kRequestLeaveInput, 1, 9, {{0x2C, 1}}},
        {3, kRequestLeaveInput, 0, 11, {{0x2C, 1}}},
        {3, kRequestLeave6, 0, 10, {{0x2C, 1}}},
        {3, kRequestLeave8, 1, 10, {{0x2C, 1}}},
    };
    for (const Case& c : cases) {
        SetUp();
        onWait = [&c](int n) {
            if (n != 2) return;
            fen::St32(kState + kModeRequest, c.request);
            fen::St8(kState + kModeLeaveByStartOnly, c.byStart);
        };
        EXPECT_EQ(Run(c.kind), c.code) << c.kind << " " << c.request;
        auto sets = VarSets();
        const size_t atStart = c.kind == 3 ? 4 : c.kind == 12 ? 4 : 0; // the scene start's own
        const VarList atExit(sets.begin() + static_cast<std::ptrdiff_t>(atStart), sets.end());
        EXPECT_EQ(atExit, c.exitSets) << c.kind << " " << c.request;
        // The exit's calls whole: the formats with the global byte (6) and half (0x0BCD) where they take them.
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " request " << c.request);
        const u32 byte13 = 6, half = 0x0BCD;
        std::vector<fentest::CallRow> exit;
        if (c.kind == 17)
            exit = {{A(DebugFormat256), {Peek32(c.request == kRequestLeaveInput ? 0x022E923C : 0x022E9240)}}};
        else if (c.kind == 12)
            exit = {};
        else if (c.request == kRequestLeave3)
            exit = {{A(GameVarSet), {0, 0x2C, 15}},
                    {A(GameVarSet), {0, 0x2B, 15}},
                    {A(GlobalByte13Get), {}},
                    {A(GlobalHalf2Get), {}},
                    {A(GameVarSet), {0, 0x27, half}},
                    {A(GameVarSet), {0, 0x29, half}},
                    {A(DebugFormat256), {Peek32(0x022E9244), byte13, half}}};
        else if (c.request == kRequestLeave4)
            exit = {{A(GlobalByte13Get), {}},
                    {A(GlobalHalf2Get), {}},
                    {A(DebugFormat256), {Peek32(0x022E9248), byte13, half}}};
        else
            exit = {{A(GameVarSet), {0, 0x2C, 1}},
                    {A(DebugFormat256),
                     {Peek32(c.code == 9    ? 0x022E924C
                             : c.code == 11 ? 0x022E9250
                                            : 0x022E9254)}}};
        ExpectExitCalls(exit);
    }
}

TEST_F(SceneDriverTest, ARequestWaitsItsDelayThenTheFadesBeforeTheSceneRestarts) {
    // Request 2 raised during frame 1 with delay 2: the fade starts in frame 2
    // and the scene restarts in frame 5, after the fades reported busy twice.
    onWait = [](int n) {
        if (n == 2) {
            fen::St32(kState + kModeRequest, kRequestRestart2);
            fen::St32(kState + kModeDelay, 2);
            fen::St32(kState + kModeFadeArg, 45);
        }
        if (n == 9) fen::St32(kState + kModeRequest, kRequestLeave8); // the second scene's frame 2
    };
    busyFrames_ = 2;
    int fadeWait = 0, restartWait = 0;
    Stub(SceneFadeRequestA_routine, [&](u32*) { fadeWait = waits_; });
    Stub(Ov11CallWithObjB1_routine, [&](u32*) { restartWait = waits_; });
    Run(3);
    EXPECT_EQ(fadeWait, 3);
    ExpectCallsTo(A(SceneFadeRequestA), {{45}});
    EXPECT_EQ(CallsTo(A(SceneFadesBusy)).size(), 4u);
    EXPECT_EQ(restartWait, 6);
    ExpectCallsTo(A(Ov11CallWithObjB1), {{0}});
    ExpectCallsTo(A(ScriptCmdFadeA), {{0}});
    EXPECT_EQ(CallsTo(A(ScriptHostPostScript)).size(), 2u) << "a second scene started";
    EXPECT_EQ(CallsTo(A(SceneFadeRequestB)).size(), 0u);
}

TEST_F(SceneDriverTest, ALeaveRequestStartsTheLeaveFadeWithTheInputFlags) {
    struct Case {
        u32 kind;
        u8 byStart;
        u32 flag;
    } cases[] = {{3, 0, 0}, {3, 1, 1}, {19, 0, 1}, {19, 1, 1}};
    for (const Case& c : cases) {
        SetUp();
        onWait = [&c](int n) {
            if (n != 2) return;
            fen::St32(kState + kModeRequest, kRequestLeave4);
            fen::St32(kState + kModeDelay, 1);
            fen::St32(kState + kModeFadeArg, 12);
            fen::St8(kState + kModeLeaveByStartOnly, c.byStart);
        };
        Run(c.kind);
        const auto b = CallsTo(A(SceneFadeRequestB));
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].r0, 12u);
        EXPECT_EQ(b[0].r1, c.flag) << c.kind << " " << int(c.byStart);
    }
}

TEST_F(SceneDriverTest, TheLeaveInputRaisesTheLeaveRequest) {
    struct Case {
        u32 kind; // 19: leave input on; 17: off
        u8 byStart;
        u32 mask, touchOn, touchHit;
        bool raised, snapshot;
    } cases[] = {
        {19, 0, 0x0400, 0, 0, true, false},  {19, 0, 0x0008, 1, 0, false, true}, {19, 0, 0x0001, 1, 1, true, true},
        {19, 0, 0, 0, 1, true, false},       {19, 1, 0x0008, 0, 1, true, false}, {19, 1, 0x0C00, 0, 1, false, false},
        {17, 0, 0x0C00, 1, 1, false, false}, {3, 1, 0x0008, 0, 0, true, false},
    };
    int touchTests = 0;
    for (const Case& c : cases) {
        SetUp();
        mask_ = c.mask;
        touchOn_ = c.touchOn;
        touchHit_ = c.touchHit;
        onWait = [&c](int n) {
            if (n == 2) fen::St8(kState + kModeLeaveByStartOnly, c.byStart);
            if (n == 2 && c.kind == 3) fen::St8(kState + kModeLeaveInputOff, 0); // switched on by a script
            if (n == 3) fen::St32(kState + kModeRequest, kRequestLeave8);        // after one frame of input
        };
        Stub(ProcIsRequested_routine, [](u32* r) { r[0] = 1; }); // holds a raised leave back
        Run(c.kind);
        EXPECT_EQ(Peek8(kState + kModeLeaveRequest), c.raised ? 1u : 0u)
            << c.kind << " " << int(c.byStart) << " " << c.mask;
        // One snapshot on the driver's stack, taken or cleared by the flag; the touch is tested on it, for a
        // tap anywhere: (snapshot, flag mask, no rectangle).
        const u32 snap = kStackTop - 36 - 0x34 + 0x10; // (r4-r11, lr; the snapshot 0x10 into 0x34 of locals)
        ExpectCallsTo(A(TouchSnapshotGet), std::vector<ArgList>(c.snapshot ? 1 : 0, {snap}));
        ExpectCallsTo(A(TouchSnapshotClear), std::vector<ArgList>(c.kind != 17 && !c.snapshot ? 1 : 0, {snap}));
        const size_t touched = CallsTo(A(TouchInRect)).size();
        ExpectCallsTo(A(TouchInRect), std::vector<ArgList>(touched, {snap, 2, 0}));
        touchTests += static_cast<int>(touched);
        // The mask is taken from record 0 into the halfword the row's mask reached (through r1), once a frame
        // while the input is polled; the flag is asked with nothing.
        std::vector<ArgList> masks;
        for (const auto& call : CallsTo(A(MaskRecordStep))) masks.push_back({0, call.r1});
        ExpectCallsTo(A(MaskRecordStep), masks);
        ExpectCallsTo(A(GlobalFlagIsSet), std::vector<ArgList>(masks.size(), ArgList{}));
    }
    EXPECT_GT(touchTests, 0);
}

TEST_F(SceneDriverTest, ARaisedLeaveWaitsUntilNothingIsBusyThenLeavesAfterItsFade) {
    mask_ = kLeaveKeys & 0x0400;
    // Frame 1 raises it; frames 2, 3 and 4 find a process, the host and the task busy.
    Stub(ProcIsRequested_routine, [this](u32* r) { r[0] = waits_ == 3; });
    Stub(ScriptHostIsWaiting_routine, [this](u32* r) { r[0] = waits_ == 4; });
    Stub(SceneBusyQueryVeneer_routine, [this](u32* r) { r[0] = waits_ == 5; });
    int leaveWait = 0, fadeWait = 0;
    Stub(ScriptHostPostScript72_routine, [&](u32*) { leaveWait = waits_; });
    Stub(SceneFadeRequestB_routine, [&](u32*) { fadeWait = waits_; });
    busyFrames_ = 1;
    EXPECT_EQ(Run(19), 13u);
    EXPECT_EQ(leaveWait, 6);
    ExpectCallsTo(A(SndStopAllFade), {{30}}); // (fade frames)
    EXPECT_EQ(fadeWait, 7) << "delay 1: the next frame";
    ExpectCallsTo(A(SceneFadeRequestB), {{30, 1}}); // (argument, flag)
    EXPECT_EQ(CallsTo(A(SceneFadesBusy)).size(), 2u) << "busy in frame 7, idle in frame 8";
    EXPECT_EQ(waits_, 10) << "the teardown's scene-loop wait";
    EXPECT_EQ(Peek32(kState + kModeRequest), kRequestLeaveInput);
    // Any process at all: the null descriptor, every frame it is asked.
    ASSERT_FALSE(CallsTo(A(ProcIsRequested)).empty()) << "the leave waits on the processes";
    ExpectCallsTo(A(ProcIsRequested), std::vector<ArgList>(CallsTo(A(ProcIsRequested)).size(), {0}));
}

#undef R
#undef A
} // namespace
} // namespace driver_test
