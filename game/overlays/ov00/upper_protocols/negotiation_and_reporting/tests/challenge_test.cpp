// The challenge response against host models written from the protocol: the
// RC4 variant that adds each data byte to i, and base64 without padding.
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/challenge_model.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_challenge_test {
namespace {
using namespace upmsg_test;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

// The text's characters and its zero at `at`.
std::vector<ChangedBytes> TextAt(u32 at, const std::string& text) {
    std::vector<ChangedBytes> out;
    for (u32 i = 0; i <= text.size(); i++) out.push_back(At8(at + i, i < text.size() ? text[i] : 0));
    return out;
}

class UpMsgChallengeTest : public UpMsgTest {
protected:
    static constexpr u32 kState = 0x02140000, kDgram = 0x02138000, kData = 0x02139000, kOut = 0x02139400;
    void SetUp() override {
        UpMsgTest::SetUp();
        PlantStringWordTest();
    }
};

TEST_F(UpMsgChallengeTest, TwoBytesSwapAndNothingBesideThem) {
    PlantDistinct(kData, 8, 33);
    PlantBytes(kData + 1, {0x81});
    PlantBytes(kData + 6, {0x7E});
    CallChanging(UpMsgSwapBytes_routine, {kData + 1, kData + 6},
                 {fentest::At8(kData + 1, 0x7E), fentest::At8(kData + 6, 0x81)});
    // One byte with itself stays as it was.
    CallChanging(UpMsgSwapBytes_routine, {kData + 3, kData + 3}, {fentest::At8(kData + 3, Peek8(kData + 3))});
}

TEST_F(UpMsgChallengeTest, Base64DigitsAndUnpaddedGroups) {
    const std::pair<u32, u32> digits[] = {{0, 'A'},  {25, 'Z'}, {26, 'a'}, {51, 'z'}, {52, '0'},
                                          {61, '9'}, {62, '+'}, {63, '/'}, {64, 0},   {0xFFFFFFFF, 0}};
    for (const auto& [value, digit] : digits) {
        EXPECT_EQ(CallChanging(UpMsgBase64Digit_routine, {value}, {}), digit) << value;
    }
    const std::pair<std::vector<u8>, std::string> texts[] = {
        {{}, ""}, {{'a'}, "YQAA"}, {{'M', 'a', 'n'}, "TWFu"}, {{0xFB, 0xFF}, "+/8A"}, {{1, 2, 3, 4}, "AQIDBAAA"}};
    for (const auto& [bytes, text] : texts) {
        SCOPED_TRACE(text);
        Fill(kOut, 16, 0xEE);
        PlantBytes(kData, bytes);
        MemoryWatch watch = WatchMemory();
        Call(UpMsgBase64Encode_routine, {kData, static_cast<u32>(bytes.size()), kOut});
        watch.ExpectChanges(TextAt(kOut, text));
    }
}

TEST_F(UpMsgChallengeTest, CipherMatchesTheModel) {
    for (const std::string& key : std::vector<std::string>{"k", "gloamreach-secret", std::string(63, 'z')}) {
        SCOPED_TRACE(key);
        std::vector<u8> data;
        for (u32 i = 0; i < 40; i++) data.push_back(static_cast<u8>(i * 37 + 11));
        PlantString(kText, key);
        PlantBytes(kData, data);
        MemoryWatch watch = WatchMemory();
        Call(UpMsgChallengeCipher_routine, {kText, static_cast<u32>(key.size()), kData, 40});
        const std::vector<u8> want = ModelCipher(key, data);
        std::vector<ChangedBytes> changes;
        for (u32 i = 0; i < want.size(); i++) changes.push_back(At8(kData + i, want[i]));
        watch.ExpectChanges(changes); // the data in place, to its last byte; the key as it was
    }
}

TEST_F(UpMsgChallengeTest, ResponseIsTheEncipheredChallengeInBase64) {
    PlantString(kState + kUpMsgReportSecretKey, "Xk3pQ");
    struct Case {
        const char* name;
        std::string challenge;
        u32 length; // with the zero, as the packet handler passes it
        bool answered;
    } cases[] = {
        {"64 characters", std::string(64, 'c'), 65, true},
        {"short", "ABCDEFGH", 9, true},
        {"the zero alone", "", 1, true},
        {"65 characters", std::string(65, 'c'), 66, false},
        {"no terminating zero", "ABCDEFGH", 8, false},
        {"empty payload", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kDgram, 200, 0xEE);
        Plant32(kDgram + kUpMsgDatagramLength, 5);
        PlantString(kData, c.challenge);
        MemoryWatch watch = WatchMemory();
        Call(UpMsgCmdB_routine, {kState, kDgram, kData, c.length});
        if (!c.answered) {
            watch.ExpectUnchanged();
            continue;
        }
        const std::string text = ModelChallengeResponse("Xk3pQ", c.challenge);
        std::vector<ChangedBytes> changes = TextAt(kDgram + 5, text);
        changes.push_back(At32(kDgram + kUpMsgDatagramLength, 5 + static_cast<u32>(text.size()) + 1));
        watch.ExpectChanges(changes); // the packet is left as it came
    }
}

} // namespace
} // namespace upmsg_challenge_test
