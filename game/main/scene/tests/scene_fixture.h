// The entry anchor and a 1,024-byte entry block in guest memory, the pool
// words that lead to the anchor, and an entry builder for the scene library's
// tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "game/main/scene/layout.h"
#include "game/tests/fixture/game_test.h"

namespace scenetest {
using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kAnchor = 0x02150000;         // Entry32Anchor
constexpr u32 kBlock = 0x02160000;          // Entry32Block
constexpr u32 kScratch = 0x02170000;        // arrays and records of a test
constexpr u32 kSceneAnchor = 0x02140000;    // SceneCtlAnchor: 20 cursor bytes, the work object
constexpr u32 kStateTableCell = 0x02140100; // the global holding the state table's base
constexpr u32 kStateTable = 0x02141000;     // 32 StateRec176
constexpr u32 kHeapBase = 0x02200000;       // MemAlloc's bump heap
constexpr u32 kWorkSize = 0xF00;

// An entry as the tests write it; fields left out are 0.
struct Entry {
    u32 state = 0, kind = 0, variant = 0, key = 0, key2 = 0;
    u32 random = 0;
    s32 idA = 0, idB = 0, idC = 0, idD = 0;
    u32 paramKind = 0, param = 0, extra = 0, extraValue = 0;
};

class SceneTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        callLog.Reset();
        Plant32(kAnchor + scene::kAnchorBlock, kBlock);
    }

    // A bump heap behind MemAlloc whose blocks come back dirty, and MemFree.
    void UseHeap() {
        heapTop = kHeapBase;
        allocs.clear();
        Fake<MemAlloc_routine.address>([this](u32* r) {
            const u32 a = heapTop;
            allocs.push_back({a, r[0], r[1]});
            Fill(a, r[0], 0xA5);
            heapTop += (r[0] + 15) & ~7u;
            return a;
        });
        Spy(MemFree_routine.address);
    }
    // The scene controller's anchor behind its pool words, cursor bytes set,
    // no object; the state table behind its global.
    void UseSceneAnchor(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, kSceneAnchor);
        Plant32(scene::kSceneAnchorPool, kSceneAnchor);
        Fill(kSceneAnchor, 0x18, 0);
        Plant32(kStateTableCell, kStateTable);
        Plant32(0x020686F0, kStateTableCell);
        Plant32(0x02069418, kStateTableCell);
        Fill(kStateTable, 32 * 176, 0);
    }
    // A work object of a test's own in the anchor.
    u32 PutWork(u32 mode, u32 count = 0) {
        const u32 work = kScratch + 0x4000;
        Fill(work, kWorkSize, 0);
        Plant32(kSceneAnchor + scene::kLiveWork, work);
        Plant32(work + scene::kWorkMode, mode);
        Plant32(work + scene::kWorkCount, count);
        putWork = work;
        return work;
    }
    u32 Work() { return Peek32(kSceneAnchor + scene::kLiveWork); }
    // The width of the work object's field at offset o, 0 where the field is not a plain word, halfword
    // or byte (the row records, the row flags).
    static u32 WorkFieldWidth(u32 o) {
        using namespace scene;
        const auto view = [](u32 v) -> u32 {
            return v == kViewCursor || v == kViewWord4 || v == kViewWordC || v == kViewFlags ? 4
                   : v == kViewHalf8                                                         ? 2
                                                                                             : 0;
        };
        if (o < kWorkList) return o % 4 == 0 ? 4 : 0;
        if (o < kWorkMarks) return o % 2 == 0 ? 2 : 0;
        if (o < kWorkCount) return 1;
        if (o < kWorkMarking) return o % 4 == 0 ? 4 : 0;
        if (o < kWorkRowCount) return o == kWorkMarking || o == kWorkMenu ? 1 : 0;
        if (o == kWorkRowCount) return 4;
        if (o == kWorkRowsChanged || o == kWorkSideWindow) return 1;
        if (o >= kWorkListView && o < kWorkRowFlags) return view(o - kWorkListView);
        if (o >= kWorkPromptView && o < kWorkItemFlags) return view(o - kWorkPromptView);
        if (o == kWorkMenuWordA || o == kWorkMenuWordB) return 4;
        if (o >= kWorkItemFlags && o < kWorkPanel) return 1;
        if (o >= kWorkPanel && o <= kWorkChoiceByte) return o % 4 == 0 ? 4 : 0;
        return 0;
    }
    // Every store a CallChanging row makes into the test's work object is of its field's width: a word
    // stored as a halfword keeps its old upper half, a byte as a halfword clears its neighbour.
    void CheckStoreWidths(MemoryWatch& watch) override {
        if (putWork == 0) return;
        watch.ExpectFieldWidths([w = putWork](u32 a) { return a >= w && a < w + 0xEF8 ? WorkFieldWidth(a - w) : 0; });
    }
    u32 putWork = 0;
    s32 PeekS8(u32 a) { return static_cast<s8>(Peek8(a)); }
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }
    std::vector<s32> List(u32 work) {
        std::vector<s32> out;
        for (u32 i = 0; i < Peek32(work + scene::kWorkCount); i++)
            out.push_back(PeekS16(work + scene::kWorkList + 2 * i));
        return out;
    }

    struct Alloc {
        u32 address, size, kind;
    };
    std::vector<Alloc> allocs;
    u32 heapTop = kHeapBase;

    // Points each pool word at the entry anchor.
    void PlantAnchorPools(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, kAnchor);
    }

    void PutEntry(u32 address, const Entry& e) {
        using namespace scene;
        Put8(address + kEntryState, e.state);
        Put8(address + kEntryKind, e.kind);
        Put8(address + kEntryVariant, e.variant);
        Put8(address + kEntryKey, e.key);
        Put8(address + kEntryKey2, e.key2);
        Plant32(address + kEntryRandom, e.random);
        Put16(address + kEntryIdA, static_cast<u32>(e.idA));
        Put16(address + kEntryIdB, static_cast<u32>(e.idB));
        Put16(address + kEntryIdC, static_cast<u32>(e.idC));
        Put16(address + kEntryIdD, static_cast<u32>(e.idD));
        Put8(address + kEntryParamKind, e.paramKind);
        Put16(address + kEntryParam, e.param);
        Put8(address + kEntryExtra, e.extra);
        Put16(address + kEntryExtraValue, e.extraValue);
    }
    // An array of entries whose states are given, each otherwise tagged by
    // its position in byte +0x0C so that moves can be followed.
    void PutStates(u32 array, const std::vector<u32>& states) {
        for (u32 i = 0; i < states.size(); i++) {
            Fill(array + 32 * i, 32, static_cast<u8>(0x40 + i));
            Put8(array + 32 * i, states[i]);
        }
    }
};

} // namespace scenetest
