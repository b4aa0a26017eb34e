// The ITCM routines' test fixture: the runtime's flat-memory console with the
// linked ITCM rows plus recording doubles planted at the callees' addresses.
#pragma once

#include <functional>
#include <vector>

#include "game/declarations/routines.h"
#include "runtime/tests/test_console.h"

namespace itcmtest {

using namespace Tessarin;

// One call a double saw: its address and r0-r3.
struct Call {
    u32 address, r0, r1, r2, r3;
};

// Doubles are plain natives; each forwards to the behaviour the test set for
// its address, recorded in call order.
struct Doubles {
    std::vector<Call> log;
    std::vector<std::pair<u32, std::function<void(u32*)>>> behaviours;
};
inline Doubles* gDoubles = nullptr;

template <u32 Address>
void DoubleAt() {
    u32* r = recomp.regs;
    gDoubles->log.push_back({Address, r[0], r[1], r[2], r[3]});
    for (auto& [a, fn] : gDoubles->behaviours)
        if (a == Address) fn(r);
    recomp.nextPc = r[14];
}

// The flat console with a log of 32-bit writes to the geometry engine's ports.
class GeoConsole : public fentest::TestConsole {
public:
    void ARM9Write32(u32 a, u32 v) override {
        if (a >= 0x04000400 && a < 0x04000800) portWrites.push_back({a, v});
        fentest::TestConsole::ARM9Write32(a, v);
    }
    std::vector<std::pair<u32, u32>> portWrites;
};

class ItcmTest : public fentest::RuntimeTest {
protected:
    void SetUp() override {
        fentest::RuntimeTest::SetUp();
        nds = std::make_unique<GeoConsole>();
        geo = static_cast<GeoConsole*>(nds.get());
        doubles = {};
        gDoubles = &doubles;
        fentest::AttachWithoutBinding(*nds);
        recomp.directCallsViaRegistry = true;
        nds->arm9.R[13] = 0x02380000;
    }
    void TearDown() override {
        recomp.directCallsViaRegistry = false;
        gDoubles = nullptr;
        fentest::RuntimeTest::TearDown();
    }
    // The ITCM rows the program links, and a double per callee address.
    template <u32... Addresses>
    void Install() {
        rows.clear();
        for (const RegistryEntry& e : RecompLinkedRegistry())
            if (e.address >= 0x01FF8000 && e.address < 0x01FFC000) rows.push_back(e);
        (rows.push_back({Addresses, 0, kMainProgram, 0, 0, &DoubleAt<Addresses>}), ...);
        fentest::InstallRegistry(rows);
    }
    void On(u32 address, std::function<void(u32*)> fn) { doubles.behaviours.push_back({address, std::move(fn)}); }
    std::vector<Call> CallsTo(u32 address) const {
        std::vector<Call> out;
        for (const Call& c : doubles.log)
            if (c.address == address) out.push_back(c);
        return out;
    }
    fentest::GuestCallResult Run(u32 address, std::initializer_list<u32> args,
                                 std::initializer_list<u32> stackArgs = {}) {
        return fentest::CallGuest(*nds, address, args, stackArgs, 1000000);
    }
    u32 Rd8(u32 a) { return nds->ARM9Read8(a); }
    u32 Rd16(u32 a) { return nds->ARM9Read16(a); }
    u32 Rd32(u32 a) { return nds->Peek32(a); }
    void Wr8(u32 a, u32 v) { nds->ARM9Write8(a, static_cast<u8>(v)); }
    void Wr16(u32 a, u32 v) { nds->Poke16(a, static_cast<u16>(v)); }
    void Wr32(u32 a, u32 v) { nds->Poke32(a, v); }

    Doubles doubles;
    std::vector<RegistryEntry> rows;
    GeoConsole* geo = nullptr;
};

} // namespace itcmtest
