// The kind-change screen's small routines: the menu is erased and closed
// (its entries and object freed by the real menu close) only when there is
// one, the text box is opened only when it is closed, and choosing a member
// record keeps the real record address and a copy of its name.
#include <string>
#include <vector>

#include "game/overlays/ov16/tests/kind_change_fixture.h"

namespace small_test {
namespace {
using namespace ov16test;

constexpr u32 kRosterCell = 0x02140000, kRoster = 0x02141000;

class KindChangeSmallTest : public KindChangeScreenTest {};

TEST_F(KindChangeSmallTest, MenuCloseActsOnlyOnAnOpenMenu) {
    Spy(WindowEraseCells_routine.address);
    Spy(MemFree_routine.address);
    Spy(WindowClose_routine.address);
    struct Case {
        u32 idByte, id;
    } cases[] = {{6, 6}, {0xF9, 0xFFFFFFF9}, {kNoWindow, kNoWindowWord}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(kState + kStMenu, c.idByte);
        const u32 object = kSlots + windows::kSlotSize * c.id + windows::kSlotObject;
        Plant32(object, 0x02150000);
        Plant32(0x02150000 + 408, 0x02151000); // the menu's entries
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov16MenuClose_routine, {});
        watch.ExpectChanges({fentest::At8(kState + kStMenu, kNoWindow)}); // the menu's byte alone
        if (c.idByte == kNoWindow) {
            EXPECT_TRUE(CallOrder().empty());
            continue;
        }
        EXPECT_EQ(CallOrder(), (std::vector<u32>{WindowEraseCells_routine.address, MemFree_routine.address,
                                                 MemFree_routine.address, WindowClose_routine.address}));
        EXPECT_EQ(CallsTo(WindowEraseCells_routine.address).at(0).r0, c.id);
        EXPECT_EQ(CallsTo(MemFree_routine.address).at(0).r0, 0x02151000u) << "MenuBClose on the menu's own object";
        EXPECT_EQ(CallsTo(MemFree_routine.address).at(1).r0, 0x02150000u);
        EXPECT_EQ(CallsTo(WindowClose_routine.address).at(0).r0, c.id);
    }
}

TEST_F(KindChangeSmallTest, TextBoxIsOpenedOnlyWhenClosed) {
    Returns(TextBoxCreate_routine.address, 0x0B);
    for (u32 before : {kNoWindow, 0x03u, 0xF0u}) {
        ForgetCalls();
        Put8(kState + kStTextBox, before);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov16TextBoxEnsure_routine, {0x77}); // no arguments: whatever r0 the caller leaves
        watch.ExpectChanges({fentest::At8(kState + kStTextBox, before == kNoWindow ? 0x0B : before)});
        const auto create = CallsTo(TextBoxCreate_routine.address);
        ASSERT_EQ(create.size(), before == kNoWindow ? 1u : 0u) << before;
        if (before == kNoWindow) {
            EXPECT_EQ(create[0].r0, 0u) << "the default template";
            EXPECT_EQ(Peek8(kState + kStTextBox), 0x0Bu);
        } else {
            EXPECT_EQ(Peek8(kState + kStTextBox), before);
        }
    }
}

TEST_F(KindChangeSmallTest, EntrySelectKeepsTheRecordAndItsName) {
    Plant32(0x020555CC, kRosterCell);
    Plant32(kRosterCell, kRoster);
    for (u32 id : {0u, 3u, 17u}) {
        Fill(kState + kStName, 16, 0xEE);
        const u32 record = kRoster + 68 * id;
        PlantString(record + kEntryName, id == 3 ? "Ashwyn" : "Bramblekit");
        const std::string name = id == 3 ? "Ashwyn" : "Bramblekit";
        fentest::ChangedBytes copy{kState + kStName, std::vector<u8>(name.begin(), name.end())};
        copy.bytes.push_back(0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov16EntrySelect_routine, {id});
        // The record's word and the name to its terminator, nothing past it.
        watch.ExpectChanges({fentest::At32(kState + kStEntry, record), copy});
        EXPECT_EQ(Peek32(kState + kStEntry), record) << id;
        EXPECT_EQ(String(kState + kStName), id == 3 ? "Ashwyn" : "Bramblekit");
        EXPECT_EQ(Peek8(kState + kStName + (id == 3 ? 7 : 11)), 0xEEu) << "the terminator ends the copy";
    }
}

} // namespace
} // namespace small_test
