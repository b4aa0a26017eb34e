// The driver's request protocol from the requesters' side (first request
// wins, the fields each request writes), the leave input switches, the heap
// chooser by allocation kind, the transition state's reset by screen kind, the
// transition requests and the direction query; the set-up's reset of both
// views on the real view records and its cleared word.
#include "game/overlays/ov11/display/view_records/tests/view_test.h"
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace requests_test {
namespace {
using namespace ov11test;
using namespace ov11scene;

constexpr u32 kState = 0x02104000, kHeaps = 0x02104100, kTrans = 0x02104200, kAllocRecord = 0x02104300;
constexpr u32 kChannelA = 0x02104400, kChannelB = 0x02104500, kChannelC = 0x02104600;

class SceneRequestTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 pool :
             {0x022E9550u, 0x022E9588u, 0x022E95D4u, 0x022E963Cu, 0x022E96DCu, 0x022E971Cu, 0x022E970Cu, 0x022E968Cu})
            Plant32(pool, kState);
        Spy(DebugPrintStub_routine.address);
        for (u32 pool : {0x022E9554u, 0x022E95D8u, 0x022E9640u, 0x022E96E0u, 0x022E9690u})
            Plant32(pool, Format(pool));
    }
    // The format word planted at a diagnostic line's pool word.
    static constexpr u32 Format(u32 pool) { return 0x0A000000 | (pool & 0xFFFF); }
    void Fresh() {
        Fill(kState, 0x20, 0xEE);
        Plant32(kState + kModeRequest, 0);
        ForgetCalls();
    }
    struct Fields {
        u32 request, delay, fadeArg, entryKind, sceneParam;
        u16 sceneId;
        bool operator==(const Fields&) const = default;
    };
    Fields Read() {
        return {Peek32(kState + kModeRequest),   Peek32(kState + kModeDelay),      Peek32(kState + kModeFadeArg),
                Peek32(kState + kModeEntryKind), Peek32(kState + kModeSceneParam), Peek16(kState + kModeSceneId)};
    }
};

TEST_F(SceneRequestTest, TheFirstRequestWinsAndEachWritesItsFields) {
    constexpr u32 kKeep = 0xEEEEEEEE;
    constexpr u16 kKeep16 = 0xEEEE;
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args;
        Fields fields;
        ArgList print; // the diagnostic line's (level, format, values), empty: none
    } cases[] = {
        {&SceneChangeRequest_routine,
         {0x12345, 6, 20},
         {1, 1, 20, 3, 6, 0x2345},
         {1, Format(0x022E9554), 0x12345, 20}},
        {&SceneChangeRequest_routine, {9, 0, 20}, {1, 1, 20, 3, 0, 9}, {1, Format(0x022E9554), 9, 20}},
        {&SceneChangeRequest_routine, {9, 0xFFFFFFFF, 20}, {1, 1, 20, 4, 0, 9}, {1, Format(0x022E9554), 9, 20}},
        {&SceneLeaveRequest3_routine, {15}, {3, 1, 15, kKeep, kKeep, kKeep16}, {}},
        {&SceneLeaveRequest4_routine, {15}, {4, 1, 15, kKeep, kKeep, kKeep16}, {1, Format(0x022E95D8), 15}},
        {&SceneLeaveRequest6_routine, {15}, {6, 1, 15, kKeep, kKeep, kKeep16}, {1, Format(0x022E9640), 15}},
        {&SceneLeaveRequest6_routine, {0}, {6, 1, 0, kKeep, kKeep, kKeep16}, {1, Format(0x022E9640), 0}},
        {&SceneLeaveRequest6_routine,
         {0xFFFFFFFF},
         {6, 0, 0, kKeep, kKeep, kKeep16},
         {1, Format(0x022E9640), 0xFFFFFFFF}},
        {&SceneLeaveRequest8_routine, {15}, {8, 1, 15, kKeep, kKeep, kKeep16}, {1, Format(0x022E96E0), 15}},
        {&SceneLeaveRequest_routine, {30}, {7, 1, 30, kKeep, kKeep, kKeep16}, {1, Format(0x022E9690), 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " " << c.args[0]);
        Fresh();
        std::vector<ChangedBytes> rows = {At32(kState + kModeRequest, c.fields.request),
                                          At32(kState + kModeDelay, c.fields.delay),
                                          At32(kState + kModeFadeArg, c.fields.fadeArg)};
        if (c.fields.entryKind != kKeep)
            rows = rows + std::vector{At32(kState + kModeEntryKind, c.fields.entryKind),
                                      At32(kState + kModeSceneParam, c.fields.sceneParam),
                                      At16(kState + kModeSceneId, c.fields.sceneId)};
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallWith(c.routine->address, c.args).r0, 1u);
            watch.ExpectChanges(rows);
        }
        ExpectCallsTo(DebugPrintStub_routine,
                      c.print.empty() ? std::vector<ArgList>{} : std::vector<ArgList>{c.print});
        // A second request of any kind changes nothing.
        for (const Case& other : cases) {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(CallWith(other.routine->address, other.args).r0, 0u);
            watch.ExpectUnchanged();
        }
    }
}

TEST_F(SceneRequestTest, TheLeaveInputSwitches) {
    Fresh();
    for (u32 v : {1u, 0u, 0x100u, 7u}) {
        SCOPED_TRACE(v);
        CallChanging(SceneLeaveInputEnable_routine, {v}, {At8(kState + kModeLeaveInputOff, v == 0 ? 1 : 0)});
        CallChanging(SceneLeaveByStartSet_routine, {v}, {At8(kState + kModeLeaveByStartOnly, v & 0xFF)});
    }
}

TEST_F(SceneRequestTest, TheHeapChooserGoesByTheAllocationKind) {
    Plant32(0x022E93BC, kHeaps);
    Plant32(kHeaps + kHeapsScene, 0x02200000);
    Plant32(kHeaps + kHeapsSub, 0x02280000);
    for (u32 kind = 0; kind < 256; kind++) {
        Put8(kAllocRecord + 4, kind);
        const u32 expected = kind == 8 || kind == 15 || kind == 16 ? 0x02200000u : kind == 14 ? 0x02280000u : 0u;
        // A handful under a watch (the edges, each answer, the last): a question stores nothing.
        const bool watched = kind == 0 || kind == 8 || kind == 14 || kind == 15 || kind == 16 || kind == 255;
        EXPECT_EQ(watched ? CallChanging(SceneHeapChooseAlloc_routine, {0, kAllocRecord}, {})
                          : Call(SceneHeapChooseAlloc_routine, {0, kAllocRecord}).r0,
                  expected)
            << kind;
    }
    // A named heap wins; the record is not read (an unmapped address would read 0).
    EXPECT_EQ(CallChanging(SceneHeapChooseAlloc_routine, {0x02300000, 0}, {}), 0x02300000u);
}

TEST_F(SceneRequestTest, TheFreeChooserAsksTheSubHeapFirst) {
    // Two heap records over the real block test: the sub-heap's blocks start at
    // A and B, the scene heap's at B and C.
    constexpr u32 kSub = 0x02105000, kScene = 0x02105100, kA = 0x02200000, kB = 0x02200100, kC = 0x02200200;
    const u32 heaps[][4] = {{kSub, kSub + 0x40, kA, kB}, {kScene, kScene + 0x40, kB, kC}};
    for (const auto& h : heaps) {
        Plant32(h[0] + 8, h[1]);
        Plant32(h[0] + 12, 2);
        Plant32(h[1] + 12, h[2]);
        Plant32(h[1] + 24 + 12, h[3]);
    }
    Plant32(0x022E9410, kHeaps);
    Plant32(kHeaps + kHeapsScene, kScene);
    Plant32(kHeaps + kHeapsSub, kSub);
    const u32 cases[][3] = {{0, kA, kSub}, {0, kB, kSub}, {0, kC, kScene}, {0, kC + 4, 0}, {kScene, kA, kScene}};
    for (const auto& c : cases)
        EXPECT_EQ(CallChanging(SceneHeapChooseFree_routine, {c[0], c[1]}, {}), c[2]) << std::hex << c[1];
}

TEST_F(SceneRequestTest, TheLevelTablesResetClearsTheScannedVariableFirst) {
    Spy(DebugFormat256_routine.address);
    Spy(GameVarClear_routine.address);
    Ov11Double(SceneLevelTablesRoll_routine.address);
    Plant32(0x022E9434, 0x022E9300); // the format's pool word
    CallChanging(SceneLevelTablesReset_routine, {}, {});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{DebugFormat256_routine.address, GameVarClear_routine.address,
                                             SceneLevelTablesRoll_routine.address}));
    EXPECT_EQ(CallsTo(DebugFormat256_routine.address).at(0).r0, 0x022E9300u);
    ExpectCallsTo(GameVarClear_routine, {{0, 0x5C}}); // (context, id)
}

class SceneTransitionTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 pool : {0x022E99D0u, 0x022E9AECu, 0x022E9B08u}) Plant32(pool, kTrans);
        Plant32(0x022E99D4, kChannelA);
        Plant32(0x022E99D8, kChannelB);
        Plant32(0x022E99DC, kChannelC);
        Spy(FadeStart_routine.address);
        Ov11Double(SceneTintApply_routine.address);
        Ov11Double(SceneScreenLevelSet0_routine.address);
    }
};

TEST_F(SceneTransitionTest, TheResetOpensTheScreenChannelsByScreenKind) {
    struct Case {
        u32 kind, setting;
        u32 presetA, presetB, kindAfter;
    } cases[] = {
        {0, 0, 1, 1, 1}, {1, 0, 1, 0, 1}, {2, 0x100, 0, 2, 2}, {2, 0xFF, 0, 0, 2}, {7, 0, 1, 0, 7},
    };
    Plant32(kChannelA + kFadeLevel, 0xFF00); // -256
    Plant32(kChannelB + kFadeLevel, 0x8040); // signed halfwords, past a byte
    for (const Case& c : cases) {
        ForgetCalls();
        Fill(kTrans, 0x14, 0xEE);
        Plant32(kTrans + kTransScreenKind, c.kind);
        Returns(DispSettingGetWord_routine.address, c.setting);
        // The restart flag stays.
        CallChanging(SceneFadesReset_routine, {},
                     {At8(kTrans, 0), At8(kTrans + 1, 1), At8(kTrans + 2, 0), At32(kTrans + kTransCleared, 0),
                      At32(kTrans + kTransArg, 0), At32(kTrans + kTransScreenKind, c.kindAfter)});
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.setting);
        ExpectCallsTo(FadeStart_routine,
                      {{kChannelA, c.presetA}, {kChannelB, c.presetB}, {kChannelC, 0}}); // (fade, mode)
        ExpectCallsTo(DispSettingGetWord_routine, std::vector<fentest::ArgList>(c.kind == 2 ? 1 : 0, {0}));
        ExpectCallsTo(SceneTintApply_routine, {{0xFFFFFF00}});
        ExpectCallsTo(SceneScreenLevelSet0_routine, {{0xFFFF8040}});
    }
}

TEST_F(SceneTransitionTest, TransitionRequestsAndTheDirectionQuery) {
    Fill(kTrans, 0x14, 0);
    CallChanging(
        SceneFadeRequestB_routine, {0x81828384, 0x201},
        {At8(kTrans + kTransRequestB, 1), At8(kTrans + kTransRestartB, 1), At32(kTrans + kTransArg, 0x81828384)});
    CallChanging(SceneFadeRequestA_routine, {0x91929394},
                 {At8(kTrans + kTransRequestA, 1), At32(kTrans + kTransArg, 0x91929394)});

    // The real direction test on two channels heading down and up.
    Plant32(0x022E9FEC, kChannelA);
    Plant32(0x022E9FF0, kChannelB);
    Put16(kChannelA + kFadeStep, 0xFF00);
    Put16(kChannelB + kFadeStep, 0x0100);
    EXPECT_EQ(CallChanging(SceneFadeDirection_routine, {0}, {}), 1u);
    EXPECT_EQ(CallChanging(SceneFadeDirection_routine, {1}, {}), 2u);
    EXPECT_EQ(CallChanging(SceneFadeDirection_routine, {0x80000000}, {}), 2u);
}

TEST_F(SceneTransitionTest, TheDisplaySetUpLinksThePanelsThatTheReleaseUnlinks) {
    // Five channels, the two-record table with its halfwords, the parameter record.
    constexpr u32 kChannels = 0x02106000, kTable = 0x02106400, kHalves = 0x02106500, kParams = 0x02106600;
    for (u32 i = 0; i < 5; i++) Plant32(0x022E9828 + 4 * i, kChannels + 0x80 * i);
    Plant32(0x022E9824, kTrans);
    Plant32(0x022E983C, kHalves);
    Plant32(0x022E9840, kTable);
    Plant32(0x022E9844, kParams);
    // The release names the same channels through its own words.
    const u32 release[][2] = {{0x022E98B8, 2}, {0x022E98BC, 4}, {0x022E98C0, 0}, {0x022E98C4, 1}, {0x022E98C8, 3}};
    for (const auto& w : release) Plant32(w[0], kChannels + 0x80 * w[1]);
    for (u32 a : {FadeStartWithLayer_routine.address, FadeAttachWork_routine.address, FadeDetachWork_routine.address,
                  FadeStop_routine.address})
        Spy(a);
    // Work records past a halfword, one per set asked.
    Fake(GfxPalSetCallA_routine.address, [](u32* r) { return 0x0210A0A0 + r[0] * 0x10000; });
    Fake(GfxPalSetCallB_routine.address, [](u32* r) { return 0x0210B0B0 + r[0] * 0x10000; });
    for (u32 a : {MapMgrColorTablesAttach_routine.address, MapMgrColorTablesDetach_routine.address,
                  SceneFadesReset_routine.address, SceneFadesStart_routine.address})
        Ov11Double(a);
    Fill(kHalves, 4, 0xEE);
    Fill(kParams, 64, 0xEE);
    MemoryWatch watch = WatchMemory();
    Call(SceneDisplayInit_routine, {2});
    // The parameter record's defaults are its initialiser's (its own tests check them); the fields set over
    // them come after.
    watch.ExpectChanges(watch.AsLeftWithin({{kParams, kParams + 64}}) +
                        std::vector<ChangedBytes>{At32(kTrans + kTransScreenKind, 2), ZerosAt(kHalves, 4),
                                                  At16(kParams + 0x04, 0x100), At16(kParams + 0x06, 0xC0),
                                                  At16(kParams + 0x2A, 0x20), At8(kParams + 0x3C, 2),
                                                  At8(kParams + 0x3E, 1), At8(kParams + 0x2F, 0)});
    // Those fields may hold the initialiser's defaults already: the last store to each is the routine's,
    // at the field's width.
    const struct {
        u32 at, width, value;
    } fields[] = {{0x04, 2, 0x100}, {0x06, 2, 0xC0}, {0x2A, 2, 0x20}, {0x3E, 1, 1}, {0x3C, 1, 2}, {0x2F, 1, 0}};
    for (const auto& field : fields) {
        std::vector<u32> last;
        for (const auto& st : watch.Stores())
            if (st.address == kParams + field.at) last = {st.width, st.value};
        EXPECT_EQ(last, (std::vector<u32>{field.width, field.value})) << "params +" << field.at;
    }
    EXPECT_EQ(Peek32(kTrans + kTransScreenKind), 2u);
    std::vector<u32> starts;
    for (const auto& c : CallsTo(FadeStartWithLayer_routine.address)) starts.insert(starts.end(), {c.r0, c.r1});
    EXPECT_EQ(starts, (std::vector<u32>{kChannels, 1, kChannels + 0x80, 0, kChannels + 0x100, 0, kChannels + 0x180, 1,
                                        kChannels + 0x200, 0, kTable, 0, kTable + kFadeRecSize, 0}));
    EXPECT_EQ(Peek32(kHalves), 0u);
    std::vector<u32> links;
    for (const auto& c : CallsTo(FadeAttachWork_routine.address)) links.insert(links.end(), {c.r0, c.r1});
    const std::vector<u32> linked = {kChannels + 0x100, 0x0210A0A0,        kChannels + 0x100,
                                     0x0210B0B0,        kChannels + 0x200, 0x0211A0A0};
    EXPECT_EQ(links, linked);
    // The whole set-up in its order: (fade, mode); none; (set n); (fade, work record); none.
    const u32 start = FadeStartWithLayer_routine.address, attach = FadeAttachWork_routine.address,
              detach = FadeDetachWork_routine.address, palA = GfxPalSetCallA_routine.address,
              palB = GfxPalSetCallB_routine.address;
    ExpectCallList({{start, {kChannels, 1}},
                    {start, {kChannels + 0x80, 0}},
                    {start, {kChannels + 0x100, 0}},
                    {start, {kChannels + 0x180, 1}},
                    {start, {kChannels + 0x200, 0}},
                    {start, {kTable, 0}},
                    {start, {kTable + kFadeRecSize, 0}},
                    {MapMgrColorTablesAttach_routine.address, {}},
                    {palA, {0}},
                    {attach, {kChannels + 0x100, 0x0210A0A0}},
                    {palB, {0}},
                    {attach, {kChannels + 0x100, 0x0210B0B0}},
                    {palA, {1}},
                    {attach, {kChannels + 0x200, 0x0211A0A0}},
                    {SceneFadesReset_routine.address, {}},
                    {SceneFadesStart_routine.address, {}}});
    EXPECT_EQ(Peek16(kParams + 0x04), 0x100u);
    EXPECT_EQ(Peek16(kParams + 0x06), 0xC0u);
    EXPECT_EQ(Peek16(kParams + 0x2A), 0x20u);
    EXPECT_EQ(Bytes(kParams + 0x3C, 3), (std::vector<u8>{2, 0, 1}));
    EXPECT_EQ(Peek8(kParams + 0x2F), 0u);
    EXPECT_EQ(Peek8(kParams + 0x2C), 255u) << "the record's defaults stay";

    ForgetCalls();
    CallChanging(SceneDisplayRelease_routine, {}, {});
    links.clear();
    for (const auto& c : CallsTo(FadeDetachWork_routine.address)) links.insert(links.end(), {c.r0, c.r1});
    EXPECT_EQ(links, linked);
    std::vector<u32> stops;
    for (const auto& c : CallsTo(FadeStop_routine.address)) stops.push_back(c.r0);
    EXPECT_EQ(stops, (std::vector<u32>{kChannels, kChannels + 0x80, kChannels + 0x100, kChannels + 0x180,
                                       kChannels + 0x200}));
    // (set n); (fade, work record); none; (fade) for each channel.
    ExpectCallList({{palA, {0}},
                    {detach, {kChannels + 0x100, 0x0210A0A0}},
                    {palB, {0}},
                    {detach, {kChannels + 0x100, 0x0210B0B0}},
                    {palA, {1}},
                    {detach, {kChannels + 0x200, 0x0211A0A0}},
                    {MapMgrColorTablesDetach_routine.address, {}},
                    {FadeStop_routine.address, {kChannels}},
                    {FadeStop_routine.address, {kChannels + 0x80}},
                    {FadeStop_routine.address, {kChannels + 0x100}},
                    {FadeStop_routine.address, {kChannels + 0x180}},
                    {FadeStop_routine.address, {kChannels + 0x200}}});
}

class SceneSetUpTest : public viewtest::ViewRecordTest {};

// Each view takes the initial target and origin and stops; the centres and
// everything else keep their poison.
TEST_F(SceneSetUpTest, BothViewsResetToTheInitialRecord) {
    using namespace ov11view;
    Poison(kViews, 2 * kViewSize);
    Plant32(kInitial + 0x18, 0x800);
    Plant32(kInitial + 0x1C, 0x900);
    Plant32(kInitial + 0x20, 12);
    Plant32(kInitial + 0x24, 34);
    std::vector<ChangedBytes> want;
    for (u32 v = 0; v < 2; v++) {
        const u32 at = View(v);
        want.insert(want.end(),
                    {At32(at + kVOriginX, 12), At32(at + kVOriginY, 34), At8(at + kVOriginValid, 0),
                     At32(at + kVTargetMode, 0), At32(at + kVMotion, kSnap),
                     At32(at + kVStartX, Peek32(at + kVCentreX)), At32(at + kVStartY, Peek32(at + kVCentreY)),
                     At32(at + kVTargetX, 0x800), At32(at + kVTargetY, 0x900), At32(at + kVSpeed, 0),
                     At32(at + kVFramesLeft, 0), At32(at + kVFramesDone, 0), At32(at + kVSlot, 0xFFFFFFFF)});
        for (u32 field = kVShake; field <= kVShakeY; field += 4) want.push_back(At32(at + field, 0));
    }
    MemoryWatch diff = WatchMemory();
    Call(Ov11Record84OpBoth_routine, {});
    diff.ExpectChanges(want);
    EXPECT_LT(diff.Stores().at(0).address, View(1)) << "view 0 first";
}

TEST_F(SceneSetUpTest, TheModesWordIsClearedThroughItsPoolWord) {
    Plant32(0x022EA918, kPoint + 8);
    Plant32(kPoint + 8, 0x81020304);
    MemoryWatch diff = WatchMemory();
    Call(Ov11WordClear_routine, {});
    diff.ExpectChanges({At32(kPoint + 8, 0)});
}

} // namespace
} // namespace requests_test
