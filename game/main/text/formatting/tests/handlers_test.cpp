// The item, number, list and fixed-text tag handlers, with the game-state,
// variable and roster services as fakes and texts by id as "T<id>".
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

constexpr u32 kScratch = 0x02170000;

class TextHandlersTest : public Text2Test {
protected:
    void SetUp() override {
        Text2Test::SetUp();
        Fake<TextCopyByIdVeneer_routine.address>([](u32* r) {
            PutString(r[0], "T" + std::to_string(r[1]));
            return r[0];
        });
        Fake<TextCopyById_routine.address>([](u32* r) {
            PutString(r[0], "C" + std::to_string(r[1]));
            return r[0];
        });
        auto next = std::make_shared<u32>(0);
        Fake<TextByIdToScratch_routine.address>([next](u32* r) {
            const u32 at = kScratch + 0x100 * ((*next)++ % 8);
            PutString(at, "S" + std::to_string(r[0]));
            return at;
        });
    }
    // Calls a handler and returns the text it gives ("<none>" for 0). Off
    // its stack a handler writes only into its buffer (the doubles' own
    // writes apart).
    std::string Text(const fen::Routine& routine, std::initializer_list<u32> args) {
        const u32 buffer = buffer_ = Reserve(kTextBufferSize);
        std::vector<u32> a{buffer};
        a.insert(a.end(), args.begin(), args.end());
        MemoryWatch watch = WatchMemory();
        u32 out = 0;
        switch (a.size()) {
        case 1: out = Call(routine, {a[0]}).r0; break;
        case 2: out = Call(routine, {a[0], a[1]}).r0; break;
        case 3: out = Call(routine, {a[0], a[1], a[2]}).r0; break;
        default: out = Call(routine, {a[0], a[1], a[2], a[3]}).r0; break;
        }
        for (const BusStore& store : watch.Stores())
            EXPECT_TRUE(store.address >= buffer && store.address + store.width <= buffer + kTextBufferSize)
                << std::hex << "a store of " << store.width << " bytes at 0x" << store.address;
        return out ? GuestString(out) : "<none>";
    }
    // The last call's buffer.
    u32 buffer_ = 0;
    // The one call to `address` since the log was cleared, its item record
    // (r1) on the caller's stack.
    u32 RecordOnStack(u32 address) {
        const std::vector<CallRecord> seen = callLog.To(address);
        EXPECT_EQ(seen.size(), 1u);
        const u32 record = seen.empty() ? 0 : seen[0].Arg(1);
        EXPECT_TRUE(record < kStackTop && record >= kStackTop - 0x100) << std::hex << record;
        return record;
    }
};

TEST_F(TextHandlersTest, MappedNameTakesItsIdFromReferenceOrGameVariables) {
    PoolString(0x02024A5C, "Q(%s)");
    PoolString(0x02024A60, "P(%s)");
    PoolString(0x02024A64, "DEFAULT");
    Plant32(0x02024A58, 0x163); // the id given the other format, above a byte
    Fake<GameVarGet_routine.address>([](u32* r) { return r[1] == 0x20 ? 0x10007u : 0u; });
    Fake<GameVarGetAt_routine.address>([](u32* r) { return r[1] == 0x25 ? 50 + r[2] : 0u; });
    Fake<IdCodeGet_routine.address>([](u32* r) { return (r[0] + 1000) & 0xFFFF; });
    // The id's source: 0 the reference, 1 GameVarGet(0, 0x20), 2 and 3 GameVarGetAt(0, 0x25, 0 or 1).
    const std::vector<ArgList> varGet{{0, 0x20}};
    // clang-format off
    struct Case {
        u32 ref;
        const char* expected;
        std::vector<ArgList> varGet, varGetAt, mapped;
    } cases[] = {
        {0x00005, "P(T1005)", {}, {}, {{5}}},               {0x20005, "Q(T1005)", {}, {}, {{5}}},
        {0x10000, "P(T1007)", varGet, {}, {{7}}},           {0x30000, "Q(T1007)", varGet, {}, {{7}}},
        {0x40000, "P(T1050)", {}, {{0, 0x25, 0}}, {{50}}},  {0x50000, "P(T1051)", {}, {{0, 0x25, 1}}, {{51}}},
        {0x00163, "Q(T1355)", {}, {}, {{0x163}}},           {0x60000, "DEFAULT", {}, {}, {}},
        {0x00063, "P(T1099)", {}, {}, {{0x63}}},            // the word's low byte alone is not the id
        {0xF0001, "DEFAULT", {}, {}, {}},
        {0x0FFFF, "P(T999)", {}, {}, {{0xFFFFFFFF}}},       // the id is mapped as signed 16 bits
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        calls.clear();
        EXPECT_EQ(Text(TextMappedNameByCode_routine, {c.ref}), c.expected);
        ExpectCallsTo(GameVarGet_routine.address, c.varGet);
        ExpectCallsTo(GameVarGetAt_routine.address, c.varGetAt);
        ExpectCallsTo(IdCodeGet_routine.address, c.mapped);
    }
}

TEST_F(TextHandlersTest, ItemByCodeBuildsTheItemRecordPerKind) {
    PoolString(0x020242F4, "DEFAULT");
    // Whole words, handed on as they stand.
    Plant32(0x020242EC, 0x1000B);
    Plant32(0x020242F0, 0x2000C);
    std::vector<std::vector<u8>> records;
    Fake<GameRecFormatName_routine.address>([&records](u32* r) {
        std::vector<u8> rec;
        for (u32 i = 0; i < 6; i++) rec.push_back(static_cast<u8>(RecompRead8(r[1] + i)));
        records.push_back(rec);
        PutString(r[0], "item" + std::to_string(r[2]) + "/" + std::to_string(r[3]) + "/" +
                            std::to_string(fen::StackArg(0)));
        return r[0];
    });
    Fake<Rec16NameFormat_routine.address>([](u32* r) {
        PutString(r[0], "def" + std::to_string(static_cast<s32>(r[1])) + "/" + std::to_string(r[2]) + "/" +
                            std::to_string(r[3]));
        return r[0];
    });
    Fake<PointPairEntryCall_routine.address>([](u32* r) {
        for (u32 i = 0; i < 6; i++) RecompWrite8(r[1] + i, 0x10 + i);
        return static_cast<u32>(static_cast<s32>(r[0]));
    });
    calls.clear();
    EXPECT_EQ(Text(TextItemByCode_routine, {0x0FFFF, 0, 0}), "def-1/1/0");
    const u32 first = buffer_;
    EXPECT_EQ(Text(TextItemByCode_routine, {0x80003, 0, 0}), "def3/1/1"); // bit 19 is the flag, not a kind
    ExpectCallsTo(Rec16NameFormat_routine.address, {{first, 0xFFFFFFFF, 1, 0}, {buffer_, 3, 1, 1}});
    calls.clear();
    EXPECT_EQ(Text(TextItemByCode_routine, {0x11234, 0x56, 0x1F7}), "item65547/1/0");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), (std::vector<u8>{0xF7, 0, 0x56, 0, 0x34, 0x12}));
    ExpectCallsTo(GameRecFormatName_routine.address,
                  {{buffer_, RecordOnStack(GameRecFormatName_routine.address), 0x1000B, 1, 0}});
    calls.clear();
    EXPECT_EQ(Text(TextItemByCode_routine, {0x5FFFF, 0, 0}), "item131084/1/0");
    EXPECT_EQ(records.back(), (std::vector<u8>{0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
    const u32 filled = RecordOnStack(PointPairEntryCall_routine.address);
    ExpectCallsTo(PointPairEntryCall_routine.address, {{0xFFFFFFFF, filled}}); // the id as signed 16 bits
    ExpectCallsTo(GameRecFormatName_routine.address, {{buffer_, filled, 0x2000C, 1, 0}});
    for (u32 kind : {2u, 3u, 6u, 7u}) EXPECT_EQ(Text(TextItemByCode_routine, {kind << 16, 0, 0}), "DEFAULT");

    // Kind 4: a 20-byte record, with its second part when its flag byte is set.
    const u32 flags = Reserve(60), plain = Reserve(60), second = Reserve(60);
    Plant32(0x020250D8, flags);
    Plant32(0x020250DC, plain);
    Plant32(0x020250E0, second);
    Put8(flags + 40, 1);
    Put8(flags + 21, 0x5A); // beside record 1's clear flag: the flag is the byte alone
    Fake<GameRecFormatName_routine.address>([](u32* r) {
        PutString(r[0], std::to_string(r[1]) + "," + std::to_string(r[2]));
        return r[0];
    });
    EXPECT_EQ(Text(TextItemByCode_routine, {0x40001, 0, 0}), std::to_string(plain + 20) + ",0");
    EXPECT_EQ(Text(TextItemByCode_routine, {0x40002, 0, 0}),
              std::to_string(flags + 40) + "," + std::to_string(second + 40));
}

TEST_F(TextHandlersTest, VarStringAndSignedNumberAndSelIndex) {
    PoolString(0x02024C64, "V(%s)");
    PoolString(0x02024C68, "DEFAULT");
    Fake<TextCopy35DE_routine.address>([](u32* r) {
        PutString(r[0], "var" + std::to_string(r[1]));
        return r[0];
    });
    EXPECT_EQ(Text(TextVarStringByCode_routine, {0x1234}), "V(var52)");
    EXPECT_EQ(Text(TextVarStringByCode_routine, {0x10000}), "DEFAULT");

    PoolString(0x020245C8, "+%d");
    PoolString(0x020245CC, "-%d");
    EXPECT_EQ(Text(TextSignedNumber_routine, {0}), "+0");
    EXPECT_EQ(Text(TextSignedNumber_routine, {static_cast<u32>(-12)}), "-12");
    EXPECT_EQ(Text(TextSignedNumber_routine, {7}), "+7");

    Plant32(0x02024E2C, 0x50011);
    Plant32(0x02024E30, 0x50022);
    // The first text below 2, compared signed: a negative index is below it too.
    for (auto [index, text] : {std::pair<u32, const char*>{1, "T17"}, {2, "T34"}, {0xFFFFFFFF, "T17"}}) {
        Returns<GameRecCapacity_routine.address>(index);
        EXPECT_EQ(Text(TextBySelIndex_routine, {}), text) << index;
    }
}

TEST_F(TextHandlersTest, DefNameByKindCountAndColumnTag) {
    PoolString(0x02024924, "<%s>");
    PoolString(0x02024928, "F<%s>%d");
    PoolString(0x0202492C, "V<%s>%d");
    PoolString(0x02024930, "DEFAULT");
    auto count = std::make_shared<u32>(0);
    // The alias moves the id, so the map shows it is handed the alias, not the id.
    Fake<DefIdAlias174_routine.address>([](u32* r) { return r[0] + 0x40; });
    Fake<DefId180MapPlus1_routine.address>([count](u32*) { return *count; });
    Fake<DefIdTextId_routine.address>([](u32* r) { return r[0] * 10000 + r[1] * 100 + r[2]; });
    Fake<IdByteTableGet_routine.address>([](u32* r) { return r[0] + 1; });
    Fake<Def12Flag_routine.address>([](u32* r) { return r[0] == 4 ? 1u : 0u; });
    // Texts by id: a two-line text for one id, one line otherwise.
    Fake<TextCopyByIdVeneer_routine.address>([](u32* r) {
        PutString(r[0], r[1] == 10307 ? "ab\ncd\nef" : "t" + std::to_string(r[1]));
        return r[0];
    });
    struct Case {
        u32 ref, value, count;
        const char* expected;
        std::vector<ArgList> select; // (id & 0xFF, value & 0xFF) for kinds 1 and 2
    } cases[] = {
        {0x00103, 9, 0, "<t300>", {}},
        {0x10003, 7, 2, "<ab\n[CLUM_SET:80]cd\nef>", {{3, 7}}},
        {0x10003, 7, 3, "V<ab\n[CLUM_SET:80]cd\nef>7", {{3, 7}}},
        {0x10104, 0x305, 5, "F<t10405>773", {{4, 5}}}, // the value printed whole
        {0x20003, static_cast<u32>(-5), 3, "V<t300>5", {{3, 0xFB}}},
        {0x20003, static_cast<u32>(-5), 1, "<t300>", {{3, 0xFB}}},
        {0x30007, 0, 9, "<t800>", {}},
        {0x40002, 0x105, 9, "<t205>", {}},
        {0x50000, 0, 0, "DEFAULT", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        *count = c.count;
        calls.clear();
        EXPECT_EQ(Text(TextDefNameByCode_routine, {c.ref, c.value}), c.expected);
        ExpectCallsTo(DefIdAlias174_routine.address, c.select);
        std::vector<ArgList> mapped;
        for (const ArgList& a : c.select) mapped.push_back({a[0] + 0x40});
        ExpectCallsTo(DefId180MapPlus1_routine.address, mapped);
    }
}

TEST_F(TextHandlersTest, DefNameColumnTagStaysInsideItsBuffers) {
    PoolString(0x02024924, "<%s>");
    PoolString(0x0202492C, "V<%s>");
    Returns<DefIdAlias174_routine.address>(0);
    Returns<DefId180MapPlus1_routine.address>(0);
    Returns<DefIdTextId_routine.address>(1);
    Fake<TextCopyByIdVeneer_routine.address>([](u32* r) {
        PutString(r[0], "x\n" + std::string(60, 'y'));
        return r[0];
    });
    const std::string out = Text(TextDefNameByCode_routine, {0x10001, 0});
    EXPECT_EQ(out.size(), 63u + 2);
    EXPECT_EQ(out.substr(0, 16), "<x\n[CLUM_SET:80]");
}

TEST_F(TextHandlersTest, ShortCodeVar49AndNameOrBuffer) {
    const u32 table = Reserve(12);
    PlantString(table, "aa");
    PlantString(table + 4, "bb");
    PlantString(table + 8, "cc");
    Plant32(0x02024DF4, table);
    PoolString(0x02024DF8, "DEFAULT");
    Fake<ForwardKindA_routine.address>([](u32* r) { return r[0] + 1; });
    struct Case {
        u32 ref;
        const char* expected;
    } shortCases[] = {{0x00001, "bb"}, {0x10000, "aa"}, {0x10001, "bb"},     {0x10002, "cc"},
                      {0x1FFFF, "cc"}, {0x10005, "cc"}, {0x20000, "DEFAULT"}};
    for (const Case& c : shortCases)
        EXPECT_EQ(Text(TextShortCodeByCode_routine, {c.ref}), c.expected) << std::hex << c.ref;

    PoolString(0x02024D38, "N(%s)");
    Plant32(0x02024D3C, 500);
    PoolString(0x02024D40, "DEFAULT");
    Plant32(0x02024D44, 600);
    Fake<NameBufferCopyOut_routine.address>([](u32* r) {
        PutString(r[0], "hero");
        return r[0];
    });
    auto var49 = std::make_shared<u32>(0);
    auto query = std::make_shared<u32>(0);
    Fake<GameVar49Get_routine.address>([var49](u32*) { return *var49; });
    Fake<GameVarQuery8_routine.address>([query](u32* r) { return r[0] == 1 ? *query : 0u; });
    // clang-format off
    struct VarCase {
        u32 v, query, mode;
        const char* expected;
    } varCases[] = {
        {0xFFFFFFFF, 0, 0, "T500"},   {0xFFFFFFFF, 1, 0, "N(hero)"}, {2, 0, 0, "N(hero)"},
        {3, 0, 1, "N(T600)"},         {2, 0, 1, "DEFAULT"},          {3, 0, 2, "N(T600)"},
        {0xFFFFFFFF, 0, 2, "T500"},   {3, 0, 5, "DEFAULT"},
    };
    // clang-format on
    for (const VarCase& c : varCases) {
        *var49 = c.v;
        *query = c.query;
        EXPECT_EQ(Text(TextVar49Name_routine, {c.mode}), c.expected) << c.v << " mode " << c.mode;
    }

    PoolString(0x02024358, "D(%s)");
    PoolString(0x0202435C, "DEFAULT");
    const u32 name = Str("sword");
    const u32 record = Str("record text");
    Fake<DefIdNameText_routine.address>([name](u32*) { return name; });
    Fake<TextRecord128At_routine.address>([record](u32*) { return record; });
    EXPECT_EQ(Text(TextNameOrBufferByCode_routine, {0x00004, 0}), "D(sword)");
    EXPECT_EQ(Text(TextNameOrBufferByCode_routine, {0x10004, 0}), "record text");
    EXPECT_EQ(Text(TextNameOrBufferByCode_routine, {0x20004, 0}), "DEFAULT");
    EXPECT_EQ(Text(TextNameOrBufferByCode_routine, {0x40004, 0}), "D(sword)"); // the mask is 0x30000
}

TEST_F(TextHandlersTest, ThresholdMarks) {
    PoolString(0x02024420, "*");
    PoolString(0x02024424, "DEFAULT A");
    Plant32(0x02024410, 0x164); // bounds above a byte: 356 and 456
    Plant32(0x02024414, 0x1C8);
    Plant32(0x0202441C, 900);
    const u32 tableA = Reserve(32);
    for (u32 i = 0; i < 8; i++) Plant32(tableA + 4 * i, 10 * (i + 1)); // 10, 20, ..., 80
    Plant32(0x02024418, tableA);
    Fake<DefIdRatedByte10_routine.address>([](u32* r) { return r[0]; }); // x = value - low bound
    struct Case {
        u32 value;
        const char* expected;
    } a[] = {{355, "DEFAULT A"}, {456, "DEFAULT A"}, {356, "*"},    {365, "*"},
             {366, "**"},        {435, "********"},  {436, "T900"}, {0x10164, "*"}};
    for (const Case& c : a) EXPECT_EQ(Text(TextThresholdRepeatA_routine, {c.value}), c.expected) << c.value;

    PoolString(0x020244EC, "#");
    PoolString(0x020244F0, "DEFAULT B");
    Plant32(0x020244DC, 0);
    Plant32(0x020244E0, 50);
    Plant32(0x020244E8, 800);
    const u32 tableB = Reserve(24);
    for (u32 i = 0; i < 6; i++) Plant32(tableB + 4 * i, 5 * (i + 1)); // 5, 10, ..., 30
    Plant32(0x020244E4, tableB);
    Fake<DefIdHalf0_routine.address>([](u32* r) { return r[0]; });
    Case b[] = {{50, "DEFAULT B"}, {4, "T800"}, {5, "###"}, {10, "####"}, {30, "########"}, {49, "########"}};
    for (const Case& c : b) EXPECT_EQ(Text(TextThresholdRepeatB_routine, {c.value}), c.expected) << c.value;
}

TEST_F(TextHandlersTest, OffsetFamilyAndForwarders) {
    PoolString(0x02024B40, "F(%s)");
    struct Case {
        const fen::Routine* routine;
        u32 defaultPool, ref;
        std::string expected;
    } cases[] = {
        {&TextCopyByOffsetA_routine, 0x02024AA4, 0x00002, "T" + std::to_string(2 + 0xA79)},
        {&TextCopyByOffsetA_routine, 0x02024AA4, 0x0FFFF, "T" + std::to_string(0xA78)}, // modulo 65536
        {&TextFormatByOffset_routine, 0x02024B44, 0x00003, "F(S" + std::to_string(3 + 0x177) + ")"},
        {&TextCopyByOffsetB_routine, 0x02024B90, 0x00004, "S" + std::to_string(4 + 0x276F)},
        {&TextCopyByOffsetC_routine, 0x02024BD4, 0x00105, "S" + std::to_string(5 + 0x35CB)},
        {&TextCopyByOffsetD_routine, 0x02024AF0, 0x00006, "S" + std::to_string(6 + 0xA4D)},
        {&TextCopyByOffsetE_routine, 0x02024C14, 0x00207, "T" + std::to_string(7 + 0x26E5)},
    };
    for (const Case& c : cases) {
        PoolString(c.defaultPool, "DEFAULT");
        EXPECT_EQ(Text(*c.routine, {c.ref}), c.expected) << std::hex << c.ref;
        EXPECT_EQ(Text(*c.routine, {c.ref | 0x10000}), "DEFAULT");
    }

    PoolString(0x0202458C, "17(%s)");
    PoolString(0x02024590, "B(%s)");
    PoolString(0x02024594, "DEFAULT");
    Plant32(0x02024FD4, 0x02160000);
    PlantString(0x02160000 + 2 * kTextRecordSize, "record");
    EXPECT_EQ(Text(TextNameOrBufferB_routine, {0x00011}), "17(C" + std::to_string(17 + 0x34C1) + ")");
    EXPECT_EQ(Text(TextNameOrBufferB_routine, {0x00001}), "B(C" + std::to_string(1 + 0x34C1) + ")");
    EXPECT_EQ(Text(TextNameOrBufferB_routine, {0x10002}), "record");
    EXPECT_EQ(Text(TextNameOrBufferB_routine, {0x20002}), "DEFAULT");

    PoolString(0x02024D78, "DEFAULT");
    Plant32(0x02058C38, 0x02100000);
    Fake<0x02100000>([](u32* r) {
        PutString(r[0], "fwd" + std::to_string(r[1]));
        return 0u;
    });
    EXPECT_EQ(Text(TextForwardByCode_routine, {0x0123}), "fwd35");
    EXPECT_EQ(Text(TextForwardByCode_routine, {0x10123}), "DEFAULT");
}

TEST_F(TextHandlersTest, RosterCheckListMarksEachPerson) {
    Plant32(0x02024F94, 0x146); // text ids above a byte
    Plant32(0x02024F98, 0x147);
    Plant32(0x02024F9C, 300);
    Plant32(0x02024FA0, 310);
    PoolString(0x02024FA4, "|");
    PoolString(0x02024FB0, "[%s:%s]");
    PoolString(0x02024FB4, "END");
    const u32 listA = Reserve(16), listB = Reserve(8);
    const s16 selectors[] = {3, 22, 5, 7, 0x107, -1}; // 0x107 is nobody, not selector 7
    for (u32 i = 0; i < 6; i++) Put16(listA + 2 * i, static_cast<u16>(selectors[i]));
    Put16(listB, 0xFFFF);
    Plant32(0x02024FA8, listA);
    Plant32(0x02024FAC, listB);
    auto byte0 = std::make_shared<u32>(0);
    Fake<GlobalByte0Get_routine.address>([byte0](u32*) { return *byte0; });
    Fake<Rec16Half8CurU_routine.address>([](u32* r) { return r[0] == 4 ? 40u : 0u; });
    // Members: selector 3 -> member 30 (entry kind 0x108), 22 -> member 31 (slot record kind 0x8109), 7 -> member
    // 32 (entry kind 0x8109), 5 -> nobody; the kinds are signed halfwords.
    Fake<OverlayCallRosterCheck_routine.address>([](u32* r) {
        return r[0] == 3 ? 30u : r[0] == 22 ? 31u : r[0] == 7 ? 32u : 0xFFFFFFFFu;
    });
    const u32 entries = Reserve(3 * kMemberSize), record = Reserve(kStateRecordSize);
    for (u32 i = 0; i < 3; i++) Put16(entries + kMemberSize * i + kMemberKind, i == 2 ? 0x8109 : 0x108);
    Put16(record + kStateRecordKind, 0x8109);
    Fake<StateBlockEntryAt_routine.address>([entries](u32* r) { return entries + kMemberSize * (r[0] - 30); });
    Fake<SaveMode1Check_routine.address>([entries](u32* r) { return r[0] == entries + 2 * kMemberSize ? 1u : 0u; });
    Fake<RosterSlotIndex_routine.address>([](u32* r) { return r[0] == 30 ? 0xFFFFFFFFu : 1u; });
    Fake<StateRecord104At_routine.address>([record](u32*) { return record; });
    Fake<TextCharacterName_routine.address>([](u32* r) {
        PutString(r[0], "p" + std::to_string(r[1]));
        return r[0];
    });
    Fake<KindListsHaveId_routine.address>([](u32* r) { return r[0] == 40 && r[1] == 0xFFFF8109u ? 1u : 0u; });

    // Only values from 300 up to 310 look up the half at their offset (0 for the first, 9 for the last).
    struct Case {
        u32 value;
        std::vector<std::vector<u32>> lookups;
        const char* text;
    } cases[] = {
        {299, {}, "T432|END"},
        {300, {{0}}, "T432|END"},
        {301, {{1}}, "T432|END"}, // no entry for the offset
        {304, {{4}}, "T432|[p3:S327]|[p22:S326][p7:S326]END"},
        {309, {{9}}, "T432|END"},
        {0x10000 | 304, {{4}}, "T432|[p3:S327]|[p22:S326][p7:S326]END"}, // the value is a halfword
        {310, {}, "T432|END"},
    };
    for (const Case& c : cases) {
        callLog.calls.clear();
        EXPECT_EQ(Text(TextRosterCheckList_routine, {c.value}), c.text) << c.value;
        ExpectCallsTo(Rec16Half8CurU_routine, c.lookups);
    }
    *byte0 = 2;
    EXPECT_EQ(Text(TextRosterCheckList_routine, {304}), "T432|END");

    // Every service a listed person goes through, with what each takes.
    *byte0 = 0;
    constexpr u32 kT1 = kScratch + 0x800, kT2 = kScratch + 0x900;
    Fake<TextByIdToScratch_routine.address>([](u32* r) {
        const u32 at = r[0] == 0x146 ? kT1 : kT2;
        PutString(at, "S" + std::to_string(r[0]));
        return at;
    });
    callLog.calls.clear();
    EXPECT_EQ(Text(TextRosterCheckList_routine, {304}), "T432|[p3:S327]|[p22:S326][p7:S326]END");
    const u32 name = kStackTop - 36 - (64 + kTextBufferSize), line = name + 64;
    const u32 format = RecompRead32(0x02024FB0);
    // The real variadic print hands its r2 and r3 on as the list just below the caller's frame.
    const u32 values = name - 8;
    ExpectCallList({{TextByIdToScratch_routine.address, {0x146}},
                    {TextByIdToScratch_routine.address, {0x147}},
                    {Rec16Half8CurU_routine.address, {4}},
                    {TextCopyByIdVeneer_routine.address, {buffer_, 0x1B0}},
                    {GlobalByte0Get_routine.address, {}},
                    {OverlayCallRosterCheck_routine.address, {3}},
                    {StateBlockEntryAt_routine.address, {30}},
                    {SaveMode1Check_routine.address, {}},
                    {RosterSlotIndex_routine.address, {30}},
                    {TextCharacterName_routine.address, {name, 3}},
                    {KindListsHaveId_routine.address, {40, 0x108}},
                    {StrPrintFormatV_routine.address, {line, format, values}},
                    {OverlayCallRosterCheck_routine.address, {22}},
                    {StateBlockEntryAt_routine.address, {31}},
                    {SaveMode1Check_routine.address, {}},
                    {RosterSlotIndex_routine.address, {31}},
                    {StateRecord104At_routine.address, {1}},
                    {TextCharacterName_routine.address, {name, 22}},
                    {KindListsHaveId_routine.address, {40, 0xFFFF8109}},
                    {StrPrintFormatV_routine.address, {line, format, values}},
                    {OverlayCallRosterCheck_routine.address, {5}},
                    {OverlayCallRosterCheck_routine.address, {7}},
                    {StateBlockEntryAt_routine.address, {32}},
                    {SaveMode1Check_routine.address, {}},
                    {TextCharacterName_routine.address, {name, 7}},
                    {KindListsHaveId_routine.address, {40, 0xFFFF8109}},
                    {StrPrintFormatV_routine.address, {line, format, values}},
                    {OverlayCallRosterCheck_routine.address, {0x107}}});
}

} // namespace
} // namespace text2test
