// The intrusive list over records in guest memory, each test against the
// members' links read back.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace list_test {
namespace {
using namespace ov02test;

class Ov2ListTest : public Ov2Test {
protected:
    static constexpr u32 kList = 0x02101000, kListB = 0x02101010, kRecords = 0x02101100, kRecordBytes = 0x20;
    static constexpr u32 kLink = 8, kLinkB = 20;

    void SetUp() override {
        Ov2Test::SetUp();
        Fill(kRecords, 0x200, 0xCC);
        Call(Ov2ListInit_routine, {kList, kLink});
    }
    static u32 Rec(u32 i) { return kRecords + i * kRecordBytes; }
    void Append(u32 list, u32 m) { Call(Ov2ListAppend_routine, {list, m}); }
    // The members walked forward with Ov2ListNext and backward with Ov2ListPrev (each step
    // storing nothing); both must agree with the count.
    std::vector<u32> Members(u32 list = kList) {
        std::vector<u32> fwd, back;
        for (u32 m = CallChanging(Ov2ListNext_routine, {list, 0}, {}); m != 0 && fwd.size() < 20;
             m = CallChanging(Ov2ListNext_routine, {list, m}, {}))
            fwd.push_back(m);
        for (u32 m = CallChanging(Ov2ListPrev_routine, {list, 0}, {}); m != 0 && back.size() < 20;
             m = CallChanging(Ov2ListPrev_routine, {list, m}, {}))
            back.insert(back.begin(), m);
        EXPECT_EQ(fwd, back);
        EXPECT_EQ(Peek16(list + kListCount), fwd.size());
        return fwd;
    }
};

TEST_F(Ov2ListTest, InitialisedListIsEmpty) {
    EXPECT_EQ(Peek16(kList + kListLinkOffset), kLink);
    EXPECT_EQ(Call(Ov2ListNext_routine, {kList, 0}).r0, 0u);
    EXPECT_EQ(Call(Ov2ListPrev_routine, {kList, 0}).r0, 0u);
    EXPECT_TRUE(Members().empty());
}

TEST_F(Ov2ListTest, FirstAppendedMemberHasNoNeighbours) {
    Append(kList, Rec(0));
    EXPECT_EQ(Peek32(kList + kListFirst), Rec(0));
    EXPECT_EQ(Peek32(kList + kListLast), Rec(0));
    EXPECT_EQ(Peek32(Rec(0) + kLink + kLinkPrev), 0u);
    EXPECT_EQ(Peek32(Rec(0) + kLink + kLinkNext), 0u);
    EXPECT_EQ(Peek16(kList + kListCount), 1u);
}

TEST_F(Ov2ListTest, InsertionsKeepTheOrderAsked) {
    Call(Ov2ListPrepend_routine, {kList, Rec(2)}); // into an empty list
    Append(kList, Rec(4));
    Call(Ov2ListPrepend_routine, {kList, Rec(0)});
    Call(Ov2ListInsertBefore_routine, {kList, Rec(4), Rec(3)});
    Call(Ov2ListInsertBefore_routine, {kList, 0, Rec(5)});      // target 0 appends
    Call(Ov2ListInsertBefore_routine, {kList, Rec(0), Rec(6)}); // before the first prepends
    EXPECT_EQ(Members(), (std::vector<u32>{Rec(6), Rec(0), Rec(2), Rec(3), Rec(4), Rec(5)}));
    EXPECT_EQ(Peek32(Rec(6) + kLink + kLinkPrev), 0u);
    EXPECT_EQ(Peek32(Rec(5) + kLink + kLinkNext), 0u);
    // Members 64 KiB apart: every link is stored as the whole address.
    constexpr u32 kFar = 0x02131100, kFarther = 0x02141100;
    Fill(kFar, kRecordBytes, 0xCC), Fill(kFarther, kRecordBytes, 0xCC);
    Call(Ov2ListInit_routine, {kListB, kLink});
    Append(kListB, Rec(7));
    Call(Ov2ListInsertBefore_routine, {kListB, Rec(7), kFar});     // before the first
    Call(Ov2ListInsertBefore_routine, {kListB, Rec(7), kFarther}); // between the two
    EXPECT_EQ(Members(kListB), (std::vector<u32>{kFar, kFarther, Rec(7)}));
}

TEST_F(Ov2ListTest, RemovalClearsTheLinksAndMendsTheNeighbours) {
    for (u32 i = 0; i < 4; i++) Append(kList, Rec(i));
    struct Case {
        u32 member;
        std::vector<u32> left;
    };
    const Case cases[] = {
        {Rec(1), {Rec(0), Rec(2), Rec(3)}}, {Rec(0), {Rec(2), Rec(3)}}, {Rec(3), {Rec(2)}}, {Rec(2), {}}};
    for (const Case& c : cases) {
        Call(Ov2ListRemove_routine, {kList, c.member});
        EXPECT_EQ(Members(), c.left);
        EXPECT_EQ(Peek32(c.member + kLink + kLinkPrev), 0u);
        EXPECT_EQ(Peek32(c.member + kLink + kLinkNext), 0u);
    }
    EXPECT_EQ(Peek32(kList + kListFirst), 0u);
    EXPECT_EQ(Peek32(kList + kListLast), 0u);
}

TEST_F(Ov2ListTest, OneRecordInTwoListsThroughItsTwoLinks) {
    Call(Ov2ListInit_routine, {kListB, kLinkB});
    Append(kList, Rec(0)), Append(kList, Rec(1));
    Append(kListB, Rec(1)), Append(kListB, Rec(0));
    EXPECT_EQ(Members(kList), (std::vector<u32>{Rec(0), Rec(1)}));
    EXPECT_EQ(Members(kListB), (std::vector<u32>{Rec(1), Rec(0)}));
    Call(Ov2ListRemove_routine, {kListB, Rec(1)});
    EXPECT_EQ(Members(kList), (std::vector<u32>{Rec(0), Rec(1)}));
    EXPECT_EQ(Members(kListB), (std::vector<u32>{Rec(0)}));
}

// Each change to a list writes the links it mends, the ends and the count, and nothing else.
TEST_F(Ov2ListTest, EachChangeWritesOnlyTheLinksEndsAndCount) {
    // Each row once with the small link offset and once with one past a byte and past 0x7FFF.
    u32 offset = kLink;
    const auto link = [&offset](u32 i) { return Rec(i) + offset; };
    struct Case {
        const char* what;
        u32 routine;
        std::vector<u32> args;
        std::vector<ChangedBytes> changes;
    };
    // The list holds records 0, 1, 2 (its count 0x203: a halfword past a byte); record 4 is not in it.
    for (u32 off : {kLink, 0x8108u}) {
        offset = off;
        const Case cases[] = {
            {"init",
             Ov2ListInit_routine.address,
             {kList, 0x8014},
             {ZerosAt(kList + kListFirst, 8), At16(kList + kListCount, 0), At16(kList + kListLinkOffset, 0x8014)}},
            {"append",
             Ov2ListAppend_routine.address,
             {kList, Rec(4)},
             {At32(link(4) + kLinkPrev, Rec(2)), At32(link(4) + kLinkNext, 0), At32(link(2) + kLinkNext, Rec(4)),
              At32(kList + kListLast, Rec(4)), At16(kList + kListCount, 0x204)}},
            {"prepend",
             Ov2ListPrepend_routine.address,
             {kList, Rec(4)},
             {At32(link(4) + kLinkPrev, 0), At32(link(4) + kLinkNext, Rec(0)), At32(link(0) + kLinkPrev, Rec(4)),
              At32(kList + kListFirst, Rec(4)), At16(kList + kListCount, 0x204)}},
            {"insert before 1",
             Ov2ListInsertBefore_routine.address,
             {kList, Rec(1), Rec(4)},
             {At32(link(4) + kLinkPrev, Rec(0)), At32(link(4) + kLinkNext, Rec(1)), At32(link(0) + kLinkNext, Rec(4)),
              At32(link(1) + kLinkPrev, Rec(4)), At16(kList + kListCount, 0x204)}},
            {"remove 1",
             Ov2ListRemove_routine.address,
             {kList, Rec(1)},
             {At32(link(0) + kLinkNext, Rec(2)), At32(link(2) + kLinkPrev, Rec(0)), ZerosAt(link(1), 8),
              At16(kList + kListCount, 0x202)}},
            {"remove the last",
             Ov2ListRemove_routine.address,
             {kList, Rec(2)},
             {At32(link(1) + kLinkNext, 0), At32(kList + kListLast, Rec(1)), ZerosAt(link(2), 8),
              At16(kList + kListCount, 0x202)}},
            {"remove the first",
             Ov2ListRemove_routine.address,
             {kList, Rec(0)},
             {At32(kList + kListFirst, Rec(1)), At32(link(1) + kLinkPrev, 0), ZerosAt(link(0), 8),
              At16(kList + kListCount, 0x202)}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " at link offset " << off);
            Fill(kRecords, 0x200, 0xCC), Fill(kRecords + off, 0x200, 0xCC), Fill(kList, 16, 0xDD);
            Call(Ov2ListInit_routine, {kList, off});
            for (u32 i = 0; i < 3; i++) Append(kList, Rec(i));
            Put16(kList + kListCount, 0x203);
            auto watch = WatchMemory();
            CallWith(c.routine, c.args);
            watch.ExpectChanges(c.changes);
        }
    }
    // The first member of an empty list: its link cleared, both ends it, the count up by one.
    Fill(kList, 16, 0xDD), Fill(kRecords + 0x8108, 0x200, 0xCC);
    Call(Ov2ListInit_routine, {kList, 0x8108});
    Put16(kList + kListCount, 0x2FF);
    auto watch = WatchMemory();
    Call(Ov2ListSetFirst_routine, {kList, Rec(3)});
    watch.ExpectChanges({ZerosAt(Rec(3) + 0x8108, 8), At32(kList + kListFirst, Rec(3)),
                         At32(kList + kListLast, Rec(3)), At16(kList + kListCount, 0x300)});
}

TEST_F(Ov2ListTest, LinkOffsetIsAnUnsignedHalfword) {
    // A link 0x8004 bytes into its record: removal mends the neighbours there, not 32 KiB below.
    Call(Ov2ListInit_routine, {kListB, 0x8004});
    for (u32 i = 0; i < 3; i++) Append(kListB, Rec(i));
    Call(Ov2ListRemove_routine, {kListB, Rec(1)});
    EXPECT_EQ(Members(kListB), (std::vector<u32>{Rec(0), Rec(2)}));
    EXPECT_EQ(Peek32(Rec(1) + 0x8004 + kLinkNext), 0u);
}

TEST_F(Ov2ListTest, CountWrapsAsAHalfword) {
    Put16(kList + kListCount, 0xFFFF);
    Append(kList, Rec(0));
    EXPECT_EQ(Peek16(kList + kListCount), 0u);
    Call(Ov2ListRemove_routine, {kList, Rec(0)});
    EXPECT_EQ(Peek16(kList + kListCount), 0xFFFFu);
}

} // namespace
} // namespace list_test
