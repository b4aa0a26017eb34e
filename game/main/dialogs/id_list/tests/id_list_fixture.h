// The id-list tests' fixture: the owner block behind every routine's pool word,
// a roster block of 68-byte records written from a host table, the team lists,
// active slots and roster lookups as doubles answering from host state, and
// the kind tables the filters and sort keys read as doubles over the records.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace idlisttest {

using namespace dialogtest;

inline constexpr u32 kOwner = 0x02100000, kRosterCell = 0x02100040, kSlotIds = 0x02100080, kValueCell = 0x021000C0,
                     kKindNames = 0x02101000, kRoster = 0x02110000, kItcmTable = 0x02100100, kItcmKey = 0x02300000,
                     kStepTable = 0x02100200;
inline constexpr u32 kWork = 16, kIds = 18, kShown = 1492, kCount = 4;

// One member record as the tests describe it.
struct Member {
    bool valid = true;
    s32 kind = -383; // the linked kind id L (+4, 0xFE81): signed, its high byte not its low byte's sign
    u32 second = 0;  // byte +1
    std::string name = "A";
    u32 type0 = 0, type1 = 0; // KindDefByte20At(L, 0 / 1)
    s32 half4 = 0;            // KindDefHalf4(L)
    s32 itcm = 0;             // ItcmIdCallB(L, 0)
};

inline std::vector<Member> members;
inline std::array<std::set<u32>, 3> teams;
inline std::array<s32, 4> slotIds;
inline s32 lookups[4]; // RosterTeamMember, RosterFlag272, RosterModeAdjustB, RosterModeAdjustA

inline const Member* ByKind(s32 kind) {
    for (const Member& m : members)
        if (m.kind == kind) return &m;
    return nullptr;
}

class IdListTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        members.assign(12, Member{});
        teams = {};
        slotIds = {-1, -1, -1, -1};
        for (s32& l : lookups) l = -1;
        // clang-format off
        for (u32 pool : {0x0203A4D4u, 0x0203AB38u, 0x0203AAACu, 0x0203AAF4u, 0x0203A5ECu, 0x0203A5A4u, 0x0203A614u,
                         0x0203A634u, 0x0203A6B8u, 0x0203A654u, 0x0203A750u, 0x0203A960u, 0x0203A9B4u, 0x0203A9E8u,
                         0x0203AA1Cu, 0x0203AD64u, 0x0203AF24u, 0x0203B738u, 0x0203B838u, 0x0203B880u, 0x0203BB7Cu,
                         0x0203BBE8u, 0x0203BC4Cu, 0x0203BCC8u, 0x0203B7A8u, 0x0203BA7Cu, 0x0203B918u, 0x0203BA18u,
                         0x0203BABCu, 0x0203C770u, 0x0203C7DCu, 0x0203BE0Cu, 0x0203BECCu, 0x0203BF0Cu, 0x0203C028u,
                         0x0203C07Cu, 0x0203C0D0u, 0x0203C120u, 0x0203C1E8u, 0x0203C324u, 0x0203C378u, 0x0203C3A8u,
                         0x0203C404u, 0x0203C4B0u, 0x0203C4ECu, 0x0203C538u, 0x0203C568u, 0x0203C5C4u, 0x0203C680u,
                         0x0203C6BCu, 0x0203C708u, 0x0203C738u, 0x0203C75Cu})
            Plant32(pool, kOwner);
        for (u32 pool : {0x0203AD60u, 0x0203AF04u, 0x0203A4E0u, 0x0203A964u, 0x0203B740u, 0x0203BB78u, 0x0203BBE4u,
                         0x0203BC48u, 0x0203BCC4u})
            Plant32(pool, kRosterCell);
        // clang-format on
        for (u32 pool : {0x0203B73Cu, 0x0203C4B4u, 0x0203C684u}) Plant32(pool, kValueCell);
        Fill(kOwner, 20, 0);
        Plant32(kOwner + 4, 0xFF); // no mode yet
        Put16(kOwner, 0xFFFF);
        Plant32(kRosterCell, kRoster);
        Plant32(kRoster + 0x9870, kSlotIds);
        Plant32(0x01FF953C, kItcmTable);
        Plant32(kItcmTable + 8, kItcmKey);
        Stub(RosterTeamContains_routine, [](u32* r) { return r[1] < 3 && teams[r[1]].count(r[0]) ? 1u : 0u; });
        Stub(RosterSlotContains_routine, [](u32* r) {
            for (s32 id : slotIds)
                if (id != -1 && static_cast<u32>(id) == r[0]) return 1u;
            return 0u;
        });
        Stub(RosterTeamMember_routine, [](u32*) { return static_cast<u32>(lookups[0]); });
        Stub(RosterFlag272_routine, [](u32*) { return static_cast<u32>(lookups[1]); });
        Stub(RosterModeAdjustB_routine, [](u32*) { return static_cast<u32>(lookups[2]); });
        Stub(RosterModeAdjustA_routine, [](u32*) { return static_cast<u32>(lookups[3]); });
        Stub(KindDefByte20At_routine, [](u32* r) {
            const Member* m = ByKind(static_cast<s32>(r[0]));
            return m ? (r[1] == 0 ? m->type0 : m->type1) : 0u;
        });
        Stub(KindDefHalf4_routine, [](u32* r) {
            const Member* m = ByKind(static_cast<s32>(r[0]));
            return m ? static_cast<u32>(m->half4) : 0u;
        });
        Stub(KindNameText_routine, [](u32* r) { return kKindNames + 16 * (r[0] & 0xFF); });
        Fake(kItcmKey, [](u32* r) {
            const Member* m = ByKind(static_cast<s32>(r[0]));
            return m ? static_cast<u32>(m->itcm) : 0u;
        });
        Stub(KindBaseForm_routine, [](u32* r) { return r[0]; });
        Stub(RosterMemberNameBefore_routine,
             [](u32* r) { return members.at(r[0]).name < members.at(r[1]).name ? 1u : 0u; });
        Stub(WinKindHSetB_routine);
        Write();
    }

    // Writes the roster records and the active slots from the host tables.
    void Write() {
        for (u32 i = 0; i < members.size(); i++) {
            const Member& m = members[i];
            const u32 a = kRoster + 68 * i;
            Fill(a, 68, 0);
            Put8(a, m.valid ? 1 : 0);
            Put8(a + 1, m.second);
            Put16(a + 4, static_cast<u32>(m.kind));
            PlantString(a + 58, m.name.substr(0, 9));
            PlantString(kKindNames + 16 * (static_cast<u32>(m.kind) & 0xFF), m.name);
        }
        for (u32 k = 0; k < 4; k++) Put16(kSlotIds + 2 * k, static_cast<u32>(slotIds[k]));
    }

    // A work object with the given collected ids.
    u32 WorkWith(const std::vector<u32>& ids, u32 shown = 0) {
        const u32 w = 0x02200000;
        Fill(w, 2208, 0);
        Plant32(kOwner + kWork, w);
        Plant32(w + kCount, static_cast<u32>(ids.size()));
        for (u32 i = 0; i < ids.size(); i++) Put16(w + kIds + 2 * i, ids[i]);
        Put16(w + kShown, shown);
        Put8(w + 1128, 0xFE);
        Put8(w + 1129, 0xFE);
        return w;
    }
    std::vector<u32> Ids(u32 w, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek16(w + kIds + 2 * i));
        return out;
    }
    void Order(u32 filter, u32 sort) {
        Plant32(kOwner + 8, filter);
        Plant32(kOwner + 12, sort);
    }
};

} // namespace idlisttest
