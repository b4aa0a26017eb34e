// The grid mode's fixture: GameTest with overlay 29 loaded (its signature
// words planted), a ModeState block bound through the mode-state pointer
// word, pool words that name globals in a test area, and doubles at
// overlay-29 addresses.
#pragma once

#include <functional>
#include <utility>

#include "game/overlays/ov29/layout.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov29test {
using namespace ov29;

class ModeStateTest : public fentest::GameTest {
public:
    // The parts a fixture composes (WithX<Self>) reach the shared fixture's
    // helpers through the fixture.
    using GameTest::AddRows, GameTest::Bytes, GameTest::Call, GameTest::CallAt, GameTest::CallLong,
        GameTest::CallOnGame, GameTest::CallOrder, GameTest::CallsTo, GameTest::CallWith, GameTest::Double,
        GameTest::Fake, GameTest::Fill, GameTest::Install, GameTest::Linked, GameTest::MarkPassThrough, GameTest::nds,
        GameTest::Peek16, GameTest::Peek32, GameTest::Peek8, GameTest::Plant32, GameTest::PlantBytes,
        GameTest::PlantOverlaySignature, GameTest::PlantString, GameTest::PlantStringWordTest, GameTest::Put16,
        GameTest::Put8, GameTest::Reg, GameTest::RemoveRow, GameTest::Returns, GameTest::RunOnGame, GameTest::Script,
        GameTest::Spy, GameTest::String, GameTest::kStackTop;

    // The bound ModeState block; tests keep their own records above it.
    static constexpr u32 kModeStateBlock = 0x02100000;
    static constexpr u32 kData = 0x02180000;
    static constexpr u32 kGlobals = 0x02190000; // the globals of planted pool words

    void SetUp() override {
        GameTest::SetUp();
        PlantOverlaySignature(29);
    }

    // Fills the block with `fill` and publishes it through the pointer word.
    u32 BindModeState(u8 fill = 0) {
        Fill(kModeStateBlock, kModeStateMinBytes, fill);
        Plant32(kModeStatePointerWord, kModeStateBlock);
        return kModeStateBlock;
    }
    u32 Ms8(u32 field) { return Peek8(kModeStateBlock + field); }
    u32 Ms16(u32 field) { return Peek16(kModeStateBlock + field); }
    u32 Ms32(u32 field) { return Peek32(kModeStateBlock + field); }
    void SetMs8(u32 field, u32 value) { Put8(kModeStateBlock + field, value); }
    void SetMs16(u32 field, u32 value) { Put16(kModeStateBlock + field, value); }
    void SetMs32(u32 field, u32 value) { Plant32(kModeStateBlock + field, value); }

    // A pool word holding the address of a fresh zeroed global in the test
    // area; returns that address.
    u32 PlantPool(u32 pool, u32 bytes = 0x40) {
        const u32 global = kGlobals + nextGlobal_;
        nextGlobal_ += (bytes + 0x3F) & ~0x3Fu;
        Fill(global, bytes, 0);
        Plant32(pool, global);
        return global;
    }

    // A recording double at an address of an overlay (a test row of that
    // overlay, so that it answers before a linked routine there).
    void OverlayDouble(u8 overlay, u32 address, fentest::DoubleAction action = {}) {
        RecompNative native = fentest::callLog.Recorder(address, std::move(action));
        ASSERT_NE(native, nullptr) << "more recording doubles than CallLog::kSlots";
        AddRows({RegistryEntry{address, 0, overlay, 0, 0, native}});
        recomp.directCallsViaRegistry = true;
    }
    void Ov29Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(29, address, std::move(action)); }
    template <class Body>
    void Ov29Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            Ov29Double(address, fentest::DoubleAction(std::move(body)));
        else
            Ov29Double(address, fentest::ResultOf(std::move(body)));
    }
    void Ov29Returns(u32 address, u32 value) { Ov29Double(address, fentest::ReturnsValue(value)); }
    // A recording double that runs the real routine `real` (the linked
    // native of `address`): the call shows in call orders and counts, `before`
    // may set the state the routine reads, the routine does the work.
    void OverlayThrough(u8 overlay, u32 address, void (*real)(), std::function<void(u32*)> before = {}) {
        ASSERT_NE(real, nullptr) << "not translated";
        MarkPassThrough(address);
        OverlayDouble(overlay, address, [real, before = std::move(before)](u32* r) {
            if (before) before(r);
            real();
        });
    }
    void Ov29Through(u32 address, void (*real)(), std::function<void(u32*)> before = {}) {
        OverlayThrough(29, address, real, std::move(before));
    }
    // The same for a routine of the main program.
    void MainThrough(u32 address, void (*real)()) {
        ASSERT_NE(real, nullptr) << "not translated";
        MarkPassThrough(address);
        Spy(address, [real](u32*) { real(); });
    }

    // The party leader as GetPartyLeader finds it in its cache word; 0 leaves
    // the cache empty, so that it looks through the party slots.
    void CacheLeader(u32 leader) {
        constexpr u32 kLeaderCachePool = 0x022E95EC, kLeaderCell = 0x0239BF00;
        Plant32(kLeaderCachePool, kLeaderCell);
        Plant32(kLeaderCell, leader);
    }

    // The grid kind's routine that CallWithGridKindTable jumps to through its
    // word, a ROM routine without a translation: at a test address, answering
    // `answer()` for the grid-kind table index, which it checks.
    static constexpr u32 kGridKindTableWord = 0x02336220, kGridKindTableTarget = 0x0239BE00;
    void UseGridKindTableTarget(std::function<u32()> answer) {
        Plant32(kGridKindTableWord, kGridKindTableTarget);
        Fake(kGridKindTableTarget, [this, answer = std::move(answer)](u32* r) {
            EXPECT_EQ(r[0], static_cast<u32>(static_cast<s16>(Ms16(kMsLayoutId)))) << "the grid-kind table index";
            return answer();
        });
    }
    void UseGridKindTableTarget(u32 answer) {
        UseGridKindTableTarget([answer] { return answer; });
    }
    // The grid-kind table GridKindTableByte reads through its word: 16
    // entries of 12 bytes, each with `byte` first.
    static constexpr u32 kGridKindTableByteWord = 0x02337EBC, kGridKindEntries = 0x0239BD00;
    void UseGridKindTable(u32 byte) {
        Plant32(kGridKindTableByteWord, kGridKindEntries);
        Fill(kGridKindEntries, 16 * 12, 0);
        for (u32 i = 0; i < 16; i++) Put8(kGridKindEntries + 12 * i, byte);
    }

    // The ROM's condition test behind EntityHasCondition's word for tests
    // whose entities hold no condition: (entity, condition below 128) -> 0,
    // not recorded, so that call orders show the veneer alone.
    static constexpr u32 kConditionTestWord = 0x02301D80, kNoConditionTest = 0x0239BE10;
    void UseNoConditions() {
        Plant32(kConditionTestWord, kNoConditionTest);
        Double(kNoConditionTest, [] {
            u32* r = recomp.regs;
            EXPECT_LT(r[1], 128u) << "a condition number";
            r[0] = 0;
            fen::ReturnToLr();
        });
    }

    // EffectTargetCheck's list of the +0xD2 states that make an effect target
    // (ended by 0) behind its word.
    static constexpr u32 kEffectTargetStatesWord = 0x02324694, kEffectTargetStates = 0x0239BDC0;
    void UseEffectTargetStates(std::initializer_list<u32> states) {
        Plant32(kEffectTargetStatesWord, kEffectTargetStates);
        u32 at = kEffectTargetStates;
        for (u32 s : states) Put8(at++, s);
        Put8(at, 0);
    }

    // The fixed-kind table (12 bytes a grid kind, 256 kinds) behind the words
    // of FixedKindFlagA to C and FixedKindByteD to F, which read bytes 0 to 5
    // of an entry in that order; every byte `fill`.
    static constexpr u32 kFixedKindTable = 0x023D2000;
    enum FixedKindField : u32 { kFixedFlagA, kFixedFlagB, kFixedFlagC, kFixedByteD, kFixedByteE, kFixedByteF };
    void UseFixedKindTable(u32 fill) {
        const u32 pools[6] = {0x023440D8, 0x02344108, 0x02344138, 0x0234415C, 0x02344174, 0x0234418C};
        for (u32 k = 0; k < 6; k++) Plant32(pools[k], kFixedKindTable + k);
        Fill(kFixedKindTable, 12 * 256, static_cast<u8>(fill));
    }
    void FixedKind(u32 kind, FixedKindField field, u32 value) { Put8(kFixedKindTable + 12 * kind + field, value); }

    // The overview map behind the words of its painting and state routines,
    // with no glyph container loaded and drawing off: DrawGridTiles and
    // RedrawGridArea paint nothing (RedrawGridArea still asks for the whole
    // upload), the leader's position and the switch bytes land in the record,
    // the palette rows are not loaded. The main program's grid-mode bytes
    // behind their accessors are all 0, unless the test keeps its own.
    static constexpr u32 kOverviewRecord = 0x0239BC00, kOverviewSwitches = 0x0239BC40,
                         kOverviewGlyphDefaults = 0x0239BC60, kGridModeBytes = 0x0239BC80;
    void UseOverviewWithoutGlyphs(bool gridModeBytes = true) {
        Fill(kOverviewRecord, 0x20, 0);
        Fill(kOverviewSwitches, 8, 0);
        Fill(kOverviewGlyphDefaults, 4, 0);
        Fill(kGridModeBytes, 16, 0);
        for (u32 pool : {0x02338F20u, 0x02338F34u, 0x02338F54u, 0x02338F64u, 0x02339CE4u, 0x023398CCu, 0x02339D78u,
                         0x02339FCCu, 0x0233A158u, 0x0233A1B8u, 0x023391B8u})
            Plant32(pool, kOverviewRecord);
        for (u32 pool : {0x02338F44u, 0x023398D0u, 0x023391BCu}) Plant32(pool, kOverviewSwitches);
        Plant32(0x023398C4, kOverviewGlyphDefaults);
        Plant32(0x023398C8, kModeStatePointerWord);
        if (!gridModeBytes) return;
        for (u32 pool : {0x0204AEACu, 0x0204AEBCu, 0x0204AECCu, 0x0204AEDCu, 0x0204AF54u})
            Plant32(pool, kGridModeBytes);
    }
    // The leader's position the overview record holds (s16 x, s16 y).
    std::pair<u32, u32> OverviewLeader() { return {Peek16(kOverviewRecord + 2), Peek16(kOverviewRecord + 4)}; }

    // The real GetTilePtr and GridCellLookup over 56 x 32 tile records from
    // `tiles` (rows of 1120 bytes): the pointer table as InitTileTable sets it
    // up, `defaultTile` behind the word `defaultWord` that both lookups' pool
    // words name, and `scratch` where GridCellLookup copies it outside the grid.
    void PlantTileLookups(u32 tiles, u32 defaultTile, u32 defaultWord, u32 scratch) {
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++)
                Plant32(kModeStateBlock + kMsTilePtrTable + y * kTilePtrRowBytes + 4 * x,
                        tiles + y * kTileRowBytes + x * kTileBytes);
        for (u32 pool : {kTilePtrDefaultPool, kCellLookupDefaultPool}) Plant32(pool, defaultWord);
        Plant32(kCellLookupScratchPool, scratch);
        Plant32(defaultWord, defaultTile);
        Fill(scratch, kTileBytes, 0);
    }
    static constexpr u32 kTilePtrDefaultPool = 0x0233615C, kCellLookupDefaultPool = 0x023361C8,
                         kCellLookupScratchPool = 0x023361CC;

    // The real FileKindLoad (recorded) over a one-kind buffer of zero step
    // records that already holds the kind asked for: loading another kind
    // would read the game's pack file, which the tests do not have.
    void UseLoadedKindSteps() {
        const u32 cell = PlantPool(0x02053844, 4);
        PlantPool(0x02053848, 12 * 256);
        MarkPassThrough(FileKindLoad_routine.address);
        Spy(FileKindLoad_routine.address, [cell](u32* r) {
            RecompWrite16(cell, r[1] % 600);
            FileKindLoad();
        });
    }

    // The two scroll layers LayerObjectsShown asks behind its words, in use;
    // `shown` sets the first one's shown byte, the second stays hidden.
    void UseScrollLayersShown(bool shown) {
        constexpr u32 kLayerBytes = 0x280, kMode = 576, kShown = 621;
        if (scrollLayers_ == 0) {
            scrollLayers_ = PlantPool(0x023389BC, kLayerBytes);
            PlantPool(0x023389C0, kLayerBytes);
        }
        for (u32 layer : {scrollLayers_, Peek32(0x023389C0)}) Put8(layer + kMode, 1);
        Put8(scrollLayers_ + kShown, shown ? 1 : 0);
    }

    // Forgets the calls the doubles saw; the doubles stay.
    static void ForgetCalls() { fentest::callLog.calls.clear(); }

private:
    u32 nextGlobal_ = 0;
    u32 scrollLayers_ = 0;
};

} // namespace ov29test
