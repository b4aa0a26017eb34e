// A request's field lists on a console with overlay 0 loaded: entries set
// by name, their circular links, popping and freeing, the submitted guard.
// The boundary check (untranslated) and the string-length routine behind
// its veneer are doubled to their stated results.
#include <gtest/gtest.h>

#include <string>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/overlays/ov00/session_layer_r/http_client/tests/httpc_fixture.h"

namespace ov0_httpc_fields_test {
namespace {
using namespace ov0_httpc_fixture;
using fentest::At32;
using fentest::MemoryWatch;

constexpr u32 kRequest = 0x02108A00, kHead = 0x02108800, kAllocWord = 0x02108C00, kFreeWord = 0x02108C04,
              kClientError = 0x02108C08, kTexts = 0x02109000;

class HttpFieldsTest : public HttpClientTest {
protected:
    u32 nextText = kTexts;
    void SetUp() override {
        HttpClientTest::SetUp();
        Plant32(kHttpLoopAllocHookWordPool, kAllocWord), Plant32(kAllocWord, kAllocHook);
        Plant32(kHttpLoopFreeHookWordPool, kFreeWord), Plant32(kFreeWord, kFreeHook);
        Plant32(kHttpClientErrorWordPool, kClientError), Plant32(kClientError, 0);
        Plant32(kHead, 0);
        Fill(kRequest, kHttpRequestBytes, 0);
        spreadBlocks = true; // the entries' links differ in their upper halves
        Fake(HttpStrLenB_routine.address, [this](u32* r) -> u32 { return static_cast<u32>(String(r[0]).size()); });
    }
    u32 Text(const std::string& s) {
        const u32 at = nextText;
        PlantString(at, s);
        nextText += static_cast<u32>(s.size() + 8) & ~3u;
        return at;
    }
    u32 Set(u32 head, const std::string& name, u32 value) {
        return Call(HttpFieldListSet_routine, {head, Text(name), value, kHttpFieldEntryBytes}).r0;
    }
    // The list's entries in next order, checking every previous link.
    std::vector<u32> Entries(u32 head) {
        std::vector<u32> out;
        const u32 first = Peek32(head);
        if (first == 0) return out;
        u32 e = first;
        do {
            out.push_back(e);
            EXPECT_EQ(Peek32(Peek32(e + kHfldNext) + kHfldPrevious), e) << "broken links";
            e = Peek32(e + kHfldNext);
        } while (e != first && out.size() < 16);
        return out;
    }
};

TEST_F(HttpFieldsTest, SettingByNameReplacesOrAppends) {
    const u32 v1 = Text("one"), v2 = Text("two"), v3 = Text("three"), v4 = Text("four");
    EXPECT_EQ(Set(kHead, "Host", v1), 1u);
    const u32 host = Peek32(kHead);
    EXPECT_EQ(Peek32(host + kHfldPrevious), host);
    EXPECT_EQ(Peek32(host + kHfldNext), host);
    EXPECT_EQ(Set(kHead, "Accept x", v2), 1u);
    {
        // A replacement changes the value word alone.
        const u32 upper = Text("HOST");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpFieldListSet_routine, {kHead, upper, v3, kHttpFieldEntryBytes}).r0, 1u)
            << "letter case does not make a new field";
        watch.ExpectChanges({At32(host + kHfldValue, v3)});
    }
    EXPECT_EQ(Set(kHead, "accept y", v4), 1u) << "names match up to a shared space";
    EXPECT_EQ(Set(kHead, "Accept", Text("5")), 1u) << "a NUL where the other has a space differs";
    const auto entries = Entries(kHead);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], host);
    EXPECT_EQ(Peek32(host + kHfldValue), v3);
    EXPECT_EQ(String(Peek32(host + kHfldName)), "Host") << "the first name stays";
    EXPECT_EQ(Peek32(entries[1] + kHfldValue), v4);
    for (u32 e : entries) {
        EXPECT_EQ(Peek32(e + kHfldValueLength), 0u);
        EXPECT_EQ(Peek32(e + kHfldFlags), 0u);
    }
    ASSERT_EQ(allocated.size(), 3u);
    EXPECT_EQ(allocated[0].size, kHttpFieldEntryBytes);
    EXPECT_EQ(allocated[0].alignment, 4u);
}

TEST_F(HttpFieldsTest, OutOfMemoryLeavesTheListAsItWas) {
    Set(kHead, "A", Text("1"));
    allocFails = true;
    const u32 name = Text("B"), value = Text("2");
    Plant32(kClientError, 0x00070000); // an older error in the upper half: the code goes in whole
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpFieldListSet_routine, {kHead, name, value, kHttpFieldEntryBytes}).r0, 0u);
    watch.ExpectChanges({At32(kClientError, kHttpClientNoMemory)}); // the entry and its links as they were
    EXPECT_EQ(Set(kHead, "a", Text("3")), 1u) << "a replacement needs no memory";
}

TEST_F(HttpFieldsTest, PopAndFree) {
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpFieldListPopFirst_routine, {kHead}).r0, 0u);
        watch.ExpectUnchanged();
    }
    for (const char* n : {"A", "B", "C"}) Set(kHead, n, Text("v"));
    auto entries = Entries(kHead);
    EXPECT_EQ(Call(HttpFieldListPopFirst_routine, {kHead}).r0, entries[0]);
    EXPECT_EQ(Entries(kHead), (std::vector<u32>{entries[1], entries[2]}));
    EXPECT_EQ(Peek32(entries[0] + kHfldNext), entries[1]) << "the popped entry keeps its links";
    EXPECT_EQ(Call(HttpFieldListPopFirst_routine, {kHead}).r0, entries[1]);
    EXPECT_EQ(Call(HttpFieldListPopFirst_routine, {kHead}).r0, entries[2]);
    EXPECT_EQ(Peek32(kHead), 0u);

    Plant32(kHead, 0);
    for (const char* n : {"A", "B", "C", "D"}) Set(kHead, n, Text("v"));
    entries = Entries(kHead);
    Call(HttpFieldListFree_routine, {Peek32(kHead)});
    EXPECT_EQ(freed, (std::vector<u32>{entries[3], entries[2], entries[1], entries[0]}));
    freed.clear();
    MemoryWatch watch = WatchMemory();
    Call(HttpFieldListFree_routine, {0});
    EXPECT_TRUE(freed.empty());
    watch.ExpectUnchanged();
}

TEST_F(HttpFieldsTest, BoundaryAlphabetStep) {
    const u32 steps[][2] = {{'0', '1'}, {'9', 'A'}, {'A', 'B'}, {'Z', 'a'}, {'z', '0'}, {'-', '.'}, {0xFF, 0}};
    fentest::MemoryWatch watch = WatchMemory();
    for (const auto& s : steps) EXPECT_EQ(Call(HttpBoundaryNextChar_routine, {s[0]}).r0, s[1]) << s[0];
    watch.ExpectUnchanged();
}

TEST_F(HttpFieldsTest, RequestOperationsStopAtSubmission) {
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(HttpRequestSetParams_routine, {kRequest, 0xAAAA5555, 0xBBBB6666}).r0, 1u);
        watch.ExpectChanges(
            {At32(kRequest + kHreqSecureWord28, 0xAAAA5555), At32(kRequest + kHreqSecureWord24, 0xBBBB6666)});
    }
    EXPECT_EQ(Call(HttpRequestSetHeaderField_routine, {kRequest, Text("Host"), Text("a")}).r0, 1u);
    EXPECT_EQ(Entries(kRequest + kHreqHeaderFields).size(), 1u);
    ASSERT_EQ(allocated.size(), 1u);
    EXPECT_EQ(allocated[0].size, 24u) << "a header field's entry";

    Plant32(kRequest + kHreqSubmitted, 1);
    Returns(HttpBoundaryAvoid_routine.address, 1);
    const u32 other = Text("Other"), form = Text("F"), value = Text("b");
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(HttpRequestSetParams_routine, {kRequest, 1, 2}).r0, 0u);
    EXPECT_EQ(Call(HttpRequestSetHeaderField_routine, {kRequest, other, value}).r0, 0u);
    EXPECT_EQ(Call(HttpRequestAddFormField_routine, {kRequest, form, value}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_EQ(allocated.size(), 1u) << "the one header field's entry alone";
    EXPECT_TRUE(CallsTo(HttpBoundaryAvoid_routine.address).empty());
}

TEST_F(HttpFieldsTest, FormFieldsKeepTheirValueLength) {
    // The boundary check: (request, value, its length) -> 1 when the token
    // is now absent from the value.
    u32 avoid = 1;
    Fake(HttpBoundaryAvoid_routine.address, [&](u32* r) -> u32 { return avoid; });
    const u32 form = kRequest + kHreqFormFields;
    const u32 longValue = Text("a longer value"), v1 = Text("12345"), v2 = Text("ab");
    EXPECT_EQ(Call(HttpRequestAddFormField_routine, {kRequest, Text("first"), v1}).r0, 1u);
    EXPECT_EQ(Call(HttpRequestAddFormField_routine, {kRequest, Text("second"), v2}).r0, 1u);
    EXPECT_EQ(Call(HttpRequestAddFormField_routine, {kRequest, Text("FIRST"), longValue}).r0, 1u);
    ExpectCallsTo(HttpBoundaryAvoid_routine, {{kRequest, v1, 5}, {kRequest, v2, 2}, {kRequest, longValue, 14}});
    ASSERT_EQ(allocated.size(), 2u) << "the re-set field takes no new entry";
    for (const Block& b : allocated) EXPECT_EQ(b.size, 24u) << "a form field's entry";
    const auto entries = Entries(form);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(Peek32(entries[0] + kHfldValue), longValue);
    EXPECT_EQ(Peek32(entries[0] + kHfldValueLength), 14u) << "the re-set entry, not the last";
    EXPECT_EQ(Peek32(entries[1] + kHfldValueLength), 2u);

    avoid = 0;
    EXPECT_EQ(Call(HttpRequestAddFormField_routine, {kRequest, Text("third"), Text("x")}).r0, 0u);
    EXPECT_EQ(Entries(form).size(), 2u) << "a value the token cannot avoid is not added";
}

} // namespace
} // namespace ov0_httpc_fields_test
