// The exchange with a scripted link: message layouts against a host byte
// sum, the transfer results, storing or refusing the received entry, the save
// results, and the received message's checks.
#include "game/main/scene/tests/scene_fixture.h"

namespace exchange_test {
namespace {
using namespace scenetest;

constexpr u32 kPtr = 0x02140400;
constexpr u32 kA = 0x1800, kC = 0x3800, kD = 0x6000;
constexpr u32 kLinkRole = 0x0233CAA8, kPromptOpenId = 0x0233CDC8, kPromptName = 0x0233CDD8, kPromptStep = 0x0233CDE4,
              kSend = 0x02337BA0, kPoll = 0x02337E0C, kEnd = 0x02337C54, kFullOpen = 0x0233CAD8,
              kFullStep = 0x0233CB3C, kFullClose = 0x0233CB10;

class SceneExchangeTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        for (u32 pool : {0x02069D90u, 0x02069DBCu, 0x0206A5E0u}) Plant32(pool, kPtr);
        Plant32(kPtr, 0);
        Plant32(0x0206A5E4, kA);
        Plant32(0x0206A5E8, kC);
        Plant32(0x0206A5EC, kD);
        for (u32 pool = 0x0206A5F0; pool <= 0x0206A624; pool += 4)
            if (pool != 0x0206A5E8) Plant32(pool, 0x00A17000 + (pool & 0xFF));
        Plant32(0x0206A5FC, kA + 0x1000);
        Plant32(0x0206A610, kD - 3);
        Plant32(0x0206A61C, kD - 2);
        Plant32(0x0206A614, kD - 1);
        PlantAnchorPools({0x0205F0EC, 0x0205F0D0, 0x0205F5C0, 0x0205F72C});
        Fill(kBlock, 0x400, 0);
        Returns(TextGlobalByte1_routine.address, 2);
        Through(MemZero8_routine.address, &MemZero8); // the zeroing's stores its own
        Fake(TextNameOrDefaultCopy_routine.address, [this](u32* r) { PlantString(r[0], name); });
        Spy(TextSetUnknown_routine.address, [this](u32* r) { PlantString(r[0], "???"); });
        // Overlay 1 loaded beside the main program: its byte sum is the real one.
        PlantOverlaySignature(1);
        for (u32 a :
             {kSend, kEnd, kPromptOpenId, kPromptName, kFullOpen, kFullClose, SceneCtlPanelCreate_routine.address,
              SceneCtlPanelFree_routine.address, SceneCtlPanelUpdate_routine.address, SleepModeEnable_routine.address,
              SleepModeDisable_routine.address, PointerSpriteShow_routine.address, PointerSpriteHide_routine.address,
              GameVar4BForward_routine.address})
            Spy(a);
        Fake(TextCopyBounded_routine.address, [this](u32* r) { PlantString(r[0], String(r[1]).substr(0, r[2])); });
        Spy(TextCopyByIdVeneer_routine.address, [this](u32* r) { PlantString(r[0], "FIXED"); });
    }
    u32 Create(u32 slot) {
        Call(ExchangeWorkCreate_routine, {slot});
        return Peek32(kPtr);
    }
    // A frame; unless the test watches it itself, its stores of the state and role words are whole
    // words (a small state over an old small one shows only in the width).
    u32 Step() {
        const u32 w = Peek32(kPtr);
        if (w == 0 || nds->openWatches != 0) return Call(ExchangeStep_routine, {}).r0;
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(ExchangeStep_routine, {}).r0;
        for (const BusStore& st : watch.Stores())
            if (st.address == w || st.address == w + 0x0C) {
                EXPECT_EQ(st.width, 4u) << "the word at +" << st.address - w;
            }
        return out;
    }
    std::string name = "Ann";
    // ExchangeStep's frame: r4-r6 and LR pushed, then the link request, the message's text block and its
    // name buffer below them.
    static constexpr u32 kStepSp = kStackTop - 16 - 0xA0, kMsgBlock = kStepSp + 0x24, kMsgName = kMsgBlock + 80;
};

TEST_F(SceneExchangeTest, CreateZeroesTheWorkAndKeepsTheSlotAsAHalfword) {
    MemoryWatch watch = WatchMemory();
    Call(ExchangeWorkCreate_routine, {0x18102}); // the slot's upper half is not kept
    const u32 w = Peek32(kPtr);
    ASSERT_NE(w, 0u);
    const u32 buffer = (w + 0x37) & ~0x1Fu;
    // Over the zeroed work the state's 0 shows only in its width: each own store to the work.
    std::vector<BusStore> own;
    for (const BusStore& st : watch.Stores())
        if (st.address >= w && st.address < w + 0xC4) own.push_back({st.address - w, st.width, st.value});
    EXPECT_EQ(own, (std::vector<BusStore>{{0x00, 4, 0}, {0xC0, 2, 0x8102}, {0x14, 4, buffer}}));
    std::vector<u8> want(0xC4, 0);
    want[0xC0] = 0x02, want[0xC1] = 0x81;
    for (u32 i = 0; i < 4; i++) want[0x14 + i] = static_cast<u8>(buffer >> (8 * i));
    EXPECT_EQ(Bytes(w, 0xC4), want);
}

TEST_F(SceneExchangeTest, StartBuildsTheMessagesOfEachRole) {
    u32 w = 0;
    {
        MemoryWatch watch = WatchMemory();
        w = Create(0x0102);
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ(allocs.back().size, 0xC4u);
        EXPECT_EQ(allocs.back().kind, 8u);
        // Zeroed whole over the heap's filler, then the slot and the aligned buffer inside it.
        watch.ExpectChanges(
            {At32(kPtr, w), ZerosAt(w, 0xC4), At16(w + 0xC0, 0x0102), At32(w + 0x14, (w + 0x37) & ~0x1Fu)});
        // Over the zeroing: the state and buffer words whole, the slot a halfword.
        watch.ExpectStores({{kPtr, 4, w}, {w, 4, 0}, {w + 0xC0, 2, 0x0102}, {w + 0x14, 4, (w + 0x37) & ~0x1Fu}});
    }
    // An undecided role keeps state 0.
    Script<kLinkRole>({5, 5});
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), 0u);
    // Role 1: the name message.
    Returns(kLinkRole, 1);
    name = std::string("\0Z", 2);  // empty, a stale byte after its end: only the first byte tells
    Plant32(w + 0x0C, 0xAAAAAAAA); // the role word and byte, stored whole, and the pad after them kept
    Plant32(w + 0x10, 0xABABABAA);
    PlantDistinct(w + 0x58, 56 + 24, 4);
    Fill(w + 0xA8, 0x18, 0x5A); // the transfer record over old bytes: its words stored whole, its flag byte alone
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        // The messages and the buffer's two bytes are written byte by byte, the role and transfer words whole.
        const u32 buffer = Peek32(w + 0x14);
        for (const BusStore& st : watch.Stores()) {
            const u32 a = st.address;
            const bool bytes = (a >= w + 0x58 && a < w + 0x58 + 56 + 24) || a == buffer || a == buffer + 1 ||
                               a == w + 0x10 || a == w + 0xBC;
            const bool words = a == w + 0x0C || (a >= w + 0xA8 && a < w + 0xBC) || a == w;
            if (bytes) {
                EXPECT_EQ(st.width, 1u) << std::hex << a;
            }
            if (words) {
                EXPECT_EQ(st.width, 4u) << std::hex << a;
            }
        }
    }
    ExpectCallsTo(TextNameOrDefaultCopy_routine, {{w + 0x94}}); // into the name message's name, none other
    ExpectCallsTo(TextSetUnknown_routine, {{w + 0x94}});        // the empty name made unknown where it lies
    ExpectCallsTo(TextGlobalByte1_routine, {{}});               // the printer byte, once for both messages
    EXPECT_EQ(Peek8(w + 0xBC), 0u);
    EXPECT_EQ(Bytes(w + 0xBD, 3), std::vector<u8>(3, 0x5A)) << "past the flag byte";
    std::vector<u8> entryMsg = {18, 0, 2};
    entryMsg.resize(56, 0);
    EXPECT_EQ(Bytes(w + 0x58, 56), entryMsg) << "the entry message to receive into, cleared to its last byte";
    EXPECT_EQ(Peek32(w), 0x1000u);
    EXPECT_EQ(Peek32(w + 0x0C), 1u);
    EXPECT_EQ(Peek32(w + 0x10), 0xABABAB01u);
    EXPECT_EQ(Peek8(w + 0x90), 17u);
    EXPECT_EQ(Peek8(w + 0x58), 18u);
    EXPECT_EQ(Peek8(w + 0x92), 2u);
    EXPECT_EQ(String(w + 0x94), "???");
    EXPECT_EQ(Peek8(w + 0x93), ('?' * 3) & 0xFF);
    EXPECT_EQ(Peek32(w + 0xA8), 24u);
    EXPECT_EQ(Peek32(w + 0xAC), w + 0x90);
    EXPECT_EQ(Peek32(w + 0xB0), 56u);
    EXPECT_EQ(Peek32(w + 0xB4), w + 0x58);
    EXPECT_EQ(Peek32(w + 0xB8), 0x00A170F0u);
    EXPECT_EQ(Peek8(Peek32(w + 0x14)), 9u);
    // Role 0: the entry message with the offered entry.
    Plant32(w, 0);
    Script<kLinkRole>({0, 0});
    name = "Bo";
    PutEntry(kBlock + 0x100 + 64, {.state = 5, .kind = 3, .key = 9, .random = 0x10203});
    Plant32(w + 0x0C, 0xAAAAAAAA);
    Plant32(w + 0x10, 0xABABABAA);
    PlantDistinct(w + 0x58, 56 + 24, 5); // both messages are cleared to their last byte first
    const size_t role0 = callLog.calls.size();
    EXPECT_EQ(Step(), 0u);
    // The sender's name into the entry message's own name; a name is never made unknown here.
    ExpectCallsTo(TextNameOrDefaultCopy_routine, {{w + 0x5C}}, role0);
    ExpectCallsTo(TextSetUnknown_routine, {}, role0);
    EXPECT_EQ(Peek32(w + 0x0C), 0u);
    EXPECT_EQ(Peek32(w + 0x10), 0xABABAB00u);
    EXPECT_EQ(Bytes(w + 0x58 + 0x18, 32), Bytes(kBlock + 0x100 + 64, 32));
    u32 sum = 0;
    for (u8 b : Bytes(w + 0x5C, 52)) sum += b;
    EXPECT_EQ(Peek8(w + 0x5B), sum & 0xFF);
    std::vector<u8> head = {18, 0, 2, static_cast<u8>(sum), 'B', 'o'};
    head.resize(0x18, 0);
    EXPECT_EQ(Bytes(w + 0x58, 0x18), head) << "kind, printer, sum, the name and zeros up to the entry";
    std::vector<u8> nameMsg = {17, 0, 2};
    nameMsg.resize(24, 0);
    EXPECT_EQ(Bytes(w + 0x90, 24), nameMsg) << "the name message of the other role stays empty";
    EXPECT_EQ(Peek32(w + 0xA8), 56u);
    EXPECT_EQ(Peek32(w + 0xB8), 0x00A170F4u);
    // Send: the request record.
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), kA);
    const u32 q = CallsTo(kSend).at(0).r0;
    EXPECT_EQ(Peek32(q), 1u);
    EXPECT_EQ(Peek32(q + 4), w + 0xA8);
    EXPECT_EQ(Peek32(q + 0x18), Peek32(w + 0x14));
    EXPECT_EQ(Peek32(q + 0x10), 0u) << "the role";
    EXPECT_EQ(Peek8(q + 0x14), 0u) << "the role byte";
    EXPECT_EQ(Peek16(q + 0x1C), 32u);
    EXPECT_EQ(Peek8(q + 0x1E), 0u);
    EXPECT_EQ(Peek32(q + 0x20), 1u);
    for (u32 round = 0; round < 2; round++) {
        MemoryWatch watch = WatchMemory();
        Call(ExchangeWorkFree_routine, {});
        if (round == 0)
            watch.ExpectChanges({At32(kPtr, 0)});
        else
            watch.ExpectUnchanged(); // no exchange: nothing freed
    }
    ExpectCallsTo(MemFree_routine, {{w}});
    // A slot byte past 0x7F counts back from the area: the offered entry lies before it.
    w = Create(0x0182);
    PutEntry(kBlock + 0x100 - 126 * 32, {.state = 5, .kind = 4, .key = 7, .random = 0x30201});
    PutEntry(kBlock + 0x100 + 130 * 32, {.state = 5, .kind = 6, .key = 8, .random = 0x50607});
    Script<kLinkRole>({0, 0});
    const std::vector<u8> offered = Bytes(kBlock + 0x100 - 126 * 32, 32);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Bytes(w + 0x58 + 0x18, 32), offered);
    EXPECT_EQ(Bytes(kBlock + 0x100 - 126 * 32, 32), offered) << "the offered entry is read, not written";
}

TEST_F(SceneExchangeTest, TransferResults) {
    const u32 w = Create(0);
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {5, 1}, {14, 1}, {15, 0}, {0xFFFFFFFF, 0}};
    for (auto [result, step] : cases) {
        Plant32(w, kA);
        Returns(kPoll, result);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), step) << result;
        watch.ExpectUnchanged(); // the state stays: waiting, or ended by the result
        EXPECT_EQ(CallsTo(kEnd).size(), result == 0 ? 0u : 1u) << result; // still waiting: the link stays open
        // The poll, and the end of a transfer that has ended handed its result code.
        std::vector<fentest::CallRow> calls = {{kPoll, {}}};
        if (result != 0) calls.push_back({kEnd, {result}});
        ExpectCallList(calls);
    }
}

TEST_F(SceneExchangeTest, ReceivedEntryIsStoredOrRefused) {
    Plant32(0x0205F0D4, Entry32ArrayInsert_routine.address);
    Spy(0x02300000);
    Plant32(0x0205F5C4, 0x02300000);
    Plant32(0x0205F730, 0x02300000);
    const u32 w = Create(0);
    Returns(kPoll, 4);
    Returns(kLinkRole, 1);
    PutEntry(w + 0x58 + 0x18, {.state = 4, .kind = 2, .key = 5});
    Put8(w + 0x5A, 2);
    const std::string sender = "SenderNameOfTwentyCh"; // fills the 20-byte field, no terminator
    PlantBytes(w + 0x5C, std::vector<u8>(sender.begin(), sender.end()));
    Plant32(w, kA);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), 0x2000u);
    EXPECT_EQ(Peek8(kBlock + 0x100), 4u) << "stored in the first empty slot";
    EXPECT_EQ(CallsTo(kLinkRole).size(), 1u) << "the stored entry ends the frame: the role is asked once";
    // (kind, text, block, name): the block names the name buffer.
    ExpectCallsTo(kPromptName, {{28, 0x00A17004, kMsgBlock, kMsgName}});
    EXPECT_EQ(String(kMsgName), sender);
    EXPECT_EQ(Peek32(kMsgBlock + 0x38), kMsgName);
    ExpectCallsTo(SceneCtlPanelCreate_routine, {{w + 0x70, 0}});
    // The area compacted, (count, area), then sorted with the comparison its pool names.
    ExpectCallsTo(0x02300000, {{8, kBlock + 0x100}, {8, kBlock + 0x100, Peek32(0x0205F734)}});
    // The shown entry's prompt: the panel follows it every frame and is freed when it is done.
    for (auto [prompt, state] : {std::pair{17u, 0x2000u}, {19u, 0x2000u}, {18u, 0x4000u}}) {
        SCOPED_TRACE(prompt);
        Plant32(w, 0x2000);
        Returns(kPromptStep, prompt);
        callLog.calls.clear();
        EXPECT_EQ(
            CallChanging(ExchangeStep_routine, {},
                         state == 0x2000 ? std::vector<ChangedBytes>{} : std::vector<ChangedBytes>{At32(w, state)}),
            0u);
        EXPECT_EQ(callLog.Count(SceneCtlPanelUpdate_routine.address), 1u);
        EXPECT_EQ(callLog.Count(SceneCtlPanelFree_routine.address), prompt == 18 ? 1u : 0u);
        // The prompt stepped, the panel updated, and freed only once the prompt is done.
        std::vector<fentest::CallRow> calls = {{kPromptStep, {}}, {SceneCtlPanelUpdate_routine.address, {}}};
        if (prompt == 18) calls.push_back({SceneCtlPanelFree_routine.address, {}});
        ExpectCallList(calls);
    }
    // The panel done, the next frame opens the save prompt and goes on to saving.
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(ExchangeStep_routine, {}, {At32(w, kD - 3)}), 0u);
    ExpectCallList({{kPromptOpenId, {0, 0x00A1700C}}});
    Returns(kPromptStep, 0);
    // A full area opens the dialogue; giving up ends with 1, confirming stores anyway.
    // The block set up and the entry stored run for real, their calls recorded.
    Through(ParamBlockInit_routine.address, &ParamBlockInit);
    Through(ForwardArea24A_routine.address, &ForwardArea24A);
    for (u32 i = 0; i < 8; i++) Put8(kBlock + 0x100 + 32 * i, 5);
    Plant32(w, kA);
    Put8(w + 0x5A, 7); // another printer: the fixed name
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), 0x3000u);
    callLog.calls.clear();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), kC);
    ExpectCallList({{kFullOpen, {}}}); // the dialogue opened, nothing else
    Returns(kFullStep, 0);             // still open: the dialogue is stepped again next frame
    callLog.calls.clear();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), kC);
    EXPECT_EQ(callLog.Count(kFullClose), 0u);
    ExpectCallList({{kFullStep, {}}});
    Returns(kFullStep, 1);
    callLog.calls.clear();
    EXPECT_EQ(Step(), 1u);
    ExpectCallList({{kFullStep, {}}, {kFullClose, {}}}); // given up: closed, nothing stored
    Returns(kFullStep, 2);
    callLog.calls.clear();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), 0x2000u);
    ExpectCallsTo(kPromptName, {{28, 0x00A17004, kMsgBlock, kMsgName}});
    EXPECT_EQ(String(kMsgName), "FIXED");
    EXPECT_EQ(Peek32(kMsgBlock + 0x38), kMsgName);
    // The message's block cleared first, then the received entry stored and shown.
    ExpectCallsAmong(
        {ParamBlockInit_routine.address, ForwardArea24A_routine.address, SceneCtlPanelCreate_routine.address},
        {{ParamBlockInit_routine.address, {kMsgBlock}},
         {ForwardArea24A_routine.address, {w + 0x70}},
         {SceneCtlPanelCreate_routine.address, {w + 0x70, 0}}});
    // Kind 14 variant 2 is never stored.
    Fill(kBlock + 0x100, 0x100, 0);
    PutEntry(w + 0x58 + 0x18, {.state = 4, .kind = 14, .variant = 2});
    Returns(GameVar4BTest_routine.address, 1);
    Plant32(w, kA);
    callLog.calls.clear();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), kA + 0x1000);
    EXPECT_EQ(Peek8(kBlock + 0x100), 0u);
    ExpectCallsTo(kPromptOpenId, {{28, 0x00A170F8}}); // (kind, text)
    Returns(kPromptStep, 18);
    EXPECT_EQ(Step(), 1u);
    ExpectCallsTo(GameVar4BTest_routine, {{2}});
    // Its flag not yet set: the flag is set, the sender's name shown with the entry, nothing stored.
    Returns(GameVar4BTest_routine.address, 0);
    Plant32(w, kA);
    callLog.calls.clear();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), 0x2000u);
    EXPECT_EQ(Peek8(kBlock + 0x100), 0u);
    ExpectCallsTo(GameVar4BForward_routine, {{2, 1}});
    ExpectCallsTo(kPromptName, {{28, 0x00A17004, kMsgBlock, kMsgName}});
    ExpectCallsTo(ParamBlockInit_routine, {{kMsgBlock}});
    EXPECT_EQ(Peek32(kMsgBlock + 0x38), kMsgName);
    ExpectCallsTo(SceneCtlPanelCreate_routine, {{w + 0x70, 0}});
    // Neither role yet after the transfer: the frame ends with nothing shown, the state kept.
    Script<kLinkRole>({5, 5});
    Plant32(w, kA);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 0u);
        watch.ExpectUnchanged();
    }
    ExpectCallList({{kPoll, {}}, {kEnd, {4}}, {kLinkRole, {}}, {kLinkRole, {}}});
    // Role 0 receives the name and ends after its prompt with 2.
    Script<kLinkRole>({0, 0});
    Plant32(w, kA);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), 0x8000u);
    EXPECT_EQ(Step(), 2u);
}

TEST_F(SceneExchangeTest, SaveResults) {
    const u32 w = Create(0);
    struct Case {
        u32 save, result, state;
    } cases[] = {{0, 0, kD - 2}, {1, 3, kD - 3}, {2, 0, kD}};
    for (const Case& c : cases) {
        Plant32(w, kD - 3);
        Returns(SaveDataWrite_routine.address, c.save);
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), c.result) << c.save;
        watch.ExpectChanges({At32(w, c.state)}); // the state word alone
        ASSERT_FALSE(CallsTo(SaveDataWrite_routine.address).empty());
        EXPECT_EQ(CallsTo(SaveDataWrite_routine.address).back().r0, 3u);
        // The save, the sleep mode and the pointer in every row; the prompt (kind 28, its text) but for 1.
        ExpectCallsTo(SaveDataWrite_routine, {{3}}, from);
        ExpectCallsTo(SleepModeEnable_routine, {{}}, from);
        ExpectCallsTo(PointerSpriteHide_routine, {{}}, from);
        ExpectCallsTo(kPromptOpenId,
                      c.save == 0   ? std::vector<ArgList>{{28, 572}}
                      : c.save == 2 ? std::vector<ArgList>{{28, 0x00A17020}}
                                    : std::vector<ArgList>{},
                      from);
    }
    EXPECT_EQ(CallsTo(kPromptOpenId).at(0).r0, 28u) << "the prompt's kind";
    EXPECT_EQ(CallsTo(kPromptOpenId).at(0).r1, 572u);
    // A saved code entry (kind 14 variant 2) says so with its own text.
    PutEntry(w + 0x58 + 0x18, {.state = 4, .kind = 14, .variant = 2});
    Plant32(w, kD - 3);
    Returns(SaveDataWrite_routine.address, 0);
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(CallsTo(kPromptOpenId).back().r0, 28u);
    EXPECT_EQ(CallsTo(kPromptOpenId).back().r1, 0x00A17018u);
    PutEntry(w + 0x58 + 0x18, {});
    Returns(kPromptStep, 18);
    Plant32(w, kD - 2);
    callLog.calls.clear();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), kD - 1);
    // The prompt done: the pointer shown again, then sleep mode allowed.
    ExpectCallList({{kPromptStep, {}},
                    {PointerSpriteShow_routine.address, {0xE0, 0x88, 1}},
                    {SleepModeDisable_routine.address, {}}});
    EXPECT_EQ(CallsTo(PointerSpriteShow_routine.address).at(0).r0, 0xE0u);
    ExpectCallsTo(PointerSpriteShow_routine, {{0xE0, 0x88, 1}}); // (x, y, blink)
    callLog.calls.clear();
    EXPECT_EQ(Step(), 0u);
    EXPECT_EQ(Peek32(w), 0x8000u);
    ExpectCallsTo(kPromptOpenId, {{28, 0x00A17024}}); // (kind, text)
    ExpectCallList({{kPromptStep, {}}, {kPromptOpenId, {28, 0x00A17024}}});
    Plant32(w, kD);
    callLog.calls.clear();
    EXPECT_EQ(Step(), 1u);
    ExpectCallList({{kPromptStep, {}}});
    Plant32(w, 0x5555);
    EXPECT_EQ(Step(), 0u);
    // Each state that waits on its prompt: while it runs, the frame asks it and does nothing else.
    Returns(kPromptStep, 0);
    for (u32 state : {kA + 0x1000, kD - 2, kD - 1, kD, 0x8000u}) {
        SCOPED_TRACE(state);
        Plant32(w, state);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(ExchangeStep_routine, {}, {}), 0u);
        ExpectCallList({{kPromptStep, {}}});
    }
}

TEST_F(SceneExchangeTest, EntryMessageCheck) {
    const u32 m = kScratch;
    auto message = [&](u32 kind, const Entry& e, u8 nameByte = 0) {
        Fill(m, 56, 0);
        Fill(m + 4, 20, nameByte);
        Put8(m, kind);
        Put8(m + 1, 2); // the printer, beside the kind byte
        PutEntry(m + 0x18, e);
        Put8(m + 0x18 + 0x17, 0x4F); // beside the parameter kind
        u32 sum = 0;
        for (u8 b : Bytes(m + 4, 52)) sum += b;
        Put8(m + 3, sum);
    };
    // A check stores nothing.
    auto Check = [this, m]() {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(ExchangeEntryMsgCheck_routine, {m}).r0;
        watch.ExpectUnchanged();
        return result;
    };
    Returns(kLinkRole, 1);
    Returns(Entry32ValidateStored_routine.address, 1);
    // Ids are signed halfwords; only -32702 (0x8042) is refused, and only when asked with 1.
    constexpr u32 kRefused = 0x8042;
    Fake(IdAllowedUnlisted_routine.address, [](u32* r) { return r[0] == 0xFFFF8042 || r[1] != 1 ? 0u : 1u; });
    Returns(Area256AnyEqual_routine.address, 0);
    Returns(EntryHistoryContains_routine.address, 0);
    const Entry ok{.state = 5, .kind = 1, .idD = 30, .paramKind = 2, .param = 40};
    message(18, ok);
    EXPECT_EQ(Check(), 1u);
    // The received entry is what every check is asked about.
    for (u32 check : {Entry32ValidateStored_routine.address, Area256AnyEqual_routine.address,
                      EntryHistoryContains_routine.address})
        ExpectCallsTo(check, {{m + 0x18}});
    ExpectCallsTo(IdAllowedUnlisted_routine, {{30, 1}, {40, 1}});
    message(18, ok, 0xF0); // a sum past 255 compares by its low byte
    EXPECT_EQ(Check(), 1u);
    Returns(Area256AnyEqual_routine.address, 1);
    EXPECT_EQ(Check(), 4u) << "held in area +0x100";
    Returns(Area256AnyEqual_routine.address, 0);
    message(17, ok);
    EXPECT_EQ(Check(), 2u);
    Put8(m + 3, Peek8(m + 3) + 1);
    EXPECT_EQ(Check(), 3u) << "the sum is tested before the kind";
    message(18, {.state = 5, .kind = 1, .idD = kRefused});
    EXPECT_EQ(Check(), 6u);
    // Only parameter kinds 1 to 4 have their parameter checked.
    for (auto [kind, result] : {std::pair{0u, 1u}, {1u, 6u}, {3u, 6u}, {4u, 6u}, {5u, 1u}, {0x81u, 1u}}) {
        message(18, {.state = 5, .kind = 1, .idD = 30, .paramKind = kind, .param = kRefused});
        EXPECT_EQ(Check(), result) << "parameter kind " << kind;
    }
    message(18, {.state = 5, .kind = 1, .idD = 30, .paramKind = 5, .param = kRefused});
    EXPECT_EQ(Check(), 1u);
    Returns(EntryHistoryContains_routine.address, 1);
    EXPECT_EQ(Check(), 4u);
    Returns(Entry32ValidateStored_routine.address, 0);
    EXPECT_EQ(Check(), 6u);
    message(18, {.state = 5, .kind = 14, .variant = 2});
    EXPECT_EQ(Check(), 1u);
    Returns(kLinkRole, 0);
    Put8(m, 3);
    EXPECT_EQ(Check(), 1u) << "role 0 accepts without checks";
}

} // namespace
} // namespace exchange_test
