// Fixture of the state3 tests: the GameState object and DefRec16 table of the
// state tests (so the real record, store and pair routines run), recording
// fakes by ARM address, a bump allocator behind MemAlloc, the division hook and
// the bit-stream routines written from their description.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "game/main/state/tests/state_fixture.h"
#include "game/main/state2/tests/state2_test.h"
#include "game/main/state3/state3.h"

namespace state3test {

using namespace statetest;
using state2test::BitPacker;
using state2test::CallRecord;
using namespace state3;

class State3Test : public StateTest {
protected:
    static constexpr u32 kHeapBase = 0x02300000;

    void SetUp() override {
        StateTest::SetUp();
        state2test::fakes.clear();
        state2test::calls.clear();
        allocs.clear();
        frees.clear();
        heapTop = kHeapBase;
        Fake<MemAlloc_routine.address>([this](u32* r) {
            const u32 a = heapTop;
            allocs.push_back({a, r[0], r[1]});
            heapTop += (r[0] + 15) & ~7u;
            return a;
        });
        Fake<MemFree_routine.address>([this](u32* r) {
            frees.push_back(r[0]);
            return r[0];
        });
        Fake<HookDivS32_routine.address>([](u32* r) {
            u32 rem;
            const u32 q = fen::DivS32(r[0], r[1], &rem);
            r[1] = rem;
            return q;
        });
        Fake<BitStreamInit_routine.address>([](u32* r) {
            state2test::StreamInit(r[0], r[1], r[2]);
            return r[0];
        });
        Fake<BitStreamInitClear_routine.address>([](u32* r) {
            state2test::StreamInit(r[0], r[1], r[2]);
            for (u32 i = 0; i < r[2]; i++) RecompWrite8(r[1] + i, 0);
            return r[0];
        });
        Fake<BitStreamWriteBits_routine.address>([](u32* r) {
            state2test::StreamWrite(r[0], r[1], r[2]);
            return r[0];
        });
        Fake<BitStreamReadBits_routine.address>([](u32* r) {
            state2test::StreamRead(r[0], r[1], r[2]);
            return r[0];
        });
        Fake<BitStreamEnd_routine.address>([](u32* r) { return r[0]; });
    }

    template <u32 Address>
    void Fake(std::function<u32(u32* r)> body) {
        state2test::fakes[Address] = std::move(body);
        Double(Address, &state2test::Trampoline<Address>);
    }
    // A fake whose results come from a script, then `after`.
    template <u32 Address>
    void Script(std::vector<u32> results, u32 after = 0) {
        auto queue = std::make_shared<std::deque<u32>>(results.begin(), results.end());
        Fake<Address>([queue, after](u32*) {
            if (queue->empty()) return after;
            const u32 v = queue->front();
            queue->pop_front();
            return v;
        });
    }
    std::vector<CallRecord> CallsTo(u32 address) const {
        std::vector<CallRecord> out;
        for (const CallRecord& c : state2test::calls)
            if (c.address == address) out.push_back(c);
        return out;
    }
    std::vector<u32> CallOrder() const {
        std::vector<u32> out;
        for (const CallRecord& c : state2test::calls) out.push_back(c.address);
        return out;
    }

    void Put8(u32 a, u32 v) { nds->ARM9Write8(a, static_cast<u8>(v)); }
    void Put16(u32 a, u32 v) { nds->ARM9Write16(a, static_cast<u16>(v)); }
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }

    struct Alloc {
        u32 address, size, kind;
    };
    std::vector<Alloc> allocs;
    std::vector<u32> frees;
    u32 heapTop = kHeapBase;
};

} // namespace state3test
