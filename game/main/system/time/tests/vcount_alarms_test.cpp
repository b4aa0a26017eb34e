#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace vcount_alarms_test {
namespace {

using namespace kerneltest;
using fentest::At16;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kState = 0x02103000, kDispStat = 0x04000004, kVCount = 0x04000006, kIme = 0x04000208, kIe = 0x04000210;
// Each alarm in its own 64 KiB, so that a list link stored as a halfword shows.
constexpr u32 kA = 0x02103100, kB = 0x02113140, kC = 0x02123180;
constexpr u32 kHandler = 0x02050000, kCancellingHandler = 0x02050010;

std::vector<u32> fired;
std::vector<u32> handlerWords; // the cancelling handler's own record's handler word, as it runs
std::vector<u32> matchLines;
void Handler() {
    fired.push_back(recomp.regs[0]);
    fen::ReturnToLr();
}
// Cancels its own record (the argument) from inside the interrupt.
void CancellingHandler() {
    u32* r = recomp.regs;
    fired.push_back(r[0]);
    handlerWords.push_back(RecompRead32(r[0]));
    const u32 lr = r[14];
    r[14] = fentest::kTestReturn;
    RecompCallAddress(0x0207B584);
    fen::ReturnTo(lr);
}
int halts;
void HaltDouble() {
    halts++;
    fen::ReturnToLr();
}
u32 beamReachesLine = 0xFFFF; // the beam reaches this line while it is being programmed
void MatchLineDouble() {
    matchLines.push_back(recomp.regs[0]);
    if (recomp.regs[0] == beamReachesLine) RecompWrite16(0x04000006, static_cast<u16>(beamReachesLine));
    fen::ReturnToLr();
}

// The state's flag halfword and words, each record's words and its line and delay halfwords, the DTCM's
// interrupt check word and DISPSTAT.
u32 FieldWidth(u32 a) {
    if (a >= kState && a < kState + 20) return a < kState + 4 ? 2 : 4;
    for (u32 rec : {kA, kB, kC})
        if (a >= rec && a < rec + 40) return a >= rec + 16 && a < rec + 20 ? 2 : 4;
    if (a >= kDtcm + 0x3FF8 && a < kDtcm + 0x3FFC) return 4;
    return a >= kDispStat && a < kDispStat + 2 ? 2 : 0;
}

using Io = std::vector<fentest::BusStore>;
Io Cat(std::vector<Io> parts) {
    Io all;
    for (const Io& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class VAlarmTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        fired.clear();
        handlerWords.clear();
        matchLines.clear();
        beamReachesLine = 0xFFFF;
        Install({Row(kHandler, Handler), Row(kCancellingHandler, CancellingHandler),
                 Row(SysDispSetVCountMatch_routine.address, MatchLineDouble)});
        recomp.directCallsViaRegistry = true; // SysDispSetVCountMatch is native: reach the double
        PlantIrqPools(*nds);
        for (u32 pool : {0x0207B3B4u, 0x0207B430u, 0x0207B468u, 0x0207B4A0u, 0x0207B73Cu, 0x0207B7CCu})
            nds->Poke32(pool, kState);
        for (u32 pool : {0x0207B540u, 0x0207B740u}) nds->Poke32(pool, kVCount);
        for (u32 pool : {0x0207B580u, 0x0207B734u}) nds->Poke32(pool, kDispStat);
        nds->Poke32(0x0207B57C, 0x0207B5CC);
        nds->Poke32(0x0207B738, kDtcm);
        // Not initialised yet: the init below sets the state up (its other words planted off), the match
        // interrupt off; each record's handler, tag and spare word cleared, the rest left.
        PlantDistinct(kState, 20, 1), PlantZero(kState, 2);
        nds->IE[0] = 0x5;
        {
            MemoryWatch watch = WatchMemory();
            Call(0x0207B370, {});
            watch.ExpectChanges({At16(kState, 1), fentest::ZerosAt(kState + 4, 16)});
            watch.ExpectFieldWidths(FieldWidth);
            EXPECT_EQ(nds->IE[0], 0x1u);
        }
        for (u32 a : {kA, kB, kC}) {
            PlantDistinct(a, 40, a);
            MemoryWatch watch = WatchMemory();
            Call(0x0207B4A4, {a});
            watch.ExpectChanges({fentest::ZerosAt(a, 4), fentest::ZerosAt(a + 8, 4), fentest::ZerosAt(a + 32, 4)});
            watch.ExpectFieldWidths(FieldWidth);
        }
        for (u32 a : {kA, kB, kC}) PlantZero(a + 36, 4); // not cancelled
        nds->Poke32(kState + 8, kFrameCount);            // the program has run a while: a frame count past a halfword
    }
    static constexpr u32 kFrameCount = 0x0001FFFF; // the next frame carries into the upper half
    void Line(u32 v) { nds->Poke16(kVCount, static_cast<u16>(v)); }
    void Set(u32 alarm, u32 line, u32 delay, u32 handler, u32 argument) {
        PlantArgument(argument);
        SetPlanted(alarm, line, delay, handler);
    }
    // The handler's argument on the stack, planted before a watch so that the watch sees the routine alone.
    void PlantArgument(u32 argument) { nds->Poke32(kStackTop - 8, argument); }
    void SetPlanted(u32 alarm, u32 line, u32 delay, u32 handler) {
        nds->arm9.R[13] = kStackTop - 8;
        fentest::CallGuest(*nds, 0x0207B4B8, {alarm, line, delay, handler});
    }
    // The match interrupt at `line` (DISPSTAT holds the programmed line).
    void MatchAt(u32 line) {
        PlantMatch(line);
        Call(0x0207B5CC, {});
    }
    void PlantMatch(u32 line) {
        Line(line);
        nds->Poke16(kDispStat, static_cast<u16>((line & 0xFF) << 8 | (line & 0x100) >> 1 | 0x20));
    }
    // The call's stores to the I/O registers, in order: the match interrupt's enable taken off and put back
    // leaves DISPSTAT as it was.
    static Io IoStores(MemoryWatch& watch) {
        Io io;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address >= 0x04000000 && st.address < 0x05000000) io.push_back(st);
        return io;
    }
    u32 Frame() { return nds->Peek32(kState + 8); }
    u32 First() { return nds->Peek32(kState + 12); }
};

TEST_F(VAlarmTest, TranslationsAreLinked) { EXPECT_NE(SysVAlarmIrq, nullptr); }

TEST_F(VAlarmTest, InitAgainLeavesALiveListAlone) {
    // The flag's high byte alone marks it set; a linked alarm and the match interrupt stay as they are.
    PlantDistinct(kState + 2, 18, 7);
    nds->Poke16(kState, 0x0100);
    nds->IE[0] = 0x5;
    MemoryWatch watch = WatchMemory();
    Call(0x0207B370, {});
    watch.ExpectUnchanged();
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(nds->IE[0], 0x5u);
}

TEST_F(VAlarmTest, CheckTellsDueFromEarlyAndMissed) {
    constexpr u32 kRecord = 0x02103200;
    // clang-format off
    struct Case {
        u32 frame;
        s16 line, delay;
        u32 nowFrame, nowLine, result;
    } cases[] = {
        {5, 250, 10, 6, 3, 2},   // 3 - 250 + 263 = 16 lines late
        {5, 250, 10, 5, 255, 1}, // 5 lines late
        {5, 250, 10, 5, 249, 0}, // not yet
        {5, 250, 10, 4, 255, 0}, // an earlier frame
        {5, 250, 20, 6, 3, 1},
        {5, 0, 0, 5, 0, 1},
        {0xFFFFFFFF, 10, 5, 0, 12, 1}, // the frame number wraps
        {5, 10, 5, 0x80000005, 12, 0}, // more than 2^31 frames ahead reads as behind
        {5, 250, 16, 6, 3, 1},   // a frame is 263 lines: 16 late is within 16,
        {5, 250, 15, 6, 3, 2},   // not within 15
        {5, -2, 10, 5, 3, 1},    // line and delay are signed halfwords
        {5, 250, -1, 5, 251, 2},
        {5, 250, 0x10F, 6, 3, 1}, // a delay past a byte: 16 late is within 271
    };
    // clang-format on
    for (const Case& c : cases) {
        nds->Poke32(kRecord + 12, c.frame);
        nds->Poke16(kRecord + 16, static_cast<u16>(c.line));
        nds->Poke16(kRecord + 18, static_cast<u16>(c.delay));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x0207B744, {kRecord, c.nowFrame, c.nowLine}).r0, c.result)
            << c.frame << " " << c.line << " at " << c.nowFrame << " " << c.nowLine;
        watch.ExpectUnchanged();
        watch.ExpectFieldWidths(FieldWidth);
    }
}

TEST_F(VAlarmTest, FrameCountsWrapsOfTheLine) {
    struct Step {
        s32 line;
        u32 frame;
    } steps[] = {{10, 0}, {100, 0}, {100, 0}, {3, 1}, {-1, 2}, {-1, 2}, {0, 2}, {-1, 3}};
    constexpr u32 kStart = 0xFFFF; // the count runs on past a halfword
    nds->Poke32(kState + 8, kStart);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        // Every other step runs with IRQs masked already: the restore must hand that state back.
        const u32 cpsr = (&s - steps) % 2 ? 0x9F : 0x1F;
        nds->arm9.CPSR = cpsr;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(0x0207B790, {static_cast<u32>(s.line)}).r0, kStart + s.frame);
        EXPECT_EQ(nds->arm9.CPSR & 0x80, cpsr & 0x80);
        // The line kept, the frame counted on at a line below the last (signed: -1 is below 0).
        watch.ExpectChanges({At32(kState + 4, static_cast<u32>(s.line)), At32(kState + 8, kStart + s.frame)});
        watch.ExpectFieldWidths(FieldWidth);
    }
}

TEST_F(VAlarmTest, SetPicksThisFrameOrTheNextAndProgramsTheMatch) {
    Line(150);
    nds->Poke16(kDispStat, 0x0003), nds->Poke32(kHandlerWords + 4 * 2, 0);
    {
        PlantArgument(1);
        nds->arm9.CPSR = 0x9F; // IRQs masked by the caller: setting the alarm leaves them masked
        MemoryWatch watch = WatchMemory();
        SetPlanted(kA, 100, 5, kHandler);
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
        nds->arm9.CPSR = 0x1F;
        // Line 100 is passed at 150: next frame. Alone in the list, its line armed and the interrupt's handler set.
        watch.ExpectChanges({At32(kA, kHandler), At32(kA + 4, 1), At32(kA + 12, kFrameCount + 1), At16(kA + 16, 100),
                             At16(kA + 18, 5), At32(kA + 20, 0), At32(kA + 24, 0), At32(kA + 28, 1), At32(kA + 36, 0),
                             At32(kState + 4, 150), At32(kState + 12, kA), At32(kState + 16, kA),
                             At32(kHandlerWords + 4 * 2, 0x0207B5CC), At16(kDispStat, 0x0023)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    {
        PlantArgument(2);
        // The new first alarm programs the match again: the line taken, the handler word, the enable bit.
        nds->Poke32(kState + 4, 0x77), nds->Poke32(kHandlerWords + 4 * 2, 0), nds->Poke16(kDispStat, 0x0003);
        MemoryWatch watch = WatchMemory();
        SetPlanted(kB, 200, 5, kHandler); // this frame: ahead of A
        watch.ExpectChanges({At32(kB, kHandler), At32(kB + 4, 2), At32(kB + 12, kFrameCount), At16(kB + 16, 200),
                             At16(kB + 18, 5), At32(kB + 20, 0), At32(kB + 24, kA), At32(kB + 28, 1),
                             At32(kB + 36, 0), At32(kA + 20, kB), At32(kState + 12, kB), At32(kState + 4, 150),
                             At32(kHandlerWords + 4 * 2, 0x0207B5CC), At16(kDispStat, 0x0023)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(matchLines, (std::vector<u32>{100, 200}));
    EXPECT_EQ(nds->IE[0] & 0x4, 0x4u);
    // Within a frame the lines are ordered signed: line -1 goes in before line 100.
    Set(kC, static_cast<u32>(-1), 5, kHandler, 3);
    EXPECT_EQ(nds->Peek32(kC + 12), kFrameCount + 1);
    EXPECT_EQ(nds->Peek32(kC + 24), kA);
    EXPECT_EQ(nds->Peek32(kA + 20), kC);
    // The line being shown counts as passed; the one after it is still ahead in this frame.
    constexpr u32 kD = 0x021031C0, kE = 0x02103200;
    for (u32 record : {kD, kE}) Call(0x0207B4A4, {record});
    Set(kD, 150, 5, kHandler, 4);
    Set(kE, 151, 5, kHandler, 5);
    EXPECT_EQ(nds->Peek32(kD + 12), kFrameCount + 1);
    EXPECT_EQ(nds->Peek32(kE + 12), kFrameCount);
}

// Null first on an empty list, then a record whose handler word marks it armed though it is in no list: the
// halt's double returns, and neither leaves a list the next insert could loop in.
TEST_F(VAlarmTest, ArmingANullOrArmedRecordHalts) {
    Install({Row(SysHaltForever_routine.address, HaltDouble)});
    halts = 0;
    Line(150);
    nds->Poke32(0, 0); // the null record's handler word reads as free
    Set(0, 100, 5, kHandler, 1);
    EXPECT_EQ(halts, 1);
    nds->Poke32(kState + 12, 0), nds->Poke32(kState + 16, 0);
    nds->Poke32(kB, kHandler);
    Set(kB, 100, 5, kHandler, 2);
    EXPECT_EQ(halts, 2);
    Set(kA, 120, 5, kHandler, 3);
    EXPECT_EQ(halts, 2);
}

TEST_F(VAlarmTest, DueAlarmsFireInOrderAndComeBackNextFrame) {
    Line(10);
    Set(kA, 100, 5, kHandler, 0xA);
    Set(kB, 100, 5, kHandler, 0xB);
    Set(kC, 120, 5, kHandler, 0xC);
    nds->Poke32(kB + 28, 0x00010000); // periodic by a word whose low half is clear
    PlantMatch(100);
    nds->Poke32(kDtcm + 0x3FF8, 0x80010000); // other sources' check bits, in both halves: kept
    MemoryWatch due = WatchMemory();
    Call(0x0207B5CC, {});
    due.ExpectFieldWidths(FieldWidth);
    // Masked and its enable cleared before the alarms run; line 120's arming puts both back (the match line
    // itself is the double's).
    EXPECT_EQ(IoStores(due), (Io{{kIme, 2, 0},
                                 {kIe, 4, 0x1},
                                 {kIme, 2, 0},
                                 {kDispStat, 2, 100 << 8},
                                 {kDispStat, 2, 100 << 8 | 0x20},
                                 {kIme, 2, 0},
                                 {kIe, 4, 0x5},
                                 {kIme, 2, 0}}));
    EXPECT_EQ(fired, (std::vector<u32>{0xA, 0xB}));
    EXPECT_EQ(First(), kC) << "line 120 is next";
    EXPECT_EQ(nds->IE[0] & 0x4, 0x4u);
    EXPECT_EQ(nds->Peek32(kDtcm + 0x3FF8), 0x80010004u);
    EXPECT_EQ(nds->Peek32(kA + 12), kFrameCount + 1);
    EXPECT_EQ(nds->Peek32(kA), kHandler) << "periodic: armed again";
    EXPECT_EQ(nds->Peek32(kB + 12), kFrameCount + 1);
    EXPECT_EQ(nds->Peek32(kB), kHandler) << "any non-zero periodic word re-arms";
    MatchAt(120);
    EXPECT_EQ(fired, (std::vector<u32>{0xA, 0xB, 0xC}));
    EXPECT_EQ(First(), kA);

    // Far too late next frame: skipped without a call and moved on a frame.
    Line(0);
    Call(0x0207B790, {0});
    const u32 frame = Frame();
    MemoryWatch late = WatchMemory();
    MatchAt(200); // DISPSTAT's top bit set: the matched line 199 is no wrap
    late.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_EQ(Frame(), frame);
    EXPECT_EQ(nds->Peek32(kA + 12), frame + 1);
}

// An alarm whose line the beam reaches while it is being programmed would never see
// its match: the interrupt masks and acknowledges the match and fires it at once.
TEST_F(VAlarmTest, AnAlarmReachedWhileItsLineIsProgrammedFiresAtOnce) {
    Line(10);
    Set(kA, 100, 5, kHandler, 0xA);
    Set(kC, 200, 5, kHandler, 0xC); // a line past a signed byte
    const u32 frame = Frame();
    beamReachesLine = 200;
    matchLines.clear();
    PlantMatch(100);
    MemoryWatch watch = WatchMemory();
    Call(0x0207B5CC, {});
    // Line 200 armed and passed (the beam's move is the double's): masked, its enable cleared and its request
    // acknowledged before it fires; then line 100 armed for the next frame.
    const auto mask = [](u32 ie) { return Io{{kIme, 2, 0}, {kIe, 4, ie}, {kIme, 2, 0}}; };
    EXPECT_EQ(IoStores(watch), Cat({mask(0x1),
                                    {{kDispStat, 2, 100 << 8}, {kVCount, 2, 200}, {kDispStat, 2, 100 << 8 | 0x20}},
                                    mask(0x5),
                                    mask(0x1),
                                    {{kDispStat, 2, 100 << 8},
                                     {kIme, 2, 0},
                                     {0x04000214, 4, 0x4},
                                     {kIme, 2, 0},
                                     {kDispStat, 2, 100 << 8 | 0x20}},
                                    mask(0x5)}));
    EXPECT_EQ(fired, (std::vector<u32>{0xA, 0xC}));
    EXPECT_EQ(nds->Peek32(kA + 12), frame + 1);
    EXPECT_EQ(nds->Peek32(kC + 12), frame + 1) << "both come back next frame";
    EXPECT_EQ(First(), kA);
    // Line 200 programmed (and passed), then line 100 for the next frame's first alarm.
    EXPECT_EQ(matchLines, (std::vector<u32>{200, 100}));
}

TEST_F(VAlarmTest, CancelFromTheHandlerStopsAPeriodicAlarm) {
    Line(10);
    Set(kA, 50, 5, kCancellingHandler, kA);
    {
        Line(50), nds->Poke16(kDispStat, 50 << 8 | 0x20); // the match at 50, as MatchAt plants it
        MemoryWatch watch = WatchMemory();
        Call(0x0207B5CC, {});
        // Unlinked, its handler word cleared and its cancel flag set; the match interrupt's enable cleared;
        // the frame's last line 50; the list empty.
        watch.ExpectChanges(std::vector<ChangedBytes>{At16(kDispStat, 50 << 8), At32(kState + 4, 50),
                                                      fentest::ZerosAt(kState + 12, 8), fentest::ZerosAt(kA, 4),
                                                      At32(kA + 36, 1)} +
                            watch.AsLeftWithin({{kDtcm + 0x3FF8, kDtcm + 0x3FFC}}));
        watch.ExpectFieldWidths(FieldWidth);
    }
    EXPECT_EQ(fired, std::vector<u32>{kA});
    EXPECT_EQ(handlerWords, std::vector<u32>{0}) << "the handler word is cleared before the call";
    EXPECT_EQ(First(), 0u);
    EXPECT_EQ(nds->Peek32(kA), 0u);
    EXPECT_EQ(nds->Peek32(kA + 36), 1u);
    EXPECT_EQ(nds->IE[0] & 0x4, 0u) << "nothing left: the match interrupt stays masked";

    nds->Poke32(kB + 36, 0x5A5A0000); // not cancelled by its low half: the flag is stored whole
    MemoryWatch watch = WatchMemory();
    Call(0x0207B584, {kB}); // a free record only gets its flag
    watch.ExpectChanges({At32(kB + 36, 1)});
    watch.ExpectFieldWidths(FieldWidth);
}

// The list is ordered by frame (unsigned), then line (signed); equal keys go behind. A and B are linked by hand,
// with keys whose top bits tell a signed frame or an unsigned line compare apart.
TEST_F(VAlarmTest, InsertKeepsTheOrderOfFramesThenLines) {
    constexpr u32 kNone = 0xFFFFFFFF; // C goes in front of nothing: appended
    struct Case {
        u32 frameB;
        u16 lineB;
        u32 frame;
        u16 line;
        u32 before; // the alarm C goes in front of
    } cases[] = {
        {5, 70, 5, 60, kB},         // between
        {5, 70, 5, 50, kB},         // behind an equal key
        {5, 70, 5, 40, kA},         // in front
        {5, 70, 5, 0x8000, kA},     // a negative line comes first
        {5, 70, 6, 10, kNone},      // a later frame, at the end
        {0x80000000, 10, 6, 0, kB}, // frames are unsigned
        {5, 0x8001, 5, 60, kNone},  // B's negative line is below C's: skipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.frameB << " " << c.lineB << " <- " << c.frame << " "
                                        << c.line);
        // A (5, 50) then B; the last case leaves B's line below A's, an order only a signed reading keeps.
        nds->Poke32(kA + 12, 5), nds->Poke16(kA + 16, 50), nds->Poke32(kA + 20, 0), nds->Poke32(kA + 24, kB);
        nds->Poke32(kB + 12, c.frameB), nds->Poke16(kB + 16, c.lineB), nds->Poke32(kB + 20, kA);
        nds->Poke32(kB + 24, 0);
        nds->Poke32(kC + 12, c.frame), nds->Poke16(kC + 16, c.line);
        nds->Poke32(kC + 20, 0x0BADF00D), nds->Poke32(kC + 24, 0x0BADF11D);
        nds->Poke32(kState + 12, kA), nds->Poke32(kState + 16, kB);
        matchLines.clear();
        nds->Poke32(kHandlerWords + 8, 0x0BADD00D), nds->IE[0] = 0x1;
        const u32 dispStat = nds->ARM9Read16(kDispStat);
        MemoryWatch watch = WatchMemory();
        Call(0x0207B3B8, {kC});
        std::vector<ChangedBytes> rows;
        if (c.before == kA) {
            // A new first alarm programs its line: the V-count handler, DISPSTAT's match interrupt, IE.
            rows.push_back(At32(kHandlerWords + 8, 0x0207B5CC));
            rows.push_back(At16(kDispStat, dispStat | 0x20));
            EXPECT_EQ(nds->IE[0], 0x5u);
            rows.push_back(At32(kState + 12, kC));
            rows.push_back(At32(kC + 20, 0));
            EXPECT_EQ(matchLines, (std::vector<u32>{static_cast<u32>(static_cast<int16_t>(c.line))}));
        } else {
            EXPECT_TRUE(matchLines.empty());
            EXPECT_EQ(nds->IE[0], 0x1u);
        }
        if (c.before == kB) rows.push_back(At32(kC + 20, kA)), rows.push_back(At32(kA + 24, kC));
        if (c.before == kNone) {
            rows.push_back(At32(kC + 20, kB)), rows.push_back(At32(kB + 24, kC)),
                rows.push_back(At32(kState + 16, kC));
            rows.push_back(At32(kC + 24, 0));
        } else {
            rows.push_back(At32(kC + 24, c.before)), rows.push_back(At32(c.before + 20, kC));
        }
        watch.ExpectChanges(rows);
        watch.ExpectFieldWidths(FieldWidth);
    }
}

TEST_F(VAlarmTest, AppendAndUnlinkAtEachPosition) {
    constexpr u32 kAppend = 0x0207B434, kUnlink = 0x0207B46C, kFirst = 12, kLast = 16, kPrev = 20, kNext = 24;
    auto plant = [&](const std::vector<u32>& list) {
        for (u32 a : {kA, kB, kC}) nds->Poke32(a + kPrev, 0xEEEEEEEE), nds->Poke32(a + kNext, 0xEEEEEEEE);
        PlantList(*nds, kState, {kFirst, kLast, kPrev, kNext}, list);
    };
    struct Case {
        const char* what;
        u32 routine;
        std::vector<u32> list;
        u32 alarm;
        std::vector<fentest::ChangedBytes> rows;
    } cases[] = {
        {"append after two",
         kAppend,
         {kA, kB},
         kC,
         {At32(kC + kPrev, kB), At32(kC + kNext, 0), At32(kState + kLast, kC), At32(kB + kNext, kC)}},
        {"unlink none", kUnlink, {kA, kB}, 0, {}},
        {"unlink between", kUnlink, {kA, kB, kC}, kB, {At32(kC + kPrev, kA), At32(kA + kNext, kC)}},
        {"unlink the first", kUnlink, {kA, kB, kC}, kA, {At32(kB + kPrev, 0), At32(kState + kFirst, kB)}},
        {"unlink the last", kUnlink, {kA, kB, kC}, kC, {At32(kB + kNext, 0), At32(kState + kLast, kB)}},
        {"unlink the only", kUnlink, {kB}, kB, {At32(kState + kFirst, 0), At32(kState + kLast, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plant(c.list);
        matchLines.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {c.alarm});
        watch.ExpectChanges(c.rows);
        watch.ExpectFieldWidths(FieldWidth);
        EXPECT_TRUE(matchLines.empty()) << "a list that had a first keeps its match line";
    }
    // Into an empty list: the first, and its line is programmed.
    plant({});
    Line(10);
    nds->Poke16(kA + 16, 0xC5); // a line past a byte's sign
    MemoryWatch watch = WatchMemory();
    Call(kAppend, {kA});
    watch.ExpectChangesWithin(
        {{kState, kState + 20}, {kA, kA + 40}},
        {At32(kA + kPrev, 0), At32(kA + kNext, 0), At32(kState + kLast, kA), At32(kState + kFirst, kA)});
    EXPECT_EQ(matchLines, (std::vector<u32>{0xC5}));
}

TEST_F(VAlarmTest, CancelUnlinksFromTheMiddle) {
    Line(10);
    Set(kA, 50, 5, kHandler, 1);
    Set(kB, 60, 5, kHandler, 2);
    Set(kC, 70, 5, kHandler, 3);
    {
        nds->arm9.CPSR = 0x9F; // IRQs masked by the caller: the cancel leaves them masked
        MemoryWatch watch = WatchMemory();
        Call(0x0207B584, {kB});
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
        nds->arm9.CPSR = 0x1F;
        // Its own links stay; the match line is not reprogrammed.
        watch.ExpectChanges({At32(kB, 0), At32(kB + 36, 1), At32(kA + 24, kC), At32(kC + 20, kA)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    MemoryWatch watch = WatchMemory();
    Call(0x0207B584, {kA});
    watch.ExpectChanges({At32(kA, 0), At32(kA + 36, 1), At32(kC + 20, 0), At32(kState + 12, kC)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(matchLines, (std::vector<u32>{50}));
    // The last of two: its predecessor ends the list.
    Set(kB, 80, 5, kHandler, 4);
    MemoryWatch last = WatchMemory();
    Call(0x0207B584, {kB});
    last.ExpectChanges({At32(kB, 0), At32(kB + 36, 1), At32(kC + 24, 0), At32(kState + 16, kC)});
}

} // namespace
} // namespace vcount_alarms_test
