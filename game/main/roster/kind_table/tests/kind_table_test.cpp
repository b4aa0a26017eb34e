// The kind table's accessors against a host reading of planted entries, the
// side tables by kind mod 600, and the loader and start-up.
#include "game/main/roster/tests/roster_fixture.h"

namespace kind_table_test {
namespace {
using namespace rostertest;

enum class Width { U8, U16, S16, Bit };
struct Field {
    const fen::Routine* routine;
    u32 offset;
    Width width;
    u32 bit = 0;
};

class KindTableTest : public RosterTest {
protected:
    // Every byte of an entry is a function of the kind and the offset.
    static u8 Pattern(s32 kind, u32 offset) { return static_cast<u8>(kind * 7 + offset * 13 + 0x80); }
    void PlantEntry(s32 kind) {
        for (u32 o = 0; o < roster::kKindEntrySize; o++) KindByte(kind, o, Pattern(kind, o));
    }
    u32 Expected(s32 kind, const Field& fd) {
        const u32 b0 = Pattern(kind, fd.offset), b1 = Pattern(kind, fd.offset + 1);
        switch (fd.width) {
        case Width::U8: return b0;
        case Width::U16: return b0 | b1 << 8;
        case Width::S16: return static_cast<u32>(static_cast<s32>(static_cast<s16>(b0 | b1 << 8)));
        case Width::Bit: return b0 >> fd.bit & 1;
        }
        return 0;
    }
};

TEST_F(KindTableTest, EveryAccessorReadsItsFieldOfTheSignExtendedLow16BitKind) {
    const Field fields[] = {
        {&KindDefHalf16_routine, 16, Width::U16},        {&KindDefHalf16B_routine, 16, Width::U16},
        {&KindDefHalf16C_routine, 16, Width::U16},       {&KindDefHalf4_routine, 4, Width::S16},
        {&KindDefByte18_routine, 18, Width::U8},         {&KindDefByte19_routine, 19, Width::U8},
        {&KindDefByte46_routine, 46, Width::U8},         {&KindDefHalf6_routine, 6, Width::S16},
        {&KindDefByte22_routine, 22, Width::U8},         {&KindDefFlag26Bit4_routine, 26, Width::Bit, 4},
        {&KindDefByte47_routine, 47, Width::U8},         {&KindDefHalf40_routine, 40, Width::U16},
        {&KindDefHalf42_routine, 42, Width::U16},        {&KindDefHalf32_routine, 32, Width::U16},
        {&KindDefFlag26Bit5_routine, 26, Width::Bit, 5}, {&KindDefFlag26Bit6_routine, 26, Width::Bit, 6},
        {&KindDefHalf8_routine, 8, Width::S16},          {&KindDefHalf34_routine, 34, Width::S16},
        {&KindDefHalf30_routine, 30, Width::S16},        {&KindDefByte23_routine, 23, Width::U8},
        {&KindDefByte49_routine, 49, Width::U8},         {&KindDefFlag26Bit7_routine, 26, Width::Bit, 7},
        {&KindDefHalf50_routine, 50, Width::S16}};
    struct Kind {
        u32 r0;
        s32 entry;
    } kinds[] = {{0, 0}, {5, 5}, {0x10005, 5}, {600, 600}, {1201, 1201}};
    for (const Kind& k : kinds) PlantEntry(k.entry);
    MemoryWatch watch = WatchMemory(); // the accessors read, nothing stored
    for (const Kind& k : kinds)
        for (const Field& fd : fields) {
            SCOPED_TRACE(testing::Message() << "r0 " << k.r0 << " field +" << fd.offset);
            EXPECT_EQ(Call(*fd.routine, {k.r0}).r0, Expected(k.entry, fd));
        }
    // The indexed bytes add r1 unscaled.
    const Field indexed[] = {{&KindDefByte36At_routine, 36, Width::U8},
                             {&KindDefByte38At_routine, 38, Width::U8},
                             {&KindDefByte20At_routine, 20, Width::U8},
                             {&KindDefByte24At_routine, 24, Width::U8}};
    for (const Field& fd : indexed)
        for (u32 i : {0u, 1u}) EXPECT_EQ(Call(*fd.routine, {5, i}).r0, Pattern(5, fd.offset + i)) << fd.offset;
    watch.ExpectUnchanged();
}

TEST_F(KindTableTest, IndexedScaledAndCopiedFields) {
    for (u32 j = 0; j < 4; j++) KindHalf(9, 52 + 2 * j, 0x100 + j);
    KindHalf(9, 50, 0xFFFE); // r1 = -1 reads the halfword before +52
    struct Case {
        s32 index;
        s32 expected;
    } halves[] = {{0, 0x100}, {4, 0x100}, {5, 0x101}, {7, 0x103}, {-1, -2}};
    for (const Case& c : halves)
        EXPECT_EQ(static_cast<s32>(CallChanging(KindDefHalf52At_routine, {9, static_cast<u32>(c.index)}, {})),
                  c.expected)
            << c.index;

    struct Scaled {
        s32 base, n, expected;
    } scaled[] = {{20, 6, 30}, {20, 1, 20}, {-15, 2, -16}, {100, 0, 90}, {0x190, 3, 480}, {-0x1F0, 2, -545}};
    for (const Scaled& c : scaled) {
        KindHalf(9, 28, static_cast<u32>(c.base));
        EXPECT_EQ(static_cast<s32>(CallChanging(KindDefHalf28Scaled_routine, {9, static_cast<u32>(c.n)}, {})),
                  c.expected)
            << c.base << " x " << c.n;
    }

    KindByte(9, 48, 0x97);
    EXPECT_EQ(CallChanging(KindDefByte48Double_routine, {9}, {}), 0x2Eu);

    for (u32 j = 0; j < 4; j++) KindHalf(9, 8 + 2 * j, 0xA000 + j), KindHalf(9, 60 + 2 * j, 0x8000 + j);
    MemoryWatch watch = WatchMemory();
    Call(KindDefHalves8Copy_routine, {kData, 9});
    Call(KindDefHalves60Copy_routine, {9, kData + 16});
    std::vector<ChangedBytes> copies;
    for (u32 j = 0; j < 4; j++)
        copies.push_back(At16(kData + 2 * j, 0xA000 + j)), copies.push_back(At16(kData + 16 + 2 * j, 0x8000 + j));
    watch.ExpectChanges(copies); // four halfwords each, nothing past
}

TEST_F(KindTableTest, SideTablesUseKindMod600) {
    constexpr u32 kByMod = kData, kPair = kData + 0x800;
    Plant32(0x02052818, kByMod);
    Plant32(0x02052838, kPair);
    struct Case {
        u32 byte, cls;
    } cases[] = {{0, 0}, {1, 6}, {5, 6}, {6, 6}, {7, 7}, {0xFF, 0xFF}};
    for (const Case& c : cases) {
        Put8(kByMod + 2 * 3, c.byte);
        EXPECT_EQ(CallChanging(KindDefByteByMod_routine, {603}, {}), c.cls) << c.byte;
        Put8(kPair + 2 * 3, c.byte), Put8(kPair + 2 * 2, 0x55); // 603 mod 601 would be entry 2
        EXPECT_EQ(CallChanging(KindDefPairByte_routine, {3}, {}), c.byte * 512) << c.byte;
        EXPECT_EQ(CallChanging(KindDefPairByte_routine, {603}, {}), c.byte * 512) << c.byte;
    }
    Put8(kByMod, 7);
    EXPECT_EQ(CallChanging(KindDefByteByMod_routine, {600}, {}), 7u) << "600 uses entry 0";
}

TEST_F(KindTableTest, StartUpLoadsTheTableAndOnlyEmptyAuxiliaryBuffers) {
    constexpr u32 kTableBuffer = kKindRec + 12, kAuxA = kData, kAuxB = kData + 8, kWord = kData + 16,
                  kHalf = kData + 20, kStartup = 0x02070000;
    Plant32(0x02052388, kTableBuffer), Plant32(0x0205238C, 0x02131000);
    Plant32(0x02052C2C, kAuxA), Plant32(0x02052C30, 0x02131100);
    Plant32(0x02052C34, kAuxB), Plant32(0x02052C38, 0x02131200);
    Plant32(0x02052390, kKindRec);
    Plant32(0x02052C68, 0x00015A5A), Plant32(0x02052C6C, kWord), Plant32(0x02052C70, kHalf);
    Plant32(0x020560C4, kStartup);
    Put16(kHalf, 0xFFFF);
    PlantZero(kAuxA, 8);        // not loaded yet
    Plant32(kAuxB, 0x02150000); // already loaded
    u32 nextData = 0x02160000;
    Fake(FileLoadToBuffer_routine.address, [&](u32* r) {
        Plant32(r[0], nextData), Plant32(r[0] + 4, 0x100);
        nextData += 0x1000;
    });
    Spy(kStartup);
    MemoryWatch watch = WatchMemory();
    Call(KindModuleInit_routine, {});
    // The table record's two words, the pool word and the cleared half; the loads' own buffer pairs.
    watch.ExpectChanges({At32(kKindRec + 4, 0x02160000), At32(kKindRec, 0x02160008), At32(kWord, 0x00015A5A),
                         At16(kHalf, 0), At32(kTableBuffer, 0x02160000), At32(kTableBuffer + 4, 0x100),
                         At32(kAuxA, 0x02161000), At32(kAuxA + 4, 0x100)});

    const auto loads = CallsTo(FileLoadToBuffer_routine.address);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].r0, kTableBuffer);
    EXPECT_EQ(loads[0].r1, 0x02131000u);
    EXPECT_EQ(loads[1].r0, kAuxA);
    EXPECT_EQ(loads[1].r1, 0x02131100u);
    EXPECT_EQ(loads[0].r2, 0u);
    EXPECT_EQ(loads[1].r2, 0u);
    EXPECT_EQ(Peek32(kKindRec + 4), 0x02160000u);
    EXPECT_EQ(Peek32(kKindRec + 0), 0x02160008u) << "entries follow the 8-byte header";
    EXPECT_EQ(Peek32(kWord), 0x00015A5Au);
    EXPECT_EQ(Peek16(kHalf), 0u);
    ASSERT_EQ(CallsTo(kStartup).size(), 1u);
    EXPECT_EQ(CallsTo(kStartup)[0].r0, 0u);
    EXPECT_EQ(Peek32(kAuxB), 0x02150000u);

    callLog.calls.clear();
    CallChanging(KindAuxFilesLoad_routine, {}, {});
    EXPECT_TRUE(CallsTo(FileLoadToBuffer_routine.address).empty()) << "both buffers hold data now";

    // Only the second buffer empty: it is cleared and loaded from its own path.
    Plant32(kAuxB, 0), Plant32(kAuxB + 4, 0x777);
    MemoryWatch second = WatchMemory();
    Call(KindAuxFilesLoad_routine, {});
    second.ExpectChanges({At32(kAuxB, 0x02162000), At32(kAuxB + 4, 0x100)});
    ExpectCallsTo(FileLoadToBuffer_routine, {{kAuxB, 0x02131200, 0}});
}

// The loader on its own: the file's data word becomes the record's data word and, 8 bytes on, the
// table pointer (a sum that carries past a halfword); the auxiliary files, both loaded, stay.
TEST_F(KindTableTest, TableLoadPointsPastTheFileHeaderAndTheStartUpJumpsOnWithZero) {
    constexpr u32 kTableBuffer = kKindRec + 12, kAuxA = kData, kAuxB = kData + 8, kStartup = 0x02070000;
    Plant32(0x02052388, kTableBuffer), Plant32(0x0205238C, 0x02131000);
    Plant32(0x02052C2C, kAuxA), Plant32(0x02052C30, 0x02131100);
    Plant32(0x02052C34, kAuxB), Plant32(0x02052C38, 0x02131200);
    Plant32(0x02052390, kKindRec);
    PlantDistinct(kKindRec, 12, 3);
    Plant32(kAuxA, 0x02150000), Plant32(kAuxB, 0x02151000);
    Fake(FileLoadToBuffer_routine.address, [this](u32* r) { Plant32(r[0], 0x0217FFFC), Plant32(r[0] + 4, 0x100); });
    MemoryWatch watch = WatchMemory();
    Call(KindTableLoad_routine, {});
    watch.ExpectChanges({At32(kKindRec + 4, 0x0217FFFC), At32(kKindRec, 0x02180004), At32(kTableBuffer, 0x0217FFFC),
                         At32(kTableBuffer + 4, 0x100)});
    // (buffer, path, memory kind 0): the table file only, the auxiliary buffers hold data.
    ExpectCallsTo(FileLoadToBuffer_routine, {{kTableBuffer, 0x02131000, 0}});

    // The start-up is a tail jump: its target returns straight to the caller, with r0 = 0.
    Plant32(0x020560C4, kStartup);
    Spy(kStartup);
    callLog.calls.clear();
    CallChanging(RosterStartup_routine, {0x1234}, {});
    const auto jumps = CallsTo(kStartup);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_EQ(jumps[0].r0, 0u);
    EXPECT_EQ(jumps[0].lr, fentest::kTestReturn);
}

} // namespace
} // namespace kind_table_test
