// Song banks on synthetic bank files over the real heap and header check,
// with the engine's bank lookup doubled by a walk of the guest list:
// registration and its refusals, unregistration, and the per-entry lists.
#include "game/main/sound/tests/sound_fixture.h"

namespace song_banks_test {
namespace {

// The master enable stand-in the locks store and put back.
inline std::vector<fentest::ChangedBytes> Ime(const fentest::MemoryWatch& watch) {
    return {watch.Kept(soundtest::kIme, 2)};
}

using namespace soundtest;

constexpr u32 kFileTag = 0x53424E4B, kVersion = 0x0102, kRecordTag = 0x42414E4B, kEntriesTag = 0x454E5452,
              kSecondTag = 0x5345434E, kListsTag = 0x4C495354, kEndTag = 0x454E4420, kOtherTag = 0x4F544852;
constexpr u32 kFile = kData, kOut = kData + 0x3000;

class SndSongBanksTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        RecordErrors();
        Started();
        const u32 words[][2] = {{0x0206EBA8, kFileTag},    {0x0206EBAC, kVersion}, {0x0206EBB0, kRecordTag},
                                {0x0206EBB4, kEntriesTag}, {0x0206EBB8, kEndTag},  {0x0206EBBC, kListsTag},
                                {0x0206EBC0, kSecondTag}};
        for (const auto& w : words) Wr(w[0], w[1]);
        Fake(SndDefSetFind_routine.address, [this](u32* r) {
            u32 b = Rd(kState + mgr::kSongBanks);
            while (b != 0 && Rd16(b + bank::kSlot) != (r[0] & 0xFFFF)) b = Rd(b + bank::kNext);
            r[0] = b;
        });
        Fake(SndSeqStopById16_routine.address, [](u32*) {});
    }
    // A bank file of slot `slot`: entries 0..2; entry 0 lists {0x8011, 0x8122, 0x8233},
    // entry 1 no list, entry 2 (past the first 256 bytes) a list of `longCount` values.
    std::vector<u8> File(u32 slot, u32 inChunks = 1, u32 longCount = 6, u32 count = 3) {
        SoundData f;
        f.Header(kFileTag, kVersion, slot);
        f.Half(48, count);
        f.Byte(53, inChunks);
        u32 at = 64;
        f.Chunk(at, kEntriesTag, {1, 2, 3, 4});
        at = f.After(at);
        f.Chunk(at, kOtherTag, {9, 9, 9, 9, 9});
        at = f.After(at);
        f.Chunk(at, kSecondTag, {5, 6});
        at = f.After(at);
        // Offsets and values are whole halfwords, their high bytes set.
        std::vector<u8> lists(0x140, 0);
        lists[0] = 8, lists[4] = 0x08, lists[5] = 0x01; // entry 0 at 8, entry 1 none, entry 2 at 0x108
        lists[8] = 3;                                   // count, then values from +4
        for (u32 i = 0; i < 3; i++) lists[12 + 2 * i] = static_cast<u8>(0x11 * (i + 1)), lists[13 + 2 * i] = 0x80 + i;
        lists[0x108] = static_cast<u8>(longCount);
        for (u32 i = 0; i < longCount; i++)
            lists[0x10C + 2 * i] = static_cast<u8>(0xA0 + i), lists[0x10D + 2 * i] = static_cast<u8>(0x90 + i);
        f.Chunk(at, kListsTag, lists);
        listsAt = at + 16;
        at = f.After(at);
        f.Chunk(at, kEntriesTag, {7, 7, 7, 7}); // a later chunk of a kind wins
        entriesAt = at + 16;
        f.Chunk(f.After(at), kEndTag, {});
        return f.bytes;
    }
    std::vector<u32> Banks() {
        std::vector<u32> out;
        for (u32 b = Rd(kState + mgr::kSongBanks); b != 0 && out.size() < 10; b = Rd(b + bank::kNext))
            out.push_back(b);
        return out;
    }
    u32 listsAt = 0, entriesAt = 0;
};

TEST_F(SndSongBanksTest, RegistrationRecordsTheChunksAndAppendsTheBank) {
    // A slot past a halfword's sign and a count past a byte: both copied and answered whole.
    Bytes(kFile, File(0x8105, 1, 6, 0x0103));
    Bytes(kFile + 0x400, File(6, 0));
    callLog.calls.clear();
    MemoryWatch registering = WatchMemory();
    EXPECT_EQ(Run(SndBankRegister_routine.address, {kFile}), 0x8105u);
    ExpectCallsTo(SndDefSetFind_routine.address, {{0x8105}}); // the file's slot id, unsigned
    const u32 b = Rd(kState + mgr::kSongBanks);
    // The record's own stores after the heap's zero fill, each at its field's width; a later
    // chunk of a kind replaces an earlier one.
    std::vector<BusStore> recordStores;
    for (const BusStore& st : registering.Stores())
        if (st.address >= b && st.address < b + bank::kSize) recordStores.push_back(st);
    const std::vector<BusStore> fields = {{b + bank::kFile, 4, kFile},
                                          {b + bank::kCount, 2, 0x0103},
                                          {b + bank::kSlot, 2, 0x8105},
                                          {b + bank::kNext, 4, 0},
                                          {b + bank::kEntries, 4, 0},
                                          {b + bank::kSecond, 4, 0},
                                          {b + bank::kLists, 4, 0},
                                          {b + bank::kFlag, 1, 1},
                                          {b + bank::kEntries, 4, kFile + 64 + 16},
                                          {b + bank::kSecond, 4, kFile + 64 + 20 + 24 + 16},
                                          {b + bank::kLists, 4, kFile + listsAt},
                                          {b + bank::kEntries, 4, kFile + entriesAt}};
    ASSERT_GE(recordStores.size(), fields.size());
    EXPECT_EQ(std::vector<BusStore>(recordStores.end() - static_cast<long>(fields.size()), recordStores.end()),
              fields);
    EXPECT_EQ(Run(SndBankRegister_routine.address, {kFile + 0x400}), 6u);
    const auto banks = Banks();
    ASSERT_EQ(banks.size(), 2u);
    ASSERT_EQ(banks[0], b);
    EXPECT_EQ(Rd(b - 16 + heap::kTag), kRecordTag);
    EXPECT_EQ(Rd(b + bank::kFile), kFile);
    EXPECT_EQ(Rd16(b + bank::kCount), 0x0103u);
    EXPECT_EQ(Rd16(b + bank::kSlot), 0x8105u);
    EXPECT_EQ(Rd(b + bank::kEntries), kFile + entriesAt);
    EXPECT_EQ(Rd(b + bank::kSecond), kFile + 64 + 20 + 24 + 16);
    EXPECT_EQ(Rd(b + bank::kLists), kFile + listsAt);
    EXPECT_EQ(Rd8(b + bank::kFlag), 1u);
    // Byte +53 clear: no chunk walked.
    for (u32 o : {bank::kEntries, bank::kSecond, bank::kLists}) EXPECT_EQ(Rd(banks[1] + o), 0u);
    EXPECT_EQ(Rd16(kIme), 1u);
}

TEST_F(SndSongBanksTest, RefusedRegistrationsLeaveTheList) {
    Bytes(kFile, File(5));
    ASSERT_EQ(Run(SndBankRegister_routine.address, {kFile}), 5u);
    const auto before = Banks();
    struct Case {
        const char* what;
        u32 file, code, detail;
        std::function<void()> plant;
        bool looked = false; // the header passed: the bank looked up by its slot id (detail)
    } cases[] = {
        {"registered twice", kFile, err::kBankRegistered, 5, [] {}, true},
        {"null file", 0, err::kBadArgument, 0, [] {}},
        {"wrong tag", kFile + 0x400, err::kBadMagic, kFile + 0x400,
         [&] { Bytes(kFile + 0x400, File(6)), Wr(kFile + 0x400, 0); }},
        {"wrong version", kFile + 0x400, err::kBadVersion, kFile + 0x400,
         [&] { Bytes(kFile + 0x400, File(6)), Wr16(kFile + 0x400 + 12, 0x0103); }},
        {"no memory", kFile + 0x400, err::kNoMemory, 6,
         [&] {
             Bytes(kFile + 0x400, File(6)), Run(SndHeapAlloc_routine.address, {kHeapBytes - 0x50, 0, 0});
         },
         true},
        {"not started", kFile + 0x400, err::kNotStarted, kFile + 0x400, [&] { Wr8(kState + mgr::kStarted, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndBankRegister_routine.address, {c.file}), c.code);
        watch.ExpectChanges({watch.Kept(kIme, 2)}); // no record written, the list as it was
        EXPECT_EQ(Errors(), (std::vector<std::vector<u32>>{{c.code, c.detail, 0}}));
        ExpectCallsTo(SndDefSetFind_routine.address,
                      c.looked ? std::vector<std::vector<u32>>{{c.detail}} : std::vector<std::vector<u32>>{});
        EXPECT_EQ(Banks(), before);
    }
}

TEST_F(SndSongBanksTest, UnregisterUnlinksAndFrees) {
    for (u32 slot : {4, 5, 6}) {
        Bytes(kFile + 0x400 * slot, File(slot));
        Run(SndBankRegister_routine.address, {kFile + 0x400 * slot});
    }
    const auto banks = Banks();
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SndBankUnregister_routine.address, {5}), 0u);
    // Unlinked from the bank list and its record's block from the heap's.
    watch.ExpectChanges({watch.Kept(kIme, 2), At32(banks[0] + bank::kNext, banks[2]),
                         At32(banks[0] - 16 + heap::kNext, banks[2] - 16)});
    ExpectCallsTo(SndSeqStopById16_routine.address, {{5}}); // (id): its songs stopped
    EXPECT_EQ(Run(SndBankUnregister_routine.address, {5}), err::kNoBank);
    // The unknown id reported once; the unregisters that find their bank report nothing.
    const std::vector<std::vector<u32>> reported = {{err::kNoBank, 5, 0}};
    EXPECT_EQ(Errors(), reported);
    EXPECT_EQ(Banks().size(), 2u);
    EXPECT_EQ(Run(SndBankUnregister_routine.address, {4}), 0u);
    EXPECT_EQ(Run(SndBankUnregister_routine.address, {6}), 0u);
    EXPECT_EQ(Errors(), reported);
    EXPECT_EQ(Rd(kState + mgr::kSongBanks), 0u);
    EXPECT_EQ(Rd16(kIme), 1u);

    // Slots past a byte and past a halfword's sign are compared as whole unsigned halfwords.
    for (u32 i = 0; i < 2; i++) {
        const u32 slot = i == 0 ? 0x0105 : 0x8107;
        Bytes(kFile + 0x400 * i, File(slot));
        Run(SndBankRegister_routine.address, {kFile + 0x400 * i});
    }
    ASSERT_EQ(Banks().size(), 2u);
    EXPECT_EQ(Run(SndBankUnregister_routine.address, {5}), err::kNoBank) << "0x105's low byte";
    EXPECT_EQ(Run(SndBankUnregister_routine.address, {0x8107}), 0u);
    EXPECT_EQ(Run(SndBankUnregister_routine.address, {0x105}), 0u);
    EXPECT_EQ(Rd(kState + mgr::kSongBanks), 0u);
}

TEST_F(SndSongBanksTest, EntryListsAreCopiedUpToTheCapacity) {
    Bytes(kFile, File(5));
    Run(SndBankRegister_routine.address, {kFile});
    Bytes(kFile + 0x400, File(6, 0));
    Run(SndBankRegister_routine.address, {kFile + 0x400});
    struct Case {
        const char* what;
        u32 id, out, capacity, result;
        std::vector<u32> copied;
        std::vector<std::vector<u32>> reports; // (code, detail, 0)
    } cases[] = {
        {"a list", 0x00000005, kOut, 4, 3, {0x8011, 0x8122, 0x8233}, {}},
        {"a list longer than the buffer", 0x00020005, kOut, 4, 4, {0x90A0, 0x91A1, 0x92A2, 0x93A3}, {}},
        {"exactly the capacity", 0x00000005, kOut, 3, 3, {0x8011, 0x8122, 0x8233}, {}},
        {"no list", 0x00010005, kOut, 4, err::kNoEntry, {}, {}},
        // A bad argument reports the whole id, the others the slot id alone.
        {"no out buffer", 0x00020005, 0, 4, err::kBadArgument, {}, {{err::kBadArgument, 0x00020005, 0}}},
        {"no capacity", 0x00000005, kOut, 0, err::kBadArgument, {}, {{err::kBadArgument, 5, 0}}},
        {"negative capacity",
         0x00000005,
         kOut,
         static_cast<u32>(-1),
         err::kBadArgument,
         {},
         {{err::kBadArgument, 5, 0}}},
        {"no such bank", 0x00010007, kOut, 4, err::kNoBank, {}, {{err::kNoBank, 7, 0}}},
        {"a bank without lists", 0x00010006, kOut, 4, err::kNoEntryLists, {}, {{err::kNoEntryLists, 6, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        PlantDistinct(kOut, 16, 13);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndBankEntryList_routine.address, {c.id, c.out, c.capacity}), c.result);
        std::vector<ChangedBytes> want;
        for (u32 i = 0; i < c.copied.size(); i++) want.push_back(At16(kOut + 2 * i, c.copied[i]));
        watch.ExpectChanges(Ime(watch) + want); // halfwords, none past the capacity
        EXPECT_EQ(Errors(), c.reports);
        // The bank looked up by the id's low half alone, once the arguments pass.
        const bool looked = c.out != 0 && static_cast<s32>(c.capacity) > 0;
        ExpectCallsTo(SndDefSetFind_routine.address,
                      looked ? std::vector<std::vector<u32>>{{c.id & 0xFFFF}} : std::vector<std::vector<u32>>{});
    }
    // An entry index past 0x7FFF is the id's whole unsigned high half: its offset lies 64 KiB into the
    // lists and leads back to entry 0's list.
    const u32 lists = kFile + listsAt;
    Wr16(lists + 2 * 0x8000, 8);
    PlantDistinct(kOut, 16, 14);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndBankEntryList_routine.address, {0x80000005, kOut, 4}), 3u);
        watch.ExpectChanges(Ime(watch) + std::vector<ChangedBytes>{At16(kOut, 0x8011), At16(kOut + 2, 0x8122),
                                                                   At16(kOut + 4, 0x8233)});
    }
    // An offset past 0x7FFF and a count byte past 0x7F, both unsigned, the byte after the count not part of
    // it: all 0x81 halfwords fit a capacity of 0x100.
    Wr16(lists + 2 * 0x8001, 0x8000);
    Wr8(lists + 0x8000, 0x81), Wr8(lists + 0x8001, 0x5A);
    std::vector<ChangedBytes> copied;
    for (u32 i = 0; i < 0x81; i++) {
        Wr16(lists + 0x8004 + 2 * i, 0xC0DE + 0x101 * i);
        copied.push_back(At16(kOut + 2 * i, (0xC0DE + 0x101 * i) & 0xFFFF));
    }
    PlantDistinct(kOut, 0x110, 15);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndBankEntryList_routine.address, {0x80010005, kOut, 0x100}), 0x81u);
        watch.ExpectChanges(Ime(watch) + copied);
    }
    // A list of count 0: nothing written.
    Bytes(kFile + 0x800, File(8, 1, 0));
    Run(SndBankRegister_routine.address, {kFile + 0x800});
    Wr16(kOut, 0xFFFF);
    EXPECT_EQ(Run(SndBankEntryList_routine.address, {0x00020008, kOut, 4}), 0u);
    EXPECT_EQ(Rd16(kOut), 0xFFFFu);
}

} // namespace
} // namespace song_banks_test
