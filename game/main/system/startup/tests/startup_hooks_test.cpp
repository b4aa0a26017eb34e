// The static-initialiser runner and the debugger character channel.
#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

constexpr u32 kTable = 0x02100000;

TEST_F(StartupTest, StaticInitialisersRunInTableOrderUpToTheZeroWord) {
    // clang-format off
    struct Case {
        const char* what;
        u32 tableAddress;
        std::vector<u32> table;
        std::vector<u32> expected;
    } cases[] = {
        {"three routines", kTable, {0x02050000, 0x02050100, 0x02050200, 0, 0x02050300},
         {0x02050000, 0x02050100, 0x02050200}},
        {"first word zero", kTable, {0, 0x02050000}, {}},
        {"no table", 0, {0x02050000, 0}, {}},
    };
    // clang-format on
    for (u32 a : {0x02050000u, 0x02050100u, 0x02050200u, 0x02050300u}) Double(a);
    for (const Case& c : cases) {
        Calls().clear();
        Pool(0x020908D0, c.tableAddress);
        for (size_t i = 0; i < c.table.size(); i++) nds->Poke32(kTable + 4 * i, c.table[i]);
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(SysRunStaticInitializers_routine, {});
        ASSERT_TRUE(res.returned) << c.what;
        watch.ExpectUnchanged();
        EXPECT_EQ(res.nextPc, fentest::kTestReturn) << c.what;
        EXPECT_EQ(CallOrder(), c.expected) << c.what;
        EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop) << c.what;
    }
}

TEST_F(StartupTest, StaticInitialisersRunInTheInterpreterWhileTheirEnhancementIsOn) {
    FEN_REQUIRE_INTERPRETER();
    static const u32 flags[6] = {0, 0, 0, 0, 0, 1}; // team_exp
    recomp.enhancements = flags;
    Double(0x02050000);
    Pool(0x020908D0, kTable);
    nds->Poke32(kTable, 0x02050000);
    nds->Poke32(SysRunStaticInitializers_routine.address, 0xE12FFF1E); // the patched code: bx lr
    const GuestCallResult res = Run(SysRunStaticInitializers_routine, {});
    recomp.enhancements = nullptr;
    ASSERT_TRUE(res.returned);
    EXPECT_EQ(res.nextPc, fentest::kTestReturn);
    EXPECT_TRUE(Calls().empty());
}

class DebugChannelTest : public StartupTest {
protected:
    static constexpr u32 kBuffer = 0x02100000, kLength = 0x02100100;
    std::vector<u32> input;
    size_t next = 0;
    void SetUp() override {
        StartupTest::SetUp();
        Double(SysDebugCharIn_routine, [this](u32* r) { r[0] = next < input.size() ? input[next++] : 0; });
        Double(SysDebugCharOut_routine);
        for (u32 i = 0; i < 16; i++) nds->ARM9Write8(kBuffer + i, 0xEE);
    }
};

TEST_F(DebugChannelTest, ReadLineStopsAfterALineEndOrAtTheLength) {
    struct Case {
        const char* what;
        std::vector<u32> input;
        u32 length;
        u32 expectedLength;
        std::vector<u8> expectedBuffer; // then 0xEE
    } cases[] = {
        {"carriage return at 4", {'a', 'b', 'c', 'd', 13, 'x'}, 10, 5, {'a', 'b', 'c', 'd', 13}},
        {"line feed first", {10, 'x'}, 10, 1, {10}},
        {"a length past a halfword, stored back whole", {'a', 10}, 0x10005, 2, {'a', 10}},
        {"no line end within the length", {'a', 'b', 'c', 'd'}, 3, 3, {'a', 'b', 'c'}},
        {"only the low byte counts", {0x10D, 'x'}, 4, 1, {0x0D}},
        {"length 0", {'a'}, 0, 0, {}},
        {"a negative length", {'a'}, 0x80000000, 0x80000000, {}}, // compared signed: nothing read
    };
    for (const Case& c : cases) {
        Calls().clear();
        input = c.input, next = 0;
        for (u32 i = 0; i < 16; i++) nds->ARM9Write8(kBuffer + i, 0xEE);
        nds->Poke32(kLength, c.length);
        SCOPED_TRACE(c.what);
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res = Run(SysDebugReadLine_routine, {0, kBuffer, kLength});
        ASSERT_TRUE(res.returned);
        EXPECT_EQ(res.r0, 0u);
        // The characters read and the count, nothing past them.
        watch.ExpectChanges({{kBuffer, c.expectedBuffer}, At32(kLength, c.expectedLength)});
        EXPECT_EQ(next, c.expectedBuffer.size()) << "characters read";
        ExpectCallsTo(SysDebugCharIn_routine, std::vector<ArgList>(c.expectedBuffer.size(), ArgList{}));
    }
}

TEST_F(DebugChannelTest, WriteSendsEachCharacterAddressAndKeepsTheLength) {
    nds->Poke32(kLength, 3);
    MemoryWatch watch = WatchMemory();
    GuestCallResult res = Run(SysDebugWrite_routine, {0, kBuffer, kLength});
    ASSERT_TRUE(res.returned);
    watch.ExpectChanges({At32(kLength, 3)}); // the count written back as it was
    EXPECT_EQ(res.r0, 0u);
    ASSERT_EQ(Calls().size(), 3u);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(Calls()[i].r0, kBuffer + i);
    ExpectCallsTo(SysDebugCharOut_routine, {{kBuffer}, {kBuffer + 1}, {kBuffer + 2}}); // each character's address
    EXPECT_EQ(nds->Peek32(kLength), 3u);
    for (u32 length : {0u, 0x80000000u}) { // none, and a negative length compared signed
        Calls().clear();
        nds->Poke32(kLength, length);
        res = Run(SysDebugWrite_routine, {0, kBuffer, kLength});
        EXPECT_EQ(res.r0, 0u);
        EXPECT_TRUE(Calls().empty()) << length;
    }
}

} // namespace
} // namespace startup_test
