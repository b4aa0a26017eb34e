// The peer scenes' fixture over the real window module
// (game/tests/fixture/real_windows.h): the scenes' prompts run the main
// program's real choice prompt, its menu of kind A, the window manager's
// frames and the real list core, on the main program's real heap. The prompt
// module's two pointer variables are planted behind their literal words and
// the prompt system created for real.
#pragma once

#include <functional>

#include "game/main/prompts/layout.h"
#include "game/main/windows/tests/window_fixture.h"
#include "game/overlays/ov07/tests/peer_fixture.h"
#include "game/tests/fixture/real_windows.h"

namespace ov07test {

// The prompt module's text-box pointer variable (its block's is kPromptVar).
constexpr u32 kPromptBoxVar = 0x02364004;
// A choice prompt's item table: text ids 0x300 + row, values as the test gives.
constexpr u32 kPromptItems = 0x02364200;

class WindowPeerTest : public fentest::WithRealWindows<PeerTestOn<wintest::WindowTest>> {
protected:
    void SetUp() override {
        PeerTestOn::SetUp();
        UseRealWindows();
        for (u32 pool : {0x020469E4u, 0x02046A1Cu, 0x02046A98u, 0x02046B9Cu, 0x02046BB0u, 0x02046BE4u, 0x02046C2Cu,
                         0x02046C74u, 0x02046D1Cu})
            Plant32(pool, kPromptVar);
        for (u32 pool : {0x020471E4u, 0x0204721Cu, 0x02047240u, 0x020472A0u, 0x020472ECu, 0x02047354u, 0x020473A0u,
                         0x020473F8u, 0x0204749Cu})
            Plant32(pool, kPromptBoxVar);
        Plant32(kPromptVar, 0);
        Plant32(kPromptBoxVar, 0);
        Call(PromptSystemCreate_routine, {});
    }
    using WithRealWindows::PlantItems;
    u32 PlantItems(const std::vector<u32>& values) { return PlantItems(values, kPromptItems); }

    // The prompt block and its choice menu record (0 when none is open).
    u32 PromptBlock() { return Peek32(kPromptVar); }
    u32 ChoiceRecord() { return Peek32(PromptBlock() + prompts::kPromptMenu); }
    u32 PromptState() { return Peek32(PromptBlock() + prompts::kPromptState); }
    // The choice menu's window id, -2 with none.
    s32 ChoiceWindow() {
        const u32 record = ChoiceRecord();
        return record ? static_cast<s8>(Peek8(record + prompts::kChoiceWindow)) : -2;
    }
};

} // namespace ov07test
