// Fixtures of the state tests that save, load and allocate: recording fakes put
// at ARM addresses by name, a bump allocator for MemAlloc, the game's
// bit-stream routines as the console's own would run them, and a host bit
// packer to check images with. State2Test has them over the game fixture,
// State3Test over the GameState object and DefRec16 table of the state
// fixture (so the real record, store and pair routines run).
#pragma once

#include <functional>
#include <vector>

#include "game/main/state/layout.h"
#include "game/main/state/tests/state_fixture.h"
#include "game/tests/fixture/game_test.h"

namespace state2test {

using namespace fentest;
using namespace gamestate;

using CallRecord = fentest::Call;
inline std::vector<Call>& calls = callLog.calls;

// A bit stream over guest memory, least significant bit first: the routines of
// the game's stream module, written from their description.
inline void StreamInit(u32 s, u32 buffer, u32 size) {
    RecompWrite32(s + 0, buffer);
    RecompWrite32(s + 4, buffer + size);
    RecompWrite32(s + 8, 0);
    RecompWrite32(s + 12, 0);
}
inline void StreamStep(u32 s) {
    u32 bit = RecompRead32(s + 8) + 1;
    if (bit == 8) {
        bit = 0;
        RecompWrite32(s + 0, RecompRead32(s + 0) + 1);
    }
    RecompWrite32(s + 8, bit);
    RecompWrite32(s + 12, RecompRead32(s + 12) + 1);
}
inline void StreamWrite(u32 s, u32 src, u32 n) {
    for (u32 i = 0; i < n; i++) {
        const u32 v = RecompRead8(src + i / 8) >> (i % 8) & 1;
        const u32 cur = RecompRead32(s + 0), bit = RecompRead32(s + 8);
        RecompWrite8(cur, static_cast<u8>(RecompRead8(cur) | v << bit));
        StreamStep(s);
    }
}
inline void StreamRead(u32 s, u32 dst, u32 n) {
    for (u32 i = 0; i < n; i++) {
        const u32 cur = RecompRead32(s + 0), bit = RecompRead32(s + 8);
        const u32 v = RecompRead8(cur) >> bit & 1;
        const u32 d = dst + i / 8;
        const u8 old = i % 8 == 0 ? 0 : static_cast<u8>(RecompRead8(d));
        RecompWrite8(d, static_cast<u8>(old | v << (i % 8)));
        StreamStep(s);
    }
}

// The oracle of the save images: fields appended least significant bit first.
class BitPacker {
public:
    void Put(u32 value, u32 bits) {
        for (u32 i = 0; i < bits; i++) bits_.push_back((value >> i) & 1);
    }
    std::vector<u8> Bytes(size_t n) const {
        std::vector<u8> out(n);
        for (size_t i = 0; i < bits_.size() && i / 8 < n; i++) out[i / 8] |= static_cast<u8>(bits_[i] << (i % 8));
        return out;
    }
    size_t Size() const { return bits_.size(); }

private:
    std::vector<u8> bits_;
};

// The recording fakes, heap, division and bit-stream services of the state
// tests, over any game fixture (State3Test builds on the state fixture).
template <class Base>
class SaveFakes : public Base {
protected:
    static constexpr u32 kHeapBase = 0x02300000;

    void SetUp() override {
        Base::SetUp();
        allocs.clear();
        frees.clear();
        heapTop = kHeapBase;
        this->template Fake<MemAlloc_routine.address>([this](u32* r) {
            const u32 a = heapTop;
            allocs.push_back({a, r[0], r[1]});
            heapTop += (r[0] + 15) & ~7u;
            return a;
        });
        this->template Fake<MemFree_routine.address>([this](u32* r) {
            frees.push_back(r[0]);
            return r[0];
        });
        this->Spy(HookDivS32_routine.address, SignedDivide);
        // The game's own stream routines, recorded: a stream pointer off by a
        // byte rotates the word an unaligned load reads, as the console's LDR does.
        this->Through(BitStreamInit_routine.address, &BitStreamInit);
        this->Through(BitStreamInitClear_routine.address, &BitStreamInitClear);
        this->Through(BitStreamWriteBits_routine.address, &BitStreamWriteBits);
        this->Through(BitStreamReadBits_routine.address, &BitStreamReadBits);
        this->Through(BitStreamEnd_routine.address, &BitStreamEnd);
        this->Plant32(0x020509B8, MemZero8_routine.address); // the clearing stream's fill routine
    }

    struct Alloc {
        u32 address, size, kind;
    };
    std::vector<Alloc> allocs;
    std::vector<u32> frees;
    u32 heapTop = kHeapBase;
};

using State2Test = SaveFakes<GameTest>;

} // namespace state2test

namespace state3test {

using namespace statetest;
using state2test::BitPacker;
using state2test::CallRecord;
using namespace gamestate;

class State3Test : public state2test::SaveFakes<StateTest> {
protected:
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }
};

} // namespace state3test
