// Button sampling and the input channels: real keypad register reads through
// the console's key mask, frame-by-frame tables for edges and auto-repeat.
#include <algorithm>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/game_test.h"

namespace input_test {
namespace {
using namespace fentest;
using fen::u32;

constexpr u32 kKeyInput = 0x04000130;
constexpr u32 kSamples = 0x02100000, kChannels = 0x02100100, kMutex = 0x02100200, kTickMutex = 0x02100220,
              kFrameMutex = 0x02100240, kLatest = 0x02100300, kExtKeys = 0x02100304, kControl = 0x02100400,
              kOwnerFlags = 0x02100420, kOwner = 0x02100440, kHookWord = 0x02100460, kHookRoutine = 0x02050000;
constexpr u32 kAllButtons = 0x0FFF, kHeldStart = 0xFFFF, kRepeatAMask = 0x0C03, kPressedMask = 0x0C0F;
constexpr u32 kA = 0x0001, kB = 0x0002, kRight = 0x0010, kUp = 0x0040, kR = 0x0100, kL = 0x0200;

// The test console with the keypad register wired to the key mask.
class KeypadConsole : public TestConsole {
public:
    u16 ARM9Read16(u32 a) override {
        if ((a & ~1u) == kKeyInput) return static_cast<u16>(keyInput);
        return TestConsole::ARM9Read16(a);
    }
};

struct MutexCall {
    u32 routine, mutex, arg;
};
std::vector<MutexCall> gMutexCalls;
std::vector<u32> gCalls; // other doubles, by address

// The call took `mutex` once and gave it back, and no other.
void ExpectHeldOnce(u32 mutex) {
    ASSERT_EQ(gMutexCalls.size(), 2u);
    EXPECT_EQ(gMutexCalls[0].routine, PrioMutexLock_routine.address);
    EXPECT_EQ(gMutexCalls[1].routine, PrioMutexUnlock_routine.address);
    EXPECT_EQ(gMutexCalls[0].mutex, mutex);
    EXPECT_EQ(gMutexCalls[1].mutex, mutex);
}
u32 gHookR0 = 0;

template <u32 Address>
void MutexDouble() {
    gMutexCalls.push_back({Address, recomp.regs[0], recomp.regs[1]});
    fen::ReturnToLr();
}
template <u32 Address>
void RecordDouble() {
    gCalls.push_back(Address);
    fen::ReturnToLr();
}
void HookDouble() {
    gHookR0 = recomp.regs[0];
    fen::ReturnToLr();
}

class InputChannelTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        nds = std::make_unique<KeypadConsole>();
        gMutexCalls.clear(), gCalls.clear(), gHookR0 = 0;
        for (u32 pool : {0x02005EA8u, 0x0200601Cu, 0x02006090u, 0x020061DCu}) Plant32(pool, kSamples);
        for (u32 pool : {0x02005F10u, 0x02005F80u, 0x02006094u, 0x020061E0u, 0x0200621Cu, 0x02006258u, 0x020062C0u,
                         0x020062F8u, 0x02006398u, 0x020063D0u, 0x020063F0u, 0x02006490u})
            Plant32(pool, kChannels);
        // The input mutex through the start-up's, the tick's and the frame update's own pool
        // words: one mutex in the game, planted apart so that each routine's word shows.
        Plant32(0x02005EA4, kMutex), Plant32(0x0200608C, kTickMutex), Plant32(0x020061D8, kFrameMutex);
        Plant32(0x0200602C, kLatest);
        Plant32(0x02006020, kKeyInput);
        Plant32(0x02006024, kExtKeys);
        Plant32(0x02006028, kAllButtons);
        Plant32(0x02005F2C, kHeldStart), Plant32(0x020061E4, kHeldStart);
        Plant32(0x020061E8, kRepeatAMask);
        for (u32 pool : {0x020062C4u, 0x0200639Cu, 0x02006494u}) Plant32(pool, kAllButtons);
        Plant32(0x02006500, kPressedMask);
        Plant32(0x02006D9C, kControl), Plant32(0x02006DA0, kOwnerFlags);
        Plant32(0x02006EBC, kOwnerFlags), Plant32(0x02006EC0, kOwner);
        Plant32(0x02006E10, kHookWord), Plant32(0x02006ED0, kHookWord);
        // The X and Y bits read released.
        nds->Poke16(kExtKeys, 0x0C00);
        Double(PrioMutexInit_routine.address, MutexDouble<PrioMutexInit_routine.address>);
        Double(PrioMutexSetCeiling_routine.address, MutexDouble<PrioMutexSetCeiling_routine.address>);
        Double(PrioMutexLock_routine.address, MutexDouble<PrioMutexLock_routine.address>);
        Double(PrioMutexUnlock_routine.address, MutexDouble<PrioMutexUnlock_routine.address>);
        Double(TouchInit_routine.address, RecordDouble<TouchInit_routine.address>);
        Double(TouchSampleStep_routine.address, RecordDouble<TouchSampleStep_routine.address>);
        Double(TouchReset_routine.address, RecordDouble<TouchReset_routine.address>);
        Double(TouchResetKeepHold_routine.address, RecordDouble<TouchResetKeepHold_routine.address>);
        Double(kHookRoutine, HookDouble);
    }
    // Buttons pressed, in the register's bit layout (the register reads 0 for pressed).
    void Press(u32 buttons) { nds->SetKeyMask(~buttons & 0x3FF); }
    u32 Ch(u32 ch, u32 off) { return kChannels + 68 * ch + off; }
    u32 Sample(u32 ch, u32 off) { return kSamples + 12 * ch + off; }
    void Init() {
        Press(0);
        Call(InputSamplerInit_routine, {});
        gMutexCalls.clear();
    }
    // The tick and the frame update under the mutex, changing the samples and the
    // channels only (the tick their sample words and its latest buttons): the first
    // calls of a test under a watch (each snapshot is slow), the hundreds after them plain.
    void Tick() {
        Locked(InputSampleTick_routine,
               {{kSamples, kSamples + 24}, {kLatest, kLatest + 4}, {Ch(0, 0), Ch(0, 12)}, {Ch(1, 0), Ch(1, 12)}});
    }
    void Frame() { Locked(InputFrameUpdate_routine, {{kSamples, kSamples + 24}, {kChannels, kChannels + 2 * 68}}); }
    void Locked(const fen::Routine& routine, const std::vector<std::pair<u32, u32>>& own) {
        if (watchedCalls++ >= kWatchedCalls) {
            Call(routine, {});
            return;
        }
        const size_t first = gMutexCalls.size();
        MemoryWatch watch = WatchMemory();
        Call(routine, {});
        watch.ExpectChanges(watch.AsLeftWithin(own));
        ASSERT_EQ(gMutexCalls.size(), first + 2);
        for (size_t i = 0; i < 2; i++) {
            EXPECT_EQ(gMutexCalls[first + i].routine,
                      i ? PrioMutexUnlock_routine.address : PrioMutexLock_routine.address);
            EXPECT_EQ(gMutexCalls[first + i].mutex, &routine == &InputSampleTick_routine ? kTickMutex : kFrameMutex);
        }
    }
    static constexpr u32 kWatchedCalls = 12;
    u32 watchedCalls = 0;
    // A getter's word and its source flag; it changes the word and its own channel only
    // (the held getter the word alone): the first calls of a test under a watch.
    std::pair<u32, u32> Get(const fen::Routine& getter, u32 ch = 0) {
        nds->Poke16(0x02100700, 0xBEEF);
        if (watchedGets++ >= kWatchedGets) {
            const u32 valid = Call(getter, {ch, 0x02100700}).r0;
            return {Peek16(0x02100700), valid};
        }
        std::vector<std::pair<u32, u32>> own = {{0x02100700, 0x02100702}};
        if (&getter != &InputGetHeld_routine) own.push_back({Ch(ch, 0), Ch(ch, 68)});
        MemoryWatch watch = WatchMemory();
        const u32 valid = Call(getter, {ch, 0x02100700}).r0;
        watch.ExpectChanges(watch.AsLeftWithin(own));
        return {Peek16(0x02100700), valid};
    }
    static constexpr u32 kWatchedGets = 32;
    u32 watchedGets = 0;
    // One tick, one frame update and one step, with `held` pressed throughout.
    u32 FrameStep(u32 held, const fen::Routine& step) {
        Press(held);
        Tick();
        Frame();
        return Get(step).first;
    }
};

TEST_F(InputChannelTest, StartUpFindsTheButtonsOnTheFirstTick) {
    Press(0);
    MemoryWatch watch = WatchMemory();
    Call(InputSamplerInit_routine, {});
    watch.ExpectChanges(
        watch.AsLeftWithin({{kSamples, kSamples + 24}, {kLatest, kLatest + 4}, {kChannels, kChannels + 2 * 68}}));
    ASSERT_GE(gMutexCalls.size(), 5u);
    EXPECT_EQ(gMutexCalls[0].routine, PrioMutexInit_routine.address);
    EXPECT_EQ(gMutexCalls[1].routine, PrioMutexSetCeiling_routine.address);
    EXPECT_EQ(gMutexCalls[1].arg, 8u);
    EXPECT_EQ(gMutexCalls[2].routine, PrioMutexUnlock_routine.address);
    EXPECT_EQ(gMutexCalls[3].routine, PrioMutexLock_routine.address);
    for (size_t i = 0; i < gMutexCalls.size(); i++) EXPECT_EQ(gMutexCalls[i].mutex, i < 3 ? kMutex : kTickMutex) << i;
    EXPECT_EQ(Peek32(Ch(0, 0)), 2u);
    EXPECT_EQ(Peek32(Ch(1, 0)), 0u);
    EXPECT_EQ(Peek32(Sample(0, 4)), 1u) << "reset with kind 2, then counted";
    EXPECT_EQ(Peek16(Sample(0, 10)), 0u) << "nothing held: the start value ANDed with 0";
    EXPECT_EQ(Peek8(Ch(0, 37)), 1u) << "repeat A locked by the reset";
    EXPECT_EQ(Peek32(Ch(0, 12)), 0u);
    EXPECT_EQ(Peek32(Ch(1, 12)), 1u);
    // Later ticks do not reset channel 0.
    nds->ARM9Write8(Ch(0, 37), 0);
    Tick();
    EXPECT_EQ(Peek8(Ch(0, 37)), 0u);
    EXPECT_EQ(Peek32(Sample(0, 4)), 2u);
}

TEST_F(InputChannelTest, TicksAccumulateHeldAndHeldThroughout) {
    Init();
    Frame(); // restart the sample
    struct Case {
        u32 pressed, latest, throughout, ticks;
    } cases[] = {
        {kA | kB, kA | kB, kA | kB, 1},
        {kA, kA, kA, 2},
        {kA | kB, kA | kB, kA, 3}, // B came back but was released on a tick
        {0x0300, 0x0300, 0, 4},    // R and L
    };
    for (const Case& c : cases) {
        Press(c.pressed);
        Tick();
        EXPECT_EQ(Peek16(kLatest), c.latest);
        EXPECT_EQ(Peek16(Sample(0, 8)), c.latest);
        EXPECT_EQ(Peek16(Sample(0, 10)), c.throughout);
        EXPECT_EQ(Peek32(Sample(0, 4)), c.ticks);
        EXPECT_EQ(Peek16(Ch(0, 8)), c.latest) << "copied into the channel";
        EXPECT_EQ(Peek16(Ch(0, 10)), c.throughout);
        // Channel 1 has no source but its sample follows the latest word.
        EXPECT_EQ(Peek32(Ch(1, 0)), 0u);
        EXPECT_EQ(Peek16(Sample(1, 8)), c.latest);
    }
    // The extension register's buttons (X, Y) count too.
    nds->Poke16(kExtKeys, 0x0400);
    Press(0);
    Tick();
    EXPECT_EQ(Peek16(kLatest), 0x0800u);
    Frame();
    EXPECT_EQ(Peek32(Sample(0, 4)), 0u);
    EXPECT_EQ(Peek16(Sample(0, 10)), kHeldStart);
}

TEST_F(InputChannelTest, EdgeAReportsAPressOnceAndAgainAfterAReleaseBetweenFrames) {
    Init();
    Frame();
    EXPECT_EQ(FrameStep(kA, MaskRecordStep_routine), kA);
    EXPECT_EQ(Get(MaskRecordStep_routine).first, kA) << "twice in one frame";
    EXPECT_EQ(FrameStep(kA, MaskRecordStep_routine), 0u);
    EXPECT_EQ(FrameStep(kA | kB, MaskRecordStep_routine), kB);
    // A is released and pressed again between two frame updates.
    Press(kA | kB), Tick();
    Press(kB), Tick();
    Press(kA | kB), Tick();
    Frame();
    EXPECT_EQ(Get(MaskRecordStep_routine).first, kA);
    EXPECT_EQ(Get(InputGetHeld_routine), std::make_pair(kA | kB, 1u));
    // Edge B keeps the direction pad through such a release.
    Press(kRight), Tick(), Frame();
    Call(InputEdgeReset_routine, {0}); // Right counts as already down in both records
    Press(0), Tick();
    Press(kRight), Tick(), Frame();
    EXPECT_EQ(Peek16(Ch(0, 32)) & kRight, kRight);
    EXPECT_EQ(Peek16(Ch(0, 20)) & kRight, 0u);
    // R and L (the upper byte) are no direction: such a release clears them from edge B as well.
    Press(kRight | kR | kL), Tick(), Frame();
    Call(InputEdgeReset_routine, {0});
    Press(kRight), Tick();
    Press(kRight | kR | kL), Tick(), Frame();
    EXPECT_EQ(Peek16(Ch(0, 32)) & (kRight | kR | kL), kRight);
    EXPECT_EQ(Peek16(Ch(0, 20)) & (kRight | kR | kL), kRight);
    // So does X (bit 10) from repeat A's previous buttons, once a step has taken them in.
    nds->Poke16(kExtKeys, 0x0800), Press(kA), Tick(), Frame();
    Get(InputRepeatStepA_routine);
    EXPECT_EQ(Peek16(Ch(0, 46)), kA | 0x0400u);
    nds->Poke16(kExtKeys, 0x0C00), Tick();
    nds->Poke16(kExtKeys, 0x0800), Tick(), Frame();
    EXPECT_EQ(Peek16(Ch(0, 46)), kA);
    nds->Poke16(kExtKeys, 0x0C00);
}

TEST_F(InputChannelTest, AutoRepeatTimingFrameByFrame) {
    struct Case {
        const char* name;
        const fen::Routine* step;
        u32 first, added;
        std::vector<int> fired; // frames with output, one tick per frame, the second button from frame 40
    } cases[] = {
        {"repeat A, one button", &InputRepeatStepA_routine, kA, 0, {0, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90}},
        {"repeat A, a second button restarts the delay",
         &InputRepeatStepA_routine,
         kA,
         kB,
         {0, 30, 36, 40, 70, 76, 82, 88}},
        {"repeat B, one direction",
         &InputRepeatStep_routine,
         kRight,
         0,
         {0, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90}},
        {"repeat B, a second direction fires after one period",
         &InputRepeatStep_routine,
         kRight,
         kUp,
         {0, 30, 36, 40, 46, 52, 58, 64, 70, 76, 82, 88}},
    };
    constexpr int kAddFrame = 40, kLast = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Init();
        FrameStep(0, *c.step); // an update with nothing held unlocks the countdown
        std::vector<int> fired;
        for (int f = 0; f <= kLast; f++) {
            u32 held = c.first | (f >= kAddFrame ? c.added : 0);
            u32 out = FrameStep(held, *c.step);
            if (out) {
                fired.push_back(f);
                EXPECT_EQ(out, held) << "frame " << f;
            }
        }
        EXPECT_EQ(fired, c.fired);
    }
}

TEST_F(InputChannelTest, TicksPerFrameCountTowardsTheDelay) {
    Init();
    FrameStep(0, InputRepeatStep_routine);
    Press(kRight);
    std::vector<int> fired;
    for (int f = 0; f < 20; f++) {
        for (int t = 0; t < 4; t++) Tick(); // four ticks a frame
        Frame();
        if (Get(InputRepeatStep_routine).first) fired.push_back(f);
    }
    // 30 ticks are reached in frame 8 (32 ticks), then 6 ticks take two frames.
    EXPECT_EQ(fired, (std::vector<int>{0, 8, 10, 12, 14, 16, 18}));
}

TEST_F(InputChannelTest, ResetsLockTheRepeatUntilEverythingIsReleased) {
    Init();
    FrameStep(0, InputRepeatStep_routine);
    FrameStep(kRight, InputRepeatStep_routine);
    Call(InputRepeatResetB_routine, {0});
    EXPECT_EQ(Peek8(Ch(0, 53)), 1u);
    EXPECT_EQ(Peek32(Ch(0, 56)), 1u);
    for (int f = 0; f < 50; f++) EXPECT_EQ(FrameStep(kRight, InputRepeatStep_routine), 0u) << f;
    FrameStep(0, InputRepeatStep_routine);
    EXPECT_EQ(FrameStep(kRight, InputRepeatStep_routine), kRight);

    // A press stops the direction repeat in the menu getter.
    FrameStep(0, InputPressedOrRepeat_routine);
    EXPECT_EQ(FrameStep(kRight, InputPressedOrRepeat_routine), kRight);
    EXPECT_EQ(FrameStep(kRight | kA, InputPressedOrRepeat_routine), kA);
    EXPECT_EQ(Peek8(Ch(0, 53)), 1u);
    EXPECT_EQ(FrameStep(kRight | kA, InputPressedOrRepeat_routine), 0u);
    // Buttons outside the pressed mask do not count as a press.
    EXPECT_EQ(FrameStep(kRight | kA | 0x0100, InputPressedOrRepeat_routine), 0u);

    // The pressed word is a halfword: its bit 15 meets a mask with upper bits and bit 15 clear
    // as nothing, and the direction repeat's last output goes out untouched.
    Plant32(0x02006500, 0x7FFF0C0F);
    Put8(Ch(0, 16), 0), Put16(Ch(0, 22), 0x8000);
    Put8(Ch(0, 52), 0), Put8(Ch(0, 53), 0), Put16(Ch(0, 64), kRight);
    nds->Poke16(0x02100700, 0xBEEF);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(InputPressedOrRepeat_routine, {0, 0x02100700}).r0, 1u);
    watch.ExpectChanges({At16(0x02100700, kRight)});
}

TEST_F(InputChannelTest, AChannelWithoutSourceKeepsItsRecordsAndReportsNoSource) {
    Init();
    for (u32 off = 16; off < 68; off++) nds->ARM9Write8(Ch(1, off), static_cast<u8>(off));
    std::vector<u8> before = Bytes(Ch(1, 16), 52);
    Press(kA), Tick(), Frame(), Tick(), Frame();
    EXPECT_EQ(Bytes(Ch(1, 16), 52), before);
    EXPECT_NE(Peek32(Sample(1, 4)), 0u) << "its sample is not restarted";
    for (const fen::Routine* getter : {&InputGetHeld_routine, &MaskRecordStep_routine, &InputRepeatStepA_routine,
                                       &InputRepeatStep_routine, &InputPressedOrRepeat_routine}) {
        auto [word, valid] = Get(*getter, 1);
        EXPECT_EQ(valid, 0u);
        EXPECT_NE(word, 0xBEEFu) << "the stored word is still written";
    }
    EXPECT_EQ(Get(InputGetHeld_routine, 1).first, kA);
}

TEST_F(InputChannelTest, ResetRoutinesSetTheirRecords) {
    Init();
    // X and Y sit in the held word's upper byte.
    nds->Poke16(Ch(0, 8), 0x0C01);
    EXPECT_EQ(Get(InputGetHeld_routine).first, 0x0C01u);
    for (u32 off = 12; off < 68; off++) nds->ARM9Write8(Ch(0, off), 0x5A);
    // Both edge records: index, flags and outputs cleared, previous = current.
    for (u32 ch : {0u, 1u}) {
        SCOPED_TRACE(ch);
        for (u32 off = 12; off < 36; off++) nds->ARM9Write8(Ch(ch, off), 0x5A);
        nds->Poke16(Ch(ch, 18), 0x0123), nds->Poke16(Ch(ch, 30), 0x0456);
        MemoryWatch watch = WatchMemory();
        Call(InputEdgeReset_routine, {ch});
        watch.ExpectChanges({At32(Ch(ch, 12), ch), At8(Ch(ch, 16), 0), At8(Ch(ch, 28), 0), At16(Ch(ch, 22), 0),
                             At16(Ch(ch, 34), 0), At16(Ch(ch, 20), 0x0123), At16(Ch(ch, 32), 0x0456)});
        // A previous word stored wide would write its pressed or output neighbour as well: the
        // bytes alone cannot show it, so each store's width is checked (in any order).
        std::vector<BusStore> stores = watch.Stores();
        for (BusStore& st : stores) st.by = 0;
        auto byAddress = [](const BusStore& a, const BusStore& b) { return a.address < b.address; };
        std::sort(stores.begin(), stores.end(), byAddress);
        EXPECT_EQ(stores, (std::vector<BusStore>{{Ch(ch, 12), 4, ch},
                                                 {Ch(ch, 16), 1, 0},
                                                 {Ch(ch, 20), 2, 0x0123},
                                                 {Ch(ch, 22), 2, 0},
                                                 {Ch(ch, 28), 1, 0},
                                                 {Ch(ch, 32), 2, 0x0456},
                                                 {Ch(ch, 34), 2, 0}}));
    }
    // Repeat A: flag, lock, countdown, previous = current, output; the rest as it was.
    nds->Poke16(Ch(0, 44), 0x0C01);
    CallChanging(
        InputRepeatResetA_routine, {0},
        {At8(Ch(0, 36), 0), At8(Ch(0, 37), 1), At32(Ch(0, 40), 1), At16(Ch(0, 46), 0x0C01), At16(Ch(0, 48), 0)});
    nds->Poke16(Ch(0, 60), 0x0030);
    CallChanging(
        InputRepeatResetB_routine, {0},
        {At8(Ch(0, 52), 0), At8(Ch(0, 53), 1), At32(Ch(0, 56), 1), At16(Ch(0, 62), 0x0030), At16(Ch(0, 64), 0)});
    // The second channel's records, 68 bytes on.
    for (u32 off = 36; off < 68; off++) nds->ARM9Write8(Ch(1, off), 0x5A);
    CallChanging(
        InputRepeatResetB_routine, {1},
        {At8(Ch(1, 52), 0), At8(Ch(1, 53), 1), At32(Ch(1, 56), 1), At16(Ch(1, 62), 0x5A5A), At16(Ch(1, 64), 0)});
    nds->ARM9Write8(Ch(0, 53), 0), Plant32(Ch(0, 56), 0xFFFFFFF7); // a countdown run below 0
    CallChanging(InputRepeatLockB_routine, {0}, {At8(Ch(0, 53), 1), At32(Ch(0, 56), 1)});
    CallChanging(InputRepeatLockB_routine, {1}, {At8(Ch(1, 53), 1), At32(Ch(1, 56), 1)});
}

// The clear at game start over two channels whose every byte holds a value of
// its own: both channels get their current words zeroed and the edge and
// repeat resets, byte for byte, and nothing else changes (the sample words,
// the bytes between the fields, the records around them).
// One tick over samples and channels of distinct bytes: the latest buttons,
// each sample's words, channel 0's copy and channel 1's kind; a sample whose
// kind is not its channel's (2 for the keypad, 0 for none) first restarts it
// and resets its whole channel record.
TEST_F(InputChannelTest, TickStoresTheSamplesAndResetsAChangedChannel) {
    constexpr u32 kButtons = kA | kUp | 0x0400; // X from the extension register
    // A channel record after its reset to `kind`: the sample words, the currents
    // cleared, and the edge and repeat resets.
    auto reset = [this](u32 ch, u32 kind) {
        return std::vector<ChangedBytes>{
            At32(Ch(ch, 0), kind), At32(Ch(ch, 4), 0),  At16(Ch(ch, 8), 0),  At16(Ch(ch, 10), kHeldStart),
            At32(Ch(ch, 12), ch),  At8(Ch(ch, 16), 0),  At16(Ch(ch, 18), 0), At16(Ch(ch, 20), 0),
            At16(Ch(ch, 22), 0),   At8(Ch(ch, 28), 0),  At16(Ch(ch, 30), 0), At16(Ch(ch, 32), 0),
            At16(Ch(ch, 34), 0),   At8(Ch(ch, 36), 0),  At8(Ch(ch, 37), 1),  At32(Ch(ch, 40), 1),
            At16(Ch(ch, 44), 0),   At16(Ch(ch, 46), 0), At16(Ch(ch, 48), 0), At8(Ch(ch, 52), 0),
            At8(Ch(ch, 53), 1),    At32(Ch(ch, 56), 1), At16(Ch(ch, 60), 0), At16(Ch(ch, 62), 0),
            At16(Ch(ch, 64), 0)};
    };
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "kinds changed" : "kinds kept");
        PlantDistinct(kSamples, 24, 0x51);
        PlantDistinct(kChannels, 2 * 68, 0x52);
        PlantDistinct(kLatest, 4, 0x53);
        Plant32(Sample(0, 0), changed ? 0x80000000 : 2), Plant32(Sample(1, 0), changed ? 5 : 0);
        Plant32(Sample(0, 4), 0x7FFFFFFF), Plant32(Sample(1, 4), 0xFFFFFFFF);
        Put16(Sample(0, 10), 0x8441), Put16(Sample(1, 10), 0x0401);
        Press(kA | kUp), nds->Poke16(kExtKeys, 0x0800);
        std::vector<ChangedBytes> rows = {At16(kLatest, kButtons)};
        const u32 thr0 = changed ? kHeldStart : 0x8441, thr1 = changed ? kHeldStart : 0x0401;
        const u32 ticks0 = changed ? 1 : 0x80000000, ticks1 = changed ? 1 : 0;
        const std::vector<ChangedBytes> sample0 = {At32(Sample(0, 0), 2), At32(Sample(0, 4), ticks0),
                                                   At16(Sample(0, 8), kButtons),
                                                   At16(Sample(0, 10), thr0 & kButtons)};
        rows.insert(rows.end(), sample0.begin(), sample0.end());
        rows.insert(rows.end(), {At32(Sample(1, 0), 0), At32(Sample(1, 4), ticks1), At16(Sample(1, 8), kButtons),
                                 At16(Sample(1, 10), thr1 & kButtons)});
        if (changed) rows = rows + reset(0, 2) + reset(1, 0);
        // Channel 0 takes its sample whole (over its reset); channel 1 only its kind.
        std::erase_if(rows, [this](const ChangedBytes& b) { return b.address >= Ch(0, 0) && b.address < Ch(0, 12); });
        rows.insert(rows.end(), {At32(Ch(0, 0), 2), At32(Ch(0, 4), ticks0), At16(Ch(0, 8), kButtons),
                                 At16(Ch(0, 10), thr0 & kButtons)});
        if (!changed) rows.push_back(At32(Ch(1, 0), 0));
        gMutexCalls.clear();
        MemoryWatch watch = WatchMemory();
        Call(InputSampleTick_routine, {});
        watch.ExpectChanges(rows);
        ExpectHeldOnce(kTickMutex);
    }
    nds->Poke16(kExtKeys, 0x0C00);
}

// The tick's parts on their own: a sample restarted with a kind, a whole channel reset, and a read that
// returns its channel's kind (the keypad's for channel 0, none for 1; the latest word left for channel 1).
TEST_F(InputChannelTest, SampleResetChannelResetAndReadOnTheirOwn) {
    PlantDistinct(kSamples, 24, 0x61);
    PlantDistinct(kChannels, 2 * 68, 0x62);
    MemoryWatch sample = WatchMemory();
    Call(InputSampleReset_routine, {Sample(1, 0), 0x12345602});
    sample.ExpectChanges({At32(Sample(1, 0), 0x12345602), At32(Sample(1, 4), 0), At16(Sample(1, 8), 0),
                          At16(Sample(1, 10), kHeldStart)});

    MemoryWatch channel = WatchMemory();
    Call(InputChannelReset_routine, {1, 2});
    channel.ExpectChanges({At32(Ch(1, 0), 2),  At32(Ch(1, 4), 0),  At16(Ch(1, 8), 0),  At16(Ch(1, 10), kHeldStart),
                           At32(Ch(1, 12), 1), At8(Ch(1, 16), 0),  At16(Ch(1, 18), 0), At16(Ch(1, 20), 0),
                           At16(Ch(1, 22), 0), At8(Ch(1, 28), 0),  At16(Ch(1, 30), 0), At16(Ch(1, 32), 0),
                           At16(Ch(1, 34), 0), At8(Ch(1, 36), 0),  At8(Ch(1, 37), 1),  At32(Ch(1, 40), 1),
                           At16(Ch(1, 44), 0), At16(Ch(1, 46), 0), At16(Ch(1, 48), 0), At8(Ch(1, 52), 0),
                           At8(Ch(1, 53), 1),  At32(Ch(1, 56), 1), At16(Ch(1, 60), 0), At16(Ch(1, 62), 0),
                           At16(Ch(1, 64), 0)});

    // Kinds as their channels have them: no restart.
    PlantDistinct(kSamples, 24, 0x63);
    PlantDistinct(kChannels, 2 * 68, 0x64);
    Plant32(Sample(0, 0), 2), Plant32(Sample(1, 0), 0);
    Plant32(Sample(0, 4), 0x0000FFFF), Plant32(Sample(1, 4), 0x0001FFFF); // tick counts that carry
    Put16(Sample(0, 10), 0x8C41), Put16(Sample(1, 10), 0x8C41);
    Put16(kLatest, 0x8401);
    Press(kA | kUp);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(InputSampleRead_routine, {1}).r0, 0u);
    none.ExpectChanges({At32(Sample(1, 4), 0x00020000), At16(Sample(1, 8), 0x8401), At16(Sample(1, 10), 0x8401)});
    MemoryWatch keys = WatchMemory();
    EXPECT_EQ(Call(InputSampleRead_routine, {0}).r0, 2u);
    keys.ExpectChanges({At16(kLatest, kA | kUp), At32(Sample(0, 4), 0x00010000), At16(Sample(0, 8), kA | kUp),
                        At16(Sample(0, 10), 0x0041)});
}

// The frame update over samples and channels of distinct bytes: the sampled
// channel's words at their widths, the other's copy only, and the restart of
// the sampled channel's sample; repeat A counting down unlocked, repeat B left
// locked, or both cleared when only R and L are held.
TEST_F(InputChannelTest, FrameUpdateStoresEachFieldAtItsWidth) {
    constexpr u32 kDirections = 0x00F0, kTicks = 0x00010003; // a whole word of ticks
    struct Case {
        const char* name;
        u32 held, throughout;
    };
    const Case cases[] = {{"buttons and directions", 0x8C31, 0x8C11}, {"only R and L", 0x0300, 0x0100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantDistinct(kSamples, 24, 0x41);
        PlantDistinct(kChannels, 2 * 68, 0x42);
        Plant32(Sample(0, 0), 0x80000002), Plant32(Sample(0, 4), kTicks);
        Put16(Sample(0, 8), c.held), Put16(Sample(0, 10), c.throughout);
        Plant32(Sample(1, 0), 0);
        Put8(Ch(0, 37), 0); // repeat A unlocked; repeat B's lock byte is distinct, so set
        auto h = [this](u32 off) { return Peek16(Ch(0, off)); };
        std::vector<ChangedBytes> rows = {{Ch(0, 0), Bytes(Sample(0, 0), 12)},
                                          {Ch(1, 0), Bytes(Sample(1, 0), 12)},
                                          At8(Ch(0, 16), 1),
                                          At16(Ch(0, 18), c.held),
                                          At16(Ch(0, 20), h(20) & c.throughout),
                                          At8(Ch(0, 28), 1),
                                          At16(Ch(0, 30), c.held),
                                          At16(Ch(0, 32), h(32) & (c.throughout | kDirections)),
                                          At8(Ch(0, 36), 1),
                                          At16(Ch(0, 44), c.held & kRepeatAMask),
                                          At16(Ch(0, 46), h(46) & c.throughout),
                                          At8(Ch(0, 52), 1),
                                          At16(Ch(0, 60), c.held & kDirections),
                                          At16(Ch(0, 62), h(62) & c.throughout),
                                          At32(Sample(0, 4), 0),
                                          At16(Sample(0, 10), kHeldStart)};
        for (u32 rec : {36u, 52u}) {
            const u32 current = c.held & (rec == 36 ? kRepeatAMask : kDirections);
            if (current == 0) {
                rows.push_back(At8(Ch(0, rec + 1), 0));
                rows.push_back(At32(Ch(0, rec + 4), 0));
            } else if (Peek8(Ch(0, rec + 1)) == 0) {
                rows.push_back(At32(Ch(0, rec + 4), Peek32(Ch(0, rec + 4)) - kTicks));
            }
        }
        gMutexCalls.clear();
        MemoryWatch watch = WatchMemory();
        Call(InputFrameUpdate_routine, {});
        watch.ExpectChanges(rows);
        ExpectHeldOnce(kFrameMutex);
    }
}

// The once-a-frame steps on channel 1 of distinct bytes, each field planted
// with its top bit set where it can be: the flag taken, each store at its
// width, the word out and the source flag, nothing else.
TEST_F(InputChannelTest, StepsChangeTheirRecordAndTheWordOutOnly) {
    constexpr u32 kOut = 0x02100700, kNone = 0xFFFFFFFF;
    struct Case {
        const char* name;
        const fen::Routine* step;
        u32 record; // the flag's offset in the channel
        u8 flag;
        u32 current, previous, countdown, kind;
        u32 pressed;              // edge A's pressed word, or repeat's output, as the step leaves it
        u32 newCountdown = kNone; // repeat only
    };
    // clang-format off
    const Case cases[] = {
        {"edge A, flag clear", &MaskRecordStep_routine, 16, 0, 0x8C05, 0x8401, 0, 1, kNone},
        {"edge A, flag set", &MaskRecordStep_routine, 16, 0x80, 0x8C05, 0x8401, 0, 1, 0x8804},
        {"edge A, no source", &MaskRecordStep_routine, 16, 1, 0x0003, 0x0001, 0, 0, 0x0002},
        {"repeat A, flag clear", &InputRepeatStepA_routine, 36, 0, 0x8C01, 0x0001, 0, 1, kNone},
        {"repeat A, first press", &InputRepeatStepA_routine, 36, 0x80, 0x8C01, 0, 0, 1, 0x8C01, 30},
        {"repeat A, a button added", &InputRepeatStepA_routine, 36, 1, 0x8003, 0x8001, 5, 1, 0x8003, 30},
        {"repeat A, due", &InputRepeatStepA_routine, 36, 1, 0x0401, 0x0401, 0, 1, 0x0401, 6},
        {"repeat A, overdue", &InputRepeatStepA_routine, 36, 1, 0x0401, 0x0401, 0x80000000, 0, 0x0401, 6},
        {"repeat A, waiting", &InputRepeatStepA_routine, 36, 1, 0x0401, 0x0401, 1, 1, 0},
        {"repeat B, flag clear", &InputRepeatStep_routine, 52, 0, 0x0010, 0x0010, 0, 1, kNone},
        {"repeat B, first press", &InputRepeatStep_routine, 52, 1, 0x8010, 0, 7, 1, 0x8010, 30},
        {"repeat B, a direction added", &InputRepeatStep_routine, 52, 1, 0x0050, 0x0010, 5, 1, 0x0050, 6},
        {"repeat B, due", &InputRepeatStep_routine, 52, 1, 0x0010, 0x0010, 0xFFFFFFFF, 1, 0x0010, 6},
        {"repeat B, waiting", &InputRepeatStep_routine, 52, 1, 0x0010, 0x0010, 2, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantDistinct(kChannels, 2 * 68, 0x33);
        const bool edge = c.step == &MaskRecordStep_routine;
        // Edge A: flag +16, current +18, previous +20, pressed +22; a repeat record:
        // flag +0, countdown +4, current +8, previous +10, output +12.
        const u32 cur = edge ? c.record + 2 : c.record + 8, prev = edge ? c.record + 4 : c.record + 10;
        const u32 out = edge ? c.record + 6 : c.record + 12;
        Put8(Ch(1, c.record), c.flag), Put16(Ch(1, cur), c.current), Put16(Ch(1, prev), c.previous);
        if (!edge) Plant32(Ch(1, c.record + 4), c.countdown);
        Plant32(Ch(1, 0), c.kind ? 0x80000002 : 0);
        Put16(kOut, 0xBEEF);
        std::vector<ChangedBytes> rows;
        u32 word = Peek16(Ch(1, out));
        if (c.pressed != kNone) {
            word = c.pressed;
            rows = {At8(Ch(1, c.record), 0), At16(Ch(1, out), c.pressed), At16(Ch(1, prev), c.current)};
            if (c.newCountdown != kNone) rows.push_back(At32(Ch(1, c.record + 4), c.newCountdown));
        }
        rows.push_back(At16(kOut, word));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.step, {1, kOut}).r0, c.kind);
        watch.ExpectChanges(rows);
    }
}

TEST_F(InputChannelTest, ChannelsClearResetsBothChannelsAndNothingElse) {
    Init();
    PlantDistinct(kChannels, 2 * 68);
    MemoryWatch watch = WatchMemory();
    Call(InputChannelsClear_routine, {});
    std::vector<ChangedBytes> expected;
    for (u32 ch : {0u, 1u}) {
        const std::vector<ChangedBytes> channel = {At32(Ch(ch, 12), ch), // the edge reset's channel index
                                                   At8(Ch(ch, 16), 0),   At16(Ch(ch, 18), 0), // edge A: flag, current
                                                   At16(Ch(ch, 20), 0),  At16(Ch(ch, 22), 0), // previous, pressed
                                                   At8(Ch(ch, 28), 0),   At16(Ch(ch, 30), 0), // edge B: flag, current
                                                   At16(Ch(ch, 32), 0),  At16(Ch(ch, 34), 0), // previous, output
                                                   At8(Ch(ch, 36), 0),   At8(Ch(ch, 37), 1), // repeat A: flag, locked
                                                   At32(Ch(ch, 40), 1),  At16(Ch(ch, 44), 0), // countdown, current
                                                   At16(Ch(ch, 46), 0),  At16(Ch(ch, 48), 0), // previous, output
                                                   At8(Ch(ch, 52), 0),   At8(Ch(ch, 53), 1), // repeat B: flag, locked
                                                   At32(Ch(ch, 56), 1),  At16(Ch(ch, 60), 0),  // countdown, current
                                                   At16(Ch(ch, 62), 0),  At16(Ch(ch, 64), 0)}; // previous, output
        expected.insert(expected.end(), channel.begin(), channel.end());
    }
    watch.ExpectChanges(expected);
}

TEST_F(InputChannelTest, ResetAllPicksItsTouchReset) {
    Init();
    // Only the channels' records change (their resets' own tests check the bytes).
    const std::vector<std::pair<u32, u32>> channels = {{kChannels, kChannels + 2 * 68}};
    MemoryWatch all = WatchMemory();
    Call(InputResetAll_routine, {});
    all.ExpectChanges(all.AsLeftWithin(channels));
    EXPECT_EQ(gCalls, std::vector<u32>{TouchReset_routine.address});
    EXPECT_EQ(Peek8(Ch(0, 53)), 1u);
    gCalls.clear();
    MemoryWatch keep = WatchMemory();
    Call(InputResetAllKeepHold_routine, {});
    keep.ExpectChanges(keep.AsLeftWithin(channels));
    EXPECT_EQ(gCalls, std::vector<u32>{TouchResetKeepHold_routine.address});
}

TEST_F(InputChannelTest, OwnerUpdateTable) {
    Init();
    // clang-format off
    struct Case {
        u8 flag4, flag5;
        u32 recorded, owner;
        bool reset;
    } cases[] = {
        {1, 1, 0, 4, true}, {0, 1, 0, 5, true}, {0, 0, 0, 0, false},
        {0, 0, 4, 0, true}, {1, 0, 4, 4, false}, {0, 7, 5, 5, false},
        {1, 0, 0x104, 4, true}, {0, 0, 0x80000000, 0, true}, // the whole recorded word compares
    };
    // clang-format on
    for (const Case& c : cases) {
        nds->ARM9Write8(kOwnerFlags + 7, c.flag4), nds->ARM9Write8(kOwnerFlags + 8, c.flag5);
        Plant32(kOwner + 16, c.recorded);
        nds->ARM9Write8(Ch(0, 37), 0);
        Plant32(Ch(0, 12), 0xAA);
        MemoryWatch watch = WatchMemory();
        Call(InputOwnerUpdate_routine, {});
        watch.ExpectChanges(watch.AsLeftWithin({{kChannels, kChannels + 2 * 68}}) +
                            std::vector<ChangedBytes>{At32(kOwner + 16, c.owner)});
        EXPECT_EQ(Peek32(Ch(0, 12)) == 0 && Peek8(Ch(0, 37)) == 1, c.reset) << c.recorded << "->" << c.owner;
    }
}

TEST_F(InputChannelTest, ModuleInitAndTickWithTheHook) {
    for (u32 i = 0; i < 20; i++) nds->ARM9Write8(kControl + i, 0xEE), nds->ARM9Write8(kOwnerFlags + i, 0xEE);
    Press(0);
    // The control and owner bytes, and the sampler's own records as its start-up leaves them.
    const std::vector<std::pair<u32, u32>> sampler = {
        {kSamples, kSamples + 24}, {kLatest, kLatest + 4}, {kChannels, kChannels + 2 * 68}};
    MemoryWatch init = WatchMemory();
    Call(InputModuleInit_routine, {});
    init.ExpectChanges(init.AsLeftWithin(sampler) +
                       std::vector<ChangedBytes>{{kControl, {0,    0,    0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 1,
                                                             0xEE, 0xEE, 0, 0,    0,    0,    0,    0,    0,    0}},
                                                 {kOwnerFlags, {0xEE, 0xEE, 0xEE, 0, 0, 0, 0, 0, 0, 0xEE}}});
    // Each control byte its own store: one stored wide would write its zeroed neighbour again unseen.
    std::vector<BusStore> own;
    for (BusStore st : init.Stores())
        if ((st.address >= kControl && st.address < kControl + 20) ||
            (st.address >= kOwnerFlags && st.address < kOwnerFlags + 20))
            st.by = 0, own.push_back(st);
    std::vector<BusStore> want = {{kControl + 2, 1, 0},  {kControl + 1, 1, 0},  {kControl, 1, 0},
                                  {kControl + 16, 4, 0}, {kControl + 12, 4, 0}, {kControl + 9, 1, 1}};
    for (u32 i = 3; i <= 8; i++) want.push_back({kOwnerFlags + i, 1, 0});
    EXPECT_EQ(own, want);
    EXPECT_EQ(gCalls, std::vector<u32>{TouchInit_routine.address});
    EXPECT_EQ(Peek32(Ch(0, 0)), 2u) << "the sampler ran its first tick";

    gCalls.clear();
    CallChanging(InputHookSet_routine, {0}, {At32(kHookWord, 0)});
    Press(kB);
    MemoryWatch tick = WatchMemory();
    Call(InputTick_routine, {});
    tick.ExpectChanges(tick.AsLeftWithin(sampler));
    EXPECT_EQ(gCalls, std::vector<u32>{TouchSampleStep_routine.address});
    EXPECT_EQ(Peek16(Ch(0, 8)), kB);
    EXPECT_EQ(gHookR0, 0u);
    CallChanging(InputHookSet_routine, {kHookRoutine}, {At32(kHookWord, kHookRoutine)});
    Call(InputTick_routine, {});
    EXPECT_EQ(gHookR0, kHookRoutine);
}

} // namespace
} // namespace input_test
