// Big-number records and digit runs against hand-worked cases and a host
// model of unsigned multi-word arithmetic; the timers over a planted table
// with the microsecond clock as a counting double.
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_bignum_test {
namespace {
using namespace ulib_test;
using Digits = std::vector<u32>;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

// Host model: schoolbook product of little-endian digit vectors, trimmed.
Digits Mul(const Digits& a, const Digits& b) {
    Digits p(a.size() + b.size() + 1, 0);
    for (size_t i = 0; i < a.size(); i++) {
        fen::u64 carry = 0;
        for (size_t j = 0; j < b.size(); j++) {
            const fen::u64 t = fen::u64{a[i]} * b[j] + p[i + j] + carry;
            p[i + j] = static_cast<u32>(t);
            carry = t >> 32;
        }
        for (size_t k = i + b.size(); carry != 0; k++) {
            const fen::u64 t = fen::u64{p[k]} + carry;
            p[k] = static_cast<u32>(t);
            carry = t >> 32;
        }
    }
    while (!p.empty() && p.back() == 0) p.pop_back();
    return p;
}

class ULibBigNumTest : public ULibTest {
protected:
    static constexpr u32 kA = 0x02160000, kB = 0x02160400, kR = 0x02160800, kCount = 0x02160C00, kRecord = 0x02161000,
                         kBytes = 0x02161400, kTimers = 0x02162000;
    u32 clock = 1000;
    void SetUp() override {
        ULibTest::SetUp();
        // entry words: active, count, start, total
        Fill(kTimers, 16 * 9, 0);
        Plant32(kUbnTimeBeginActivePool, kTimers);
        Plant32(kUbnTimeBeginCountPool, kTimers + 4);
        Plant32(kUbnTimeBeginStartPool, kTimers + 8);
        Plant32(kUbnTimeEndActivePool, kTimers);
        Plant32(kUbnTimeEndStartPool, kTimers + 8);
        Plant32(kUbnTimeEndTotalPool, kTimers + 12);
        Fake(ULibMicroseconds_routine.address, [this](u32* r) {
            r[1] = 0;
            return clock += 10;
        });
    }
    void Run(u32 at, const Digits& d) {
        for (size_t i = 0; i < d.size(); i++) Plant32(at + 4 * static_cast<u32>(i), d[i]);
    }
    Digits Result(u32 count) {
        Digits d;
        for (u32 i = 0; i < count; i++) d.push_back(Peek32(kR + 4 * i));
        return d;
    }
    u32 Compare(const Digits& a, const Digits& b) {
        Run(kA, a), Run(kB, b);
        return Call(ULibBigNumCompareDigits_routine, {kA, static_cast<u32>(a.size()), kB, static_cast<u32>(b.size())})
            .r0;
    }
    // Runs an arithmetic routine on a and b; returns its result with the count word.
    u32 Arith(const fen::Routine& routine, const Digits& a, const Digits& b, u32 capacity) {
        Run(kA, a), Run(kB, b);
        Plant32(kCount, 0xBAD);
        return CallLong(routine, {kA, static_cast<u32>(a.size()), kB, static_cast<u32>(b.size())},
                        {kR, kCount, capacity})
            .r0;
    }
    Digits Timer(u32 id) {
        return {Peek32(kTimers + 16 * id), Peek32(kTimers + 16 * id + 4), Peek32(kTimers + 16 * id + 12)};
    }
};

TEST_F(ULibBigNumTest, LoadStoreAndReverse) {
    PlantBytes(kBytes, {1, 2, 3, 4, 5});
    Fill(kRecord, kULibBigNumBytes, 0xEE);
    MemoryWatch load = WatchMemory();
    EXPECT_EQ(Call(ULibBigNumLoad_routine, {kRecord, kBytes, 5}).r0, 1u);
    load.ExpectChanges({At32(kRecord, 2), At32(kRecord + 4, 0x02030405), At32(kRecord + 8, 1)});
    Fill(kBytes + 16, 12, 0xEE);
    MemoryWatch store = WatchMemory();
    EXPECT_EQ(Call(ULibBigNumStore_routine, {kRecord, kBytes + 16}).r0, 1u);
    store.ExpectChanges({ChangedBytes{kBytes + 16, {0, 0, 0, 1, 2, 3, 4, 5}}}); // the record is not changed

    Call(ULibBigNumLoad_routine, {kRecord, kBytes, 0});
    EXPECT_EQ(Peek32(kRecord), 0u);
    EXPECT_EQ(Peek32(kRecord + 4), 0u);

    // 128 bytes round-trip.
    std::vector<u8> block(128);
    for (u32 i = 0; i < 128; i++) block[i] = static_cast<u8>(i * 7 + 1);
    PlantBytes(kBytes, block);
    Call(ULibBigNumLoad_routine, {kRecord, kBytes, 128});
    EXPECT_EQ(Peek32(kRecord), 32u);
    EXPECT_EQ(Peek32(kRecord + 4), 0x656C737Au) << "the last bytes are the lowest digit";
    Call(ULibBigNumStore_routine, {kRecord, kBytes + 512});
    EXPECT_EQ(Bytes(kBytes + 512, 128), block);

    // One digit: its four bytes alone turn round.
    Fill(kRecord, kULibBigNumBytes, 0xEE);
    Plant32(kRecord, 1);
    Plant32(kRecord + 4, 0x11223344);
    MemoryWatch reverse = WatchMemory();
    EXPECT_EQ(Call(ULibBigNumReverseBytes_routine, {kRecord}).r0, 1u);
    reverse.ExpectChanges({At32(kRecord + 4, 0x44332211)});
}

TEST_F(ULibBigNumTest, OversizedStringLoadsItsLowBytesWithinTheRecord) {
    std::vector<u8> key(300);
    for (u32 i = 0; i < 300; i++) key[i] = static_cast<u8>(i);
    PlantBytes(kBytes, key);
    Fill(kRecord + kULibBigNumBytes, 16, 0xEE); // the next record
    Call(ULibBigNumLoad_routine, {kRecord, kBytes, 300});
    EXPECT_EQ(Peek32(kRecord), 64u);
    EXPECT_EQ(Bytes(kRecord + kULibBigNumBytes, 16), std::vector<u8>(16, 0xEE)) << "nothing written past the record";
    Call(ULibBigNumStore_routine, {kRecord, kBytes + 512});
    EXPECT_EQ(Bytes(kBytes + 512, 256), std::vector<u8>(key.begin() + 44, key.end()));
}

TEST_F(ULibBigNumTest, CompareAndTrim) {
    struct Case {
        Digits a, b;
        u32 result;
    } cases[] = {{{5, 0, 0}, {5}, 0},
                 {{}, {}, 0},
                 {{0, 0}, {}, 0},
                 {{1, 2}, {2, 1}, 1},
                 {{2, 1}, {1, 2}, ~0u},
                 {{0, 1}, {0xFFFFFFFF}, 1},
                 {{0xFFFFFFFF}, {0, 1}, ~0u},
                 {{7, 0, 3}, {7, 0, 3}, 0}};
    for (const Case& c : cases) EXPECT_EQ(Compare(c.a, c.b), c.result) << c.a.size() << " vs " << c.b.size();

    Plant32(kRecord, 3);
    Run(kRecord + 4, {0, 0, 0});
    EXPECT_EQ(Call(ULibBigNumTrim_routine, {kRecord}).r0, 1u);
    EXPECT_EQ(Peek32(kRecord), 0u);
    Plant32(kRecord, 3);
    Run(kRecord + 4, {0, 9, 0});
    Call(ULibBigNumTrim_routine, {kRecord});
    EXPECT_EQ(Peek32(kRecord), 2u);
}

TEST_F(ULibBigNumTest, Addition) {
    EXPECT_EQ(Arith(ULibBigNumAddDigits_routine, {0xFFFFFFFF, 0xFFFFFFFF}, {1}, 2), 0u);
    EXPECT_EQ(Peek32(kCount), 0xBADu);
    EXPECT_EQ(Arith(ULibBigNumAddDigits_routine, {0xFFFFFFFF, 0xFFFFFFFF}, {1}, 3), 1u);
    EXPECT_EQ(Result(Peek32(kCount)), (Digits{0, 0, 1}));
    EXPECT_EQ(Arith(ULibBigNumAddDigits_routine, {1}, {2, 3, 4}, 3), 1u);
    EXPECT_EQ(Result(Peek32(kCount)), (Digits{3, 3, 4})) << "the upper digits copied";
    EXPECT_EQ(Arith(ULibBigNumAddDigits_routine, {1, 2}, {3}, 1), 0u) << "capacity below a count";
    EXPECT_EQ(Arith(ULibBigNumAddDigits_routine, {5, 0}, {6}, 2), 1u);
    EXPECT_EQ(Result(Peek32(kCount)), (Digits{11, 0})) << "zero top digits kept";

    // Into the longer operand itself: the copy is skipped and the digits stay.
    Run(kA, {1});
    Run(kB, {0xFFFFFFFF, 7, 9});
    Call(ULibBigNumAddDigits_routine, {kA, 1, kB, 3}, {kB, kCount, 3});
    EXPECT_EQ(Peek32(kCount), 3u);
    EXPECT_EQ((Digits{Peek32(kB), Peek32(kB + 4), Peek32(kB + 8)}), (Digits{0, 8, 9}));
}

TEST_F(ULibBigNumTest, Subtraction) {
    EXPECT_EQ(Arith(ULibBigNumSubDigits_routine, {1}, {0, 1}, 0), 1u);
    EXPECT_EQ(Result(Peek32(kCount)), (Digits{0xFFFFFFFF, 0}));
    EXPECT_EQ(Arith(ULibBigNumSubDigits_routine, {0, 0, 1}, {5}, 0), 0u);
    EXPECT_EQ(Peek32(kCount), 0xBADu);
    EXPECT_EQ(Arith(ULibBigNumSubDigits_routine, {5, 0, 0}, {5}, 0), 1u);
    EXPECT_EQ(Result(Peek32(kCount)), (Digits{0}));
    EXPECT_EQ(Arith(ULibBigNumSubDigits_routine, {6}, {5}, 0), 0u);
    EXPECT_EQ(Peek32(kR), 0xFFFFFFFFu) << "the partial difference stays";
    EXPECT_EQ(Arith(ULibBigNumSubDigits_routine, {0xFFFFFFFF, 0xFFFFFFFF}, {0, 0, 1}, 0), 1u);
    EXPECT_EQ(Result(Peek32(kCount)), (Digits{1, 0, 0}));
}

TEST_F(ULibBigNumTest, MultiplicationFollowsTheModel) {
    EXPECT_EQ(Arith(ULibBigNumMulDigits_routine, {0xFFFFFFFF}, {0xFFFFFFFF}, 64), 1u);
    EXPECT_EQ(Result(Peek32(kCount)), (Digits{1, 0xFFFFFFFE}));
    EXPECT_EQ(Arith(ULibBigNumMulDigits_routine, {7, 8}, {0, 0, 0}, 64), 1u);
    EXPECT_EQ(Peek32(kCount), 0u);

    u32 seed = 7;
    auto rnd = [&] { return seed = seed * 1664525 + 1013904223; };
    for (u32 an : {1u, 5u, 16u, 32u}) {
        for (u32 bn : {1u, 3u, 32u}) {
            Digits a(an), b(bn);
            for (u32& d : a) d = rnd();
            for (u32& d : b) d = rnd() & (bn == 3 ? 0xFFFFFFFF : ~0u);
            if (bn == 3) b[1] = 0; // a zero digit of b is skipped
            const Digits expected = Mul(a, b);
            ASSERT_EQ(Arith(ULibBigNumMulDigits_routine, a, b, 64), 1u) << an << "x" << bn;
            EXPECT_EQ(Result(Peek32(kCount)), expected) << an << "x" << bn;
        }
    }
    // 33 x 32 full digits need 65: fails even with capacity 128.
    Digits a(33, 0xFFFFFFFF), b(32, 0xFFFFFFFF);
    Fill(kR, 8, 0x11);
    EXPECT_EQ(Arith(ULibBigNumMulDigits_routine, a, b, 128), 0u);
    EXPECT_EQ(Peek32(kCount), 0u);
    EXPECT_EQ(Peek32(kR), 0x11111111u) << "the result run untouched";
    // Capacity 2: [0, 1] x [1, 1] needs index 2 at the second pair.
    EXPECT_EQ(Arith(ULibBigNumMulDigits_routine, {0, 1}, {1, 1}, 2), 0u);

    // The product over an operand.
    Run(kA, {3, 1});
    Run(kB, {5});
    Call(ULibBigNumMulDigits_routine, {kA, 2, kB, 1}, {kA, kCount, 64});
    EXPECT_EQ((Digits{Peek32(kA), Peek32(kA + 4)}), (Digits{15, 5}));
}

TEST_F(ULibBigNumTest, TimersCountAndAccumulate) {
    Arith(ULibBigNumMulDigits_routine, {2}, {3}, 64);
    Arith(ULibBigNumAddDigits_routine, {2}, {3}, 4);
    Arith(ULibBigNumAddDigits_routine, {2, 2}, {3}, 1); // a failure return ends the timer too
    Arith(ULibBigNumSubDigits_routine, {2}, {3}, 0);
    EXPECT_EQ(Timer(kUbnTimerMul), (Digits{0, 1, 10}));
    EXPECT_EQ(Timer(kUbnTimerAdd), (Digits{0, 2, 20}));
    EXPECT_EQ(Timer(kUbnTimerSub), (Digits{0, 1, 10}));

    // An entry still active is neither counted nor restarted.
    Plant32(kTimers + 16 * 5, 1);
    Plant32(kTimers + 16 * 5 + 8, 500);
    Call(ULibBigNumTimeBegin_routine, {5});
    EXPECT_EQ(Timer(5), (Digits{1, 0, 0}));
    EXPECT_EQ(Peek32(kTimers + 16 * 5 + 8), 500u);
    const u32 now = clock + 10;
    Call(ULibBigNumTimeEnd_routine, {5});
    EXPECT_EQ(Timer(5), (Digits{0, 0, now - 500}));
    Call(ULibBigNumTimeEnd_routine, {5});
    EXPECT_EQ(Timer(5), (Digits{0, 0, now - 500})) << "an inactive entry is left";
}

} // namespace
} // namespace ulib_bignum_test
