// The slot tests' fixture: the slot summary, the module block and the roster
// behind every routine's pool words, the roster predicates and the definition
// tables as doubles answering from host state, and entry-table helpers.
#pragma once

#include <initializer_list>
#include <string>

#include "game/declarations/ov29.h"
#include "game/main/dialogs/tests/dialog_fixture.h"

namespace slottest {

using namespace dialogtest;

inline constexpr u32 kSummary = 0x02100000, kModule = 0x02100080, kRosterCell = 0x021000A0, kName = 0x021000C0,
                     kFormat = 0x02100100, kBits = 0x02100110, kMade = 0x02100120, kSave = 0x02100130,
                     kMenu = 0x02100200, kRoster = 0x02110000, kTeamRecords = 0x02120000, kEntity = 0x02130000,
                     kEntityData = 0x02130100, kList = 0x02100180, kExtra = 0x02100600;
inline constexpr u32 kEntries = kSummary + 46;
inline constexpr u32 PadByte(u32 entry) { return 0xA5 + entry; }
inline constexpr u32 FlagBits(u32 entry) { return 0x8160 + 0x11 * entry; }

inline u32 inSlot = 0, selected = 0, canJoin = 0;

class SlotTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        inSlot = selected = canJoin = 0;
        for (u32 pool : {0x0203FBC0u, 0x0203FD00u, 0x0203FDE4u, 0x0203FE54u, 0x0203FA50u, 0x0203FD78u, 0x0204108Cu,
                         0x0204135Cu, 0x02041150u, 0x020415B8u, 0x020416B4u, 0x02041748u})
            Plant32(pool, kSummary);
        for (u32 pool : {0x0203FBD0u, 0x0203FD0Cu, 0x02041090u, 0x020412ACu, 0x02041358u, 0x02041390u, 0x020413FCu,
                         0x02041480u, 0x02041598u, 0x02041610u, 0x020416B0u, 0x020416D8u, 0x020416F8u})
            Plant32(pool, kEntries);
        for (u32 pool : {0x0203FD7Cu, 0x0203FDE8u, 0x0203FE58u, 0x020410A0u, 0x0204114Cu, 0x02041190u, 0x02041594u})
            Plant32(pool, kModule);
        for (u32 pool : {0x0203FBBCu, 0x0203FDE0u, 0x0203FCFCu}) Plant32(pool, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Plant32(kRoster + 0x984C, kTeamRecords);
        for (u32 pool : {0x0203FBC4u, 0x0203FD04u}) Plant32(pool, kName);
        for (u32 pool : {0x0203FBC8u, 0x0203FD08u}) Plant32(pool, kFormat);
        for (u32 pool : {0x0203FBCCu, 0x0203FD10u, 0x0203FA60u, 0x020416B8u}) Plant32(pool, kBits);
        for (u32 pool : {0x02041360u, 0x02041410u, 0x02041420u}) Plant32(pool, kMade);
        for (u32 pool : {0x0203FA58u, 0x0203FD74u}) Plant32(pool, kSave);
        for (u32 pool : {0x020417A4u, 0x0204185Cu, 0x020418A0u, 0x020419F4u, 0x02041A3Cu}) Plant32(pool, kList);
        Plant32(0x0203FA5C, 0xFFFFFFF9); // the entity kind compared: -7
        PlantString(kFormat, "%c:%s");
        PlantDistinct(kSummary, 96, 0x5107); // a field read at its neighbour's offset shows
        // The bytes behind the fourth entry read as a fifth and sixth one, present, linked and marked both
        // ways: a loop that runs one entry past the table, or past the new-entry row, shows.
        Put8(kEntries + 32, 0x0F), Put8(kEntries + 40, 0x0F);
        Fill(kModule, 16, 0);
        Stub(RosterSlotContains_routine, [](u32*) { return inSlot; });
        Stub(RosterMemberIsSelected_routine, [](u32*) { return selected; });
        Stub(RosterMemberCanJoin_routine, [](u32*) { return canJoin; });
        Answer(DefInstFlagsFor_routine, 0x300);
        Stub(DefInstCount_routine, [](u32* r) { return (fen::Ld16(r[0] + 4) + fen::Ld8(r[0] + 7)) & 0xFF; });
        Stub(KindIdInPoolQuad_routine, [](u32* r) { return r[0] == 50 ? 1u : 0u; });
        Stub(DefIdOutsideSetA_routine, [](u32* r) { return r[0] != 138 && r[0] < 900 ? 1u : 0u; });
    }
    // Entries {flags, id} at the summary (raw count 0). The unused byte after the flags is planted, distinct
    // per entry: a flag store a halfword wide shows, and so does an entry moved whole.
    void Entries(std::initializer_list<std::pair<u32, u32>> list) {
        u32 i = 0;
        for (auto [flags, id] : list) {
            Fill(kEntries + 8 * i, 8, 0);
            Put8(kEntries + 8 * i, flags);
            Put8(kEntries + 8 * i + 1, PadByte(i));
            // Flag bits past a byte beside the id: the ids lie off a word boundary, so a word read of
            // one takes these in.
            Put16(kEntries + 8 * i + 2, FlagBits(i));
            Put16(kEntries + 8 * i + 4, id);
            i++;
        }
    }
    std::vector<u32> FlagBytes() {
        std::vector<u32> out;
        for (u32 i = 0; i < 4; i++) out.push_back(Peek8(kEntries + 8 * i));
        return out;
    }
    std::vector<u32> Ids() {
        std::vector<u32> out;
        for (u32 i = 0; i < 4; i++) out.push_back(Peek16(kEntries + 8 * i + 4));
        return out;
    }
};

} // namespace slottest
