// Real-time-clock client: date arithmetic against the host's civil calendar,
// BCD, and the command senders against a FIFO double.
#include <chrono>
#include <cstring>

#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

using fen::s32;

constexpr u32 kDate = 0x02100300, kTime = 0x02100320;

class RtcTest : public StartupTest {
protected:
    void Date(u32 year, u32 month, u32 day, u32 weekday = 0) {
        nds->Poke32(kDate, year), nds->Poke32(kDate + 4, month), nds->Poke32(kDate + 8, day);
        nds->Poke32(kDate + 12, weekday);
    }
    void Time(u32 h, u32 m, u32 s) { nds->Poke32(kTime, h), nds->Poke32(kTime + 4, m), nds->Poke32(kTime + 8, s); }
    // A routine that only computes: its r0, nothing stored off its stack.
    u32 RunChanging(const fen::Routine& routine, std::initializer_list<u32> args) {
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(routine, args);
        EXPECT_TRUE(res.returned);
        watch.ExpectUnchanged();
        return res.r0;
    }
};

TEST_F(RtcTest, WeekdayFollowsTheCivilCalendarThrough2099) {
    using namespace std::chrono;
    for (int y = 2000; y <= 2099; y++) {
        for (unsigned m = 1; m <= 12; m++) {
            for (unsigned d : {1u, 15u, 28u}) {
                const sys_days day = year{y} / month{m} / d;
                Date(y - 2000, m, d);
                ASSERT_EQ(Run(SysRtcWeekday_routine, {kDate}).r0, weekday{day}.c_encoding())
                    << y << "-" << m << "-" << d;
            }
        }
    }
    // A reading only: the date is left as it was.
    Date(99, 12, 31, 0x5A);
    EXPECT_EQ(RunChanging(SysRtcWeekday_routine, {kDate}), 4u); // 2099-12-31, a Thursday
}

// The day count stays with the interpreter; a double gives it here.
TEST_F(RtcTest, SecondsSince2000AreSigned64BitOrMinusOne) {
    u32 days = 0;
    Double(SysRtcDateToDays_routine, [&](u32* r) {
        EXPECT_EQ(r[0], kDate);
        r[0] = days;
    });
    struct Case {
        u32 days, h, m, s;
        u64 seconds;
    } cases[] = {
        {1, 0, 0, 1, 86401},
        {36524, 23, 59, 59, 36524ull * 86400 + 86399}, // past 2^31: the high word carries
        {0, 0, 0, 0, 0},
        {0xFFFFFFFF, 0, 0, 0, ~0ull},
        {0xFFFFFFFE, 0, 0, 5, static_cast<u64>(-2 * 86400 + 5)}, // days before 2000: a signed product
        {1, 0, 0, 0xFFFFFFFF, ~0ull},                            // a time of -1 seconds fails too
        {1, 0, 0, 0xFFFFFFFE, 86398},                            // other negative times are sign-extended
        {0, 0x10000, 0, 0, 0x10000ull * 3600},                   // the time's words are read whole
        {0, 0, 0x10001, 0, 0x10001ull * 60},
        {0, 0, 0, 0x10002, 0x10002},
    };
    for (const Case& c : cases) {
        days = c.days;
        Time(c.h, c.m, c.s);
        const size_t from = Calls().size();
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(SysRtcToSeconds_routine, {kDate, kTime});
        ASSERT_TRUE(res.returned);
        watch.ExpectUnchanged();
        EXPECT_EQ(u64{res.r1} << 32 | res.r0, c.seconds) << c.days;
        ExpectCallsTo(SysRtcDateToDays_routine, {{kDate}}, from);
        EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
    }
    Time(23, 59, 59);
    EXPECT_EQ(RunChanging(SysRtcTimeToSeconds_routine, {kTime}), 86399u);
}

TEST_F(RtcTest, BcdToBinaryTable) {
    const std::pair<u32, u32> cases[] = {
        {0x59, 59}, {0x5A, 0}, {0, 0}, {0x99999999, 99999999}, {0x12345678, 12345678}, {0xA0000000, 0}, {0x31, 31}};
    for (auto [bcd, value] : cases)
        EXPECT_EQ(RunChanging(SysRtcBcdToBinary_routine, {bcd}), value) << std::hex << bcd;
}

TEST_F(RtcTest, CommandSendersPutTheCodeOnTag5AndReportWhetherTheFifoTookIt) {
    u32 sent = 0;
    s32 fifoResult = 0;
    Double(SysFifoSend_routine, [&](u32* r) {
        EXPECT_EQ(r[0], 5u);
        EXPECT_EQ(r[2], 0u);
        sent = r[1];
        r[0] = static_cast<u32>(fifoResult);
    });
    const std::pair<const fen::Routine*, u32> senders[] = {{&SysRtcSendReadDateTime_routine, 0x10},
                                                           {&SysRtcSendReadDate_routine, 0x11},
                                                           {&SysRtcSendReadTime_routine, 0x12},
                                                           {&SysRtcSendWriteStatus_routine, 0x27}};
    for (auto [sender, command] : senders) {
        for (s32 result : {0, 2, -1}) {
            fifoResult = result;
            sent = 0;
            const size_t from = Calls().size();
            MemoryWatch watch = WatchMemory();
            const GuestCallResult res = Run(*sender, {});
            ASSERT_TRUE(res.returned);
            watch.ExpectUnchanged();
            EXPECT_EQ(sent, command << 8) << std::hex << command;
            ExpectCallsTo(SysFifoSend_routine, {{5, command << 8, 0}}, from); // (the clock's tag, the code, no error)
            EXPECT_EQ(res.r0, result >= 0 ? 1u : 0u) << std::hex << command << " " << result;
        }
    }
    const size_t from = Calls().size();
    MemoryWatch watch = WatchMemory();
    Run(SysRtcSendCommand_routine, {0x1FF});
    watch.ExpectUnchanged();
    EXPECT_EQ(sent, 0x7F00u); // only seven bits of the command
    ExpectCallsTo(SysFifoSend_routine, {{5, 0x7F00, 0}}, from);
}

} // namespace
} // namespace startup_test
