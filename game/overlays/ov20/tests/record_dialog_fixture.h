// The record dialog's fixture: GameTest with overlays 11 and 20 loaded (their
// signature words planted) over the main services of
// `game/tests/fixture/main_services.h` (the real heap, texts by id, window slots with
// hidden windows). Behind the pool words of the routines they reach lie: the
// four pointer words of the screen's blocks, the game byte array of the pick
// marks, the script host's mailbox and the scene's flag byte, overlay 11's
// task manager, the frame count, the random state, the GameState with its
// held records, stored list and requirement gate, and the place table of the
// picture descriptors. The veneers of the prompt, the sounds, the
// default task and the record builders reach recording doubles through their
// target words.
//
// Doubles stand for what draws or opens windows: the window creators (they
// make hidden windows with the kind's object, which the real getters, setters
// and closers then use), the choice and text prompts, the string drawing and
// the rule, the heading redraw (and, where a test says so, the text
// formatter: a model that shows the parameters it was given); for overlay
// 11's return record (without translation) and its picture task; for the
// game-state routines behind game variables; and for the heap lock's kernel
// mutex. The id-list release runs for real behind a recording row. Each
// checks its arguments against the callee's contract.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "game/main/state/layout.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov11/task_manager/scene_tasks/task_layout.h"
#include "game/overlays/ov20/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"
#include "runtime/registry.h"

namespace ov20test {
using namespace ov20;

class RecordDialogTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    // The screen's pointer words, the mark array.
    static constexpr u32 kStatics = 0x02200000;
    static constexpr u32 kWorkPtr = kStatics, kListPtr = kStatics + 4, kInfoPtr = kStatics + 8,
                         kPickPtr = kStatics + 12;
    static constexpr u32 kMarks = 0x02200040, kMarksLength = 16;
    // Overlay 11's mailbox, flag byte and task manager.
    static constexpr u32 kReady = 0x02200100, kPosted = 0x02200104, kSceneFlag = 0x02200108;
    static constexpr u32 kManagerCell = 0x02200110, kManager = 0x02200120;
    // The frame control record, the random state, the picture places.
    static constexpr u32 kFrameCtl = 0x02200200, kRandState = 0x02200240, kPlaces = 0x02200260;
    // The GameState.
    static constexpr u32 kGameStateCell = 0x02201FF0, kGameState = 0x02202000;
    // Targets of veneers, reached through their pool words.
    static constexpr u32 kPromptTarget = 0x02204000, kSoundTarget = 0x02204010, kSoundTableTarget = 0x02204020,
                         kDefaultTaskTarget = 0x02204030, kRecInitTarget = 0x02204040, kRecStashTarget = 0x02204050,
                         kListLoadTarget = 0x02204060, kForwardTarget = 0x02204070;
    static constexpr u32 kSoundTable = 0x02204100, kDefaultTaskDesc = 0x02204200;
    static constexpr u32 kSpecialId = 0x1FF; // ReqPickFirstIsSpecial's id

    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(20);
        UseGameHeap();
        UseTextsById();
        UseWindowSlots();
        for (u32 pool : {0x02027B18u}) Plant32(pool, ov29services::kWindowSlots);
        Plant32(0x02027B50, ov29services::kWindowSlots + windows::kSlotContent);
        Plant32(0x02027B54, ov29services::kWindowSlots + windows::kSlotContentSize);
        // The screen's pointer words.
        Fill(kStatics, 16, 0);
        for (u32 pool : {kWorkPoolRelease, kWorkPoolUpdate, kWorkPoolOpen, kWorkPoolShowText, kWorkPoolOpenChoice})
            Plant32(pool, kWorkPtr);
        for (u32 pool : {kListPoolOpen, kListPoolStep, kListPoolResult, kListPoolEntryCopy, kListPoolClose})
            Plant32(pool, kListPtr);
        for (u32 pool : {kInfoPoolOpen, kInfoPoolClose, kInfoPoolStep, kInfoPoolIdle, kInfoPoolSetEntry,
                         kInfoPoolDrawReqs, kInfoPoolDrawTitle})
            Plant32(pool, kInfoPtr);
        for (u32 pool : {kPickPoolOpen, kPickPoolHooks, kPickPoolStep, kPickPoolResult, kPickPoolForward,
                         kPickPoolClose, kPickPoolCount, kPickPoolClear, kPickPoolItemText, kPickPoolCancel,
                         kPickPoolButtons, kPickPoolPageDrawn, kPickPoolCountDraw})
            Plant32(pool, kPickPtr);
        Fill(kMarks, 64, 0xEE);
        for (u32 pool : {0x0238C4DCu, 0x0238CAD8u}) Plant32(pool, kMarks);
        for (u32 pool : {0x0238C4E0u, 0x0238CADCu}) Plant32(pool, kMarksLength);
        // The mailbox: every pool word of its ready byte and result word near
        // ScriptObjDeliverZero, ScriptObjHelperA and ScriptObjHelperB; SceneFlagByteB's byte.
        for (u32 pool : {0x022E6E60u, 0x022E6E84u, 0x022E6EC4u, 0x022E6EE4u}) Plant32(pool, kReady);
        for (u32 pool : {0x022E6E64u, 0x022E6E88u, 0x022E6EC0u}) Plant32(pool, kPosted);
        Plant32(0x0230CCEC, kSceneFlag);
        Put8(kReady, 0);
        Put8(kSceneFlag, 0);
        Plant32(kPosted, 0xDEAD);
        // Overlay 11's task manager, idle.
        Plant32(ov11tasks::kManagerPool, kManagerCell);
        Plant32(kManagerCell, kManager);
        Fill(kManager, ov11tasks::kMgrSize, 0);
        // The frame count, the random state, the place rows of the picture descriptors.
        Plant32(0x020037B0, kFrameCtl);
        Plant32(kFrameCtl + 40, 1000);
        Plant32(0x02002270, kRandState);
        Put16(kRandState, 0);
        Plant32(0x0204D844, kPlaces);
        Fill(kPlaces, 6 * 4, 0);
        // The GameState: no picked record (0xFFFF), the gate 3 / 77.
        Fill(kGameState, gamestate::kGameStateBytes, 0);
        Plant32(kGameStateCell, kGameState);
        for (u32 pool : {gamestate::kGameStatePool, gamestate::kStorePool, 0x0201005Cu, 0x0200FA64u, 0x02011F10u,
                         0x02011F2Cu, 0x02011F44u, 0x02011F5Cu, 0x02012290u})
            Plant32(pool, kGameStateCell);
        Plant32(kGameState + gamestate::kCurrentArray, kGameState + gamestate::kArrays);
        Put16(kGameState + gamestate::kReqPicked, 0xFFFF);
        Put8(kGameState + gamestate::kReqBoundByte, 3);
        Plant32(kGameState + gamestate::kReqBoundWord, 77);
        Plant32(0x02011EE4, kSpecialId);
        // Veneer targets.
        Plant32(0x02046D28, kPromptTarget);
        Spy(kPromptTarget);
        Plant32(0x02017C58, kSoundTarget);
        Spy(kSoundTarget);
        Plant32(0x02017CE4, kSoundTable);
        for (u32 i = 0; i < 8; i++) Put16(kSoundTable + 2 * i, 0x100 + i);
        Plant32(0x02017CE8, kSoundTableTarget);
        Spy(kSoundTableTarget);
        Plant32(0x0230D728, kDefaultTaskTarget);
        Plant32(0x0230D72C, kDefaultTaskDesc);
        Spy(kDefaultTaskTarget);
        // GameStateVeneerB's builder: (record, id, 0, value) → a used GameRec.
        Plant32(0x0200CF68, kRecInitTarget);
        Fake(kRecInitTarget, [](u32* r) {
            EXPECT_EQ(r[2], 0u) << "the veneer's r2";
            RecompWrite8(r[0] + gamestate::kGameRecFlags, 1);
            RecompWrite8(r[0] + gamestate::kGameRecOwner, 0);
            RecompWrite16(r[0] + gamestate::kGameRecValue, r[3]);
            RecompWrite16(r[0] + gamestate::kGameRecId, r[1]);
        });
        Plant32(0x0200F880, kRecStashTarget);
        Spy(kRecStashTarget);
        Plant32(0x02011DB0, kListLoadTarget);
        Plant32(0x02011DB4, 0x55);
        Plant32(0x0238CA38, kForwardTarget);
        Fake(kForwardTarget, [](u32* r) { return r[0]; });
        // The kind-H windows' template and draw-routine words: the info panel's and the pick list's.
        const u32 panelWords[][3] = {{0x0238B7E8, 0x02208200, Ov20InfoDrawReqs_routine.address},
                                     {0x0238B7F0, 0x02208210, Ov20InfoDrawTitle_routine.address},
                                     {0x0238B7F8, 0x02208220, Ov20InfoDrawFixed_routine.address},
                                     {0x0238C9E4, 0x02208230, Ov20PickCountDraw_routine.address},
                                     {0x0238C9EC, 0x02208240, Ov20PickHintDraw_routine.address}};
        for (const auto& w : panelWords) {
            Plant32(w[0], w[1]);
            Plant32(w[0] + 4, w[2]);
        }
        UseWindowDoubles();
        UsePromptDoubles();
        // The runtime's division hook, as the test program does not link the hooks.
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        // The heap's lock, taken and left at once (its kernel mutex is not laid out here).
        Spy(PrioMutexSync_routine.address);
        // The id-list release (ListBlockFreeA's body at ListBlockFreeA_at_020125CC), recorded as it runs.
        MarkPassThrough(ListBlockFreeA_at_020125CC_routine.address);
        Spy(ListBlockFreeA_at_020125CC_routine.address, [](u32*) { ListBlockFreeA(); });
    }

    // ---- Windows -------------------------------------------------------------
    // The creators make hidden windows with their kind's object; the rest is real.
    static constexpr u32 kMenuBObject = 436, kMenuDObject = 460, kKindEObject = 5224;
    static constexpr u32 kMbEntries = 408, kMbState = 412, kMbFinished = 416, kMbCancelled = 417, kMbLastKeys = 420;
    static constexpr u32 kMdItemRoutine = 408, kMdButtonRoutine = 412, kMdCancelRoutine = 416, kMdPageRoutine = 420,
                         kMdState = 428, kMdFinished = 432, kMdCancelled = 433, kMdStopAtEmpty = 456;
    static constexpr u32 kKeState = 5220, kKeClosed = 8;
    // A hidden window with its kind's object, cleared as the creators leave the fields they set.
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
    u32 List(u32 id) { return ObjectOf(id) + windows::kObjList; }
    // A menu's entries: one 260-byte entry per value, then the terminator's.
    static u32 MenuEntries(const std::vector<u32>& values) {
        const u32 buffer =
            ov29services::GuestCall(MemAlloc_routine.address, {kItemBytes * static_cast<u32>(values.size()), 8});
        for (u32 i = 0; i < values.size(); i++) RecompWrite32(buffer + kItemBytes * i + kItemValue, values[i]);
        return buffer;
    }
    void UseWindowDoubles() {
        using namespace windows;
        Fake(WinKindGCreate_routine.address, [this](u32*) { return NewWindow(kPicObjectSize); });
        Fake(WinKindHOpenEx_routine.address, [this](u32* r) {
            EXPECT_NE(r[0], 0u) << "a template";
            const u32 id = NewWindow(kPanObjectSize);
            RecompWrite32(ObjectOf(id) + kPanState, 3); // shown
            RecompWrite32(ObjectOf(id) + kPanDrawWithArg, r[1]);
            RecompWrite32(ObjectOf(id) + kPanArg, r[2]);
            return id;
        });
        // MenuBCreateEx(template, flags, params, ready items ended by a first byte 0; stack: lines).
        Fake(MenuBCreateEx_routine.address, [this](u32* r) {
            std::vector<u32> values;
            u32 item = r[3];
            for (; RecompRead8(item) != 0 && values.size() < 200; item += kItemBytes)
                values.push_back(RecompRead32(item + kItemValue));
            values.push_back(RecompRead32(item + kItemValue));
            const u32 id = NewWindow(kMenuBObject);
            RecompWrite32(ObjectOf(id) + kMbEntries, MenuEntries(values));
            RecompWrite32(ObjectOf(id) + kObjList + kListItemCount, static_cast<u32>(values.size()) - 1);
            return id;
        });
        // MenuBCreate(template, flags, params, 8-byte items ended by text id 0; stack: lines).
        Fake(MenuBCreate_routine.address, [this](u32* r) {
            std::vector<u32> values;
            u32 item = r[3];
            for (; RecompRead16(item) != 0 && values.size() < 200; item += 8)
                values.push_back(RecompRead32(item + 4));
            values.push_back(RecompRead32(item + 4));
            const u32 id = NewWindow(kMenuBObject);
            RecompWrite32(ObjectOf(id) + kMbEntries, MenuEntries(values));
            RecompWrite32(ObjectOf(id) + kObjList + kListItemCount, static_cast<u32>(values.size()) - 1);
            return id;
        });
        // MenuDCreate(template, flags, params, item routine; stack: button routine, lines, group lines).
        Fake(MenuDCreate_routine.address, [this](u32* r) {
            const u32 id = NewWindow(kMenuDObject);
            RecompWrite32(ObjectOf(id) + kMdItemRoutine, r[3]);
            RecompWrite32(ObjectOf(id) + kMdButtonRoutine, fen::StackArg(0));
            RecompWrite32(ObjectOf(id) + kObjList + kListItemCount, fen::StackArg(1));
            return id;
        });
        Fake(WinKindECreate_routine.address, [this](u32*) { return NewWindow(kKindEObject); });
        Spy(TextDrawString_routine.address, [this](u32* r) { drawn.push_back(String(r[3])); });
        Spy(TextDrawRule_routine.address);
        Spy(MenuListDrawFurniture_routine.address);
    }
    std::vector<std::string> drawn;
    // TextFormatById(destination, size, text id, flags; stack: parameter
    // block) as a model: "F<id>:<number 0>/<value 1>/<value 2>", the words
    // +16, +40 and +44 of the block that the panels' texts format.
    void UseFormatModel() {
        Fake(TextFormatById_routine.address, [](u32* r) {
            EXPECT_EQ(r[1], kTextBufferBytes);
            EXPECT_EQ(r[3], kFormatFlags);
            const u32 p = fen::StackArg(0);
            const std::string text = "F" + std::to_string(r[2]) + ":" +
                                     std::to_string(RecompRead32(p + kParamRefCodes)) + "/" +
                                     std::to_string(RecompRead32(p + kParamValues + 4)) + "/" +
                                     std::to_string(RecompRead32(p + kParamValues + 8));
            fentest::PutGuestString(r[0], text);
            return 0u;
        });
    }
    // A draw frame below `saved` pushed words: a word, the parameter block,
    // then the text buffer.
    static u32 FrameBlock(u32 saved) { return kStackTop - 4 * saved - (4 + kParamBlockSize + kTextBufferBytes) + 4; }
    static u32 FrameBuffer(u32 saved) { return FrameBlock(saved) + kParamBlockSize; }
    // Each format call writes the frame's buffer from the frame's parameter
    // block, below `saved` pushed words and the draw frame: one call per text
    // id, in order.
    void ExpectFormatsFromFrame(u32 saved, const std::vector<u32>& ids) {
        std::vector<fentest::ArgList> rows;
        for (u32 text : ids)
            rows.push_back({FrameBuffer(saved), kTextBufferBytes, text, kFormatFlags, FrameBlock(saved)});
        ExpectCallsTo(TextFormatById_routine, rows);
    }

    // A kind-B menu answered with the value of its entry `index` (or cancelled).
    void AnswerMenuB(u32 id, u32 index, bool cancelled = false) {
        const u32 o = ObjectOf(id);
        Plant32(o + kMbState, 7);
        Put8(o + kMbFinished, 1);
        Put8(o + kMbCancelled, cancelled ? 1 : 0);
        Plant32(o + windows::kObjList + windows::kListRowsPerPage, 1);
        Plant32(o + windows::kObjList + windows::kListPage, index);
        Plant32(o + windows::kObjList + windows::kListCursor, 0);
    }
    // A kind-D menu answered with line `index` (or cancelled).
    void AnswerMenuD(u32 id, u32 index, bool cancelled = false) {
        const u32 o = ObjectOf(id);
        Plant32(o + kMdState, 6);
        Put8(o + kMdFinished, 1);
        Put8(o + kMdCancelled, cancelled ? 1 : 0);
        Plant32(o + windows::kObjList + windows::kListRowsPerPage, 10);
        Plant32(o + windows::kObjList + windows::kListPage, index / 10);
        Plant32(o + windows::kObjList + windows::kListCursor, index % 10);
    }
    // The cursor of a running menu on (page, row) of `rows` per page.
    void MenuCursor(u32 id, u32 rows, u32 page, u32 row) {
        Plant32(List(id) + windows::kListRowsPerPage, rows);
        Plant32(List(id) + windows::kListPage, page);
        Plant32(List(id) + windows::kListCursor, row);
    }

    // ---- Prompts ---------------------------------------------------------------
    // The choice and text prompts answer from queues (then -1 and 0).
    std::deque<u32> choiceAnswers, textAnswers;
    void UsePromptDoubles() {
        choiceAnswers.clear();
        textAnswers.clear();
        Spy(ChoicePromptInit_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) {
            if (choiceAnswers.empty()) return kPromptOpen;
            const u32 v = choiceAnswers.front();
            choiceAnswers.pop_front();
            return v;
        });
        Spy(TextPromptInitB_routine.address, [this](u32* r) { prompted.push_back(String(r[1])); });
        Fake(TextPromptUpdate_routine.address, [this](u32*) {
            if (textAnswers.empty()) return 0u;
            const u32 v = textAnswers.front();
            textAnswers.pop_front();
            return v;
        });
    }
    std::vector<std::string> prompted; // the texts TextPromptInitB started

    // ---- Records ---------------------------------------------------------------
    // A ReqRecord at `at`: its id, chance, pairs {id, amount}.
    void Req(u32 at, s32 id, u32 chance, const std::vector<std::pair<s32, s32>>& pairs, u32 word4 = 0) {
        Fill(at, 36, 0);
        Put16(at + kReqId, static_cast<u32>(id));
        Plant32(at + 4, word4);
        Put16(at + 18, chance);
        for (u32 i = 0; i < pairs.size(); i++) {
            Put16(at + kReqPairs + kReqPairBytes * i, static_cast<u32>(pairs[i].first));
            Put16(at + kReqPairs + kReqPairBytes * i + kReqPairAmount, static_cast<u32>(pairs[i].second));
        }
    }
    // A RecListEntry at `at` over the ReqRecord `req`.
    void Entry(u32 at, u32 req, const std::vector<std::pair<s32, s32>>& held, u32 pairs) {
        Fill(at, kEntryBytes, 0);
        Plant32(at + kEntryReq, req);
        for (u32 i = 0; i < held.size(); i++) {
            Put16(at + kEntryHeldRecs + 2 * i, static_cast<u32>(held[i].first));
            Put16(at + kEntryHeldStore + 2 * i, static_cast<u32>(held[i].second));
        }
        Put16(at + kEntryPairs, pairs);
    }
    // A list record {entries, count} on the heap, with `count` entries of
    // `bytes`; `fromDouble` when a double makes it.
    u32 HeapList(u32 count, u32 bytes, bool fromDouble = false) {
        const auto alloc = [this, fromDouble](u32 size) {
            return fromDouble ? ov29services::GuestCall(MemAlloc_routine.address, {size, 6})
                              : Call(MemAlloc_routine, {size, 6}).r0;
        };
        const u32 list = alloc(8);
        const u32 entries = count != 0 ? alloc(count * bytes) : 0;
        Plant32(list + kListEntries, entries);
        Plant32(list + kListCount, count);
        return list;
    }

    template <class Body>
    void Ov20Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            OverlayDouble(20, address, fentest::DoubleAction(std::move(body)));
        else
            OverlayDouble(20, address, fentest::ResultOf(std::move(body)));
    }
    template <class Body>
    void Ov11Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            OverlayDouble(11, address, fentest::DoubleAction(std::move(body)));
        else
            OverlayDouble(11, address, fentest::ResultOf(std::move(body)));
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }

    u32 Work() { return Peek32(kWorkPtr); }
    // The width of the work record's field at an address, 0 off the fields the dialog stores
    // (the picture descriptor, the prompt block's other words and the entry are their routines').
    static std::function<u32(u32)> WorkFieldWidth(u32 work) {
        return [work](u32 a) -> u32 {
            const u32 o = a - work;
            if (a < work || o > kWkApplied) return 0;
            if (o < kWkWindow || o == kWkKind || o == kWkSubResult || o == kWkDeadline || o == kWkIdList) return 4;
            if (o == kWkParamWord || o == kWkParamWord2) return 4;
            if (o == kWkWindow || o == kWkWinReady || o == kWkOpenMode || o == kWkPickFlag || o == kWkApplied)
                return 1;
            if (o == kWkResultId) return 2;
            return 0;
        };
    }
    // A work block as Ov20Open leaves it for `mode`.
    u32 MakeWork(u32 mode = 0) {
        Call(Ov20Open_routine, {mode});
        return Work();
    }
};

} // namespace ov20test
