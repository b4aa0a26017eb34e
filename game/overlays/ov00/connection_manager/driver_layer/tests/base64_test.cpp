// The base64 coder against RFC 4648 vectors; the upper library's group
// splitter (left to the interpreter) is doubled at its address by its
// contract.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace {
using namespace ov00;

class Base64Test : public ov00test::IrqPairedDriverTest {
protected:
    static constexpr u32 kSource = 0x0219D000, kText = 0x0219D400, kTables = 0x0219D800;
    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        nds->Load(kTables, std::vector<u8>{'+', '/', '=', '-', '_', '.', '*', '!', '~'});
        Wr(0x022F5AB4, kTables + 3), Wr(0x022F5AB8, kTables), Wr(0x022F5ABC, kTables + 6);
        // (source, destination, count 1 to 3): four six-bit values of the zero-padded group.
        Fake(Base64SplitGroup_routine.address, [this](u32* r) {
            u8 b[3] = {0, 0, 0};
            for (u32 i = 0; i < r[2]; i++) b[i] = nds->ARM9Read8(r[0] + i);
            const u8 v[4] = {static_cast<u8>(b[0] >> 2), static_cast<u8>((b[0] & 3) << 4 | b[1] >> 4),
                             static_cast<u8>((b[1] & 15) << 2 | b[2] >> 6), static_cast<u8>(b[2] & 63)};
            for (u32 i = 0; i < 4; i++) nds->ARM9Write8(r[1] + i, v[i]);
        });
    }
    void Put(u32 a, const std::string& s) {
        for (u32 i = 0; i < s.size(); i++) nds->ARM9Write8(a + i, static_cast<u8>(s[i]));
    }
    std::string Text(u32 a) {
        std::string s;
        for (u8 c; (c = nds->ARM9Read8(a + static_cast<u32>(s.size()))) != 0 && s.size() < 200;)
            s.push_back(static_cast<char>(c));
        return s;
    }
    std::string Encode(const std::string& in, u32 variant) {
        Put(kSource, in);
        Fill(kText, 64, 0xEE);
        Run(Base64Encode_routine.address, {kSource, kText, static_cast<u32>(in.size()), variant});
        return Text(kText);
    }
};

TEST_F(Base64Test, EncodesRfc4648VectorsInEachVariant) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c :
         {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="},
          Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}, Case{"\xfb\xff\xbf", "+/+/"},
          Case{"\x03\xe0\x7f\xbe", "A+B/vg=="}, Case{"\x65\xac\xf4", "Zaz0"},
          // Every value 0 to 63 in order: each end of each character range.
          Case{std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51"
                           "\x55\x97\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a"
                           "\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
                           48),
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"}}) {
        std::string v1 = c.out, v0 = c.out;
        for (char& ch : v1) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch == '=' ? '.' : ch;
        for (char& ch : v0) ch = ch == '+' ? '*' : ch == '/' ? '!' : ch == '=' ? '~' : ch;
        for (auto [variant, out] : {std::pair{2u, c.out}, std::pair{1u, v1}, std::pair{7u, v0}}) {
            SCOPED_TRACE(c.in + " variant " + std::to_string(variant));
            Put(kSource, c.in);
            Fill(kText, 64, 0xEE);
            fentest::callLog.calls.clear();
            const u32 n = static_cast<u32>(c.in.size());
            fentest::MemoryWatch watch = WatchMemory();
            Run(Base64Encode_routine.address, {kSource, kText, n, variant});
            // Every character and the zero, nothing past it (the groups' scratch values are all overwritten).
            std::vector<u8> text(out.begin(), out.end());
            text.push_back(0);
            watch.ExpectChanges({{kText, text}});
            std::vector<fentest::ArgList> groups;
            for (u32 k = 0; k < n; k += 3) groups.push_back({kSource + k, kText + k / 3 * 4, std::min(n - k, 3u)});
            ExpectCallsTo(Base64SplitGroup_routine, groups);
        }
    }
    // A negative length encodes nothing: the zero alone.
    Fill(kText, 64, 0xEE);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Run(Base64Encode_routine.address, {kSource, kText, ~0u, 2});
    watch.ExpectChanges({fentest::At8(kText, 0)});
    ExpectCallsTo(Base64SplitGroup_routine, {});
}

TEST_F(Base64Test, DecodesGroupsAndAPartialLastGroup) {
    struct Case {
        std::string text;
        std::vector<u8> bytes;
    };
    for (const Case& c : {Case{"Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}},
                          Case{"Zm9vYg==", {'f', 'o', 'o', 'b', 0, 0}}, Case{"Zg", {'f'}}, Case{"Zm8", {'f', 'o'}},
                          Case{"Z", {}}, Case{"+/+/", {0xFB, 0xFF, 0xBF}}, Case{"", {}}}) {
        SCOPED_TRACE(c.text);
        Put(kText, c.text);
        Fill(kSource, 16, 0xEE);
        const u32 n = static_cast<u32>(c.text.size());
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(Base64Decode_routine.address, {kText, kSource, n, (3 * n) >> 2}), c.bytes.size());
            watch.ExpectChanges({{kSource, c.bytes}}); // nothing past the decoded bytes
        }
        if (n >= 4) {
            Fill(kSource, 16, 0xEE);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(Base64Decode_routine.address, {kText, kSource, n, ((3 * n) >> 2) - 1}), ~0u);
            watch.ExpectUnchanged(); // too small a destination: nothing written
        }
    }
    {
        // The capacity is unsigned: one with its top bit set is room enough.
        Put(kText, "Zm9v");
        Fill(kSource, 16, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Base64Decode_routine.address, {kText, kSource, 4, 0x80000000u}), 3u);
        watch.ExpectChanges({{kSource, {'f', 'o', 'o'}}});
    }
    // A character outside the alphabet spoils its group without a report.
    // Its -1 sets the accumulator's bits from its field upward.
    Put(kText, "-AAAA-AA");
    EXPECT_EQ(Run(Base64Decode_routine.address, {kText, kSource, 8, 6}), 6u);
    EXPECT_EQ(Bytes(kSource, 6), (std::vector<u8>{0xFC, 0, 0, 0xFF, 0xF0, 0}));
    for (auto [ch, value] : {std::pair{'A', 0u}, std::pair{'z', 51u}, std::pair{'9', 61u}, std::pair{'=', 0u},
                             std::pair{'-', ~0u}, std::pair{'\0', ~0u}, std::pair{'\xAB', ~0u}}) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(Base64CharValue_routine.address, {static_cast<u8>(ch)}), value) << ch;
        watch.ExpectUnchanged();
    }
    // Every byte against the alphabet's table, so each range's ends and their neighbours are seen.
    for (u32 c = 0; c < 256; c++) {
        u32 value = ~0u;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        if (c >= '0' && c <= '9') value = c - '0' + 52;
        if (c == '+') value = 62;
        if (c == '/') value = 63;
        if (c == '=') value = 0;
        EXPECT_EQ(Run(Base64CharValue_routine.address, {c}), value) << "byte " << c;
    }
}

} // namespace
