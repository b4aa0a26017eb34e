// The receive scene frame by frame, its block on the real heap: the network
// start, the link states on overlay 1's status, the packets checked with the
// real CRC, bit stream and record routines (records written by the real
// writer), the list phase with its idle wait over the real held-button
// reader and touch test, the record taken as a flag, into the area or through
// the real replace menu, the teardown on an abort, the save and its messages,
// and the closing of the network layer. Overlay 1's and overlay 0's routines
// without translation are doubles; overlay 1's and overlay 0's veneers and
// the main program's prompt veneer run for real with their targets doubled.
// The diagnostic printer, the prompt controllers, the scene controller and its panel, the record
// area's forwarders, the game flags, the save writer, the pointer sprite and
// the lid's sleep switches are doubled by their contracts; the overlay's own
// prompt routines run for real.
#include <deque>
#include <string>
#include <vector>

#include "game/main/scene/layout.h"
#include "game/overlays/ov06/tests/receive_fixture.h"

namespace link_scene_test {
namespace {
using namespace ov06test;

// State codes: P, K2 and LC, with the states named after them.
constexpr u32 kP = 0x2004, kK2 = 0x4A02, kLC = 0x7001;
constexpr u32 kLinkWait = kP - 4, kConfirmWait = kP - 3, kRecvWait = kP - 2, kEndWait = kP - 1, kAbortWait = kP;
constexpr u32 kSave = kK2 - 2, kSaveWait = kK2 - 1, kSavedMsg = kK2, kFailMsg = kK2 + 1;
constexpr u32 kCloseBegin = kLC - 1, kClosePoll = kLC;
constexpr u32 kNetStart = 0, kNetWait = 1, kLinkBegin = 0x1000, kSaveMsg = 0x4000, kListPhase = 0x5000,
              kCloseCheck = 0x6000, kFinalMsg = 0x8000;
// Texts (their ids are their pool words' low halves).
constexpr u32 kConfirmText = 0xE8F4, kSavingText = 0xE938, kSaveFailedText = 0xE944, kFlagSavedText = 0xE94C,
              kRecordSavedText = 0xE950, kNoRecordText = 0xE91C, kFlagKnownText = 0xE92C, kTakenText = 0xE930;
constexpr u32 kFirstId = 0x4C4E4B31, kSecondId = 0x00000002, kConsole = 0xFE;
constexpr u32 kIdleFrames = 3;
constexpr u32 kLeaveItems = 0x02352000, kLeaveWord = 0x02352040;
// Diagnostic formats, by test.
constexpr u32 kFormats = 0x02352100;
constexpr u32 kFmtFirstId = kFormats, kFmtSecondId = kFormats + 0x10, kFmtConsole = kFormats + 0x20,
              kFmtCrc = kFormats + 0x30, kFmtRecord = kFormats + 0x40, kFmtKind = kFormats + 0x50;
// Doubles behind veneer words; the guest areas of the real readers.
constexpr u32 kPromptForward = 0x02352200, kOv1StartTarget = 0x02352210, kOv1ReadyTarget = 0x02352220,
              kOvl0EntryTarget = 0x02352230, kOvl0State = 0x02352300, kShHandle = 0x02352400, kShRecord = 0x02352440,
              kInput = 0x02352500, kFlagByte = 0x02352600, kTextByte = 0x02352610, kLinkWord = 0x02352620;
constexpr u32 kOvl0StateNotify = 0x022BD264;
constexpr u32 kPackets = 0x02360000, kPacketStride = 0x80, kPayloadBytes = 20, kPacketBytes = 32 + kPayloadBytes;
constexpr u32 kRecordSource = 0x02361000, kStream = 0x02361100;

// Messages asked for: (window kind, text id).
using Texts = std::vector<std::pair<u32, u32>>;

class LinkSceneTest : public ReceiveTest {
protected:
    void SetUp() override {
        ReceiveTest::SetUp();
        PlantOverlaySignature(0);
        PlantOverlaySignature(1);
        RecompForgetLoadedOverlays();
        const std::pair<u32, u32> words[] = {
            {0x0233E8E8, kP},          {0x0233E8E4, kK2},          {0x0233E8EC, kLC},
            {0x0233E8F0, kLinkWait},   {0x0233E8F8, kConfirmWait}, {0x0233E8FC, kRecvWait},
            {0x0233E934, kEndWait},    {0x0233E940, kSave},        {0x0233E93C, kSaveWait},
            {0x0233E948, kFailMsg},    {0x0233E954, kCloseBegin},  {0x0233E900, kFirstId},
            {0x0233E908, kSecondId},   {0x0233E904, kFmtFirstId},  {0x0233E90C, kFmtSecondId},
            {0x0233E910, kFmtConsole}, {0x0233E914, kFmtCrc},      {0x0233E918, kFmtRecord},
            {0x0205CF10, kFmtKind},    {0x0233E920, kIdleFrames},  {0x0233E924, kLeaveItems},
            {0x0233E928, kLeaveWord},
        };
        for (auto [pool, value] : words) Plant32(pool, value);
        for (u32 pool :
             {0x0233E8F4u, 0x0233E938u, 0x0233E944u, 0x0233E94Cu, 0x0233E950u, 0x0233E91Cu, 0x0233E92Cu, 0x0233E930u})
            Plant32(pool, pool & 0xFFFF);
        const char* names[] = {"first id", "second id", "console", "crc", "record", "kind %d"};
        for (u32 i = 0; i < 6; i++) PlantString(kFormats + 0x10 * i, names[i]);
        // The real readers: the console byte, the held buttons of channel 0,
        // the touch flag, the link word, the CRC polynomial.
        Plant32(0x020205AC, kTextByte);
        Put8(kTextByte + 1, kConsole);
        Plant32(0x0200621C, kInput);
        Fill(kInput, 68, 0);
        Plant32(0x0204AE7C, kFlagByte);
        Put8(kFlagByte, 0);
        Plant32(0x02006D44, 1); // touch event mask bit 0: a touch
        Plant32(0x02006D48, 0);
        Plant32(0x0204A1D8, kLinkWord);
        Plant32(kLinkWord, 0x77);
        Plant32(0x02004FC8, 0xEDB88320);
        // The veneers' targets.
        Plant32(0x02046D28, kPromptForward);
        Spy(kPromptForward);
        Plant32(0x0233989C, kOv1StartTarget);
        Plant32(0x023398A0, 0x5150);
        Spy(kOv1StartTarget);
        Plant32(0x023398AC, kOv1ReadyTarget);
        Fake(kOv1ReadyTarget, [this](u32*) { return fentest::PopFront(ready, 0u); });
        Plant32(0x022BD790, kOvl0State);
        Fill(kOvl0State, 0x40, 0);
        Plant32(0x022BD794, kOvl0EntryTarget);
        Spy(kOvl0EntryTarget);
        Plant32(0x02338C24, kShHandle);
        Plant32(kShHandle + 4, kShRecord);
        Fill(kShRecord, 0x44, 0);
        Put8(kShRecord + 0x40, 0xEE);
        // Overlay 0 and overlay 1.
        Fake(Ovl0StartUp_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0x77u) << "the link word GlobalWord0Get reads";
            return startUp;
        });
        Fake(Ov1LinkStatus_routine.address, [this](u32*) { return fentest::PopFront(link, 0u); });
        for (u32 a : {Ov1LinkBegin_routine.address, Ov1LinkEnd_routine.address, Ov1LinkDrop_routine.address,
                      Ov1LinkCloseBegin_routine.address, Ov1LinkCloseEnd_routine.address, kOvl0StateNotify})
            Spy(a);
        Fake(Ov1LinkRecvStart_routine.address, [](u32* r) { EXPECT_EQ(r[0], 0u); });
        Fake(Ov1LinkRecvCount_routine.address, [this](u32*) { return packetCount; });
        Fake(Ov1LinkRecvPacket_routine.address, [this](u32* r) {
            EXPECT_LT(r[0], packetCount) << "a packet's index";
            RecompWrite32(r[1], kPacketBytes);
            return kPackets + kPacketStride * r[0];
        });
        Fake(Ov1LinkClosePoll_routine.address, [this](u32*) { return fentest::PopFront(closing, 0u); });
        Fake(Ovl0LinkActive_routine.address, [this](u32*) { return linkActive; });
        // The prompt controllers and the main program's prompt routines.
        Fake(TextPromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(text, 0u); });
        Spy(kTextOpenRoutine, [](u32* r) { EXPECT_EQ(r[2], 0u) << "no parameters"; });
        Spy(ChoicePromptInitB_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, 0xFFFFFFFFu); });
        Fake(kCursorRoutine, [this](u32*) { return cursor; });
        Spy(ChoicePromptClose_routine.address);
        // The scene controller and its panel.
        Spy(SceneCtlOpenList_routine.address);
        Spy(SceneCtlOpen_routine.address);
        Fake(SceneCtlUpdate_routine.address, [this](u32*) { return fentest::PopFront(list, 0u); });
        Fake(SceneCtlEntryHalf12_routine.address, [this](u32*) { return entry; });
        for (u32 a :
             {SceneCtlClose_routine.address, SceneCtlPanelUpdate_routine.address, SceneCtlPanelFree_routine.address})
            Spy(a);
        Spy(SceneCtlPanelCreate_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Slot(Peek32(block + kLsChosen))) << "the chosen record";
            EXPECT_EQ(r[1], 0u);
        });
        // The record area, the game flags, the save and its indicator.
        Fake(ForwardArea24A_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Slot(Peek32(block + kLsChosen))) << "the chosen record";
            return areaFull;
        });
        Spy(ForwardArea24B_routine.address);
        Spy(ForwardArea24C_routine.address);
        Fake(GameVar4BTest_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 2u) << "game flag 2";
            return flagSet;
        });
        Spy(GameVar4BForward_routine.address);
        Fake(SaveDataWrite_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 3u) << "the save kind that keeps the save mode";
            return saveResult;
        });
        for (u32 a : {SleepModeDisable_routine.address, SleepModeEnable_routine.address,
                      PointerSpriteShow_routine.address, PointerSpriteHide_routine.address})
            Spy(a);
        // The touch snapshot: flag bit 0 while touched.
        Spy(TouchSnapshotGet_routine.address, [this](u32* r) {
            RecompWrite16(r[0], touched ? 1 : 0);
            for (u32 i = 0; i < 8; i++) RecompWrite32(r[0] + 4 + 4 * i, 0);
        });
        // The diagnostics: their formats (the record validator's own aside).
        Spy(DebugFormat256_routine.address, [this](u32* r) {
            if (r[0] - kFormats < 0x50) diagnostics.push_back(r[0]);
        });
        Call(Ov6LinkSceneCreate_routine, {});
        block = Peek32(kLinkPtr);
        ForgetCalls();
    }

    // One step; outside a test's own watch, the scene's state words checked at their widths (a small
    // state over a small one shows its width only there).
    u32 Frame() {
        if (nds->StoreLog()) return Call(Ov6LinkSceneStep_routine, {}).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(Ov6LinkSceneStep_routine, {}).r0;
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
        return r0;
    }
    // The width of the scene block's field at `a` (its words and flag bytes), 0 elsewhere.
    u32 FieldWidth(u32 a) {
        for (u32 word : {kLsState, kLsListState, kLsKept, kLsChosen, kLsIdleFrames})
            if (a == block + word) return 4;
        return a == block + kLsTaken || a == block + kLsSaved ? 1 : 0;
    }
    // A frame whose whole effect on the scene's block is `rows`.
    u32 FrameChanging(const std::vector<fentest::ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Frame();
        watch.ExpectChangesWithin({{block, block + kLinkBytes}}, rows);
        watch.ExpectFieldWidths([this](u32 a) { return FieldWidth(a); });
        return result;
    }
    fentest::ChangedBytes StateRow(u32 s) { return fentest::At32(block + kLsState, s); }
    u32 State() { return Peek32(block + kLsState); }
    void SetState(u32 s) { Plant32(block + kLsState, s); }
    void SetSub(u32 s) { Plant32(block + kLsListState, s); }
    u32 Sub() { return Peek32(block + kLsListState); }
    u32 Slot(u32 i) { return block + kLsSlots + 32 * i; }
    static u32 Count(u32 a) { return static_cast<u32>(CallsTo(a).size()); }
    // The texts the prompt opener was asked for: (window kind, text id).
    Texts Messages() {
        Texts out;
        for (const fentest::Call& c : CallsTo(kTextOpenRoutine)) out.push_back({c.r0, c.r1});
        return out;
    }

    // Packet i carrying a record of `kind` and `variant` (its +0x0E id
    // `id`), its CRC by the real routine.
    void Packet(u32 i, u32 kind, u32 variant, u32 id) {
        const u32 p = kPackets + kPacketStride * i;
        Fill(kRecordSource, 32, 0);
        Put8(kRecordSource + scene::kEntryKind, kind);
        Put8(kRecordSource + scene::kEntryVariant, variant);
        Put16(kRecordSource + scene::kEntryIdA, id);
        Fill(p, kPacketBytes, 0);
        Call(BitStreamInit_routine, {kStream, p + 32, kPayloadBytes});
        Call(Entry32Write_routine, {kStream, kRecordSource});
        Plant32(p + 0, kFirstId);
        Plant32(p + 4, kSecondId);
        Plant32(p + 12, 0xFFFFFFFE); // the console byte, sign-extended
        Plant32(p + 8, Call(Crc32Buffer_routine, {p + 32, kPayloadBytes}).r0);
    }
    // A record for the list: its kind (14 with variant 2 is a flag record).
    void Kept(u32 i, u32 kind, u32 variant) {
        Fill(Slot(i), 32, 0);
        Put8(Slot(i) + scene::kEntryKind, kind);
        Put8(Slot(i) + scene::kEntryVariant, variant);
    }

    std::deque<u32> link, ready, closing, text, choice, list;
    u32 startUp = 0, linkActive = 0, packetCount = 0, cursor = 0, entry = 0, areaFull = 0, flagSet = 0;
    u32 saveResult = 0;
    bool touched = false;
    std::vector<u32> diagnostics;
    u32 block = 0;
};

TEST_F(LinkSceneTest, TheNetworkStartsWithTheExtraStepOnlyWhenOverlayZeroAsksForIt) {
    for (u32 result : {3u, 0u, 4u}) {
        SCOPED_TRACE(result);
        ForgetCalls();
        SetState(kNetStart);
        startUp = result;
        EXPECT_EQ(FrameChanging({StateRow(result == 3 ? kNetWait : kLinkBegin)}), 0u);
        EXPECT_EQ(State(), result == 3 ? kNetWait : kLinkBegin);
        EXPECT_EQ(Count(kOv1StartTarget), result == 3 ? 1u : 0u);
    }
    ForgetCalls();
    SetState(kNetWait);
    ready = {0, 1};
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kNetWait) << "until overlay 1's step is done";
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kLinkBegin);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kLinkWait);
    EXPECT_EQ(Count(Ov1LinkBegin_routine.address), 1u);
}

TEST_F(LinkSceneTest, LinkWaitEndsOnAFailedStartAndShowsTheConfirmationOnPackets) {
    struct Case {
        u32 status, state;
        bool ends, confirms;
    } cases[] = {{0, kLinkWait, false, false},   {1, kCloseCheck, true, false}, {8, kCloseCheck, true, false},
                 {4, kConfirmWait, false, true}, {5, kLinkWait, false, false},  {6, kLinkWait, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ForgetCalls();
        SetState(kLinkWait);
        link = {c.status};
        EXPECT_EQ(FrameChanging({StateRow(c.state)}), 0u);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Count(Ov1LinkEnd_routine.address), c.ends ? 1u : 0u);
        const Texts confirmation{{0, kConfirmText}};
        EXPECT_EQ(Messages(), c.confirms ? confirmation : Texts());
    }
}

TEST_F(LinkSceneTest, ConfirmWaitStartsReceptionOnceTheTextEndsAndAnAbortWins) {
    struct Case {
        u32 prompt, status, state;
        bool receives, drops;
    } cases[] = {{1, 0, kRecvWait, true, false},
                 {0, 0, kConfirmWait, false, false},
                 {1, 5, kAbortWait, false, true},
                 {0, 5, kAbortWait, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        SCOPED_TRACE(c.status);
        ForgetCalls();
        SetState(kConfirmWait);
        text = {c.prompt};
        link = {c.status};
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Count(Ov1LinkRecvStart_routine.address), c.receives ? 1u : 0u);
        EXPECT_EQ(Count(Ov1LinkDrop_routine.address), c.drops ? 1u : 0u);
        EXPECT_EQ(Count(kPromptForward), c.drops ? 1u : 0u) << "the prompt closed before the link is dropped";
        EXPECT_EQ(Count(TextPromptUpdate_routine.address), 1u) << "the prompt is polled first";
    }
}

TEST_F(LinkSceneTest, PacketsThatFailATestAreSkippedAndBadRecordsDropped) {
    struct Sent {
        u32 kind, variant, id;
        u32 spoil; // 0 none, else the header word (0, 4, 8, 12) made wrong
    };
    struct Case {
        const char* what;
        std::vector<Sent> packets;
        u32 kept, sub;
        std::vector<u32> ids; // the kept records' ids, in their slots
        std::vector<u32> diagnostics;
    } cases[] = {
        {"three packets, the second with a bad CRC",
         {{14, 2, 101, 0}, {14, 2, 102, 8}, {14, 2, 103, 0}},
         2,
         2,
         {101, 103},
         {kFmtCrc}},
        {"each header test in its order, then a record of kind 13",
         {{14, 2, 1, 0}, {14, 2, 2, 4}, {14, 2, 3, 12}, {14, 2, 4, 0}, {13, 0, 5, 0}},
         2,
         2,
         {1, 4},
         {kFmtSecondId, kFmtConsole, kFmtRecord}},
        {"a dropped record's slot is reused", {{13, 0, 7, 0}, {14, 2, 8, 0}}, 1, 2, {8}, {kFmtRecord}},
        {"the first identifier", {{14, 2, 9, 0x100}}, 0, 0, {}, {kFmtFirstId}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        diagnostics.clear();
        Fill(block + kLsSlots, 16 * 32, 0xAA);
        for (u32 i = 0; i < c.packets.size(); i++) {
            const Sent& p = c.packets[i];
            Packet(i, p.kind, p.variant, p.id);
            if (p.spoil == 0x100)
                Plant32(kPackets + kPacketStride * i, 0);
            else if (p.spoil != 0)
                Plant32(kPackets + kPacketStride * i + p.spoil, Peek32(kPackets + kPacketStride * i + p.spoil) ^ 1);
        }
        packetCount = static_cast<u32>(c.packets.size());
        SetState(kRecvWait);
        link = {4};
        Plant32(block + kLsKept, 0xA5A50000 | c.kept); // an old count: the new one is stored whole
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Frame(), 0u);
            watch.ExpectFieldWidths([&](u32 a) -> u32 { return a == block + kLsKept ? 4 : 0; });
        }
        EXPECT_EQ(State(), kListPhase);
        EXPECT_EQ(Peek32(block + kLsKept), c.kept);
        EXPECT_EQ(Sub(), c.sub);
        for (u32 i = 0; i < c.ids.size(); i++) {
            EXPECT_EQ(Peek8(Slot(i) + scene::kEntryKind), 14u) << i;
            EXPECT_EQ(Peek16(Slot(i) + scene::kEntryIdA), c.ids[i]) << i;
        }
        EXPECT_EQ(diagnostics, c.diagnostics);
        // (index, length address): every packet in turn, its length into one word of the step's frame.
        const std::vector<fentest::Call> asked = CallsTo(Ov1LinkRecvPacket_routine.address);
        ASSERT_EQ(asked.size(), packetCount);
        std::vector<fentest::ArgList> rows;
        for (u32 i = 0; i < packetCount; i++) rows.push_back({i, asked.empty() ? 0 : asked[0].r1});
        ExpectCallsTo(Ov1LinkRecvPacket_routine.address, rows);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].r1 % 4, 0u) << "a word";
            EXPECT_GT(asked[0].r1, asked[0].sp);
            EXPECT_LT(asked[0].r1, asked[0].sp + 64);
        }
    }
    // The last record dropped: its slot keeps the reset bytes.
    Fill(block + kLsSlots, 32, 0xAA);
    Packet(0, 13, 0, 5);
    packetCount = 1;
    SetState(kRecvWait);
    link = {4};
    Frame();
    EXPECT_EQ(Peek8(Slot(0) + 0), 0u);
    EXPECT_EQ(Peek8(Slot(0) + 4), 0xFFu);
    EXPECT_EQ(Peek8(Slot(0) + 5), 0u);
    EXPECT_EQ(Peek8(Slot(0) + 22), 0u);
}

TEST_F(LinkSceneTest, NoPacketOrAnEndedLinkLeavesReceptionAsItMust) {
    for (u32 count : {0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        SetState(kRecvWait);
        SetSub(9);
        Plant32(block + kLsKept, 0);
        packetCount = count;
        link = {4};
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(State(), kListPhase);
        EXPECT_EQ(Sub(), 0u) << "the no-record message";
        EXPECT_EQ(Peek32(block + kLsKept), 0u);
    }
    for (u32 status : {6u, 8u}) {
        ForgetCalls();
        SetState(kRecvWait);
        link = {status};
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(State(), kCloseCheck);
        EXPECT_EQ(Count(Ov1LinkEnd_routine.address), 1u);
    }
}

TEST_F(LinkSceneTest, TheNoRecordMessageClosesOnItsTimeOutUnlessAButtonIsHeldOrTheScreenTouched) {
    SetState(kListPhase);
    SetSub(0);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Messages(), (Texts{{kMessageWindow, kNoRecordText}}));
    EXPECT_EQ(Peek32(block + kLsIdleFrames), kIdleFrames);
    EXPECT_EQ(Sub(), 1u);
    // A held button, then a touch while touch input counts, keep it open.
    for (u32 frame = 0; frame < 6; frame++) {
        Put16(kInput + 8, frame < 3 ? 0x0001 : 0);
        Put8(kFlagByte, frame < 3 ? 0 : 1);
        touched = frame >= 3;
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(Peek32(block + kLsIdleFrames), kIdleFrames - 1) << frame;
        EXPECT_EQ(State(), kListPhase);
    }
    // The snapshot goes into a word-aligned buffer of the step's frame, the same every frame.
    const std::vector<fentest::Call> snaps = CallsTo(TouchSnapshotGet_routine.address);
    ASSERT_FALSE(snaps.empty());
    EXPECT_EQ(snaps[0].r0 % 4, 0u);
    EXPECT_GT(snaps[0].r0, snaps[0].sp);
    EXPECT_LT(snaps[0].r0, snaps[0].sp + 64);
    ExpectCallsTo(TouchSnapshotGet_routine.address, std::vector<fentest::ArgList>(snaps.size(), {snaps[0].r0}));
    // A touch while touch input does not count, then nothing: it times out.
    Put8(kFlagByte, 0);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Peek32(block + kLsIdleFrames), kIdleFrames - 2);
    touched = false;
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kEndWait) << "the time-out ran out";
    EXPECT_EQ(Peek32(kShRecord + 0), 13u) << "Ov1SharedLinkUpdate (1, 0): the shared mode";
    EXPECT_EQ(Peek8(kShRecord + 0x40), 0u);
    // Confirmed at once.
    SetState(kListPhase);
    SetSub(1);
    Plant32(block + kLsIdleFrames, kIdleFrames);
    text = {1};
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kEndWait);
    // The time-out is a whole signed word: 0x10001 counts down to 0x10000 and stays open, a
    // negative one closes.
    for (const auto& [planted, closes] : {std::pair{0x10001u, false}, std::pair{0xFFFFFFFFu, true}}) {
        SCOPED_TRACE(planted);
        SetState(kListPhase);
        SetSub(1);
        Plant32(block + kLsIdleFrames, planted);
        EXPECT_EQ(Frame(), 0u);
        // A negative count is not counted down.
        EXPECT_EQ(Peek32(block + kLsIdleFrames), closes ? 0xFFFFFFFFu : 0x10000u);
        EXPECT_EQ(State(), closes ? kEndWait : kListPhase);
    }
}

TEST_F(LinkSceneTest, AChosenRecordIsTakenAsAFlagOrIntoTheArea) {
    struct Case {
        const char* what;
        u32 kind, variant, flag, full;
        u32 sub, taken;
        Texts messages;
        bool flagSetCall, areaCalls, panel;
    } cases[] = {
        {"a new flag", 14, 2, 0, 0, 6, 1, {{kMessageWindow, kTakenText}}, true, false, true},
        {"a known flag", 14, 2, 1, 0, 6, 0, {{kMessageWindow, kFlagKnownText}}, false, false, false},
        {"into the area", 3, 0, 0, 0, 6, 1, {{kMessageWindow, kTakenText}}, false, true, true},
        {"the area is full", 3, 0, 0, 1, 8, 0xEE, {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        Plant32(block + kLsKept, 2);
        Kept(0, 1, 0);
        Kept(1, c.kind, c.variant);
        Put8(block + kLsTaken, 0xEE);
        Plant32(block + kLsIdleFrames, 0);
        flagSet = c.flag;
        areaFull = c.full;
        entry = 1;
        list = {1};
        SetState(kListPhase);
        SetSub(5);
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(Peek32(block + kLsChosen), 1u);
        EXPECT_EQ(Sub(), c.sub);
        EXPECT_EQ(Peek8(block + kLsTaken), c.taken);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(Peek32(block + kLsIdleFrames), c.sub == 6 ? kIdleFrames : 0u);
        EXPECT_EQ(Count(SceneCtlClose_routine.address), 1u);
        const auto set = CallsTo(GameVar4BForward_routine.address);
        ASSERT_EQ(set.size(), c.flagSetCall ? 1u : 0u);
        if (c.flagSetCall) {
            EXPECT_EQ(set[0].r0, 2u);
            EXPECT_EQ(set[0].r1, 1u);
        }
        EXPECT_EQ(Count(ForwardArea24B_routine.address), c.areaCalls ? 1u : 0u);
        EXPECT_EQ(Count(ForwardArea24C_routine.address), c.areaCalls ? 1u : 0u);
        EXPECT_EQ(Count(SceneCtlPanelCreate_routine.address), c.panel ? 1u : 0u);
        EXPECT_EQ(State(), kListPhase);
    }
    // The announcement confirmed: the panel goes and the phase ends.
    ForgetCalls();
    SetSub(6);
    text = {1};
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Count(SceneCtlPanelUpdate_routine.address), 1u);
    EXPECT_EQ(Count(SceneCtlPanelFree_routine.address), 1u);
    EXPECT_EQ(State(), kEndWait);
}

TEST_F(LinkSceneTest, TheListOpensAfterTheIntroAndLeavingItAsksWhetherToLeave) {
    Plant32(block + kLsKept, 3);
    SetState(kListPhase);
    SetSub(2);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Messages(), (Texts{{kMessageWindow, kK2 - 0x860}}));
    EXPECT_EQ(Sub(), 3u);
    text = {0, 1};
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Sub(), 3u);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Sub(), 4u);
    ForgetCalls();
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{kPromptForward, SceneCtlOpenList_routine.address, Ov1LinkStatus_routine.address}));
    const auto opened = CallsTo(SceneCtlOpenList_routine.address);
    EXPECT_EQ(opened[0].r0, 20u);
    EXPECT_EQ(opened[0].r1, block + kLsSlots);
    EXPECT_EQ(opened[0].r2, 3u);
    EXPECT_EQ(opened[0].r3, 0xFFFFFFFFu);
    EXPECT_EQ(Sub(), 5u);
    // Left: the leave prompt on slot 4's cursor.
    savedIndex[4] = 0x1FE;
    list = {0xFFFFFFFF};
    ForgetCalls();
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Sub(), 7u);
    const auto prompt = CallsTo(ChoicePromptInitB_routine.address);
    ASSERT_EQ(prompt.size(), 1u);
    EXPECT_EQ(prompt[0].r0, 0u) << "the default template";
    EXPECT_EQ(prompt[0].r1, 0u) << "no print flags";
    EXPECT_EQ(prompt[0].r2, kLeaveItems);
    EXPECT_EQ(prompt[0].r3, kLeaveWord);
    EXPECT_EQ(prompt[0].stack[0], 0xFFFFFFFEu) << "the cursor, a signed byte";
    // The prompt, its cursor kept: the second item or leaving it reopens the
    // list, the first leaves the phase. ChoicePromptUpdate's answers: running,
    // cancelled, item 17, item 16. The cursor kept is its low byte sign-extended.
    struct Case {
        u32 answer, sub;
        bool ends;
        u32 cursor, kept;
    } cases[] = {{0xFFFFFFFF, 7, false, 0x305, 5},
                 {0xFFFFFFFE, 4, false, 0x3FF, 0xFFFFFFFF},
                 {17, 4, false, 0x307, 7},
                 {16, 7, true, 0x380, 0xFFFFFF80}};
    for (u32 i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        SetState(kListPhase);
        SetSub(7);
        cursor = cases[i].cursor;
        choice = {cases[i].answer};
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(savedIndex[4], cases[i].kept);
        EXPECT_EQ(State(), cases[i].ends ? kEndWait : kListPhase);
        EXPECT_EQ(Sub(), cases[i].sub);
    }
}

TEST_F(LinkSceneTest, TheReplaceMenuTakesTheRecordOrGivesUp) {
    Plant32(block + kLsKept, 1);
    Kept(0, 3, 0);
    Plant32(block + kLsChosen, 0);
    SetState(kListPhase);
    SetSub(8);
    EXPECT_EQ(Frame(), 0u);
    const u32 menu = Peek32(kMenuPtr);
    ASSERT_NE(menu, 0u) << "the real menu's block";
    EXPECT_EQ(Sub(), 9u);
    // The menu's list returned an entry: the record replaces it.
    Plant32(menu, 5);
    list = {1};
    ForgetCalls();
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Peek32(kMenuPtr), 0u) << "freed";
    EXPECT_EQ(Count(ForwardArea24A_routine.address), 1u);
    EXPECT_EQ(Count(ForwardArea24B_routine.address), 1u);
    EXPECT_EQ(Count(ForwardArea24C_routine.address), 1u);
    EXPECT_EQ(Peek8(block + kLsTaken), 1u);
    EXPECT_EQ(Messages(), (Texts{{kMessageWindow, kTakenText}}));
    EXPECT_EQ(Sub(), 6u);
    EXPECT_EQ(Peek32(block + kLsIdleFrames), kIdleFrames);
    // Given up (the closing message ended): the phase ends without a record.
    Put8(block + kLsTaken, 0);
    SetSub(8);
    Frame();
    Plant32(Peek32(kMenuPtr), 3);
    text = {1};
    ForgetCalls();
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Peek32(kMenuPtr), 0u);
    EXPECT_EQ(Count(ForwardArea24A_routine.address), 0u);
    EXPECT_EQ(Peek8(block + kLsTaken), 0u);
    EXPECT_EQ(State(), kEndWait);
}

TEST_F(LinkSceneTest, AnAbortTearsTheListPhaseDownAfterTheFramesAction) {
    Plant32(block + kLsKept, 1);
    Kept(0, 3, 0);
    entry = 0;
    list = {1};
    link = {5};
    SetState(kListPhase);
    SetSub(5);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Peek8(block + kLsTaken), 1u) << "the record was taken first";
    EXPECT_EQ(State(), kAbortWait);
    std::vector<u32> teardown;
    for (u32 a : CallOrder())
        if (a == SceneCtlClose_routine.address || a == SceneCtlPanelFree_routine.address ||
            a == ChoicePromptClose_routine.address || a == kPromptForward || a == Ov1LinkDrop_routine.address)
            teardown.push_back(a);
    EXPECT_EQ(teardown, (std::vector<u32>{SceneCtlClose_routine.address, SceneCtlClose_routine.address,
                                          SceneCtlPanelFree_routine.address, ChoicePromptClose_routine.address,
                                          kPromptForward, Ov1LinkDrop_routine.address}))
        << "the list's own close, then the teardown in its order";
    EXPECT_EQ(Peek32(kShRecord + 0), 0u) << "no end of the phase announced";
}

TEST_F(LinkSceneTest, TheLinkEndsIntoTheSaveOnlyWhenARecordWasTaken) {
    struct Case {
        u32 state, status, taken, next;
    } cases[] = {
        {kEndWait, 6, 1, kSaveMsg},      {kEndWait, 6, 0, kCloseCheck},   {kEndWait, 8, 1, kCloseCheck},
        {kEndWait, 0, 1, kEndWait},      {kEndWait, 5, 1, kEndWait},      {kAbortWait, 0, 0, kAbortWait},
        {kAbortWait, 3, 0, kCloseCheck}, {kAbortWait, 6, 0, kCloseCheck},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.status);
        ForgetCalls();
        SetState(c.state);
        Put8(block + kLsTaken, c.taken);
        link = {c.status};
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(State(), c.next);
        EXPECT_EQ(Count(Ov1LinkEnd_routine.address), c.next == c.state ? 0u : 1u);
    }
}

TEST_F(LinkSceneTest, TheSaveShowsItsMessagesAndEndsWithItsResult) {
    SetState(kSaveMsg);
    Put8(block + kLsSaved, 0xEE);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kOvl0EntryTarget, kTextOpenRoutine, kOvl0StateNotify}));
    EXPECT_EQ(CallsTo(kOvl0StateNotify)[0].r0, 0u);
    EXPECT_EQ(Messages(), (Texts{{0, kSavingText}}));
    EXPECT_EQ(Peek8(block + kLsSaved), 0u);
    EXPECT_EQ(State(), kSaveWait);
    text = {0, 1};
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kSaveWait);
    ForgetCalls();
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kSave);
    const auto shown = CallsTo(PointerSpriteShow_routine.address);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].r0, 224u);
    EXPECT_EQ(shown[0].r1, 136u);
    EXPECT_EQ(shown[0].r2, 1u);
    EXPECT_EQ(Count(SleepModeDisable_routine.address), 1u);

    struct Case {
        u32 result, frame, next, saved;
        Texts messages;
    } cases[] = {
        {0, 0, kSavedMsg, 1, {{kMessageWindow, 0x23C}}},
        {1, 3, kSave, 0xEE, {}},
        {4, 0, kFailMsg, 0xEE, {{kMessageWindow, kSaveFailedText}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ForgetCalls();
        SetState(kSave);
        Put8(block + kLsSaved, 0xEE);
        saveResult = c.result;
        EXPECT_EQ(Frame(), c.frame);
        EXPECT_EQ(State(), c.next);
        EXPECT_EQ(Peek8(block + kLsSaved), c.saved);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(Count(SleepModeEnable_routine.address), 1u);
        EXPECT_EQ(Count(PointerSpriteHide_routine.address), 1u);
    }
    // The saved message, then the record's own: a flag record's or another's.
    for (u32 kind : {14u, 3u}) {
        SCOPED_TRACE(kind);
        ForgetCalls();
        Kept(2, kind, 2);
        Plant32(block + kLsChosen, 2);
        SetState(kSavedMsg);
        text = {1};
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(Messages(), (Texts{{kMessageWindow, kind == 14 ? kFlagSavedText : kRecordSavedText}}));
        EXPECT_EQ(State(), kFinalMsg);
    }
    for (u32 state : {kFinalMsg, kFailMsg}) {
        SetState(state);
        text = {0, 1};
        EXPECT_EQ(Frame(), 0u);
        EXPECT_EQ(Frame(), 2u);
        EXPECT_EQ(State(), state);
    }
}

TEST_F(LinkSceneTest, TheNetworkLayerIsClosedWhileItIsStillActive) {
    SetState(kCloseCheck);
    linkActive = 0;
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(State(), kCloseCheck);
    linkActive = 1;
    ForgetCalls();
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(State(), kCloseBegin);
    EXPECT_EQ(Count(Ov1LinkCloseBegin_routine.address), 0u) << "the close begins in the next frame";
    EXPECT_EQ(Count(Ov1LinkClosePoll_routine.address), 0u);
    struct Case {
        u32 poll, result;
    } cases[] = {{0, 0}, {1, 1}, {3, 1}, {2, 3}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.poll);
        ForgetCalls();
        SetState(kCloseBegin);
        closing = {c.poll};
        EXPECT_EQ(FrameChanging({StateRow(kClosePoll)}), c.result) << "the poll runs in CloseBegin's frame";
        EXPECT_EQ(State(), kClosePoll);
        EXPECT_EQ(Count(Ov1LinkCloseBegin_routine.address), 1u);
        EXPECT_EQ(Count(Ov1LinkCloseEnd_routine.address), c.result != 0 ? 1u : 0u);
    }
    ForgetCalls();
    closing = {0, 2};
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(Frame(), 3u);
    EXPECT_EQ(Count(Ov1LinkCloseBegin_routine.address), 0u);
}

TEST_F(LinkSceneTest, AnyOtherStateDoesNothing) {
    for (u32 state : {2u, 0x0FFFu, kP + 1, 0x4001u, kK2 + 2, 0x7002u, 0x9000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        SetState(state);
        EXPECT_EQ(CallChanging(Ov6LinkSceneStep_routine, {}, {}), 0u);
        EXPECT_EQ(State(), state);
        EXPECT_TRUE(CallOrder().empty());
    }
}

} // namespace
} // namespace link_scene_test
