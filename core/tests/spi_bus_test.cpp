#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "core/nds.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace spi_bus_test {
namespace {

using testing::StderrCapture;

// A console that records what reaches the ARM9 bus and why it stopped.
class RecordingNds : public NDS {
public:
    RecordingNds(NdsArgs&& args, int type) : NDS(std::move(args), type) {}
    void ARM9Write8(u32 addr, u8 val) override { bus[addr] = val; }
    void ARM9Write16(u32 addr, u16 val) override {
        for (u32 i = 0; i < 2; i++) bus[addr + i] = u8(val >> (8 * i));
    }
    void ARM9Write32(u32 addr, u32 val) override {
        for (u32 i = 0; i < 4; i++) bus[addr + i] = u8(val >> (8 * i));
    }
    void Stop(int reason) override {
        stopReasons.push_back(reason);
        NDS::Stop(reason);
    }
    u32 Bus32(u32 addr) { return bus[addr] | bus[addr + 1] << 8 | bus[addr + 2] << 16 | u32(bus[addr + 3]) << 24; }
    u16 Bus16(u32 addr) { return u16(bus[addr] | bus[addr + 1] << 8); }

    std::map<u32, u8> bus;
    std::vector<int> stopReasons;
};

std::unique_ptr<RecordingNds> MakeRecordingConsole(int type = 0) {
    NdsArgs args;
    FirmwareGenerateDefault(&args.firmware, type);
    auto nds = std::make_unique<RecordingNds>(std::move(args), type);
    nds->spi.Reset();
    return nds;
}

constexpr u16 kEnable = kSpiCntEnable;
constexpr u16 kHold = kSpiCntHold;
constexpr u16 kPowerMan = 0 << 8, kFirmware = 1 << 8, kTouch = 2 << 8, kNoDevice = 3 << 8;

class SpiTest : public ::testing::Test {
protected:
    void SetUp() override { nds = MakeRecordingConsole(); }

    // One byte over the bus, completed by the scheduler's transfer event;
    // returns what SPIDATA reads afterwards.
    u8 Transfer(u8 byte) {
        nds->spi.WriteSpiData(byte);
        EXPECT_TRUE(nds->armedEvents & (1u << Event_SPITransfer));
        nds->RunSystem(nds->events[Event_SPITransfer].due);
        EXPECT_FALSE(nds->spi.ReadSpiCnt() & kSpiCntBusy);
        return nds->spi.ReadSpiData();
    }

    // A whole transfer with chip select held until the last byte.
    std::vector<u8> Sequence(u16 device, std::initializer_list<u8> bytes) {
        std::vector<u8> out;
        size_t i = 0;
        for (u8 b : bytes) {
            bool last = ++i == bytes.size();
            nds->spi.WriteSpiCnt(kEnable | device | (last ? 0 : kHold));
            out.push_back(Transfer(b));
        }
        return out;
    }

    const FirmwareImage& Image() { return nds->spi.firmware; }

    std::unique_ptr<RecordingNds> nds;
};

TEST_F(SpiTest, DisabledBusIgnoresData) {
    nds->spi.WriteSpiCnt(kFirmware);
    nds->spi.WriteSpiData(0x9F);
    EXPECT_FALSE(nds->spi.ReadSpiCnt() & kSpiCntBusy);
    EXPECT_FALSE(nds->armedEvents & (1u << Event_SPITransfer));
    EXPECT_EQ(nds->spi.ReadSpiData(), 0);
    EXPECT_FALSE(nds->spi.GetFirmwareMem()->hold) << "the flash saw nothing";
}

TEST_F(SpiTest, TransferTimeFollowsBaudRateAndRaisesIrqWhenAsked) {
    for (u16 baud = 0; baud < 4; baud++) {
        for (u16 irq : {u16(0), u16(kSpiCntIrq)}) {
            nds->IF[1] = 0;
            nds->spi.WriteSpiCnt(kEnable | kPowerMan | irq | baud);
            u64 start = nds->arm9Timestamp >> nds->arm9ClockShift;
            nds->spi.WriteSpiData(0x80);
            ASSERT_TRUE(nds->spi.ReadSpiCnt() & kSpiCntBusy);
            EXPECT_EQ(nds->events[Event_SPITransfer].due - start, 64u << baud);
            EXPECT_EQ(nds->spi.ReadSpiData(), 0) << "reads are refused while busy";
            nds->spi.WriteSpiData(0x81); // refused while busy
            EXPECT_EQ(nds->spi.GetPowerMan()->index, 0x80);

            nds->RunSystem(nds->events[Event_SPITransfer].due);
            EXPECT_FALSE(nds->spi.ReadSpiCnt() & kSpiCntBusy);
            EXPECT_EQ((nds->IF[1] >> IRQ_SPI) & 1, irq ? 1u : 0u) << "baud " << baud;
        }
    }
}

TEST_F(SpiTest, SpiCntKeepsDefinedBitsAndTheBusyFlag) {
    nds->spi.WriteSpiCnt(0xFFFF & ~kSpiCnt16Bit);
    EXPECT_EQ(nds->spi.ReadSpiCnt(), 0xCB03);
    nds->spi.WriteSpiCnt(kEnable | kPowerMan);
    nds->spi.WriteSpiData(0x00);
    StderrCapture capture;
    nds->spi.WriteSpiCnt(kEnable | kPowerMan | kSpiCnt16Bit);
    EXPECT_TRUE(nds->spi.ReadSpiCnt() & kSpiCntBusy);
    std::string log = capture.Text();
    EXPECT_NE(log.find("!! CRAPOED 16BIT SPI MODE\n"), std::string::npos);
    EXPECT_NE(log.find("!! CHANGING SPICNT DURING TRANSFER: 8400\n"), std::string::npos);
}

TEST_F(SpiTest, NoDeviceReadsZeroAndIsLogged) {
    nds->spi.WriteSpiCnt(kEnable | kNoDevice);
    StderrCapture capture;
    EXPECT_EQ(Transfer(0x42), 0);
    EXPECT_NE(capture.Text().find("SPI to unknown device 8380 42\n"), std::string::npos);
}

TEST_F(SpiTest, FlashReadStreamsImageBytesAfterThreeAddressBytes) {
    struct Case {
        u32 address;
        u32 imageOffset;
    };
    // The address wraps at the image size.
    const Case cases[] = {{0x000000, 0x00000}, {0x01FE00, 0x1FE00}, {0x07FA40, 0x1FA40}, {0x01FFFE, 0x1FFFE}};
    for (const Case& c : cases) {
        std::vector<u8> out =
            Sequence(kFirmware, {0x03, u8(c.address >> 16), u8(c.address >> 8), u8(c.address), 0, 0, 0, 0});
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[3], 0) << "no data until the address is complete";
        for (u32 i = 0; i < 4; i++)
            EXPECT_EQ(out[4 + i], Image().data[(c.imageOffset + i) & Image().mask])
                << std::hex << c.address << "+" << i;
    }
}

TEST_F(SpiTest, FlashIdentificationAndStatus) {
    EXPECT_EQ(Sequence(kFirmware, {0x9F, 0, 0, 0, 0}), (std::vector<u8>{0, 0x20, 0x40, 0x12, 0}));

    EXPECT_EQ(Sequence(kFirmware, {0x05, 0})[1], 0) << "write-enable latch clear after reset";
    Sequence(kFirmware, {0x06});
    EXPECT_EQ(Sequence(kFirmware, {0x05, 0, 0}), (std::vector<u8>{0, 0x02, 0x02}));
    Sequence(kFirmware, {0x04});
    EXPECT_EQ(Sequence(kFirmware, {0x05, 0})[1], 0);
}

TEST_F(SpiTest, FlashPageWriteChangesTheImageInMemory) {
    Sequence(kFirmware, {0x0A, 0x00, 0x10, 0x00, 0xAA, 0xBB, 0xCC});
    EXPECT_EQ(Image().data[0x1000], 0xAA);
    EXPECT_EQ(Image().data[0x1001], 0xBB);
    EXPECT_EQ(Image().data[0x1002], 0xCC);
    EXPECT_EQ(Sequence(kFirmware, {0x03, 0x00, 0x10, 0x00, 0, 0}), (std::vector<u8>{0, 0, 0, 0, 0xAA, 0xBB}));
    EXPECT_EQ(nds->spi.GetFirmwareMem()->command, 0) << "released at the end";
}

TEST_F(SpiTest, UnsupportedFlashCommandsReadFFAndChangeNothing) {
    std::vector<u8> before = Image().data;
    for (u8 command : {u8(0x02), u8(0xD8), u8(0xDB), u8(0x0B)}) {
        StderrCapture capture;
        std::vector<u8> out = Sequence(kFirmware, {command, 0x00, 0x10, 0x00, 0x12, 0x34});
        EXPECT_EQ(out[5], 0xFF) << std::hex << int(command);
        char expected[64];
        std::snprintf(expected, sizeof expected, "unknown firmware SPI command %02X\n", command);
        EXPECT_NE(capture.Text().find(expected), std::string::npos);
    }
    EXPECT_EQ(Image().data, before);
}

TEST_F(SpiTest, EachByteIsItsOwnTransferWithoutChipSelectHold) {
    nds->spi.WriteSpiCnt(kEnable | kFirmware);
    Transfer(0x9F);
    EXPECT_FALSE(nds->spi.GetFirmwareMem()->hold);
    EXPECT_EQ(Transfer(0x00), 0) << "0x00 starts a new command";

    // Dropping the enable bit mid-transfer ends it too.
    nds->spi.WriteSpiCnt(kEnable | kHold | kFirmware);
    Transfer(0x9F);
    EXPECT_EQ(Transfer(0x00), 0x20);
    nds->spi.WriteSpiCnt(kFirmware);
    EXPECT_FALSE(nds->spi.GetFirmwareMem()->hold);
    EXPECT_EQ(nds->spi.GetFirmwareMem()->dataPos, 0u);
}

TEST_F(SpiTest, FlashResetInstallsIdentityCalibrationAndValidChecksums) {
    FirmwareImage& image = nds->spi.firmware;
    for (u32 copy : {0x1FE00u, 0x1FF00u})
        for (u32 i = 0x58; i < 0x64; i++) image.data[copy + i] = 0x5A;
    image.data[0x1FA00 + 0x40] = 'X'; // stale access-point checksum

    setenv("REF_VERBOSE", "1", 1);
    StderrCapture capture;
    nds->spi.Reset();
    std::string log = capture.Text();
    unsetenv("REF_VERBOSE");

    const u8 identity[12] = {0, 0, 0, 0, 0, 0, 0xF0, 0x0F, 0xF0, 0x0B, 0xFF, 0xBF};
    for (u32 copy : {0x1FE00u, 0x1FF00u}) {
        EXPECT_EQ(std::memcmp(&image.data[copy + 0x58], identity, 12), 0);
        EXPECT_EQ(image.data[copy + 0x64], 0x31) << "settings word untouched";
    }
    EXPECT_NE(log.find("MAC: 00:09:BF:11:22:33\n"), std::string::npos);
    for (const char* line : {"FW: WIFI CRC16 = GOOD\n", "FW: AP1 CRC16 = GOOD\n", "FW: AP2 CRC16 = GOOD\n",
                             "FW: AP3 CRC16 = GOOD\n", "FW: USER0 CRC16 = GOOD\n", "FW: USER1 CRC16 = GOOD\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("BAD"), std::string::npos);
}

TEST_F(SpiTest, ConsoleWithoutFirmwareDataStillWorks) {
    NdsArgs args; // no image
    auto bare = std::make_unique<RecordingNds>(std::move(args), 0);
    bare->spi.Reset();
    bare->spi.GetFirmwareMem()->SetupDirectBoot();
    EXPECT_TRUE(bare->bus.empty());
    SPIDevice* flash = bare->spi.GetFirmwareMem();
    for (u8 b : {0x03, 0, 0, 0, 0}) flash->Write(b);
    EXPECT_EQ(flash->Read(), 0xFF);
}

TEST(SpiDirectBoot, WritesTheFirmwareWordsAndUserSettings) {
    auto nds = MakeRecordingConsole(0);
    const FirmwareImage& image = nds->spi.firmware;
    nds->spi.GetFirmwareMem()->SetupDirectBoot();
    EXPECT_EQ(nds->Bus32(0x027FF864), 0u);
    EXPECT_EQ(nds->Bus32(0x027FF868), 0x3FC0u << 3);
    EXPECT_EQ(nds->Bus16(0x027FF874), image.Read16(0x26));
    EXPECT_EQ(nds->Bus16(0x027FF876), image.Read16(0x04));
    for (u32 i = 0; i < 0x70; i++) ASSERT_EQ(nds->bus[0x027FFC80 + i], image.data[0x1FE00 + i]) << i;
    EXPECT_EQ(nds->bus.count(0x027FFC80 + 0x70), 0u) << "112 bytes only";
}

TEST(SpiDirectBoot, DsiVariantWritesTheMacAddress) {
    auto nds = MakeRecordingConsole(1);
    nds->spi.GetFirmwareMem()->SetupDirectBoot();
    const u8 mac[6] = {0x00, 0x09, 0xBF, 0x11, 0x22, 0x33};
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(nds->bus[0x02FFFCF4 + i], mac[i]);
    EXPECT_EQ(nds->Bus16(0x02FFFCFA), 0x3FFE);
    EXPECT_EQ(nds->bus[0x02FFFC80 + 6], 'T');
    EXPECT_EQ(nds->bus.count(0x027FF864), 0u);
}

TEST_F(SpiTest, PowerManagementRegistersHonourTheirWriteMasks) {
    struct Case {
        u8 reg, written, expected;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0x0D, 0x0D}, {0, 0xBF, 0x3F},  // bit 7 read-only; bit 6 would power off
        {1, 0xFF, 0x00},                   // battery state
        {2, 0xFF, 0x01}, {3, 0xFF, 0x03}, {4, 0xFF, 0x4F}, {4, 0x00, 0x40}, {5, 0xFF, 0x00},
    };
    // clang-format on
    for (const Case& c : cases) {
        nds->spi.Reset();
        Sequence(kPowerMan, {c.reg, c.written});
        EXPECT_EQ(Sequence(kPowerMan, {u8(0x80 | c.reg), 0})[1], c.expected) << int(c.reg) << " " << int(c.written);
    }
    EXPECT_TRUE(nds->spi.GetPowerMan()->IsBatteryOkay());
}

TEST_F(SpiTest, PowerOffBitStopsTheConsole) {
    Sequence(kPowerMan, {0x00, 0x0D});
    EXPECT_TRUE(nds->stopReasons.empty());
    Sequence(kPowerMan, {0x00, 0x40});
    EXPECT_EQ(nds->stopReasons, std::vector<int>{Stop_PowerOff});
    nds->stopReasons.clear();
    Sequence(kPowerMan, {0x80, 0x40});
    EXPECT_TRUE(nds->stopReasons.empty()) << "a read does not power off";
}

TEST_F(SpiTest, TouchControllerConvertsCoordinatesToAdcValues) {
    struct Case {
        bool press;
        u16 x, y;
        u8 control;
        u16 result;
    };
    // clang-format off
    const Case cases[] = {
        {true, 255, 191, 0xD0, 0xFF0},  // X, 12 bits
        {true, 255, 191, 0x90, 0xBF0},  // Y
        {true, 255, 191, 0xD8, 0xFF0},  // X, 8 bits: masked with 0x0FF0
        {true, 100, 50, 0xD0, 1600},    {true, 100, 50, 0x90, 800},
        {true, 0, 0, 0xD0, 0},          {false, 0, 0, 0x90, 0xFFF},  // released: Y reads 4095
        {false, 0, 0, 0x98, 0xFF0},     {true, 10, 10, 0xA0, 0xFFF},  // another channel
        {true, 10, 10, 0xE0, 0x800},    // microphone, silent
    };
    // clang-format on
    for (const Case& c : cases) {
        if (c.press)
            nds->TouchScreen(c.x, c.y);
        else
            nds->ReleaseScreen();
        // The interrupt layer forwards to the controller; call it directly too
        // so the test does not depend on that wiring.
        nds->spi.GetTSC()->SetTouchCoords(c.press ? c.x : 0, c.press ? c.y : TSC::kReleaseY);
        std::vector<u8> out = Sequence(kTouch, {c.control, 0, 0});
        EXPECT_EQ(out[1], u8(c.result >> 5)) << c.x << "," << c.y << " " << std::hex << int(c.control);
        EXPECT_EQ(out[2], u8(c.result << 3)) << c.x << "," << c.y << " " << std::hex << int(c.control);
        EXPECT_EQ((nds->keyInput & kKeyPenUp) != 0, !c.press);
    }
    // 255,191 at 12 bits arrives as 0x7F, 0x80.
    nds->spi.GetTSC()->SetTouchCoords(255, 191);
    EXPECT_EQ(Sequence(kTouch, {0xD0, 0, 0}), (std::vector<u8>{0, 0x7F, 0x80}));
}

TEST_F(SpiTest, MicrophoneConversionStartsTheMicrophone) {
    EXPECT_EQ(nds->mic.activeUsers, 0);
    Sequence(kTouch, {0xE4, 0, 0});
    EXPECT_EQ(nds->mic.activeUsers, 1u << kMicUserTsc);
}

TEST_F(SpiTest, TouchCoordinatesSurviveReset) {
    nds->spi.GetTSC()->SetTouchCoords(12, 34);
    nds->spi.Reset();
    EXPECT_EQ(nds->spi.GetTSC()->touchX, 12 * 16);
    EXPECT_EQ(nds->spi.GetTSC()->touchY, 34 * 16);
    EXPECT_EQ(nds->spi.GetTSC()->convResult, 0);
}

TEST_F(SpiTest, SavestateRestoresBusAndDevices) {
    // Mid-transfer in the flash, a register written in the power manager and a
    // conversion pending in the touch controller.
    Sequence(kPowerMan, {0x04, 0x0C});
    nds->spi.GetTSC()->SetTouchCoords(200, 100);
    Sequence(kTouch, {0xD0});
    Sequence(kFirmware, {0x06});
    nds->spi.WriteSpiCnt(kEnable | kHold | kFirmware | kSpiCntIrq | 2);
    for (u8 b : {0x03, 0x00, 0x01, 0x00, 0x00}) Transfer(b);

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 64));
    nds->spi.DoSavestate(&save);
    SavestateFinish(&save);
    ASSERT_FALSE(save.error);

    auto other = MakeRecordingConsole();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    other->spi.DoSavestate(&load);
    ASSERT_FALSE(load.error);

    EXPECT_EQ(other->spi.ReadSpiCnt(), nds->spi.ReadSpiCnt());
    FirmwareMem* a = nds->spi.GetFirmwareMem();
    FirmwareMem* b = other->spi.GetFirmwareMem();
    EXPECT_TRUE(b->hold);
    EXPECT_EQ(b->command, a->command);
    EXPECT_EQ(b->dataPos, a->dataPos);
    EXPECT_EQ(b->data, a->data);
    EXPECT_EQ(b->status, 0x02);
    EXPECT_EQ(b->address, a->address);
    EXPECT_EQ(other->spi.GetPowerMan()->registers[4], 0x4C);
    EXPECT_EQ(other->spi.GetTSC()->convResult, 200 * 16);
    EXPECT_EQ(other->spi.GetTSC()->control, 0xD0);

    // The restored flash carries on the same read.
    nds.swap(other);
    EXPECT_EQ(Transfer(0), Image().data[0x101]);
    SavestateDestroy(&save);
}

} // namespace
} // namespace spi_bus_test
} // namespace Tessarin
