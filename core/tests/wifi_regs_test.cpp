#include <cmath>
#include <cstring>

#include "core/tests/wifi_fixture.h"

namespace Tessarin {
namespace wifi_regs_test {
namespace {

using testing::Bytes;
using testing::StderrCapture;
using testing::VerboseLog;
using testing::WifiTest;
using testing::kWifiRam;
using testing::kWifiRegs;

bool Contains(const std::string& text, const char* line) { return text.find(line) != std::string::npos; }

TEST_F(WifiTest, ResetValues) {
    struct Case {
        u32 off;
        u16 value;
    };
    // clang-format off
    const Case cases[] = {
        {W_ID, 0xC340},  // generated firmware says DS Lite
        {W_MACAddr0, 0xFFFF}, {W_MACAddr0 + 4, 0xFFFF}, {W_BSSID0, 0xFFFF}, {W_BSSID0 + 4, 0xFFFF},
        {W_PowerUS, 1}, {W_IF, 0}, {W_IE, 0}, {W_BBBusy, 0}, {W_RFBusy, 0}, {W_TXBusy, 0},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(R(c.off), c.value) << std::hex << c.off;
    EXPECT_EQ(WifiRead(wifi(), 0x04802000), 0xFFFF) << "unmapped window";
    EXPECT_EQ(WifiRead(wifi(), 0x04810000), 0) << "past the controller";
    EXPECT_FALSE(wifi().enabled);
    EXPECT_EQ(wifi().rfChipType, 3);
    EXPECT_EQ(wifi().currentChannel, 0u);
}

TEST_F(WifiTest, ChipIdFollowsTheFirmwareConsoleType) {
    struct Case {
        u8 type;
        int consoleType;
        u16 id;
        bool warns;
    };
    // clang-format off
    const Case cases[] = {
        {0x20, 0, 0xC340, false}, {0x63, 0, 0xC340, false}, {0x43, 0, 0x1440, false},
        {0xFF, 0, 0x1440, false}, {0x57, 1, 0xC340, false}, {0x57, 0, 0x1440, true},
        {0x35, 0, 0x1440, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        nds->spi.firmware.data[kFirmwareConsoleType] = c.type;
        nds->consoleType = c.consoleType;
        StderrCapture capture;
        WifiReset(wifi());
        EXPECT_EQ(R(W_ID), c.id) << std::hex << int(c.type);
        char line[64];
        std::snprintf(line, sizeof line, "wifi: unknown console type %02X\n", c.type);
        EXPECT_EQ(Contains(capture.Text(), line), c.warns) << std::hex << int(c.type);
    }
    nds->consoleType = 0;
}

TEST_F(WifiTest, RegisterMasks) {
    struct Case {
        u32 off;
        u16 written;
        u16 read;
    };
    // clang-format off
    const Case cases[] = {
        {W_AID_Low, 0xFFFF, 0x000F}, {0x02A, 0xFFFF, 0x07FF}, {W_RXBufWrAddr, 0xFFFF, 0x0FFF},
        {W_RXBufReadCursor, 0xFFFF, 0x0FFF}, {W_RXBufReadAddr, 0xFFFF, 0x1FFE}, {W_TXBufWriteAddr, 0xFFFF, 0x1FFE},
        {W_RFCnt, 0xFFFF, 0x413F}, {W_USCountCnt, 0xFFFF, 0x0001}, {W_USCompareCnt, 0x0001, 0x0001},
        {W_Preamble, 0xFFFF, 0x0003},
        // Read-only or write-ignored registers keep their value.
        {W_ID, 0x1234, 0xC340}, {0x034, 0x1234, 0}, {W_TXBusy, 0xFFFF, 0}, {W_TXStat, 0xFFFF, 0},
        {W_TXSeqNo, 0xFFFF, 0}, {W_RFStatus, 0xFFFF, 0},
        // Plain storage.
        {W_BeaconInterval, 0xABCD, 0xABCD}, {W_PreBeacon, 0x1234, 0x1234},
    };
    // clang-format on
    for (const Case& c : cases) {
        W(c.off, c.written);
        EXPECT_EQ(R(c.off), c.read) << std::hex << c.off;
    }
    // The upper 4 KiB of the window reaches the same registers without side effects.
    WifiWrite(wifi(), kWifiRegs + 0x1000 + W_AID_Low, 0xFFFF);
    EXPECT_EQ(R(W_AID_Low), 0xFFFF);
}

TEST_F(WifiTest, RxControlBits) {
    W(W_RXBufWrAddr, 0x0123);
    W(W_TXSlotReply1, 0x8042);
    StderrCapture capture;
    W(W_RXCnt, 0x0081);
    EXPECT_EQ(R(W_RXBufWriteCursor), 0x0123) << "bit 0 loads the write cursor";
    EXPECT_EQ(R(W_TXSlotReply2), 0x8042) << "bit 7 moves the reply slot";
    EXPECT_EQ(R(W_TXSlotReply1), 0);
    EXPECT_EQ(R(W_RXCnt), 0x0000);
    W(W_RXCnt, 0x7F0E);
    EXPECT_EQ(R(W_RXCnt), 0x7F0E);
    EXPECT_TRUE(Contains(capture.Text(), "wifi: unknown RXCNT bits set 7F0E\n"));
}

TEST_F(WifiTest, RandomIsTheElevenBitSequenceFromOne) {
    EXPECT_EQ(R(W_Random), 0x0003);
    EXPECT_EQ(R(W_Random), 0x0007);
    // An independent shift register: rotate left in 11 bits, feed bit 0 back.
    u32 x = 7;
    for (int i = 0; i < 3000; i++) {
        u32 rotated = ((x << 1) & 0x7FE) | (x >> 10);
        x = (x & 1) ^ rotated;
        ASSERT_EQ(R(W_Random), x) << i;
    }
}

TEST_F(WifiTest, BasebandSerialRegisters) {
    auto bbRead = [&](u8 index) {
        W(W_BBCnt, u16(0x6000 | index));
        return R(W_BBRead);
    };
    auto bbWrite = [&](u8 index, u8 value) {
        W(W_BBWrite, value);
        W(W_BBCnt, u16(0x5000 | index));
    };
    EXPECT_EQ(bbRead(0x00), 0x6D);
    EXPECT_EQ(bbRead(0x5D), 0x01);
    EXPECT_EQ(bbRead(0x64), 0xFF);
    bbWrite(0x01, 0x42);
    EXPECT_EQ(bbRead(0x01), 0x42);
    for (u8 readOnly : {0x00, 0x0D, 0x27, 0x66, 0x80, 0xFF}) {
        u16 before = bbRead(readOnly);
        bbWrite(readOnly, 0x99);
        EXPECT_EQ(bbRead(readOnly), before) << std::hex << int(readOnly);
    }
    StderrCapture capture;
    W(W_BBCnt, 0x1001);
    EXPECT_EQ(R(W_BBRead), 0);
    EXPECT_TRUE(Contains(capture.Text(), "WIFI: bad BB read, CNT=1001\n"));
}

TEST_F(WifiTest, RfRegistersSelectTheChannel) {
    VerboseLog verbose;
    const u8* fw = nds->spi.firmware.data.data();
    StderrCapture capture;
    W(W_RFData1, u16((fw[0x116] << 8) | fw[0x117]));
    W(W_RFData2, 5);
    EXPECT_EQ(wifi().currentChannel, 0u) << "half a channel pair";
    W(W_RFData1, u16((fw[0x125] << 8) | fw[0x126]));
    W(W_RFData2, 5);
    EXPECT_EQ(wifi().currentChannel, 1u);
    std::string log = capture.Text();
    EXPECT_TRUE(Contains(log, "wifi: invalid channel values 0004B:00000\n")) << log;
    EXPECT_TRUE(Contains(log, "wifi: switching to channel 1\n")) << log;

    for (u32 k : {6u, 13u}) {
        SelectChannel(k);
        EXPECT_EQ(wifi().currentChannel, k);
    }
    // Reading back through the type-3 protocol.
    W(W_RFData1, u16(fw[0x125] << 8));
    W(W_RFData2, 6);
    EXPECT_EQ(R(W_RFData1) & 0xFF, fw[0x125 + 13]);
}

TEST_F(WifiTest, RfRegistersOfOtherRadioTypes) {
    // 18-bit registers written and read in one serial word.
    wifi().rfChipType = 2;
    W(W_RFData1, 0xBEEF);
    W(W_RFData2, u16((5 << 2) | 2));
    EXPECT_EQ(wifi().rfRegs[5], 0x2BEEFu);
    W(W_RFData1, 0);
    W(W_RFData2, u16(0x80 | (5 << 2)));
    EXPECT_EQ(R(W_RFData1), 0xBEEF);
    EXPECT_EQ(R(W_RFData2) & 3, 2);
}

TEST_F(WifiTest, InterruptFlagsAndArm7Interrupt) {
    W(W_IE, 0x0001);
    W(W_IFSet, 0x0002);
    EXPECT_EQ(R(W_IF), 0x0002);
    EXPECT_FALSE(nds->IF[1] & (1u << IRQ_Wifi)) << "not enabled";
    W(W_IFSet, 0x0400);
    EXPECT_EQ(R(W_IF), 0x0002) << "bit 10 cannot be forced";
    W(W_IFSet, 0x0001);
    EXPECT_TRUE(nds->IF[1] & (1u << IRQ_Wifi));

    nds->IF[1] = 0;
    W(W_IFSet, 0x0001);
    EXPECT_FALSE(nds->IF[1] & (1u << IRQ_Wifi)) << "already pending";
    W(W_IF, 0x0003);
    EXPECT_EQ(R(W_IF), 0);
    W(W_IE, 0);
    W(W_IFSet, 0x0010);
    W(W_IE, 0x0010);
    EXPECT_TRUE(nds->IF[1] & (1u << IRQ_Wifi)) << "enabling a pending bit";
}

TEST_F(WifiTest, MicrosecondCounterAndCompareInPieces) {
    W(0x0F8, 0x1111);
    W(0x0FA, 0x2222);
    W(0x0FC, 0x3333);
    W(0x0FE, 0x4444);
    EXPECT_EQ(wifi().usCounter, 0x4444333322221111ull);
    EXPECT_EQ(R(0x0FC), 0x3333);
    W(0x0F0, 0xFFFF);
    W(0x0F2, 0x5555);
    EXPECT_EQ(wifi().usCompare, 0x5555FC00ull);
    EXPECT_TRUE(wifi().blockBeaconIrq);
    EXPECT_EQ(R(0x0F0), 0xFC00);
    W(W_CmdCount, 123);
    EXPECT_EQ(wifi().contentionFreeTime, 1230u);
    EXPECT_EQ(R(W_CmdCount), 123);
}

TEST_F(WifiTest, PacketRamAndItsDataPorts) {
    WifiWrite(wifi(), kWifiRam + 0x10, 0xBEEF);
    EXPECT_EQ(Ram16(0x10), 0xBEEF);
    EXPECT_EQ(WifiRead(wifi(), 0x04805FFE), Ram16(0x1FFE));

    // Transmit port: two bytes on per write, jumping over the gap.
    W(W_TXBufWriteAddr, 0x100);
    W(W_TXBufGap, 0x104);
    W(W_TXBufGapDisp, 2);
    W(W_TXBufCount, 3);
    for (u16 v : {0x1111, 0x2222, 0x3333}) W(W_TXBufDataWrite, v);
    EXPECT_EQ(Ram16(0x100), 0x1111);
    EXPECT_EQ(Ram16(0x102), 0x2222);
    EXPECT_EQ(Ram16(0x108), 0x3333);
    EXPECT_TRUE(WifiIf(kIrqTxBufCount));

    // Receive port: wraps at the ring's end, skips the gap.
    W(W_RXBufBegin, 0x4000);
    W(W_RXBufEnd, 0x4010);
    W(W_RXBufGap, 0x0004);
    W(W_RXBufGapDisp, 2);
    for (u32 i = 0; i < 16; i += 2) WifiWrite(wifi(), kWifiRam + i, u16(0xA000 + i));
    W(W_RXBufReadAddr, 0x000C);
    W(W_RXBufCount, 4);
    Bytes order;
    for (int i = 0; i < 4; i++) order.push_back(u8(R(W_RXBufDataRead) & 0xFF));
    EXPECT_EQ(order, (Bytes{0x0C, 0x0E, 0x00, 0x02}));
    EXPECT_EQ(R(W_RXBufReadAddr), 0x0008) << "jumped the gap at 4";
    EXPECT_EQ(R(W_RXBufGapDisp), 0) << "this chip clears the displacement";
    EXPECT_TRUE(WifiIf(kIrqRxBufCount));
}

TEST_F(WifiTest, ModeResetBitFourteenLoadsDefaults) {
    W(W_MACAddr0, 0x1234);
    W(W_ModeReset, 0x4000);
    struct Case {
        u32 off;
        u16 value;
    };
    // clang-format off
    const Case cases[] = {
        {W_MACAddr0, 0}, {W_BSSID0, 0}, {0x02C, 0x0707}, {W_RXBufBegin, 0x4000}, {W_RXBufEnd, 0x4800},
        {W_Preamble, 1}, {W_RXFilter, 0x0401}, {W_RXFilter2, 8}, {0x0EC, 0x3F03}, {0x230, 0x47},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(R(c.off), c.value) << std::hex << c.off;
    EXPECT_EQ(R(W_ModeReset), 0) << "the reset bits are not kept";
}

TEST_F(WifiTest, PowerFollowsPowcnt2AndRegister036) {
    VerboseLog verbose;
    StderrCapture capture;
    wifi().SetPowerCnt(2);
    EXPECT_FALSE(wifi().enabled) << "0x036 bit 0 holds it off";
    EXPECT_FALSE(TickArmed());
    W(W_PowerUS, 0);
    EXPECT_TRUE(wifi().enabled);
    EXPECT_TRUE(TickArmed());
    EXPECT_EQ(nds->events[Event_Wifi].due, 269u);
    W(W_PowerUS, 2);
    EXPECT_TRUE(wifi().enabled) << "only bit 0 matters";
    wifi().SetPowerCnt(0);
    EXPECT_FALSE(wifi().enabled);
    EXPECT_FALSE(TickArmed());
    std::string log = capture.Text();
    EXPECT_TRUE(Contains(log, "WIFI: ON\n"));
    EXPECT_TRUE(Contains(log, "WIFI: OFF\n"));
}

TEST_F(WifiTest, TickKeepsEightMicrosecondsOnAverage) {
    PowerOn();
    Ticks(125000); // one emulated second
    // 33,513,982 cycles per second, less the first tick's offset.
    double expected = 269 + 124999 * 268.111856;
    EXPECT_NEAR(double(nds->sysTimestamp), expected, 1.5);
    EXPECT_EQ(wifi().timerClock, 1000000u);
}

TEST_F(WifiTest, TransceiverPowerStates) {
    VerboseLog verbose;
    PowerOn();
    W(W_ModeReset, 1);
    EXPECT_EQ(R(0x27C), 5);

    StderrCapture capture;
    W(W_PowerForce, 0x8001); // force off
    EXPECT_EQ(R(W_PowerState), 0x0200);
    EXPECT_EQ(R(0x034), 0);
    EXPECT_EQ(R(W_RFStatus), 9);
    EXPECT_EQ(R(W_RFPins), 0x04);

    W(W_PowerForce, 0x8000); // force on
    EXPECT_EQ(R(W_PowerState), 0x0300) << "waking up";
    EXPECT_EQ(R(0x034), 1);
    EXPECT_TRUE(WifiIf(kIrqRfWakeup));
    EXPECT_EQ(wifi().powerOnDelay, -2048);
    Ticks(255);
    EXPECT_EQ(R(W_PowerState), 0x0300);
    Tick();
    EXPECT_EQ(R(W_PowerState), 0) << "awake 2048 us later";
    EXPECT_EQ(R(W_RFStatus), 1);
    EXPECT_EQ(R(W_RFPins), 0x84);

    W(W_PowerForce, 0);
    W(W_ModeReset, 0); // mode off: nothing wants the radio
    EXPECT_EQ(R(0x27C), 10);
    EXPECT_EQ(R(W_PowerState), 0x0200);
    std::string log = capture.Text();
    EXPECT_TRUE(Contains(log, "wifi: TRX power ON\n"));
    EXPECT_TRUE(Contains(log, "wifi: TRX power OFF\n"));
}

TEST_F(WifiTest, PowerDownControlWithTheWakeRule) {
    PowerOn();
    W(W_ModeReset, 1);
    W(W_PowerForce, 0x8001);
    W(W_PowerForce, 0);
    StderrCapture capture;
    W(W_PowerDownCtrl, 2); // hold the radio on
    EXPECT_EQ(R(W_PowerDownCtrl), 2);
    EXPECT_EQ(R(W_PowerState), 0x0300);
    EXPECT_TRUE(Contains(capture.Text(), "wifi: unusual W_PowerDownCtrl value 0002\n"));
    // In mode 2 the transmit-power bit forces the register to 3.
    W(W_ModeWEP, 2);
    W(W_PowerTX, 2);
    EXPECT_EQ(R(W_PowerDownCtrl), 3);
}

TEST_F(WifiTest, BeaconCountdownInterruptsAfterItsInterval) {
    PowerOn();
    W(W_USCountCnt, 1);
    W(W_USCompareCnt, 1);
    W(W_BeaconInterval, 4);
    W(W_BeaconCount1, 2);
    W(W_ListenInterval, 3);
    W(W_PreBeacon, 0x600);
    W(W_IE, 1u << kIrqBeaconTimeslot);

    // The pre-beacon match: one millisecond left on the countdown and
    // 0x3F8 - 0x1F8 µs left in the current one, at counter 1528.
    EXPECT_EQ(TicksUntilIf(kIrqPreBeacon, 300), 191);
    EXPECT_FALSE(WifiIf(kIrqBeaconTimeslot));
    // Two milliseconds of the counter: 256 ticks in all.
    EXPECT_EQ(TicksUntilIf(kIrqBeaconTimeslot, 300), 256 - 191);
    EXPECT_NEAR(double(nds->sysTimestamp), 269 + 255 * 268.111856, 1.5);
    EXPECT_TRUE(nds->IF[1] & (1u << IRQ_Wifi));
    EXPECT_EQ(R(W_BeaconCount1), 4) << "reloaded from the interval";
    EXPECT_EQ(R(W_BeaconCount2), 0xFFFE) << "set to 0xFFFF, then counted in the same step";
    EXPECT_EQ(R(W_ListenCount), 2);

    W(W_IF, 0xFFFF);
    EXPECT_EQ(TicksUntilIf(kIrqBeaconTimeslot, 600), 512) << "then every interval";
}

TEST_F(WifiTest, BeaconCompareMatchAndForcedInterrupt) {
    PowerOn();
    W(W_USCountCnt, 1);
    W(W_USCompareCnt, 1);
    W(W_BeaconInterval, 100);
    W(0x0F0, 0x0800); // compare at 2048 µs
    EXPECT_EQ(TicksUntilIf(kIrqBeaconTimeslot, 300), 256);
    EXPECT_EQ(R(W_BeaconCount1), 99) << "reloaded, then counted in the same step";

    W(W_IF, 0xFFFF);
    VerboseLog verbose;
    StderrCapture capture;
    W(W_USCompareCnt, 3);
    EXPECT_TRUE(WifiIf(kIrqBeaconTimeslot));
    EXPECT_EQ(R(W_USCompareCnt), 1);
    EXPECT_TRUE(Contains(capture.Text(), "wifi: weird forced IRQ14\n"));

    // Without bit 0 nothing is raised.
    W(W_IF, 0xFFFF);
    W(W_USCompareCnt, 2);
    EXPECT_FALSE(WifiIf(kIrqBeaconTimeslot));
}

TEST_F(WifiTest, PostBeaconCountdown) {
    PowerOn();
    W(W_USCountCnt, 1);
    W(W_BeaconCount2, 2);
    EXPECT_EQ(TicksUntilIf(kIrqPostBeacon, 300), 256);
}

TEST_F(WifiTest, SavestateRoundTrip) {
    PowerOn();
    W(W_USCountCnt, 1);
    W(W_BeaconCount1, 3);
    W(W_BeaconInterval, 3);
    SelectChannel(6);
    W(W_MACAddr0, 0x0900);
    WifiWrite(wifi(), kWifiRam + 0x40, 0x1234);
    Ticks(100);

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 64));
    WifiDoSavestate(wifi(), &save);
    SavestateFinish(&save);
    ASSERT_FALSE(save.error);

    auto other = testing::MakeConsole();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    WifiDoSavestate(other->wifi, &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(std::memcmp(other->wifi.io, wifi().io, sizeof(wifi().io)), 0);
    EXPECT_EQ(std::memcmp(other->wifi.ram, wifi().ram, sizeof(wifi().ram)), 0);
    EXPECT_EQ(other->wifi.currentChannel, 6u);
    EXPECT_EQ(other->wifi.usCounter, wifi().usCounter);
    EXPECT_EQ(other->wifi.timerClock, wifi().timerClock);
    EXPECT_EQ(other->wifi.tickFraction, wifi().tickFraction);
    EXPECT_TRUE(other->wifi.enabled);
    SavestateDestroy(&save);
}

TEST_F(WifiTest, DamagedSavestateIsBroughtInRange) {
    wifi().tickFraction = 0xFFFFFFFF;
    wifi().currentSlot = 77;
    wifi().comStatus = 0xFF;
    wifi().rxPos = 99999;
    wifi().slots[2].addr = 0xFFFF;
    wifi().slots[2].rate = 9;
    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 64));
    WifiDoSavestate(wifi(), &save);
    SavestateFinish(&save);
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    WifiDoSavestate(wifi(), &load);
    EXPECT_LE(wifi().tickFraction, 999999u);
    EXPECT_EQ(wifi().currentSlot, -1);
    EXPECT_EQ(wifi().comStatus, 1u);
    EXPECT_LE(wifi().rxPos, kWifiPacketMax);
    EXPECT_EQ(wifi().slots[2].addr, 0x1FFE);
    EXPECT_EQ(wifi().slots[2].rate, 1);
    SavestateDestroy(&save);
}

// The ARM7 bus reaches the controller only while POWCNT2 powers it.
TEST_F(WifiTest, ReachedThroughTheArm7Bus) {
    EXPECT_EQ(nds->ARM7Read16(0x04808000), 0) << "unpowered";
    nds->ARM7Write16(0x04000304, 2);
    EXPECT_EQ(nds->ARM7Read16(0x04808000), 0xC340);
    EXPECT_EQ(nds->ARM7Read8(0x04808001), 0xC3);
    nds->ARM7Write16(0x04808036, 0);
    EXPECT_TRUE(wifi().enabled);
    EXPECT_TRUE(TickArmed());
    nds->ARM7Write32(0x04804000, 0x12345678);
    EXPECT_EQ(nds->ARM7Read32(0x04804000), 0x12345678u);
    EXPECT_EQ(nds->ARM7Read16(0x04808044), 0x0003);
    nds->ARM7Write16(0x04000304, 0);
    EXPECT_FALSE(wifi().enabled);
    EXPECT_FALSE(TickArmed());
}

} // namespace
} // namespace wifi_regs_test
} // namespace Tessarin
