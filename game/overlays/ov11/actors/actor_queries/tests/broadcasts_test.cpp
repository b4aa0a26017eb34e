// Ending all actor scripts and delivering signals over real script contexts:
// only used slots are reached, and the results are ORed.
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace broadcasts_test {
namespace {
using namespace actor_fixture;

struct Broadcasts {
    int kind;
    const fen::Routine *end, *signal;
};
const Broadcasts kKinds[] = {
    {1, &EntityKind1EndAllScripts_routine, &EntityKind1SignalAll_routine},
    {2, &EntityKind2EndAllScripts_routine, &EntityKind2SignalAll_routine},
    {3, &EntityKind3EndAllScripts_routine, &EntityKind3SignalAll_routine},
};

class ActorBroadcastTest : public ActorFixture {
protected:
    s32 WaitId(int kind, u32 slot, bool threadB) {
        return S16(Script(kind, slot) + (threadB ? kCtxSavedFrame : kCtxFrame) + kFrWaitId);
    }
    void Wait(int kind, u32 slot, bool threadB, u32 signal) {
        Put16(Script(kind, slot) + (threadB ? kCtxSavedFrame : kCtxFrame) + kFrWaitId, signal);
    }
};

TEST_F(ActorBroadcastTest, EndAll) {
    for (const Broadcasts& k : kKinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(Call(*k.end, {}).r0, 0u) << "an empty table";
        const u32 last = ActorKindOf(k.kind).slots - 1;
        for (u32 s : {0u, 4u, last}) ResetScript(k.kind, s);
        Use(k.kind, 0, 0x03FF); // used, though its id's low byte is 0xFF
        Use(k.kind, last, 3);
        SetFrame(Script(k.kind, 0), false, 1, 2);
        SetFrame(Script(k.kind, 4), false, 1, 2); // a free slot's stale context
        // Both frames of every used slot's context reset, the running one finished.
        std::vector<ChangedBytes> want;
        for (u32 s : {0u, last}) {
            const u32 ctx = Script(k.kind, s);
            want =
                Join({want, FrameResetBytes(Fr(ctx)), FrameResetBytes(Fr(ctx, true)), {At16(Fr(ctx) + kFrState, 6)}});
        }
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(*k.end, {}).r0, 1u);
        diff.ExpectChanges(want);
    }
}

TEST_F(ActorBroadcastTest, SignalAll) {
    for (const Broadcasts& k : kKinds) {
        SCOPED_TRACE(k.kind);
        EXPECT_EQ(Call(*k.signal, {5}).r0, 0u) << "an empty table";
        for (u32 s : {1u, 2u, 3u}) ResetScript(k.kind, s);
        Use(k.kind, 1, 3);
        Use(k.kind, 2, 4);
        Wait(k.kind, 1, false, 5);
        Wait(k.kind, 1, true, 5);
        Wait(k.kind, 2, false, 0x0105); // not 5: its high byte differs
        Wait(k.kind, 3, false, 5);      // free
        const u32 last = ActorKindOf(k.kind).slots - 1;
        ResetScript(k.kind, last);
        Use(k.kind, last, 0x80FF); // a negative id other than -1 is a used slot
        Wait(k.kind, last, true, 5);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(*k.signal, {7}).r0, 0u) << "nobody waits for 7";
        diff.ExpectUnchanged();
        MemoryWatch diff2 = WatchMemory();
        EXPECT_EQ(Call(*k.signal, {5}).r0, 1u);
        // Both threads in one call, the last slot too; a free slot is skipped.
        diff2.ExpectChanges({At16(Script(k.kind, 1) + kCtxFrame + kFrWaitId, 0xFFFF),
                             At16(Script(k.kind, 1) + kCtxSavedFrame + kFrWaitId, 0xFFFF),
                             At16(Script(k.kind, last) + kCtxSavedFrame + kFrWaitId, 0xFFFF)});
        EXPECT_EQ(Call(*k.signal, {5}).r0, 0u);
    }
}

} // namespace
} // namespace broadcasts_test
