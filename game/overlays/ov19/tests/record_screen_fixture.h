// The record-use screen's fixture: GameTest with overlays 10, 11 and 19
// loaded (their signature words planted) over the main services of
// `game/tests/fixture/main_services.h` (the real heap, texts by id, window slots).
// Behind the pool words of the routines they reach lie: the state-pointer
// word, the overlay's record table, base weights and outcome rows, the
// script host's mailbox and the scene's flag byte, the process sequencer's
// block, the game state's held records, the member records with their kinds'
// id rows, thresholds and groups, the mode byte and the current team's
// records, the id tables of the outcome tests and the picture descriptors'
// place table. The prompt veneers and the sound veneer
// reach recording doubles through their target words. Doubles stand for the
// overlay's routines without translation, for the prompt controller (its
// text boxes and menus print through the glyph printer), for the game
// variables, and for the picture window's
// creation (it lays out tiles, panels and cursor records this fixture does
// not model); each checks its arguments against the callee's contract.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "game/main/dialogs/layout.h"
#include "game/main/roster/layout.h"
#include "game/main/state/layout.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov19/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov19test {
using namespace ov19;
namespace proc = dialogs::proc;
using ov29services::kWindowSlots;

class RecordScreenTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    // The overlay's data.
    static constexpr u32 kStatics = 0x02200000; // Ov19StatePtr
    static constexpr u32 kRecordTable = 0x02201000, kBaseWeights = 0x02201600, kOutcomeRows = 0x02201610,
                         kOutcomeTableWord = 0x02201620;
    static constexpr u32 kStateSize = 0xA70;
    static constexpr u32 kStartPicture = 0x1F4, kReopenPicture = 0x1F5;
    // Overlay 11's mailbox and flag byte; the sequencer.
    static constexpr u32 kReady = 0x02200100, kPosted = 0x02200104, kSceneFlag = 0x02200108;
    static constexpr u32 kSequencer = 0x02200200, kIdleProcess = 0x02200300, kSequencerCell = 0x022002F0;
    // The game state and its held records.
    static constexpr u32 kGameState = 0x02202000, kGameStateCell = 0x02201FF0, kGameRecs = 0x02203000;
    // Members, kinds and their id rows.
    static constexpr u32 kMembers = 0x02204000, kMembersCell = 0x02203FF0;
    static constexpr u32 kKindTable = 0x02205000, kKindCell = 0x02204FF0;
    static constexpr u32 kIdRows = 0x02210000, kThresholds = 0x02210400, kGroups = 0x02210600;
    static constexpr u32 kKindRowed = 7; // the one kind with an id row
    // The id tables of the outcome tests, the random state and the place table.
    static constexpr u32 kIdTable213 = 0x02210700, kIdValues = 0x02210800, kIdValuesCell = 0x022107F0;
    static constexpr u32 kRandState = 0x02210A00, kPlaceTable = 0x02210B00;
    // The mode byte and the roster block (only its current team's records).
    static constexpr u32 kModeByte = 0x02210C00, kRosterCell = 0x02210C10, kTeamRecords = 0x02210D00;
    static constexpr u32 kRoster = kRosterCell + 0x10 - roster::kBlockCurRecords;
    // Doubles behind veneer target words.
    static constexpr u32 kPromptTarget = 0x02211000, kSoundTarget = 0x02211010;

    void SetUp() override {
        WithMainServices::SetUp();
        for (int overlay : {10, 11, 19}) PlantOverlaySignature(overlay);
        UseGameHeap();
        UseTextsById();
        UseWindowSlots();
        Plant32(kStatePointerPool, kStatics);
        Plant32(0x0238A4A0, kStatics);
        Plant32(kStatics, 0);
        // The record table, all rows id 0x7FFF (no held record has it).
        Plant32(0x0238A17C, kRecordTable);
        for (u32 i = 0; i < kRowCount; i++) {
            Fill(kRecordTable + kRowBytes * i, kRowBytes, 0);
            Put16(kRecordTable + kRowBytes * i + kRowId, 0x7FFF);
        }
        Plant32(0x0238A1C0, kBaseWeights);
        Plant32(0x0238A464, kOutcomeRows);
        Plant32(0x0238A3E8, kOutcomeTableWord);
        Plant32(0x0238D5F0, kStateSize);
        Plant32(0x0238D5F8, kStartPicture);
        Plant32(0x0238D688, kReopenPicture);
        // The mailbox of ScriptObjDeliverZero, ScriptObjHelperA and ScriptObjHelperB.
        for (u32 pool : {0x022E6E60u, 0x022E6E84u, 0x022E6EC4u}) Plant32(pool, kReady);
        for (u32 pool : {0x022E6E64u, 0x022E6E88u}) Plant32(pool, kPosted);
        // The scene's first flag byte (its reader runs with the game): () -> the byte, unsigned.
        Fake(SceneFlagByteA_routine.address, [this](u32*) { return static_cast<u32>(Peek8(kSceneFlag)); });
        Put8(kReady, 0);
        Put8(kSceneFlag, 0);
        Plant32(kPosted, 0xDEAD);
        // The sequencer, idle, with no request parameter.
        Fill(kSequencer, proc::kMgrBytes, 0);
        Fill(kIdleProcess, proc::kDescBytes, 0);
        Plant32(kSequencerCell, kSequencer);
        for (u32 cell : {0x02034970u, 0x02034A34u, 0x02034A7Cu, 0x02034C9Cu, 0x0203483Cu, 0x020348DCu})
            Plant32(cell, kSequencerCell);
        for (u32 idle : {0x020347ECu, 0x02034CA0u, 0x020348E0u}) Plant32(idle, kIdleProcess);
        // Held records: the game state's current array, all free.
        Plant32(gamestate::kGameStatePool, kGameStateCell);
        Plant32(kGameStateCell, kGameState);
        Plant32(kGameState + gamestate::kCurrentArray, kGameRecs);
        Fill(kGameRecs, 6 * 50, 0);
        // Members; kinds, of which kind 7 has id row 0; thresholds and groups of ids 0..68.
        Plant32(0x020555CC, kMembersCell);
        Plant32(kMembersCell, kMembers);
        Fill(kMembers, roster::kMemberSize * 8, 0);
        Plant32(0x02052B40, kKindCell);
        Plant32(kKindCell, kKindTable);
        Fill(kKindTable + roster::kKindEntrySize * kKindRowed, roster::kKindEntrySize, 0);
        Plant32(0x02058DA0, kIdRows);
        Fill(kIdRows, 25, 0xFF);
        Plant32(0x02058D00, kThresholds);
        for (u32 e = 0; e < 69; e++) Plant32(kThresholds + 4 * e, 0x7FFFFFFF);
        Plant32(0x02058E64, kGroups);
        for (u32 e = 0; e < 69; e++) Put16(kGroups + 2 * e, e);
        // IdTable213Find's table (position i holds byte 200 + i, others 0) and DefTable180Byte's values.
        Plant32(0x0206A74C, kIdTable213);
        Fill(kIdTable213, 213, 0);
        Plant32(0x0204D314, kIdValuesCell);
        Plant32(kIdValuesCell, kIdValues);
        Fill(kIdValues, 0x143 + 180, 0);
        // The random generator's state word and the pictures' place table.
        Plant32(0x02002270, kRandState);
        Put16(kRandState, 0);
        Plant32(0x0204D844, kPlaceTable);
        Fill(kPlaceTable, 6 * 40, 0);
        // The veneers' targets.
        Plant32(0x02046D28, kPromptTarget);
        Spy(kPromptTarget);
        Plant32(0x02017C58, kSoundTarget);
        Spy(kSoundTarget);
        // The roster's role tests over the member records, the mode byte 0;
        // the current team's records, of which the first, second and fourth are in use.
        for (u32 pool : {0x02055470u, 0x020555A4u}) Plant32(pool, kMembersCell);
        Plant32(0x0204AFCC, kModeByte);
        Put8(kModeByte, 0);
        Plant32(0x02058134, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Plant32(kRoster + roster::kBlockCurRecords, kTeamRecords);
        Fill(kTeamRecords, 4 * roster::kTeamRecSize, 0);
        for (u32 slot : {0u, 1u, 3u}) Put8(kTeamRecords + roster::kTeamRecSize * slot, roster::kInUse);
    }

    u32 Block() { return Peek32(kStatics); }
    // A block as the start routine leaves it (the bytes it does not set 0xA5).
    u32 MakeBlock() {
        Call(Ov19ProcStart_routine, {});
        return Block();
    }
    u32 Member(u32 id) { return kMembers + roster::kMemberSize * id; }
    u32 Row(u32 i) { return kRecordTable + kRowBytes * i; }
    u32 GameRec(u32 i) { return kGameRecs + 6 * i; }
    void HeldRecord(u32 i, u32 flags, u32 value, u32 id) {
        Put8(GameRec(i) + kGameRecFlags, flags);
        Put16(GameRec(i) + kGameRecValue, value);
        Put16(GameRec(i) + kGameRecId, id);
    }
    // Id row of kind 7 (the ids in order, ended by 255) and the level at which each id is reached.
    void IdRow(const std::vector<std::pair<u32, u32>>& idsAtLevel) {
        Fill(kIdRows, 25, 0xFF);
        u32 i = 0;
        for (auto [id, level] : idsAtLevel) {
            Put8(kIdRows + i++, id);
            Plant32(kThresholds + 4 * id, level);
        }
    }
    // A hidden window `id` whose kind object (of `bytes`) is returned.
    u32 Window(u32 id, u32 bytes) { return HiddenWindow(id, bytes); }

    template <class Body>
    void Ov19Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            OverlayDouble(19, address, fentest::DoubleAction(std::move(body)));
        else
            OverlayDouble(19, address, fentest::ResultOf(std::move(body)));
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }
    s32 PeekS32(u32 a) { return static_cast<s32>(Peek32(a)); }
};

} // namespace ov19test
