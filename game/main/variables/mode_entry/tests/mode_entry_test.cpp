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
};

TEST_F(ModeEntryTest, SetCopiesOrClearsAndTheGettersReadTheRecord) {
    for (u32 i = 0; i < kMepSize; i++) Put8(kSrc + i, i * 3);
    Call(ModeEntryParamsSet_routine, {kSrc});
    EXPECT_EQ(Bytes(kRec, kMepSize), Bytes(kSrc, kMepSize));
    EXPECT_EQ(Peek8(kReady), 1u);
    Fill(kOut, kMepSize + 4, 0x11);
    Call(ModeEntryParamsGet_routine, {kOut});
    EXPECT_EQ(Bytes(kOut, kMepSize), Bytes(kSrc, kMepSize));
    EXPECT_EQ(Peek8(kOut + kMepSize), 0x11u);
    Call(ModeEntryParamsSetByte14_routine, {0x1A5});
    EXPECT_EQ(Peek8(kRec + kMepByte14), 0xA5u);

    Call(ModeEntryParamsClearAll_routine, {});
    EXPECT_EQ(Peek8(kReady), 0u);
    EXPECT_EQ(S(Call(GlobalByte13Get_routine, {}).r0), -1);
    EXPECT_EQ(S(Call(GlobalHalf2Get_routine, {}).r0), -1);
    EXPECT_EQ(S(Call(RecordByte13Class_routine, {}).r0), -1);
    EXPECT_EQ(Peek8(kRec + kMepByte14), 0xFFu);
    EXPECT_EQ(Peek8(kAuxState + 1), 0u);
    ASSERT_EQ(CallsTo(DefaultBlockCopy232_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(DefaultBlockCopy232_routine.address)[0].r0, kAux);

    Put8(kByte0Rec, 0xF3), Put8(kByte20Rec + 0x14, 0x9C);
    EXPECT_EQ(Call(GlobalByte0GetB_routine, {}).r0, 0xF3u);
    EXPECT_EQ(Call(GlobalByte20GetB_routine, {}).r0, 0x9Cu);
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
        EXPECT_EQ(S(Call(RecordByte13Class_routine, {}).r0), c.want) << c.classByte << " " << c.idClass;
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
    Put16(kRec + kMepId, 0xFFF0), Put8(kRec + kMepStateIndex, 0xFE), Put8(kRec + kMepByteId, 77);
    Put16(kHalves + 2 * 9, 0x8005);
    Returns(Def180Check_routine.address, 9);
    Spy(KindRecordEvaluate_routine.address);
    struct Case {
        s32 cls;
        u32 lookup, first;
        u32 want27, want29;
        bool evaluates, marks;
    } cases[] = {
        {0, 0, 0, 0xFFFFFFF0, 0xFFFFFFF0, false, false},
        {3, 0, 0, 0xFFFFFFF0, 0xFFFFFFF0, false, false},
        {2, 0, 0, 214, 0xFFFFFFFE, false, false},
        {1, 0, 5, 215, 0xFFFFFFF0, false, false},    // no scene entry: +0x0F as it was
        {1, entry, 0, 215, 0xFFFFFFF0, false, true}, // no member: marked only
        {1, entry, 5, 215, 0xFFFFFFF0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        vars.clear(), callLog.calls.clear();
        Put8(kRec + kMepClass, static_cast<u32>(c.cls)), Put8(kRec + kMepPreset, 0x33), Put8(kRec + 0x1D, c.first);
        Returns(Area256KeyState5Lookup_routine.address, c.lookup);
        EXPECT_EQ(S(Call(ModeEntryParamsApply_routine, {}).r0), c.cls);
        EXPECT_EQ(Var(0x28), static_cast<u32>(c.cls));
        EXPECT_EQ(Var(0x27), c.want27);
        EXPECT_EQ(Var(0x29), c.want29);
        EXPECT_EQ(Var(0x2C), 6u);
        EXPECT_EQ(Var(0x2B), 6u);
        EXPECT_EQ(Peek8(kRec + kMepPreset), c.marks ? 1u : 0x33u);
        const auto lookup = CallsTo(Area256KeyState5Lookup_routine.address);
        ASSERT_EQ(lookup.size(), c.cls == 1 ? 1u : 0u);
        if (c.cls == 1) {
            EXPECT_EQ(lookup[0].r0, 77u);
            EXPECT_EQ(lookup[0].r1, kClass1Rec);
        }
        const auto eval = CallsTo(KindRecordEvaluate_routine.address);
        ASSERT_EQ(eval.size(), c.evaluates ? 1u : 0u);
        if (c.evaluates) {
            const auto check = CallsTo(Def180Check_routine.address);
            ASSERT_EQ(check.size(), 1u);
            EXPECT_EQ(check[0].r0, entry + 4);
            EXPECT_EQ(check[0].r1, 5u);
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
        Call(ModeEntryParamsFromState_routine, {9});
        EXPECT_EQ(CallsTo(StateTableEntryAt_routine.address)[0].r0, 9u);
        EXPECT_EQ(CallsTo(StateEntryWordsGet_routine.address)[0].r0, 0x02154100u);
        EXPECT_EQ(CallsTo(StateEntryModeFlags_routine.address)[0].r1, 9u);
        const bool stateKind = kind >= 38 && kind <= 43;
        std::vector<u8> want = Bytes(kRec, kMepSize);
        want[0x02] = 214, want[0x03] = 0, want[0x04] = 0, want[0x05] = stateKind ? 0 : 0x47, want[0x06] = 0;
        want[0x07] = stateKind ? 1 : 0, want[0x08] = 0x46, want[0x09] = 0x41, want[0x0A] = 0, want[0x0B] = 0;
        want[0x0C] = 0, want[0x0D] = 2, want[0x0E] = 0xFF, want[0x0F] = 0, want[0x10] = 0, want[0x11] = 0;
        want[0x12] = 9;
        EXPECT_EQ(Bytes(kRec, kMepSize), want);
        EXPECT_EQ(Peek8(kRec), 0xCCu) << "the byte id is left";
        EXPECT_EQ(Peek8(kReady), 1u);
    }
}

TEST_F(ModeEntryTest, AuxBlockCopiesWithItsStateByte) {
    for (u32 i = 0; i < kAuxSize; i++) Put8(kSrc + i, i ^ 0x5A);
    Fill(kAux, kAuxSize + 4, 0);
    Call(ModeEntryAuxSet_routine, {kSrc, 0x1234});
    EXPECT_EQ(Bytes(kAux, kAuxSize), Bytes(kSrc, kAuxSize));
    EXPECT_EQ(Peek8(kAux + kAuxSize), 0u);
    EXPECT_EQ(Peek8(kAuxState + 1), 0x34u);
    Fill(kOut, kAuxSize, 0);
    EXPECT_EQ(Call(ModeEntryAuxGet_routine, {kOut}).r0, 0x34u);
    EXPECT_EQ(Bytes(kOut, kAuxSize), Bytes(kSrc, kAuxSize));
    Fill(kAux, kAuxSize, 0xEE);
    EXPECT_EQ(Call(ModeEntryAuxGet_routine, {0}).r0, 0x34u);
    Call(ModeEntryAuxSet_routine, {0, 0x99});
    EXPECT_EQ(Peek8(kAuxState + 1), 0u);
    EXPECT_EQ(Bytes(kAux, kAuxSize), std::vector<u8>(kAuxSize, 0xEE));
}

class ModeEntryFillTest : public ModeEntryTest {
protected:
    // Builds for an id with mode byte g and id class c; returns the presets filled as (slot, pool value).
    std::vector<std::pair<u32, u32>> Build(u32 id, u32 g, u32 c) {
        for (u32 pool = 0x0204EF98; pool <= 0x0204EFDC; pool += 4) Plant32(pool, 0x02160000 + pool - 0x0204EF98);
        Fill(kRec, kMepSize, 0xCC), Put8(kReady, 0);
        Returns(GlobalByte0Get_routine.address, g);
        Returns(IdClassify214_routine.address, c);
        callLog.calls.clear();
        Call(ModeEntryParamsBuild_routine, {id});
        EXPECT_EQ(Peek8(kReady), 1u);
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
    Build(33, 2, 1);
    EXPECT_EQ(Peek16(kRec + kMepId), 33u);
    EXPECT_EQ(B(0), 36u);
    EXPECT_EQ(B(1), 1u);
    EXPECT_EQ(B(0x12), 0xFFu);
    EXPECT_EQ(Peek32(kRec + 0xAC), 0u);
    EXPECT_EQ(B(0x05), 0x47u);
    EXPECT_EQ(B(0x06), 0x45u);
    EXPECT_EQ(B(0x08), 0x46u);
    EXPECT_EQ(B(0x09), 0x41u);
    std::vector<u32> asked;
    for (const auto& q : CallsTo(GameVarQuery8_routine.address)) asked.push_back(q.r0);
    EXPECT_EQ(asked, (std::vector<u32>{7, 5, 6, 1}));
    EXPECT_EQ(B(0x0E), 0xFFu);
    EXPECT_EQ(B(0x13), 0xCCu) << "bytes 0x13 on are not touched";
    EXPECT_EQ(B(0x1C), 0u);
    EXPECT_EQ(Peek16(kRec + 0x20), 0u);
    EXPECT_EQ(B(0x60), 0u);
    EXPECT_EQ(Peek16(kRec + 0x64), 0u);
    EXPECT_EQ(B(0x1D), 0xCCu);
    Build(33, 0, 1);
    EXPECT_EQ(B(0x05), 0u);
    EXPECT_EQ(B(0x06), 0u);
    EXPECT_EQ(B(0x08), 0u);
    EXPECT_EQ(B(0x09), 0u);
    EXPECT_TRUE(CallsTo(GameVarQuery8_routine.address).empty());
}

TEST_F(ModeEntryFillTest, ModeByte5SkipsClassesAndPresets) {
    for (u32 id : {40u, 37u}) {
        Build(id, 5, 1);
        EXPECT_EQ(B(0x0D), 3u);
        EXPECT_EQ(B(0x05), id == 40 ? 0u : 1u);
        EXPECT_EQ(B(0x06), 0u);
        EXPECT_EQ(B(0x08), 0u);
        EXPECT_EQ(B(0x09), 0u);
        EXPECT_EQ(B(0x0B), 0u);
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
        EXPECT_EQ(Build(c.id, 0, 1), c.presets);
        EXPECT_EQ(B(0x0B), c.flagF);
        EXPECT_EQ(B(0x07), c.flagC);
        EXPECT_EQ(B(0x0C), c.special);
        EXPECT_EQ(B(0x0D), 0u);
        EXPECT_EQ(B(0x0F), c.presets.empty() ? 0u : 1u);
    }
    // Ids whose preset depends on a query or on variable 0x10.
    Returns(GameVarQuery8_routine.address, 1);
    EXPECT_EQ(Build(35, 0, 1), P{});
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
        EXPECT_TRUE(Build(c.id, 0, c.cls).empty());
        EXPECT_EQ(B(0x0D), c.wantClass) << c.id << " " << c.cls;
        EXPECT_EQ(B(0x0B), c.flagF);
        EXPECT_EQ(B(0x07), 0u);
        EXPECT_EQ(B(0x0C), 0u);
        EXPECT_TRUE(CallsTo(IdSpecialCheck_routine.address).empty());
    }
}

} // namespace
} // namespace mode_entry_test
