// The ITCM routines' test fixture: the linked ITCM rows on a console that logs
// its geometry-port writes, with recording doubles at the callees' addresses.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/registry_test.h"

namespace itcmtest {

using namespace Tessarin;
using Call = fentest::Call;

// The flat console with a log of 32-bit writes to the geometry engine's ports.
class GeoConsole : public fentest::TestConsole {
public:
    void ARM9Write32(u32 a, u32 v) override {
        if (a >= 0x04000400 && a < 0x04000800) portWrites.push_back({a, v});
        fentest::TestConsole::ARM9Write32(a, v);
    }
    std::vector<std::pair<u32, u32>> portWrites;
};

// What the doubles saw (the shared call log) and the behaviours a test set
// for their addresses, run in the order they were set.
struct Doubles {
    std::vector<Call>& log = fentest::callLog.calls;
    std::vector<std::pair<u32, std::function<void(u32*)>>> behaviours;
};

class ItcmTest : public fentest::RegistryTest {
protected:
    // Each routine is entered with this SP; frames are found below it.
    static constexpr u32 kStackTop = 0x02380000;

    void SetUp() override {
        fentest::RegistryTest::SetUp();
        geo = &UseConsole<GeoConsole>();
        doubles.behaviours.clear();
        fentest::AttachWithoutBinding(*nds);
        recomp.directCallsViaRegistry = true;
        nds->arm9.R[13] = kStackTop;
        // The ITCM rows alone: callees outside are the test's doubles.
        std::erase_if(linked_,
                      [](const RegistryEntry& e) { return e.address < 0x01FF8000 || e.address >= 0x01FFC000; });
        Reinstall();
    }
    // The ITCM rows the program links, and a recording double per callee address.
    template <u32... Addresses>
    void Install() {
        fentest::RegistryTest::Install();
        (Spy(Addresses, [this](u32* r) { Behave(Addresses, r); }), ...);
    }
    void On(u32 address, std::function<void(u32*)> fn) { doubles.behaviours.push_back({address, std::move(fn)}); }
    fentest::GuestCallResult Run(u32 address, std::initializer_list<u32> args,
                                 std::initializer_list<u32> stackArgs = {}) {
        return fentest::CallGuest(*nds, address, args, stackArgs, 1000000);
    }
    // The same under a watch whose whole effect is `changes`; the result register back.
    u32 RunChanging(u32 address, std::initializer_list<u32> args,
                    const std::vector<fentest::ChangedBytes>& changes = {}) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(address, args).r0;
        watch.ExpectChanges(changes);
        return result;
    }
    u32 Rd8(u32 a) { return nds->ARM9Read8(a); }
    u32 Rd16(u32 a) { return nds->ARM9Read16(a); }
    u32 Rd32(u32 a) { return nds->Peek32(a); }
    void Wr8(u32 a, u32 v) { nds->ARM9Write8(a, static_cast<u8>(v)); }
    void Wr16(u32 a, u32 v) { nds->Poke16(a, static_cast<u16>(v)); }
    void Wr32(u32 a, u32 v) { nds->Poke32(a, v); }

    Doubles doubles;
    GeoConsole* geo = nullptr;

private:
    void Behave(u32 address, u32* r) {
        for (auto& [a, fn] : doubles.behaviours)
            if (a == address) fn(r);
    }
};

} // namespace itcmtest
