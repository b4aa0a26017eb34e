// The screen-effect manager at work over a manager record in guest memory:
// the commands taken and started against a hand-worked table, the loading of
// each command's task and objects, the objects drawn from the effect task's
// records, and the stop; doubles for the display, effect-task and overlay-10
// routines, the manager's own bookkeeping routines running for real.
#include <map>

#include "game/overlays/ov11/backgrounds/map/tests/map_test.h"

namespace screen_fx_run_test {
namespace {

using namespace maptest;

constexpr u32 kGlobal = 0x02190000, kFx = 0x021E0000, kArray = 0x021F0000, kRecords = 0x02110000;
constexpr u32 kObjA = kFx + 0x1A0, kObjB = kFx + 0x264, kObjC = kFx + 0x018, kObjD = kFx + 0x0DC;

class ScreenFxRunTest : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        LoadOverlay(10);
        Plant32(0x022F3E48, kGlobal);
        Plant32(0x022F434C, kGlobal);
        Plant32(0x022F4350, kGlobal + 8);
        Plant32(kGlobal, kFx);
        // An idle manager: no command, nothing loaded, no persistent effect;
        // the objects, parameters and copies poisoned.
        Poison(kFx, 0x358);
        Plant32(kFx, 0);
        Plant32(kFx + 4, 0);
        Fill(kFx + 0x10, 8, 0);
        Put16(kFx + 0x338, 0);
        Put8(kFx + 0x354, 0);
        for (u32 a :
             {Ov11ObjSetAnimation_routine.address, Ov11Veneer6f08_routine.address, ScreenFxStop_routine.address,
              Ov11LoadResourceFmt_routine.address, SceneParticlesStart_routine.address,
              SceneParticlesSetTiming_routine.address, SceneParticlesCreate_routine.address,
              SceneSpritePlaceWithEffect_routine.address, SceneSpriteDraw_routine.address,
              SceneSpriteSetDepth_routine.address, SceneSpriteLoadKind_routine.address})
            Ov11Double(a);
        for (u32 a :
             {DispWindowEnableSet_routine.address, DispParamSet7A_routine.address, DispParamSet7B_routine.address,
              BandFxOpen_routine.address, BandFxMarkLoadPending_routine.address, BandFxCountBump_routine.address,
              BandFxStep_routine.address, BandFxLoad_routine.address, BandFxObjectsTick_routine.address,
              BandFxClose_routine.address, DebugFormat256_routine.address})
            Spy(a);
        Fake(MemAlloc_routine.address, [](u32*) { return kArray; });
    }
    // A recording double at an overlay-10 address without a translation.
    void Ov10Double(u32 address, fentest::DoubleAction action = {}) {
        RemoveRow(address);
        AddRows({RegistryEntry{address, 0, 10, 0, 0, fentest::callLog.Recorder(address, std::move(action))}});
        recomp.directCallsViaRegistry = true;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    void Pending(u32 command, u32 p1 = 0x11AA0011, u32 p2 = 0x8022FF22) {
        Put16(kFx + 0x338, command);
        Plant32(kFx + 0x33C, p1);
        Plant32(kFx + 0x340, p2);
    }
    void Frame() { Call(ScreenFxFrame_routine, {}); }
    u32 State() { return Peek32(kFx); }
    s32 Command() { return static_cast<s16>(Peek16(kFx + 4)); }
    u32 Started() { return Peek16(kFx + 6); }
    size_t Calls(u32 a) { return CallsTo(a).size(); }
    // Every store of the call to a manager field, the array pointer, the position pair or a record's set-up
    // flag has the field's width: a small value over a small one shows no other way.
    static void ExpectFieldWidths(MemoryWatch& watch) {
        static const std::map<u32, u32> widths = {
            {kFx, 4},         {kFx + 4, 2},     {kFx + 6, 2},     {kFx + 8, 4},     {kFx + 0xC, 4},
            {kFx + 0x10, 1},  {kFx + 0x11, 1},  {kFx + 0x12, 1},  {kFx + 0x13, 1},  {kFx + 0x14, 1},
            {kFx + 0x16, 1},  {kFx + 0x32C, 4}, {kFx + 0x330, 4}, {kFx + 0x334, 4}, {kFx + 0x338, 2},
            {kFx + 0x33C, 4}, {kFx + 0x340, 4}, {kFx + 0x344, 4}, {kFx + 0x348, 4}, {kFx + 0x34C, 4},
            {kFx + 0x350, 4}, {kFx + 0x354, 1}, {kGlobal + 4, 4}, {kGlobal + 8, 4}, {kGlobal + 0xC, 4}};
        watch.ExpectFieldWidths([](u32 a) {
            const auto it = widths.find(a);
            if (it != widths.end()) return it->second;
            // each record's set-up flag
            return a >= kRecords && a < kRecords + 40 * 64 && (a - kRecords) % 40 == 0x16 ? 2u : 0u;
        });
    }
};

// Each command taken in state 0: the manager's words after the frame (the
// persistent step by the started command included) and nothing else changed,
// and every routine it called.
TEST_F(ScreenFxRunTest, CommandsTakenWhenIdle) {
    const u32 stop = ScreenFxStop_routine.address, open = BandFxOpen_routine.address,
              pending = BandFxMarkLoadPending_routine.address, bump = BandFxCountBump_routine.address,
              step = BandFxStep_routine.address;
    struct Case {
        u32 command;
        u32 persistentBefore;
        u32 state;
        s32 commandAfter;
        u32 started, persistentAfter;
        std::vector<u32> calls;
    } cases[] = {
        {8, 0, 0, 0, 0, 0, {}},
        {35, 0, 0, 0, 0, 0, {}},
        {0xFFFF, 0, 0, 0, 0, 0, {}},
        {1, 0, 1, 1, 0, 0, {}},
        {19, 0, 1, 19, 0, 0, {}},
        {4, 0, 1, 4, 0, 0, {}}, // the loading ranges' edges: 4..7 and 16..23
        {7, 0, 1, 7, 0, 0, {}},
        {16, 0, 1, 16, 0, 0, {}},
        {23, 0, 1, 23, 0, 0, {}},
        {2, 0, 0, 2, 0, 0, {stop}},
        {24, 0, 0, 24, 24, 1, {open, pending, bump}},
        {25, 0, 0, 0, 25, 0, {}},
        {25, 1, 0, 25, 25, 1, {bump}},
        {26, 0, 0, 0, 26, 0, {step}},
        {27, 0, 0, 0, 27, 1, {0x022C3138}},
        {32, 0, 0, 0, 32, 0, {0x022C3890}},
        {33, 0, 0, 0, 33, 0, {stop}},
        {34, 1, 1, 34, 34, 0, {}},
    };
    Ov10Double(0x022C3138);
    Ov10Double(0x022C3890);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << " persistent " << c.persistentBefore);
        ForgetCalls();
        Plant32(kFx, 0);
        Put16(kFx + 4, 0);
        Put16(kFx + 6, 0x0B0B); // a started command without a step, left unless the command starts
        Put8(kFx + 0x354, c.persistentBefore);
        Pending(c.command);
        MemoryWatch diff = WatchMemory();
        Frame();
        diff.ExpectChanges({At16(kFx + 0x338, 0), At32(kFx + 8, 0x11AA0011), At32(kFx + 0xC, 0x8022FF22),
                            At32(kFx, c.state), At16(kFx + 4, static_cast<u32>(c.commandAfter)),
                            At16(kFx + 6, c.started ? c.started : 0x0B0B), At8(kFx + 0x354, c.persistentAfter)});
        ExpectFieldWidths(diff);
        // The band effect opens in its first mode; the rest take nothing.
        std::vector<fentest::CallRow> want;
        for (u32 callee : c.calls)
            want.push_back({callee, callee == open ? fentest::ArgList{1} : fentest::ArgList{}});
        ExpectCallList(want);
    }
    // 28 to 31 keep their parameters; 30 and 31 hand them to the band effect and stay busy.
    Ov10Double(0x022C328C);
    Ov10Double(0x022C3324);
    Ov10Double(0x022C3378, [](u32* r) { r[0] = 0; });
    // Small parameters, then whole words (upper halves set, some past the sign bit).
    const std::vector<u32> params[] = {{5, 6, 7, 8, 9}, {0x11225005, 0x80336006, 0x44557007, 0xC0668008, 0x77889009}};
    for (const std::vector<u32>& p : params) {
        SCOPED_TRACE(testing::Message() << std::hex << "parameters from " << p[0]);
        ForgetCalls();
        Poison(kFx + 0x344, 0x10);
        Plant32(kFx, 0);
        Pending(28, p[0], p[1]);
        Frame();
        Pending(29, p[2]);
        Frame();
        Pending(30, p[3]);
        Frame();
        EXPECT_EQ(
            std::vector<u32>({Peek32(kFx + 0x344), Peek32(kFx + 0x348), Peek32(kFx + 0x34C), Peek32(kFx + 0x350)}),
            std::vector<u32>({p[0], p[1], p[2], p[3]}));
        EXPECT_EQ(Command(), 30);
        Plant32(kFx, 0);
        Pending(31, p[4]);
        Frame();
        EXPECT_EQ(Peek32(kFx + 0x350), p[4]);
        // Each frame steps the band after the command: (copies, +0x34C, +0x350) for 30, (+0x350) for 31.
        ExpectCallList({{0x022C3378, {}},
                        {0x022C3378, {}},
                        {0x022C328C, {kFx + 0x344, p[2], p[3]}},
                        {0x022C3378, {}},
                        {0x022C3324, {p[4]}},
                        {0x022C3378, {}}});
    }
    // A command is taken only when idle, and only a loaded state word starts one: the state is a whole word.
    for (u32 state : {1u, 0x00010000u, 0x00010002u}) {
        SCOPED_TRACE(testing::Message() << std::hex << "state " << state);
        Plant32(kFx, state);
        Put16(kFx + 4, 1);
        Put16(kFx + 6, 0x0B0B);
        Pending(26);
        MemoryWatch diff = WatchMemory();
        Frame();
        diff.ExpectUnchanged();
    }
}

TEST_F(ScreenFxRunTest, LoadedEffectsStart) {
    Plant32(0x022F37C8, 0xABCD1234);
    Plant32(0x022F37CC, 20);
    // 1 and 20: object A spans the screen and its display rows are set.
    for (u32 command : {1u, 20u}) {
        SCOPED_TRACE(command);
        ForgetCalls();
        Plant32(kFx, 2);
        Put16(kFx + 4, command);
        Put16(kFx + 6, 0x5A5A);
        Put16(kObjA + 0x0E, 0x4001); // a flag past the low byte stays
        {
            MemoryWatch diff = WatchMemory();
            Frame();
            ExpectFieldWidths(diff);
        }
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Command(), 0);
        EXPECT_EQ(Started(), command);
        EXPECT_EQ(std::vector<u32>({Peek16(kObjA + 0x0E), Peek16(kObjA), Peek16(kObjA + 4), Peek16(kObjA + 6),
                                    Peek16(kObjA + 0x0A)}),
                  std::vector<u32>({0x4201, 0x1234, 0x1234, 0x800, 0x800}));
        // (window 0, window 1, OBJ window, screen); the two parameter rows with three stack words each.
        ExpectCallList({{DispWindowEnableSet_routine.address, {0, 0, 1, 0}},
                        {DispParamSet7A_routine.address, {1, 1, 1, 1, 1, 1, 0}},
                        {DispParamSet7B_routine.address, {1, 1, 0, 1, 1, 1, 0}},
                        {Ov11ObjSetAnimation_routine.address, {kObjA, 0x800, 0}}});
    }
    // 17 and 18: both objects set to the base animation first, then A spans the screen, its second rows 0.
    for (u32 command : {17u, 18u}) {
        SCOPED_TRACE(command);
        ForgetCalls();
        Plant32(kFx, 2);
        Put16(kFx + 4, command);
        Put16(kObjA + 0x0E, 0x0001);
        Frame();
        EXPECT_EQ(Started(), command);
        EXPECT_EQ(std::vector<u32>({Peek16(kObjA + 0x0E), Peek16(kObjA), Peek16(kObjA + 4), Peek16(kObjA + 6),
                                    Peek16(kObjA + 0x0A)}),
                  std::vector<u32>({0x201, 0x1234, 0x1234, 0x800, 0x800}));
        ExpectCallList({{Ov11ObjSetAnimation_routine.address, {kObjA, 0x800, 0}},
                        {Ov11ObjSetAnimation_routine.address, {kObjB, 0x800, 0}},
                        {DispWindowEnableSet_routine.address, {0, 0, 1, 0}},
                        {DispParamSet7A_routine.address, {1, 1, 1, 1, 1, 1, 0}},
                        {DispParamSet7B_routine.address, {0, 0, 0, 1, 1, 1, 0}}});
    }
    // 10: 64 copies of object A, the first four one animation before the rest.
    ForgetCalls();
    Plant32(kFx, 2);
    Put16(kFx + 4, 10);
    Frame();
    EXPECT_EQ(Peek32(kGlobal + 4), kArray);
    {
        // 64 objects of 196 bytes, kind 1; each a copy of object A (destination, source), then its animation.
        std::vector<fentest::CallRow> want = {{MemAlloc_routine.address, {0x3100, 1}}};
        for (u32 i = 0; i < 64; i++) {
            want.push_back({Ov11Veneer6f08_routine.address, {kArray + i * 196, kObjA}});
            want.push_back({Ov11ObjSetAnimation_routine.address, {kArray + i * 196, i < 4 ? 19u : 20u, 0}});
        }
        ExpectCallList(want);
    }
    // 23 clears its words first; 7 only finishes; 2 in state 2 does nothing.
    Plant32(kFx + 0x32C, 0x10001), Plant32(kFx + 0x330, 0x20002), Plant32(kFx + 0x334, 0x30003);
    Plant32(kFx, 2);
    Put16(kFx + 4, 23);
    ForgetCalls();
    {
        MemoryWatch diff = WatchMemory();
        Frame();
        ExpectFieldWidths(diff);
    }
    {
        // The copies without animations.
        std::vector<fentest::CallRow> want = {{MemAlloc_routine.address, {0x3100, 1}}};
        for (u32 i = 0; i < 64; i++) want.push_back({Ov11Veneer6f08_routine.address, {kArray + i * 196, kObjA}});
        ExpectCallList(want);
    }
    EXPECT_EQ(std::vector<u32>({Peek32(kFx + 0x32C), Peek32(kFx + 0x330), Peek32(kFx + 0x334)}),
              std::vector<u32>({0, 0, 0}));
    EXPECT_EQ(Started(), 23u);
    Plant32(kFx, 2);
    Put16(kFx + 4, 7);
    Frame();
    EXPECT_EQ(Started(), 7u);
    // Nor does a command past a byte whose low byte is one that starts.
    for (u32 command : {2u, 0x0101u}) {
        SCOPED_TRACE(command);
        ForgetCalls();
        Plant32(kFx, 2);
        Put16(kFx + 4, command);
        Put16(kFx + 6, 0x0B0B);
        MemoryWatch diff = WatchMemory();
        Frame();
        diff.ExpectUnchanged();
        ExpectCallList({});
    }
}

TEST_F(ScreenFxRunTest, PersistentEffectsStep) {
    // 24 and 25 tick while the effect lasts, and end the command once it is gone.
    Put16(kFx + 6, 24);
    Put16(kFx + 4, 24);
    Put8(kFx + 0x354, 1);
    Frame();
    ExpectCallList({{BandFxCountBump_routine.address, {}}});
    EXPECT_EQ(Command(), 24);
    Put8(kFx + 0x354, 0);
    Frame();
    EXPECT_EQ(Command(), 0) << "busy no more";
    // A started word past a byte is no band effect, nor is the one at its low byte read from a whole word.
    ForgetCalls();
    Put16(kFx + 4, 0x118);
    Put16(kFx + 6, 0x118);
    {
        MemoryWatch diff = WatchMemory();
        Frame();
        diff.ExpectUnchanged();
        ExpectCallList({});
    }
    // 28 to 31 by the band step's answer.
    struct Case {
        u32 answer;
        bool ended, drawn;
    } cases[] = {{0, false, false}, {2, true, true}, {3, true, true}, {1, false, true}, {5, false, true}};
    Ov10Double(0x022C34F0);
    for (const Case& c : cases) {
        ForgetCalls();
        Ov10Double(0x022C3378, [a = c.answer](u32* r) { r[0] = a; });
        Put16(kFx + 6, 30);
        Put16(kFx + 4, 30);
        Frame();
        EXPECT_EQ(Command(), c.ended ? 0 : 30) << c.answer;
        ExpectCallList(c.drawn ? std::vector<fentest::CallRow>{{0x022C3378, {}}, {0x022C34F0, {}}}
                               : std::vector<fentest::CallRow>{{0x022C3378, {}}});
    }
}

TEST_F(ScreenFxRunTest, LoadingByCommand) {
    Plant32(0x022F3E4C, 0x77), Plant32(0x022F3E50, 0x5001), Plant32(0x022F3E54, 0x5002), Plant32(0x022F3E58, 0x78);
    Plant32(0x022F3E68, 0x5003), Plant32(0x022F3E6C, 0x79);
    constexpr u32 kP1 = 0x80310031, kP2 = 0x00320032;
    struct Case {
        u32 command, start, create;
        bool timing;            // the task's timing set from the two parameters
        std::vector<u32> loads; // object, id, format per load
        std::vector<u32> flags;
    } cases[] = {
        {1, 0, 0, false, {kObjA, 0x77, 0x5001}, {0x11}},
        {4, 1, 0, true, {kObjA, 0xBD, 0x5001}, {0x10, 0x11}},
        {5, 2, 0, true, {kObjA, 0xBD, 0x5001}, {0x10, 0x11}},
        {6, 0, 3, false, {kObjA, 0xB6, 0x5002}, {0x10, 0x11}},
        {23, 0, 3, false, {kObjA, 0xB6, 0x5002}, {0x10, 0x11}},
        {21, 0, 4, false, {kObjA, 0xBE, 0x5002}, {0x10, 0x11}},
        {7, 5, 0, true, {}, {0x10}},
        {10, 8, 0, true, {kObjA, 0x79, 0x5001}, {0x10, 0x11}},
        {14, 0, 7, false, {}, {0x10}},
        {16, 0, 0x12, false, {kObjA, 0x78, 0x8000000}, {0x10, 0x11}},
        {17, 0x0F, 0, false, {kObjA, 0xEE, 0x5003, kObjB, 0xEF, 0x5003}, {0x10, 0x11, 0x12}},
        {18, 0x10, 0, true, {kObjA, 0xEC, 0x5003, kObjB, 0xED, 0x5003}, {0x10, 0x11, 0x12}},
        {22, 0x0E, 0, false, {}, {0x10}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Fill(kFx + 0x10, 8, 0);
        Plant32(kFx, 1);
        Put16(kFx + 4, c.command);
        // Parameters past a halfword, one past the sign bit.
        Plant32(kFx + 0x33C, kP1), Plant32(kFx + 0x340, kP2);
        SCOPED_TRACE(testing::Message() << "command " << c.command);
        MemoryWatch diff = WatchMemory();
        Call(ScreenFxLoad_routine, {1});
        std::vector<ChangedBytes> want = {At32(kFx, 2)};
        for (u32 flag : c.flags) want.push_back(At8(kFx + flag, 1));
        diff.ExpectChanges(want);
        ExpectFieldWidths(diff);
        // (kind) or (kind, parameter, timing); then (parameter, timing); then (sprite, id, flags) per load.
        std::vector<fentest::CallRow> calls;
        if (c.start) calls.push_back({SceneParticlesStart_routine.address, {c.start}});
        if (c.create) calls.push_back({SceneParticlesCreate_routine.address, {c.create, kP1, kP2}});
        if (c.timing) calls.push_back({SceneParticlesSetTiming_routine.address, {kP1, kP2}});
        for (size_t i = 0; i + 2 < c.loads.size(); i += 3)
            calls.push_back({Ov11LoadResourceFmt_routine.address, {c.loads[i], c.loads[i + 1], c.loads[i + 2]}});
        ExpectCallList(calls);
    }
    // A command with nothing to load stays in state 1 and calls nothing (0x101 and 0x117: 1 and 23 in the
    // low byte).
    for (u32 command : {2u, 3u, 33u, 0x101u, 0x117u}) {
        SCOPED_TRACE(command);
        ForgetCalls();
        Plant32(kFx, 1);
        Put16(kFx + 4, command);
        MemoryWatch diff = WatchMemory();
        Call(ScreenFxLoad_routine, {1});
        diff.ExpectUnchanged();
        ExpectCallList({});
    }
    // 13: a fresh task, a task of kind 11 not loaded yet (retried later), or one to retime.
    Ov11Double(SceneParticlesRetime_routine.address);
    struct Kind11 {
        u32 isKind11, loaded, state;
        u32 start, retime, text;
    } kinds[] = {{0, 0, 2, 1, 0, 0}, {1, 0, 1, 0, 0, 1}, {1, 1, 2, 0, 1, 0}};
    Plant32(0x022F3E64, 0x5009);
    for (const Kind11& k : kinds) {
        ForgetCalls();
        Ov11Double(SceneParticlesIsKind11_routine.address, [k](u32* r) { r[0] = k.isKind11; });
        Ov11Double(SceneParticlesGfxLoaded_routine.address, [k](u32* r) { r[0] = k.loaded; });
        Plant32(kFx, 1);
        Put16(kFx + 4, 13);
        Plant32(kFx + 0x33C, kP1), Plant32(kFx + 0x340, kP2);
        Call(ScreenFxLoad_routine, {1});
        EXPECT_EQ(State(), k.state);
        // (kind); (p1, p2); (text)
        ExpectCallsTo(SceneParticlesStart_routine.address, std::vector<fentest::ArgList>(k.start, {12}));
        ExpectCallsTo(SceneParticlesSetTiming_routine.address, std::vector<fentest::ArgList>(k.start, {kP1, kP2}));
        ExpectCallsTo(SceneParticlesRetime_routine.address, std::vector<fentest::ArgList>(k.retime, {kP1, kP2}));
        ExpectCallsTo(DebugFormat256_routine.address, std::vector<fentest::ArgList>(k.text, {0x5009}));
    }
    // 34 opens its task and ends at once.
    Plant32(kFx, 1);
    Put16(kFx + 4, 34);
    ForgetCalls();
    Call(ScreenFxLoad_routine, {1});
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Command(), 0);
    ExpectCallList(
        {{SceneParticlesStart_routine.address, {0x0B}}, {SceneParticlesSetTiming_routine.address, {kP1, kP2}}});
    // 19: the screen overlay's kinds become the parameters and load objects C and D; both kinds past a
    // halfword with the sign bit of their low half set, so only a signed halfword of each reaches the loads.
    LoadOverlay(13);
    for (u32 a : {0x0238CC94u, 0x0238CCA8u}) {
        AddRows({RegistryEntry{a, 0, 13, 0, 0, fentest::callLog.Recorder(a, [a](u32* r) {
                                   r[0] = a == 0x0238CC94 ? 0x1FFFE : 0x28005;
                               })}});
    }
    Fake(KindBaseForm_routine.address, [](u32* r) { return r[0] + 100; });
    Plant32(kFx + 0x340, 0x7FFF0032); // p2 is replaced by the whole kind word
    Ov11Double(SpriteAnimForId_routine.address, [](u32* r) { r[0] = 0x00018069; });
    Plant32(0x022F3E5C, 0x44), Plant32(0x022F3E60, 0x45);
    ForgetCalls();
    Plant32(kFx, 1);
    Put16(kFx + 4, 19);
    Call(ScreenFxLoad_routine, {1});
    EXPECT_EQ(Peek32(kFx + 0x33C), 0x1FFFEu);
    EXPECT_EQ(Peek32(kFx + 0x340), 0x28005u);
    // (); (); (kind); (sprite, s16 kind, flags) twice; (sprite, s16 animation, s8 direction);
    // (whole kind word); (id, value); (sprite, s16 animation word, direction)
    ExpectCallList({{0x0238CC94, {}},
                    {0x0238CCA8, {}},
                    {SceneParticlesStart_routine.address, {0x11}},
                    {SceneSpriteLoadKind_routine.address, {kObjC, 0xFFFFFFFE, 0x44}},
                    {SceneSpriteLoadKind_routine.address, {kObjD, 0xFFFF8005, 0x44}},
                    {Ov11ObjSetAnimation_routine.address, {kObjC, 0x800, 4}},
                    {KindBaseForm_routine.address, {0x28005}},
                    {SpriteAnimForId_routine.address, {0x28005 + 100, 0x45}},
                    {Ov11ObjSetAnimation_routine.address, {kObjD, 0xFFFF8069, 0}}});
    EXPECT_EQ(Bytes(kFx + 0x13, 4), std::vector<u8>({1, 1, 0, 1}));

    // Every phase closes a persistent effect by the last started command.
    Ov10Double(0x022C31A4);
    // A started word past a byte is neither (0x119 and 0x11D hold 25 and 29 in their low bytes).
    for (u32 started : {25u, 29u, 3u, 0x119u, 0x11Du}) {
        SCOPED_TRACE(started);
        ForgetCalls();
        Put16(kFx + 6, started);
        Put8(kFx + 0x354, 1);
        Call(ScreenFxLoad_routine, {0});
        ExpectCallList(started == 25   ? std::vector<fentest::CallRow>{{BandFxLoad_routine.address, {}}}
                       : started == 29 ? std::vector<fentest::CallRow>{{0x022C31A4, {}}}
                                       : std::vector<fentest::CallRow>{});
        EXPECT_EQ(Peek8(kFx + 0x354), 0u);
    }
}

TEST_F(ScreenFxRunTest, ObjectsDrawnFromTheTaskRecords) {
    // Records 40 bytes apart; the animation's draws recorded with their pair.
    std::vector<std::pair<u32, std::pair<s32, s32>>> draws;
    Ov11Double(SceneSpritePlaceWithEffect_routine.address, [&draws](u32* r) {
        draws.push_back({r[0], {static_cast<s32>(fen::Ld32(r[1])), static_cast<s32>(fen::Ld32(r[1] + 4))}});
    });
    Ov11Double(SceneParticleAt_routine.address, [](u32* r) { r[0] = kRecords + 40 * r[0]; });
    Ov11Double(SceneParticleAtUnchecked_routine.address, [](u32* r) { r[0] = kRecords + 40 * r[0]; });
    u32 polled = 1;
    Ov11Double(SceneParticlesStep_routine.address, [&polled](u32* r) { r[0] = polled; });
    Plant32(kGlobal + 4, kArray);
    auto record = [this](u32 i, u32 kind, s32 x, s32 y, u32 anim, u32 frame) {
        const u32 rec = kRecords + 40 * i;
        Put16(rec, kind);
        Plant32(rec + 4, static_cast<u32>(x));
        Plant32(rec + 8, static_cast<u32>(y));
        Plant32(rec + 0x0C, anim);
        Put16(rec + 0x14, frame);
    };
    auto animate = [&](u32 started) {
        draws.clear();
        ForgetCalls();
        Put16(kFx + 6, started);
        Poison(kGlobal + 8, 8); // the pair holds no earlier frame's values
        {
            // Only the manager's position pair, the display objects and the task's records change.
            MemoryWatch watch = WatchMemory();
            Call(ScreenFxAnimate_routine, {});
            watch.ExpectChanges(watch.AsLeftWithin(
                {{kGlobal, kGlobal + 0x40}, {kArray, kArray + 196 * 64}, {kRecords, kRecords + 40 * 64}}));
            ExpectFieldWidths(watch);
        }
    };
    // 4: whole units toward zero, kinds 0 and 0xFF skipped, animation while the frame is at most 7.
    Fill(kRecords, 64 * 40, 0);
    record(0, 1, -0x1801, 0x2FFF, 3, 7);
    Put16(kRecords + 0x16, 0x0101); // the halfword after the frame is not read with it
    record(1, 0xFF, 0, 0, 0, 0);
    record(2, 2, 0x5000, -0x1000, 4, 8);
    record(5, 0x1FF, 0x3000, 0x4000, 6, 9); // a kind past a byte is not the empty 0xFF
    Put16(kRecords + 40 * 5 + 2, 0x5A5A);   // nor read with the halfword after it
    // 5, 6, 21 and 23 draw the array as 4 does.
    for (u32 command : {4u, 5u, 6u, 21u, 23u}) {
        SCOPED_TRACE(command);
        animate(command);
        ASSERT_EQ(draws.size(), 3u);
        EXPECT_EQ(draws[0].first, kArray);
        EXPECT_EQ(draws[0].second, std::make_pair(-0x100, 0x200));
        EXPECT_EQ(draws[1].second, std::make_pair(0x500, -0x100));
        EXPECT_EQ(draws[2].first, kArray + 196 * 5);
        EXPECT_EQ(draws[2].second, std::make_pair(0x300, 0x400));
        ASSERT_EQ(Calls(Ov11ObjSetAnimation_routine.address), 1u);
        EXPECT_EQ(CallsTo(Ov11ObjSetAnimation_routine.address)[0].r1, 0x803u);
        // Every slot's record looked up by its index; each drawn at the manager's pair, height 0.
        std::vector<fentest::ArgList> lookups;
        for (u32 i = 0; i < 64; i++) lookups.push_back({i});
        ExpectCallsTo(SceneParticleAt_routine.address, lookups);
        ExpectCallsTo(
            SceneSpritePlaceWithEffect_routine.address,
            {{kArray, kGlobal + 8, 0}, {kArray + 196 * 2, kGlobal + 8, 0}, {kArray + 196 * 5, kGlobal + 8, 0}});
        ExpectCallsTo(SceneParticlesStep_routine.address, {{}});
    }
    // The frame is unsigned: 0x8008 is past 7 as well.
    Put16(kRecords + 40 * 2 + 0x14, 0x8008);
    animate(4);
    EXPECT_EQ(Calls(Ov11ObjSetAnimation_routine.address), 1u);
    Put16(kRecords + 40 * 2 + 0x14, 0x101);
    Put16(kRecords + 40 * 3 + 0x16, 0x100);  // the halfword after slot 3's frame 0
    Put16(kRecords + 40 * 4 + 0x14, 0x8001); // unsigned: past 1
    // 10: kind 0 drawn too, frames numbered by slot, the coordinates shifted logically.
    const u32 untouched = Peek16(kArray + 196 * 2 + 0x14), untouched4 = Peek16(kArray + 196 * 4 + 0x14);
    animate(10);
    ASSERT_EQ(draws.size(), 63u);
    EXPECT_EQ(draws[0].second, std::make_pair(static_cast<s32>(0x0FFFFE00), 0x200));
    EXPECT_EQ(Peek16(kArray + 196 * 2 + 0x14), untouched) << "frame 0x101: no set-up";
    EXPECT_EQ(Peek16(kArray + 196 * 4 + 0x14), untouched4) << "frame 0x8001: no set-up";
    EXPECT_EQ(Peek16(kArray + 196 * 3 + 0x16), 3u);
    // 16: set up once, drawn only below the top.
    Fill(kRecords, 64 * 40, 0);
    for (u32 i = 0; i < 64; i++) Put16(kRecords + 40 * i, 0xFF);
    record(0, 1, 0x3000, 0xF001, 0x55, 2);
    Put16(kRecords + 0x16, 0);
    record(1, 1, 0x3000, 0xF000, 0x55, 2);
    Put16(kRecords + 40 + 0x16, 1);
    // Past a halfword: a y whose low half is not below the top, an x, and the depth word.
    record(2, 1, 0x23000, 0x1F000, 0x00A50055, 0x7802);
    Put16(kRecords + 80 + 0x16, 0);
    Put16(kRecords + 80 + 0x18, 0x5A5A); // the halfword after the set-up flag
    record(3, 1, 0x3000, 0xF001, 0x55, 2);
    Put16(kRecords + 120 + 0x16, 0x100); // set up, in its upper byte
    animate(16);
    {
        // Set-up runs on the unchecked lookup.
        std::vector<fentest::ArgList> lookups;
        for (u32 i = 0; i < 64; i++) lookups.push_back({i});
        ExpectCallsTo(SceneParticleAtUnchecked_routine.address, lookups);
        EXPECT_TRUE(CallsTo(SceneParticleAt_routine.address).empty());
    }
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].second, std::make_pair(0x1000, static_cast<s32>(0xF001 - 0x11000)));
    EXPECT_EQ(draws[1], std::make_pair(kArray + 196 * 2, std::make_pair(0x21000, 0xE000)));
    EXPECT_EQ(draws[2].first, kArray + 196 * 3);
    // The set-up copies object A over the array's object, not the other way.
    ExpectCallsTo(Ov11Veneer6f08_routine.address, {{kArray, kObjA}, {kArray + 196 * 2, kObjA}});
    ExpectCallsTo(SceneSpriteSetDepth_routine.address, {{kArray, 0x55}, {kArray + 196 * 2, 0x00A50055}});
    // (object, s16 (frame + 0x800), 0): a frame past 0x77FF turns negative.
    ExpectCallsTo(Ov11ObjSetAnimation_routine.address, {{kArray, 0x802, 0}, {kArray + 196 * 2, 0xFFFF8002, 0}});
    EXPECT_EQ(Peek16(kRecords + 0x16), 1u);
    EXPECT_EQ(Peek16(kRecords + 80 + 0x16), 1u);
    animate(16);
    EXPECT_TRUE(CallsTo(SceneSpriteSetDepth_routine.address).empty());
    // 17: objects A and B from records 0 and 1; 1: object A at the centre; a task that stops draws nothing.
    // Kind 0x1FF is not the empty 0xFF, nor read with the halfword after it.
    record(0, 0x1FF, 0x12345, 0x20000, 0, 0);
    record(1, 2, 0x3000, 0x4000, 0, 0);
    Put16(kRecords + 2, 0x5A5A), Put16(kRecords + 40 + 2, 0x5A5A);
    for (u32 command : {17u, 18u}) {
        SCOPED_TRACE(command);
        animate(command);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].first, kObjA);
        EXPECT_EQ(draws[0].second, std::make_pair(0x1200, 0x2000));
        EXPECT_EQ(draws[1].first, kObjB);
        EXPECT_EQ(draws[1].second, std::make_pair(0x300, 0x400));
        EXPECT_TRUE(CallsTo(SceneSpriteDraw_routine.address).empty()) << "no side-by-side drawing";
    }
    // An empty record draws nothing of its object, whatever the halfword after its kind.
    record(1, 0xFF, 0, 0, 0, 0);
    Put16(kRecords + 40 + 2, 0x5A5A);
    animate(17);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].first, kObjA);
    animate(1);
    EXPECT_EQ(draws.at(0).second, std::make_pair(0x8000, 0x8000));
    polled = 0;
    animate(5);
    EXPECT_TRUE(draws.empty());
    polled = 1;
    for (u32 band : {24u, 25u, 26u}) {
        SCOPED_TRACE(band);
        animate(band);
        ExpectCallList({{BandFxObjectsTick_routine.address, {}}});
    }
    // A started command with no animation neither steps the particles nor draws.
    for (u32 other : {0u, 2u, 27u, 0x101u, 0x104u}) { // the last two: 1 and 4 in the low byte
        SCOPED_TRACE(other);
        animate(other);
        EXPECT_EQ(Calls(SceneParticlesStep_routine.address), 0u);
        EXPECT_TRUE(draws.empty());
    }
}

TEST_F(ScreenFxRunTest, SideBySideKindsDrawnWithTheirHeights) {
    // Kind 7's definition entry says nothing of forms: its base form is itself.
    constexpr u32 kKindPtr = 0x02120000, kKinds = 0x02120010;
    Plant32(0x020527C0, kKindPtr);
    Plant32(kKindPtr, kKinds);
    Fill(kKinds, 8 * 68, 0);
    Ov11Double(SceneParticleAt_routine.address, [](u32* r) { r[0] = kRecords + 40 * r[0]; });
    Ov11Double(SceneParticlesStep_routine.address, [](u32* r) { r[0] = 1; });
    Ov11Double(SpriteAnimForId_routine.address, [](u32* r) { r[0] = 0x18000 + r[0]; });
    struct Draw {
        u32 object, kind;
        s32 x, y;
        u32 height;
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> draws;
    Ov11Double(SceneSpriteDraw_routine.address, [&draws](u32* r) {
        draws.push_back({r[0], r[1], static_cast<s32>(fen::Ld32(r[2])), static_cast<s32>(fen::Ld32(r[2] + 4)), r[3]});
    });
    Plant32(0x022F4354, 0x46);
    Pending(0, 0x10007, 0x2FFFF);
    Put16(kFx + 6, 19);
    Fill(kRecords, 40, 0);
    // Heights past a halfword: their products with 256 keep the upper half.
    Plant32(kRecords + 4, 0x20030);
    Plant32(kRecords + 8, 0x10020);
    Put16(kRecords + 0x14, 0x5A5A);  // the halfword before the set-up flag
    Put16(kRecords + 0x10, 0xEC);    // direction 3
    Put16(kRecords + 0x18, 0x5A5A);  // the halfword after the set-up flag
    for (u32 setUp : {0u, 0x100u}) { // set up in its upper byte
        SCOPED_TRACE(setUp);
        draws.clear();
        ForgetCalls();
        Put16(kRecords + 0x16, setUp);
        {
            // Only the manager's position pair, the display objects and the task's records change.
            MemoryWatch watch = WatchMemory();
            Call(ScreenFxAnimate_routine, {});
            watch.ExpectChanges(watch.AsLeftWithin(
                {{kGlobal, kGlobal + 0x40}, {kArray, kArray + 196 * 64}, {kRecords, kRecords + 40 * 64}}));
            ExpectFieldWidths(watch);
        }
        EXPECT_EQ(CallsTo(SceneParticleAt_routine.address).at(0).r0, 0u);
        const auto anims = CallsTo(Ov11ObjSetAnimation_routine.address);
        ASSERT_EQ(anims.size(), setUp == 0 ? 1u : 0u);
        if (setUp == 0) {
            const auto forms = CallsTo(SpriteAnimForId_routine.address);
            ASSERT_EQ(forms.size(), 1u);
            EXPECT_EQ(std::vector<u32>({forms[0].r0, forms[0].r1}), std::vector<u32>({7, 0x46}));
            EXPECT_EQ(std::vector<u32>({anims[0].r0, anims[0].r1, anims[0].r2}),
                      std::vector<u32>({kObjC, 0xFFFF8007, 7}));
        }
        EXPECT_EQ(draws, (std::vector<Draw>{{kObjC, 7, 0x8100, static_cast<s32>(0xF000 - 0x1002000), 0},
                                            {kObjD, 0xFFFFFFFF, 0x8100, static_cast<s32>(0xF000 - 0x2003000), 0}}));
    }
}

TEST_F(ScreenFxRunTest, StopReleasesTheEffect) {
    RemoveRow(ScreenFxStop_routine.address);
    Ov10Double(0x022C3890);
    Ov11Double(ScreenFxFreeObjects_routine.address);
    Ov11Double(SceneParticlesRelease_routine.address);
    for (u32 task : {0u, 1u}) {
        ForgetCalls();
        // The command and object A's flag beside the cleared fields stay.
        Put16(kFx + 4, 9);
        Put16(kFx + 6, 0x1209);
        Put8(kFx + 0x10, task ? 0x80 : 0);
        Put8(kFx + 0x11, 1);
        MemoryWatch diff = WatchMemory();
        Call(ScreenFxStop_routine, {});
        diff.ExpectChanges({At16(kFx + 6, 0), At8(kFx + 0x10, 0)});
        ExpectFieldWidths(diff);
        std::vector<fentest::CallRow> want = {
            {BandFxClose_routine.address, {}}, {0x022C3890, {}}, {ScreenFxFreeObjects_routine.address, {}}};
        if (task) want.push_back({SceneParticlesRelease_routine.address, {}});
        ExpectCallList(want);
    }
}

} // namespace
} // namespace screen_fx_run_test
