// The fixture of the turn-upkeep and effect-support routines: the planted
// grid with the mode's real random generator, the real message log (lines
// collected by key) and the real naming down to the creature names of the
// kind table (kind name "K<kind>" in the game's kind formats), so that
// a message shows which entities were named into which slot (a party actor
// by its member record's name, the record numbered by its slot). The condition
// routine behind EntityHasCondition's word answers from the test's set; the
// held record's flag test runs for real.
#pragma once

#include <set>
#include <string>
#include <utility>

#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/log_services.h"

namespace upkeep_fixture {
using namespace entity_grid_fixture;

template <class Self>
class UpkeepFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kTextRecords = 0x02273000, kKindFormats = 0x02274000, kConditionRoutine = 0x02275000;
    static constexpr u32 kRosterCell = 0x02276000, kRoster = 0x02276100, kMembers = 0x02277000,
                         kMemberName = 0x02278000;

    // UpkeepFixture's set-up: EntityGridFixture's, then its own.
    void SetUpUpkeepFixture() {
        self().SetUpEntityGridFixture();
        self().UseGenerator();
        self().UseMessageLog();
        self().UseFormatter();
        // The 128-byte text records the creature names are written to, and the
        // kind name formats (kind class 3 and the others).
        self().Plant32(0x02024FC4, kTextRecords);
        self().Fill(kTextRecords, 8 * 128, 0);
        self().Plant32(0x020524F8, kKindFormats);
        self().Plant32(0x020524FC, kKindFormats + 0x20);
        self().PlantString(kKindFormats, "A%d:%s");
        self().PlantString(kKindFormats + 0x20, "B%d:%s:%d");
        self().Plant32(0x022E163C, GetTilePtr_routine.address); // CallWithEntityXY's tile lookup
        // The current team's member records and the routine their names go
        // through (buffer, the record's name).
        self().Plant32(0x020563B8, kRosterCell);
        self().Plant32(kRosterCell, kRoster);
        self().Plant32(kRoster + 0x984C, kMembers);
        self().Fill(kMembers, 104 * 4, 0);
        self().Plant32(0x020585D4, kMemberName);
        self().Fake(kMemberName, [this](u32* r) { fentest::PutGuestString(r[0], self().String(r[1])); });
        // The condition routine: (entity, number) -> 1 when the entity holds it.
        self().Plant32(0x02301D80, kConditionRoutine);
        conditions.clear();
        self().Fake(kConditionRoutine, [this](u32* r) { return conditions.count({r[0], r[1]}) ? 1u : 0u; });
    }
    // An actor of EntityPtrTable slot `slot` with kind `kind`, named "K<kind>".
    u32 Named(u32 slot, u32 kind) {
        const u32 e = self().PutActor(slot, kind);
        ov29services::texts[0x221F + kind] = "K" + std::to_string(kind);
        if (slot < kPartySlots) {
            self().Put16(self().ActorData(slot) + kDataMember, slot);
            self().PlantString(kMembers + 104 * slot + 94, "K" + std::to_string(kind));
        }
        return e;
    }
    std::set<std::pair<u32, u32>> conditions; // (entity, condition) pairs held

    // The line the log holds for message `id` about `key` (texts "T<id>").
    static ov29real::Logged Line(u32 key, u32 id) { return {key, "T" + std::to_string(id)}; }
    // The text of message slot `slot`.
    std::string SlotName(u32 slot) {
        const u32 text = self().Peek32(Self::kLogSecond + ov29::kSsParams + 0x38 + 4 * slot);
        return text ? self().String(text) : std::string();
    }
};

class UpkeepFixture : public ov29test::ModeStateTest,
                      public EntityFixturePart<UpkeepFixture>,
                      public EntityGridFixturePart<UpkeepFixture>,
                      public ov29generator::WithGenerator<UpkeepFixture>,
                      public fentest::ClibFormat<UpkeepFixture>,
                      public ov29services::MainServices<UpkeepFixture>,
                      public ov29real::WithMessageLog<UpkeepFixture>,
                      public UpkeepFixturePart<UpkeepFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpUpkeepFixture();
    }
};

} // namespace upkeep_fixture
