// The glue handles on a console with overlay 0 loaded: the masks are the
// layout's (11-bit high part, flag field from bit 11) and the flag setter's
// routine word names the real bit-field store.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_glue_handles_test {
namespace {
using namespace ov00;

constexpr u32 kA = 0x02108000, kB = 0x02108010;
// r1 before a call that answers in r0 and r1, so that an r1 left unset shows.
constexpr u32 kUnsetR1 = 0xC0DE0001;

class GlueHandlesTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kShHighGetMaskPool, 0x7FF);
        Plant32(kShHighSetMaskPool, 0x7FF);
        Plant32(kShFlagsGetMaskPool, 0x3F);
        Plant32(kShFlagsSetMaskPool, 0x3F);
        Plant32(kShFlagsSetRoutinePool, SysgBitFieldSet_routine.address);
    }
    void Handle(u32 at, u32 flags, u32 high, u32 low, u32 extra) {
        Plant32(at, flags << 11 | high), Plant32(at + 4, low), Plant32(at + 8, extra);
    }
    u32 F(u32 at) { return Peek32(at) >> 11; }
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args) { return Call(routine, args).r0; }
    // A query's r0, and that it stored nothing.
    u32 Query(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = R0(routine, args);
        watch.ExpectUnchanged();
        return result;
    }
};

TEST_F(GlueHandlesTest, BitFieldStoreRefusesValuesOutsideTheMask) {
    struct Case {
        u32 word, value, shift, mask, result, after;
    } cases[] = {
        {0xFFFFFFFF, 0x5, 4, 0xF, 1, 0xFFFFFF5F},    {0x00000000, 0x10, 4, 0xF, 0, 0x00000000},
        {0x12345678, 0x0, 0, 0xFFFF, 1, 0x12340000}, {0x12345678, 0x3, 30, 0x3, 1, 0xD2345678},
        {0x12345678, 0x3, 32, 0x3, 1, 0x12345678},   {0x12345678, 0x1, 200, 0x1, 1, 0x12345678},
    };
    for (const Case& c : cases) {
        Plant32(kA, c.word);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SysgBitFieldSet_routine, {kA, c.value, c.shift, c.mask}), c.result) << c.shift;
        watch.ExpectChanges({fentest::At32(kA, c.after)});
    }
}

TEST_F(GlueHandlesTest, WordsAreReadAndWrittenInPlace) {
    Handle(kA, 0x2D, 0x5A5, 0x11223344, 0x55667788);
    fentest::MemoryWatch watch = WatchMemory();
    auto id = Call(SysgHandleIdGet_routine, {kA, kUnsetR1});
    auto code = Call(SysgHandleCodeGet_routine, {kA, kUnsetR1});
    watch.ExpectUnchanged(); // the getters only read
    EXPECT_EQ(id.r0, 0x11223344u);
    EXPECT_EQ(id.r1, 0x5A5u);
    EXPECT_EQ(code.r0, 0x11223344u);
    EXPECT_EQ(code.r1, 0x55667788u);
    EXPECT_EQ(Query(SysgHandleExtraGet_routine, {kA}), 0x55667788u);
    EXPECT_EQ(Query(SysgHandleLowGet_routine, {kA}), 0x11223344u);
    EXPECT_EQ(Query(SysgHandleFlagsGet_routine, {kA}), 0x2Du);

    // Each setter stores its words and nothing else.
    const auto set = [&](const fen::Routine& routine, std::initializer_list<u32> args, u32 result,
                         const std::vector<fentest::ChangedBytes>& changes) {
        SCOPED_TRACE(testing::Message() << std::hex << routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(routine, args), result);
        watch.ExpectChanges(changes);
    };
    set(SysgHandleIdSet_routine, {kA, 0xCAFE, 0x7FF}, 1,
        {fentest::At32(kA, 0x2Du << 11 | 0x7FF), fentest::At32(kA + 4, 0xCAFE)});
    // A high part past 11 bits is refused; the low word is stored anyway.
    set(SysgHandleIdSet_routine, {kA, 0xBEEF, 0x800}, 0, {fentest::At32(kA + 4, 0xBEEF)});
    const auto store = [&](const fen::Routine& routine, std::initializer_list<u32> args,
                           const std::vector<fentest::ChangedBytes>& changes) {
        SCOPED_TRACE(testing::Message() << std::hex << routine.address);
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, args);
        watch.ExpectChanges(changes);
    };
    // Words past 16 bits, each over another: stored whole.
    store(SysgHandleExtraSet_routine, {kA, 0x12340007}, {fentest::At32(kA + 8, 0x12340007)});
    store(SysgHandleLowSet_routine, {kA, 0x56780008}, {fentest::At32(kA + 4, 0x56780008)});
    store(SysgStubStore_routine, {kA, 0x9ABC0009, 0xDEF0000A},
          {fentest::At32(kA + 4, 0x9ABC0009), fentest::At32(kA + 8, 0xDEF0000A)});
}

TEST_F(GlueHandlesTest, KindAndFlagQueries) {
    struct Case {
        u32 flags;
        u32 kind, kind3Flag, bitsA, bitsB, checkA, isKind1, code;
    } cases[] = {
        {0x00, 0, 0, 0, 0, 0, 0, 0},        {0x01 | 0x08, 1, 0, 1, 0, 0, 1, 0}, {0x02 | 0x20, 2, 0, 0, 1, 0, 0, 1},
        {0x03, 3, 0, 0, 0, 0, 0, 0},        {0x03 | 0x04, 3, 1, 0, 0, 0, 0, 0}, {0x03 | 0x0C, 3, 1, 1, 0, 1, 0, 0},
        {0x03 | 0x08, 3, 0, 1, 0, 0, 0, 0}, {0x01 | 0x0C, 1, 0, 1, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Handle(kA, c.flags, 0x123, 0xAAAA5555, 0xBBBB6666);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SysgHandleKind_routine, {kA}), c.kind);
        EXPECT_EQ(R0(SysgHandleKind3Flag_routine, {kA}), c.kind3Flag);
        EXPECT_EQ(R0(SysgHandleBitsA_routine, {kA}), c.bitsA);
        EXPECT_EQ(R0(SysgHandleBitsB_routine, {kA}), c.bitsB);
        EXPECT_EQ(R0(SysgHandleCheckA_routine, {kA}), c.checkA);
        EXPECT_EQ(R0(SysgHandleIsKind1_routine, {kA}), c.isKind1);
        auto code = Call(SysgHandleCodeIfKind2_routine, {kA, kUnsetR1});
        EXPECT_EQ(code.r0, c.code ? 0xAAAA5555u : 0u);
        EXPECT_EQ(code.r1, c.code ? 0xBBBB6666u : 0u);
        watch.ExpectUnchanged();
    }
}

TEST_F(GlueHandlesTest, FlagUpdatesKeepTheOtherBits) {
    constexpr u32 kNone = 0xFFFFFFFF;
    struct Case {
        const fen::Routine* routine;
        u32 flags, arg, result, after, stored; // stored: the field handed to the bit-field store
    } cases[] = {
        {&SysgHandleForward_routine, 0x3D, 2, 1, 0x3E, 0x3E},
        {&SysgHandleForward_routine, 0x01, 4, 1, 0x04, 0x04},    // the kind is not masked
        {&SysgHandleForward_routine, 0x01, 0x40, 0, 0x01, 0x40}, // past the field: refused
        {&SysgHandleForwardKind3_routine, 0x03, 0, 1, 0x07, 0x07},
        {&SysgHandleForwardKind3_routine, 0x01, 0, 1, 0x01, kNone}, // r0 holds the kind
        {&SysgHandleForwardKind3_routine, 0x22, 0, 2, 0x22, kNone},
        {&SysgHandleUpdateA_routine, 0x3F, 0, 1, 0x37, 0x37},
        {&SysgHandleUpdateA_routine, 0x01, 5, 1, 0x09, 0x09},
        {&SysgHandleUpdateB_routine, 0x3F, 0, 1, 0x2F, 0x2F},
        {&SysgHandleUpdateB_routine, 0x00, 1, 1, 0x10, 0x10},
        {&SysgHandleUpdateC_routine, 0x3F, 0, 1, 0x1F, 0x1F},
        {&SysgHandleUpdateC_routine, 0x02, 1, 1, 0x22, 0x22},
    };
    // The real store, seen handed the handle itself: its word store would hide a pointer a byte off.
    OverlayThrough(0, SysgBitFieldSet_routine.address, &SysgBitFieldSet);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " arg " << c.arg);
        fentest::callLog.calls.clear();
        Handle(kA, c.flags, 0x3FF, 1, 2);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(*c.routine, {kA, c.arg}), c.result);
        watch.ExpectChanges({fentest::At32(kA, c.after << 11 | 0x3FF)}); // the high part and the words kept
        if (c.stored == kNone)
            ExpectCallsTo(SysgBitFieldSet_routine, {});
        else
            ExpectCallsTo(SysgBitFieldSet_routine, {{kA, c.stored, 11, 0x3F}});
    }
}

// The flag setter jumps on to the routine its literal names, with the field's
// shift and the mask of its own literal; that routine's result is its result.
TEST_F(GlueHandlesTest, FlagSetterHandsOnTheShiftAndItsMask) {
    constexpr u32 kStore = 0x0210A000;
    Plant32(kShFlagsSetRoutinePool, kStore);
    Plant32(kShFlagsSetMaskPool, 0x2B);
    Fake(kStore, [](u32*) { return 0x5Au; });
    Handle(kA, 0x15, 0x3FF, 1, 2);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(R0(SysgHandleFlagsSet_routine, {kA, 0x36}), 0x5Au);
    watch.ExpectUnchanged();
    const std::vector<fentest::Call> calls = CallsTo(kStore);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3}),
              (std::vector<u32>{kA, 0x36, 11, 0x2B}));
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "a tail jump, not a call";

    // On the real store: a field past the planted mask is refused, the word kept.
    Plant32(kShFlagsSetRoutinePool, SysgBitFieldSet_routine.address);
    Plant32(kShFlagsSetMaskPool, 0x1F);
    fentest::MemoryWatch refused = WatchMemory();
    EXPECT_EQ(R0(SysgHandleFlagsSet_routine, {kA, 0x20}), 0u);
    refused.ExpectUnchanged();
    fentest::MemoryWatch stored = WatchMemory();
    EXPECT_EQ(R0(SysgHandleFlagsSet_routine, {kA, 0x0A}), 1u);
    stored.ExpectChanges({fentest::At32(kA, 0x0Au << 11 | 0x3FF)});
}

TEST_F(GlueHandlesTest, ClearMakesAPlainNumberHandle) {
    Handle(kA, 0x3E, 0x7FF, 0x01020304, 0x05060708);
    // Real fill and kind store, seen handed the handle itself: a word store would hide a pointer a byte off.
    Through(SysByteFill_routine.address, &SysByteFill);
    OverlayThrough(0, SysgHandleForward_routine.address, &SysgHandleForward);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(R0(SysgHandleClear_routine, {kA, 0x87654321}), 1u);
    watch.ExpectChanges({fentest::At32(kA, 3u << 11), fentest::At32(kA + 4, 0x87654321), fentest::At32(kA + 8, 0)});
    ExpectCallList(
        {{SysByteFill_routine.address, {kA, 0, kSysgHandleBytes}}, {SysgHandleForward_routine.address, {kA, 3}}});
}

TEST_F(GlueHandlesTest, EqualityNeedsTheSameKindAndItsWords) {
    struct Case {
        u32 flagsA, highA, lowA, extraA, flagsB, highB, lowB, extraB, equal;
    } cases[] = {
        {0, 1, 2, 3, 0, 1, 2, 3, 0},         // empty handles are never equal
        {3, 1, 2, 3, 3, 9, 2, 8, 1},         // kind 3: the low word only
        {3 | 4, 1, 2, 3, 3 | 8, 1, 2, 3, 1}, // flags beyond the kind do not matter
        {3, 1, 2, 3, 3, 1, 5, 3, 0},
        {1, 1, 2, 3, 1, 1, 2, 3, 1}, // kind 1: number and random word
        {1, 1, 2, 3, 1, 2, 2, 3, 0},
        {1, 1, 2, 3, 1, 1, 2, 4, 0},
        {2, 1, 2, 3, 2, 7, 2, 3, 1}, // kind 2: low word and check word
        {2, 1, 2, 3, 2, 1, 2, 4, 0},
        {2, 1, 2, 3, 3, 1, 2, 3, 0}, // different kinds
        // Words that differ only in their upper bits.
        {3, 1, 0x00010002, 3, 3, 1, 0x00020002, 3, 0},
        {1, 0x101, 2, 3, 1, 0x001, 2, 3, 0},
        {1, 1, 2, 0x80000003, 1, 1, 2, 3, 0},
        {2, 1, 0x80000002, 3, 2, 1, 2, 3, 0},
        {2, 1, 2, 0x00010003, 2, 1, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kinds " << (c.flagsA & 3) << " " << (c.flagsB & 3));
        Handle(kA, c.flagsA, c.highA, c.lowA, c.extraA);
        Handle(kB, c.flagsB, c.highB, c.lowB, c.extraB);
        EXPECT_EQ(Query(SysgHandleEqual_routine, {kA, kB}), c.equal);
        EXPECT_EQ(Query(SysgHandleEqual_routine, {kB, kA}), c.equal);
    }
}

} // namespace
} // namespace ov0_glue_handles_test
