// The fixture of the entity gates, point and gauge changes and status
// setters: the entity fixture with the real condition veneer (the test's
// conditions behind its word), the real message log with texts by id ("T<id>"
// unless a test names them) and the real name formatter, the real effect
// wrappers over overlay 10's definitions (PlayEntityEffect doubled), the
// real frame waits and steps where a test asks, the real status mask rebuild
// over tables that give group g's non-zero values bit g, the real points
// popup over its record, the mode's real random generator, the real
// blocking tests over an action-tile code of 0 and the real held-record
// test, and the sound veneer's target recorded.
// Entities are put as kind-5 records with a data block, so that their names
// are the fixed text "someone".
#pragma once

#include <optional>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace status_gate_fixture {
using namespace entity_fixture;

template <class Self>
class StatusGateFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kMaskTables = 0x02246000, kPopup = 0x0224A000, kFrameRecord = 0x0224A100;
    static constexpr u32 kUnknownNameText = 0x4A21;
    // Where the status routines' veneers and the sound veneer lead, and the
    // tile-class table of the blocking test: test addresses.
    static constexpr u32 kStatusRoutine = 0x02301200, kSoundSink = 0x02301300, kClassTable = 0x0224B000;
    static constexpr u32 kD5ShieldText = 0x7F01;
    static constexpr auto& kMaskGroups = ov29status::kMaskGroups;

    // StatusGateFixture's set-up: EntityFixture's, then its own.
    void SetUpStatusGateFixture() {
        self().SetUpEntityFixture();
        self().UseConditionTest();
        self().UseMessageLog();
        for (u32 pool : {ov29::kMuteAHolderPool, ov29::kWordsCC0HolderPool, ov29::kWordsCD4HolderPool})
            self().Plant32(pool, Self::kLogHolder);
        self().UseEffectCues();
        self().UseGenerator();
        self().Plant32(0x022E2B64, kUnknownNameText);
        ov29services::texts[kUnknownNameText] = "someone";
        ov29status::PlantMaskTables([this](u32 a, u32 v) { self().Plant32(a, v); }, kMaskTables, 0x400, 128, 999,
                                    ov29status::GroupBit);
        // The points popup's record, free, and its threshold.
        self().Plant32(0x022EA800, kPopup);
        self().Fill(kPopup, 0x40, 0);
        self().Plant32(0x022EA808, static_cast<u32>(-10));
        // The blocking tests run for real: the mode's action-tile code is 0,
        // a tile class of 0 shields nothing.
        self().Plant32(0x02301B24, kClassTable);
        self().Fill(kClassTable, 16, 0);
        self().Plant32(0x02301990, kD5ShieldText);
        // The routines behind the status veneers: (entity, fixed argument).
        for (u32 pool : {0x022E41D8u, 0x022E41ECu, 0x022E45C4u, 0x022E46CCu}) self().Plant32(pool, kStatusRoutine);
        self().Ov29Double(kStatusRoutine);
        self().Plant32(0x02017C7C, kSoundSink);
        self().Fake(kSoundSink, [this](u32* r) { sounds.push_back(r[0]); });
        self().ForgetCalls();
    }

    // A kind-5 entity with a data block in EntityPtrTable slot 0-19: every
    // value at its floor, so that the mask shows only its status groups.
    u32 Put(u32 slot) {
        const u32 e = self().PutActor(slot), d = self().ActorData(slot);
        self().Plant32(e + kEntKind, kKindSpecial);
        for (u32 w : {0x34u, 0x38u, 0x3Cu, 0x40u}) self().Plant32(d + w, 256);
        for (u32 h : {0x24u, 0x26u, 0x28u, 0x2Au, 0x2Cu, 0x2Eu}) self().Put16(d + h, 10);
        self().Put16(d + kDataBonusMax, 0);
        self().Put16(d + kDataBaseMax, 100);
        self().Put16(d + kDataPoints, 100);
        self().Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        return e;
    }
    // Put's entity fresh: in no status group, holding no condition, not the
    // leader, holding no record.
    u32 FreshPut(u32 slot) {
        const u32 e = Put(slot), fresh = Data(e);
        self().PlantNoStatuses(e);
        self().PlantNoConditions(e);
        self().Put8(fresh + kDataLeader, 0);
        self().Put8(fresh + kDataHeldItem + kGameRecFlags, 0);
        return e;
    }
    static u32 Data(u32 entity) { return RecompRead32(entity + kEntData); }
    u32 Mask(u32 entity) { return self().Peek32(Data(entity) + kDataStatusMask); }
    static u32 MaskBit(u32 group) {
        for (u32 g = 0; g < 15; g++)
            if (kMaskGroups[g] == group) return 1u << g;
        return 0;
    }
    s32 S16(u32 address) { return static_cast<s16>(self().Peek16(address)); }

    // The lines logged since the last call, the log's ten-row ring emptied
    // so that it never fills over a table of cases.
    std::vector<ov29real::Logged> Drain() {
        self().Put16(Self::kLogSecond + ov29::kSsWrite, 0);
        self().Put16(Self::kLogSecond + ov29::kSsRead, 0);
        return self().TakeLogged();
    }
    // The text ids logged since the last call ("T<id>" lines), in order; with a key, each one logged
    // under it.
    std::vector<u32> Texts(std::optional<u32> key = std::nullopt) {
        std::vector<u32> out;
        for (const auto& l : Drain()) {
            if (key) {
                EXPECT_EQ(l.key, *key) << l.text;
            }
            EXPECT_EQ(l.text.rfind('T', 0), 0u) << l.text;
            out.push_back(static_cast<u32>(std::stoul(l.text.substr(1))));
        }
        return out;
    }
    // Message slot 0's text pointer word, and whether it names "someone".
    bool Named(u32 slot = 0) {
        return self().String(self().Peek32(Self::kLogSecond + ov29::kSsParams + 0x38 + 4 * slot)) == "someone";
    }
    // The frame waits and steps run for real over a frame-flag record with
    // the redraw step off; the co-task yield (the mode's task switch) takes
    // every row the log has kept, the overview flags' clear runs recorded.
    void UseRealFrameSteps() {
        self().Fill(kFrameRecord, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u})
            self().Plant32(pool, kFrameRecord);
        self().Ov29Fake(CoTaskYield_routine.address, [](u32*) {
            RecompWrite16(Self::kLogSecond + ov29::kSsRead, RecompRead16(Self::kLogSecond + ov29::kSsWrite));
        });
        self().Ov29Through(OverviewFlagsClear_routine.address, &OverviewFlagsClear);
        self().Ov29Through(ModeWaitFrame_routine.address, &ModeWaitFrame);
        self().Ov29Through(ModeWaitFrames_routine.address, &ModeWaitFrames);
    }
    std::vector<u32> sounds;
    void Unname() {
        for (u32 s = 0; s < 2; s++) self().Plant32(Self::kLogSecond + ov29::kSsParams + 0x38 + 4 * s, 0);
    }
};

class StatusGateFixture : public ov29test::ModeStateTest,
                          public EntityFixturePart<StatusGateFixture>,
                          public ov29generator::WithGenerator<StatusGateFixture>,
                          public fentest::ClibFormat<StatusGateFixture>,
                          public ov29services::MainServices<StatusGateFixture>,
                          public ov29real::WithMessageLog<StatusGateFixture>,
                          public grid_services::WithMessageArgs<StatusGateFixture>,
                          public ov29conditions::WithConditions<StatusGateFixture>,
                          public StatusGateFixturePart<StatusGateFixture> {
public:
    using StatusGateFixturePart<StatusGateFixture>::Named, StatusGateFixturePart<StatusGateFixture>::S16;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpStatusGateFixture();
    }
};

} // namespace status_gate_fixture
