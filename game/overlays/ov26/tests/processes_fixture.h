// The fixture of overlay 26's processes: the script screens' fixture with
// overlay 26 loaded, each process's pointer word behind its routines' pool
// words, the message steps, speaker words and special text of the message
// process, the scene entries' block with its history, the tally, kind-flag
// and roster blocks, the mode records, the 12-byte place table, the state
// table, the information record and panel words, and the ROM routines
// behind veneer words (recorded). The C library's formatter runs for the
// diagnostic lines. Doubles stand for the game variables, the entry kind's
// tests (RecordKindDispatch13), the detail record's fill from an entry (it
// reads the entry grades), the family marks and the place's halfword (the
// kind and definition tables), the roster's member predicates and rebuilds,
// the roster queries of the speakers, the 77-state driver and overlay 10's
// operation (no translation); each checks its arguments against its
// contract.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/main/scene/layout.h"
#include "game/overlays/ov26/layout.h"
#include "game/tests/fixture/script_screens.h"

namespace ov26test {
using namespace screenstest;
using namespace ov26;

constexpr u32 kMsgPointer = kStatics + 0x40, kSetupPointer = kStatics + 0x44, kOpPointer = kStatics + 0x48,
              kResetPointer = kStatics + 0x4C, kPanelPointer = kStatics + 0x50;
// The message steps: one list per step-list word, 0x40 apart.
constexpr u32 kStepLists = kData;
constexpr u32 kSpecialText = 0x777;
constexpr u32 kSpeaker0 = 0x10000, kSpeaker1 = 0x20000, kSpeaker2 = 0x30000, kKind12Id = 0x12345;
// The scene entries' block and its anchor.
constexpr u32 kSceneAnchor = kData + 0x800, kSceneBlock = kData + 0x1000;
// The other modules' blocks.
constexpr u32 kTallyCell = kData + 0x2000, kTally = kData + 0x2010, kKindFlagsCell = kData + 0x2400,
              kKindFlags = kData + 0x2410, kRosterCell = kData + 0x2700, kModeRecord = kData + 0x2800,
              kModeRecordB = kData + 0x2810, kModeRecordC = kData + 0x2820, kPlaces = kData + 0x2900,
              kStateHead = kData + 0x2D00, kStateTable = kData + 0x2D10, kAux = kData + 0x3300,
              kAuxState = kData + 0x3400, kPanelValueCell = kData + 0x3500, kPanelValue = kData + 0x3510,
              kFormats = kData + 0x3600, kPanelPointerCell = kData + 0x3700;
constexpr u32 kRoster = kData + 0x4000; // only its team bytes are read
constexpr u32 kPanelThreshold = 50;
// ROM routines behind veneer words.
constexpr u32 kFixedRequest = 0x02206500, kFixedRequestArg = 0x5E5E, kPanelStep = 0x02206510,
              kPanelSound = 0x02206520;

class ProcessesTest : public ScriptScreenTest {
protected:
    void SetUp() override {
        ScriptScreenTest::SetUp();
        PlantOverlaySignature(26);
        PlantOverlaySignature(10);
        // Vectors, not initializer lists: a list's array inside a pair ends with the declaration.
        const std::pair<std::vector<u32>, u32> pointers[] = {
            {{0x0238A530, 0x0238A59C, 0x0238A8F8, 0x0238A96C}, kMsgPointer},
            {{0x0238A998, 0x0238A9C4, 0x0238AA64}, kSetupPointer},
            {{0x0238AA90, 0x0238AABC, 0x0238AC04}, kOpPointer},
            {{0x0238AC3C, 0x0238AC68, 0x0238ACD4}, kResetPointer},
            {{0x0238AD0C, 0x0238AD38, 0x0238AE1C}, kPanelPointer}};
        for (const auto& [pools, pointer] : pointers) {
            for (u32 pool : pools) Plant32(pool, pointer);
            Plant32(pointer, 0);
        }
        // Step list n (the lists of the words 0x0238A534 to 0x0238A55C, then
        // 0x0238A564) holds text 0x100 + n, then its end.
        for (u32 n = 0; n < kListCount; n++) {
            Plant32(n < 11 ? 0x0238A534 + 4 * n : 0x0238A564, StepList(n));
            Steps(n, {{5, 0, 0x100 + n}});
        }
        Plant32(0x0238A560, kKind12Id);
        Plant32(0x0238A8FC, kSpecialText);
        Plant32(0x0238A900, kSpeaker0), Plant32(0x0238A904, kSpeaker1), Plant32(0x0238A908, kSpeaker2);
        UseScene();
        UseVariables();
        UseBlocks();
        UseRoster();
        UseDriver();
        UseFormatter();
        for (u32 i = 0; i < 3; i++) PlantString(kFormats + 0x20 * i, "line " + std::to_string(i));
        Plant32(0x0238AC08, kFormats), Plant32(0x0238AC0C, kFormats + 0x20), Plant32(0x0238AC10, kFormats + 0x40);
        MainThrough(DebugFormat256_routine.address, &DebugFormat256);
        // Overlay 10's operation, and overlay 11's fixed request behind its words.
        OverlayDouble(10, Ov10SubBegin_routine.address);
        OverlayFake(10, Ov10SubPoll_routine.address, [this](u32*) {
            if (polls.empty()) return 0u;
            const u32 v = polls.front();
            polls.erase(polls.begin());
            return v;
        });
        OverlayDouble(10, Ov10SubFinish_routine.address);
        Plant32(TaskReqVeneerI_routine.address + 12, kFixedRequest);
        Plant32(TaskReqVeneerI_routine.address + 16, kFixedRequestArg);
        Spy(kFixedRequest);
    }
    static constexpr u32 kListCount = 12;
    // The step list an entry of `kind` (and sub-value `sub`) takes.
    static u32 ListOf(u32 kind, u32 sub = 0) {
        constexpr u32 lists[] = {0, 1, 2, 3, 11, 11, 4, 5, 6, 7, 8, 9, 10};
        if (kind == 11 && sub != 0) return 10;
        return kind < 13 ? lists[kind] : 11;
    }
    // Message steps {speaker code, printer flags, text id} of list n, ended by text 0.
    static u32 StepList(u32 n) { return kStepLists + 0x40 * n; }
    void Steps(u32 n, std::vector<std::array<u32, 3>> steps) {
        u32 at = StepList(n);
        for (const auto& s : steps) {
            Put8(at + kStepSpeaker, s[0]);
            Put8(at + 1, 0xEE);
            Put16(at + kStepFlags, s[1]);
            Put16(at + kStepText, s[2]);
            at += kStepBytes;
        }
        Fill(at, kStepBytes, 0);
    }

    // ---- The scene entries ------------------------------------------------------
    void UseScene() {
        using namespace scene;
        for (u32 pool : {0x0205F0ECu, 0x0205FA34u}) Plant32(pool, kSceneAnchor);
        Plant32(kSceneAnchor + kAnchorBlock, kSceneBlock);
        Fill(kSceneBlock, 0x400, 0);
    }
    static u32 Entry(u32 i) { return kSceneBlock + scene::kArea256 + 32 * i; }
    void PutEntry(u32 i, u32 kind, u32 sub, s32 h14, s32 h16, s32 h20) {
        Fill(Entry(i), 32, 0);
        Put8(Entry(i) + kEntryKind, kind);
        Put8(Entry(i) + kEntrySub, sub);
        Put8(Entry(i) + kEntryPlace, 0x21);
        Put16(Entry(i) + kEntryHalf14, static_cast<u32>(h14));
        Put16(Entry(i) + kEntryHalf16, static_cast<u32>(h16));
        Put16(Entry(i) + kEntryHalf20, static_cast<u32>(h20));
        Plant32(Entry(i) + 8, 0xCAFE0000 + i);
    }

    // ---- Game variables ---------------------------------------------------------------
    // Variable 0x27 names entry 215 (GameVar215Check finds place byte
    // `place`), variable 2's elements, the variables set, the other queries.
    void UseVariables() {
        check215 = true;
        place215 = 0x0B;
        element0 = 0x1111;
        element1 = 3;
        varsSet.clear();
        Fake(GameVar215Check_routine.address, [this](u32* r) {
            if (!check215) return 0u;
            RecompWrite8(r[0], place215);
            return 1u;
        });
        Fake(GameVarPairGet_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 2u);
            RecompWrite32(r[1], element0);
            RecompWrite32(r[2], element1);
        });
        Fake(GameVarSet_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "the global context";
            varsSet.push_back({r[1], r[2]});
        });
        Fake(GameVarReadPair_routine.address, [this](u32* r) {
            if (pairByte < 0) return 0u;
            RecompWrite8(r[0], static_cast<u32>(pairByte));
            return 1u;
        });
        Fake(GameVar27ByteId_routine.address, [this](u32*) { return var27Place; });
        Fake(GameVarGet_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            EXPECT_EQ(r[1], 0x2Bu);
            return var2B;
        });
    }
    bool check215 = true;
    u32 place215 = 0x0B, element0 = 0x1111, element1 = 3;
    std::vector<std::pair<u32, u32>> varsSet;
    s32 pairByte = -1;
    u32 var27Place = 0x31, var2B = 0;

    // ---- The other modules' blocks ------------------------------------------------------
    void UseBlocks() {
        // Tallies: the counters +16, +36 (limits 100) and the bit array +608.
        for (u32 pool : {0x0204FC64u, 0x020502E4u, 0x020504A0u}) Plant32(pool, kTallyCell);
        Plant32(kTallyCell, kTally);
        Fill(kTally, 0x280, 0);
        Plant32(0x0204FC68, 100), Plant32(0x020502E8, 100);
        // The kind flags' counter +504 (limit 1000).
        Plant32(0x0204D344, kKindFlagsCell);
        Plant32(kKindFlagsCell, kKindFlags);
        Fill(kKindFlags, 0x200, 0);
        Plant32(0x0204D348, 1000);
        // The mode records: the mode byte, the place bytes.
        Plant32(0x0204AFCC, kModeRecord), Plant32(0x0204AFF4, kModeRecord);
        Plant32(0x0204E77C, kModeRecordB), Plant32(0x0204E78C, kModeRecordC);
        Fill(kModeRecord, 0x30, 0);
        Put8(kModeRecordB, 0x41);
        Put8(kModeRecordC + 0x14, 0x42);
        // The 12-byte place table: place p's byte +0 is p & 7, bit 5 of its word set for odd p.
        Plant32(0x02051354, kPlaces), Plant32(0x0205137C, kPlaces);
        for (u32 p = 0; p < 0x50; p++) Plant32(kPlaces + 12 * p, (p & 7) | ((p & 1) << 5));
        // The state table's entries: entry i's byte +4 is 0x60 + i.
        Plant32(0x0205B790, kStateHead);
        Plant32(kStateHead, kStateTable);
        for (u32 i = 0; i < 8; i++) Put8(kStateTable + 176 * i + 4, 0x60 + i);
        // The slot words' maximum.
        Plant32(0x0200ED50, 99999);
        // The information record and its state; the panel's words.
        Plant32(0x0204F27C, kAux), Plant32(0x0204F280, kAuxState);
        for (u32 i = 0; i < 232; i += 4) Plant32(kAux + i, 0xA0000000 + i);
        Put8(kAuxState + 1, 1);
        Plant32(0x02046694, kPanelPointerCell), Plant32(0x0204672C, kPanelPointerCell),
            Plant32(0x02046790, kPanelPointerCell);
        Plant32(kPanelPointerCell, 0);
        Plant32(0x02046734, 0x02207300), Plant32(0x02046738, 0x33), Plant32(0x0204673C, 0x02207304);
        Plant32(0x02046774, kPanelValueCell);
        Plant32(kPanelValueCell, kPanelValue);
        Put16(kPanelValue + 94, 0);
        Plant32(0x02046778, kPanelThreshold);
        Plant32(0x02046794, kPanelStep);
        Fake(kPanelStep, [this](u32*) {
            if (panelSteps.empty()) return 0u;
            const u32 v = panelSteps.front();
            panelSteps.erase(panelSteps.begin());
            return v;
        });
        Plant32(0x02017B60, kPanelSound);
        Spy(kPanelSound);
    }
    std::vector<u32> panelSteps;

    // ---- The roster -----------------------------------------------------------------------
    // The roster block's team bytes (the current team 1), its rebuilds and
    // member predicates.
    void UseRoster() {
        for (u32 pool : {0x0205635Cu, 0x02056338u}) Plant32(pool, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Put8(kRoster + 0x9877, 1);
        TeamByte(0);
        Spy(RosterTeamRefreshForId_routine.address);
        Spy(RosterTeamPrepare_routine.address);
        Spy(RosterTeamPrepareForId_routine.address);
        Fake(RosterAnyMemberMatch_routine.address, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the first predicate";
            return memberMatches ? 1u : 0u;
        });
    }
    void TeamByte(u32 v) { Put8(kRoster + 0x9874 + 1, v); }
    u32 TeamByteNow() { return Peek8(kRoster + 0x9874 + 1); }
    bool memberMatches = false;

    // ---- The entry's tests, the detail record, the family marks, the speakers, the driver ----
    void UseDriver() {
        dispatchOk = true;
        familyA = familyB = 0;
        Fake(RecordKindDispatch13_routine.address, [this](u32* r) {
            RecompWrite8(r[0], dispatchOk ? 1 : 0);
            RecompWrite16(r[0] + 2, familyA);
            RecompWrite16(r[0] + 4, familyB);
            return dispatchOk ? 1u : 0u;
        });
        // Rec44FillFromEntry(entry, record): the entry's word +8 into +8, word +40 0x4040.
        Fake(Rec44FillFromEntry_routine.address, [](u32* r) {
            RecompWrite32(r[1] + 8, RecompRead32(r[0] + 8));
            RecompWrite32(r[1] + 40, 0x4040);
            RecompWrite8(r[1] + 2, 5);
        });
        Spy(KindFlagGroupMark_routine.address);
        Fake(Def18HalfAt_routine.address, [](u32*) { return 0xFFFFFF9Cu; }); // -100
        Fake(ScriptRosterSwitchArgs_routine.address, [](u32* r) { return 0x300 + r[0]; });
        Spy(StateDispatch77Open_routine.address);
        Fake(StateDispatch77_routine.address, [this](u32*) {
            if (driverResults.empty()) return 0u;
            const u32 v = driverResults.front();
            driverResults.erase(driverResults.begin());
            return v;
        });
        Spy(StateDispatch77Close_routine.address);
    }
    bool dispatchOk = true;
    u32 familyA = 0, familyB = 0;
    std::vector<u32> driverResults, polls;

    // ---- Calls ------------------------------------------------------------------------------
    u32 Msg() { return Peek32(kMsgPointer); }
    u32 Run(const fen::Routine& routine) { return Call(routine, {}).r0; }
    std::vector<u32> Requested(u32 target) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(target)) out.push_back(c.r0);
        return out;
    }
};

} // namespace ov26test
