// Dictionaries of interned texts against a host map, look-ups with their
// defaults, and the bounded text span.
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_dict_test {
namespace {
using namespace srvlist_test;
using fentest::At32;
using fentest::MemoryWatch;

class SrvListDictTest : public SrvListTest {
protected:
    // The dictionary entry that holds `key`, read from the buckets; 0 when none.
    u32 EntryOf(u32 rec, const std::string& key) {
        const u32 dict = Peek32(rec + kUsrDict);
        for (u32 b = 0; b < Peek32(dict + kUlhBucketCount); b++) {
            const u32 bucket = Peek32(Peek32(dict + kUlhBuckets) + 4 * b);
            for (u32 i = 0; i < Peek32(bucket + kUlaCount); i++) {
                const u32 e = Peek32(bucket + kUlaData) + i * kUpLinkEntryBytes;
                if (String(Peek32(e + kUdeKey)) == key) return e;
            }
        }
        return 0;
    }
};

TEST_F(SrvListDictTest, PutOverAKeyReplacesItsValueAndReleasesTheOldOne) {
    const u32 rec = Record(0x0100007F, 0x901F);
    Put(rec, "gametype", "ctf");
    const u32 entry = EntryOf(rec, "gametype"), key = interned.at("gametype").copy, old = interned.at("ctf").copy;
    const u32 keyText = Text("gametype"), valueText = Text("dm");
    ClearCalls();
    MemoryWatch watch = WatchMemory();
    Call(UpLinkDictPut_routine, {rec, keyText, valueText});
    const u32 value = interned.at("dm").copy;
    // The entry takes the new pair in place; the old pair's references go back, which wipes "ctf".
    watch.ExpectChanges({At32(entry + kUdeKey, key),
                         At32(entry + kUdeValue, value),
                         {value, {'d', 'm', 0}},
                         {old, std::vector<u8>(4, 0xEE)}});
    ExpectCallsTo(UpLinkInternText_routine, {{0, keyText}, {0, valueText}});
    ExpectCallsTo(UpLinkInternRelease_routine, {{0, key}, {0, old}});
    EXPECT_EQ((Pairs(rec)), (std::map<std::string, std::string>{{"gametype", "dm"}}));
    EXPECT_EQ(Count("gametype"), 1u);
    EXPECT_EQ(Count("ctf"), 0u) << "nothing else held the first value";
    EXPECT_EQ(Count("dm"), 1u);
}

TEST_F(SrvListDictTest, RecordsShareOneCopyOfEachText) {
    const u32 a = Record(0x0100007F, 0x901F), b = Record(0x0200007F, 0x901F);
    Put(a, "mode", "coop");
    Put(b, "mode", "coop");
    EXPECT_EQ(Count("mode"), 2u);
    EXPECT_EQ(Count("coop"), 2u);
    const u32 key = Text("mode");
    EXPECT_EQ(Call(UpLinkDictLookupText_routine, {a, key, 0}).r0, Call(UpLinkDictLookupText_routine, {b, key, 0}).r0);
}

// Many puts with overwrites spread over the buckets, against a host map.
TEST_F(SrvListDictTest, PutsAndLookUpsAgreeWithAHostMap) {
    const u32 rec = Record(0x0100007F, 0x901F);
    std::map<std::string, std::string> model;
    for (u32 i = 0; i < 40; i++) {
        const std::string key = "k" + std::to_string(i % 17), value = "v" + std::to_string(i * 7 % 11);
        Put(rec, key, value);
        model[key] = value;
    }
    EXPECT_EQ(Pairs(rec), model);
    std::map<std::string, u32> refs;
    for (const auto& [k, v] : model) {
        refs[k]++;
        refs[v]++;
        EXPECT_EQ(String(Call(UpLinkDictLookupText_routine, {rec, Text(k), 0}).r0), v) << k;
    }
    for (const auto& [text, n] : refs) {
        EXPECT_EQ(Count(text), n) << text;
    }
    EXPECT_EQ(interned.size(), refs.size()) << "no text kept beyond the entries";
}

TEST_F(SrvListDictTest, LookUpGivesTheValueOrTheDefault) {
    const u32 rec = Record(0x0100007F, 0x901F);
    Put(rec, "password", "");
    Put(rec, "hostname", "den");
    const u32 def = Text("fallback");
    struct Case {
        u32 record;
        const char* key;
        u32 def;
        u32 expected; // 0 or def, unless the value is wanted
        const char* value;
    };
    const Case cases[] = {
        {rec, "hostname", def, 0, "den"}, {rec, "password", def, def, nullptr}, // an empty value counts as absent
        {rec, "password", 0, 0, nullptr}, {rec, "maxplayers", def, def, nullptr},
        {0, "hostname", def, 0, nullptr}, // no record: 0 whatever the default
    };
    for (const Case& c : cases) {
        const u32 key = Text(c.key);
        MemoryWatch watch = WatchMemory();
        const u32 got = Call(UpLinkDictLookupText_routine, {c.record, key, c.def}).r0;
        watch.ExpectUnchanged();
        if (c.value != nullptr) {
            EXPECT_EQ(String(got), c.value) << c.key;
        } else {
            EXPECT_EQ(got, c.expected) << c.key << " record " << c.record;
        }
    }
}

TEST_F(SrvListDictTest, TextSpanCountsTheZeroWithinTheLimit) {
    PlantBytes(kData, {'a', 'b', 0, 'c', 0, 'x'});
    struct Case {
        u32 at, n, expected;
    };
    const Case cases[] = {
        {kData, 6, 3},
        {kData, 3, 3},
        {kData, 2, ~0u}, // the zero just past the limit
        {kData + 2, 1, 1},
        {kData + 3, 6, 2},
        {kData + 5, 1, ~0u},
        {kData, 0, ~0u},
        {kData, 0xFFFFFFFF, ~0u}, // a negative count
    };
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpLinkTextSpan_routine, {c.at, c.n}).r0, c.expected) << std::hex << c.at << " " << c.n;
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace srvlist_dict_test
