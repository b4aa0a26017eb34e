// Start values over a fixture of every variable the start-up names, checked
// against a hand-written expectation; the per-mode copies move between the
// current variables and the mode's slot.
#include <map>

#include "game/main/variables/tests/vars_fixture.h"

namespace start_values_test {
namespace {
using namespace varstest;

constexpr s32 kM = 0x1111, kL = 0x2000;

struct Var {
    s16 kind, count;
    u32 offset;
};

class StartValuesTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        Plant32(0x0204B3CC, static_cast<u32>(kM));
        Plant32(0x0204B300, static_cast<u32>(kL));
        u32 at = 0;
        auto add = [&](u32 id, s16 kind, s16 count) {
            vars_[id] = {kind, count, at};
            Define(id, kind, static_cast<s16>(at), count, static_cast<s16>(100 + id));
            at += kind == 1 ? (count + 7) / 8 : count * (kind == 2 ? 1 : kind == 6 ? 2 : 4);
        };
        add(1, 7, 3);
        for (u32 id = 2; id <= 12; id++) add(id, 6, 2);
        add(0x11, 2, 128);
        add(0x1B, 2, 384); // slots 0 to 2
        add(0x1A, 6, 8);
        for (u32 id = 0x13; id <= 0x14; id++) add(id, 7, 1);
        for (u32 id = 0x1C; id <= 0x39; id++)
            add(id, 7, (id >= 0x21 && id <= 0x25) || (id >= 0x2D && id <= 0x32) || id >= 0x37 ? 4 : 1);
        for (u32 id : {0x3Eu, 0x40u, 0x42u, 0x43u, 0x46u, 0x4Au, 0x57u, 0x6Eu, 0x6Fu}) add(id, 7, 1);
        for (u32 id = 0x4B; id <= 0x56; id++) add(id, 1, 6);
        add(0x0D, 6, 3); // a plain array the start-up only gives its start value
        at = (at + 3) & ~3u;
        vars_[0x60] = {7, 2, at}; // a negative start value, sign-extended into its words
        Define(0x60, 7, static_cast<s16>(at), 2, -300);
        at += 8;
        // Computed: no start value, even where a computed variable has a setter of its own.
        Define(0x3A, 9, 0, 1, 7);
        Define(0x3D, 9, 0, 1, 7);
        Define(0x70, 9, 0, 1, 7);
        Define(0x3B, 0, static_cast<s16>(at), 4, 7);
        Define(0x3C, 7, static_cast<s16>(at), -2, 9);     // a negative count: no element, over 0x3B's bytes
        Define(0x61, 0x0107, static_cast<s16>(at), 1, 9); // no kind 7: the whole halfword is the kind
        Define(120, 7, static_cast<s16>(at + 4), 1, 5);   // above the ids the start-up walks
        end_ = at + 8;
        EXPECT_LE(end_, 1024u);
        Spy(DebugPrintStub_routine.address);
    }
    // Element i of a variable read by its kind.
    s32 At(u32 id, u32 i) {
        const Var& v = vars_.at(id);
        const u32 a = kArea + v.offset;
        if (v.kind == 1) return Peek8(a + i / 8) >> (i % 8) & 1;
        if (v.kind == 2) return Peek8(a + i);
        if (v.kind == 6) return static_cast<s16>(Peek16(a + 2 * i));
        return static_cast<s32>(Peek32(a + 4 * i));
    }
    std::map<u32, Var> vars_;
    u32 end_ = 0;
};

TEST_F(StartValuesTest, StartInitGivesEveryVariableItsStartValue) {
    Fill(kArea, 1040, 0xA5);
    // The clears run for real, their (context, id) seen: a global id ignores its context.
    Through(GameVarClear_routine.address, &GameVarClear);
    MemoryWatch watch = WatchMemory();
    Call(GameVarsStartInit_routine, {});
    // Its own four, then those of the pair and group set-ups it runs.
    ExpectCallsTo(GameVarClear_routine, {{0, 1},
                                         {0, 0x4B},
                                         {0, 0x4C},
                                         {0, 0x4D},
                                         {0, 0x11},
                                         {0, 0x1B},
                                         {0, 0x55},
                                         {0, 0x56},
                                         {0, 0x4F},
                                         {0, 0x54},
                                         {0, 0x50},
                                         {0, 0x51},
                                         {0, 0x52},
                                         {0, 0x53}});
    watch.ExpectChanges({{kArea, Bytes(kArea, 1024)}}); // the area's bytes are checked below, nothing else changes
    // The expectation, written out from the start-up's steps.
    std::map<u32, std::vector<s32>> want;
    for (const auto& [id, v] : vars_) want[id].assign(v.count, v.kind == 1 ? 1 : static_cast<s32>(100 + id));
    auto all = [&](u32 id, s32 value) { want[id].assign(vars_.at(id).count, value); };
    auto first = [&](u32 id, s32 value) { want[id][0] = value; }; // GameVarSet: element 0
    first(0x46, 0);
    all(1, 0);
    const s32 current[][2] = {{0x1C, kM}, {0x1D, 0}, {0x1E, kM}, {0x1F, -1}, {0x20, 187}, {0x27, 0},
                              {0x29, -1}, {0x2B, 0}, {0x2C, 0},  {0x34, 0},  {0x35, 2},   {0x36, 0}};
    for (auto [id, value] : current) first(id, value);
    const s32 slots[][2] = {{0x21, kL},       {0x22, 0}, {0x23, kL}, {0x24, kL - 312}, {0x25, 187}, {0x2D, 0},
                            {0x2F, kL - 312}, {0x31, 0}, {0x32, 0},  {0x37, 0},        {0x38, 2},   {0x39, 0}};
    for (auto [id, value] : slots) all(id, value);
    const s32 singles[][2] = {{0x26, -1}, {0x33, 0}, {0x6E, 0}, {0x3E, 0},
                              {0x40, 0},  {0x42, 4}, {0x43, 1}, {0x4A, -1}};
    for (auto [id, value] : singles) first(id, value);
    for (u32 id = 2; id <= 12; id++) all(id, 0);
    for (u32 id : {0x4Bu, 0x4Cu, 0x4Du, 0x11u, 0x1Bu, 0x1Au, 0x13u, 0x6Fu, 0x55u, 0x56u, 0x4Fu, 0x54u, 0x50u, 0x51u,
                   0x52u, 0x53u})
        all(id, 0);
    first(0x14, -1);
    first(0x57, 1);
    all(0x60, -300);
    for (const auto& [id, values] : want)
        for (u32 i = 0; i < values.size(); i++) EXPECT_EQ(At(id, i), values[i]) << std::hex << id << " [" << i << "]";
    // Untouched: the kind-0 variable's bytes (under the negative count's too) and id 120 read 0 after the clear.
    EXPECT_EQ(Bytes(kArea + end_ - 8, 8), std::vector<u8>(8, 0));
    EXPECT_EQ(Bytes(kArea + 1024, 16), std::vector<u8>(16, 0xA5)) << "only the 1024-byte area is cleared";
}

TEST_F(StartValuesTest, ModeCopiesMoveBetweenCurrentAndSlot) {
    Spy(DebugFormat256_routine.address);
    Plant32(0x0204C1E0, 0x02120000);
    Plant32(0x0204C404, 0x02120010);
    Plant32(0x0204CCB4, 0x02120020);
    Plant32(0x0204CD84, 0x02120030);
    const u32 currents[] = {0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x34, 0x35, 0x36};
    const u32 slotArrays[] = {0x21, 0x22, 0x23, 0x24, 0x25, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x37, 0x38, 0x39};
    Fill(kArea, end_, 0);
    for (u32 mode : {0u, 1u}) {
        Mode(mode);
        for (u32 id : currents) SetAt(id, 0, 7);
        MemoryWatch watch = WatchMemory();
        Call(ModeVarsApplyB_routine, {});
        Call(ModeVarsApplyA_routine, {});
        watch.ExpectUnchanged(); // modes 0 and 1 have no slot
        EXPECT_TRUE(CallsTo(DebugFormat256_routine.address).empty());
    }
    // Mode 4: slot 2.
    Mode(4);
    for (u32 k = 0; k < 14; k++) SetAt(currents[k], 0, 1000 + k);
    Put16(kArea + vars_[2].offset, static_cast<u32>(-6));
    Put16(kArea + vars_[2].offset + 2, 66);
    for (u32 i = 0; i < 128; i++) Put8(kArea + vars_[0x11].offset + i, i + 1);
    Call(ModeVarsApplyB_routine, {});
    for (u32 k = 0; k < 14; k++) {
        EXPECT_EQ(At(slotArrays[k], 2), static_cast<s32>(1000 + k)) << std::hex << slotArrays[k];
        EXPECT_EQ(At(slotArrays[k], 1), 0);
    }
    EXPECT_EQ(At(0x1A, 2), -6);
    EXPECT_EQ(At(0x1A, 6), 66);
    for (u32 i = 0; i < 384; i++) EXPECT_EQ(At(0x1B, i), i >= 256 && i < 384 ? static_cast<s32>(i - 255) : 0) << i;
    const auto formats = CallsTo(DebugFormat256_routine.address);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].r0, 0x02120010u);
    EXPECT_EQ(formats[0].r1, 2u);
    EXPECT_EQ(formats[1].r0, 0x02120030u);
    EXPECT_EQ(formats[1].r1, 2u);

    // Another mode's slot, then back: the restore brings slot 2 back whole.
    Mode(2);
    for (u32 id : currents) SetAt(id, 0, 5);
    Put16(kArea + vars_[2].offset, 5);
    Fill(kArea + vars_[0x11].offset, 128, 0);
    callLog.calls.clear();
    Call(ModeVarsApplyB_routine, {});
    // Mode 2 is the first with a slot: slot 0.
    ExpectCallsTo(DebugFormat256_routine, {{0x02120010, 0}, {0x02120030, 0}});
    Mode(4);
    Call(ModeVarsApplyA_routine, {});
    for (u32 k = 0; k < 14; k++) EXPECT_EQ(At(currents[k], 0), static_cast<s32>(1000 + k));
    EXPECT_EQ(At(2, 0), -6);
    EXPECT_EQ(At(2, 1), 66);
    for (u32 i = 0; i < 128; i++) EXPECT_EQ(At(0x11, i), static_cast<s32>(i + 1));
    Mode(2);
    MemoryWatch restore = WatchMemory();
    Call(GameVarModeSlotRestore_routine, {});
    // Pair 2 and variable 0x11 only, their values checked below.
    const u32 pair = kArea + vars_[2].offset, bytes = kArea + vars_[0x11].offset;
    restore.ExpectChanges(restore.AsLeftWithin({{pair, pair + 4}, {bytes, bytes + 128}}));
    EXPECT_EQ(At(2, 0), 5) << "slot 0 holds mode 2's pair";
    EXPECT_EQ(At(0x11, 0), 0);
}

} // namespace
} // namespace start_values_test
