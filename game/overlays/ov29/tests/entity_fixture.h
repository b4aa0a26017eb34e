// The fixture of the grid entity routines: the grid mode's fixture with its
// ModeState block bound and the entity tables laid out over their fixed
// records (every list empty), the second list's graphics block table and the
// kind table behind their pool words, and helpers that put actors and
// objects into the lists.
#pragma once

#include <initializer_list>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tests/mode_state_test.h"

namespace entity_fixture {
using namespace ov29test;

// The kind table's division as the runtime's hook answers it; not recorded,
// so that call orders show only the doubles of the routine's own callees.
inline void Divide() {
    fentest::SignedDivide(recomp.regs);
    fen::ReturnToLr();
}

template <class Self>
class EntityFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kSecondBlockTable = 0x02238000, kSecondBlockPool = 0x022E1F30;
    static constexpr u32 kSecondBlockBytes = 174;
    // The kind side table KindDefByteByMod reads (2 bytes per kind mod 600).
    static constexpr u32 kKindByMod = 0x02239000;
    // Tests keep their own records from here.
    static constexpr u32 kScratch = 0x02240000;

    // EntityFixture's own set-up, after ModeStateTest's.
    void SetUpEntityFixture() {
        self().BindModeState();
        self().Plant32(kSecondBlockPool, kSecondBlockTable);
        self().Plant32(0x02052818, kKindByMod);
        self().Double(HookDivS32_routine.address, &Divide);
        LayOutTables();
    }

    // The tags of the frames waited through ModeWaitFrame and ModeWaitFrames,
    // one per frame, in order.
    static std::vector<u32> FrameTags() {
        std::vector<u32> tags;
        for (const fentest::Call& c : fentest::callLog.calls) {
            if (c.address == ModeWaitFrame_routine.address) tags.push_back(c.r0);
            if (c.address == ModeWaitFrames_routine.address)
                for (u32 i = 0; i < c.r0; i++) tags.push_back(c.r1);
        }
        return tags;
    }
    // The recorded calls to the given addresses, in order.
    static std::vector<u32> OrderOf(std::initializer_list<u32> addresses) {
        std::vector<u32> out;
        for (u32 a : fentest::callLog.Order())
            for (u32 want : addresses)
                if (a == want) out.push_back(a);
        return out;
    }

    // The pointer tables over their records, every record free, the third
    // list empty: the state the mode's table set-up leaves.
    void LayOutTables() {
        for (u32 i = 0; i < kPartySlots; i++)
            Bind(kMsEntityPtrTable + 4 * i, kMsPartyEntities + i * kGridEntityBytes);
        for (u32 j = 0; j < kSecondListSlots; j++)
            Bind(kMsSecondListPtrs + 4 * j, kMsSecondListEntities + j * kGridEntityBytes);
        for (u32 k = 0; k < kThirdListSlots; k++) self().Plant32(Ms(kMsThirdListPtrs) + 4 * k, 0);
        for (u32 k = 0; k < kPoolRecords; k++) {
            Bind(kMsPoolTableA + 4 * k, kMsPoolA + k * kGridEntityBytes);
            Bind(kMsPoolTableB + 4 * k, kMsPoolB + k * kGridEntityBytes);
        }
        Bind(kMsSingleRecordPtr, kMsSingleRecord);
    }

    static constexpr u32 Ms(u32 offset) { return Self::kModeStateBlock + offset; }
    // The real tile lookups over the bound ModeState's tiles, in place of a
    // fixture's doubles of them: the pointer table as InitTileTable builds
    // it, the word naming `defaultTile` behind both lookups' default words
    // and GridCellLookup's scratch record, which takes a copy of the default
    // tile for a position outside the grid.
    void UseRealTileLookups(u32 defaultTile, u32 defaultTileWord, u32 scratch) {
        self().RemoveRow(GetTilePtr_routine.address);
        self().RemoveRow(GridCellLookup_routine.address);
        self().PlantTileLookups(Ms(kMsTiles), defaultTile, defaultTileWord, scratch);
    }
    // Record of EntityPtrTable slot 0-19 (party 0-3, second list 4-19).
    static constexpr u32 Actor(u32 slot) {
        return slot < kPartySlots ? Ms(kMsPartyEntities) + slot * kGridEntityBytes
                                  : Ms(kMsSecondListEntities) + (slot - kPartySlots) * kGridEntityBytes;
    }
    static constexpr u32 ActorData(u32 slot) { return Ms(kMsEntityData) + slot * kDataBytes; }
    static constexpr u32 Kind3(u32 k) { return Ms(kMsPoolA) + k * kGridEntityBytes; }
    static constexpr u32 Kind2(u32 k) { return Ms(kMsPoolB) + k * kGridEntityBytes; }
    static constexpr u32 Special() { return Ms(kMsSingleRecord); }
    u32 Slot(u32 slot) { return self().Peek32(Ms(kMsEntityPtrTable) + 4 * slot); }

    // An actor in EntityPtrTable slot 0-19 with its data block bound.
    u32 PutActor(u32 slot, u32 kindId = 1) {
        const u32 e = Actor(slot);
        self().Plant32(e + kEntKind, kKindActor);
        self().Plant32(e + kEntData, ActorData(slot));
        self().Put8(e + kEntActive, 1);
        self().Put16(ActorData(slot) + kDataKindId, kindId);
        self().Put8(ActorData(slot) + kDataSide, slot < kPartySlots ? 0 : 1);
        return e;
    }
    void Free(u32 entity) { self().Plant32(entity + kEntKind, kKindFree); }

    // The side-table byte of a kind: 0 for no blocks, 1 to 6 give 6, above 6 itself.
    void KindBlocks(u32 kind, u32 byte) { self().Put8(kKindByMod + 2 * (kind % 600), byte); }

    s32 S16(u32 address) { return static_cast<s16>(self().Peek16(address)); }
    s32 S32(u32 address) { return static_cast<s32>(self().Peek32(address)); }

private:
    void Bind(u32 slotOffset, u32 recordOffset) {
        self().Plant32(Ms(slotOffset), Ms(recordOffset));
        self().Plant32(Ms(recordOffset) + kEntKind, kKindFree);
    }
};

class EntityFixture : public ov29test::ModeStateTest, public EntityFixturePart<EntityFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpEntityFixture();
    }
};

} // namespace entity_fixture
