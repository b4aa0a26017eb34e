#include <gtest/gtest.h>

#include <vector>

#include "core/arm/decode.h"
#include "runtime/hooks/hooks.h"
#include "runtime/settings_block.h"
#include "test_console.h"
#include "test_paths.h"

namespace {

using namespace fentest;
using fen::s32;
using fen::u32;
using fen::u8;

constexpr u32 kCallerLr = 0x02001234;

// Where a B or BL at `at` goes (the low three bytes when the row writes only those).
using Tessarin::ArmDecode::BranchTarget;
u32 Word(const u8* b, u32 length) {
    u32 w = 0xEB000000;
    for (u32 i = 0; i < length; i++) w = (w & ~(0xFFu << 8 * i)) | static_cast<u32>(b[i]) << 8 * i;
    return w;
}

const EnhancementPatch& Row(int i) { return kEnhancementPatches[i]; }

TEST(EnhancementTable, BranchesLeadWhereThePatchedCodeLives) {
    // clang-format off
    const struct {
        int row;
        u32 target;
    } cases[] = {
        {2, 0x01FFD644},  {7, 0x01FFD234},  {8, 0x01FFD2B0},  {9, 0x01FFD204},  {10, 0x01FFD0DC},
        {14, 0x01FFD010}, {15, 0x01FFD0C0}, {16, 0x01FFD0C0}, {19, 0x02305160}, {20, 0x01FFD3CC},
        {21, 0x01FFD170}, {22, 0x01FFD1AC}, {26, 0x01FFD500}, {28, 0x01FFD540}, {29, 0x02097DD0},
        {34, 0x02097DC0}, {35, 0x02097CA0},
    };
    // clang-format on
    for (const auto& c : cases) {
        const EnhancementPatch& row = Row(c.row);
        EXPECT_EQ(BranchTarget(row.address, Word(row.patched, row.length < 4 ? row.length : 4)), c.target)
            << "row " << c.row;
    }
    EXPECT_EQ(BranchTarget(0x022EBD50, Word(Row(7).unpatched, 3)), 0x022ECB48u) << "the call row 7 replaces";
    EXPECT_EQ(BranchTarget(0x02387530, Word(Row(21).unpatched, 3)), 0x022EB408u) << "the call row 21 replaces";
}

TEST(EnhancementTable, AssembledImagesMatchTheirRows) {
    // The starter screen's branch table: seven branches to the new states, then 0xCC.
    const u32 states[] = {0x01FFD670, 0x01FFD6C8, 0x01FFD714, 0x01FFD798, 0x01FFD7E0, 0x01FFD8C8, 0x01FFDA70};
    const EnhancementPatch& jumps = Row(3);
    ASSERT_EQ(jumps.length, 44u);
    for (u32 i = 0; i < 7; i++) {
        const u8* b = jumps.patched + 4 * i;
        const u32 word = b[0] | b[1] << 8 | b[2] << 16 | static_cast<u32>(b[3]) << 24;
        EXPECT_EQ(word >> 24, 0xEAu) << "an unconditional B";
        EXPECT_EQ(BranchTarget(jumps.address + 4 * i, word), states[i]);
    }
    for (u32 i = 28; i < 44; i++) EXPECT_EQ(jumps.patched[i], 0xCC);

    // keep_items: 20 bytes, the reciprocal of ten in its literal word.
    const EnhancementPatch& tenth = Row(24);
    EXPECT_EQ(tenth.address, 0x01FFD500u);
    EXPECT_EQ(tenth.length, 20u);
    EXPECT_EQ(tenth.patched[16] | tenth.patched[17] << 8 | tenth.patched[18] << 16 |
                  static_cast<u32>(tenth.patched[19]) << 24,
              0xCCCCCCCDu);
    // iq_per_level: the routine at 0x01FFD540 begins with a zero byte that the row leaves out.
    const EnhancementPatch& iq = Row(27);
    EXPECT_EQ(iq.address, 0x01FFD541u);
    EXPECT_EQ(iq.length, 35u);
    EXPECT_EQ(iq.patched[-1], 0x00);
    // Its call of the grid mode's routine (the seventh instruction) and its final ADD R5, R5, #1.
    const u8* call = iq.patched - 1 + 24;
    EXPECT_EQ(BranchTarget(0x01FFD540 + 24, call[0] | call[1] << 8 | call[2] << 16 | static_cast<u32>(call[3]) << 24),
              0x022FA144u);
    const u8* add = iq.patched - 1 + 28;
    EXPECT_EQ(add[0] | add[1] << 8 | add[2] << 16 | static_cast<u32>(add[3]) << 24, 0xE2855001u);
}

TEST(EnhancementTable, RowsFollowTheOptionsInOrder) {
    const int counts[6] = {6, 17, 1, 3, 2, 7};
    int seen[6] = {};
    int last = 0;
    for (const EnhancementPatch& row : kEnhancementPatches) {
        ASSERT_GE(row.option, last);
        last = row.option;
        seen[row.option]++;
    }
    for (int o = 0; o < 6; o++) EXPECT_EQ(seen[o], counts[o]) << "option " << o;
}

class PatcherTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        AttachWithoutBinding(*nds);
        nds->arm9Target = ~0ull;
        saved = SettingsBlock;
        u32* flags = &SettingsBlock.any_starter;
        for (int i = 0; i < 6; i++) flags[i] = 0;
    }
    void TearDown() override {
        SettingsBlock = saved;
        RuntimeTest::TearDown();
    }
    void LoadOverlay(u32 overlay) {
        const OverlaySignatureRow& row = kOverlaySignatures[overlay];
        for (int i = 0; i < row.count; i++)
            nds->Poke32(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
    }
    void Place(int rowIndex, bool patched) {
        const EnhancementPatch& row = Row(rowIndex);
        nds->Load(row.address, {patched ? row.patched : row.unpatched, row.length ? row.length : 1});
    }
    bool Holds(int rowIndex, bool patched) {
        const EnhancementPatch& row = Row(rowIndex);
        const u8* image = patched ? row.patched : row.unpatched;
        for (u32 i = 0; i < (row.length ? row.length : 1); i++)
            if (nds->ARM9Read8(row.address + i) != image[i]) return false;
        return true;
    }
    Settings saved;
};

TEST_F(PatcherTest, AppliesAndRevertsAnOptionAcrossItsRows) {
    LoadOverlay(10);
    Place(25, false);
    Place(26, false);
    SettingsBlock.keep_items = 1;
    const auto invalidations = RecompICacheInvalidations;
    EXPECT_EQ(ApplyEnhancementPatches(), 3);
    for (int row : {24, 25, 26}) EXPECT_TRUE(Holds(row, true)) << row;
    EXPECT_EQ(RecompICacheInvalidations, invalidations + 1);

    EXPECT_EQ(ApplyEnhancementPatches(), 0) << "already patched";
    EXPECT_EQ(RecompICacheInvalidations, invalidations + 1);

    SettingsBlock.keep_items = 0;
    EXPECT_EQ(ApplyEnhancementPatches(), 3);
    const u8 halving[] = {0xA0, 0x0F, 0x80, 0xE0, 0xC0};
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(nds->ARM9Read8(0x022C2C48 + i), halving[i]);
    for (int row : {24, 25, 26}) EXPECT_TRUE(Holds(row, false)) << row;
    EXPECT_EQ(RecompICacheInvalidations, invalidations + 2);
}

TEST_F(PatcherTest, LeavesForeignBytesAndUnloadedOverlaysAlone) {
    LoadOverlay(10);
    nds->Poke32(0x022C2C48, 0xE12FFF1E); // another overlay's code at the same address
    nds->ARM9Write8(0x022C2C4C, 0xC0);
    Place(25, false);
    Place(23, false); // gentle_hunger's bytes, but overlay 29 is not loaded
    SettingsBlock.keep_items = 1;
    SettingsBlock.gentle_hunger = 1;
    EXPECT_EQ(ApplyEnhancementPatches(), 2) << "rows 24 and 25";
    EXPECT_EQ(nds->Peek32(0x022C2C48), 0xE12FFF1Eu);
    EXPECT_TRUE(Holds(23, false));

    LoadOverlay(29);
    EXPECT_EQ(ApplyEnhancementPatches(), 1);
    EXPECT_TRUE(Holds(23, true));
}

TEST_F(PatcherTest, OddStartLeavesTheRoutinesFirstByte) {
    LoadOverlay(29);
    Place(28, false);
    nds->ARM9Write8(0x01FFD540, 0x5A);
    SettingsBlock.iq_per_level = 1;
    EXPECT_EQ(ApplyEnhancementPatches(), 2);
    EXPECT_EQ(nds->ARM9Read8(0x01FFD540), 0x5A);
    EXPECT_TRUE(Holds(27, true));
    EXPECT_TRUE(Holds(28, true));
}

TEST_F(PatcherTest, OptionsWithoutTheirCodeAreNeverPatched) {
    LoadOverlay(29);
    LoadOverlay(31);
    Place(14, false);
    Place(22, false);
    Place(35, false);
    SettingsBlock.team_control = 1;
    SettingsBlock.team_exp = 1;
    SettingsBlock.any_starter = 1;
    EXPECT_EQ(ApplyEnhancementPatches(), 0);
    for (int row : {14, 22, 35}) EXPECT_TRUE(Holds(row, false)) << row;
}

} // namespace

// The overlay loader as the hook wraps it: puts overlay 10 with its unpatched
// code in memory and returns 0x77.
std::vector<u32> overlayLoads;
void OverlayGroupLoad() {
    u32* r = recomp.regs;
    overlayLoads.push_back(r[0]);
    const OverlaySignatureRow& row = kOverlaySignatures[10];
    for (int i = 0; i < row.count; i++)
        RecompWrite32(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
    const EnhancementPatch& p = kEnhancementPatches[26];
    for (u32 i = 0; i < p.length; i++) RecompWrite8(p.address + i, p.unpatched[i]);
    r[0] = 0x77;
    r[1] = 0x55;
    fen::ReturnToLr();
}

namespace {

TEST_F(PatcherTest, OverlayLoadPatchesTheNewOverlayAndKeepsTheLoadersResult) {
    SettingsBlock.keep_items = 1;
    overlayLoads.clear();
    u32* r = recomp.regs;
    r[0] = 10;
    r[14] = kCallerLr;
    HookOverlayLoad();
    EXPECT_EQ(overlayLoads, std::vector<u32>{10});
    EXPECT_EQ(r[0], 0x77u);
    EXPECT_EQ(recomp.nextPc, kCallerLr);
    EXPECT_TRUE(Holds(26, true));
}

TEST_F(PatcherTest, FirstPassAfterBindingOnly) {
    LoadOverlay(10);
    Place(26, false);
    SettingsBlock.keep_items = 1;
    ApplyEnhancementPatchesOnce();
    EXPECT_TRUE(Holds(26, true));
    SettingsBlock.keep_items = 0;
    ApplyEnhancementPatchesOnce();
    EXPECT_TRUE(Holds(26, true)) << "later passes come from overlay loads";
}

// The translated routines the patches rewrite carry these masks; while their
// option is on the registry refuses them and the interpreter runs the patched
// bytes, at once, before any overlay load.
TEST_F(PatcherTest, MasksMakeTheRegistryRefusePatchedRoutines) {
    // clang-format off
    const struct {
        u32 address;
        u8 overlay;
        u16 mask;
    } guarded[] = {
        {0x0205A4B4, 0xFF, 1 << 5}, {0x020908A8, 0xFF, 1 << 5}, {0x022C288C, 10, 1 << 3}, {0x0230FC24, 29, 1 << 2},
        {0x0230303C, 29, 1 << 4 | 1 << 5}, {0x023026FC, 29, 1 << 5}, {0x02308FE0, 29, 1 << 5},
        {0x0238A4A4, 19, 1 << 5}, {0x0238A574, 13, 1 << 0}, {0x0238BDA8, 13, 1 << 0},
        {0x022EBD08, 29, 1 << 1}, {0x022EC308, 29, 1 << 1}, {0x022F0EDC, 29, 1 << 1}, {0x022F45CC, 29, 1 << 1},
        {0x022F48D8, 29, 1 << 1}, {0x022F98B4, 29, 1 << 1}, {0x02302388, 29, 1 << 1}, {0x02304FE0, 29, 1 << 1},
        {0x0231A9F8, 29, 1 << 1}, {0x0238704C, 31, 1 << 1}, {0x0238878C, 31, 1 << 1},
    };
    // clang-format on
    std::vector<RegistryEntry> rows;
    for (const auto& g : guarded) rows.push_back({g.address, 0, g.overlay, g.mask, 0, HookDivS32});
    InstallRegistry(rows);
    for (u32 o : {10u, 13u, 19u, 29u, 31u}) LoadOverlay(o);
    RecompSetEnhancementFlags(&SettingsBlock.any_starter);
    // Overlays 13 and 19 share load addresses with others; only the signature
    // of the last one loaded holds, so each is looked up after its own load.
    for (const auto& g : guarded) {
        LoadOverlay(g.overlay == 0xFF ? 10 : g.overlay);
        EXPECT_NE(RecompLookupNative(g.address), nullptr) << std::hex << g.address << " with every option off";
        for (int n = 0; n < 6; n++) {
            (&SettingsBlock.any_starter)[n] = 1;
            EXPECT_EQ(RecompLookupNative(g.address) == nullptr, (g.mask >> n & 1) != 0)
                << std::hex << g.address << " option " << n;
            (&SettingsBlock.any_starter)[n] = 0;
        }
    }
    RecompSetEnhancementFlags(nullptr);
}

} // namespace

#include <cstdio>

namespace {

// The keep_items and iq_per_level routines run under qemu-arm (see
// runtime/hooks/patches/qemu_harness.s); the host computes what they should give.
TEST(EnhancementRoutines, ComputeWhatTheirOptionsPromise) {
#if defined(FEN_QEMU_ARM) && defined(FEN_PATCH_HARNESS)
    const std::string command = std::string(FEN_QEMU_ARM) + " -cpu arm946 " + FEN_PATCH_HARNESS;
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    u32 out[16] = {};
    const size_t words = std::fread(out, 4, 16, pipe);
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(words, 16u);
    const u32 inputs[] = {0, 9, 10, 11, 99, 100, 0x7FFFFFFF, 0xFFFFFFFF};
    for (u32 i = 0; i < 8; i++) EXPECT_EQ(out[i], inputs[i] - inputs[i] / 10) << inputs[i] << ": a tenth is lost";
    // The grid mode's routine gets (member, 5, 1) for the first member and
    // (member, 5, 0) for the others; R5 is incremented as the replaced ADD did.
    const u32 first[] = {0x12345678, 5, 1, 42}, other[] = {0x12345678, 5, 0, 42};
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(out[8 + i], first[i]) << i;
        EXPECT_EQ(out[12 + i], other[i]) << i;
    }
#else
    GTEST_SKIP() << "qemu-arm is not installed";
#endif
}

} // namespace
