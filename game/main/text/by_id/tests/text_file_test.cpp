// Text lookup by id and text variants over small synthetic files served by
// fakes of the file services.
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

constexpr u32 kLoadById = 0x02100000; // where the test calls the lookup
constexpr u32 kTextFile = 0x02190000, kVariantFile = 0x02190100, kKeyTablePos = 0x02190200;

class TextFileTest : public Text2Test {
protected:
    std::map<u32, std::vector<u8>> files;
    std::map<u32, u32> positions;
    int lockDepth = 0, maxDepth = 0;
    std::vector<u32> randLimits;
    u32 randValue = 0;

    void SetUp() override {
        Text2Test::SetUp();
        // In the program the runtime's text hook stands at the lookup's address and
        // hands the game's ids on unchanged; here the lookup is called on its own.
        Double(kLoadById, &TextLoadById);
        Plant32(0x020257F8, kTextFile);
        Plant32(0x02025980, kVariantFile);
        Plant32(0x02025ACC, kVariantFile);
        Plant32(0x02025988, kKeyTablePos);
        Plant32(0x02025AC8, kKeyTablePos);
        Fake<FileAccessBegin_routine.address>([this](u32*) {
            maxDepth = std::max(maxDepth, ++lockDepth);
            return 0u;
        });
        Fake<FileAccessEnd_routine.address>([this](u32*) {
            --lockDepth;
            return 0u;
        });
        Fake<FileSeekChecked_routine.address>([this](u32* r) {
            EXPECT_EQ(lockDepth, 1) << "seek outside the file-access lock";
            EXPECT_EQ(r[2], 0u);
            positions[r[0]] = r[1];
            return 1u;
        });
        Fake<FileReadExact_routine.address>([this](u32* r) {
            EXPECT_EQ(lockDepth, 1) << "read outside the file-access lock";
            const std::vector<u8>& file = files[r[0]];
            u32& pos = positions[r[0]];
            for (u32 i = 0; i < r[2]; i++, pos++) RecompWrite8(r[1] + i, pos < file.size() ? file[pos] : 0xEE);
            return r[2];
        });
        Fake<Rand16Below_routine.address>([this](u32* r) {
            randLimits.push_back(r[0]);
            return randValue;
        });
    }
    static void FilePut16(std::vector<u8>& f, u32 at, u32 v) {
        if (f.size() < at + 2) f.resize(at + 2);
        f[at] = static_cast<u8>(v);
        f[at + 1] = static_cast<u8>(v >> 8);
    }
};

TEST_F(TextFileTest, LoadByIdReadsBetweenNeighbouringOffsets) {
    // Ids 1..3 at offsets from 0x40; id 0 reads entry 0xFFFF, placed at the file's end.
    std::vector<u8> file(0x40000 + 8, 0);
    const std::vector<std::string> strings = {"first", "second!", "third"};
    u32 offset = 0x40;
    for (u32 i = 0; i <= strings.size(); i++) {
        for (u32 b = 0; b < 4; b++) file[4 * i + b] = static_cast<u8>(offset >> (8 * b));
        if (i == strings.size()) break;
        for (u32 c = 0; c <= strings[i].size(); c++) file[offset + c] = c < strings[i].size() ? strings[i][c] : 0;
        offset += static_cast<u32>(strings[i].size()) + 1;
    }
    for (u32 b = 0; b < 4; b++) {
        file[0x3FFFC + b] = static_cast<u8>(0x46 >> (8 * b)); // entry 0xFFFF: "second" from its 0x46
        file[0x40000 + b] = static_cast<u8>(0x4A >> (8 * b)); // ...to 0x4A: "seco" without terminator
    }
    // Id 5 past 64 KiB into the file: its offsets are whole words.
    for (u32 b = 0; b < 4; b++) {
        file[16 + b] = static_cast<u8>(0x10040 >> (8 * b));
        file[20 + b] = static_cast<u8>(0x10047 >> (8 * b));
    }
    for (u32 c = 0; c < 7; c++) file[0x10040 + c] = static_cast<u8>("fourth"[c]);
    files[kTextFile] = file;
    struct Case {
        u32 id, entry, start, end;
    } cases[] = {{1, 0, 0x40, 0x46},        {2, 4, 0x46, 0x4E},      {3, 8, 0x4E, 0x54}, {0x10002, 4, 0x46, 0x4E},
                 {5, 16, 0x10040, 0x10047}, {0, 0x3FFFC, 0x46, 0x4A}}; // the id is kept to 16 bits less 1
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const u32 d = Reserve(32);
        Fill(d, 32, 0xCC);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        CallAt(kLoadById, {d, c.id});
        // Exactly the bytes between the two offsets, terminator or not.
        watch.ExpectChanges({{d, std::vector<u8>(file.begin() + c.start, file.begin() + c.end)}});
        const auto reads = CallsTo(FileReadExact_routine.address);
        ASSERT_EQ(reads.size(), 2u);
        const u32 offsets = reads[0].r1; // the routine's own two words
        ExpectCallList({{FileAccessBegin_routine.address, {}},
                        {FileSeekChecked_routine.address, {kTextFile, c.entry, 0}},
                        {FileReadExact_routine.address, {kTextFile, offsets, 8}},
                        {FileSeekChecked_routine.address, {kTextFile, c.start, 0}},
                        {FileReadExact_routine.address, {kTextFile, d, c.end - c.start}},
                        {FileAccessEnd_routine.address, {}}});
        EXPECT_EQ(lockDepth, 0);
    }
}

TEST_F(TextFileTest, CopyByIdAndCopyByIdNGoThroughTheHook) {
    Fake<TextLoadById_routine.address>([](u32* r) {
        PutString(r[0], "abcdef" + std::to_string(r[1]));
        return r[0];
    });
    const u32 d = Reserve(32);
    Fill(d, 32, 0xCC);
    MemoryWatch copy = WatchMemory();
    callLog.calls.clear();
    Call(TextCopyById_routine, {d, 7});
    copy.ExpectChanges({{d, {'a', 'b', 'c', 'd', 'e', 'f', '7', 0}}});
    // The text is read into the routine's own buffer below its saved r4 and LR.
    ExpectCallsTo(TextLoadById_routine.address, {{kStackTop - 8 - kTextBufferSize, 7}});
    // At most n bytes, padded with zeros to n.
    for (auto [n, bytes] : {std::pair<u32, std::vector<u8>>{3, {'a', 'b', 'c'}},
                            {0, {}},
                            {10, {'a', 'b', 'c', 'd', 'e', 'f', '7', 0, 0, 0}}}) {
        SCOPED_TRACE(n);
        Fill(d, 32, 0xCC);
        MemoryWatch watch = WatchMemory();
        callLog.calls.clear();
        Call(TextCopyByIdN_routine, {d, 7, n});
        watch.ExpectChanges({{d, bytes}});
        ExpectCallsTo(TextLoadById_routine.address, {{kStackTop - 12 - kTextBufferSize, 7}});
    }
}

TEST_F(TextFileTest, VariantFileOpenReadsTheKeyTablePosition) {
    std::vector<u8> f;
    FilePut16(f, 828, 0x1234);
    files[kVariantFile] = f;
    const u32 path = PoolString(0x02025984, "variant.bin");
    std::vector<u32> opened;
    Fake<FileInitVeneer_routine.address>([&opened](u32* r) {
        opened.push_back(r[0]);
        return 0u;
    });
    Fake<FileOpenRetry_routine.address>([&opened](u32* r) {
        opened.push_back(r[0]);
        opened.push_back(r[1]);
        return 1u;
    });
    Put16(kKeyTablePos, 0x5A5A);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(TextVariantFileOpen_routine, {});
    watch.ExpectChanges({At16(kKeyTablePos, 0x1234)});
    ExpectCallList({{FileAccessBegin_routine.address, {}},
                    {FileInitVeneer_routine.address, {kVariantFile}},
                    {FileOpenRetry_routine.address, {kVariantFile, path}},
                    {FileSeekChecked_routine.address, {kVariantFile, 828, 0}},
                    {FileReadExact_routine.address, {kVariantFile, kKeyTablePos, 2}},
                    {FileAccessEnd_routine.address, {}}});
    EXPECT_EQ(lockDepth, 0);
}

TEST_F(TextFileTest, PickVariantByMode) {
    // Key table at 900: key 5 -> row 1, key 6 -> none, key 10 (K) and 37 (K + 27) -> row 1, key 7 -> row 2.
    std::vector<u8> f(1100, 0);
    FilePut16(f, 828, 900);
    f[900 + 5] = 1;
    f[900 + 6] = 0xFF;
    f[900 + 10] = 1;
    f[900 + 37] = 1;
    f[900 + 7] = 2;
    // Row 1: column 0 runs 1000..1008 (four entries), column 1 1008..1008 (empty), column 2 1008..1012.
    FilePut16(f, 12 + 0, 1000);
    FilePut16(f, 12 + 2, 1008);
    FilePut16(f, 12 + 4, 1008);
    FilePut16(f, 12 + 6, 1012);
    // Row 2: column 0 reversed.
    FilePut16(f, 24 + 0, 1012);
    FilePut16(f, 24 + 2, 1010);
    // Key 8 -> row 3: a list whose bounds have their top bits set, read as signed positions.
    f[900 + 8] = 3;
    FilePut16(f, 36 + 0, 0x8000);
    FilePut16(f, 36 + 2, 0x8004);
    const u32 list[] = {10, 20, 30, 40, 0, 0xFFFF};
    for (u32 i = 0; i < 6; i++) FilePut16(f, 1000 + 2 * i, list[i]);
    files[kVariantFile] = f;
    Put16(kKeyTablePos, 900);
    Plant32(0x02025AC4, 10);
    Plant32(0x02025AD0, 4444);
    const u32 bases = Reserve(10);
    Put16(bases, 0x164); // a halfword: 356
    Put16(bases + 4, 1);
    Plant32(0x02025AD4, bases);

    // clang-format off
    struct Case {
        u32 key, column, mode, rand;
        u32 expected;
        std::vector<u32> limits;
        s32 row;         // -1: the key has none
        u32 start, bytes; // the list read, bytes 0 where it is not
    } cases[] = {
        {5, 0, 2, 0, 386, {}, 1, 1000, 8},      // mode 2: the third entry
        {5, 0, 1, 1, 376, {2}, 1, 1000, 8},     // mode 1: one of the first two
        {5, 0, 0, 3, 396, {4}, 1, 1000, 8},     // random over the four entries
        {10, 0, 2, 1, 376, {4}, 1, 1000, 8},    // key K never uses mode 2
        {37, 0, 2, 0, 366, {4}, 1, 1000, 8},    // nor K + 27
        {6, 0, 0, 0, 4444, {}, -1, 0, 0},       // no variants for the key
        {5, 1, 0, 0, 4444, {}, 1, 0, 0},        // an empty list
        {5, 2, 0, 0, 1, {2}, 1, 1008, 4},       // entry 0 plus base 1
        {5, 2, 0, 1, 4444, {2}, 1, 1008, 4},    // 0xFFFF plus base 1 wraps to 0
        {7, 0, 0, 0, 4444, {}, 2, 0, 0},        // a reversed list is none
        {8, 0, 0, 1, 0xF052, {2}, 3, 0xFFFF8000, 4}, // two entries past the file's end (0xEEEE) plus base 356
    };
    // clang-format on
    // The frame sits below the seven saved registers.
    const u32 frame = kStackTop - 7 * 4 - 108;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " column " << c.column << " mode " << c.mode);
        randLimits.clear();
        randValue = c.rand;
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextIdPickVariant_routine, {c.key, c.column, c.mode}).r0, c.expected);
        EXPECT_EQ(randLimits, c.limits);
        watch.ExpectUnchanged(); // the list is read into its stack area
        std::vector<CallRow> calls = {{FileAccessBegin_routine.address, {}},
                                      {FileSeekChecked_routine.address, {kVariantFile, 900 + c.key, 0}},
                                      {FileReadExact_routine.address, {kVariantFile, frame, 1}}};
        if (c.row >= 0) {
            calls.push_back({FileSeekChecked_routine.address, {kVariantFile, 12u * c.row + 2 * c.column, 0}});
            calls.push_back({FileReadExact_routine.address, {kVariantFile, frame + 2, 4}});
        }
        if (c.bytes != 0) {
            calls.push_back({FileSeekChecked_routine.address, {kVariantFile, c.start, 0}});
            calls.push_back({FileReadExact_routine.address, {kVariantFile, frame + 6, c.bytes}});
            if (!c.limits.empty()) calls.push_back({Rand16Below_routine.address, {c.limits[0]}});
        }
        calls.push_back({FileAccessEnd_routine.address, {}});
        ExpectCallList(calls);
        EXPECT_EQ(lockDepth, 0);
    }
    EXPECT_EQ(maxDepth, 1);
    // The key-table position is a signed halfword: -100 plus key 1005 is key 5's row.
    Put16(kKeyTablePos, 0xFF9C);
    randLimits.clear();
    EXPECT_EQ(CallChanging(TextIdPickVariant_routine, {1005, 0, 2}, {}), 386u);
}

TEST_F(TextFileTest, PickVariantKeepsLongListsInsideTheStackArea) {
    std::vector<u8> f(1400, 0);
    FilePut16(f, 828, 900);
    f[900] = 0;
    FilePut16(f, 0, 1000);
    FilePut16(f, 2, 1200); // 100 entries
    files[kVariantFile] = f;
    Put16(kKeyTablePos, 900);
    Plant32(0x02025AD4, Reserve(10));
    const u32 sp = kStackTop;
    Fill(sp, 64, 0xAB); // the caller's frame above the routine's
    Call(TextIdPickVariant_routine, {0, 0, 0});
    EXPECT_EQ(Bytes(sp, 64), std::vector<u8>(64, 0xAB));
    EXPECT_EQ(randLimits, (std::vector<u32>{51}));
}

TEST_F(TextFileTest, NopDoesNothing) { CallChanging(TextNop_routine, {}, {}); }

} // namespace
} // namespace text2test
