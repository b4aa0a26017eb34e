// Sub-scene B on the real heap: its block for a new peer and for an existing
// slot, the code query and the registration check with their messages and
// retry prompt, the two name dialogs, the store into overlay 0's table and the
// commit and save of a new peer. Overlay 0's slot copy and commit forwarder
// run for real over its entry block (the routine the forwarder continues at
// doubled); its untranslated peer routines and overlay 1 are doubled by
// their contracts; the main program's name dialogs, text entry, choice
// prompt and save writer are doubled (they need the window system and backup
// memory); its text prompt step, sleep-mode switches and pointer run for real.
#include <deque>
#include <map>

#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace xfer_b_test {
namespace {
using namespace ov07test;

constexpr u32 kNames = 0x0235F000, kDialogText = 0x0235F400, kForwardTarget = 0x02351300, kParamsTarget = 0x02351400,
              kForwardPromptPool = 0x02046D28;
constexpr u32 kP = kXbP, kQ = kXbQ, kR = kXbR, kS = kXbS;
constexpr u32 kDefaultCode = 0xD4A51000;
constexpr u32 kOvl0State = 0x0235F800, kOvl0Params = 0x0235F900, kOvl0CommitTarget = 0x02351900;
u32 TextOf(u32 pool) { return XferBText(pool); }

class Ov7XferBTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        Plant32(kXferBDefaultCodePool, kDefaultCode);
        PlantXferBWords();
        Plant32(kForwardPromptPool, kForwardTarget);
        Plant32(kMessageWithParamsPool, kParamsTarget);
        Spy(kForwardTarget);
        Spy(kParamsTarget, [this](u32* r) { shownName = fentest::GuestString(RecompRead32(r[2] + 0x38)); });
        Spy(kMessageOpenRoutine);
        Spy(ChoicePromptInitB_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, 0xFFFFFFFFu); });
        UseTextPrompt();
        Fake(kCursorRoutine, [](u32*) { return 0x1FEu; });
        // Overlay 0's peer table.
        Spy(Ovl0PeerCode_routine.address, [this](u32* r) {
            const unsigned long long v = codes.count(r[0]) ? codes[r[0]] : 0;
            r[0] = static_cast<u32>(v);
            r[1] = static_cast<u32>(v >> 32);
        });
        Fake(Ovl0PeerQuery_routine.address, [this](u32*) { return peerState; });
        Fake(Ovl0PeerName_routine.address, [](u32* r) { return kNames + 32 * (r[0] & 0xF); });
        Fake(kOvl0PeerFreeSlot, [this](u32*) { return freeSlot; });
        Fake(kOvl0IdentityFromCode, [this](u32* r) {
            for (u32 i = 0; i < 12; i++) RecompWrite8(r[0] + i, static_cast<fen::u8>(0x40 + i));
            return identityValid;
        });
        Fake(kOvl0PeerRegister, [this](u32* r) { return r[2] == 0 ? registerResult : 0u; });
        Fake(kOvl0PeerFind, [this](u32*) { return foundSlot; });
        Spy(kOvl0PeerNameSet);
        PlantOverlaySignature(0);
        ov00test::PlantOvl0Params(*nds, kOvl0State, kOvl0Params, kOvl0CommitTarget, 0);
        Spy(kOvl0CommitTarget);
        // Overlay 1's code query.
        Spy(Ov1QueryStart_routine.address);
        Fake(Ov1QueryPoll_routine.address, [this](u32*) { return fentest::PopFront(query, 0u); });
        Spy(Ov1QueryResult_routine.address, [](u32* r) {
            r[0] = 0x89ABCDEF;
            r[1] = 0x17;
        });
        Spy(Ov1QueryEnd_routine.address);
        // The main program's dialogs and save writer.
        Spy(DlgA488Open_routine.address);
        Fake(DlgA488Update_routine.address, [this](u32*) { return fentest::PopFront(dialog, 0u); });
        Returns(DlgA488Result_routine.address, kDialogText);
        Fake(DlgA488Close_routine.address, [this](u32*) { return fentest::PopFront(dialogClose, 1u); });
        Spy(TextEntryOpen_routine.address, [this](u32* r) { entryText = fentest::GuestString(r[0]); });
        Spy(TextEntrySetAltFormat_routine.address);
        Fake(TextEntryUpdate_routine.address, [this](u32*) { return fentest::PopFront(entry, 7u); });
        Fake(TextEntryClose_routine.address, [this](u32*) { return fentest::PopFront(entryClose, 1u); });
        UseSavePath();
        PlantString(kNames + 32 * 3, "Slot3NameIsLong");
        PlantString(kDialogText, "Edited Name 123456789");
    }
    void Create(u32 slot) {
        block = CreateCheckingFields(Ov7XferBCreate_routine, {slot}, kXferBPtr, kXferBFields);
        ForgetCalls();
    }
    void Frame(u32 result, u32 state) {
        EXPECT_EQ(CallCheckingFields(Ov7XferBRun_routine, {}, block, kXferBFields).r0, result);
        EXPECT_EQ(Peek32(block), state);
    }
    // A frame whose whole effect is its state word (when it moves) and `extra`.
    void WatchedFrame(u32 result, u32 state, std::vector<fentest::ChangedBytes> extra = {}) {
        const u32 before = Peek32(block);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7XferBRun_routine, {}).r0, result);
        ExpectFieldWidths(watch, block, kXferBFields);
        if (state != before) extra.push_back(fentest::At32(block, state));
        watch.ExpectChanges(extra);
    }
    void SetState(u32 s) { Plant32(block, s); }
    static u32 Count(u32 a) { return static_cast<u32>(CallsTo(a).size()); }
    static std::vector<std::pair<u32, u32>> Messages() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : CallsTo(kMessageOpenRoutine)) out.push_back({c.r0, c.r1});
        return out;
    }

    std::deque<u32> choice, query, dialog, dialogClose, entry, entryClose;
    std::map<u32, unsigned long long> codes;
    u32 peerState = 0, freeSlot = 1, identityValid = 1, registerResult = 0, foundSlot = 0;
    std::string shownName, entryText;
    u32 block = 0;
};

TEST_F(Ov7XferBTest, CreateTakesTheSlotsCodeAndNameOrTheDefaults) {
    struct Case {
        const char* what;
        u32 slot;
        unsigned long long code;
        u32 peerState;
        u32 lo, hi, editable;
        std::string name;
    } cases[] = {
        {"new peer", 0xFFFFFFFF, 0, 0, kDefaultCode, 0xE8, 1, ""},
        {"slot with a code", 3, 0x0000001700000042ull, 0, 0x42, 0x17, 1, "Slot3NameI"},
        {"slot without a code", 3, 0, 0, kDefaultCode, 0xE8, 0, "Slot3NameI"},
        {"code in its high word only", 3, 0x0000000500000000ull, 0, 0, 5, 1, "Slot3NameI"},
        {"slot whose removal needs the link", 3, 0x99, 1, 0x99, 0, 0, "Slot3NameI"},
        {"slot 0 is a slot, not a new peer", 0, 0x0000001700000042ull, 0, 0x42, 0x17, 1, "Slot0NameI"},
    };
    PlantString(kNames, "Slot0NameIsLong");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes = {{3, c.code}, {0, c.code}};
        peerState = c.peerState;
        Plant32(kXferBPtr, 0x0BADF00D); // overwritten whatever it held
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov7XferBCreate_routine, {c.slot});
        block = Peek32(kXferBPtr);
        EXPECT_TRUE(HeapHolds(block, kXferBBytes));
        // Over heap bytes of 0xA5: zero but its fields, the name's first ten bytes copied
        // and copied again as a string (its end the fill's zero).
        std::vector<u8> name(c.name.begin(), c.name.end());
        std::vector<fentest::ChangedBytes> changes{fentest::At32(kXferBPtr, block),
                                                   fentest::ZerosAt(block, kXferBBytes),
                                                   fentest::At32(block + kXbSlot, c.slot),
                                                   fentest::At32(block + kXbCodeLo, c.lo),
                                                   fentest::At32(block + kXbCodeHi, c.hi),
                                                   fentest::At8(block + kXbCodeEditable, c.editable),
                                                   {block + kXbName, name},
                                                   {block + kXbNameAtCreate, name}};
        ov29services::ExpectChangesWithHeap(watch, changes);
        ExpectFieldWidths(watch, block, kXferBFields); // over the clear, only the widths tell a 0 stored too wide
        EXPECT_EQ(String(block + kXbName, 20), c.name);
        using Rows = std::vector<fentest::ArgList>;
        const bool slot = static_cast<s32>(c.slot) >= 0;
        ExpectCallsTo(Ovl0PeerQuery_routine, c.code != 0 ? Rows{{c.slot}} : Rows{}); // asked only with a code
        ExpectCallsTo(Ovl0PeerCode_routine, slot ? Rows{{c.slot}} : Rows{});
        ExpectCallsTo(Ovl0PeerName_routine, slot ? Rows{{c.slot}} : Rows{});
        Call(Ov7XferBFree_routine, {});
        ForgetCalls();
    }
    EXPECT_TRUE(LiveBlocks().empty());
}

TEST_F(Ov7XferBTest, TheStartGoesToTheCodeQueryTheNameDialogOrTheNoRoomMessage) {
    struct Case {
        const char* what;
        u32 slot, code, free, state;
    } cases[] = {{"new peer", 0xFFFFFFFF, 0, 1, 0x1000},
                 {"no room", 0xFFFFFFFF, 0, 0, kS},
                 {"editable slot", 3, 5, 1, 0x1000},
                 {"fixed slot", 3, 0, 1, 0x2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes = {{3, c.code}};
        freeSlot = c.free;
        Create(c.slot);
        WatchedFrame(0, c.state);
        EXPECT_EQ(Count(kOvl0PeerFreeSlot), c.slot == 3 ? 0u : 1u);
        EXPECT_EQ(Count(kForwardTarget), c.state == kS ? 0u : 1u);
        if (c.state == kS) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, TextOf(0x0233E4BC)}}));
            message = {1};
            Frame(1, kS) /* its closing message */;
        }
        Call(Ov7XferBFree_routine, {});
    }
}

TEST_F(Ov7XferBTest, TheCodeQueryKeepsTheCodeOrEndsTheSubScene) {
    Create(0xFFFFFFFF);
    SetState(0x1000);
    WatchedFrame(0, 0x1002);
    const auto start = CallsTo(Ov1QueryStart_routine.address);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ((std::vector<u32>{start[0].r0, start[0].r1, start[0].r2}), (std::vector<u32>{0, kDefaultCode, 0xE8}));
    query = {0, 3};
    ForgetCalls();
    WatchedFrame(0, 0x1002);
    WatchedFrame(0, 0x1002);
    EXPECT_EQ(Count(Ov1QueryEnd_routine.address), 0u);
    ExpectCallList({{Ov1QueryPoll_routine.address, {}}, {Ov1QueryPoll_routine.address, {}}});
    query = {2};
    Plant32(block + kXbCodeHi, 0x77777777); // a high word stored as a halfword would keep its upper half
    // The code the query gives, both words, taken before the query ends.
    ForgetCalls();
    WatchedFrame(0, 0x1003, {fentest::At32(block + kXbCodeLo, 0x89ABCDEF), fentest::At32(block + kXbCodeHi, 0x17)});
    EXPECT_EQ(Count(Ov1QueryEnd_routine.address), 1u);
    ExpectCallList({{Ov1QueryPoll_routine.address, {}},
                    {Ov1QueryResult_routine.address, {}},
                    {Ov1QueryEnd_routine.address, {}}});
    SetState(0x1002);
    query = {1};
    ForgetCalls();
    WatchedFrame(1, 0x1002);
    EXPECT_EQ(Count(Ov1QueryEnd_routine.address), 1u);
    ExpectCallList({{Ov1QueryPoll_routine.address, {}}, {Ov1QueryEnd_routine.address, {}}});
    // A stored peer's code with a high word past a halfword: the query starts from both words whole.
    Call(Ov7XferBFree_routine, {});
    codes = {{3, 0x0001234500000042ull}};
    Create(3);
    ForgetCalls();
    SetState(0x1000);
    WatchedFrame(0, 0x1002);
    ExpectCallsTo(Ov1QueryStart_routine.address, {{0, 0x42, 0x12345}});
}

TEST_F(Ov7XferBTest, TheCodeCheckNamesItsRefusalAndAcceptsACodeAlreadyInTheSameSlot) {
    struct Case {
        const char* what;
        u32 slot, valid, reg, found;
        u32 textPool, state;
    } cases[] = {
        {"not a code", 0xFFFFFFFF, 0, 0, 0, 0x0233E4CC, 0x1004},
        {"registrable", 0xFFFFFFFF, 1, 0, 0, 0x0233E4D4, 0x1006},
        {"refused", 0xFFFFFFFF, 1, 1, 0, 0x0233E4E0, 0x1004},
        {"present, new peer", 0xFFFFFFFF, 1, 2, 0, 0x0233E4DC, 0x1004},
        {"present in this slot", 3, 1, 2, 3, 0x0233E4D4, 0x1006},
        {"present in another slot", 3, 1, 2, 4, 0x0233E4DC, 0x1004},
        {"present in slot 0, editing slot 0", 0, 1, 2, 0, 0x0233E4D4, 0x1006},
        {"result 3", 0xFFFFFFFF, 1, 3, 0, 0x0233E4D4, 0x1006},
        {"result 4", 0xFFFFFFFF, 1, 4, 0, 0x0233E4CC, 0x1004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes = {{3, 0x55}};
        Create(c.slot);
        Plant32(block + kXbCodeLo, 0x89AB1234); // both words of the code whole
        Plant32(block + kXbCodeHi, 0x80000056);
        identityValid = c.valid;
        registerResult = c.reg;
        foundSlot = c.found;
        SetState(0x1003);
        Frame(0, c.state);
        EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{{0x1C, TextOf(c.textPool)}}));
        const auto identity = CallsTo(kOvl0IdentityFromCode);
        ASSERT_EQ(identity.size(), 1u);
        EXPECT_EQ((std::vector<u32>{identity[0].r0, identity[0].r1, identity[0].r2}),
                  (std::vector<u32>{block + kXbIdentity, 0x89AB1234, 0x80000056}));
        const auto reg = CallsTo(kOvl0PeerRegister);
        ASSERT_EQ(reg.size(), c.valid);
        if (c.valid) {
            EXPECT_EQ((std::vector<u32>{reg[0].r0, reg[0].r1, reg[0].r2}),
                      (std::vector<u32>{block + kXbIdentity, 0, 0}));
        }
        // A code already present is looked up by the same identity.
        ExpectCallsTo(kOvl0PeerFind, c.reg == 2 ? std::vector<fentest::ArgList>{{block + kXbIdentity}}
                                                : std::vector<fentest::ArgList>{});
        Call(Ov7XferBFree_routine, {});
    }
}

TEST_F(Ov7XferBTest, TheRetryQuestionStartsTheQueryAgainOrEnds) {
    Create(0xFFFFFFFF);
    savedIndex[4] = 2;
    SetState(0x1004);
    Frame(0, 0x1004);
    message = {1};
    ForgetCalls();
    Frame(0, 0x1005);
    ExpectCallsTo(Ov1SavedIndexGetE_routine, {{4}}); // (slot): the retry cursor's own
    const auto opens = CallsTo(ChoicePromptInitB_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2, opens[0].r3, opens[0].stack[0]}),
              (std::vector<u32>{0, 0, TextOf(0x0233E4E4), TextOf(0x0233E4E8), 2}));
    choice = {1};
    ForgetCalls();
    Frame(0, 0x1000);
    EXPECT_EQ(savedIndex[4], 0xFFFFFFFEu) << "the cursor byte, sign-extended";
    ExpectCallsTo(Ov1SavedIndexSetE_routine, {{4, 0xFFFFFFFEu}}); // (slot, value)
    EXPECT_EQ(Count(kForwardTarget), 1u);
    for (u32 no : {2u, 0xFFFFFFFEu}) {
        SetState(0x1005);
        choice = {no};
        Frame(1, 0x1005);
    }
}

TEST_F(Ov7XferBTest, EachStateOneOffANamedOneRunsOnWithNothingElse) {
    for (u32 state : {1u, 0xFFFu, 0x1001u, 0x1007u, 0x1FFFu, 0x2001u, 0x2FFFu, 0x3001u, kQ - 2, kQ + 2, kP - 1,
                      kP + 3, kR - 2, kS - 1, kS + 2, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        SetState(state);
        EXPECT_EQ(CallDoingNothing(Ov7XferBRun_routine, {}).r0, 0u);
    }
}

TEST_F(Ov7XferBTest, ANewPeerIsNamedRegisteredCommittedAndSaved) {
    Create(0xFFFFFFFF);
    Put8(block + kXbEntryResult + 1, 0x5B); // the block's last byte, behind the entry's result: none of it
    SetState(0x1006);
    message = {1};
    Frame(0, 0x2000);
    Frame(0, kQ - 1);
    const auto opens = CallsTo(DlgA488Open_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2, opens[0].r3}),
              (std::vector<u32>{1, block + kXbName, 0, block + kXbNameAtCreate}));
    Frame(0, kQ - 1);
    dialog = {3};
    Frame(0, kQ);
    EXPECT_EQ(Bytes(block + kXbName, 20), Bytes(kDialogText, 20)) << "20 bytes of the dialog's text";
    dialogClose = {0};
    Frame(0, kQ);
    Frame(0, kQ + 1);
    Frame(0, kP);
    EXPECT_EQ(entryText, "Edited Nam") << "the name bounded to 10 bytes";
    EXPECT_EQ(Count(TextEntrySetAltFormat_routine.address), 1u);
    Frame(0, kP) /* the entry runs */;
    entry = {0};
    Frame(0, kP + 1);
    EXPECT_EQ(Peek8(block + kXbEntryResult + 1), 0x5Bu) << "the entry's result is stored as a byte";
    entryClose = {0};
    Frame(0, kP + 1);
    ForgetCalls();
    Frame(0, kP + 2);
    EXPECT_EQ(String(block + kXbNameToStore), "Edited Nam");
    const auto reg = CallsTo(kOvl0PeerRegister);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ((std::vector<u32>{reg[0].r0, reg[0].r1, reg[0].r2}),
              (std::vector<u32>{block + kXbIdentity, block + kXbNameToStore, 1}));
    EXPECT_EQ(Peek8(block + kXbChanged), 1u);
    EXPECT_EQ(shownName, "Edited Nam");
    EXPECT_EQ(CallsTo(kParamsTarget)[0].r1, TextOf(0x0233E4FC));
    message = {1};
    Frame(0, 0x3000);
    Frame(0, kR - 1);
    const auto commit = CallsTo(kOvl0CommitTarget);
    ASSERT_EQ(commit.size(), 1u) << "overlay 0's peer table committed";
    EXPECT_EQ(commit[0].r0, kOvl0Params);
    EXPECT_EQ(Messages().back(), (std::pair<u32, u32>{0, TextOf(0x0233E504)}));
    struct Case {
        u32 save, result, state;
        std::pair<u32, u32> text;
    } cases[] = {{0, 0, kS + 1, {0x1C, 0x23C}}, {5, 0, kS + 1, {0x1C, TextOf(0x0233E510)}}, {1, 3, kR, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        SetState(kR - 1);
        message = {1};
        Frame(0, kR);
        EXPECT_FALSE(SleepAllowed());
        EXPECT_EQ(PointerPlace(), (std::vector<u32>{0xE0, 0x88, 1})) << "shown blinking";
        ForgetCalls();
        saves.clear();
        saveAnswer = c.save;
        Frame(c.result, c.state);
        EXPECT_EQ(saves, (std::vector<Save>{{3, true, true}})) << "saved with sleep off and the pointer showing";
        EXPECT_TRUE(SleepAllowed());
        EXPECT_FALSE(PointerShowing());
        EXPECT_EQ(Count(LidMuteRestore_routine.address), 1u);
        if (c.result == 0) {
            EXPECT_EQ(Messages(), (std::vector<std::pair<u32, u32>>{c.text}));
        }
    }
    SetState(kS + 1);
    message = {1};
    Frame(2, kS + 1);
    for (u32 s : {kR + 1, kS}) {
        SetState(s);
        message = {1};
        Frame(1, s);
    }
    SetState(0x7777);
    ForgetCalls();
    Frame(0, 0x7777);
    EXPECT_EQ(CallOrder(), std::vector<u32>{}) << "a state no case names keeps waiting";
}

TEST_F(Ov7XferBTest, AnExistingSlotIsRewrittenWholeOrOnlyRenamedAndEndsWithoutSaving) {
    for (u32 editable : {1u, 0u}) {
        SCOPED_TRACE(editable);
        codes = {{3, 0x77}};
        Create(3);
        Put8(block + kXbCodeEditable, editable);
        PlantString(block + kXbName, "NewName");
        SetState(kP + 1);
        Put8(block + kXbEntryResult, 0);
        Fill(kOvl0Params, ov00test::kOvl0PrmBytes, 0);
        for (u32 i = 0; i < 12; i++) Put8(block + kXbIdentity + i, 0x60 + i);
        Frame(0, kP + 2);
        // Slot 3 of overlay 0's table: the identity handle and the first ten
        // bytes of the name to store.
        const u32 entry = kOvl0Params + ov00test::kOvl0PrmEntries + ov00test::kOvl0PrmEntryBytes * 3;
        const u32 record = kOvl0Params + ov00test::kOvl0PrmRecords + ov00test::kOvl0PrmRecordBytes * 3;
        const auto rename = CallsTo(kOvl0PeerNameSet);
        if (editable) {
            EXPECT_TRUE(rename.empty());
            EXPECT_EQ(Bytes(entry, 12), Bytes(block + kXbIdentity, 12));
            EXPECT_EQ(Bytes(record, 10), Bytes(block + kXbNameToStore, 10));
            EXPECT_EQ(Peek8(record - 1), 0u) << "slot 2 untouched";
            EXPECT_EQ(Peek8(record + 10), 0u) << "slot 4 untouched";
        } else {
            ASSERT_EQ(rename.size(), 1u);
            EXPECT_EQ(Bytes(entry, 12), std::vector<u8>(12, 0));
            EXPECT_EQ(Bytes(record, 10), std::vector<u8>(10, 0));
            EXPECT_EQ((std::vector<u32>{rename[0].r0, rename[0].r1}), (std::vector<u32>{3, block + kXbNameToStore}));
        }
        EXPECT_EQ(Count(kOvl0PeerRegister), 0u);
        EXPECT_EQ(Peek8(block + kXbChanged), 1u);
        message = {1};
        Frame(1, kP + 2);
        Call(Ov7XferBChanged_routine, {});
        Call(Ov7XferBFree_routine, {});
    }
}

TEST_F(Ov7XferBTest, LeavingTheDialogsGoesBackOneStep) {
    struct Case {
        const char* what;
        u32 editable, state, dialogResult, entryResult;
        u32 result, next;
    } cases[] = {
        {"name dialog left, code editable", 1, kQ, 2, 0, 0, 0x1000},
        {"name dialog left, code fixed", 0, kQ, 2, 0, 1, kQ},
        {"text entry back", 1, kP + 1, 0, 1, 0, 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        codes = {{3, 9}};
        Create(3);
        Put8(block + kXbCodeEditable, c.editable);
        Plant32(block + kXbDialogResult, c.dialogResult);
        Put8(block + kXbEntryResult, c.entryResult);
        Put8(block + kXbEntryResult + 1, 0x5B); // behind the result: no part of it
        SetState(c.state);
        Frame(c.result, c.next);
        EXPECT_EQ(Count(kForwardTarget), c.result == 0 ? 1u : 0u);
        EXPECT_EQ(Bytes(kOvl0Params, ov00test::kOvl0PrmBytes), std::vector<u8>(ov00test::kOvl0PrmBytes, 0))
            << "nothing stored";
        Call(Ov7XferBFree_routine, {});
    }
    // A dialog result of 2 goes to the close state too.
    Create(0xFFFFFFFF);
    SetState(kQ - 1);
    dialog = {2};
    Plant32(block + kXbDialogResult, 0x5A5A5A5A); // the result stored whole
    Frame(0, kQ);
    EXPECT_EQ(Peek32(block + kXbDialogResult), 2u);
    EXPECT_EQ(Count(DlgA488Result_routine.address), 0u);
}

} // namespace
} // namespace xfer_b_test
