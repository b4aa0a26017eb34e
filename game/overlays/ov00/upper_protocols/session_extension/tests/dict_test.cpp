// The typed dictionary's operations on entries planted as the hash holds them,
// with the upper library's real allocator and text copy, the C library's real
// string and soft double routines, and tables worked by hand (integers) or by
// the host's IEEE arithmetic (doubles). The dictionary look-up and the two
// scratch stores (their words are the overlay's data) stand in with their
// contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

namespace ov0_upext_dict_test {
namespace {
using namespace ov00;
using u64 = std::uint64_t;

class TypedDictTest : public ulib_test::ULibTest {
protected:
    static constexpr u32 kDict = 0x02128000, kScratch = 0x02128100, kEntries = 0x02128200, kKeys = 0x02129000,
                         kOperand = 0x02129800;
    std::map<std::string, u32> entries; // key text -> the entry the hash holds
    u32 expectedDict = kDict;

    void SetUp() override {
        ULibTest::SetUp();
        PlantStringWordTest();
        // The soft double division's ROM words: stand-ins for its reciprocal
        // estimates (2^28 / h at the middle of each run of divisors sharing
        // their top eight fraction bits) and its mask.
        for (u32 i = 256; i < 512; i++) Put8(0x020902E4 + i, std::min<u32>(255, ((1u << 18) / (2 * i + 1) + 1) / 2));
        Plant32(0x020907EC, 0x00000FFE);
        // UpDictFind (dictionary, key): the stored entry of an equal key, or 0.
        Fake(UpDictFind_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], expectedDict);
            const auto it = entries.find(String(r[1]));
            return it == entries.end() ? 0u : it->second;
        });
        // The scratch stores: the value into its words, their address back.
        Fake(UpDictScratchInt_routine.address, [this](u32* r) {
            Plant32(kScratch + 4, r[0]);
            return kScratch + 4;
        });
        Fake(UpDictScratchDouble_routine.address, [this](u32* r) {
            Plant32(kScratch + 8, r[0]);
            Plant32(kScratch + 12, r[1]);
            return kScratch + 8;
        });
    }

    u32 Key(const std::string& key) {
        const u32 a = kKeys + 64 * static_cast<u32>(entries.size());
        PlantString(a, key);
        return a;
    }
    // An entry of the key with type, count word and the two value words.
    u32 Entry(const std::string& key, u32 type, u32 count, u32 low, u32 high = 0) {
        const u32 e = kEntries + kUdtEntryBytes * static_cast<u32>(entries.size());
        Plant32(e + kUdtKey, Key(key));
        Plant32(e + kUdtType, type), Plant32(e + kUdtCount, count);
        Plant32(e + kUdtValue, low), Plant32(e + kUdtValueHigh, high);
        entries[key] = e;
        return e;
    }
    // A text in a live block, as the entry's own copy is.
    u32 OwnText(const std::string& s) {
        const u32 block = Allocate(static_cast<u32>(s.size()) + 1);
        PlantString(block, s);
        return block;
    }
    static u32 Lo(double d) { return static_cast<u32>(std::bit_cast<u64>(d)); }
    static u32 Hi(double d) { return static_cast<u32>(std::bit_cast<u64>(d) >> 32); }
    double DoubleAt(u32 a) { return std::bit_cast<double>(u64{Peek32(a)} | u64{Peek32(a + 4)} << 32); }
    u32 Apply(const fen::Routine& op, const std::string& key, u32 operand) {
        return Call(op, {kDict, Key(key), operand}).r0;
    }
};

struct IntCase {
    const char* what;
    const fen::Routine& op;
    u32 count, v, x, value, countAfter;
};

TEST_F(TypedDictTest, IntegerOperationsWrapAndDivideTowardZero) {
    const IntCase cases[] = {
        {"set", UpDictSet_routine, 0x01000001, 10, 4, 4, 0}, // the whole count word cleared
        {"add", UpDictAdd_routine, 1, 10, 4, 14, 1},
        {"add wraps", UpDictAdd_routine, 1, 0x7FFFFFFF, 1, 0x80000000, 1},
        {"subtract", UpDictSubtract_routine, 1, 10, 4, 6, 1},
        {"subtract below zero", UpDictSubtract_routine, 1, 0, 1, 0xFFFFFFFF, 1},
        {"multiply keeps the low word", UpDictMultiply_routine, 1, 0x10001, 0x10000, 0x10000, 1},
        {"multiply signed", UpDictMultiply_routine, 1, 7, static_cast<u32>(-3), static_cast<u32>(-21), 1},
        {"divide", UpDictDivide_routine, 1, 7, 2, 3, 1},
        {"divide toward zero", UpDictDivide_routine, 1, static_cast<u32>(-7), 2, static_cast<u32>(-3), 1},
        {"divide by zero", UpDictDivide_routine, 1, 5, 0, 0, 1},
        {"divide the lowest by -1", UpDictDivide_routine, 1, 0x80000000, static_cast<u32>(-1), 0x80000000, 1},
        {"step after put", UpDictCountStep_routine, 1, 10, 4, 12, 2},
        {"step after set", UpDictCountStep_routine, 0, 10, 4, 14, 1},
        {"third sample", UpDictCountStep_routine, 2, 12, 6, 14, 3},
        // (12 x 0x01000003 + 6) / 0x01000003: the count is a whole word
        {"a count above 16 bits", UpDictCountStep_routine, 0x01000002, 12, 6, 12, 0x01000003},
        {"step rounds toward zero", UpDictCountStep_routine, 1, 1, static_cast<u32>(-5), static_cast<u32>(-1), 2},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 e = Entry(c.what, kUdtInt, c.count, c.v, 0xDDDD);
        Plant32(kOperand, c.x);
        const u32 key = Key(c.what);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.op, {kDict, key, kOperand}).r0, e + kUdtValue);
        // The value and the count; an integer has one word, the operand stays.
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(e + kUdtValue, c.value),
                                                      fentest::At32(e + kUdtCount, c.countAfter)};
        // Every operation but the set computes through the integer scratch store.
        if (&c.op != &UpDictSet_routine) changes.push_back(fentest::At32(kScratch + 4, c.value));
        watch.ExpectChanges(changes);
    }
}

TEST_F(TypedDictTest, DoubleOperationsMatchIeeeArithmetic) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        const fen::Routine& op;
        u32 count;
        double v, x, value;
        u32 countAfter;
    } cases[] = {
        {"set", UpDictSet_routine, 1, 1.5, -0.25, -0.25, 0},
        {"add", UpDictAdd_routine, 1, 1.5, 2.25, 3.75, 1},
        {"subtract is value minus operand", UpDictSubtract_routine, 1, 1.5, 2.25, -0.75, 1},
        {"multiply", UpDictMultiply_routine, 1, 1.5, -4.0, -6.0, 1},
        {"divide", UpDictDivide_routine, 1, 3.0, 2.0, 1.5, 1},
        {"divide by zero", UpDictDivide_routine, 1, 1.0, 0.0, inf, 1},
        {"step after put", UpDictCountStep_routine, 1, 10.0, 4.0, 12.0, 2},
        {"step after set", UpDictCountStep_routine, 0, 10.0, 4.0, 14.0, 1},
        {"third sample", UpDictCountStep_routine, 2, 1.0, 0.5, 3.5 / 3.0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 e = Entry(c.what, kUdtDouble, c.count, Lo(c.v), Hi(c.v));
        Plant32(kOperand, Lo(c.x)), Plant32(kOperand + 4, Hi(c.x));
        const u32 key = Key(c.what);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.op, {kDict, key, kOperand}).r0, e + kUdtValue);
        EXPECT_EQ(DoubleAt(e + kUdtValue), c.value);
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(e + kUdtValue, Lo(c.value)),
                                                      fentest::At32(e + kUdtValueHigh, Hi(c.value)),
                                                      fentest::At32(e + kUdtCount, c.countAfter)};
        // Every operation but the set computes through the double scratch store.
        if (&c.op != &UpDictSet_routine)
            changes.insert(changes.end(),
                           {fentest::At32(kScratch + 8, Lo(c.value)), fentest::At32(kScratch + 12, Hi(c.value))});
        watch.ExpectChanges(changes);
    }
}

TEST_F(TypedDictTest, TextEntriesAppendOrStayAsTheyAre) {
    const u32 text = OwnText("ab");
    const u32 e = Entry("t", kUdtText, 1, text);
    const u32 operand = kOperand;
    PlantString(operand, "c\\d");
    for (const fen::Routine* op :
         {&UpDictSubtract_routine, &UpDictMultiply_routine, &UpDictDivide_routine, &UpDictCountStep_routine}) {
        EXPECT_EQ(Apply(*op, "t", operand), text);
        EXPECT_EQ(Peek32(e + kUdtValue), text);
        EXPECT_EQ(Peek32(e + kUdtCount), 1u) << "the count word stays";
    }
    EXPECT_EQ(String(text), "ab");
    // Adding appends, into a fresh copy with the backslash turned into a slash.
    const size_t before = CallsTo(kAllocHook).size();
    const u32 joined = Apply(UpDictAdd_routine, "t", operand);
    const auto allocations = CallsTo(kAllocHook);
    ASSERT_GT(allocations.size(), before);
    EXPECT_EQ(allocations[before].r0, 6u) << "the joining block: both lengths and the terminator";
    EXPECT_EQ(Peek32(e + kUdtValue), joined);
    EXPECT_EQ(String(joined), "abc/d");
    EXPECT_EQ(live.count(text), 0u) << "the old text is freed";
    EXPECT_EQ(live.size(), 1u) << "only the new copy stays; the joining block is freed";
    // Setting takes a copy of the operand, or no text for 0.
    const u32 copy = Apply(UpDictSet_routine, "t", operand);
    EXPECT_EQ(String(copy), "c/d");
    EXPECT_EQ(String(operand), "c\\d") << "the operand itself is not touched";
    EXPECT_EQ(Peek32(e + kUdtCount), 0u);
    EXPECT_EQ(Apply(UpDictSet_routine, "t", 0), 0u);
    EXPECT_EQ(Peek32(e + kUdtValue), 0u);
    EXPECT_TRUE(live.empty());
}

TEST_F(TypedDictTest, AnAbsentKeyChangesNothing) {
    Entry("present", kUdtInt, 1, 10);
    Plant32(kOperand, 4);
    const u32 key = Key("absent");
    fentest::MemoryWatch watch = WatchMemory();
    for (const fen::Routine* op :
         {&UpDictSet_routine, &UpDictAdd_routine, &UpDictSubtract_routine, &UpDictMultiply_routine,
          &UpDictDivide_routine, &UpDictCountStep_routine, &UpDictAppendText_routine}) {
        EXPECT_EQ(Call(*op, {kDict, key, kOperand}).r0, 0u) << std::hex << op->address;
    }
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(UpDictScratchInt_routine.address).empty());
    EXPECT_TRUE(live.empty());
}

TEST_F(TypedDictTest, TheCurrentDictionaryIsAskedForWithZero) {
    expectedDict = 0;
    const u32 e = Entry("n", kUdtInt, 1, 10);
    const u32 t = Entry("t", kUdtText, 1, OwnText("x"));
    Plant32(kOperand, 5);
    EXPECT_EQ(Call(UpDictAdd_routine, {0, Key("n"), kOperand}).r0, e + kUdtValue);
    EXPECT_EQ(Peek32(e + kUdtValue), 15u);
    PlantString(kOperand, "y");
    EXPECT_EQ(String(Call(UpDictAdd_routine, {0, Key("t"), kOperand}).r0), "xy") << "the append asks with 0 too";
    EXPECT_EQ(String(Peek32(t + kUdtValue)), "xy");
}

TEST_F(TypedDictTest, ValuesByTypeAndTheSlashFix) {
    using fentest::At32;
    using fentest::At8;
    const u32 e = Entry("v", kUdtInt, 1, 0x1234);
    Plant32(e + kUdtValueHigh, 0x5A5A5A5A);
    EXPECT_EQ(CallChanging(UpDictEntryValue_routine, {0}, {}), 0u);
    EXPECT_EQ(CallChanging(UpDictEntryValue_routine, {e}, {}), e + kUdtValue);
    // The store by type: one word, two words, and nothing for a type the dictionary does not know.
    Plant32(kOperand, 0x8765FEDC), Plant32(kOperand + 4, 0x9ABC1357);
    EXPECT_EQ(CallChanging(UpDictEntrySetValue_routine, {e, kOperand}, {At32(e + kUdtValue, 0x8765FEDC)}),
              e + kUdtValue);
    Plant32(e + kUdtType, kUdtDouble), Plant32(e + kUdtValue, 0x1234);
    EXPECT_EQ(CallChanging(UpDictEntrySetValue_routine, {e, kOperand},
                           {At32(e + kUdtValue, 0x8765FEDC), At32(e + kUdtValueHigh, 0x9ABC1357)}),
              e + kUdtValue);
    Plant32(e + kUdtType, 7), Plant32(e + kUdtValue, 0x1234);
    EXPECT_EQ(CallChanging(UpDictEntrySetValue_routine, {e, kOperand}, {}), e + kUdtValue);
    Plant32(e + kUdtType, kUdtText);
    EXPECT_EQ(CallChanging(UpDictEntryValue_routine, {e}, {}), 0x1234u);
    // A text entry frees its old copy and takes a copy of the new text with its slashes fixed.
    const u32 old = OwnText("old");
    Plant32(e + kUdtValue, old);
    PlantString(kOperand, "a\\b");
    {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 got = Call(UpDictEntrySetValue_routine, {e, kOperand}).r0;
        const u32 copy = Peek32(e + kUdtValue);
        watch.ExpectChanges({At32(e + kUdtValue, copy), {copy, {'a', '/', 'b', 0}}});
        EXPECT_EQ(got, copy);
        EXPECT_EQ(freed, (std::vector<u32>{old}));
        EXPECT_EQ(Size(copy), 4u);
    }
    // No text: the old copy goes and none comes.
    const u32 copy = Peek32(e + kUdtValue);
    EXPECT_EQ(CallChanging(UpDictEntrySetValue_routine, {e, 0}, {At32(e + kUdtValue, 0)}), 0u);
    EXPECT_EQ(freed, (std::vector<u32>{old, copy}));

    PlantString(kOperand, "a\\b\\\\c");
    Put8(kOperand + 8, '\\'); // past the terminator
    EXPECT_EQ(CallChanging(UpDictFixSlashes_routine, {kOperand},
                           {At8(kOperand + 1, '/'), At8(kOperand + 3, '/'), At8(kOperand + 4, '/')}),
              kOperand);
}

// An entry that holds no text appends to the empty text instead of measuring
// the text at address 0; without memory for the joined text the entry keeps
// its text; a copy that cannot be made leaves no text.
TEST_F(TypedDictTest, AppendsAndCopiesWithoutTextOrMemory) {
    const u32 e = Entry("t", kUdtText, 1, 0);
    PlantString(kOperand, "new\\text");
    EXPECT_EQ(String(Call(UpDictAppendText_routine, {kDict, Key("t"), kOperand}).r0), "new/text");
    const u32 stored = Peek32(e + kUdtValue);
    failAt = allocations + 1;
    EXPECT_EQ(Call(UpDictAppendText_routine, {kDict, Key("t"), kOperand}).r0, stored);
    EXPECT_EQ(String(stored), "new/text");
    // The joining block is had, its copy is not: the old text goes, none comes.
    failAt = allocations + 2;
    EXPECT_EQ(Call(UpDictAppendText_routine, {kDict, Key("t"), kOperand}).r0, 0u);
    EXPECT_EQ(Peek32(e + kUdtValue), 0u);
    EXPECT_TRUE(live.empty());
}

} // namespace
} // namespace ov0_upext_dict_test
