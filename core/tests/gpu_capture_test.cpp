// Display capture: the pixels each source and blend mode writes (expected
// values computed here from the blend rule), where lines land in the bank,
// the capture marks and the renderer hand-over calls, and a capture through a
// whole frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gpu/soft_renderer.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace gpu_capture_test {
namespace {

u16 BankHalf(GPU& g, u32 bank, u32 half) {
    u16 v;
    std::memcpy(&v, g.bankBase[bank] + half * 2, 2);
    return v;
}

void SetBankHalf(GPU& g, u32 bank, u32 half, u16 v) { std::memcpy(g.bankBase[bank] + half * 2, &v, 2); }

// Source patterns: engine A's line (some transparent pixels), the 3D line
// (alpha in bits 24-28), VRAM and FIFO lines (some with bit 15 clear).
u32 EnginePixel(u32 x) {
    if (x % 7 == 0) return 0;
    return ((x * 3) & 63) | (((x * 5) & 63) << 8) | (((x * 7 + 1) & 63) << 16) | 0x08000000;
}
u32 Pixel3D(u32 x) {
    u32 alpha = x % 5 == 0 ? 0 : (x % 31) + 1;
    return ((x * 9) & 63) | (((x * 2) & 63) << 8) | (((63 - x) & 63) << 16) | (alpha << 24);
}
u16 VramPixel(u32 line, u32 x) { return u16(((line * 37 + x * 11) & 0x7FFF) | (x % 3 ? 0x8000 : 0)); }
u16 FifoPixel(u32 x) { return u16(((x * 101) & 0x7FFF) | (x % 4 ? 0x8000 : 0)); }

// The capture rule, written out per channel.
u16 ExpectedCapture(u32 select, u32 eva, u32 evb, u32 a, bool haveB, u16 b) {
    bool aOpaque = (a >> 24) != 0;
    u32 ac[3] = {0, 0, 0};
    if (aOpaque) {
        ac[0] = (a & 63) / 2;
        ac[1] = ((a >> 8) & 63) / 2;
        ac[2] = ((a >> 16) & 63) / 2;
    }
    if (select == 0) return u16(ac[0] | ac[1] << 5 | ac[2] << 10 | (aOpaque ? 0x8000 : 0));
    if (select == 1) return haveB ? b : 0;
    u32 ea = eva > 16 ? 16 : eva;
    u32 eb = evb > 16 ? 16 : evb;
    u32 bAlpha = haveB ? b >> 15 : 0;
    u32 out = 0;
    for (u32 c = 0; c < 3; c++) {
        u32 bc = haveB ? (b >> (5 * c)) & 31 : 0;
        u32 v = (ac[c] * ea + bc * eb * bAlpha + 8) / 16;
        out |= (v > 31 ? 31 : v) << (5 * c);
    }
    bool alpha = (eva != 0 && aOpaque) || (evb != 0 && bAlpha);
    return u16(out | (alpha ? 0x8000 : 0));
}

class GpuCapture : public ::testing::Test {
protected:
    void SetUp() override {
        nds = testing::MakeConsole();
        soft = static_cast<SoftRenderer*>(gpu().renderer.get());
        gpu().MapVramAB(Bank_A, 0x80);
        gpu().MapVramAB(Bank_B, 0x80);
        for (u32 x = 0; x < 256; x++) {
            soft->engineLine[0][x] = EnginePixel(x);
            line3D[x] = Pixel3D(x);
            gpu().dispFifoLine[x] = FifoPixel(x);
        }
        for (u32 line = 0; line < 256; line++)
            for (u32 x = 0; x < 256; x++) SetBankHalf(gpu(), Bank_B, (line * 256 + x) & 0xFFFF, VramPixel(line, x));
        soft->current3DLine = line3D;
        // Engine A shows its picture and names bank B as the VRAM source.
        gpu().engineA.DISPCNT = (1u << 16) | (Bank_B << 18);
    }
    GPU& gpu() { return nds->gpu; }
    std::unique_ptr<NDS> nds;
    SoftRenderer* soft = nullptr;
    u32 line3D[256];
};

TEST_F(GpuCapture, EverySourceAndBlendModeWritesTheExpectedPixels) {
    struct Case {
        u32 select;
        u32 eva, evb;
        bool source3D;
        bool sourceFifo;
        bool bAbsent;
        u32 readOfs;
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 0, false, false, false, 0},   {0, 0, 0, true, false, false, 0},
        {1, 0, 0, false, false, false, 0},   {1, 0, 0, false, false, false, 1},
        {1, 0, 0, false, true, false, 0},    {1, 0, 0, false, false, true, 0},
        {2, 31, 0, false, false, false, 0},  {2, 0, 16, false, false, false, 0},
        {2, 8, 8, false, false, false, 2},   {3, 16, 16, true, false, false, 0},
        {2, 5, 11, true, true, false, 0},    {3, 20, 31, false, true, false, 0},
        {2, 12, 9, false, false, true, 0},   {3, 0, 0, false, false, false, 0},
        {2, 16, 7, true, false, false, 3},
    };
    // clang-format on
    const u32 line = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "select " << c.select << " eva " << c.eva << " evb " << c.evb << " 3D "
                                          << c.source3D << " fifo " << c.sourceFifo << " absent " << c.bAbsent);
        gpu().MapVramAB(Bank_B, c.bAbsent ? 0x81 : 0x80);
        std::memset(gpu().bankBase[Bank_A], 0xEE, 0x20000);
        gpu().DISPCAPCNT = c.eva | (c.evb << 8) | (Bank_A << 16) | (3u << 20) | (c.source3D ? 1u << 24 : 0) |
                           (c.sourceFifo ? 1u << 25 : 0) | (c.readOfs << 26) | (c.select << 29);
        soft->DoCapture(line);
        bool haveB = c.sourceFifo || !c.bAbsent;
        u32 bLine = (line * 256 + c.readOfs * 16384) >> 8;
        for (u32 x = 0; x < 256; x++) {
            u32 a = c.source3D ? Pixel3D(x) : EnginePixel(x);
            u16 b = c.sourceFifo ? FifoPixel(x) : VramPixel(bLine, x);
            ASSERT_EQ(BankHalf(gpu(), Bank_A, line * 256 + x), ExpectedCapture(c.select, c.eva, c.evb, a, haveB, b))
                << "x " << x;
        }
        EXPECT_EQ(BankHalf(gpu(), Bank_A, line * 256 - 1), 0xEEEE); // nothing outside the line
        EXPECT_EQ(BankHalf(gpu(), Bank_A, line * 256 + 256), 0xEEEE);
    }
}

TEST_F(GpuCapture, BlendEdgeCases) {
    // EVA 31 and EVB 0 give source A at full weight, alpha from A alone.
    gpu().DISPCAPCNT = 31 | (Bank_A << 16) | (3u << 20) | (2u << 29);
    soft->DoCapture(0);
    EXPECT_EQ(BankHalf(gpu(), Bank_A, 1), ExpectedCapture(0, 0, 0, EnginePixel(1), false, 0));
    EXPECT_EQ(BankHalf(gpu(), Bank_A, 7), 0); // transparent A: black, alpha clear
    // EVA 0, EVB 16 with a B pixel whose alpha is clear: black, alpha clear.
    gpu().DISPCAPCNT = (16u << 8) | (Bank_A << 16) | (3u << 20) | (2u << 29);
    soft->DoCapture(0);
    EXPECT_EQ(VramPixel(0, 3) >> 15, 0);
    EXPECT_EQ(BankHalf(gpu(), Bank_A, 3), 0);
}

TEST_F(GpuCapture, VramDisplayModeReadsSourceBFromOffsetZero) {
    gpu().engineA.DISPCNT = (2u << 16) | (Bank_B << 18);
    gpu().DISPCAPCNT = (Bank_A << 16) | (3u << 20) | (3u << 26) | (1u << 29);
    soft->DoCapture(9);
    for (u32 x = 0; x < 256; x++) ASSERT_EQ(BankHalf(gpu(), Bank_A, 9 * 256 + x), VramPixel(9, x));
}

TEST_F(GpuCapture, LinesLandWhereSizeAndOffsetPutThem) {
    struct Case {
        u32 size;
        u32 writeOfs;
        u32 width, height;
        u64 dirtyWords[4]; // bank A's dirty bits afterwards, one word per 32 KiB quarter
    };
    const Case cases[] = {
        {0, 0, 128, 128, {~0ull, 0, 0, 0}},
        {1, 1, 256, 64, {0, ~0ull, 0, 0}},
        {2, 3, 256, 128, {~0ull, 0, 0, ~0ull}},
        {3, 2, 256, 192, {~0ull, 0, ~0ull, ~0ull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " offset " << c.writeOfs);
        std::memset(gpu().bankBase[Bank_A], 0xEE, 0x20000);
        gpu().ResetVramCache();
        gpu().DISPCAPCNT = (Bank_A << 16) | (c.writeOfs << 18) | (c.size << 20); // source A only
        for (u32 line = 0; line < 192; line++) soft->DoCapture(line);
        for (u32 line = 0; line < c.height; line++) {
            u32 start = (c.writeOfs * 16384 + line * c.width) & 0xFFFF;
            for (u32 x = 0; x < c.width; x += 31)
                ASSERT_EQ(BankHalf(gpu(), Bank_A, start + x), ExpectedCapture(0, 0, 0, EnginePixel(x), false, 0))
                    << "line " << line << " x " << x;
        }
        for (u32 q = 0; q < 4; q++) EXPECT_EQ(gpu().vramDirty[Bank_A][q], c.dirtyWords[q]) << "quarter " << q;
        for (u32 q = 0; q < 4; q++) {
            if (c.dirtyWords[q]) continue;
            for (u32 h = q * 16384; h < (q + 1) * 16384; h += 97) ASSERT_EQ(BankHalf(gpu(), Bank_A, h), 0xEEEE);
        }
    }
    // A destination not mapped to LCDC takes nothing.
    std::memset(gpu().bankBase[Bank_A], 0xEE, 0x20000);
    gpu().MapVramAB(Bank_A, 0x81);
    gpu().DISPCAPCNT = (Bank_A << 16) | (3u << 20);
    soft->DoCapture(0);
    EXPECT_EQ(BankHalf(gpu(), Bank_A, 1), 0xEEEE);
}

struct CaptureCall {
    std::string op;
    u32 bank, start, size;
    bool complete;
    bool operator==(const CaptureCall&) const = default;
};

class RecordingRenderer : public SoftRenderer {
public:
    RecordingRenderer(NDS& nds, std::vector<CaptureCall>* log) : SoftRenderer(nds), log(log) {}
    void StartCapture(u32 bank, u32 start, u32 size) override { log->push_back({"start", bank, start, size, false}); }
    void SyncVramCapture(u32 bank, u32 start, u32 size, bool complete) override {
        log->push_back({"sync", bank, start, size, complete});
    }
    std::vector<CaptureCall>* log;
};

TEST_F(GpuCapture, MarksTellTheRendererWhenCpusTouchCapturedVram) {
    std::vector<CaptureCall> log;
    gpu().SetRenderer(std::make_unique<RecordingRenderer>(*nds, &log));
    auto start = [&](u32 bank, u32 ofs, u32 size) {
        gpu().DISPCAPCNT = (bank << 16) | (ofs << 18) | (size << 20);
        gpu().StartCapture();
    };

    start(Bank_A, 0, 2);
    EXPECT_EQ(log, (std::vector<CaptureCall>{{"start", 0, 0, 2, false}}));
    EXPECT_EQ(gpu().captureMarks[0], 0x80A0); // valid, size 2, two quarters, bank A, quarter 0
    EXPECT_EQ(gpu().captureMarks[1], 0x80A0);
    EXPECT_EQ(gpu().captureMarks[2], 0);

    // The same capture again replaces its marks without a sync.
    log.clear();
    start(Bank_A, 0, 2);
    EXPECT_EQ(log, (std::vector<CaptureCall>{{"start", 0, 0, 2, false}}));

    // An overlapping capture at another offset first finishes the old one.
    log.clear();
    start(Bank_A, 1, 2);
    EXPECT_EQ(log, (std::vector<CaptureCall>{{"sync", 0, 0, 2, false}, {"start", 0, 1, 2, false}}));
    EXPECT_EQ(gpu().captureMarks[0], 0);
    EXPECT_EQ(gpu().captureMarks[1], 0x80A1);
    EXPECT_EQ(gpu().captureMarks[2], 0x80A1);

    // A CPU read syncs once; a later write removes the capture.
    log.clear();
    GpuSyncCaptureLcdc(gpu(), 0x06810000, false); // bank A quarter 2
    GpuSyncCaptureLcdc(gpu(), 0x06808000, false); // quarter 1, same capture
    EXPECT_EQ(log, (std::vector<CaptureCall>{{"sync", 0, 1, 2, false}}));
    EXPECT_EQ(gpu().captureMarks[1] & kCaptureSynced, kCaptureSynced);
    GpuSyncCaptureLcdc(gpu(), 0x06810000, true);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(gpu().captureMarks[1], 0);
    EXPECT_EQ(gpu().captureMarks[2], 0);

    // Syncs follow the bank wherever it is mapped; only banks A-D carry marks.
    log.clear();
    start(Bank_B, 2, 3);                        // quarters 2, 3, 0 of bank B
    gpu().MapVramAB(Bank_B, 0x89);              // engine A BG 0x06020000-0x0603FFFF
    GpuSyncCaptureBgA(gpu(), 0x06028000, true); // quarter 1: no capture there
    EXPECT_EQ(log.size(), 1u);
    GpuSyncCaptureBgA(gpu(), 0x06020000, true); // quarter 0
    EXPECT_EQ(log.back(), (CaptureCall{"sync", 1, 2, 3, false}));
    for (u32 q = 0; q < 4; q++) EXPECT_EQ(gpu().captureMarks[4 + q], 0);

    // Installing another renderer finishes what the old one still holds.
    gpu().MapVramCD(Bank_D, 0x80);
    start(Bank_D, 0, 1);
    log.clear();
    std::vector<CaptureCall> newLog;
    gpu().SetRenderer(std::make_unique<RecordingRenderer>(*nds, &newLog));
    EXPECT_EQ(log, (std::vector<CaptureCall>{{"sync", 3, 0, 1, false}}));
    EXPECT_TRUE(newLog.empty());
    for (u16 m : gpu().captureMarks) EXPECT_EQ(m, 0);
}

TEST_F(GpuCapture, AFrameCapturesEngineAAndClearsTheEnable) {
    nds->POWCNT1 = 0x0003; // screens and engine A on
    gpu().SetPowerCnt(nds->POWCNT1);
    gpu().palette[0] = 0xE0; // backdrop: green 31
    gpu().palette[1] = 0x03;
    std::memset(gpu().bankBase[Bank_A], 0, 0x20000);
    gpu().DISPCAPCNT = (1u << 31) | (Bank_A << 16) | (3u << 20);
    nds->Start();
    EXPECT_EQ(nds->RunFrame(), 263u);
    for (u32 h = 0; h < 192 * 256; h += 13) ASSERT_EQ(BankHalf(gpu(), Bank_A, h), 0x83E0) << h;
    EXPECT_EQ(BankHalf(gpu(), Bank_A, 192 * 256), 0);
    EXPECT_EQ(gpu().DISPCAPCNT >> 31, 0u);
    EXPECT_FALSE(gpu().captureRunning);
    for (u32 q = 0; q < 3; q++) EXPECT_EQ(gpu().captureMarks[q], 0xC0F0); // complete, size 3, 3 quarters

    // Without the enable bit the next frame leaves the bank alone.
    SetBankHalf(gpu(), Bank_A, 0, 0x1234);
    nds->RunFrame();
    EXPECT_EQ(BankHalf(gpu(), Bank_A, 0), 0x1234);
}

} // namespace
} // namespace gpu_capture_test
} // namespace Tessarin
