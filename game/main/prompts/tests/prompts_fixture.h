// The fixture of the prompt and screen tests: a bump heap behind MemAlloc, the
// modules' globals planted behind their literal words, and recording doubles
// for the window manager, sound and text services of other modules.
#pragma once

#include <map>
#include <vector>

#include "game/main/prompts/layout.h"
#include "game/tests/fixture/game_test.h"

namespace promptstest {
using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kHeapBase = 0x02300000;
constexpr u32 kGlobals = 0x02110000; // the modules' global words and blocks
constexpr u32 kScratch = 0x02120000; // records a test hands in

constexpr u32 kNone = 0xFFFFFFFE, kNoChoice = 0xFFFFFFFF;

// Where a record's fields start and how wide each is.
using FieldMap = std::map<u32, u32>;
inline void AddFields(FieldMap& fields, u32 from, u32 to, u32 width) {
    for (u32 a = from; a < to; a += width) fields[a] = width;
}
// Every store of a call into the fields is one field at its width: a state of 1 or a 0
// stored as a halfword over a cleared word shows in no byte. A byte of 0 is a zero fill's
// (MemZero8) and passes.
inline void ExpectFieldWidths(const std::vector<BusStore>& stores, const FieldMap& fields) {
    for (const BusStore& st : stores) {
        if (st.width == 1 && st.value == 0) continue;
        const auto it = fields.find(st.address);
        bool wrong = it != fields.end() && st.width != it->second;
        if (it == fields.end())
            for (const auto& [at, n] : fields) wrong = wrong || (st.address > at && st.address < at + n);
        if (wrong)
            ADD_FAILURE() << "a store of " << st.width << " bytes at " << HexWord(st.address) << " (value "
                          << HexWord(st.value) << ") is not its field's width";
    }
}
inline void ExpectFieldWidths(MemoryWatch& watch, const FieldMap& fields) {
    ExpectFieldWidths(watch.Stores(), fields);
}

class PromptsTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        allocs.clear();
        frees.clear();
        heapTop = kHeapBase;
        // Heap blocks come back dirty, as the game's heap leaves them.
        Fake<MemAlloc_routine.address>([this](u32* r) {
            const u32 a = heapTop;
            allocs.push_back({a, r[0], r[1]});
            for (u32 i = 0; i < r[0]; i++) RecompWrite8(a + i, 0xA5);
            heapTop += (r[0] + 15) & ~7u;
            return a;
        });
        Fake<MemFree_routine.address>([this](u32* r) {
            frees.push_back(r[0]);
            return r[0];
        });
    }

    // The last block allocated of a size.
    u32 Block(u32 size) const {
        for (auto it = allocs.rbegin(); it != allocs.rend(); ++it)
            if (it->size == size) return it->address;
        ADD_FAILURE() << "no block of " << size << " bytes";
        return 0;
    }
    s32 PeekS8(u32 a) { return static_cast<s8>(Peek8(a)); }
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }
    s32 PeekS32(u32 a) { return static_cast<s32>(Peek32(a)); }
    // Plants a literal word naming a global and clears the global.
    u32 PlantGlobal(std::initializer_list<u32> pools, u32 global, u32 bytes = 4) {
        for (u32 pool : pools) Plant32(pool, global);
        Fill(global, bytes, 0);
        return global;
    }
    u32 Count(u32 address) const { return callLog.Count(address); }
    std::vector<fentest::Call> To(u32 address) const { return callLog.To(address); }

    struct Alloc {
        u32 address, size, kind;
    };
    std::vector<Alloc> allocs;
    std::vector<u32> frees;
    u32 heapTop = kHeapBase;
};

} // namespace promptstest
