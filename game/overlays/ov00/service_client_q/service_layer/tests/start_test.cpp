// The service start over a work area full of stale bytes: every field the
// start owns gets its value, the records point at each other, and the
// context's initialisation modes clear exactly their own fields.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/tests/svcq_fixture.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"

namespace svcq_start_test {
namespace {
using namespace svcqlayertest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRecordP = 0x02130000, kHandles = 0x02130100, kTextA = 0x02130200, kTextB = 0x02130400;
constexpr u32 kX = 0x9A3C5EED, kHandleCode = 0xC0DE0036;

class SvcqStartTest : public SvcqLayerFixture {
protected:
    void SetUp() override {
        SvcqLayerFixture::SetUp();
        PlantRandomState(0x0123456789ABCDEFull);
        Fill(kWork, kSvcWorkAreaHeaderBytes + kLayerRBytes, 0xEE);
        Fill(kEntryTableA, kSvcqEntryTableABytes, 0xEE);
        for (u32 i = 0; i < kSvcItemCount; i++) Put8(kItemTable + kSvcItemBytes * i, 100 + i); // keys, no values
        Fill(kEntryTableB, kSvcqEntryTableBBytes, 0xEE);
        Fill(kBufferA, kSvcTextBufferBytes + 4, 0xEE);
        Fill(kBufferB, kSvcTextBufferBytes + 4, 0xEE);
        Plant32(kRecordP + kSirCode, kHandleCode);
        for (u32 i = 0; i < 3; i++) PlantHandle(kHandles + 12 * i, kShFlagC | kShFlagA | 3, 100 + i);
        PlantString(kTextA, "alpha");
        PlantString(kTextB, "beta");
    }
    void CheckZero(u32 from, u32 bytes) {
        for (u32 i = 0; i < bytes; i++) ASSERT_EQ(Peek8(from + i), 0u) << std::hex << "at +" << from - kWork;
    }
};

TEST_F(SvcqStartTest, StartLaysOutTheHeaderAndEveryRecord) {
    SetError(16, 7);
    {
        MemoryWatch watch = WatchMemory();
        Start(kRecordP, kX, kTextA, kTextB, 0, 12, kHandles, 3);
        // The header, the Q globals and the error record are the start's own (the records after the
        // header are their set-ups', read back below); the user name is the connect's.
        std::vector<fentest::ChangedBytes> rows{fentest::At32(kQGlobals, kWork), fentest::At32(kErrorRecord, 0),
                                                fentest::At32(kErrorRecord + 4, 0),
                                                fentest::At32(kWork + kSvcWorkAreaPeerManager, 0)};
        for (u32 i = 0; i < 4; i++)
            rows.push_back(fentest::At32(kWork + kSvcWorkAreaLiterals + 4 * i, kLiteral0 + i));
        const std::pair<u32, u32> words[] = {
            {kSvcWorkAreaBufferSizeA, 8192},      {kSvcWorkAreaBufferSizeB, 12},   {kSvcWorkAreaSessionHolder, 0},
            {kSvcWorkAreaCallerRecord, kRecordP}, {kSvcWorkAreaQState, 0},         {kSvcWorkAreaPrevQState, 0},
            {kSvcWorkAreaConnectResult, 0},       {kSvcWorkAreaBufferA, kBufferA}, {kSvcWorkAreaBufferB, kBufferB}};
        for (auto [at, v] : words) rows.push_back(fentest::At32(kWork + at, v));
        rows.push_back(fentest::At8(kWork + kSvcWorkAreaLocalBit, 0));
        rows.push_back(fentest::At8(kWork + kSvcWorkAreaPeerCloseFlag, 0));
        rows.push_back(
            fentest::ZerosAt(kWork + kSvcWorkAreaConnectRoutine, kSvcWorkAreaRequest - kSvcWorkAreaConnectRoutine));
        watch.ExpectChangesWithin(
            {{kWork, kWork + kSvcWorkAreaRequest}, {kQGlobals, kQGlobals + 4}, {kErrorRecord, kErrorRecord + 8}},
            rows);
        // The header's words and its two flag bytes at their widths (zeros over zeros show nowhere else).
        std::vector<std::pair<u32, u32>> widths{{kSvcWorkAreaLocalBit, 1}, {kSvcWorkAreaPeerCloseFlag, 1}};
        for (auto [at, v] : words) widths.push_back({at, 4});
        for (const fentest::BusStore& st : watch.Stores())
            for (auto [at, width] : widths)
                if (st.address == kWork + at) {
                    EXPECT_EQ(st.width, width) << "the store at work area +" << at;
                }
        // The last stores of fields their records' clears or neighbours' zeros would hide, at their widths.
        const std::pair<u32, u32> last[] = {{kRequest + kSvcqRequestState, 4},
                                            {kBlockGlobals + kSvcBlockGlobalsHalf30, 2},
                                            {kLayerR + kSvcrAreaHalf1552, 2}};
        for (auto [address, width] : last) {
            SCOPED_TRACE(address);
            u32 seen = 0;
            for (const fentest::BusStore& st : watch.Stores())
                if (st.address == address) seen = st.width;
            EXPECT_EQ(seen, width);
        }
    }

    EXPECT_EQ(Peek32(kQGlobals), kWork);
    EXPECT_EQ(Peek32(kErrorRecord), 0u) << "a non-fatal error is cleared";
    EXPECT_EQ(Peek32(kErrorRecord + 4), 0u);

    // The header.
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaPeerManager), 0u);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(kWork + kSvcWorkAreaLiterals + 4 * i), kLiteral0 + i);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaBufferSizeA), 8192u);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaBufferSizeB), 12u);
    EXPECT_EQ(Peek32(kHolder), 0u);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaCallerRecord), kRecordP);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaQState), 0u);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaPrevQState), 0u);
    EXPECT_EQ(Peek8(kWork + kSvcWorkAreaLocalBit), 0u);
    EXPECT_EQ(Peek8(kWork + kSvcWorkAreaPeerCloseFlag), 0u);
    EXPECT_EQ(Peek16(kWork + kSvcWorkAreaUserName), 0xEEEEu) << "the user name is the connect's";
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaConnectResult), 0u);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaBufferA), kBufferA);
    EXPECT_EQ(Peek32(kWork + kSvcWorkAreaBufferB), kBufferB);
    CheckZero(kWork + 112, 40);

    // The request record: zeroed, then its start values.
    EXPECT_EQ(Peek32(kRequestGlobals + 4), kRequest);
    const std::vector<std::pair<u32, u32>> request = {
        {0, kHolder}, {8, kX}, {12, kHandleCode}, {16, kWork + 46}, {20, kStatusRoutine}, {28, kRecordP}};
    for (u32 at = 0; at < kSvcqRequestBytes; at += 4) {
        u32 want = 0;
        for (auto [off, v] : request)
            if (off == at) want = v;
        EXPECT_EQ(Peek32(kRequest + at), want) << "request +" << at;
    }

    // The handle set.
    EXPECT_EQ(Peek32(kHandleSetGlobals + 12), kHandleSet);
    const std::vector<std::pair<u32, u32>> handleSet = {{4, kHolder}, {20, 3}, {24, kHandles}, {40, kWork + 46}};
    for (u32 at = 0; at < kSvcqHandleSetBytes; at += 4) {
        u32 want = 0;
        for (auto [off, v] : handleSet)
            if (off == at) want = v;
        EXPECT_EQ(Peek32(kHandleSet + at), want) << "handle set +" << at;
    }
    for (u32 i = 0; i < 3; i++)
        EXPECT_EQ(Peek32(kHandles + 12 * i) >> kShFlagShift, kShFlagA | 3u) << "flag 0x20 cleared, the rest kept";

    // The context.
    EXPECT_EQ(Peek32(kGlobals + 4), kContext);
    EXPECT_EQ(Peek32(kContext + kSvcContextHolder), kHolder);
    EXPECT_EQ(Peek32(kContext + kSvcContextWorkArea), kWork);
    EXPECT_EQ(Peek32(kContext + kSvcContextLiterals), kWork + 4);
    EXPECT_EQ(Peek32(kContext + kSvcContextBufferA), kBufferA);
    EXPECT_EQ(Peek32(kContext + kSvcContextBufferB), kBufferB);
    EXPECT_EQ(Peek32(kContext + kSvcContextHandleArray), kHandles);
    EXPECT_EQ(Peek32(kContext + kSvcContextHandleCount), 3u);
    EXPECT_EQ(Peek32(kContext + kSvcContextSessionState), 0u);
    for (auto [at, bytes] : std::vector<std::pair<u32, u32>>{{15, 2},
                                                             {25, 7},
                                                             {228, 4},
                                                             {372, 8},
                                                             {431, 1},
                                                             {438, 2},
                                                             {476, 4},
                                                             {512, 4},
                                                             {772, 68},
                                                             {972, 152},
                                                             {1124, 8},
                                                             {1140, 16}})
        CheckZero(kContext + at, bytes);
    EXPECT_EQ(Peek32(kBlockGlobals + 28), 0u) << "the three set-up flags";
    CheckZero(kItemTable, kSvcItemCount * kSvcItemBytes);

    // The layer-R area.
    EXPECT_EQ(Peek32(kAreaGlobals), kLayerR);
    for (u32 at = 0; at < kLayerRBytes; at += 2)
        ASSERT_EQ(Peek16(kLayerR + at), at == kSvcrAreaHalf1552 ? kLayerRHalf : 0u) << "layer R +" << at;
    auto clears = CallsTo(SvcrQueueClear_routine.address);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].r0, kLayerR + 1536);

    // Entry tables and texts.
    CheckZero(kEntryTableA, kSvcqEntryTableABytes);
    CheckZero(kEntryTableB, kSvcqEntryTableBBytes);
    EXPECT_EQ(String(kBufferA), "alpha");
    EXPECT_EQ(String(kBufferB), "beta");
    EXPECT_EQ(Peek8(kBufferA + 6), 0xEEu) << "only the text and its zero are written";
}

TEST_F(SvcqStartTest, SizesTextsAndCountsAtTheirEdges) {
    struct Case {
        u32 sizeA, sizeB;
        std::string textA, textB;
        u32 count;
    } cases[] = {
        {0, 0, std::string(300, 'x'), "", 0},
        {1, 0xFFFFFFFF, std::string(255, 'y'), std::string(256, 'z'), 0xFFFFFFFF},
        {8192, 2, "a", "b", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SetUp();
        PlantString(kTextA, c.textA);
        PlantString(kTextB, c.textB);
        Start(kRecordP, kX, kTextA, kTextB, c.sizeA, c.sizeB, kHandles, c.count);
        EXPECT_EQ(Peek32(kWork + kSvcWorkAreaBufferSizeA), c.sizeA == 0 ? 8192u : c.sizeA);
        EXPECT_EQ(Peek32(kWork + kSvcWorkAreaBufferSizeB), c.sizeB == 0 ? 8192u : c.sizeB);
        EXPECT_EQ(String(kBufferA, 300), c.textA.substr(0, 255));
        EXPECT_EQ(String(kBufferB, 300), c.textB.substr(0, 255));
        EXPECT_EQ(Peek32(kHandleSet + kSvcqHandleSetCount), c.count);
        EXPECT_EQ(Peek32(kContext + kSvcContextHandleCount), c.count);
        EXPECT_EQ(Peek32(kContext + kSvcContextHandleArray), kHandles);
        const u32 reset = static_cast<fen::s32>(c.count) > 0 ? c.count : 0;
        for (u32 i = 0; i < 3; i++)
            EXPECT_EQ(Peek32(kHandles + 12 * i) >> kShFlagShift, i < reset ? kShFlagA | 3u : kShFlagC | kShFlagA | 3u)
                << "handle " << i;
    }
}

// The request record's set-up on its own: every one of its eight values in
// its place, all distinct, the rest of the 640 bytes cleared.
TEST_F(SvcqStartTest, RequestInitClearsTheRecordAndPlacesEachValue) {
    constexpr u32 kRecord = 0x02134000, kP = 0x02134800, kHolderAt = 0x02134900, kXWord = 0x8A5A0101,
                  kCode = 0xC0DE7702, kUserName = 0x02134A03, kRoutine = 0x02134B04, kArg = 0x80A90105;
    PlantDistinct(kRecord - 8, kSvcqRequestBytes + 16, 9); // the bytes either side stay
    Plant32(kRequestGlobals + 4, 0x5A5A5A5A);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SvcqRequestInit_routine, {kRecord, kP, kHolderAt, kXWord}, {kCode, kUserName, kRoutine, kArg});
    std::vector<u8> want(kSvcqRequestBytes, 0);
    const std::pair<u32, u32> words[] = {{0, kHolderAt}, {8, kXWord}, {12, kCode}, {16, kUserName},
                                         {20, kRoutine}, {24, kArg},  {28, kP}};
    for (auto [at, v] : words)
        for (u32 i = 0; i < 4; i++) want[at + i] = static_cast<u8>(v >> (8 * i));
    watch.ExpectChanges({fentest::ChangedBytes{kRecord, want}, fentest::At32(kRequestGlobals + 4, kRecord)});
}

TEST_F(SvcqStartTest, AFatalErrorOutlivesTheStart) {
    SetError(9, 0xFFFFFFF6);
    MemoryWatch watch = WatchMemory();
    Start(kRecordP, kX, kTextA, kTextB, 0, 0, kHandles, 0);
    watch.ExpectChangesWithin({{kErrorRecord, kErrorRecord + 8}}, {});
}

TEST_F(SvcqStartTest, ContextStartsWithNoneAndKeepsTheOneSet) {
    Plant32(kGlobals + 4, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcContextGet_routine, {}).r0, 0u);
    Call(SvcContextSet_routine, {kContext});
    EXPECT_EQ(Call(SvcContextGet_routine, {}).r0, kContext);
    Call(SvcContextSetWord416_routine, {17});
    watch.ExpectChanges({At32(kGlobals + 4, kContext), At32(kContext + kSvcContextSessionState, 17)});
}

// The context's fields by what each initialisation mode does to them.
struct Field {
    u32 at, bytes;
};
const std::vector<Field> kClearedAlways = {{12, 1},  {380, 1}, {384, 4}, {388, 8}, {396, 8}, {420, 1},
                                           {423, 1}, {424, 1}, {425, 1}, {426, 1}, {427, 1}, {428, 1},
                                           {434, 2}, {436, 2}, {440, 4}, {480, 8}, {496, 8}, {972, 152}};
const std::vector<Field> kClearedUnlessMode2 = {{13, 1},    {14, 1},   {20, 1},    {23, 1},   {32, 4},   {232, 4},
                                                {421, 1},   {432, 2},  {444, 4},   {448, 8},  {456, 4},  {460, 8},
                                                {468, 4},   {516, 4},  {520, 4},   {752, 4},  {36, 128}, {164, 64},
                                                {244, 128}, {404, 12}, {528, 128}, {656, 64}, {720, 32}, {840, 132}};
const std::vector<Field> kClearedInFull = {{21, 1},  {22, 1},  {24, 1},  {422, 1}, {429, 1},
                                           {430, 1}, {504, 8}, {524, 4}, {1132, 8}};

TEST_F(SvcqStartTest, ContextInitClearsEachModesFieldsAndChoosesTheState) {
    Start(kRecordP, kX, kTextA, kTextB, 0, 0, kHandles, 0);
    constexpr u32 kStale = 0xA5, kStaleState = 0xA5A5A5A5;
    struct Case {
        u32 mode, role, state;
    } cases[] = {
        {0, 1, kStaleState}, {1, 0, 3},  {1, 1, 4},           {1, 2, kStaleState},
        {2, 3, 1},           {2, 2, 10}, {2, 1, kStaleState}, {2, 0, kStaleState},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " role " << c.role);
        Fill(kContext + 12, kSvcContextBytes - 12, kStale);
        Put8(kContext + kSvcContextLastPeer, 7);
        Put8(kContext + kSvcContextRole, c.role);
        Put8(kWork + kSvcWorkAreaLocalBit, 0x77);
        Put8(kWork + kSvcWorkAreaPeerCloseFlag, 0x5C); // its neighbour, to stay
        const u64 next = NextState(RandomState());
        MemoryWatch watch = WatchMemory();
        Call(SvcContextInit_routine, {c.mode});

        std::vector<u8> want = Bytes(kContext, kSvcContextBytes);
        for (u32 i = 12; i < kSvcContextBytes; i++) want[i] = kStale;
        want[kSvcContextLastPeer] = 7;
        want[kSvcContextRole] = static_cast<u8>(c.role);
        auto clear = [&](const std::vector<Field>& fields) {
            for (const Field& fd : fields)
                for (u32 i = 0; i < fd.bytes; i++) want[fd.at + i] = 0;
        };
        clear(kClearedAlways);
        if (c.mode != 2) clear(kClearedUnlessMode2);
        if (c.mode != 1 && c.mode != 2) clear(kClearedInFull);
        if (c.mode == 2) want[kSvcContextMemberCount] = 7;
        const u32 random = Draw(next, 0x10000);
        want[kSvcContextRandom] = static_cast<u8>(random), want[kSvcContextRandom + 1] = static_cast<u8>(random >> 8);
        for (u32 i = 0; i < 4; i++) want[kSvcContextSessionState + i] = static_cast<u8>(c.state >> (8 * i));

        // The context as built, the local bit outside mode 2, the generator's next state
        // (every mode draws), and nothing else.
        std::vector<ChangedBytes> changes = {ChangedBytes{kContext, want}, At32(kRandomState, static_cast<u32>(next)),
                                             At32(kRandomState + 4, static_cast<u32>(next >> 32))};
        if (c.mode != 2) changes.push_back(At8(kWork + kSvcWorkAreaLocalBit, 0));
        watch.ExpectChanges(changes);
        // Each cleared field of a byte, halfword or word is stored at its own width (an 8-byte
        // tick as two words); the zero over zeros shows in the stores only.
        std::vector<Field> fields = kClearedAlways;
        if (c.mode != 2) fields.insert(fields.end(), kClearedUnlessMode2.begin(), kClearedUnlessMode2.end());
        if (c.mode != 1 && c.mode != 2) fields.insert(fields.end(), kClearedInFull.begin(), kClearedInFull.end());
        fields.push_back({kSvcContextRandom, 2});
        for (const fentest::BusStore& st : watch.Stores())
            for (const Field& fd : fields)
                if (fd.bytes <= 8 && st.address == kContext + fd.at) {
                    EXPECT_EQ(st.width, std::min<u32>(fd.bytes, 4)) << "the store at context +" << fd.at;
                }
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address == kWork + kSvcWorkAreaLocalBit) {
                EXPECT_EQ(st.width, 1u) << "the local bit";
            }
    }
}

} // namespace
} // namespace svcq_start_test
