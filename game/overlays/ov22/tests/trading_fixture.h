// The trading screen's fixture: GameTest with overlays 11 and 22 loaded
// (their signature words planted) over the main services of
// `game/tests/fixture/main_services.h` (the real heap and formatted print) and the
// window model of `game/tests/fixture/screen_windows.h`. Behind the pool
// words of the routines they reach lie: the work pointer word, the mode word
// and the text-id rows, a GameState with its held records, its two stored
// pair tables and the balance, the 16-byte id records that give each id its
// buy and sale worths, the record list's global block and mark array, the
// value, info and extra panels' globals, the remembered cursor lines, input
// channel 0, the script host's mailbox and overlay 11's work pointer (empty).
//
// Recorded doubles stand for: the window manager (the model), the name
// formatter (it writes "A<id>x<count>" or "B<id>x<count>"), the tag
// formatter (it copies its source within the capacity), the record capacity
// and the id marks of a new record (game variables and the progress block
// this fixture does not lay out), the record builder behind
// GameStateVeneerB's word, the member test behind ForwardRosterA's word, the
// sound routines behind the sound veneers' words, and the routines behind
// the record list's two forwarding words.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/main/prompts/layout.h"
#include "game/main/state/layout.h"
#include "game/overlays/ov22/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/guest_string.h"
#include "game/tests/fixture/screen_windows.h"

namespace ov22test {
using namespace ov22;

// The overlay's data and the test's records.
constexpr u32 kWorkWord = 0x02200000, kModeWord = 0x02200004, kOv11WorkCell = 0x02200008;
constexpr u32 kReady = 0x02200010, kPosted = 0x02200014;
constexpr u32 kAnchorA = 0x02200020, kAnchorB = 0x02200028;
constexpr u32 kTextRows = 0x02200100; // the text-id tables: one 48-byte row per mode
constexpr u32 kWrapOpen = 0x02200200, kWrapClose = 0x02200210, kTraceText = 0x02200220;
constexpr u32 kGameStateCell = 0x021FFF00, kGameState = 0x02201000;
constexpr u32 kPick8 = 0x02203000, kPick4 = 0x02203040;
constexpr u32 kRec16Block = 0x02204000, kRec16Table = 0x02205000, kRec16Count = 600;
constexpr u32 kHighCell = 0x02204010, kHighTable = 0x02208000;
constexpr u32 kRecListGlobals = 0x02209000, kValueGlobal = 0x02209010, kInfoGlobal = 0x02209014,
              kExtraGlobal = 0x02209018, kCursorMemory = 0x02209020, kInputChannels = 0x02209100;
constexpr u32 kSoundIds = 0x02209200, kSoundTarget = 0x02209300, kSound74Target = 0x02209310,
              kSound80Target = 0x02209320;
constexpr u32 kBuilderTarget = 0x02209330, kMemberTestTarget = 0x02209340, kForwardATarget = 0x02209350,
              kForwardBTarget = 0x02209360;
constexpr u32 kRecListKeyHandler = 0x020424A0; // the record list's key handler word
constexpr u32 kPlaceTable = 0x02209400;        // the picture places of Rec16SetEntry
constexpr u32 kIdValue = 0x73;                 // the screen's id value of mode 0
constexpr u32 kBalanceMax = 999999;            // GameSlotWordSet's bound
constexpr u32 kBalanceLimit = 50000;
constexpr u32 kDetailSound = 0x11, kTradeSound = 0x12;
constexpr u32 kCapacity = 50;
// Literal words of the set-ups whose values a test reads back.
constexpr u32 kMenuTextFlags = 0x0401, kTextFlags = 0x0402;
constexpr u32 kMainTemplate = 0x0220A000, kMenuFlags = 0x0403, kMainItems = 0x0220A010;
constexpr u32 kYesNoTemplate = 0x0220A020, kYesNoItems = 0x0220A030, kStoredItems = 0x0220A040,
              kQuestionTemplateA = 0x0220A050, kQuestionTemplateB = 0x0220A060, kRecordItems = 0x0220A070,
              kNameOptions = 0x0220A080, kDetailSource = 0x0220A090, kDetailFlags = 0x0404, kDetailWordA = 0x0220A0A0,
              kDetailWordB = 0x0220A0B0, kDetailWordC = 0x0220A0C0;
constexpr u32 kSetUpShift = 0x13A4;
// The pick list's literal words (copy A; copy B 0x64C further).
constexpr u32 kPickShift = 0x64C;
constexpr u32 kPickTemplate = 0x0220A100, kPickFlags = 0x0405, kPickHalf = 0x12345;
constexpr u32 kPickButtonRoutine = 0x0238A67C, kPickItemRoutine = 0x0238A640, kPickCursorRoutine = 0x0238A774;

// Every pool word that names the work pointer word.
constexpr u32 kWorkPools[] = {0x0238D7A4, 0x0238D7FC, 0x0238D550, 0x0238D5F0, 0x0238D63C,
                              0x0238E818, 0x0238E794, 0x0238BD60, 0x0238D104};
// The pick list's anchor pools (copy A's addresses).
constexpr u32 kAnchorPools[] = {0x0238A210, 0x0238A2A8, 0x0238A2BC, 0x0238A2F0, 0x0238A31C, 0x0238A4C0, 0x0238A504,
                                0x0238A540, 0x0238A584, 0x0238A5C8, 0x0238A63C, 0x0238A678, 0x0238A770};
// The text words of the set-ups (each names a halfword of the text-id rows).
constexpr u32 kTextPools[] = {0x0238BD6C, 0x0238BD78, 0x0238BD94, 0x0238BD9C, 0x0238BDA4, 0x0238BDAC,
                              0x0238BDB4, 0x0238BDBC, 0x0238BDC4, 0x0238BDCC, 0x0238BDD4, 0x0238BDDC,
                              0x0238BDE4, 0x0238BDEC, 0x0238BDF8, 0x0238BE00, 0x0238BE44, 0x0238BE24,
                              0x0238BE4C, 0x0238BE54, 0x0238BE8C, 0x0238BE6C, 0x0238BE94, 0x0238BE9C};
// The 16-byte id records' pools, as the state library's routines read them.
constexpr u32 kRec16Pools[] = {0x0200E7E4, 0x0200EB54, 0x0200E9D4, 0x0200E9F4, 0x0200E824, 0x0200EA14,
                               0x0200EA9C, 0x0200EA7C, 0x0200EA34, 0x0200EA54, 0x0200EB2C};
constexpr u32 kGameStatePools[] = {0x0200D30C, 0x0200FDAC, 0x0201005C, 0x0200FA64};

// The text id the set-up of a text word prints in `mode`: halfword
// (pool index) of that mode's row.
constexpr u32 TextIdOf(u32 poolIndex, u32 mode) { return 0x1000 + 0x100 * mode + poolIndex; }

class TradingTest : public screenwindows::WithWindowModel<ov29services::WithMainServices<fentest::GameTest>> {
protected:
    void SetUp() override {
        WithWindowModel::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(22);
        UseGameHeap();
        UseFormatter();
        UseWindowModel();
        for (u32 pool : kWorkPools) Plant32(pool, kWorkWord);
        Plant32(kWorkWord, 0);
        Plant32(0x0238D7A0, kModeWord);
        Plant32(kModeWord, 0);
        Plant32(0x0238D7A8, kGameStateCell);
        Plant32(0x0238D7AC, kIdValue);
        UseGameState();
        UseSetUpWords();
        UsePickWords();
        UseServices();
    }

    // ---- GameState ----------------------------------------------------------
    void UseGameState() {
        Fill(kGameState, gamestate::kGameStateBytes, 0);
        Plant32(kGameStateCell, kGameState);
        for (u32 pool : kGameStatePools) Plant32(pool, kGameStateCell);
        Plant32(kGameState + gamestate::kCurrentArray, kGameState);
        Plant32(kGameState + gamestate::kPick8Active, kPick8);
        Plant32(kGameState + gamestate::kPick4Active, kPick4);
        Fill(kPick8, 64, 0);
        // GameSlotWordCall hands the new balance to GameSlotWordSet.
        Plant32(0x0200ED80, GameSlotWordSet_routine.address);
        Plant32(0x0200ED50, kBalanceMax);
        // GameRecsCall packs the records.
        Plant32(0x0200F38C, GameRecsPack_routine.address);
        // The id records: none valid but the fallback (85, no worths).
        Fill(kRec16Table, kRec16Count * 16, 0);
        Plant32(kRec16Block + 4, kRec16Table);
        for (u32 pool : kRec16Pools) Plant32(pool, kRec16Block);
        Plant32(0x0200E860, kRec16Count);
        Plant32(0x0200E7BC, 520);
        Plant32(kHighCell, kHighTable);
        Plant32(0x0200E778, kHighCell), Plant32(0x0200E804, kHighCell);
        Item(85, 4, 0, 0);
    }
    // Id `id`'s record: class 0 counts per unit, any other class once;
    // `buy` and `sell` are the worths of one.
    void Item(u32 id, u32 cls, u32 buy, u32 sell) {
        const u32 rec = kRec16Table + 16 * id;
        Put16(rec + gamestate::kRec16HalfA, buy);
        Put16(rec + gamestate::kRec16HalfB, sell);
        Put8(rec + gamestate::kRec16Class, cls);
        Put8(rec + gamestate::kRec16Flags, 1);
    }
    // The worths as the game computes them (GameRecWorth, GameRecWorthB).
    u32 Worth(u32 id, u32 count, bool sale) {
        static constexpr u32 kNoTrade[] = {0, 183, 9, 57, 58, 115, 136, 185, 173, 174, 10, 176, 93};
        for (u32 x : kNoTrade)
            if (id == x) return 0;
        const u32 rec = kRec16Table + 16 * (Peek8(kRec16Table + 16 * id + gamestate::kRec16Flags) & 1 ? id : 85);
        const u32 buy = Peek16(rec + gamestate::kRec16HalfA), sell = Peek16(rec + gamestate::kRec16HalfB);
        if (sell == 0 || buy == 0) return 0;
        const u32 one = sale ? sell : buy;
        return Peek8(rec + gamestate::kRec16Class) <= 1 ? one * count : one;
    }
    u32 Held(u32 i) { return kGameState + 6 * i; }
    void PutHeld(u32 i, u32 flags, u32 owner, u32 count, u32 id) {
        Put8(Held(i) + kGameRecFlags, flags);
        Put8(Held(i) + kGameRecOwner, owner);
        Put16(Held(i) + kGameRecValue, count);
        Put16(Held(i) + kGameRecId, id);
    }
    std::vector<u32> HeldIds() {
        std::vector<u32> out;
        for (u32 i = 0; i < 50; i++)
            if (Peek8(Held(i)) & 1) out.push_back(Peek16(Held(i) + kGameRecId));
        return out;
    }
    // Stored pair i of the 8-pair (A) or 4-pair (B) table.
    u32 Pair(bool a, u32 i) { return (a ? kPick8 : kPick4) + 4 * i; }
    void PutPairs(bool a, const std::vector<std::pair<u32, u32>>& pairs) {
        Fill(a ? kPick8 : kPick4, a ? 32 : 16, 0);
        for (u32 i = 0; i < pairs.size(); i++) {
            Put16(Pair(a, i), pairs[i].first);
            Put16(Pair(a, i) + 2, pairs[i].second);
        }
    }
    std::vector<std::pair<u32, u32>> Pairs(bool a) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 i = 0; i < (a ? 8u : 4u); i++) out.push_back({Peek16(Pair(a, i)), Peek16(Pair(a, i) + 2)});
        return out;
    }
    void Balance(s32 v) { Plant32(kGameState + gamestate::kSlotWords, static_cast<u32>(v)); }
    s32 Balance() { return static_cast<s32>(Peek32(kGameState + gamestate::kSlotWords)); }

    // ---- Literal words ------------------------------------------------------
    void UseSetUpWords() {
        // Each text word names halfword i of the rows; row m holds 0x1000 + 0x100 m + i.
        for (u32 i = 0; i < std::size(kTextPools); i++) {
            for (u32 shift : {0u, kSetUpShift}) Plant32(kTextPools[i] + shift, kTextRows + 2 * i);
            for (u32 m = 0; m < 2; m++) Put16(kTextRows + 48 * m + 2 * i, TextIdOf(i, m));
        }
        const std::pair<u32, u32> words[] = {
            {0x0238BD68, kMenuTextFlags},     {0x0238BD90, kTextFlags},         {0x0238BD74, kIdValue},
            {0x0238BD80, kMainTemplate},      {0x0238BD84, kMenuFlags},         {0x0238BD88, kMainItems},
            {0x0238BE74, kYesNoTemplate},     {0x0238BE78, kYesNoItems},        {0x0238BE10, kStoredItems},
            {0x0238BE14, kQuestionTemplateA}, {0x0238BE18, kQuestionTemplateB}, {0x0238BE64, kRecordItems},
            {0x0238BE20, kNameOptions},       {0x0238BE2C, kDetailSource},      {0x0238BE30, kDetailFlags},
            {0x0238BE34, kDetailWordA},       {0x0238BE38, kDetailWordB},       {0x0238BE3C, kDetailWordC},
            {0x0238BE88, kBalanceLimit},      {0x0238C174, kTraceText}};
        for (auto [pool, value] : words)
            for (u32 shift : {0u, kSetUpShift}) Plant32(pool + shift, value);
        PlantString(kDetailSource, "detail of the item");
        PlantString(kTraceText, "trace");
        // The update's words.
        Plant32(0x0238E798, kBalanceLimit);
        Plant32(0x0238E79C, kDetailSound);
        Plant32(0x0238E7A0, kTradeSound);
        Plant32(0x0238E7A4, kTraceText);
    }
    void UsePickWords() {
        for (u32 pool : kAnchorPools) {
            Plant32(pool, kAnchorA);
            Plant32(pool + kPickShift, kAnchorB);
        }
        Fill(kAnchorA, 16, 0);
        for (u32 shift : {0u, kPickShift}) {
            Plant32(0x0238A214 + shift, kPickHalf);
            Plant32(0x0238A218 + shift, kPickButtonRoutine + shift);
            Plant32(0x0238A21C + shift, kPickTemplate + shift);
            Plant32(0x0238A220 + shift, kPickFlags);
            Plant32(0x0238A224 + shift, kPickItemRoutine + shift);
            Plant32(0x0238A228 + shift, kPickCursorRoutine + shift);
            Plant32(0x0238A4C4 + shift, kWrapOpen);
            Plant32(0x0238A4C8 + shift, kWrapClose);
        }
        PlantString(kWrapOpen, "<");
        PlantString(kWrapClose, ">");
    }

    // ---- Services -------------------------------------------------------------
    std::map<u32, u32> memberLets; // ForwardRosterA's answer by member byte (default 1)
    u32 capacity = kCapacity;
    u32 cursorIndex = 0; // what the routine behind G01RecListForwardB's word answers
    void UseServices() {
        memberLets.clear();
        capacity = kCapacity;
        cursorIndex = 0;
        this->PlantStringWordTest();
        // GameMainProcA and B: a name line the test can read.
        for (u32 a : {GameRecFormatNameA_routine.address, GameRecFormatNameB_routine.address}) {
            const char form = a == GameRecFormatNameA_routine.address ? 'A' : 'B';
            Fake(a, [this, form](u32* r) {
                const std::string line = std::string(1, form) + std::to_string(Peek16(r[1] + kGameRecId)) + "x" +
                                         std::to_string(Peek16(r[1] + kGameRecValue));
                fentest::PutGuestString(r[0], line);
            });
        }
        // TextTagFormat(destination, capacity, source, flags, params): the source within the capacity.
        Fake(TextTagFormat_routine.address, [this](u32* r) {
            const std::string source = String(r[2]);
            const u32 n = std::min<u32>(static_cast<u32>(source.size()), r[1] - 1);
            fentest::PutGuestString(r[0], source.substr(0, n));
        });
        Fake(GameRecCapacity_routine.address, [this](u32*) { return capacity; });
        Spy(ProgressMarkId_routine.address);
        // The record builder behind GameStateVeneerB: (record, id, 0, value).
        Plant32(0x0200CF68, kBuilderTarget);
        Fake(kBuilderTarget, [this](u32* r) {
            EXPECT_EQ(r[2], 0u) << "GameStateVeneerB passes r2 = 0";
            Put8(r[0] + kGameRecFlags, 1);
            Put8(r[0] + kGameRecOwner, 0);
            Put16(r[0] + kGameRecValue, 1);
            Put16(r[0] + kGameRecId, r[1]);
        });
        // ForwardRosterA's target: (member byte, 1).
        Plant32(0x020582EC, kMemberTestTarget);
        Fake(kMemberTestTarget, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            const auto it = memberLets.find(r[0]);
            return it != memberLets.end() ? it->second : 1u;
        });
        // Sounds: the id table's entry i is 0x300 + i.
        Plant32(0x02017CE4, kSoundIds);
        for (u32 i = 0; i < 16; i++) Put16(kSoundIds + 2 * i, 0x300 + i);
        Plant32(0x02017CE8, kSoundTarget);
        Spy(kSoundTarget);
        Plant32(0x02017C7C, kSound74Target);
        Spy(kSound74Target);
        Plant32(0x02017C8C, kSound80Target);
        Spy(kSound80Target);
        // The record list: its globals, the cursor memory and the forwarding words.
        Fill(kRecListGlobals, 16, 0);
        Plant32(0x020423B4, kRecListGlobals);
        Plant32(0x02042740, kRecListGlobals);
        Plant32(0x020423B8, kRecListKeyHandler);
        Plant32(0x0204275C, kForwardATarget);
        Spy(kForwardATarget);
        Plant32(0x02042AF4, kForwardBTarget);
        Fake(kForwardBTarget, [this](u32*) { return cursorIndex; });
        Fill(kCursorMemory, 32, 0);
        Plant32(0x02029ED4, kCursorMemory);
        Plant32(0x02029EE4, kCursorMemory);
        // The panels' globals.
        for (u32 pool : {0x020442C0u, 0x02044304u, 0x02044334u}) Plant32(pool, kInfoGlobal);
        for (u32 pool : {0x02044468u, 0x020444ACu, 0x020444ECu}) Plant32(pool, kValueGlobal);
        for (u32 pool : {0x020445BCu, 0x02044600u}) Plant32(pool, kExtraGlobal);
        Fill(kValueGlobal, 12, 0);
        // Place 0 of the pictures.
        Plant32(0x0204D844, kPlaceTable);
        Fill(kPlaceTable, 6 * 4, 0);
        Put16(kPlaceTable, 10);
        Put16(kPlaceTable + 2, 20);
        Put8(kPlaceTable + 4, 1);
        // Input channel 0: nothing pressed.
        Fill(kInputChannels, 68, 0);
        Plant32(0x020062C0, kInputChannels);
        Plant32(0x020062C4, 0xFFFF);
        // The script host's mailbox; overlay 11's work block absent.
        for (u32 pool : {0x022E6E60u, 0x022E6E84u}) Plant32(pool, kReady);
        for (u32 pool : {0x022E6E64u, 0x022E6E88u}) Plant32(pool, kPosted);
        Put8(kReady, 0);
        Plant32(kPosted, 0xDEAD);
        Plant32(0x022DC530, kOv11WorkCell);
        Plant32(kOv11WorkCell, 0);
    }
    // The trace lines run for real behind a recording row that keeps their arguments.
    void WatchTraces() {
        MarkPassThrough(DebugFormat256_routine.address);
        Spy(DebugFormat256_routine.address, [](u32*) { DebugFormat256(); });
    }
    // Buttons newly pressed on channel 0 at the next sample.
    void Press(u32 mask) {
        Put8(kInputChannels + 16, 1);
        Put16(kInputChannels + 18, mask);
        Put16(kInputChannels + 20, 0);
    }

    // ---- The screen -----------------------------------------------------------
    u32 Work() { return Peek32(kWorkWord); }
    // The record list and the three panels closed where they are open.
    void CloseLists() {
        if (Peek32(kRecListGlobals + prompts::kRecListObject) != 0) Call(G01RecListDestroy_routine, {});
        for (auto [global, close] : {std::pair{kValueGlobal, G01PanelValueClose_routine.address},
                                     {kInfoGlobal, G01PanelInfoClose_routine.address},
                                     {kExtraGlobal, G01PanelExtraClose_routine.address}})
            if (Peek32(global) != 0) CallAt(close, {});
    }
    // A screen as the start routine leaves it in `mode`, the call log cleared.
    u32 MakeScreen(u32 mode) {
        Plant32(kModeWord, mode);
        CallSeeingWidths(Ov22Start_routine);
        ForgetCalls();
        return Work();
    }
    // The width of the work block's field at `a`, 0 where no field is named: the
    // state words and counts hold small values, so a narrow store over them shows only here.
    u32 WorkFieldWidth(u32 a) {
        const u32 w = Work();
        if (w == 0 || a < w || a >= w + kWorkBytes) return 0;
        const u32 at = a - w;
        for (u32 word : {kWkMode, kWkState, kWkFrames, kWkSubState, kWkNext, kWkWorth, kWkMarkedCount, kWkRecordCount,
                         kWkWorthSum, kWkRecordIndex, kWkLastItem, kWkZeroA, kWkZeroB, kWkGameState, kWkParamWord,
                         kWkParamSpeaker})
            if (at >= word && at < word + 4) return 4;
        for (u32 half : {kWkItemCount, kWkItemId})
            if (at >= half && at < half + 2) return 2;
        if (at == kWkCopyA || at == kWkTakeFlag || at == kWkStoredA || at == kWkStoredB ||
            (at >= kWkTextBox && at <= kWkDetail))
            return 1;
        return 0;
    }
    void ExpectWorkWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([this](u32 a) { return WorkFieldWidth(a); });
    }
    // CallSeeingWidths checks the work block's fields.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectWorkWidths(watch); }
    u32 Anchor(bool a) { return a ? kAnchorA : kAnchorB; }
    u32 PickBlock(bool a) { return Peek32(Anchor(a) + kAnBlock); }
    s32 PeekS32(u32 a) { return static_cast<s32>(Peek32(a)); }
    s32 PeekS8(u32 a) { return static_cast<fen::s8>(Peek8(a)); }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }
    static std::vector<fentest::Call> Calls(u32 address) { return fentest::callLog.To(address); }
    // The text ids printed, in order.
    static std::vector<u32> Printed() {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.To(TextBoxPrintId_routine.address)) out.push_back(c.r2);
        return out;
    }
};

} // namespace ov22test
