// The fixture of the scene sprites: overlay 11 (and overlay 10 beside it)
// loaded, the manager's pool words and display globals planted, a created
// manager, and sprites in a test area.
#pragma once

#include <map>

#include "game/overlays/ov11/display/scene_sprites/sprite_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace spritetest {
using namespace ov11test;
using namespace ov11sprite;

class SceneSpriteTest : public Ov11Test {
protected:
    static constexpr u32 kMgr = 0x02110000;     // the manager block
    static constexpr u32 kSprites = 0x02120000; // sprites, 0x100 apart
    static constexpr u32 kRequest = 0x02128000; // a request triple
    // Display globals behind the planted pool words.
    static constexpr u32 kOverride1 = 0x021A0000, kOverride2 = 0x021A0010, kPrio = 0x021A0020, kSettings = 0x021A0040,
                         kResetWord = 0x021A0080, kCounter = 0x021A0084, kOrigins = 0x021A0090,
                         kDiagLocations = 0x021A00C0, kPanelConstant = 0x0201C024;
    static constexpr u32 kNoSpanFormat = 0x021A0100, kFullFormat = 0x021A0110;

    void SetUp() override {
        Ov11Test::SetUp();
        PlantOverlaySignature(10);
        const u32 pointer = PlantPool(0x022F467C);
        for (u32 pool : {0x022F4818u, 0x022F508Cu, 0x022F5270u}) Plant32(pool, pointer);
        Plant32(pointer, kMgr);
        for (u32 pool : {0x022F4680u, 0x022F472Cu, 0x022F47E8u}) Plant32(pool, kOverride1);
        for (u32 pool : {0x022F4684u, 0x022F47B4u, 0x022F47ECu}) Plant32(pool, kOverride2);
        for (u32 pool : {0x022F4730u, 0x022F47B8u, 0x022F47F0u}) Plant32(pool, kPrio);
        Plant32(0x022F4688, kSettings);
        Plant32(0x022F46B0, kResetWord);
        Plant32(0x022F5B84, kCounter);
        Plant32(0x022F5900, kCounter);
        Plant32(0x022F5090, kDiagLocations);
        Plant32(0x022F5098, kNoSpanFormat);
        Plant32(0x022F5094, kFullFormat);
        Plant32(kPanelConstant, 0xFFFF);
        // The view origin table as the placement routines reach it: x and y words.
        Plant32(0x022F52E0, kOrigins);
        for (u32 pool : {0x022F58F8u, 0x022F5B64u}) Plant32(pool, kOrigins);
        for (u32 pool : {0x022F58FCu, 0x022F5A6Cu, 0x022F5B68u}) Plant32(pool, kOrigins + 4);
    }

    // A recording double in place of an overlay-10 routine.
    void Ov10Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(10, address, std::move(action)); }

    // The manager as SpriteMgrCreate leaves it; the calls it made are forgotten.
    void CreateManager() {
        Returns(MemAlloc_routine.address, kMgr);
        Ov10Double(Ov10Fn2bda84_routine.address);
        Ov10Double(Ov10Fn2bdb80_routine.address);
        Spy(KindSpriteSetup_routine.address);
        Call(SpriteMgrCreate_routine, {});
        ForgetCalls();
    }

    static u32 Sprite(u32 i) { return kSprites + 0x100 * i; }
    // A sprite of kind A or B with no graphics, ready for the allocator: no
    // flags, no resource, no effect, no motion; the object record and the
    // rest poisoned.
    void BlankSprite(u32 s, bool kindB = false) {
        Poison(s, kSprSize);
        for (u32 half : {kSprFlags, kSprRes, kSprUnits, kSprSlots, kSprFxId, kSprSpeed, kSprStepAcc, kSprBlink,
                         kSprRecFlags, kSprRecFlags2})
            Put16(s + half, 0);
        for (u32 byte : {kSprRestart, kSprFxAnchor}) Put8(s + byte, 0);
        Put8(s + kSprRequest, kindB ? 1 : 0);
        Put16(s + kSprFirstUnit, kNone);
        Put16(s + kSprFirstSlot, kNone);
        Put8(s + kSprSlotId, kNone);
        Put16(s + kSprFxState, kNone);
        Put16(s + kSprFxHandle, kNone);
    }
    // The allocator's calls; outside a test's own watch, every store to a sprite field or a table word has
    // the field's width.
    u32 Alloc(u32 s, s32 units, s32 slots) {
        Put16(kRequest + 2, static_cast<u32>(units));
        Put16(kRequest + 4, static_cast<u32>(slots));
        return CallSeeingWidths(SpriteGfxAlloc_routine, {s, kRequest});
    }
    void Free(u32 s) { CallSeeingWidths(SpriteGfxFree_routine, {s}); }

    struct Span {
        u32 state;
        s32 first, count;
        bool operator==(const Span&) const = default;
    };
    std::vector<Span> Spans(bool kindB = false) {
        const u32 table = kMgr + (kindB ? kMgrSpansB : kMgrSpansA);
        std::vector<Span> out;
        for (u32 i = 0; i < Peek32(table + kTabUsed); i++) {
            const u32 e = Peek32(table + kTabEntries) + kSpanSize * i;
            out.push_back({Peek32(e), static_cast<s16>(Peek16(e + 4)), static_cast<s16>(Peek16(e + 6))});
        }
        return out;
    }
    u32 SlotState(u32 i, bool kindB = false) {
        return Peek32(kMgr + (kindB ? kMgrSlotsB : kMgrSlotsA) + kSlotSize * i + kSlotState);
    }
    u32 SlotOwner(u32 i, bool kindB = false) {
        return Peek32(kMgr + (kindB ? kMgrSlotsB : kMgrSlotsA) + kSlotSize * i + kSlotOwner);
    }
    s32 S16(u32 address) { return static_cast<s16>(Peek16(address)); }

    // The width of a sprite field or a manager table word at `a`, 0 for any other byte (the embedded object
    // record is its own routines', which clear it bytewise).
    static u32 FieldWidth(u32 a) {
        static const std::map<u32, u32> sprite = {
            {kSprRes, 2},     {kSprUnitsWanted, 2}, {kSprSlotsWanted, 2}, {kSprFlags, 2},       {kSprFirstUnit, 2},
            {kSprUnits, 2},   {kSprFirstSlot, 2},   {kSprSlotId, 1},      {kSprSlots, 2},       {kSprFxState, 2},
            {kSprFxId, 2},    {kSprFxHandle, 2},    {kSprFxAnchor, 1},    {kSprDepthBase, 4},   {kSprSpeed, 2},
            {kSprStepAcc, 2}, {kSprBlink, 2},       {kSprBlinkShown, 2},  {kSprBlinkHidden, 2}, {kSprRestart, 1},
            {kSprWorldX, 4},  {kSprWorldY, 4},      {kSprPlaced, 4}};
        if (a >= kSprites && a < kSprites + 0x100 * 16) {
            const auto it = sprite.find((a - kSprites) % 0x100);
            return it == sprite.end() ? 0 : it->second;
        }
        for (const auto& [slots, n] : {std::pair{kMgrSlotsA, kSlotsA}, std::pair{kMgrSlotsB, kSlotsB}})
            if (a >= kMgr + slots && a < kMgr + slots + n * kSlotSize && (a - kMgr - slots) % kSlotSize == kSlotState)
                return 4;
        if (a == kMgr + kMgrSpansA + kTabUsed || a == kMgr + kMgrSpansB + kTabUsed) return 4;
        // The span entries of both tables: a state word, then the first unit and the count as halfwords.
        if (a >= kMgr + kMgrEntriesA && a < kMgr + kMgrSlotsA) {
            const u32 at = (a - kMgr - kMgrEntriesA) % kSpanSize;
            return at == kSpanState ? 4 : at == kSpanFirst || at == kSpanCount ? 2 : 0;
        }
        return 0;
    }
    // Every store of the call to a sprite field or a manager table word is as wide as the field: a small value
    // over a small one shows no other way, nor a wider one whose neighbour a later store writes over.
    void CheckStoreWidths(MemoryWatch& watch) override { watch.ExpectFieldWidths(FieldWidth); }
};

} // namespace spritetest
