// Fixture of the system library's start-up, reset, touch-panel, clock and
// print tests: the linked translations with recording doubles planted at the
// callees' addresses (direct calls by name go through the registry in these
// tests), and calls run on a game fiber with the rest of the world played
// between slices.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/registry_test.h"

namespace startup_test {

using namespace fentest;
using fen::u32;

// What one double does besides recording: set results in the registers, or
// whatever the scenario needs. It runs on the game fiber.
using Action = DoubleAction;

inline std::vector<fentest::Call>& Calls() { return callLog.calls; }

class StartupTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        AttachWithoutBinding(*nds);
        recomp.directCallsViaRegistry = true;
        nds->arm9.R[fen::SP] = kStackTop;
    }

    // Replaces the routine at `routine` (or any address) with a recording double.
    void Double(u32 address, Action action = {}) { Spy(address & ~1u, std::move(action)); }
    void Double(const fen::Routine& routine, Action action = {}) { Double(routine.address, std::move(action)); }

    // The addresses the doubles saw, in call order.
    static std::vector<u32> CallOrder() { return callLog.Order(); }
    static int CountCalls(u32 address) { return static_cast<int>(callLog.Count(address & ~1u)); }

    // Calls the routine at `address` on a game fiber like CallGuest, running
    // `peer` on the main fiber at every yield (the ARM7's and the frame loop's
    // part of the world).
    GuestCallResult Run(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stackArgs = {},
                        const std::function<void(int)>& peer = {}, int maxSlices = 20000) {
        return CallOnGame(address, args, stackArgs, peer, maxSlices);
    }
    GuestCallResult Run(const fen::Routine& routine, std::initializer_list<u32> args,
                        std::initializer_list<u32> stackArgs = {}, const std::function<void(int)>& peer = {},
                        int maxSlices = 20000) {
        return Run(routine.address, args, stackArgs, peer, maxSlices);
    }

    void Pool(u32 address, u32 value) { nds->Poke32(address, value); }
    u32 Peek16(u32 address) { return nds->ARM9Read16(address); }

    static constexpr u32 kStackTop = 0x02300000;
};

} // namespace startup_test
