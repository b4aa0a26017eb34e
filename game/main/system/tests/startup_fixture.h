// Fixture for the start-up module's tests: the test console with the linked
// translations installed, and recording doubles planted at the callees'
// addresses (direct calls by name go through the registry in these tests).
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "game/declarations/routines.h"
#include "runtime/kit.h"
#include "runtime/registry.h"
#include "runtime/tests/test_console.h"

namespace startup_test {

using namespace fentest;
using fen::u32;

struct Call {
    u32 address, r0, r1, r2, r3, lr, sp;
};

// What one double does besides recording: set results in the registers, or
// whatever the scenario needs. It runs on the game fiber.
using Action = std::function<void(u32* r)>;

inline std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}

constexpr int kDoubleSlots = 64;
struct DoubleSlot {
    u32 address = 0;
    Action action;
};
inline DoubleSlot* Slots() {
    static DoubleSlot slots[kDoubleSlots];
    return slots;
}

template <int Slot>
void DoubleNative() {
    u32* r = recomp.regs;
    DoubleSlot& slot = Slots()[Slot];
    Calls().push_back({slot.address, r[0], r[1], r[2], r[3], r[fen::LR], r[fen::SP]});
    recomp.nextPc = r[fen::LR];
    if (slot.action) slot.action(r);
}

template <int... I>
constexpr std::array<RecompNative, sizeof...(I)> MakeDoubleNatives(std::integer_sequence<int, I...>) {
    return {&DoubleNative<I>...};
}
inline const std::array<RecompNative, kDoubleSlots> kDoubleNatives =
    MakeDoubleNatives(std::make_integer_sequence<int, kDoubleSlots>{});

class StartupTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        recomp.directCallsViaRegistry = true;
        Calls().clear();
        for (int i = 0; i < kDoubleSlots; i++) Slots()[i] = {};
        nds->arm9.R[fen::SP] = kStackTop;
        Install();
    }
    void TearDown() override {
        recomp.directCallsViaRegistry = false;
        RuntimeTest::TearDown();
    }

    // Replaces the routine at `routine` (or any address) with a recording double.
    void Double(u32 address, Action action = {}) {
        address &= ~1u;
        for (int i = 0; i < kDoubleSlots; i++) {
            if (Slots()[i].address == address || Slots()[i].address == 0) {
                Slots()[i] = {address, std::move(action)};
                Install();
                return;
            }
        }
        FAIL() << "out of double slots";
    }
    void Double(const fen::Routine& routine, Action action = {}) { Double(routine.address, std::move(action)); }

    // Linked translations, except where a double stands.
    void Install() {
        rows_.clear();
        for (int i = 0; i < kDoubleSlots; i++)
            if (Slots()[i].address) rows_.push_back({Slots()[i].address, 0, kMainProgram, 0, 0, kDoubleNatives[i]});
        for (const RegistryEntry& row : RecompLinkedRegistry()) {
            bool doubled = false;
            for (const RegistryEntry& d : rows_) doubled |= d.address == row.address && d.native != row.native;
            if (!doubled) rows_.push_back(row);
        }
        InstallRegistry(rows_);
    }

    // The addresses the doubles saw, in call order.
    static std::vector<u32> CallOrder() {
        std::vector<u32> order;
        for (const Call& c : Calls()) order.push_back(c.address);
        return order;
    }
    static int CountCalls(u32 address) {
        int n = 0;
        for (const Call& c : Calls()) n += c.address == (address & ~1u);
        return n;
    }

    // Calls the routine at `address` on a game fiber like CallGuest, running
    // `peer` on the main fiber at every yield (the ARM7's and the frame loop's
    // part of the world).
    GuestCallResult Run(u32 address, std::initializer_list<u32> args, std::initializer_list<u32> stackArgs = {},
                        const std::function<void(int)>& peer = {}, int maxSlices = 20000) {
        GuestCallResult out{};
        GameFiberRunner game([&] {
            u32* r = recomp.regs;
            int i = 0;
            for (u32 a : args) r[i++] = a;
            r[fen::SP] -= static_cast<u32>((4 * stackArgs.size() + 7) & ~size_t{7});
            u32 at = r[fen::SP];
            for (u32 word : stackArgs) RecompWrite32(at, word), at += 4;
            r[fen::LR] = fen::kFallbackReturn;
            RecompCallAddress(address);
            out = {true, r[0], r[1], recomp.N, recomp.Z, recomp.C, recomp.V, recomp.nextPc};
        });
        game.Run(
            [&](int slice) {
                nds->arm9Target += 64;
                if (peer) peer(slice);
            },
            maxSlices);
        return out;
    }
    GuestCallResult Run(const fen::Routine& routine, std::initializer_list<u32> args,
                        std::initializer_list<u32> stackArgs = {}, const std::function<void(int)>& peer = {},
                        int maxSlices = 20000) {
        return Run(routine.address, args, stackArgs, peer, maxSlices);
    }

    void Pool(u32 address, u32 value) { nds->Poke32(address, value); }
    u32 Peek16(u32 address) { return nds->ARM9Read16(address); }

    static constexpr u32 kStackTop = 0x02300000;
    std::vector<RegistryEntry> rows_;
};

} // namespace startup_test
