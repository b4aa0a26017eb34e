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
    u32 clock = 0x800003E8; // past the sign bit: stamps are stored whole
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
    // The timer table's words (active, count, start, total) and the result's count word are
    // stored whole: an active flag of 1 over 0, or 0 over 1, shows its width only here.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            return (a >= kTimers && a < kTimers + 16 * 9) || (a >= kCount && a < kCount + 4) ? 4 : 0;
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
        return CallChanging(ULibBigNumCompareDigits_routine,
                            {kA, static_cast<u32>(a.size()), kB, static_cast<u32>(b.size())}, {});
    }
    // Runs an arithmetic routine on a and b; returns its result with the count word.
    u32 Arith(const fen::Routine& routine, const Digits& a, const Digits& b, u32 capacity) {
        Run(kA, a), Run(kB, b);
        Plant32(kCount, 0xBAD);
        return CallLong(routine, {kA, static_cast<u32>(a.size()), kB, static_cast<u32>(b.size())},
                        {kR, kCount, capacity})
            .r0;
    }
    // The same under a watch: the digits `written` from the result run's
    // start over a dirty run, the count word (0xBAD: untouched), and the
    // routine's timer entry (the timer test's) are all that change.
    u32 ArithChanging(const fen::Routine& routine, const Digits& a, const Digits& b, u32 capacity,
                      const Digits& written, u32 count) {
        Run(kA, a), Run(kB, b);
        Plant32(kCount, 0xBAD);
        Fill(kR, 0x200, 0xC3);
        MemoryWatch watch = WatchMemory();
        const u32 result = CallLong(routine, {kA, static_cast<u32>(a.size()), kB, static_cast<u32>(b.size())},
                                    {kR, kCount, capacity})
                               .r0;
        std::vector<ChangedBytes> rows = {At32(kCount, count)};
        for (size_t i = 0; i < written.size(); i++) rows.push_back(At32(kR + 4 * static_cast<u32>(i), written[i]));
        watch.ExpectChanges(rows + watch.AsLeftWithin({{kTimers, kTimers + 16 * 9}}));
        CheckStoreWidths(watch);
        return result;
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
                 {{}, {0}, 0},
                 {{0}, {0, 0}, 0},
                 {{1, 2}, {2, 1}, 1},
                 {{2, 1}, {1, 2}, ~0u},
                 {{0, 1}, {0xFFFFFFFF}, 1},
                 {{0xFFFFFFFF}, {0, 1}, ~0u},
                 {{7, 0, 3}, {7, 0, 3}, 0},
                 // Digits compare unsigned: the top bit is no sign.
                 {{0x80000000}, {0x7FFFFFFF}, 1},
                 {{1, 0x7FFFFFFF}, {0, 0x80000000}, ~0u}};
    for (const Case& c : cases) EXPECT_EQ(Compare(c.a, c.b), c.result) << c.a.size() << " vs " << c.b.size();

    // Trim: the count word only, down past every zero top digit.
    struct Trim {
        Digits digits;
        u32 count;
    };
    for (const Trim& t : {Trim{{0, 0, 0}, 0}, Trim{{0, 9, 0}, 2}, Trim{{1, 2, 3}, 3}, Trim{{}, 0}}) {
        Plant32(kRecord, static_cast<u32>(t.digits.size()));
        Run(kRecord + 4, t.digits);
        Plant32(kRecord + 4 + 4 * static_cast<u32>(t.digits.size()), 0); // a zero past the count is not looked at
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ULibBigNumTrim_routine, {kRecord}).r0, 1u);
        // A word store of the count for each digit dropped.
        std::vector<fentest::BusStore> stores;
        for (u32 n = static_cast<u32>(t.digits.size()); n-- > t.count;) stores.push_back({kRecord, 4, n});
        watch.ExpectStores(stores);
        watch.ExpectChanges(t.count == t.digits.size() ? std::vector<ChangedBytes>{}
                                                       : std::vector<ChangedBytes>{At32(kRecord, t.count)});
    }
}

TEST_F(ULibBigNumTest, Addition) {
    struct Case {
        const char* what;
        Digits a, b;
        u32 capacity, result;
        Digits written;
        u32 count;
    };
    const Case cases[] = {
        {"the carry needs a digit past the capacity", {0xFFFFFFFF, 0xFFFFFFFF}, {1}, 2, 0, {0, 0}, 0xBAD},
        {"the carry takes the new top digit", {0xFFFFFFFF, 0xFFFFFFFF}, {1}, 3, 1, {0, 0, 1}, 3},
        {"the upper digits copied", {1}, {2, 3, 4}, 3, 1, {3, 3, 4}, 3},
        {"capacity below a count", {1, 2}, {3}, 1, 0, {}, 0xBAD},
        {"capacity equal to both counts", {1, 2}, {3, 4}, 2, 1, {4, 6}, 2},
        {"zero top digits kept", {5, 0}, {6}, 2, 1, {11, 0}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArithChanging(ULibBigNumAddDigits_routine, c.a, c.b, c.capacity, c.written, c.count), c.result);
    }

    // Into the longer operand itself: the copy is skipped and the digits stay.
    Run(kA, {1});
    Run(kB, {0xFFFFFFFF, 7, 9});
    MemoryWatch watch = WatchMemory();
    Call(ULibBigNumAddDigits_routine, {kA, 1, kB, 3}, {kB, kCount, 3});
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kB, 0), At32(kB + 4, 8), At32(kCount, 3)} +
                        watch.AsLeftWithin({{kTimers, kTimers + 16 * 9}}));
}

TEST_F(ULibBigNumTest, Subtraction) {
    // (y, x): x - y over x's digits; a borrow out, or y's nonzero digits past x, fail.
    struct Case {
        const char* what;
        Digits y, x;
        u32 result;
        Digits written;
        u32 count;
    };
    const Case cases[] = {
        {"a borrow through the top", {1}, {0, 1}, 1, {0xFFFFFFFF, 0}, 2},
        {"y's digit past x fails after the digits", {0, 0, 1}, {5}, 0, {5}, 0xBAD},
        {"y's zero digits past x are fine", {5, 0, 0}, {5}, 1, {0}, 1},
        {"the partial difference stays", {6}, {5}, 0, {0xFFFFFFFF}, 0xBAD},
        {"two borrows", {0xFFFFFFFF, 0xFFFFFFFF}, {0, 0, 1}, 1, {1, 0, 0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ArithChanging(ULibBigNumSubDigits_routine, c.y, c.x, 0, c.written, c.count), c.result);
    }
}

TEST_F(ULibBigNumTest, MultiplicationFollowsTheModel) {
    EXPECT_EQ(ArithChanging(ULibBigNumMulDigits_routine, {0xFFFFFFFF}, {0xFFFFFFFF}, 64, {1, 0xFFFFFFFE}, 2), 1u);
    EXPECT_EQ(ArithChanging(ULibBigNumMulDigits_routine, {7, 8}, {0, 0, 0}, 64, {}, 0), 1u);

    u32 seed = 7;
    auto rnd = [&] { return seed = seed * 1664525 + 1013904223; };
    for (u32 an : {1u, 5u, 16u, 32u}) {
        for (u32 bn : {1u, 3u, 32u}) {
            Digits a(an), b(bn);
            for (u32& d : a) d = rnd();
            for (u32& d : b) d = rnd() & (bn == 3 ? 0xFFFFFFFF : ~0u);
            if (bn == 3) b[1] = 0; // a zero digit of b is skipped
            const Digits expected = Mul(a, b);
            SCOPED_TRACE(testing::Message() << an << "x" << bn);
            ASSERT_EQ(
                ArithChanging(ULibBigNumMulDigits_routine, a, b, 64, expected, static_cast<u32>(expected.size())),
                1u);
        }
    }
    // 33 x 32 full digits need 65: fails even with capacity 128, the result run untouched.
    Digits a(33, 0xFFFFFFFF), b(32, 0xFFFFFFFF);
    EXPECT_EQ(ArithChanging(ULibBigNumMulDigits_routine, a, b, 128, {}, 0), 0u);
    // Capacity 2: [0, 1] x [1, 1] needs index 2 at the second pair; [1] x [1, 1] fits.
    EXPECT_EQ(ArithChanging(ULibBigNumMulDigits_routine, {0, 1}, {1, 1}, 2, {}, 0), 0u);
    EXPECT_EQ(ArithChanging(ULibBigNumMulDigits_routine, {1}, {1, 1}, 2, {1, 1}, 2), 1u);

    // The product over an operand.
    Run(kA, {3, 1});
    Run(kB, {5});
    MemoryWatch watch = WatchMemory();
    Call(ULibBigNumMulDigits_routine, {kA, 2, kB, 1}, {kA, kCount, 64});
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kA, 15), At32(kA + 4, 5), At32(kCount, 2)} +
                        watch.AsLeftWithin({{kTimers, kTimers + 16 * 9}}));
}

TEST_F(ULibBigNumTest, TimersCountAndAccumulate) {
    Arith(ULibBigNumMulDigits_routine, {2}, {3}, 64);
    Arith(ULibBigNumAddDigits_routine, {2}, {3}, 4);
    Arith(ULibBigNumAddDigits_routine, {2, 2}, {3}, 1); // a failure return ends the timer too
    Arith(ULibBigNumSubDigits_routine, {2}, {3}, 0);
    EXPECT_EQ(Timer(kUbnTimerMul), (Digits{0, 1, 10}));
    EXPECT_EQ(Timer(kUbnTimerAdd), (Digits{0, 2, 20}));
    EXPECT_EQ(Timer(kUbnTimerSub), (Digits{0, 1, 10}));

    // Entry 8, the table's last: begun, it counts, stamps and turns active.
    const u32 last = kTimers + 16 * 8;
    Plant32(last + 4, 0x0101FFFF), Plant32(last + 12, 0x02020202); // the carry shows a narrow count
    u32 now = clock + 10;
    CallChanging(ULibBigNumTimeBegin_routine, {8}, {At32(last, 1), At32(last + 4, 0x01020000), At32(last + 8, now)});
    // An entry still active is neither counted nor restarted.
    fentest::callLog.calls.clear();
    CallChanging(ULibBigNumTimeBegin_routine, {8}, {});
    EXPECT_TRUE(CallsTo(ULibMicroseconds_routine.address).empty());
    now = clock + 10;
    CallChanging(ULibBigNumTimeEnd_routine, {8},
                 {At32(last, 0), At32(last + 12, 0x02020202 + 10)}); // 10 since the start
    // A flag neither 0 nor 1 starts nothing, one set in its upper half alone too.
    for (u32 active : {2u, 0x00010000u}) {
        Plant32(last, active);
        CallChanging(ULibBigNumTimeBegin_routine, {8}, {});
    }
    // An inactive entry is left, and so is one whose word is neither 0 nor 1 (1 in its low half).
    for (u32 active : {0u, 2u, 0x00010001u}) {
        Plant32(last, active);
        CallChanging(ULibBigNumTimeEnd_routine, {8}, {});
    }
    Plant32(kTimers + 16 * 5, 1);
    Plant32(kTimers + 16 * 5 + 8, 500);
    now = clock + 10;
    Call(ULibBigNumTimeEnd_routine, {5});
    EXPECT_EQ(Timer(5), (Digits{0, 0, now - 500}));
}

} // namespace
} // namespace ulib_bignum_test
