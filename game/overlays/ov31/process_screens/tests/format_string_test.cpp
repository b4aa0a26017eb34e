// The kind list's formatted print: the C library's real formatter over the
// arguments from r2 on and then the caller's stack words.
#include <string>
#include <vector>

#include "game/overlays/ov31/tests/menus_fixture.h"

namespace format_string_test {
namespace {
using namespace ov31test;

class FormatStringTest : public Ov31Test {
protected:
    void SetUp() override {
        Ov31Test::SetUp();
        UseFormatter();
    }
};

TEST_F(FormatStringTest, ArgumentsFromTheRegistersIntoTheStackWords) {
    PlantString(kRecords, "%d %s %d %d");
    PlantString(kRecords + 0x20, "name");
    PlantDistinct(kRecords + 0x100, 64, 0x70);
    fentest::MemoryWatch watch = WatchMemory();
    const u32 length =
        CallWith(Ov31FormatString_routine.address, {kRecords + 0x100, kRecords, 7, kRecords + 0x20}, {0xFFFFFFFF, 12})
            .r0;
    EXPECT_EQ(length, 12u) << "the formatter's count, handed back";
    const std::string text = "7 name -1 12";
    std::vector<fentest::ChangedBytes> changes;
    for (size_t i = 0; i <= text.size(); i++) changes.push_back(fentest::At8(kRecords + 0x100 + i, text.c_str()[i]));
    watch.ExpectChanges(changes); // the text and its end, nothing past it
}

} // namespace
} // namespace format_string_test
