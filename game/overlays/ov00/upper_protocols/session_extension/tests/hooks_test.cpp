// The extension block's hooks as the peer manager calls them: which handler
// each report reaches, with which arguments, and what happens to the
// connection list and the pending lists; the block's services are registered
// through the real routine on the upper library's real arrays.
#include <gtest/gtest.h>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/tests/upext_fixture.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"

namespace ov0_upext_hooks_test {
namespace {
using namespace upext_test;

class ExtHooksTest : public ExtBlockTest {
protected:
    static constexpr u32 kPeer = 0x0100007F, kPort = 5000, kPayload = 0x02124000, kAccept = 0x021B0200,
                         kRefuse = 0x021B0210;
    u32 entry = 0;
    std::vector<u32> acceptedHooks; // the hook table each accept saw

    void SetUp() override {
        ExtBlockTest::SetUp();
        Start();
        entry = Entry(0, kPeer, kPort, kUpPeerStateConnected);
        // The accept and refuse veneers run for real; the manager's accept
        // (entry, hook table) and refuse (entry, reason data 0) behind their
        // words record what they are handed.
        Plant32(kSvcrJoinAcceptTargetPool, kAccept);
        Plant32(kSvcrJoinRefuseTargetPool, kRefuse);
        Fake(kAccept, [this](u32* r) {
            EXPECT_EQ(r[0], entry) << "the pending incoming entry";
            for (u32 i = 0; i < 4; i++) acceptedHooks.push_back(Peek32(r[1] + 4 * i));
        });
        Spy(kRefuse);
    }
    // Data of `length` bytes that opens with the zero-padded 16-byte `name`.
    u32 Data(const std::string& name) {
        Fill(kPayload, 64, 0x77);
        Fill(kPayload, 16, 0);
        PlantString(kPayload, name);
        return kPayload;
    }
    size_t Calls(u32 address) { return CallsTo(address).size(); }
    // Where the log stands: a frame's calls are compared from here on.
    static size_t Mark() { return fentest::callLog.calls.size(); }
    // A hook's call whose whole effect is `changes`: its r0.
    u32 Changing(const fen::Routine& hook, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                 const std::vector<fentest::ChangedBytes>& changes) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(hook, args, stack).r0;
        watch.ExpectChanges(changes);
        return result;
    }
};

TEST_F(ExtHooksTest, RequestsGoToTheNamedServiceTheContextOrAreRefused) {
    Register(0, "svc");
    const Conn kept{0x0200007F, 7000, 0x02122F00}; // a record the request must leave alone
    AddRecord(Conns(), kept);
    const Conn peer{kPeer, kPort, entry};
    struct Case {
        const char* what;
        std::string name;
        u32 length;
        bool contextHandler;
        bool accepted, toContext, refused;
        std::vector<Conn> conns;
    } cases[] = {
        {"named service, exactly 16", "svc", 16, true, true, false, false, {kept, peer}},
        {"named service, longer", "svc", 40, false, true, false, false, {kept, peer}},
        {"no such service, context", "nope", 16, true, false, true, false, {kept, peer}},
        {"no such service, refused", "nope", 16, false, false, false, true, {kept}},
        {"too short, context", "svc", 15, true, false, true, false, {kept}},
        {"too short, refused", "svc", 15, false, false, false, true, {kept}},
    };
    Spy(ContextHandler(kSlotRequest));
    // A refused peer's record is taken back as the list's last: (list, count - 1).
    Through(ULibArrayDeleteAt_routine.address, &ULibArrayDeleteAt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the one kept record.
        while (Count(Conns()) > 1) Call(ULibArrayRemoveAt_routine, {Conns(), 1});
        acceptedHooks.clear();
        Plant32(kContext + kDocExtOnRequest, c.contextHandler ? ContextHandler(kSlotRequest) : 0);
        const u32 data = Data(c.name), list = Conns();
        const size_t from = Mark();
        {
            // Of the connection list and its second slot: the accepted peer's record and the count (the
            // record's fields are read back below; the list's growth is the array's own tests').
            fentest::MemoryWatch watch = WatchMemory();
            Call(DocExtOnRequest_routine, {kManager, entry, kPeer, kPort}, {0x4444, data, c.length});
            const u32 slot = Peek32(list + kUlaData) + Peek32(list + kUlaElementSize);
            const std::pair<u32, u32> slotRange{slot, slot + Peek32(list + kUlaElementSize)};
            std::vector<std::pair<u32, u32>> asLeft{{list + kUlaCapacity, list + kUlaData + 4}};
            if (c.length >= kDocExtNameBytes) asLeft.push_back(slotRange); // recorded, kept or dropped again
            watch.ExpectChangesWithin({{list, list + kUlaData + 4}, slotRange},
                                      watch.AsLeftWithin(asLeft) +
                                          std::vector<fentest::ChangedBytes>{
                                              fentest::At32(list + kUlaCount, static_cast<u32>(c.conns.size()))});
        }
        if (c.accepted) {
            EXPECT_EQ(acceptedHooks,
                      (std::vector<u32>{DocExtOnResult_routine.address, DocExtOnData_routine.address,
                                        DocExtOnClosed_routine.address, DocExtOnRoundTrip_routine.address}));
        } else {
            EXPECT_TRUE(acceptedHooks.empty());
        }
        // (address, port, time value, data, length, user word)
        ExpectCallsTo(ContextHandler(kSlotRequest),
                      c.toContext
                          ? std::vector<fentest::ArgList>{{kPeer, kPort, 0x4444, kPayload, c.length, kContextUser}}
                          : std::vector<fentest::ArgList>{},
                      from);
        // (entry, reason data): none
        ExpectCallsTo(kRefuse,
                      c.refused ? std::vector<fentest::ArgList>{{entry, 0}} : std::vector<fentest::ArgList>{}, from);
        const bool takenBack = c.refused && c.length >= kDocExtNameBytes;
        ExpectCallsTo(ULibArrayDeleteAt_routine,
                      takenBack ? std::vector<fentest::ArgList>{{list, 1}} : std::vector<fentest::ArgList>{}, from);
        EXPECT_EQ(Records(Conns()), c.conns);
    }
    EXPECT_TRUE(CallsTo(ServiceHandler(0, kSlotResult)).empty()) << "an accept calls no service handler";
}

TEST_F(ExtHooksTest, DataGoesToTheServiceOfItsTagElseToTheContext) {
    Register(0, "alpha");
    Register(1, "beta", ~(1u << kSlotData)); // no data handler of its own
    SetContextHandlers();
    struct Case {
        const char* what;
        std::string tag;
        u32 length;
        bool contextHandler;
        u32 handler; // 0: none called
        u32 user;
    } cases[] = {
        {"tag of the first service", "alpha", 20, true, ServiceHandler(0, kSlotData), ServiceUser(0)},
        {"exactly the tag", "alpha", 16, true, ServiceHandler(0, kSlotData), ServiceUser(0)},
        {"service without a data handler", "beta", 24, true, ContextHandler(kSlotData), kContextUser},
        {"15 bytes that open the tag", "alpha", 15, true, ContextHandler(kSlotData), kContextUser},
        {"no service has the tag", "gamma", 24, true, ContextHandler(kSlotData), kContextUser},
        {"nobody takes it", "gamma", 24, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant32(kContext + kDocExtOnData, c.contextHandler ? ContextHandler(kSlotData) : 0);
        const u32 data = Data(c.tag);
        const size_t from = Mark();
        Changing(DocExtOnData_routine, {entry, data, c.length, 1}, {}, {}); // passed on, nothing kept
        // (address, port, data, length, delivery flag, user word): the whole data, its tag included.
        const std::vector<fentest::ArgList> call{{kPeer, kPort, kPayload, c.length, 1, c.user}}, none;
        ExpectCallsTo(ServiceHandler(0, kSlotData), c.handler == ServiceHandler(0, kSlotData) ? call : none, from);
        ExpectCallsTo(ContextHandler(kSlotData), c.handler == ContextHandler(kSlotData) ? call : none, from);
    }
}

// A service whose name and tag differ: requests and connects go by the name,
// data and unregistration by the tag.
TEST_F(ExtHooksTest, NamesRouteRequestsAndTagsRouteData) {
    constexpr u32 kHandler = 0x021A0000;
    const u32 name = Text(0, "by-name"), tag = Text(1, "by-tag");
    Spy(kHandler);
    ASSERT_EQ(Call(DocExtRegister_routine, {name, tag, 0, 0}, {0, 0, kHandler, 7}).r0, kDocExtOk);
    SetContextHandlers();
    Call(DocExtOnRequest_routine, {kManager, entry, kPeer, kPort}, {0, Data("by-tag"), 16});
    EXPECT_TRUE(acceptedHooks.empty());
    EXPECT_EQ(Calls(ContextHandler(kSlotRequest)), 1u);
    Call(DocExtOnRequest_routine, {kManager, entry, kPeer, kPort}, {0, Data("by-name"), 16});
    EXPECT_EQ(acceptedHooks.size(), 4u);

    Call(DocExtOnData_routine, {entry, Data("by-name"), 16, 0});
    EXPECT_EQ(Calls(ContextHandler(kSlotData)), 1u);
    EXPECT_TRUE(CallsTo(kHandler).empty());
    Call(DocExtOnData_routine, {entry, Data("by-tag"), 16, 0});
    ASSERT_EQ(Calls(kHandler), 1u);
    EXPECT_EQ(CallsTo(kHandler)[0].stack[1], 7u);

    EXPECT_EQ(Call(DocExtUnregister_routine, {Text(2, "by-name")}).r0, kDocExtOk);
    EXPECT_EQ(Count(Services()), 1u) << "a name is no tag";
    EXPECT_EQ(Call(DocExtUnregister_routine, {Text(3, "by-tag")}).r0, kDocExtOk);
    EXPECT_EQ(Count(Services()), 0u);
}

TEST_F(ExtHooksTest, ResultCodesReachTheServiceThatOpenedTheConnection) {
    Register(0, "first");
    Register(1, "opener");
    SetContextHandlers();
    struct Case {
        u32 code, mapped, refused;
    } cases[] = {{0, 0, 0}, {2, 2, 1}, {6, 6, 0}, {7, 7, 0}, {1, 13, 0}, {3, 13, 0}, {8, 13, 0}, {~0u, 13, 0}};
    const Conn peer{kPeer, kPort, entry}, other{0x0200007F, kPort, 0x02122F00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const u32 pending = Peek32(Service(1) + kDesPending);
        AddRecord(Conns(), peer);
        AddRecord(pending, other);
        AddRecord(pending, peer);
        const size_t from = Mark();
        Call(DocExtOnResult_routine, {entry, c.code, 0, 0});
        // (address, port, mapped code, refused flag, user word)
        ExpectCallsTo(ServiceHandler(1, kSlotResult), {{kPeer, kPort, c.mapped, c.refused, ServiceUser(1)}}, from);
        EXPECT_EQ(Records(pending), std::vector<Conn>{other}) << "the pending record is done with";
        // Only a refusal forgets the connection.
        EXPECT_EQ(Count(Conns()), c.code == 2 ? 0u : 1u);
        while (Count(Conns()) > 0) Call(ULibArrayRemoveAt_routine, {Conns(), 0});
        Call(ULibArrayRemoveAt_routine, {pending, 0});
    }
    EXPECT_TRUE(CallsTo(ServiceHandler(0, kSlotResult)).empty());
    EXPECT_TRUE(CallsTo(ContextHandler(kSlotResult)).empty());
}

TEST_F(ExtHooksTest, UnclaimedResultsGoToTheContextWhileTheCountLasts) {
    Register(0, "svc");
    SetContextHandlers();
    Plant32(kContext + kDocExtUnclaimed, 1);
    Changing(DocExtOnResult_routine, {entry, 2, 0, 0}, {}, {fentest::At32(kContext + kDocExtUnclaimed, 0)});
    const std::vector<fentest::ArgList> once{{kPeer, kPort, 2, 1, kContextUser}};
    ExpectCallsTo(ContextHandler(kSlotResult), once);
    // A second result for it is dropped.
    Changing(DocExtOnResult_routine, {entry, 0, 0, 0}, {}, {});
    ExpectCallsTo(ContextHandler(kSlotResult), once);
    // Without a context handler the count still goes down.
    Plant32(kContext + kDocExtOnResult, 0);
    Plant32(kContext + kDocExtUnclaimed, 2);
    Changing(DocExtOnResult_routine, {entry, 0, 0, 0}, {}, {fentest::At32(kContext + kDocExtUnclaimed, 1)});
    EXPECT_TRUE(CallsTo(ServiceHandler(0, kSlotResult)).empty());
    // The count is a whole word: 0x10000 lasts, and borrows across the halfword.
    Plant32(kContext + kDocExtUnclaimed, 0x10000);
    Changing(DocExtOnResult_routine, {entry, 0, 0, 0}, {}, {fentest::At32(kContext + kDocExtUnclaimed, 0xFFFF)});
}

TEST_F(ExtHooksTest, ClosesReachEveryServiceAndTheContextThenTheRecordGoes) {
    Register(0, "a");
    Register(1, "b", ~(1u << kSlotClosed));
    Register(2, "c");
    SetContextHandlers();
    struct Case {
        u32 code, mapped;
    } cases[] = {{2, 2}, {3, 2}, {4, 3}, {5, 5}, {0, 0}, {1, 1}, {9, 9}};
    const Conn peer{kPeer, 9999, entry}, other{kPeer, kPort, 0x02122F00};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        AddRecord(Conns(), other);
        AddRecord(Conns(), peer);
        const size_t from = Mark();
        // The whole effect in memory: the list one shorter (its last record, this entry's, dropped).
        Changing(DocExtOnClosed_routine, {entry, c.code}, {}, {fentest::At32(Conns() + kUlaCount, 1)});
        // (address, port, mapped code, user word), each once
        for (const auto& [handler, user] : {std::pair{ServiceHandler(0, kSlotClosed), ServiceUser(0)},
                                            std::pair{ServiceHandler(2, kSlotClosed), ServiceUser(2)},
                                            std::pair{ContextHandler(kSlotClosed), kContextUser}})
            ExpectCallsTo(handler, {{kPeer, kPort, c.mapped, user}}, from);
        // The record of this entry goes, whatever its port says.
        EXPECT_EQ(Records(Conns()), std::vector<Conn>{other});
        Call(ULibArrayRemoveAt_routine, {Conns(), 0});
    }
    EXPECT_EQ(Calls(ServiceHandler(0, kSlotClosed)), std::size(cases));
    EXPECT_EQ(Calls(ContextHandler(kSlotClosed)), std::size(cases));
}

TEST_F(ExtHooksTest, RoundTripsGoToTheFirstServiceThatWantsThem) {
    SetContextHandlers();
    Changing(DocExtOnRoundTrip_routine, {entry, 0x80012345}, {}, {});
    // (address, port, time value, user word)
    ExpectCallsTo(ContextHandler(kSlotRoundTrip),
                  {{kPeer, kPort, 0x80012345, kContextUser}}); // no service: the context

    Register(0, "none", ~(1u << kSlotRoundTrip));
    Register(1, "first");
    Register(2, "second");
    Changing(DocExtOnRoundTrip_routine, {entry, 0xC0FE0654}, {}, {});
    ExpectCallsTo(ServiceHandler(1, kSlotRoundTrip), {{kPeer, kPort, 0xC0FE0654, ServiceUser(1)}});
    EXPECT_TRUE(CallsTo(ServiceHandler(2, kSlotRoundTrip)).empty());
    EXPECT_EQ(Calls(ContextHandler(kSlotRoundTrip)), 1u);
}

TEST_F(ExtHooksTest, FailureReachesTheContextAndEveryService) {
    Register(0, "a");
    Register(1, "b", ~(1u << kSlotFailure));
    Register(2, "c");
    SetContextHandlers();
    Changing(DocExtOnFailure_routine, {kManager}, {}, {});
    for (const auto& [handler, user] : {std::pair{ContextHandler(kSlotFailure), kContextUser},
                                        std::pair{ServiceHandler(0, kSlotFailure), ServiceUser(0)},
                                        std::pair{ServiceHandler(2, kSlotFailure), ServiceUser(2)}})
        ExpectCallsTo(handler, {{kDocExtFailureEvent, user}}); // (event 3, user word)
}

// The walk reads the service count once and takes each service by index when
// it comes to it: a handler that unregisters the next service moves the one
// after it into its place.
TEST_F(ExtHooksTest, AWalkFindsTheListAsAHandlerLeftIt) {
    Register(0, "a");
    Register(1, "b");
    Register(2, "c");
    Fake(ServiceHandler(0, kSlotFailure), [this](u32*) {
        const u32 second = Service(1), third = Service(2);
        for (u32 i = 0; i < kDocExtServiceBytes; i += 4) Plant32(second + i, Peek32(third + i));
        Plant32(Services() + kUlaCount, 2);
    });
    Call(DocExtOnFailure_routine, {kManager});
    EXPECT_EQ(Calls(ServiceHandler(0, kSlotFailure)), 1u);
    EXPECT_TRUE(CallsTo(ServiceHandler(1, kSlotFailure)).empty());
    ExpectCallsTo(ServiceHandler(2, kSlotFailure), {{kDocExtFailureEvent, ServiceUser(2)}});
}

TEST_F(ExtHooksTest, UnknownSendersAreOfferedToTheContextHandler) {
    EXPECT_EQ(Changing(DocExtOnUnknownSender_routine, {kManager, kPeer, kPort, kPayload}, {48}, {}), 0u)
        << "no handler";
    constexpr u32 kHandler = 0x02190060;
    Plant32(kContext + kDocExtOnUnknown, kHandler);
    for (const auto& [answer, result] : {std::pair{0u, 0u}, std::pair{5u, 1u}, std::pair{~0u, 1u}}) {
        Returns(kHandler, answer);
        const size_t from = Mark();
        EXPECT_EQ(Changing(DocExtOnUnknownSender_routine, {kManager, kPeer, kPort, kPayload}, {48}, {}), result);
        // (address, port, data, length, user word)
        ExpectCallsTo(kHandler, {{kPeer, kPort, kPayload, 48, kContextUser}}, from);
    }
}

} // namespace
} // namespace ov0_upext_hooks_test
