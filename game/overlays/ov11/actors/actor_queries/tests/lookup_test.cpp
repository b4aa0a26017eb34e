// Lookup by id and the per-actor script queries over real script contexts:
// the lowest slot wins for finds, every actor with the id counts for the
// kind-2 and kind-3 queries and starts, kind 1 resolves alias ids through the
// main program, and an id of -1 is never searched for.
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace lookup_test {
namespace {
using namespace actor_fixture;

constexpr u32 kRequest = 0x02130000;

struct KindRoutines {
    int kind;
    const fen::Routine *find, *busy, *state3, *waits, *start;
};
const KindRoutines kKinds[] = {
    {1, &EntityKind1FindSlot_routine, &EntityKind1ScriptBusy_routine, nullptr, &EntityKind1ScriptWaitsFor_routine,
     &EntityKind1StartScript_routine},
    {2, &EntityKind2FindSlot_routine, &EntityKind2ScriptBusy_routine, &EntityKind2ScriptInState3_routine,
     &EntityKind2ScriptWaitsFor_routine, &EntityKind2StartScript_routine},
    {3, &EntityKind3FindSlot_routine, &EntityKind3ScriptBusy_routine, &EntityKind3ScriptInState3_routine,
     &EntityKind3ScriptWaitsFor_routine, &EntityKind3StartScript_routine},
};

class ActorLookupTest : public ActorFixture {
protected:
    // Actors with id 7 in slots 2 and 5 and id 9 in slot 4, scripts idle.
    void Actors(int kind) {
        for (u32 s : {2u, 4u, 5u}) {
            Use(kind, s, s == 4 ? 9 : 7);
            ResetScript(kind, s);
        }
    }
    void Busy(int kind, u32 slot, u32 mode = 1) { SetFrame(Script(kind, slot), false, static_cast<s32>(mode), 2); }
    void WaitFor(int kind, u32 slot, u32 signal) { Put16(Script(kind, slot) + kCtxFrame + kFrWaitId, signal); }
    // A query: its whole effect is its answer.
    s32 Ask(const fen::Routine& routine, u32 r0, u32 r1 = 0) { return Signed(CallChanging(routine, {r0, r1}, {})); }
    // A start: only the contexts of `slots` change (the start's own bytes are its tests').
    u32 Start(const fen::Routine& routine, u32 id, u32 request, int kind, std::initializer_list<u32> slots) {
        std::vector<std::pair<u32, u32>> contexts;
        for (u32 s : slots) contexts.push_back({Script(kind, s), Script(kind, s) + kCtxSize});
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {id, 0, request}).r0;
        watch.ExpectChanges(watch.AsLeftWithin(contexts));
        return result;
    }
};

TEST_F(ActorLookupTest, FindTheLowestSlot) {
    for (const KindRoutines& k : kKinds) {
        SCOPED_TRACE(k.kind);
        Actors(k.kind);
        EXPECT_EQ(Ask(*k.find, 7), 2);
        EXPECT_EQ(Ask(*k.find, 9), 4);
        EXPECT_EQ(Ask(*k.find, 8), -1);
        EXPECT_EQ(Ask(*k.find, 0xFFFFFFFF), -1) << "-1 is not searched for among the free slots";
        // Kind 1 keeps only the low halfword; kinds 2 and 3 compare the whole word.
        EXPECT_EQ(Ask(*k.find, 0x12340007), k.kind == 1 ? 2 : -1);
        EXPECT_EQ(Ask(*k.find, 0x0000FFFF), -1);
        // An id of 0x8000 and up is a negative halfword.
        Use(k.kind, 6, 0x8007);
        EXPECT_EQ(Ask(*k.find, 0xFFFF8007), 6);
        EXPECT_EQ(Ask(*k.find, 0x8007), k.kind == 1 ? 6 : -1);
        // The search reaches the last slot.
        const u32 last = ActorKindOf(k.kind).slots - 1;
        Use(k.kind, last, 0x33);
        EXPECT_EQ(Ask(*k.find, 0x33), static_cast<s32>(last));
    }
}

TEST_F(ActorLookupTest, Kind1ResolvesTheAliasIds) {
    Actors(1);
    Busy(1, 4);
    WaitFor(1, 4, 3);
    Put16(kAlias + 0x18, 9);
    Put16(kAlias + 0x16, 7);
    Put16(kAlias + 0x14, 0xFFFF);
    EXPECT_EQ(Ask(EntityKind1FindSlot_routine, 46), 4);
    EXPECT_EQ(Ask(EntityKind1FindSlot_routine, 47), 2);
    EXPECT_EQ(Ask(EntityKind1FindSlot_routine, 48), -1);
    EXPECT_EQ(Ask(EntityKind1ScriptBusy_routine, 46), 1);
    EXPECT_EQ(Ask(EntityKind1ScriptWaitsFor_routine, 46, 3), 1);
    EXPECT_EQ(Ask(EntityKind1ScriptWaitsFor_routine, 46, 4), 0);
    EXPECT_EQ(Ask(EntityKind1ScriptWaitsFor_routine, 48, 4), 1) << "resolved to -1";
    // Kind 2 compares the raw id.
    Actors(2);
    EXPECT_EQ(Ask(EntityKind2FindSlot_routine, 46), -1);
}

TEST_F(ActorLookupTest, BusyAndState3AskEveryActorWithTheId) {
    for (const KindRoutines& k : kKinds) {
        SCOPED_TRACE(k.kind);
        Actors(k.kind);
        EXPECT_EQ(Ask(*k.busy, 7), 0) << "idle scripts";
        EXPECT_EQ(Ask(*k.busy, 0xFFFFFFFF), 0);
        Busy(k.kind, 5);
        Busy(k.kind, 4, 3);
        EXPECT_EQ(Ask(*k.busy, 7), 1) << "the second actor with the id is busy";
        if (k.state3) {
            EXPECT_EQ(Ask(*k.state3, 7), 0) << "busy, but not in state 3";
            EXPECT_EQ(Ask(*k.state3, 9), 1);
            EXPECT_EQ(Ask(*k.state3, 0xFFFFFFFF), 0);
        }
        // Next-door actors with one id: only the second is busy.
        for (u32 s : {0u, 1u}) {
            Use(k.kind, s, 0x55);
            ResetScript(k.kind, s);
        }
        Busy(k.kind, 1, 3);
        EXPECT_EQ(Ask(*k.busy, 0x55), 1) << "the slot after an idle match is asked too";
        if (k.state3) {
            EXPECT_EQ(Ask(*k.state3, 0x55), 1);
        }
        // Only the last slot's actor with an id is busy.
        const u32 last = ActorKindOf(k.kind).slots - 1;
        Use(k.kind, last, 0x44);
        ResetScript(k.kind, last);
        EXPECT_EQ(Ask(*k.busy, 0x44), 0);
        Busy(k.kind, last, 3);
        EXPECT_EQ(Ask(*k.busy, 0x44), 1);
        if (k.state3) {
            EXPECT_EQ(Ask(*k.state3, 0x44), 1);
        }
        EXPECT_EQ(Ask(*k.waits, 0x44, 5), 0);
    }
}

TEST_F(ActorLookupTest, WaitsFor) {
    for (const KindRoutines& k : kKinds) {
        SCOPED_TRACE(k.kind);
        Actors(k.kind);
        EXPECT_EQ(Ask(*k.waits, 7, 5), 1) << "no busy actor with the id";
        EXPECT_EQ(Ask(*k.waits, 0xFFFFFFFF, 5), 1);
        Busy(k.kind, 2);
        Busy(k.kind, 5);
        WaitFor(k.kind, 2, 5);
        WaitFor(k.kind, 5, 6);
        // Kind 1 answers for the first busy actor; kinds 2 and 3 for all of them.
        EXPECT_EQ(Ask(*k.waits, 7, 5), k.kind == 1 ? 1 : 0);
        EXPECT_EQ(Ask(*k.waits, 7, 6), 0);
        WaitFor(k.kind, 5, 5);
        EXPECT_EQ(Ask(*k.waits, 7, 5), 1);
    }
}

TEST_F(ActorLookupTest, ContextOfASlot) {
    Actors(1);
    EXPECT_EQ(CallChanging(EntityKind1Context_routine, {5}, {}), Script(1, 5));
    EXPECT_EQ(CallChanging(EntityKind1Context_routine, {3}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityKind1Context_routine, {0x10005}, {}), Script(1, 5)) << "a signed halfword index";
    // 0xFFFF is slot -1: the record before the table, not range-checked.
    const u32 before = Rec(1, 0) - kActorKind1.size;
    Put16(before + IdAt(1), 0x03FF); // used: only the whole halfword -1 is free
    EXPECT_EQ(CallChanging(EntityKind1Context_routine, {0xFFFF}, {}), Script(1, 0) - kActorKind1.size);
    Put16(before + IdAt(1), 0xFFFF);
    EXPECT_EQ(CallChanging(EntityKind1Context_routine, {0xFFFF}, {}), 0u);
}

TEST_F(ActorLookupTest, StartScripts) {
    Fill(kRequest, kStartRecordSize, 0);
    Fill(kRequest + 0x100, kStartRecordSize, 0); // the empty request
    Plant32(kRequest + kStartScript, 0x02201000);
    Plant32(kRequest + kStartCodeBase, 0x02200000);
    Plant32(kRequest + kStartDataBase, 0x02300000);
    Put8(kRequest + kStartByteArg, 0x87);
    Put16(kRequest + kStartMode, 1);
    // The started frame holds the request's own words: the request itself reached the start.
    const auto fromRequest = [this](u32 ctx) {
        const u32 fr = Fr(ctx);
        EXPECT_EQ((std::vector<u32>{Peek32(fr + kFrCodeBase), Peek32(fr + kFrScriptStart), Peek32(fr + kFrDataBase),
                                    Peek8(fr + kFrStartByteArg)}),
                  (std::vector<u32>{0x02200000, 0x02201000, 0x02300000, 0x87}));
    };
    Actors(1);
    EXPECT_EQ(Start(EntityKind1StartScript_routine, 3, kRequest, 1, {}), 0u) << "a free slot";
    Put16(Rec(1, 5) + IdAt(1), 0x05FF); // a used slot, though its id's low byte is 0xFF
    EXPECT_EQ(Start(EntityKind1StartScript_routine, 5, kRequest, 1, {5}), 1u);
    EXPECT_EQ(ModeOf(Script(1, 5)), 1);
    fromRequest(Script(1, 5));
    // An empty request starts nothing, and kind 1 still answers 1.
    EXPECT_EQ(Start(EntityKind1StartScript_routine, 4, kRequest + 0x100, 1, {4}), 1u);
    EXPECT_EQ(ModeOf(Script(1, 4)), -1);
    for (int kind : {2, 3}) {
        SCOPED_TRACE(kind);
        const KindRoutines& k = kKinds[kind - 1];
        Actors(kind);
        EXPECT_EQ(Signed(Start(*k.start, 7, kRequest, kind, {2, 5})), kind == 2 ? 1 : 0);
        EXPECT_EQ(ModeOf(Script(kind, 2)), 1);
        EXPECT_EQ(ModeOf(Script(kind, 5)), 1) << "every actor with the id";
        fromRequest(Script(kind, 2));
        fromRequest(Script(kind, 5));
        EXPECT_EQ(Signed(Start(*k.start, 8, kRequest, kind, {})), 0);
        EXPECT_EQ(Signed(Start(*k.start, 0xFFFFFFFF, kRequest, kind, {})), 0);
    }
}

} // namespace
} // namespace lookup_test
