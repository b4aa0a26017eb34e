// The leader's blinking markers on the overview layers through the real
// sprite queue (two display panels with their OAM buffers): the leader
// drawn as a glyph or missing, the blink, each layer's conditions, and the
// records handed over.
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace overview_markers_test {
namespace {
using namespace tile_grid_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;

constexpr u32 kOverview = 0x021F3000, kBlink = 0x021F3020, kQueueWord = 0x021F3030, kPanels = 0x021F3100,
              kHeads = 0x021F3300, kEntries = 0x021F3C00;
constexpr u32 kMask = 0x003F, kKeyB = 40, kValue = 0x1DD; // layer A: x mask 0x1FF, key 319
constexpr u32 kDs = 0x02100000 + kMsGridDrawState;        // ModeStateTest::kModeStateBlock

class OverviewMarkersTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGlobalBytes();
        Plant32(0x02339CB8, kModeStatePointerWord);
        Plant32(0x02339CBC, kOverview);
        Plant32(0x02339CC0, kBlink);
        Plant32(0x02339CC4, kQueueWord);
        Plant32(0x02339CC8, kMask);
        Plant32(0x02339CCC, kKeyB);
        Plant32(0x02339CD0, kValue);
        Plant32(kQueueWord, kPanels);
        Plant32(0x0201BA98, 0xFF); // the sprite queue's y mask
        for (u32 p = 0; p < 2; p++) {
            const u32 panel = kPanels + 112 * p, oam = panel + 32;
            Fill(panel, 112, 0);
            Plant32(oam + 0, 16);  // capacity
            Plant32(oam + 4, 320); // priority levels
            Plant32(oam + 12, kHeads + 0x400 * p);
            Plant32(oam + 16, kEntries + 0x100 * p);
            Fill(kHeads + 0x400 * p, 0x400, 0xFF);
        }
        Fill(kOverview, 8, 0);
        Put16(kOverview + 2, 30);
        Put16(kOverview + 4, 17);
        Fill(kBlink, 4, 0);
        Put8(kBlink, 1);
        Fill(Ms(kMsGridDrawState), 0xE450, 0);
        // The switches are bytes: the ones beside them set, so a wider read
        // of a switch that is off sees it on.
        Put8(kDs + 0xE446, 0x5A);
        Put8(kDs + 0xE447, 1);
        Put8(kDs + 0xE448, 1);
        Put8(kDs + 0xE449, 0xA5);
        GlobalByte(1, 1);
        GlobalByte(2, 3);
        SetMs8(kMsDisplay1A249, 0); // markers shown
        // Recorded, so that a frame left early shows it asked none of them.
        MainThrough(MemZero8_routine.address, &MemZero8);
        MainThrough(GfxOamEntryAdd_routine.address, &GfxOamEntryAdd);
        Ov29Through(GridGfxStatePtr_routine.address, &GridGfxStatePtr);
    }
    struct Entry {
        u32 h0, h1, h2, level;
        bool operator==(const Entry&) const = default;
    };
    // The entries of a panel's OAM buffer (0 layer A, 1 layer B) with the
    // priority level each was linked under.
    std::vector<Entry> Entries(u32 p) {
        std::vector<Entry> out;
        const u32 oam = kPanels + 112 * p + 32;
        for (u32 i = 0; i < Peek32(oam + 8); i++) {
            const u32 e = kEntries + 0x100 * p + 8 * i;
            u32 level = ~0u;
            for (u32 l = 0; l < 320; l++)
                if (Peek16(kHeads + 0x400 * p + 2 * l) == i) level = l;
            out.push_back({Peek16(e), Peek16(e + 2), Peek16(e + 4), level});
        }
        return out;
    }
    void Markers(u32 skipA) { Call(OverviewMarkerSprites_routine, {skipA}); }
    // Both panels' queues emptied.
    void Empty() {
        for (u32 p = 0; p < 2; p++) {
            Plant32(kPanels + 112 * p + 32 + 8, 0);
            Plant32(kPanels + 112 * p + 64, 0);
            Fill(kHeads + 0x400 * p, 0x400, 0xFF);
        }
    }
};

TEST_F(OverviewMarkersTest, BothLayersMarked) {
    fentest::MemoryWatch watch = WatchMemory();
    Markers(0);
    // y 17: h3 = 17 << 6, the queue's first halfword takes (h3 >> 4) & 0xFF;
    // layer A's entry built on layer B's record. Each panel: its one entry,
    // linked at its level before the empty list (0xFFFF), counted twice; the
    // blink counter one on.
    const u32 yBits = (17u << 6 >> 4) & 0xFF;
    watch.ExpectChanges({At16(kEntries + 0x100, yBits), At16(kEntries + 0x102, (30 * 4 + 16) & 0x1FF),
                         At16(kEntries + 0x104, 0xC070), At16(kEntries + 0x106, 0xFFFF),
                         At16(kHeads + 0x400 + 2 * kKeyB, 0), At32(kPanels + 112 + 32 + 8, 1),
                         At32(kPanels + 112 + 64, 1), At16(kEntries, 0x2000 | yBits), At16(kEntries + 2, 30 * 4 + 8),
                         At16(kEntries + 4, 0x1DD), At16(kEntries + 6, 0xFFFF), At16(kHeads + 2 * (kValue - 158), 0),
                         At32(kPanels + 32 + 8, 1), At32(kPanels + 64, 1), At8(kBlink + 1, 1)});
}

TEST_F(OverviewMarkersTest, EachLayersConditions) {
    struct Case {
        const char* what;
        u32 skipA, blinkA, e447, e448, byte1, byte2;
        bool a, b;
    } cases[] = {{"skip A", 1, 1, 1, 1, 1, 3, false, true},
                 {"blink byte off", 0, 0, 1, 1, 1, 3, false, true},
                 {"layer A switch off", 0, 1, 0, 1, 1, 3, false, true},
                 {"layer A not drawn", 0, 1, 1, 1, 0, 3, false, true},
                 {"layer B switch off", 0, 1, 1, 0, 1, 3, true, false},
                 {"layer B not drawn", 0, 1, 1, 1, 1, 2, true, false}};
    for (const Case& c : cases) {
        Empty();
        Put8(kBlink + 1, 0);
        Put8(kBlink, c.blinkA);
        Put8(kDs + 0xE447, c.e447);
        Put8(kDs + 0xE448, c.e448);
        GlobalByte(1, c.byte1);
        GlobalByte(2, c.byte2);
        Markers(c.skipA);
        EXPECT_EQ(Entries(0).size(), c.a ? 1u : 0u) << c.what;
        EXPECT_EQ(Entries(1).size(), c.b ? 1u : 0u) << c.what;
    }
    // Layer A alone starts from the zeroed record.
    Empty();
    Put8(kBlink + 1, 0);
    Put8(kDs + 0xE448, 0);
    GlobalByte(1, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Markers(0);
    watch.ExpectChanges({At16(kEntries, 0x2000 | ((17u << 6 >> 4) & 0xFF)), At16(kEntries + 2, 30 * 4 + 8),
                         At16(kEntries + 4, 0x1DD), At16(kEntries + 6, 0xFFFF), At16(kHeads + 2 * (kValue - 158), 0),
                         At32(kPanels + 32 + 8, 1), At32(kPanels + 64, 1), At8(kBlink + 1, 1)});
}

TEST_F(OverviewMarkersTest, BlinkAndNoLeader) {
    // Shown for 8 frames, hidden for 8: counter values 8..15 are hidden.
    std::vector<bool> shown;
    for (int frame = 0; frame < 16; frame++) {
        const u32 before = Peek32(kPanels + 112 + 32 + 8);
        Markers(1);
        shown.push_back(Peek32(kPanels + 112 + 32 + 8) != before);
    }
    std::vector<bool> want(16, true);
    for (int frame = 7; frame < 15; frame++) want[frame] = false; // counter 8 to 15
    EXPECT_EQ(shown, want);
    struct Case {
        const char* what;
        u32 x, glyph;
        bool counted, marked;
    } cases[] = {{"x 99", 99, 0, true, true},
                 {"x 100: no leader", 100, 0, false, false},
                 {"x 0x100: no leader, its low byte 0 not read alone", 0x100, 0, false, false},
                 {"x -1", 0xFFFF, 0, true, true},
                 {"the leader drawn as a glyph", 30, 1, false, false}};
    for (const Case& c : cases) {
        Empty();
        Put8(kBlink + 1, 0x20);
        Put16(kOverview + 2, c.x);
        SetMs8(kMsDisplay1A249, c.glyph);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Markers(0);
        EXPECT_EQ(Peek8(kBlink + 1), c.counted ? 0x21u : 0x20u) << c.what;
        EXPECT_EQ(Entries(1).size(), c.marked ? 1u : 0u) << c.what;
        if (c.marked) {
            // GfxOamEntryAdd(queue, entry, key): layer B's panel, then layer
            // A's, each from the 8 bytes below the four pushed registers.
            const u32 entry = kStackTop - 4 * 4 - 8;
            ExpectCallsTo(GfxOamEntryAdd_routine.address,
                          {{kPanels + 112, entry, kKeyB}, {kPanels, entry, kValue - 158}});
        }
        if (!c.counted) {
            // Left before the counter: nothing stored, nothing called.
            watch.ExpectUnchanged();
            EXPECT_TRUE(fentest::callLog.calls.empty()) << c.what;
        }
    }
    // A hidden frame: the counter's step alone, nothing called.
    Empty();
    Put16(kOverview + 2, 30);
    SetMs8(kMsDisplay1A249, 0);
    Put8(kBlink + 1, 0x27);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Markers(0);
    watch.ExpectChanges({At8(kBlink + 1, 0x28)});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

} // namespace
} // namespace overview_markers_test
