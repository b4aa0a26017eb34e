// A roster block in guest memory reached through every pool word of the
// team and member routines, with helpers to plant members, team slots and
// team records, and a double for the game mode byte.
#pragma once

#include "game/declarations/main.h"
#include "game/main/roster/layout.h"
#include "game/tests/fixture/game_test.h"

namespace rostertest {
using namespace fentest;
using namespace roster;

class BlockTest : public GameTest {
protected:
    static constexpr u32 kBlockPtr = 0x02100000; // the word RosterBlockPtr
    static constexpr u32 kBlock = 0x02200000;
    static constexpr u32 kMemberCount = 555;
    static constexpr u32 kNone = 0xFFFFFFFF;

    void SetUp() override {
        GameTest::SetUp();
        Plant32(kBlockPtr, kBlock);
        for (u32 pool : kBlockPools) Plant32(pool, kBlockPtr);
        for (u32 pool : kCountPools) Plant32(pool, kMemberCount);
        mode = 0;
        Fake<GlobalByte0Get_routine.address>([this](u32*) { return mode; });
        ResetBlock();
    }
    // The block as every test starts on it: cleared, team 0 chosen, every team's slots and selection empty.
    void ResetBlock() {
        Fill(kBlock, 0x99A8, 0);
        SetTeam(0);
        for (u32 t = 0; t < 3; t++) SetSlots(t, {kNone, kNone, kNone, kNone}, kNone);
    }

    u32 Member(u32 i) const { return kBlock + kMemberSize * i; }
    u32 Record(u32 t, u32 k) const { return kBlock + kBlockTeamRecords + kTeamRecordsStride * t + kTeamRecSize * k; }
    u32 Slot(u32 t, u32 i) const { return kBlock + kBlockSlots + kTeamSlotsStride * t + 2 * i; }
    u32 Selected(u32 t) const { return kBlock + kBlockSelected + 2 * t; }

    void SetTeam(u32 t) {
        Put8(kBlock + kBlockCurTeam, t);
        Plant32(kBlock + kBlockCurRecords, Record(t, 0));
        Plant32(kBlock + kBlockCurSlots, Slot(t, 0));
    }
    void SetSlots(u32 t, std::array<u32, 4> slots, u32 selected) {
        for (u32 i = 0; i < 4; i++) Put16(Slot(t, i), slots[i]);
        Put16(Selected(t), selected);
    }
    std::array<s32, 4> Slots(u32 t) {
        std::array<s32, 4> out{};
        for (u32 i = 0; i < 4; i++) out[i] = static_cast<s16>(Peek16(Slot(t, i)));
        return out;
    }
    s32 SelectedOf(u32 t) { return static_cast<s16>(Peek16(Selected(t))); }
    // An in-use member of a kind (flag byte given).
    void PutMember(u32 i, u32 kind, u32 flags = 1) {
        Put8(Member(i) + kMemFlags, flags);
        Put16(Member(i) + kMemKind, kind);
    }
    // A team record with flags and a member index.
    void PutRecord(u32 t, u32 k, u32 flags, u32 member) {
        Put8(Record(t, k) + kRecFlags, flags);
        Put16(Record(t, k) + kRecMember, member);
    }

    u32 mode = 0;

    // Every pool word of the roster routines that names RosterBlockPtr.
    static constexpr u32 kBlockPools[] = {
        // block and role members
        0x020555CC, 0x020563B8, 0x0205640C, 0x0205645C, 0x02056500, 0x020568D8, 0x020568A0, 0x0205635C, 0x02056314,
        0x02056338, 0x02056388, 0x020564AC, 0x02056550, 0x02056910, 0x0205695C, 0x02056154, 0x020561BC, 0x02056224,
        0x0205540C, 0x020555A4, 0x02055470, 0x020554D4, 0x02055524, 0x02055678, 0x020556A4, 0x020556E8, 0x0205572C,
        0x0205576C, 0x02055794, 0x020557C0, 0x02055808, 0x02055850, 0x02055890,
        // slots
        0x0205682C, 0x020565F0, 0x02056694, 0x020566C0, 0x02056750, 0x020569C8,
        // member table
        0x02055648, 0x020558EC, 0x0205595C, 0x020559CC, 0x02055B18, 0x02055B74, 0x02055D40, 0x02055D78, 0x02055DCC,
        0x02055CC4,
        // teams
        0x02056D6C, 0x02056AAC, 0x02056B54, 0x02056BD0, 0x02056C1C, 0x02056E00, 0x02056EB4, 0x02056F5C, 0x0205700C,
        0x0205717C, 0x02057304, 0x020573B8, 0x0205745C, 0x02057028, 0x02058134, 0x020581EC, 0x020582DC, 0x0205845C,
        0x020584F4, 0x02057CE4, 0x020577B4, 0x020572E4, 0x0205739C, 0x02057440, 0x020580C0, 0x02057AC0, 0x02057C3C,
        0x02057A28, 0x02057DF8, 0x02057E8C, 0x02057EF0, 0x02058060};
    // The member-count pool words.
    static constexpr u32 kCountPools[] = {0x020562B4, 0x0205564C, 0x020558F0, 0x02055960, 0x02055B1C};
};

} // namespace rostertest
