#include <gtest/gtest.h>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_i2c_test {
namespace {

using dsi_test::MakeDsi;

constexpr u8 kLast = 0x01, kStart = 0x02, kAck = 0x10, kRead = 0x20, kBusy = 0x80;

// The ARM7's side of the bus: one byte per control write.
struct Bus {
    DSi& d;
    u8 Write(u8 byte, u8 flags = 0) {
        d.ARM7IOWrite8(0x04004500, byte);
        d.ARM7IOWrite8(0x04004501, kBusy | flags);
        return d.ARM7IORead8(0x04004501);
    }
    u8 Read(u8 flags = 0) {
        d.ARM7IOWrite8(0x04004501, kBusy | kRead | flags);
        return d.ARM7IORead8(0x04004500);
    }
    // Register `reg` of the power controller, written then read back.
    void Set(u8 reg, u8 value) {
        Write(0x4A, kStart);
        Write(reg);
        Write(value);
        Write(0, kLast);
    }
    u8 Get(u8 reg) {
        Write(0x4A, kStart);
        Write(reg);
        Write(0x4B, kStart);
        return Read(kLast);
    }
};

TEST(DsiI2c, AddressBytesSelectDevices) {
    struct Case {
        u8 address;
        bool acknowledged;
        const char* log; // expected log text, or empty for none
    };
    const Case cases[] = {
        {0x4A, true, ""},  {0x78, true, ""},  {0x7B, true, ""}, // bit 0 (direction) is dropped
        {0xA0, false, ""}, {0xE0, false, ""}, {0x42, false, "I2C: unknown device 42\n"},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        Bus bus{*d};
        u8 control = 0;
        std::string log = testing::Logged([&] { control = bus.Write(c.address, kStart); });
        EXPECT_EQ((control & kAck) != 0, c.acknowledged) << int(c.address);
        EXPECT_EQ(control & kBusy, 0) << int(c.address);
        EXPECT_EQ(log, c.log) << int(c.address);
        if (!c.acknowledged) {
            EXPECT_EQ(bus.Read(kLast), 0xFF) << "no device answers";
            EXPECT_EQ(bus.Write(0x12) & kAck, 0) << "and nobody takes a byte";
        }
    }
}

TEST(DsiI2c, PowerControllerRegisterWrites) {
    struct Case {
        u8 reg;
        u8 written;
        u8 stored;
    };
    const Case cases[] = {
        {0x40, 0xFF, 0x1F}, {0x41, 9, 4},       {0x41, 3, 3},       {0x00, 0x12, 0x33},
        {0x20, 0x00, 0x8F}, {0x21, 0x55, 0x55}, {0x77, 0xA5, 0xA5}, {0x5B, 0x00, 0x5A},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        Bus bus{*d};
        bus.Set(c.reg, c.written);
        EXPECT_EQ(bus.Get(c.reg), c.stored) << int(c.reg);
    }
}

TEST(DsiI2c, PowerControllerStreams) {
    auto d = MakeDsi();
    Bus bus{*d};
    // Writing register 0 (read-only) still moves on to register 1.
    bus.Write(0x4A, kStart);
    bus.Write(0x00);
    bus.Write(0x12);
    bus.Write(0x34, kLast); // a byte with the last flag is not stored
    EXPECT_EQ(d->I2CBus.Bptwl().Registers[0x01], 0x00);
    EXPECT_EQ(d->I2CBus.Bptwl().CurrentRegister, -1);

    // Reading the interrupt flags clears them; the next read is register 0x11.
    d->I2CBus.Bptwl().SetIrqFlag(0x48);
    bus.Write(0x4A, kStart);
    bus.Write(0x10);
    bus.Write(0x4B, kStart);
    EXPECT_EQ(bus.Read(), 0x48);
    EXPECT_EQ(bus.Read(kLast), 0x00);
    EXPECT_EQ(d->I2CBus.Bptwl().Registers[0x10], 0x00);
    EXPECT_EQ(bus.Get(0x00), 0x33);
}

TEST(DsiI2c, SoftResetByRegister) {
    auto d = MakeDsi();
    Bus bus{*d};
    d->ARM9IOWrite32(0x04004008, 0x8307F100 & ~(1u << 16)); // something the reset restores
    bus.Write(0x4A, kStart);
    bus.Write(0x11);
    std::string log = testing::Logged([&] { bus.Write(0x01); });
    EXPECT_EQ(log.find("BPTWL: soft-reset\n"), 0u) << log;
    EXPECT_EQ(d->arm7.halted, 4);
    // The reset happens when the ARM7's slice ends.
    EXPECT_EQ(d->ScfgExt[0] & (1u << 16), 0u);
    DsiArm7SliceEnd(*d);
    EXPECT_EQ(d->ScfgExt[0], 0x8307F100u);
    EXPECT_EQ(d->arm7.halted, 2);
    // The request ended the register selection: the next byte selects again.
    bus.Write(0x40);
    bus.Write(0x07);
    EXPECT_EQ(d->I2CBus.Bptwl().Volume(), 0x07);
}

TEST(DsiI2c, InterruptFlagsRaiseTheArm7OnlyWhenEnabled) {
    auto d = MakeDsi();
    Bus bus{*d};
    DSi_BPTWL& p = d->I2CBus.Bptwl();
    p.SetBatteryLevel(1);
    EXPECT_EQ(p.Registers[0x10], 0x20);
    EXPECT_EQ(d->IF2, 0u);
    bus.Set(0x12, 0x01);
    p.SetBatteryLevel(0);
    EXPECT_EQ(p.Registers[0x10], 0x30);
    EXPECT_EQ(d->IF2, 1u << 6);
    EXPECT_EQ(p.BatteryLevel(), 0);
    p.SetBatteryCharging(true);
    EXPECT_EQ(p.Registers[0x20], 0x80);
    p.SetIrqFlag(0xFF);
    EXPECT_EQ(p.Registers[0x10], 0x7B);
}

TEST(DsiI2c, PowerButtonHold) {
    struct Step {
        double time;
        u8 flags;     // interrupt flags after the report
        bool running; // console still on
    };
    struct Case {
        const char* what;
        bool interrupts;
        Step steps[4];
    };
    const Case cases[] = {
        {"with interrupts", true, {{10.0, 0x08, true}, {10.4, 0x08, true}, {10.6, 0x0A, true}, {15.0, 0x0A, false}}},
        {"without interrupts",
         false,
         {{10.0, 0x08, true}, {10.2, 0x08, true}, {10.5, 0x0A, false}, {10.5, 0x0A, false}}},
    };
    for (const Case& c : cases) {
        auto d = MakeDsi();
        d->Start();
        DSi_BPTWL& p = d->I2CBus.Bptwl();
        p.Registers[0x12] = c.interrupts ? 1 : 0;
        for (const Step& s : c.steps) {
            if (!d->running) break;
            std::string log = testing::Logged([&] { p.PowerButtonHold(s.time); });
            EXPECT_EQ(p.Registers[0x10], s.flags) << c.what << " at " << s.time;
            EXPECT_EQ(d->running, s.running) << c.what << " at " << s.time;
            if (s.time == 15.0) {
                EXPECT_NE(log.find("Force power off via DSi power button"), std::string::npos);
            }
        }
    }
}

TEST(DsiI2c, PowerButtonShortPressResetsWithoutInterrupts) {
    auto d = MakeDsi();
    DSi_BPTWL& p = d->I2CBus.Bptwl();
    d->ScfgClock7 = 0;
    p.PowerButtonHold(1.0);
    std::string log = testing::Logged([&] { p.PowerButtonRelease(1.2); });
    EXPECT_EQ(log.find("BPTWL: soft-reset\n"), 0u) << log;
    EXPECT_EQ(d->ScfgClock7, 0x0187) << "reset at once";
    EXPECT_FALSE(p.PowerHeld);

    p.Registers[0x12] = 1;
    p.Registers[0x10] = 0;
    p.PowerButtonHold(2.0);
    p.PowerButtonRelease(2.7); // too long for a short press
    EXPECT_EQ(p.Registers[0x10] & 1, 0);
    p.PowerButtonShortPress();
    EXPECT_EQ(p.Registers[0x10] & 1, 1);
}

TEST(DsiI2c, VolumeSwitchSteps) {
    auto d = MakeDsi();
    DSi_BPTWL& p = d->I2CBus.Bptwl();
    struct Case {
        u8 from;
        u32 key;
        u8 to;
    };
    const Case cases[] = {{30, 0, 31}, {31, 0, 31}, {0, 0, 2}, {4, 1, 0}, {5, 1, 2}, {31, 1, 26}, {9, 2, 9}};
    for (const Case& c : cases) {
        p.SetVolume(c.from);
        p.Registers[0x10] = 0;
        p.VolumeStep(c.key);
        EXPECT_EQ(p.Volume(), c.to) << int(c.from) << " key " << c.key;
        EXPECT_EQ(p.Registers[0x10], 0x40);
    }
}

TEST(DsiI2c, VolumeSwitchRepeats) {
    auto d = MakeDsi();
    DSi_BPTWL& p = d->I2CBus.Bptwl();
    p.SetVolume(10);
    p.VolumeKeyDown(0);
    struct Step {
        double time;
        s32 result;
        u8 volume;
    };
    // The first step at once, the first repeat half a second later, then
    // every sixth of a second on the grid of the first repeat.
    const Step steps[] = {{1.00, 0, 15}, {1.30, -1, 15}, {1.50, 0, 20}, {1.60, -1, 20},
                          {1.68, 0, 25}, {1.85, 0, 30},  {1.90, -1, 30}};
    for (const Step& s : steps) {
        EXPECT_EQ(p.VolumeKeyRepeat(s.time), s.result) << s.time;
        EXPECT_EQ(p.Volume(), s.volume) << s.time;
    }
    p.VolumeKeyDown(1); // both held: nothing
    EXPECT_EQ(p.VolumeKeyRepeat(3.0), -1);
    p.VolumeKeyUp(0);
    EXPECT_EQ(p.VolumeKeyRepeat(3.0), 1);
    EXPECT_EQ(p.Volume(), 25);
}

TEST(DsiI2c, SavestateKeepsTheSelection) {
    auto d = MakeDsi();
    Bus bus{*d};
    bus.Write(0x4A, kStart);
    bus.Write(0x40);
    Savestate s;
    ASSERT_TRUE(SavestateCreate(&s, 1 << 20));
    d->I2CBus.DoSavestate(&s);
    SavestateFinish(&s);

    auto other = MakeDsi();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, s.buffer, s.position, false));
    other->I2CBus.DoSavestate(&load);
    ASSERT_FALSE(load.error);
    Bus otherBus{*other};
    otherBus.Write(0x0C);
    EXPECT_EQ(other->I2CBus.Bptwl().Volume(), 0x0C);
    SavestateDestroy(&s);
}

} // namespace
} // namespace dsi_i2c_test
} // namespace Tessarin
