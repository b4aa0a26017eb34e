// Program registration over the real text formatter, conversion and heap,
// with the file and manager steps doubled by their contracts; and the child
// console's admission through the parent state handler and the steps, over
// the wireless manager's real peer queries, decisions and drop.
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"
#include "game/overlays/ov08/tests/download_host_fixture.h"

namespace registration_test {
namespace {
using namespace ov08test;

constexpr u32 kNameId = 0x2100, kUserRecord = 0x02305000, kDestination = 0x02305100, kChildAid = 7;

class Ov8RegistrationTest : public DownloadHostTest {
protected:
    std::vector<u32> formatted;               // text ids formatted
    std::vector<u32> paramWords;              // word +0x24 of the parameter block each saw
    std::vector<u32> buffers;                 // where each was formatted
    std::vector<u32> scratch;                 // the scratch buffers handed out
    std::vector<std::pair<u32, u32>> widened; // (destination, source) of each conversion
    // Register's frame: below its stack word (8 bytes, the caller keeps SP 8-aligned), nine saved
    // registers and 0xAC bytes of locals; the text parameter block at +8, the file record after it.
    static constexpr u32 kFrame = kStackTop - 8 - 9 * 4 - 0xAC;
    static constexpr u32 kFrameParams = kFrame + 8, kFrameFile = kFrameParams + text::kParamBlockSize;

    void SetUp() override {
        DownloadHostTest::SetUp();
        UseManager();
        UsePrograms();
        ov29services::texts[kNameId] = "GAME";
        ov29services::texts[kDescTextT - 1] = "FIRST";
        ov29services::texts[kDescTextT] = "SECOND";
        Through(TextFormatById_routine.address, &TextFormatById, [this](u32* r) {
            EXPECT_EQ(r[1], kTextBytes);
            EXPECT_EQ(r[3], kTextFlags);
            formatted.push_back(r[2]);
            buffers.push_back(r[0]);
            paramWords.push_back(Peek32(fen::StackArg(0) + text::kParamValues));
            // The parameter block the registration set up, not a neighbour of it.
            EXPECT_EQ(fen::StackArg(0), kFrameParams);
        });
        Through(ParamBlockInit_routine.address, &ParamBlockInit,
                [](u32* r) { EXPECT_EQ(r[0], kFrameParams) << "the block on the frame"; });
        Through(FsFileInit_routine.address, &FsFileInit);
        Through(TextCharsToWideEscaped_routine.address, &TextCharsToWideEscaped, [this](u32* r) {
            widened.push_back({r[0], r[1]});
        });
        MarkPassThrough(TextScratchBufferNext_routine.address);
        Spy(TextScratchBufferNext_routine.address, [this](u32* r) {
            TextScratchBufferNext();
            scratch.push_back(r[0]);
        });
        MakeWork();
        PlantProgram(0, kNameId, 0x5150);
    }
    u32 Slot(u32 i) { return Work() + kLwSlots + kSlotBytes * i; }
    u32 Register(u32 entry, u32 second) {
        const u32 e = kProgramTable + kEntryBytes * entry;
        return Call(Ov8ProgramRegister_routine, {e + kEntryInfo, Peek32(e + kEntryParams), Peek16(e), kDescTextT - 1},
                    {second})
            .r0;
    }
    // The blocks on the heap besides the work block.
    size_t OtherBlocks() { return LiveBlocks().size() - 1; }
};

TEST_F(Ov8RegistrationTest, ARegisteredProgramHoldsItsTextsTemplateAndImage) {
    Put16(Work() + kLwPlayers, 0x0102);
    const u32 slot = Slot(0);
    PlantDistinct(slot + kSlotName, kSlotBytes - kSlotName);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Register(0, kDescTextT), 1u);
    const u32 image = Peek32(slot + kSlotImage);
    // The template's bytes, with the fields the routine sets.
    std::vector<u8> expected(kInfoBytes, 0x40);
    auto put32 = [&](u32 at, u32 v) {
        for (u32 b = 0; b < 4; b++) expected[at + b] = static_cast<u8>(v >> 8 * b);
    };
    put32(kSlotPath, kPaths);
    put32(kSlotNameText, slot + kSlotName);
    put32(kSlotDescText, slot + kSlotDesc);
    put32(kSlotGroupId, kGroupId);
    expected[kSlotPlayerLimit] = 0x02;
    // The wide texts as halfwords, their terminators included.
    auto wide = [](const std::vector<u32>& halves) {
        std::vector<u8> out;
        for (u32 h : halves) out.insert(out.end(), {static_cast<u8>(h), static_cast<u8>(h >> 8)});
        return out;
    };
    // In the work block, the slot alone: its template, image word and two texts.
    watch.ExpectChangesWithin({{Work(), Work() + kWorkBytes}}, {{slot, expected},
                                                                fentest::At32(slot + kSlotImage, image),
                                                                {slot + kSlotName, wide(Wide("GAME"))},
                                                                {slot + kSlotDesc, wide(Wide("FIRST\nSECOND"))}});

    EXPECT_EQ(Halves(slot + kSlotName, 5), Wide("GAME"));
    EXPECT_EQ(Halves(slot + kSlotDesc, 13), Wide("FIRST\nSECOND")) << "two texts joined by a line feed";
    EXPECT_EQ(formatted, (std::vector<u32>{kNameId, kDescTextT - 1, kDescTextT}));
    EXPECT_EQ(paramWords, (std::vector<u32>(3, 0x5150))) << "the parameter record's word +4";
    ASSERT_GE(scratch.size(), 2u) << "A and B first; the formatter takes more of its own";
    EXPECT_EQ(buffers, (std::vector<u32>{scratch[0], scratch[1], scratch[1]}))
        << "the name into A, both texts into B";
    // The second text goes on after the line feed that took the first one's terminator.
    EXPECT_EQ(widened, (std::vector<std::pair<u32, u32>>{{slot + kSlotName, scratch[0]},
                                                         {slot + kSlotDesc, scratch[1]},
                                                         {slot + kSlotDesc + 12, scratch[1]}}));
    // The text calls whole: (destination, size, id, flags, parameter block), (destination, source),
    // the block on the frame, and a scratch buffer per call, the formatter's own among them.
    ExpectCallsTo(TextFormatById_routine, {{scratch[0], kTextBytes, kNameId, kTextFlags, kFrameParams},
                                           {scratch[1], kTextBytes, kDescTextT - 1, kTextFlags, kFrameParams},
                                           {scratch[1], kTextBytes, kDescTextT, kTextFlags, kFrameParams}});
    ExpectCallsTo(
        TextCharsToWideEscaped_routine,
        {{slot + kSlotName, scratch[0]}, {slot + kSlotDesc, scratch[1]}, {slot + kSlotDesc + 12, scratch[1]}});
    ExpectCallsTo(ParamBlockInit_routine, {{kFrameParams}});
    ExpectCallsTo(TextScratchBufferNext_routine, std::vector<fentest::ArgList>(scratch.size(), fentest::ArgList{}));
    EXPECT_EQ(Bytes(slot, kInfoBytes), expected);
    EXPECT_EQ(opened, (std::vector<std::string>{"prog0"}));
    EXPECT_TRUE(HeapHolds(image, kImageBytes));
    // One file record on the registration's frame: set up, opened, read and closed.
    const u32 file = kFrameFile;
    ExpectCallsTo(FsFileOpen_routine, {{file, kPaths}}); // (file, path)
    ExpectCallsTo(FsFileInit_routine, {{file}});
    ExpectCallsTo(WlFileImageLoad_routine, {{file, image, kImageBytes}});
    ExpectCallsTo(FsFileClose_routine, {{file}});
    const auto setup = CallsTo(WlSessionSetup_routine.address);
    ASSERT_EQ(setup.size(), 1u);
    EXPECT_EQ(setup[0].r0, slot);
    EXPECT_EQ(setup[0].r1, image);

    // The next registration takes the next slot; a second text id of 0 gives
    // a one-text description.
    EXPECT_EQ(Register(0, 0), 1u);
    EXPECT_EQ(Halves(Slot(1) + kSlotDesc, 7), (std::vector<u32>{0x146, 0x149, 0x152, 0x153, 0x154, 0, 0}));
    EXPECT_EQ(Peek32(Slot(1) + kSlotNameText), Slot(1) + kSlotName);
}

TEST_F(Ov8RegistrationTest, AFailedStepLeavesTheSlotFreeAndNoBufferBehind) {
    const struct {
        const char* name;
        bool opens, loads, takes;
        u32 loadsTried, setupsTried, closes;
    } cases[] = {
        {"no file", false, true, true, 0, 0, 0},
        {"image not read", true, false, true, 1, 0, 1},
        {"manager refuses", true, true, false, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        fileOpens = c.opens, imageLoads = c.loads, managerTakes = c.takes;
        EXPECT_EQ(Register(0, kDescTextT), 0u);
        EXPECT_EQ(Peek32(Slot(0) + kSlotImage), 0u);
        EXPECT_EQ(OtherBlocks(), 0u);
        EXPECT_EQ(Count(WlFileImageLoad_routine.address), c.loadsTried);
        EXPECT_EQ(Count(WlSessionSetup_routine.address), c.setupsTried);
        EXPECT_EQ(Count(FsFileClose_routine.address), c.closes);
    }
}

TEST_F(Ov8RegistrationTest, WithEverySlotTakenNothingIsFormatted) {
    for (u32 i = 0; i < kSlotCount; i++) EXPECT_EQ(Register(0, kDescTextT), 1u);
    formatted.clear();
    ForgetCalls();
    EXPECT_EQ(Register(0, kDescTextT), 0u);
    EXPECT_TRUE(formatted.empty());
    EXPECT_TRUE(opened.size() == 3);
    EXPECT_EQ(OtherBlocks(), 3u);
}

TEST_F(Ov8RegistrationTest, AConnectingChildIsAdmittedAndEntersAtOnce) {
    const u32 w = Work();
    Put8(w + kLwAutoAccept, 1);
    std::vector<u8> user{0x21, 0x03, 'K', 0, 'I', 0, 'D', 0};
    user.resize(kUserRecordBytes, 0);
    PlantBytes(PeerRecord(kChildAid), user);
    SetPeerState(kChildAid, kCodeConnected);
    Fill(kEvent, 0x20, 0);
    PlantBytes(kEvent + kEvChildAddress, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6});

    Call(Ov8ParentStateHandler_routine, {kChildAid, kCodeConnected, kEvent});

    EXPECT_EQ(Peek16(w + kLwLastCode), kCodeConnected);
    EXPECT_EQ(Peek16(w + kLwChildIds), kChildAid);
    EXPECT_EQ(Peek16(w + kLwConnected), 1u);
    EXPECT_EQ(Bytes(w + kLwChildAddress, 6), (std::vector<u8>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}));
    EXPECT_EQ(Peek8(w + kLwChildFlags), kChildEntered);
    ExpectCallsTo(WlPeerRequest_routine, {{kChildAid, kRequestAccept}}); // (peer, kind)
    ExpectCallsTo(WlPeerGetState_routine, {{kChildAid}});
    ExpectCallsTo(WlPeerCopyRecord_routine, {{kChildAid}});
    EXPECT_EQ(PeerDecision(kChildAid), 3u) << "the manager admits the joining peer";
    EXPECT_EQ(Bytes(w + kLwChildRecords, kUserRecordBytes), user);
    EXPECT_EQ(Peek16(w + kLwChildAid), kChildAid);
    EXPECT_EQ(CallChanging(Ov8ConnectedCount_routine, {}, {}), 1u);
    EXPECT_EQ(Call(Ov8NoChildEntered_routine, {}).r0, 0u);

    Fill(kDestination, 24, 0xEE);
    EXPECT_EQ(CallChanging(Ov8ChildUserGet_routine, {kDestination, 0}, {{kDestination, user}}), 1u);

    // A second child finds no room and is let go: the driver (a host with
    // both children) is asked to drop it, the manager forgets it.
    DriverInterfaceUp(7);
    Put16(kDriverWork + 1280 + ov00::kDstPeerBitmap, 1u << kChildAid | 1u << (kChildAid + 1));
    SetPeerState(kChildAid + 1, kCodeConnected);
    ForgetCalls();
    Call(Ov8ParentStateHandler_routine, {kChildAid + 1, kCodeConnected, kEvent});
    ExpectCallsTo(WlPeerDrop_routine, {{kChildAid + 1}});
    const u32 drop = Arm7Block();
    EXPECT_EQ(Peek16(drop), 13u);
    EXPECT_EQ(RequestWord(drop, 0), 1u << (kChildAid + 1));
    EXPECT_EQ(PeerState(kChildAid + 1), 0u);
    EXPECT_EQ(Peek16(w + kLwChildIds), kChildAid);
    EXPECT_EQ(Peek16(w + kLwConnected), 1u);
}

TEST_F(Ov8RegistrationTest, WithoutAutoAcceptTheEntryWaitsForTheStep) {
    const u32 w = Work();
    Call(Ov8ParentStateHandler_routine, {kChildAid, kCodeConnected, kEvent});
    EXPECT_EQ(Peek8(w + kLwChildFlags), 0u);
    EXPECT_EQ(Count(WlPeerGetState_routine.address), 0u);

    // The entry step: only a child in state 10 enters; no user record leaves the copy alone.
    for (u32 state : {0u, 14u, 10u}) {
        SetPeerState(kChildAid, state);
        EXPECT_EQ(Call(Ov8ChildEntryStep_routine, {}).r0, state == 10 ? 1u : 0u);
    }
    ExpectCallsTo(WlPeerGetState_routine, {{kChildAid}, {kChildAid}, {kChildAid}}); // (peer), once a step
    EXPECT_EQ(Bytes(w + kLwChildRecords, kUserRecordBytes), std::vector<u8>(kUserRecordBytes, 0));
    EXPECT_EQ(Peek16(w + kLwChildAid), kChildAid);
}

TEST_F(Ov8RegistrationTest, StepsWithoutAChildAskNothing) {
    ForgetCalls();
    for (const fen::Routine* step : {&Ov8ChildEntryStep_routine, &Ov8ChildSendStep_routine, &Ov8ChildBootStep_routine,
                                     &Ov8ChildDisconnect_routine})
        EXPECT_EQ(CallChanging(*step, {}, {}), 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());
    Fill(kDestination, 24, 0xEE);
    EXPECT_EQ(CallChanging(Ov8ChildUserGet_routine, {kDestination, 0}, {}), 0u);
}

TEST_F(Ov8RegistrationTest, SendAndBootStepsNeedTheirChildState) {
    const struct {
        u32 routine, state, bit, type;
    } cases[] = {
        {Ov8ChildSendStep_routine.address, kCodeReadyToSend, kChildSending, kRequestSend},
        {Ov8ChildBootStep_routine.address, kCodeReceived, kChildBooting, kRequestBoot},
    };
    for (auto c : cases) {
        for (u32 state : {0u, kCodeConnected, kCodeReadyToSend, kCodeReceived}) {
            SCOPED_TRACE(state);
            ForgetCalls();
            Put16(Work() + kLwChildIds, kChildAid);
            Put8(Work() + kLwChildFlags, kChildEntered);
            SetPeerState(kChildAid, state);
            Put16(kWlWork + ov00::kWwPeerRequests + 2 * (kChildAid - 1), 0);
            const bool asks = state == c.state;
            EXPECT_EQ(CallAt(c.routine, {}).r0, asks ? 1u : 0u);
            EXPECT_EQ(Peek8(Work() + kLwChildFlags), kChildEntered | (asks ? c.bit : 0));
            ExpectCallsTo(WlPeerGetState_routine, {{kChildAid}}); // (peer)
            ExpectCallsTo(WlPeerRequest_routine, asks ? std::vector<fentest::ArgList>{{kChildAid, c.type}}
                                                      : std::vector<fentest::ArgList>{});
            EXPECT_EQ(PeerDecision(kChildAid), asks ? (c.type == kRequestSend ? 2u : 5u) : 0u);
        }
    }
}

TEST_F(Ov8RegistrationTest, HandlerFollowsTheChildThroughItsCodes) {
    const u32 w = Work();
    struct Case {
        const char* name;
        u32 code, autoSend, autoBoot, aid;
        u32 flagsAfter, idAfter, connectedAfter, requestType, drops;
    };
    const u32 e = kChildEntered;
    const Case cases[] = {
        {"download complete", kCodeReceived, 0, 0, kChildAid, e | kChildReceived, kChildAid, 1, 0, 0},
        {"complete, boots by itself", kCodeReceived, 0, 1, kChildAid, e | kChildReceived | kChildBooting, kChildAid,
         1, kRequestBoot, 0},
        {"complete for someone else", kCodeReceived, 0, 1, kChildAid + 1, e, kChildAid, 1, 0, 0},
        {"ready, sent by itself", kCodeReadyToSend, 1, 0, kChildAid, e, kChildAid, 1, kRequestSend, 0},
        {"ready, waits for the step", kCodeReadyToSend, 0, 0, kChildAid, e, kChildAid, 1, 0, 0},
        {"removed", kCodeRemoved, 0, 0, kChildAid, 0, 0, 0, 0, 0},
        {"removal of another", kCodeRemoved, 0, 0, kChildAid + 1, e, kChildAid, 1, 0, 0},
        {"disconnect", kCodeDisconnect, 0, 0, kChildAid, e, kChildAid, 1, 0, 1},
        {"set-up call with code 0", 0, 1, 1, 0, e, kChildAid, 1, 0, 0},
        {"unknown code", 15, 1, 1, kChildAid, e, kChildAid, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        Put16(w + kLwChildIds, kChildAid);
        Put8(w + kLwChildFlags, e);
        Put16(w + kLwConnected, 1);
        // Two children expected: the searches go on past the first id, to a second whose halfword is the
        // connected count's.
        Put16(w + kLwExpected, 2);
        Put8(w + kLwAutoSend, c.autoSend);
        Put8(w + kLwAutoBoot, c.autoBoot);
        // The manager tells of a peer's state as it has just set it.
        if (c.aid != 0) SetPeerState(c.aid, c.code);
        Put16(w + kLwLastCode, 0xA55A);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov8ParentStateHandler_routine, {c.aid, c.code, kEvent});
        // The work block's header: the code, the child's flags, id and the count; the end flag untouched.
        watch.ExpectChangesWithin(
            {{w, w + kLwChildRecords}, {kLinkCtl + kLcEndReported, kLinkCtl + kLcEndReported + 1}},
            {fentest::At16(w + kLwLastCode, c.code), fentest::At8(w + kLwChildFlags, c.flagsAfter),
             fentest::At16(w + kLwChildIds, c.idAfter), fentest::At16(w + kLwConnected, c.connectedAfter)});
        EXPECT_EQ(Peek16(w + kLwLastCode), c.code);
        EXPECT_EQ(Peek8(w + kLwChildFlags), c.flagsAfter);
        EXPECT_EQ(Peek16(w + kLwChildIds), c.idAfter);
        EXPECT_EQ(Peek16(w + kLwConnected), c.connectedAfter);
        // (peer, kind) and (peer).
        ExpectCallsTo(WlPeerRequest_routine, c.requestType ? std::vector<fentest::ArgList>{{c.aid, c.requestType}}
                                                           : std::vector<fentest::ArgList>{});
        ExpectCallsTo(WlPeerDrop_routine, std::vector<fentest::ArgList>(c.drops, fentest::ArgList{c.aid}));
        EXPECT_EQ(Peek8(kLinkCtl + kLcEndReported), 0u);
    }
}

TEST_F(Ov8RegistrationTest, TheManagersEndIsNotedEvenWithoutAWorkBlock) {
    Put16(Work() + kLwLastCode, 0x55);
    Call(Ov8ParentStateHandler_routine, {0, kCodeEnded, kEvent});
    EXPECT_EQ(Peek8(kLinkCtl + kLcEndReported), 1u);
    EXPECT_EQ(Peek16(Work() + kLwLastCode), 0x55u) << "the end code is not a child's";

    Put8(kLinkCtl + kLcEndReported, 0);
    Plant32(kLinkCtl + kLcWork, 0);
    Call(Ov8ParentStateHandler_routine, {0, kCodeEnded, kEvent});
    EXPECT_EQ(Peek8(kLinkCtl + kLcEndReported), 1u);
    ForgetCalls();
    Call(Ov8ParentStateHandler_routine, {kChildAid, kCodeConnected, kEvent});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov8RegistrationTest, RemoveFindsOnlyAPresentChild) {
    const u32 w = Work();
    Put16(w + kLwChildIds, kChildAid);
    Put8(w + kLwChildFlags, kChildEntered | kChildSending);
    Put16(w + kLwConnected, 0x0100); // the count's borrow crosses into its high byte
    EXPECT_EQ(CallChanging(Ov8ChildRemove_routine, {kChildAid + 1}, {}), 0u);
    EXPECT_EQ(CallChanging(Ov8ChildRemove_routine, {kChildAid},
                           {fentest::At16(w + kLwChildIds, 0), fentest::At8(w + kLwChildFlags, 0),
                            fentest::At16(w + kLwConnected, 0x00FF)}),
              1u);
    // No expected child: nothing is searched.
    Put16(w + kLwChildIds, kChildAid);
    Put16(w + kLwExpected, 0);
    EXPECT_EQ(CallChanging(Ov8ChildRemove_routine, {kChildAid}, {}), 0u);
}

TEST_F(Ov8RegistrationTest, CountsReadOneStageBitEach) {
    const u32 w = Work();
    const u32 counts[] = {Ov8CountEntered_routine.address, Ov8CountSending_routine.address,
                          Ov8CountReceived_routine.address, Ov8CountBooting_routine.address};
    fentest::MemoryWatch watch = WatchMemory();
    for (u32 flags = 0; flags < 16; flags++) {
        Put8(w + kLwChildFlags, flags | 0xF0);
        for (u32 bit = 0; bit < 4; bit++) EXPECT_EQ(CallAt(counts[bit], {}).r0, flags >> bit & 1) << flags;
        EXPECT_EQ(Call(Ov8NoChildEntered_routine, {}).r0, flags & 1 ? 0u : 1u);
    }
    // Only the flags the test planted changed: the reads store nothing.
    watch.ExpectChanges({fentest::At8(w + kLwChildFlags, 0xFF)});
    Put16(w + kLwConnected, 0xFFFF);
    Put16(w + kLwExpected, 0x8001);
    EXPECT_EQ(CallChanging(Ov8ConnectedCount_routine, {}, {}), 0xFFFFFFFFu) << "signed";
    EXPECT_EQ(CallChanging(Ov8ExpectedChildren_routine, {}, {}), 0xFFFF8001u) << "signed";
}

} // namespace
} // namespace registration_test
