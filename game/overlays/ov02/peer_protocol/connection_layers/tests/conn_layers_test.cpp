// Connection layers A and B on a real console with the system's real
// interrupt, copy and fill routines; overlay 0's connection manager is doubled
// at its addresses as its contracts state them, and the layers' state steps
// (interpreted case code) are doubles. Every case runs for both layers, whose
// offsets and words the test lists on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace conn_layers_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

struct LayerCase {
    const char* name;
    u32 blockPool, closePool, leavePool, scanPool, joinPool, sizePool, valuePool, notifyWordPool;
    u32 addressBufferPool, addressFilledPool, nameBufferPool, nameFilledPool;
    u32 managerArea, scanParameter, joinArgument, addressFilter, nameFilter, state, descriptionArea, workBuffer,
        notifyField;
    u32 settingsBytes, nameLimit;
    bool passesAddressBuffer;
    fen::Routine open, close, leave, scan, join, scanList, stateStep;
};
const LayerCase kLayers[] = {
    {"A",
     0x02330BE8,
     0x02330AB4,
     0x02330A5C,
     0x023309D8,
     0x02330B38,
     0x02330BEC,
     0x02330BF0,
     0,
     0x023309DC,
     0x023309E0,
     0x023309E4,
     0x023309E8,
     0x00,
     0x04,
     0x0C,
     0x10,
     0x14,
     0x18,
     0x20,
     0x24,
     0x1C,
     80,
     32,
     false,
     TlibConnAOpen_routine,
     TlibConnAClose_routine,
     TlibConnALeave_routine,
     TlibConnAScan_routine,
     TlibConnAJoin_routine,
     TlibConnAScanList_routine,
     TlibConnAStateStep_routine},
    {"B",
     0x02331254,
     0x02331120,
     0x023310C8,
     0x02331080,
     0x023311A4,
     0x02331258,
     0x02331260,
     0x0233125C,
     0x02331084,
     0x02331088,
     0x0233108C,
     0x02331090,
     0x3C,
     0x60,
     0x58,
     0x44,
     0x48,
     0x2C,
     0x4C,
     0x28,
     0,
     96,
     31,
     true,
     TlibConnBOpen_routine,
     TlibConnBClose_routine,
     TlibConnBLeave_routine,
     TlibConnBScan_routine,
     TlibConnBJoin_routine,
     TlibConnBScanList_routine,
     TlibConnBStateStep_routine},
};

class TlibConnLayersTest : public PeerTest {
protected:
    static constexpr u32 kBlock = 0x02160000, kNotifyWord = 0x02160100, kAddrBuf = 0x02160200,
                         kAddrFilled = 0x02160210, kNameBuf = 0x02160240, kNameFilled = 0x02160280,
                         kBuffer = 0x02170004, kSettings = 0x02168000, kDesc = 0x02168100, kList = 0x02169000,
                         kEntries = 0x0216C000, kName = 0x02168300, kAddress = 0x02168400;
    // The manager's size and the driver's open value are whole literal words.
    static constexpr u32 kManagerSize = 0x12300, kOpenValue = 0x00035A5A;

    void Plant(const LayerCase& l) {
        Fill(kBlock, 0x100, 0);
        for (u32 pool : {l.blockPool, l.closePool, l.leavePool, l.scanPool, l.joinPool}) Plant32(pool, kBlock);
        Plant32(0x02330A24, kBlock), Plant32(0x0233126C, kBlock);
        Plant32(l.sizePool, kManagerSize), Plant32(l.valuePool, kOpenValue);
        if (l.notifyWordPool != 0) Plant32(l.notifyWordPool, kNotifyWord);
        Plant32(l.addressBufferPool, kAddrBuf), Plant32(l.addressFilledPool, kAddrFilled);
        Plant32(l.nameBufferPool, kNameBuf), Plant32(l.nameFilledPool, kNameFilled);
        ForgetCalls();
        irqOffAtManager.clear();
        nds->arm9.CPSR &= ~0x80u;
        irqBefore = nds->arm9.CPSR & 0x80;
        for (u32 a : {ConnMgrInit_routine.address, ConnMgrDriverOpen_routine.address, ConnMgrSendCmd6_routine.address,
                      ConnMgrSendCmd19_routine.address, ConnMgrScanControl_routine.address,
                      ConnMgrApConfigure_routine.address})
            Returns(a, 3);
        Returns(ConnMgrInit_routine.address, 0);
    }
    void Manager(u32 address, u32 answer) {
        Fake(address, [this, answer](u32*) {
            irqOffAtManager.push_back((nds->arm9.CPSR & 0x80) != 0);
            return answer;
        });
    }
    void StateOf(const LayerCase& l, u32 s) { Plant32(kBlock + l.state, s); }
    u32 State(const LayerCase& l) { return Peek32(kBlock + l.state); }
    // The caller's interrupt state is back after every request.
    bool IrqAsBefore() { return (nds->arm9.CPSR & 0x80) == irqBefore; }
    u32 irqBefore = 0;

    std::vector<bool> irqOffAtManager;
};

TEST_F(TlibConnLayersTest, OpenCarvesTheBufferAndOpensManagerAndDriver) {
    for (const LayerCase& l : kLayers) {
        SCOPED_TRACE(l.name);
        struct Case {
            u32 state, init, driver, result, newState;
            bool initCalled, driverCalled;
        };
        for (const Case& c :
             {Case{0, 0, 3, 1, 4, true, true}, Case{0, 1, 3, 0, 0, true, false}, Case{0, 0, 2, 0, 1, true, true},
              Case{1, 0, 3, 1, 4, false, true}, Case{4, 0, 3, 0, 4, false, false}}) {
            Plant(l);
            StateOf(l, c.state);
            Manager(ConnMgrInit_routine.address, c.init);
            Manager(ConnMgrDriverOpen_routine.address, c.driver);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(l.open, {0x02330001, kBuffer, 0x14000}).r0, c.result) << c.state;
            EXPECT_TRUE(IrqAsBefore()) << "interrupts are back on";
            const u32 d = (kBuffer + l.settingsBytes + 3) & ~3u, w = (d + 0x2F) & ~0x1Fu,
                      x = (w + kManagerSize) & ~0x1Fu, area = (x + 0xDF) & ~0x1Fu;
            // The buffer's carving, the driver's description and the notification word, in every state.
            watch.ExpectChanges({At32(kBlock + l.state, c.newState), At32(kBlock + l.workBuffer, kBuffer),
                                 At32(kBlock + 0x08, d), At32(kBlock + l.managerArea, w),
                                 At32(kBlock + l.descriptionArea, x), At32(d, 3), At32(d + 4, area),
                                 At32(d + 8, kBuffer + 0x14000 - area), At32(d + 12, 0),
                                 At32(l.notifyField != 0 ? kBlock + l.notifyField : kNotifyWord, 0x02330001)});
            // (work area, its size), then (open configuration, notification callback).
            std::vector<fentest::CallRow> calls;
            if (c.initCalled) calls.push_back({ConnMgrInit_routine.address, {w, kManagerSize - 31}});
            if (c.driverCalled) calls.push_back({ConnMgrDriverOpen_routine.address, {d, kOpenValue}});
            ExpectCallList(calls);
            for (bool off : irqOffAtManager) EXPECT_TRUE(off) << "the manager is called with interrupts off";
        }
    }
}

TEST_F(TlibConnLayersTest, CloseAndLeaveSendOnlyInTheirStates) {
    for (const LayerCase& l : kLayers) {
        SCOPED_TRACE(l.name);
        struct Case {
            bool close;
            u32 state, answer, step, result, newState;
            bool sendsCommand, stepsState; // each called once when set
        };
        for (const Case& c : {Case{true, 3, 3, 0, 1, 2, true, false}, Case{true, 3, 5, 0, 0, 3, true, false},
                              Case{true, 4, 3, 1, 1, 2, false, true}, Case{true, 4, 3, 2, 0, 4, false, true},
                              Case{false, 7, 3, 0, 1, 4, true, false}, Case{false, 7, 1, 0, 0, 7, true, false},
                              Case{false, 3, 3, 1, 0, 3, false, false},
                              // A state word past a halfword is neither 3 nor 7, whatever its low half.
                              Case{true, 0x10003, 3, 2, 0, 0x10003, false, true},
                              Case{false, 0x10007, 3, 0, 0, 0x10007, false, false}}) {
            Plant(l);
            StateOf(l, c.state);
            const u32 manager = c.close ? ConnMgrSendCmd6_routine.address : ConnMgrSendCmd19_routine.address;
            Manager(manager, c.answer);
            Ov2Double(l.stateStep.address, fentest::ReturnsValue(c.step));
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(c.close ? l.close : l.leave, {}).r0, c.result) << c.close << c.state;
            watch.ExpectChanges({At32(kBlock + l.state, c.newState)});
            // Neither the manager's command nor the state step takes an argument.
            std::vector<fentest::CallRow> calls;
            if (c.sendsCommand) calls.push_back({manager, {}});
            if (c.stepsState) calls.push_back({l.stateStep.address, {}});
            ExpectCallList(calls);
            EXPECT_TRUE(IrqAsBefore());
        }
    }
}

TEST_F(TlibConnLayersTest, ScanBuildsItsFiltersAndNameLimitsDifferByLayer) {
    PlantBytes(kAddress, {0x00, 0x1F, 0x32, 0x01, 0x02, 0x03});
    PlantString(kName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    for (const LayerCase& l : kLayers) {
        SCOPED_TRACE(l.name);
        struct Case {
            bool address;
            u32 length;
        };
        for (const Case& c : {Case{true, 5}, Case{false, 0}, Case{true, 1}, Case{true, 31}, Case{true, 32},
                              Case{false, 33}, Case{true, ~0u}}) {
            Plant(l);
            StateOf(l, 3);
            Fill(kAddrBuf, 6, 0x11), Fill(kNameBuf, 32, 0x11);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(l.scan, {c.address ? kAddress : 0, kName, c.length, 0x80A5C377}).r0, 1u);
            const bool named = static_cast<fen::s32>(c.length) >= 1 && c.length <= l.nameLimit;
            Bytes_ name = named ? Bytes(kName, c.length) : Bytes_(32, 0xFF);
            name.resize(32, 0);
            // Both filter buffers whole, then the filters and the scan's parameter.
            watch.ExpectChanges({At32(kBlock + l.state, 6),
                                 At32(kBlock + l.scanParameter, 0x80A5C377),
                                 {kAddrBuf, c.address ? Bytes(kAddress, 6) : Bytes_(6, 0xFF)},
                                 At32(kBlock + l.addressFilter, c.address ? kAddrBuf : kAddrFilled),
                                 {kNameBuf, name},
                                 At32(kBlock + l.nameFilter, named ? kNameBuf : kNameFilled)});
            // (address, name, option word).
            ExpectCallList({{ConnMgrScanControl_routine.address,
                             {l.passesAddressBuffer || c.address ? kAddrBuf : kAddrFilled,
                              named ? kNameBuf : kNameFilled, 0x80A5C377u}}});
        }
        // Outside state 3 the state step decides.
        for (auto [step, result] : std::vector<std::pair<u32, u32>>{{1, 1}, {0, 0}}) {
            Plant(l);
            StateOf(l, 5);
            Ov2Double(l.stateStep.address, fentest::ReturnsValue(step));
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(l.scan, {0, 0, 0, 1}).r0, result);
            // The filters are built in every state: here all ones for no address and no name.
            watch.ExpectChanges({At32(kBlock + l.state, result == 1 ? 6u : 5u),
                                 At32(kBlock + l.scanParameter, 1),
                                 {kAddrBuf, Bytes_(6, 0xFF)},
                                 At32(kBlock + l.addressFilter, kAddrFilled),
                                 {kNameBuf, Bytes_(32, 0xFF)},
                                 At32(kBlock + l.nameFilter, kNameFilled)});
            ExpectCallList({{l.stateStep.address, {}}});
        }
    }
}

TEST_F(TlibConnLayersTest, JoinCopiesSettingsAndDescriptionThenConfigures) {
    Bytes_ desc(192), settings(96);
    for (u32 i = 0; i < 192; i++) desc[i] = static_cast<u8>(i * 3 + 1);
    for (u32 i = 0; i < 96; i++) settings[i] = static_cast<u8>(0x80 + i);
    PlantBytes(kDesc, desc), PlantBytes(kSettings, settings);
    for (const LayerCase& l : kLayers) {
        SCOPED_TRACE(l.name);
        struct Case {
            bool settings;
            u32 state, step, answer, result, newState, configures;
        };
        for (const Case& c : {Case{true, 3, 0, 3, 1, 8, 1}, Case{false, 3, 0, 2, 0, 3, 1},
                              Case{true, 3, 1, 3, 1, 8, 0}, Case{true, 4, 0, 3, 0, 4, 0}}) {
            Plant(l);
            StateOf(l, c.state);
            const u32 work = 0x0216A000, area = 0x0216B000;
            Plant32(kBlock + l.workBuffer, work), Plant32(kBlock + l.descriptionArea, area);
            Fill(work, 100, 0xEE), Fill(area, 192, 0);
            Ov2Double(l.stateStep.address, fentest::ReturnsValue(c.step));
            Manager(ConnMgrApConfigure_routine.address, c.answer);
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(l.join, {kDesc, c.settings ? kSettings : 0, 0x44}).r0, c.result);
            // The settings (or zeros) over the work buffer's head, the description whole, the argument.
            watch.ExpectChanges({At32(kBlock + l.state, c.newState),
                                 {work, c.settings ? Bytes_(settings.begin(), settings.begin() + l.settingsBytes)
                                                   : Bytes_(l.settingsBytes, 0)},
                                 {area, desc},
                                 At32(kBlock + l.joinArgument, 0x44)});
            // The state step first, then (description, settings, argument) in state 3.
            std::vector<fentest::CallRow> calls{{l.stateStep.address, {}}};
            if (c.configures != 0) calls.push_back({ConnMgrApConfigure_routine.address, {area, work, 0x44}});
            ExpectCallList(calls);
            for (bool off : irqOffAtManager) EXPECT_TRUE(off);
        }
    }
}

TEST_F(TlibConnLayersTest, ScanListCopiesAtMostMaxEntriesUnderTheHold) {
    for (const LayerCase& l : kLayers) {
        SCOPED_TRACE(l.name);
        for (auto [count, max, copies] : std::vector<std::tuple<u32, u32, u32>>{
                 {3, 2, 2}, {2, 5, 2}, {0, 4, 0}, {4, 0, 0}, {~0u, 3, 0}, {3, ~0u, 0}}) {
            Plant(l);
            for (u32 i = 0; i < 4; i++) Fill(kEntries + 0x100 * i, 192, 0x10 + i);
            Fill(kList, 192 * 5, 0);
            Returns(ConnMgrApListCount_routine.address, count);
            Fake(ConnMgrApListGet_routine.address, [](u32* r) { return kEntries + 0x100 * r[0]; });
            Fake(ConnMgrApListFreeze_routine.address, [](u32* r) { return 0u; });
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(l.scanList, {kList, max}).r0, count);
            std::vector<ChangedBytes> rows;
            for (u32 i = 0; i < copies; i++) rows.push_back({kList + 192 * i, Bytes_(192, 0x10 + i)});
            watch.ExpectChanges(rows);
            // Held, counted, each entry fetched by its index, let go.
            std::vector<fentest::CallRow> calls{{ConnMgrApListFreeze_routine.address, {1}},
                                                {ConnMgrApListCount_routine.address, {}}};
            for (u32 i = 0; i < copies; i++) calls.push_back({ConnMgrApListGet_routine.address, {i}});
            calls.push_back({ConnMgrApListFreeze_routine.address, {0}});
            ExpectCallList(calls);
        }
    }
    Plant(kLayers[1]);
    StateOf(kLayers[1], 7);
    EXPECT_EQ(CallChanging(TlibConnBState_routine, {}, {}), 7u);
    StateOf(kLayers[1], 0x10007); // the whole word
    EXPECT_EQ(CallChanging(TlibConnBState_routine, {}, {}), 0x10007u);
}

TEST_F(TlibConnLayersTest, ScanEndOfLayerAIsSentInState5Only) {
    for (auto [state, answer, result, newState] : std::vector<std::tuple<u32, u32, u32, u32>>{
             {5, 3, 1, 4}, {5, 1, 0, 5}, {3, 3, 0, 3}, {0x10005, 3, 0, 0x10005}}) {
        Plant(kLayers[0]);
        StateOf(kLayers[0], state);
        Manager(ConnMgrScanControl_routine.address, answer);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibConnAScanEnd_routine, {}).r0, result);
        watch.ExpectChanges({At32(kBlock + kLayers[0].state, newState)});
        // No address and no name: the manager stops the scan.
        ExpectCallList(state == 5 ? std::vector<fentest::CallRow>{{ConnMgrScanControl_routine.address, {0, 0, 0}}}
                                  : std::vector<fentest::CallRow>{});
    }
}

} // namespace
} // namespace conn_layers_test
