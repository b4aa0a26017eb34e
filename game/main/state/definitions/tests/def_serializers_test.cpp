// The slot and instance serializers against a host bit packer built from the
// field tables, and their round trip through the readers.
#include <random>

#include "game/main/state/tests/save_fakes.h"

namespace def_serializers_test {
namespace {

using namespace state2test;

constexpr u32 kStream = 0x02170000, kBuf = 0x02170100, kBufSize = 32, kSlots = 0x02171000, kInsts = 0x02172000;

struct InstFields {
    u32 flags, flags2, id, count, extra, byte1;
};

class DefInstSerializerTest : public State2Test {
protected:
    void Open() {
        Fill(kBuf, kBufSize, 0);
        Reopen();
    }
    void Reopen() {
        const u32 words[4] = {kBuf, kBuf + kBufSize, 0, 0};
        for (u32 i = 0; i < 4; i++) Plant32(kStream + 4 * i, words[i]);
    }
    u32 BitCount() { return Peek32(kStream + 12); }
    // The stream's words after `bits` bits from the buffer's start.
    static std::vector<ChangedBytes> StreamAt(u32 bits) {
        return {At32(kStream, kBuf + bits / 8), At32(kStream + 8, bits % 8), At32(kStream + 12, bits)};
    }
    void PutInst(u32 at, const InstFields& i) {
        Put8(at, i.flags);
        Put8(at + 1, i.byte1);
        Put16(at + 2, i.flags2);
        Put16(at + 4, i.id);
        Put8(at + 6, i.count);
        Put8(at + 7, i.extra);
    }
    static void PackInst(BitPacker& p, const InstFields& i) {
        p.Put(i.flags, 4);
        p.Put(i.flags2, 1);
        p.Put(i.id, 10);
        p.Put(i.count, 7);
        p.Put(i.extra, 7);
    }
};

TEST_F(DefInstSerializerTest, SlotsAreTwentyOneBitsEach) {
    std::mt19937 gen(7);
    for (int round = 0; round < 20; round++) {
        BitPacker want;
        for (u32 i = 0; i < 4; i++) {
            const u32 flags = gen() & 0xFF, id = gen() & 0xFFFF, extra = gen() & 0xFF;
            Put8(kSlots + 6 * i, flags);
            Put8(kSlots + 6 * i + 1, gen() & 0xFF);
            Put16(kSlots + 6 * i + 2, id);
            Put8(kSlots + 6 * i + 4, extra);
            want.Put(flags, 4);
            want.Put(id, 10);
            want.Put(extra, 7);
        }
        Open();
        MemoryWatch watch = WatchMemory();
        Call(DefSlotsWrite_routine, {kStream, kSlots});
        ASSERT_EQ(BitCount(), 84u);
        ASSERT_EQ(Bytes(kBuf, kBufSize), want.Bytes(kBufSize)) << round;
        // The four slots, to the last, and nothing past the 84 bits.
        watch.ExpectChanges(StreamAt(84) + std::vector<ChangedBytes>{{kBuf, want.Bytes(11)}});
    }
}

TEST_F(DefInstSerializerTest, SlotReadReplacesOnlyTheStoredBytes) {
    const u32 stored[4][3] = {{0xFF, 1030, 200}, {0x13, 5, 0}, {0x00, 1023, 127}, {0x0A, 0, 1}};
    for (u32 i = 0; i < 4; i++) {
        Put8(kSlots + 6 * i, stored[i][0]);
        Put16(kSlots + 6 * i + 2, stored[i][1]);
        Put8(kSlots + 6 * i + 4, stored[i][2]);
    }
    Open();
    Call(DefSlotsWrite_routine, {kStream, kSlots});
    Fill(kSlots, 24, 0xFF);
    Put8(kSlots + 1, 0x5A);
    Reopen();
    MemoryWatch watch = WatchMemory();
    Call(DefSlotsRead_routine, {kStream, kSlots});
    // Bytes +1 and +5 of every slot stay; the last slot's too.
    std::vector<ChangedBytes> want = StreamAt(84);
    for (u32 i = 0; i < 4; i++)
        want.insert(want.end(),
                    {At8(kSlots + 6 * i, stored[i][0] & 0xF), At16(kSlots + 6 * i + 2, stored[i][1] & 0x3FF),
                     At8(kSlots + 6 * i + 4, stored[i][2] & 0x7F)});
    watch.ExpectChanges(want);
}

TEST_F(DefInstSerializerTest, InstancesKeepTwentyNineBitsAndTheBlockByte) {
    const InstFields insts[4] = {
        {0x91, 0x0701, 1030, 200, 0x85, 0x33}, // mark and bit 4 dropped, +2 keeps bit 0, id 6, count 72
        {0x0F, 0xFFFE, 1023, 127, 127, 0x44},
        {0x00, 0x0000, 0, 0, 0, 0x55},
        {0x6A, 0x0021, 513, 99, 64, 0x66},
    };
    for (u32 i = 0; i < 4; i++) PutInst(kInsts + 8 * i, insts[i]);
    Put8(kInsts + 32, 0xC3);
    BitPacker want;
    for (const InstFields& i : insts) PackInst(want, i);
    want.Put(0xC3, 8);
    Open();
    MemoryWatch write = WatchMemory();
    Call(DefInstsWrite_routine, {kStream, kInsts});
    EXPECT_EQ(want.Size(), 124u);
    std::vector<ChangedBytes> written = StreamAt(124);
    written.push_back({kBuf, want.Bytes(16)});
    write.ExpectChanges(written);
    const std::vector<u8> image = Bytes(kBuf, kBufSize);

    Fill(kInsts, 40, 0xEE);
    Reopen();
    MemoryWatch read = WatchMemory();
    Call(DefInstsRead_routine, {kStream, kInsts});
    // The block byte ends the read; nothing past it.
    std::vector<ChangedBytes> got = StreamAt(124);
    got.push_back({kInsts, {0x01, 0, 0x01, 0, 6, 0, 72, 5,    0x0F, 0,    0x00, 0, 0xFF, 3,  127, 127, 0,
                            0,    0, 0,    0, 0, 0, 0,  0x0A, 0,    0x01, 0,    1, 2,    99, 64,  0xC3}});
    read.ExpectChanges(got);

    // What was read writes the same 124 bits again.
    Open();
    Call(DefInstsWrite_routine, {kStream, kInsts});
    EXPECT_EQ(Bytes(kBuf, kBufSize), image);
}

TEST_F(DefInstSerializerTest, SingleEntriesContinueTheStream) {
    // A slot after an instance starts at bit 29.
    const InstFields inst{0x05, 0x0001, 700, 33, 9, 0};
    PutInst(kInsts, inst);
    Put8(kSlots, 0x03);
    Put16(kSlots + 2, 0x2AB);
    Put8(kSlots + 4, 0x55);
    BitPacker want;
    PackInst(want, inst);
    want.Put(0x03, 4);
    want.Put(0x2AB, 10);
    want.Put(0x55, 7);
    Open();
    MemoryWatch write = WatchMemory();
    Call(DefInstWrite_routine, {kStream, kInsts});
    EXPECT_EQ(BitCount(), 29u);
    Call(DefSlotWrite_routine, {kStream, kSlots});
    EXPECT_EQ(Bytes(kBuf, kBufSize), want.Bytes(kBufSize));
    write.ExpectChanges(StreamAt(50) + std::vector<ChangedBytes>{{kBuf, want.Bytes(7)}});
    Fill(kInsts, 8, 0xFF);
    Reopen();
    MemoryWatch read = WatchMemory();
    Call(DefInstRead_routine, {kStream, kInsts});
    Call(DefSlotRead_routine, {kStream, kSlots + 6});
    // The instance whole, the slot's three fields; the slot's bytes +1 and +5 are not its.
    read.ExpectChanges(StreamAt(50) +
                       std::vector<ChangedBytes>{{kInsts, {0x05, 0, 0x01, 0, 700 & 0xFF, 700 >> 8, 33, 9}},
                                                 At8(kSlots + 6, 0x03),
                                                 At16(kSlots + 8, 0x2AB),
                                                 At8(kSlots + 10, 0x55)});
    EXPECT_EQ(Bytes(kInsts, 8), (std::vector<u8>{0x05, 0, 0x01, 0, 700 & 0xFF, 700 >> 8, 33, 9}));
    EXPECT_EQ(Peek16(kSlots + 8), 0x2ABu);
    EXPECT_EQ(BitCount(), 50u);
}

} // namespace
} // namespace def_serializers_test
