// The storage screen's fixture: the script screens' fixture with overlay 23
// loaded, the work block's pointer word behind every routine's pool word,
// the mode word, and the two entry-action pools (Ov23RunState's 0x10F0
// after Ov23EnterState's) holding the screen's texts, printer flags, menu
// templates and item lists, attribute arrays, the description's format and
// the description window's words. The record's name formatter (which reads
// the game's definitions and texts) is a recorded double that writes
// "N<id>"; everything else the screen calls runs for real or in the window
// model.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov23/layout.h"
#include "game/tests/fixture/script_screens.h"

namespace ov23test {
using namespace screenstest;
using namespace ov23;

constexpr u32 kPointer = kStatics + 0x10; // the work block's pointer word
constexpr u32 kModeWord = kStatics + 0x14;
constexpr u32 kEnter = 0x0238B0DC, kRunShift = 0x10F0;
// The screen's data in guest memory.
constexpr u32 kItems = kData, kAttributes = kData + 0x200, kFormat = kData + 0x300;
constexpr u32 kMainItemsA = kItems, kMainItemsB = kItems + 0x40, kHeldItems = kItems + 0x80,
              kStoredItems = kItems + 0xC0, kConfirmItems = kItems + 0x100;
constexpr u32 kMarkedAttributes = kAttributes, kStoredMarkedAttributes = kAttributes + 0x10;
// Words of the pool and what they hold here.
constexpr u32 kFlagsPrompt = 0x0B0E0, kFlagsMessage = 0x0B104, kNameFlags = 0x4E000, kMenuFlags = 0x13;
constexpr u32 kTextLeave = 901, kTextHeldFull = 902, kTextStoreFull = 903, kTextStoreMarked = 904, kTextTakeOne = 905;
constexpr u32 kMainTemplateA = 0x02211000, kMainTemplateB = 0x02211010, kActionTemplate = 0x02211020,
              kConfirmTemplate = 0x02211030;
constexpr u32 kDescFlags = 0x0D00, kDescArgA = 0xDA, kDescArgB = 0xDB, kDescArgD = 0xDD;
constexpr u32 kEndRoutine = 0x02206200;
constexpr u32 kRec16Block = kData + 0x4000, kRec16Table = kData + 0x4010, kRec16Ids = 100;

class StorageScreenTest : public ScriptScreenTest {
protected:
    void SetUp() override {
        ScriptScreenTest::SetUp();
        PlantOverlaySignature(23);
        for (u32 pool : {0x0238B0DCu, 0x0238C1CCu, 0x0238C444u, 0x0238C470u, 0x0238D090u, 0x0238D0DCu, 0x0238D144u,
                         0x0238D274u, 0x0238D2E4u})
            Plant32(pool, kPointer);
        Plant32(kPointer, 0);
        Plant32(0x0238C440, kModeWord);
        Plant32(kModeWord, 0);
        Plant32(0x0238D094, kGameStateCell);
        // The id records: none valid, so every id reads the fallback 85, of
        // class 0 (a moved record keeps its value).
        PlantZero(kRec16Table, kRec16Ids * 16);
        Plant32(kRec16Block + 4, kRec16Table);
        for (u32 pool : {0x0200E7E4u, 0x0200EB54u, 0x0200E9D4u, 0x0200E9F4u, 0x0200E824u, 0x0200EA14u, 0x0200EA9Cu,
                         0x0200EA7Cu, 0x0200EA34u, 0x0200EA54u, 0x0200EB2Cu})
            Plant32(pool, kRec16Block);
        Plant32(0x0200E860, kRec16Ids);
        // Item lists {text, value}, each closed by a zero text with the
        // value a cancel reports.
        Items(kMainItemsA, {{820, 2}, {821, 3}, {822, 6}}, 1);
        Items(kMainItemsB, {{823, 2}, {824, 3}, {825, 6}, {826, 1}}, 1);
        Items(kHeldItems, {{827, 2}, {828, 6}}, 1);
        Items(kStoredItems, {{829, 3}, {830, 6}}, 1);
        Items(kConfirmItems, {{831, 4}, {832, 5}}, 1);
        PlantBytes(kMarkedAttributes, {0, 3, 0});
        PlantBytes(kStoredMarkedAttributes, {0, 3, 0});
        PlantString(kFormat, "description");
        const std::pair<u32, u32> words[] = {{0x0238B0E0, kFlagsPrompt},      {0x0238B104, kFlagsMessage},
                                             {0x0238B130, kNameFlags},        {0x0238B0E8, kMainTemplateA},
                                             {0x0238B0EC, kMainItemsA},       {0x0238B0F0, kMainTemplateB},
                                             {0x0238B0F4, kMenuFlags},        {0x0238B0F8, kMainItemsB},
                                             {0x0238B150, kActionTemplate},   {0x0238B154, kHeldItems},
                                             {0x0238B15C, kMarkedAttributes}, {0x0238B168, kFormat},
                                             {0x0238B16C, kDescFlags},        {0x0238B170, kDescArgA},
                                             {0x0238B174, kDescArgB},         {0x0238B178, kDescArgD},
                                             {0x0238B18C, kConfirmTemplate},  {0x0238B190, kConfirmItems},
                                             {0x0238B1B0, kStoredItems},      {0x0238B1B4, kStoredMarkedAttributes},
                                             {0x0238B10C, kTextLeave},        {0x0238B118, kTextHeldFull},
                                             {0x0238B124, kTextStoreFull},    {0x0238B184, kTextStoreMarked},
                                             {0x0238B1C0, kTextTakeOne}};
        for (auto [word, value] : words) {
            Plant32(word, value);
            Plant32(word + kRunShift, value);
        }
        // GameRecFormatNameA(buffer, record, option record): "N<id>".
        Fake(GameRecFormatNameA_routine.address, [](u32* r) {
            EXPECT_EQ(r[2], kNameFlags);
            fentest::PutGuestString(r[0], "N" + std::to_string(static_cast<s16>(RecompRead16(r[1] + 4))));
        });
        MainThrough(TextTagFormat_routine.address, &TextTagFormat);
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

    u32 W() { return Peek32(kPointer); }
    // A block as the start leaves it, in mode `mode`.
    u32 Start(u32 mode = 0) {
        Plant32(kModeWord, mode);
        EXPECT_EQ(CallSeeingWidths(Ov23Start_routine), 1u);
        return W();
    }
    // The width of the work block's field at `a`, 0 where no field is named: the
    // state words hold small values, so a narrow store over them shows only here.
    u32 WorkFieldWidth(u32 a) {
        const u32 w = W();
        if (w == 0 || a < w || a >= w + kWorkBytes) return 0;
        const u32 at = a - w;
        for (u32 word : {kWMode, kWEntered, kWState, kWNext, kWSettle, kWWait, kWHeldIndex, kWLastChoice, kW44, kW48,
                         kWPhase, kWParamFlags, kWEndRoutine, kWEndArgument, kPSpeaker, kPWord0})
            if (at >= word && at < word + 4) return 4;
        if (at >= kWRecValue && at < kWRecValue + 2) return 2;
        if (at >= kWRecId && at < kWRecId + 2) return 2;
        if (at >= kWStoredIndex && at < kWStoredIndex + 2) return 2;
        // The record's flags byte is left out: the record copy moves it as a halfword with its pad.
        if (at >= kWAttributes && at <= kWDesc) return 1;
        return 0;
    }
    void ExpectWorkWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([this](u32 a) { return WorkFieldWidth(a); });
    }
    // CallSeeingWidths checks the work block's fields.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectWorkWidths(watch); }
    u32 Box() { return Peek8(W() + kWBox); }
    u32 Panel() { return Peek8(W() + kWPanel); }
    u32 Menu() { return Peek8(W() + kWMenu); }
    u32 State() { return Peek32(W() + kWState); }
    u32 Next() { return Peek32(W() + kWNext); }
    void Enter(u32 state) { CallSeeingWidths(Ov23EnterState_routine, {state}); }
    u32 Frame() { return CallSeeingWidths(Ov23Update_routine); }
    // The screen running in state `state` (its entry not run), next `next`.
    void InState(u32 state, u32 next = 0x77) {
        Plant32(W() + kWPhase, kPhaseRun);
        Plant32(W() + kWState, state);
        Plant32(W() + kWNext, next);
    }
    // A record in hand: held record `index`'s copy, or a stored entry's.
    void InHand(u32 id, u32 value, u32 heldIndex = 0, u32 storedIndex = 0) {
        Put8(W() + kWRecFlags, 1);
        Put16(W() + kWRecValue, value);
        Put16(W() + kWRecId, id);
        Plant32(W() + kWHeldIndex, heldIndex);
        Put16(W() + kWStoredIndex, storedIndex);
    }
    // The values of the menu kind B made last, in order.
    std::vector<u32> LastMenuValues() {
        std::vector<u32> out;
        for (const Item& i : LastMade(MenuBCreate_routine.address).items) out.push_back(i.value);
        return out;
    }
};

} // namespace ov23test
