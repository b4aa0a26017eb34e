// The mode-entry parameter record: set, clear, copy and read back, applied to
// the game variables, filled from a state-table entry, and filled for an id
// (flags by mode byte and class, presets by id).
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace mode_entry_test {
namespace {
using namespace tablestest;
using namespace smalltables;

constexpr u32 kRec = 0x02150000, kReady = 0x02150100, kAux = 0x02150200, kAuxState = 0x02150300;
constexpr u32 kByte0Rec = 0x02150400, kByte20Rec = 0x02150500, kClass1Rec = 0x02150600, kHalves = 0x02150700;
constexpr u32 kSrc = 0x02151000, kOut = 0x02152000;

class ModeEntryTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        for (u32 pool : {0x0204E944u, 0x0204E7B4u, 0x0204E708u, 0x0204E75Cu, 0x0204E76Cu, 0x0204E8E0u, 0x0204EA4Cu,
                         0x0204F030u, 0x0204E96Cu})
            Plant32(pool, kRec);
        for (u32 pool : {0x0204E948u, 0x0204EA58u, 0x0204E970u}) Plant32(pool, kReady);
        for (u32 pool : {0x0204F23Cu, 0x0204F27Cu, 0x0204E20Cu}) Plant32(pool, kAux);
        for (u32 pool : {0x0204F240u, 0x0204F280u, 0x0204E208u}) Plant32(pool, kAuxState);
        Plant32(0x0204E77C, kByte0Rec), Plant32(0x0204E78C, kByte20Rec);
        Plant32(0x0204E8E4, kClass1Rec), Plant32(0x0204E8E8, kHalves);
        Fill(kRec, kMepSize, 0xCC);
        Spy(DefaultBlockCopy232_routine.address);
        Spy(MemberFromPresetNamed_routine.address, [](u32* r) { RecompWrite8(r[0] + 15, 1); });
        Fake<IdByteTableGet_routine.address>([](u32* r) { return (r[0] + 3) & 0xFF; });
        Fake<GameVarQuery8_routine.address>([](u32* r) { return 0x40 + r[0]; });
    }
    s32 Class() { return static_cast<s8>(Peek8(kRec + kMepClass)); }
    // A fill stores each field at its own width: the id and the members' kinds are halfwords, the tail a
    // word, the rest bytes. A byte stored as a halfword is hidden from the bytes when the next field is
    // stored after it, so the stores are checked one by one.
    static void ExpectFieldWidths(MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 address) -> u32 {
            if (address < kRec || address >= kRec + kMepSize) return 0;
            const u32 o = address - kRec;
            return o == kMepId || o == kMepMember0 + 4 || o == kMepMember1 + 4 ? 2 : o == kMepTail ? 4 : 1;
        });
    }
};

TEST_F(ModeEntryTest, SetCopiesOrClearsAndTheGettersReadTheRecord) {
    for (u32 i = 0; i < kMepSize; i++) Put8(kSrc + i, i * 3 + 1);
    Put8(kReady, 0);
    MemoryWatch set = WatchMemory();
    Call(ModeEntryParamsSet_routine, {kSrc});
    set.ExpectChanges({{kRec, Bytes(kSrc, kMepSize)}, At8(kReady, 1)});
    Fill(kOut, kMepSize + 4, 0x11);
    MemoryWatch get = WatchMemory();
    Call(ModeEntryParamsGet_routine, {kOut});
    get.ExpectChanges({{kOut, Bytes(kSrc, kMepSize)}});
    MemoryWatch byte14 = WatchMemory();
    Call(ModeEntryParamsSetByte14_routine, {0x1A5});
    byte14.ExpectChanges({At8(kRec + kMepByte14, 0xA5)});

    Put8(kAuxState + 1, 0x77);
    MemoryWatch clear = WatchMemory();
    Call(ModeEntryParamsClearAll_routine, {});
    clear.ExpectChanges({At8(kRec + kMepClass, 0xFF), At8(kRec + kMepByte14, 0xFF), At16(kRec + kMepId, 0xFFFF),
                         At8(kReady, 0), At8(kAuxState + 1, 0)});
    EXPECT_EQ(S(CallChanging(GlobalByte13Get_routine, {}, {})), -1);
    EXPECT_EQ(S(CallChanging(GlobalHalf2Get_routine, {}, {})), -1);
    EXPECT_EQ(S(CallChanging(RecordByte13Class_routine, {}, {})), -1);
    ExpectCallsTo(DefaultBlockCopy232_routine, {{kAux}});

    Put8(kByte0Rec, 0xF3), Put8(kByte20Rec + 0x14, 0x9C);
    EXPECT_EQ(CallChanging(GlobalByte0GetB_routine, {}, {}), 0xF3u);
    EXPECT_EQ(CallChanging(GlobalByte20GetB_routine, {}, {}), 0x9Cu);
    Put16(kRec + kMepId, 0xFF10);
    EXPECT_EQ(S(CallChanging(GlobalHalf2Get_routine, {}, {})), -240);
}

TEST_F(ModeEntryTest, RecordClassFromTheIdsClass) {
    struct Case {
        s32 classByte;
        u32 idClass;
        s32 want;
    } cases[] = {{1, 4, 1}, {0, 2, 1}, {0, 1, 0}, {1, 3, 0}, {0, 4, 0}, {2, 1, 2}, {-1, 1, -1}, {-128, 1, -128}};
    Put16(kRec + kMepId, 0x8123);
    for (const Case& c : cases) {
        Put8(kRec + kMepClass, static_cast<u32>(c.classByte));
        Returns(IdClassify214_routine.address, c.idClass);
        callLog.calls.clear();
        EXPECT_EQ(S(CallChanging(RecordByte13Class_routine, {}, {})), c.want) << c.classByte << " " << c.idClass;
        const auto cls = CallsTo(IdClassify214_routine.address);
        if ((static_cast<u32>(c.classByte) & 0xFF) <= 1) {
            ASSERT_EQ(cls.size(), 1u);
            EXPECT_EQ(cls[0].r0, 0xFFFF8123u);
        } else {
            EXPECT_TRUE(cls.empty());
        }
    }
}

TEST_F(ModeEntryTest, ApplyWritesTheVariablesByClass) {
    const u32 entry = 0x02153000;
    Put16(kRec + kMepId, 0x80F0), Put8(kRec + kMepStateIndex, 0xFE),
        Put8(kRec + kMepByteId, 0xC7); // the id's low byte alone would be -16; the byte id is unsigned
    Put16(kHalves + 2 * 9, 0x8005);
    Returns(Def180Check_routine.address, 9);
    Spy(KindRecordEvaluate_routine.address);
    struct Case {
        s32 cls;
        u32 lookup, first;
        u32 want27, want29;
        bool evaluates, marks;
    } cases[] = {
        {0, 0, 0, 0xFFFF80F0, 0xFFFF80F0, false, false},
        {3, 0, 0, 0xFFFF80F0, 0xFFFF80F0, false, false},
        {-3, 0, 0, 0xFFFF80F0, 0xFFFF80F0, false, false}, // the class is a signed byte
        {2, 0, 0, 214, 0xFFFFFFFE, false, false},
        {1, 0, 5, 215, 0xFFFF80F0, false, false},      // no scene entry: +0x0F as it was
        {1, entry, 0, 215, 0xFFFF80F0, false, true},   // no member: marked only
        {1, entry, 0x85, 215, 0xFFFF80F0, true, true}, // an unsigned member byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        vars.clear(), callLog.calls.clear();
        Put8(kRec + kMepClass, static_cast<u32>(c.cls)), Put8(kRec + kMepPreset, 0x33), Put8(kRec + 0x1D, c.first);
        Returns(Area256KeyState5Lookup_routine.address, c.lookup);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(S(Call(ModeEntryParamsApply_routine, {}).r0), c.cls);
        std::vector<ChangedBytes> marks;
        if (c.marks) marks.push_back(At8(kRec + kMepPreset, 1));
        if (c.evaluates) marks.push_back(At8(kRec + 0x1D, 1));
        watch.ExpectChanges(marks);
        std::vector<ArgList> sets = {{0, 0x28, static_cast<u32>(c.cls)},
                                     {0, 0x27, 0xFFFF80F0},
                                     {0, 0x29, 0xFFFF80F0},
                                     {0, 0x2C, 6},
                                     {0, 0x2B, 6}};
        if (c.cls == 1) sets.push_back({0, 0x27, 215});
        if (c.cls == 2) sets.push_back({0, 0x27, 214}), sets.push_back({0, 0x29, 0xFFFFFFFE});
        ExpectCallsTo(GameVarSet_routine, sets);
        EXPECT_EQ(Var(0x27), c.want27);
        EXPECT_EQ(Var(0x29), c.want29);
        const auto lookup = CallsTo(Area256KeyState5Lookup_routine.address);
        ASSERT_EQ(lookup.size(), c.cls == 1 ? 1u : 0u);
        if (c.cls == 1) {
            EXPECT_EQ(lookup[0].r0, 0xC7u);
            EXPECT_EQ(lookup[0].r1, kClass1Rec);
        }
        const auto eval = CallsTo(KindRecordEvaluate_routine.address);
        ASSERT_EQ(eval.size(), c.evaluates ? 1u : 0u);
        if (c.evaluates) {
            const auto check = CallsTo(Def180Check_routine.address);
            ASSERT_EQ(check.size(), 1u);
            EXPECT_EQ(check[0].r0, entry + 4);
            EXPECT_EQ(check[0].r1, 0x85u);
            EXPECT_EQ(eval[0].r0, kClass1Rec);
            EXPECT_EQ(eval[0].r1, 0xFFFF8005u);
            EXPECT_EQ(eval[0].r2, 0u);
            EXPECT_EQ(Peek8(kRec + 0x1D), 1u);
        }
    }
}

TEST_F(ModeEntryTest, FromStateFillsAPeerEntry) {
    const u32 entry = 0x02154000;
    Returns(StateTableEntryAt_routine.address, entry);
    Spy(StateEntryWordsGet_routine.address), Spy(StateEntryModeFlags_routine.address);
    Plant32(0x0204EA50, 0x02154100), Plant32(0x0204EA54, 0x02154200);
    for (u32 kind : {37u, 38u, 43u, 44u}) {
        SCOPED_TRACE(kind);
        Put8(entry + 4, kind);
        Fill(kRec, kMepSize, 0xCC), Put8(kReady, 0);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ModeEntryParamsFromState_routine, {9});
        ExpectCallList({{StateTableEntryAt_routine.address, {9}},
                        {StateEntryWordsGet_routine.address, {0x02154100, 9}},
                        {StateEntryModeFlags_routine.address, {0x02154200, 9}},
                        {GameVarQuery8_routine.address, {7}},
                        {GameVarQuery8_routine.address, {6}},
                        {GameVarQuery8_routine.address, {1}}});
        const bool stateKind = kind >= 38 && kind <= 43;
        std::vector<u8> want = Bytes(kRec, kMepSize);
        want[0x02] = 214, want[0x03] = 0, want[0x04] = 0, want[0x05] = stateKind ? 0 : 0x47, want[0x06] = 0;
        want[0x07] = stateKind ? 1 : 0, want[0x08] = 0x46, want[0x09] = 0x41, want[0x0A] = 0, want[0x0B] = 0;
        want[0x0C] = 0, want[0x0D] = 2, want[0x0E] = 0xFF, want[0x0F] = 0, want[0x10] = 0, want[0x11] = 0;
        want[0x12] = 9;
        watch.ExpectChanges({{kRec, want}, At8(kReady, 1)}); // the byte id +0 is left
        ExpectFieldWidths(watch);
    }
}

TEST_F(ModeEntryTest, AuxBlockCopiesWithItsStateByte) {
    for (u32 i = 0; i < kAuxSize; i++) Put8(kSrc + i, i ^ 0x5A);
    Fill(kAux, kAuxSize + 4, 0);
    MemoryWatch set = WatchMemory();
    Call(ModeEntryAuxSet_routine, {kSrc, 0x12B4});
    set.ExpectChanges({{kAux, Bytes(kSrc, kAuxSize)}, At8(kAuxState + 1, 0xB4)});
    Fill(kOut, kAuxSize + 4, 0);
    MemoryWatch get = WatchMemory();
    EXPECT_EQ(Call(ModeEntryAuxGet_routine, {kOut}).r0, 0xB4u);
    get.ExpectChanges({{kOut, Bytes(kSrc, kAuxSize)}});
    Fill(kAux, kAuxSize, 0xEE);
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(ModeEntryAuxGet_routine, {0}).r0, 0xB4u);
    none.ExpectUnchanged();
    MemoryWatch clear = WatchMemory();
    Call(ModeEntryAuxSet_routine, {0, 0x99});
    clear.ExpectChanges({At8(kAuxState + 1, 0)});
}

class ModeEntryFillTest : public ModeEntryTest {
protected:
    // The record as every fill leaves it for an id, the mode byte's and class's fields 0.
    static std::vector<u8> Filled(u32 id) {
        std::vector<u8> b(kMepSize, 0xCC);
        b[0x00] = static_cast<u8>(id + 3), b[0x01] = 1, b[0x02] = static_cast<u8>(id),
        b[0x03] = static_cast<u8>(id >> 8);
        for (u32 o = 0x04; o <= 0x11; o++) b[o] = 0;
        b[0x0E] = 0xFF, b[0x12] = 0xFF;
        for (u32 member : {0x1Cu, 0x60u}) b[member] = 0, b[member + 4] = 0, b[member + 5] = 0;
        for (u32 o = 0xAC; o < 0xB0; o++) b[o] = 0;
        return b;
    }
    // Builds for an id with mode byte g and id class c; returns the presets filled as (slot, pool value).
    // With `want`, the record must be that and the ready byte 1, and nothing else may change.
    std::vector<std::pair<u32, u32>> Build(u32 id, u32 g, u32 c, const std::vector<u8>& want = {}) {
        for (u32 pool = 0x0204EF98; pool <= 0x0204EFDC; pool += 4) Plant32(pool, 0x02160000 + pool - 0x0204EF98);
        Fill(kRec, kMepSize, 0xCC), Put8(kReady, 0);
        Returns(GlobalByte0Get_routine.address, g);
        Returns(IdClassify214_routine.address, c);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(ModeEntryParamsBuild_routine, {id});
        if (!want.empty())
            watch.ExpectChanges({{kRec, want}, At8(kReady, 1)});
        else
            EXPECT_EQ(Peek8(kReady), 1u);
        ExpectFieldWidths(watch);
        // The mode byte asked for once; the id's byte and, but for mode byte 5, its class by the id.
        ExpectCallsTo(GlobalByte0Get_routine, {{}});
        ExpectCallsTo(IdByteTableGet_routine, {{id}});
        ExpectCallsTo(IdClassify214_routine,
                      g == 5 ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{id}});
        std::vector<std::pair<u32, u32>> out;
        for (const auto& call : CallsTo(MemberFromPresetNamed_routine.address)) {
            EXPECT_EQ(call.r0, kRec);
            out.push_back({call.r1, 0x0204EF98 + call.r2 - 0x02160000});
        }
        return out;
    }
    u32 B(u32 offset) { return Peek8(kRec + offset); }
};

TEST_F(ModeEntryFillTest, FixedFieldsAndTheFourQueriesByModeByte) {
    // Id 33 takes two presets (+0x0F from the preset double); bytes 0x13 on and the members' rest are left.
    std::vector<u8> want = Filled(33);
    want[0x05] = 0x47, want[0x06] = 0x45, want[0x08] = 0x46, want[0x09] = 0x41, want[0x0F] = 1;
    Build(33, 2, 1, want);
    ExpectCallsTo(GameVarQuery8_routine, {{7}, {5}, {6}, {1}});
    ExpectCallsTo(IdClassify214_routine, {{33}});
    want = Filled(33);
    want[0x0F] = 1;
    Build(33, 0, 1, want);
    ExpectCallsTo(GameVarQuery8_routine, {});
}

TEST_F(ModeEntryFillTest, ModeByte5SkipsClassesAndPresets) {
    for (u32 id : {37u, 38u, 40u, 43u, 44u}) {
        std::vector<u8> want = Filled(id);
        want[0x0D] = 3, want[0x05] = id >= 38 && id <= 43 ? 0 : 1;
        Build(id, 5, 1, want);
        EXPECT_TRUE(CallsTo(IdClassify214_routine.address).empty());
        EXPECT_TRUE(CallsTo(MemberFromPresetNamed_routine.address).empty());
    }
}

TEST_F(ModeEntryFillTest, ClassOneIdsTakeTheirPresetsAndFlags) {
    using P = std::vector<std::pair<u32, u32>>;
    struct Case {
        u32 id;
        P presets;
        u32 flagF, flagC, special;
    } cases[] = {
        {8, {{0, 0x0204EF98}}, 0, 0, 0},
        {9, {{0, 0x0204EF9C}}, 0, 0, 0},
        {10, {{0, 0x0204EFA0}}, 0, 0, 0},
        {11, {{0, 0x0204EFA4}}, 0, 0, 0},
        {12, {}, 0, 0, 0},
        {31, {}, 0, 0, 0},
        {32, {{0, 0x0204EFA8}}, 0, 0, 0},
        {33, {{0, 0x0204EFAC}, {1, 0x0204EFB0}}, 0, 0, 0},
        {34, {{0, 0x0204EFB4}}, 0, 0, 0},
        {35, {{0, 0x0204EFB8}}, 0, 0, 0},
        {37, {}, 0, 0, 0},
        {38, {{0, 0x0204EFBC}}, 0, 1, 0},
        {39, {{0, 0x0204EFBC}}, 0, 1, 0},
        {40, {{0, 0x0204EFBC}}, 0, 1, 0},
        {41, {}, 1, 0, 0},
        {42, {}, 1, 0, 0},
        {43, {}, 1, 0, 0},
        {44, {}, 0, 0, 0},
        {61, {}, 0, 0, 0},
        {62, {}, 1, 0, 0},
        {64, {}, 1, 0, 0},
        {66, {}, 1, 0, 0},
        {67, {{0, 0x0204EFC0}}, 1, 0, 0},
        {68, {{0, 0x0204EFC0}}, 1, 0, 0},
        {69, {{0, 0x0204EFC0}}, 1, 0, 0},
        {70, {}, 0, 0, 0},
        {110, {}, 0, 0, 0},
        {111, {{0, 0x0204EFC4}}, 0, 0, 0},
        {121, {{0, 0x0204EFC4}}, 0, 0, 1},
        {122, {{0, 0x0204EFC4}}, 0, 0, 0},
        {26, {}, 0, 0, 1},
        {123, {{0, 0x0204EFC8}}, 0, 0, 0},
        {128, {{0, 0x0204EFD0}, {1, 0x0204EFD4}}, 0, 0, 0},
        {135, {{0, 0x0204EFD8}}, 0, 0, 0},
        {164, {{0, 0x0204EFDC}}, 0, 0, 0},
        {165, {}, 0, 0, 0},
        {7, {}, 0, 0, 0},
        {0xFFFFFF80, {}, 0, 0, 0},
    };
    Returns(GameVarQuery8_routine.address, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<s32>(c.id));
        std::vector<u8> want = Filled(c.id);
        want[0x0B] = static_cast<u8>(c.flagF), want[0x07] = static_cast<u8>(c.flagC);
        want[0x0C] = static_cast<u8>(c.special), want[0x0F] = c.presets.empty() ? 0 : 1;
        EXPECT_EQ(Build(c.id, 0, 1, want), c.presets);
    }
    // Ids whose preset depends on a query or on variable 0x10.
    Returns(GameVarQuery8_routine.address, 1);
    EXPECT_EQ(Build(35, 0, 1), P{});
    ExpectCallsTo(GameVarQuery8_routine, {{0x19}});
    EXPECT_EQ(B(0x0F), 0u);
    SetVar(0x10, 1);
    EXPECT_EQ(Build(124, 0, 1), P{});
    EXPECT_EQ(Build(125, 0, 1), P{});
    EXPECT_EQ(B(0x0C), 0u);
    SetVar(0x10, 0);
    EXPECT_EQ(Build(124, 0, 1), (P{{0, 0x0204EFCC}}));
}

TEST_F(ModeEntryFillTest, OtherClasses) {
    struct Case {
        u32 id, cls, wantClass, flagF;
    } cases[] = {{39, 2, 1, 1}, {44, 2, 1, 0}, {39, 3, 0, 0}, {39, 4, 0, 0}};
    for (const Case& c : cases) {
        std::vector<u8> want = Filled(c.id);
        want[0x0D] = static_cast<u8>(c.wantClass), want[0x0B] = static_cast<u8>(c.flagF);
        EXPECT_TRUE(Build(c.id, 0, c.cls, want).empty()) << c.id << " " << c.cls;
        EXPECT_TRUE(CallsTo(IdSpecialCheck_routine.address).empty());
    }
}

} // namespace
} // namespace mode_entry_test
