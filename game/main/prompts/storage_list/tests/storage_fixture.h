// The storage-list tests' fixture: the G01 globals and the panels' pointer
// words behind their literal words, a GameState with its 1000-slot storage
// behind a pointer cell, the veneered game rules as host functions, and the
// window services as recording doubles.
#pragma once

#include <vector>

#include "game/main/prompts/tests/prompts_fixture.h"

namespace storagetest {
using namespace promptstest;

constexpr u32 kG01 = kGlobals + 0x100;
constexpr u32 kInfoVar = kGlobals + 0x140, kValueVar = kGlobals + 0x144, kExtraVar = kGlobals + 0x148;
constexpr u32 kState = 0x02200000, kStateCell = 0x021FFF00;
constexpr u32 kInfoTemplates = 0x02130000, kValueTemplate = 0x02130100, kExtraTemplates = 0x02130200;
constexpr u32 kInfoDraw = 0x02131000, kValueDraw = 0x02131004, kExtraDraw = 0x02131008;
constexpr u32 kRuleCategory = 0x02400000, kRuleAdmit = 0x02400010, kRuleCapacity = 0x02400020;
constexpr u32 kListWindow = 0xFFFFFFA8; // a signed byte with the top bit set

class StorageTest : public PromptsTest {
protected:
    void SetUp() override {
        PromptsTest::SetUp();
        PlantGlobal({0x02042f88, 0x02043214, 0x0204408c, 0x020440b4, 0x020440d8, 0x020440f4, 0x020441b4, 0x0204420c},
                    kG01, 20);
        PlantGlobal({0x020442c0, 0x02044304, 0x02044334, 0x02044404}, kInfoVar);
        PlantGlobal({0x02044468, 0x020444ac, 0x020444ec, 0x02044564}, kValueVar);
        PlantGlobal({0x020445bc, 0x02044600, 0x02044680}, kExtraVar);
        Plant32(0x020442c4, kInfoTemplates), Plant32(0x0204446c, kValueTemplate),
            Plant32(0x020445c0, kExtraTemplates);
        Plant32(0x020442c8, kInfoDraw), Plant32(0x02044470, kValueDraw), Plant32(0x020445c4, kExtraDraw);
        Fill(kState, 5044, 0);
        Plant32(kStateCell, kState);
        Plant32(0x02044090, kStateCell), Plant32(0x020441b8, kStateCell);
        // The game's rules behind the veneers' literal words.
        Plant32(0x0200caf8, kRuleCategory), Plant32(0x0200eb60, kRuleAdmit), Plant32(0x0200fd50, kRuleCapacity);
        Fake<kRuleCategory>([](u32* r) { return Category(r[0]); });
        Fake<kRuleAdmit>([](u32* r) { return Admitted(r[0]) ? 1u : 0u; });
        Fake<kRuleCapacity>([this](u32*) { return capacity; });
        Fake<Rec16Flag2_routine.address>([](u32* r) { return Flag2(r[0]) ? 1u : 0u; });
        Fake<Rec16IsClass12to14_routine.address>([](u32* r) { return Class12To14(r[0]) ? 1u : 0u; });
        for (u32 a : {WinKindHSetB_routine.address, MenuDConfirmEnable_routine.address, MenuDRelist_routine.address,
                      MenuDClose_routine.address, WinKindHClose_routine.address, WinKindHCloseRedraw_routine.address,
                      MenuDSetSelectRoutine_routine.address, MenuDSetIndexRoutine_routine.address,
                      SndPlayFromIdTable_routine.address, MenuDReset_routine.address, MenuDSetCount_routine.address,
                      WindowHide_routine.address, WindowClearContent_routine.address, WindowRewind_routine.address})
            Spy(a);
        Returns(MenuDCreate_routine.address, kListWindow);
        Fake<WinKindHOpen_routine.address>([this](u32*) { return nextWindow++; });
    }

public:
    // Game rules of the fixture: ids sort into categories by their low four
    // bits; ids that are multiples of 3 fail the admission of modes 5 to 7;
    // odd ids carry flag 2; multiples of 5 are of class 12 to 14. The upper
    // half folds in, so that a negative id read without its sign takes the
    // other branch of every rule.
    static u32 Fold(u32 id) { return id ^ (id >> 16); }
    static u32 Category(u32 id) { return Fold(id) & 15; }
    static bool Admitted(u32 id) { return Fold(id) % 3 != 0; }
    static bool Flag2(u32 id) { return (Fold(id) & 1) != 0; }
    static bool Class12To14(u32 id) { return Fold(id) % 5 == 0; }

protected:
    void PutSlot(u32 slot, u32 id, u32 partner = 0) {
        Put16(kState + 906 + 2 * slot, id);
        Put16(kState + 2906 + 2 * slot, partner);
    }
    void PutStorage(const std::vector<u32>& ids, const std::vector<u32>& partners = {}) {
        for (u32 i = 0; i < 1000; i++) PutSlot(i, 0, 0);
        for (u32 i = 0; i < ids.size(); i++) PutSlot(i, ids[i], i < partners.size() ? partners[i] : 0);
    }
    // A work object as creation leaves it, without the window.
    u32 PlantWork(u32 mode) {
        const u32 w = 0x02250000;
        Fill(w, prompts::kWorkBytes, 0xCC);
        Plant32(w, mode);
        for (u32 id = 0x7d4; id <= 0x7d9; id++) Put8(w + id, 0xFE);
        Put8(w + 0x7d4, kListWindow);
        Plant32(kG01 + 4, w);
        return w;
    }
    u32 Work() { return Peek32(kG01 + 4); }
    u32 Marks() { return Peek32(kG01 + 8); }
    std::vector<s32> List(u32 n) {
        std::vector<s32> out;
        for (u32 i = 0; i < n; i++) out.push_back(PeekS16(Work() + 4 + 2 * i));
        return out;
    }

    u32 capacity = 1000;
    u32 nextWindow = 50;
};

} // namespace storagetest
