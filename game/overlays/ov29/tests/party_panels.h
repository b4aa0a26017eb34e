// The party panels refreshed by the real routines from the party slots: the
// sub-screen showing them (the game's mode bytes 1), the panel block behind
// the fill's word, and overlay 10 loaded for its entry clear. Doubled are the
// routines no translation serves: the overlay-10 routine that fills one
// panel record (record, s16 +0xB0, name, s16 kind; stacked five values),
// here marking it used and keeping the name, and the routines behind the
// words of the entry clear's byte fill and of the panels shown.
#pragma once

#include <string>

#include "game/tests/fixture/grid_mode_state.h"
#include "game/tests/fixture/guest_string.h"

namespace ov29panels {
using fen::u32;

constexpr u32 kGlobalRecord = 0x023DC000, kSubScreenCell = 0x023DC020, kSubScreen = 0x023DC030,
              kPanelCell = 0x023DC060, kPanels = 0x023DC100, kPanelsShown = 0x023D5200, kEntryFill = 0x023D5210;
constexpr u32 kPanelFill = 0x022C1DE0;
constexpr u32 kPbPanels = 0xB8, kPbShown = 0x228, kPanelBytes = 92, kPanelName = 1;

template <class Self>
class WithPartyPanels {
    Self& self() { return static_cast<Self&>(*this); }

public:
    void UsePartyPanels() {
        self().PlantOverlaySignature(10);
        self().Plant32(0x0204AF74, kGlobalRecord);
        self().Plant32(0x0204AEAC, kGlobalRecord);
        self().Fill(kGlobalRecord, 8, 0);
        self().Put8(kGlobalRecord + 2, 1);
        self().Plant32(0x022E8240, kSubScreenCell);
        self().Plant32(kSubScreenCell, kSubScreen);
        self().Fill(kSubScreen, 0x20, 0);
        self().Put16(kSubScreen + 8, 1);
        self().Plant32(0x022E8E58, ov29::kModeStatePointerWord);
        self().Plant32(0x022E8E5C, kPanelCell);
        self().Plant32(0x022E8CE4, kPanelCell); // the mode's control block holds the panels
        self().Plant32(kPanelCell, kPanels);
        self().Fill(kPanels, 0x240, 0xEE);
        self().Plant32(0x022E8E54, 999);
        self().Plant32(ForwardToLiteralOne_routine.address + 12, kPanelsShown);
        self().Fake(kPanelsShown, [](u32* r) {
            EXPECT_EQ(r[0], kPanels + kPbPanels) << "the panels shown";
            EXPECT_EQ(r[1], 1u);
        });
        self().Plant32(0x022C1D74, kEntryFill);
        self().Fake(kEntryFill, [](u32* r) {
            for (u32 i = 0; i < r[1]; i++) RecompWrite8(r[0] + i, r[2]);
        });
        self().OverlayDouble(10, kPanelFill, [](u32* r) {
            const u32 at = r[0] - (kPanels + kPbPanels);
            EXPECT_TRUE(at < 4 * kPanelBytes && at % kPanelBytes == 0) << "a panel record";
            RecompWrite8(r[0], 1);
            fentest::PutGuestString(r[0] + kPanelName, fentest::GuestString(r[2]));
        });
    }
    // Whether panel n is in use, and the name it shows.
    bool PanelUsed(u32 n) { return self().Peek8(kPanels + kPbPanels + kPanelBytes * n) != 0; }
    std::string PanelName(u32 n) { return self().String(kPanels + kPbPanels + kPanelBytes * n + kPanelName); }
    bool PanelsShown() { return self().Peek8(kPanels + kPbShown) == 1; }
};

} // namespace ov29panels
