// The scrolling-text screen's fixture: GameTest with overlay 28 loaded in the
// screen overlays' area (its signature words planted) and overlay 11 beside
// it; the work block behind the work pointer's pool words, the mode word and
// the line-range and speed tables behind theirs; the window module's tile
// counters, slot bytes and slot words as the real accessors read them; the
// script's mailbox behind overlay 11's real post and ask routines. The
// window and map routines that need the window manager and the BG map
// records are recording doubles that keep what they were given: the window
// templates, the cleared rectangles and the scroll positions, per screen.
#pragma once

#include <string>
#include <vector>

#include "game/main/windows/layout.h"
#include "game/overlays/ov28/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov28test {
using namespace ov28;

constexpr u32 kWorkPointer = 0x02100000, kModeWord = 0x02100010, kRanges = 0x02100100, kSpeeds = 0x02100200;
constexpr u32 kWork = 0x02110000, kWorkBytes = 0x1000 + kBkLines;
constexpr u32 kTileNext = 0x02120000, kSlotBytes = 0x02121000, kSlotWords = 0x02123000;
constexpr u32 kMailbox = 0x02125000; // the script's ready byte (+0) and result word (+4)
constexpr u32 kOpenRoutine = 0x02190090;
constexpr u32 kFirstWindowId = 4;

struct Rect {
    u32 screen, x, y, w, h;
    bool operator==(const Rect&) const = default;
};
struct Scroll {
    u32 screen, x, y;
    bool operator==(const Scroll&) const = default;
};
struct LineWindow {
    u32 id, screen, tileX, tileY, width, height, textX, textY;
    std::string text;
};

class ScrollScreenTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(28);
        RecompForgetLoadedOverlays();
        for (u32 pool : {0x0238A57Cu, 0x0238A5C8u, 0x0238A458u, 0x0238AB50u, 0x0238ACF8u})
            Plant32(pool, kWorkPointer);
        for (u32 pool : {0x0238A17Cu, 0x0238A454u, 0x0238A580u, 0x0238AB54u}) Plant32(pool, kModeWord);
        for (u32 pool : {0x0238A180u, 0x0238A45Cu, 0x0238A584u}) Plant32(pool, kRanges);
        for (u32 pool : {0x0238A464u, 0x0238A588u}) Plant32(pool, kRanges + 4);
        for (u32 pool : {0x0238A460u, 0x0238AB58u}) Plant32(pool, kSpeeds);
        Plant32(kWorkPointer, kWork);
        Fill(kWork, kWorkBytes, 0);
        for (u32 i = 0; i < kLineWindowSlots; i++) Put8(kWork + kBkWindowIds + i, kNoWindow);
        // The window module's tables as its real accessors reach them.
        Plant32(0x02028280, kTileNext);
        Plant32(0x0202826C, kTileNext);
        Plant32(0x02028368, kSlotBytes);
        Plant32(0x02028FC4, kSlotWords);
        Fill(kSlotBytes, windows::kSlotSize * windows::kSlotCount, 0);
        Fill(kSlotWords, windows::kSlotSize * windows::kSlotCount, 0);
        Put16(kTileNext, 1);
        Put16(kTileNext + 2, 1);
        // Overlay 11's mailbox: a post raises the ready byte, the script clears it.
        for (u32 pool : {0x022E6E84u, 0x022E6EC4u}) Plant32(pool, kMailbox);
        Plant32(0x022E6E88, kMailbox + 4);
        Put8(kMailbox, 0);
        Plant32(0x02028118, kOpenRoutine);
        Spy(kOpenRoutine);

        nextWindowId = kFirstWindowId;
        rects.clear(), scrolls.clear(), windowsMade.clear();
        // Both take the address of a word-aligned record.
        Fake(WindowLayerClearRect_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1] & 3, 0u);
            rects.push_back({r[0], RecompRead32(r[1]), RecompRead32(r[1] + 4), r[2], r[3]});
        });
        Fake(WindowLayerSetScroll_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1] & 3, 0u);
            scrolls.push_back({r[0], RecompRead32(r[1]), RecompRead32(r[1] + 4)});
        });
        Fake(WindowSlotSetup_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], 3u) << "the slot mode";
            EXPECT_EQ(RecompRead32(r[0]), 0u);
            EXPECT_EQ(RecompRead8(r[0] + 9), 0xFBu) << "the line windows' style";
            EXPECT_EQ(RecompRead32(r[0] + 12), 0u);
            windowsMade.push_back({nextWindowId, RecompRead8(r[0] + 8), RecompRead8(r[0] + 4), RecompRead8(r[0] + 5),
                                   RecompRead8(r[0] + 6), RecompRead8(r[0] + 7), 0, 0, ""});
            return nextWindowId++;
        });
        Fake(TextDrawString_routine.address, [this](u32* r) {
            ASSERT_FALSE(windowsMade.empty());
            LineWindow& w = windowsMade.back();
            EXPECT_EQ(r[0], w.id) << "drawn into the new window";
            w.textX = r[1], w.textY = r[2], w.text = String(r[3]);
        });
    }

    // The mode and its line range and speed.
    void SetMode(u32 mode, u32 first, u32 last, u32 speed) {
        Plant32(kModeWord, mode);
        Plant32(kRanges + kRangeRowBytes * mode, first); // the guest's index, wrapping as it does
        Plant32(kRanges + kRangeRowBytes * mode + 4, last);
        Plant32(kSpeeds + kSpeedBytes * mode, speed);
    }
    void PlantLine(u32 k, const std::string& text) { PlantString(kWork + kBkLines + kLineBytes * k, text); }

    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    u32 nextWindowId = kFirstWindowId;
    std::vector<Rect> rects;
    std::vector<Scroll> scrolls;
    std::vector<LineWindow> windowsMade;
};

} // namespace ov28test
