// The header test with its copy and cache callees replaced, the bounded copy
// against its truncation contract, and the two small comparisons.
#include <cstring>
#include <string>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace header_string_test {
namespace {

using namespace fentest;

constexpr u32 kRecord = 0x02100000, kA = 0x02101000, kB = 0x02102000;
constexpr u32 kIdOne = 0x1234, kIdTwo = 0xBEEF;

class HeaderStringTest : public GameTest {};

TEST_F(HeaderStringTest, InfoHeaderAcceptsKnownIdentifiersOfKindFour) {
    // The copy is the real one; the cache clean leaves nothing a test can see but its arguments.
    Spy(SysDCacheCleanRange_routine.address);
    Plant32(0x0208523C, kIdOne);
    Plant32(0x02085240, kIdTwo);
    struct Case {
        const char* name;
        u32 present, busy, id, kind, expect;
    } cases[] = {
        // Presence, busy word and kind each non-zero or off only above their low byte: read whole.
        {"first id", 0x0100, 0, kIdOne, 4, 1}, {"second id", 1, 0, kIdTwo, 4, 1},
        {"other id", 1, 0, 0x1111, 4, 0},      {"kind 3", 1, 0, kIdOne, 3, 0},
        {"kind 5", 1, 0, kIdOne, 5, 0},        {"kind 0x104", 1, 0, kIdOne, 0x104, 0},
        {"busy", 1, 0x01000000, kIdOne, 4, 0}, {"absent", 0, 0, kIdOne, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callLog.calls.clear();
        PlantDistinct(kRecord + 80, 8);
        nds->Poke16(kRecord + 60, static_cast<u16>(c.present));
        Plant32(kRecord + 68, c.busy);
        nds->Poke16(kRecord + 80, static_cast<u16>(c.id));
        nds->Poke16(kRecord + 86, static_cast<u16>(c.kind));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(InfoHeaderAccept_routine, {kRecord}).r0, c.expect);
        watch.ExpectUnchanged();
        EXPECT_EQ(Reg(13), kStackTop);
        if (c.present) {
            // The header copy lies below the saved r4 and LR.
            ExpectCallsTo(SysDCacheCleanRange_routine, {{kStackTop - 16, 8}});
            EXPECT_EQ(Bytes(kStackTop - 16, 8), Bytes(kRecord + 80, 8));
        } else {
            ExpectCallsTo(SysDCacheCleanRange_routine, {});
        }
    }
    callLog.calls.clear();
    EXPECT_EQ(Call(InfoHeaderAccept_routine, {0}).r0, 0u);
    ExpectCallsTo(SysDCacheCleanRange_routine, {});
}

TEST_F(HeaderStringTest, BoundedCopyTerminatesAndReportsSourceLength) {
    struct Case {
        std::string src;
        u32 size;
        std::string written;
        bool terminator;
    } cases[] = {
        {"0123456789", 8, "0123456", true},
        {"abc", 8, "abc", true},
        {"abc", 1, "", true},
        {"abc", 0, "", false},
        {"abc", 4, "abc", true},
        {"", 5, "", true},
        {"abc", 0xFFFFFFFF, "", true}, // a size below 1 copies nothing, yet terminates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + " size " + std::to_string(c.size));
        PlantBytes(kA, std::vector<u8>(16, 0xEE));
        PlantString(kB, c.src);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(StrCopyBounded_routine, {kA, kB, c.size}).r0, c.src.size());
        ChangedBytes stored{kA, std::vector<u8>(c.written.begin(), c.written.end())};
        if (c.terminator) stored.bytes.push_back(0);
        watch.ExpectChanges({stored});
    }
    PlantString(kA, "hello");
    EXPECT_EQ(CallChanging(StrLengthB_routine, {kA}, {}), 5u);
}

// The signed comparison steps before its first read, so it starts at the second byte.
TEST_F(HeaderStringTest, SignedAndRangeComparisons) {
    struct Case {
        std::string a, b;
        s32 want;
    } cases[] = {
        {"xab", "yab", 0}, {"xA", "x\x80", 0x41 + 0x80}, {"x\x80", "xA", -0xC1}, {"xabc", "xabd", -1}, {"x", "y", 0},
    };
    for (const Case& c : cases)
        for (const fen::Routine* routine : {&StrCompareSigned_routine, &StrCompareSignedEntry_routine}) {
            PlantString(kA, c.a);
            PlantString(kB, c.b);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(static_cast<s32>(Call(*routine, {kA, kB}).r0), c.want) << c.a << " vs " << c.b;
            watch.ExpectUnchanged();
        }
    struct Range {
        std::vector<u8> a, b;
        u32 n;
        s32 want;
    } ranges[] = {
        {{1, 2, 3}, {1, 2, 3}, 3, 0}, {{1, 0x80}, {1, 0x7F}, 2, 1}, {{1, 0x7F}, {1, 0x80}, 2, -1}, {{1}, {2}, 0, 0},
        {{1}, {2}, 0xFFFFFFFF, 0},    {{5, 9}, {5, 1}, 1, 0},
    };
    for (const Range& c : ranges) {
        PlantBytes(kA, c.a);
        PlantBytes(kB, c.b);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<s32>(Call(MemCompareB_routine, {kA, kB, c.n}).r0), c.want);
        watch.ExpectUnchanged();
        EXPECT_EQ(Reg(3), fentest::UnpassedArgMark(3));
    }
}

} // namespace
} // namespace header_string_test
