// The reference counts per row and kind, the request queue and its service.
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov29.h"
#include "game/overlays/ov10/display_effects/tests/fx_fields.h"

namespace fx_queue_test {
namespace {
using fen::s32;
using fen::u32;
using fen::u8;
using namespace fxtest;

constexpr u32 kAnim = 0x02119600;
constexpr u32 kNone = 0xFFFFFFFF;

class FxQueueTest : public FxFieldsTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        for (u32 e = 0; e < 8; e++) Ref(e % 4, e / 4, kNone, 0);
        // The queue's entries hold garbage but for their type words: all four free.
        PlantDistinct(kQueue, 132);
        PlantZero(kQueue, 4);
        for (u32 e = 0; e < 4; e++) PlantZero(Entry(e / 2, e % 2), 4);
        Fake(LayerAnimSlotData_routine.address, [](u32*) { return kAnim; });
        Plant32(kAnim + 8, 1);
        Plant32(kAnim + 12, 1);
        Spy(LayerBlocksLoad_routine.address);
        Spy(SetScreenMode_routine.address);
    }
    void Ref(u32 column, u32 row, u32 key, u32 count) {
        Plant32(kRefTable + 32 * row + 8 * column, key);
        Plant32(kRefTable + 32 * row + 8 * column + 4, count);
    }
    u32 Key(u32 column, u32 row) { return Peek32(kRefTable + 32 * row + 8 * column); }
    u32 Uses(u32 column, u32 row) { return Peek32(kRefTable + 32 * row + 8 * column + 4); }
    static constexpr u32 Entry(u32 row, u32 e) { return kQueue + 4 + 64 * row + 32 * e; }
    void Layer(u32 h, u32 kind, u32 file, u32 offset, u32 row) {
        Call(Ov10FxLayerRegister_routine, {h, kind, file, offset}, {row});
    }
    // A registration whose whole effect on the table and the queue is `rows`; a request
    // pushed to `pushed` carries the two fields the routine leaves unset as its frame held them.
    void LayerSeeing(u32 h, u32 kind, u32 file, u32 offset, u32 row, std::vector<fentest::ChangedBytes> rows,
                     u32 pushed = 0) {
        fentest::MemoryWatch watch = WatchMemory();
        Layer(h, kind, file, offset, row);
        if (pushed) rows = rows + watch.AsLeftWithin({{pushed + 4, pushed + 6}, {pushed + 12, pushed + 16}});
        watch.ExpectChangesWithin({{kRefTable, kRefTable + 64}, {kQueue, kQueue + 132}}, rows);
    }
    // A layer request's fields: type, resource handle, row, flag, no A or B, the offset.
    static std::vector<fentest::ChangedBytes> Request(u32 q, u32 type, u32 h, u32 row, u32 flag, u32 offset) {
        return {fentest::At32(q, type),       fentest::At16(q + 6, h),      fentest::At32(q + 8, row),
                fentest::At32(q + 16, flag),  fentest::At32(q + 20, kNone), fentest::At32(q + 24, kNone),
                fentest::At32(q + 28, offset)};
    }
    std::vector<fentest::ChangedBytes> RefRow(u32 column, u32 row, u32 key, u32 uses) {
        return {fentest::At32(kRefTable + 32 * row + 8 * column, key),
                fentest::At32(kRefTable + 32 * row + 8 * column + 4, uses)};
    }
};

TEST_F(FxQueueTest, ReferenceEntryPrimitives) {
    Ref(0, 1, 500, 2);
    Ref(1, 1, 600, 0);
    Ref(2, 1, 700, 0);
    Ref(3, 1, kNone, 0);
    struct Case {
        u32 kind, key, want;
    };
    // clang-format off
    const Case cases[] = {
        {3, 500, 0xFFFFFFFE},   // already registered
        {3, 501, kNone},        // column 0 busy with another file
        {4, 601, 1},            // free whatever its key says
        {5, 9,   2},
        {0, 9,   2},
        {6, 9,   3},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(CallChanging(Ov10FxRefClaim_routine, {c.kind, c.key, 1}, {}), c.want) << c.kind;
    // An entry in use keeps its key; a key no entry holds adds no use.
    const u32 entry11 = kRefTable + 32 + 8;
    const struct {
        const fen::Routine& routine;
        u32 a0, a1, a2;
        std::vector<fentest::ChangedBytes> changes;
    } writes[] = {
        {Ov10FxRefSetKey_routine, 0, 999, 1, {}},
        {Ov10FxRefSetKey_routine, 1, 999, 1, {fentest::At32(entry11, 999)}},
        {Ov10FxRefAddUse_routine, 999, 1, 0, {fentest::At32(entry11 + 4, 1)}},
        {Ov10FxRefAddUse_routine, 12345, 1, 0, {}},
        // The last column, and a count that is not the first.
        {Ov10FxRefSetKey_routine, 3, 777, 1, {fentest::At32(kRefTable + 32 + 24, 777)}},
        {Ov10FxRefAddUse_routine, 777, 1, 0, {fentest::At32(kRefTable + 32 + 28, 1)}},
        {Ov10FxRefAddUse_routine, 500, 1, 0, {fentest::At32(kRefTable + 32 + 4, 3)}},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::Message() << fentest::RoutineNameAt(w.routine.address) << " " << w.a0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(w.routine, {w.a0, w.a1, w.a2});
        watch.ExpectChanges(w.changes);
    }
    // Keys and counts are whole words: a key that matches only in its low halfword is another
    // file, a count whose low halfword is 0 is busy, and a count counts on past the halfword.
    Ref(0, 1, 0x000101F4, 0x0001FFFF);
    Ref(2, 1, 700, 0x00010000);
    EXPECT_EQ(CallChanging(Ov10FxRefClaim_routine, {3, 500, 1}, {}), kNone);
    EXPECT_EQ(CallChanging(Ov10FxRefClaim_routine, {3, 0x000101F4, 1}, {}), 0xFFFFFFFEu);
    EXPECT_EQ(CallChanging(Ov10FxRefClaim_routine, {5, 9, 1}, {}), kNone);
    CallChanging(Ov10FxRefSetKey_routine, {2, 0x55, 1}, {}); // a count of 0x10000 is busy: the key stays
    fentest::MemoryWatch uses = WatchMemory();
    Call(Ov10FxRefAddUse_routine, {0x000101F4, 1});
    uses.ExpectChanges({fentest::At32(kRefTable + 32 + 4, 0x00020000)});
}

TEST_F(FxQueueTest, PushFillsTheRequestsRowAndDropsAThird) {
    std::vector<u8> request(32);
    for (u32 i = 0; i < 32; i++) request[i] = static_cast<u8>(i + 1);
    request[8] = 1; // row 1
    request[9] = request[10] = request[11] = 0;
    constexpr u32 kRequest = 0x02119700;
    PlantBytes(kRequest, request);
    for (u32 e = 0; e < 2; e++) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov10FxQueuePush_routine, {kRequest}).r0, 1u);
        watch.ExpectChanges({{Entry(1, e), request}}); // the whole request, into its row's free entry
    }
    Plant32(Entry(1, 0) + 4, 0xAAAA);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov10FxQueuePush_routine, {kRequest}).r0, 0u);
    watch.ExpectUnchanged();
}

TEST_F(FxQueueTest, LayerRegistrationCountsUsersAndQueuesNewFiles) {
    LayerSeeing(0x31, 3, 500, 0x4000, 1, Request(Entry(1, 0), 3, 0x31, 1, 1, 0x4000) + RefRow(0, 1, 500, 1),
                Entry(1, 0));
    // The same file: counted, no second request.
    LayerSeeing(0x32, 3, 500, 0x4000, 1, RefRow(0, 1, 500, 2));
    // The column busy with another file: nothing.
    LayerSeeing(0x33, 3, 501, 0x4000, 1, {});
    // A handle past a byte.
    LayerSeeing(0x134, 4, 600, 0x5000, 1, Request(Entry(1, 1), 4, 0x134, 1, 0, 0x5000) + RefRow(1, 1, 600, 1),
                Entry(1, 1));

    // Both entries of row 1 taken: the request is dropped, key and count still kept.
    Plant32(Entry(0, 0), 0);
    Ref(1, 1, kNone, 0);
    LayerSeeing(0x35, 4, 601, 0x5000, 1, RefRow(1, 1, 601, 1));

    // Shared-graphics kinds and a missing resource register nothing.
    SetUp();
    LayerSeeing(0x31, 1, 500, 0, 0, {});
    LayerSeeing(0x31, 2, 500, 0, 0, {});
    LayerSeeing(0, 3, 500, 0, 0, {});
}

TEST_F(FxQueueTest, AnimationFilesRegisterByKindAndMode) {
    struct Case {
        const fen::Routine& routine;
        u32 kind, mode, partsWord, column, type, wantB;
    };
    const Case cases[] = {
        {Ov10FxFileRegisterA_routine, 5, 1, 8, 2, 5, 0},
        {Ov10FxFileRegisterA_routine, 5, 0, 8, 2, 5, 2},
        {Ov10FxFileRegisterB_routine, 6, 1, 12, 3, 6, 0},
        {Ov10FxFileRegisterB_routine, 6, 7, 12, 3, 6, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        Plant32(kSystem + 0x2784, c.mode);
        const u32 q = Entry(1, 0), ref = kRefTable + 32 + 8 * c.column;
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(c.routine, {0x8021, c.kind, 300, 1});
            // The pushed request whole (+6 and +12 are the request's unset stack
            // words), the column's key and its use.
            watch.ExpectChanges(watch.AsLeftWithin({{q + 6, q + 8}, {q + 12, q + 16}}) +
                                std::vector<fentest::ChangedBytes>{
                                    fentest::At32(q, c.type), fentest::At16(q + 4, 0x8021), fentest::At32(q + 8, 1),
                                    fentest::At32(q + 16, 14), fentest::At32(q + 20, 0),
                                    fentest::At32(q + 24, c.wantB), fentest::At32(q + 28, kNone),
                                    fentest::At32(ref, 300), fentest::At32(ref + 4, 1)});
        }
        EXPECT_EQ(Peek32(q), c.type);
        EXPECT_EQ(Peek16(q + 4), 0x8021u);
        EXPECT_EQ(Peek32(q + 8), 1u);
        EXPECT_EQ(Peek32(q + 16), 14u);
        EXPECT_EQ(Peek32(q + 20), 0u);
        EXPECT_EQ(Peek32(q + 24), c.wantB) << c.mode;
        EXPECT_EQ(Peek32(q + 28), kNone);
        EXPECT_EQ(Key(c.column, 1), 300u);
        EXPECT_EQ(Uses(c.column, 1), 1u);
        ExpectCallsTo(LayerAnimSlotData_routine, {{0x8021}}); // (slot id): the file's id, once

        SetUp(); // the file lacks the kind's parts
        Plant32(kAnim + c.partsWord, 0);
        CallChanging(c.routine, {0x8021, c.kind, 300, 1}, {});
        EXPECT_EQ(Uses(c.column, 1), 0u);
        EXPECT_EQ(Peek32(Entry(1, 0)), 0u);

        SetUp(); // the other kind
        CallChanging(c.routine, {0x8021, c.kind == 5 ? 6u : 5u, 300, 1}, {});
        EXPECT_EQ(Uses(2, 1) + Uses(3, 1), 0u);
    }
}

// The request is built in the routine's own frame and handed to the push whole; +6 and +12
// are left as the frame held them.
TEST_F(FxQueueTest, FileRequestBuildsTheTypeByColumnAndTheFlagByMode) {
    struct Case {
        u32 column, h, row, mode, type, wantB;
    };
    const Case cases[] = {
        {2, 0x00018021, 1, 1, 5, 0}, // the handle is stored as a halfword
        {3, 0x8133, 0, 0, 6, 2},
        {3, 0x7F01, 1, 2, 6, 2},
    };
    u32 request = 0;
    std::vector<u8> seen(32);
    for (const Case& c : cases) {
        SetUp();
        Plant32(kSystem + 0x2784, c.mode);
        Fake(Ov10FxQueuePush_routine.address, [&](u32* r) {
            request = r[0];
            for (u32 i = 0; i < 32; i++) seen[i] = static_cast<u8>(Peek8(r[0] + i));
            return 1u;
        });
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10FxFileRequest_routine, {c.column, c.h, c.row});
        watch.ExpectUnchanged();
        SCOPED_TRACE(testing::Message() << "column " << c.column << " mode " << c.mode);
        ExpectCallList({{Ov10FxQueuePush_routine.address, {request}}});
        EXPECT_EQ(request, CallsTo(Ov10FxQueuePush_routine.address).at(0).sp) << "at the push's SP: the frame";
        auto word = [&](u32 at) {
            return seen[at] | seen[at + 1] << 8 | seen[at + 2] << 16 | u32(seen[at + 3]) << 24;
        };
        EXPECT_EQ(word(0), c.type);
        EXPECT_EQ(word(4) & 0xFFFF, c.h & 0xFFFF);
        EXPECT_EQ(word(4) >> 16, fentest::PoisonByte(request + 6) | fentest::PoisonByte(request + 7) << 8);
        EXPECT_EQ(word(8), c.row);
        EXPECT_EQ(word(12), fentest::PoisonWord(request + 12));
        EXPECT_EQ(word(16), 14u);
        EXPECT_EQ(word(20), 0u);
        EXPECT_EQ(word(24), c.wantB);
        EXPECT_EQ(word(28), kNone);
    }
}

TEST_F(FxQueueTest, ServiceCarriesOutEachTypeAndFreesTheEntry) {
    struct Case {
        u32 type, mode;
        bool screen, bind;
    };
    // The last type is past a halfword: nothing to carry out, the entry freed as a word.
    const Case cases[] = {{3, 0, false, false}, {4, 0, false, false}, {5, 0, true, true},        {5, 1, false, true},
                          {6, 0, false, false}, {0, 0, false, false}, {0x10006, 0, false, false}};
    for (const Case& c : cases) {
        SetUp();
        Plant32(kSystem + 0x2784, c.mode);
        const u32 q = Entry(1, 1);
        Plant32(q, c.type);
        Put16(q + 4, 0x8005);
        Put16(q + 6, 0x5A77); // both bytes set, so that the type-3 clear shows as a halfword
        Plant32(q + 8, 1);
        Plant32(q + 20, 0x12345678); // a whole word
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10FxQueueService_routine, {99, q});
        // The entry freed; a type-3 request's handle with it. An empty entry is left as it is:
        // not even its type word is stored again, and nothing is called.
        std::vector<fentest::ChangedBytes> rows;
        if (c.type != 0) rows.push_back(fentest::At32(q, 0));
        if (c.type == 3) rows.push_back(fentest::At16(q + 6, 0));
        watch.ExpectChangesWithin({{kQueue, kQueue + 132}, {kRefTable, kRefTable + 64}}, rows);
        if (c.type == 0) {
            EXPECT_EQ(watch.Stores().size(), 0u);
            EXPECT_TRUE(fentest::callLog.calls.empty());
        }
        using Calls = std::vector<fentest::ArgList>;
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.mode);
        ExpectCallsTo(SetScreenMode_routine, c.screen ? Calls{{5, 0}} : Calls{});
        // (the signed handle, the request's word +20, its row)
        ExpectCallsTo(LayerBlocksLoad_routine, c.bind ? Calls{{0xFFFF8005u, 0x12345678, 1}} : Calls{});
    }
    // All four entries, row 0 first.
    SetUp();
    Plant32(kSystem + 0x2784, 1);
    const u32 entries[] = {Entry(0, 0), Entry(0, 1), Entry(1, 0), Entry(1, 1)};
    for (u32 i = 0; i < 4; i++) {
        Plant32(entries[i], 5);
        Put16(entries[i] + 4, 10 + i);
    }
    Plant32(kQueue, 0x33); // the queue's word +0, handed to each service
    OverlayThrough(10, Ov10FxQueueService_routine.address, &Ov10FxQueueService);
    fentest::MemoryWatch all = WatchMemory();
    Call(Ov10FxQueueServiceAll_routine, {});
    ExpectCallsTo(Ov10FxQueueService_routine.address,
                  {{0x33, entries[0]}, {0x33, entries[1]}, {0x33, entries[2]}, {0x33, entries[3]}});
    all.ExpectChangesWithin({{kQueue, kQueue + 132}}, {fentest::At32(entries[0], 0), fentest::At32(entries[1], 0),
                                                       fentest::At32(entries[2], 0), fentest::At32(entries[3], 0)});
    std::vector<u32> order;
    for (const fentest::Call& call : CallsTo(LayerBlocksLoad_routine.address)) order.push_back(call.r0);
    EXPECT_EQ(order, (std::vector<u32>{10, 11, 12, 13}));
    // A queue at an address whose low halfword is 0 is still a queue.
    constexpr u32 kHighQueue = 0x02140000;
    PlantDistinct(kHighQueue, 132);
    Plant32(kHighQueue, 0x44);
    for (u32 i = 0; i < 4; i++) PlantZero(kHighQueue + 4 + 32 * i, 4);
    Plant32(kQueueVar, kHighQueue);
    fentest::callLog.calls.clear();
    Call(Ov10FxQueueServiceAll_routine, {});
    ExpectCallsTo(
        Ov10FxQueueService_routine.address,
        {{0x44, kHighQueue + 4}, {0x44, kHighQueue + 36}, {0x44, kHighQueue + 68}, {0x44, kHighQueue + 100}});
    // Without a queue nothing is serviced and nothing changes.
    Plant32(kQueueVar, 0);
    fentest::callLog.calls.clear();
    fentest::MemoryWatch none = WatchMemory();
    Call(Ov10FxQueueServiceAll_routine, {});
    EXPECT_TRUE(fentest::callLog.calls.empty());
    none.ExpectUnchanged();
}

} // namespace
} // namespace fx_queue_test
