// Key/value fields of server messages and the session's per-id entries.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"

namespace usession_test {
namespace fields {

constexpr u32 kMessage = 0x02110000, kKey = 0x02111000, kOut = 0x02112000;

using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class DocFieldsTest : public USessionTest {};

TEST_F(DocFieldsTest, GetKeyValueReadsHandWrittenServerMessages) {
    struct Case {
        const char* what;
        std::string message, key;
        u32 size, found;
        std::string value;
    };
    const Case cases[] = {
        {"middle field", "\\lc\\1\\challenge\\KXBRZQ\\id\\1\\final\\", "\\challenge\\", 64, 1, "KXBRZQ"},
        {"first field", "\\lc\\2\\sesskey\\81234\\proof\\ab\\", "\\lc\\", 64, 1, "2"},
        {"last field, no closing delimiter", "\\lc\\2\\userid\\5501", "\\userid\\", 64, 1, "5501"},
        {"key at the end", "\\lc\\2\\uniquenick\\", "\\uniquenick\\", 64, 1, ""},
        {"key followed by the delimiter", "\\err\\\\errmsg\\x\\", "\\err\\", 64, 1, ""},
        {"value cut to size - 1", "\\id\\ABCDEFGHIJKLMNOPQRST\\", "\\id\\", 16, 1, "ABCDEFGHIJKLMNO"},
        {"size 1", "\\id\\77\\", "\\id\\", 1, 1, ""},
        {"first of two occurrences", "\\nick\\a\\id\\b\\\\id\\9\\", "\\id\\", 64, 1, "b"},
        {"key without backslashes ends at its first character", "lc=42;lcx", "lc=", 64, 1, "42;"},
        {"delimiter byte above 0x7F", "\xE9k\xE9v1\xE9w\xE9", "\xE9k\xE9", 64, 1, "v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kOut, 80, 0xAA);
        PlantString(kMessage, c.message);
        PlantString(kKey, c.key);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocGetKeyValue_routine, {kMessage, kKey, kOut, c.size}).r0, c.found);
        std::vector<ChangedBytes> changes;
        for (u32 i = 0; i <= c.value.size(); i++)
            changes.push_back(At8(kOut + i, i < c.value.size() ? c.value[i] : 0));
        watch.ExpectChanges(changes); // nothing past the zero, the message and key as they were
    }
}

TEST_F(DocFieldsTest, GetKeyValueLeavesTheBufferWhenTheKeyIsAbsent) {
    for (const char* message : {"\\lc\\1\\challenge\\X\\", "", "\\lc\\1\\proof"}) {
        SCOPED_TRACE(message);
        Fill(kOut, 16, 0xAA);
        PlantString(kMessage, message);
        PlantString(kKey, "\\proof\\");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocGetKeyValue_routine, {kMessage, kKey, kOut, 16}).r0, 0u);
        watch.ExpectUnchanged();
    }
}

TEST_F(DocFieldsTest, EntryGetOrCreateMakesOneEmptyEntryPerPositiveId) {
    for (u32 id : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocEntryGetOrCreate_routine, {kHandle, id}).r0, 0u) << id;
        watch.ExpectUnchanged(); // no entry, no count
    }
    EXPECT_TRUE(Entries().empty());

    const u32 e = Call(DocEntryGetOrCreate_routine, {kHandle, 0x01234567}).r0;
    ASSERT_NE(e, 0u);
    EXPECT_EQ(e, Entries().at(0x01234567)) << "the table's own copy";
    EXPECT_EQ(Peek32(e + kDocEntryId), 0x01234567u);
    for (u32 off = 4; off < kDocEntryBytes; off += 4) {
        EXPECT_EQ(Peek32(e + off), 0u) << off;
    }
    Plant32(e + kDocEntryIdRecord, 0x1D);
    EXPECT_EQ(Call(DocEntryGetOrCreate_routine, {kHandle, 0x01234567}).r0, e);
    EXPECT_EQ(Peek32(e + kDocEntryIdRecord), 0x1Du) << "an existing entry is not reset";
    EXPECT_EQ(Peek32(kSession + kDocSessionEntryCount), 1u);
}

TEST_F(DocFieldsTest, EntryGetOrCreateGivesZeroWhenTheTableKeepsNothing) {
    failAt = allocations + 1; // the bucket cannot grow
    EXPECT_EQ(Call(DocEntryGetOrCreate_routine, {kHandle, 12}).r0, 0u);
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Peek32(kSession + kDocSessionEntryCount), 1u) << "counted once the insertion was made";
}

TEST_F(DocFieldsTest, EntryRemoveTakesOnlyAPresentIdAndAFreshEntryFollows) {
    {
        MemoryWatch watch = WatchMemory();
        Call(DocEntryRemove_routine, {kHandle, 33});
        watch.ExpectUnchanged();
    }

    const u32 e = Call(DocEntryGetOrCreate_routine, {kHandle, 33}).r0;
    const u32 text = Allocate(8);
    Plant32(e + kDocEntryLastText, text);
    Call(DocEntryGetOrCreate_routine, {kHandle, 34});
    Call(DocEntryRemove_routine, {kHandle, 33});
    EXPECT_EQ(Entries().count(33), 0u);
    EXPECT_EQ(Entries().count(34), 1u);
    EXPECT_EQ(live.count(text), 0u) << "released with what it owns";
    EXPECT_EQ(Peek32(kSession + kDocSessionEntryCount), 2u) << "removal leaves the count";

    const u32 again = Call(DocEntryGetOrCreate_routine, {kHandle, 33}).r0;
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Peek32(again + kDocEntryLastText), 0u);
    EXPECT_EQ(Peek32(kSession + kDocSessionEntryCount), 3u);
    // The count is a whole word.
    Plant32(kSession + kDocSessionEntryCount, 0x0001FFFF);
    ASSERT_NE(Call(DocEntryGetOrCreate_routine, {kHandle, 35}).r0, 0u);
    EXPECT_EQ(Peek32(kSession + kDocSessionEntryCount), 0x00020000u);
}

} // namespace fields
} // namespace usession_test
