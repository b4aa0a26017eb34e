// The fixture of the status setters: the planted grid with the mode's real
// random generator and the main program's services, the real message log
// behind its holder (names by the real formatters, lines into a recording
// sink, the shown test from the test's set), the real status mask rebuild
// over tables that give group g's non-zero values bit g, the real effect
// wrappers over overlay 10's anchor table with the effect itself doubled
// (PlayEntityEffect has no translation), conditions as effective bits of
// the data block behind the condition veneer's word, the two real
// follow-ups of a newly set status, and the real protection source over the
// player's class-15 records (none unless a test adds them), the real
// held-record test, action-tile index and record argument. The two ROM
// routines of the display veneers answer by their contracts.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/tests/animation_fixture.h"
#include "game/overlays/ov29/tests/message_state.h"
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/tests/fixture/guest_string.h"

namespace status_setter_fixture {
using namespace animation_fixture;

template <class Self>
class StatusSetterFixturePart {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kTagWords = 0x02274000, kSeparator = 0x02274100, kMaskTables = 0x02275000,
                         kEffectDefs = 0x02276000, kGlobalRecord = 0x02277000, kRates = 0x02277100,
                         kFrameFlags = 0x02277200, kClassBits = 0x02277300;
    // Test routines behind pool words: the line sink, the shown test, the
    // condition test, the two display veneers' targets, the sound sink.
    static constexpr u32 kLineSink = 0x02300000, kShownTest = 0x02300010, kConditionTest = 0x02300020,
                         kVeneerTargetB = 0x02300030, kVeneerTargetD = 0x02300040, kSoundSink = 0x02300050;
    static constexpr u32 kHiddenName = 0x0B10;
    static constexpr u32 kPlay = PlayEntityEffect_routine.address, kFlags62 = EntityFlags62_routine.address,
                         kD5Gate = TargetBlockCheckD5_routine.address, kSource = StatusCheck5E_routine.address,
                         kShowArg = ShowMessageArg_routine.address, kReact = ApplyCondition6DFollowUp_routine.address,
                         kReactB = StackStatusIfCondition112_routine.address,
                         kTileClass = AmbientIndexFor_routine.address, kName = FormatEntityName_routine.address,
                         kLog2 = LogMessageIfSeen2_routine.address;

    // StatusSetterFixture's set-up: AnimationFixture's, then its own.
    void SetUpStatusSetterFixture() {
        self().SetUpAnimationFixture();
        self().PlantOverlaySignature(29);
        self().UseGameHeap();
        self().UseSecondState();
        self().UseTextRecords();
        self().UseFormatter();
        ov29msg::PlantLogTags(*self().nds, kTagWords, kSeparator);
        self().Plant32(0x0234BB4C, kLineSink);
        self().Ov29Fake(kLineSink, [this](u32* r) { lines.push_back(fentest::GuestString(r[0])); });
        self().Plant32(0x022E2738, kShownTest);
        self().Ov29Fake(kShownTest, [this](u32* r) {
            if (shownOfRecordsOnly) {
                EXPECT_TRUE(ov29watch::IsEntityRecord(Self::kModeStateBlock, r[0]))
                    << "the shown test asked about 0x" << std::hex << r[0] << ", no entity record";
            }
            return hidden.count(r[0]) ? 0u : 1u;
        });
        self().Call(SecondStateInit_routine, {});
        self().Ov29Through(kName, &FormatEntityName);
        self().Ov29Through(kLog2, &LogMessageIfSeen2);
        // Every second-side creature goes by the mode's substitute name.
        self().SetMs8(kMsDisplay1A23E, 1);
        self().Plant32(0x02300274, kHiddenName);
        self().Plant32(0x02300278, kHiddenName);
        ov29services::texts[kHiddenName] = "someone";

        // The frame wait: its flag record with the redraw step off; in each
        // frame the row window takes every row the log has kept.
        self().Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u})
            self().Plant32(pool, kFrameFlags);
        self().Ov29Fake(CoTaskYield_routine.address,
                        [](u32*) { RecompWrite16(kSecond + ov29::kSsRead, RecompRead16(kSecond + ov29::kSsWrite)); });

        // The mask rebuild: group g's value v != 0 gives bit g of the low word.
        ov29status::PlantMaskTables([this](u32 a, u32 v) { self().Plant32(a, v); }, kMaskTables, 64, 8, 100,
                                    ov29status::GroupBit);

        // The effect wrappers: overlay 10's definitions (anchor byte +25 of
        // each 28-byte entry), the effect itself recorded as (entity, id).
        self().PlantOverlaySignature(10);
        self().Plant32(0x022BFEB0, kEffectDefs);
        self().Fill(kEffectDefs, 28 * 700, 0);
        self().Ov29Fake(kPlay, [this](u32* r) {
            effects.push_back({r[0], r[1]});
            return 0xFFFFFFFFu;
        });
        self().Plant32(0x022E4B98, kVeneerTargetB);
        self().Plant32(0x022E4BAC, kVeneerTargetD);
        self().Ov29Double(kVeneerTargetB);
        self().Ov29Double(kVeneerTargetD);
        self().Plant32(0x02017C7C, kSoundSink);
        self().Ov29Double(kSoundSink);

        // Conditions: effective bit n at +0x9C behind the veneer's word; the
        // side-1 rule of EntityHasConditionB off.
        self().Plant32(0x02301D80, kConditionTest);
        self().Ov29Fake(kConditionTest, [](u32* r) {
            const u32 d = RecompRead32(r[0] + kEntData);
            return RecompRead32(d + kDataCondEffective + 4 * (r[1] / 32)) >> (r[1] % 32) & 1;
        });
        self().Plant32(0x02301FB8, kGlobalRecord);
        self().Fill(kGlobalRecord, 0x20, 0);

        // The guard gates run for real; the mode's action-tile code is 0
        // (the real AmbientIndexFor), and class 0 has no shield bit.
        self().Ov29Through(kD5Gate, &TargetBlockCheckD5);
        self().Plant32(0x02301990, 0x1990);
        self().Plant32(0x02301B24, kClassBits);
        self().Fill(kClassBits, 16, 0);
        self().UseClass15();
        // ShowMessageArg(slot, record) runs for real, recorded: the record
        // marked in the slot's argument word and copied into its text entry.
        self().UseTextEntries();
        self().Ov29Through(kShowArg, &ShowMessageArg,
                           [](u32* r) { EXPECT_LT(r[0], 2u) << "a message argument slot"; });
        // The follow-ups after a status is set run for real: neither condition
        // 0x6D nor 112 is held unless a test sets it.
        self().Ov29Through(kReact, &ApplyCondition6DFollowUp);
        self().Ov29Through(kReactB, &StackStatusIfCondition112);
        self().Fill(kRates, 0x40, 0);
        self().ForgetCalls();
        lines.clear();
    }

    // An actor of EntityPtrTable slot `slot` (its side by the slot) with
    // neutral stages and factors; a party-side one goes by the name of
    // status D8 value 2.
    u32 Actor(u32 slot) {
        const u32 e = self().PutActor(slot), d = self().ActorData(slot);
        if (slot < kPartySlots) self().Put8(d + kDataByteD8, 2);
        for (u32 h = 0; h < 6; h++) self().Put16(d + kDataStages + 2 * h, 10);
        for (u32 w = 0; w < 4; w++) self().Plant32(d + kDataFactors + 4 * w, 256);
        return e;
    }
    // Actor's actor fresh: in no other status group, holding no condition.
    u32 FreshActor(u32 slot) {
        const u32 e = Actor(slot), fresh = Data(e), d8 = self().Peek8(fresh + kDataByteD8);
        self().PlantNoStatuses(e);
        self().Put8(fresh + kDataByteD8, d8); // the fixture's naming of party actors
        self().PlantNoConditions(e);
        self().Put8(fresh + kDataPairReplaced, 0);
        return e;
    }
    static u32 Data(u32 entity) { return RecompRead32(entity + kEntData); }
    void Condition(u32 entity, u32 n, bool on = true) {
        const u32 word = Data(entity) + kDataCondEffective + 4 * (n / 32);
        self().Plant32(word, on ? self().Peek32(word) | 1u << (n % 32) : self().Peek32(word) & ~(1u << (n % 32)));
    }
    // A rate record {low, high} behind the pool word.
    void Rate(u32 pool, u32 index, s32 low, s32 high) {
        const u32 at = kRates + 4 * index;
        self().Put16(at, static_cast<u32>(low));
        self().Put16(at + 2, static_cast<u32>(high));
        self().Plant32(pool, at);
    }
    // Each message pool word holds its own low halfword as the id.
    void PlantIds(std::initializer_list<u32> pools) {
        for (u32 pool : pools) self().Plant32(pool, pool & 0xFFFF);
    }
    // The message ids logged, in order (texts "T<id>").
    std::vector<u32> Logged() const {
        std::vector<u32> out;
        for (const auto& l : lines) out.push_back(l.size() > 1 && l[0] == 'T' ? std::stoul(l.substr(1)) : 0xFFFFFFFF);
        return out;
    }
    // Forgets the calls, lines and effects seen, and empties the log's row
    // ring, whose ten rows would otherwise fill over a table of cases.
    void Forget() {
        self().Put16(kSecond + ov29::kSsWrite, 0);
        self().Put16(kSecond + ov29::kSsRead, 0);
        self().ForgetCalls();
        lines.clear();
        effects.clear();
    }

    std::vector<std::string> lines;
    std::set<u32> hidden;
    // Set by a test: every shown test must ask about an entity record, so
    // that an entity argument gone wrong on the way to the log shows.
    bool shownOfRecordsOnly = false;
    std::vector<std::pair<u32, u32>> effects;
};

class StatusSetterFixture : public ov29test::ModeStateTest,
                            public EntityFixturePart<StatusSetterFixture>,
                            public EntityGridFixturePart<StatusSetterFixture>,
                            public ov29generator::WithGenerator<StatusSetterFixture>,
                            public fentest::ClibFormat<StatusSetterFixture>,
                            public ov29services::MainServices<StatusSetterFixture>,
                            public AnimationFixturePart<StatusSetterFixture>,
                            public class15_records::WithClass15<StatusSetterFixture>,
                            public StatusSetterFixturePart<StatusSetterFixture> {
public:
    // The setters' actors over the entity fixture's records.
    using StatusSetterFixturePart<StatusSetterFixture>::Actor;
    void SetUp() override {
        ov29test::ModeStateTest::SetUp();
        this->SetUpStatusSetterFixture();
    }
};

} // namespace status_setter_fixture
