#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/nds.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace cheats_test {
namespace {

using testing::StderrCapture;

struct Access {
    int size; // bytes
    u32 addr;
    u32 value;
    bool operator==(const Access&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Access& a) {
    return os << "W" << a.size * 8 << "(" << std::hex << a.addr << ", " << a.value << ")" << std::dec;
}

// A console whose ARM7 bus is a sparse byte image that logs every write.
class FlatMemoryNds : public NDS {
public:
    FlatMemoryNds() : NDS(NdsArgs{}, 0) {}

    u8 ARM7Read8(u32 addr) override { return Byte(addr); }
    u16 ARM7Read16(u32 addr) override { return u16(Byte(addr) | Byte(addr + 1) << 8); }
    u32 ARM7Read32(u32 addr) override { return ARM7Read16(addr) | u32(ARM7Read16(addr + 2)) << 16; }
    void ARM7Write8(u32 addr, u8 val) override { Store(1, addr, val); }
    void ARM7Write16(u32 addr, u16 val) override { Store(2, addr, val); }
    void ARM7Write32(u32 addr, u32 val) override { Store(4, addr, val); }

    void Poke32(u32 addr, u32 value) {
        for (int i = 0; i < 4; i++) memory[addr + i] = u8(value >> (8 * i));
    }

    std::map<u32, u8> memory;
    std::vector<Access> writes;

private:
    u8 Byte(u32 addr) {
        auto it = memory.find(addr);
        return it == memory.end() ? 0 : it->second;
    }
    void Store(int size, u32 addr, u32 value) {
        writes.push_back({size, addr, value});
        for (int i = 0; i < size; i++) memory[addr + i] = u8(value >> (8 * i));
    }
};

class CheatTest : public ::testing::Test {
protected:
    void SetUp() override {
        nds = std::make_unique<FlatMemoryNds>();
        nds->Poke32(0x02000100, 5);
        nds->Poke32(0x02000300, 0x02000400); // a pointer
    }
    std::vector<Access> Run(std::vector<u32> code) {
        nds->writes.clear();
        CheatCodeList list;
        list.enabled = true;
        list.code = std::move(code);
        CheatEngineRunList(nds->cheats, list);
        return nds->writes;
    }
    std::unique_ptr<FlatMemoryNds> nds;
};

struct Case {
    const char* name;
    std::vector<u32> code;
    std::vector<Access> writes;
};

class CheatCases : public CheatTest {
public:
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SetUp();
            EXPECT_EQ(Run(c.code), c.writes) << c.name;
        }
    }
};

TEST_F(CheatCases, Writes) {
    Check({
        {"32-bit", {0x02000010, 0x11223344}, {{4, 0x02000010, 0x11223344}}},
        {"16-bit", {0x12345678, 0x000000FF}, {{2, 0x02345678, 0x00FF}}},
        {"8-bit", {0x2200000F, 0x000001FF}, {{1, 0x0200000F, 0xFF}}},
        {"empty list", {}, {}},
        {"odd trailing word", {0x02000200, 1, 0x02000300}, {{4, 0x02000200, 1}}},
    });
}

TEST_F(CheatCases, Conditions) {
    // The word at 0x02000100 holds 5.
    auto cond = [](u32 w, u32 v) { return std::vector<u32>{w, v, 0x02000200, 1, 0xD0000000, 0, 0x02000204, 2}; };
    const std::vector<Access> taken = {{4, 0x02000200, 1}, {4, 0x02000204, 2}};
    const std::vector<Access> skipped = {{4, 0x02000204, 2}};
    // clang-format off
    Check({
        {"3x less than: 5 < 6", cond(0x32000100, 6), taken},
        {"3x less than: 5 < 5", cond(0x32000100, 5), skipped},
        {"4x greater than: 4 < 5", cond(0x42000100, 4), taken},
        {"4x greater than: 5 < 5", cond(0x42000100, 5), skipped},
        {"5x equal", cond(0x52000100, 5), taken},
        {"5x equal, false", cond(0x52000100, 6), skipped},
        {"6x not equal", cond(0x62000100, 5), skipped},
        {"7x masked less than", cond(0x72000100, 0x00000006), taken},
        {"7x mask hides bits", cond(0x72000100, 0x00040002), taken},  // 5 & ~4 = 1 < 2
        {"8x masked greater than", cond(0x82000100, 0x00000004), taken},
        {"9x masked equal", cond(0x92000100, 0xFF000005), taken},
        {"9x masked equal, false", cond(0x92000100, 0x00000004), skipped},
        {"Ax masked not equal", cond(0xA2000100, 0x00000005), skipped},
        {"address 0 uses the offset",
         {0xD3000000, 0x02000100, 0x50000000, 5, 0x00000010, 0xAA},
         {{4, 0x02000110, 0xAA}}},
    });
    // clang-format on
}

TEST_F(CheatCases, NestedConditionsPopInReverseOrder) {
    Check({
        {"outer true, inner false",
         {0x52000100, 5, 0x52000100, 6, 0x02000200, 1, 0xD0000000, 0, 0x02000204, 2, 0xD0000000, 0, 0x02000208, 3},
         {{4, 0x02000204, 2}, {4, 0x02000208, 3}}},
        {"both true",
         {0x52000100, 5, 0x62000100, 6, 0x02000200, 1, 0xD0000000, 0, 0x02000204, 2, 0xD0000000, 0},
         {{4, 0x02000200, 1}, {4, 0x02000204, 2}}},
        {"loop end restores the condition",
         {0xC0000000, 0, 0x52000100, 6, 0x02000200, 1, 0xD1000000, 0, 0x02000204, 2},
         {{4, 0x02000204, 2}}},
    });
}

TEST_F(CheatCases, OffsetsAndDataRegister) {
    Check({
        {"Bx loads the offset through a pointer", {0xB2000300, 0, 0x00000010, 0x77}, {{4, 0x02000410, 0x77}}},
        {"D3 sets, DC adds, D2 clears",
         {0xD3000000, 0x02000000, 0xDC000000, 0x20, 0x10000000, 0xBEEF, 0xD2000000, 0, 0x02000000, 9},
         {{2, 0x02000020, 0xBEEF}, {4, 0x02000000, 9}}},
        {"D6-D8 store and advance the offset",
         {0xD3000000, 0x02000000, 0xD5000000, 0x11223344, 0xD6000000, 0x200, 0xD7000000, 0x200, 0xD8000000, 0x200,
          0xD8000000, 0x200},
         {{4, 0x02000200, 0x11223344}, {2, 0x02000204, 0x3344}, {1, 0x02000206, 0x44}, {1, 0x02000207, 0x44}}},
        {"D9-DB load with the offset",
         {0xD3000000, 0x02000000, 0xD9000000, 0x300, 0xD6000000, 0x500, 0xDA000000, 0x2FC, 0xD6000000, 0x500,
          0xDB000000, 0x2FB, 0xD6000000, 0x500},
         {{4, 0x02000500, 0x02000400}, {4, 0x02000504, 0x0400}, {4, 0x02000508, 0x02}}},
        {"C6 stores the offset", {0xD3000000, 0x02000100, 0xC6000000, 0x02000500}, {{4, 0x02000500, 0x02000100}}},
    });
}

TEST_F(CheatCases, DataRegisterOperations) {
    struct Op {
        u32 initial, op, operand, result;
    };
    // clang-format off
    const Op ops[] = {
        {0x10, 0, 5, 0x15},          {0xF0, 1, 0x0F, 0xFF},          {0xF0, 2, 0x3C, 0x30},
        {0xFF, 3, 0x0F, 0xF0},       {0x1, 4, 4, 0x10},              {0x1, 4, 32, 0},
        {0x1, 4, 0x104, 0x10},       {0x80, 5, 4, 0x8},              {0x80000000, 5, 40, 0},
        {0x12345678, 6, 8, 0x78123456}, {0x80000000, 7, 4, 0xF8000000}, {0x80000000, 7, 40, 0xFFFFFFFF},
        {0x40000000, 7, 40, 0},      {7, 8, 6, 42},                  {7, 9, 6, 7},  // bad op: unchanged
    };
    // clang-format on
    for (const Op& op : ops) {
        SetUp();
        StderrCapture capture;
        auto writes = Run({0xD5000000, op.initial, 0xD4000000 | op.op, op.operand, 0xD6000000, 0x02000600});
        EXPECT_EQ(writes, (std::vector<Access>{{4, 0x02000600, op.result}})) << op.op << " " << op.operand;
        if (op.op > 8) {
            EXPECT_NE(capture.Text().find("!! bad AR D4 opcode D4000009 00000006\n"), std::string::npos);
        }
    }
}

TEST_F(CheatCases, Loops) {
    Check({
        {"C0 repeats its body count more times",
         {0xD3000000, 0x02000000, 0xD5000000, 0xAB, 0xC0000000, 2, 0xD6000000, 0x100, 0xD2000000, 0, 0xD6000000,
          0x100},
         {{4, 0x02000100, 0xAB}, {4, 0x02000104, 0xAB}, {4, 0x02000108, 0xAB}, {4, 0x00000100, 0}}},
        {"C5 counter inside a loop",
         {0xD3000000, 0x02000000, 0xD5000000, 0xAB, 0xC0000000, 3, 0xC5000000, 0x00000001, 0xD6000000, 0x100,
          0xD0000000, 0, 0xDC000000, 0x10, 0xD1000000, 0},
         {{4, 0x02000110, 0xAB}, {4, 0x02000134, 0xAB}}},
        {"C5 counts while the condition is false",
         {0x52000100, 6, 0xC5000000, 0x00000001, 0xD0000000, 0, 0xC5000000, 0x00000001, 0x02000200, 0x55},
         {{4, 0x02000200, 0x55}}},
    });
}

TEST_F(CheatCases, DataBlocksAndCopies) {
    Check({
        {"E0 block of 9 bytes",
         {0xE2000200, 9, 0x44332211, 0x88776655, 0x00000099, 0xFFFFFFFF, 0x02000300, 1},
         {{4, 0x02000200, 0x44332211}, {4, 0x02000204, 0x88776655}, {1, 0x02000208, 0x99}, {4, 0x02000300, 1}}},
        {"E0 block of 12 bytes",
         {0xE2000200, 12, 1, 2, 3, 0xFFFFFFFF},
         {{4, 0x02000200, 1}, {4, 0x02000204, 2}, {4, 0x02000208, 3}}},
        {"skipped E0 also skips its data",
         {0x52000100, 6, 0xE2000200, 9, 0x44332211, 0x88776655, 0x00000099, 0, 0xD0000000, 0, 0x02000300, 1},
         {{4, 0x02000300, 1}}},
        {"E0 block cut at the end of the list",
         {0xE2000200, 100, 0x11111111, 0x22222222},
         {{4, 0x02000200, 0x11111111}, {4, 0x02000204, 0x22222222}}},
        {"F0 copies from the offset",
         {0xD3000000, 0x02000100, 0xF2000700, 6},
         {{4, 0x02000700, 5}, {1, 0x02000704, 0}, {1, 0x02000705, 0}}},
    });
}

TEST_F(CheatCases, BadOpcodesStopTheList) {
    for (u32 op : {0xC1u, 0xC7u, 0xCFu, 0xDDu, 0xDFu}) {
        SetUp();
        StderrCapture capture;
        EXPECT_TRUE(Run({op << 24, 0x12, 0x02000200, 1}).empty()) << std::hex << op;
        char line[64];
        std::snprintf(line, sizeof line, "!! bad AR opcode %08X 00000012\n", op << 24);
        EXPECT_NE(capture.Text().find(line), std::string::npos);
    }
    StderrCapture capture;
    EXPECT_TRUE(Run({0xC4000000, 0, 0x02000200, 1}).empty());
    EXPECT_NE(capture.Text().find("AR: !! THE FUCKING C4000000 OPCODE. TELL MERRIWEN.\n"), std::string::npos);
    EXPECT_EQ(Run({0x52000100, 6, 0xC1000000, 0, 0xD0000000, 0, 0x02000200, 1}),
              (std::vector<Access>{{4, 0x02000200, 1}}))
        << "a skipped bad opcode does not stop the list";
}

TEST_F(CheatTest, RunAllRunsEnabledListsInOrder) {
    CheatEngine& engine = nds->cheats;
    engine.lists.push_back({"first", "", true, {0x02000200, 1}});
    engine.lists.push_back({"disabled", "", false, {0x02000204, 2}});
    engine.lists.push_back({"bad", "", true, {0xC1000000, 0, 0x02000208, 3}});
    engine.lists.push_back({"last", "", true, {0x0200020C, 4}});
    StderrCapture capture;
    engine.RunCheats();
    EXPECT_EQ(nds->writes, (std::vector<Access>{{4, 0x02000200, 1}, {4, 0x0200020C, 4}}));
    engine.Clear();
    nds->writes.clear();
    CheatEngineRunAll(engine);
    EXPECT_TRUE(nds->writes.empty());
}

} // namespace
} // namespace cheats_test
} // namespace Tessarin
