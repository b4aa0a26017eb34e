#include <gtest/gtest.h>

#include <vector>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_tsc_test {
namespace {

using dsi_test::MakeDsi;

constexpr u16 kTouch = 2 << 8;
constexpr int kAny = -1;

// The ARM7's SPI port with the touch controller selected.
struct Spi {
    DSi& d;
    // One chip-select period: every byte but the last keeps the select
    // held; returns SPIDATA after each byte.
    std::vector<int> Transfer(const std::vector<u8>& bytes) {
        std::vector<int> read;
        for (size_t i = 0; i < bytes.size(); i++) {
            const bool last = i + 1 == bytes.size();
            d.spi.WriteSpiCnt(kSpiCntEnable | kTouch | (last ? 0 : kSpiCntHold));
            d.spi.WriteSpiData(bytes[i]);
            d.RunSystem(d.events[Event_SPITransfer].due);
            read.push_back(d.spi.ReadSpiData());
        }
        d.spi.WriteSpiCnt(0);
        return read;
    }
};

// A scenario: touch state, then transfers and what each byte reads back.
struct Step {
    enum { kTransfer, kPress, kRelease } kind;
    std::vector<u8> bytes = {};
    std::vector<int> expected = {};
    u16 x = 0, y = 0;
};

void RunScenario(const char* name, const std::vector<Step>& steps) {
    auto d = MakeDsi();
    Spi spi{*d};
    for (size_t i = 0; i < steps.size(); i++) {
        const Step& s = steps[i];
        if (s.kind == Step::kPress) {
            d->TouchScreen(s.x, s.y);
            continue;
        }
        if (s.kind == Step::kRelease) {
            d->ReleaseScreen();
            continue;
        }
        std::vector<int> got = spi.Transfer(s.bytes);
        for (size_t k = 0; k < s.expected.size(); k++) {
            if (s.expected[k] == kAny) continue;
            EXPECT_EQ(got[k], s.expected[k]) << name << ", step " << i << ", byte " << k;
        }
    }
}

Step Xfer(std::vector<u8> bytes, std::vector<int> expected = {}) { return {Step::kTransfer, bytes, expected}; }
Step Press(u16 x, u16 y) { return {Step::kPress, {}, {}, x, y}; }
Step Release() { return {Step::kRelease}; }

TEST(DsiTsc, BankedRegisterProtocol) {
    // Index byte: register << 1, bit 0 for a read; each further byte moves
    // to the next register.
    RunScenario("bank 3 after reset",
                {Xfer({0x00, 0x03}), Xfer({0x05, 0, 0, 0, 0}, {kAny, 0x18, 0x87, 0x22, 0x04}),
                 Xfer({0x13, 0, 0}, {kAny, 0x40, 0x00}), Xfer({0x1D, 0, 0, 0, 0}, {kAny, 0xAD, 0xA0, 0x88, 0x81})});
    RunScenario("register 0 reads the bank", {Xfer({0x00, 0xFC}), Xfer({0x01, 0}, {kAny, 0xFC})});
    RunScenario("only bits 2-7 of 0x0D and 0x0E take writes",
                {Xfer({0x00, 0x03}), Xfer({0x1A, 0xFF, 0x00}), Xfer({0x1B, 0, 0, 0}, {kAny, 0xFC, 0x01, 0xA0}),
                 Xfer({0x1C, 0xFF}), Xfer({0x1D, 0}, {kAny, 0xFD}), Xfer({0x1E, 0x00}),
                 Xfer({0x1F, 0}, {kAny, 0xA0})});
    RunScenario("a write leaves the data byte as the last read left it",
                {Xfer({0x00, 0x03}), Xfer({0x05, 0}, {kAny, 0x18}), Xfer({0x1A, 0x55}, {0x18, 0x18})});
    RunScenario("mode register reads back", {Xfer({0x00, 0xFF}), Xfer({0x0B, 0}, {kAny, 0x01}), Xfer({0x0A, 0x07}),
                                             Xfer({0x0B, 0}, {kAny, 0x07})});
}

TEST(DsiTsc, TouchCoordinatesReadBack) {
    // Coordinates are x << 4 and y << 4; a pen change sets bit 15 of both
    // until each coordinate is read. Registers 1-10 hold X, 11-20 Y.
    RunScenario("pen down at (100, 50)", {Press(100, 50), Xfer({0x00, 0xFC}), Xfer({0x03, 0, 0}, {kAny, 0x86, 0x40}),
                                          Xfer({0x03, 0}, {kAny, 0x06}), Xfer({0x17, 0, 0}, {kAny, 0x83, 0x20}),
                                          Xfer({0x17, 0}, {kAny, 0x03}), Xfer({0x2B, 0}, {kAny, 0x00})});
    RunScenario("any register of the ten",
                {Press(255, 191), Xfer({0x00, 0xFC}), Xfer({0x13, 0, 0}, {kAny, 0x8F, 0xF0}),
                 Xfer({0x27, 0, 0}, {kAny, 0x8B, 0xF0})});
    RunScenario("moving without lifting sets no flag",
                {Press(1, 1), Xfer({0x00, 0xFC}), Xfer({0x03, 0, 0}, {kAny, 0x80, 0x10}), Press(2, 3),
                 Xfer({0x03, 0, 0}, {kAny, 0x00, 0x20}), Xfer({0x17, 0, 0}, {kAny, 0x00, 0x30})});
    RunScenario("pen up", {Press(10, 10), Xfer({0x00, 0xFC}), Xfer({0x03, 0}), Xfer({0x17, 0}), Release(),
                           Xfer({0x03, 0, 0}, {kAny, 0xF0, 0x00}), Xfer({0x03, 0, 0}, {kAny, 0x70, 0x00})});
}

TEST(DsiTsc, PenStateInBank3) {
    auto d = MakeDsi();
    auto& tsc = static_cast<DSi_TSC&>(*d->spi.GetTSC());
    const u32 keys = d->keyInput;
    d->TouchScreen(30, 40);
    EXPECT_EQ(tsc.Bank3Regs[0x09], 0x80);
    EXPECT_EQ(tsc.Bank3Regs[0x0E], 0xAC);
    EXPECT_EQ(d->keyInput, keys);
    d->ReleaseScreen();
    EXPECT_EQ(tsc.Bank3Regs[0x09], 0x40);
    EXPECT_EQ(tsc.Bank3Regs[0x0E], 0xAD);
    EXPECT_EQ(d->keyInput, keys) << "native mode leaves the console's pen-up bit alone";
}

TEST(DsiTsc, SwitchToDsModeMidTransfer) {
    auto d = MakeDsi();
    Spi spi{*d};
    auto& tsc = static_cast<DSi_TSC&>(*d->spi.GetTSC());
    d->keyInput &= ~kKeyPenUp;
    spi.Transfer({0x00, 0xFF});
    std::string log = testing::Logged([&] {
        // The byte after the mode write is the DS controller's first: a
        // touch-X conversion.
        spi.Transfer({0x0A, 0x00, 0xD0, 0x00, 0x00});
    });
    EXPECT_EQ(log, "DSi_SPI_TSC: DS-compatibility mode\n");
    EXPECT_EQ(tsc.NativeMode, 0);
    EXPECT_TRUE(d->keyInput & kKeyPenUp);

    d->TouchScreen(100, 50);
    EXPECT_FALSE(d->keyInput & kKeyPenUp) << "the DS controller drives the pen-up bit";
    std::vector<int> got = spi.Transfer({0xD0, 0x00, 0x00});
    EXPECT_EQ((got[1] << 5) | (got[2] >> 3), 100 << 4) << "a DS conversion of touch X";

    tsc.Reset();
    EXPECT_EQ(tsc.NativeMode, 1);
}

TEST(DsiTsc, UnknownBanksAreLoggedAndChangeNothing) {
    struct Case {
        u8 bank;
        u8 index;
        const char* log;
    };
    const Case cases[] = {
        {0x01, 0x03, "DSi_SPI_TSC: unknown IO, bank=01, index=03 (01 read)\n"},
        {0x01, 0x04, "DSi_SPI_TSC: unknown IO, bank=01, index=04 (02 write)\n"},
        {0xFC, 0x02, "DSi_SPI_TSC: unknown IO, bank=FC, index=02 (01 write)\n"},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        Spi spi{*d};
        auto& tsc = static_cast<DSi_TSC&>(*d->spi.GetTSC());
        spi.Transfer({0x00, c.bank});
        const u8 before = tsc.data;
        std::string log = testing::Logged([&] { spi.Transfer({c.index, 0x5A}); });
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(tsc.data, before);
        EXPECT_EQ(tsc.CurBank, c.bank);
    }
}

TEST(DsiTsc, SavestateKeepsBankAndMode) {
    auto d = MakeDsi();
    Spi spi{*d};
    spi.Transfer({0x00, 0x03});
    spi.Transfer({0x1C, 0x50});
    std::vector<u8> state = dsi_test::Save(*d);
    auto other = MakeDsi();
    ASSERT_TRUE(dsi_test::Load(*other, state));
    auto& tsc = static_cast<DSi_TSC&>(*other->spi.GetTSC());
    EXPECT_EQ(tsc.CurBank, 3);
    EXPECT_EQ(tsc.Bank3Regs[0x0E], 0x51);
    EXPECT_EQ(tsc.NativeMode, 1);
}

} // namespace
} // namespace dsi_tsc_test
} // namespace Tessarin
