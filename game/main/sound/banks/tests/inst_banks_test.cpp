// Instrument banks on synthetic bank data over the real heap, sample file
// registration and chunked reads (file-system doubles serve the sample
// file): registration, sizing and loading the samples, the worker post,
// unregistration, the instrument tables and the region search.
#include <algorithm>

#include "game/main/sound/tests/sample_fixture.h"

namespace inst_banks_test {
namespace {

using namespace soundtest;

constexpr u32 kBankMagic = 0x53424E4B, kBankTag = 0x49424E4B, kEndTag = 0x454E4420,
              kKindTags[4] = {0x4B494E30, 0x4B494E31, 0x4B494E32, 0x4B494E33}, kOtherTag = 0x4F544852;
constexpr u32 kBank = kData, kDest = kData + 0x20000, kThreadObject = kData + 0x9000, kRegions = kData + 0x6000;

// Bank data of id `id`: kind 2 from sample file 3; four instruments, number 1
// missing; lengths in words (A, B) per instrument.
struct BankData {
    u32 id = 0x21, kind = 2, count = 4, countB = 2, byte74 = 0x74, sampleFile = 3;
    bool endFirst = false;
    std::vector<u8> Bytes() const {
        SoundData d;
        d.Header(kBankMagic, 0, id);
        d.Half(64, sampleFile), d.Half(70, count), d.Half(72, countB), d.Byte(74, byte74), d.Byte(75, kind);
        if (endFirst) {
            d.Chunk(80, kEndTag, {});
            return d.bytes;
        }
        SoundData t; // the first table: offsets, then 48-byte instruments
        const u32 lengths[4][2] = {{3, 1}, {0, 0}, {7, 1}, {5, 3}};
        for (u32 i = 0; i < 4; i++) {
            t.Half(2 * i, i == 1 ? 0 : 8 + 48 * i);
            if (i != 1) t.Word(8 + 48 * i + 40, lengths[i][0]), t.Word(8 + 48 * i + 44, lengths[i][1]);
        }
        t.Byte(8 + 48 * 4 - 1, 0);
        u32 at = 80;
        d.Chunk(at, kKindTags[0], t.bytes);
        at = d.After(at);
        d.Chunk(at, kOtherTag, {1, 2, 3});
        at = d.After(at);
        d.Chunk(at, kKindTags[1], {4, 0, 0, 0, 0x99, 0x99}, 8); // entry 0 at +4, entry 1 none
        at = d.After(at);
        d.Chunk(at, kKindTags[3], {0});
        at = d.After(at);
        d.Chunk(at, kEndTag, {});
        return d.bytes;
    }
};

class SndInstBanksTest : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        Started();
        const u32 words[][2] = {{0x0206D2E4, kBankMagic},   {0x0206D2E8, 0},
                                {0x0206D2EC, kBankTag},     {0x0206D2F0, kEndTag},
                                {0x0206D2F4, kKindTags[0]}, {0x0206D2F8, kKindTags[1]},
                                {0x0206D300, kKindTags[2]}, {0x0206D2FC, kKindTags[3]},
                                {0x0206D3D4, kThreadObject}};
        for (const auto& w : words) Wr(w[0], w[1]);
        Fake(SysThreadWakeupDirect_routine.address, [](u32*) {});
    }
    u32 Register(const BankData& b, u32 at = kBank, u32 dest = 0) {
        Bytes(at, b.Bytes());
        return Run(SndInstBankRegister_routine.address, {at, 0, dest});
    }
    // The sample file: instrument 0's sample at +0x10 of the region, 2 none, 3 at +0x80.
    SampleFile Samples() {
        SampleFile f;
        f.sampleOffsets = {0x10, 0x20, ~0u, 0x80};
        for (u32 i = 0; i < 0x100; i++) f.region.push_back(static_cast<u8>(i ^ 0x3C));
        return f;
    }
    std::vector<u32> Banks() {
        std::vector<u32> out;
        for (u32 b = Rd(kState + mgr::kInstBanks); b != 0 && out.size() < 10; b = Rd(b + inst::kNext))
            out.push_back(b);
        return out;
    }
};

TEST_F(SndInstBanksTest, RegistrationRecordsTheBankAndItsChunks) {
    BankData b;
    Bytes(kBank, b.Bytes());
    MemoryWatch registering = WatchMemory();
    EXPECT_EQ(Run(SndInstBankRegister_routine.address, {kBank, 0x5A5A5A5A, 0}), 0x21u) << "r1 is ignored";
    const u32 rec = Rd(kState + mgr::kInstBanks);
    // The record's own stores after the heap's zero fill, each at its field's width: the
    // zeroed fields too, so a narrower store over the fill's zeros shows.
    std::vector<BusStore> recordStores;
    for (const BusStore& st : registering.Stores())
        if (st.address >= rec && st.address < rec + inst::kSize) recordStores.push_back(st);
    const u32 first = kBank + 80 + 16, second = kBank + 80 + 16 + 200 + 20 + 16;
    const std::vector<BusStore> fields = {{rec + inst::kData, 4, kBank},
                                          {rec + inst::kId, 2, 0x21},
                                          {rec + inst::kSampleFile, 2, 0},
                                          {rec + inst::kCount, 2, 4},
                                          {rec + inst::kCountB, 2, 2},
                                          {rec + inst::kByte12, 1, 0x74},
                                          {rec + inst::kKind, 1, 2},
                                          {rec + inst::kChunks, 4, 0},
                                          {rec + inst::kChunks + 4, 4, 0},
                                          {rec + inst::kChunks + 8, 4, 0},
                                          {rec + inst::kChunks + 12, 4, 0},
                                          {rec + inst::kTotal, 4, 0},
                                          {rec + inst::kNext, 4, 0},
                                          {rec + inst::kChunks, 4, first},
                                          {rec + inst::kChunks + 4, 4, second},
                                          {rec + inst::kChunks + 12, 4, second + 8 + 16},
                                          {rec + inst::kSampleFile, 2, 3}};
    ASSERT_GE(recordStores.size(), fields.size());
    EXPECT_EQ(std::vector<BusStore>(recordStores.end() - static_cast<long>(fields.size()), recordStores.end()),
              fields);
    EXPECT_EQ(Rd(rec - 16 + heap::kTag), kBankTag);
    EXPECT_EQ(Rd(rec + inst::kData), kBank);
    EXPECT_EQ(Rd16(rec + inst::kId), 0x21u);
    EXPECT_EQ(Rd16(rec + inst::kSampleFile), 3u) << "kind 2";
    EXPECT_EQ(Rd16(rec + inst::kCount), 4u);
    EXPECT_EQ(Rd16(rec + inst::kCountB), 2u);
    EXPECT_EQ(Rd8(rec + inst::kByte12), 0x74u);
    EXPECT_EQ(Rd8(rec + inst::kKind), 2u);
    // The chunks: the first table at 80, a skipped chunk, the second kind
    // aligned to 8, the fourth kind; no third.
    EXPECT_EQ(Rd(rec + inst::kChunks), first);
    EXPECT_EQ(Rd(rec + inst::kChunks + 4), second);
    EXPECT_EQ(Rd(rec + inst::kChunks + 8), 0u);
    EXPECT_EQ(Rd(rec + inst::kChunks + 12), second + 8 + 16);
    EXPECT_EQ(Rd(rec + inst::kTotal), 0u);
    EXPECT_TRUE(CallsTo(SysThreadWakeupDirect_routine.address).empty()) << "no destination: no load";

    // Bank data that ends at once, of another kind: no chunks, no sample file; an id
    // above 0x7FFF comes back as the unsigned halfword.
    BankData bare;
    bare.id = 0x8022, bare.kind = 1, bare.endFirst = true;
    bare.count = 0x8104, bare.countB = 0x0302, bare.byte74 = 0xF4; // copied whole, halfwords past a byte
    EXPECT_EQ(Register(bare, kBank + 0x800), 0x8022u);
    const auto banks = Banks();
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(Rd16(banks[1] + inst::kCount), 0x8104u);
    EXPECT_EQ(Rd16(banks[1] + inst::kCountB), 0x0302u);
    EXPECT_EQ(Rd8(banks[1] + inst::kByte12), 0xF4u);
    EXPECT_EQ(Rd8(banks[1] + inst::kKind), 1u);
    for (u32 o = inst::kChunks; o < inst::kTotal; o += 4) EXPECT_EQ(Rd(banks[1] + o), 0u);
    EXPECT_EQ(Rd16(banks[1] + inst::kSampleFile), 0u);
    EXPECT_EQ(RunLocked(SndInstBankById_routine.address, {0x8022}), banks[1]);
    EXPECT_EQ(RunLocked(SndInstBankById_routine.address, {0x23}), 0u);
    // Of the sample-file kind, its file id is copied whole, past a byte and a halfword's sign.
    BankData fromFile;
    fromFile.id = 0x25, fromFile.sampleFile = 0x8203, fromFile.endFirst = true;
    EXPECT_EQ(Register(fromFile, kBank + 0xC00), 0x25u);
    EXPECT_EQ(Rd16(RunLocked(SndInstBankById_routine.address, {0x25}) + inst::kSampleFile), 0x8203u);
    EXPECT_EQ(Run(SndInstBankUnregister_routine.address, {0x25}), 0x25u);
    // Id 0 is an id like any other: registered, not taken for a refusal.
    BankData zero;
    zero.id = 0, zero.endFirst = true;
    const auto before = Banks();
    EXPECT_EQ(Register(zero, kBank + 0x1800), 0u);
    std::vector<u32> added;
    for (u32 bank : Banks())
        if (std::find(before.begin(), before.end(), bank) == before.end()) added.push_back(bank);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(RunLocked(SndInstBankById_routine.address, {0}), added[0]) << "the record it just made";
    EXPECT_EQ(Run(SndInstBankUnregister_routine.address, {0}), 0u);

    // Refusals write nothing: no record, the list as it was.
    auto refused = [&](u32 code) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndInstBankRegister_routine.address, {kBank + 0x1000, 0, 0}), code);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
    };
    Bytes(kBank + 0x1000, b.Bytes());
    refused(err::kIdRegistered);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kIdRegistered, 0x21, 0}));
    Wr(kBank + 0x1000, 0);
    refused(err::kBadMagic);
    Run(SndHeapAlloc_routine.address, {kHeapBytes - 0xA0, 0, 0});
    b.id = 0x24;
    Bytes(kBank + 0x1000, b.Bytes());
    refused(err::kNoMemory);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kNoMemory, 0, 0})) << "no id among the details";
    EXPECT_EQ(Banks(), banks);
}

TEST_F(SndInstBanksTest, SamplesAreSizedOnceAndLoadedInstrumentAfterInstrument) {
    // A sample file id past a halfword's sign, looked up as the whole halfword.
    SampleFile samples = Samples();
    samples.id = 0x8203;
    ASSERT_EQ(OpenSamples(samples, 0x10), 0x8203u);
    const u32 region = samples.IndexSize() + 112;
    BankData bank;
    bank.sampleFile = 0x8203;
    ASSERT_EQ(Register(bank), 0x21u);
    const u32 rec = Rd(kState + mgr::kInstBanks), table = Rd(rec + inst::kChunks);
    reads.clear(), progress.clear();
    // Sizes: instrument 0 (3 + 1 words), 2 has no sample in the file, 3 (5 + 3 words); each
    // instrument's sample address is its offset from 0, and the total is stored.
    const u32 address[4] = {table + 8 + inst::kSampleAddress, table + 8 + 48 + inst::kSampleAddress,
                            table + 8 + 48 * 2 + inst::kSampleAddress, table + 8 + 48 * 3 + inst::kSampleAddress};
    for (u32 a : {address[0], address[2], address[3]}) Wr(a, 0xA5A5A5A5);
    MemoryWatch sizing = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoad_routine.address, {0x21, 0}), 16u + 32u);
    sizing.ExpectChanges({sizing.Kept(kIme, 2), At32(address[0], 0), At32(address[2], 16), At32(address[3], 16),
                          At32(rec + inst::kTotal, 48)});
    EXPECT_TRUE(reads.empty()) << "sizing reads nothing";
    EXPECT_TRUE(CallsTo(SysThreadWakeupDirect_routine.address).empty());
    Wr(table + 8 + 48 * 3 + inst::kLengthA, 100);
    MemoryWatch stored = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoad_routine.address, {0x21, 0}), 48u) << "the stored total";
    stored.ExpectChanges({stored.Kept(kIme, 2)}); // the bank list is walked with interrupts off
    Wr(rec + inst::kTotal, 0x00012340);           // a stored total past a halfword is taken whole
    MemoryWatch whole = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoad_routine.address, {0x21, 0}), 0x12340u);
    whole.ExpectChanges({whole.Kept(kIme, 2)});
    Wr(rec + inst::kTotal, 48);

    // With a destination: posted to the worker.
    Wr(kThreadPart + mgr::kPostedBank, 0x5A5A5A5A), Wr(kThreadPart + mgr::kPostedDest, 0x5A5A5A5A);
    callLog.calls.clear();
    MemoryWatch posted = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoad_routine.address, {0x21, kDest}), 48u);
    posted.ExpectChanges({posted.Kept(kIme, 2), At32(kThreadPart + mgr::kPostedBank, rec),
                          At32(kThreadPart + mgr::kPostedDest, kDest)});
    ExpectCallsTo(SysThreadWakeupDirect_routine, {{kThreadObject}});

    // The worker's load: each sample read from the region into the next place.
    Wr(table + 8 + 48 * 3 + inst::kLengthA, 5);
    for (u32 a : {address[0], address[2], address[3]}) Wr(a, 0xA5A5A5A5);
    Wr(rec + inst::kTotal, 0x13033030); // the stated total the progress reports, replaced by the sum
    const u32 file = Run(SndSampleFileById_routine.address, {0x8203}) + sample::kFile;
    MemoryWatch loading = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoadParts_routine.address, {rec, kDest}), 48u);
    loading.ExpectChanges(
        loading.AsLeftWithin({{file, file + 8}}) +
        std::vector<ChangedBytes>{
            loading.Kept(kIme, 2),
            At32(address[0], kDest),
            At32(address[2], kDest + 16),
            At32(address[3], kDest + 16),
            At32(rec + inst::kTotal, 48),
            {kDest, std::vector<u8>(samples.region.begin() + 0x10, samples.region.begin() + 0x20)},
            {kDest + 16, std::vector<u8>(samples.region.begin() + 0x80, samples.region.begin() + 0xA0)}});
    EXPECT_EQ(reads,
              (std::vector<std::pair<u32, u32>>{{region + 0x10, 16}, {region + 0x80, 16}, {region + 0x90, 16}}));
    EXPECT_EQ(Rd(table + 8 + inst::kSampleAddress), kDest);
    EXPECT_EQ(Rd(table + 8 + 48 * 2 + inst::kSampleAddress), kDest + 16) << "no sample: the place, nothing added";
    EXPECT_EQ(Rd(table + 8 + 48 * 3 + inst::kSampleAddress), kDest + 16);
    for (u32 i = 0; i < 16; i++) ASSERT_EQ(Rd8(kDest + i), samples.region[0x10 + i]) << i;
    for (u32 i = 0; i < 32; i++) ASSERT_EQ(Rd8(kDest + 16 + i), samples.region[0x80 + i]) << i;
    // Progress: the stated total, the part numbers from 1 and the part count.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress[0], (std::vector<u32>{0x13033030, 16, 16, 16, 4, 1, 0}));
    EXPECT_EQ(progress[2], (std::vector<u32>{0x13033030, 48, 32, 32, 4, 4, 0}));

    // Sizing lengths past a halfword: each word read whole.
    Wr(table + 8 + inst::kLengthB, 0x00010001), Wr(table + 8 + 48 * 3 + inst::kLengthA, 0x00020005);
    MemoryWatch large = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoadParts_routine.address, {rec, 0}), 0x40010u + 0x80020u);
    large.ExpectChanges({large.Kept(kIme, 2), At32(address[0], 0), At32(address[2], 0x40010),
                         At32(address[3], 0x40010), At32(rec + inst::kTotal, 0x40010 + 0x80020)});

    // Registering with a destination starts the load of the new bank, found by its whole
    // halfword id.
    BankData other;
    other.id = 0x8130, other.sampleFile = 0x8203;
    callLog.calls.clear();
    EXPECT_EQ(Register(other, kBank + 0x800, kDest + 0x1000), 0x8130u);
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Rd(kThreadPart + mgr::kPostedBank), RunLocked(SndInstBankById_routine.address, {0x8130}));
    EXPECT_EQ(Rd(kThreadPart + mgr::kPostedDest), kDest + 0x1000);
    ExpectCallsTo(SysThreadWakeupDirect_routine, {{kThreadObject}});
}

// The parts loader over a bank record of its own: a count past a byte (0x102 instruments, the last
// one loaded and a live one just past it untouched), index offsets past a byte and past a
// halfword's sign, a sample offset and a region start past a halfword, each read whole.
TEST_F(SndInstBanksTest, PartsAreFoundThroughWholeIndexOffsets) {
    SampleFile samples = Samples();
    ASSERT_EQ(OpenSamples(samples, 0x10), 3u);
    const u32 f = Run(SndSampleFileById_routine.address, {3});
    constexpr u32 kCount = 0x102, kIndex = kData + 0x30000, kTable = kData + 0x40000, kRec = kData + 0x28000;
    constexpr u32 kRegion = 0x00023000, kFirstSample = 0x00010020, kLastSample = 0x00000044;
    // The index: instrument 0 at offset 0x8010, 1 without a sample, 0x101 at 0x0124; what a narrower
    // or signed read of an offset would find instead holds other sample offsets.
    PlantDistinct(kIndex - 0x8000, 0x10000, 7);
    Zero(kIndex, 2 * (kCount + 1));
    Wr16(kIndex + 2 * 0, 0x8010), Wr16(kIndex + 2 * 0x101, 0x0124), Wr16(kIndex + 2 * 0x102, 0x0130);
    Wr(kIndex + 0x8010 + sample::kSampleOffset, kFirstSample);
    Wr(kIndex + 0x0124 + sample::kSampleOffset, kLastSample);
    Wr(kIndex + 0x0130 + sample::kSampleOffset, 0x60);
    Wr(kIndex + 0x10 + sample::kSampleOffset, 0x70), Wr(kIndex + 0x24 + sample::kSampleOffset, 0x74);
    Wr(f + sample::kRegion, kRegion), Wr(f + sample::kIndex, kIndex);
    // The bank's first table: instruments 0, 1, 0x101 and 0x102 (past the count), the rest none.
    Zero(kTable, 2 * (kCount + 1));
    const u32 inst[] = {kTable + 0x300, kTable + 0x340, kTable + 0x380, kTable + 0x3C0};
    const u32 number[] = {0, 1, 0x101, 0x102};
    const u32 lengths[][2] = {{2, 1}, {9, 9}, {1, 1}, {4, 4}};
    for (u32 i = 0; i < 4; i++) {
        PlantDistinct(inst[i], 48, 11 + i);
        Wr16(kTable + 2 * number[i], inst[i] - kTable);
        Wr(inst[i] + inst::kLengthA, lengths[i][0]), Wr(inst[i] + inst::kLengthB, lengths[i][1]);
    }
    PlantDistinct(kRec, inst::kSize, 5);
    Wr16(kRec + inst::kSampleFile, 3), Wr16(kRec + inst::kCount, kCount);
    Wr(kRec + inst::kChunks, kTable), Wr(kRec + inst::kTotal, 0x13033030);
    // The file long enough for both reads, each byte its own.
    std::vector<u8>& bytes = files["snd/samples.bin"];
    const u32 base = static_cast<u32>(bytes.size());
    bytes.resize(kRegion + kFirstSample + 0x20);
    for (u32 i = base; i < bytes.size(); i++) bytes[i] = static_cast<u8>(i * 7 + (i >> 8) + 1);
    const auto at = [&](u32 offset, u32 n) {
        return std::vector<u8>(bytes.begin() + offset, bytes.begin() + offset + n);
    };
    reads.clear(), progress.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoadParts_routine.address, {kRec, kDest}), 12u + 8u);
    watch.ExpectChanges(watch.AsLeftWithin({{f + sample::kFile, f + sample::kFile + 8}}) +
                        std::vector<ChangedBytes>{watch.Kept(kIme, 2),
                                                  At32(inst[0] + inst::kSampleAddress, kDest),
                                                  At32(inst[1] + inst::kSampleAddress, kDest + 12),
                                                  At32(inst[2] + inst::kSampleAddress, kDest + 12),
                                                  At32(kRec + inst::kTotal, 20),
                                                  {kDest, at(kRegion + kFirstSample, 12)},
                                                  {kDest + 12, at(kRegion + kLastSample, 8)}});
    EXPECT_EQ(reads, (std::vector<std::pair<u32, u32>>{{kRegion + kFirstSample, 12}, {kRegion + kLastSample, 8}}));
    // Progress: the stated total, the bytes so far, the part count whole and the part number.
    EXPECT_EQ(progress, (std::vector<std::vector<u32>>{{0x13033030, 12, 12, 12, kCount, 1, 0},
                                                       {0x13033030, 20, 8, 8, kCount, 0x102, 0}}));

    // A count past a halfword's sign is below every part number: nothing is looked up or read,
    // and the total is 0.
    Through(SndInstBankInstrument_routine.address, &SndInstBankInstrument);
    Wr16(kRec + inst::kCount, 0x8000 | kCount);
    reads.clear(), progress.clear(), callLog.calls.clear();
    MemoryWatch negative = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoadParts_routine.address, {kRec, kDest}), 0u);
    negative.ExpectChanges({negative.Kept(kIme, 2), At32(kRec + inst::kTotal, 0)});
    ExpectCallsTo(SndInstBankInstrument_routine, {});
    EXPECT_TRUE(reads.empty());
}

TEST_F(SndInstBanksTest, LoadRefusals) {
    BankData notFromFile;
    notFromFile.kind = 1;
    Register(notFromFile);
    // A refused load stores nothing and posts nothing; each refusal reports what it must, once, or nothing.
    using Reports = std::vector<std::vector<u32>>;
    auto refused = [&](u32 id) {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 code = Run(SndInstBankLoad_routine.address, {id, kDest});
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        return code;
    };
    // A report leaves r0 as the game's error routine left it: each code is set again after it.
    Fake(SndMgrEntryA_routine.address, [](u32*) { return 0x5A5A5A5Au; });
    EXPECT_EQ(refused(0x21), err::kNotFromFile);
    EXPECT_EQ(Errors(), Reports{});
    EXPECT_EQ(refused(0x55), err::kNoInstBank);
    EXPECT_EQ(Errors(), (Reports{{err::kNoInstBank, 0x55, 0}}));
    BankData b;
    b.id = 0x22;
    Register(b, kBank + 0x800);
    EXPECT_EQ(refused(0x22), err::kNoSampleFile) << "no sample file 3";
    EXPECT_EQ(Errors(), (Reports{{err::kNoSampleFile, 0, 0}}));
    EXPECT_EQ(Rd(kThreadPart + mgr::kPostedBank), 0u);
    const u32 noFile = RunLocked(SndInstBankById_routine.address, {0x22});
    callLog.calls.clear();
    MemoryWatch parts = WatchMemory();
    EXPECT_EQ(Run(SndInstBankLoadParts_routine.address, {noFile, kDest}), err::kNoSampleFile);
    parts.ExpectChanges({parts.Kept(kIme, 2)});
    EXPECT_EQ(Errors(), (Reports{{err::kNoSampleFile, 0, 0}}));
    RecordErrors();

    // Unregistering: an unknown id quietly, a known one unlinked and freed.
    const auto banks = Banks();
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SndInstBankUnregister_routine.address, {0x23}), err::kNoInstBank);
    EXPECT_TRUE(Errors().empty());
    watch.ExpectChanges({watch.Kept(kIme, 2)});
    EXPECT_EQ(Run(SndInstBankUnregister_routine.address, {0x21}), 0x21u);
    // The head now the second bank, the first one's block unlinked from the heap's.
    watch.ExpectChanges({watch.Kept(kIme, 2), At32(kState + mgr::kInstBanks, banks[1]),
                         At32(kHeapBuffer + heap::kNext, banks[1] - 16)});
    EXPECT_EQ(Banks(), (std::vector<u32>{banks[1]}));
}

TEST_F(SndInstBanksTest, InstrumentTables) {
    Register(BankData{});
    const u32 rec = Rd(kState + mgr::kInstBanks), first = Rd(rec + inst::kChunks),
              second = Rd(rec + inst::kChunks + 4);
    struct Case {
        u32 routine, n, result;
    } cases[] = {
        {SndInstBankInstrument_routine.address, 0, first + 8},
        {SndInstBankInstrument_routine.address, 1, 0},
        {SndInstBankInstrument_routine.address, 3, first + 8 + 144},
        {SndInstBankInstrument_routine.address, 4, 0},
        {SndInstBankEntryB_routine.address, 0, second + 4},
        {SndInstBankEntryB_routine.address, 1, 0},
        {SndInstBankEntryB_routine.address, 2, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(RunChanging(c.routine, {rec, c.n}, {}), c.result) << c.n;
    Wr(rec + inst::kChunks, 0), Wr(rec + inst::kChunks + 4, 0);
    EXPECT_EQ(RunChanging(SndInstBankInstrument_routine.address, {rec, 0}, {}), 0u);
    EXPECT_EQ(RunChanging(SndInstBankEntryB_routine.address, {rec, 0}, {}), 0u);
}

TEST_F(SndInstBanksTest, RegionSearch) {
    // Four regions: keys 0-0x3F any velocity; keys 0x40-0x7F soft; 0x40-0xC8 loud, its bounds
    // above 0x7F read unsigned; keys and velocities all past 0x80, the last one numbered 0x83
    // (unsigned, at least the count minus 1). Past it lies a fifth that would take any note: a
    // search must stop at the last one. The byte after the count is not part of it.
    Zero(kRegions, 96 + 48 * 5);
    Wr8(kRegions + 2, 4), Wr8(kRegions + 3, 0x5A);
    const u32 ranges[5][4] = {
        {0, 0x3F, 0, 127}, {0x40, 0x7F, 0, 63}, {0x40, 0xC8, 64, 0xC8}, {0x90, 0xF0, 0x81, 0xF0}, {0, 0xFF, 0, 0xFF}};
    const u32 numbers[5] = {0, 1, 2, 0x83, 4};
    for (u32 i = 0; i < 5; i++) {
        const u32 g = kRegions + 96 + 48 * i;
        Wr8(g + 1, numbers[i]);
        for (u32 j = 0; j < 4; j++) Wr8(g + (j < 2 ? 4 + j : 6 + j), ranges[i][j]);
    }
    const u32 r0 = kRegions + 96, r1 = r0 + 48, r2 = r1 + 48, r3 = r2 + 48;
    struct Case {
        u32 previous, key, velocity, result;
    } cases[] = {
        {0, 0x10, 10, r0},  {0, 0x50, 10, r1},   {0, 0x50, 100, r2}, {0, 0x3F, 127, r0},     {0, 0x80, 10, 0},
        {r0, 0x50, 10, r1}, {r1, 0x50, 10, 0},   {r2, 0x10, 10, 0},  {0, 0xFFFFFFFF, 10, 0}, {0, 0x10, 0xFFFFFFFF, 0},
        {0, 0x10, 128, 0},  {0, 0xC0, 0xC0, r2}, {0, 0xD0, 100, 0},  {0, 0x50, 0xD0, 0},     {0, 0xD0, 0xE0, r3},
        {0, 0xD0, 0x10, 0}, {0, 0xD0, 0xF1, 0},  {0, 0xF8, 10, 0},   {r3, 0x10, 10, 0},      {r2, 0xD0, 0x81, r3},
    };
    auto search = [&](const Case& c) {
        EXPECT_EQ(RunChanging(SndRegionFind_routine.address, {kRegions, c.previous, c.key, c.velocity}, {}), c.result)
            << std::hex << c.previous << " " << c.key << " " << c.velocity;
    };
    for (const Case& c : cases) search(c);
    // A count past a byte's sign: the regions up to the one numbered 0x83 are searched.
    Wr8(kRegions + 2, 0x84);
    for (const Case& c : {Case{0, 0x50, 100, r2}, Case{0, 0xD0, 0xE0, r3}, Case{0, 0xF8, 10, 0}}) search(c);
    Wr8(kRegions + 2, 0);
    // No region, though the answer's 0 as a bank would hold a first region taking any note.
    for (u32 j = 0; j < 4; j++) Wr8(96 + (j < 2 ? 4 + j : 6 + j), j % 2 ? 0xFF : 0);
    EXPECT_EQ(RunChanging(SndRegionFind_routine.address, {kRegions, 0, 0x10, 10}, {}), 0u);
}

} // namespace
} // namespace inst_banks_test
