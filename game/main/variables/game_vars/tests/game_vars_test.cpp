// Game variables read and write by kind over planted descriptors, global and
// context-local; computed ids call out by id; element loops follow the
// descriptor's count.
#include "game/main/variables/tests/vars_fixture.h"

namespace game_vars_test {
namespace {
using namespace varstest;

class GameVarsTest : public VarsTest {
protected:
    // Runs `call`; then only `want` may have changed.
    template <class F>
    void Leaves(F call, const std::vector<ChangedBytes>& want) {
        MemoryWatch watch = WatchMemory();
        call();
        watch.ExpectChanges(want);
    }
    // Reads store nothing.
    s32 Get(u32 id, u32 context = 0) {
        s32 got = 0;
        Leaves([&] { got = VarsTest::Get(id, context); }, {});
        return got;
    }
    s32 GetAt(u32 id, u32 i, u32 context = 0) {
        s32 got = 0;
        Leaves([&] { got = VarsTest::GetAt(id, i, context); }, {});
        return got;
    }
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args) {
        u32 got = 0;
        Leaves([&] { got = Call(routine, args).r0; }, {});
        return got;
    }
};

TEST_F(GameVarsTest, ReferenceLocatesGlobalAndLocalVariables) {
    const u32 rec = 0x0219B000;
    // Offsets either side of 0, and past a signed byte.
    struct Case {
        u32 id, context;
        s16 location;
        u32 desc, address;
    } cases[] = {
        {5, 0x1234, 40, kGlobalTable + 5 * 16, kArea + 40},
        {0x3FF, 0, -8, kGlobalTable + 0x3FF * 16, kArea - 8},
        {6, 0, 0x180, kGlobalTable + 6 * 16, kArea + 0x180},
        {0x400, kContext, 3, kLocalTable, kContext + 12},
        {0x402, kContext, -1, kLocalTable + 32, kContext - 4},
        {0x401, kContext, 0x180, kLocalTable + 16, kContext + 0x600},
    };
    for (const Case& c : cases) {
        Define(c.id, 7, c.location);
        Leaves(
            [&] {
                Call(GameVarRef_routine, {rec, c.context, c.id});
            },
            {At32(rec, c.desc), At32(rec + 4, c.address)});
        if (HasFailure()) FAIL() << c.id;
    }
}

TEST_F(GameVarsTest, ReadsByKind) {
    // Bytes at the variable: 0xFF 0x84 0x12 0x80 0x01 0x02 0x03 0x04 0x05 ...
    const std::vector<u8> bytes = {0xFF, 0x84, 0x12, 0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    struct Case {
        s16 kind, bit;
        u32 index;
        s32 get, getAt;
    } cases[] = {
        {0, 0, 1, 0, 0},
        {-1, 0, 0, 0, 0},
        {10, 0, 0, 0, 0},
        {0x0102, 0, 0, 0, 0}, // the whole halfword is the kind: no kind 2
        {1, 0, 0, 1, 1},
        {1, 2, 8, 1, 1},  // element 8: bit 10 = bit 2 of byte 1 (0x84)
        {1, 2, 9, 1, 0},  // bit 11 = bit 3 of byte 1
        {1, 10, 0, 0, 1}, // element 0 reads bit 2 of the next byte; the plain read sees a mask of 0
        {1, 10, 5, 0, 1}, // bit 15 = bit 7 of byte 1
        {2, 0, 0, 255, 255},
        {3, 0, 2, 255, 0x12},
        {4, 0, 0, -1, -1},
        {4, 0, 3, -1, -128},
        {5, 0, 1, 0x84FF, 0x8012},
        {6, 0, 1, static_cast<s16>(0x84FF), static_cast<s16>(0x8012)},
        {7, 0, 1, static_cast<s32>(0x801284FF), 0x04030201},
        {8, 0, 2, static_cast<s32>(0x801284FF), 0x08070605},
    };
    PlantBytes(kArea + 100, bytes);
    for (const Case& c : cases) {
        Define(20, c.kind, 100, 4, 0, c.bit);
        EXPECT_EQ(Get(20), c.get) << c.kind << " bit " << c.bit;
        EXPECT_EQ(GetAt(20, c.index), c.getAt) << c.kind << " bit " << c.bit << " index " << c.index;
    }
}

TEST_F(GameVarsTest, WritesByKindOnTheRawBytes) {
    struct Case {
        s16 kind, bit;
        bool indexed;
        u32 index, value;
        std::vector<u8> after; // the 8 bytes from the variable, all 0x5A before
    } cases[] = {
        {1, 5, true, 4, 0, {0x5A, 0x58, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}}, // bit 9 = bit 1 of byte 1
        {1, 5, true, 4, 7, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}}, // already set
        {1, 0, false, 0, 0, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {1, 0, false, 0, 1, {0x5B, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {1, 1, false, 0, 0, {0x58, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {1, 9, false, 0, 0, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}}, // mask 0: nothing
        {1, 9, false, 0, 1, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {1, 9, true, 0, 1, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}}, // bit 1 of byte 1: set already
        {1, 9, true, 6, 1, {0x5A, 0xDA, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {2, 0, false, 0, 0x1FF, {0xFF, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {3, 0, true, 3, 0x101, {0x5A, 0x5A, 0x5A, 0x01, 0x5A, 0x5A, 0x5A, 0x5A}},
        {4, 0, true, 1, 0xFFFFFF80, {0x5A, 0x80, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {5, 0, true, 1, 0x12345, {0x5A, 0x5A, 0x45, 0x23, 0x5A, 0x5A, 0x5A, 0x5A}},
        {6, 0, false, 0, 0xFFFF8001, {0x01, 0x80, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {7, 0, true, 1, 0x11223344, {0x5A, 0x5A, 0x5A, 0x5A, 0x44, 0x33, 0x22, 0x11}},
        {8, 0, false, 0, 0xA1B2C3D4, {0xD4, 0xC3, 0xB2, 0xA1, 0x5A, 0x5A, 0x5A, 0x5A}},
        {0, 0, false, 0, 0, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {12, 0, true, 0, 0, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {-3, 0, false, 0, 0, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {0x0107, 0, false, 0, 0x33, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}}, // no kind 7
        // Bit 0x90 and element -0x81: bit 15, the top bit of byte 1 (the bit number is a halfword).
        {1, 0x90, true, 0xFFFFFF7F, 1, {0x5A, 0xDA, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
    };
    for (const Case& c : cases) {
        Fill(kArea + 200, 8, 0x5A);
        Define(30, c.kind, 200, 4, 0, c.bit);
        Leaves(
            [&] {
                if (c.indexed)
                    SetAt(30, c.index, c.value);
                else
                    Set(30, c.value);
            },
            {{kArea + 200, c.after}});
        if (HasFailure()) FAIL() << c.kind << " bit " << c.bit << " index " << c.index;
    }
    // A narrow variable holds what fits and reads it back by its kind.
    Define(31, 2, 300);
    Set(31, 260);
    EXPECT_EQ(Get(31), 4);
    Define(32, 4, 301);
    Set(32, 0xFF);
    EXPECT_EQ(Get(32), -1);
}

TEST_F(GameVarsTest, LocalVariablesLiveInFourByteSlotsOfTheContext) {
    Define(0x401, 7, 2);
    Define(0x402, 1, 3, 16, 0, 4);
    PlantZero(kContext + 12, 4);
    // The global area is not touched.
    Leaves([&] { SetAt(0x401, 0, 0xCAFEF00D, kContext); }, {At32(kContext + 8, 0xCAFEF00D)});
    Leaves([&] { SetAt(0x402, 5, 1, kContext); }, {At8(kContext + 13, 0x02)}); // bit 9: bit 1 of the second byte
    EXPECT_EQ(GetAt(0x402, 5, kContext), 1);
    EXPECT_EQ(Get(0x401, kContext), static_cast<s32>(0xCAFEF00D));
    EXPECT_EQ(Bytes(kArea, 16), std::vector<u8>(16, 0)) << "the global area is not touched";
}

TEST_F(GameVarsTest, ComputedIdsCallOutByTheId) {
    // The real game-state routines behind 0x3C and 0x3D, over a planted GameState.
    const u32 cell = 0x0219C000, state = 0x021A0000;
    Plant32(0x0200D30C, cell);
    Plant32(cell, state);
    Put8(state + 904, 1);
    Plant32(state + 5012 + 4, 77);
    Plant32(state + 5024, 55);
    Plant32(0x0200ED50, 1000); // slot word maximum
    Plant32(0x02010750, 500);  // counter maximum
    Plant32(0x0200ED80, 0x02300000);
    Spy(0x02300000);
    Plant32(0x020205AC, 0x0219D000);
    Put8(0x0219D000 + 1, 0xF0);
    Returns(RosterActiveList_routine.address, 6);
    Plant32(0x020484AC, 0x0219D100);
    Plant32(0x020484BC, 0x0219D100);
    Put8(0x0219D100, 0xC3);
    Plant32(0x0204C924, 0x0219D200);
    Plant32(0x0204C934, 0x0219D200);
    Plant32(0x0219D200, 0xFFFF0001);
    Plant32(0x0204C8FC, 0x02300100);
    Returns(0x02300100, 0x4A4A);

    for (u32 id : {0x3Au, 0x3Bu, 0x3Cu, 0x3Du, 0x47u, 0x48u, 0x49u, 0x70u, 0x71u}) Define(id, 9, 0);
    Mode(4);
    EXPECT_EQ(Get(0x3A), 1);
    EXPECT_EQ(GetAt(0x3B, 9), 6);
    ASSERT_EQ(CallsTo(RosterActiveList_routine.address).size(), 2u - 1u);
    EXPECT_EQ(CallsTo(RosterActiveList_routine.address)[0].r0, 0u);
    EXPECT_EQ(Get(0x3C), 77);
    EXPECT_EQ(Get(0x3D), 55);
    EXPECT_EQ(Get(0x47), -16);
    EXPECT_EQ(Get(0x48), 4);
    EXPECT_EQ(Get(0x70), 0xC3);
    EXPECT_EQ(Get(0x71), 0);
    // Variable 0x49 by the mode byte.
    struct ModeCase {
        u32 mode;
        s32 value;
    } modes[] = {{1, static_cast<s32>(0xFFFF0001)}, {3, 0x4A4A}, {2, -1}, {0, -1}, {5, -1}};
    for (const ModeCase& m : modes) {
        Mode(m.mode);
        EXPECT_EQ(Get(0x49), m.value) << m.mode;
    }
    EXPECT_EQ(CallsTo(0x02300100)[0].r0, 0u);
    EXPECT_EQ(CallsTo(0x02300100)[0].r1, 0x4Au);

    // Writes.
    Mode(3);
    Set(0x49, 9);
    EXPECT_EQ(Peek32(0x0219D200), 0xFFFF0001u);
    Mode(1);
    SetAt(0x49, 3, 9);
    EXPECT_EQ(Peek32(0x0219D200), 9u);
    Set(0x70, 5);
    EXPECT_EQ(Peek8(0x0219D100), 1);
    SetAt(0x70, 2, 0);
    EXPECT_EQ(Peek8(0x0219D100), 0);
    Set(0x3C, 2000); // clamped by the slot-word setter, then the call with 0
    EXPECT_EQ(Peek32(state + 5016), 1000u);
    ASSERT_EQ(CallsTo(0x02300000).size(), 1u);
    EXPECT_EQ(CallsTo(0x02300000)[0].r0, 1000u);
    Set(0x3D, 0xFFFFFFF0);
    EXPECT_EQ(Peek32(state + 5024), 0u);
    const auto before = Bytes(kArea, 1024);
    for (u32 id : {0x3Au, 0x3Bu, 0x47u, 0x48u, 0x71u}) Set(id, 1234);
    EXPECT_EQ(Bytes(kArea, 1024), before);
    EXPECT_EQ(CallsTo(RosterActiveList_routine.address).size(), 1u) << "a write of 0x3B calls nothing";
}

TEST_F(GameVarsTest, ClearAndResetWalkEveryElement) {
    Define(40, 6, 0, 5, -3);
    Define(41, 1, 16, 12, 1, 3);
    Define(42, 7, 32, 0, 9);
    Define(0x405, 2, 1, 3, 0x1F7);
    Fill(kArea, 64, 0xAA);
    Fill(kContext, 16, 0xAA);
    std::vector<ChangedBytes> five;
    for (u32 i = 0; i < 5; i++) five.push_back(At16(kArea + 2 * i, 0xFFFD));
    Leaves([&] { Call(GameVarReset_routine, {0, 40}); }, five);
    // Bits 3 to 14 from the variable's first byte.
    Leaves([&] { Call(GameVarClear_routine, {0, 41}); }, {At8(kArea + 16, 0x02), At8(kArea + 17, 0x80)});
    Leaves([&] { Call(GameVarReset_routine, {0, 41}); }, {At8(kArea + 16, 0xFA), At8(kArea + 17, 0xFF)});
    Leaves([&] { Call(GameVarClear_routine, {0, 42}); }, {}); // no elements
    Leaves([&] { Call(GameVarReset_routine, {0, 42}); }, {});
    Leaves([&] { Call(GameVarReset_routine, {kContext, 0x405}); }, {{kContext + 4, {0xF7, 0xF7, 0xF7}}});
    Leaves([&] { Call(GameVarClear_routine, {kContext, 0x405}); }, {ZerosAt(kContext + 4, 3)});
    Define(44, 7, 48, -1, 5); // a negative count: no element
    Leaves([&] { Call(GameVarReset_routine, {0, 44}); }, {});
    Leaves([&] { Call(GameVarClear_routine, {0, 44}); }, {});
}

TEST_F(GameVarsTest, ClearAndResetFindTheDescriptorThroughTheirOwnPoolWords) {
    const u32 other = 0x021A8000;
    Fill(other, 16 * 50, 0);
    Plant32(0x0204B494, other); // GameVarClear's global table
    Plant32(0x0204B42C, other); // GameVarReset's
    Define(43, 7, 0, 1, 5);
    // The count that drives the loop comes from the other table: 3 elements.
    Put16(other + 43 * 16 + 8, 3);
    Put16(other + 43 * 16 + 10, 8);
    Define(43, 7, 0, 4, 5);
    Fill(kArea, 16, 0xAA);
    Leaves([&] { Call(GameVarReset_routine, {0, 43}); }, {At32(kArea, 8), At32(kArea + 4, 8), At32(kArea + 8, 8)});
    Leaves([&] { Call(GameVarClear_routine, {0, 43}); }, {ZerosAt(kArea, 12)});
}

TEST_F(GameVarsTest, SumAndEqualWalkTheElements) {
    Define(50, 4, 0, 4);
    PlantBytes(kArea, {0x80, 0x7F, 0xFF, 0x05});
    EXPECT_EQ(Ask(GameVarSum_routine, {0, 50}), static_cast<u32>(-128 + 127 - 1 + 5));
    Define(51, 8, 8, 2);
    Plant32(kArea + 8, 0xFFFFFFFF);
    Plant32(kArea + 12, 2);
    EXPECT_EQ(Ask(GameVarSum_routine, {0, 51}), 1u) << "wraps";
    // The count is signed: none and a negative one sum no element.
    for (s16 count : {s16{0}, s16{-1}, s16{-0x8000}}) {
        Define(52, 7, 16, count);
        PlantBytes(kArea + 16, {0x11, 0x22});
        EXPECT_EQ(Ask(GameVarSum_routine, {0, 52}), 0u) << count;
    }
    Define(55, 4, 24, 3); // an odd count: each element once, none past the last
    PlantBytes(kArea + 24, {1, 2, 4, 0x40});
    EXPECT_EQ(Ask(GameVarSum_routine, {0, 55}), 7u);

    // A: one-element bytes; B: longer; only A's count is compared.
    Define(53, 2, 40, 1);
    Define(54, 2, 48, 3);
    PlantBytes(kArea + 40, {7, 1, 1});
    PlantBytes(kArea + 48, {7, 2, 3});
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 53, 54}), 1u);
    Define(53, 2, 40, 3);
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 53, 54}), 0u);
    Define(53, 2, 40, -3); // a negative count compares nothing
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 53, 54}), 1u);
    Define(53, 2, 40, 3);
    // The last element is compared too.
    PlantBytes(kArea + 40, {7, 2, 1});
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 53, 54}), 0u);
    PlantBytes(kArea + 40, {7, 2, 3});
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 53, 54}), 1u);
    PlantBytes(kArea + 40, {7, 1, 1});
    Define(55, 5, 48, 1); // read by kind: 0x0207 against 7
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 53, 55}), 0u);
    Define(56, 1, 0x60, 8);
    Define(57, 2, 0x70, 8);
    Put8(kArea + 0x60, 0x05);
    PlantBytes(kArea + 0x70, {1, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 56, 57}), 1u) << "bits against bytes, by value";
    // 256 elements: the last one differs.
    Define(58, 2, 0x100, 0x100);
    Define(59, 2, 0x200, 0x100);
    Fill(kArea + 0x100, 0x200, 0x3C);
    Put8(kArea + 0x2FF, 0x3D);
    EXPECT_EQ(Ask(GameVarEqual_routine, {0, 58, 59}), 0u) << "256 elements";
}

TEST_F(GameVarsTest, ByteCopiesIgnoreKindAndCount) {
    Define(60, 0, 500, 0);
    const u32 buffer = 0x0219E000;
    PlantBytes(kArea + 500, {'A', 'B', 'C', 'D', 'E', 'F'});
    Fill(buffer, 8, 0xEE);
    Leaves([&] { Call(GameVarReadString_routine, {60, buffer, 4}); }, {{buffer, {'A', 'B', 'C', 'D', 0}}});
    Leaves([&] { Call(GameVarReadBytes_routine, {60, buffer, 3}); }, {{buffer, {'A', 'B', 'C'}}});
    Fill(buffer, 8, 0xEE);
    // A negative count copies nothing.
    Leaves([&] { Call(GameVarReadBytes_routine, {60, buffer, static_cast<u32>(-1)}); }, {});
    PlantBytes(buffer, {1, 2, 3});
    Leaves([&] { Call(GameVarWriteBytes_routine, {60, buffer, 3}); }, {{kArea + 500, {1, 2, 3}}});
}

} // namespace
} // namespace game_vars_test
