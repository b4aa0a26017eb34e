// The fixture of the status clear and pass routines: the entity fixture
// with the main program's heap and texts, the real message log behind its
// holder (LogMessageIfSeen(2), the shown test, the text by id, the
// formatter, LogAppend) ending in a recording line sink, the real name
// formatter and creature names (planted_names.h), each name noted, and the real status
// mask rebuild over tables that give group g's non-zero values bit g.
// The mode's real frame wait over a frame-flag record whose yield is a
// recorded double; the real effect wrappers over overlay 10's real anchor
// lookup, with PlayEntityEffect doubled. The real group predicates,
// live-entity copies and kind-1 leader test; the real slot-level veneer, whose routine behind its pool word answers
// the test's level per entity.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/planted_names.h"
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/tests/fixture/grid_entities.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/tests/fixture/guest_string.h"

namespace status_clear_fixture {
using namespace entity_fixture;

template <class Self>
class StatusClearFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kHolder = 0x021A0000, kSecond = 0x021A1000, kTagWords = 0x021A2000, kSeparator = 0x021A2100,
                         kMaskTables = 0x021A3000;
    // The line sink and the shown test behind their pool words: test addresses.
    static constexpr u32 kLineSink = 0x02300000, kShownTest = 0x02311000;
    static constexpr u32 kCreature = FormatCreatureName_routine.address,
                         kExistsE = EntityExists_at_0230F008_routine.address,
                         kPlay = PlayEntityEffect_routine.address, kYield = CoTaskYield_routine.address,
                         kLeaderTest = EntityKind1LeaderTest_routine.address;
    // The slot-level veneer's pool word and the routine it names: a test address.
    static constexpr u32 kSlotLevelPool = 0x022FFF58, kSlotLevel = 0x02311100;
    static constexpr u32 kFrameFlags = 0x021A4000, kEffectDefs = 0x021A5000, kKindPointer = 0x021A4100,
                         kKinds = 0x021A8000, kKindEntryBytes = 68;
    static constexpr auto& kMaskGroups = ov29status::kMaskGroups;

    // StatusClearFixture's set-up: EntityFixture's, then its own.
    void SetUpStatusClearFixture() {
        self().SetUpEntityFixture();
        self().UseGameHeap();
        self().UseTextsById();
        // The message state behind its holder, as SecondStateInit leaves it.
        ov29msg::PlantMessageState(*self().nds, kHolder, kSecond);
        ov29msg::PlantLogTags(*self().nds, kTagWords, kSeparator);
        self().Plant32(0x0234BB4C, kLineSink);
        self().Ov29Fake(kLineSink, [this](u32* r) { lines.push_back(fentest::GuestString(r[0])); });
        self().Plant32(0x022E2738, kShownTest);
        self().Ov29Fake(kShownTest, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the shown test's second argument";
            if (shownOfRecordsOnly) {
                EXPECT_TRUE(ov29watch::IsEntityRecord(Self::kModeStateBlock, r[0]))
                    << "the shown test asked about 0x" << std::hex << r[0] << ", no entity record";
            }
            const auto it = hidden.find(r[0]);
            return it == hidden.end() || !it->second ? 1u : 0u;
        });
        self().SetMs16(kMsViewCentre, 20);
        self().SetMs16(kMsViewCentre + 2, 10);
        self().Call(SecondStateInit_routine, {});

        // The real creature names, each call (SecondStateBase(), slot, data
        // block, 0, stacked style 0) noted in `names`.
        self().UseFormatter();
        self().UsePlantedNames(kKindPointer, [this](u32* r) {
            EXPECT_EQ(r[0], kSecond + kSsParams) << "the message state's base";
            EXPECT_EQ(r[3], 0u);
            EXPECT_EQ(fen::StackArg(0), 0u);
            names.push_back({r[1], r[2]});
        });
        self().Ov29Through(kExistsE, &EntityExists); // the existence test's translated copy

        // The mask rebuild: group g's value v != 0 gives bit g of the low word.
        ov29status::PlantMaskTables([this](u32 a, u32 v) { self().Plant32(a, v); }, kMaskTables, 64, 8, 100,
                                    ov29status::GroupBit);

        // The frame wait: its flag record with the redraw step off; in each
        // frame the row window takes every row the log has kept.
        self().Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u})
            self().Plant32(pool, kFrameFlags);
        self().Ov29Fake(kYield, [](u32*) { RecompWrite16(kSecond + kSsRead, RecompRead16(kSecond + kSsWrite)); });
        // The effect wrappers: overlay 10's definition table behind its pool
        // word (anchor byte +25 of each 28-byte entry), the effect itself
        // doubled: (entity, id, wait, anchor) and stacked (settle, force,
        // direction, params).
        self().PlantOverlaySignature(10);
        self().Plant32(0x022BFEB0, kEffectDefs);
        self().Fill(kEffectDefs, 28 * 600, 0);
        self().Ov29Fake(kPlay, [this](u32* r) {
            effects.push_back({r[0], r[1]});
            return 0u;
        });
        // The kind table behind the pool words of KindDefByte20At and KindDefByte24At.
        self().Plant32(0x02052A20, kKindPointer);
        self().Plant32(0x02052A40, kKindPointer);
        self().Plant32(kKindPointer, kKinds);
        self().Fill(kKinds, kKindEntryBytes * 32, 0);

        self().Ov29Through(kLeaderTest, &EntityKind1LeaderTest);
        // The routine behind the slot-level veneer: (entity, weight 1).
        self().Plant32(kSlotLevelPool, kSlotLevel);
        self().Ov29Fake(kSlotLevel, [this](u32* r) {
            EXPECT_EQ(r[1], 1u) << "the veneer's weight";
            const auto it = levels.find(r[0]);
            return it == levels.end() ? 0u : it->second;
        });
        self().ForgetCalls();
        lines.clear();
    }

    // An actor in EntityPtrTable slot 0-19 whose mask shows only its status
    // groups: every value at its floor, points full.
    u32 Healthy(u32 slot) {
        const u32 e = self().PutActor(slot), d = self().ActorData(slot);
        for (u32 w : {0x34u, 0x38u, 0x3Cu, 0x40u}) self().Plant32(d + w, 256);
        for (u32 h : {0x24u, 0x26u, 0x28u, 0x2Au, 0x2Cu, 0x2Eu}) self().Put16(d + h, 10);
        self().Put16(d + kDataBonusMax, 20);
        self().Put16(d + kDataBaseMax, 20);
        self().Put16(d + kDataPoints, 40);
        self().Plant32(d + kDataStatusMask, 0xFFFFFFFF);
        self().Plant32(d + kDataStatusMask + 4, 0xFFFFFFFF);
        return e;
    }
    static u32 Data(u32 entity) { return RecompRead32(entity + kEntData); }
    // The text message slot `slot` names, "" for none.
    std::string Named(u32 slot) {
        const u32 text = self().Peek32(kSecond + kSsParams + 0x38 + 4 * slot);
        return text != 0 ? self().String(text) : "";
    }
    // The low word of an entity's mask.
    u32 Mask(u32 entity) { return self().Peek32(Data(entity) + kDataStatusMask); }
    static u32 MaskBit(u32 group) {
        for (u32 g = 0; g < 15; g++)
            if (kMaskGroups[g] == group) return 1u << g;
        return 0;
    }

    // The text ids logged since the last Forget, in order (texts "T<id>").
    std::vector<u32> Logged() const {
        std::vector<u32> out;
        for (const auto& l : lines) {
            EXPECT_EQ(l.rfind('T', 0), 0u) << l;
            out.push_back(static_cast<u32>(std::stoul(l.substr(1))));
        }
        return out;
    }
    static std::string Hex(u32 address) {
        char text[12];
        std::snprintf(text, sizeof text, "%08X", address);
        return text;
    }
    // Forgets the calls, the lines and names seen, and empties the log's row
    // ring, whose ten rows would otherwise fill over a table of cases.
    void Forget() {
        self().Put16(kSecond + kSsWrite, 0);
        self().Put16(kSecond + kSsRead, 0);
        for (u32 slot = 0; slot < 5; slot++) self().Plant32(kSecond + kSsParams + 0x38 + 4 * slot, 0);
        self().ForgetCalls();
        lines.clear();
        names.clear();
        effects.clear();
    }

    std::vector<std::string> lines;
    // (slot, data block) of every name written.
    std::vector<std::pair<u32, u32>> names;
    std::map<u32, bool> hidden;
    // Set by a test: every shown test must ask about an entity record, so
    // that an entity argument gone wrong on the way to the log shows.
    bool shownOfRecordsOnly = false;
    // The slot level the veneer answers, by entity.
    std::map<u32, u32> levels;
    // (entity, effect id) of every effect played.
    std::vector<std::pair<u32, u32>> effects;
};

class StatusClearFixture : public ov29test::ModeStateTest,
                           public EntityFixturePart<StatusClearFixture>,
                           public fentest::ClibFormat<StatusClearFixture>,
                           public ov29services::MainServices<StatusClearFixture>,
                           public ov29planted::WithPlantedNames<StatusClearFixture>,
                           public StatusClearFixturePart<StatusClearFixture> {
public:
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpStatusClearFixture();
    }
};

} // namespace status_clear_fixture
