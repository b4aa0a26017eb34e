// The picture window frame by frame: descriptors handed in open, draw, redraw
// and close it; pictures that are missing or empty; the creation fields.
#include "game/main/windows/tests/kinds_fixture.h"

namespace picture_window_test {
namespace {
using namespace winkindstest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

// A descriptor as the descriptor init leaves it.
std::vector<u8> InitDescriptor() { return {0, 0, 0xFE, 0, 2, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}; }

constexpr u32 kFixedTemplate = 0x02120000, kDescA = 0x02120100, kDescB = 0x02120200;
constexpr u32 kLoad = Rec16LoadPicture_routine.address;

class PictureWindowTest : public KindsTest {
protected:
    // Each frame's stores of the state word whole and of the flag bytes alone: a state stored as a
    // halfword keeps the old word's upper half, a flag as a halfword clears its neighbour.
    static u32 FieldWidth(u32 o) {
        return o == kPicState ? 4 : o == kPicShowRequest || o == kPicCloseRequest ? 1 : 0;
    }
    void Frame() { FrameCheckingWidths(kPicObjectSize, FieldWidth); }
    void SetUp() override {
        KindsTest::SetUp();
        Plant32(0x0202F648, Template(kFixedTemplate, 1, 2, 10, 6, 0, 0));
        Plant32(0x0202F64C, WinKindGHandler_routine.address);
        // The descriptor routines, modelled on the host.
        Fake(Rec16Init_routine.address, [](u32* r) {
            RecompWrite16(r[0], 0);
            RecompWrite8(r[0] + 2, 0xFE);
            RecompWrite8(r[0] + 3, 0);
            RecompWrite32(r[0] + 4, 2);
            RecompWrite32(r[0] + 8, 9);
            RecompWrite32(r[0] + 12, 0);
        });
        Fake(Rec16HasPicture_routine.address,
             [](u32* r) { return RecompRead16(r[0]) != 0 && RecompRead8(r[0] + 2) != 0xFE ? 1u : 0u; });
        Fake(kLoad, [this](u32* r) {
            if (!pictureFound) return 0u;
            RecompWrite8(r[0] + 14, 0x3C);
            return 1u;
        });
        for (u32 a : {TextWindowSetPaletteRow_routine.address, TextWindowDrawImage_routine.address}) Spy(a);
        Descriptor(kDescA, 40, 3, 7);
        Descriptor(kDescB, 41, 0x1000C, 0x20001); // the place's words pass on whole: both above 0xFFFF
    }
    void Descriptor(u32 at, u16 picture, u32 x, u32 y) {
        Fill(at, kPicDescSize, 0);
        Put16(at, picture);
        Plant32(at + kPicDescX, x);
        Plant32(at + kPicDescY, y);
    }
    void Create(u32 screen = 1, u32 bank = 3, u32 frameChoice = 1) {
        id = Call(WinKindGCreate_routine, {screen, bank, frameChoice}).r0;
        obj = Object(id);
    }
    u32 State() { return Peek32(obj + kPicState); }
    // One frame whole (the descriptor doubles' own stores are theirs; what they change shows).
    void FrameChanging(const std::vector<ChangedBytes>& rows) {
        fentest::MemoryWatch watch = WatchMemory();
        Frame();
        watch.ExpectChanges(rows);
        // The frame under this watch checks no widths itself: the object's fields here.
        const u32 object = obj;
        watch.ExpectFieldWidths([object](u32 a) -> u32 {
            return a >= object && a < object + kPicObjectSize ? FieldWidth(a - object) : 0;
        });
    }
    // A descriptor as shown after loading: the loader leaves the slot byte.
    std::vector<u8> Loaded(u32 desc) {
        std::vector<u8> bytes = Bytes(desc, kPicDescSize);
        bytes[kPicDescSlotByte] = 0x3C;
        return bytes;
    }
    // The last placement: (x, y) of WindowMoveTo.
    std::pair<u32, u32> Placed() {
        const auto moves = CallsTo(WindowMoveTo_routine.address);
        EXPECT_FALSE(moves.empty());
        return moves.empty() ? std::pair<u32, u32>{} : std::pair{moves.back().r1, moves.back().r2};
    }

    bool pictureFound = true;
    u32 id = 0, obj = 0;
};

TEST_F(PictureWindowTest, CreationFillsTheTemplateAndTheObject) {
    for (u32 choice : {1u, 0u}) {
        SCOPED_TRACE(choice);
        created.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Create(1, 5, choice);
        // The slot is the window module's; the object's fields and both descriptors initialised, the rest
        // as allocated.
        watch.ExpectChanges(watch.AsLeftWithin({{kSlots, kSlots + winkindstest::kSlotCount * kSlotSize}}) +
                            std::vector{At8(obj + kPicId, id), At32(obj + kPicState, 0),
                                        ChangedBytes{obj + kPicShown, InitDescriptor()},
                                        ChangedBytes{obj + kPicPending, InitDescriptor()},
                                        At8(obj + kPicShowRequest, 0), At8(obj + kPicCloseRequest, 0),
                                        At8(obj + kPicFrameChoice, choice), At32(obj + kPicBank, 5)});
        ASSERT_EQ(created.size(), 1u);
        const auto& tpl = created[0].tpl;
        EXPECT_EQ(Peek32(Slot(id) + kTplRoutine), WinKindGHandler_routine.address);
        EXPECT_EQ(tpl[kTplLayer], 1u);
        EXPECT_EQ(static_cast<s8>(tpl[kTplStyle]), choice ? -4 : -7);
        EXPECT_EQ(tpl[kTplX], 1u);
        EXPECT_EQ(tpl[kTplWidth], 10u);
        EXPECT_EQ(Peek32(Slot(id) + kTplObject), obj);
        EXPECT_EQ(created[0].mode, kCreateMode);
        ASSERT_FALSE(allocations.empty());
        EXPECT_EQ(allocations.back().size, 896u);
        EXPECT_EQ(allocations.back().kind, kKindMemory) << "the kind objects' memory kind";
        EXPECT_EQ(Peek8(obj + kPicId), id);
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Peek32(obj + kPicBank), 5u);
        EXPECT_EQ(Peek8(obj + kPicFrameChoice), choice);
        EXPECT_EQ(Peek8(obj + kPicShowRequest) | Peek8(obj + kPicCloseRequest), 0u);
        for (u32 desc : {kPicShown, kPicPending}) {
            EXPECT_EQ(Peek8(obj + desc + 2), 0xFEu) << "initialised descriptor at +" << desc;
            EXPECT_EQ(Peek32(obj + desc + kPicDescX), 2u);
        }
    }
}

TEST_F(PictureWindowTest, CreationWithoutAFreeSlotGivesMinusTwo) {
    Fake(WindowCreate_routine.address, [](u32*) { return kNoFreeSlot; });
    EXPECT_EQ(Call(WinKindGCreate_routine, {1, 5, 1}).r0, kNoFreeSlot) << "the id byte, sign-extended";
    ASSERT_FALSE(allocations.empty());
    EXPECT_EQ(Peek8(allocations.back().at + kPicId), 0xFEu);
}

TEST_F(PictureWindowTest, ADescriptorOpensLoadsAndDrawsThePicture) {
    Create(0, 3, 1);
    Wait(WindowOpenVeneerB_routine, 1);
    // Nothing to show: the show request byte alone is read, not its neighbour.
    Put8(obj + kPicCloseRequest, 1);
    FrameChanging({});
    Put8(obj + kPicCloseRequest, 0);
    // The descriptor copied to the pending one, the show request, a hidden window opening.
    CallChanging(WinKindGUpdate_routine, {id, kDescA},
                 {ChangedBytes{obj + kPicPending, Bytes(kDescA, kPicDescSize)}, At8(obj + kPicShowRequest, 1),
                  At32(obj + kPicState, 1)});
    EXPECT_EQ(CallChanging(WinKindGIsBusy_routine, {id}, {}), 1u);
    FrameChanging({}); // the window is still opening
    EXPECT_TRUE(CallsTo(kLoad).empty());
    fentest::callLog.calls.clear();
    // Opened and drawn in one frame: the request taken, the pending descriptor shown, the loader's
    // slot byte mirrored into the slot, shown and choosing; the picture's colours at bank 3 x 16, its
    // pixels, the framed style, the descriptor's place.
    Plant32(Slot(id) + kSlotStatus, 0x12345678);
    FrameChanging({At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicShown, Loaded(kDescA)},
                   At8(Slot(id) + kSlotMirrored, 0x3C), At32(obj + kPicState, 3),
                   At32(Slot(id) + kSlotStatus, kStatusChoosing)});
    ExpectCallList({{WindowOpenVeneerB_routine.address, {id}},
                    {Rec16HasPicture_routine.address, {obj + kPicShown}},
                    {kLoad, {obj + kPicShown, obj + kPicColours}},
                    {TextWindowSetPaletteRow_routine.address, {id, obj + kPicColours, 48}},
                    {TextWindowDrawImage_routine.address, {id, obj + kPicPixels, 3}},
                    {WindowSetStyle_routine.address, {id, static_cast<u32>(-4)}},
                    {WindowMoveTo_routine.address, {id, 3, 7}}});
    EXPECT_EQ(CallChanging(WinKindGIsBusy_routine, {id}, {}), 0u);

    // Two descriptors in one frame: only the second is drawn, in the next frame.
    Call(WinKindGUpdate_routine, {id, kDescA});
    // A shown window keeps its state.
    CallChanging(WinKindGUpdate_routine, {id, kDescB},
                 {ChangedBytes{obj + kPicPending, Bytes(kDescB, kPicDescSize)}, At8(obj + kPicShowRequest, 1)});
    FrameChanging({At32(obj + kPicState, 2)});
    FrameChanging({At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicShown, Loaded(kDescB)},
                   At8(Slot(id) + kSlotMirrored, 0x3C), At32(obj + kPicState, 3),
                   At32(Slot(id) + kSlotStatus, kStatusChoosing)});
    ExpectCallsTo(kLoad, {{obj + kPicShown, obj + kPicColours}, {obj + kPicShown, obj + kPicColours}});
    EXPECT_EQ(Placed(), std::make_pair(0x1000Cu, 0x20001u));

    // A missing picture: an empty plain frame at the descriptor's place.
    pictureFound = false;
    fentest::callLog.calls.clear();
    Call(WinKindGUpdate_routine, {id, kDescA});
    Frame();
    // Nothing mirrored into the slot.
    FrameChanging({At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicShown, Bytes(kDescA, kPicDescSize)},
                   At32(obj + kPicState, 3), At32(Slot(id) + kSlotStatus, kStatusChoosing)});
    ExpectCallList({{SlotObjectById_routine.address, {id}}, // the update
                    {Rec16HasPicture_routine.address, {obj + kPicShown}},
                    {kLoad, {obj + kPicShown, obj + kPicColours}},
                    {WindowEraseCells_routine.address, {id}},
                    {WindowClearContent_routine.address, {id}},
                    {WindowSetStyle_routine.address, {id, 0}},
                    {WindowMoveTo_routine.address, {id, 3, 7}}});
    // Its place passes on whole as well.
    Call(WinKindGUpdate_routine, {id, kDescB});
    Frame();
    Frame();
    EXPECT_EQ(Placed(), std::make_pair(0x1000Cu, 0x20001u));
}

TEST_F(PictureWindowTest, EmptyDescriptorsAndWithdrawalsClose) {
    // The frame choice byte after the close request is 1: a close request cleared a halfword wide shows.
    Create(0, 2, 1);
    Wait(WindowHide_routine, 1);
    // The default descriptor is empty: the window opens and closes again.
    const size_t inits = CallsTo(Rec16Init_routine.address).size();
    Call(WinKindGUpdate_routine, {id, 0});
    EXPECT_EQ(CallsTo(Rec16Init_routine.address).size(), inits + 1) << "no descriptor: the default one";
    EXPECT_EQ(Peek32(obj + kPicPending + 8), 9u);
    // Opened and shown in one frame with nothing to draw: the close asked for, closing; the hide
    // waited for; then the shown descriptor reset, hidden and closed.
    Plant32(Slot(id) + kSlotStatus, 0x12345678);
    const std::vector<ChangedBytes> frames[] = {
        {At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicShown, InitDescriptor()},
         At8(obj + kPicCloseRequest, 1), At32(obj + kPicState, 4), At32(Slot(id) + kSlotStatus, kStatusChoosing)},
        {},
        {At8(obj + kPicCloseRequest, 0), At32(obj + kPicState, 0), At32(Slot(id) + kSlotStatus, kStatusClosed)},
    };
    for (size_t i = 0; i < std::size(frames); i++) {
        SCOPED_TRACE(i);
        if (i == 2) Plant32(Slot(id) + kSlotStatus, 0x5A5AFFFF); // stale upper bytes under the closed status
        FrameChanging(frames[i]);
    }
    EXPECT_TRUE(CallsTo(kLoad).empty());
    ExpectCallsTo(WindowHide_routine, {{id}, {id}}); // the frame that waited, then the one that closed
    // Busy while opening or drawing only.
    for (u32 state : {0u, 1u, 2u, 3u, 4u, 5u, 0x10001u}) { // the state is the whole word
        SCOPED_TRACE(state);
        Plant32(obj + kPicState, state);
        EXPECT_EQ(CallChanging(WinKindGIsBusy_routine, {id}, {}), state == 1 || state == 2 ? 1u : 0u);
    }
    Plant32(obj + kPicState, 0);

    // Withdrawing from a hidden window asks nothing of it: a close request left standing beside the show
    // request stays as it was.
    Put8(obj + kPicShowRequest, 1);
    Put8(obj + kPicCloseRequest, 0x5A);
    PlantDistinct(obj + kPicPending, kPicDescSize, 9);
    CallChanging(WinKindGSet_routine, {id},
                 {At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicPending, InitDescriptor()}});
    Put8(obj + kPicCloseRequest, 0);
    FrameChanging({});
    // A show request the hidden window finds opens it, the result word whole and the close request
    // beside the show request kept.
    Put8(obj + kPicShowRequest, 1);
    Put8(obj + kPicCloseRequest, 1);
    Plant32(Slot(id) + kSlotStatus, 0x12345678);
    Wait(WindowOpenVeneerB_routine, 1);
    FrameChanging(
        {At8(obj + kPicShowRequest, 0), At32(obj + kPicState, 1), At32(Slot(id) + kSlotStatus, kStatusChoosing)});
    Put8(obj + kPicCloseRequest, 0);
    Plant32(obj + kPicState, 0);

    // The handler takes the whole state word: one whose low half alone is the drawing state does nothing.
    Plant32(obj + kPicState, 0x10002);
    fentest::callLog.calls.clear();
    FrameChanging({});
    EXPECT_TRUE(CallsTo(Rec16HasPicture_routine.address).empty());
    EXPECT_TRUE(CallsTo(WindowOpenVeneerB_routine.address).empty());
    // Nor is one whose low half alone is the hidden state hidden: a withdrawal asks it to close.
    Plant32(obj + kPicState, 0x10000);
    Put8(obj + kPicShowRequest, 1);
    CallChanging(WinKindGSet_routine, {id},
                 {At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicPending, InitDescriptor()},
                  At8(obj + kPicCloseRequest, 1)});
    Put8(obj + kPicCloseRequest, 0);
    // A state word with an upper half is neither drawing nor shown: a descriptor opens the window.
    Plant32(obj + kPicState, 0x10003);
    Call(WinKindGUpdate_routine, {id, kDescA});
    EXPECT_EQ(State(), 1u);
    Plant32(obj + kPicState, 0);

    // Withdrawn while a redraw waits: the drawing step takes the show request and nothing else, so the
    // close request beside it closes the window without a load.
    Call(WinKindGUpdate_routine, {id, kDescA});
    Frame();
    ASSERT_EQ(State(), 3u);
    Call(WinKindGUpdate_routine, {id, kDescB});
    Frame();
    ASSERT_EQ(State(), 2u);
    Call(WinKindGSet_routine, {id});
    fentest::callLog.calls.clear();
    FrameChanging(
        {At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicShown, InitDescriptor()}, At32(obj + kPicState, 4)});
    EXPECT_TRUE(CallsTo(kLoad).empty());
    EXPECT_TRUE(CallsTo(Rec16HasPicture_routine.address).empty());
    Frame();
    ASSERT_EQ(State(), 0u);

    // Withdrawing a shown picture closes the window; a new descriptor during
    // the closing step turns it back to opening.
    Call(WinKindGUpdate_routine, {id, kDescA});
    Frame();
    EXPECT_EQ(State(), 3u);
    CallChanging(WinKindGSet_routine, {id},
                 {At8(obj + kPicShowRequest, 0), ChangedBytes{obj + kPicPending, InitDescriptor()},
                  At8(obj + kPicCloseRequest, 1)});
    Wait(WindowHide_routine, 3);
    Frame();
    EXPECT_EQ(State(), 4u);
    Frame();
    Call(WinKindGUpdate_routine, {id, kDescB});
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(Call(WinKindGIsBusy_routine, {id}).r0, 1u);

    CallChanging(WinKindGClose_routine, {id}, {}); // the heap's and the window module's
    EXPECT_EQ(freed, std::vector<u32>{obj});
    EXPECT_FALSE(slotUsed[id]);
}

} // namespace
} // namespace picture_window_test
