// The conversation screen's fixture: GameTest with overlays 11 and 21 loaded
// (their signature words planted) over the main services of
// `game/tests/fixture/main_services.h` (the real heap, texts by id, window slots with
// hidden windows). Behind the pool words of the routines they reach lie: the
// work pointer word, the script host's mailbox, overlay 11's task manager,
// the GameState with its held records, stored list and slot words, the roll
// list, the member records, the input channels and the place rows of the
// picture descriptors. The veneers of the sounds, the tasks, the balance
// change, the record packing and the member list reach recording doubles
// through their target words; every literal word of the overlay's routines
// holds a value of its own (`LiteralValue`).
//
// Doubles stand for what draws or opens windows (the creators make hidden
// windows with their kind's object, which the real getters and closers then
// use; the text box's printing steps; the frame erase), for the formatters,
// for the dialogs and list windows of the member sub-screen, for overlay 11's
// list menu (largely without translation) and its other services, and for
// the game-state routines behind game variables or the name tags. Each
// checks its arguments against the callee's contract.
#pragma once

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "game/main/state/layout.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov11/task_manager/scene_tasks/task_layout.h"
#include "game/overlays/ov21/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"
#include "runtime/registry.h"

namespace ov21test {
using namespace ov21;

// The value planted at literal word `pool` of the overlay: distinct for
// every word, small enough for a text id.
constexpr u32 LiteralValue(u32 pool) { return 0x4000 + ((pool >> 2) & 0x3FF); }

class ConversationTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    static constexpr u32 kWorkCell = 0x02200000, kWorkSize = 0x940, kSpeaker = 0x60055;
    static constexpr u32 kReady = 0x02200100, kPosted = 0x02200104;
    static constexpr u32 kManagerCell = 0x02200110, kManager = 0x02200120;
    static constexpr u32 kPlaces = 0x02200200, kChannels = 0x02200240, kRollList = 0x02200300;
    static constexpr u32 kMembersCell = 0x02200310, kMembers = 0x02200400;
    static constexpr u32 kGameStateCell = 0x02201FF0, kGameState = 0x02202000;
    static constexpr u32 kRecs = kGameState + gamestate::kArrays;
    // Veneer targets.
    static constexpr u32 kBalanceTarget = 0x02204000, kPackTarget = 0x02204010, kTaskTarget = 0x02204020,
                         kTaskDesc = 0x02204030, kMemberListTarget = 0x02204040, kSlotsMenuTarget = 0x02204050,
                         kPaySoundTarget = 0x02204060, kKeySoundTarget = 0x02204070, kSoundTableTarget = 0x02204080,
                         kSoundTable = 0x02204100;

    static constexpr u32 kF1 = LiteralValue(0x0238B094), kF2 = LiteralValue(0x0238B0CC);

    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(21);
        UseGameHeap();
        UseTextsById();
        UseWindowSlots();
        Plant32(0x02027B18, ov29services::kWindowSlots);
        Plant32(0x02027B50, ov29services::kWindowSlots + windows::kSlotContent);
        Plant32(0x02027B54, ov29services::kWindowSlots + windows::kSlotContentSize);
        // Every literal word of the overlay's pools, then the ones with a meaning of their own.
        for (u32 pool = 0x0238B08C; pool < 0x0238B170; pool += 4) Plant32(pool, LiteralValue(pool));
        for (u32 pool = 0x0238B7C0; pool < 0x0238B7E0; pool += 4) Plant32(pool, LiteralValue(pool));
        for (u32 pool :
             {0x0238C8D4u, 0x0238C8D8u, 0x0238C8DCu, 0x0238C8E0u, 0x0238C8E4u, 0x0238CA1Cu, 0x0238CA20u, 0x0238CA24u})
            Plant32(pool, LiteralValue(pool));
        Plant32(0x0238B834, 447); // the id ranges of Ov21IdTextBase and their bases
        Plant32(0x0238B838, 600);
        Plant32(0x0238B83C, 455);
        Plant32(0x0238B840, 620);
        Plant32(0x0238B844, 2);
        for (u32 pool : {kWorkPoolEnter, kWorkPoolStart, kWorkPoolExit, kWorkPoolUpdate, kWorkPoolPanels})
            Plant32(pool, kWorkCell);
        Plant32(kWorkCell, 0);
        Plant32(0x0238B8F0, kWorkSize);
        Plant32(0x0238B8F8, kSpeaker);
        // The mailbox, overlay 11's task manager (idle).
        for (u32 pool : {0x022E6E60u, 0x022E6E84u, 0x022E6EC4u, 0x022E6EE4u}) Plant32(pool, kReady);
        for (u32 pool : {0x022E6E64u, 0x022E6E88u, 0x022E6EC0u}) Plant32(pool, kPosted);
        Put8(kReady, 0);
        Plant32(kPosted, 0xDEAD);
        Plant32(ov11tasks::kManagerPool, kManagerCell);
        Plant32(kManagerCell, kManager);
        Fill(kManager, ov11tasks::kMgrSize, 0);
        // The GameState: the current array 0 and slot word 0 (the balance), an empty store.
        Fill(kGameState, gamestate::kGameStateBytes, 0);
        Plant32(kGameStateCell, kGameState);
        for (u32 pool : {gamestate::kGameStatePool, gamestate::kStorePool, 0x0201005Cu, 0x0200FA64u})
            Plant32(pool, kGameStateCell);
        Plant32(kGameState + gamestate::kCurrentArray, kRecs);
        Plant32(0x0201318C, kRollList);
        Fill(kRollList, 16, 0);
        // Member records; input channel 0; picture places.
        Plant32(0x020555CC, kMembersCell);
        Plant32(kMembersCell, kMembers);
        Fill(kMembers, 68 * 8, 0);
        Plant32(0x020062C0, kChannels);
        Plant32(0x020062C4, 0xFFFF);
        Fill(kChannels, 68, 0);
        Plant32(0x0204D844, kPlaces);
        Fill(kPlaces, 24, 0);
        // Veneer targets.
        Plant32(0x0200ED80, kBalanceTarget);
        Fake(kBalanceTarget,
             [](u32* r) { RecompWrite32(kGameState + gamestate::kSlotWords, r[0]); }); // the new balance
        Plant32(0x0200F38C, kPackTarget);
        Spy(kPackTarget);
        Plant32(0x0230D938, kTaskTarget); // SceneTaskStart1's words
        Plant32(0x0230D93C, kTaskDesc);
        Spy(kTaskTarget, [](u32*) { RecompWrite8(kManager + ov11tasks::kMgrRequested, 1); });
        Plant32(0x02039C38, kMemberListTarget);
        Spy(kMemberListTarget);
        Plant32(0x02040198, kSlotsMenuTarget);
        Fake(kSlotsMenuTarget, [this](u32*) { return NewWindow(windows::kLwObjectSize); });
        Plant32(0x02017C8C, kPaySoundTarget);
        Spy(kPaySoundTarget);
        Plant32(0x02017C7C, kKeySoundTarget);
        Spy(kKeySoundTarget);
        Plant32(0x02017CE4, kSoundTable);
        for (u32 i = 0; i < 8; i++) Put16(kSoundTable + 2 * i, 0x100 + i);
        Plant32(0x02017CE8, kSoundTableTarget);
        Spy(kSoundTableTarget);
        UseDoubles();
    }

    // ---- Windows -------------------------------------------------------------
    static constexpr u32 kMbEntries = 408, kMbState = 412, kMbFinished = 416, kMbCancelled = 417;
    static constexpr u32 kKeState = 5220, kKeClosed = 8, kKindEObject = 5224, kTextBoxObject = 1320;
    u32 NewWindow(u32 bytes) {
        // The first free slot, as the window manager takes it.
        u32 id = 1;
        while (id < windows::kSlotCount && Peek8(ov29services::kWindowSlots + windows::kSlotSize * id +
                                                 windows::kSlotState) != windows::kSlotStateFree)
            id++;
        EXPECT_LT(id, windows::kSlotCount) << "no free window slot";
        const u32 object = HiddenWindow(id, bytes, true);
        for (u32 i = 0; i < bytes; i++) RecompWrite8(object + i, 0);
        return id;
    }
    u32 ObjectOf(u32 id) {
        return Peek32(ov29services::kWindowSlots + windows::kSlotSize * id + windows::kSlotObject);
    }
    // A kind-B menu answered with its entry `index`'s value, or not yet.
    void AnswerMenuB(u32 id, u32 index) {
        const u32 o = ObjectOf(id);
        Plant32(o + kMbState, 7);
        Put8(o + kMbFinished, 1);
        Plant32(o + windows::kObjList + windows::kListRowsPerPage, 1);
        Plant32(o + windows::kObjList + windows::kListPage, index);
        Plant32(o + windows::kObjList + windows::kListCursor, 0);
    }
    // The current menu answered with `value` (a menu of that one value).
    void MenuAnswers(u32 value) {
        const u32 id = NewWindow(kMbState + 12);
        const u32 entries = Call(MemAlloc_routine, {2 * kItemBytes, 8}).r0;
        Plant32(entries + kItemValue, value);
        Plant32(entries + kItemBytes + kItemValue, 0xFFFFFFFF);
        Plant32(ObjectOf(id) + kMbEntries, entries);
        AnswerMenuB(id, 0);
        Put8(Work() + kWkMenu, id);
    }
    static constexpr u32 kItemBytes = 260, kItemValue = 256;
    // An open text box whose printing is `busy`.
    u32 TextBox(bool busy) {
        const u32 id = NewWindow(kTextBoxObject);
        Put8(ObjectOf(id) + windows::kBoxBusy, busy ? 1 : 0);
        return id;
    }

    std::vector<std::string> formatted; // what TextTagFormat was handed, as "<format>:<value word>"
    void UseDoubles() {
        using namespace windows;
        // Creators.
        Fake(WinKindGCreate_routine.address, [this](u32*) { return NewWindow(kPicObjectSize); });
        Fake(TextBoxCreate_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "the default template";
            return NewWindow(kTextBoxObject);
        });
        Fake(WinKindHOpen_routine.address, [this](u32*) { return NewWindow(kPanObjectSize); });
        Fake(MenuBCreate_routine.address, [this](u32* r) {
            std::vector<u32> values;
            u32 item = r[3];
            for (; RecompRead16(item) != 0 && values.size() < 50; item += 8) values.push_back(RecompRead32(item + 4));
            values.push_back(RecompRead32(item + 4));
            const u32 id = NewWindow(kMbState + 12);
            const u32 entries =
                ov29services::GuestCall(MemAlloc_routine.address, {kItemBytes * static_cast<u32>(values.size()), 8});
            for (u32 i = 0; i < values.size(); i++) RecompWrite32(entries + kItemBytes * i + kItemValue, values[i]);
            RecompWrite32(ObjectOf(id) + kMbEntries, entries);
            return id;
        });
        Fake(WinKindECreate_routine.address, [this](u32*) { return NewWindow(kKindEObject); });
        // The text box's printing, the frame erase, the formatters, the trace.
        for (u32 a : {TextBoxPrintId_routine.address, TextBoxStepA_routine.address, TextBoxStepC_routine.address,
                      WindowEraseCells_routine.address, TextDrawId_routine.address, TextDrawString_routine.address,
                      DebugFormat256_routine.address})
            Spy(a);
        Fake(TextTagFormat_routine.address, [this](u32* r) {
            formatted.push_back(std::to_string(r[2]) + ":" + std::to_string(RecompRead32(fen::StackArg(0) + 36)));
            fentest::PutGuestString(r[0], "formatted");
            return 0u;
        });
        // The member sub-screen's dialogs, menu C and list window.
        for (u32 a : {RosterMemberSummary_routine.address, DlgB252Close_routine.address,
                      Rec68SlotsStore_routine.address, Rec68SlotsLoad_routine.address, MenuC3F8Close_routine.address,
                      DlgD840Open_routine.address, DlgD840Close_routine.address, ForwardWorkPtr_routine.address,
                      ForwardTeamIndex_routine.address, IdListMenuClose_routine.address,
                      IdListMenuFinish_routine.address, IdListMenuResumeIfOpen_routine.address})
            Spy(a);
        Fake(DlgB252Open_routine.address, [this](u32*) { return NewWindow(windows::kLwObjectSize); });
        Fake(Rec68ListBuild_routine.address, [this](u32*) { return NewWindow(kKindEObject); });
        for (u32 a :
             {DlgB252Update_routine.address, MenuC3F8Update_routine.address, Rec68ListDone_routine.address,
              DlgD840Update_routine.address, IdListMenuSaveIds_routine.address, IdListMenuCursor_routine.address,
              IdListMenuIsInteractive_routine.address, IdListMenuSelectedId_routine.address,
              Rec68CountGet_routine.address, Rec68TableAddr_routine.address})
            Returns(a, 0);
        // Game-state routines behind game variables and name tags.
        Returns(GameRecsFull_routine.address, 0);
        Returns(GameRecAddPair_routine.address, 1);
        Returns(GameStoreAddPair_routine.address, 1);
        // Overlay 11.
        for (u32 a : {Ov11RecMenuReset_routine.address, Ov11RecMenuShow_routine.address, CatalogOpen_routine.address,
                      Ov11RecMenuClose_routine.address, Ov11RecMenuHide_routine.address,
                      Ov11RecMenuReactivate_routine.address, Ov11RecMenuTake_routine.address,
                      Ov11RecMenuMarkedLists_routine.address, Ov11TaskFn10c2c_routine.address,
                      Ov11WorkFlagSet_routine.address, SubjectRefSet_routine.address, PanelTaskPair_routine.address})
            Ov11Returns(a, 0);
        for (u32 a :
             {Ov11RecMenuPoll_routine.address, Ov11RecMenuIdle_routine.address, Ov11RecMenuAnyEntry_routine.address,
              CatalogMarkedCount_routine.address, CatalogCursorKind_routine.address,
              CatalogCursorTableValue_routine.address, CatalogIdClass_routine.address})
            Ov11Returns(a, 0);
    }

    void Ov11Returns(u32 address, u32 value) { OverlayDouble(11, address, fentest::ReturnsValue(value)); }
    template <class Body>
    void Ov11Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            OverlayDouble(11, address, fentest::DoubleAction(std::move(body)));
        else
            OverlayDouble(11, address, fentest::ResultOf(std::move(body)));
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }

    u32 Work() { return Peek32(kWorkCell); }
    // A work block as Ov21Start leaves it.
    u32 MakeWork() {
        EXPECT_EQ(CallSeeingWidths(Ov21Start_routine), 1u);
        return Work();
    }
    // The width of the work block's field at `a`, 0 where no field is named: the
    // state words and counts hold small values, so a narrow store over them shows only here.
    u32 WorkFieldWidth(u32 a) {
        const u32 w = Work();
        if (w == 0 || a < w) return 0;
        const u32 at = a - w;
        for (u32 word : {kWkState, kWkNext, kWkCounter, kWkMainAnswer, kWkUnused20, kWkUnused24, kWkExpression,
                         kWkPhase, kWkParamWord0, kWkParamA0, kWkParamA1, kWkParamA2, kWkParamA3, kWkParamB0,
                         kWkParamB1, kWkParamSpeaker, kWkMember})
            if (at >= word && at < word + 4) return 4;
        for (u32 half : {kWkPair + kPairId, kWkPair + kPairValue, kWkPairB + kPairId, kWkPairB + kPairValue,
                         kWkRequired, kWkRecCount, kWkStoreCount, kWkRec68Count})
            if (at >= half && at < half + 2) return 2;
        if (at == kWkAddedTo || (at >= kWkTextBox && at <= kWkSecondary)) return 1;
        return 0;
    }
    void ExpectWorkWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([this](u32 a) { return WorkFieldWidth(a); });
    }
    // CallSeeingWidths checks the work block's fields.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectWorkWidths(watch); }
    // The screen's text box and portrait, as state 0 opens them.
    void OpenWindows(u32 w) {
        Put8(w + kWkTextBox, TextBox(false));
        Put8(w + kWkPortrait, NewWindow(windows::kPicObjectSize));
    }
    u32 State() { return Peek32(Work() + kWkState); }
    u32 Next() { return Peek32(Work() + kWkNext); }
    void HeldRecord(u32 i, u32 flags, u32 value, s32 id, u32 owner = 0) {
        Put8(kRecs + 6 * i + gamestate::kGameRecFlags, flags);
        Put8(kRecs + 6 * i + gamestate::kGameRecOwner, owner);
        Put16(kRecs + 6 * i + gamestate::kGameRecValue, value);
        Put16(kRecs + 6 * i + gamestate::kGameRecId, static_cast<u32>(id));
    }
    void Stored(u32 i, s32 id, u32 value) {
        Put16(kGameState + gamestate::kStoreIds + 2 * i, static_cast<u32>(id));
        Put16(kGameState + gamestate::kStoreValues + 2 * i, value);
    }
    s32 StoredId(u32 i) { return static_cast<s16>(Peek16(kGameState + gamestate::kStoreIds + 2 * i)); }
    s32 HeldId(u32 i) { return static_cast<s16>(Peek16(kRecs + 6 * i + gamestate::kGameRecId)); }
};

} // namespace ov21test
