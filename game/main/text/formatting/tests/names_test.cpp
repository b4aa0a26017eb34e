// The name tag handlers over a small roster block, with the roster and
// selector services as fakes.
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

constexpr u32 kRoster = 0x02100000, kRosterCell = 0x021FFF00, kStateRecords = 0x021E0000;
constexpr u32 kKindNames = 0x021F0000, kRecordsA = 0x021F8000;

class TextNamesTest : public Text2Test {
protected:
    void SetUp() override {
        Text2Test::SetUp();
        // The kind's name shows the id as the handler passed it (sign-extended or not).
        Fake<KindNameText_routine.address>([this](u32* r) {
            const u32 at = kKindNames + 16 * (r[0] & 15);
            PutString(at, "kind" + std::to_string(static_cast<s32>(r[0])));
            return at;
        });
        Plant32(kRosterCell, kRoster);
        Plant32(kRoster + kStateRecordsWord, kStateRecords);
        Plant32(0x02024FC4, kRecordsA);
    }
    void Member(u32 base, u32 id, bool used, s16 kind, const std::string& name) {
        const u32 e = base + kMemberSize * id;
        Put8(e, used ? 1 : 0);
        Put16(e + kMemberKind, static_cast<u16>(kind));
        PlantString(e + kMemberName, name);
    }
    void Record(u32 id, bool used, u32 flag, s16 kind, const std::string& name) {
        const u32 e = kStateRecords + kStateRecordSize * id;
        Put8(e, used ? 1 : 0);
        Put8(e + kStateRecordFlag, flag);
        Put16(e + kStateRecordKind, static_cast<u16>(kind));
        PlantString(e + kStateRecordName, name);
    }
    // Calls a handler and returns the text it gives ("<none>" for 0). Off
    // its stack a handler writes only into its buffer (the doubles' own
    // writes apart).
    std::string Text(const fen::Routine& routine, u32 arg) {
        buffer_ = Reserve(kTextBufferSize);
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, {buffer_, arg}).r0;
        for (const BusStore& store : watch.Stores())
            EXPECT_TRUE(store.address >= buffer_ && store.address + store.width <= buffer_ + kTextBufferSize)
                << std::hex << "a store of " << store.width << " bytes at 0x" << store.address;
        return out ? GuestString(out) : "<none>";
    }
    // A handler that passes its buffer on hands over the caller's, not a local.
    u32 buffer_ = 0;
    // The roster switch: the kind it reports and the selector it resolves to, by selector.
    void Switch(std::map<u32, std::pair<s16, s16>> table) {
        Fake<ScriptRosterSwitch_routine.address>([table](u32* r) {
            // Both are halfwords' addresses: an odd one would be read and written a byte off.
            EXPECT_EQ(r[0] & 1, 0u);
            EXPECT_EQ(r[1] & 1, 0u);
            const u32 s = RecompRead16(r[0]);
            auto it = table.find(s);
            const auto [kind, resolved] = it == table.end() ? std::pair<s16, s16>{0, 0} : it->second;
            RecompWrite16(r[1], static_cast<u16>(kind));
            RecompWrite16(r[0], static_cast<u16>(resolved));
            return r[0];
        });
    }
};

TEST_F(TextNamesTest, NameByCodeCoversEveryKind) {
    Plant32(0x02023D50, kRosterCell);
    PoolString(0x02023D4C, "K(%s)");
    PoolString(0x02023D54, "T(%s)");
    PoolString(0x02023D58, "O(%s)");
    PoolString(0x02023D5C, "SPEAKER");
    PoolString(0x02023D60, "DEFAULT");
    Member(kRoster, 1, true, 0, "ALICE");
    Member(kRoster, 2, true, 0, "BOBBYBOBBYBOB"); // longer than the 10-byte field
    Member(kRoster, 3, false, 0, "GONE");
    Record(0, true, 1, 0, "CARL");
    Record(1, true, 0, 0, "DORA");
    Record(2, false, 1, 0, "GONE");
    PlantString(kRecordsA + 2 * kTextRecordSize, "record two");
    Fake<RosterMemberIsSelected_routine.address>([](u32* r) { return r[0] == 1 ? 1u : 0u; });
    Fake<TextCharacterName_routine.address>([this](u32* r) {
        EXPECT_EQ(r[0], buffer_) << "the character name goes into the handler's buffer";
        PutString(r[0], "char" + std::to_string(static_cast<s32>(r[1])));
        return r[0];
    });
    // clang-format off
    struct Case {
        u32 ref;
        const char* expected;
    } cases[] = {
        {0x00005, "K(kind5)"},  {0x1FFFF, "char-1"},   {0x20001, "T(ALICE)"},     {0x20002, "O(BOBBYBOBBY)"},
        {0x20003, "DEFAULT"},   {0x30000, "T(CARL)"},  {0x30001, "O(DORA)"},      {0x30002, "DEFAULT"},
        {0x40000, "DEFAULT"},   {0x50002, "record two"}, {0x60000, "SPEAKER"},    {0x70000, "<none>"},
        {0x80001, "DEFAULT"},   {0xF0000, "DEFAULT"},  {0x100005, "K(kind5)"}, // bits above 19 are no kind
        {0x08005, "K(kind-32763)"}, {0x18005, "char-32763"}, // both kinds read the id as signed
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(Text(TextNameByCode_routine, c.ref), c.expected) << std::hex << c.ref;
}

TEST_F(TextNamesTest, KindNameByCodeCoversEveryKind) {
    Plant32(0x02023B58, kRosterCell);
    PoolString(0x02023B4C, "K(%s)");
    PoolString(0x02023B50, "+one");
    PoolString(0x02023B54, "+two");
    PoolString(0x02023B5C, "S(%s)");
    PoolString(0x02023B60, "FIXED");
    PoolString(0x02023B64, "DEFAULT");
    Member(kRoster, 1, true, 0x107, "A"); // kinds above a byte
    Member(kRoster, 2, false, 0x107, "B");
    Record(4, true, 0, 0x109, "C");
    Record(5, false, 0, 0x109, "D");
    Record(6, true, 0, static_cast<s16>(0x8109), "G");
    Member(kRoster + kSecondMembers, 3, true, 0x10B, "E");
    Member(kRoster + kSecondMembers, 4, false, 0x10B, "F");
    Member(kRoster, 5, true, static_cast<s16>(0x8107), "H"); // kinds past the sign bit
    Member(kRoster + kSecondMembers, 6, true, static_cast<s16>(0x810B), "I");
    Fake<KindDefByte18_routine.address>([](u32* r) { return r[0] > 0xFFFF ? 0 : r[0] & 3; });
    Fake<TextKindNameBySelector_routine.address>([this](u32* r) {
        EXPECT_EQ(r[0], buffer_) << "the kind name goes into the handler's buffer";
        PutString(r[0], "sel" + std::to_string(static_cast<s32>(r[1])));
        return r[0];
    });
    // clang-format off
    struct Case {
        u32 ref;
        const char* expected;
    } cases[] = {
        {0x00003, "K(kind3)"}, {0x10004, "sel4"},     {0x20001, "K(kind263)"},  {0x20002, "DEFAULT"},
        {0x30004, "K(kind265)"}, {0x30005, "DEFAULT"},  {0x40000, "DEFAULT"},   {0x50000, "DEFAULT"},
        {0x60000, "FIXED"},    {0x70000, "<none>"},   {0x80004, "K(kind4)"},  {0x80005, "K(kind5)+one"},
        {0x80006, "K(kind6)+two"}, {0x90003, "S(kind267)"}, {0x90004, "DEFAULT"}, {0xA0000, "DEFAULT"},
        // Kinds 0 and 8 take the id as it stands, kind 1 as signed 16 bits.
        {0x08005, "K(kind32773)"}, {0x18005, "sel-32763"}, {0x88005, "K(kind32773)+one"},
        {0x30006, "K(kind-32503)"}, // a state record's kind is signed 16 bits too
        {0x20005, "K(kind-32505)"}, {0x90006, "S(kind-32501)"}, // and so are both member tables
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(Text(TextKindNameByCode_routine, c.ref), c.expected) << std::hex << c.ref;
    // A suffix goes on the text in the buffer as given, an odd one too: the byte before it is
    // planted zero, so that a suffix appended from there shows.
    for (const Case& c : {Case{0x80005, "K(kind5)+one"}, Case{0x80006, "K(kind6)+two"}}) {
        const u32 buffer = Reserve(kTextBufferSize);
        Put8(buffer, 0);
        EXPECT_EQ(Call(TextKindNameByCode_routine, {buffer + 1, c.ref}).r0, buffer + 1) << std::hex << c.ref;
        EXPECT_EQ(GuestString(buffer + 1), c.expected) << std::hex << c.ref;
        EXPECT_EQ(Peek8(buffer), 0u) << std::hex << c.ref;
    }
}

TEST_F(TextNamesTest, CharacterNameByResolvedSelector) {
    PoolString(0x02023FA8, "O(%s)");
    PoolString(0x02023FAC, "P(%s)");
    PoolString(0x02023FB0, "N(%s)");
    const u32 entry = Reserve(kMemberSize), record = Reserve(kStateRecordSize);
    PlantString(entry + kMemberName, "ENTRYNAME-LONG");
    PlantString(record + kStateRecordName, "SLOTNAME");
    Switch({{1, {0, 1}},
            {0x39, {2, 0x39}},
            {0x42, {2, 0x42}},
            {0x43, {2, 0x43}},
            {0x50, {3, 5}},
            {20, {3, 20}},
            {21, {3, 21}},
            {30, {6, 30}},
            {31, {6, 31}},
            {9, {3, 9}},
            {10, {4, 10}},
            {4, {3, 4}},
            {32, {0x106, 32}},   // a kind past a byte
            {33, {0x100, 33}},   // a kind whose low byte is 0
            {0x105, {6, 0x105}}, // a selector past a byte
            {34, {-5, 34}},      // a kind past the sign bit
            {35, {3, -2}}});     // a selector past the sign bit, in the roster
    Fake<PoolJumpTen_routine.address>([](u32* r) {
        PutString(r[0], "FILLED");
        return r[0];
    });
    Fake<GameVarReadString_routine.address>([](u32* r) {
        PutString(r[1], "VAR" + std::to_string(r[0]) + "-TOO-LONG");
        return r[0];
    });
    Fake<OverlayCallRosterCheck_routine.address>([](u32* r) {
        switch (r[0]) {
        case 5: return 7u;
        case 20: return 8u;
        case 21: return 9u;
        case 4: return 10u;
        case 0xFFFFFFFE: return 8u;
        default: return 0xFFFFFFFFu;
        }
    });
    Fake<RosterSlotIndex_routine.address>([](u32* r) { return r[0] == 7 ? 0xFFFFFFFFu : 2u; });
    Fake<StateBlockEntryAt_routine.address>([entry](u32*) { return entry; });
    Fake<StateRecord104At_routine.address>([record](u32*) { return record; });
    Fake<RosterMemberIsSelected_routine.address>([](u32* r) { return r[0] == 9 ? 1u : 0u; });
    Fake<Rec12Half8_routine.address>([](u32* r) { return r[0] == 31 ? 0x123u : 0u; });
    Fake<TextCopyByIdVeneer_routine.address>([](u32* r) {
        PutString(r[0], "ID" + std::to_string(r[1]));
        return r[0];
    });
    // The roster services each case reaches, with the member, slot or selector each takes.
    const u32 rsi = RosterSlotIndex_routine.address, entryAt = StateBlockEntryAt_routine.address,
              recordAt = StateRecord104At_routine.address, selected = RosterMemberIsSelected_routine.address,
              half = Rec12Half8_routine.address;
    // clang-format off
    struct Case {
        u32 selector;
        const char* expected;
        std::vector<CallRow> roster;
    } cases[] = {
        {1, "<none>", {}},            // the switch reports nobody
        {0x39, "O(FILLED)", {}},
        {0x42, "N(VAR63-TOO-)", {}},  // game-variable string 0x3F, ten bytes of it
        {0x43, "N(VAR65-TOO-)", {}},
        {0x50, "P(ENTRYNAME-)", {{rsi, {7}}, {entryAt, {7}}}},  // resolved to party selector 5, no slot: the state-block entry's name
        {20, "O(SLOTNAME)", {{rsi, {8}}, {recordAt, {2}}, {selected, {8}}}},      // a slot's record, not in the team
        {21, "P(SLOTNAME)", {{rsi, {9}}, {recordAt, {2}}, {selected, {9}}}},      // in the team
        {4, "P(SLOTNAME)", {{rsi, {10}}, {recordAt, {2}}}},       // party selectors always take the plain format
        {30, "N(kind6)", {{half, {30}}}},         // nobody in the roster and no text: the kind's name
        {31, "N(ID291)", {{half, {31}}}},         // nobody in the roster: the selector's text
        {9, "P(kind3)", {{half, {9}}}},          // the last party selector, nobody in the roster: still the plain format
        {10, "N(kind4)", {{half, {10}}}},
        {32, "N(kind262)", {{half, {32}}}},
        {33, "N(kind256)", {{half, {33}}}},
        {0x105, "N(kind6)", {{half, {0x105}}}},      // not party selector 5
        {34, "N(kind-5)", {{half, {34}}}},
        {35, "O(SLOTNAME)", {{rsi, {8}}, {recordAt, {2}}, {selected, {8}}}},      // resolved to -2: slot 8's record, and no party selector
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        calls.clear();
        EXPECT_EQ(Text(TextCharacterName_routine, c.selector), c.expected);
        std::vector<CallRecord> seen;
        for (const CallRecord& call : calls)
            if (call.address == rsi || call.address == entryAt || call.address == recordAt ||
                call.address == selected || call.address == half)
                seen.push_back(call);
        fentest::detail::CompareCalls(seen, c.roster, "to the roster services");
    }
}

TEST_F(TextNamesTest, KindNameBySelectorAndInitial) {
    PoolString(0x02023DBC, "K(%s)");
    PoolString(0x020240A4, "T(%s)");
    PoolString(0x020240A8, "O(%s)");
    PoolString(0x020240AC, "k(%s)");
    Switch({{0, {0, 0}},
            {1, {5, 1}},
            {2, {5, 2}},
            {3, {5, 3}},
            {4, {5, 4}},
            {5, {0x105, 5}},
            {6, {-3, 6}},
            {7, {0x100, 7}},
            {8, {-0x104, -0x106}}}); // a kind and a resolved selector past the sign bit and a byte
    const u32 entryA = Reserve(kMemberSize), entryB = Reserve(kMemberSize);
    PlantString(entryA + kMemberName, "Zed");
    PlantString(entryB + kMemberName, "~41bc");
    Fake<OverlayCallRosterCheck_routine.address>([](u32* r) { return r[0] + 100; });
    Fake<StateBlockEntryAt_routine.address>([entryA, entryB](u32* r) {
        return r[0] == 101 || r[0] == static_cast<u32>(-0x106 + 100) ? 0u : r[0] == 104 ? entryB : entryA;
    });
    Fake<RosterMemberIsSelected_routine.address>([](u32* r) { return r[0] == 102 ? 1u : 0u; });
    // One character, a tilde escape whole.
    Fake<TextCopyChar_routine.address>([](u32* r) {
        u32 dst = RecompRead32(r[0]), src = RecompRead32(r[1]);
        const u32 n = RecompRead8(src) == '~' ? 3 : 1;
        for (u32 i = 0; i < n; i++) RecompWrite8(dst++, RecompRead8(src++));
        RecompWrite32(r[0], dst);
        RecompWrite32(r[1], src);
        return r[0];
    });
    EXPECT_EQ(Text(TextKindNameBySelector_routine, 0), "<none>");
    EXPECT_EQ(Text(TextKindNameBySelector_routine, 1), "K(kind5)");
    EXPECT_EQ(Text(TextKindNameBySelector_routine, 5), "K(kind261)"); // kinds are signed halfwords
    EXPECT_EQ(Text(TextKindNameBySelector_routine, 6), "K(kind-3)");
    EXPECT_EQ(Text(TextNameInitial_routine, 7), "O(Z)"); // a kind of 0x100 is someone
    EXPECT_EQ(Text(TextNameInitial_routine, 0), "<none>");
    EXPECT_EQ(Text(TextNameInitial_routine, 1), "k(k)"); // no entry: the kind's name
    EXPECT_EQ(Text(TextNameInitial_routine, 2), "T(Z)");
    EXPECT_EQ(Text(TextNameInitial_routine, 3), "O(Z)");
    EXPECT_EQ(Text(TextNameInitial_routine, 4), "O(~41)");
    callLog.calls.clear();
    EXPECT_EQ(Text(TextNameInitial_routine, 8), "k(k)"); // selector -0x106 has no entry: the name of kind -0x104
    ExpectCallsTo(OverlayCallRosterCheck_routine, {{static_cast<u32>(-0x106)}});
    ExpectCallsTo(StateBlockEntryAt_routine, {{static_cast<u32>(-0x106 + 100)}});
    ExpectCallsTo(KindNameText_routine, {{static_cast<u32>(-0x104)}});
}

TEST_F(TextNamesTest, KeywordLookupsPassThePositionAsSelector) {
    const u32 table = Reserve(3 * 12);
    const char* words[] = {"alpha", "beta", "gamma"};
    for (u32 i = 0; i < 3; i++) Plant32(table + 12 * i + 4, Str(words[i]));
    struct Lookup {
        const fen::Routine* routine;
        u32 tablePool, countPool, handler;
    } lookups[] = {
        {&TextTagLookupKindName_routine, 0x0202410C, 0x02024110, TextKindNameBySelector_routine.address},
        {&TextTagLookupCharacter_routine, 0x02024170, 0x02024174, TextCharacterName_routine.address},
        {&TextTagLookupInitial_routine, 0x020241D4, 0x020241D8, TextNameInitial_routine.address},
    };
    Fake<TextKindNameBySelector_routine.address>([](u32* r) { return 0x1000 + r[1]; });
    Fake<TextCharacterName_routine.address>([](u32* r) { return 0x2000 + r[1]; });
    Fake<TextNameInitial_routine.address>([](u32* r) { return 0x3000 + r[1]; });
    constexpr u32 kBuffer = 0x02210000, kNone = 0xFFFFFFFF;
    struct Case {
        const char* argument;
        u32 count, selector; // kNone: no entry matches, nothing is called
    } cases[] = {
        {"alpha:1]", 3, 0},   {"gamma]", 3, 2},
        {"gam]", 3, kNone},   {"delta]", 3, kNone},
        {"gamma]", 2, kNone},                                // gamma lies past the count
        {"alpha]", 0, kNone}, {"alpha]", 0xFFFFFFFF, kNone}, // the count is signed
    };
    for (const Lookup& l : lookups) {
        Plant32(l.tablePool, table);
        const u32 base = (l.handler == TextKindNameBySelector_routine.address) ? 0x1000
                         : (l.handler == TextCharacterName_routine.address)    ? 0x2000
                                                                               : 0x3000;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.argument) + " count " + std::to_string(static_cast<s32>(c.count)));
            Plant32(l.countPool, c.count);
            const u32 argument = Str(c.argument);
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*l.routine, {kBuffer, argument}).r0, c.selector == kNone ? 0u : base + c.selector);
            watch.ExpectUnchanged();
            if (c.selector == kNone)
                ExpectCallList({});
            else
                ExpectCallList({{l.handler, {kBuffer, c.selector}}});
        }
    }
}

} // namespace
} // namespace text2test
