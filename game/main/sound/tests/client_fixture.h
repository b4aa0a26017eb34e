// The sound client's tests: SndClientState and the client's words planted,
// the client's mutex as a recording double (its holds must balance), frame
// waits that run a test's script, the file and pool services as doubles that
// log paths and blocks, and the sound manager's entry points as doubles with
// scripted answers (dedicated player states, worker busy frames, play states).
#pragma once

#include <functional>
#include <map>
#include <string>

#include "game/main/sound/tests/sound_fixture.h"

namespace soundtest {

constexpr u32 kClient = kData + 0x1000, kMutex = kData + 0x1200, kPoolRecord = kData + 0x1300,
              kBlocks = kData + 0x10000, kGroupNames = kData + 0x1400, kFormats = kData + 0x1500;
// The pool's handle is a word past 0xFFFF, as a heap's address is.
constexpr u32 kPool = 0x02120077;
constexpr u32 kNoSong = 0xFFFF, kIdleC = 0xFFFE, kHandler = 0x02310000, kCommand26 = 0x2626, kCommand27 = 0x2727;
constexpr u32 kSongSlot3F = 0x30, kSongSlot01 = 0x31, kLoadedSlot = 9;

// What a manager double saw in a parameter block.
struct Block {
    u32 handle, flags, volume, pan, extra;
    bool operator==(const Block&) const = default;
};

class ClientTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        RecordArm7Queue();
        Zero(kClient, 0x100);
        Wr(kPoolRecord + 4, kPool);
        const char* formats[] = {"a/bank%d", "a/song%d", "b/bank%d",   "b/song%d", "c/bank%d",
                                 "c/song",   "seq/%s",   "seq/inst%d", "grp2",     "grp4"};
        for (u32 i = 0; i < 10; i++) String(kFormats + 0x20 * i, formats[i]);
        for (u32 g = 0; g < 8; g++) Wr(kGroupNames + 4 * g, kFormats + 0x20 * (g == 4 ? 9 : 8));
        const u32 f = kFormats;
        const u32 words[][2] = {
            // the set-up routine's words for the mutex and the state block
            {0x02018E44, kMutex},
            {0x02018E54, kClient},
            // play A and B: mutex, state, no-song id, formats and buffers, pool record, handler
            {0x02019B00, kMutex},
            {0x02019B08, kClient},
            {0x02019B0C, kNoSong},
            {0x02019B10, f},
            {0x02019B14, kClient + client::kBankFileA},
            {0x02019B18, f + 0x20},
            {0x02019B1C, kClient + client::kSongFileA},
            {0x02019B20, kPoolRecord},
            {0x02019B24, kHandler},
            {0x02019FC0, kMutex},
            {0x02019FC8, kClient},
            {0x02019FCC, kNoSong},
            {0x02019FD0, f + 0x40},
            {0x02019FD4, kClient + client::kBankFileB},
            {0x02019FD8, f + 0x60},
            {0x02019FDC, kClient + client::kSongFileB},
            {0x02019FE0, kPoolRecord},
            {0x02019FE4, kHandler},
            {0x02019C4C, kNoSong},
            {0x0201A0E4, kNoSong},
            {0x0201947C, kClient + client::kSongFileA},
            {0x02019484, kPoolRecord},
            {0x020194FC, kClient + client::kSongFileB},
            {0x02019504, kPoolRecord},
            {0x02019388, kPoolRecord},
            {0x02019400, kPoolRecord},
            {0x02019404, 1},
            // update, shutdown, suspend and resume, block get
            {0x02019058, kNoSong},
            {0x02019060, kIdleC},
            {0x02019294, kData + 0x1700},
            {0x020192CC, kCommand27},
            {0x02019300, kCommand26},
            {0x02019310, kData + 0x1710},
            // player C and stop-all
            {0x0201A3F0, kMutex},
            {0x0201A3F8, kClient},
            {0x0201A3FC, f + 0x80},
            {0x0201A400, kClient + client::kBankFileC},
            {0x0201A404, f + 0xA0},
            {0x0201A408, kClient + client::kSongFileC},
            {0x0201924C, kMutex},
            {0x02019254, kClient},
            {0x02019258, kIdleC},
            {0x0201925C, kNoSong},
            {0x02019568, kClient + client::kSongFileC},
            {0x02019570, kPoolRecord},
            // sequence banks
            {0x02019760, kClient},
            {0x02019764, kGroupNames},
            {0x02019768, f + 0xC0},
            {0x02019774, kClient + client::kSeqBankFile},
            {0x0201977C, kClient + client::kSeqInstFiles},
            {0x02019784, f + 0xE0},
            {0x0201978C, kPoolRecord},
            {0x02019820, kPoolRecord},
        };
        for (const auto& w : words) Wr(w[0], w[1]);
        Wr8(kData + 0x1700, 0);
        Idle();

        Fake(PrioMutexLock_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            held++;
        });
        Fake(PrioMutexUnlock_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            EXPECT_GT(held, 0) << "unlocked a mutex not held";
            held--;
        });
        Fake(FrameTickWait_routine.address, [this](u32*) {
            EXPECT_EQ(held, 0) << "a frame wait with the client's mutex held";
            ASSERT_LT(++frames, 500) << "waits without end";
            if (onFrame) onFrame(frames);
        });
        // The formatter, for the path formats of the tests: %d and %s.
        Fake(StrPrintFormat_routine.address, [this](u32* r) {
            std::string out;
            u32 arg = 2;
            for (u32 a = r[1]; Rd8(a) != 0; a++) {
                if (Rd8(a) != '%') {
                    out += static_cast<char>(Rd8(a));
                    continue;
                }
                const u32 v = r[arg++];
                if (Rd8(++a) == 'd') out += std::to_string(static_cast<s32>(v));
                for (u32 c = v; Rd8(a) == 's' && Rd8(c) != 0; c++) out += static_cast<char>(Rd8(c));
            }
            String(r[0], out);
            r[0] = static_cast<u32>(out.size());
        });
        // Files and the pool.
        Fake(FileAccessBegin_routine.address, [this](u32*) { access++; });
        Fake(FileAccessEnd_routine.address, [this](u32*) { access--; });
        Quiet({FileInitVeneer_routine.address, FileCloseChecked_routine.address});
        Fake(FileOpenRetry_routine.address, [this](u32* r) {
            EXPECT_EQ(held, 0) << "a file load with the client's mutex held";
            std::string path;
            for (u32 a = r[1]; Rd8(a) != 0; a++) path += static_cast<char>(Rd8(a));
            paths.push_back(path);
            Wr(r[0], static_cast<u32>(paths.size()));
        });
        Fake(FileGetLength_routine.address, [this](u32* r) { r[0] = 0x40 + Rd(r[0]); });
        Fake(FileReadExact_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i += 4) Wr(r[1] + i, 0xF0000000 | Rd(r[0]));
            r[0] = r[2];
        });
        Fake(HeapAlloc_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kPool);
            r[0] = kBlocks + 0x1000 * blocks++;
        });
        Fake(HeapFree_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kPool) << "a block freed to another heap";
            freed.push_back(r[1]);
        });
        // The manager.
        Fake(SndDedicatedOpen_routine.address,
             [this](u32* r) { r[0] = openResult ? openResult : 0x10000 + ++opens; });
        Fake(SndDedicatedState_routine.address, [this](u32* r) {
            auto it = dedicatedState.find(r[0]);
            r[0] = it == dedicatedState.end() ? 1 : it->second;
        });
        Fake(SndDedicatedPlay_routine.address, [this](u32* r) { plays.push_back(Read(r[0], r[1], r[2])); });
        Fake(SndDedicatedSetParams_routine.address, [this](u32* r) { params.push_back(Read(r[0], r[1], 0)); });
        Fake(SndSongPlay_routine.address, [this](u32* r) { plays.push_back(Read(r[0], r[2], r[1])); });
        Fake(SndSongSetParams_routine.address, [this](u32* r) { params.push_back(Read(r[0], r[2], r[1])); });
        Quiet({SndDedicatedStop_routine.address, SndDedicatedClose_routine.address,
               SndDedicatedSetHandler_routine.address, SndInstBankUnregister_routine.address,
               SndSongStop_routine.address, SndSongStopAll_routine.address, SndBankUnregister_routine.address,
               SndMgrPause_routine.address, SndMgrResume_routine.address, SndMgrShutdown_routine.address});
        Fake(SndInstBankRegister_routine.address, [this](u32* r) { r[0] = 0x21 + banks++; });
        Fake(SndInstBankLoad_routine.address, [](u32* r) { r[0] = 0x300; });
        Fake(SndWorkerBusy_routine.address, [this](u32* r) { r[0] = busyFrames > 0 ? busyFrames-- : 0; });
        Fake(SndPlayStateByHandle_routine.address, [this](u32* r) { r[0] = playState; });
        Fake(SndBankRegister_routine.address, [](u32* r) { r[0] = kLoadedSlot; });
        Fake(SndBankEntryList_routine.address, [this](u32* r) {
            if (static_cast<s32>(entryListResult) < 0) {
                r[0] = entryListResult;
                return;
            }
            const u32 n = std::min<u32>(static_cast<u32>(entryList.size()), r[2]);
            for (u32 i = 0; i < n; i++) Wr16(r[1] + 2 * i, entryList[i]);
            r[0] = n;
        });
        Fake(SndPlayerQuery_routine.address, [this](u32* r) {
            Wr(r[2], queryValue);
            r[0] = 0;
        });
    }
    void TearDown() override {
        if (!keepsMutex) {
            EXPECT_EQ(held, 0) << "the client's mutex left held";
        }
        EXPECT_EQ(access, 0) << "the file-access lock left held";
        SoundTest::TearDown();
    }

    // SndClientState as the start-up leaves it.
    void Idle() {
        Zero(kClient, 0x100);
        Wr16(kClient + client::kIdA, kNoSong), Wr16(kClient + client::kIdB, kNoSong);
        Wr16(kClient + client::kIdC, kIdleC);
        Wr16(kClient + client::kSeqRequested, client::kNoSequence);
        Wr16(kClient + client::kSeqLoaded, client::kNoSequence);
        Wr(kClient + client::kSlot3F, kSongSlot3F), Wr(kClient + client::kSlot01, kSongSlot01);
    }
    // A slot playing `id` on handle h with its files, bank and samples loaded.
    void PlayingSlot(u32 handleField, u32 stateField, u32 idField, u32 id, u32 handle, u32 files) {
        Wr(kClient + handleField, handle);
        Wr(kClient + stateField, client::kPlaying);
        Wr16(kClient + idField, id);
        Wr(kClient + files, kBlocks + 0xF000);
    }
    Block Read(u32 handle, u32 block, u32 extra) {
        // Fields a flag does not name are left unset by the callers: not compared.
        const u32 flags = Rd8(block + params_block::kFlags);
        // The flags are a byte: the padding behind them in the caller's frame is never stored.
        if (block >= kStackTop - 0x8000 && block < kStackTop) {
            EXPECT_EQ(Rd8(block + params_block::kFlags + 1), fentest::PoisonByte(block + params_block::kFlags + 1))
                << "the flags stored wider than their byte";
        }
        return {handle, flags, flags & params_block::kVolumeFlag ? Rd(block + params_block::kVolume) : 0,
                flags & params_block::kPanFlag ? Rd(block + params_block::kPan) : 0, extra};
    }
    static u32 Word(u32 ms, u32 value) { return ms << 16 | value; }

    int held = 0, access = 0, frames = 0;
    bool keepsMutex = false;
    std::function<void(int)> onFrame;
    std::vector<std::string> paths;
    std::vector<u32> freed;
    std::vector<Block> plays, params;
    std::map<u32, u32> dedicatedState;
    u32 blocks = 0, opens = 0, banks = 0, busyFrames = 0, playState = 0, openResult = 0, queryValue = 0;
    u32 entryListResult = 0;
    std::vector<u32> entryList;
};

} // namespace soundtest
