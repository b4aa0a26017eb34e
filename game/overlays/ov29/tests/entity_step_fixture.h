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

template <class Self>
class EntityStepFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kFrameFlags = 0x02243000, kSightTest = 0x02243100, kHolder = 0x02243200,
                         kSecondState = 0x02270000, kDirectionTable = 0x02243300, kVectors = 0x02243400;
    static constexpr u32 kFrame = ModeWaitFrame_routine.address, kFrames = ModeWaitFrames_routine.address,
                         kYield = CoTaskYield_routine.address;

    // EntityStepFixture's set-up: EntityGridFixture's, then its own.
    void SetUpEntityStepFixture() {
        self().SetUpEntityGridFixture();
        self().Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) self().Plant32(pool, kFrameFlags);
        self().Ov29Through(kFrame, &ModeWaitFrame);
        self().Ov29Through(kFrames, &ModeWaitFrames);
        self().Ov29Through(ModeFrameStepPlain_routine.address, &ModeFrameStepPlain);
        self().Ov29Fake(kYield, [this](u32*) {
            frames++;
            if (onFrame) onFrame();
        });
        self().Plant32(0x022E2738, kSightTest);
        self().Fake(kSightTest, [this](u32* r) { return shown.count(r[0]) != 0 ? 1u : 0u; });
        self().Fill(kHolder, 0x20, 0);
        self().Fill(kSecondState, 0x1000, 0);
        self().Plant32(kHolderPool, kHolder);
        self().Plant32(kHolder + kHolderState, kSecondState);
        self().Put8(kSecondState + kSsRowWindow, kNoWindowWord);
        self().Put8(kSecondState + kSsMuteA, 1);
        // By the signs of dy (rows) and dx (columns).
        const u32 directions[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        self().Plant32(0x022E9088, kDirectionTable);
        for (u32 i = 0; i < 9; i++) self().Plant32(kDirectionTable + 4 * i, directions[i]);
        for (u32 d = 0; d < 8; d++) {
            self().Put16(kVectors + 4 * d, static_cast<u32>(kStepX[d] * 256));
            self().Put16(kVectors + 4 * d + 2, static_cast<u32>(kStepY[d] * 256));
        }
    }
    // The glide vectors behind a routine's two pool words.
    void PlantVectors(u32 xPool, u32 yPool) {
        self().Plant32(xPool, kVectors);
        self().Plant32(yPool, kVectors + 2);
    }

    u32 frames = 0;
    std::function<void()> onFrame;
    std::set<u32> shown;
};

class EntityStepFixture : public ov29test::ModeStateTest,
                          public EntityFixturePart<EntityStepFixture>,
                          public EntityGridFixturePart<EntityStepFixture>,
                          public EntityStepFixturePart<EntityStepFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpEntityStepFixture();
    }
};

} // namespace entity_step_fixture
