// Pixel expansion, clipped horizontal runs and canvas scrolls against a
// reference model of the tiled canvas written here.
#include "game/main/itcm/tests/itcm_fixture.h"

#include <array>

namespace canvas_test {
namespace {

using namespace itcmtest;

constexpr u32 kSlotAddress = WindowSlotAddress_routine.address, kCanvasAddress = TextWindowContent_routine.address,
              kRewind = WindowRewind_routine.address;
constexpr u32 kDst = 0x02100000, kSrc = 0x02101000;

class PixelTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<>();
    }
};

TEST_F(PixelTest, ExpandsNibblesWithAndWithoutTheBankAndKeepsRegisters) {
    const u8 src[] = {0x30, 0xF1, 0x00, 0x9A, 0x77, 0x12};
    struct Case {
        u32 routine, count, bank;
    } cases[] = {{ItcmPixels4To8A_routine.address, 4, 5},
                 {ItcmPixels4To8A_routine.address, 3, 0x25},
                 {ItcmPixels4To8B_routine.address, 4, 5},
                 {ItcmPixels4To8A_routine.address, 0, 5},
                 {ItcmPixels4To8A_routine.address, 0xFFFFFFFE, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SetUp();
        nds->Load(kSrc, src);
        for (u32 i = 0; i < 16; i++) Wr8(kDst + i, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        auto res = Run(c.routine, {kDst, kSrc, c.count, c.bank});
        EXPECT_EQ(res.r0, kDst);
        EXPECT_EQ(res.r1, kSrc);
        EXPECT_EQ(nds->arm9.R[2], c.count);
        EXPECT_EQ(nds->arm9.R[3], c.bank);
        const bool banked = c.routine == ItcmPixels4To8A_routine.address;
        const s32 n = static_cast<s32>(c.count);
        const u32 written = n <= 0 ? 0 : 2 * ((n + 1) & ~1); // odd counts round up
        std::vector<u8> want(written);
        for (u32 i = 0; i < written; i++) {
            const u32 p = (src[i / 2] >> (4 * (i & 1))) & 0xF;
            want[i] = static_cast<u8>(p == 0 ? 0 : banked ? ((c.bank & 0xF) << 4 | p) : p);
        }
        watch.ExpectChanges({{kDst, want}}); // the expanded pixels alone
    }
}

TEST_F(PixelTest, ALowNibbleOfZeroStaysTransparent) {
    Wr16(kSrc, 0x0030);
    Run(ItcmPixels4To8A_routine.address, {kDst, kSrc, 2, 5});
    EXPECT_EQ(Rd16(kDst), 0x5300u);
    Run(ItcmPixels4To8B_routine.address, {kDst, kSrc, 2, 5});
    EXPECT_EQ(Rd16(kDst), 0x0300u);
}

constexpr u32 kSlots = 0x02110000, kCanvas = 0x02120000;

class CanvasTest : public ItcmTest {
protected:
    static constexpr u32 kId = 3;
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kSlotAddress, kCanvasAddress, kRewind>();
        On(kSlotAddress, [](u32* r) { r[0] = kSlots + r[0] * 224; });
        On(kCanvasAddress, [](u32* r) { r[0] = kCanvas; });
    }
    // A window of blank pixels, a guard byte after them.
    void Window(u32 width, u32 height) {
        Wr8(kSlots + kId * 224 + 6, width);
        Wr8(kSlots + kId * 224 + 7, height);
        PlantZero(kCanvas, 64 * width * height);
        Wr8(kCanvas + 64 * width * height, 0xEE);
    }
    u32 PixelAt(u32 width, u32 x, u32 y) {
        return Rd8(kCanvas + 64 * (width * (y / 8) + x / 8) + 8 * (y % 8) + x % 8);
    }
};

TEST_F(CanvasTest, HorizontalRunsAreClippedToTheWindow) {
    // clang-format off
    struct Case {
        s32 x, y, n;
        s32 first, last; // pixels expected set, first > last for none
    } cases[] = {
        {4, 9, 5, 4, 9},     // n + 1 pixels
        {-3, 2, 5, 0, 2},    // clipped on the left
        {-3, 2, -4, 1, 0},   // ends left of the window
        {-3, 2, 3, 0, 0},    // ends on the left edge
        {1, 0, 2, 1, 3},     // the top row
        {20, 15, 50, 20, 31},
        {32, 0, 2, 1, 0},    // starts at the right edge
        {0, -1, 3, 1, 0},
        {0, 16, 3, 1, 0},    // below the last row
        {9, 7, 0, 9, 9},
        // Near the word limits: x + n wraps and compares signed.
        {0x7FFFFFFF, 3, 4, 1, 0},
        {0x7FFFFFFF - 2, 3, 0x7FFFFFFF, 1, 0},
        {-0x7FFFFFFF - 1, 3, 0x7FFFFFFF, 1, 0},   // ends at -1
        {-0x7FFFFFFF - 1, 3, -0x7FFFFFFB, 0, 5},  // ends at 5
        {0, 3, 0x7FFFFFFF, 0, 31},
        {0, 0x7FFFFFFF, 3, 1, 0},
        {0, -0x7FFFFFFF - 1, 3, 1, 0},
    };
    // clang-format on
    const u32 width = 4, height = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.n);
        SetUp();
        Window(width, height);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ItcmWindowHLine_routine.address,
            {kId, static_cast<u32>(c.x), static_cast<u32>(c.y), static_cast<u32>(c.n)}, {0x1C5});
        // The run's pixels, the colour's low byte, and nothing else (past the canvas neither).
        std::vector<fentest::ChangedBytes> pixels;
        for (s32 x = c.first; x <= c.last; x++) {
            const u32 ux = static_cast<u32>(x), uy = static_cast<u32>(c.y);
            pixels.push_back(fentest::At8(kCanvas + 64 * (width * (uy / 8) + ux / 8) + 8 * (uy % 8) + ux % 8, 0xC5));
        }
        watch.ExpectChanges(pixels);
        fentest::ExpectCallsTo(kSlotAddress, {{kId}});
        fentest::ExpectCallsTo(kCanvasAddress, {{kId}});
    }
}

TEST_F(CanvasTest, ScrollsMoveRowsAcrossTilesAndBlankTheBottom) {
    constexpr u32 kPool1[3] = {0x01FF9290, 0x01FF9294, 0x01FF9298};
    constexpr u32 kPool2[3] = {0x01FF9428, 0x01FF942C, 0x01FF9430};
    // X = 8 stacks the tiles 128 bytes apart; X = 0x10008 (a word past a halfword) 0x80080 apart.
    for (u32 x : {8u, 0x10008u}) {
        for (u32 rows : {1u, 2u}) {
            for (u32 height : {0u, 1u, 3u}) {
                SCOPED_TRACE(testing::Message() << "X " << x << ", " << rows << " rows, height " << height);
                SetUp();
                const u32* pool = rows == 1 ? kPool1 : kPool2;
                const u32 fieldX = 0x02111000, fieldCanvas = 0x02111010;
                Wr32(pool[0], kSlots);
                Wr32(pool[1], fieldX); // slot fields sit at these + id * 224
                Wr32(pool[2], fieldCanvas);
                Wr32(fieldX + kId * 224, x);
                Wr32(fieldCanvas + kId * 224, kCanvas);
                Window(2, height);
                const u32 stride = (x + 8) * 8;
                // Four tile rows of both columns and the 64 bytes after them, stride apart.
                auto at = [&](u32 i) { return kCanvas + (i / 128) * stride + i % 128; };
                std::vector<u8> before(64 * 2 * 4 + 64);
                for (u32 i = 0; i < before.size(); i++) Wr8(at(i), before[i] = static_cast<u8>(i * 7 + 1));
                fentest::MemoryWatch watch = WatchMemory();
                Run(rows == 1 ? ItcmWindowScrollUp1_routine.address : ItcmWindowScrollUp2_routine.address, {kId});
                // Reference: each column is one tall strip of 8 * height rows.
                std::vector<u8> want = before;
                for (u32 col = 0; col < 2 && height; col++) {
                    std::vector<u8> strip;
                    for (u32 t = 0; t < height; t++)
                        for (u32 b = 0; b < 64; b++) strip.push_back(before[col * 64 + t * 128 + b]);
                    strip.erase(strip.begin(), strip.begin() + 8 * rows);
                    strip.insert(strip.end(), 8 * rows, 0);
                    for (u32 t = 0; t < height; t++)
                        for (u32 b = 0; b < 64; b++) want[col * 64 + t * 128 + b] = strip[t * 64 + b];
                }
                std::vector<fentest::ChangedBytes> blocks; // the canvas alone
                for (u32 i = 0; i < want.size(); i += 128)
                    blocks.push_back({at(i), std::vector<u8>(want.begin() + i,
                                                             want.begin() + std::min<size_t>(i + 128, want.size()))});
                watch.ExpectChanges(blocks);
                ExpectCallsTo(kRewind,
                              height ? std::vector<fentest::ArgList>{{kId}} : std::vector<fentest::ArgList>{});
            }
        }
    }
}

} // namespace
} // namespace canvas_test
