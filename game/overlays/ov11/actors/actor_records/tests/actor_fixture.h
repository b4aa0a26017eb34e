// The fixture of the actor managers: overlay 11 loaded, the four managers'
// globals behind every pool word that names them, their tables in guest
// memory with every slot free, and the main program's alias record.
#pragma once

#include "game/main/roster/layout.h"
#include "game/overlays/ov11/actors/actor_records/actor_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace actor_fixture {
using namespace ov11test;

class ActorFixture : public Ov11Test {
protected:
    static constexpr u32 kBlock = 0x02110000, kTable1 = 0x02111000, kTable2 = 0x02115000, kTable3 = 0x02118000,
                         kAreas = 0x0211B000;
    static constexpr u32 kG1 = 0x0211C000, kG2 = 0x0211C010, kG3 = 0x0211C020, kGArea = 0x0211C030;
    static constexpr u32 kAlias = 0x0211C100;                           // the main program's alias record
    static constexpr u32 kValueCodes = 0x0211D000;                      // its value-code table: no code rewritten
    static constexpr u32 kRosterPtr = 0x0211C180, kRoster = 0x021A0000; // its roster block: no member selected

    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(kG1, kBlock);
        Plant32(kG1 + 4, kTable1);
        Plant32(kG2, kTable2);
        Plant32(kG3, kTable3);
        Plant32(kGArea, kAreas);
        // clang-format off
        for (u32 pool : {0x022F7D14u, 0x022F7DD0u, 0x022F7E0Cu, 0x022F7E74u, 0x022F889Cu, 0x022F891Cu, 0x022F8A1Cu,
                         0x022F8988u, 0x022F90F0u, 0x022F9144u, 0x022F917Cu, 0x022F9218u, 0x022F8AA0u, 0x022F8B50u,
                         0x022F8BB0u, 0x022F8C14u, 0x022F8870u, 0x022F90B0u, 0x022F87B4u, 0x022F8818u, 0x022F9014u,
                         0x022F9070u, 0x022FBA18u})
            Plant32(pool, kG1);
        for (u32 pool : {0x022FBE00u, 0x022FBE48u, 0x022FBE70u, 0x022FBEC0u, 0x022FC6E0u, 0x022FC748u, 0x022FC838u,
                         0x022FC7B8u, 0x022FCD14u, 0x022FCCC0u, 0x022FCDACu, 0x022FCE44u, 0x022FC8BCu, 0x022FC634u,
                         0x022FC678u, 0x022FCC40u, 0x022FCC9Cu, 0x022FD50Cu})
            Plant32(pool, kG2);
        for (u32 pool : {0x022FD668u, 0x022FD6B0u, 0x022FD6D8u, 0x022FD728u, 0x022FDE80u, 0x022FDEE8u, 0x022FDFD0u,
                         0x022FDF50u, 0x022FE400u, 0x022FDDD4u, 0x022FDE18u, 0x022FE350u, 0x022FE3ACu, 0x022FE8C8u})
            Plant32(pool, kG3);
        for (u32 pool : {0x022FEA24u, 0x022FEA6Cu, 0x022FEA94u, 0x022FEE8Cu, 0x022FEDF0u})
            Plant32(pool, kGArea);
        // clang-format on
        for (int kind = 1; kind <= 4; kind++) {
            Poison(Table(kind), Slots(kind) * Size(kind));
            for (u32 slot = 0; slot < Slots(kind); slot++) Put16(Rec(kind, slot) + IdAt(kind), 0xFFFF);
        }
        for (u32 pool : {0x02065494u, 0x02065B4Cu, 0x02065B5Cu, 0x02065B6Cu, 0x02065B7Cu}) Plant32(pool, kAlias);
        Plant32(0x02065498, kValueCodes);
        Fill(kValueCodes, 0x800, 0);
        Fill(kAlias, 0x20, 0);
        // The alias resolution asks the roster for the selected member (team 0's, none).
        Plant32(0x020568D8, kRosterPtr);
        Plant32(kRosterPtr, kRoster);
        Put8(kRoster + roster::kBlockCurTeam, 0);
        Put16(kRoster + roster::kBlockSelected, 0xFFFF);
    }

    // Kinds 1 to 3, and 4 for the areas.
    static u32 Table(int kind) { return kind == 1 ? kTable1 : kind == 2 ? kTable2 : kind == 3 ? kTable3 : kAreas; }
    static u32 Slots(int kind) { return kind == 4 ? kAreaSlots : ActorKindOf(kind).slots; }
    static u32 Size(int kind) { return kind == 4 ? kAreaSize : ActorKindOf(kind).size; }
    static u32 IdAt(int kind) { return kind == 4 ? kAreaId : ActorKindOf(kind).id; }
    static u32 Rec(int kind, u32 slot) { return Table(kind) + slot * Size(kind); }

    // A placed, active actor with the id in the slot.
    void Use(int kind, u32 slot, u32 id) {
        Put16(Rec(kind, slot) + IdAt(kind), id);
        if (kind != 4) Put8(Rec(kind, slot) + ActorKindOf(kind).active, 1);
    }
    s32 IdOf(int kind, u32 slot) { return static_cast<s16>(Peek16(Rec(kind, slot) + IdAt(kind))); }
    s32 S16(u32 address) { return static_cast<s16>(Peek16(address)); }
    s32 S32(u32 address) { return static_cast<s32>(Peek32(address)); }
    // The script context of an actor, both threads reset.
    u32 Script(int kind, u32 slot) { return Rec(kind, slot) + ActorKindOf(kind).script; }
    void ResetScript(int kind, u32 slot) { MakeContext(Script(kind, slot)); }
    // Signed results as the routines return them.
    static s32 Signed(u32 v) { return static_cast<s32>(v); }
};

} // namespace actor_fixture
