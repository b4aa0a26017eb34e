// The game fixture's own checks, each shown catching what it is for: a call
// that breaks the calling convention, memory that reads as poison, the
// memory map, the memory watch over every store path, and the whole-list
// comparison of the doubles' calls.
#include <gtest/gtest-spi.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace fixture_test {
namespace {
using namespace fentest;

constexpr u32 kRoutine = 0x023A0000, kHelper = 0x023A0100, kRecord = 0x02310000; // no routine lies there

// The failure messages `body` raises, without failing the test.
std::vector<std::string> FailuresOf(const std::function<void()>& body) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        body();
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); i++) out.push_back(results.GetTestPartResult(i).message());
    return out;
}
bool Mentions(const std::vector<std::string>& failures, const std::string& text) {
    for (const std::string& f : failures)
        if (f.find(text) != std::string::npos) return true;
    return false;
}

class FixtureTest : public GameTest {};

// Stand-ins for a routine, each keeping or breaking one part of the convention.
void Keeps() { fen::ReturnToLr(); }
void ClobbersR6() {
    recomp.regs[6] = 0;
    fen::ReturnToLr();
}
void ClobbersR11() {
    recomp.regs[11] += 1;
    fen::ReturnToLr();
}
void LeavesSpLow() {
    recomp.regs[13] -= 8;
    fen::ReturnToLr();
}

TEST_F(FixtureTest, ACallThatBreaksTheConventionFailsNamingTheRegister) {
    const struct {
        const char* what;
        RecompNative native;
        const char* failure; // empty: none
    } cases[] = {
        {"keeps everything", &Keeps, ""},
        {"r6 lost", &ClobbersR6, "r6 came back 0x00000000"},
        {"r11 changed", &ClobbersR11, "r11 came back"},
        {"SP 8 bytes low", &LeavesSpLow, "SP came back"},
    };
    for (const auto& c : cases) {
        Double(kRoutine, c.native);
        const auto failures = FailuresOf([&] { Call(fen::Routine{kRoutine, kMainProgram}, {}); });
        if (*c.failure == '\0')
            EXPECT_TRUE(failures.empty()) << c.what;
        else
            EXPECT_TRUE(Mentions(failures, c.failure) && Mentions(failures, "0x23a0000")) << c.what;
    }
    // The convention a contract gives, stated with its reason, for the next call.
    Double(kRoutine, &ClobbersR6);
    ExpectsConvention(Convention::Leaves(1u << 6), "hands a result back in r6");
    EXPECT_TRUE(FailuresOf([&] { Call(fen::Routine{kRoutine, kMainProgram}, {}); }).empty());
    EXPECT_FALSE(FailuresOf([&] { Call(fen::Routine{kRoutine, kMainProgram}, {}); }).empty()) << "only the next";
    Double(kRoutine, &LeavesSpLow);
    ExpectsConventionThroughout(Convention::MovesSp(), "pops its caller's frame");
    for (int i = 0; i < 2; i++)
        EXPECT_TRUE(FailuresOf([&] { Call(fen::Routine{kRoutine, kMainProgram}, {}); }).empty());
}

// A double that calls guest code gives its own caller r4-r11 back: the
// routine under test sees nothing of the nested call's marks.
TEST_F(FixtureTest, ADoubleThatCallsGuestCodeKeepsItsCallersRegisters) {
    Double(kHelper, &Keeps);
    Fake(kRoutine, [](u32*) { GuestCall(kHelper, {}); });
    EXPECT_TRUE(FailuresOf([&] { Call(fen::Routine{kRoutine, kMainProgram}, {}); }).empty());
}

TEST_F(FixtureTest, UnplantedMemoryReadsAsPoison) {
    ASSERT_TRUE(MemoryPoisoned());
    for (u32 a : {0x02000000u, 0x02123456u, 0x023FFFFCu, 0x01FF8000u, TestConsole::kDtcmBase + 0x100}) {
        EXPECT_EQ(Peek32(a & ~3u), PoisonWord(a)) << std::hex << a;
        EXPECT_GE(Peek32(a & ~3u), 0xC0000000u) << "no pointer the console maps";
    }
    EXPECT_EQ(Peek32(0x00000040), PoisonWord(0x01FF8040)) << "the ITCM through its window from 0";
    for (u32 a = 0x02000000; a < 0x02001000; a++) {
        const u8 here = PoisonByte(a), next = PoisonByte(a + 1);
        ASSERT_NE(here, next) << std::hex << a;
        ASSERT_NE(here, 0u);
    }
    PlantZero(kRecord, 8);
    EXPECT_EQ(Peek32(kRecord) | Peek32(kRecord + 4), 0u);
    EXPECT_EQ(Peek32(kRecord + 8), PoisonWord(kRecord + 8));
    PlantDistinct(kRecord, 64);
    for (u32 i = 0; i + 1 < 64; i++) ASSERT_NE(Peek8(kRecord + i), Peek8(kRecord + i + 1));
    for (u32 i = 0; i < 64; i += 2) {
        EXPECT_LT(Peek8(kRecord + i), 0x80u);
        EXPECT_GE(Peek8(kRecord + i + 1), 0x80u) << "a wrong-sign read of a byte or halfword shows";
    }
    for (u32 i = 0; i < 64; i += 4) {
        EXPECT_GE(Peek32(kRecord + i), 0x80000000u) << "not a pointer";
        EXPECT_LT(Peek32(kRecord + i), 0xC0000000u) << "not poison";
    }
}

// A routine that stores its local only when r0 is set and always hands it back:
// its second call must not find the first call's frame.
void LocalOnlyWhenAsked() {
    u32* r = recomp.regs;
    if (r[0] != 0) RecompWrite32(r[fen::SP] - 4, r[0]);
    r[0] = RecompRead32(r[fen::SP] - 4);
    fen::ReturnToLr();
}

TEST_F(FixtureTest, EachCallFindsAFreshStackButWhatTheTestPlantedThere) {
    Double(kRoutine, &LocalOnlyWhenAsked);
    const fen::Routine routine{kRoutine, kMainProgram};
    const u32 local = kStackTop - 4;
    EXPECT_EQ(Call(routine, {0x1234}).r0, 0x1234u);
    EXPECT_EQ(Peek32(local), 0x1234u) << "the frame as the call left it, until the next call";
    EXPECT_EQ(Call(routine, {0}).r0, PoisonWord(local)) << "not the first call's local";
    // A sentinel the test plants below SP stays for the call.
    Call(routine, {0x5678});
    Plant32(local, 0xABCD0123);
    EXPECT_EQ(Call(routine, {0}).r0, 0xABCD0123u);
    // Under a watch the fresh stack is where the routine starts: no change of its.
    Call(routine, {0x5678});
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(routine, {0}).r0, PoisonWord(local));
    watch.ExpectUnchanged();
    EXPECT_TRUE(watch.StackChanges().empty());
}

TEST_F(FixtureTest, TheMemoryMapIsTheGames) {
    // The ITCM window from 0: a store through a null record lands in the ITCM.
    Plant32(0x00000010, 0x11223344);
    EXPECT_EQ(Peek32(0x01FF8010), 0x11223344u);
    EXPECT_EQ(Peek32(0x01000010), 0x11223344u);
    EXPECT_EQ(Peek32(0x00008010), 0x11223344u) << "32 KiB mirrored";
    // The DTCM in front of main RAM's mirror.
    Plant32(TestConsole::kDtcmBase, 0x55667788);
    EXPECT_NE(Peek32(0x023E0000), 0x55667788u);
    EXPECT_EQ(Peek32(TestConsole::kDtcmBase + 0x4000), Peek32(0x023E4000)) << "main RAM past the DTCM";
    // Main RAM's 4 MiB mirror.
    Plant32(0x02000100, 0x99AABBCC);
    EXPECT_EQ(Peek32(0x02400100), 0x99AABBCCu);
    // No shared WRAM for the ARM9; video memory takes no byte stores.
    Plant32(0x03000000, 0x12345678);
    EXPECT_EQ(Peek32(0x03000000), 0u);
    Put16(0x06000000, 0xABCD);
    Put8(0x06000000, 0x11);
    Put16(0x05000402, 0x7FFF);
    EXPECT_EQ(Peek16(0x06000000), 0xABCDu);
    EXPECT_EQ(Peek16(0x05000402), 0x7FFFu);
    EXPECT_EQ(Peek32(0x0B000000), 0u) << "unmapped";
}

// The ARM code of a routine that stores a word, a halfword and a byte into
// the record at r0 and returns.
// A routine with a frame: it pushes r4 and LR around one store.
constexpr u32 kPushingCode[] = {
    0xE92D4010, // push {r4, lr}
    0xE5801000, // str  r1, [r0]
    0xE8BD8010, // pop  {r4, pc}
};
constexpr u32 kStoreCode[] = {
    0xE5801000, // str   r1, [r0]
    0xE1C010B4, // strh  r1, [r0, #4]
    0xE5C01006, // strb  r1, [r0, #6]
    0xE12FFF1E, // bx    lr
};

TEST_F(FixtureTest, TheWatchSeesEveryStoreWhateverItsPath) {
    // A translated routine's own stores (its body's fast path): the edge
    // reset of input channel 1 over a record of distinct bytes.
    Plant32(0x02006258, kRecord);
    PlantDistinct(kRecord, 2 * 68);
    {
        MemoryWatch watch = WatchMemory();
        Call(InputEdgeReset_routine, {1});
        const u32 ch = kRecord + 68;
        const u16 a = static_cast<u16>(Peek16(ch + 18)), b = static_cast<u16>(Peek16(ch + 30));
        watch.ExpectStores({{ch + 12, 4, 1},
                            {ch + 28, 1, 0},
                            {ch + 16, 1, 0},
                            {ch + 34, 2, 0},
                            {ch + 22, 2, 0},
                            {ch + 20, 2, a},
                            {ch + 32, 2, b}});
        watch.ExpectChanges({At32(ch + 12, 1), At8(ch + 28, 0), At8(ch + 16, 0), At16(ch + 34, 0), At16(ch + 22, 0),
                             At16(ch + 20, a), At16(ch + 32, b)});
        EXPECT_FALSE(watch.StackStores().size() > 0) << "it keeps no frame";
    }
    // A double's stores (a test native writing guest memory) are its own.
    {
        Fake(kRoutine, [](u32* r) { fen::St32(r[0], 0xA1B2C3D4); });
        MemoryWatch watch = WatchMemory();
        Call(fen::Routine{kRoutine, kMainProgram}, {kRecord + 0x100});
        EXPECT_TRUE(watch.Stores().empty()) << "none by the code under test";
        ASSERT_EQ(watch.AllStores().size(), 1u);
        EXPECT_EQ(watch.AllStores()[0], (BusStore{kRecord + 0x100, 4, 0xA1B2C3D4, kRoutine}));
        watch.ExpectChanges({At32(kRecord + 0x100, 0xA1B2C3D4)});
    }
    RemoveRow(kRoutine);
}

TEST_F(FixtureTest, TheWatchSeesInterpretedStores) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kStoreCode); i++) Plant32(kRoutine + 4 * i, kStoreCode[i]);
    MemoryWatch watch = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, 0x8899AABB});
    watch.ExpectStores({{kRecord, 4, 0x8899AABB}, {kRecord + 4, 2, 0xAABB}, {kRecord + 6, 1, 0xBB}});
    watch.ExpectChanges({At32(kRecord, 0x8899AABB), At16(kRecord + 4, 0xAABB), At8(kRecord + 6, 0xBB)});
}

// Runs `check` with the strict check set as given (nullptr: not set), then
// puts back the setting the test run was given.
template <class Check>
void WithStrictCheck(const char* value, Check&& check) {
    const char* given = std::getenv("FEN_STRICT_STORES");
    const std::string before = given ? given : "";
    if (value)
        setenv("FEN_STRICT_STORES", value, 1);
    else
        unsetenv("FEN_STRICT_STORES");
    check();
    if (given)
        setenv("FEN_STRICT_STORES", before.c_str(), 1);
    else
        unsetenv("FEN_STRICT_STORES");
}

// Stores whose extra bytes keep their value (0 over zeros) change no byte the
// list leaves out; the strict check, on unless turned off, names every byte
// they wrote.
TEST_F(FixtureTest, TheStrictCheckSeesStoresThatChangedNothing) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kStoreCode); i++) Plant32(kRoutine + 4 * i, kStoreCode[i]);
    PlantZero(kRecord, 8);
    MemoryWatch watch = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, 0xBB});
    const std::vector<ChangedBytes> bytes = {At8(kRecord, 0xBB), At8(kRecord + 4, 0xBB), At8(kRecord + 6, 0xBB)};
    WithStrictCheck("0", [&] { watch.ExpectChanges(bytes); });
    for (const char* setting : {static_cast<const char*>(nullptr), "1"}) {
        std::vector<std::string> failures;
        WithStrictCheck(setting, [&] { failures = FailuresOf([&] { watch.ExpectChanges(bytes); }); });
        for (u32 at : {1u, 2u, 3u, 5u})
            EXPECT_TRUE(Mentions(failures, HexWord(kRecord + at) + ": stored by a ")) << at;
        EXPECT_FALSE(Mentions(failures, HexWord(kRecord + 7) + ":"));
    }
}

// A byte kept is listed at its value from the start: stored back, the strict
// check passes; left changed, the check names it.
TEST_F(FixtureTest, AKeptByteMustEndAsItBegan) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kStoreCode); i++) Plant32(kRoutine + 4 * i, kStoreCode[i]);
    PlantDistinct(kRecord, 8);
    const u32 before = Peek32(kRecord);
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, before});
    MemoryWatch watch = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, before});
    std::vector<std::string> kept;
    WithStrictCheck("1", [&] { kept = FailuresOf([&] { watch.ExpectChanges({watch.Kept(kRecord, 8)}); }); });
    EXPECT_TRUE(kept.empty());
    MemoryWatch changing = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, before ^ 1});
    const auto changed = FailuresOf([&] { changing.ExpectChanges({changing.Kept(kRecord, 8)}); });
    EXPECT_TRUE(Mentions(changed, HexWord(kRecord) + ": "));
}

// A double that runs the real routine (a pass-through): what that routine
// stores is real code's, which the strict check wants listed, though the
// caller's own Stores() leave it out; a fake's stores stay the fake's.
TEST_F(FixtureTest, APassThroughStoresAsRealCode) {
    PlantDistinct(kRecord, 8);
    static constexpr auto storeBack = [] { fen::St32(kRecord, fen::Ld32(kRecord)); };
    Fake(kRoutine, [](u32*) { RunReal(+storeBack); });
    MemoryWatch through = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {});
    EXPECT_TRUE(through.Stores().empty());
    std::vector<std::string> unlisted, kept;
    WithStrictCheck("1", [&] {
        unlisted = FailuresOf([&] { through.ExpectChanges({}); });
        kept = FailuresOf([&] { through.ExpectChanges({through.Kept(kRecord, 4)}); });
    });
    EXPECT_TRUE(Mentions(unlisted, HexWord(kRecord) + ": stored by a 32-bit store"));
    EXPECT_TRUE(kept.empty());
    Fake(kRoutine, [](u32*) { storeBack(); });
    MemoryWatch fake = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {});
    WithStrictCheck("1", [&] { fake.ExpectChanges({}); });
    RemoveRow(kRoutine);
}

// The bytes left as they are within a range: the changed ones and the ones
// stored with their old value, none outside.
TEST_F(FixtureTest, BytesAsLeftWithinARangeIncludeTheStoredOnes) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kStoreCode); i++) Plant32(kRoutine + 4 * i, kStoreCode[i]);
    PlantDistinct(kRecord, 8);
    Plant32(kRecord, 0x8899AA00 | Peek8(kRecord));
    MemoryWatch watch = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, 0x8899AABB});
    EXPECT_EQ(watch.AsLeftWithin({{kRecord, kRecord + 5}}),
              (std::vector<ChangedBytes>{{kRecord, {0xBB, 0xAA, 0x99, 0x88, 0xBB}}}));
}

// What the test plants under a watch is no store of the routine's; the
// bytes it changes are still seen.
TEST_F(FixtureTest, TheTestsOwnPlantsAreNotTheRoutinesStores) {
    PlantDistinct(kRecord, 8);
    MemoryWatch watch = WatchMemory();
    Plant32(kRecord, 0x8899AABB);
    Put8(kRecord + 4, Peek8(kRecord + 4));
    EXPECT_TRUE(watch.Stores().empty());
    EXPECT_EQ(watch.Changes(), (std::vector<ChangedBytes>{At32(kRecord, 0x8899AABB)}));
}

// A range-limited check leaves out what changed outside its ranges, and
// still fails on an unlisted change or a wrong value inside them.
TEST_F(FixtureTest, ARangeLimitedCheckSeesOnlyItsRanges) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kStoreCode); i++) Plant32(kRoutine + 4 * i, kStoreCode[i]);
    PlantDistinct(kRecord, 8);
    MemoryWatch watch = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, 0x8899AABB});
    watch.ExpectChangesWithin({{kRecord, kRecord + 4}}, {At32(kRecord, 0x8899AABB)});
    const auto unlisted = FailuresOf([&] { watch.ExpectChangesWithin({{kRecord + 4, kRecord + 8}}, {}); });
    EXPECT_TRUE(Mentions(unlisted, HexWord(kRecord + 6) + ": changed to"));
    EXPECT_FALSE(Mentions(unlisted, HexWord(kRecord) + ":"));
    const auto wrong = FailuresOf([&] {
        watch.ExpectChangesWithin({{kRecord, kRecord + 4}}, {At32(kRecord, 0x8899AABC)});
    });
    EXPECT_TRUE(Mentions(wrong, HexWord(kRecord) + ": 0xBB, expected 0xBC"));
}

// A call that never comes back (a halt) is abandoned with its fiber; the
// test's next call is an outermost one again, so the watch leaves its stack
// out.
TEST_F(FixtureTest, AfterAnAbandonedCallTheWatchStillLeavesTheStackOut) {
    FEN_REQUIRE_INTERPRETER();
    // A routine that only ever gives up its slices.
    Fake(kHelper, [](u32*) {
        for (;;) HostFiberSwitch(recomp.mainFiber);
    });
    EXPECT_FALSE(CallOnGame(kHelper, {}, {}, {}, 5).returned);
    for (u32 i = 0; i < std::size(kPushingCode); i++) Plant32(kRoutine + 4 * i, kPushingCode[i]);
    MemoryWatch watch = WatchMemory();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, 0x8899AABB});
    watch.ExpectChanges({At32(kRecord, 0x8899AABB)});
}

// A test body that calls a routine itself (no checked call): the watch
// still leaves the routine's frame out.
TEST_F(FixtureTest, AnUncheckedCallsFrameIsLeftOutToo) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kPushingCode); i++) Plant32(kRoutine + 4 * i, kPushingCode[i]);
    MemoryWatch watch = WatchMemory();
    nds->arm9.R[13] = kStackTop;
    AttachWithoutBinding(*nds);
    RunOnGame([&] {
        u32* r = recomp.regs;
        r[0] = kRecord, r[1] = 0x8899AABB, r[fen::LR] = fentest::kTestReturn;
        RecompCallAddress(kRoutine);
    });
    watch.ExpectChanges({At32(kRecord, 0x8899AABB)});
    EXPECT_EQ(watch.StackStores().size(), 2u) << "r4 and LR pushed";
}

// A watch replaced by a newer one while it lives: its end must not blind
// the newer watch.
TEST_F(FixtureTest, AReplacedWatchLeavesTheNewerOneItsLog) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kStoreCode); i++) Plant32(kRoutine + 4 * i, kStoreCode[i]);
    auto first = std::make_unique<MemoryWatch>(*nds);
    auto second = std::make_unique<MemoryWatch>(*nds);
    first.reset();
    Call(fen::Routine{kRoutine, kMainProgram}, {kRecord, 0x8899AABB});
    second->ExpectStores({{kRecord, 4, 0x8899AABB}, {kRecord + 4, 2, 0xAABB}, {kRecord + 6, 1, 0xBB}});
}

TEST_F(FixtureTest, TheWatchFailsOnAnEffectItDidNotAssert) {
    Plant32(0x02006258, kRecord);
    PlantDistinct(kRecord, 2 * 68);
    MemoryWatch watch = WatchMemory();
    Call(InputEdgeReset_routine, {0});
    // The routine's seven fields, one left out: the watch names it.
    const auto failures = FailuresOf([&] {
        watch.ExpectChanges({At32(kRecord + 12, 0), At8(kRecord + 28, 0), At8(kRecord + 16, 0), At16(kRecord + 34, 0),
                             At16(kRecord + 22, 0), At16(kRecord + 20, Peek16(kRecord + 20))});
    });
    EXPECT_TRUE(Mentions(failures, "0x02310020: changed to")) << (failures.empty() ? "" : failures[0]);
}

// A routine copying a field of the record its argument points to.
constexpr u32 kCopyCode[] = {
    0xE5901000, // ldr r1, [r0]
    0xE5912008, // ldr r2, [r1, #8]
    0xE5812004, // str r2, [r1, #4]
    0xE12FFF1E, // bx  lr
};

// Every poison word is an address no console maps: a store or a load through
// a pointer the test never planted fails the whole-effect check.
TEST_F(FixtureTest, APointerNeverPlantedFailsTheWatch) {
    FEN_REQUIRE_INTERPRETER();
    for (u32 i = 0; i < std::size(kCopyCode); i++) Plant32(kRoutine + 4 * i, kCopyCode[i]);
    constexpr u32 kPlanted = 0x02310100;
    Plant32(kPlanted + 8, 0x5A5A5A5A);
    Plant32(kRecord, kPlanted);
    EXPECT_TRUE(FailuresOf([&] {
                    CallChanging(fen::Routine{kRoutine, kMainProgram}, {kRecord}, {At32(kPlanted + 4, 0x5A5A5A5A)});
                }).empty())
        << "a planted record";
    const u32 poison = Peek32(kRecord + 4) & ~3u; // word accesses through it stay aligned
    Plant32(kRecord, poison);
    const auto failures = FailuresOf([&] { CallChanging(fen::Routine{kRoutine, kMainProgram}, {kRecord}, {}); });
    EXPECT_TRUE(Mentions(failures, HexWord(poison + 4) + ": stored by a 32-bit store to memory no console maps"))
        << (failures.empty() ? "" : failures[0]);
    EXPECT_TRUE(Mentions(failures, HexWord(poison + 8) + ": read by a 32-bit load from memory no console maps"));
}

TEST_F(FixtureTest, AWatchRefusesAConsoleWhoseStoresCouldPassIt) {
    nds->arm9.Cp15Write(0x910, 0x027C000A);                           // DTCM at 0x027C0000, 16 KiB
    nds->arm9.Cp15Write(0x100, nds->arm9.Cp15Read(0x100) | 1u << 16); // on
    AttachWithoutBinding(*nds);
    const auto failures = FailuresOf([&] { MemoryWatch watch = WatchMemory(); });
    EXPECT_TRUE(Mentions(failures, "fast pages or a TCM"));
}

TEST_F(FixtureTest, CallListsAreComparedWholeWithEveryArgument) {
    Spy(kRoutine);
    Fake(kHelper, [](u32*) {
        GuestCall(kRoutine, {1, 2});
        GuestCall(kRoutine, {3, 4, 0, 0}, {5});
    });
    Call(fen::Routine{kHelper, kMainProgram}, {});
    ExpectCallsTo(kRoutine, {{1, 2}, {3, 4, 0, 0, 5}});
    ExpectCallList({{kHelper, {}}, {kRoutine, {1, 2}}, {kRoutine, {3, 4, 0, 0, 5}}});
    // A second argument off by one shows with both lists.
    const auto failures = FailuresOf([&] { ExpectCallsTo(kRoutine, {{1, 3}, {3, 4, 0, 0, 5}}); });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("! 0x023A0000(0x1, 0x3)  |  0x023A0000(0x1, 0x2)"), std::string::npos) << failures[0];
    EXPECT_FALSE(FailuresOf([&] { ExpectCallsTo(kRoutine, {{1, 2}}); }).empty()) << "a call too many";
}

// Bit 0 of a Thumb routine's address is not part of the registry's key: a double
// set up at the odd address answers the calls to it (it once sat in a row no call
// reached, and the linked routine ran unrecorded).
TEST_F(FixtureTest, ADoubleAtAThumbAddressAnswersItsCalls) {
    constexpr u32 kThumb = kRoutine | 1;
    Spy(kThumb);
    Fake(kHelper, [](u32*) { GuestCall(kThumb, {7, 8}); });
    Call(fen::Routine{kHelper, kMainProgram}, {});
    ExpectCallsTo(kThumb, {{7, 8}});
    ExpectCallsTo(kRoutine, {{7, 8}}); // either form of the address
}

// A caller of kRoutine, noting r0-r3 and r12 as the call left them.
std::array<u32, 5> scratchAfter;
void ReadsScratchAfterACall() {
    u32* r = recomp.regs;
    const u32 lr = r[fen::LR];
    r[0] = 0x44, r[1] = 0x11, r[2] = 0x22, r[3] = 0x33, r[12] = 0;
    r[fen::LR] = fentest::kTestReturn;
    CheckedCallAddress(kRoutine);
    scratchAfter = {r[0], r[1], r[2], r[3], r[12]};
    fen::ReturnTo(lr);
}

// A real callee leaves r0-r3 and r12 as it likes (r0 is its result or
// nothing), so a double does not hand them back as the caller had them: a
// caller reading one after the call fails.
TEST_F(FixtureTest, ADoubleSpoilsTheScratchRegistersItDidNotSet) {
    Double(kHelper, &ReadsScratchAfterACall);
    struct Case {
        const char* name;
        std::function<void(u32*)> action;
        std::array<u32, 5> seen; // r0, r1, r2, r3, r12
    } cases[] = {
        // r12 held 0 at the call: a result of 0 and none look alike, so it stays.
        {"nothing set", [](u32*) {}, {0xD0DE0000, 0xD0DE1111, 0xD0DE2222, 0xD0DE3333, 0}},
        {"a result in r1", [](u32* r) { r[1] = 0x99; }, {0xD0DE0000, 0x99, 0xD0DE2222, 0xD0DE3333, 0}},
        {"r2 set to what it held, and said so",
         [](u32* r) {
             SetsResults(1u << 2);
             r[2] = 0x22;
         },
         {0xD0DE0000, 0xD0DE1111, 0x22, 0xD0DE3333, 0}},
        // A value returned is a result, even the one r0 held.
        {"a return of what r0 held", ReturnsValue(0x44), {0x44, 0xD0DE1111, 0xD0DE2222, 0xD0DE3333, 0}},
        {"a result of a host body",
         ResultOf([](u32*) { return 0x45u; }),
         {0x45, 0xD0DE1111, 0xD0DE2222, 0xD0DE3333, 0}},
        // A pass-through's registers are the real routine's, even where it left them as they were.
        {"a pass-through that sets none", [](u32*) { RunReal(+[] {}); }, {0x44, 0x11, 0x22, 0x33, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake(kRoutine, c.action);
        Call(fen::Routine{kHelper, kMainProgram}, {});
        EXPECT_EQ(scratchAfter, c.seen);
    }
}

// Overlay 29's mode block starts distinct: a field a routine must find at 0
// is planted so by its test.
class ModeStateFixtureTest : public ov29test::ModeStateTest {};

TEST_F(ModeStateFixtureTest, TheModeBlockStartsDistinct) {
    const u32 block = BindModeState();
    EXPECT_EQ(Peek32(ov29::kModeStatePointerWord), block);
    for (u32 i = 0; i < ov29::kModeStateMinBytes; i++) ASSERT_NE(Peek8(block + i), 0u) << i;
}

} // namespace
} // namespace fixture_test
