// The task tests' fixture: overlay 11 loaded, a bump allocator behind MemAlloc
// (blocks come filled with 0xA5, so that a field a routine forgets shows), and
// the main program's process sequencer running for real, so that requests are
// taken or refused and the start, update and exit routines of a descriptor run
// frame by frame as the scene mode's loop runs them.
#pragma once

#include "game/overlays/ov11/tests/ov11_test.h"

namespace task_fixture {
using namespace ov11test;

class TaskFixture : public Ov11Test {
protected:
    static constexpr u32 kHeap = 0x02200000, kHeapFill = 0xA5;
    static constexpr u32 kSeqCell = 0x02170000, kIdleDesc = 0x02170010, kIdleUpdate = 0x02160000;
    static constexpr u32 kNotOpen = 0xFFFFFFFE;

    void SetUp() override {
        Ov11Test::SetUp();
        heapNext_ = kHeap;
        nullAlloc_ = false;
        Fake(MemAlloc_routine.address, [this](u32* r) {
            if (nullAlloc_) return 0u;
            const u32 block = heapNext_;
            heapNext_ += (r[0] + 15) & ~15u;
            for (u32 i = 0; i < r[0]; i++) RecompWrite8(block + i, kHeapFill);
            return block;
        });
        Spy(MemFree_routine.address);
        // The sequencer's cell and idle descriptor, through every routine's pool words.
        for (u32 pool :
             {0x02034708u, 0x02034798u, 0x0203483Cu, 0x020348DCu, 0x02034970u, 0x02034A34u, 0x02034A7Cu, 0x02034C9Cu})
            Plant32(pool, kSeqCell);
        for (u32 pool : {0x0203470Cu, 0x0203479Cu, 0x020347ECu, 0x020348E0u, 0x02034CA0u}) Plant32(pool, kIdleDesc);
        Desc(kIdleDesc, 0, 0, kIdleUpdate);
        Returns(kIdleUpdate, 1);
        Spy(PromptSystemCreate_routine.address);
        Returns(IdDispatch37A_routine.address, 1); // every overlay group counts as loaded
        Call(ProcMgrCreate_routine, {});
        ForgetCalls();
    }

    // A descriptor of overlay group 0 with the given start, exit and update routines.
    void Desc(u32 at, u32 start, u32 exit, u32 update) {
        Plant32(at, 0), Plant32(at + 4, start), Plant32(at + 8, exit), Plant32(at + 12, update);
    }
    // One run of the sequencer, as the scene mode's frame loop makes it.
    void RunFrame() { Call(ProcMgrRun_routine, {}); }
    // Whether the descriptor is pending or current.
    bool Requested(u32 desc) { return Call(ProcIsRequested_routine, {desc}).r0 != 0; }

    s32 S8(u32 address) { return static_cast<fen::s8>(Peek8(address)); }
    s32 S16(u32 address) { return static_cast<s16>(Peek16(address)); }
    void FailAllocations() { nullAlloc_ = true; }
    u32 HeapNext() const { return heapNext_; }

private:
    u32 heapNext_ = kHeap;
    bool nullAlloc_ = false;
};

} // namespace task_fixture
