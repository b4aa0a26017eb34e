// The kind flag block: bit arrays, flag word, id values, counter, group marks,
// and the save section round trip checked against a host bit packer.
#include <random>

#include "game/main/variables/tests/shared_tables_fixture.h"

namespace kind_flags_test {
namespace {
using namespace tablestest;

constexpr u32 kBlock = 0x02170000, kPtr = 0x0216FF00, kN = 700;

class KindFlagsTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        Plant32(kPtr, kBlock);
        for (u32 pool : {0x0204D184u, 0x0204D1C0u, 0x0204D204u, 0x0204D24Cu, 0x0204D28Cu, 0x0204D2D8u, 0x0204D2F4u,
                         0x0204D314u, 0x0204D344u, 0x0204D35Cu, 0x0204D3BCu, 0x0204D544u, 0x0204D740u})
            Plant32(pool, kPtr);
        Fill(kBlock, 0x20C, 0);
        // Base forms fold the +600 variants.
        Fake<KindBaseForm_routine.address>([](u32* r) { return r[0] >= 600 ? r[0] - 600 : r[0]; });
    }
    bool Bit(u32 array, u32 n) { return (Peek32(kBlock + array + 4 * (n / 32)) >> (n % 32) & 1) != 0; }
};

TEST_F(KindFlagsTest, CreateAllocatesAZeroedBlock) {
    Plant32(kPtr, 0), Plant32(0x0204D12C, kPtr);
    MemoryWatch watch = WatchMemory();
    Call(KindFlagBlockCreate_routine, {});
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].size, 0x20Cu);
    EXPECT_EQ(allocs[0].kind, 0u);
    // The block's pointer and the whole block zeroed, not a byte past it.
    watch.ExpectChanges({At32(kPtr, allocs[0].address), ZerosAt(allocs[0].address, 0x20C)});
}

TEST_F(KindFlagsTest, BitsFlagsValuesAndCounter) {
    // A set ORs its bit into the word: the word's other bits stay.
    Plant32(kBlock + 4, 0x01000001);
    CallChanging(KindFlagBitASet_routine, {37}, {At32(kBlock + 4, 0x01000021)});
    MemoryWatch tests = WatchMemory(); // the tests only read
    EXPECT_EQ(Call(KindFlagBitATest_routine, {37}).r0, 1u);
    EXPECT_EQ(Call(KindFlagBitATest_routine, {36}).r0, 0u);
    tests.ExpectUnchanged();
    // n is signed: -32 is bit 0 of the word before the array.
    Plant32(kBlock - 4, 0);
    CallChanging(KindFlagBitASet_routine, {0xFFFFFFE0}, {At32(kBlock - 4, 1)});
    EXPECT_EQ(Call(KindFlagBitATest_routine, {0xFFFFFFE0}).r0, 1u);
    callLog.calls.clear();
    CallChanging(KindFlagBitBSet_routine, {605}, {At32(kBlock + 0x98, 0x20)});
    ExpectCallsTo(KindBaseForm_routine, {{605}});
    EXPECT_TRUE(Bit(0x98, 5));
    CallChanging(KindFlagBit94Set_routine, {31}, {At32(kBlock + 0x94, 0x80000000)});
    CallChanging(KindFlagBit94Set_routine, {3}, {At32(kBlock + 0x94, 0x80000008)});
    CallChanging(KindFlagBit94Set_routine, {30}, {At32(kBlock + 0x94, 0xC0000008)});
    CallChanging(KindFlagBit94Set_routine, {0}, {At32(kBlock + 0x94, 0xC0000009)});
    MemoryWatch flags = WatchMemory();
    // Bits 0 and 31 set: an n of 31 or more reads neither.
    EXPECT_EQ(Call(KindFlagBit94Test_routine, {31}).r0, 0u) << "bit 31 is never reported";
    EXPECT_EQ(Call(KindFlagBit94Test_routine, {32}).r0, 0u);
    EXPECT_EQ(Call(KindFlagBit94Test_routine, {0}).r0, 1u);
    EXPECT_EQ(Call(KindFlagBit94Test_routine, {30}).r0, 1u);
    EXPECT_EQ(Call(KindFlagBit94Test_routine, {3}).r0, 1u);
    EXPECT_EQ(Call(KindFlagBit94Test_routine, {4}).r0, 0u);
    EXPECT_EQ(Call(KindFlagBit94Test_routine, {0xFFFFFFFF}).r0, 0u);
    flags.ExpectUnchanged();
    // n is compared signed: -32 is no n of 31 or more, it reads bit 0 of the word before.
    Plant32(kBlock + 0x90, 1);
    EXPECT_EQ(CallChanging(KindFlagBit94Test_routine, {0xFFFFFFE0}, {}), 1u);
    // The word index is not bounded: lands in array B.
    CallChanging(KindFlagBit94Set_routine, {33}, {At32(kBlock + 0x98, 0x22)});
    // Ordinary ids 0 to 179 (unsigned) take a byte; the others store nothing.
    CallChanging(DefTable180ByteSet_routine, {179, 0x1C5}, {At8(kBlock + 0x143 + 179, 0xC5)});
    CallChanging(DefTable180ByteSet_routine, {0, 0x17}, {At8(kBlock + 0x143, 0x17)});
    CallChanging(DefTable180ByteSet_routine, {180, 7}, {});
    CallChanging(DefTable180ByteSet_routine, {0xFFFFFFFF, 7}, {});
    // Neighbours with bits of their own: a wider read shows.
    Put8(kBlock + 0x144, 0xB3), Put8(kBlock + 0x143 + 180, 0xE9);
    MemoryWatch values = WatchMemory();
    EXPECT_EQ(Call(DefTable180Byte_routine, {179}).r0, 0xC5u);
    EXPECT_EQ(Call(DefTable180Byte_routine, {0}).r0, 0x17u);
    EXPECT_EQ(Call(DefTable180Byte_routine, {180}).r0, 0u);
    EXPECT_EQ(Call(DefTable180Byte_routine, {0xFFFFFFFF}).r0, 0u);
    values.ExpectUnchanged();
    Plant32(0x0204D348, 5);
    // Held at the limit by an unsigned compare.
    struct Case {
        u32 before, after;
    } cases[] = {{0, 1}, {4, 5}, {5, 5}, {9, 5}, {0x00010002, 5}, {0xFFFFFFFF, 0}, {0x7FFFFFFF, 5}};
    for (const Case& c : cases) {
        Plant32(kBlock + 0x1F8, c.before);
        CallChanging(KindFlagCounterInc_routine, {}, {At32(kBlock + 0x1F8, c.after)});
        MemoryWatch get = WatchMemory();
        EXPECT_EQ(Call(KindFlagCounterGet_routine, {}).r0, c.after) << c.before;
        get.ExpectUnchanged();
    }
    Plant32(kBlock + 0x1F8, 0x89ABCDEF);
    EXPECT_EQ(CallChanging(KindFlagCounterGet_routine, {}, {}), 0x89ABCDEFu);
    PlantDistinct(0x02190000, 16);
    CallChanging(Rec16SetByte15_routine, {0x02190000, 0x1AB}, {At8(0x02190000 + 15, 0xAB)});
}

TEST_F(KindFlagsTest, GroupMarkSetsEveryMatchingGroupAndClearsNone) {
    const u32 table = 0x02190100;
    Plant32(0x0204D3B8, table);
    // Odd entries have bit 15 set: the entry's kind is a signed halfword, handed on sign-extended.
    auto entryKind = [](u32 i) { return i % 2 ? 0xFFFF8000u | (100 + i) : 100 + i; };
    for (u32 i = 0; i < 23; i++) Put16(table + 4 * i, entryKind(i)), Put16(table + 4 * i + 2, 0x7F7F);
    Fake<KindDefHalf4_routine.address>([](u32* r) { return r[0] % 5; }); // kinds of the same residue share it
    Put8(kBlock + 0x12C + 1, 1);
    auto matches = [&](u32 i) { return entryKind(i) % 5 == 12 % 5; };
    ASSERT_TRUE(matches(22)) << "the last group must be one that is set";
    MemoryWatch watch = WatchMemory();
    Call(KindFlagGroupMark_routine, {12});
    // Every matching group set; group 1 keeps its mark.
    std::vector<ChangedBytes> want;
    for (u32 i = 0; i < 23; i++)
        if (matches(i) && i != 1) want.push_back(At8(kBlock + 0x12C + i, 1));
    watch.ExpectChanges(want);
    for (u32 i = 0; i < 23; i++) EXPECT_EQ(Peek8(kBlock + 0x12C + i), matches(i) || i == 1 ? 1u : 0u) << i;
    // All 23 entries, no early exit: the kind, then the entry's kind.
    std::vector<ArgList> asked;
    for (u32 i = 0; i < 23; i++) asked.push_back({12}), asked.push_back({entryKind(i)});
    ExpectCallsTo(KindDefHalf4_routine, asked);
}

TEST_F(KindFlagsTest, SectionWriteHandsTheStreamToEveryWrite) {
    Plant32(0x0204D538, kN), Plant32(0x0204D744, kN);
    Plant32(0x0204D540, 0x02190200), Plant32(0x0204D53C, 0x02190201);
    // The writer as a double that leaves r0 spoilt, as any callee may: the stream is handed on afresh each time.
    Fake(BitStreamWriteBits_routine.address, [](u32*) { return 0x0BAD0BADu; });
    const u32 stream = 0x021A0000;
    Call(KindFlagSectionWrite_routine, {stream});
    const auto writes = CallsTo(BitStreamWriteBits_routine.address);
    u32 groups = 0;
    for (const auto& w : writes) {
        EXPECT_EQ(w.r0, stream);
        if (w.r1 == 0x02190200 || w.r1 == 0x02190201) groups += w.r2 == 1;
    }
    EXPECT_EQ(groups, 23u);
}

TEST_F(KindFlagsTest, SectionRoundTripsWhatItCarries) {
    Plant32(0x0204D538, kN), Plant32(0x0204D744, kN);
    Plant32(0x0204D540, 0x02190200), Plant32(0x0204D53C, 0x02190201);
    PlantBytes(0x02190200, {1, 0});
    std::mt19937 rng(11);
    for (u32 i = 0; i < 0x20C; i += 4) Plant32(kBlock + i, rng());
    Put8(kBlock + 0x12C, 5), Put8(kBlock + 0x12D, 0), Put8(kBlock + 0x143, 0xC5);
    const std::vector<u8> before = Bytes(kBlock, 0x20C);
    const u32 stream = 0x021A0000, buffer = 0x021A0100;
    OpenStream(stream, buffer, 503);
    MemoryWatch write = WatchMemory();
    Call(KindFlagSectionWrite_routine, {stream});
    constexpr u32 kBits = 2 * kN + 31 + 23 + 1260 + 32 + 128;
    EXPECT_EQ(Peek32(stream + 12), kBits);
    // The stream's position after the section's bits.
    const std::vector<ChangedBytes> moved = {At32(stream, buffer + kBits / 8), At32(stream + 8, kBits % 8),
                                             At32(stream + 12, kBits)};
    BitPacker p;
    auto bitOf = [&](u32 off, u32 n) { return before[off + n / 8] >> (n % 8) & 1u; };
    for (u32 n = 0; n < kN; n++) p.Put(bitOf(0, n), 1);
    for (u32 n = 0; n < 31; n++) p.Put(bitOf(0x94, n), 1);
    // Array B is saved by base form: kinds 600 and above repeat bits 0 on.
    for (u32 n = 0; n < kN; n++) p.Put(bitOf(0x98, n >= 600 ? n - 600 : n), 1);
    for (u32 i = 0; i < 23; i++) p.Put(before[0x12C + i] != 0, 1);
    for (u32 i = 0; i < 180; i++) p.Put(before[0x143 + i], 7);
    p.Put(Peek32(kBlock + 0x1F8), 32);
    for (u32 i = 0; i < 16; i++) p.Put(before[0x1FC + i], 8);
    EXPECT_EQ(Bytes(buffer, 500), p.Bytes(500));
    write.ExpectChanges(moved + std::vector<ChangedBytes>{{buffer, p.Bytes(kBits / 8 + 1)}});

    Fill(kBlock, 0x20C, 0xEE);
    OpenStream(stream, buffer, 503, false);
    // The whole block as read back: the arrays to their counts, bit 31 of the flags clear, the booleans as 0 or 1,
    // the values to 7 bits, the byte after them cleared.
    std::vector<u8> back(0x20C, 0);
    auto setBit = [&](u32 off, u32 n) { back[off + n / 8] |= static_cast<u8>(1u << (n % 8)); };
    for (u32 n = 0; n < kN; n++)
        if (bitOf(0, n)) setBit(0, n);
    for (u32 n = 0; n < 31; n++)
        if (bitOf(0x94, n)) setBit(0x94, n);
    for (u32 n = 0; n < 600; n++)
        if (bitOf(0x98, n)) setBit(0x98, n);
    for (u32 i = 0; i < 23; i++) back[0x12C + i] = before[0x12C + i] != 0;
    for (u32 i = 0; i < 180; i++) back[0x143 + i] = before[0x143 + i] & 0x7F;
    for (u32 i = 0x1F8; i < 0x20C; i++) back[i] = before[i];
    MemoryWatch read = WatchMemory();
    Call(KindFlagSectionRead_routine, {stream});
    read.ExpectChanges(moved + std::vector<ChangedBytes>{{kBlock, back}});
    for (u32 n = 0; n < 1184; n++) {
        ASSERT_EQ(Bit(0, n), n < kN && bitOf(0, n)) << "A " << n;
        ASSERT_EQ(Bit(0x98, n), n < 600 && bitOf(0x98, n)) << "B " << n;
    }
    const u32 flags = before[0x94] | before[0x95] << 8 | before[0x96] << 16 | static_cast<u32>(before[0x97]) << 24;
    EXPECT_EQ(Peek32(kBlock + 0x94), flags & 0x7FFFFFFF) << "bit 31 comes back clear";
    EXPECT_EQ(Peek8(kBlock + 0x12C), 1u) << "a boolean of 5 comes back as 1";
    EXPECT_EQ(Peek8(kBlock + 0x12D), 0u);
    EXPECT_EQ(Peek8(kBlock + 0x143), 0x45u);
    EXPECT_EQ(Peek8(kBlock + 0x1F7), 0u);
    EXPECT_EQ(Bytes(kBlock + 0x1F8, 20), std::vector<u8>(before.begin() + 0x1F8, before.end()));
}

TEST_F(KindFlagsTest, StartupCallRunsTheFileRoutineUnderTheLock) {
    Plant32(0x0204D798, 0x4455);
    for (const fen::Routine* r : {&FileAccessBegin_routine, &FileInitVeneer_routine, &FileAccessEnd_routine})
        Spy(r->address);
    MemoryWatch watch = WatchMemory();
    Call(StartupLockedCall_routine, {});
    watch.ExpectUnchanged();
    EXPECT_EQ(callLog.Order(), (std::vector<u32>{FileAccessBegin_routine.address, FileInitVeneer_routine.address,
                                                 FileAccessEnd_routine.address}));
    EXPECT_EQ(CallsTo(FileInitVeneer_routine.address)[0].r0, 0x4455u);
}

} // namespace
} // namespace kind_flags_test
