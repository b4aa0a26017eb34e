// The exchange screen's fixture: the script screens' fixture with overlay 25
// loaded, the work block's pointer word behind every routine's pool word, the
// pools holding the screen's texts, flags, menus and detail words, a block
// made as the screen's starter leaves it, the game's 16-byte id records
// behind the real id tests, the balance with the routine behind the balance
// veneer, and the sound veneers' targets. Overlay 11's list menu of the held
// records has no translation: its routines are recorded doubles answering
// by their contracts (the poll, the idle test and the record taken from the
// test). The record's name formatter is a recorded double writing "N<id>".
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov25/layout.h"
#include "game/tests/fixture/script_screens.h"

namespace ov25test {
using namespace screenstest;
using namespace ov25;

constexpr u32 kPointer = kStatics + 0x30;
constexpr u32 kBlockBytes = 0x150;
constexpr u32 kMainItems = kData, kConfirmItems = kData + 0x40, kExchangeItems = kData + 0x80;
constexpr u32 kDetailFormat = kData + 0xC0, kDrawFormat = kData + 0xE0;
constexpr u32 kMainTemplate = 0x02213000, kConfirmTemplate = 0x02213010, kExchangeTemplate = 0x02213020,
              kSideTemplate = 0x02213030;
constexpr u32 kFlagsA = 0xA1, kFlagsB = 0xA2, kMainFlags = 0x213, kSideValue = 0x02207200;
constexpr u32 kOpenText = 980, kPromptText = 981, kLeaveText = 982, kNoneText = 983, kBackText = 984,
              kExchangedText = 985, kDoneText = 986;
constexpr u32 kDetailFlags = 0xD1, kDetailA = 0xE1, kDetailB = 0xE2, kDetailD = 0xE4, kNewNameFlags = 0x4E02;
constexpr u32 kReplacedTo = 400;
constexpr u32 kStartSound = 0x51, kExchangeSound = 0x52, kDoneFlags = 0xC1, kAfterFlags = 0xC2;
constexpr u32 kDrawFlags = 0xD2, kDrawText = 987;
constexpr u32 kRec16Block = kData + 0x1000, kRec16Table = kData + 0x1010, kRec16Count = 600;
constexpr u32 kBalanceRoutine = 0x02206400, kSound74 = 0x02206410, kSound80 = 0x02206420;

class ExchangeScreenTest : public ScriptScreenTest {
protected:
    void SetUp() override {
        ScriptScreenTest::SetUp();
        PlantOverlaySignature(25);
        for (u32 pool : {0x0238A67Cu, 0x0238B0D0u, 0x0238B410u}) Plant32(pool, kPointer);
        Plant32(kPointer, 0);
        Items(kMainItems, {{990, 7}, {991, 6}}, 1);
        Items(kConfirmItems, {{992, 7}, {993, 6}}, 1);
        Items(kExchangeItems, {{994, 4}, {995, 5}}, 1);
        PlantString(kDetailFormat, "detail");
        PlantString(kDrawFormat, "balance");
        const std::pair<u32, u32> words[] = {
            {0x0238B0D4, kFlagsA},          {0x0238B0D8, kOpenText},      {0x0238B0DC, kSideTemplate},
            {0x0238B0E0, kSideValue},       {0x0238B0E4, kMainFlags},     {0x0238B0E8, kMainItems},
            {0x0238B0EC, kMainTemplate},    {0x0238B0F0, kPromptText},    {0x0238B0F4, kFlagsB},
            {0x0238B0F8, kLeaveText},       {0x0238B0FC, kNoneText},      {0x0238B100, kBackText},
            {0x0238B104, kConfirmTemplate}, {0x0238B108, kConfirmItems},  {0x0238B10C, kDetailFormat},
            {0x0238B110, kDetailFlags},     {0x0238B114, kDetailA},       {0x0238B118, kDetailB},
            {0x0238B11C, kDetailD},         {0x0238B120, kExchangeItems}, {0x0238B124, kExchangeTemplate},
            {0x0238B128, kReplacedTo},      {0x0238B12C, kNewNameFlags},  {0x0238B130, kExchangedText},
            {0x0238A680, kStartSound},      {0x0238A684, kExchangeSound}, {0x0238A688, kDoneFlags},
            {0x0238A68C, kDoneText},        {0x0238A690, kAfterFlags},    {0x0238B48C, kDrawFormat},
            {0x0238B490, kDrawFlags},       {0x0238B494, kDrawText}};
        for (auto [word, value] : words) Plant32(word, value);
        UseRec16();
        UseList();
        // GameStateVeneerD's routine: the record inserted, no owner.
        Plant32(0x0200F880, GameRecInsert_routine.address);
        // The routine behind GameSlotWordCall's word takes the new balance.
        Plant32(0x0200ED80, kBalanceRoutine);
        Fake(kBalanceRoutine, [](u32* r) { RecompWrite32(kGameState + gamestate::kSlotWords, r[0]); });
        Plant32(0x02017C7C, kSound74);
        Plant32(0x02017C8C, kSound80);
        Spy(kSound74);
        Spy(kSound80);
        Fake(GameRecFormatNameA_routine.address, [](u32* r) {
            EXPECT_EQ(r[2], kNewNameFlags);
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
    // The id records: every id valid and of class 2 unless the test says.
    void UseRec16() {
        Fill(kRec16Table, kRec16Count * 16, 0);
        for (u32 id = 0; id < kRec16Count; id++) {
            Put8(kRec16Table + 16 * id + gamestate::kRec16Class, 2);
            Put8(kRec16Table + 16 * id + gamestate::kRec16Flags, 1);
        }
        Plant32(kRec16Block + 4, kRec16Table);
        for (u32 pool : {0x0200E7E4u, 0x0200EB54u, 0x0200E9D4u, 0x0200E9F4u, 0x0200E824u, 0x0200EA14u, 0x0200EA9Cu,
                         0x0200EA7Cu, 0x0200EA34u, 0x0200EA54u, 0x0200EB2Cu})
            Plant32(pool, kRec16Block);
        Plant32(0x0200E860, kRec16Count);
    }
    void IdClass(u32 id, u32 cls) { Put8(kRec16Table + 16 * id + gamestate::kRec16Class, cls); }
    // Overlay 11's list menu: its poll, idle test and usable test answer
    // what the test sets; the record taken is the test's pair.
    void UseList() {
        pollResult = 0;
        idle = 0;
        usable = 1;
        taken = {0, 0};
        OverlayFake(11, Ov11RecMenuPoll_routine.address, [this](u32*) { return pollResult; });
        OverlayFake(11, Ov11RecMenuIdle_routine.address, [this](u32*) { return idle; });
        OverlayFake(11, Ov11RecMenuAnyUsable_routine.address, [this](u32*) { return usable; });
        OverlayFake(11, Ov11RecMenuTake_routine.address, [this](u32* r) {
            RecompWrite16(r[0], static_cast<u32>(taken.first));
            RecompWrite16(r[0] + 2, taken.second);
        });
        OverlayDouble(11, Ov11RecMenuReactivate_routine.address);
        OverlayDouble(11, Ov11RecMenuClose_routine.address);
        OverlayDouble(11, CatalogOpen_routine.address);
    }
    u32 pollResult = 0, idle = 0, usable = 1;
    std::pair<s32, u32> taken;

    void Balance(s32 v) { Plant32(kGameState + gamestate::kSlotWords, static_cast<u32>(v)); }
    s32 BalanceNow() { return static_cast<s32>(Peek32(kGameState + gamestate::kSlotWords)); }

    u32 W() { return Peek32(kPointer); }
    // A block as the starter leaves it, before state 0's entry: cleared,
    // the windows that are not open -2.
    u32 MakeBlock(u32 variant = 0) {
        const u32 b = Call(MemAlloc_routine, {kBlockBytes, 8}).r0;
        Fill(b, kBlockBytes, 0);
        Plant32(kPointer, b);
        Plant32(b + kWState, 0);
        Plant32(b + kWVariant, variant);
        for (u32 id : {kWMenu, kWDetailWindow, kWSideWindow}) Put8(b + id, kNoWindow);
        Call(ParamBlockInit_routine, {b + kWParams});
        return b;
    }
    u32 Start(u32 variant = 0) {
        const u32 b = MakeBlock(variant);
        Set(0);
        return b;
    }
    void Set(u32 state) { Call(Ov25SetState_routine, {state}); }
    u32 Frame() { return Call(Ov25Update_routine, {}).r0; }
    u32 State() { return Peek32(W() + kWState); }
    u32 Next() { return Peek32(W() + kWNext); }
    u32 Box() { return Peek8(W() + kWBox); }
    u32 Panel() { return Peek8(W() + kWPanel); }
    u32 Menu() { return Peek8(W() + kWMenu); }
    u32 Side() { return Peek8(W() + kWSideWindow); }
    void InState(u32 state, u32 next = 0x77) {
        Plant32(W() + kWState, state);
        Plant32(W() + kWNext, next);
    }
    void Chosen(s32 id, u32 value) {
        Put16(W() + kWChosenId, static_cast<u32>(id));
        Put16(W() + kWChosenValue, value);
    }
    std::vector<u32> Requested(u32 target) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(target)) out.push_back(c.r0);
        return out;
    }
};

} // namespace ov25test
