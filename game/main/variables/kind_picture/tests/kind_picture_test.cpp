// Kind picture descriptors: the setters over a planted place table, and the
// loader over a synthetic picture file served through the real file layer
// (file-system doubles underneath).
#include "game/tests/fixture/file_fixture.h"

namespace kind_picture_test {
namespace {
using namespace filetest;
using fen::s32;

constexpr u32 kDesc = 0x02120000, kPlaces = 0x02121000, kOrigin = 0x02122000, kDst = 0x02130000;
constexpr u32 kFile = 0x02123000, kPath = 0x02124000, kLock = 0x02125000, kSave = 0x02125100;
constexpr u32 kPictures = 601 * 160 + 160; // where the pictures start in the file

class KindPictureTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        Plant32(0x0204D844, kPlaces);
        Plant32(0x0204D890, kPlaces);
        // Place rows: {x, y, mirrored, unused}; row 2's halfwords are no bytes sign-extended.
        const s32 rows[][3] = {{1, 2, 0}, {-3, 12, 1}, {-200, -300, 0}};
        for (u32 i = 0; i < 3; i++) {
            Put16(kPlaces + 6 * i, static_cast<u32>(rows[i][0]));
            Put16(kPlaces + 6 * i + 2, static_cast<u32>(rows[i][1]));
            Put8(kPlaces + 6 * i + 4, static_cast<u32>(rows[i][2]));
            Put8(kPlaces + 6 * i + 5, 0x77);
        }
    }
    struct Desc {
        s32 kind, variant;
        u32 place;
        s32 x, y;
        u32 mirrored, hasMirrored, drawMirrored, fallback;
        bool operator==(const Desc&) const = default;
    };
    // Runs the routine; the descriptor at `at` is then `d` whole and nothing else changed.
    u32 CallLeaving(const fen::Routine& routine, std::initializer_list<u32> args, const Desc& d, u32 at = kDesc) {
        const u32 x = static_cast<u32>(d.x), y = static_cast<u32>(d.y);
        const u32 kDesc = at;
        MemoryWatch watch = WatchMemory();
        const u32 got = Call(routine, args).r0;
        watch.ExpectChanges({At16(kDesc, static_cast<u32>(d.kind)), At8(kDesc + 2, static_cast<u32>(d.variant)),
                             At8(kDesc + 3, d.place), At32(kDesc + 4, x), At32(kDesc + 8, y),
                             At8(kDesc + 12, d.mirrored), At8(kDesc + 13, d.hasMirrored),
                             At8(kDesc + 14, d.drawMirrored), At8(kDesc + 15, d.fallback)});
        // Each field at its own width: a byte stored as a halfword over a neighbour that holds 0 already
        // (the place after an init) changes no byte.
        watch.ExpectFieldWidths([kDesc](u32 a) {
            if (a < kDesc || a >= kDesc + 16) return 0u;
            const u32 o = a - kDesc;
            return o == 0 ? 2u : o == 4 || o == 8 ? 4u : 1u;
        });
        return got;
    }
    u32 Has() {
        MemoryWatch watch = WatchMemory();
        const u32 got = Call(Rec16HasPicture_routine, {kDesc}).r0;
        watch.ExpectUnchanged();
        return got;
    }

    // The file layer's lock and task doubles, and the picture file.
    void PictureFile() {
        Plant32(0x0200818C, kLock);
        Plant32(0x020081C4, kLock);
        Plant32(0x02008190, kSave);
        Plant32(0x020081C0, kSave);
        for (u32 a : {PrioMutexLock_routine.address, PrioMutexUnlock_routine.address, TaskFindCurrent_routine.address,
                      TaskSetPriority_routine.address, FatalErrorCheck_routine.address})
            Spy(a);
        FileSystemDoubles();
        Spy(FsFileClose_routine.address, ReturnsValue(1)); // recorded, to see every way out close the file
        Plant32(0x0204DA14, kFile);
        Plant32(0x0204DA18, kPath);
        PlantString(kPath, "pic/kinds.bin");
        // Offsets table: kind 1 has variants 0 and 1 (1 with a picture of its
        // own for the other facing) and none from variant 2; kind 3 only variant
        // 0; kinds 2 and 601 nothing.
        std::vector<s32> words(602 * 40, 0);
        const s32 t = kPictures;
        auto at = [&](u32 kind, u32 word) -> s32& { return words[kind * 40 + word]; };
        at(1, 0) = t, at(1, 1) = -(t + 100), at(1, 2) = t + 100, at(1, 3) = t + 150, at(1, 4) = -(t + 200);
        at(3, 0) = t + 200, at(3, 1) = -(t + 240), at(3, 2) = -(t + 240);
        // Kind 2 variant -1: the signed variant reaches back into kind 1's words.
        at(1, 38) = t + 100, at(1, 39) = -(t + 150);
        std::vector<u8> data(kPictures + 240);
        for (size_t i = 0; i < words.size(); i++)
            for (u32 b = 0; b < 4; b++) data[4 * i + b] = static_cast<u8>(static_cast<u32>(words[i]) >> (8 * b));
        const std::vector<u8> pictures = Pattern(240, 3);
        std::copy(pictures.begin(), pictures.end(), data.begin() + kPictures);
        AddFile("pic/kinds.bin", data);
    }
    std::vector<u8> Picture(u32 from, u32 n) {
        const std::vector<u8> p = Pattern(240, 3);
        return {p.begin() + from, p.begin() + from + n};
    }
};

TEST_F(KindPictureTest, SettersFillADescriptorWithAKind) {
    Fill(kDesc, 16, 0xAA);
    const Desc empty{0, -2, 0, 2, 9, 0, 0, 0, 0};
    EXPECT_EQ(CallLeaving(Rec16Init_routine, {kDesc}, empty), kDesc);
    EXPECT_EQ(Has(), 0u);
    // A descriptor whose address has a low byte of its own still gets place 0.
    Fill(kDesc + 0x14, 16, 0xAA);
    EXPECT_EQ(CallLeaving(Rec16Init_routine, {kDesc + 0x14}, empty, kDesc + 0x14), kDesc + 0x14);
    // An empty descriptor ignores every setter.
    Plant32(kOrigin, 100);
    Plant32(kOrigin + 4, 200);
    CallLeaving(Rec16SetByte2_routine, {kDesc, 3}, empty);
    CallLeaving(Rec16SetEntry_routine, {kDesc, 1}, empty);
    CallLeaving(Rec16SetFromTable_routine, {kDesc, kOrigin}, empty);
    // Kind 0 through InitId: variant 0 but still no picture.
    EXPECT_EQ(CallLeaving(Rec16InitId_routine, {kDesc, 0}, {0, 0, 0, 2, 9, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(Has(), 0u);

    Fill(kDesc, 16, 0xAA);
    Desc d{-0x7EDD, 0, 0, 2, 9, 0, 0, 0, 0};
    CallLeaving(Rec16InitId_routine, {kDesc, 0xFFFF8123}, d);
    EXPECT_EQ(Has(), 1u);
    d.variant = -2;
    CallLeaving(Rec16SetByte2_routine, {kDesc, 0xFE}, d);
    EXPECT_EQ(Has(), 0u);
    d.variant = 7;
    CallLeaving(Rec16SetByte2_routine, {kDesc, 7}, d);
    Put8(kDesc + 13, 0x31), d.hasMirrored = 0x31; // the byte beside the mirrored flag stays
    d.place = 1, d.x = -3, d.y = 12, d.mirrored = 1;
    CallLeaving(Rec16SetEntry_routine, {kDesc, 1}, d);
    CallLeaving(Rec16SetEntry_routine, {kDesc, 32}, d); // place 32 changes nothing
    d.place = 2, d.x = -200, d.y = -300, d.mirrored = 0;
    CallLeaving(Rec16SetEntry_routine, {kDesc, 2}, d);
    Put8(kDesc + 12, 1);
    d.x = -100, d.y = -100, d.mirrored = 1; // offsets added, mirrored kept
    CallLeaving(Rec16SetFromTable_routine, {kDesc, kOrigin}, d);
    // Origins past a halfword, one negative: the whole words are added.
    Plant32(kOrigin, 0x00012345), Plant32(kOrigin + 4, 0xFFFD0000);
    d.x = 0x12345 - 200, d.y = -0x30000 - 300;
    CallLeaving(Rec16SetFromTable_routine, {kDesc, kOrigin}, d);
    // No variant beside a place of its own: the variant byte alone says so.
    d.variant = -2;
    CallLeaving(Rec16SetByte2_routine, {kDesc, 0xFE}, d);
    EXPECT_EQ(Has(), 0u);
}

TEST_F(KindPictureTest, LoaderFindsThePictureAndItsFacing) {
    PictureFile();
    struct Case {
        s32 kind, variant;
        u32 mirrored, fallback;
        u32 found, hasMirrored, drawMirrored;
        u32 from, size; // within the pictures
    } cases[] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 100},
        {1, 0, 1, 0, 1, 0, 1, 0, 100},
        {1, 1, 0, 0, 1, 1, 0, 100, 50},
        {1, 1, 1, 0, 1, 1, 0, 150, 50},
        {601, 1, 1, 0, 1, 1, 0, 150, 50},
        {601, 0, 1, 0, 1, 0, 1, 0, 100},
        {1, 2, 0, 0, 0, 1, 0, 0, 0},
        {3, 1, 0, 1, 1, 0, 0, 200, 40},
        {3, 1, 0, 0, 0, 1, 0, 0, 0},
        {2, 1, 0, 1, 0, 1, 0, 0, 0},
        {-5, 0, 0, 1, 0, 0xAA, 0xAA, 0, 0},
        {-5, 1, 0, 1, 0, 0xAA, 0xAA, 0, 0},
        {0, 0, 0, 1, 0, 0xAA, 0xAA, 0, 0}, // kind 0 is no kind either
        {0, 1, 0, 0, 0, 0xAA, 0xAA, 0, 0},
        {2, -1, 0, 0, 1, 0, 0, 100, 50},
        {1, 1, 1, 1, 1, 1, 0, 150, 50},  // the mirrored picture's own entry leaves
                                         // the fallback byte
        {601, 2, 0, 1, 1, 0, 0, 0, 100}, // the fallback takes the kind again, whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " v" << c.variant << " m" << c.mirrored << " f" << c.fallback);
        Fill(kDesc, 16, 0xAA);
        Put16(kDesc, static_cast<u32>(c.kind));
        Put8(kDesc + 2, static_cast<u32>(c.variant));
        Put8(kDesc + 12, c.mirrored);
        Put8(kDesc + 15, c.fallback);
        for (u32 dst : {0u, kDst}) {
            Fill(kDst, 256, 0xEE);
            callLog.calls.clear();
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(Rec16LoadPicture_routine, {kDesc, dst}).r0, c.found);
            // The two facing flags of the last entry read and the picture; the file layer's own records as it
            // left them (its tests check them).
            std::vector<ChangedBytes> rows;
            if (c.hasMirrored != 0xAA) rows = {At8(kDesc + 13, c.hasMirrored), At8(kDesc + 14, c.drawMirrored)};
            if (c.found && dst) rows.push_back({kDst, Picture(c.from, c.size)});
            watch.ExpectChanges(rows + watch.AsLeftWithin({{kFile, kFile + 0x100}, {kLock, kLock + 0x200}}));
            // Not found: the flags of the last entry read stay (none read for a kind below 1).
            EXPECT_EQ(Peek8(kDesc + 13), c.hasMirrored);
            EXPECT_EQ(Peek8(kDesc + 14), c.drawMirrored);
            std::vector<u8> want = c.found && dst ? Picture(c.from, c.size) : std::vector<u8>{};
            want.resize(c.size + 8, 0xEE);
            EXPECT_EQ(Bytes(kDst, c.size + 8), want);
            EXPECT_EQ(CallsTo(FsFileClose_routine.address).size(), 1u) << "the file is closed on every way out";
            EXPECT_EQ(CallsTo(PrioMutexUnlock_routine.address).size(), 1u);
        }
        EXPECT_EQ(static_cast<s16>(Peek16(kDesc)), c.kind) << "the descriptor keeps its kind and variant";
        EXPECT_EQ(static_cast<fen::s8>(Peek8(kDesc + 2)), c.variant);
    }
}

} // namespace
} // namespace kind_picture_test
