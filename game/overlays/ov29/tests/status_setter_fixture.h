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
#include "game/overlays/ov29/tests/status_services.h"
#include "game/tests/fixture/guest_string.h"

namespace status_setter_fixture {
using namespace animation_fixture;

class StatusSetterFixture : public AnimationFixture, public class15_records::WithClass15<StatusSetterFixture> {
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

    void SetUp() override {
        AnimationFixture::SetUp();
        PlantOverlaySignature(29);
        UseGameHeap();
        UseSecondState();
        UseTextRecords();
        UseFormatter();
        ov29msg::PlantLogTags(*nds, kTagWords, kSeparator);
        Plant32(0x0234BB4C, kLineSink);
        Ov29Fake(kLineSink, [this](u32* r) { lines.push_back(fentest::GuestString(r[0])); });
        Plant32(0x022E2738, kShownTest);
        Ov29Fake(kShownTest, [this](u32* r) { return hidden.count(r[0]) ? 0u : 1u; });
        Call(SecondStateInit_routine, {});
        Ov29Through(kName, &FormatEntityName);
        Ov29Through(kLog2, &LogMessageIfSeen2);
        // Every second-side creature goes by the mode's substitute name.
        SetMs8(kMsDisplay1A23E, 1);
        Plant32(0x02300274, kHiddenName);
        Plant32(0x02300278, kHiddenName);
        ov29services::texts[kHiddenName] = "someone";

        // The frame wait: its flag record with the redraw step off; in each
        // frame the row window takes every row the log has kept.
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u}) Plant32(pool, kFrameFlags);
        Ov29Fake(CoTaskYield_routine.address,
                 [](u32*) { RecompWrite16(kSecond + ov29::kSsRead, RecompRead16(kSecond + ov29::kSsWrite)); });

        // The mask rebuild: group g's value v != 0 gives bit g of the low word.
        ov29status::PlantMaskTables([this](u32 a, u32 v) { Plant32(a, v); }, kMaskTables, 64, 8, 100,
                                    ov29status::GroupBit);

        // The effect wrappers: overlay 10's definitions (anchor byte +25 of
        // each 28-byte entry), the effect itself recorded as (entity, id).
        PlantOverlaySignature(10);
        Plant32(0x022BFEB0, kEffectDefs);
        Fill(kEffectDefs, 28 * 700, 0);
        Ov29Fake(kPlay, [this](u32* r) {
            effects.push_back({r[0], r[1]});
            return 0xFFFFFFFFu;
        });
        Plant32(0x022E4B98, kVeneerTargetB);
        Plant32(0x022E4BAC, kVeneerTargetD);
        Ov29Double(kVeneerTargetB);
        Ov29Double(kVeneerTargetD);
        Plant32(0x02017C7C, kSoundSink);
        Ov29Double(kSoundSink);

        // Conditions: effective bit n at +0x9C behind the veneer's word; the
        // side-1 rule of EntityHasConditionB off.
        Plant32(0x02301D80, kConditionTest);
        Ov29Fake(kConditionTest, [](u32* r) {
            const u32 d = RecompRead32(r[0] + kEntData);
            return RecompRead32(d + kDataCondEffective + 4 * (r[1] / 32)) >> (r[1] % 32) & 1;
        });
        Plant32(0x02301FB8, kGlobalRecord);
        Fill(kGlobalRecord, 0x20, 0);

        // The guard gates run for real; the mode's action-tile code is 0
        // (the real AmbientIndexFor), and class 0 has no shield bit.
        Ov29Through(kD5Gate, &TargetBlockCheckD5);
        Plant32(0x02301990, 0x1990);
        Plant32(0x02301B24, kClassBits);
        Fill(kClassBits, 16, 0);
        UseClass15();
        // ShowMessageArg(slot, record) runs for real, recorded: the record
        // marked in the slot's argument word and copied into its text entry.
        UseTextEntries();
        Ov29Through(kShowArg, &ShowMessageArg, [](u32* r) { EXPECT_LT(r[0], 2u) << "a message argument slot"; });
        // The follow-ups after a status is set run for real: neither condition
        // 0x6D nor 112 is held unless a test sets it.
        Ov29Through(kReact, &ApplyCondition6DFollowUp);
        Ov29Through(kReactB, &StackStatusIfCondition112);
        Fill(kRates, 0x40, 0);
        ForgetCalls();
        lines.clear();
    }

    // An actor of EntityPtrTable slot `slot` (its side by the slot) with
    // neutral stages and factors; a party-side one goes by the name of
    // status D8 value 2.
    u32 Actor(u32 slot) {
        const u32 e = PutActor(slot), d = ActorData(slot);
        if (slot < kPartySlots) Put8(d + kDataByteD8, 2);
        for (u32 h = 0; h < 6; h++) Put16(d + kDataStages + 2 * h, 10);
        for (u32 w = 0; w < 4; w++) Plant32(d + kDataFactors + 4 * w, 256);
        return e;
    }
    static u32 Data(u32 entity) { return RecompRead32(entity + kEntData); }
    void Condition(u32 entity, u32 n, bool on = true) {
        const u32 word = Data(entity) + kDataCondEffective + 4 * (n / 32);
        Plant32(word, on ? Peek32(word) | 1u << (n % 32) : Peek32(word) & ~(1u << (n % 32)));
    }
    // A rate record {low, high} behind the pool word.
    void Rate(u32 pool, u32 index, s32 low, s32 high) {
        const u32 at = kRates + 4 * index;
        Put16(at, static_cast<u32>(low));
        Put16(at + 2, static_cast<u32>(high));
        Plant32(pool, at);
    }
    // Each message pool word holds its own low halfword as the id.
    void PlantIds(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, pool & 0xFFFF);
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
        Put16(kSecond + ov29::kSsWrite, 0);
        Put16(kSecond + ov29::kSsRead, 0);
        ForgetCalls();
        lines.clear();
        effects.clear();
    }

    std::vector<std::string> lines;
    std::set<u32> hidden;
    std::vector<std::pair<u32, u32>> effects;
};

} // namespace status_setter_fixture
