// The peer scenes' fixture over the real window module
// (game/main/windows/tests/window_fixture.h): the scenes' prompts run the
// main program's real choice prompt, its menu of kind A and the window
// manager's frames and the real list core, on the main program's real heap. The prompt module's two
// pointer variables are planted behind their literal words and the prompt
// system created for real; keys reach the menu through the window fixture's
// input sampler, one a frame.
#pragma once

#include <functional>

#include "game/main/prompts/layout.h"
#include "game/main/windows/tests/window_fixture.h"
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace ov07test {

// The prompt module's text-box pointer variable (its block's is kPromptVar);
// menu A's default template.
constexpr u32 kPromptBoxVar = 0x02364004, kMenuADefaultTemplate = 0x02364100;
// A choice prompt's item table: text ids 0x300 + row, values as the test gives.
constexpr u32 kPromptItems = 0x02364200;

class WindowPeerTest : public PeerTestOn<wintest::WindowTest> {
protected:
    void SetUp() override {
        PeerTestOn::SetUp();
        // MemAlloc and MemFree over the real heap, not the window fixture's bump heap.
        RemoveRow(MemAlloc_routine.address);
        RemoveRow(MemFree_routine.address);
        // MenuAOpenTextIds' address holds the options-menu hook, which the
        // game tests' registry leaves out: the routine answers there itself.
        AddRows({fentest::Row(MenuAOpenTextIds_routine.address, &MenuAOpenTextIds)});
        MarkPassThrough(MenuAOpenTextIds_routine.address);
        // The list core runs for real instead of the window fixture's models.
        for (const fen::Routine* model :
             {&ListCorePaginate_routine, &ListCoreAutoPitch_routine, &ListCoreCursorUpWrap_routine,
              &ListCoreCursorDownWrap_routine, &ListCorePageNext_routine, &ListCorePagePrev_routine,
              &ListCorePageFwd10_routine, &ListCorePageBack10_routine, &ListCoreHasPages_routine,
              &ListCoreHasPagesB_routine, &ListCorePageCount_routine, &ListCoreMarkRect_routine,
              &ListCoreMarkStart_routine})
            RemoveRow(model->address);
        for (u32 pool : {0x02032808u, 0x02032828u, 0x02032860u, 0x02032890u})
            Plant32(pool, ListCorePaginate_routine.address);
        Plant32(0x0202A94C, MenuAUpdate_routine.address);
        Plant32(0x0202A950, Template(30, 20, 0, 0, 0, -1, MenuAUpdate_routine.address, 0, kMenuADefaultTemplate));
        Plant32(0x0202AF74, 2);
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

    // An item table of (value) rows, text ids 0x300 + row, at `at`.
    u32 PlantItems(const std::vector<u32>& values, u32 at = kPromptItems) {
        for (u32 i = 0; i < values.size(); i++) {
            Put16(at + 8 * i, 0x300 + i);
            Put16(at + 8 * i + 2, 0);
            Plant32(at + 8 * i + 4, values[i]);
        }
        Plant32(at + 8 * static_cast<u32>(values.size()), 0);
        Plant32(at + 8 * static_cast<u32>(values.size()) + 4, 0);
        return at;
    }

    // The prompt block and its choice menu record (0 when none is open).
    u32 PromptBlock() { return Peek32(kPromptVar); }
    u32 ChoiceRecord() { return Peek32(PromptBlock() + prompts::kPromptMenu); }
    u32 PromptState() { return Peek32(PromptBlock() + prompts::kPromptState); }
    // The choice menu's window id, -2 with none.
    s32 ChoiceWindow() {
        const u32 record = ChoiceRecord();
        return record ? static_cast<s8>(Peek8(record + prompts::kChoiceWindow)) : -2;
    }

    // Keys for the open menu, one a frame: the cursor down `row` rows, then A.
    void Choose(u32 row) {
        for (u32 i = 0; i < row; i++) wintest::doubles.keys.push_back(windows::kInDown);
        wintest::doubles.keys.push_back(windows::kInA);
    }
    void Cancel() { wintest::doubles.keys.push_back(windows::kInB); }

    // Frames of `step` (a scene's update, its result returned) each followed
    // by the window manager's frame, until `done` holds after one or `limit`
    // frames; returns the last step's result.
    u32 FramesUntil(const std::function<u32()>& step, const std::function<bool(u32)>& done, int limit = 16) {
        u32 result = 0;
        for (int i = 0; i < limit; i++) {
            result = step();
            Frame();
            if (done(result)) return result;
        }
        ADD_FAILURE() << "not done within " << limit << " frames";
        return result;
    }
};

} // namespace ov07test
