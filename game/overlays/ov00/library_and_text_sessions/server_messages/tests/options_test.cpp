// The option texts' appends of a key and its value.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"

namespace usession_test {
namespace options {

constexpr u32 kKey = 0x02120000, kValue = 0x02120100;

class DocOptionsTest : public USessionTest {
protected:
    void SetUp() override {
        USessionTest::SetUp();
        UseOutputText();
        PlantString(kKey, "\\gamever\\");
        PlantString(kValue, "1.05");
    }
};

TEST_F(DocOptionsTest, KeyThenValueOnTheRoutinesOwnText) {
    struct Case {
        const fen::Routine& routine;
        u32 text;
    };
    for (const Case& c : {Case{DocOptionAppendA_routine, kDocSessionOptionTextA},
                          Case{DocOptionAppendB_routine, kDocSessionOptionTextB}}) {
        SCOPED_TRACE(c.text);
        options.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(c.routine, {kHandle, kKey, kValue}).r0, 0u);
        EXPECT_EQ(Call(c.routine, {kHandle, kKey, kKey}).r0, 0u);
        watch.ExpectUnchanged(); // the session's text appends alone (their double keeps the text)
        EXPECT_EQ(options,
                  (std::map<u32, std::string>{{kSession + c.text, "\\gamever\\1.05\\gamever\\\\gamever\\"}}));
        EXPECT_TRUE(output.empty());

        // Out of memory for the key: the value is not tried; for the value:
        // the key stays.
        for (int left : {0, 1}) {
            options.clear();
            appendsLeft = left;
            fentest::callLog.calls.clear();
            EXPECT_EQ(Call(c.routine, {kHandle, kKey, kValue}).r0, 1u);
            // (handle, the routine's own text, bytes, count): the key, then the value only once the key went in.
            std::vector<fentest::ArgList> appends{{kHandle, kSession + c.text, kKey, 9}};
            if (left == 1) appends.push_back({kHandle, kSession + c.text, kValue, 4});
            ExpectCallsTo(DocTextAppendBytes_routine, appends);
            EXPECT_EQ(options[kSession + c.text], left == 0 ? "" : "\\gamever\\");
        }
        appendsLeft = -1;
    }
}

} // namespace options
} // namespace usession_test
