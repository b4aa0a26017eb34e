// Services of the grid mode run for real under the routines being tested.
// The message state's argument words for tests that let the real naming and
// argument-slot routines fill them: a zeroed SecondState behind the holder
// and the accessors' own holder words. FormatEntityName then runs for real;
// its name source for actors, the creature name routine, is a recording
// double that stores a marker of the data block's kind id as the slot's
// text pointer (the block's word +0x38 + 4 x slot, kSsWordsCD4), so a test
// sees which actor was named into which slot. The frame waits over a zeroed
// flag block, their two frame steps doubled (each one frame of the mode's
// whole update, the tag in r0). The effect wrappers over overlay 10's
// effect definition table (read by the real anchor lookup), the effect on an
// entity doubled (entity, id, wait, anchor, stacked settle, force,
// direction, parameters) and answering as its contract says. The kinds'
// id rows, thresholds and groups behind the real row list and bit-set
// routines.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace grid_services {
using fen::u32;

constexpr u32 kArgHolder = 0x022A0000, kArgState = 0x022A0100;
constexpr u32 kCreatureName = FormatCreatureName_routine.address;
constexpr u32 kFrameFlags = 0x022A0E00;
constexpr u32 kEffectDefsPool = 0x022BFEB0, kEffectDefs = 0x02160000, kEffectDefIds = 0x800;
constexpr u32 kPlayEffect = PlayEntityEffect_routine.address;
constexpr u32 kIdRows = 0x022A1000, kIdThresholds = 0x022A1400, kIdGroups = 0x022A1600;
constexpr u32 kIdRowBytes = 25, kIdRowCount = 32, kIdCount = 69;
constexpr u32 kStepPlain = ModeFrameStepPlain_routine.address, kStepRedraw = ModeFrameStepRedraw_routine.address;

template <class Self>
class WithMessageArgs {
    Self& self() { return static_cast<Self&>(*this); }

public:
    void UseMessageArgs() {
        self().Fill(kArgHolder, 16, 0);
        self().Fill(kArgState, ov29::kSecondBytes, 0);
        for (u32 pool :
             {ov29::kHolderPool, ov29::kMuteAHolderPool, ov29::kWordsCC0HolderPool, ov29::kWordsCD4HolderPool})
            self().Plant32(pool, kArgHolder);
        self().Plant32(kArgHolder + ov29::kHolderState, kArgState);
        // FormatCreatureName(block, slot, data, unread, stacked style): a
        // marker of the data block's kind id as the slot's text pointer.
        self().Ov29Fake(kCreatureName, [](u32* r) {
            EXPECT_EQ(r[0], kArgState + ov29::kSsParams) << "the argument block";
            EXPECT_LT(r[1], 5u) << "a text slot";
            if (r[1] < 5) RecompWrite32(r[0] + 0x38 + 4 * r[1], NameOf(RecompRead16(r[2] + ov29::kDataKindId)));
        });
    }
    // The frame waits: the grid not on screen, so every frame is a plain step.
    void UseFrameSteps() {
        self().Fill(kFrameFlags, 8, 0);
        self().Plant32(0x022EA004, kFrameFlags);
        self().Ov29Double(kStepPlain);
        self().Ov29Double(kStepRedraw);
    }
    // The tags of the frame steps taken, in order.
    std::vector<u32> Frames() {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (c.address == kStepPlain || c.address == kStepRedraw) out.push_back(c.r0);
        return out;
    }
    // The effect wrappers: every definition's anchor byte 0.
    void UseEffectCues() {
        self().PlantOverlaySignature(10);
        self().Plant32(kEffectDefsPool, kEffectDefs);
        self().Fill(kEffectDefs, 28 * kEffectDefIds, 0);
        // A waited-for effect answers -1, another its handle.
        self().Ov29Fake(kPlayEffect, [](u32* r) { return r[2] != 0 ? ~0u : 0x153Au; });
    }
    // The effects played, as (entity, effect id).
    std::vector<std::pair<u32, u32>> Cues() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : self().CallsTo(kPlayEffect)) out.emplace_back(c.r0, c.r1);
        return out;
    }
    // Every row empty, every id out of reach and in a group of its own.
    void UseIdRows() {
        self().Plant32(0x02058DA0, kIdRows);
        self().Fill(kIdRows, kIdRowBytes * kIdRowCount, 0xFF);
        self().Plant32(0x02058D00, kIdThresholds);
        for (u32 id = 0; id < kIdCount; id++) self().Plant32(kIdThresholds + 4 * id, 0x7FFFFFFF);
        self().Plant32(0x02058E64, kIdGroups);
        for (u32 id = 0; id < kIdCount; id++) self().Put16(kIdGroups + 2 * id, 100 + id);
    }
    // Row `row` lists `ids` (id 24, the query id, is not planted here), each
    // available from its threshold value on.
    void IdRow(u32 row, std::initializer_list<std::pair<u32, fen::s32>> ids) {
        u32 at = kIdRows + kIdRowBytes * row;
        for (auto [id, threshold] : ids) {
            self().Put8(at++, id);
            self().Plant32(kIdThresholds + 4 * id, static_cast<u32>(threshold));
        }
    }
    // The word of argument table `table` (kSsWordsCAC, kSsWordsCC0, ...) at `slot`.
    u32 ArgWord(u32 table, u32 slot) { return self().Peek32(kArgState + table + 4 * slot); }
    // The name marker FormatCreatureName's double leaves for an actor of kind id `kindId`.
    static constexpr u32 NameOf(u32 kindId) { return 0x4E000000 | kindId; }
    // The actors named, as (slot, data block, style) of each call.
    std::vector<std::vector<u32>> Named() {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : self().CallsTo(kCreatureName)) out.push_back({c.r1, c.r2, c.stack[0] & 0xFFFF});
        return out;
    }
};

// The small callees of entity creation run for real in place of a fixture's
// doubles of them: the +0x104/+0x105 clear, the +0xD5 value-12 test, the
// id set's rebuild (recorded), the random word pick over its table of ten
// words (every one `pairWord`) with the 16-bit generator, and the shown-test
// and data-block veneers, with the ROM routines behind their words doubled
// (the shown test answering `shownAnswer`, the data-block routine a no-op).
template <class Self>
class WithRealCreation {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kPairWords = 0x022A1800, kRand16State = 0x022A1850, kShownRoutine = 0x022A1860,
                         kDataBlockRoutine = 0x022A1870;

    void UseRealCreation(u32 pairWord) {
        for (u32 a :
             {ClearEntityBytes104And105_routine.address, StatusD5Test12_routine.address,
              EntityShownCheck1_routine.address, CallWithDataBlock_routine.address, RandomWordPick_routine.address})
            self().RemoveRow(a);
        self().MarkPassThrough(BitSetBuildAll_routine.address);
        self().Spy(BitSetBuildAll_routine.address, [](u32*) { BitSetBuildAll(); });
        self().Plant32(0x02054020, kPairWords);
        for (u32 i = 0; i < 10; i++) self().Plant32(kPairWords + 4 * i, pairWord);
        self().Plant32(0x02002270, kRand16State);
        self().Put16(kRand16State, 0x1234);
        // The shown test behind EntityShownCheck1's word: (entity, 1).
        self().Plant32(0x022FFF58, kShownRoutine);
        self().Fake(kShownRoutine, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            return shownAnswer;
        });
        // The routine CallWithDataBlock continues at: (data block).
        self().Plant32(0x023021FC, kDataBlockRoutine);
        self().Spy(kDataBlockRoutine);
    }
    u32 shownAnswer = 0;
};

} // namespace grid_services
