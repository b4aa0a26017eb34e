// The id-list entry checks and the shown-list builder: the filter-flag decision
// table, the emptiness check by mode, the swap partition of the filters, the
// pins, the stable sorts in all four orders, and the list moves.
#include <set>

#include "game/main/dialogs/id_list/tests/id_list_fixture.h"

namespace id_list_arrange_test {
namespace {

using namespace idlisttest;

using fentest::At16;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class IdListArrangeTest : public IdListTest {
protected:
    // Records past a byte, odd ones past 0x200: the ids the lists hold then move and compare as halfwords,
    // and a byte-wide store leaves a wrong high byte behind.
    static constexpr u32 kRecords = 0x210;
    static u32 HighId(u32 i) { return i + (i & 1 ? 0x200 : 0x100); }
    static std::vector<u32> High(std::vector<u32> ids) {
        for (u32& id : ids) id = HighId(id);
        return ids;
    }
    // The id list as the watch sees it: u16 ids from work +18.
    static ChangedBytes IdsAt(u32 w, const std::vector<u32>& ids) {
        ChangedBytes out{w + kIds, {}};
        for (u32 id : ids) out.bytes.insert(out.bytes.end(), {static_cast<u8>(id), static_cast<u8>(id >> 8)});
        return out;
    }
};

TEST_F(IdListArrangeTest, RecordAllowedFollowsTheFilterFlags) {
    // Record 3: in team lists 0 and 2, in an active slot. Record 4: in no list.
    // Record 0 (asked about by no row) in a slot: a check that asks about the wrong record shows.
    teams[0] = {3}, teams[2] = {3};
    slotIds = {3, 0, -1, -1};
    members[5].valid = false;
    members[6].kind = 532;
    members[7].kind = 536; // the top of the refused range: 537 would pass
    // Record 8's used slot holds an id DefIdValidB refuses.
    Stub(DefIdValidB_routine, [](u32* r) { return r[0] == 99 ? 0u : 1u; });
    Stub(KindIdIs534To536_routine, [](u32* r) { return ((r[0] - 534) & 0xFFFF) <= 2 ? 1u : 0u; });
    Stub(KindIdInPoolPair_routine, [](u32* r) { return r[0] == 700 || r[0] == 701 ? 1u : 0u; });
    members[9].kind = 701;
    Write();
    Put8(kRoster + 68 * 8 + 34, 1), Put16(kRoster + 68 * 8 + 36, 99);
    const u32 w = WorkWith({});
    struct Case {
        std::vector<u32> flags; // offsets set to 1
        u32 record, allowed;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {{}, 3, 1}, {{}, 4, 1}, {{}, 6, 1},
        {{8, 11, 12, 13, 16}, 5, 0},        // invalid before any flag
        {{12}, 6, 0}, {{12}, 7, 1},         // L = 532
        {{16}, 7, 0}, {{16}, 8, 0}, {{16}, 4, 1},
        {{13}, 9, 0}, {{13}, 4, 1},         // the kind pair
        {{11}, 3, 0}, {{11}, 4, 1},         // F13 = 0: slot membership
        {{8}, 3, 1}, {{8}, 4, 0},
        {{11, 8}, 4, 0}, {{11, 8}, 3, 0},   // both checks, each about the record
        {{13, 11}, 3, 0}, {{13, 11}, 4, 1}, // F13: team lists
        {{13, 8}, 3, 0},                    // in list 0 but not list 1
        {{13, 11, 15}, 4, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        Fill(w + 8, 9, 0);
        for (u32 flag : c.flags) Put8(w + flag, 1);
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IdListRecordAllowed_routine, {c.record}), c.allowed) << "record " << c.record;
        watch.ExpectUnchanged();
        const std::set<u32> set(c.flags.begin(), c.flags.end());
        if (!set.count(12) && !set.count(13) && !set.count(16)) {
            // Slot membership asked about the record itself: F11 first (being in a slot refuses), then F8.
            std::vector<ArgList> asked;
            const bool inSlot = c.record == 3;
            if (set.count(11)) asked.push_back({c.record});
            if (set.count(8) && !(set.count(11) && inSlot)) asked.push_back({c.record});
            ExpectCallsTo(RosterSlotContains_routine, asked, from);
        }
    }
    // The kind checks are handed L as its s16, sign-extended: record 4 given a kind with the top bit set.
    Put16(kRoster + 68 * 4 + dialogs::kRec68Kind, 0x8123);
    Fill(w + 8, 9, 0), Put8(w + 16, 1), Put8(w + 13, 1);
    callLog.calls.clear();
    EXPECT_EQ(Run(IdListRecordAllowed_routine, {4}), 1u);
    ExpectCallsTo(KindIdIs534To536_routine, {{0xFFFF8123}});
    ExpectCallsTo(KindIdInPoolPair_routine, {{0xFFFF8123}});
    Put16(kRoster + 68 * 4 + dialogs::kRec68Kind, 0);
    // F13 with F11 and F15 asks about the record in team lists 0, 1 and 2, and no other.
    Fill(w + 8, 9, 0), Put8(w + 13, 1), Put8(w + 11, 1), Put8(w + 15, 1);
    callLog.calls.clear();
    EXPECT_EQ(Run(IdListRecordAllowed_routine, {4}), 1u);
    ExpectCallsTo(RosterTeamContains_routine, {{4, 0}, {4, 1}, {4, 2}});
    // Without F15, list 2 is not asked about.
    Put8(w + 15, 0);
    callLog.calls.clear();
    EXPECT_EQ(Run(IdListRecordAllowed_routine, {4}), 1u);
    ExpectCallsTo(RosterTeamContains_routine, {{4, 0}, {4, 1}});
    // With F13, F8 and F15, membership means all three lists.
    teams[1] = {3};
    Fill(w + 8, 9, 0), Put8(w + 13, 1), Put8(w + 8, 1);
    callLog.calls.clear();
    EXPECT_EQ(Run(IdListRecordAllowed_routine, {3}), 1u);
    ExpectCallsTo(RosterTeamContains_routine, {{3, 0}, {3, 1}});
    Put8(w + 15, 1);
    teams[2] = {};
    callLog.calls.clear();
    EXPECT_EQ(Run(IdListRecordAllowed_routine, {3}), 0u);
    ExpectCallsTo(RosterTeamContains_routine, {{3, 0}, {3, 1}, {3, 2}});
}

TEST_F(IdListArrangeTest, ModeEmptyAsksWhetherAnyRecordQualifies) {
    Plant32(0x0203AF08, 8);
    std::set<u32> usable;
    static std::set<u32>* usableNow;
    usableNow = &usable;
    Stub(RosterMemberUsable_routine, [](u32* r) { return usableNow->count(r[0]) ? 1u : 0u; });
    Stub(RosterSpecialActive_routine, [](u32* r) { return r[0] == 6 ? 1u : 0u; });
    Stub(KindIdIs534To536_routine, [](u32* r) { return r[0] == 534 ? 1u : 0u; });
    Stub(KindIdInPoolPair_routine, [](u32* r) { return r[0] == 700 ? 1u : 0u; });
    Answer(GameVarMode50_routine, 0);
    members[7].kind = 534;
    members[4].kind = 700; // in the pool pair
    Write();
    struct Case {
        std::set<u32> usable, slots;
        u32 mode, empty;
    };
    const std::vector<Case> cases = {
        {{}, {}, 0, 1},
        {{4}, {}, 0, 0},
        {{4}, {}, 5, 0},
        {{4}, {}, 2, 1},
        {{4}, {4}, 2, 0},
        {{4}, {4}, 3, 1},
        {{0, 1, 2, 3, 4}, {}, 4, 1}, // indexes to 4 never qualify
        {{5}, {5}, 4, 1},
        {{5}, {}, 4, 0},
        {{6}, {}, 4, 1}, // special
        {{7}, {}, 7, 0},
        {{4}, {}, 7, 1}, // its kind is in the pool pair
        {{4, 7}, {}, 7, 0},
        {{7}, {}, 8, 1},
        {{6, 7}, {}, 8, 1},
    };
    for (const Case& c : cases) {
        usable = c.usable;
        slotIds = {-1, -1, -1, -1};
        u32 k = 0;
        for (u32 s : c.slots) slotIds[k++] = static_cast<s32>(s);
        Write();
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IdListModeEmpty_routine, {c.mode}), c.empty) << "mode " << c.mode;
        watch.ExpectUnchanged();
        if (c.mode >= 2 && c.mode <= 4) {
            // Each usable record asked in turn (mode 4 past index 4 only, the special check for one in no
            // slot), up to the first that qualifies.
            std::vector<ArgList> inSlot, special;
            for (u32 i : c.usable) {
                if (c.mode == 4 && i <= 4) continue;
                inSlot.push_back({i});
                if (c.mode != 4) {
                    if ((c.mode == 2) == (c.slots.count(i) != 0)) break;
                    continue;
                }
                if (c.slots.count(i)) continue;
                special.push_back({i});
                if (i != 6) break;
            }
            SCOPED_TRACE(c.mode);
            ExpectCallsTo(RosterSlotContains_routine, inSlot, from);
            ExpectCallsTo(RosterSpecialActive_routine, special, from);
        }
        if (&c != &cases.back()) continue;
        // The last case's calls whole: every record asked for, the two usable ones through the team lists
        // (not list 2 outside the save mode), the special check, and the kind range on the kind id.
        std::vector<ArgList> asked;
        for (u32 i = 0; i < 8; i++) asked.push_back({i});
        ExpectCallsTo(RosterMemberUsable_routine, asked, from);
        ExpectCallsTo(RosterTeamContains_routine, {{6, 0}, {6, 1}, {7, 0}, {7, 1}}, from);
        ExpectCallsTo(RosterSpecialActive_routine, {{6}, {7}}, from);
        ExpectCallsTo(KindIdIs534To536_routine, {{534}}, from);
        ExpectCallsTo(KindIdInPoolPair_routine, {}, from);
        ExpectCallsTo(GameVarMode50_routine, {{}, {}}, from);
    }
    // The kind checks are handed the kind as its s16, sign-extended: record 5 given one with the top bit set.
    usable = {5};
    slotIds = {-1, -1, -1, -1};
    Write();
    Put16(kRoster + 68 * 5 + dialogs::kRec68Kind, 0x8123);
    callLog.calls.clear();
    EXPECT_EQ(Run(IdListModeEmpty_routine, {8}), 0u);
    ExpectCallsTo(KindIdIs534To536_routine, {{0xFFFF8123}});
    ExpectCallsTo(KindIdInPoolPair_routine, {{0xFFFF8123}});
    Write();
    // Modes 7 and 8: a team member never qualifies; team list 2 counts only in the save mode.
    usable = {5};
    teams[2] = {5};
    EXPECT_EQ(Run(IdListModeEmpty_routine, {7}), 0u);
    Answer(GameVarMode50_routine, 2);
    Answer(SaveModeCheck_routine, 1);
    EXPECT_EQ(Run(IdListModeEmpty_routine, {7}), 1u);
    teams[2] = {};
    teams[1] = {5};
    EXPECT_EQ(Run(IdListModeEmpty_routine, {7}), 1u);

    EXPECT_EQ(CallChanging(IdListModeForFlag_routine, {0}, {}), 8u);
    EXPECT_EQ(CallChanging(IdListModeForFlag_routine, {1}, {}), 7u);
    EXPECT_EQ(CallChanging(IdListModeForFlag_routine, {0xFFFFFFFF}, {}), 7u);
    Put16(kOwner, 0x0104), Put16(kOwner + 2, 0x0109); // both bytes set, so a halfword's clear shows whole
    MemoryWatch reset = WatchMemory();
    Call(HalfPairReset_routine, {});
    reset.ExpectChanges({At16(kOwner, 0xFFFF), At16(kOwner + 2, 0)});
}

TEST_F(IdListArrangeTest, FilterPartitionsTheIdsBySwapping) {
    // a b c X d e f Y: X and Y are the only names starting with 0xC1 (a byte with its top bit set).
    const char* names[] = {"a",
                           "b",
                           "c",
                           "\xC1"
                           "a",
                           "d",
                           "e",
                           "f",
                           "\xC1"
                           "b"};
    members.resize(kRecords);
    for (u32 i = 0; i < 8; i++) members[HighId(i)].name = names[i];
    Write();
    const u32 w = WorkWith(High({0, 1, 2, 3, 4, 5, 6, 7}));
    Order(3, 0);
    Put8(kValueCell, 0xC1);
    MemoryWatch watch = WatchMemory();
    Call(IdListArrange_routine, {});
    // Only the ids and the shown count.
    watch.ExpectChanges({IdsAt(w, High({3, 7, 2, 0, 4, 5, 6, 1})), At16(w + kShown, 2)});
    EXPECT_EQ(Count(WinKindHSetB_routine), 0u) << "no side window";

    // No match: everything shown, order as it was.
    Put8(kValueCell, 'Z');
    Put8(w + 1129, 4);
    Call(IdListArrange_routine, {});
    EXPECT_EQ(Ids(w, 8), High({3, 7, 2, 0, 4, 5, 6, 1}));
    EXPECT_EQ(Peek16(w + kShown), 8u);
    EXPECT_EQ(Calls(WinKindHSetB_routine).at(0).r0, 4u);

    // The other three kinds, by their any-match routine and by the builder.
    // Negative kinds past a byte, their low bytes with the top bit set: read as the signed halfwords they are.
    members[HighId(2)].type1 = 0x89, members[HighId(2)].kind = -364; // 0xFE94
    // No two kinds differ in bit 0 alone: a kind asked for the wrong record finds no answer.
    members[HighId(5)].half4 = -3, members[HighId(5)].kind = -365;
    members[HighId(6)].kind = -362;
    members[HighId(4)].type0 = 0xA6, members[HighId(4)].kind = -367;
    members[HighId(6)].name = "Kq";
    Write();
    struct Case {
        u32 kind, value;
        const fen::Routine& any;
        u32 match;
    };
    const Case cases[] = {{1, 0x89, IdListAnyTypeMatch_routine, 2},
                          {1, 0xA6, IdListAnyTypeMatch_routine, 4}, // by the first type
                          {2, 0xFFFD, IdListAnyHalf4Match_routine, 5},
                          {4, 'K', IdListAnyKindInitial_routine, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(CallChanging(c.any, {c.value}, {}), 1u) << c.kind;
        EXPECT_EQ(CallChanging(c.any, {c.value + 1}, {}), 0u) << c.kind;
        Order(c.kind, 0);
        Put16(kValueCell, c.value);
        const std::vector<u32> before = Ids(w, Peek32(w + kCount));
        callLog.calls.clear();
        Call(IdListArrange_routine, {});
        if (c.kind == 1) {
            // Each record's kind (a signed halfword) asked for its first type, and at once again for its second
            // where the first misses; the partition's swaps decide the order the records come in.
            const std::vector<fentest::Call> seen = Calls(KindDefByte20At_routine);
            std::vector<ArgList> asked;
            std::set<u32> kinds, wanted;
            for (size_t i = 0; i < seen.size(); i++) {
                const u32 kind = seen[i].r0;
                const Member* m = ByKind(static_cast<s32>(kind));
                kinds.insert(kind);
                asked.push_back({kind, 0});
                if ((m ? m->type0 : 0) != c.value) asked.push_back({kind, 1}), i++;
            }
            ExpectCallsTo(KindDefByte20At_routine, asked);
            for (u32 id : before)
                wanted.insert(static_cast<u32>(static_cast<s16>(Peek16(kRoster + 68 * id + dialogs::kRec68Kind))));
            EXPECT_EQ(kinds, wanted) << "the kinds asked are the records', each of them";
        } else {
            // The records' kinds asked, each as the signed halfword it is, and no other, of the filter's own
            // callee.
            const fen::Routine& asker = c.kind == 2 ? KindDefHalf4_routine : KindNameText_routine;
            std::set<u32> kinds, wanted;
            for (const fentest::Call& call : Calls(asker)) kinds.insert(call.r0);
            for (u32 id : before)
                wanted.insert(static_cast<u32>(static_cast<s16>(Peek16(kRoster + 68 * id + dialogs::kRec68Kind))));
            EXPECT_EQ(kinds, wanted) << c.kind;
        }
        EXPECT_EQ(Peek16(w + kShown), 1u) << c.kind;
        EXPECT_EQ(Peek16(w + kIds), HighId(c.match)) << c.kind;
    }
    // The queries store nothing; the last collected id (1, "b") counts too; a byte compare.
    EXPECT_EQ(CallChanging(IdListAnyNameInitial_routine, {'d'}, {}), 1u);
    EXPECT_EQ(CallChanging(IdListAnyNameInitial_routine, {'b'}, {}), 1u);
    EXPECT_EQ(CallChanging(IdListAnyNameInitial_routine, {0x100 | 'b'}, {}), 1u);
    EXPECT_EQ(CallChanging(IdListAnyNameInitial_routine, {'q'}, {}), 0u);

    // No filter below 1 or above 4 (one whose low half alone is filter 1 too), though the value is a kind's
    // initial: every id shown as it was.
    for (u32 filter : {0u, 5u, 0x10001u}) {
        SCOPED_TRACE(filter);
        const u32 wf = WorkWith(High({0, 1, 2, 3, 4, 5, 6, 7}));
        Order(filter, 0);
        Put16(kValueCell, 'K');
        callLog.calls.clear();
        MemoryWatch none = WatchMemory();
        Call(IdListArrange_routine, {});
        none.ExpectChanges({At16(wf + kShown, 8)});
        EXPECT_EQ(Count(KindNameText_routine) + Count(KindDefByte20At_routine) + Count(KindDefHalf4_routine), 0u);
    }
}

TEST_F(IdListArrangeTest, PinsSlotMembersAndRosterIdsThenSorts) {
    // Kinds descend with the index so that the sort reverses the unpinned rest; past a byte, below 0 from
    // id 6 on (signed halfwords), and their low bytes alone would order them otherwise.
    members.resize(kRecords);
    for (u32 i = 0; i < 12; i++) members[HighId(i)].kind = 0x108 - 0x30 * static_cast<s32>(i);
    const auto id = [](u32 i) { return static_cast<s32>(HighId(i)); };
    slotIds = {id(9), -1, id(11), id(2)}; // 11 is not shown
    lookups[0] = id(9);                   // already pinned: moved to the front, prefix unchanged
    lookups[1] = id(7);                   // grows the prefix
    lookups[3] = id(5);                   // the last one asked: ends up first
    Write();
    Put16(kSlotIds + 2 * 4, static_cast<u32>(id(1))); // past the four slots: no slot's member
    const u32 w = WorkWith(High({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    Plant32(w + kCount, 10);
    Order(0, 1);
    callLog.calls.clear();
    Call(IdListArrange_routine, {});
    // Pins: 9 2 | 1 3 4 5 6 7 8 10 -> 9 to the front: 9 2 -> 7: 7 9 2 -> 5: 5 7 9 2 | 1 3 4 6 8 10.
    // Sorted by kind ascending (index descending): 10 8 6 4 3 1.
    EXPECT_EQ(Ids(w, 10), High({5, 7, 9, 2, 10, 8, 6, 4, 3, 1}));
    EXPECT_EQ(Peek16(w + kShown), 10u);
    // Each of the four roster ids is asked for once, no more.
    for (const fen::Routine* lookup :
         {&RosterTeamMember_routine, &RosterFlag272_routine, &RosterModeAdjustB_routine, &RosterModeAdjustA_routine})
        ExpectCallsTo(*lookup, {{}});
}

TEST_F(IdListArrangeTest, EverySortIsStable) {
    // Keys: records 1 to 6 (as HighId) with equal pairs; the insertion order must keep 1 before 2, 3 before 4.
    struct Key {
        s32 kind;
        u32 second;
        s32 itcm;
        const char* name;
    };
    // The second keys are unsigned bytes with the top bit set: read signed, 0xC8 and 0xC9 would part.
    const Key keys[7] = {{},
                         {500, 0xC8, 3, "m"},
                         {510, 0xC9, 3, "m"},
                         {-120, 0xE6, 1, "c"},
                         {-110, 0xE7, 1, "c"},
                         {600, 0x82, 8, "x"},
                         {-250, 0xDC, 0, "a"}};
    members.resize(kRecords);
    for (u32 i = 1; i < 7; i++) {
        Member& m = members[HighId(i)];
        m.kind = keys[i].kind, m.second = keys[i].second;
        m.itcm = keys[i].itcm, m.name = keys[i].name;
    }
    // Orders 1 and 2 read KindBaseForm of the kind (signed halfwords, some below 0, none a byte) and of the
    // second byte: make pairs equal through it, kinds to hundreds, bytes to tens.
    Stub(KindBaseForm_routine, [](u32* r) {
        const s32 k = static_cast<s32>(r[0]);
        return static_cast<u32>(k >= 0 && k < 256 ? k / 10 * 10 : k / 100 * 100);
    });
    Write();
    struct Case {
        u32 order;
        std::vector<u32> expected;
        // Orders 1 and 2: the records whose form is asked, in order: each inserted one's once, then each
        // one it passes in the sorted part until the first it goes before.
        std::vector<u32> asked;
    };
    const Case cases[] = {
        {1, {6, 3, 4, 1, 2, 5}, {5, 1, 5, 2, 1, 5, 3, 1, 4, 3, 1, 6, 3}},       // -200 -100 -100 500 500 600
        {2, {3, 4, 6, 1, 2, 5}, {5, 1, 5, 2, 1, 5, 3, 1, 4, 3, 1, 6, 3, 4, 1}}, // 230 230 220 200 200 130
        {3, {6, 3, 4, 1, 2, 5}, {}},                                            // 0 1 1 3 3 8
        {4, {6, 3, 4, 1, 2, 5}, {}}};                                           // a c c m m x
    for (const Case& c : cases) {
        const u32 w = WorkWith(High({5, 1, 2, 3, 4, 6}));
        Order(0, c.order);
        callLog.calls.clear();
        Call(IdListArrange_routine, {});
        EXPECT_EQ(Ids(w, 6), High(c.expected)) << "order " << c.order;
        // Each form asked of the record's own key (the kind sign-extended, or the second byte), once per
        // compare: the rounding above would hide a key asked off by one.
        std::vector<ArgList> asked;
        for (u32 i : c.asked) asked.push_back({c.order == 1 ? static_cast<u32>(keys[i].kind) : keys[i].second});
        ExpectCallsTo(KindBaseForm_routine, asked);
        if (c.order == 4) {
            // Each inserted id asked against the sorted part's from the front, up to the first it goes before.
            std::vector<ArgList> before;
            for (auto [a, b] :
                 std::vector<std::pair<u32, u32>>{{1, 5}, {2, 1}, {2, 5}, {3, 1}, {4, 3}, {4, 1}, {6, 3}})
                before.push_back({HighId(a), HighId(b)});
            ExpectCallsTo(RosterMemberNameBefore_routine, before);
        }
    }
    // No order, and an order word whose low half alone would be order 1.
    for (u32 order : {0u, 0x10001u}) {
        const u32 w = WorkWith(High({5, 1, 2, 3, 4, 6}));
        Order(0, order);
        Call(IdListArrange_routine, {});
        EXPECT_EQ(Ids(w, 6), High({5, 1, 2, 3, 4, 6})) << "no order " << order;
    }
}

TEST_F(IdListArrangeTest, MoveToFrontAndInsertAt) {
    // Ids past a byte with two high bytes: a byte-wide move or compare would show.
    const u32 w = WorkWith({0x104, 0x205, 0x106, 0x207, 0x108}, 4);
    // "None" is no id to look for, even with a shown slot holding 0xFFFF: nothing moves.
    Put16(w + kIds + 2, 0xFFFF);
    EXPECT_EQ(static_cast<s32>(CallChanging(IdListMoveToFront_routine, {0xFFFF}, {})), -1);
    Put16(w + kIds + 2, 0x205);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(static_cast<s32>(Run(IdListMoveToFront_routine, {0xFFFF})), -1);
    EXPECT_EQ(static_cast<s32>(Run(IdListMoveToFront_routine, {0x108})), -1) << "not shown";
    EXPECT_EQ(static_cast<s32>(Run(IdListMoveToFront_routine, {0x06})), -1) << "only the low byte of a shown id";
    none.ExpectUnchanged();
    MemoryWatch front = WatchMemory();
    EXPECT_EQ(Run(IdListMoveToFront_routine, {0x106}), 2u);
    front.ExpectChanges({IdsAt(w, {0x106, 0x104, 0x205, 0x207, 0x108})});
    MemoryWatch insert = WatchMemory();
    Call(IdListInsertAt_routine, {0x309, 1, 3});
    insert.ExpectChanges({IdsAt(w, {0x106, 0x309, 0x104, 0x205, 0x108})});
    MemoryWatch store = WatchMemory();
    Call(IdListInsertAt_routine, {0x203, 4, 4}); // p = q: only the store
    store.ExpectChanges({IdsAt(w, {0x106, 0x309, 0x104, 0x205, 0x203})});
}

} // namespace
} // namespace id_list_arrange_test
