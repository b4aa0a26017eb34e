// The sample file on the card for the worker's and the instrument banks'
// tests: file-system doubles that serve host byte vectors by path and record
// every read as (offset, size), a progress routine that records the
// progress record after every chunk, the display line counter as a RAM
// halfword, and builders for the sample file and for instrument bank data.
#pragma once

#include <map>

#include "game/main/sound/tests/sound_fixture.h"

namespace soundtest {

constexpr u32 kSampleMagic = 0x53574152, kIndexMagic = 0x494E4458, kSampleTag = 0x53414D50, kProgress = 0x02310000,
              kLine = kData + 0xFF80, kSamplePath = kData + 0xFF40;
constexpr u32 kSampleHeaderWords[][2] = {{0x0206D0F0, kSampleMagic}, {0x0206D0F4, 0},
                                         {0x0206D0F8, kSampleTag},   {0x0206D0FC, kIndexMagic},
                                         {0x0206D0EC, kProgress},    {0x0206D7F8, kLine}};

// A sample file: the index holds one u16 offset per instrument number (0 = no
// sample) and, at each offset, a 40-byte entry whose word +36 is the
// sample's offset in the region after the index.
struct SampleFile {
    u32 id = 3;
    std::vector<u32> sampleOffsets; // per instrument; ~0u = none
    std::vector<u8> region;
    u32 IndexSize() const {
        return 2 * static_cast<u32>(sampleOffsets.size()) + 40 * static_cast<u32>(sampleOffsets.size()) + 8;
    }
    std::vector<u8> Bytes() const {
        SoundData f;
        f.Header(kSampleMagic, 1, id);
        f.Half(70, 0xFFFE);
        const u32 n = IndexSize();
        f.Word(76, n);
        f.Tag(80, kIndexMagic);
        const u32 count = static_cast<u32>(sampleOffsets.size());
        for (u32 i = 0; i < count; i++) {
            const u32 entry = 2 * count + 8 + 40 * i;
            f.Half(96 + 2 * i, sampleOffsets[i] == ~0u ? 0 : entry);
            f.Word(96 + entry + 36, sampleOffsets[i]);
        }
        f.Byte(112 + n - 1, 0);
        for (size_t i = 0; i < region.size(); i++) f.Byte(112 + n + static_cast<u32>(i), region[i]);
        return f.bytes;
    }
};

class SampleTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        RecordErrors();
        for (const auto& w : kSampleHeaderWords) Wr(w[0], w[1]);
        Wr16(kLine, 100);
        String(kSamplePath, "snd/samples.bin");
        Fake(FsFileInit_routine.address, [this](u32* r) { Wr(r[0], 0), Wr(r[0] + 4, 0); });
        Fake(FsFileOpen_routine.address, [this](u32* r) {
            std::string path;
            for (u32 a = r[1]; Rd8(a) != 0; a++) path += static_cast<char>(Rd8(a));
            auto it = files.find(path);
            if (it == files.end()) {
                r[0] = 0;
                return;
            }
            Wr(r[0], 1 + static_cast<u32>(std::distance(files.begin(), it)));
            r[0] = 1;
        });
        Fake(FsFileSeek_routine.address, [this](u32* r) { Wr(r[0] + 4, r[1]); });
        Fake(FsFileReadAsync_routine.address, [this](u32* r) {
            const std::vector<u8>& bytes = std::next(files.begin(), static_cast<long>(Rd(r[0]) - 1))->second;
            const u32 at = Rd(r[0] + 4);
            reads.push_back({at, r[2]});
            for (u32 i = 0; i < r[2]; i++) Wr8(r[1] + i, at + i < bytes.size() ? bytes[at + i] : 0);
            Wr(r[0] + 4, at + r[2]);
        });
        Quiet({FsFileWaitAsync_routine.address, FsFileClose_routine.address});
        Fake(kProgress, [this](u32* r) {
            std::vector<u32> p;
            for (u32 i = 0; i < 6; i++) p.push_back(Rd(r[0] + 4 * i));
            p.push_back(r[1]);
            progress.push_back(p);
        });
    }
    // Registers `file` under the test path, through the real routine.
    u32 OpenSamples(const SampleFile& file, u32 chunk = 0) {
        files["snd/samples.bin"] = file.Bytes();
        return Run(SndSampleFileOpen_routine.address, {kSamplePath, chunk, 0, 0});
    }
    std::map<std::string, std::vector<u8>> files;
    std::vector<std::pair<u32, u32>> reads;
    std::vector<std::vector<u32>> progress; // the six words of the record, then the argument
};

} // namespace soundtest
