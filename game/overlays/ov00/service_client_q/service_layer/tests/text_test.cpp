// The layers' random numbers against a host model of the 64-bit generator,
// the key/value field reader over the texts the layer reads, and the number
// formatting through the kernel's formatted-output forwarder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/svcq_fixture.h"

namespace svcq_text_test {
namespace {
using namespace svcqlayertest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kText = 0x02130000, kKey = 0x02130400, kOut = 0x02130800, kFormatter = 0x02140400, kFormat = 0x02130C00;

class SvcqTextTest : public SvcqLayerFixture {};

TEST_F(SvcqTextTest, FieldsOfDelimitedTexts) {
    struct Case {
        std::string text, key;
        char delimiter;
        int length;
        std::string value;
    } cases[] = {
        {"/a/1/b/22/", "b", '/', 2, "22"},
        {"/a/1/b/22/", "a", '/', 1, "1"},
        {"/a/1/b/22/", "c", '/', -1, ""},
        {"/a/1/b/22/", "", '/', -1, ""},
        {"/ab/1/a/2", "a", '/', 1, "2"},    // a key that is a prefix of another does
                                            // not match it
        {"/a/12345", "a", '/', 5, "12345"}, // the last value runs to the end of the text
        {"|k|v|x|", "x", '|', 0, ""},       // an empty last value
        {"a1b2", "a", '/', -1, ""},         // no delimiter at all
        {"/a", "a", '/', -1, ""},           // a key without its value
        {"/a/", "a", '/', 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " " + c.key);
        PlantString(kText, c.text);
        PlantString(kKey, c.key);
        Fill(kOut, 16, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(static_cast<int>(Call(SvcqStrField_routine, {kKey, kOut, kText, static_cast<u32>(c.delimiter)}).r0),
                  c.length);
        // The value and its zero, nothing else; a key that is not found leaves the output as it was.
        std::vector<ChangedBytes> changes;
        if (c.length >= 0) {
            for (size_t i = 0; i <= c.value.size(); i++)
                changes.push_back(At8(kOut + static_cast<u32>(i), i < c.value.size() ? c.value[i] : 0));
        }
        watch.ExpectChanges(changes);
    }
    PlantString(kText, "/a/1/");
    PlantString(kKey, "a");
    EXPECT_EQ(Call(SvcqStrField_routine, {kKey, 0, kText, '/'}).r0, 0xFFFFFFFFu) << "no output buffer";
}

TEST_F(SvcqTextTest, WideLengthCountsUnitsToTheFirstZero) {
    // A unit with its top bit set counts as any other.
    const std::vector<std::vector<u16>> texts = {{0}, {0x41, 0}, {0x3042, 0xFF21, 0x0100, 0}, {0x8000, 0}};
    for (const auto& t : texts) {
        for (size_t i = 0; i < t.size(); i++) Put16(kText + 2 * static_cast<u32>(i), t[i]);
        Put16(kText + 2 * static_cast<u32>(t.size()), 0x41);
        EXPECT_EQ(CallChanging(SvcqWideLength_routine, {kText}, {}), t.size() - 1);
    }
}

TEST_F(SvcqTextTest, TheFirstDrawSeedsFromTheFixedBytesAndTheTick) {
    SetTicks(0x00ABCDEF12ull);
    const auto tick = Call(SysTickGet_routine, {});
    const u64 t = u64{tick.r1} << 32 | tick.r0;
    const u64 seed =
        (u64{static_cast<u32>(t >> 8)} << 32) | 0xC4u | 0xA5u << 8 | 0xE6u << 16 | static_cast<u32>(t & 0xFF) << 24;
    Fill(kRandomState, kSvcqRandomStateBytes, 0);
    MemoryWatch first = WatchMemory();
    const u32 got = Call(SvcqRandom_routine, {0}).r0;
    // The state, the multiplier and the increment as whole words: nothing else.
    first.ExpectChanges({At32(kRandomState, static_cast<u32>(NextState(seed))),
                         At32(kRandomState + 4, static_cast<u32>(NextState(seed) >> 32)),
                         At32(kRandomState + 8, static_cast<u32>(kMultiplier)),
                         At32(kRandomState + 12, static_cast<u32>(kMultiplier >> 32)),
                         At32(kRandomState + 16, kIncrement), At32(kRandomState + 20, 0)});
    EXPECT_EQ(got, Draw(NextState(seed), 0));

    // Later draws go on from the state, whatever the tick says.
    SetTicks(0x42);
    u64 s = RandomState();
    for (u32 n : {0x4000u, 1u, 0u, 0xFFFFFFFFu, 0x10000u, 7u}) {
        s = NextState(s);
        MemoryWatch watch = WatchMemory();
        const u32 v = Call(SvcqRandom_routine, {n}).r0;
        watch.ExpectChanges(
            {At32(kRandomState, static_cast<u32>(s)), At32(kRandomState + 4, static_cast<u32>(s >> 32))});
        EXPECT_EQ(v, Draw(s, n)) << n;
        if (n != 0) {
            EXPECT_LT(v, n);
        }
    }
    EXPECT_EQ(RandomState(), s);
}

TEST_F(SvcqTextTest, FormatsCACBAndAppends) {
    Plant32(kSvcqTextFormatPool, kFormat);
    Plant32(0x0207914C, kFormatter);
    // The C library's formatter, as (buffer, size, format, argument list):
    // the four numbers in argument order, dash-separated.
    Fake(kFormatter, [this](u32* r) {
        EXPECT_EQ(r[1], 4096u);
        EXPECT_EQ(r[2], kFormat);
        std::string s;
        for (u32 i = 0; i < 4; i++) s += (i ? "-" : "") + std::to_string(Peek32(r[3] + 4 * i));
        PlantString(r[0], s);
        return static_cast<u32>(s.size());
    });
    auto text = [](u32 address, const std::string& t) {
        fentest::ChangedBytes row{address, std::vector<u8>(t.begin(), t.end())};
        row.bytes.push_back(0);
        return row;
    };
    Fill(kOut, 32, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqTextFormat_routine, {1, 2, kOut, 3}).r0, 7u);
        watch.ExpectChanges({text(kOut, "3-1-3-2")}); // the text alone, into the buffer given
    }
    PlantString(kOut, "head:");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqTextAppendFormat_routine, {10, 20, kOut, 300}).r0, 5u + 13u);
    watch.ExpectChanges({text(kOut + 5, "300-10-300-20")}); // over the terminator, the head kept
}

} // namespace
} // namespace svcq_text_test
