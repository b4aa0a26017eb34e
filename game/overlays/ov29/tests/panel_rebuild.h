// The party panels rebuilt by the real routines: overlay 10 loaded for its
// entry clear, the panel block behind the fill's word and an empty party
// behind the member word, so that every panel comes out unused. Doubled are
// only the routines behind words that no routine here names: the entry
// clear's byte fill (destination, count, byte) and the shown-panels routine
// behind ForwardToLiteralOne's word (the panels at +0xB8, 1).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/declarations/ov10.h"
#include "game/overlays/ov10/layout.h"
#include "game/tests/fixture/grid_mode_state.h"
#include "game/tests/fixture/guest_string.h"

namespace ov29real {
using namespace ov29test;

constexpr u32 kPanelEntryFill = 0x021DF000, kPanelsShown = 0x021DF100;
// Overlay 10's routine that fills a member's panel record (no translation).
constexpr u32 kPanelFillRoutine = 0x022C1DE0;
constexpr u32 kPbPanels = 0xB8, kPbShown = 0x228;

// The entry clear's fill; not recorded, so that call orders show the
// routines of the panels.
inline void FillBytes() {
    const u32* r = recomp.regs;
    for (u32 i = 0; i < r[1]; i++) RecompWrite8(r[0] + i, r[2]);
    fen::ReturnToLr();
}

template <class Self>
class WithPanelRebuild {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // The panel block is the one `blockVar` points to; `onShown` runs when
    // the filled panels are shown.
    void UsePanelRebuild(u32 blockVar) {
        self().PlantOverlaySignature(10);
        self().Plant32(0x022E8E5C, blockVar);
        self().BindModeState();
        self().Plant32(0x022E8E58, kModeStatePointerWord);
        self().Plant32(0x022C1D74, kPanelEntryFill);
        self().Double(kPanelEntryFill, &FillBytes);
        self().Plant32(ForwardToLiteralOne_routine.address + 12, kPanelsShown);
        self().Fake(kPanelsShown, [this, blockVar](u32* r) {
            EXPECT_EQ(r[0], self().Peek32(blockVar) + kPbPanels) << "the shown panels";
            EXPECT_EQ(r[1], 1u);
            if (onShown) onShown();
        });
    }
    // A party with members: overlay 10's panel routine (record, s16 +0xB0,
    // name buffer, kind id; five stack words) recorded with the name it was
    // handed, for a fixture whose party is not empty.
    void UsePanelFill() {
        panelNames.clear();
        self().OverlayDouble(10, kPanelFillRoutine,
                             [this](u32* r) { panelNames.push_back(fentest::GuestString(r[2])); });
    }
    // The four panels as the release and an empty fill leave them: unused,
    // no values, no stamp, an empty name; and shown.
    void ExpectPanelsCleared(u32 block) {
        for (u32 n = 0; n < ov10::kPanelCards; n++) {
            const u32 e = block + kPbPanels + ov10::kEntryBytes * n;
            EXPECT_EQ(self().Peek8(e + ov10::kEntryUsed), 0u) << n;
            EXPECT_EQ(self().Peek8(e + ov10::kEntryName), 0u) << n;
            EXPECT_EQ(self().Peek16(e + ov10::kEntryValueA), 0xFFFFu) << n;
            EXPECT_EQ(self().Peek16(e + ov10::kEntryValueB), 0xFFFFu) << n;
            EXPECT_EQ(self().Peek32(e + ov10::kEntryStamp), 0xFFFFFFFFu) << n;
        }
        EXPECT_EQ(self().Peek8(block + kPbShown), 1u);
    }
    std::function<void()> onShown;
    std::vector<std::string> panelNames; // the names the panel routine was handed
};

} // namespace ov29real
