// The screen's formatter on the real C-library formatter: values from the
// third argument on, walking from the registers into the caller's stack
// words, the formatter's result handed back and the stack left as found.
#include <string>
#include <vector>

#include "game/overlays/ov18/tests/record_screen_fixture.h"
#include "game/tests/fixture/main_services.h"

namespace candidate_lists_test {
namespace {
using namespace ov18test;

constexpr u32 kBuffer = 0x02140000, kFormat = 0x02140200, kText = 0x02140300;

class RecordScreenFormatTest : public ov29services::WithMainServices<RecordScreenTest> {
protected:
    void SetUp() override {
        WithMainServices<RecordScreenTest>::SetUp();
        UseFormatter();
        PlantString(kText, "Brightmoss");
    }
};

TEST_F(RecordScreenFormatTest, ValuesRunFromTheThirdArgumentIntoTheStackWords) {
    struct Case {
        const char* format;
        u32 r2, r3;
        std::initializer_list<u32> stack;
        const char* text;
    } cases[] = {
        {"%d/%s/%x", 0xFFFFFFFB, kText, {0xBEEF}, "-5/Brightmoss/beef"},
        {"%d %d %d %d %d", 1, 2, {3, 4, 5}, "1 2 3 4 5"},
        {"[%s]", kText, 0, {}, "[Brightmoss]"},
        {"no values", 0, 0, {}, "no values"},
    };
    for (const Case& c : cases) {
        Fill(kBuffer, 64, 0xA5);
        PlantString(kFormat, c.format);
        const std::string text = c.text;
        fentest::ChangedBytes written{kBuffer, std::vector<u8>(text.begin(), text.end())};
        written.bytes.push_back(0);
        fentest::MemoryWatch watch = WatchMemory();
        const auto out = Call(Ov18Format_routine, {kBuffer, kFormat, c.r2, c.r3}, c.stack);
        watch.ExpectChanges({written}); // the text and its terminator, nothing past them
        EXPECT_EQ(String(kBuffer), c.text) << c.format;
        EXPECT_EQ(out.r0, std::string(c.text).size()) << "the formatter's result";
        const u32 callerSp = kStackTop - ((4 * static_cast<u32>(c.stack.size()) + 7) & ~7u);
        EXPECT_EQ(Reg(fen::SP), callerSp) << "spills and saved registers taken back";
    }
}

} // namespace
} // namespace candidate_lists_test
