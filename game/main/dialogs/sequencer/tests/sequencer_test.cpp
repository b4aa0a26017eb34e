// The process sequencer over several frames: descriptors built here whose
// start, exit and update routines are recording doubles, the real overlay-group
// routines over doubles of the system library's overlay calls (group k loads
// overlay 100 + k and unloads overlay 200 + k), and a per-frame trace of what
// ran, written out by hand from the order a switch must follow.
#include <algorithm>
#include <deque>
#include <map>

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace sequencer_test {
namespace {

using namespace dialogtest;

constexpr u32 kCell = 0x02100000, kIdle = 0x02100010, kDescA = 0x02100020, kDescB = 0x02100030, kDescC = 0x02100040,
              kParams = 0x02100100, kOut = 0x02100200, kGroupSlots = 0x02100400, kGroupLocation = 0x02100500,
              kGroupMessage = 0x02100600;
constexpr u32 kStartA = 0x02300000, kExitA = 0x02300010, kUpdateA = 0x02300020, kExitB = 0x02300030,
              kUpdateB = 0x02300040, kStartC = 0x02300050, kExitC = 0x02300060, kUpdateC = 0x02300070,
              kIdleUpdate = 0x02300080;
constexpr u32 kMgr = kHeapBase;

std::vector<std::string> trace;
std::map<u32, std::deque<u32>> results;        // per routine, in order; 1 when none is left
std::map<u32, std::function<void()>> sideWork; // run inside a routine before it returns

class SequencerTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        trace.clear(), results.clear(), sideWork.clear();
        for (u32 pool :
             {0x02034708u, 0x02034798u, 0x0203483Cu, 0x020348DCu, 0x02034970u, 0x02034A34u, 0x02034A7Cu, 0x02034C9Cu})
            Plant32(pool, kCell);
        for (u32 pool : {0x0203470Cu, 0x0203479Cu, 0x020347ECu, 0x020348E0u, 0x02034CA0u}) Plant32(pool, kIdle);
        Desc(kIdle, 0, 0, 0, kIdleUpdate);
        Desc(kDescA, 2, kStartA, kExitA, kUpdateA);
        Desc(kDescB, 0, 0, kExitB, kUpdateB);
        Desc(kDescC, 3, kStartC, kExitC, kUpdateC);
        const std::pair<u32, const char*> routines[] = {
            {kStartA, "start A"},   {kExitA, "exit A"},   {kUpdateA, "update A"}, {kExitB, "exit B"},
            {kUpdateB, "update B"}, {kStartC, "start C"}, {kExitC, "exit C"},     {kUpdateC, "update C"}};
        for (auto [address, name] : routines)
            Fake(address, [address, name = std::string(name)](u32*) {
                trace.push_back(name);
                if (auto w = sideWork.find(address); w != sideWork.end()) w->second();
                auto& q = results[address];
                if (q.empty()) return 1u;
                const u32 v = q.front();
                q.pop_front();
                return v;
            });
        Stub(PromptSystemCreate_routine);
        // The overlay groups: the real routines, the system library's overlay calls doubled.
        for (u32 pool : {0x020040A0u, 0x020047CCu, 0x02004ED8u}) Plant32(pool, kGroupSlots);
        for (u32 pool : {0x020040A4u, 0x020047D0u, 0x02004EDCu}) Plant32(pool, kGroupLocation);
        for (u32 pool : {0x020040A8u, 0x020047D4u, 0x02004EE0u}) Plant32(pool, kGroupMessage);
        for (u32 k = 1; k <= 36; k++) {
            Plant32(0x020047D8 + 4 * (k - 1), 100 + k);
            Plant32(0x02004EE4 + 4 * (k - 1), 200 + k);
        }
        for (const fen::Routine* rt :
             {&FileAccessBegin_routine, &FileAccessEnd_routine, &SysICacheInvalidateAll_routine,
              &SysDCacheFlushAll_routine, &FsOverlayStart_routine, &FatalErrorCheck_routine})
            Stub(*rt);
        Stub(FsOverlayInfoGet_routine, [](u32* r) {
            trace.push_back("load " + std::to_string(r[2] - 100));
            return 1u;
        });
        Stub(FsOverlayLoadImage_routine, [](u32*) { return 1u; });
        Stub(FsOverlayUnloadById_routine, [](u32* r) {
            trace.push_back("unload " + std::to_string(r[1] - 200));
            return 1u;
        });
        Double(OverlayGroupLoad_routine.address, OverlayGroupLoad);
        Call(ProcMgrCreate_routine, {});
    }
    void Desc(u32 at, u32 group, u32 start, u32 exit, u32 update) {
        Plant32(at, group), Plant32(at + 4, start), Plant32(at + 8, exit), Plant32(at + 12, update);
    }
    u32 Current() {
        for (u32 d : {kIdle, kDescA, kDescB, kDescC}) {
            bool same = true;
            for (u32 i = 0; i < 16; i += 4) same = same && Peek32(kMgr + 196 + i) == Peek32(d + i);
            if (same) return d;
        }
        return 0;
    }
    u32 State() { return Peek32(kMgr + 212); }
    // The state word stored whole: its states are small, so a halfword store would leave the same bytes.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a >= kMgr + 212 && a < kMgr + 216 ? 4 : 0; });
    }
    // The sequencer block's first 216 bytes as a step or reset must leave them (nothing pending: the
    // idle descriptor there; no stop; the current process and its state), the rest of the block as
    // before, and the group-loaded byte and the group records as the group routines left them (their
    // own tests check those).
    std::vector<fentest::ChangedBytes> Settled(MemoryWatch& watch, std::vector<u8> block, u32 current, u32 state) {
        CheckStoreWidths(watch);
        block.resize(216);
        const std::vector<u8> idle = Bytes(kIdle, 16), now = Bytes(current, 16);
        std::copy(idle.begin(), idle.end(), block.begin() + 20);
        std::copy(now.begin(), now.end(), block.begin() + 196);
        block[16] = block[192] = 0;
        for (u32 k = 0; k < 4; k++) block[212 + k] = static_cast<u8>(state >> (8 * k));
        std::vector<fentest::ChangedBytes> rows = {{kMgr, block}};
        for (const fentest::ChangedBytes& c :
             watch.AsLeftWithin({{kMgr + 216, kMgr + 217}, {kGroupSlots, kGroupSlots + 0x300}}))
            rows.push_back(c);
        return rows;
    }
};

TEST_F(SequencerTest, CreateLeavesAnIdleSequencerAndThePromptBlocks) {
    ExpectAllocations(std::vector<std::pair<u32, u32>>{{220, 1}});
    EXPECT_EQ(Peek32(kCell), kMgr);
    // Once more under the watch: the block as the allocator hands it over (0xA5), then
    // the descriptors and flags; the parameter block and the bytes between stay.
    Plant32(kCell, 0x5A5A5A5A);
    ClearCalls();
    MemoryWatch watch = WatchMemory();
    Call(ProcMgrCreate_routine, {});
    const u32 mgr = Peek32(kCell);
    ExpectAllocations(std::vector<std::pair<u32, u32>>{{220, 1}});
    std::vector<u8> block(220, 0xA5);
    const std::vector<u8> idle = Bytes(kIdle, 16);
    for (u32 at : {0u, 20u, 196u}) std::copy(idle.begin(), idle.end(), block.begin() + at);
    for (u32 at : {16u, 192u, 216u}) block[at] = 0;
    for (u32 at : {36u, 212u}) std::fill(block.begin() + at, block.begin() + at + 4, 0);
    watch.ExpectChanges({fentest::At32(kCell, mgr), {mgr, block}});
    EXPECT_EQ(Count(PromptSystemCreate_routine), 1u);
    EXPECT_TRUE(trace.empty()) << "nothing to exit at creation";
    // The block, then the prompt blocks: no exit routine or unload on the way.
    ExpectCallList({{MemAlloc_routine.address, {220, 1}}, {PromptSystemCreate_routine.address, {}}});
}

// The exit alone: the current exit routine when there is one, then the unload of the current group only
// when the sequencer loaded it, that flag cleared; the descriptor and the state stay.
TEST_F(SequencerTest, ExitCurrentRunsTheExitAndUnloadsOnlyALoadedGroup) {
    Spy(IdDispatch37B_routine.address);
    struct Case {
        u32 exit, loaded, group;
        std::vector<fentest::CallRow> calls;
    } cases[] = {
        {0, 0, 7, {}},
        {kExitB, 0, 7, {{kExitB, {}}}},
        {0, 0x80, 35, {{IdDispatch37B_routine.address, {35}}}},
        {kExitA, 1, 2, {{kExitA, {}}, {IdDispatch37B_routine.address, {2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        Desc(kMgr + 196, c.group, 0x0210DEAD, c.exit, 0x0210BEEF);
        Put8(kMgr + 216, c.loaded);
        Plant32(kMgr + 212, 2);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        Call(ProcMgrExitCurrent_routine, {});
        if (c.loaded)
            watch.ExpectChanges({fentest::At8(kMgr + 216, 0)});
        else
            watch.ExpectUnchanged();
        ExpectCallList(c.calls);
    }
}

// One frame: the requests of the game thread, the sequencer's step, and what ran.
struct Frame {
    std::vector<std::pair<u32, u32>> requests; // (descriptor, expected answer)
    bool stop;
    u32 residentBase; // planted as the resident base group before the step, when non-zero
    std::vector<std::string> ran;
    u32 current, state;
    // The step's own calls: descriptor compares (a, b), residency asks (group), exits.
    std::vector<fentest::ArgList> compares, asks;
    size_t exits;
};

TEST_F(SequencerTest, SwitchesProcessesOverSeveralFrames) {
    results[kUpdateA] = {1, 1, 4, 1};
    results[kUpdateB] = {3, 0};
    results[kStartC] = {0};
    // B's second update requests A from inside the step and returns 0.
    u32 bUpdates = 0;
    sideWork[kUpdateB] = [&] {
        if (++bUpdates != 2) return;
        u32* r = recomp.regs;
        const u32 saved[] = {r[0], r[1], r[2], r[3], r[4], r[5], r[fen::LR]};
        r[0] = kDescA;
        r[fen::LR] = fentest::kTestReturn;
        RecompCallAddress(ProcRequest_routine.address);
        EXPECT_EQ(r[0], 1u) << "request from inside an update";
        r[0] = saved[0], r[1] = saved[1], r[2] = saved[2], r[3] = saved[3], r[4] = saved[4], r[5] = saved[5];
        r[fen::LR] = saved[6];
    };
    // clang-format off
    constexpr u32 c = kMgr + 196, copy = kStackTop - 12 - 16; // the current descriptor; the step's stack copy
    const fentest::ArgList toIdle = {c, kIdle};
    const Frame frames[] = {
        {{{kDescA, 1}}, false, 0, {}, kDescA, 1, {toIdle}, {}, 0},           // pending becomes current, start due
        {{}, false, 0, {"load 2", "start A", "update A"}, kDescA, 2, {}, {{2}}, 0}, // group, start, update
        {{{kDescB, 1}, {kDescB, 0}}, false, 0,                               // the pending one again is ignored
             {"update A", "exit A", "unload 2"}, kDescB, 1, {toIdle}, {}, 1},  // exit at the end of the same step
        {{{kDescB, 0}}, false, 0, {"update B"}, kDescB, 3, {{copy, c}}, {{0}}, 0}, // no start; result 3 ends it
        {{{kDescB, 0}}, false, 0, {}, kDescB, 3, {}, {}, 0},                 // ended stays current, nothing runs
        {{{kDescC, 1}, {kDescA, 1}}, false, 0, {"exit B"}, kDescA, 1, {toIdle}, {}, 1}, // A replaces C; B no group
        {{{kDescC, 1}}, false, 3, {"start C"}, kDescC, 3, {}, {{3}}, 0},     // A never started: no exit; start 0
        {{}, true, 0, {"exit C"}, kIdle, 0, {toIdle}, {}, 1},                // stop exits; the resident group stays
        {{{kDescA, 1}}, false, 0, {}, kDescA, 1, {toIdle}, {}, 0},
        {{}, true, 0, {}, kIdle, 0, {}, {}, 0},                              // a stop before the due start: no start
        {{{kDescA, 1}}, false, 0, {}, kDescA, 1, {toIdle}, {}, 0},
        {{}, false, 0, {"load 2", "start A", "update A", "exit A", "unload 2"}, kIdle, 0, // result 4
             {{copy, c}}, {{2}}, 1},
        {{}, true, 0, {}, kIdle, 0, {toIdle}, {}, 0},                        // stop while idle only clears it
        {{{kDescB, 1}}, false, 0, {}, kDescB, 1, {toIdle}, {}, 0},
        {{}, false, 0, {"update B", "exit B"}, kDescA, 1,                    // requested from inside: switch now
             {{kDescA, c}, toIdle}, {{0}}, 1},
        {{}, false, 0, {"load 2", "start A", "update A"}, kDescA, 2, {}, {{2}}, 0},
    };
    // clang-format on
    // The step's own callees run for real, recorded: a compare with its descriptors exchanged or
    // taken from a neighbour answers alike, the call list does not.
    Through(Desc16Equal_routine.address, &Desc16Equal);
    Through(IdDispatch37A_routine.address, &IdDispatch37A);
    Through(ProcMgrExitCurrent_routine.address, &ProcMgrExitCurrent);
    int n = 0;
    for (const Frame& fr : frames) {
        SCOPED_TRACE(++n);
        trace.clear();
        for (auto [desc, answer] : fr.requests) EXPECT_EQ(Run(ProcRequest_routine, {desc}), answer);
        if (fr.stop) Put8(kMgr + 192, 1);
        if (fr.residentBase) Plant32(kGroupSlots + 8, fr.residentBase); // C neither loads nor unloads it
        const std::vector<u8> before = Bytes(kMgr, 220);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ProcMgrRun_routine, {});
        ExpectCallsTo(Desc16Equal_routine, fr.compares);
        ExpectCallsTo(IdDispatch37A_routine, fr.asks);
        ExpectCallsTo(ProcMgrExitCurrent_routine, std::vector<fentest::ArgList>(fr.exits));
        watch.ExpectChanges(Settled(watch, before, fr.current, fr.state));
        if (fr.residentBase) {
            EXPECT_EQ(Peek32(kGroupSlots + 8), fr.residentBase);
        }
        EXPECT_EQ(trace, fr.ran);
        EXPECT_EQ(Current(), fr.current);
        EXPECT_EQ(State(), fr.state);
        EXPECT_EQ(Peek8(kMgr + 192), 0u) << "the stop flag is consumed";
    }
    EXPECT_EQ(Peek32(kGroupSlots + 8), 2u);
    // A reset: the current process exited, everything idle, the parameter word cleared.
    for (bool running : {true, false}) {
        SCOPED_TRACE(running);
        trace.clear();
        Plant32(kMgr + 36, 0x5A5A5A5A), Put8(kMgr + 192, 0x5A);
        std::vector<u8> before = Bytes(kMgr, 220);
        const std::vector<u8> idle = Bytes(kIdle, 16);
        std::copy(idle.begin(), idle.end(), before.begin());
        std::fill(before.begin() + 36, before.begin() + 40, 0);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ProcMgrReset_routine, {});
        watch.ExpectChanges(Settled(watch, before, kIdle, 0));
        // The current descriptor is asked against the idle one.
        ExpectCallsTo(Desc16Equal_routine, {{kMgr + 196, kIdle}});
        ExpectCallsTo(ProcMgrExitCurrent_routine, std::vector<fentest::ArgList>(running ? 1 : 0));
        const std::vector<std::string> exited = {"exit A", "unload 2"};
        EXPECT_EQ(trace, running ? exited : std::vector<std::string>{}) << "a reset while idle exits nothing";
    }
}

TEST_F(SequencerTest, RequestWithAStopPendingCancelsTheStop) {
    Run(ProcRequest_routine, {kDescB});
    Call(ProcMgrRun_routine, {});
    Call(ProcMgrRun_routine, {});
    EXPECT_EQ(State(), 2u);
    Put8(kMgr + 192, 1);
    EXPECT_EQ(Run(ProcRequest_routine, {kDescA}), 1u);
    EXPECT_EQ(Peek8(kMgr + 192), 0u);
    trace.clear();
    Call(ProcMgrRun_routine, {});
    EXPECT_EQ(trace, (std::vector<std::string>{"update B", "exit B"}));
    EXPECT_EQ(Current(), kDescA);
    EXPECT_EQ(State(), 1u);
}

TEST_F(SequencerTest, AResultOfFourConsumesAStopThatFollowedARequest) {
    results[kUpdateA] = {1, 4};
    Run(ProcRequest_routine, {kDescA});
    Call(ProcMgrRun_routine, {});
    Call(ProcMgrRun_routine, {});
    ASSERT_EQ(State(), 2u);
    // B is accepted, then a stop arrives in the same frame; A ends with 4.
    EXPECT_EQ(Run(ProcRequest_routine, {kDescB}), 1u);
    Put8(kMgr + 192, 1);
    trace.clear();
    Call(ProcMgrRun_routine, {});
    EXPECT_EQ(trace, (std::vector<std::string>{"update A", "exit A", "unload 2"}));
    EXPECT_EQ(Current(), kDescB);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Peek8(kMgr + 192), 0u);
    // B runs: the stop went with A.
    trace.clear();
    Call(ProcMgrRun_routine, {});
    EXPECT_EQ(trace, (std::vector<std::string>{"update B"}));
    EXPECT_EQ(Current(), kDescB);
    EXPECT_EQ(State(), 2u);
}

// An update that resets the sequencer itself and then ends (3) or exits (4): the copy no longer
// matches the current descriptor, so the step neither ends the idle process nor exits again.
TEST_F(SequencerTest, AnUpdateThatResetTheSequencerEndsNothing) {
    Through(ProcMgrExitCurrent_routine.address, &ProcMgrExitCurrent);
    for (u32 result : {3u, 4u}) {
        SCOPED_TRACE(result);
        Call(ProcMgrReset_routine, {});
        results[kUpdateA] = {1, result};
        Run(ProcRequest_routine, {kDescA});
        Call(ProcMgrRun_routine, {});
        Call(ProcMgrRun_routine, {});
        ASSERT_EQ(State(), 2u);
        sideWork[kUpdateA] = [this] {
            u32* r = recomp.regs;
            const u32 saved[] = {r[4], r[5], r[fen::LR]};
            r[fen::LR] = fentest::kTestReturn;
            RecompCallAddress(ProcMgrReset_routine.address);
            r[4] = saved[0], r[5] = saved[1], r[fen::LR] = saved[2];
        };
        trace.clear();
        fentest::callLog.calls.clear();
        Call(ProcMgrRun_routine, {});
        sideWork.clear();
        EXPECT_EQ(trace, (std::vector<std::string>{"update A", "exit A", "unload 2"}));
        ExpectCallsTo(ProcMgrExitCurrent_routine, {{}}); // the reset's own exit only
        EXPECT_EQ(Current(), kIdle);
        EXPECT_EQ(State(), 0u);
    }
}

TEST_F(SequencerTest, QueriesSeePendingStartingRunningAndEndedProcesses) {
    auto asked = [&](u32 desc) { return CallChanging(ProcIsRequested_routine, {desc}, {}); }; // a query
    EXPECT_EQ(asked(0), 0u);
    EXPECT_EQ(asked(kIdle), 1u) << "the idle descriptor is current";
    EXPECT_EQ(asked(kDescA), 0u);
    Run(ProcRequest_routine, {kDescA});
    EXPECT_EQ(asked(0), 1u) << "pending";
    EXPECT_EQ(asked(kDescA), 1u);
    EXPECT_EQ(asked(kDescB), 0u);
    // Each compare takes the descriptor asked about (or the manager's pending one) first: pending
    // before current, the idle descriptor second.
    Through(Desc16Equal_routine.address, &Desc16Equal);
    ClearCalls();
    EXPECT_EQ(asked(kDescB), 0u);
    ExpectCallsTo(Desc16Equal_routine, {{kDescB, kMgr + 20}, {kDescB, kMgr + 196}});
    ClearCalls();
    EXPECT_EQ(asked(0), 1u);
    ExpectCallsTo(Desc16Equal_routine, {{kMgr + 20, kIdle}});
    Call(ProcMgrRun_routine, {});
    EXPECT_EQ(asked(0), 1u) << "start due";
    results[kUpdateA] = {3};
    Call(ProcMgrRun_routine, {});
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(asked(0), 1u) << "ended";
    EXPECT_EQ(asked(kDescA), 1u);
    // The state is the whole word: ones whose low half alone is start due or running start and step
    // nothing, with no request or stop waiting.
    for (u32 state : {0x10001u, 0x10002u}) {
        SCOPED_TRACE(state);
        Plant32(kMgr + 212, state);
        fentest::callLog.calls.clear();
        CallChanging(ProcMgrRun_routine, {}, {});
        ExpectCallList({});
    }
    Plant32(kMgr + 212, 3);
    // A pending idle descriptor does not count.
    Call(ProcMgrReset_routine, {});
    Put8(kMgr + 16, 1);
    ClearCalls();
    EXPECT_EQ(asked(0), 0u);
    ExpectCallsTo(Desc16Equal_routine, {{kMgr + 20, kIdle}, {kMgr + 196, kIdle}});
    // Desc16Equal: null is the idle descriptor, all four words count.
    EXPECT_EQ(CallChanging(Desc16Equal_routine, {0, kIdle}, {}), 1u);
    EXPECT_EQ(CallChanging(Desc16Equal_routine, {kIdle, 0}, {}), 1u);
    EXPECT_EQ(CallChanging(Desc16Equal_routine, {kDescA, kDescA}, {}), 1u);
    // Each word compared whole, the last one too.
    const u32 other = 0x02100080;
    for (u32 word = 0; word < 4; word++)
        for (u32 bit : {0x1u, 0x100u, 0x10000u, 0x80000000u}) {
            SCOPED_TRACE(testing::Message() << word << " " << bit);
            Desc(other, 2, kStartA, kExitA, kUpdateA);
            Plant32(other + 4 * word, Peek32(other + 4 * word) ^ bit);
            EXPECT_EQ(CallChanging(Desc16Equal_routine, {kDescA, other}, {}), 0u);
        }
}

TEST_F(SequencerTest, ParametersStayForTheStartedProcess) {
    for (u32 i = 0; i < 152; i += 4) Plant32(kParams + i, 0x1000 + i);
    Fill(kOut, 152, 0x77);
    // An accepted request: the pending flag and descriptor, the word, the block when given.
    auto accepted = [&](u32 desc, u32 word, std::vector<u8> block) {
        std::vector<fentest::ChangedBytes> out = {fentest::At8(kMgr + 16, 1),
                                                  fentest::At8(kMgr + 192, 0),
                                                  {kMgr + 20, Bytes(desc, 16)},
                                                  fentest::At32(kMgr + 36, word)};
        if (!block.empty()) out.push_back({kMgr + 40, block});
        return out;
    };
    constexpr u32 kWord = 0x80010105; // every byte of the word counts
    // A plain request carries no parameter: the destination stays untouched.
    Put8(kMgr + 192, 1); // a stop each accepted request cancels
    MemoryWatch plain = WatchMemory();
    Run(ProcRequest_routine, {kDescA});
    plain.ExpectChanges(accepted(kDescA, 0, {}));
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Run(ProcParamGet_routine, {kOut}), 0u);
    none.ExpectUnchanged();
    Put8(kMgr + 192, 1);
    MemoryWatch with = WatchMemory();
    EXPECT_EQ(Run(ProcRequestWithParam_routine, {kDescB, kWord, kParams}), 1u);
    with.ExpectChanges(accepted(kDescB, kWord, Bytes(kParams, 152)));
    MemoryWatch get = WatchMemory();
    EXPECT_EQ(Run(ProcParamGet_routine, {kOut}), kWord);
    get.ExpectChanges({{kOut, Bytes(kParams, 152)}});
    // A null block with a non-zero word hands on the block left by the earlier request.
    Fill(kOut, 152, 0x77);
    Plant32(kParams, 0xDEAD);
    Put8(kMgr + 192, 1);
    MemoryWatch null = WatchMemory();
    EXPECT_EQ(Run(ProcRequestWithParam_routine, {kDescC, 7, 0}), 1u);
    null.ExpectChanges(accepted(kDescC, 7, {}));
    EXPECT_EQ(Run(ProcParamGet_routine, {kOut}), 7u);
    EXPECT_EQ(Peek32(kOut), 0x1000u);
    // Refused requests change nothing.
    Through(Desc16Equal_routine.address, &Desc16Equal);
    const size_t from = fentest::callLog.calls.size();
    MemoryWatch refused = WatchMemory();
    EXPECT_EQ(Run(ProcRequestWithParam_routine, {kDescC, 9, kParams}), 0u); // the pending one
    EXPECT_EQ(Run(ProcRequest_routine, {kDescC}), 0u);
    EXPECT_EQ(Run(ProcRequestWithParam_routine, {kIdle, 9, kParams}), 0u); // the current one
    refused.ExpectUnchanged();
    // The request is asked against the current descriptor, then against the pending one.
    ExpectCallsTo(
        Desc16Equal_routine,
        {{kDescC, kMgr + 196}, {kDescC, kMgr + 20}, {kDescC, kMgr + 196}, {kDescC, kMgr + 20}, {kIdle, kMgr + 196}},
        from);
    EXPECT_EQ(Run(ProcParamGet_routine, {kOut}), 7u);
    // A plain request over a word with both halves set clears the whole word.
    Plant32(kMgr + 36, kWord);
    Put8(kMgr + 192, 1);
    MemoryWatch cleared = WatchMemory();
    EXPECT_EQ(Run(ProcRequest_routine, {kDescA}), 1u);
    cleared.ExpectChanges(accepted(kDescA, 0, {}));
}

} // namespace
} // namespace sequencer_test
