// The moves screen's fixture: the menus fixture with the member's move slots,
// the moves screen's global record, the message block of overlay 29's real
// SecondStateBase, and the member summary screen (menu C) and its move list
// dialog as recorded doubles: they are the main program's dialogs over their
// own windows and records, which these tests do not plant. The summary's
// per-frame step answers from the test's script of result codes.
#pragma once

#include <deque>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace moves_fixture {
using namespace ov31test;

constexpr u32 kMovesGlobals = 0x0226C000; // MovesScreenGlobals: +0 selected slot, +8 work block
constexpr u32 kMessageHolder = 0x0226C040, kSecondState = 0x0226D000, kMessageBlock = kSecondState + 0xC9C;
constexpr u32 kListIds = kActionList + 4; // the list's id array, 8 bytes an entry
constexpr u32 kSummaryOpen = 0x0226C100, kSummaryWindow = 0x14, kDialogId = 0x15;

class MovesTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        Fill(kMovesGlobals, 16, 0);
        Plant32(0x02385F70, kMovesGlobals);
        Plant32(0x02385FD8, kListIds);
        Plant32(0x02385FDC, kMovesGlobals); // the word it names: the selected slot
        Plant32(0x0234B048, kMessageHolder);
        Plant32(kMessageHolder + 4, kSecondState);
        Fill(kMessageBlock, 0x50, 0);
        leader = Member(0, true);
        member1 = Member(1);
        // The summary screen and the move list dialog.
        Plant32(0x02040198, kSummaryOpen);
        Spy(kSummaryOpen, [](u32* r) { r[0] = kSummaryWindow; });
        Spy(MenuC3F8Update_routine.address, [this](u32* r) {
            if (codes.empty()) {
                ADD_FAILURE() << "the summary screen was asked once more than scripted";
                r[0] = 1;
                return;
            }
            r[0] = codes.front();
            codes.pop_front();
        });
        for (u32 quiet :
             {MenuC3F8Close_routine.address, Rec68ModuleFlagSet_routine.address, EntitySlotsStore_routine.address,
              ForwardWorkPtr_routine.address, WinKindEClose_routine.address, ChooserRowPrepare_routine.address,
              ActionRecordSetMove_routine.address, LogMessageIfSeen_routine.address})
            Spy(quiet);
        // The cursor may equal the stale r0.
        Spy(Rec68CountGet_routine.address, [this](u32* r) {
            fentest::SetsResults(1u << 0);
            r[0] = summaryCursor;
        });
        Spy(EntitySlotsLoad_routine.address, [this](u32* r) {
            fentest::SetsResults(1u << 0);
            r[0] = summaryCursor;
        });
        Spy(WinKindIPageFirstIndex_routine.address, [this](u32* r) { r[0] = page; });
        Spy(Rec68ListBuild_routine.address, [](u32* r) { r[0] = kDialogId; });
        Spy(Rec68ListDone_routine.address, [this](u32* r) { r[0] = dialogPolls-- <= 0 ? 1 : 0; });
        // EntityCanAct (untranslated): present (a record with a kind), and not one
        // the test says cannot act.
        Spy(EntityCheckBC7_routine.address, [this](u32* r) {
            r[0] = r[0] != 0 && RecompRead32(r[0] + kEntKind) != 0 && !cannotAct.count(r[0]) ? 1 : 0;
        });
    }

    // Move slot i of member `m`: flags, move id.
    u32 MoveSlotAt(u32 m, u32 i) { return Data(m) + kDataObjects + kObjectEntryBytes * i; }
    void Slots(u32 m, std::initializer_list<std::pair<u32, u32>> slots) { // {flags, move id}
        Fill(Data(m) + kDataObjects, 5 * kObjectEntryBytes, 0);
        u32 i = 0;
        for (auto [flags, id] : slots) {
            Put8(MoveSlotAt(m, i) + kEeFlags, flags);
            // The byte behind the flags, moved with them: a flags store too wide clears it.
            Put8(MoveSlotAt(m, i) + kEeFlags + 1, SlotTag(id));
            Put16(MoveSlotAt(m, i) + kEeEffectId, id);
            // Uses left and bonus beside the move id, so that a word read of the id shows.
            Put8(MoveSlotAt(m, i) + kEeUses, 0x15 + i);
            Put8(MoveSlotAt(m, i) + kEeBonus, 0x81 + i);
            i++;
        }
    }
    static u32 SlotTag(u32 id) { return id ? 0xC0 | (id & 0x3F) : 0; } // 0 for a slot never planted
    // Every slot still has the byte behind its flags that went in with its move id.
    void ExpectSlotTagsKept(u32 m) {
        for (u32 i = 0; i < 5; i++)
            EXPECT_EQ(Peek8(MoveSlotAt(m, i) + kEeFlags + 1), SlotTag(Peek16(MoveSlotAt(m, i) + kEeEffectId)))
                << "slot " << i;
    }
    std::vector<u32> SlotFlagsOf(u32 m) {
        std::vector<u32> out;
        for (u32 i = 0; i < 4; i++) out.push_back(Peek8(MoveSlotAt(m, i) + kEeFlags));
        return out;
    }
    // An action record of the leader's data naming member `slot` and move slot `i`.
    u32 Record(u32 slot, u32 i) {
        const u32 ar = Data(leader) + kDataAction;
        Put8(ar + kAcrRef0, slot);
        Put8(ar + kAcrRef1, i);
        return ar;
    }

    // The screen's global words (the selection +0, the work word +8) and the
    // move slots' state and move id halfwords of `members` are stored at their
    // own widths: the selection holds small values, whose bytes a wider or
    // narrower store would leave the same. (The slots' flags byte is left out:
    // the slot normalisation moves a slot's first two bytes as one halfword.)
    void ExpectFieldWidths(fentest::MemoryWatch& watch, std::initializer_list<u32> members) {
        std::vector<std::pair<u32, u32>> fields{{kMovesGlobals, 4}, {kMovesGlobals + 8, 4}};
        for (u32 m : members)
            for (u32 i = 0; i < 5; i++)
                for (auto [at, width] : {std::pair<u32, u32>{kEeState, 2}, {kEeEffectId, 2}})
                    fields.push_back({MoveSlotAt(m, i) + at, width});
        for (const fentest::BusStore& s : watch.Stores())
            for (auto [at, width] : fields)
                if (s.address < at + width && s.address + s.width > at) {
                    EXPECT_TRUE(s.address == at && s.width == width)
                        << "a field of " << width << " bytes at 0x" << std::hex << at << " stored at 0x" << s.address
                        << " as " << s.width << " bytes";
                }
    }

    std::deque<u32> codes;
    u32 summaryCursor = 0, page = 0;
    int dialogPolls = 0;
    std::set<u32> cannotAct;
    u32 leader = 0, member1 = 0;
};

} // namespace moves_fixture
