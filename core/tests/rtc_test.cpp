#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/nds.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace rtc_test {
namespace {

using Bytes = std::vector<u8>;

// Commands in the chip's normalised form (bits 0-3 code 6, bits 4-6 register,
// bit 7 read). The ARM7 usually sends the bit-reversed 0x6X form instead.
// clang-format off
enum : u8 {
    kWriteStatus1 = 0x06, kReadStatus1 = 0x86,
    kWriteIrq1 = 0x16, kReadIrq1 = 0x96,
    kWriteDate = 0x26, kReadDate = 0xA6,
    kWriteAdjust = 0x36, kReadAdjust = 0xB6,
    kWriteStatus2 = 0x46, kReadStatus2 = 0xC6,
    kWriteAlarm2 = 0x56, kReadAlarm2 = 0xD6,
    kWriteTime = 0x66, kReadTime = 0xE6,
    kWriteFree = 0x76, kReadFree = 0xF6,
};
// clang-format on

class RtcTest : public ::testing::Test {
protected:
    void SetUp() override { nds = testing::MakeConsole(); }

    void Io(u16 value) { RtcWriteIO(nds->rtc, value, false); }

    // Serial transfer on the RTC register: select high, bits least
    // significant first on falling clock edges, select low.
    void Send(u8 byte) {
        for (int i = 0; i < 8; i++) {
            u16 bit = (byte >> i) & 1;
            Io(0x14 | bit); // select, ARM7 drives data, clock low
            Io(0x16 | bit); // clock high
        }
    }
    u8 Receive() {
        u8 byte = 0;
        for (int i = 0; i < 8; i++) {
            Io(0x04); // select, chip drives data, clock low
            byte |= u8((RtcReadIO(nds->rtc) & 1) << i);
            Io(0x06);
        }
        return byte;
    }
    void Command(u8 command, const Bytes& data = {}) {
        Io(0x02);
        Io(0x06);
        Send(command);
        for (u8 b : data) Send(b);
        Io(0x02);
    }
    Bytes Read(u8 command, size_t count) {
        Io(0x02);
        Io(0x06);
        Send(command);
        Bytes out;
        for (size_t i = 0; i < count; i++) out.push_back(Receive());
        Io(0x02);
        return out;
    }

    // Emulated time through the scheduler's clock event.
    void RunTicks(u64 ticks) {
        for (u64 i = 0; i < ticks; i++) nds->RunSystem(nds->events[Event_RTC].due);
    }
    void RunSeconds(u64 seconds) { RunTicks(seconds * kRtcTicksPerSecond); }

    bool RtcIrqRaised() { return (nds->IF[1] >> IRQ_RTC) & 1; }

    std::unique_ptr<NDS> nds;
};

TEST_F(RtcTest, StartsAtTheMillenniumWithThePowerOnFlag) {
    EXPECT_EQ(Read(kReadDate, 7), (Bytes{0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Read(kReadStatus1, 1)[0], 0x82);
    EXPECT_EQ(Read(kReadStatus1, 1)[0], 0x02) << "reading clears bits 4-7";
}

TEST_F(RtcTest, ReversedAndNormalisedCommandsAreTheSame) {
    Command(kWriteDate, {0x07, 0x08, 0x09, 0x02, 0x10, 0x11, 0x12});
    EXPECT_EQ(Read(0x65, 7), Read(0xA6, 7));
    EXPECT_EQ(Read(0x65, 7), (Bytes{0x07, 0x08, 0x09, 0x02, 0x10, 0x11, 0x12}));
    EXPECT_EQ(Read(0x67, 3), (Bytes{0x10, 0x11, 0x12})) << "time only";
}

TEST_F(RtcTest, TimeAdvancesWithEmulatedSeconds) {
    RunSeconds(61);
    EXPECT_EQ(Read(kReadDate, 7), (Bytes{0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01}));
    EXPECT_EQ(nds->rtc.state.minuteCount, 1u);
}

TEST_F(RtcTest, OneSecondTakesOneSecondOfSystemCycles) {
    u64 start = nds->sysTimestamp;
    RunTicks(kRtcTicksPerSecond);
    u64 elapsed = nds->sysTimestamp - start;
    EXPECT_NEAR(double(elapsed), 33513982.0, 1023.0);
    EXPECT_EQ(nds->rtc.state.dateTime[kRtcSecond], 0x01);
}

TEST_F(RtcTest, RollOversAfterOneSecond) {
    struct Case {
        bool hour24;
        Bytes start; // year, month, day, weekday, hour, minute, second
        Bytes after;
    };
    // clang-format off
    const Case cases[] = {
        {true, {0x99, 0x12, 0x31, 0x05, 0x63, 0x59, 0x59}, {0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00}},
        {true, {0x00, 0x12, 0x31, 0x06, 0x63, 0x59, 0x59}, {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {true, {0x00, 0x02, 0x28, 0x01, 0x63, 0x59, 0x59}, {0x00, 0x02, 0x29, 0x02, 0x00, 0x00, 0x00}},
        {true, {0x01, 0x02, 0x28, 0x03, 0x63, 0x59, 0x59}, {0x01, 0x03, 0x01, 0x04, 0x00, 0x00, 0x00}},
        {true, {0x04, 0x02, 0x29, 0x00, 0x63, 0x59, 0x59}, {0x04, 0x03, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {true, {0x12, 0x02, 0x28, 0x02, 0x63, 0x59, 0x59}, {0x12, 0x02, 0x29, 0x03, 0x00, 0x00, 0x00}},
        {true, {0x00, 0x04, 0x30, 0x00, 0x63, 0x59, 0x59}, {0x00, 0x05, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {true, {0x00, 0x09, 0x30, 0x00, 0x63, 0x59, 0x59}, {0x00, 0x10, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {true, {0x00, 0x01, 0x31, 0x00, 0x63, 0x59, 0x59}, {0x00, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00}},
        {true, {0x00, 0x01, 0x01, 0x00, 0x09, 0x59, 0x59}, {0x00, 0x01, 0x01, 0x00, 0x10, 0x00, 0x00}},
        {true, {0x00, 0x01, 0x01, 0x00, 0x11, 0x59, 0x59}, {0x00, 0x01, 0x01, 0x00, 0x52, 0x00, 0x00}},  // PM flag
        {true, {0x00, 0x01, 0x01, 0x00, 0x00, 0x09, 0x59}, {0x00, 0x01, 0x01, 0x00, 0x00, 0x10, 0x00}},
        {false, {0x00, 0x01, 0x01, 0x00, 0x11, 0x59, 0x59}, {0x00, 0x01, 0x01, 0x00, 0x40, 0x00, 0x00}},  // noon
        {false, {0x00, 0x01, 0x01, 0x00, 0x51, 0x59, 0x59}, {0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00}},  // midnight
        {false, {0x00, 0x01, 0x01, 0x00, 0x49, 0x59, 0x59}, {0x00, 0x01, 0x01, 0x00, 0x50, 0x00, 0x00}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Command(kWriteStatus1, {u8(c.hour24 ? 0x02 : 0x00)});
        Command(kWriteDate, c.start);
        ASSERT_EQ(Read(kReadDate, 7), c.start);
        RunSeconds(1);
        EXPECT_EQ(Read(kReadDate, 7), c.after) << std::hex << int(c.start[0]) << "-" << int(c.start[1]) << "-"
                                               << int(c.start[2]) << " " << int(c.start[4]);
    }
}

TEST_F(RtcTest, WrittenFieldsAreValidated) {
    struct Case {
        Bytes written;
        Bytes stored;
    };
    // clang-format off
    const Case cases[] = {
        {{0x00, 0x04, 0x31, 0x01, 0x10, 0x20, 0x30}, {0x00, 0x05, 0x01, 0x01, 0x10, 0x20, 0x30}},  // 31 April
        {{0x01, 0x02, 0x29, 0x01, 0x10, 0x20, 0x30}, {0x01, 0x03, 0x01, 0x01, 0x10, 0x20, 0x30}},  // 29 Feb 2001
        {{0x04, 0x02, 0x29, 0x01, 0x10, 0x20, 0x30}, {0x04, 0x02, 0x29, 0x01, 0x10, 0x20, 0x30}},  // 29 Feb 2004
        {{0x00, 0x02, 0x30, 0x01, 0x10, 0x20, 0x30}, {0x00, 0x03, 0x01, 0x01, 0x10, 0x20, 0x30}},
        {{0x99, 0x12, 0x32, 0x01, 0x10, 0x20, 0x30}, {0x99, 0x12, 0x01, 0x01, 0x10, 0x20, 0x30}},
        {{0xA0, 0x13, 0x00, 0x07, 0x24, 0x60, 0x5A}, {0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {{0x1A, 0x0A, 0x1F, 0x0E, 0x1B, 0x4F, 0x3C}, {0x00, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00}},
        {{0x00, 0x01, 0x01, 0x00, 0x15, 0xD9, 0xD9}, {0x00, 0x01, 0x01, 0x00, 0x55, 0x59, 0x59}},  // PM added
    };
    // clang-format on
    for (const Case& c : cases) {
        Command(kWriteDate, c.written);
        EXPECT_EQ(Read(kReadDate, 7), c.stored)
            << std::hex << int(c.written[0]) << "-" << int(c.written[1]) << "-" << int(c.written[2]);
    }
    Command(kWriteTime, {0x23, 0x59, 0x58});
    EXPECT_EQ(Read(kReadTime, 3), (Bytes{0x63, 0x59, 0x58}));
}

TEST_F(RtcTest, SwitchingHourModeConvertsTheHour) {
    struct Case {
        u8 hour24, hour12;
    };
    const Case cases[] = {{0x00, 0x00}, {0x09, 0x09}, {0x11, 0x11}, {0x52, 0x40}, {0x55, 0x43}, {0x63, 0x51}};
    for (const Case& c : cases) {
        Command(kWriteStatus1, {0x02});
        Command(kWriteTime, {c.hour24, 0x00, 0x00});
        ASSERT_EQ(Read(kReadTime, 1)[0], c.hour24);
        Command(kWriteStatus1, {0x00});
        EXPECT_EQ(Read(kReadTime, 1)[0], c.hour12) << std::hex << int(c.hour24);
        Command(kWriteStatus1, {0x02});
        EXPECT_EQ(Read(kReadTime, 1)[0], c.hour24) << std::hex << int(c.hour12);
    }
}

TEST_F(RtcTest, ResetBitClearsTheChip) {
    Command(kWriteDate, {0x05, 0x06, 0x07, 0x01, 0x08, 0x09, 0x10});
    Command(kWriteFree, {0x5A});
    Command(kWriteStatus2, {0x40});
    Command(kWriteStatus1, {0x03});
    EXPECT_EQ(Read(kReadDate, 7), (Bytes{0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Read(kReadFree, 1)[0], 0);
    EXPECT_EQ(Read(kReadStatus2, 1)[0], 0);
    EXPECT_EQ(Read(kReadStatus1, 1)[0], 0x02);
}

TEST_F(RtcTest, PlainRegistersReadBackWhatWasWritten) {
    struct Case {
        u8 status2;
        u8 write, read;
        Bytes data;
        Bytes back;
    };
    // clang-format off
    const Case cases[] = {
        {0x00, kWriteFree, kReadFree, {0xA5}, {0xA5}},
        {0x00, kWriteAdjust, kReadAdjust, {0x3C}, {0x3C}},
        {0x00, kWriteAlarm2, kReadAlarm2, {0x81, 0xD3, 0x85}, {0x81, 0xD3, 0x85}},
        {0x04, kWriteIrq1, kReadIrq1, {0x82, 0x91, 0xA0}, {0x82, 0x91, 0xA0}},  // alarm 1
        {0x00, kWriteIrq1, kReadIrq1, {0x11, 0x22, 0x33}, {0x11, 0x00, 0x00}},  // frequency only
    };
    // clang-format on
    for (const Case& c : cases) {
        Command(kWriteStatus2, {c.status2});
        Command(c.write, c.data);
        EXPECT_EQ(Read(c.read, c.back.size()), c.back) << std::hex << int(c.write);
    }
}

TEST_F(RtcTest, ReadingPastTheOutputRepeatsTheLastByte) {
    Command(kWriteDate, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07});
    EXPECT_EQ(Read(kReadDate, 11), (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0, 0, 0, 0}));
    EXPECT_EQ(nds->rtc.outputIndex, 7u);
}

TEST_F(RtcTest, ByteWritesKeepTheHighByte) {
    RtcWriteIO(nds->rtc, 0x1200, false);
    RtcWriteIO(nds->rtc, 0x0002, true);
    EXPECT_EQ(RtcReadIO(nds->rtc), 0x1202);
}

TEST_F(RtcTest, MinuteInterruptNeedsRcntAndNoActiveFlag) {
    struct Case {
        u16 rcnt;
        bool raised;
    };
    const Case cases[] = {{0x8100, true}, {0xC100, false}, {0x0100, false}, {0x8000, false}, {0x8123, true}};
    for (const Case& c : cases) {
        Command(kWriteStatus2, {0x00}); // interrupt 1 off, flag cleared
        RunTicks(8);                    // past the minute-carry window of the last case
        Command(kWriteStatus2, {0x02}); // minute edge
        Command(kWriteTime, {0x00, 0x00, 0x59});
        nds->RCNT = c.rcnt;
        nds->IF[1] = 0;
        RunSeconds(1);
        EXPECT_EQ(RtcIrqRaised(), c.raised) << std::hex << c.rcnt;
        EXPECT_TRUE(nds->rtc.state.irqFlags & 0x10);
    }
    // Still active from the last minute: the next minute raises nothing.
    nds->IF[1] = 0;
    RunSeconds(60);
    EXPECT_FALSE(RtcIrqRaised());
    EXPECT_EQ(Read(kReadStatus1, 1)[0] & 0x10, 0x10) << "status 1 mirrors the active flag";
}

TEST_F(RtcTest, AlarmsFireOnMatchingMinutes) {
    nds->RCNT = 0x8100;
    // Alarm 1 (mode 4) at minute 01, any hour and weekday.
    Command(kWriteStatus2, {0x04});
    Command(kWriteIrq1, {0x00, 0x00, 0x81});
    Command(kWriteTime, {0x00, 0x00, 0x59});
    nds->IF[1] = 0;
    RunSeconds(1);
    EXPECT_TRUE(RtcIrqRaised());
    EXPECT_TRUE(nds->rtc.state.irqFlags & 0x10);
    RunSeconds(60);
    EXPECT_FALSE(nds->rtc.state.irqFlags & 0x10) << "minute 02 does not match";

    // Alarm 2 at 13:05 on weekday 3 (hour compared with its PM flag).
    Command(kWriteStatus2, {0x40});
    Command(kWriteAlarm2, {0x83, 0xD3, 0x85});
    Command(kWriteDate, {0x00, 0x01, 0x01, 0x03, 0x13, 0x04, 0x59});
    nds->IF[1] = 0;
    RunSeconds(1);
    EXPECT_TRUE(RtcIrqRaised());
    EXPECT_TRUE(nds->rtc.state.irqFlags & 0x20);
    Command(kWriteStatus2, {0x00});
    EXPECT_FALSE(nds->rtc.state.irqFlags & 0x20) << "disabling alarm 2 clears it";

    // Same time on another weekday: no match.
    Command(kWriteStatus2, {0x40});
    Command(kWriteDate, {0x00, 0x01, 0x01, 0x04, 0x13, 0x04, 0x59});
    nds->IF[1] = 0;
    RunSeconds(1);
    EXPECT_FALSE(RtcIrqRaised());
}

TEST_F(RtcTest, FrequencyAndSteadyModes) {
    nds->RCNT = 0x8100;
    // Frequency mode: selection bit 0 watches counter bit 14, low right after reset.
    Command(kWriteIrq1, {0x01});
    nds->IF[1] = 0;
    Command(kWriteStatus2, {0x01});
    EXPECT_TRUE(RtcIrqRaised());
    Command(kWriteIrq1, {0x00});
    Command(kWriteStatus2, {0x01});
    EXPECT_FALSE(nds->rtc.state.irqFlags & 0x10) << "no selection, no output";

    // 32 kHz mode pulses on every tick.
    Command(kWriteStatus2, {0x08});
    for (int i = 0; i < 3; i++) {
        nds->IF[1] = 0;
        RunTicks(1);
        EXPECT_TRUE(RtcIrqRaised());
        EXPECT_FALSE(nds->rtc.state.irqFlags & 0x10);
    }

    // Mode 3: active from the minute, off again at second 30.
    Command(kWriteStatus2, {0x00});
    Command(kWriteStatus2, {0x03});
    Command(kWriteTime, {0x00, 0x00, 0x59});
    RunTicks(kRtcTicksPerSecond - (nds->rtc.tickCounter & 0x7FFF)); // to the next second boundary
    EXPECT_TRUE(nds->rtc.state.irqFlags & 0x10);
    RunSeconds(29);
    EXPECT_TRUE(nds->rtc.state.irqFlags & 0x10);
    RunSeconds(1);
    EXPECT_FALSE(nds->rtc.state.irqFlags & 0x10);
}

TEST_F(RtcTest, SavestateRoundTrip) {
    Command(kWriteDate, {0x21, 0x07, 0x15, 0x04, 0x18, 0x30, 0x45});
    RunTicks(1000);
    Io(0x06);
    Send(kReadDate); // mid-transfer
    Receive();
    nds->rtc.outputIndex = 200; // a damaged value must not index past the output

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 64));
    RtcDoSavestate(nds->rtc, &save);
    SavestateFinish(&save);

    auto other = testing::MakeConsole();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    RtcDoSavestate(other->rtc, &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(std::memcmp(&other->rtc.state, &nds->rtc.state, sizeof(RtcState)), 0);
    EXPECT_EQ(other->rtc.tickCounter, nds->rtc.tickCounter);
    EXPECT_EQ(other->rtc.tickFraction, nds->rtc.tickFraction);
    EXPECT_EQ(other->rtc.command, kReadDate);
    EXPECT_EQ(other->rtc.io, nds->rtc.io);
    EXPECT_EQ(other->rtc.outputIndex, 7u);
    SavestateDestroy(&save);
}

TEST_F(RtcTest, HostSideDateAccessors) {
    RtcSetDateTime(nds->rtc, 2024, 2, 29, 21, 5, 9);
    int y, mo, d, h, mi, s;
    RtcGetDateTime(nds->rtc, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2024, 2, 29, 21, 5, 9}));
    EXPECT_EQ(nds->rtc.state.dateTime[kRtcWeekday], 4) << "a Thursday";

    RtcState state;
    RtcGetState(nds->rtc, state);
    state.dateTime[kRtcDay] = 0x30; // 30 February
    RtcSetState(nds->rtc, state);
    EXPECT_EQ(nds->rtc.state.dateTime[kRtcMonth], 0x03);
    EXPECT_EQ(nds->rtc.state.dateTime[kRtcDay], 0x01);
}

} // namespace
} // namespace rtc_test
} // namespace Tessarin
