// Area and set switching over a planted set state: which checks signal
// which managers, and what each set routine records and reads, with doubles
// for the managers and the file readers.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_sets_test {
namespace {
using namespace ov11test;

class ScriptSetsTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        state_ = kGlobals + 0x1000;
        nameA_ = state_ + 0x20;
        nameB_ = state_ + 0x30;
        // Every routine's pool words: diagnostic format (unused), state, names.
        for (u32 pool : {0x022E5184u, 0x022E5250u, 0x022E530Cu, 0x022E53DCu, 0x022E5448u, 0x022E5510u, 0x022E56B0u,
                         0x022E583Cu, 0x022E5904u, 0x022E59DCu})
            Plant32(pool, state_);
        for (u32 pool : {0x022E5254u, 0x022E5310u, 0x022E5514u, 0x022E56B4u, 0x022E59E4u}) Plant32(pool, nameA_);
        for (u32 pool : {0x022E53E0u, 0x022E5518u, 0x022E5840u, 0x022E5908u, 0x022E59E0u}) Plant32(pool, nameB_);
        Plant32(0x022E5848, 0x02150000);
        Plant32(0x022E5844, 0x02150100);
        // The diagnostic formats of the routines that print a value.
        Plant32(0x022E550C, kAreaSetFormat);
        Plant32(0x022E59D8, kClass45Format);
        Plant32(0x022E5A94, kClearFormat);
        Spy(DebugPrintStub_routine.address);
        Returns(ReturnZeroB_routine.address, 0);
        // Names compare over at most 8 characters, up to their terminator.
        Ov11Double(ScriptNameEquals_routine.address, [](u32* r) {
            bool same = true;
            for (u32 i = 0; i < 8 && same; i++) {
                const u32 a = fen::Ld8(r[0] + i), b = fen::Ld8(r[1] + i);
                same = a == b;
                if (a == 0) break;
            }
            r[0] = same;
        });
        for (u32 a :
             {ScriptActorsFinishAll_routine.address, ScriptAreaObjectsClear_routine.address,
              EntityKind1UnbindGroup_routine.address, EntityKind2UnbindGroup_routine.address,
              EntityKind3UnbindGroup_routine.address, AreaUnbindGroup_routine.address,
              ScriptLayoutLoad_routine.address, ScriptCodeLoad_routine.address, ScriptImageRead_routine.address})
            Ov11Double(a, [](u32* r) { r[0] = 1; });
        Fake(CharToLowerAscii_routine.address, [](u32* r) { return r[0]; });
        Returns(OvlRecord12At_routine.address, 0x5000);
        Spy(StrPrintFormat_routine.address);
        // Area 3 with class-2 set 3 "alpha" and class-3 set 3 "beta" loaded.
        State(3, 3, 3, -1);
        PlantString(kData, "alpha");
        PlantString(kData + 0x10, "beta");
        PlantString(kData + 0x20, "gamma");
    }
    void State(s32 area, s32 class2, s32 class3, s32 shared) {
        Fill(state_, 14, 0);
        // The placement and code ids are the area's files, planted apart from the area id itself.
        Put16(state_ + 6, static_cast<u32>(area));
        Put16(state_ + 8, 0x7AA7);
        Put16(state_ + 10, 0x7BB7);
        Put16(state_ + 2, static_cast<u32>(class2));
        Put16(state_ + 4, static_cast<u32>(class3));
        Put16(state_ + 12, static_cast<u32>(shared));
        Put8(state_, 1);
        PlantString(nameA_, class2 < 0 ? "" : "alpha");
        PlantString(nameB_, class3 < 0 ? "" : "beta");
    }
    s32 Field(u32 offset) { return static_cast<s16>(Peek16(state_ + offset)); }
    // The managers signalled, by class: "" none, "2" all four with class 2, "3" the three with class 3.
    // Each manager is asked once, with (class, all objects).
    std::string Signalled() {
        const auto calls = CallsTo(EntityKind1UnbindGroup_routine.address);
        if (calls.empty()) return "";
        const u32 cls = calls[0].r0;
        const std::vector<ArgList> once = {{cls, 0xFFFFFFFE}};
        for (u32 a : {EntityKind1UnbindGroup_routine.address, EntityKind2UnbindGroup_routine.address,
                      EntityKind3UnbindGroup_routine.address})
            ExpectCallsTo(a, once);
        ExpectCallsTo(AreaUnbindGroup_routine.address, cls == 2 ? once : std::vector<ArgList>{});
        return std::to_string(cls);
    }
    // Runs a set routine: r0 is `result`, its whole effect `changes`.
    void Set(const fen::Routine& routine, const std::vector<u32>& args, u32 result,
             const std::vector<ChangedBytes>& changes) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(routine.address, args).r0, result);
        watch.ExpectChanges(changes);
    }
    ChangedBytes At(u32 offset, u32 value) { return At16(state_ + offset, value); }
    static constexpr u32 kAreaSetFormat = 0x02151000, kClass45Format = 0x02151010, kClearFormat = 0x02151020;
    u32 state_ = 0, nameA_ = 0, nameB_ = 0;
};

TEST_F(ScriptSetsTest, ChecksSignalTheClassAboutToBeReplaced) {
    struct Case {
        const char* what;
        const fen::Routine* routine;
        u32 id, name;
        s32 class2, class3, shared;
        u32 result;
        bool finished;
        std::string signalled;
    } cases[] = {
        {"same area", &ScriptAreaCheck_routine, 3, 0, 3, 3, -1, 0, false, ""},
        {"new area", &ScriptAreaCheck_routine, 4, 0, 3, 3, -1, 1, true, ""},
        {"new area, the sets' ids its own", &ScriptAreaCheck_routine, 4, 0, 4, 4, -1, 1, true, ""},
        {"same class-2 set", &ScriptClass2AreaCheck_routine, 3, kData, 3, 3, -1, 0, false, ""},
        {"other class-2 name", &ScriptClass2AreaCheck_routine, 3, kData + 0x20, 3, 3, -1, 1, false, "2"},
        {"class 2, new area", &ScriptClass2AreaCheck_routine, 5, kData, 3, 3, -1, 1, true, ""},
        {"class 2 without area test", &ScriptClass2Check_routine, 5, kData, 3, 3, -1, 1, false, "2"},
        {"no class-2 set either", &ScriptClass2Check_routine, 0xFFFFFFFF, kData, -1, 3, -1, 0, false, ""},
        // Set 0 is a set like any other: its name decides.
        {"class-2 set 0, same name", &ScriptClass2Check_routine, 0, kData, 0, 3, -1, 0, false, ""},
        {"class-2 set 0, other name", &ScriptClass2Check_routine, 0, kData + 0x20, 0, 3, -1, 1, false, "2"},
        {"same class-3 set", &ScriptClass3AreaCheck_routine, 3, kData + 0x10, 3, 3, -1, 0, false, ""},
        {"class 3 while a single script", &ScriptClass3AreaCheck_routine, 3, kData + 0x10, 3, 3, 5, 1, false, "3"},
        {"other class-3 name", &ScriptClass3AreaCheck_routine, 3, kData, 3, 3, -1, 1, false, "3"},
        {"class 3, new area", &ScriptClass3AreaCheck_routine, 5, kData + 0x10, 3, 3, -1, 1, true, ""},
        {"same class-3 set, class 2 another", &ScriptClass3AreaCheck_routine, 3, kData + 0x10, 4, 3, -1, 0, false,
         ""},
        {"same class-2 set, class 3 another", &ScriptClass2AreaCheck_routine, 3, kData, 3, 4, -1, 0, false, ""},
        {"shared buffer empty", &ScriptSharedCheck_routine, 0, 0, 3, -1, -1, 0, false, ""},
        {"shared buffer holds a set", &ScriptSharedCheck_routine, 0, 0, 3, 3, -1, 1, false, "3"},
        {"shared buffer holds a script", &ScriptSharedCheck_routine, 0, 0, 3, -1, 4, 1, false, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        State(3, c.class2, c.class3, c.shared);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {c.id, c.name}).r0, c.result);
        diff.ExpectUnchanged(); // a check changes nothing itself
        ExpectCallsTo(ScriptActorsFinishAll_routine,
                      std::vector<fentest::ArgList>(c.finished ? 1 : 0, fentest::ArgList{}));
        EXPECT_EQ(Signalled(), c.signalled);
    }
    // Nothing loaded and -1 asked for: the same as the state's -1 halfwords,
    // with no name compared.
    for (const fen::Routine* routine : {&ScriptAreaCheck_routine, &ScriptClass3AreaCheck_routine}) {
        SCOPED_TRACE(fentest::RoutineNameAt(routine->address));
        ForgetCalls();
        State(-1, -1, -1, -1);
        EXPECT_EQ(Call(*routine, {0xFFFFFFFF, kData}).r0, 0u);
        EXPECT_TRUE(CallsTo(ScriptNameEquals_routine.address).empty());
        ExpectCallsTo(ScriptActorsFinishAll_routine, {});
        EXPECT_EQ(Signalled(), "");
    }
}

TEST_F(ScriptSetsTest, ChecksPrintTheNameOnlyWhileDebugOutputIsOn) {
    // Debug output on: the name (the second argument) is copied out terminated and printed with the
    // check's own format; the area checks then print the area's id with the area check's format.
    constexpr u32 kAreaFormat = 0x02151040;
    Plant32(0x022E5180, kAreaFormat);
    Returns(ReturnZeroB_routine.address, 1);
    Ov11Double(ScriptNameCopyOut_routine.address);
    struct Case {
        const fen::Routine* routine;
        u32 formatPool, format, name;
        bool area;
    } cases[] = {
        {&ScriptClass2Check_routine, 0x022E5308, 0x02151030, kData, false},
        {&ScriptClass2AreaCheck_routine, 0x022E524C, 0x02151050, kData, true},
        {&ScriptClass3AreaCheck_routine, 0x022E53D8, 0x02151060, kData + 0x10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fentest::RoutineNameAt(c.routine->address));
        Plant32(c.formatPool, c.format);
        State(3, 3, 3, -1);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {3, c.name}).r0, 0u) << "the same set";
        diff.ExpectUnchanged();
        const u32 buffer = CallsTo(ScriptNameCopyOut_routine.address).at(0).r1;
        ExpectCallsTo(ScriptNameCopyOut_routine, {{c.name, buffer}}); // (source, destination)
        std::vector<ArgList> printed = {{2, c.format, buffer}};
        if (c.area) printed.push_back({2, kAreaFormat, 3});
        ExpectCallsTo(DebugPrintStub_routine, printed);
        EXPECT_NE(buffer, c.name);
    }
}

TEST_F(ScriptSetsTest, AreaSet) {
    Set(ScriptAreaSet_routine, {3}, 0, {});
    ExpectCallList({{DebugPrintStub_routine.address, {2, kAreaSetFormat, 3}}});
    ForgetCalls();
    Ov11Double(ScriptCodeLoad_routine.address, [](u32* r) { r[0] = 0; }); // the area's script file is missing
    // class2CodeLoaded stays.
    Set(ScriptAreaSet_routine, {7}, 1,
        {At(6, 7), At(8, 7), At(10, 0xFFFF), At(2, 0xFFFF), At(4, 0xFFFF), At8(nameA_, 0), At8(nameB_, 0)});
    ExpectCallList({{DebugPrintStub_routine.address, {2, kAreaSetFormat, 7}},
                    {ScriptAreaObjectsClear_routine.address, {}},
                    {ScriptLayoutLoad_routine.address, {1, 7, 0}},
                    {ScriptCodeLoad_routine.address, {1, 7, 0xFFFFFFFF, 0}}});
    // A placement file missing too: both stay forgotten.
    Ov11Double(ScriptLayoutLoad_routine.address, [](u32* r) { r[0] = 0; });
    Set(ScriptAreaSet_routine, {8}, 1,
        {At(6, 8), At(8, 0xFFFF), At(10, 0xFFFF), At(2, 0xFFFF), At(4, 0xFFFF), At8(nameA_, 0), At8(nameB_, 0)});
    ForgetCalls();
    Set(ScriptAreaSet_routine, {0xFFFFFFFF}, 1,
        {At(6, 0xFFFF), At(8, 0xFFFF), At(10, 0xFFFF), At(2, 0xFFFF), At(4, 0xFFFF), At8(nameA_, 0), At8(nameB_, 0)});
    ExpectCallList({{DebugPrintStub_routine.address, {2, kAreaSetFormat, 0xFFFFFFFF}}});
    Set(ScriptAreaSet_routine, {0xFFFFFFFF}, 0, {});
}

TEST_F(ScriptSetsTest, Class2AndClass3Sets) {
    // The loaded set with its name: nothing happens.
    Set(ScriptClass2Set_routine, {3, kData, 9}, 0, {});
    EXPECT_EQ(Signalled(), "");
    // The same id with another name: signalled and reloaded.
    Put8(state_, 0x80);
    Set(ScriptClass2Set_routine, {3, kData + 0x20, 9}, 1,
        {At(2, 3), {nameA_, Bytes(kData + 0x20, 8)}, At8(state_, 1)});
    EXPECT_EQ(Signalled(), "2");
    ExpectCallsTo(ScriptLayoutLoad_routine, {{2, 3, kData + 0x20}});
    ExpectCallsTo(ScriptCodeLoad_routine, {{2, 3, 0xFFFFFFFF, kData + 0x20}});
    // Another area: switched first, then loaded; a failing script read leaves class2CodeLoaded 0.
    ForgetCalls();
    Ov11Double(ScriptCodeLoad_routine.address, [](u32* r) { r[0] = r[0] == 1; });
    Set(ScriptClass2Set_routine, {6, kData, 9}, 1,
        {At(6, 6),
         At(8, 6),
         At(10, 6),
         At(2, 6),
         At(4, 0xFFFF),
         {nameA_, Bytes(kData, 8)},
         At8(nameB_, 0),
         At8(state_, 0)});
    EXPECT_EQ(Signalled(), "2");
    ExpectCallsTo(ScriptLayoutLoad_routine, {{1, 6, 0}, {2, 6, kData}});
    ExpectCallsTo(ScriptCodeLoad_routine, {{1, 6, 0xFFFFFFFF, 0}, {2, 6, 0xFFFFFFFF, kData}});
    // A missing placement file forgets the set.
    Ov11Double(ScriptLayoutLoad_routine.address, [](u32* r) { r[0] = r[0] != 2; });
    Set(ScriptClass2Set_routine, {6, kData + 0x20, 9}, 0, {At(2, 0xFFFF), At8(nameA_, 0), At8(state_, 0)});

    // Class 3: sharedClass always goes to -1.
    State(3, 3, 3, 5);
    Set(ScriptClass3Set_routine, {3, kData + 0x10, 0}, 0, {At(12, 0xFFFF)});
    // Another class-3 set of the loaded area: the area is kept (its file ids stay).
    State(3, 3, 5, 5);
    ForgetCalls();
    Set(ScriptClass3Set_routine, {3, kData, 0}, 1, {At(12, 0xFFFF), At(4, 3), {nameB_, Bytes(kData, 8)}});
    EXPECT_EQ(Signalled(), "3");
    ExpectCallsTo(ScriptLayoutLoad_routine, {{3, 3, kData}});
    ExpectCallsTo(OvlRecord12At_routine, {{3}});
    // (the path buffer, format, the record's word, the name on the stack)
    const auto print = CallsTo(StrPrintFormat_routine.address).at(0);
    EXPECT_EQ(String(print.r3), "alpha");
    ExpectCallsTo(StrPrintFormat_routine, {{print.r0, 0x02150100, 0x5000, print.r3}});
    EXPECT_NE(print.r0, print.r3);
    ExpectCallsTo(ScriptImageRead_routine, {{0x02150000, print.r0}});
    Ov11Double(ScriptImageRead_routine.address, [](u32* r) { r[0] = 0; });
    std::vector<u8> dropped = Bytes(kData + 0x20, 8);
    dropped[0] = 0;
    Set(ScriptClass3Set_routine, {3, kData + 0x20, 0}, 0, {At(12, 0xFFFF), At(4, 0xFFFF), {nameB_, dropped}});

    // A set of another area: the area is switched first (its sets forgotten), then the set read.
    Ov11Double(ScriptImageRead_routine.address, [](u32* r) { r[0] = 1; });
    State(3, 3, 3, 5);
    ForgetCalls();
    Set(ScriptClass3Set_routine, {6, kData + 0x20, 0}, 1,
        {At(12, 0xFFFF),
         At(6, 6),
         At(8, 6),
         At(10, 6),
         At(2, 0xFFFF),
         At(4, 6),
         At8(nameA_, 0),
         {nameB_, Bytes(kData + 0x20, 8)}});
    EXPECT_EQ(Signalled(), "3");
    ExpectCallsTo(ScriptLayoutLoad_routine, {{1, 6, 0}, {3, 6, kData + 0x20}});
    ExpectCallsTo(ScriptCodeLoad_routine, {{1, 6, 0xFFFFFFFF, 0}});
    // No set asked for while one is loaded: dropped, nothing read.
    State(-1, -1, 3, 5);
    ForgetCalls();
    Set(ScriptClass3Set_routine, {0xFFFFFFFF, kData, 0}, 1, {At(12, 0xFFFF), At(4, 0xFFFF), At8(nameB_, 0)});
    EXPECT_EQ(Signalled(), "3");
    EXPECT_TRUE(CallsTo(ScriptLayoutLoad_routine.address).empty());
    EXPECT_TRUE(CallsTo(ScriptImageRead_routine.address).empty());
    // The same for class 2 (the area already -1, so not switched): dropped, nothing read.
    State(-1, 3, 3, 5);
    ForgetCalls();
    Set(ScriptClass2Set_routine, {0xFFFFFFFF, kData, 9}, 1, {At(2, 0xFFFF), At8(nameA_, 0), At8(state_, 0)});
    EXPECT_EQ(Signalled(), "2");
    EXPECT_TRUE(CallsTo(ScriptLayoutLoad_routine.address).empty());
    EXPECT_TRUE(CallsTo(ScriptCodeLoad_routine.address).empty());
}

TEST_F(ScriptSetsTest, SingleScriptsInTheSharedBuffer) {
    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args;
        u32 loads;
        std::vector<u32> code; // class, index, number, name
        s32 shared;
    } cases[] = {
        {&ScriptClass6Set_routine, {kData}, 1, {6, 0xFFFF8304, 0, kData}, 6},
        {&ScriptClass6Set_routine, {kData}, 0, {6, 0xFFFF8304, 0, kData}, -1},
        {&ScriptClass45Set_routine, {2, 8}, 1, {5, 0xFFFF8203, 8, 0}, 5},
        {&ScriptClass45Set_routine, {1, 8}, 1, {4, 0xFFFF8304, 8, 0}, 4},
        {&ScriptClass45Set_routine, {0, 8}, 0, {4, 0xFFFF8304, 8, 0}, -1},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        State(3, 3, 3, -1);
        Put16(state_ + 2, 0x8203); // the indexes go on signed
        Put16(state_ + 8, 0x8304);
        Put16(state_ + 12, 0x0102);
        Ov11Double(ScriptCodeLoad_routine.address, [l = c.loads](u32* r) { r[0] = l; });
        Set(*c.routine, c.args, c.loads, {At(12, static_cast<u32>(c.shared)), At(4, 0xFFFF), At8(nameB_, 0)});
        ExpectCallsTo(ScriptCodeLoad_routine,
                      {{c.code[0], c.code[1], c.code[2], c.code[0] == 5 ? nameA_ : c.code[3]}});
        EXPECT_EQ(Signalled(), "3");
    }
    ExpectCallsTo(DebugPrintStub_routine, {{2, kClass45Format, 0}});
}

TEST_F(ScriptSetsTest, ObjectsClearInOrder) {
    RemoveRow(ScriptAreaObjectsClear_routine.address);
    const u32 order[] = {Ov11Record84Op_routine.address, AreaManagerReset_routine.address,
                         EntityKind1Reset_routine.address, EntityKind2Reset_routine.address,
                         EntityKind3Reset_routine.address};
    for (u32 a : order) Ov11Double(a);
    ForgetCalls();
    CallChanging(ScriptAreaObjectsClear_routine, {}, {});
    ExpectCallList({{DebugPrintStub_routine.address, {2, kClearFormat}},
                    {Ov11Record84Op_routine.address, {0}},
                    {AreaManagerReset_routine.address, {}},
                    {EntityKind1Reset_routine.address, {}},
                    {EntityKind2Reset_routine.address, {}},
                    {EntityKind3Reset_routine.address, {}}});
}

} // namespace
} // namespace script_sets_test
