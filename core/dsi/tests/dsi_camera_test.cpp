#include <gtest/gtest.h>

#include <vector>

#include "core/dsi/tests/dsi_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsi_camera_test {
namespace {

using dsi_test::MakeDsi;

constexpr u8 kLast = 0x01, kStart = 0x02, kRead = 0x20, kBusy = 0x80;

// A camera's sensor registers over the ARM7's I2C bus: two address bytes,
// then big-endian 16-bit words.
struct CameraBus {
    DSi& d;
    u8 address;
    void Byte(u8 b, u8 flags) {
        d.ARM7IOWrite8(0x04004500, b);
        d.ARM7IOWrite8(0x04004501, kBusy | flags);
    }
    u8 ReadByte(u8 flags) {
        d.ARM7IOWrite8(0x04004501, kBusy | kRead | flags);
        return d.ARM7IORead8(0x04004500);
    }
    void Set(u16 reg, u16 value) {
        Byte(address, kStart);
        Byte(u8(reg >> 8), 0);
        Byte(u8(reg), 0);
        Byte(u8(value >> 8), 0);
        Byte(u8(value), kLast);
    }
    u16 Get(u16 reg) {
        Byte(address, kStart);
        Byte(u8(reg >> 8), 0);
        Byte(u8(reg), 0);
        Byte(address | 1, kStart);
        u16 high = ReadByte(0);
        return u16((high << 8) | ReadByte(kLast));
    }
};

std::unique_ptr<DSi> DsiWithCamerasOn() {
    auto d = MakeDsi();
    d->ARM9IOWrite16(0x04004200, 0x0020); // release the cameras' reset line
    return d;
}

TEST(DsiCamera, SensorRegisters) {
    struct Case {
        u16 reg;
        u16 written;
        u16 read;
    };
    const Case cases[] = {
        {0x0010, 0xFFFF, 0x3FFF}, {0x0012, 0xFFFF, 0xBFFF}, {0x0014, 0x0002, 0x8002},
        {0x0014, 0xFFFD, 0x7FFD}, {0x0016, 0xBEEF, 0xBEEF}, {0x0018, 0x0001, 0x4001},
        {0x001A, 0xFFFF, 0x0B7B}, {0x0000, 0x1234, 0x2280}, {0x098C, 0x2703, 0x2703},
    };
    for (const Case& c : cases) {
        auto d = DsiWithCamerasOn();
        CameraBus cam{*d, 0x7A};
        cam.Set(c.reg, c.written);
        EXPECT_EQ(cam.Get(c.reg), c.read) << std::hex << c.reg;
    }
    auto d = DsiWithCamerasOn();
    CameraBus cam{*d, 0x78};
    EXPECT_EQ(cam.Get(0x301A), 0u) << "in standby after reset";
    cam.Set(0x0018, 0);
    EXPECT_EQ(cam.Get(0x301A), 4u);
    // Camera 1 logs what it does not know; camera 0 stays silent.
    EXPECT_EQ(testing::Logged([&] { cam.Get(0x1234); }), "");
    CameraBus cam1{*d, 0x7A};
    EXPECT_NE(testing::Logged([&] { cam1.Get(0x1234); }).find("DSi_Camera1: unknown read 1234"), std::string::npos);
}

TEST(DsiCamera, ModuleResetLine) {
    auto d = MakeDsi();
    CameraBus cam{*d, 0x78};
    EXPECT_EQ(cam.Get(0x0010), 0xFFFFu) << "held in reset";
    d->ARM9IOWrite16(0x04004200, 0x0020);
    cam.Set(0x0010, 0x0123);
    EXPECT_EQ(cam.Get(0x0010), 0x0123u);
    EXPECT_EQ(d->ARM9IORead16(0x04004200), 0x00A0u);
    d->ARM9IOWrite16(0x04004200, 0x0000);
    EXPECT_EQ(cam.Get(0x0010), 0xFFFFu);
    d->ARM9IOWrite16(0x04004200, 0x0020);
    EXPECT_EQ(cam.Get(0x0010), 0x0366u) << "reset values";
}

TEST(DsiCamera, Variables) {
    auto d = DsiWithCamerasOn();
    CameraBus cam{*d, 0x78};
    DSi_Camera& c = d->I2CBus.Camera0();
    cam.Set(0x098C, 0x2703);
    cam.Set(0x0990, 0x1234);
    EXPECT_EQ(c.Variables[0x2703], 0x34);
    EXPECT_EQ(c.Variables[0x2704], 0x12);
    cam.Set(0x0992, 0xABCD); // two byte addresses on
    EXPECT_EQ(c.Variables[0x2705], 0xCD);
    EXPECT_EQ(cam.Get(0x0990), 0x1234u);
    EXPECT_EQ(cam.Get(0x0992), 0xABCDu);

    // Bit 15: one byte at a time.
    cam.Set(0x098C, 0x8000 | 0x2703);
    cam.Set(0x0990, 0x5678);
    EXPECT_EQ(c.Variables[0x2703], 0x78);
    EXPECT_EQ(c.Variables[0x2704], 0x12);
    EXPECT_EQ(cam.Get(0x0990), 0x0078u);

    // The sequencer command takes effect and reads back 0.
    cam.Set(0x098C, 0x8000 | 0x2103);
    cam.Set(0x0990, 2);
    EXPECT_EQ(c.Variables[0x2104], 7);
    EXPECT_EQ(cam.Get(0x0990), 0u);
    std::string log = testing::Logged([&] { cam.Set(0x0990, 9); });
    EXPECT_NE(log.find("CAM0: atypical SEQ_CMD 0009"), std::string::npos) << log;
    EXPECT_EQ(c.Variables[0x2104], 7);
    cam.Set(0x098C, 0x8000 | 0x2104);
    cam.Set(0x0990, 1);
    EXPECT_EQ(c.Variables[0x2104], 7) << "the state is read-only";
}

TEST(DsiCamera, YuvToRgb555) {
    struct Case {
        u32 yuv;
        u32 rgb;
    };
    const Case cases[] = {
        {0x80FF8080, 0xFFFFC210}, // grey and white
        {0xFF808080, 0xC09FC09F}, // strong V: red saturates, green drops
        {0x80008000, 0x80008000}, // black
    };
    for (const Case& c : cases) EXPECT_EQ(CameraYuvToRgb555(c.yuv), c.rgb) << std::hex << c.yuv;
}

TEST(DsiCamera, InputFrames) {
    auto d = DsiWithCamerasOn();
    DSi_Camera& c = d->I2CBus.Camera0();
    const u32 white = 0x00FFFFFF;
    c.InputFrame(&white, 1, 1, true);
    EXPECT_EQ(c.Frame[0], 0x80FF80FFu);
    EXPECT_EQ(c.Frame[kCameraFrameWords - 1], 0x80FF80FFu);
    // A 2x2 YUV picture scales up: the top row's word fills the top half.
    const u32 yuv[2] = {0x11223344, 0x55667788};
    c.InputFrame(yuv, 2, 2, false);
    EXPECT_EQ(c.Frame[0], 0x11223344u);
    EXPECT_EQ(c.Frame[239 * 320 + 319], 0x11223344u);
    EXPECT_EQ(c.Frame[240 * 320], 0x55667788u);
    std::string log = testing::Logged([&] { c.InputFrame(yuv, 0, 2, false); });
    EXPECT_NE(log.find("refused"), std::string::npos);
    EXPECT_EQ(c.Frame[0], 0x11223344u);
}

// Drives the interface through one frame, line event by line event, with an
// ARM9 that empties every buffer it is handed. Returns the lines at which a
// buffer was handed over.
struct Transfer {
    std::vector<u32> handovers;
    std::vector<u32> words;
};

Transfer RunFrame(DSi& d) {
    Transfer t;
    d.Ndma[0].WriteControl(0x80000000 | 0x20000000 | (0x0Bu << 24));
    d.Camera.FrameEvent();
    for (int guard = 0; guard < 1000 && (d.armedEvents & (1u << Event_DSi_CamLine)); guard++) {
        const u32 line = d.events[Event_DSi_CamLine].param;
        d.CancelEvent(Event_DSi_CamLine);
        d.Camera.TransferScanline(line);
        if (d.Ndma[0].IsRunning()) {
            // Handed over: the channel would start; read the words instead.
            d.Ndma[0].RunState = 0;
            d.ResumeCpu(0, 1u << 4);
            t.handovers.push_back(line);
            const DSi_CameraInterface::LineBuffer& b = d.Camera.Buffers[d.Camera.FillIndex ^ 1];
            while (b.readPos < b.count) t.words.push_back(d.ARM9IORead32(0x04004204));
        }
    }
    return t;
}

void ActivateCamera0(DSi& d, u16 width, u16 height, u16 readMode) {
    CameraBus cam{d, 0x78};
    cam.Set(0x0018, 0x0000);
    cam.Set(0x001A, 0x0200);
    DSi_Camera& c = d.I2CBus.Camera0();
    c.Variables[0x2703] = u8(width);
    c.Variables[0x2704] = u8(width >> 8);
    c.Variables[0x2705] = u8(height);
    c.Variables[0x2706] = u8(height >> 8);
    c.Variables[0x2717] = u8(readMode);
    for (u32 y = 0; y < kCameraHeight; y++)
        for (u32 x = 0; x < kCameraWidth / 2; x++) c.Frame[y * 320 + x] = (y << 16) | x;
}

TEST(DsiCamera, ScaledFrameInBuffersOfFourLines) {
    auto d = DsiWithCamerasOn();
    ActivateCamera0(*d, 256, 192, 1);
    d->ARM9IOWrite16(0x04004202, 0x8003);
    Transfer t = RunFrame(*d);
    ASSERT_EQ(t.handovers.size(), 48u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(t.handovers[i], 4 * i + 3);
    ASSERT_EQ(t.words.size(), 192u * 128);
    // 480 source lines for 192: each output line takes 2 or 3 of them, and
    // every fourth word of 640 / 256 columns.
    EXPECT_EQ(t.words[0], 0u);
    EXPECT_EQ(t.words[1], 2u);
    EXPECT_EQ(t.words[128] >> 16, 3u);
    EXPECT_EQ(t.words[2 * 128] >> 16, 5u);
    EXPECT_EQ(d->I2CBus.Camera0().SourceLine, 480u);
    EXPECT_FALSE(d->Camera.TransferRunning);
}

TEST(DsiCamera, MirroredReadSwapsLuma) {
    auto d = DsiWithCamerasOn();
    ActivateCamera0(*d, 640, 2, 0);
    d->I2CBus.Camera0().Frame[319] = 0xAABBCCDD;
    d->ARM9IOWrite16(0x04004202, 0x8000);
    Transfer t = RunFrame(*d);
    ASSERT_EQ(t.words.size(), 2u * 320);
    EXPECT_EQ(t.words[0], 0xAADDCCBBu);
}

TEST(DsiCamera, CropFlushesAtTheEndLine) {
    auto d = DsiWithCamerasOn();
    ActivateCamera0(*d, 640, 480, 1);
    d->ARM9IOWrite32(0x04004210, (10u << 16) | (4 << 1));
    d->ARM9IOWrite32(0x04004214, (20u << 16) | (35 << 1));
    d->ARM9IOWrite16(0x04004202, 0xC00F);
    Transfer t = RunFrame(*d);
    ASSERT_EQ(t.handovers.size(), 1u);
    EXPECT_EQ(t.handovers[0], 21u);
    ASSERT_EQ(t.words.size(), 11u * 32);
    EXPECT_EQ(t.words[0], (10u << 16) | 4);
    EXPECT_EQ(t.words.back(), (20u << 16) | 35);
    // The buffer is exhausted: its last word comes again.
    EXPECT_EQ(d->ARM9IORead32(0x04004204), (20u << 16) | 35);
}

TEST(DsiCamera, UnreadBufferOverflows) {
    auto d = DsiWithCamerasOn();
    ActivateCamera0(*d, 256, 192, 1);
    d->ARM9IOWrite16(0x04004202, 0x8000);
    d->Camera.FrameEvent();
    // Nobody reads: the second handover finds the first buffer full.
    for (int guard = 0; guard < 1000 && (d->armedEvents & (1u << Event_DSi_CamLine)); guard++) {
        const u32 line = d->events[Event_DSi_CamLine].param;
        d->CancelEvent(Event_DSi_CamLine);
        d->Camera.TransferScanline(line);
    }
    EXPECT_EQ(d->ARM9IORead16(0x04004202) & 0x10, 0x10u);
    EXPECT_FALSE(d->Camera.TransferRunning);
    // Clearing empties the buffers and the overflow bit.
    d->ARM9IOWrite16(0x04004202, 0x0020);
    EXPECT_EQ(d->ARM9IORead16(0x04004202), 0u);
    EXPECT_EQ(d->Camera.Buffers[0].count + d->Camera.Buffers[1].count, 0u);
}

TEST(DsiCamera, InvalidResolutionEndsTheTransfer) {
    auto d = DsiWithCamerasOn();
    ActivateCamera0(*d, 641, 100, 1);
    d->ARM9IOWrite16(0x04004202, 0x8000);
    d->Camera.FrameEvent();
    d->CancelEvent(Event_DSi_CamLine);
    std::string log = testing::Logged([&] { d->Camera.TransferScanline(0); });
    EXPECT_NE(log.find("CAM0: invalid resolution 641x100"), std::string::npos) << log;
    EXPECT_EQ(d->armedEvents & (1u << Event_DSi_CamLine), 0u);
    EXPECT_FALSE(d->Camera.TransferRunning);
}

TEST(DsiCamera, RegistersLockWhileEnabled) {
    auto d = DsiWithCamerasOn();
    d->ARM9IOWrite32(0x04004210, 0xFFFFFFFF);
    EXPECT_EQ(d->ARM9IORead32(0x04004210), 0x01FF03FEu);
    d->ARM9IOWrite16(0x04004214, 0x0102);
    d->ARM9IOWrite16(0x04004216, 0x0003);
    EXPECT_EQ(d->ARM9IORead32(0x04004214), 0x00030102u);
    d->ARM9IOWrite16(0x04004202, 0x8000);
    d->ARM9IOWrite32(0x04004210, 0);
    d->ARM9IOWrite16(0x04004200, 0);
    EXPECT_EQ(d->ARM9IORead32(0x04004210), 0x01FF03FEu);
    EXPECT_EQ(d->ARM9IORead16(0x04004200), 0x00A0u);
    // Locked, bits 8-11 and 15 still change.
    d->ARM9IOWrite16(0x04004202, 0x0F0F);
    EXPECT_EQ(d->ARM9IORead16(0x04004202), 0x0F00u);
    EXPECT_NE(testing::Logged([&] { d->ARM9IORead8(0x04004200); }).find("unknown DSi cam read8 04004200"),
              std::string::npos);
}

} // namespace
} // namespace dsi_camera_test
} // namespace Tessarin
