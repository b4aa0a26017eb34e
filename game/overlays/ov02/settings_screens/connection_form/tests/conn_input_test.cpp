// The connection form's input and items on the real input checks: the cursor
// moves over rows and buttons, keys and touch, what each item does, the
// automatic flags' dependency and the profile's validation.
#include <gtest/gtest.h>

#include "game/overlays/ov02/settings_screens/connection_form/tests/conn_form_fixture.h"

namespace conn_form_test {
namespace {

class ConnFormInputTest : public ConnFormTest {
protected:
    u32 ScrollTaskRoutine() {
        const u32 node = Peek32(work + kCfScrollTask);
        return node == 0 ? 0 : Peek32(node + kTaskRoutine);
    }
    // A lookup that stores nothing but its division's operands in the hardware divider.
    u32 Lookup(const fen::Routine& routine) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{0x04000280, 0x040002C0}}));
        return result;
    }
};

enum : u32 { L = 0, U = 1, R = 2, D = 3 };
constexpr u32 Cell01 = 2; // row frame (kind 0), flashing (state 1)

struct Move {
    const char* name;
    u32 item, slot, scroll, autoAddress, direction;
    u32 toItem, toSlot, toScroll;
    std::vector<u32> cues;
    u32 task; // the scroll task started
};

TEST_F(ConnFormInputTest, CursorMoves) {
    const Move cases[] = {
        {"up on the name goes to OK", 0, 0, 0, 1, U, 11, 0, 0, {8}, 0},
        {"down on the name to the key", 0, 0, 0, 1, D, 1, 1, 0, {8}, 0},
        {"down in a middle slot: the row's item by its flag", 1, 1, 0, 1, D, 2, 2, 0, {8}, 0},
        {"down by hand lands on no", 1, 1, 0, 0, D, 3, 2, 0, {8}, 0},
        {"up in slot 0 scrolls", 4, 0, 58, 1, U, 4, 0, 58, {19}, kUpTask},
        {"down in slot 3 scrolls", 5, 3, 29, 1, D, 5, 3, 29, {19}, kDownTask},
        {"sideways swaps a choice", 2, 2, 0, 1, R, 3, 2, 0, {8}, 0},
        {"sideways on a row does nothing", 4, 3, 0, 1, L, 4, 3, 0, {}, 0},
        {"no to yes refused by hand", 8, 1, 145, 0, L, 8, 1, 145, {}, 0},
        {"no to yes with automatic addresses", 8, 1, 145, 1, R, 7, 1, 145, {8}, 0},
        {"up on the first server row", 9, 2, 145, 1, U, 8, 1, 145, {8}, 0},
        {"up on the last server row", 10, 3, 145, 1, U, 9, 2, 145, {8}, 0},
        {"down on the last row to the remembered button", 10, 3, 145, 1, D, 12, 3, 145, {8}, 0},
        {"down on OK back to the top", 11, 3, 145, 1, D, 0, 0, 0, {8}, 0},
        {"up on OK: end of the list", 11, 3, 145, 1, U, 11, 3, 145, {9}, 0},
        {"up on a button to the last row", 13, 0, 0, 1, U, 10, 3, 145, {8}, 0},
        {"down on a button: end", 12, 0, 0, 1, D, 12, 0, 0, {9}, 0},
        {"sideways between the buttons", 12, 0, 0, 1, R, 13, 0, 0, {8}, 0},
    };
    for (const Move& c : cases) {
        SCOPED_TRACE(c.name);
        Flags(c.autoAddress, 0);
        Select(c.item, c.slot), SetScroll(c.scroll);
        // The button remembered: 12, but 13 where the move starts on 12 (its own store shows).
        Plant32(work + kCfScrollTask, 0), Put8(work + kCfKeyLatch, 0);
        Put8(work + kCfDownButton, c.item == 12 ? 13 : 12);
        Put8(work + kCfServerMemo, 0x3C); // in the remembered button's halfword: its store is a byte
        cues.clear(), moved.clear();
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormCursorMove_routine, {c.direction});
        // The selection and scroll, the button remembered when on one, the scroll task's node.
        std::vector<ChangedBytes> rows = {At8(kState + kFormItem, c.toItem), At8(kState + kFormSlot, c.toSlot),
                                          At16(kState + kFormScroll, c.toScroll)};
        if (c.item == 12 || c.item == 13) rows.push_back(At8(work + kCfDownButton, c.item));
        if (c.task != 0) rows.push_back(At32(work + kCfScrollTask, Peek32(work + kCfScrollTask)));
        if (c.cues == std::vector<u32>{9}) rows.push_back(At8(work + kCfKeyLatch, 1)); // the end cue's latch
        // A jump of the list redraws it and asks for the background's refresh.
        if (c.toScroll != c.scroll && c.task == 0) rows = Redrawn(watch) + rows;
        ExpectEffect(watch, rows);
        Put8(work + kCfBgRequest, 0);
        EXPECT_EQ(Item(), c.toItem);
        EXPECT_EQ(Slot(), c.toSlot);
        EXPECT_EQ(Scroll(), c.toScroll);
        EXPECT_EQ(cues, c.cues);
        EXPECT_EQ(ScrollTaskRoutine(), c.task);
        if (c.toScroll != c.scroll) {
            EXPECT_EQ(moved, std::vector<u32>{c.toScroll == 0 ? 0u : 55u});
            // The offset is a halfword, though both ends of the list fit in a byte.
            EXPECT_EQ(StoresIn(watch, kState + kFormScroll, kState + kFormScroll + 2),
                      (std::vector<std::vector<u32>>{{kState + kFormScroll, 2, c.toScroll}}));
        }
    }
}

TEST_F(ConnFormInputTest, DownOnTheLastRowGoesToTheButtonLastMovedOn) {
    Flags(1, 0);
    Select(13, 0);
    Call(Ov2ConnFormCursorMove_routine, {D}); // refused, but remembered
    EXPECT_EQ(Peek8(work + kCfDownButton), 13u);
    Call(Ov2ConnFormCursorMove_routine, {U});
    Call(Ov2ConnFormCursorMove_routine, {D});
    EXPECT_EQ(Item(), 13u);
}

TEST_F(ConnFormInputTest, KeysGoToTheFirstMatchAndWaitWhileScrolling) {
    // B closes with exit code 13.
    Keys(0x002 | 0x040);
    Put8(work + kCfExit, 0x5A);
    Put8(work + kCfDragWait, 0x3C); // the byte after the exit code: the code is stored as a byte
    MemoryWatch close = WatchMemory();
    Call(Ov2ConnFormKeys_routine, {});
    ExpectEffect(close, {At8(work + kCfExit, 13), At32(kStepControl + kStepCurrent, Successor(0x02340A24))});
    EXPECT_EQ(cues, std::vector<u32>{7});

    // L held at the bottom cues once per hold; a release clears the latch. The arrow latch in the
    // halfword it shares holds something meanwhile, so a latch stored wider shows.
    cues.clear();
    const u32 arrowLatch = Peek8(work + kCfArrowLatch);
    Put8(work + kCfArrowLatch, 0x3C);
    SetScroll(kFormScrollMax);
    for (int frame = 0; frame < 3; frame++) {
        Keys(0, 0x200);
        CallChanging(Ov2ConnFormKeys_routine, {}, {At8(work + kCfKeyLatch, 1)});
    }
    Keys(0, 0, 0x200);
    CallChanging(Ov2ConnFormKeys_routine, {}, {At8(work + kCfKeyLatch, 0)});
    // Each release clears the latch: R, up, down.
    for (u32 key : {0x100u, 0x040u, 0x080u}) {
        Put8(work + kCfKeyLatch, 1), Keys(0, 0, key);
        CallChanging(Ov2ConnFormKeys_routine, {}, {At8(work + kCfKeyLatch, 0)});
    }
    Put8(work + kCfKeyLatch, 0), Put8(work + kCfArrowLatch, arrowLatch);
    Keys(0, 0x200);
    Call(Ov2ConnFormKeys_routine, {});
    EXPECT_EQ(cues, (std::vector<u32>{9, 9}));

    // R scrolls up one row; while its task runs, keys are ignored.
    cues.clear();
    Keys(0, 0x100);
    MemoryWatch up = WatchMemory();
    Call(Ov2ConnFormKeys_routine, {});
    ExpectEffect(up, {At32(work + kCfScrollTask, Peek32(work + kCfScrollTask))});
    EXPECT_EQ(ScrollTaskRoutine(), kUpTask);
    Select(4, 0);
    Keys(0, 0x080);
    CallChanging(Ov2ConnFormKeys_routine, {}, {});
    EXPECT_EQ(cues, std::vector<u32>{19});

    // Dragging blocks input the same way; the lock word blocks every check.
    Plant32(work + kCfScrollTask, 0), Put8(work + kCfDragging, 1);
    CallChanging(Ov2ConnFormKeys_routine, {}, {});
    Put8(work + kCfDragging, 0), Put16(kInputLock, 0x8000);
    CallChanging(Ov2ConnFormKeys_routine, {}, {});
    Put16(kInputLock, 0);
    MemoryWatch down = WatchMemory();
    Call(Ov2ConnFormKeys_routine, {});
    ExpectEffect(down, {At8(kState + kFormSlot, 1), At8(kState + kFormItem, Item())});
    EXPECT_EQ(Slot(), 1u);
}

TEST_F(ConnFormInputTest, AActivatesTheSelectedItemAndTheOtherKeysMoveOrScroll) {
    // A on cancel: the item's own act (its exit code and the way out).
    Flags(1, 1);
    Select(13, 1), SetScroll(29);
    Plant32(work + kCfFileC, 0x02136000);
    Put8(work + kCfExit, 0), Put8(work + kCfDragWait, 0x3C); // the exit code's neighbour holds something
    Plant32(kStepControl + kStepCurrent, 0);
    Keys(0x001);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormKeys_routine, {});
        ExpectEffect(watch, {At8(work + kCfExit, 13), At32(kStepControl + kStepCurrent, Successor(0x02340C30))});
    }
    EXPECT_EQ(cues, std::vector<u32>{7});
    EXPECT_TRUE(BarLocked());

    struct KeyMove {
        const char* name;
        u32 repeat, item, slot, scroll;
        u32 toItem, toSlot;
        std::vector<u32> cues;
        u32 task;
        bool latch;
    };
    const KeyMove cases[] = {
        {"up in a middle slot to the row above", 0x040, 2, 2, 0, 1, 1, {8}, 0, false},
        {"down to the row below", 0x080, 1, 1, 0, 2, 2, {8}, 0, false},
        {"left swaps a choice", 0x020, 3, 2, 0, 2, 2, {8}, 0, false},
        {"right swaps it back", 0x010, 2, 2, 0, 3, 2, {8}, 0, false},
        {"L scrolls toward the end", 0x200, 4, 0, 0, 4, 0, {19}, kDownTask, false},
        {"R at the top: the end cue", 0x100, 4, 0, 0, 4, 0, {9}, 0, true},
    };
    for (const KeyMove& c : cases) {
        SCOPED_TRACE(c.name);
        UnlockBar();
        Flags(1, 0);
        Select(c.item, c.slot), SetScroll(c.scroll);
        Plant32(work + kCfScrollTask, 0), Put8(work + kCfKeyLatch, 0);
        cues.clear();
        Keys(0, c.repeat);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormKeys_routine, {});
        std::vector<ChangedBytes> rows = {At8(kState + kFormItem, c.toItem), At8(kState + kFormSlot, c.toSlot)};
        if (c.task != 0) rows.push_back(At32(work + kCfScrollTask, Peek32(work + kCfScrollTask)));
        if (c.latch) rows.push_back(At8(work + kCfKeyLatch, 1));
        ExpectEffect(watch, rows);
        EXPECT_EQ(Item(), c.toItem);
        EXPECT_EQ(Slot(), c.toSlot);
        EXPECT_EQ(Scroll(), c.scroll);
        EXPECT_EQ(cues, c.cues);
        EXPECT_EQ(ScrollTaskRoutine(), c.task);
    }
}

struct Hit {
    const char* name;
    u32 x, y, scroll;
    u32 item;
};

TEST_F(ConnFormInputTest, HitTestFindsRowsChoicesAndButtons) {
    const Hit cases[] = {
        {"row 0", 100, 50, 0, 0},
        {"row 1 in slot 1", 100, 40 + 29 + 3, 0, 1},
        {"yes of row 2", 200, 40 + 58 + 5, 0, 2},
        {"no of row 2", 150, 40 + 58 + 5, 0, 3},
        {"between the choices", 185, 40 + 58 + 5, 0, 14},
        {"row 3 in slot 0 after a scroll", 100, 45, 87, 4},
        {"yes of row 6 in slot 3", 200, 40 + 87 + 1, 87, 7},
        {"OK", 10, 180, 0, 11},
        {"cancel", 200, 190, 0, 13},
        {"outside everything", 250, 20, 0, 14},
        {"row 4 in slot 4, past the touchable slots", 100, 40 + 116 + 3, 0, 14},
        {"yes of row 6 in slot 4, past the touchable slots", 200, 40 + 116 + 5, 58, 14},
    };
    for (const Hit& c : cases) {
        SCOPED_TRACE(c.name);
        SetScroll(c.scroll);
        Touch(c.x, c.y);
        EXPECT_EQ(Lookup(Ov2ConnFormHitTest_routine), c.item);
    }
    // Each field of the row rectangle is a halfword: one with a high byte must move the hit as its
    // whole value does, not as its low byte alone would.
    struct Wide {
        const char* name;
        u32 field, value, x, y, item;
    };
    const Wide wide[] = {
        {"x past the screen", 0, 0x140, 100, 50, 14},        // its low byte 64 would hit row 0
        {"y past the screen", 2, 0x128, 100, 50, 14},        // its low byte 40 would hit row 0
        {"width reaching past x 255", 4, 0x1A0, 240, 50, 0}, // its low byte ends the row at 224
        {"height over every slot", 6, 0x11C, 100, 72, 0},    // its low byte 28 gives row 1 in slot 1
    };
    for (const Wide& c : wide) {
        SCOPED_TRACE(c.name);
        const u32 field = kRowRects + 4 + c.field, kept = Peek16(field);
        Put16(field, c.value);
        SetScroll(0);
        Touch(c.x, c.y);
        EXPECT_EQ(Lookup(Ov2ConnFormHitTest_routine), c.item);
        Put16(field, kept);
    }
    NoTouch();
    SetScroll(0);
    EXPECT_EQ(Lookup(Ov2ConnFormHitTest_routine), 14u) << "no new touch";
}

TEST_F(ConnFormInputTest, TouchingAChoiceSelectsFlashesAndSetsItsFlag) {
    Flags(1, 1);
    Touch(150, 40 + 58 + 5); // no of row 2
    PlantBytes(work + kCfFlash, {7, 0, 0, 0});
    Keys(0x001);
    Put8(work + kCfServerMemo, 0x5A);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2ConnFormTouch_routine, {}).r0, 1u);
    // Selected, flashing, its flag and (servers by hand with addresses by hand) the server flag
    // remembered then cleared.
    ExpectEffect(watch, Redrawn(watch) + std::vector{At8(kState + kFormItem, 3), At8(kState + kFormSlot, 2),
                                                     ChangedBytes{work + kCfFlash, {0, 20, 0, 0}},
                                                     At8(kProfile + kWorkFlagA, 0), At8(kProfile + kWorkFlagB, 0),
                                                     At8(work + kCfServerMemo, 1)});
    EXPECT_EQ(cues, std::vector<u32>{6});

    // A refused item: cue 9, nothing else, and the keys are not looked at that frame.
    cues.clear();
    Flags(1, 0);
    Select(0, 0);
    Touch(100, 40 + 87 + 5); // row 3 in slot 3, set automatically
    MemoryWatch refused = WatchMemory();
    Call(Ov2ConnFormKeys_routine, {});
    ExpectEffect(refused, {});
    EXPECT_EQ(cues, std::vector<u32>{9});
    EXPECT_EQ(Item(), 0u);
    EXPECT_EQ(Peek8(work + kCfExit), 0u) << "A was not acted on";
}

TEST_F(ConnFormInputTest, TouchingAServerChoiceFlashesItAndStopsItsPartner) {
    Put8(kProfile + kWorkStatus, 2);
    Flags(1, 0);
    SetScroll(87);
    Touch(150, 40 + 87 + 1); // no of row 6 in slot 3
    PlantBytes(work + kCfFlash, {0, 0, 7, 0});
    Put8(work + kCfServerMemo, 0x5A);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov2ConnFormTouch_routine, {}).r0, 1u);
    ExpectEffect(watch, RedrawnAsLeft(watch) + std::vector{At8(kState + kFormItem, 8), At8(kState + kFormSlot, 3),
                                                           ChangedBytes{work + kCfFlash, {0, 0, 0, 20}},
                                                           At8(kProfile + kWorkFlagB, 0)});
    EXPECT_EQ(Item(), 8u);
    EXPECT_EQ(cues, std::vector<u32>{6});
    EXPECT_EQ(Peek8(work + kCfExit), 0u) << "a choice leaves the form open";
}

TEST_F(ConnFormInputTest, ReselectTakesTheItemOfTheRowUnderTheSlot) {
    struct Case {
        u32 item, slot, scroll, autoAddress, autoServer, toItem;
    } cases[] = {
        {0, 2, 0, 1, 0, 2},  {0, 2, 0, 0, 1, 3},    // row 2 by the address flag
        {0, 3, 87, 0, 1, 7}, {0, 3, 87, 1, 0, 8},   // row 6 by the server flag
        {0, 1, 87, 0, 0, 5}, {12, 3, 87, 0, 0, 12}, // row 4 from the table; a button stays
    };
    for (const Case& c : cases) {
        Flags(c.autoAddress, c.autoServer);
        Select(c.item, c.slot), SetScroll(c.scroll);
        // The item only (a button kept, not stored); the divider's operands of the row lookup.
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormReselect_routine, {});
        ExpectEffect(watch, c.item == c.toItem ? std::vector<ChangedBytes>{}
                                               : std::vector<ChangedBytes>{At8(kState + kFormItem, c.toItem)});
        EXPECT_EQ(Item(), c.toItem) << c.slot << " " << c.scroll;
    }
}

TEST_F(ConnFormInputTest, ItemsAvailability) {
    struct Case {
        u32 setupKind, autoAddress, autoServer;
        std::vector<u32> enabled; // items 0 to 13
    } cases[] = {
        {0, 0, 0, {1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1}},
        {1, 1, 1, {0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1}},
        {2, 1, 0, {0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1}},
        {3, 0, 1, {1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setupKind);
        Put8(kProfile + kWorkStatus, c.setupKind);
        Flags(c.autoAddress, c.autoServer);
        std::vector<u32> got;
        for (u32 item = 0; item < 14; item++) got.push_back(CallChanging(Ov2ConnFormItemEnabled_routine, {item}, {}));
        EXPECT_EQ(got, c.enabled);
    }
}

TEST_F(ConnFormInputTest, AutomaticServersFollowTheAddressFlagAndComeBack) {
    Flags(1, 1);
    Put8(work + kCfServerMemo, 0x5A);
    CallChanging(Ov2ConnFormAutoAddressSet_routine, {1}, {}); // already on: nothing
    {
        // Off: the server flag remembered, both flags cleared, the rows redrawn.
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormAutoAddressSet_routine, {0});
        ExpectEffect(watch, Redrawn(watch) + std::vector{At8(kProfile + kWorkFlagA, 0), At8(kProfile + kWorkFlagB, 0),
                                                         At8(work + kCfServerMemo, 1)});
    }
    {
        // On again: the remembered server flag restored.
        Put8(kProfile + kWorkFlagB, 0x5A), Put8(work + kCfBgRequest, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormAutoAddressSet_routine, {1});
        ExpectEffect(watch,
                     Redrawn(watch) + std::vector{At8(kProfile + kWorkFlagA, 1), At8(kProfile + kWorkFlagB, 1)});
    }
    {
        Put8(work + kCfBgRequest, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormAutoServerSet_routine, {0});
        ExpectEffect(watch,
                     Redrawn(watch) + std::vector{At8(kProfile + kWorkFlagB, 0), At8(work + kCfServerMemo, 0)});
    }
    Call(Ov2ConnFormAutoAddressSet_routine, {0});
    Call(Ov2ConnFormAutoAddressSet_routine, {1});
    EXPECT_EQ(Peek8(kProfile + kWorkFlagB), 0u);
    EXPECT_EQ(Clears(), 5u) << "every change redraws";
}

struct Profile {
    const char* name;
    std::string label;
    u32 autoAddress, autoServer;
    std::vector<u8> address, gateway, mask, serverA, serverB;
    u32 valid;
    std::vector<u32> classChecked; // the fields handed to the class check, in order
    bool hostChecked;
};

TEST_F(ConnFormInputTest, Validation) {
    const u32 a = kWorkAddress, g = kWorkGateway, sa = kWorkServerA, sb = kWorkServerB;
    const std::vector<u8> good = {10, 0, 0, 5}, mask = {255, 255, 255, 0};
    const Profile cases[] = {
        {"empty name", "", 1, 1, good, good, mask, good, good, 0, {}, false},
        {"automatic everything",
         "n",
         1,
         1,
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         mask,
         {0, 0, 0, 0},
         {0, 0, 0, 0},
         1,
         {},
         false},
        {"one valid server is enough", "n", 1, 0, good, good, mask, {0, 1, 1, 1}, {223, 1, 1, 1}, 1, {sa, sb}, false},
        {"no valid server", "n", 1, 0, good, good, mask, {127, 0, 0, 1}, {224, 1, 1, 1}, 0, {sa, sb}, false},
        {"address by hand", "n", 0, 1, {1, 2, 3, 4}, good, mask, good, good, 1, {a, g}, true},
        {"address class 0", "n", 0, 1, {0, 2, 3, 4}, good, mask, good, good, 0, {a}, false},
        {"gateway 224", "n", 0, 1, good, {224, 0, 0, 1}, mask, good, good, 0, {a, g}, false},
        {"no host bits outside the mask", "n", 0, 1, {10, 0, 0, 0}, good, mask, good, good, 0, {a, g}, true},
    };
    for (const Profile& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(kProfile + kWorkName, 32, 0);
        PlantString(kProfile + kWorkName, c.label);
        Flags(c.autoAddress, c.autoServer);
        PlantBytes(kProfile + kWorkAddress, c.address), PlantBytes(kProfile + kWorkGateway, c.gateway);
        PlantBytes(kProfile + kWorkMask, c.mask);
        PlantBytes(kProfile + kWorkServerA, c.serverA), PlantBytes(kProfile + kWorkServerB, c.serverB);
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(CallChanging(Ov2ConnFormValidate_routine, {}, {}), c.valid) << "and it only reads";
        // A failed check ends the validation: no later field is looked at.
        std::vector<ArgList> classRows;
        for (u32 field : c.classChecked) classRows.push_back({kProfile + field});
        ExpectCallsTo(SvcAuxAddressClassValid_routine.address, classRows, from);
        ExpectCallsTo(SvcAuxHostAddressValid_routine.address,
                      c.hostChecked ? std::vector<ArgList>{{kProfile + a, kProfile + kWorkMask}}
                                    : std::vector<ArgList>{},
                      from);
    }
}

struct Use {
    const char* name;
    u32 item;
    bool valid;
    u32 exit;
    std::vector<u32> cues;
    u32 next;     // 0: none
    u32 palettes; // the button's palette routine called with file C and this palette
};

TEST_F(ConnFormInputTest, UsingItems) {
    const Use cases[] = {
        {"yes on automatic addresses already on: no change", 2, true, 0, {6}, 0, 0},
        {"a field row closes the form", 1, true, 1, {6}, 0x02340C30, 0},
        {"OK on a valid profile", 11, true, 11, {6}, 0x02340C30, 5},
        {"Test on a valid profile", 12, true, 12, {14}, 0x02340C30, 6},
        {"OK refused: the message instead", 11, false, 11, {9}, 0x02340C28, 5},
        {"cancel never validates", 13, false, 13, {7}, 0x02340C30, 0x87},
        {"unavailable item", 9, true, 0, {9}, 0, 0},
        {"no item of the form: its code kept, nothing else", 14, true, 14, {}, 0, 0},
    };
    for (const Use& c : cases) {
        SCOPED_TRACE(c.name);
        Flags(1, 1);
        Fill(kProfile + kWorkName, 32, 0);
        if (c.valid) PlantString(kProfile + kWorkName, "net");
        Put8(work + kCfExit, 0);
        Plant32(kStepControl + kStepCurrent, 0);
        Plant32(work + kCfFileC, 0x02136000);
        Select(c.item, 1), SetScroll(29);
        cues.clear(), panels.clear(), UnlockBar();
        ForgetCalls();
        if (c.exit == 0) Put8(work + kCfExit, 0x5A);
        const std::vector<u32> headers = HeapHeaders();
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormActivate_routine, {c.item});
        {
            std::vector<ChangedBytes> rows;
            if (c.exit != 0) rows.push_back(At8(work + kCfExit, c.exit));
            if (c.next != 0) rows.push_back(At32(kStepControl + kStepCurrent, Successor(c.next)));
            if (c.next == 0x02340C28) rows = HeapBookkeeping(kArena, headers) + PanelAsLeft(watch) + rows;
            if (c.item == 1) rows = Redrawn(watch) + rows; // the row drawn flashing
            ExpectEffect(watch, rows);
        }
        Put8(work + kCfBgRequest, 0);
        if (c.exit == 0) Put8(work + kCfExit, 0);
        EXPECT_EQ(Peek8(work + kCfExit), c.exit);
        EXPECT_EQ(cues, c.cues);
        EXPECT_EQ(NextStep(), c.next == 0 ? 0 : Successor(c.next));
        EXPECT_EQ(BarLocked(), c.next == 0x02340C30);
        EXPECT_EQ(Clears(), 0u);
        const auto palette = CallsTo(kPaletteRoutine);
        ASSERT_EQ(palette.size(), c.palettes == 0 ? 0u : 1u);
        if (c.palettes != 0) {
            EXPECT_EQ((std::vector<u32>{palette[0].r0, palette[0].r1, palette[0].r2}),
                      (std::vector<u32>{0x02136000, c.palettes, c.palettes}));
        }
        // Message 6 as a kind 1 panel in mode 1, no digit.
        EXPECT_EQ(panels,
                  (c.next == 0x02340C28 ? std::vector<Panel>{{6, 1, 1, 0xFFFFFFFF, 0}} : std::vector<Panel>{}));
        if (c.item == 1) {
            EXPECT_EQ(ObjCell(0), Cell01) << "the key row, slot 0, drawn flashing";
        }
    }
}

} // namespace
} // namespace conn_form_test
