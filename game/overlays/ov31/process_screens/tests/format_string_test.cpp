// The kind list's formatted print: the C library's real formatter over the
// arguments from r2 on and then the caller's stack words.
#include <string>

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
    Fill(kRecords + 0x100, 64, 0xEE);
    CallWith(Ov31FormatString_routine.address, {kRecords + 0x100, kRecords, 7, kRecords + 0x20}, {0xFFFFFFFF, 12});
    EXPECT_EQ(String(kRecords + 0x100), "7 name -1 12");
}

} // namespace
} // namespace format_string_test
