// The fixture of the animation, display, condition, name and point
// routines: the planted grid of the entity fixture with the mode's real
// random generator and the main program's services (heap, texts by id,
// formatter), the live-entity copies run for real behind recorders, the real
// tile lookup behind CallWithEntityXY, the message state block behind its
// holder, the 128-byte text records, and helpers that put actors into the
// third list.
#pragma once

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/live_copies.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/message_state.h"

namespace animation_fixture {
using namespace entity_grid_fixture;

// The message state's holder, its block, the 128-byte text records.
inline constexpr u32 kHolder = 0x02270000, kSecond = 0x02271000, kTextRecords = 0x02273000;

template <class Self>
class AnimationFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    // AnimationFixture's set-up: EntityGridFixture's, then its own.
    void SetUpAnimationFixture() {
        self().SetUpEntityGridFixture();
        self().UseGenerator();
        self().Plant32(0x022E163C, GetTilePtr_routine.address); // CallWithEntityXY's tile lookup
        for (auto [address, real] : live_copies::kReal) self().Ov29Through(address, real);
    }
    // The message state block behind every pool word that names its holder.
    void UseSecondState() { ov29msg::PlantMessageState(*self().nds, kHolder, kSecond); }
    // The text records of TextBuffer128At and the texts by id.
    void UseTextRecords() {
        self().Plant32(0x02024FC4, kTextRecords);
        self().Fill(kTextRecords, 8 * 128, 0);
        self().UseTextsById();
    }
    static constexpr u32 TextRecord(u32 slot) { return kTextRecords + 128 * slot; }
    // Actor slot `slot` standing on (x, y) and put into third-list slot k.
    u32 ThirdActor(u32 k, u32 slot, s32 x = 10, s32 y = 10, u32 dir = 0) {
        const u32 e = self().Stand(slot, x, y, dir);
        self().Third(k, e);
        return e;
    }
    // The live-entity tests a routine asked, in order.
    static std::vector<u32> Asked(u32 copy) {
        std::vector<u32> out;
        for (const auto& c : Self::CallsTo(copy)) out.push_back(c.r0);
        return out;
    }
};

class AnimationFixture : public ov29test::ModeStateTest,
                         public EntityFixturePart<AnimationFixture>,
                         public EntityGridFixturePart<AnimationFixture>,
                         public ov29generator::WithGenerator<AnimationFixture>,
                         public fentest::ClibFormat<AnimationFixture>,
                         public ov29services::MainServices<AnimationFixture>,
                         public AnimationFixturePart<AnimationFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpAnimationFixture();
    }
};

} // namespace animation_fixture
