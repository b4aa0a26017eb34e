// The entity fixture with the grid mode's frame waits and sight test run for
// real: ModeWaitFrame and ModeWaitFrames (recorded, so that their tags show)
// over the real plain frame step, the scheduler's yield counting the frames
// and running a test's per-frame work, and EntityShownCheck over a sight
// test that answers from the test's set of shown entities; DirectionBetween
// over its 3 x 3 table and a table of glide vectors (a tile in 24 frames);
// the message
// state behind its holder with the rows idle and the log muted, so that the
// real message routines return once they have been called.
#pragma once

#include <functional>
#include <set>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"

namespace entity_step_fixture {
using namespace entity_grid_fixture;

class EntityStepFixture : public EntityGridFixture {
public:
    static constexpr u32 kFrameFlags = 0x02243000, kSightTest = 0x02243100, kHolder = 0x02243200,
                         kSecondState = 0x02270000, kDirectionTable = 0x02243300, kVectors = 0x02243400;
    static constexpr u32 kFrame = ModeWaitFrame_routine.address, kFrames = ModeWaitFrames_routine.address,
                         kYield = CoTaskYield_routine.address;

    void SetUp() override {
        EntityGridFixture::SetUp();
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrameFlags);
        Ov29Through(kFrame, &ModeWaitFrame);
        Ov29Through(kFrames, &ModeWaitFrames);
        Ov29Through(ModeFrameStepPlain_routine.address, &ModeFrameStepPlain);
        Ov29Fake(kYield, [this](u32*) {
            frames++;
            if (onFrame) onFrame();
        });
        Plant32(0x022E2738, kSightTest);
        Fake(kSightTest, [this](u32* r) { return shown.count(r[0]) != 0 ? 1u : 0u; });
        Fill(kHolder, 0x20, 0);
        Fill(kSecondState, 0x1000, 0);
        Plant32(kHolderPool, kHolder);
        Plant32(kHolder + kHolderState, kSecondState);
        Put8(kSecondState + kSsRowWindow, kNoWindowWord);
        Put8(kSecondState + kSsMuteA, 1);
        // By the signs of dy (rows) and dx (columns).
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        Plant32(0x022E9088, kDirectionTable);
        for (u32 i = 0; i < 9; i++) Plant32(kDirectionTable + 4 * i, directions[i]);
        for (u32 d = 0; d < 8; d++) {
            Put16(kVectors + 4 * d, static_cast<u32>(kStepX[d] * 256));
            Put16(kVectors + 4 * d + 2, static_cast<u32>(kStepY[d] * 256));
        }
    }
    // The glide vectors behind a routine's two pool words.
    void PlantVectors(u32 xPool, u32 yPool) {
        Plant32(xPool, kVectors);
        Plant32(yPool, kVectors + 2);
    }

    u32 frames = 0;
    std::function<void()> onFrame;
    std::set<u32> shown;
};

} // namespace entity_step_fixture
