// Real-time-clock client: date arithmetic against the host's civil calendar,
// BCD, and the requests against FIFO doubles and scripted ARM7 answers.
#include <chrono>
#include <cstring>

#include "startup_fixture.h"

namespace startup_test {
namespace {

constexpr u32 kState = 0x02100000, kDateWord = 0x02100100, kTimeWord = 0x02100104, kStatus = 0x02100108,
              kDaysTable = 0x02100200, kDate = 0x02100300, kTime = 0x02100320, kCallback = 0x02050000,
              kIrqCallback = 0x02050100;

class RtcTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        for (u32 pool : {0x020826D0u, 0x02082744u, 0x020827F0u, 0x020828A4u, 0x02082778u, 0x02082824u, 0x020828D8u,
                         0x02082E20u, 0x02082EACu, 0x02082EC4u})
            Pool(pool, kState);
        Pool(0x020826D4, SysRtcReplyCallback_routine.address);
        for (u32 pool : {0x0208277Cu, 0x02082828u, 0x020828DCu}) Pool(pool, SysRtcSyncDone_routine.address);
        Pool(0x02082E24, kDateWord), Pool(0x02082E28, kTimeWord), Pool(0x02082E2C, kStatus);
        for (u32 pool : {0x02082ED4u, 0x02082EE4u, 0x02082EF4u, 0x02082F04u}) Pool(pool, SysRtcSendCommand_routine.address);
        Pool(0x02082FBC, kDaysTable), Pool(0x02082FC0, 365), Pool(0x0208303C, 86400);
        Pool(0x020830D0, 0x51EB851F), Pool(0x020830D4, 0x66666667), Pool(0x020830D8, 0x92492493);
        const u32 before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
        for (u32 m = 1; m <= 12; m++) nds->Poke32(kDaysTable + 4 * m, before[m - 1]);
        for (u32 i = 0; i < 48; i += 4) nds->Poke32(kState + i, 0);
        Double(SysIrqDisable_routine, [](u32* r) { r[0] = 0xC0; });
        Double(SysIrqRestore_routine);
        Double(kCallback);
        Double(kIrqCallback);
    }
    void Date(u32 year, u32 month, u32 day, u32 weekday = 0) {
        nds->Poke32(kDate, year), nds->Poke32(kDate + 4, month), nds->Poke32(kDate + 8, day);
        nds->Poke32(kDate + 12, weekday);
    }
    void Time(u32 h, u32 m, u32 s) { nds->Poke32(kTime, h), nds->Poke32(kTime + 4, m), nds->Poke32(kTime + 8, s); }
    u32 Word(u32 at) { return nds->Peek32(at); }
    // The reply as the FIFO interrupt would deliver it.
    void Answer(u32 data, u32 error = 0) { ASSERT_TRUE(Run(SysRtcReplyCallback_routine, {5, data, error}).returned); }
};

TEST_F(RtcTest, WeekdayAndDayCountFollowTheCivilCalendarThrough2099) {
    using namespace std::chrono;
    const sys_days epoch = year{2000} / January / 1;
    for (int y = 2000; y <= 2099; y++) {
        for (unsigned m = 1; m <= 12; m++) {
            for (unsigned d : {1u, 15u, 28u}) {
                const sys_days day = year{y} / month{m} / d;
                Date(y - 2000, m, d);
                ASSERT_EQ(Run(SysRtcWeekday_routine, {kDate}).r0, weekday{day}.c_encoding()) << y << "-" << m << "-" << d;
                ASSERT_EQ(static_cast<int>(Run(SysRtcDateToDays_routine, {kDate}).r0), (day - epoch).count())
                    << y << "-" << m << "-" << d;
            }
        }
    }
}

TEST_F(RtcTest, DayCountRefusesFieldsOutOfRangeButNotImpossibleDays) {
    struct Case {
        u32 year, month, day, weekday;
        u32 days;
    } cases[] = {
        {0, 3, 1, 0, 60},         {1, 1, 1, 0, 366},        {1, 2, 31, 0, 427}, {1, 3, 3, 0, 427}, // 2001-02-31 counts as 03-03
        {0, 13, 1, 0, 0xFFFFFFFF}, {0, 0, 1, 0, 0xFFFFFFFF}, {0, 1, 0, 0, 0xFFFFFFFF},
        {0, 1, 32, 0, 0xFFFFFFFF}, {100, 1, 1, 0, 0xFFFFFFFF}, {0, 1, 1, 7, 0xFFFFFFFF},
        {0, 1, 1, 0xFFFFFFFF, 0}, // a negative weekday passes the signed check
    };
    for (const Case& c : cases) {
        Date(c.year, c.month, c.day, c.weekday);
        EXPECT_EQ(Run(SysRtcDateToDays_routine, {kDate}).r0, c.days) << c.year << "-" << c.month << "-" << c.day;
    }
    Date(0, 1, 1), Date(0, 3, 1);
    EXPECT_EQ(Run(SysRtcWeekday_routine, {kDate}).r0, 3u);
}

TEST_F(RtcTest, SecondsSince2000AreSigned64BitOrMinusOne) {
    struct Case {
        u32 year, month, day, h, m, s;
        u64 seconds;
    } cases[] = {
        {0, 1, 2, 0, 0, 1, 86401},
        {99, 12, 31, 23, 59, 59, 36524ull * 86400 + 86399},
        {0, 1, 1, 0, 0, 0, 0},
        {0, 13, 1, 0, 0, 0, ~0ull},
    };
    for (const Case& c : cases) {
        Date(c.year, c.month, c.day);
        Time(c.h, c.m, c.s);
        const GuestCallResult res = Run(SysRtcToSeconds_routine, {kDate, kTime});
        ASSERT_TRUE(res.returned);
        EXPECT_EQ(u64{res.r1} << 32 | res.r0, c.seconds) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
    }
    Time(23, 59, 59);
    EXPECT_EQ(Run(SysRtcTimeToSeconds_routine, {kTime}).r0, 86399u);
}

TEST_F(RtcTest, BcdToBinaryTable) {
    const std::pair<u32, u32> cases[] = {{0x59, 59}, {0x5A, 0}, {0, 0}, {0x99999999, 99999999},
                                         {0x12345678, 12345678}, {0xA0000000, 0}, {0x31, 31}};
    for (auto [bcd, value] : cases) EXPECT_EQ(Run(SysRtcBcdToBinary_routine, {bcd}).r0, value) << std::hex << bcd;
}

TEST_F(RtcTest, InitRegistersTheReplyCallbackOnce) {
    nds->Poke32(kState + 12, 1);
    Double(SysFifoInitForward_routine);
    Double(SysFifoIsRemoteTagReady_routine, [](u32* r) { r[0] = 1; });
    Double(SysFifoSetCallback_routine);
    ASSERT_TRUE(Run(SysRtcInit_routine, {}).returned);
    EXPECT_EQ(Peek16(kState), 1u);
    EXPECT_EQ(Word(kState + 12), 0u);
    ASSERT_EQ(CountCalls(SysFifoSetCallback_routine.address), 1);
    EXPECT_EQ(Calls().back().r0, 5u);
    EXPECT_EQ(Calls().back().r1, SysRtcReplyCallback_routine.address);
    Calls().clear();
    ASSERT_TRUE(Run(SysRtcInit_routine, {}).returned);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(RtcTest, SynchronousDateAndTimeReadUnpacksTheAnswer) {
    // The ARM7 answers as soon as the command is in the FIFO: its interrupt
    // runs the reply callback before the send returns.
    std::vector<u32> sent;
    Double(SysFifoSend_routine, [&](u32* r) {
        sent.push_back(r[1]);
        u32 saved[16];
        std::memcpy(saved, r, sizeof saved);
        r[0] = 5, r[1] = 0x1000, r[2] = 0, r[fen::LR] = fen::kFallbackReturn;
        RecompCallAddress(SysRtcReplyCallback_routine.address);
        std::memcpy(r, saved, sizeof saved);
        recomp.nextPc = r[fen::LR];
        r[0] = 0;
    });
    nds->Poke32(kDateWord, 0x00310599); // 2099-05-31, a Sunday
    nds->Poke32(kTimeWord, 0x00455923);
    const GuestCallResult res = Run(SysRtcGetDateTime_routine, {kDate, kTime});
    ASSERT_TRUE(res.returned);
    EXPECT_EQ(res.r0, 0u);
    EXPECT_EQ(sent, (std::vector<u32>{0x1000}));
    EXPECT_EQ((std::array<u32, 4>{Word(kDate), Word(kDate + 4), Word(kDate + 8), Word(kDate + 12)}),
              (std::array<u32, 4>{99, 5, 31, 0}));
    EXPECT_EQ((std::array<u32, 3>{Word(kTime), Word(kTime + 4), Word(kTime + 8)}), (std::array<u32, 3>{23, 59, 45}));
    EXPECT_EQ(Word(kState + 12), 0u);
    EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
}

TEST_F(RtcTest, WaitIdleSpinsUntilTheBusyWordClears) {
    nds->Poke32(kState + 12, 1);
    int clearedAt = 0;
    const GuestCallResult res = Run(SysRtcWaitIdle_routine, {}, {}, [&](int slice) {
        if (slice == 12) nds->Poke32(kState + 12, 0), clearedAt = slice;
    });
    ASSERT_TRUE(res.returned);
    EXPECT_EQ(clearedAt, 12);
    nds->Poke32(kState + 12, 2); // only the value 1 means busy
    EXPECT_TRUE(Run(SysRtcWaitIdle_routine, {}, {}, {}, 100).returned);
}

TEST_F(RtcTest, AnswersFinishTheRequestInFlight) {
    Double(SysFifoSend_routine, [](u32* r) { r[0] = 0; });
    nds->Poke32(kDateWord, 0x00310599);
    nds->Poke32(kTimeWord, 0x00455923);
    struct Case {
        const char* what;
        fen::Routine start;
        u32 data, error;
        u32 result;
        bool dateWritten, timeWritten;
    } cases[] = {
        {"date", SysRtcGetDateAsync_routine, 0x1100, 0, 0, true, false},
        {"time", SysRtcGetTimeAsync_routine, 0x1200, 0, 0, false, true},
        {"status 1", SysRtcGetDateAsync_routine, 0x1101, 0, 4, false, false},
        {"status 2", SysRtcGetDateAsync_routine, 0x1102, 0, 5, false, false},
        {"status 3", SysRtcGetDateAsync_routine, 0x1103, 0, 1, false, false},
        {"status 9", SysRtcGetDateAsync_routine, 0x1109, 0, 6, false, false},
        {"FIFO error", SysRtcGetDateAsync_routine, 0x1100, 1, 6, false, false},
    };
    for (const Case& c : cases) {
        Calls().clear();
        for (u32 i = 0; i < 16; i += 4) nds->Poke32(kDate + i, 0xEE), nds->Poke32(kTime + i, 0xEE);
        const bool time = c.start.address == SysRtcGetTimeAsync_routine.address;
        ASSERT_EQ(Run(c.start, {time ? kTime : kDate, kCallback, 0x77}).r0, 0u) << c.what;
        EXPECT_EQ(Word(kState + 12), 1u) << c.what;
        EXPECT_EQ(Run(SysRtcGetDateAsync_routine, {kDate, kCallback, 0}).r0, 1u) << c.what << ": one at a time";
        Answer(c.data, c.error);
        EXPECT_EQ(Word(kState + 12), 0u) << c.what;
        EXPECT_EQ(Word(kState + 16), 0u) << c.what << ": the callback is cleared before it runs";
        ASSERT_EQ(CountCalls(kCallback), 1) << c.what;
        EXPECT_EQ(Calls().back().r0, c.result) << c.what;
        EXPECT_EQ(Calls().back().r1, 0x77u) << c.what;
        if (c.dateWritten) {
            EXPECT_EQ(Word(kDate), 99u);
            EXPECT_EQ(Word(kDate + 4), 5u);
            EXPECT_EQ(Word(kDate + 8), 31u);
            EXPECT_EQ(Word(kDate + 12), 0u) << "Sunday, computed";
        } else {
            EXPECT_EQ(Word(kDate), 0xEEu) << c.what;
        }
        if (c.timeWritten) {
            EXPECT_EQ(Word(kTime), 23u);
            EXPECT_EQ(Word(kTime + 4), 59u);
            EXPECT_EQ(Word(kTime + 8), 45u);
        } else {
            EXPECT_EQ(Word(kTime), 0xEEu) << c.what;
        }
    }
}

TEST_F(RtcTest, DateAndTimeTogetherFillBothRecordsAndTheClockInterruptGoesToItsCallback) {
    Double(SysFifoSend_routine, [](u32* r) { r[0] = 0; });
    nds->Poke32(kDateWord, 0x00010100); // 2000-01-01, a Saturday
    nds->Poke32(kTimeWord, 0x00000012);
    ASSERT_EQ(Run(SysRtcGetDateTimeAsync_routine, {kDate, kTime, kCallback, 5}).r0, 0u);
    nds->Poke32(kState + 40, kIrqCallback);
    Answer(0x3000);
    EXPECT_EQ(CountCalls(kIrqCallback), 1);
    EXPECT_EQ(Word(kState + 12), 1u) << "an interrupt report ends no request";
    Answer(0x1000);
    EXPECT_EQ(Word(kDate), 0u);
    EXPECT_EQ(Word(kDate + 4), 1u);
    EXPECT_EQ(Word(kDate + 8), 1u);
    EXPECT_EQ(Word(kDate + 12), 6u);
    EXPECT_EQ(Word(kTime), 12u);
    EXPECT_EQ(Word(kTime + 4), 0u);
    EXPECT_EQ(CountCalls(kCallback), 1);
}

TEST_F(RtcTest, FailedSendLeavesTheClientBusy) {
    std::vector<u32> sent;
    Double(SysFifoSend_routine, [&](u32* r) {
        sent.push_back(r[0] << 16 | r[1]);
        r[0] = 0xFFFFFFFC;
    });
    EXPECT_EQ(Run(SysRtcGetDate_routine, {kDate}).r0, 3u);
    EXPECT_EQ(Word(kState + 44), 3u);
    EXPECT_EQ(Run(SysRtcGetTime_routine, {kTime}).r0, 1u);
    EXPECT_EQ(sent, (std::vector<u32>{5u << 16 | 0x1100}));
}

TEST_F(RtcTest, TwoStepStatusWritesAndOtherKinds) {
    constexpr u32 kResult = 0x02100400;
    std::vector<u32> sent;
    Double(SysFifoSend_routine, [&](u32* r) {
        sent.push_back(r[1]);
        r[0] = 0;
    });
    auto start = [&](u32 kind, u32 out) {
        nds->Poke32(kState + 12, 1);
        nds->Poke32(kState + 16, kCallback);
        nds->Poke32(kState + 20, out);
        nds->Poke32(kState + 32, kind);
        nds->Poke32(kState + 36, 0);
        Calls().clear();
        sent.clear();
    };
    // Kind 9 on: the low four bits become 4 and the write goes out; the second
    // answer ends the request.
    nds->Poke16(kStatus, 0x41);
    nds->Poke32(kResult, 1);
    start(9, kResult);
    Answer(0x1000);
    EXPECT_EQ(Peek16(kStatus), 0x44u);
    EXPECT_EQ(sent, (std::vector<u32>{0x2700}));
    EXPECT_EQ(Word(kState + 12), 1u);
    EXPECT_EQ(CountCalls(kCallback), 0);
    Answer(0x2700);
    EXPECT_EQ(Word(kState + 12), 0u);
    EXPECT_EQ(CountCalls(kCallback), 1);
    EXPECT_EQ(Calls().back().r0, 0u);
    // Kind 10 off with bit 6 already clear: ends at once, nothing sent.
    nds->Poke16(kStatus, 0x04);
    nds->Poke32(kResult, 0);
    start(10, kResult);
    Answer(0x1000);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(CountCalls(kCallback), 1);
    // Kinds 6 and 7 read the status halfword; 8 unpacks an alarm; 16 is not handled.
    nds->Poke16(kStatus, 0x44);
    start(6, kResult);
    Answer(0x1000);
    EXPECT_EQ(Word(kResult), 1u);
    start(7, kResult);
    Answer(0x1000);
    EXPECT_EQ(Word(kResult), 1u);
    nds->Poke32(kTimeWord, 0x00809285); // weekdays 5, hour 12, minute 0, enable bits 7, 15 and 23
    start(8, kResult);
    Answer(0x1000);
    EXPECT_EQ(Word(kResult), 5u);
    EXPECT_EQ(Word(kResult + 4), 12u);
    EXPECT_EQ(Word(kResult + 8), 0u);
    EXPECT_EQ(Word(kResult + 12), 1u + 2u + 4u);
    start(16, kResult);
    Answer(0x1000);
    EXPECT_EQ(Calls().back().r0, 4u);
    start(4, kResult);
    Answer(0x1000);
    EXPECT_EQ(Calls().back().r0, 0u);
}

} // namespace
} // namespace startup_test
