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

u32 cleanedAt = 0, cleanedSize = 0;

void ByteCopy() {
    u32* r = recomp.regs;
    for (u32 i = 0; i < r[2]; i++) RecompWrite8(r[1] + i, RecompRead8(r[0] + i));
    fen::ReturnToLr();
}
void CacheClean() {
    cleanedAt = recomp.regs[0];
    cleanedSize = recomp.regs[1];
    fen::ReturnToLr();
}

class HeaderStringTest : public GameTest {};

TEST_F(HeaderStringTest, InfoHeaderAcceptsKnownIdentifiersOfKindFour) {
    Double(SysByteCopy_routine.address, ByteCopy);
    Double(SysDCacheCleanRange_routine.address, CacheClean);
    Plant32(0x0208523C, kIdOne);
    Plant32(0x02085240, kIdTwo);
    struct Case {
        const char* name;
        u32 present, busy, id, kind, expect;
    } cases[] = {
        {"first id", 1, 0, kIdOne, 4, 1}, {"second id", 1, 0, kIdTwo, 4, 1}, {"other id", 1, 0, 0x1111, 4, 0},
        {"kind 3", 1, 0, kIdOne, 3, 0},   {"busy", 1, 5, kIdOne, 4, 0},      {"absent", 0, 0, kIdOne, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cleanedSize = 0;
        nds->Poke16(kRecord + 60, static_cast<u16>(c.present));
        Plant32(kRecord + 68, c.busy);
        nds->Poke16(kRecord + 80, static_cast<u16>(c.id));
        nds->Poke16(kRecord + 86, static_cast<u16>(c.kind));
        EXPECT_EQ(Call(InfoHeaderAccept_routine, {kRecord}).r0, c.expect);
        EXPECT_EQ(Reg(13), kStackTop);
        if (c.present) {
            EXPECT_EQ(cleanedSize, 8u);
            EXPECT_EQ(cleanedAt, kStackTop - 16) << "the header copy lies below the saved r4 and LR";
            EXPECT_EQ(Peek16(kStackTop - 16), c.id);
        }
    }
    EXPECT_EQ(Call(InfoHeaderAccept_routine, {0}).r0, 0u);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src + " size " + std::to_string(c.size));
        PlantBytes(kA, std::vector<u8>(16, 0xEE));
        PlantString(kB, c.src);
        EXPECT_EQ(Call(StrCopyBounded_routine, {kA, kB, c.size}).r0, c.src.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(Bytes(kA, c.written.size()).data()), c.written.size()),
                  c.written);
        EXPECT_EQ(Peek8(kA + c.written.size()), c.terminator ? 0 : 0xEE);
        EXPECT_EQ(Peek8(kA + c.written.size() + 1), 0xEE);
    }
    PlantString(kA, "hello");
    EXPECT_EQ(Call(StrLengthB_routine, {kA}).r0, 5u);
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
            EXPECT_EQ(static_cast<s32>(Call(*routine, {kA, kB}).r0), c.want) << c.a << " vs " << c.b;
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
        EXPECT_EQ(static_cast<s32>(Call(MemCompareB_routine, {kA, kB, c.n}).r0), c.want);
        EXPECT_EQ(Reg(3), 0u);
    }
}

} // namespace
} // namespace header_string_test
