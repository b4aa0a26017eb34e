// The entry block's save section against a host bit packer written from the
// field table, and a round trip that drops what the format does not keep.
#include "game/main/state/tests/save_fakes.h"
#include "game/main/scene/tests/scene_fixture.h"

namespace save_section_test {
namespace {
using namespace scenetest;
using state2test::BitPacker;

constexpr u32 kImage = 0x02179000, kSectionBytes = 567;

class SceneSaveSectionTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        PlantAnchorPools({0x0205FD84, 0x0205FC1C});
        // The game's own stream and pair routines, recorded.
        Through(BitStreamInit_routine.address, &BitStreamInit);
        Through(BitStreamInitClear_routine.address, &BitStreamInitClear);
        Through(BitStreamWriteBits_routine.address, &BitStreamWriteBits);
        Through(BitStreamReadBits_routine.address, &BitStreamReadBits);
        Through(BitStreamWritePair_routine.address, &BitStreamWritePair);
        Through(BitStreamReadPair_routine.address, &BitStreamReadPair);
        Through(BitStreamEnd_routine.address, &BitStreamEnd);
        Plant32(0x020509B8, MemZero8_routine.address); // the clearing stream's fill routine
        Returns(Rand16Next_routine.address, 0x4321);
        Plant32(0x02063500, kScratch + 0xF00); // StoreWordArg's word
    }
    static void Pack(BitPacker& p, const Entry& e, u32 symbol) {
        p.Put(e.state, 4), p.Put(e.kind, 4), p.Put(e.variant, 4);
        p.Put(static_cast<u32>(e.idA), 11), p.Put(static_cast<u32>(e.idB), 11), p.Put(static_cast<u32>(e.idC), 11);
        p.Put(static_cast<u32>(e.idD), 10), p.Put(e.paramKind, 4), p.Put(e.param, 11);
        p.Put(e.extra == 1 ? 1 : 0, 1), p.Put(e.extraValue, 11), p.Put(e.random, 24);
        p.Put(e.key, 8), p.Put(e.key2, 8), p.Put(symbol, 8);
    }
    // The bytes a load leaves in an entry's kept fields: each at its width, in whole bytes.
    static std::vector<ChangedBytes> Loaded(u32 a, const Entry& e, u32 symbol) {
        using namespace scene;
        const u32 random = e.random & 0xFFFFFF;
        return {At8(a + kEntryState, e.state & 0xF),
                At8(a + kEntryKind, e.kind & 0xF),
                At8(a + kEntryVariant, e.variant & 0xF),
                At16(a + kEntryIdA, static_cast<u32>(e.idA) & 0x7FF),
                At16(a + kEntryIdB, static_cast<u32>(e.idB) & 0x7FF),
                At16(a + kEntryIdC, static_cast<u32>(e.idC) & 0x7FF),
                At16(a + kEntryIdD, static_cast<u32>(e.idD) & 0x3FF),
                At8(a + kEntryParamKind, e.paramKind & 0xF),
                At16(a + kEntryParam, e.param & 0x7FF),
                At8(a + kEntryExtra, e.extra == 1 ? 1 : 0),
                At16(a + kEntryExtraValue, e.extraValue & 0x7FF),
                {a + kEntryRandom,
                 {static_cast<u8>(random), static_cast<u8>(random >> 8), static_cast<u8>(random >> 16)}},
                At8(a + kEntryKey, e.key),
                At8(a + kEntryKey2, e.key2),
                At8(a + kEntrySymbol, symbol)};
    }
};

const Entry kSample{.state = 5,
                    .kind = 11,
                    .variant = 3,
                    .key = 0x9A,
                    .key2 = 7,
                    .random = 0x00ABCDEF,
                    .idA = 600,
                    .idB = 2047,
                    .idC = 1,
                    .idD = 1023,
                    .paramKind = 6,
                    .param = 1500,
                    .extra = 1,
                    .extraValue = 300};

TEST_F(SceneSaveSectionTest, SectionMatchesTheHostPacker) {
    Fill(kBlock, 0x400, 0);
    BitPacker packer;
    const u32 offsets[] = {0x000, 0x100, 0x200};
    u32 n = 0;
    for (u32 area : offsets)
        for (u32 i = 0; i < 8; i++, n++) {
            Entry e = kSample;
            e.key = n, e.random = 0x10000 * n + 3;
            PutEntry(kBlock + area + 32 * i, e);
            Put8(kBlock + area + 32 * i + 0x0C, n);
            Pack(packer, e, n);
        }
    for (u32 area : {0x300u, 0x320u}) {
        PutEntry(kBlock + area, kSample);
        Pack(packer, kSample, 0);
    }
    for (u32 i = 0; i < 16; i++) {
        const u32 rec = kBlock + 0x340 + 12 * i;
        Plant32(rec + 8, 0xD1D2D3D4 + i);
        Plant32(rec + 4, 0x00C1C2C3 + i);
        Put8(rec, 0xA0 + i);
        Put8(rec + 1, i);
        packer.Put(0xD1D2D3D4 + i, 32), packer.Put(0x00C1C2C3 + i, 24), packer.Put(0xA0 + i, 8), packer.Put(i, 8);
    }
    ASSERT_EQ(packer.Size(), 4532u);
    Fill(kImage, kSectionBytes + 8, 0xEE);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Entry32BlockSave_routine, {kImage, kSectionBytes}).r0, 4u);
    watch.ExpectChanges({{kImage, packer.Bytes(kSectionBytes)}}); // nothing past the section, the block as it was
    // The stream is the routine's own, over the image and its size, and ended once.
    const fentest::Call init = CallsTo(BitStreamInitClear_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{init.r1, init.r2}), (std::vector<u32>{kImage, kSectionBytes}));
    ExpectCallsTo(BitStreamEnd_routine.address, {{init.r0}});
}

// One entry: its 130 bits appended to the stream, the extra flag as one bit set only for 1.
TEST_F(SceneSaveSectionTest, OneEntryAppendsItsBits) {
    constexpr u32 kStream = 0x0217C000, kBuffer = 0x0217C100, kOne = 0x0217C200;
    for (u32 extra : {0u, 1u, 2u}) {
        SCOPED_TRACE(extra);
        Entry e = kSample;
        e.extra = extra;
        e.idA = 3000; // 11 bits keep 3000 - 2048
        PlantDistinct(kOne, 32, 5);
        PutEntry(kOne, e);
        Put8(kOne + 0x0C, 0xC3);
        Plant32(kStream, kBuffer), Plant32(kStream + 4, kBuffer + 24), Plant32(kStream + 8, 0),
            Plant32(kStream + 12, 0);
        Fill(kBuffer, 24, 0);
        BitPacker packer;
        Pack(packer, e, 0xC3);
        ASSERT_EQ(packer.Size(), 130u);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(Entry32Write_routine, {kStream, kOne});
        watch.ExpectChanges({{kBuffer, packer.Bytes(17)},
                             At32(kStream, kBuffer + 16),
                             At32(kStream + 8, 2),
                             At32(kStream + 12, 130)});
        // Each field from its own place at its own width; the extra flag as one of the two bytes of the
        // writer's frame (0 at its SP, 0xFF above), below the three saved words.
        using namespace scene;
        const u32 frame = kStackTop - 3 * 4 - 8, bits = BitStreamWriteBits_routine.address;
        std::vector<fentest::CallRow> calls;
        for (const auto& [at, width] : std::initializer_list<std::pair<u32, u32>>{{kEntryState, 4},
                                                                                  {kEntryKind, 4},
                                                                                  {kEntryVariant, 4},
                                                                                  {kEntryIdA, 11},
                                                                                  {kEntryIdB, 11},
                                                                                  {kEntryIdC, 11},
                                                                                  {kEntryIdD, 10},
                                                                                  {kEntryParamKind, 4},
                                                                                  {kEntryParam, 11}})
            calls.push_back({bits, {kStream, kOne + at, width}});
        calls.push_back({bits, {kStream, frame + (extra == 1 ? 1u : 0u), 1}});
        calls.push_back({bits, {kStream, kOne + kEntryExtraValue, 11}});
        calls.push_back({bits, {kStream, kOne + kEntryRandom, 24}});
        calls.push_back({BitStreamWritePair_routine.address, {kStream, kOne + kEntryKey}});
        calls.push_back({bits, {kStream, kOne + kEntryKey, 8}}); // the pair's own two bytes
        calls.push_back({bits, {kStream, kOne + kEntryKey + 1, 8}});
        calls.push_back({bits, {kStream, kOne + kEntrySymbol, 8}});
        ExpectCallList(calls);
        // The two flag bytes are stored one byte each (a halfword 0 under the 0xFF shows only so).
        std::vector<BusStore> flags;
        for (const BusStore& st : watch.StackStores())
            if (st.address == frame || st.address == frame + 1) flags.push_back(st);
        EXPECT_EQ(flags, (std::vector<BusStore>{{frame, 1, 0}, {frame + 1, 1, 0xFF}}));
    }
}

// One entry read back from its 130 bits: every kept field at its width over a planted entry, the extra
// flag through a byte of the reader's own frame, each field one read of its width in the table's order.
TEST_F(SceneSaveSectionTest, OneEntryReadsItsBits) {
    using namespace scene;
    constexpr u32 kStream = 0x0217C000, kBuffer = 0x0217C100, kOne = 0x0217C200;
    for (u32 extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        Entry e = kSample;
        e.extra = extra;
        e.key = 0xE5, e.key2 = 0x8B; // both past a signed byte
        BitPacker packer;
        Pack(packer, e, 0xC3);
        ASSERT_EQ(packer.Size(), 130u);
        PlantBytes(kBuffer, packer.Bytes(17));
        PlantDistinct(kOne, 32, 9); // every byte set: the fields a read leaves alone keep theirs
        Plant32(kStream, kBuffer), Plant32(kStream + 4, kBuffer + 24), Plant32(kStream + 8, 0),
            Plant32(kStream + 12, 0);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(Entry32Read_routine, {kStream, kOne});
        watch.ExpectChanges(Loaded(kOne, e, 0xC3) + std::vector<ChangedBytes>{At32(kStream, kBuffer + 16),
                                                                              At32(kStream + 8, 2),
                                                                              At32(kStream + 12, 130)});
        // (stream, destination, bits) for each field, the key pair as one (stream, destination) and its
        // two bytes.
        const std::vector<fentest::Call> flag = CallsTo(BitStreamReadBits_routine.address);
        ASSERT_EQ(flag.size(), 15u);
        const u32 local = flag[9].r1;
        EXPECT_EQ(local, flag[9].sp) << "the flag bit goes into the reader's own frame";
        const auto bits = [&](u32 to, u32 n) -> CallRow {
            return {BitStreamReadBits_routine.address, {kStream, to, n}};
        };
        ExpectCallList({bits(kOne + kEntryState, 4),
                        bits(kOne + kEntryKind, 4),
                        bits(kOne + kEntryVariant, 4),
                        bits(kOne + kEntryIdA, 11),
                        bits(kOne + kEntryIdB, 11),
                        bits(kOne + kEntryIdC, 11),
                        bits(kOne + kEntryIdD, 10),
                        bits(kOne + kEntryParamKind, 4),
                        bits(kOne + kEntryParam, 11),
                        bits(local, 1),
                        bits(kOne + kEntryExtraValue, 11),
                        bits(kOne + kEntryRandom, 24),
                        {BitStreamReadPair_routine.address, {kStream, kOne + kEntryKey}},
                        bits(kOne + kEntryKey, 8),
                        bits(kOne + kEntryKey + 1, 8),
                        bits(kOne + kEntrySymbol, 8)});
    }
}

TEST_F(SceneSaveSectionTest, RoundTripKeepsTheKeptFields) {
    Fill(kBlock, 0x400, 0);
    Entry e = kSample;
    e.idA = 3000; // 11 bits keep 3000 - 2048
    e.idD = -1;   // 10 bits: 1023
    e.extra = 2;  // written as 0
    PutEntry(kBlock + 0x100 + 64, e);
    Put8(kBlock + 0x100 + 64 + 0x0C, 0x77);
    Put8(kBlock + 0x100 + 64 + 0x0B, 0x5B);
    for (u32 i = 0; i < 16; i++) {
        const u32 rec = kBlock + 0x340 + 12 * i;
        Plant32(rec + 8, 0xD1D2D3D4 + i), Plant32(rec + 4, 0x00C1C2C3 + i), Put8(rec, 0xA0 + i), Put8(rec + 1, i);
    }
    Call(Entry32BlockSave_routine, {kImage, kSectionBytes});
    Fill(kBlock, 0x400, 0x99);
    Plant32(kScratch + 0xF00, 0x99999999);
    MemoryWatch watch = WatchMemory();
    callLog.calls.clear();
    EXPECT_EQ(Call(Entry32BlockLoad_routine, {kImage, kSectionBytes}).r0, 4u);
    const fentest::Call init = CallsTo(BitStreamInit_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{init.r1, init.r2}), (std::vector<u32>{kImage, kSectionBytes}));
    ExpectCallsTo(BitStreamEnd_routine.address, {{init.r0}});
    // Every entry's kept fields at their widths (ids cut to 11 and 10 bits, an extra flag of 2 back as 0);
    // bytes +3, +7, +0x0B, +0x0D, +0x17, +0x1B, +0x1E, +0x1F keep the filler.
    const u32 back = kBlock + 0x100 + 64;
    std::vector<ChangedBytes> effect;
    for (u32 i = 0; i < 26; i++) {
        const u32 a = kBlock + 32 * i;
        for (const ChangedBytes& c : a == back ? Loaded(a, e, 0x77) : Loaded(a, Entry{}, 0)) effect.push_back(c);
    }
    // Every history record: digest, random, key and byte +1; +2, +3, +7 not kept.
    for (u32 i = 0; i < 16; i++) {
        const u32 rec = kBlock + 0x340 + 12 * i, random = 0x00C1C2C3 + i;
        effect.insert(
            effect.end(),
            {At32(rec + 8, 0xD1D2D3D4 + i),
             {rec + 4, {static_cast<u8>(random), static_cast<u8>(random >> 8), static_cast<u8>(random >> 16)}},
             At8(rec, 0xA0 + i),
             At8(rec + 1, i)});
    }
    effect.push_back(At32(kScratch + 0xF00, 0x4321)); // a load stores a fresh random word
    watch.ExpectChanges(effect);
    // A reset block survives unchanged in its kept fields.
    PlantAnchorPools({0x0205C850});
    Call(Entry32BlockReset_routine, {});
    Call(Entry32BlockSave_routine, {kImage, kSectionBytes});
    const std::vector<u8> before = Bytes(kBlock + 0x340, 12);
    Call(Entry32BlockLoad_routine, {kImage, kSectionBytes});
    EXPECT_EQ(Peek8(kBlock + 0x100 + 4), 0xFFu);
    EXPECT_EQ(Peek8(kBlock + 0x340), 0xFFu);
    EXPECT_EQ(Peek8(kBlock + 0x341), 1u);
    EXPECT_EQ(Bytes(kBlock + 0x340, 12), before);
}

} // namespace
} // namespace save_section_test
