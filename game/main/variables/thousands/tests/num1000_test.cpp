// Numbers held as thousands against hand-worked cases and a host model of the
// 16-bit truncation, and their 32-bit form in a save stream.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace num1000_test {
namespace {
using namespace tablestest;

u32 Pack(s32 whole, s32 th) { return (static_cast<u32>(th) & 0xFFFF) << 16 | (static_cast<u32>(whole) & 0xFFFF); }
s32 Whole(u32 v) { return static_cast<s16>(v & 0xFFFF); }
s32 Th(u32 v) { return static_cast<s16>(v >> 16); }

// Host models: each intermediate kept to 16 bits where the routine stores it.
u32 ModelAdd(u32 a, u32 b) {
    s32 th = static_cast<s16>(Th(a) + Th(b)), w = static_cast<s16>(Whole(a) + Whole(b));
    if (th >= 1000) th = static_cast<s16>(th - 1000), w = static_cast<s16>(w + 1);
    return Pack(w, th);
}
u32 ModelSub(u32 a, u32 b) {
    s32 th = static_cast<s16>(Th(a) - Th(b)), w = static_cast<s16>(Whole(a) - Whole(b));
    if (th < 0) th = static_cast<s16>(th + 1000), w = static_cast<s16>(w - 1);
    if (w < 0) w = 0, th = 0;
    return Pack(w, th);
}

class Num1000Test : public TablesTest {};

TEST_F(Num1000Test, AddSubAndMinOnHandWorkedCases) {
    struct Case {
        const fen::Routine* routine;
        u32 a, b, want;
    } cases[] = {
        {&Num1000Add_routine, Pack(1, 999), Pack(0, 1), Pack(2, 0)},
        {&Num1000Add_routine, Pack(0, 999), Pack(0, 999), Pack(1, 998)},
        {&Num1000Add_routine, Pack(0, 1500), Pack(0, 900), Pack(1, 1400)}, // carried once only
        {&Num1000Add_routine, Pack(-3, 0), Pack(1, 5), Pack(-2, 5)},       // the whole half keeps no sign bits above
        {&Num1000Sub_routine, Pack(2, 0), Pack(0, 1), Pack(1, 999)},
        {&Num1000Sub_routine, Pack(1, 500), Pack(2, 0), Pack(0, 0)},
        {&Num1000Sub_routine, Pack(0, 0), Pack(0, 0), Pack(0, 0)},
        {&Num1000Sub_routine, Pack(1, 0), Pack(0, 1), Pack(0, 999)},
        {&Num1000Min_routine, Pack(3, 500), Pack(3, 499), Pack(3, 499)},
        {&Num1000Min_routine, Pack(3, 499), Pack(3, 499), Pack(3, 499)},
        {&Num1000Min_routine, Pack(-1, 0), Pack(0, 0), Pack(-1, 0)},
        {&Num1000Min_routine, Pack(4, 0), Pack(2, 900), Pack(2, 900)},
        {&Num1000Min_routine, Pack(3, 0), Pack(3, -1), Pack(3, -1)},       // thousandths compared signed
        {&Num1000Min_routine, Pack(3, -1), Pack(3, 0), Pack(3, -1)},       // on either side
        {&Num1000Min_routine, Pack(336, 0), Pack(96, 0), Pack(96, 0)},     // whole halves past a byte
        {&Num1000Min_routine, Pack(-300, 0), Pack(200, 0), Pack(-300, 0)}, // and past the sign bit
        {&Num1000Min_routine, Pack(200, 0), Pack(-300, 0), Pack(-300, 0)}, // on either side
    };
    // They work on their own stack copies of the operands: nothing else is stored.
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        EXPECT_EQ(Call(*c.routine, {c.a, c.b, 0xDEAD, 0xBEEF}).r0, c.want)
            << std::hex << c.routine->address << " " << c.a << " " << c.b;
        // r0-r3 are spilt whole into the 16-byte frame; the last two are never changed there.
        EXPECT_EQ(Peek32(kStackTop - 8), 0xDEADu);
        EXPECT_EQ(Peek32(kStackTop - 4), 0xBEEFu);
        if (c.routine == &Num1000Min_routine) {
            EXPECT_EQ(Peek32(kStackTop - 16), c.a);
            EXPECT_EQ(Peek32(kStackTop - 12), c.b);
        }
    }
    // A tie returns the first operand's own halves.
    EXPECT_EQ(Call(Num1000Min_routine, {Pack(7, 0), Pack(7, 0)}).r0, Pack(7, 0));
    watch.ExpectUnchanged();
}

TEST_F(Num1000Test, AddAndSubAgreeWithTheHostModelAcrossTheHalfWidths) {
    const s32 wholes[] = {0, 1, 999, 32767, -32768, -1, 12345};
    const s32 ths[] = {0, 1, 500, 999, 1000, 32767, -1};
    MemoryWatch watch = WatchMemory();
    for (s32 wa : wholes)
        for (s32 ta : ths)
            for (s32 wb : {0, 1, 32767, -2})
                for (s32 tb : {0, 999, 32767, -500}) {
                    const u32 a = Pack(wa, ta), b = Pack(wb, tb);
                    ASSERT_EQ(Call(Num1000Add_routine, {a, b}).r0, ModelAdd(a, b)) << std::hex << a << " " << b;
                    ASSERT_EQ(Call(Num1000Sub_routine, {a, b}).r0, ModelSub(a, b)) << std::hex << a << " " << b;
                }
    watch.ExpectUnchanged();
}

TEST_F(Num1000Test, ConversionsAndCeiling) {
    const u32 rec = 0x02100000;
    struct Fixed {
        u32 word, want;
    } fixed[] = {{0x00018000, Pack(1, 500)}, {0x0000FFFF, Pack(0, 999)}, {0xFFFF0000, Pack(-1, 0)}, {0, 0}};
    for (const Fixed& c : fixed) {
        Plant32(rec + 4, c.word);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Num1000FromFixed_routine, {rec}).r0, c.want) << std::hex << c.word;
        watch.ExpectUnchanged();
    }
    // Nothing but their own stack copies is stored.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Num1000FromShort_routine, {0xFFFF8001}).r0, 0x8001u);
    EXPECT_EQ(Call(Num1000FromShort_routine, {42}).r0, 42u);
    struct Ceil {
        u32 a;
        s32 want;
    } ceil[] = {{Pack(5, 0), 5},     {Pack(5, 1), 6},   {Pack(0, 0), 0},  {Pack(0, 250), 1},
                {Pack(-2, 0), -2},   {Pack(-2, 1), -1}, {Pack(0, -1), 1}, {Pack(3, -5), 4},
                {Pack(256, 1), 257}, {Pack(5, 256), 6}, {Pack(0, 512), 1}}; // halves past a byte
    for (const Ceil& c : ceil) EXPECT_EQ(S(Call(Num1000Ceil_routine, {c.a}).r0), c.want) << std::hex << c.a;
    watch.ExpectUnchanged();
}

TEST_F(Num1000Test, WriteThenReadThroughAStream) {
    const u32 stream = 0x02100000, buffer = 0x02100100, num = 0x02100200, back = 0x02100210;
    Plant32(num, Pack(0x1234, 567));
    OpenStream(stream, buffer, 8);
    BitPacker p;
    p.Put(0x1234, 16), p.Put(567, 16);
    // The stream's position after 32 bits: four bytes on, the bit within the byte stepped round to 0 again.
    const std::vector<ChangedBytes> moved = {At32(stream, buffer + 4), At32(stream + 8, 0), At32(stream + 12, 32)};
    MemoryWatch write = WatchMemory();
    Call(Num1000Write_routine, {stream, num});
    std::vector<ChangedBytes> written = moved;
    written.push_back({buffer, p.Bytes(4)}); // whole part first, least significant bit first
    write.ExpectChanges(written);
    OpenStream(stream, buffer, 8, false);
    Plant32(back, 0xFFFFFFFF);
    MemoryWatch read = WatchMemory();
    Call(Num1000Read_routine, {stream, back});
    std::vector<ChangedBytes> got = moved;
    got.push_back(At32(back, Pack(0x1234, 567)));
    read.ExpectChanges(got);
}

} // namespace
} // namespace num1000_test
