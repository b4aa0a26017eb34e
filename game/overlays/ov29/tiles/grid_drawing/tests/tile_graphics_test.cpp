// The grid's tile graphics on the real ModeState block: its accessor, the
// masked tile composition against a host model, the whole-buffer and queued
// uploads through the real word copy into destination areas behind the
// upload tables' pool words, and the per-frame upload's choice by screen,
// switch, request and overlay 10's busy answer (its routine is not
// translated and answers by its contract: 0 lets the upload go on).
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace tile_graphics_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kGfx = 0x02100000 + kMsGridDrawState;
constexpr u32 kBufferBytes = 0x7000, kQueue = 0xE1C0, kCount = 0xE440, kEnabled = 0xE444, kRequest = 0xE445,
              kWholeDone = 0xE446, kFlags = 0xE000;
constexpr u32 kWholeTable = 0x021F3000, kQueuedTable = 0x021F3010, kScreenByte = 0x021F3020, kModeRecord = 0x021F3030;
// Destination areas: two for the whole upload, two for the queued one.
constexpr u32 kWholeDest[2] = {0x02200000, 0x02208000}, kQueuedDest[2] = {0x02210000, 0x02218000};
constexpr u32 kBusy = Ov10PanelBusy_routine.address;

// Byte i of buffer b's pattern.
u8 Pattern(u32 b, u32 i) { return static_cast<u8>((i * 13 + b * 101 + (i >> 9)) & 0xFF); }

class TileGraphicsTest : public TileGridFixture {
protected:
    // The queue's count a word, the tiles' flags and the request bytes: an
    // emptied count of 1 or a cleared flag shows its width no other way.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a == kGfx + kCount) return 4;
            return (a >= kGfx + kFlags && a < kGfx + kFlags + 28 * 15) || a == kGfx + kRequest ||
                           a == kGfx + kWholeDone
                       ? 1
                       : 0;
        });
    }
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGlobalBytes();
        Plant32(0x02339928, kWholeTable);
        Plant32(0x0233A544, kQueuedTable);
        for (u32 b = 0; b < 2; b++) {
            Plant32(kWholeTable + 4 * b, kWholeDest[b]);
            Plant32(kQueuedTable + 4 * b, kQueuedDest[b]);
            Fill(kWholeDest[b], kBufferBytes, 0);
            Fill(kQueuedDest[b], kBufferBytes, 0);
            for (u32 i = 0; i < kBufferBytes; i += 4) {
                u32 w = 0;
                for (u32 k = 0; k < 4; k++) w |= static_cast<u32>(Pattern(b, i + k)) << (8 * k);
                Plant32(kGfx + b * kBufferBytes + i, w);
            }
        }
        Fill(kGfx + kFlags, 448, 0);
        Plant32(0x02339A20, kScreenByte);
        Put8(kScreenByte, 1);
        Plant32(0x022EA414, kModeRecord);
        Fill(kModeRecord, 8, 0);
        busy = 0;
        Fake(kBusy, [this](u32*) { return busy; });
        Put8(kGfx + kEnabled, 1);
        Put8(kGfx + kRequest, 0);
        Put8(kGfx + kWholeDone, 0);
        Plant32(kGfx + kCount, 0);
    }
    // Queue entry for tile (row, column), its flag set.
    void Queue(u32 row, u32 column) {
        const u32 n = Peek32(kGfx + kCount), tile = row * 28 + column, e = kGfx + kQueue + 16 * n;
        Plant32(e + 0, tile * 64);
        Plant32(e + 4, kGfx + tile * 64);
        Plant32(e + 8, kGfx + kBufferBytes + tile * 64);
        Plant32(e + 12, kGfx + kFlags + tile);
        Put8(kGfx + kFlags + tile, 1);
        Plant32(kGfx + kCount, n + 1);
    }
    // Whether destination area `dest` holds buffer b's tile at tile index t.
    bool TileAt(u32 dest, u32 b, u32 t) {
        for (u32 i = 0; i < 64; i++)
            if (Peek8(dest + t * 64 + i) != Pattern(b, t * 64 + i)) return false;
        return true;
    }
    bool Blank(u32 dest, u32 t) {
        for (u32 i = 0; i < 64; i++)
            if (Peek8(dest + t * 64 + i) != 0) return false;
        return true;
    }
    bool WholeCopy(u32 dest, u32 b) {
        for (u32 t = 0; t < 448; t++)
            if (!TileAt(dest, b, t)) return false;
        return true;
    }
    bool Untouched(u32 dest) {
        for (u32 t = 0; t < 448; t++)
            if (!Blank(dest, t)) return false;
        return true;
    }
    void ScreenMode(u32 m) { Plant32(kModeRecord + 4, m); }

    u32 busy = 0;
};

TEST_F(TileGraphicsTest, StatePointerFollowsTheModeState) {
    EXPECT_EQ(CallChanging(GridGfxStatePtr_routine, {}, {}), kGfx);
    Plant32(kModeStatePointerWord, 0);
    EXPECT_EQ(CallChanging(GridGfxStatePtr_routine, {}, {}), 0u);
}

TEST_F(TileGraphicsTest, BlendKeepsMaskedBitsAndAddsTheRest) {
    constexpr u32 kTile = 0x021F4000, kSource = 0x021F4100;
    struct Case {
        const char* what;
        u32 mask, bits;
    } cases[] = {{"all kept, nothing added", 0xFFFFFFFF, 0},
                 {"masks 0 copy the bits", 0, 0x89ABCDEF},
                 {"mixed", 0x0F0F00FF, 0x30C00A00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u32> tile(16), expected(16);
        for (u32 i = 0; i < 16; i++) {
            tile[i] = 0x11111111u * (i + 1) ^ 0xA5A5A5A5u;
            const u32 mask = c.mask ^ (i * 0x01010101u), bits = c.bits + i;
            Plant32(kTile + 4 * i, tile[i]);
            Plant32(kSource + 8 * i, mask);
            Plant32(kSource + 8 * i + 4, bits);
            expected[i] = (tile[i] & mask) | bits;
        }
        Plant32(kTile + 64, 0x5EED);
        // The tile's 16 words to the last, nothing past them nor in the source.
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i = 0; i < 16; i++) rows.push_back(fentest::At32(kTile + 4 * i, expected[i]));
        CallChanging(TileBlendMasked_routine, {kTile, kSource}, rows);
    }
}

TEST_F(TileGraphicsTest, WholeBufferUploadCopiesItAllAndLeavesTheQueue) {
    for (u32 b = 0; b < 2; b++) {
        SCOPED_TRACE(b);
        Queue(3, 4);
        Put8(kGfx + kRequest, 1);
        const u32 past = Peek8(kWholeDest[b] + kBufferBytes);
        // The whole buffer copied and the request cleared: nothing else.
        CallChanging(UploadGridBufferWhole_routine, {kGfx, b},
                     {fentest::ChangedBytes{kWholeDest[b], Bytes(kGfx + b * kBufferBytes, kBufferBytes)},
                      fentest::At8(kGfx + kRequest, 0)});
        EXPECT_TRUE(WholeCopy(kWholeDest[b], b));
        EXPECT_TRUE(Untouched(kWholeDest[1 - b]) || b == 1);
        EXPECT_EQ(Peek8(kGfx + kFlags + 3 * 28 + 4), 1u) << "queued flags stay";
        EXPECT_EQ(Peek32(kGfx + kCount), b + 1) << "and the count";
        EXPECT_EQ(Peek8(kWholeDest[b] + kBufferBytes), past) << "nothing past the buffer";
    }
}

TEST_F(TileGraphicsTest, QueuedUploadCopiesEachTileToItsOffset) {
    Queue(0, 0);
    Queue(15, 27);
    Queue(7, 9);
    for (u32 b = 0; b < 2; b++) {
        SCOPED_TRACE(b);
        for (u32 t : {0u, 15u * 28 + 27, 7u * 28 + 9}) Put8(kGfx + kFlags + t, 1);
        // Each queued tile through the last entry copied whole, its flag down; nothing else.
        std::vector<fentest::ChangedBytes> copied;
        for (u32 t : {0u, 15u * 28 + 27, 7u * 28 + 9}) {
            copied.push_back({kQueuedDest[b] + t * 64, Bytes(kGfx + b * kBufferBytes + t * 64, 64)});
            copied.push_back(fentest::At8(kGfx + kFlags + t, 0));
        }
        CallChanging(UploadQueuedTiles_routine, {kGfx, b}, copied);
        for (u32 t : {0u, 15u * 28 + 27, 7u * 28 + 9}) {
            EXPECT_TRUE(TileAt(kQueuedDest[b], b, t)) << t;
            EXPECT_EQ(Peek8(kGfx + kFlags + t), 0u) << t;
        }
        EXPECT_TRUE(Blank(kQueuedDest[b], 1));
        EXPECT_TRUE(Blank(kQueuedDest[b], 7 * 28 + 8));
        EXPECT_EQ(Peek32(kGfx + kCount), 3u) << "the count stays";
    }
    // An empty queue copies nothing.
    Fill(kQueuedDest[0], kBufferBytes, 0);
    Plant32(kGfx + kCount, 0);
    CallChanging(UploadQueuedTiles_routine, {kGfx, 0}, {});
    EXPECT_TRUE(Untouched(kQueuedDest[0]));
}

// Screen 0 goes up when the screen byte is set in screen mode 0, 3 or 12,
// screen 1 when the grid-mode byte +2 is 3; the queue is emptied whenever
// the gate passes.
TEST_F(TileGraphicsTest, FrameUploadChoosesTheScreens) {
    struct Case {
        const char* what;
        u32 screenByte, mode, byte2;
        bool request, first, second;
    } cases[] = {
        {"mode 0, queued", 1, 0, 0, false, true, false},
        {"mode 3, both", 1, 3, 3, false, true, true},
        {"mode 12", 1, 12, 0, false, true, false},
        {"mode 1 leaves screen 0", 1, 1, 3, false, false, true},
        {"screen byte 0", 0, 0, 3, false, false, true},
        {"whole, both", 1, 0, 3, true, true, true},
        {"whole, second only", 0, 3, 3, true, false, true},
        {"whole, neither", 0, 5, 2, true, false, false},
        {"mode 0x103 is no mode 3", 1, 0x103, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 b = 0; b < 2; b++) {
            Fill(kWholeDest[b], kBufferBytes, 0);
            Fill(kQueuedDest[b], kBufferBytes, 0);
        }
        Plant32(kGfx + kCount, 0);
        Queue(2, 2);
        Put8(kScreenByte, c.screenByte);
        ScreenMode(c.mode);
        GlobalByte(2, c.byte2);
        Put8(kGfx + kRequest, c.request ? 1 : 0);
        Put8(kGfx + kWholeDone, 0x5A); // the byte after the request: a wider read of the request sees it
        const bool sent[2] = {c.first, c.second};
        // The queue emptied; the screens' copies, whole or by tile; the
        // request, its done mark and the tile's flag.
        std::vector<fentest::ChangedBytes> want = {fentest::At32(kGfx + kCount, 0)};
        if (c.request) want.push_back(fentest::At8(kGfx + kWholeDone, 1));
        for (u32 b = 0; b < 2; b++) {
            if (!sent[b]) continue;
            if (c.request)
                want.push_back({kWholeDest[b], Bytes(kGfx + b * kBufferBytes, kBufferBytes)});
            else
                want.push_back(
                    {kQueuedDest[b] + (2 * 28 + 2) * 64, Bytes(kGfx + b * kBufferBytes + (2 * 28 + 2) * 64, 64)});
        }
        if (c.first || c.second)
            want.push_back(fentest::At8(c.request ? kGfx + kRequest : kGfx + kFlags + 2 * 28 + 2, 0));
        CallChanging(UploadGridGraphics_routine, {}, want);
        EXPECT_EQ(Peek32(kGfx + kCount), 0u) << "the queue is emptied";
        for (u32 b = 0; b < 2; b++) {
            if (c.request) {
                EXPECT_EQ(WholeCopy(kWholeDest[b], b), sent[b]) << b;
                EXPECT_TRUE(Untouched(kQueuedDest[b])) << b;
            } else {
                EXPECT_EQ(TileAt(kQueuedDest[b], b, 2 * 28 + 2), sent[b]) << b;
                EXPECT_TRUE(Untouched(kWholeDest[b])) << b;
            }
        }
        EXPECT_EQ(Peek8(kGfx + kWholeDone), c.request ? 1u : 0x5Au);
        // Only a whole upload clears the request; only a queued one the flag.
        EXPECT_EQ(Peek8(kGfx + kRequest), c.request && !c.first && !c.second ? 1u : 0u);
        EXPECT_EQ(Peek8(kGfx + kFlags + 2 * 28 + 2), !c.request && (c.first || c.second) ? 0u : 1u);
    }
}

TEST_F(TileGraphicsTest, FrameUploadWaitsForTheSwitchTheGateAndTheModeState) {
    struct Case {
        const char* what;
        u32 enabled, busy;
        bool askedGate;
    } cases[] = {{"upload off", 0, 0, false}, {"overlay 10 busy", 1, 1, true}};
    ScreenMode(0);
    GlobalByte(2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        Plant32(kGfx + kCount, 0);
        Queue(1, 1);
        Put8(kGfx + kRequest, 1);
        Put8(kGfx + kEnabled, c.enabled);
        busy = c.busy;
        CallChanging(UploadGridGraphics_routine, {}, {});
        EXPECT_EQ(CallsTo(kBusy).size(), c.askedGate ? 1u : 0u);
        EXPECT_EQ(Peek32(kGfx + kCount), 1u);
        EXPECT_EQ(Peek8(kGfx + kRequest), 1u);
        EXPECT_EQ(Peek8(kGfx + kWholeDone), 0u);
        EXPECT_TRUE(Untouched(kWholeDest[0]) && Untouched(kWholeDest[1]));
        EXPECT_TRUE(Untouched(kQueuedDest[0]) && Untouched(kQueuedDest[1]));
    }
    // Without a ModeState nothing is read or asked.
    ForgetCalls();
    Plant32(kModeStatePointerWord, 0);
    CallChanging(UploadGridGraphics_routine, {}, {});
    EXPECT_TRUE(CallsTo(kBusy).empty());
}

} // namespace
} // namespace tile_graphics_test
