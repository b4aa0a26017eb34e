// The top-level routine against recording doubles on every callee: the
// start-up order, the first pass chosen by the start kind, the save reload
// and the mode dispatch, pass by pass. The routine never returns; the double
// at the first call of a pass parks the game fiber once the passes wanted
// have run.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "game/main/overlay_calls/layout.h"
#include "game/tests/fixture/game_test.h"

namespace top_level_test {
namespace {

using Rec = fentest::Call;
using fentest::GameTest;
using fen::u32;

constexpr u32 kScene = 0x022DC240, kSide = 0x022BE0C8, kSmall = 0x022E82CC, kModeLoop = 0x022C288C;
constexpr u32 kLoad = 0x020040AC, kUnload = 0x02004868;
constexpr u32 kStartKind = 0x020024A0, kSaveProbe = 0x0204926C, kSaveRead = 0x02049370;
constexpr u32 kPassStart = 0x02048624, kModeByte = 0x0204B018, kCountKind = 0x0205B97C;
constexpr u32 kDebug = 0x0200C1FC, kVar4AGet = 0x0204C8EC, kUpdatePair = 0x0204C618;
constexpr u32 kPoolTable = 0x02066374, kPoolFormat = 0x02066378, kPairPool = 0x02065CAC;
constexpr u32 kTableWordAt = 0x02100000, kFormat = 0x02100100, kPairTable = 0x02100200;
constexpr u32 kResTable = 0x021C5150; // the word behind the pool word: a table address, past a halfword

// Every callee in start-up order, then those of the loop.
constexpr u32 kStartup[] = {kStartKind, 0x02065C84, 0x020205E4, 0x0202593C, 0x0201DD90, 0x0201BB3C, 0x0201D7A8,
                            0x0201D3BC, 0x0201F208, 0x0200C2DC, 0x0204AB18, 0x0204D780, 0x02025AD8, 0x02026E78,
                            0x020346C0, kModeByte,  0x02027A80, 0x0204A1A4, 0x02048420, 0x02006DA4, kSaveProbe};
constexpr u32 kMiddle[] = {0x0204FA24, 0x0204F9B8, 0x0204D108, 0x02052C3C, 0x020133C4,
                           0x0200CA8C, 0x0205C73C, 0x0205B44C, 0x02006DA4, 0x0204B04C};
constexpr u32 kOthers[] = {0x0204B434, 0x02048430, kPassStart,  kSaveRead,  0x02048454, 0x0204AF98, 0x02027180,
                           0x020205F8, kCountKind, kDebug,      kVar4AGet,  0x020484C0, 0x02048644, 0x0204C918,
                           0x0204C900, 0x020484E8, kUpdatePair, 0x020485C4, 0x020485D8, 0x0204872C, kLoad,
                           kUnload,    kScene,     kSide,       kSmall,     kModeLoop};

// A call as the test compares it: the callee and its r0 (kAny: not compared).
constexpr u32 kAny = 0xA5A5A5A5;
struct Step {
    u32 address, r0 = kAny;
    bool operator==(const Step& o) const {
        return address == o.address && (r0 == kAny || o.r0 == kAny || r0 == o.r0);
    }
};
void PrintTo(const Step& s, std::ostream* os) { *os << std::hex << "{0x" << s.address << ", 0x" << s.r0 << "}"; }
using Steps = std::vector<Step>;

// A routine run between the loads of two groups.
Steps Pair(u32 first, u32 second, u32 target, u32 arg) {
    return {{kLoad, first}, {kLoad, second}, {target, arg}, {kUnload, second}, {kUnload, first}};
}
Steps Scene(u32 arg) { return Pair(2, 15, kScene, arg); }
Steps Side(u32 arg) { return Pair(1, 4, kSide, arg); }
Steps operator+(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TopLevelTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        for (u32 a : kStartup) Spy(a);
        for (u32 a : kMiddle) Spy(a);
        for (u32 a : kOthers) Spy(a);
        Fake(kStartKind, [this](u32*) { return startKind; });
        Fake(kSaveProbe, [this](u32*) { return probe; });
        Fake(kSaveRead, [this](u32*) { return fentest::PopFront(saveStatus); });
        Fake(kSide, [this](u32*) { return fentest::PopFront(sideResults); });
        Fake(kModeLoop, [this](u32*) { return fentest::PopFront(modeResults); });
        Fake(kCountKind, [this](u32* r) { return r[0] == 1 ? kind1 : r[0] == 7 ? kind7 : 0u; });
        Fake(kVar4AGet, [](u32*) { return 0x4Au; });
        Fake(kPassStart, [this](u32*) {
            if (++passes > wantedPasses)
                for (;;) fen::Cycles(1000);
        });
        Plant32(kPoolTable, kTableWordAt);
        Plant32(kTableWordAt, kResTable);
        Plant32(kPoolFormat, kFormat);
        Plant32(kPairPool, kPairTable);
    }
    // Fresh counters and an empty log for the next case.
    void Reset() {
        fentest::callLog.calls.clear();
        passes = 0;
        startKind = 1, probe = 0, kind1 = 0, kind7 = 0;
        saveStatus.clear(), sideResults.clear(), modeResults.clear();
    }
    // Runs the routine until `n` loop passes are done; the calls it made.
    Steps Run(int n) {
        wantedPasses = n;
        nds->arm9.R[13] = kStackTop;
        // Every callee is a double: what the routine keeps (the start kind, the copied byte, the save
        // header word) lives in registers and its own frame, so nothing else may change.
        fentest::MemoryWatch watch = WatchMemory();
        fentest::GuestCallResult out = CallOnGame(GameTopLevel_routine.address, {}, {}, {}, 400);
        watch.ExpectUnchanged();
        EXPECT_FALSE(out.returned);
        EXPECT_EQ(passes, n + 1);
        Steps steps;
        for (const Rec& c : fentest::callLog.calls) steps.push_back({c.address, c.r0});
        for (Step& st : steps)
            if (!Argued(st.address)) st.r0 = kAny;
        return steps;
    }
    // The calls from the first call of pass `k` (1-based) to the next.
    static Steps Pass(const Steps& all, int k) {
        Steps out;
        int seen = 0;
        for (size_t i = 0; i < all.size(); i++) {
            bool start = all[i].address == kModeByte && i + 1 < all.size() && all[i + 1].address == kPassStart;
            if (start) seen++;
            if (seen == k) out.push_back(all[i]);
        }
        return out;
    }

    // Steps as whole calls, each with the arguments its callee takes: the block reset's
    // 128 entries, the clear of variable 0x5C, the pair update of `var`, the state
    // table's kind with 0 and the trace's value of variable 0x4A.
    static std::vector<fentest::CallRow> Whole(const Steps& steps, u32 var = 0) {
        std::vector<fentest::CallRow> rows;
        for (const Step& st : steps) {
            if (!Argued(st.address)) {
                rows.push_back({st.address, {}});
                continue;
            }
            EXPECT_NE(st.r0, kAny) << std::hex << st.address << " takes an argument";
            switch (st.address) {
            case 0x0201D3BC: rows.push_back({st.address, {st.r0, 128}}); break;
            case 0x0204B434: rows.push_back({st.address, {st.r0, 0x5C}}); break;
            case kUpdatePair: rows.push_back({st.address, {st.r0, var, 0}}); break;
            case kCountKind: rows.push_back({st.address, {st.r0, 0}}); break;
            case kDebug: rows.push_back({st.address, {st.r0, 0x4A}}); break;
            default: rows.push_back({st.address, {st.r0}});
            }
        }
        return rows;
    }
    // Pass `k`'s calls (as `Pass` cuts them) compared whole against `expected`.
    // With `upTo`, only the pass's first calls, as many.
    static void ExpectPassWhole(int k, const Steps& expected, u32 var = 0, size_t upTo = SIZE_MAX) {
        const std::vector<Rec>& all = fentest::callLog.calls;
        std::vector<Rec> pass;
        int seen = 0;
        for (size_t i = 0; i < all.size(); i++) {
            if (all[i].address == kModeByte && i + 1 < all.size() && all[i + 1].address == kPassStart) seen++;
            if (seen == k) pass.push_back(all[i]);
        }
        if (pass.size() > upTo) pass.resize(upTo);
        fentest::detail::CompareCalls(pass, Whole(expected, var), "of the pass");
    }
    // Callees that take an argument in r0.
    static bool Argued(u32 a) {
        for (u32 x : {kLoad, kUnload, kScene, kSide, kSmall, kModeLoop, kModeByte, kDebug, 0x0201D3BCu, 0x02027A80u,
                      kSaveProbe, 0x0204B434u, 0x0204AF98u, 0x02027180u, kUpdatePair, kCountKind, 0x0204C900u})
            if (a == x) return true;
        return false;
    }

    u32 startKind = 1, probe = 0, kind1 = 0, kind7 = 0;
    std::deque<u32> saveStatus, sideResults, modeResults;
    int passes = 0, wantedPasses = 0;
};

// The calls of a pass that runs no save reload, asks the side routine with
// `arg` and gets a mode code that runs nothing.
Steps IdlePass(u32 arg) {
    return Steps{{kModeByte, 0}, {kPassStart}, {kModeByte, 0}} + Side(arg) + Steps{{kVar4AGet}, {kDebug, kFormat}};
}
// The routine's locals: 32 bytes below the fixture's stack top (six registers, two words).
constexpr u32 kFrameLocals = 0x023F0000 - 32;
// The first pass up to its mode row: the reload (status 0, byte 9 copied into the
// frame as 0x9B and set as the frame style) and the question.
// Mode code 6 first asks the state table for kinds 1 and 7.
Steps FirstPassHead(bool asksTable) {
    Steps table = asksTable ? Steps{{kCountKind, 1}, {kCountKind, 7}} : Steps{};
    return Steps{{kModeByte, 0},     {kPassStart}, {kSaveRead},   {0x0204AF98, kFrameLocals},
                 {0x02027180, 0x9B}, {0x020205F8}, {kModeByte, 0}} +
           Side(0) + table + Steps{{kVar4AGet}, {kDebug, kFormat}};
}

TEST_F(TopLevelTest, StartUpRunsItsCallsInOrder) {
    struct Case {
        const char* name;
        u32 kind, probe;
        Steps scenes, extra;
    } cases[] = {
        {"plain start", 1, 0, Scene(1), {}},
        {"probe 1 shows two scenes first", 3, 1, Scene(1) + Scene(4) + Scene(1), {}},
        {"kind 0 adds the extra scenes", 0, 0, Scene(2), Scene(3) + Steps{{0x0204B434, 0}} + Pair(2, 13, kSmall, 0)},
        {"kind 5 too", 5, 2, Scene(2), Scene(3) + Steps{{0x0204B434, 0}} + Pair(2, 13, kSmall, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        startKind = c.kind;
        probe = c.probe;
        sideResults = {0, 8};
        modeResults = {0};
        Steps all = Run(0);
        Steps expected;
        for (u32 a : kStartup) expected.push_back({a});
        expected[7].r0 = kResTable; // the block reset gets the whole word behind the pool word
        expected[15].r0 = 0;        // mode byte 0
        expected[16].r0 = 2;
        expected[20].r0 = kStackTop - 32 + 4;
        expected = expected + c.scenes;
        for (u32 a : kMiddle) expected.push_back({a});
        expected = expected + c.extra + Side(4) + Steps{{0x02048430}, {kModeByte, 0}, {kPassStart}};
        EXPECT_EQ(all, expected);
        ExpectCallList(Whole(expected));
        EXPECT_EQ(CallsTo(0x0201D3BC)[0].r1, 128u);
        if (!c.extra.empty()) {
            EXPECT_EQ(CallsTo(0x0204B434)[0].r1, 0x5Cu);
        }
    }
}

TEST_F(TopLevelTest, HalfPairTableClearZeroesSixteenBytesOnly) {
    RemoveRow(HalfPairTableClear_routine.address);
    Fill(kPairTable - 4, 24, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    CallAt(HalfPairTableClear_routine.address, {});
    // Both halfwords of each of the four pairs, in order, and nothing else.
    std::vector<fentest::BusStore> stores;
    for (u32 i = 0; i < 4; i++)
        stores.insert(stores.end(), {{kPairTable + 4 * i, 2, 0}, {kPairTable + 4 * i + 2, 2, 0}});
    watch.ExpectStores(stores);
    watch.ExpectChanges({fentest::ZerosAt(kPairTable, 16)});
}

TEST_F(TopLevelTest, FirstPassModeComesFromTheStartKind) {
    // Kinds 6 to 21 name the mode; the others ask the side routine, which
    // answers 7 here. Codes 14 and up (kinds 15 to 21) run no mode.
    struct Case {
        u32 kind;
        int askWith; // -1: no question on the first pass
        int modeArg; // -1: no mode run
        u32 modeByte;
    } cases[] = {
        {0, 0, 1, 3},    {1, 0, 1, 3},    {2, 1, 1, 3},    {3, 2, 1, 3},   {4, 0, 1, 3},
        {5, 0, 1, 3},    {6, -1, 0, 2},   {7, -1, 0, 3},   {9, -1, 1, 3},  {10, -1, 2, 2},
        {11, -1, 3, 2},  {12, -1, 1, 4},  {13, -1, 1, 4},  {14, -1, 1, 5}, {15, -1, -1, 0},
        {17, -1, -1, 0}, {18, -1, -1, 0}, {21, -1, -1, 0}, {22, 0, 1, 3},  {0xFFFFFFFF, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Reset();
        startKind = c.kind;
        sideResults = {0, 7};
        modeResults = {0};
        Steps first = Pass(Run(1), 1);
        std::vector<Rec> sides = CallsTo(kSide);
        ASSERT_EQ(sides.size(), c.askWith < 0 ? 1u : 2u);
        EXPECT_EQ(sides[0].r0, 4u); // the start-up question
        if (c.askWith >= 0) {
            EXPECT_EQ(sides[1].r0, static_cast<u32>(c.askWith));
        }
        std::vector<Rec> loops = CallsTo(kModeLoop);
        if (c.modeArg < 0) {
            EXPECT_TRUE(loops.empty());
            ASSERT_FALSE(first.empty());
            EXPECT_EQ(first.back(), (Step{kDebug, kFormat}));
        } else {
            ASSERT_EQ(loops.size(), 1u);
            EXPECT_EQ(loops[0].r0, static_cast<u32>(c.modeArg));
            Step lastByte{};
            for (const Step& st : first)
                if (st.address == kModeByte) lastByte = st;
            EXPECT_EQ(lastByte.r0, c.modeByte);
        }
    }
}

TEST_F(TopLevelTest, EachModeCodeRunsItsRow) {
    constexpr u32 kResetC = 0x020484C0, kSetup = 0x02048644, kCtx = 0x0204C918, kSet4A = 0x0204C900;
    constexpr u32 kPlace = 0x020484E8, kEnterA = 0x020485C4, kEnterB = 0x020485D8, kRestore = 0x0204872C;
    const Steps tail = Steps{{kLoad, 2}, {kModeLoop, 0}, {kUnload, 2}, {kRestore, 0}};
    auto Row = [&](Steps before, u32 arg) {
        Steps s = before + tail;
        s[s.size() - 3].r0 = arg;
        return s;
    };
    struct Case {
        u32 mode;
        Steps rows;
    } cases[] = {
        {4, Row({{kModeByte, 2}, {kResetC, 0}, {kSetup, 0}}, 0)},
        {5, Row({{kCtx}, {kSet4A, 0xC7C}, {kModeByte, 3}, {kSetup}, {kPlace}, {kUpdatePair, 2}}, 0)},
        {6, Row({{kModeByte, 2}, {kSetup, 0}}, 1)},
        {7, Row({{kModeByte, 3}, {kSetup, 0}}, 1)},
        {8, {}},
        {9, Row({{kModeByte, 2}, {kSetup, 0}}, 2)},
        {10, Row({{kModeByte, 2}, {kSetup, 0}}, 3)},
        {11, Row({{kModeByte, 4}, {kSetup, 0}, {kEnterA, 0}, {kUpdatePair, 2}}, 1)},
        {12, Row({{kModeByte, 4}, {kSetup, 0}}, 1)},
        {13, Row({{kModeByte, 5}, {kSetup, 0}, {kEnterB, 0}, {kUpdatePair, 2}}, 1)},
        {3, {}},
        {14, {}},
        {0x80000004, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Reset();
        Fake(kCtx, [](u32*) { return 0xC7Cu; });
        Fake(0x0204AF98, [this](u32* r) { Put8(r[0], 0x9B); });
        sideResults = {0, c.mode};
        modeResults = {0};
        Steps pass = Pass(Run(1), 1);
        EXPECT_EQ(pass, FirstPassHead(c.mode == 6) + c.rows);
        // (group, var, 0): modes 5, 11 and 13 each update their own variable; the pass's trace gets the
        // format and the value of variable 0x4A.
        const u32 var = c.mode == 5 ? 0x36 : c.mode == 11 ? 0x33 : c.mode == 13 ? 0x34 : 0;
        ExpectPassWhole(1, FirstPassHead(c.mode == 6) + c.rows, var);
        ExpectCallsTo(kUpdatePair,
                      var ? std::vector<fentest::ArgList>{{2, var, 0}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kDebug, {{kFormat, 0x4A}});
    }
}

TEST_F(TopLevelTest, ModeSixBecomesTenOrNineByTheStateTable) {
    struct Case {
        u32 kind1, kind7, modeArg, questions;
    } cases[] = {{0, 0, 1, 2}, {1, 0, 3, 1}, {1, 1, 3, 1}, {0, 3, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind1 * 10 + c.kind7);
        Reset();
        startKind = 8; // mode code 6
        kind1 = c.kind1, kind7 = c.kind7;
        modeResults = {0};
        sideResults = {0, 8};
        Run(1);
        EXPECT_EQ(CallsTo(kModeLoop)[0].r0, c.modeArg);
        // (kind, 0): kind 1 first, kind 7 only when there is none of kind 1.
        ExpectCallsTo(kCountKind, c.questions == 2 ? std::vector<fentest::ArgList>{{1, 0}, {7, 0}}
                                                   : std::vector<fentest::ArgList>{{1, 0}});
    }
}

TEST_F(TopLevelTest, SaveReloadFollowsTheModeLoopAndTheLoadStatus) {
    constexpr u32 kResetB = 0x02048454, kByte9 = 0x0204AF98, kStyle = 0x02027180, kTextRestart = 0x020205F8;
    // First pass reloads (L starts at 1); mode 7 runs twice, its loop returning
    // `flag`; the third pass reloads only when that flag was non-zero.
    struct Case {
        u32 status;
        Steps reload;
    } cases[] = {
        {0, {}},
        {1, Scene(4) + Side(3) + Steps{{kResetB, 0}} + Scene(6)},
        {5, Side(3) + Steps{{kResetB, 0}}},
        {2, Side(3) + Steps{{kResetB, 0}} + Scene(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Reset();
        Fake(kByte9, [this](u32* r) { Put8(r[0], 0x9B); });
        startKind = 7; // mode 5 on the first pass
        saveStatus = {c.status, 0};
        sideResults = {0, 8, 8};
        if (c.status != 0) sideResults.push_front(0); // the reload's own question
        modeResults = {3};
        Steps all = Run(3);
        Steps expected = Steps{{kModeByte, 0}, {kPassStart, 0}, {kSaveRead, 0}} + c.reload +
                         Steps{{kByte9, kStackTop - 32}, {kStyle, 0x9B}, {kTextRestart, 0}};
        Steps first = Pass(all, 1);
        first.resize(std::min(first.size(), expected.size()));
        EXPECT_EQ(first, expected);
        ExpectPassWhole(1, expected, 0, expected.size()); // the reload's calls with all their arguments
        // Mode 5's loop returned 3: the second pass reloads; mode 8 there runs
        // no loop, so L stays 3 and the third pass reloads too.
        EXPECT_EQ(Pass(all, 2)[2], (Step{kSaveRead, 0}));
        EXPECT_EQ(Pass(all, 3)[2], (Step{kSaveRead, 0}));
    }
    // A loop result of 0 skips the reload on the next pass.
    Reset();
    startKind = 7;
    saveStatus = {0};
    sideResults = {0, 8};
    modeResults = {0};
    Steps all = Run(2);
    EXPECT_EQ(Pass(all, 2), IdlePass(0));
    ExpectPassWhole(2, IdlePass(0));
}

TEST_F(TopLevelTest, UnloadedOverlayCodeRunsInTheInterpreter) {
    // No translation and no double at the side routine: the code found there
    // runs (mov r0, #9; bx lr), and mode code 9 runs the mode loop with 2.
    FEN_REQUIRE_INTERPRETER();
    RemoveRow(kSide);
    Plant32(kSide, 0xE3A00009);
    Plant32(kSide + 4, 0xE12FFF1E);
    startKind = 1;
    modeResults = {0};
    Run(1);
    ASSERT_EQ(CallsTo(kModeLoop).size(), 1u);
    EXPECT_EQ(CallsTo(kModeLoop)[0].r0, 2u);
}

TEST_F(TopLevelTest, SidePairCallLoadsGroupsOnlyWhenGroupOneIsOut) {
    constexpr u32 kGroupLoaded = 0x02003ED0;
    for (u32 loaded : {0u, 1u}) {
        SCOPED_TRACE(loaded);
        Reset();
        Fake(kGroupLoaded, [loaded](u32* r) { return r[0] == 1 ? loaded : 0xBAD; });
        fentest::MemoryWatch watch = WatchMemory();
        CallAt(SidePairCall3_routine.address, {});
        watch.ExpectUnchanged(); // the groups' loads and the side routine are doubles here
        Steps all;
        for (const Rec& c : fentest::callLog.calls)
            if (c.address != kGroupLoaded) all.push_back({c.address, c.r0});
        EXPECT_EQ(all, loaded ? (Steps{{kSide, 3}}) : Side(3));
        // (group 1) asked first, then the groups' loads and the side routine with all their arguments.
        std::vector<fentest::CallRow> rows = {{kGroupLoaded, {1}}};
        for (const fentest::CallRow& row : Whole(loaded ? (Steps{{kSide, 3}}) : Side(3))) rows.push_back(row);
        ExpectCallList(rows);
    }
}

} // namespace
} // namespace top_level_test
