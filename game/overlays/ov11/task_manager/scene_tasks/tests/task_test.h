// The scene task manager's fixture: an idle manager in guest memory behind its
// pool word, task descriptors whose routines are recording doubles, and a
// host model of descriptor equality in place of the comparison routine.
#pragma once

#include "game/overlays/ov11/task_manager/scene_tasks/task_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace tasktest {
using namespace ov11tasks;
using ov11test::At16, ov11test::At32, ov11test::At8, ov11test::ChangedBytes, ov11test::MemoryWatch, ov11test::ZerosAt;

class SceneTaskTest : public ov11test::Ov11Test {
protected:
    static constexpr u32 kManager = 0x02120000;
    static constexpr u32 kNull = 0x02121000;        // the null descriptor
    static constexpr u32 kDescriptors = 0x02121100; // descriptors, 0x40 apart
    static constexpr u32 kRoutines = 0x02310000;    // their routines' doubles, 0x100 a descriptor

    void SetUp() override {
        Ov11Test::SetUp();
        managerWord_ = PlantPool(kManagerPool);
        Plant32(managerWord_, kManager);
        // An idle manager: nothing requested, no stop, no default start; the
        // padding poisoned.
        Poison(kManager, kMgrSize);
        Put8(kManager + kMgrRequested, 0);
        Put8(kManager + kMgrStopRequest, 0);
        Put8(kManager + kMgrDefaultPending, 0);
        Plant32(kManager + kMgrState, kTaskIdle);
        for (u32 i = 0; i < kDescSize; i += 4) Plant32(kNull + i, 0);
        CopyDescriptor(kManager + kMgrRequestedTask, kNull);
        CopyDescriptor(kManager + kMgrCurrentTask, kNull);
        // The comparison as the game defines it: busy and script hook take no part.
        Ov11Double(TaskDescEqual_routine.address, [this](u32* r) {
            const u32 a = r[0] != 0 ? r[0] : kNull, b = r[1] != 0 ? r[1] : kNull;
            r[0] = 1;
            for (u32 word :
                 {kDescId, kDescCreate, kDescRelease, kDescLateUpdate, kDescUpdate, kDescFrameHook, kDescDisplayHook})
                if (Peek32(a + word) != Peek32(b + word)) r[0] = 0;
        });
    }

    // Descriptor n with id n; routine words point at recording doubles that
    // answer with `results` (by word offset; 0 where absent).
    u32 Descriptor(u32 n, std::initializer_list<std::pair<u32, u32>> results = {}) {
        const u32 d = kDescriptors + 0x40 * n;
        Plant32(d + kDescId, 0x100 + n);
        for (u32 word = kDescCreate; word < kDescSize; word += 4) {
            const u32 routine = Routine(n, word);
            u32 result = 0;
            for (const auto& [w, value] : results)
                if (w == word) result = value;
            Returns(routine, result);
            Plant32(d + word, routine);
        }
        return d;
    }
    static u32 Routine(u32 n, u32 word) { return kRoutines + 0x100 * n + word * 4; }

    void CopyDescriptor(u32 to, u32 from) {
        for (u32 i = 0; i < kDescSize; i += 4) Plant32(to + i, Peek32(from + i));
    }
    std::vector<u8> DescriptorBytes(u32 d) { return Bytes(d, kDescSize); }
    void SetState(u32 state) { Plant32(kManager + kMgrState, state); }

    u32 managerWord_ = 0;
};

} // namespace tasktest
