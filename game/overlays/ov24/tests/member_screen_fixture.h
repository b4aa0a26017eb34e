// The new-member screen's fixture: the script screens' fixture with overlay
// 24 loaded, the work block's pointer word behind every routine's pool word,
// both entry pools (the second's words 0xDDC further, its pointer and id
// table words at their own places) holding the screen's texts, flags, menus,
// values and amounts, a block made as the screen's starter leaves it, overlay
// 11's task manager idle, the tally and seen-bit blocks, the roster's member
// table, the random state, and the sound veneers' targets. Doubles stand for
// the kind and roster routines that read the kind tables (KindPickFourIds,
// RosterMemberBuildAdd, RosterMemberInitB), the dialogs that open windows of
// their own (dialog A, the text entry, the 77-state driver), the sound
// client's query, the record's name formatter and the ROM routines behind
// veneer words; each checks its arguments against its contract. The
// runtime's division hook is answered as the runtime answers it.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov11/task_objects/member_offer/member_offer_layout.h"
#include "game/overlays/ov24/layout.h"
#include "game/tests/fixture/script_screens.h"

namespace ov24test {
using namespace screenstest;
using namespace ov24;

constexpr u32 kPointer = kStatics + 0x20;
constexpr u32 kSetShift = 0, kEnterShift = 0xDDC;
constexpr u32 kBlockBytes = 0x2A8;
// The screen's data.
constexpr u32 kIdTable = kData, kIdTableB = kData + 0x10, kMemberBytes = kData + 0x20, kThreshold = kData + 0x24,
              kRaise10 = kData + 0x28, kRaise12 = kData + 0x2C, kRaise14 = kData + 0x30;
constexpr u32 kMainItems = kData + 0x100, kSecondItems = kData + 0x140;
constexpr u32 kMainTemplate = 0x02212000;
// Words of the pool and what they hold here.
constexpr u32 kFlagsA = 0xF1, kFlagsB = 0xF2, kMainFlags = 0x13;
constexpr u32 kClosingText = 950, kClosingTextB = 951, kPromptText = 952, kBackText = 953, kUnknownText = 954,
              kCountText = 955, kLeaveText = 956, kSecondText = 957, kIntroText = 958, kFullText = 959,
              kGiftText = 960, kNamedText = 961, kNameIntroText = 962;
constexpr u32 kValueA = 0x41, kValueB = 0x42, kGiftNameFlags = 0x4E01;
// The blocks behind the main program's and overlay 11's words.
constexpr u32 kTaskManagerCell = kData + 0x400, kTaskManager = kData + 0x410;
constexpr u32 kTallyCell = kData + 0x500, kTally = kData + 0x510, kSeenCell = kData + 0x600, kSeen = kData + 0x610;
constexpr u32 kMembersCell = kData + 0x800, kMembers = kData + 0x810, kMemberCountCell = kData + 0x804;
constexpr u32 kRandState = kData + 0x7F0;
constexpr u32 kChooserCell = kData + 0x7E0;
constexpr u32 kMemberCount = 12, kMemberBytesEach = 68;
// ROM routines behind veneer words.
constexpr u32 kSoundRequest = 0x02206300, kSoundCb4 = 0x02206310, kSeenKind = 0x02206320, kChooserOpen = 0x02206330,
              kTransition = 0x02206340;
constexpr u32 kTransitionArg = 0x7A7A;

class MemberScreenTest : public ScriptScreenTest {
protected:
    void SetUp() override {
        ScriptScreenTest::SetUp();
        PlantOverlaySignature(24);
        for (u32 pool : {0x0238A60Cu, 0x0238B384u, 0x0238C164u, 0x0238C4C8u, 0x0238C504u}) Plant32(pool, kPointer);
        Plant32(kPointer, 0);
        Plant32(0x0238B388, kIdTable);
        Plant32(0x0238C160, kIdTableB);
        for (u32 i = 0; i < 4; i++) Put16(kIdTable + 2 * i, 11 + i), Put16(kIdTableB + 2 * i, 21 + i);
        PlantBytes(kMemberBytes, {7, 8});
        Put16(kThreshold, 30);
        Put16(kRaise10, 5);
        Put16(kRaise12, 2), Put16(kRaise12 + 2, 3);
        Put16(kRaise14, 4), Put16(kRaise14 + 2, 0xFFFF);
        Items(kMainItems, {{970, 7}, {971, 6}}, 1);
        Items(kSecondItems, {{972, 4}, {973, 5}}, 1);
        const std::pair<u32, u32> words[] = {
            {0x0238B38C, kFlagsA},        {0x0238B390, kClosingText}, {0x0238B394, kClosingTextB},
            {0x0238B398, kFlagsB},        {0x0238B39C, kPromptText},  {0x0238B3A0, kMainTemplate},
            {0x0238B3A4, kMainFlags},     {0x0238B3A8, kMainItems},   {0x0238B3AC, kBackText},
            {0x0238B3B0, kValueA},        {0x0238B3B4, kUnknownText}, {0x0238B3B8, kCountText},
            {0x0238B3BC, kLeaveText},     {0x0238B3C0, kSecondText},  {0x0238B3C4, kValueB},
            {0x0238B3C8, kIntroText},     {0x0238B3CC, kSecondItems}, {0x0238B3D0, kMemberBytes},
            {0x0238B3D4, kFullText},      {0x0238B3D8, kThreshold},   {0x0238B3DC, kGiftText},
            {0x0238B3E0, kGiftNameFlags}, {0x0238B3E4, kRaise10},     {0x0238B3E8, kRaise12},
            {0x0238B3EC, kRaise14},       {0x0238B3F0, kNamedText},   {0x0238B3F4, kNameIntroText}};
        for (auto [word, value] : words) {
            Plant32(word, value);
            Plant32(word + kEnterShift, value);
        }
        UseTaskManager();
        UseTallies();
        UseMembers();
        UseDialogs();
        UseSounds();
        Plant32(0x02002270, kRandState);
        Put16(kRandState, 0);
        // The runtime's division hook, as it answers.
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Fake(GameRecFormatNameA_routine.address, [](u32* r) {
            EXPECT_EQ(r[2], kGiftNameFlags);
            fentest::PutGuestString(r[0], "N" + std::to_string(static_cast<s16>(RecompRead16(r[1] + 4))));
        });
        MainThrough(GameRecAddPair_routine.address, &GameRecAddPair, [](u32* r) {
            addedPair = {static_cast<s16>(RecompRead16(r[0])), RecompRead16(r[0] + 2)};
        });
    }
    void Items(u32 at, std::vector<std::pair<u32, u32>> items, u32 closing) {
        u32 i = 0;
        for (auto [text, value] : items) {
            Put16(at + 8 * i, text);
            Plant32(at + 8 * i + 4, value);
            i++;
        }
        Put16(at + 8 * i, 0);
        Plant32(at + 8 * i + 4, closing);
    }

    // ---- The blocks of other modules ------------------------------------------
    // Overlay 11's task manager, idle; `TaskBusy` makes TaskObjPoll answer 1.
    void UseTaskManager() {
        Plant32(0x0230D26C, kTaskManagerCell);
        Plant32(kTaskManagerCell, kTaskManager);
        Fill(kTaskManager, 0x60, 0);
    }
    void TaskBusy(bool busy) { Put8(kTaskManager + 0x29, busy ? 1 : 0); }
    // The tally block of TallyInc28 (limit 5) and the seen bits of
    // SeenBitSet, whose kind routine names bit (kind & 31) + 1.
    void UseTallies() {
        Plant32(0x0204FD70, kTallyCell);
        Plant32(kTallyCell, kTally);
        Plant32(0x0204FD74, 5);
        Fill(kTally, 0x40, 0);
        Plant32(0x0204FE54, kSeenCell);
        Plant32(kSeenCell, kSeen);
        Fill(kSeen, 0x80, 0);
        Plant32(0x0205447C, kSeenKind);
        Fake(kSeenKind, [](u32* r) { return (r[0] & 31) + 1; });
    }
    // The roster's member table: 12 records, the first five in use.
    void UseMembers() {
        Plant32(0x020559CC, kMembersCell);
        Plant32(kMembersCell, kMembers);
        Plant32(0x020559D4, kMemberCountCell);
        Plant32(kMemberCountCell, kMemberCount);
        Fill(kMembers, kMemberCount * kMemberBytesEach, 0);
        for (u32 i = 0; i < 5; i++) Put8(Member(i), 1);
        // KindPickFourIds(out, kind, companion byte, filter): four ids 91..94.
        Fake(KindPickFourIds_routine.address, [](u32* r) {
            pickedIds.clear();
            for (u32 i = 0; i < 4; i++) pickedIds.push_back(RecompRead16(r[0] + 2 * i));
            for (u32 i = 0; i < 4; i++) RecompWrite16(r[0] + 2 * i, 91 + i);
            return 4u;
        });
        // RosterMemberBuildAdd(kind, name, bytes, ids; flag): the member at the free index.
        Fake(RosterMemberBuildAdd_routine.address, [this](u32* r) {
            const u32 at = Member(5);
            RecompWrite8(at, 1);
            RecompWrite16(at + 4, r[0]);
            return builtMember ? at : 0u;
        });
        Spy(RosterMemberInitB_routine.address);
        // The chooser's opening routine behind MemberOfferDlgOpenA's word.
        Plant32(0x023061F8, kChooserOpen);
        Spy(kChooserOpen);
        Plant32(0x02310BE8, kTransition);
        Plant32(0x02310BEC, kTransitionArg);
        Spy(kTransition);
        Plant32(ov11offer::kReleaseBlockPool, kChooserCell);
        Plant32(ov11offer::kUpdateBlockPool, kChooserCell);
        Plant32(kChooserCell, 0);
    }
    static u32 Member(u32 i) { return kMembers + kMemberBytesEach * i; }
    // The chooser's block, phase `phase`, its result and chosen record.
    u32 Chooser(u32 phase, u32 result, u32 outcome) {
        const u32 b = Call(MemAlloc_routine, {ov11offer::kBlockSize, 8}).r0;
        Fill(b, ov11offer::kBlockSize, 0);
        Plant32(b + ov11offer::kPhase, phase);
        Plant32(b + ov11offer::kResult, result);
        Plant32(b + ov11offer::kOutcome, outcome);
        Put8(b + ov11offer::kTextBox, ov11offer::kNone);
        Plant32(kChooserCell, b);
        return b;
    }
    bool builtMember = true;
    static inline std::vector<u32> pickedIds;
    static inline std::pair<s32, u32> addedPair;

    // The dialogs: dialog A (its result text at +0xF8), the text entry and
    // the 77-state driver answer from the test's scripts.
    void UseDialogs() {
        dialogResults.clear();
        entryResults.clear();
        driverResults.clear();
        closeResults.clear();
        Spy(DlgA488Open_routine.address);
        Fake(DlgA488Update_routine.address, [this](u32*) { return Next(dialogResults, 0); });
        Fake(DlgA488Result_routine.address, [](u32*) { return kData + 0x900; });
        PlantString(kData + 0x900, "Quillon the named");
        Fake(DlgA488Close_routine.address, [this](u32*) { return Next(closeResults, 1); });
        Spy(TextEntryOpen_routine.address);
        Fake(TextEntryUpdate_routine.address, [this](u32*) { return Next(entryResults, 0xFFFFFFFF); });
        Fake(TextEntryClose_routine.address, [this](u32*) { return Next(closeResults, 1); });
        Spy(StateDispatch77Open_routine.address);
        Fake(StateDispatch77_routine.address, [this](u32*) { return Next(driverResults, 0); });
        Spy(StateDispatch77Close_routine.address);
    }
    static u32 Next(std::vector<u32>& script, u32 after) {
        if (script.empty()) return after;
        const u32 v = script.front();
        script.erase(script.begin());
        return v;
    }
    std::vector<u32> dialogResults, entryResults, driverResults, closeResults;

    // The sound veneers' routines, and the sound client's id on channel C.
    void UseSounds() {
        Plant32(0x02017C58, kSoundRequest);
        Plant32(0x02017CBC, kSoundCb4);
        Spy(kSoundRequest);
        Spy(kSoundCb4);
        Plant32(0x02017C4C, 0xFFFF);
        Fake(SndPlayingIdC_routine.address, [this](u32*) { return playingC; });
    }
    std::vector<u32> Requested(u32 target) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(target)) out.push_back(c.r0);
        return out;
    }
    u32 playingC = 0xFFFF;

    // ---- The block -------------------------------------------------------------
    u32 W() { return Peek32(kPointer); }
    // A block as the starter leaves it, before state 0's entry.
    u32 MakeBlock(bool offersMenu = true, u32 closingPick = 0) {
        const u32 b = Call(MemAlloc_routine, {kBlockBytes, 8}).r0;
        Plant32(kPointer, b);
        Plant32(b + kWState, 0);
        Put8(b + kWMenu, kNoWindow);
        Put16(b + kWShown, 0x0123);
        Put16(b + kWGiftId, 0x44);
        Put8(b + kWOffersMenu, offersMenu ? 1 : 0);
        Put8(b + kWClosingPick, closingPick);
        PlantString(b + kWName, "Quill");
        PlantString(b + kWTextA, "TextA");
        PlantString(b + kWTextB, "TextB");
        PlantString(b + kWDialogText, "Dialog");
        Call(ParamBlockInit_routine, {b + kWParams});
        return b;
    }
    // A block with state 0 entered.
    u32 Start(bool offersMenu = true, u32 closingPick = 0) {
        const u32 b = MakeBlock(offersMenu, closingPick);
        Set(0);
        return b;
    }
    void Set(u32 state) { CallSeeingWidths(Ov24SetState_routine, {state}); }
    u32 Frame() { return CallSeeingWidths(Ov24Update_routine); }
    // The width of the work block's field at `a`, 0 where no field is named: the
    // state words hold small values, so a narrow store over them shows only here.
    u32 WorkFieldWidth(u32 a) {
        const u32 w = W();
        if (w == 0 || a < w) return 0;
        const u32 at = a - w;
        for (u32 word : {kWState, kWAfterEntry, kWNext, kWCount, kWLastChoice, kWMember, kWCountdown, kPWord0})
            if (at >= word && at < word + 4) return 4;
        for (u32 half : {kWShown, kWGiftId})
            if (at >= half && at < half + 2) return 2;
        for (u32 byte : {kWClosingPick, kWOffersMenu, kWPanelVariant, kWBox, kWPanel, kWListMenu, kWMenu})
            if (at == byte) return 1;
        return 0;
    }
    void ExpectWorkWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([this](u32 a) { return WorkFieldWidth(a); });
    }
    // CallSeeingWidths checks the work block's fields.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectWorkWidths(watch); }
    u32 State() { return Peek32(W() + kWState); }
    u32 Next() { return Peek32(W() + kWNext); }
    u32 Box() { return Peek8(W() + kWBox); }
    u32 Panel() { return Peek8(W() + kWPanel); }
    u32 Menu() { return Peek8(W() + kWMenu); }
    void Kind(u32 kind) { Put16(kGameState + gamestate::kCounterHalfA, kind); }
    u32 KindNow() { return Peek16(kGameState + gamestate::kCounterHalfA); }
    void InState(u32 state, u32 next = 0x77) {
        Plant32(W() + kWState, state);
        Plant32(W() + kWNext, next);
    }
};

} // namespace ov24test
