// The condition dispatcher of opcode 204 against doubles of the services it
// asks: the one-shot actions, the value and boolean answers, the halfword
// pairs passed by address, the roster checks, and the input wait and test
// over a modelled owner and countdown.
#include "game/overlays/ov11/script_machine/script_waits/waits_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace wait_conditions_test {
namespace {
using namespace ov11test;

class WaitConditionTest : public Ov11Test {
protected:
    u32 countdown = 0;

    void SetUp() override {
        Ov11Test::SetUp();
        MakeContext();
        countdown = PlantPool(0x022E7AD4);
    }
    // A condition whose whole effect is its answer and `rows` (the countdown).
    s32 Ask(u32 selector, u32 a = 0, u32 b = 0, const std::vector<ChangedBytes>& rows = {}) {
        MemoryWatch watch = WatchMemory();
        const s32 answer = static_cast<s32>(Call(ScriptWaitCondition_routine, {kCtx, selector, a, b}, {b}).r0);
        watch.ExpectChanges(rows);
        return answer;
    }
    static bool Main(u32 address) { return address < 0x02200000; }
    void Stub(u32 address, u32 result = 0) {
        if (Main(address))
            Fake(address, [result](u32*) { return result; });
        else
            Ov11Double(address, [result](u32* r) { r[0] = result; });
    }
};

TEST_F(WaitConditionTest, ActionsAnswerZero) {
    // The callee's arguments: the actions with a value get it in r0, the others none.
    struct Case {
        u32 selector, callee, a;
        fentest::ArgList args;
    } cases[] = {
        {1, SceneLevelTablesReset_routine.address, 0, {}},
        {5, SceneLevelTablesRoll_routine.address, 0, {}},
        {3, ModeMembersPlace49A_routine.address, 0, {}},
        {22, SceneLeaveInputEnable_routine.address, 5, {1}},
        {22, SceneLeaveInputEnable_routine.address, 0, {0}},
        {23, ValueRecRandomPair_routine.address, 0, {}},
        {25, SceneLeaveRequest6_routine.address, 9, {9}},
        {26, SceneLeaveRequest6_routine.address, 9, {0xFFFFFFFF}},
        {27, SceneLeaveRequest8_routine.address, 4, {4}},
        {44, PresetIndexSet_routine.address, 6, {6}},
        {52, RosterTeamWalk_routine.address, 0, {}},
        {54, Ov11WorkTaskRequestOpen_routine.address, 0, {}},
        {59, ForwardTally56Plus1_routine.address, 0, {}},
        {62, Rec24SetHalf22_routine.address, 7, {7}},
        {2, NewGameApply_routine.address, 0, {}},
        {51, RosterModeEvaluate_routine.address, 0, {}},
        {58, TallyInc16_routine.address, 0, {}},
        {61, Rec24SetHalf24_routine.address, 0xFFFFFF85, {0xFFFFFF85}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Stub(c.callee, 55);
        EXPECT_EQ(Ask(c.selector, c.a), 0) << c.selector;
        SCOPED_TRACE(c.selector);
        ExpectCallsTo(c.callee, {c.args});
    }
    // 12 passes b as a signed halfword; 20 clears the input and sets the countdown.
    Stub(SubjectRefSet_routine.address);
    ForgetCalls();
    Ask(12, 0, 0x1FFFF);
    ExpectCallList({{SubjectRefSet_routine.address, {0xFFFFFFFFu}}});
    Stub(InputResetAll_routine.address);
    ForgetCalls();
    EXPECT_EQ(Ask(20, 30, 0, {At32(countdown, 30)}), 0);
    ExpectCallList({{InputResetAll_routine.address, {}}});
    // Selector 0, the empty ones and those past 62 ask nothing.
    for (u32 selector : {0u, 17u, 53u, 63u, 0x80u}) {
        ForgetCalls();
        EXPECT_EQ(Ask(selector, 1, 1), 0) << selector;
        EXPECT_TRUE(fentest::callLog.calls.empty()) << selector;
    }
}

TEST_F(WaitConditionTest, ValuesAndBooleans) {
    struct Case {
        u32 selector, callee, result;
        s32 answer;
    } cases[] = {
        {10, StateTableCountKind_routine.address, 3, 3},
        {10, StateTableCountKind_routine.address, 0xFFFFFFFF, 0},
        {13, SubjectRefByte1_routine.address, 0x1234, 0x1234},
        {14, SubjectRefByte2_routine.address, 0x1234, 0x34},
        {15, SubjectRefTest_routine.address, 0xFFFFFFFE, -2},
        {16, SubjectRefApply_routine.address, 0xFFFFFFFD, -3},
        {28, RosterAnyMemberMatch_routine.address, 0x200, 1},
        {28, RosterAnyMemberMatch_routine.address, 0, 0},
        {30, RosterTeamHasRoomFor_routine.address, 9, 1},
        {56, GameRecsFull_routine.address, 0x100, 1},
        {57, GameStoreIsFull_routine.address, 0, 0},
        {32, GameRecSumId_routine.address, 77, 77},
        {50, RosterActiveList_routine.address, 1, 1},
        {50, RosterActiveList_routine.address, 2, 0},
    };
    Stub(PresetKindAt_routine.address, 0x31);
    for (const Case& c : cases) {
        Stub(c.callee, c.result);
        const std::vector<fentest::Call> before = fentest::callLog.calls; // the checks after the table read them all
        ForgetCalls();
        EXPECT_EQ(Ask(c.selector, 8), c.answer) << c.selector << " " << c.result;
        // The calls whole, with the arguments of the selector's row: kind 2 counted, the preset's kind
        // (0x31, from a = 8) handed on, a handed to the record sum, the roster rebuilt with 0.
        std::vector<CallRow> calls;
        const u32 preset = PresetKindAt_routine.address;
        switch (c.selector) {
        case 10: calls = {{c.callee, {2}}}; break;
        case 28: calls = {{preset, {8}}, {c.callee, {0x31, 0}}}; break;
        case 30: calls = {{preset, {8}}, {c.callee, {0x31}}}; break;
        case 32: calls = {{c.callee, {8}}}; break;
        case 50: calls = {{c.callee, {0}}}; break;
        default: calls = {{c.callee, {}}}; break;
        }
        SCOPED_TRACE(c.selector);
        ExpectCallList(calls);
        fentest::callLog.calls.insert(fentest::callLog.calls.begin(), before.begin(), before.end());
    }
    EXPECT_EQ(CallsTo(RosterTeamHasRoomFor_routine.address).at(0).r0, 0x31u) << "the preset's kind";
    ExpectCallsTo(RosterAnyMemberMatch_routine, {{0x31, 0}, {0x31, 0}});

    // 45 and 46: the kind value of the flagged member's signed halfword +4; no member answers 0.
    Fake(KindValueLookup_routine.address, [](u32* r) { return r[0] + 0x100; });
    for (u32 selector : {45u, 46u}) {
        const u32 member = selector == 45 ? RosterMember0Ptr_routine.address : RosterMember1Ptr_routine.address;
        for (u32 p : {kData + 0x40, 0u}) {
            SCOPED_TRACE(testing::Message() << selector << " " << p);
            Put16(kData + 0x44, 0xFFFA);
            Stub(RosterMember0Ptr_routine.address, 0xD0D0);
            Stub(RosterMember1Ptr_routine.address, 0xD0D0);
            Stub(member, p);
            ForgetCalls();
            EXPECT_EQ(Ask(selector), p ? 0xFA : 0);
            std::vector<CallRow> calls = {{member, {}}};
            if (p) calls.push_back({KindValueLookup_routine.address, {0xFFFFFFFA}});
            ExpectCallList(calls);
        }
    }

    // 29: the found member's byte +1; none found answers 0.
    Fake(StateBlockEntryAt_routine.address, [](u32*) { return kData; });
    Put8(kData + 1, 0x42);
    for (u32 found : {2u, 0xFFFFFFFFu}) {
        Stub(RosterFindNthOfKind_routine.address, found);
        ForgetCalls();
        EXPECT_EQ(Ask(29, 3), found == 2 ? 0x42 : 0);
        // (preset 3); the first member of its kind (kind, n = 0); that member's block entry.
        std::vector<CallRow> calls = {{PresetKindAt_routine.address, {3}},
                                      {RosterFindNthOfKind_routine.address, {0x31, 0}}};
        if (found == 2) calls.push_back({StateBlockEntryAt_routine.address, {2}});
        ExpectCallList(calls);
    }
    // 11: the chosen entry's level byte when positive; no choice read answers 0 at once.
    Fake(StateTableEntryAt_routine.address, [](u32*) { return kData; });
    struct Level {
        u32 read, level;
        s32 answer;
    };
    for (const Level& c : {Level{1, 5, 5}, Level{1, 0x80, 0}, Level{0, 5, 0}}) {
        Put8(kData + 172, c.level);
        Fake(GameVarReadPair_routine.address, [&c](u32* r) {
            if (c.read != 0) fen::St8(r[0], 0xF3); // a chosen index of -13: read signed
            return c.read;
        });
        ForgetCalls();
        EXPECT_EQ(Ask(11), c.answer) << c.read << " " << c.level;
        ExpectCallsTo(StateTableEntryAt_routine,
                      c.read != 0 ? std::vector<ArgList>{{static_cast<u32>(-13)}} : std::vector<ArgList>{});
    }
    // 8 and 9: an area entry of kind 6 found for the variable's byte (0xA1, past 127), and for
    // 9 classified too; a variable that gives nothing, an entry not found or a class of 0 answer 0.
    struct AreaFind {
        u32 selector, gate, found, cls;
        s32 answer;
    } finds[] = {
        {8, 1, kData, 6, 1}, {9, 1, kData, 6, 1}, {9, 1, kData, 0, 0},
        {8, 1, 0, 6, 0},     {9, 1, 0, 6, 0},     {8, 0, kData, 6, 0},
    };
    for (const AreaFind& c : finds) {
        SCOPED_TRACE(testing::Message() << c.selector << " " << c.gate << " " << c.found << " " << c.cls);
        Fake(GameVar215Check_routine.address, [&c](u32* r) {
            if (c.gate != 0) fen::St8(r[0], 0xA1);
            return c.gate;
        });
        u32 count = 0;
        Fake(Area256Find_routine.address, [&c, &count](u32* r) {
            count = fen::Ld8(r[1]);
            return c.found;
        });
        Stub(RecordKindDispatch13_routine.address, c.cls);
        ForgetCalls();
        EXPECT_EQ(Ask(c.selector), c.answer);
        const u32 byte = CallsTo(GameVar215Check_routine.address).at(0).r0;
        std::vector<fentest::CallRow> calls = {{GameVar215Check_routine.address, {byte}}};
        if (c.gate != 0) {
            const u32 countAt = CallsTo(Area256Find_routine.address).at(0).r1;
            EXPECT_EQ(count, 4u);
            calls.push_back({Area256Find_routine.address, {6, countAt, 0xA1, 4}});
            if (c.selector == 9 && c.found != 0) {
                const u32 record = CallsTo(RecordKindDispatch13_routine.address).at(0).r0;
                calls.push_back({RecordKindDispatch13_routine.address, {record, c.found, 0xA1}});
            }
        }
        ExpectCallList(calls);
    }

    // 6 and 7: the area test of the second record's byte (when the class is
    // 1) or of the variable's byte (when it gives one), positive or not; a
    // class or a variable that gives nothing answers 0 without the test.
    struct Area {
        u32 selector, gate, test;
        s32 answer;
    } areas[] = {
        {6, 1, 3, 1}, {6, 1, 0, 0}, {6, 1, 0x80000000, 0}, {6, 2, 3, 0}, {6, 0xFFFFFFFF, 3, 0},
        {7, 1, 3, 1}, {7, 2, 0, 0}, {7, 1, 0xFFFFFFFF, 0}, {7, 0, 3, 0},
    };
    for (const Area& c : areas) {
        SCOPED_TRACE(testing::Message() << c.selector << " " << c.gate << " " << c.test);
        Stub(RecordByte13Class_routine.address, c.gate);
        Stub(GlobalByte0GetB_routine.address, 0x85);
        Fake(GameVar215Check_routine.address, [&c](u32* r) {
            if (c.gate != 0) fen::St8(r[0], 0xB3);
            return c.gate;
        });
        Stub(PoolForwardR1Zero_routine.address, c.test);
        ForgetCalls();
        EXPECT_EQ(Ask(c.selector, 0x21, 0x22), c.answer);
        const bool tested = c.selector == 6 ? c.gate == 1 : c.gate != 0;
        std::vector<fentest::CallRow> calls;
        if (c.selector == 6) {
            calls.push_back({RecordByte13Class_routine.address, {}});
            if (tested) calls.push_back({GlobalByte0GetB_routine.address, {}});
        } else {
            const u32 byte = CallsTo(GameVar215Check_routine.address).at(0).r0;
            calls.push_back({GameVar215Check_routine.address, {byte}});
        }
        if (tested) calls.push_back({PoolForwardR1Zero_routine.address, {c.selector == 6 ? 0x85u : 0xB3u}});
        ExpectCallList(calls);
    }
}

TEST_F(WaitConditionTest, PairsAndRecords) {
    // (a, b) as a stack pair, or entry a of the point table.
    Fake(PointPairLoad_routine.address, [](u32* r) {
        fen::St16(r[1], 0xFFF0 + r[0]);
        fen::St16(r[1] + 2, 0x99);
    });
    u32 seen[2] = {};
    Fake(GameStoreSumPairId_routine.address, [&seen](u32* r) {
        seen[0] = fen::Ld16(r[0]), seen[1] = fen::Ld16(r[0] + 2);
        return 12u;
    });
    EXPECT_EQ(Ask(34, 0x11, 0x22), 12);
    EXPECT_EQ(seen[0], 0x11u);
    EXPECT_EQ(seen[1], 0x22u);
    EXPECT_EQ(Ask(35, 3, 0x22), 12);
    EXPECT_EQ(seen[0], 0xFFF3u);
    EXPECT_EQ(seen[1], 0x99u);
    Stub(GameRecSumId_routine.address, 4);
    EXPECT_EQ(Ask(33, 2), 4);
    EXPECT_EQ(CallsTo(GameRecSumId_routine.address).at(0).r0, 0xFFFFFFF2u) << "the entry's first halfword, signed";
    // 38, 39, 42, 43: the same pair handed to the store's add or removal, which alone is called; any
    // non-zero result answers 1.
    struct StorePair {
        u32 selector, callee, a, result;
        u32 first;
        s32 answer;
    } storePairs[] = {
        {38, GameStoreAddPair_routine.address, 0x11, 1, 0x11, 1},
        {39, GameStoreAddPair_routine.address, 5, 0, 0xFFF5, 0},
        {42, GameStoreRemovePair_routine.address, 0x11, 0x10, 0x11, 1},
        {43, GameStoreRemovePair_routine.address, 6, 0x80000000, 0xFFF6, 1},
        {42, GameStoreRemovePair_routine.address, 0x11, 0, 0x11, 0},
    };
    for (const StorePair& c : storePairs) {
        SCOPED_TRACE(c.selector);
        u32 pair[2] = {};
        Fake(c.callee, [&pair, &c](u32* r) {
            pair[0] = fen::Ld16(r[0]), pair[1] = fen::Ld16(r[0] + 2);
            return c.result;
        });
        ForgetCalls();
        EXPECT_EQ(Ask(c.selector, c.a, 0x22), c.answer);
        EXPECT_EQ(pair[0], c.first);
        EXPECT_EQ(pair[1], c.selector & 1 ? 0x99u : 0x22u);
        const u32 at = CallsTo(c.callee).at(0).r0;
        std::vector<CallRow> calls;
        if (c.selector & 1) calls.push_back({PointPairLoad_routine.address, {c.a, at}});
        calls.push_back({c.callee, {at}});
        ExpectCallList(calls);
    }
    // 36 and 37: the record's pair added, answered as a boolean.
    for (u32 added : {0x80u, 0u}) {
        Fake(GameRecAddPair_routine.address, [&seen, added](u32* r) {
            seen[0] = fen::Ld16(r[0]), seen[1] = fen::Ld16(r[0] + 2);
            return added;
        });
        EXPECT_EQ(Ask(36, 0x11, 0x22), added ? 1 : 0);
        EXPECT_EQ(seen[0], 0x11u);
        EXPECT_EQ(seen[1], 0x22u);
        EXPECT_EQ(Ask(37, 4, 0x22), added ? 1 : 0);
        EXPECT_EQ(seen[0], 0xFFF4u);
        EXPECT_EQ(seen[1], 0x99u);
    }

    // 40, 41: a found record is removed, with the roster forwarded for one in use.
    Fake(GameRecAt_routine.address, [](u32* r) { return kData + 0x10 * r[0]; });
    Stub(ForwardRosterA_routine.address);
    Stub(GameRecRemove_routine.address);
    Put8(kData + 0x11, 0); // record 1 is not in use, record 2 is
    Put8(kData + 0x21, 1);
    struct Find {
        u32 found;
        s32 answer;
        size_t forwards;
    } finds[] = {{0xFFFFFFFF, 0, 0}, {1, 1, 0}, {2, 1, 1}};
    for (const Find& c : finds) {
        ForgetCalls();
        Stub(GameRecFindId_routine.address, c.found);
        for (u32 selector : {40u, 41u}) {
            SCOPED_TRACE(testing::Message() << selector << " " << c.found);
            ForgetCalls();
            EXPECT_EQ(Ask(selector, 5), c.answer);
            // The id looked up (41: the point entry's first halfword, signed), the record
            // found handed to the roster, then removed by its index.
            std::vector<CallRow> calls;
            if (selector == 41)
                calls.push_back(
                    {PointPairLoad_routine.address, {5, CallsTo(PointPairLoad_routine.address).at(0).r1}});
            calls.push_back({GameRecFindId_routine.address, {selector == 41 ? 0xFFFFFFF5 : 5u}});
            if (c.found != 0xFFFFFFFF) calls.push_back({GameRecAt_routine.address, {c.found}});
            if (c.forwards) calls.push_back({ForwardRosterA_routine.address, {kData + 0x10 * c.found}});
            if (c.found != 0xFFFFFFFF) calls.push_back({GameRecRemove_routine.address, {c.found}});
            ExpectCallList(calls);
        }
    }

    // 31: the preset's member record added to the roster.
    Ov11Double(PresetIndexSet_routine.address);
    Ov11Double(PresetMemberBuild_routine.address, [](u32* r) { fen::St16(r[0] + 4, 0x8001); });
    Stub(ValueRecSet12_routine.address);
    Stub(Name16Store_routine.address);
    // The added index counts as signed: 0 and up is in, below 0 is not.
    const u32 addedResults[] = {0u, 5u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u};
    for (u32 added : addedResults) {
        Stub(RosterMemberAdd_routine.address, added);
        EXPECT_EQ(Ask(31, 2), static_cast<s32>(added) >= 0 ? 1 : 0) << added;
    }
    // Each time: (preset); the record built; its signed halfword +4; the name (buffer, length); the record added.
    const u32 record = CallsTo(PresetMemberBuild_routine.address).at(0).r0;
    ExpectCallsTo(PresetIndexSet_routine, std::vector<ArgList>(std::size(addedResults), ArgList{2}));
    ExpectCallsTo(PresetMemberBuild_routine, std::vector<ArgList>(std::size(addedResults), ArgList{record}));
    ExpectCallsTo(ValueRecSet12_routine, std::vector<ArgList>(std::size(addedResults), ArgList{0xFFFF8001}));
    ExpectCallsTo(Name16Store_routine, std::vector<ArgList>(std::size(addedResults), ArgList{record + 58, 10}));
    ExpectCallsTo(RosterMemberAdd_routine, std::vector<ArgList>(std::size(addedResults), ArgList{record}));

    // 55: the saved outcome gets the non-negative values and is stored back.
    u32 bytes[2] = {};
    Fake(ModeEntryAuxGet_routine.address, [](u32* r) {
        fen::St8(r[0] + 92, 0xAA), fen::St8(r[0] + 93, 0xBB);
        return 1u;
    });
    Fake(ModeEntryAuxSet_routine.address,
         [&bytes](u32* r) { bytes[0] = fen::Ld8(r[0] + 92), bytes[1] = fen::Ld8(r[0] + 93); });
    EXPECT_EQ(Ask(55, 3, 0xFFFFFFFF), 0);
    EXPECT_EQ(bytes[0], 3u);
    EXPECT_EQ(bytes[1], 0xBBu);
    // Only the second value given, past a byte: its low byte alone, the first kept.
    ForgetCalls();
    EXPECT_EQ(Ask(55, 0xFFFFFFFF, 0x145), 0);
    EXPECT_EQ(bytes[0], 0xAAu);
    EXPECT_EQ(bytes[1], 0x45u);
    const u32 rec = CallsTo(ModeEntryAuxGet_routine.address).at(0).r0;
    ExpectCallList({{ModeEntryAuxGet_routine.address, {rec}}, {ModeEntryAuxSet_routine.address, {rec, 1}}});
}

TEST_F(WaitConditionTest, RosterChecks) {
    const u32 modeA = RosterModeAdjustA_routine.address, modeB = RosterModeAdjustB_routine.address;
    const u32 selected = RosterMemberIsSelected_routine.address, inSlot = RosterSlotContains_routine.address;
    const u32 scan = RosterRecordsScan_routine.address;
    // The first mode's member, asked selected (49: in a slot); the second's, asked in a slot; then, but for
    // 49, the records scanned (0). Each stops at a -1 member or a 0 answer; 48 takes the modes the other way.
    struct Case {
        u32 selector, first, inTeam, second, contains, scan;
        s32 answer;
        std::vector<fentest::CallRow> calls;
    };
    const Case cases[] = {
        {47, 1, 1, 6, 1, 0, 1, {{modeA, {}}, {selected, {1}}, {modeB, {}}, {inSlot, {6}}, {scan, {0}}}},
        {47, 0xFFFFFFFF, 1, 6, 1, 0, 0, {{modeA, {}}}},
        {47, 1, 0, 6, 1, 0, 0, {{modeA, {}}, {selected, {1}}}},
        {47, 1, 1, 0xFFFFFFFF, 1, 0, 0, {{modeA, {}}, {selected, {1}}, {modeB, {}}}},
        {47, 1, 1, 6, 1, 3, 0, {{modeA, {}}, {selected, {1}}, {modeB, {}}, {inSlot, {6}}, {scan, {0}}}},
        {48, 1, 1, 6, 1, 0, 1, {{modeB, {}}, {selected, {1}}, {modeA, {}}, {inSlot, {6}}, {scan, {0}}}},
        {49, 1, 9, 6, 1, 5, 1, {{modeA, {}}, {inSlot, {1}}, {modeB, {}}, {inSlot, {6}}}},
        {49, 1, 1, 6, 0, 0, 0, {{modeA, {}}, {inSlot, {1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector << " " << c.first << " " << c.inTeam << " " << c.second << " "
                                        << c.contains << " " << c.scan);
        ForgetCalls();
        Stub(c.selector == 48 ? modeB : modeA, c.first);
        Stub(c.selector == 48 ? modeA : modeB, c.second);
        Stub(selected, c.inTeam);
        Stub(inSlot, c.contains);
        Stub(scan, c.scan);
        EXPECT_EQ(Ask(c.selector), c.answer);
        ExpectCallList(c.calls);
    }
}

TEST_F(WaitConditionTest, InputWaitAndTest) {
    // 18: the owner is pushed in the pad's direction, each axis alone where refused.
    const u32 table = kData;
    Plant32(0x022E7AD0, table);
    Plant32(table, 0xFFFE0111), Plant32(table + 12, 0x00030333); // words, upper halves set
    Plant32(0x020054BC, kData + 0x100);
    Plant32(kData + 0x100 + 8, 0), Plant32(kData + 0x100 + 12, 1); // facing 0: (0, 1)
    std::vector<std::pair<u32, u32>> pushes;
    u32 refuse = 0;
    const u32 moveBy = Callback(kKindMoveByFn, [&](u32* r) {
        pushes.push_back({fen::Ld32(r[1]), fen::Ld32(r[1] + 4)});
        r[0] = refuse;
    });
    struct Case {
        u32 held, mask, direction;
        s32 answer;
        size_t pushes;
    } cases[] = {
        {0, 0x4, 0, 0, 0}, {0, 0x8, 0, 0, 0}, {0, 0, 0xFFFFFFFF, -1, 0}, {0, 0, 0, -1, 2}, {2, 0x1, 0, -1, 4},
    };
    Ov11Double(PadDirection8_routine.address);
    for (const Case& c : cases) {
        pushes.clear();
        Fake(InputGetHeld_routine.address, [c](u32* r) { fen::St16(r[1], c.held); });
        Fake(MaskRecordStep_routine.address, [c](u32* r) { fen::St16(r[1], c.mask); });
        Ov11Double(PadDirection8_routine.address, [c](u32* r) { r[0] = c.direction; });
        EXPECT_EQ(Ask(18), c.answer) << c.held << " " << c.mask;
        ASSERT_EQ(pushes.size(), c.pushes);
    }
    EXPECT_EQ(pushes[0], std::make_pair(0u, 256u));
    pushes.clear();
    refuse = 1;
    Fake(InputGetHeld_routine.address, [](u32* r) { fen::St16(r[1], 0x110); }); // keys past a byte, not the fast one
    Plant32(kData + 0x100 + 12, 0xFFFFFFFF); // facing 0 now (0, -1): a vector below 0, read whole
    Fake(MaskRecordStep_routine.address, [](u32* r) { fen::St16(r[1], 0); });
    ForgetCalls();
    EXPECT_EQ(Ask(18), -1);
    {
        // (0, the held keys' cell), (0, the mask's cell), (the held keys); each push (owner, the vector or the
        // one-axis try, a pair of its own).
        const u32 held = CallsTo(InputGetHeld_routine.address).at(0).r1,
                  mask = CallsTo(MaskRecordStep_routine.address).at(0).r1;
        const auto moves = CallsTo(moveBy);
        ASSERT_EQ(moves.size(), 6u);
        const u32 vec = moves[0].r1, one = moves[1].r1;
        EXPECT_NE(held, mask);
        EXPECT_NE(vec, one);
        ExpectCallsTo(InputGetHeld_routine, {{0, held}});
        ExpectCallsTo(MaskRecordStep_routine, {{0, mask}});
        ExpectCallsTo(PadDirection8_routine, {{0x110}});
        ExpectCallsTo(moveBy,
                      {{kOwner, vec}, {kOwner, one}, {kOwner, one}, {kOwner, vec}, {kOwner, one}, {kOwner, one}});
    }
    const std::vector<std::pair<u32, u32>> tried = {{0, 0xFFFFFF00}, {0xFFFE0111, 0xFFFFFF00}, {0, 0x00030333},
                                                    {0, 0xFFFFFF00}, {0xFFFE0111, 0xFFFFFF00}, {0, 0x00030333}};
    EXPECT_EQ(pushes, tried);

    // 19 and 21: buttons or a touch answer 2; the countdown 1; else 19 waits, 21 answers 0.
    Plant32(0x022E7AD8, 0x0C03); // buttons past the low byte too
    struct Test {
        u32 selector, mask, touch, count;
        s32 answer;
        u32 countAfter;
    } tests[] = {
        {19, 0x2, 0, 5, 2, 5},
        {19, 0x4, 1, 5, 2, 5},
        {19, 0, 0, 1, 1, 0},
        {19, 0, 0, 3, -1, 2},
        {19, 0, 0, 0, -1, 0},
        {21, 0, 0, 0, 0, 0},
        {21, 0, 0, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {21, 0, 0, 1, 1, 0},
        {19, 0x0800, 0, 5, 2, 5}, // a button of the mask's upper byte
        // Countdowns past a halfword count down as whole words; a negative one is left.
        {19, 0, 0, 0x10001, -1, 0x10000},
        {21, 0, 0, 0x20000, 0, 0x1FFFF},
        {19, 0, 0, 0x80000000, -1, 0x80000000},
    };
    Stub(GlobalFlagIsSet_routine.address, 1);
    Stub(TouchSnapshotGet_routine.address);
    // The dispatcher's frame: below its stack word (8 bytes), r4-r8 and lr, 0x134 bytes of locals;
    // the held mask at +0x18, the touch snapshot at +0x2C.
    const u32 frame = GameTest::kStackTop - 8 - 6 * 4 - 0x134;
    const u32 mask = frame + 0x18, snap = frame + 0x2C;
    for (const Test& t : tests) {
        Fake(MaskRecordStep_routine.address, [t](u32* r) { fen::St16(r[1], t.mask); });
        Stub(TouchInRect_routine.address, t.touch);
        Plant32(countdown, t.count);
        ForgetCalls();
        EXPECT_EQ(Ask(t.selector, 0, 0, {At32(countdown, t.countAfter)}), t.answer)
            << t.selector << " " << t.mask << " " << t.count;
        // One snapshot in the dispatcher's own frame, taken, then tested in rect 2 (snapshot, rect, 0) unless a
        // button answered first.
        ExpectCallsTo(TouchSnapshotGet_routine, {{snap}});
        // The pressed buttons stepped from the input record 0 into a cell of the frame's own.
        ExpectCallsTo(MaskRecordStep_routine, {{0, mask}});
        ExpectCallsTo(GlobalFlagIsSet_routine, {{}});
        ExpectCallsTo(TouchInRect_routine, (t.mask & 0x0C03) != 0 ? std::vector<fentest::ArgList>{}
                                                                  : std::vector<fentest::ArgList>{{snap, 2, 0}});
    }
    ForgetCalls();
    Stub(GlobalFlagIsSet_routine.address, 0);
    Stub(TouchSnapshotClear_routine.address);
    Ask(21);
    ExpectCallsTo(MaskRecordStep_routine, {{0, mask}});
    ExpectCallsTo(TouchSnapshotClear_routine, {{snap}}); // (snapshot)
    ExpectCallsTo(TouchInRect_routine, {{snap, 2, 0}});
    EXPECT_TRUE(CallsTo(TouchSnapshotGet_routine.address).empty());
}

} // namespace
} // namespace wait_conditions_test
