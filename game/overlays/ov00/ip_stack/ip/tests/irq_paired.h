// Interrupt masking for a game fixture that checks its pairing: each disable
// hands out a state of its own (0x80 plus a serial below 0x80) and each
// restore must hand back one a disable gave and no restore took yet: with one
// thread the innermost open one, with guest threads (`kOneThread` false),
// whose masked spans interleave, any open one. A restore from a register the
// state was not kept in fails at the call. The real routines still mask and
// unmask underneath, with the CPU's own states; the doubles do not record,
// so the call lists the tests compare stay as they were.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/types.h"
#include "game/tests/fixture/game_test.h"

namespace ov00test {

template <class Base, bool kOneThread = true>
class IrqPaired : public Base {
protected:
    using u32 = Tessarin::u32;
    void SetUp() override {
        Base::SetUp();
        open.clear();
        serial = 0;
        this->Double(SysIrqDisable_routine.address, [] {
            SysIrqDisable();
            const u32 state = 0x80 + (serial++ & 0x7F);
            open.push_back({state, recomp.regs[0]});
            recomp.regs[0] = state;
        });
        this->Double(SysIrqRestore_routine.address, [] {
            const u32 state = recomp.regs[0];
            auto it = std::find_if(open.rbegin(), open.rend(), [&](const auto& o) { return o.first == state; });
            if (kOneThread) {
                EXPECT_TRUE(!open.empty() && open.back().first == state)
                    << "restores 0x" << std::hex << state << ", not the state the innermost disable saved";
            } else {
                EXPECT_TRUE(it != open.rend()) << "restores 0x" << std::hex << state << ", no open disable's state";
            }
            if (it != open.rend()) {
                recomp.regs[0] = it->second;
                open.erase(std::next(it).base());
            }
            SysIrqRestore();
        });
    }
    // With one thread every routine has returned by the test's end, so a
    // disable still open is a restore some path dropped.
    void TearDown() override {
        if (kOneThread) {
            EXPECT_TRUE(open.empty()) << open.size()
                                      << " interrupt disable(s) never restored, the first handing out 0x" << std::hex
                                      << (open.empty() ? 0 : open.front().first);
        }
        Base::TearDown();
    }
    // The open disables: the state each handed out and the CPU's it stands for.
    static inline std::vector<std::pair<u32, u32>> open;
    static inline u32 serial = 0;
};

} // namespace ov00test
