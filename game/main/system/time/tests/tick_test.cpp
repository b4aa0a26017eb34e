#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace tick_test {
namespace {

using namespace kerneltest;
using fentest::At16;
using fentest::At32;
using fentest::BusStore;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

constexpr u32 kTimerUse = 0x02101000, kTick = 0x02101010, kAlarms = 0x02101040;
constexpr u32 kCounter0 = 0x04000100, kControl0 = 0x04000102, kCounter1 = 0x04000104, kControl1 = 0x04000106;
constexpr u32 kLateCount = 0xFFFE;
constexpr u32 kIme = 0x04000208, kIe = 0x04000210;
// Each alarm in its own 64 KiB, so that a list link stored or read as a halfword shows.
constexpr u32 kAlarmA = 0x02102000, kAlarmB = 0x02112040, kAlarmC = 0x02122080;
constexpr u32 kHandler = 0x02050000, kHalt = SysHaltForever_routine.address;

std::vector<u32> fired; // handler arguments in firing order
int halts;
// An alarm handler; argument 0xA2 re-arms its own record from inside.
std::vector<u32> handlerWordOfC; // alarm C's handler word as each handler call finds it
void AlarmHandler() {
    u32* r = recomp.regs;
    fired.push_back(r[0]);
    handlerWordOfC.push_back(RecompRead32(kAlarmC));
    fen::ReturnToLr();
}
void HaltDouble() {
    halts++;
    fen::ReturnToLr();
}

// The unsigned 64-bit division the runtime hooks, done on the host.
void DivU64Double() {
    u32* r = recomp.regs;
    const u64 n = static_cast<u64>(r[1]) << 32 | r[0], d = static_cast<u64>(r[3]) << 32 | r[2];
    if (d) r[0] = static_cast<u32>(n / d), r[1] = static_cast<u32>((n / d) >> 32);
    fen::ReturnToLr();
}

// The tick's and the alarm list's set-up halfwords and words, each alarm's words and the DTCM's interrupt check
// word.
u32 FieldWidth(u32 a) {
    for (u32 state : {kTick, kAlarms})
        if (a >= state && a < state + (state == kTick ? 16 : 12)) return a < state + 4 ? 2 : 4;
    for (u32 alarm : {kAlarmA, kAlarmB, kAlarmC})
        if (a >= alarm && a < alarm + 44) return 4;
    return a >= kDtcm + 0x3FF8 && a < kDtcm + 0x3FFC ? 4 : 0;
}

class TickTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        fired.clear();
        halts = 0;
        Install({Row(kHandler, AlarmHandler), Row(kHalt, HaltDouble), Row(0x0208FE3C, DivU64Double)});
        PlantIrqPools(*nds);
        // The timer use, the tick and the alarm list as the program's zeroed data leaves them.
        PlantZero(kTimerUse, 4), PlantZero(kTick, 16), PlantZero(kAlarms, 12);
        nds->Poke32(0x0207AD50, kTimerUse);
        for (u32 pool : {0x0207ADC0u, 0x0207AE34u, 0x0207AEE0u, 0x0207AF5Cu, 0x0207ADD8u}) nds->Poke32(pool, kTick);
        for (u32 pool : {0x0207ADC4u, 0x0207AE38u, 0x0207AF60u}) nds->Poke32(pool, kControl0);
        nds->Poke32(0x0207AED8, kCounter0);
        nds->Poke32(0x0207ADC8, 0x0207ADDC);
        nds->Poke32(0x0207AE3C, 0x02078BF4);
        nds->Poke32(0x0207AE40, 0x0207ADDC);
        nds->Poke32(0x0207AEDC, 0x0000FFFF);
        nds->Poke32(0x0207AF58, 0x04000214);
        for (u32 pool : {0x0207AFE0u, 0x0207B364u}) nds->Poke32(pool, kControl1);
        nds->Poke32(0x0207AFEC, kCounter1);
        nds->Poke32(0x0207AFE4, 0x0207B270);
        nds->Poke32(0x0207AFE8, kLateCount);
        for (u32 pool : {0x0207B02Cu, 0x0207B178u, 0x0207B26Cu, 0x0207B36Cu, 0x0207B03Cu}) nds->Poke32(pool, kAlarms);
        nds->Poke32(0x0207B368, kDtcm);
    }
    u64 Tick() {
        const auto res = Call(0x0207AE44, {});
        return static_cast<u64>(res.r1) << 32 | res.r0;
    }
    void SetOverflows(u64 n) {
        nds->Poke32(kTick + 8, static_cast<u32>(n));
        nds->Poke32(kTick + 12, static_cast<u32>(n >> 32));
    }
    u64 Overflows() { return static_cast<u64>(nds->Peek32(kTick + 12)) << 32 | nds->Peek32(kTick + 8); }
    u32 Half(u32 at) { return nds->ARM9Read16(at); }
    void Arm(u32 alarm, u64 delay, u32 argument) {
        PlantArgument(argument);
        ArmPlanted(alarm, delay);
    }
    // The handler's argument on the stack, planted before a watch so that the watch sees the routine alone.
    void PlantArgument(u32 argument) { nds->Poke32(kStackTop - 8, argument); }
    void ArmPlanted(u32 alarm, u64 delay) {
        nds->arm9.R[13] = kStackTop - 8;
        fentest::CallGuest(*nds, 0x0207B17C,
                           {alarm, static_cast<u32>(delay), static_cast<u32>(delay >> 32), kHandler});
    }
    void Now(u64 tick) { // as if the tick had been set and timer 0 ran to this value
        SetOverflows(tick >> 16);
        nds->Poke16(kCounter0, static_cast<u16>(tick));
    }
    // Timer 1 armed for the first alarm: its callback record and its control; before a re-arm they are
    // planted off so that the re-arm's stores show.
    void Disarm() {
        for (u32 k = 0; k < 12; k += 4) nds->Poke32(kRecords + 5 * 12 + k, 0x5A5A5A5A);
        nds->Poke16(kControl1, 0);
    }
    static std::vector<ChangedBytes> Armed() {
        return {At32(kRecords + 5 * 12, 0x0207B270), At32(kRecords + 5 * 12 + 4, 1), At32(kRecords + 5 * 12 + 8, 0),
                At16(kControl1, 0xC1)};
    }
    // IE set to `ie` with IME held off around it, as the handler setters and SysIrqEnableMask store it.
    static std::vector<BusStore> MaskSet(u32 ie) { return {{kIme, 2, 0}, {kIe, 4, ie}, {kIme, 2, 0}}; }
    // A timer stopped, reloaded and started, store by store: a start without the stop before it, or a reload
    // at the wrong width, leaves the same net registers.
    static std::vector<BusStore> Restart(u32 counter, u32 reload) {
        return {{counter + 2, 2, 0}, {counter, 2, reload}, {counter + 2, 2, 0xC1}};
    }
    static std::vector<BusStore> Cat(std::vector<std::vector<BusStore>> parts) {
        std::vector<BusStore> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    }
    static std::vector<ChangedBytes> Join(std::vector<ChangedBytes> a, const std::vector<ChangedBytes>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }
    u32 First() { return nds->Peek32(kAlarms + 4); }
    u32 Last() { return nds->Peek32(kAlarms + 8); }
    void TimerIrq() { Call(0x0207B270, {}); }
};

TEST_F(TickTest, TranslationsAreLinked) { EXPECT_NE(SysTickGet, nullptr); }

TEST_F(TickTest, InitStartsTimerZeroOnce) {
    SetOverflows(0x0001000200030055); // every halfword set, so the clears show whole
    nds->Poke32(kTick + 4, 0x00660066), nds->Poke16(kCounter0, 0x1234);
    nds->Poke32(kRecords + 4 * 12, 0);
    nds->Poke16(kTick + 2, 0xA5A5); // not the flag's: it is clear
    {
        MemoryWatch watch = WatchMemory();
        Call(0x0207AD54, {});
        // The flag at its width beside the reset flag's word; timer 0's source record takes the overflow handler,
        // enabled, argument 0.
        watch.ExpectChanges({At16(kTick, 1), At32(kTick + 4, 0), ZerosAt(kTick + 8, 8), At16(kTimerUse, 1),
                             At16(kCounter0, 0), At16(kControl0, 0xC1), At32(kRecords + 4 * 12, 0x0207ADDC),
                             At32(kRecords + 4 * 12 + 4, 1), At32(kRecords + 4 * 12 + 8, 0)});
        watch.ExpectStores(
            Cat({{{kTick, 2, 1}, {kTimerUse, 2, 1}, {kTick + 8, 4, 0}, {kTick + 12, 4, 0}},
                 Restart(kCounter0, 0),
                 {{kRecords + 4 * 12, 4, 0x0207ADDC}, {kRecords + 4 * 12 + 4, 4, 1}, {kRecords + 4 * 12 + 8, 4, 0}},
                 MaskSet(0x8),
                 {{kTick + 4, 4, 0}}}));
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(nds->IE[0] & 0x8, 0x8u);
        // The flag and the timer-use mask are halfwords, the words after the flag words: a 1 over a
        // planted zero shows its width no other way.
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if ((a >= kTick && a < kTick + 2) || (a >= kTimerUse && a < kTimerUse + 2)) return 2;
            return a >= kTick + 4 && a < kTick + 16 ? 4 : 0;
        });
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x0207ADCC, {}).r0, 1u);
        watch.ExpectChanges({});
        watch.ExpectFieldWidths(FieldWidth);
    }

    SetOverflows(0x55);
    Call(0x0207AD54, {});
    EXPECT_EQ(Overflows(), 0x55u) << "a second init changes nothing";
    // Any non-zero flag halfword, its low byte clear too; read back whole and unsigned.
    nds->Poke16(kTick, 0x8100);
    MemoryWatch again = WatchMemory();
    Call(0x0207AD54, {});
    EXPECT_EQ(Call(0x0207ADCC, {}).r0, 0x8100u);
    again.ExpectUnchanged();
    again.ExpectFieldWidths(FieldWidth);
}

TEST_F(TickTest, TimerUseSetsItsBitBesideTheOthers) {
    // Timers 2 and 3 already in use; the halfword after it belongs to others.
    nds->Poke16(kTimerUse + 2, 0x5A5A);
    for (u32 n : {0u, 1u}) {
        nds->Poke16(kTimerUse, 0x000C | (n == 0 ? 2 : 1));
        MemoryWatch watch = WatchMemory();
        Call(0x0207AD38, {n});
        watch.ExpectChanges({At16(kTimerUse, 0x000F)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    nds->Poke16(kTimerUse, 0x0001);
    MemoryWatch again = WatchMemory();
    Call(0x0207AD38, {0});
    again.ExpectStores({{kTimerUse, 2, 0x0001}}); // set again: stored as it was, at its width
}

// A wrap whose interrupt has not run yet is counted when the counter is still
// low; with the counter at 0x8000 or above the flag belongs to an older wrap.
TEST_F(TickTest, TickGetCorrectsForAPendingOverflow) {
    struct Case {
        u64 overflows;
        u16 counter;
        bool pending;
        u64 tick;
    } cases[] = {
        {0x12345, 0x6789, false, 0x123456789},
        {0x12345, 0x0010, true, 0x123460010},
        {0x12345, 0x7FFF, true, 0x123467FFF},
        {0x12345, 0x8000, true, 0x123458000},
        {0xFFFFFFFF, 0x0001, true, 0x1000000000001},
        {0x1FFFFFFFFFFFF, 0x0002, false, 0xFFFFFFFFFFFF0002}, // the mask word keeps 48 bits of the count
    };
    for (const Case& c : cases) {
        SetOverflows(c.overflows);
        nds->Poke16(kCounter0, c.counter);
        nds->IF[0] = c.pending ? 0x8 : 0;
        // Every other read runs with IRQs masked already: the restore must hand that state back.
        const u32 cpsr = (&c - cases) % 2 ? 0x9F : 0x1F;
        nds->arm9.CPSR = cpsr;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Tick(), c.tick) << std::hex << c.overflows << " " << c.counter;
        watch.ExpectUnchanged(); // a read, its counter copy on the stack
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(nds->arm9.CPSR & 0x80, cpsr & 0x80);
    }
    nds->arm9.CPSR = 0x1F;
}

TEST_F(TickTest, TickSetAndTheFirstOverflowAfterIt) {
    nds->IF[0] = 0x9;
    SetOverflows(0x7777666655554444); // an old count: the high word's 0 must be stored whole
    nds->Poke32(kTick + 4, 0xA5A50000);
    {
        nds->arm9.CPSR = 0x9F; // IRQs masked by the caller: they stay masked
        MemoryWatch watch = WatchMemory();
        Call(0x0207AEF4, {0x23456789, 0x1});
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
        nds->arm9.CPSR = 0x1F;
        EXPECT_EQ(nds->IF[0], 0x1u) << "a pending timer-0 overflow is acknowledged";
        // The reset flag, the count's bits 16-63, timer 0 reloaded with the low 16 bits and started.
        // The interrupt flags register as the acknowledge left it (its bits are read above).
        watch.ExpectChanges(Join({At32(kTick + 4, 1), At32(kTick + 8, 0x12345), At32(kTick + 12, 0),
                                  At16(kCounter0, 0x6789), At16(kControl0, 0xC1)},
                                 watch.AsLeftWithin({{0x04000214, 0x04000218}})));
        watch.ExpectStores(
            Cat({{{0x04000214, 4, 0x8}, {kTick + 4, 4, 1}, {kTick + 8, 4, 0x12345}, {kTick + 12, 4, 0}},
                 Restart(kCounter0, 0x6789)}));
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(Tick(), 0x123456789u);

    // The overflow counts, puts the reload back to 0 and re-registers itself (the source record planted off).
    nds->Poke32(0x0207AE3C, 0x02078BF4);
    const std::vector<ChangedBytes> registered{At32(kRecords + 4 * 12, 0x0207ADDC), At32(kRecords + 4 * 12 + 4, 1),
                                               At32(kRecords + 4 * 12 + 8, 0)};
    auto plantRecord = [this] { PlantDistinct(kRecords + 4 * 12, 12, 4); };
    plantRecord();
    nds->Poke16(kControl0, 0x41);
    nds->Poke32(kTick + 4, 0x00010000); // the reset flag set in its upper half alone: reset all the same
    {
        MemoryWatch watch = WatchMemory();
        Call(0x0207ADDC, {0xDEAD});
        watch.ExpectChanges(Join({At32(kTick + 8, 0x12346), At32(kTick + 12, 0), ZerosAt(kTick + 4, 4),
                                  At16(kCounter0, 0), At16(kControl0, 0xC1)},
                                 registered));
        // The tail-jumped timer-callback setter's own stores follow the restart.
        watch.ExpectStores(
            Cat({{{kTick + 8, 4, 0x12346}, {kTick + 12, 4, 0}},
                 Restart(kCounter0, 0),
                 {{kTick + 4, 4, 0}, {kRecords + 4 * 12, 4, 0x0207ADDC}, {kRecords + 4 * 12 + 8, 4, 0}},
                 MaskSet(0x8),
                 {{kRecords + 4 * 12 + 4, 4, 1}}}));
        watch.ExpectFieldWidths(FieldWidth);
    }
    // The carry into the count's high word; the reload left alone once reset.
    SetOverflows(0xFFFFFFFF);
    plantRecord();
    MemoryWatch watch = WatchMemory();
    Call(0x0207ADDC, {0});
    watch.ExpectChanges(Join({ZerosAt(kTick + 8, 4), At32(kTick + 12, 1)}, registered));
    watch.ExpectFieldWidths(FieldWidth);
}

// The count loaded into timer 1 for the first alarm, by how far away it is.
TEST_F(TickTest, ArmTimerLoadsTheCountForTheFirstAlarm) {
    struct Case {
        s64 delta;
        u32 count;
    } cases[] = {{-5, kLateCount}, {0, 0xFFFF}, {0x1234, 0xEDCB}, {0xFFFF, 0}, {0x10000, 0}, {0x20000, 0}};
    for (const Case& c : cases) {
        Now(0x500000);
        nds->Poke32(kAlarmA + 12, static_cast<u32>(0x500000 + c.delta));
        nds->Poke32(kAlarmA + 16, 0);
        nds->IE[0] = 0;
        Disarm();
        nds->Poke16(kCounter1, 0x5A5A);
        MemoryWatch watch = WatchMemory();
        Call(0x0207AF64, {kAlarmA});
        watch.ExpectChanges(Join({At16(kCounter1, c.count)}, Armed()));
        // Stopped before its callback is registered, then loaded and started.
        watch.ExpectStores(
            Cat({{{kControl1, 2, 0}, {kRecords + 5 * 12, 4, 0x0207B270}, {kRecords + 5 * 12 + 8, 4, 0}},
                 MaskSet(0x10),
                 {{kRecords + 5 * 12 + 4, 4, 1}, {kCounter1, 2, c.count}, {kControl1, 2, 0xC1}},
                 MaskSet(0x10)}));
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(nds->IE[0], 0x10u);
    }
}

TEST_F(TickTest, AlarmsFireInTickOrderAndEqualTicksInSettingOrder) {
    nds->Poke32(kAlarms + 4, 0x5A5A5A5A), nds->Poke32(kAlarms + 8, 0xA5A5A5A5); // the list's words: their clear shows
    nds->Poke16(kAlarms + 2, 0xA5A5);                                           // not the flag's: it is clear
    nds->IE[0] = 0x18;
    {
        MemoryWatch watch = WatchMemory();
        Call(0x0207AFF0, {});
        // The flag at its width, timer 1 taken, an empty list; its interrupt off.
        watch.ExpectChanges({At16(kAlarms, 1), ZerosAt(kAlarms + 4, 8), At16(kTimerUse, 2)});
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(nds->IE[0], 0x8u);
    }
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x0207B030, {}).r0, 1u);
        watch.ExpectChanges({});
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        // Any non-zero flag halfword, its low byte clear too: set up already, the live list left; read back
        // whole and unsigned.
        nds->Poke16(kAlarms, 0x8100);
        MemoryWatch watch = WatchMemory();
        Call(0x0207AFF0, {});
        EXPECT_EQ(Call(0x0207B030, {}).r0, 0x8100u);
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
        nds->Poke16(kAlarms, 1);
    }
    for (u32 a : {kAlarmA, kAlarmB, kAlarmC}) {
        PlantDistinct(a, 12, a);
        MemoryWatch watch = WatchMemory();
        Call(0x0207B040, {a});
        watch.ExpectChanges({ZerosAt(a, 4), ZerosAt(a + 8, 4)}); // no handler, no tag; the argument left
        watch.ExpectFieldWidths(FieldWidth);
    }
    Now(0x1000);
    {
        nds->Poke32(kRecords + 5 * 12, 0), nds->Poke32(kRecords + 5 * 12 + 4, 0),
            nds->Poke32(kRecords + 5 * 12 + 8, 7);
        PlantArgument(0xA1);
        nds->arm9.CPSR = 0x9F; // IRQs masked by the caller: setting the alarm leaves them masked
        MemoryWatch watch = WatchMemory();
        ArmPlanted(kAlarmA, 0x300);
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
        nds->arm9.CPSR = 0x1F;
        // One-shot, alone in the list; timer 1 loaded for it, its callback registered (argument 0, enabled).
        watch.ExpectChanges(
            {At32(kAlarmA, kHandler), At32(kAlarmA + 4, 0xA1), At32(kAlarmA + 12, 0x1300), At32(kAlarmA + 16, 0),
             ZerosAt(kAlarmA + 20, 8), ZerosAt(kAlarmA + 28, 8), At32(kAlarms + 4, kAlarmA),
             At32(kAlarms + 8, kAlarmA), At16(kCounter1, (~0x300u) & 0xFFFF), At16(kControl1, 0xC1),
             At32(kRecords + 5 * 12, 0x0207B270), At32(kRecords + 5 * 12 + 4, 1), At32(kRecords + 5 * 12 + 8, 0)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        PlantArgument(0xB1);
        MemoryWatch watch = WatchMemory();
        ArmPlanted(kAlarmB, 0x300); // behind its equal: the timer stays
        watch.ExpectChanges({At32(kAlarmB, kHandler), At32(kAlarmB + 4, 0xB1), At32(kAlarmB + 12, 0x1300),
                             At32(kAlarmB + 16, 0), At32(kAlarmB + 20, kAlarmA), At32(kAlarmB + 24, 0),
                             ZerosAt(kAlarmB + 28, 8), At32(kAlarmA + 24, kAlarmB), At32(kAlarms + 8, kAlarmB)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        PlantArgument(0xC1);
        Disarm();
        MemoryWatch watch = WatchMemory();
        ArmPlanted(kAlarmC, 0x100); // the new first alarm re-arms the timer
        watch.ExpectChanges(
            Join({At32(kAlarmC, kHandler), At32(kAlarmC + 4, 0xC1), At32(kAlarmC + 12, 0x1100), At32(kAlarmC + 16, 0),
                  At32(kAlarmC + 20, 0), At32(kAlarmC + 24, kAlarmA), ZerosAt(kAlarmC + 28, 8),
                  At32(kAlarmA + 20, kAlarmC), At32(kAlarms + 4, kAlarmC), At16(kCounter1, (~0x100u) & 0xFFFF)},
                 Armed()));
        watch.ExpectFieldWidths(FieldWidth);
    }

    // An interrupt before the first alarm is due only re-arms.
    Now(0x1050);
    Disarm();
    {
        const u32 check = nds->Peek32(kDtcm + 0x3FF8);
        MemoryWatch watch = WatchMemory();
        TimerIrq();
        watch.ExpectChanges(Join({At16(kCounter1, (~0x0B0u) & 0xFFFF)}, Armed()) +
                            watch.AsLeftWithin({{kDtcm + 0x3FF8, kDtcm + 0x3FFC}}));
        // Stopped and masked first; the re-arm stops it again before its reload and start.
        watch.ExpectStores(
            Cat({{{kControl1, 2, 0}},
                 MaskSet(0x08),
                 {{kDtcm + 0x3FF8, 4, check | 0x10},
                  {kControl1, 2, 0},
                  {kRecords + 5 * 12, 4, 0x0207B270},
                  {kRecords + 5 * 12 + 8, 4, 0}},
                 MaskSet(0x18),
                 {{kRecords + 5 * 12 + 4, 4, 1}, {kCounter1, 2, (~0x0B0u) & 0xFFFF}, {kControl1, 2, 0xC1}},
                 MaskSet(0x18)}));
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(nds->Peek32(kDtcm + 0x3FF8) & 0x10, 0x10u);
    Now(0x1100);
    Disarm();
    TimerIrq();
    // Another alarm still queued: the timer is loaded again for it.
    EXPECT_EQ(fired, std::vector<u32>{0xC1});
    EXPECT_EQ(Half(kCounter1), (~0x200u) & 0xFFFF);
    EXPECT_EQ(Half(kControl1), 0xC1u);
    for (u64 t : {0x1300u, 0x1300u}) {
        Now(t);
        TimerIrq();
    }
    EXPECT_EQ(fired, (std::vector<u32>{0xC1, 0xA1, 0xB1}));
    EXPECT_EQ(First(), 0u);
    EXPECT_EQ(Last(), 0u);
    for (u32 a : {kAlarmA, kAlarmB, kAlarmC}) EXPECT_EQ(nds->Peek32(a), 0u);

    // An empty list stops timer 1 and leaves its interrupt off; its reload value stays.
    nds->Poke16(kCounter1, 0xFE00), nds->Poke16(kControl1, 0xC1);
    {
        MemoryWatch watch = WatchMemory();
        TimerIrq();
        watch.ExpectChanges(Join({At16(kControl1, 0)}, watch.AsLeftWithin({{kDtcm + 0x3FF8, kDtcm + 0x3FFC}})));
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(nds->IE[0] & 0x10, 0u);
}

TEST_F(TickTest, CancelRelinksAndRearmsForTheNewFirst) {
    Call(0x0207AFF0, {});
    for (u32 a : {kAlarmA, kAlarmB}) Call(0x0207B040, {a});
    Now(0);
    Arm(kAlarmA, 0x100, 1);
    Arm(kAlarmB, 0x200, 2);
    nds->Poke32(kAlarmA + 28, 0x00110011), nds->Poke32(kAlarmA + 32, 0x00220022); // a period, to see it cleared
    Disarm();
    {
        nds->arm9.CPSR = 0x9F; // IRQs masked by the caller: the cancel leaves them masked
        MemoryWatch watch = WatchMemory();
        Call(0x0207B1E8, {kAlarmA});
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
        nds->arm9.CPSR = 0x1F;
        // Unlinked (its own links left), freed, and the timer re-armed for the new first.
        watch.ExpectChanges(Join({At32(kAlarmA, 0), ZerosAt(kAlarmA + 28, 8), At32(kAlarmB + 20, 0),
                                  At32(kAlarms + 4, kAlarmB), At16(kCounter1, (~0x200u) & 0xFFFF)},
                                 Armed()));
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        nds->arm9.CPSR = 0x9F;
        MemoryWatch watch = WatchMemory();
        Call(0x0207B1E8, {kAlarmA}); // free: nothing happens
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
        nds->arm9.CPSR = 0x1F;
    }
    nds->Poke32(kAlarmB + 28, 0x33), nds->Poke32(kAlarmB + 32, 0x44);
    MemoryWatch watch = WatchMemory();
    Call(0x0207B1E8, {kAlarmB});
    // Timer 1 runs on until its interrupt finds the list empty.
    watch.ExpectChanges({At32(kAlarmB, 0), ZerosAt(kAlarmB + 28, 8), ZerosAt(kAlarms + 4, 8)});
    watch.ExpectFieldWidths(FieldWidth);

    // The last of two: its predecessor ends the list, and the timer stays armed for the first.
    Arm(kAlarmA, 0x100, 1);
    Arm(kAlarmB, 0x200, 2);
    nds->Poke32(kAlarmB + 28, 0x55), nds->Poke32(kAlarmB + 32, 0x66);
    Disarm();
    MemoryWatch last = WatchMemory();
    Call(0x0207B1E8, {kAlarmB});
    last.ExpectChanges(
        {At32(kAlarmB, 0), ZerosAt(kAlarmB + 28, 8), ZerosAt(kAlarmA + 24, 4), At32(kAlarms + 8, kAlarmA)});
    last.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(First(), kAlarmA);

    // One set between two goes between them, the timer left for the first; cancelled there, its
    // neighbours are linked again.
    Call(0x0207B040, {kAlarmC});
    Arm(kAlarmB, 0x300, 2);
    Disarm();
    {
        PlantArgument(3);
        MemoryWatch watch = WatchMemory();
        ArmPlanted(kAlarmC, 0x200);
        watch.ExpectChanges({At32(kAlarmC, kHandler), At32(kAlarmC + 4, 3), At32(kAlarmC + 12, 0x200),
                             At32(kAlarmC + 16, 0), At32(kAlarmC + 20, kAlarmA), At32(kAlarmC + 24, kAlarmB),
                             ZerosAt(kAlarmC + 28, 8), At32(kAlarmA + 24, kAlarmC), At32(kAlarmB + 20, kAlarmC)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    nds->Poke32(kAlarmC + 28, 0x77), nds->Poke32(kAlarmC + 32, 0x88);
    MemoryWatch middle = WatchMemory();
    Call(0x0207B1E8, {kAlarmC});
    middle.ExpectChanges(
        {At32(kAlarmC, 0), ZerosAt(kAlarmC + 28, 8), At32(kAlarmA + 24, kAlarmB), At32(kAlarmB + 20, kAlarmA)});
    middle.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(First(), kAlarmA);
    EXPECT_EQ(Last(), kAlarmB);
}

TEST_F(TickTest, ArmingANullOrArmedAlarmHalts) {
    recomp.directCallsViaRegistry = true; // calls by name reach the halt's double
    Call(0x0207AFF0, {});
    Call(0x0207B040, {kAlarmA});
    Now(0);
    Arm(kAlarmA, 0x100, 1);
    EXPECT_EQ(halts, 0);
    Arm(kAlarmA, 0x100, 1);
    EXPECT_EQ(halts, 1);
    Arm(0, 0x100, 1);
    EXPECT_EQ(halts, 2);
}

// A far alarm takes several full timer periods; a one-shot's record is free
// when its handler runs, so the handler may arm it again.
TEST_F(TickTest, FarAlarmsAndHandlersThatRearm) {
    Call(0x0207AFF0, {});
    Call(0x0207B040, {kAlarmA});
    Now(0x10);
    Arm(kAlarmA, 0x20000, 7);
    EXPECT_EQ(Half(kCounter1), 0u);
    Now(0x10010);
    TimerIrq();
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(Half(kCounter1), 0u);
    Now(0x20010);
    TimerIrq();
    ASSERT_EQ(fired, std::vector<u32>{7});
    EXPECT_EQ(nds->Peek32(kAlarmA), 0u);
    Arm(kAlarmA, 0x40, 8);
    EXPECT_EQ(halts, 0);
    EXPECT_EQ(First(), kAlarmA);
}

// No routine of the game arms a periodic alarm, but the list code handles
// one: its next fire tick is the first start + k * period after now.
TEST_F(TickTest, PeriodicAlarmsFollowTheirStartTick) {
    // A periodic alarm of period 0x100 from `start`, its handler's argument `arg`, its other words distinct.
    const auto periodic = [this](u32 alarm, u32 arg, u32 start, u32 serial) {
        nds->Poke32(alarm + 0, kHandler);
        nds->Poke32(alarm + 4, arg);
        nds->Poke32(alarm + 28, 0x100);
        nds->Poke32(alarm + 32, 0);
        nds->Poke32(alarm + 36, start);
        nds->Poke32(alarm + 40, 0);
        PlantDistinct(alarm + 12, 4 * 4, serial);
    };
    Call(0x0207AFF0, {});
    Now(0x1250);
    periodic(kAlarmA, 0x90009, 0x1000, 9); // an argument past a halfword
    nds->Poke32(kAlarmA + 16, 0x5A5A5A5A);
    nds->Poke16(kCounter1, 0x5A5A);
    Disarm();
    {
        MemoryWatch watch = WatchMemory();
        Call(0x0207B050, {kAlarmA, 0xFFFF, 0xFFFF});
        // Fire tick 0x1300, alone in the list (both links 0), and timer 1 armed for it.
        watch.ExpectChanges(
            Join({At32(kAlarmA + 12, 0x1300), ZerosAt(kAlarmA + 16, 4), ZerosAt(kAlarmA + 20, 8),
                  At32(kAlarms + 4, kAlarmA), At32(kAlarms + 8, kAlarmA), At16(kCounter1, (~0xB0u) & 0xFFFF)},
                 Armed()));
        watch.ExpectFieldWidths(FieldWidth);
    }

    Now(0x1300);
    MemoryWatch fire = WatchMemory();
    TimerIrq();
    // Its handler word put back whole (the same value, so its width shows no other way).
    fire.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(fired, std::vector<u32>{0x90009});
    EXPECT_EQ(nds->Peek32(kAlarmA), kHandler) << "a periodic alarm stays armed";
    EXPECT_EQ(nds->Peek32(kAlarmA + 12), 0x1400u);
    EXPECT_EQ(First(), kAlarmA);

    // Started right now: it fires at its start, not a period later.
    periodic(kAlarmB, 0xB, 0x1300, 11);
    Call(0x0207B050, {kAlarmB, 0xFFFF, 0xFFFF});
    EXPECT_EQ(nds->Peek32(kAlarmB + 12), 0x1300u);
    EXPECT_EQ(nds->Peek32(kAlarmB + 16), 0u);
    EXPECT_EQ(First(), kAlarmB);

    // Periods with only a word's upper half set are periods all the same, divided at full width:
    // from start 0x1000 the next fire after 0x1300 is one period on.
    struct Case {
        u32 alarm, low, high;
        u64 fire;
    };
    const Case cases[] = {{kAlarmC, 0x10000, 0, 0x11000}, {kAlarmC + 0x40, 0, 0x10000, 0x0001000000001000}};
    for (const Case& c : cases) {
        periodic(c.alarm, 0xC, 0x1000, c.alarm >> 4);
        nds->Poke32(c.alarm + 28, c.low);
        nds->Poke32(c.alarm + 32, c.high);
        Call(0x0207B050, {c.alarm, 0xFFFF, 0xFFFF});
        EXPECT_EQ(static_cast<u64>(nds->Peek32(c.alarm + 16)) << 32 | nds->Peek32(c.alarm + 12), c.fire) << c.low;
    }
    EXPECT_EQ(First(), kAlarmB);
}

// A period set only in a word's upper half still makes the alarm periodic when it fires: the
// handler is kept and the alarm goes back in the list one period on.
TEST_F(TickTest, AFiredAlarmWithAPeriodPastAHalfwordStaysArmed) {
    struct Case {
        u32 low, high;
        u64 fire;
    } cases[] = {{0x10000, 0, 0x11000}, {0, 0x10000, 0x0001000000001000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        fired.clear(), handlerWordOfC.clear();
        PlantZero(kAlarms, 12);
        Call(0x0207AFF0, {});
        Now(0x1250);
        nds->Poke32(kAlarmC + 0, kHandler);
        nds->Poke32(kAlarmC + 4, 0xC);
        PlantDistinct(kAlarmC + 12, 16, 3);
        nds->Poke32(kAlarmC + 28, c.low);
        nds->Poke32(kAlarmC + 32, c.high);
        nds->Poke32(kAlarmC + 36, 0x1000);
        nds->Poke32(kAlarmC + 40, 0);
        Call(0x0207B050, {kAlarmC, 0xFFFF, 0xFFFF});
        ASSERT_EQ(static_cast<u64>(nds->Peek32(kAlarmC + 16)) << 32 | nds->Peek32(kAlarmC + 12), c.fire);
        Now(c.fire);
        TimerIrq();
        EXPECT_EQ(fired, std::vector<u32>{0xC});
        EXPECT_EQ(handlerWordOfC, std::vector<u32>{kHandler}) << "not freed before its handler";
        EXPECT_EQ(nds->Peek32(kAlarmC), kHandler) << "still armed";
        const u64 next = c.fire + (static_cast<u64>(c.high) << 32 | c.low);
        EXPECT_EQ(static_cast<u64>(nds->Peek32(kAlarmC + 16)) << 32 | nds->Peek32(kAlarmC + 12), next);
        EXPECT_EQ(First(), kAlarmC);
        EXPECT_EQ(Last(), kAlarmC);
    }
}

} // namespace
} // namespace tick_test
