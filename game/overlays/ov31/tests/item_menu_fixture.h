// The item menu's fixture: the menus fixture with the item menu's pool
// words planted, a party and a bag, the item under the leader, and a model of
// overlay 10's list window. The list plays a script of frames, one per pass
// of the menu's list loop (a pass begins with its ListCursorOnExtraRow
// query): the cursor's row, whether it is on the underfoot row, the taken
// flag, and whether the list has finished and with which row. Overlay 29's
// untranslated item-menu routines answer by their contracts; the status,
// kind and item tests of overlay 29 and of the state module, whose tables
// these tests do not lay out, answer from the test's tables.
#pragma once

#include <array>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace item_menu_fixture {
using namespace ov31test;

constexpr u32 kItemMenuWord = 0x02266000; // the global word that holds ItemMenuState
constexpr u32 kOptions = 0x02266010;
constexpr u32 kNoItemString = 0x02266100, kRowNoItemString = 0x02266140;
constexpr u32 kEmptyText = 0x3A1, kSingleTitle = 0x3A2, kHeldText = 0x3A3, kQuickSound = 0x3A4, kClosingText = 0x3A5,
              kFillClosingText = 0x3A6, kNameFormat = 0x3A7;
constexpr u32 kSingleTemplate = 0x02266200, kSingleFlags = 0x5500, kHeaderTemplate = 0x02266210,
              kHeaderDraw = 0x02266220, kDescTemplate = 0x02266230, kActionFlags = 0x5501,
              kUnderfootTemplate = 0x02266240, kActionTemplate = 0x02266250;
constexpr u32 kCategoryRoutine = 0x02266300; // behind GameStateVeneerA's word
constexpr u32 kClassValueTable = 0x02266400; // ItemPrimaryAction's table by category
constexpr u32 kUnderfootObject = 0x02266500, kUnderfootItem = 0x02266600;
constexpr u32 kRowArgument = 0x7F7F7F7F;

// One pass of the list loop as the list answers it.
struct ListFrame {
    s32 cursor = 0;
    bool extra = false;
    u32 taken = 0;
    bool finish = false;
    s32 chosen = 0;
};

// The member chooser's pool words and records.
constexpr u32 kChooserWord = 0x0226A000, kSlotWord = 0x0226A010;
constexpr u32 kStateSize = 0x7B0, kCap = 100;
constexpr u32 kColourStrings = 0x0226A100; // eight strings, 16 bytes apart: A0..A3, B0..B3
constexpr u32 kFormat = 0x0226A200, kHeaderText = 0x611, kMenuTemplate = 0x0226A300, kHDraw = 0x0226A310,
              kHTemplate = 0x0226A320, kDetailTitle = 0x620, kDetailTemplate = 0x0226A330, kDetailDraw = 0x0226A340,
              kBlockedText = 0x612, kItemNameFormat = 0x613;
constexpr u32 kRosterCell = 0x0226A400, kRoster = kRosterCell + 0x10 - 0x984C, kMemberRecords = 0x0226A500;
constexpr u32 kKindTest = 0x0226AB00;    // the routine behind Veneer2F9C34's word
constexpr u32 kSummaryOpen = 0x0226AB10; // the summary screen's opener behind ForwardR3ZeroA's word
constexpr u32 kSummaryWindow = 0x12;

class ItemMenuTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        UseFormatter();
        for (u32 pool : {0x02384898u, 0x02383850u, 0x02383644u}) Plant32(pool, kItemMenuWord);
        Plant32(kItemMenuWord, 0);
        const std::pair<u32, u32> pools[] = {
            {0x023848A0, kEmptyText},       {0x023848AC, FormatItemRow_routine.address},
            {0x023848B0, kHeaderTemplate},  {0x023848B4, kHeaderDraw},
            {0x023848B8, kDescTemplate},    {0x023848BC, kSingleTitle},
            {0x023848C0, kSingleTemplate},  {0x023848C4, kSingleFlags},
            {0x023848C8, kHeldText},        {0x023848CC, kNoItemString},
            {0x023848D0, kQuickSound},      {0x0238512C, kClosingText},
            {0x02385130, kActionFlags},     {0x02385134, kUnderfootTemplate},
            {0x02385138, kActionTemplate},  {0x023851BC, kFillClosingText},
            {0x0238364C, kNameFormat},      {0x02383650, kRowNoItemString},
            {0x0200CAF8, kCategoryRoutine}, {0x022EB608, kClassValueTable},
            {0x022EB604, 0x0FFF}, // ItemPrimaryAction's special id: none of the tests' items
        };
        for (auto [pool, value] : pools) Plant32(pool, value);
        PlantString(kNoItemString, "nothing");
        PlantString(kRowNoItemString, "(none)");
        leader = Member(0, true);
        member1 = Member(1);
        member2 = Member(2);
        Tile(10, 20); // the leader's tile, nothing on it
        UseListModel();
        UseItemRoutines();
        UseItemTests();
        Spy(SndPlayFromIdTable_routine.address);
        Spy(SndVeneer17c80_routine.address);
    }

    // The member chooser's pool words, texts and callees.
    void UseChooser() {
        Plant32(0x02388080, kStateSize), Plant32(0x02388084, kChooserWord), Plant32(0x0238808C, kCap);
        Plant32(kChooserWord, 0);
        const char* colours[] = {"A0", "A1", "A2", "A3", "B0", "B1", "B2", "B3"};
        for (u32 i = 0; i < 8; i++) PlantString(kColourStrings + 16 * i, colours[i]);
        for (u32 i = 0; i < 4; i++) {
            Plant32(0x023880A0 + 4 * i, kColourStrings + 16 * i);
            Plant32(0x02388090 + 4 * i, kColourStrings + 16 * (4 + i));
        }
        PlantString(kFormat, "{s0}|{s1}");
        const std::pair<u32, u32> pools[] = {{0x023880B0, kFormat},         {0x023880B4, kHeaderText},
                                             {0x023880B8, kMenuTemplate},   {0x023880BC, kHDraw},
                                             {0x023880C0, kHTemplate},      {0x023880C4, kDetailTitle},
                                             {0x023880C8, kDetailTemplate}, {0x023880CC, kDetailDraw},
                                             {0x023880D0, kBlockedText},    {0x023880D4, kItemNameFormat}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        // StateRecord104At's roster block; Veneer2F9C34's kind test (kind 9 selects set B).
        Plant32(0x020563B8, kRosterCell), Plant32(kRosterCell, kRoster);
        Plant32(kRoster + 0x984C, kMemberRecords);
        Fill(kMemberRecords, 104 * 8, 0);
        Plant32(0x022F9C3C, kKindTest);
        Spy(kKindTest, [](u32* r) { r[0] = r[0] == 9 ? 1 : 0; });
        // The member's coloured name (untranslated): letter, then "N" and the slot.
        Spy(MemberNameColoured_routine.address, [](u32* r) {
            u32 slot = 9;
            for (u32 s = 0; s < 4; s++) {
                const u32 e = RecompRead32(RecompRead32(kModeStatePointerWord) + kMsEntityPtrTable + 4 * s);
                if (RecompRead32(e + kEntData) == r[1]) slot = s;
            }
            fentest::PutGuestString(r[0], std::string(1, static_cast<char>(r[2])) + "N" + std::to_string(slot));
        });
        Spy(ChooserRowPrepare_routine.address);
        // The member summary screen: its record, opener and steps.
        Spy(EntitySlotsStore_routine.address);
        Plant32(0x02040198, kSummaryOpen);
        Spy(kSummaryOpen, [](u32* r) { r[0] = kSummaryWindow; });
        Spy(Rec68ModuleFlagSet_routine.address);
        Spy(MenuC3F8Update_routine.address);
        Spy(MenuC3F8Close_routine.address);
        for (u32 m : {leader, member1, member2}) Put8(Data(m) + kDataChoiceFlag, 1);
    }

    // ---- The bag and the item under the leader ------------------------------
    void Bag(std::initializer_list<std::array<u32, 3>> records) { // {flags, holder, id}
        u32 i = 0;
        for (const auto& rec : records) PutItem(BagRecord(i++), rec[0], rec[1], rec[2]);
    }
    // An item object on the leader's tile with its item record.
    void Underfoot(u32 flags, u32 id) {
        Object(kUnderfootObject, kKindObject3, kUnderfootItem);
        PutItem(kUnderfootItem, flags, 0, id);
        Tile(10, 20, kUnderfootObject);
    }
    u32 State() { return Peek32(kItemMenuWord); }
    // ItemMenuOptions {pick, underfoot allowed, underfoot only, -, record}.
    u32 Options(u32 pick, u32 allowed, u32 only, u32 record = 0) {
        Put8(kOptions, pick), Put8(kOptions + 1, allowed), Put8(kOptions + 2, only), Put8(kOptions + 3, 1);
        Plant32(kOptions + 4, record);
        return kOptions;
    }
    // A whole run of the menu; where no watch of the test's own runs, every
    // store into a scalar field of its state block is checked for the field's
    // width (most hold small values or ids, whose bytes a store of another width
    // would leave the same). The block is the one the run stores in the global word.
    u32 Run(u32 entity, u32 options) {
        if (nds->StoreLog()) return Call(ItemMenuRun_routine, {entity, options}).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(ItemMenuRun_routine, {entity, options}).r0;
        ExpectStateWidths(watch.Stores());
        return result;
    }
    // The width check of a run's stores, for a test that watches the run itself.
    void ExpectStateWidths(const std::vector<fentest::BusStore>& stores) {
        u32 block = 0;
        for (const fentest::BusStore& s : stores)
            if (s.address == kItemMenuWord && s.width == 4 && s.value != 0) block = s.value;
        if (block == 0) return;
        std::vector<std::pair<u32, u32>> fields{{kImActionMenu, 1},       {kImList, 1},          {kImHeaderWindow, 1},
                                                {kImDescWindow, 1},       {kImDescRow, 4},       {kImEntity, 4},
                                                {kImActionIndex, 4},      {kImUsedCount, 4},     {kImChosenRow, 4},
                                                {kImUnderfootAllowed, 1}, {kImUnderfootOnly, 1}, {kImUnderfootRow, 1},
                                                {kImGreyRecord, 4}};
        for (u32 i = 0; i < 10; i++) {
            fields.push_back({kImActionItems + 8 * i, 2});
            fields.push_back({kImActionItems + 8 * i + 4, 4});
            fields.push_back({kImActionFlags + i, 1});
        }
        for (u32 i = 0; i < 128; i++) fields.push_back({kImRowFlags + i, 1});
        for (u32 i = 0; i < 5; i++) fields.push_back({kImOrdinalMap + i, 1});
        // Stores after the block was given back are the heap's, not the menu's.
        bool freed = false;
        for (size_t i = 0; i < stores.size(); i++) {
            const fentest::BusStore& s = stores[i];
            if (s.address == kItemMenuWord && s.value == 0) freed = true;
            if (freed) break;
            for (auto [at, width] : fields)
                if (s.address < block + at + width && s.address + s.width > block + at) {
                    EXPECT_TRUE(s.address == block + at && s.width == width)
                        << "state +0x" << std::hex << at << " (" << width << " bytes) stored at +0x"
                        << s.address - block << " as " << s.width << " bytes: 0x" << s.value;
                }
        }
    }

    // ---- The list window --------------------------------------------------
    std::vector<ListFrame> script;
    int pass = -1; // the script's pass now
    bool listFinished = false;
    std::vector<u32> listEvents; // the list routines called, in order
    u32 openState = 0;           // the menu's state block when its list window opened
    ListFrame Now() {
        if (script.empty()) return {};
        return script[std::min<size_t>(static_cast<size_t>(std::max(pass, 0)), script.size() - 1)];
    }

    // ---- Overlay 29's and the state module's tests -------------------------
    std::map<u32, u32> category;                                // item id -> category (default 2)
    std::set<u32> cannotAct, cannotReceive, byteD8Is6, idFails; // entities (id test: data blocks)
    std::set<u32> bit7Special, locked, otherMatch, unusable;    // item records
    u32 locationVar = 0, locationResult = 0, selIndex = 5, selectedUsed = 0;
    std::map<u32, u32> tileObjectItem; // object -> item record

    // The code ItemRefSet gives the item reference (0: by the row it is given).
    u32 refCode = 0;
    // ItemPrimaryAction's answer for a category.
    void Primary(u32 cat, u32 action) { Put16(kClassValueTable + 2 * cat, action); }

    u32 leader = 0, member1 = 0, member2 = 0;

private:
    void UseListModel() {
        script.clear();
        pass = -1;
        listFinished = false;
        listEvents.clear();
        for (u32 open : {Ov10WindowOpen_routine.address, Ov10WindowOpenParams_routine.address})
            Spy(open, [this, open](u32* r) {
                listFinished = false;
                openState = State();
                Window w{};
                w.creator = open, w.r0 = r[0], w.r1 = r[1], w.r2 = r[2], w.r3 = r[3];
                r[0] = nextId;
                windows[nextId] = w;
                windows[nextId].id = nextId;
                made.push_back(nextId++);
            });
        auto event = [this](u32 address, std::function<u32(u32*)> answer) {
            Spy(address, [this, address, answer](u32* r) {
                listEvents.push_back(address);
                r[0] = answer(r);
            });
        };
        event(ListCursorOnExtraRow_routine.address, [this](u32*) {
            pass++;
            return Now().extra ? 1u : 0u;
        });
        event(Ov10SlotTakeFlag_routine.address, [this](u32*) { return Now().taken; });
        event(Ov10ListCursor_routine.address, [this](u32*) { return static_cast<u32>(Now().cursor); });
        event(Ov10SlotStateIdle_routine.address, [this](u32*) { return Now().finish || listFinished ? 0u : 1u; });
        event(Ov10ListResult_routine.address,
              [this](u32*) { return static_cast<u32>(Now().finish ? Now().chosen : Now().cursor); });
        event(Ov10ListLeave_routine.address, [this](u32*) {
            listFinished = true;
            return 0u;
        });
        event(Ov10ListReactivate_routine.address, [this](u32*) {
            listFinished = false;
            return 0u;
        });
        event(Ov10ListRefill_routine.address, [](u32* r) { return r[0]; });
        event(ListWindowResume_routine.address, [](u32* r) { return r[0]; });
        event(Ov10ListSuspend_routine.address, [](u32*) { return 0u; });
        event(Ov10ReleaseEntry_routine.address, [this](u32* r) {
            const auto it = windows.find(r[0] & 0xFF);
            if (it != windows.end()) it->second.closed = true;
            return 0u;
        });
        Spy(WindowSlotWordGet_routine.address, [](u32* r) { r[0] = 0xFFFFFFFB; });
        // A bag row's text (Ov10BagRowText, untranslated): "row <i><normal ? '' : '-'>".
        Spy(Ov10ListEntryHook_routine.address,
            [](u32* r) { fentest::PutGuestString(r[0], "row " + std::to_string(r[1]) + (r[2] ? "" : "-")); });
    }
    // Overlay 29's untranslated routines of the item menu, recorded; ItemRefSet
    // makes the item reference name the row as its contract expects, and the
    // item name of GameMainProc is "I<id>".
    void UseItemRoutines() {
        Spy(ItemMenuPrepare_routine.address);
        Spy(ItemRefSet_routine.address, [this](u32* r) {
            RecompWrite8(kItemRef + kRefCode, refCode != 0 ? refCode
                                              : r[3] != 0  ? kRefTile
                                              : r[2] != 0  ? kRefPartyFirst + r[2] - 1
                                                           : r[0] + 1);
            RecompWrite16(kItemRef + kRefX, RecompRead16(r[1]));
            RecompWrite16(kItemRef + kRefY, RecompRead16(r[1] + 2));
        });
        Spy(ActionRecordDefault_routine.address);
        Spy(ActionRecordPicked_routine.address);
        Spy(ActionRecordSetId_routine.address, [](u32* r) { RecompWrite16(r[0], r[1]); });
        Spy(GameRecFormatName_routine.address, [](u32* r) {
            fentest::PutGuestString(r[0], "I" + std::to_string(RecompRead16(r[1] + kGameRecId)) + (r[3] ? "" : "-"));
        });
        Spy(TileObjectItem_routine.address, [this](u32* r) { r[0] = tileObjectItem[r[0]]; });
        // The bag settled (GameRecsSettle needs the stacking classes of the
        // definition table): used records packed from index 0, 0xB7 gone.
        Spy(GameRecsSettle_routine.address, [](u32*) {
            std::vector<std::array<u8, 6>> kept;
            for (u32 i = 0; i < 50; i++) {
                const u32 at = kGameState + 6 * i;
                std::array<u8, 6> rec{};
                for (u32 b = 0; b < 6; b++) rec[b] = static_cast<u8>(RecompRead8(at + b)), RecompWrite8(at + b, 0);
                if ((rec[0] & kIrInUse) && (rec[4] | rec[5] << 8) != 0xB7) kept.push_back(rec);
            }
            for (u32 i = 0; i < kept.size(); i++)
                for (u32 b = 0; b < 6; b++) RecompWrite8(kGameState + 6 * i + b, kept[i][b]);
        });
    }
    void UseItemTests() {
        category.clear();
        Spy(kCategoryRoutine, [this](u32* r) {
            const auto it = category.find(r[0] & 0xFFFF);
            r[0] = it != category.end() ? it->second : 2;
        });
        for (u32 c = 0; c < 16; c++) Put16(kClassValueTable + 2 * c, 0);
        auto entityTest = [this](u32 address, std::set<u32>& set) {
            Spy(address, [&set](u32* r) { r[0] = set.count(r[0]) ? 1 : 0; });
        };
        entityTest(EntityStatusBlockTest_routine.address, cannotAct);
        entityTest(EntityStatusBlockTestB_routine.address, cannotReceive);
        entityTest(EntityStatusD8Is6_routine.address, byteD8Is6);
        entityTest(IsGoalSecondObject_routine.address, bit7Special);
        entityTest(GameRecHasOtherFree_routine.address, otherMatch);
        Spy(KindFlag20Of_routine.address, [this](u32* r) { r[0] = idFails.count(r[0]) ? 0 : 1; });
        Spy(GameRecBit1Allowed_routine.address, [this](u32* r) { r[0] = locked.count(r[0]) ? 0 : 1; });
        Spy(RecordUsableByParty_routine.address, [this](u32* r) { r[0] = unusable.count(r[0]) ? 0 : 1; });
        Spy(GameVar27Plain_routine.address, [this](u32* r) {
            RecompWrite16(r[0], locationVar);
            r[0] = locationResult;
        });
        Spy(GameRecCapacity_routine.address, [this](u32* r) { r[0] = selIndex; });
        Spy(GameRecsFull_routine.address, [this](u32* r) { r[0] = selectedUsed; });
    }
};

} // namespace item_menu_fixture
