#include <gtest/gtest.h>

#include <vector>

#include "test_console.h"

namespace registry_test {
namespace {

using namespace fentest;

void NativeA() {}
void NativeB() {}
void NativeC() {}

class RegistryTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
    }
    void Build(const std::vector<RegistryEntry>& rows) {
        rows_ = rows;
        RecompUseRegistryTable(rows_);
        RecompBuildRegistry();
    }
    void PlantSignature(int overlay) {
        const OverlaySignatureRow& row = kOverlaySignatures[overlay];
        for (int i = 0; i < row.count; i++) nds->Poke32(row.pairs[2 * i], row.pairs[2 * i + 1]);
    }
    std::vector<RegistryEntry> rows_;
    u32 flags_[6] = {};
};

// 0x022DC240 is the load address overlays 11, 29 and 34 share.
constexpr u32 kShared = 0x022DC240;

TEST_F(RegistryTest, SharedAddressFindsTheOverlayWhoseCodeIsLoaded) {
    // Out of order on purpose: the build sorts by address, then overlay.
    Build({{kShared, 0, 34, 0, 0xE92D4FF8, NativeC},
           {kShared, 0, 11, 0, 0xE92D43F8, NativeA},
           {kShared, 0, 29, 0, 0xE92D4010, NativeB}});
    EXPECT_EQ(RecompLookupNative(kShared), nullptr); // nothing loaded
    struct Case {
        int overlay;
        RecompNative expected;
    } cases[] = {{11, NativeA}, {29, NativeB}, {34, NativeC}};
    for (const Case& c : cases) {
        PlantSignature(c.overlay);
        const RegistryEntry* e = RecompLookupNative(kShared);
        ASSERT_NE(e, nullptr) << c.overlay;
        EXPECT_EQ(e->native, c.expected) << c.overlay;
        EXPECT_EQ(e->overlay, c.overlay);
    }
}

TEST_F(RegistryTest, OverlayRowTriesTheNextWhenItsSignatureDoesNotMatch) {
    Build({{kShared, 0, 11, 0, 0xE92D4010, NativeA}, {kShared, 0, 29, 0, 0xE92D4010, NativeB}});
    PlantSignature(29); // overlay 11's first word matches too, but not its signature
    EXPECT_EQ(RecompLookupNative(kShared)->native, NativeB);
}

TEST_F(RegistryTest, FirstWordZeroIsNotCheckedButTheSignatureStillIs) {
    Build({{0x022E0000, 0, 11, 0, 0, NativeA}});
    nds->Poke32(0x022E0000, 0x12345678);
    EXPECT_EQ(RecompLookupNative(0x022E0000), nullptr);
    PlantSignature(11);
    EXPECT_EQ(RecompLookupNative(0x022E0000)->native, NativeA);
    // A known first word that differs refuses the row.
    Build({{0x022E0000, 0, 11, 0, 0xE92D4000, NativeA}});
    EXPECT_EQ(RecompLookupNative(0x022E0000), nullptr);
}

TEST_F(RegistryTest, MainProgramRowIsReturnedWhateverMemoryHolds) {
    Build({{0x02001000, 0, kMainProgram, 0, 0xE92D4010, NativeA}});
    nds->Poke32(0x02001000, 0xDEADBEEF);
    EXPECT_EQ(RecompLookupNative(0x02001000)->native, NativeA);
    EXPECT_EQ(RecompLookupNative(0x02001004), nullptr);
}

TEST_F(RegistryTest, EnabledEnhancementRefusesTheWholeLookup) {
    Build({{kShared, 0, 11, 1u << 5, 0, NativeA},
           {kShared, 0, 29, 0, 0, NativeB},
           {0x02001000, 0, kMainProgram, 0x40, 0, NativeC}});
    PlantSignature(29);
    RecompSetEnhancementFlags(flags_);
    EXPECT_EQ(RecompLookupNative(kShared)->native, NativeB); // team_exp off: 11 fails its signature, 29 matches
    flags_[5] = 1;
    EXPECT_EQ(RecompLookupNative(kShared), nullptr); // even though 29 would match
    flags_[5] = 0;
    flags_[4] = 1;
    EXPECT_EQ(RecompLookupNative(kShared)->native, NativeB);
    // Only bits 0-5 are examined.
    EXPECT_EQ(RecompLookupNative(0x02001000)->native, NativeC);
}

TEST_F(RegistryTest, ThumbRowsSkipTheFirstWordAndNeedTheBitCleared) {
    Build({{0x02329522, 1, 2, 0, 0xFFFFFFFF, NativeA}});
    PlantSignature(2);
    EXPECT_EQ(RecompLookupNative(0x02329522)->native, NativeA);
    EXPECT_EQ(RecompLookupNative(0x02329523), nullptr);
}

TEST_F(RegistryTest, OverlayLoadedFollowsTheSignatureRows) {
    EXPECT_TRUE(RecompOverlayLoaded(12)); // empty rows count as loaded
    EXPECT_TRUE(RecompOverlayLoaded(32));
    EXPECT_FALSE(RecompOverlayLoaded(0));
    PlantSignature(0);
    EXPECT_TRUE(RecompOverlayLoaded(0));
    EXPECT_FALSE(RecompOverlayLoaded(10)); // shares 0x022BCA80 with overlay 0
    EXPECT_FALSE(RecompOverlayLoaded(35));
}

TEST_F(RegistryTest, EmptyRegistryFindsNothingAndManyRowsIndexCorrectly) {
    EXPECT_EQ(RecompLookupNative(0x02000000), nullptr);
    std::vector<RegistryEntry> rows;
    for (u32 i = 0; i < 5000; i++)
        rows.push_back({0x02000000 + i * 8, 0, kMainProgram, 0, 0, (i & 1) ? NativeA : NativeB});
    Build(rows);
    for (u32 i = 0; i < 5000; i++) {
        ASSERT_NE(RecompLookupNative(0x02000000 + i * 8), nullptr) << i;
        EXPECT_EQ(RecompLookupNative(0x02000000 + i * 8)->native, (i & 1) ? NativeA : NativeB);
        EXPECT_EQ(RecompLookupNative(0x02000004 + i * 8), nullptr);
    }
    EXPECT_EQ(RecompNextRoutineStart(0x02000000), 0x02000008u);
    EXPECT_EQ(RecompNextRoutineStart(0x02000000 + 4999 * 8), 0xFFFFFFFFu);
}

// Overlays share addresses: an overlay routine ends at the next routine of its
// own overlay, not at one of another overlay that lies there when that one is
// loaded.
TEST_F(RegistryTest, NextRoutineOfTheSameOverlay) {
    Build({{0x02300000, 0, 0, 0, 0, NativeA}, {0x02300040, 0, 29, 0, 0, NativeB}, {0x02300100, 0, 0, 0, 0, NativeB}});
    EXPECT_EQ(RecompNextRoutineStart(0x02300000), 0x02300040u) << "any image";
    EXPECT_EQ(RecompNextRoutineStart(0x02300000, 0), 0x02300100u);
    EXPECT_EQ(RecompNextRoutineStart(0x02300000, 29), 0x02300040u);
}

// Every console builds the registry again; what it finds must follow the rows
// given now, also when they sit where other rows sat before, and a cleared
// registry finds nothing until it is built again.
TEST_F(RegistryTest, RebuildFollowsTheRowsGivenAndClearForgetsThem) {
    std::vector<RegistryEntry> rows = {{0x02000100, 0, kMainProgram, 0, 0, NativeA}};
    RecompUseRegistryTable(rows);
    RecompBuildRegistry();
    ASSERT_NE(RecompLookupNative(0x02000100), nullptr);
    EXPECT_EQ(RecompLookupNative(0x02000100)->native, NativeA);

    rows[0].native = NativeB; // same storage, other content
    RecompBuildRegistry();
    EXPECT_EQ(RecompLookupNative(0x02000100)->native, NativeB);
    rows[0].address = 0x02000200;
    RecompBuildRegistry();
    EXPECT_EQ(RecompLookupNative(0x02000100), nullptr);
    EXPECT_EQ(RecompLookupNative(0x02000200)->native, NativeB);

    RecompClearRegistry();
    EXPECT_EQ(RecompLookupNative(0x02000200), nullptr);
    EXPECT_TRUE(RecompRegistryTable().empty());
    EXPECT_EQ(RecompNextRoutineStart(0x02000000), 0xFFFFFFFFu);
    RecompBuildRegistry();
    ASSERT_EQ(RecompRegistryTable().size(), 1u);
    EXPECT_EQ(RecompLookupNative(0x02000200)->native, NativeB);
    EXPECT_EQ(RecompNextRoutineStart(0x02000000), 0x02000200u);
}

TEST(OverlaySignatures, RowsMatchTheirSourceTable) {
    EXPECT_EQ(kOverlaySignatures[0].pairs[0], 0x022BCA80);
    EXPECT_EQ(static_cast<u32>(kOverlaySignatures[2].pairs[7]), 0x1C05B5F8u);
    EXPECT_EQ(static_cast<u32>(kOverlaySignatures[22].pairs[3]), 0xE12FFF1Eu);
    EXPECT_EQ(kOverlaySignatures[34].pairs[6], 0x022DC748);
    int empty = 0;
    for (const OverlaySignatureRow& row : kOverlaySignatures) empty += row.count == 0;
    EXPECT_EQ(empty, 3);
}

} // namespace
} // namespace registry_test
