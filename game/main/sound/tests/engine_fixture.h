// The sequence engine on a test console: an engine header, block (note pool,
// channel table), work block, guard halfword and the tables and constants of
// the game image planted where the engine's pool words say; the ARM7
// commands that the system library's posters hand to the command queue,
// recorded; the manager's routines (heap, banks, random numbers, error
// report, player controls, sequence stop) as doubles that follow their
// description; and builders for banks, players and sequences.
#pragma once

#include <cmath>
#include <deque>
#include <vector>

#include "game/declarations/routines.h"
#include "game/main/sound/engine_layout.h"
#include "game/tests/fixture/game_test.h"

namespace soundtest {

using namespace fentest;
using namespace sndeng;

// Guest memory of the engine
constexpr u32 kHeader = 0x02200000, kBlock = 0x02201000, kChannels = kBlock + kBlkChannels, kWork = 0x02204000,
              kGuard = 0x02205000, kTickBlock = 0x02205040, kMisc = 0x02205080, kPlayerList = 0x022050F0,
              kPanTable = 0x02205100, kSemitones = 0x02205180, kPitchTable = 0x02205200, kTime32 = 0x02207200,
              kTime16 = 0x02207400, kSlots = 0x02207500, kStatusCell = 0x02207580, kStatusArea = 0x022075A0,
              kUpdateBits = 0x022075E0, kWaveTable = 0x02207600, kRestTable = 0x02207640, kCommandTable = 0x02207660,
              kLiveCell = 0x02207840, kControllerTable = 0x02207A00, kMgr = 0x02207C00, kFx = 0x02207E00,
              kFxModes = 0x02207E80, kStreamFlags = 0x02207F00, kHoldBlock = 0x02208000, kVolumeTable = 0x02208100;
// Records the tests build, and the doubles' heap
constexpr u32 kEngineData = 0x02280000, kHeapBase = 0x02300000, kHeapEnd = 0x023C0000;
constexpr u32 kGuardIdle = 0x0001;      // the guard halfword's value outside the engine's critical steps
constexpr u32 kTickMicroseconds = 1000; // a tick length that makes table times count in ticks
constexpr u32 kChannelCount = 16;
constexpr u32 kTimerNumerator = 0x00100000, kTempoNumerator = 240 * 256;

// The compiler's reciprocal K of a signed division by d: q = ((hi(K x) + x) >> s) + sign bit.
inline u32 SignedReciprocal(u32 d, u32 s) {
    return static_cast<u32>(((u64{1} << (32 + s)) + d - 1) / d - (u64{1} << 32));
}
// The reciprocal of an unsigned division by d (65..128): q = (((x - t) >> 1) + t) >> 6, t = hi(K x).
inline u32 UnsignedReciprocal(u32 d) { return static_cast<u32>((u64{1} << 32) * (128 - d) / d + 1); }

// The divisors behind the planted reciprocals.
constexpr u32 kDepthDivisor = 127, kEffVolumeDivisor = 127, kTrackVolumeDivisor = 16129, kChanVolumeDivisor = 8128,
              kNoteVolumeDivisor = 16129, kAuxVolumeDivisor = 2048383, kGateDivisor = 127, kStreamDivisor1 = 16129,
              kStreamDivisor2 = 127, kFeedbackDivisor = 127;

// An ARM7 command as the queue received it.
struct Post {
    u32 id, a0, a1, a2, a3;
    bool operator==(const Post&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Post& p) {
    return os << std::hex << "{" << p.id << ": " << p.a0 << ", " << p.a1 << ", " << p.a2 << ", " << p.a3 << "}";
}

// Bank records of the manager, for the bank doubles.
struct Wave {
    u8 kind = 0, loop = 0, duty = 0;
    u32 data = 0, loopStart = 0, loopLength = 0;
};
struct Region {
    u8 keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127, bendRange = 2;
    s16 wave = 0, fine = 0;
    s8 coarse = 0;
    u8 volume = 127, pan = 64, group = 0;
    std::vector<u8> envelope = std::vector<u8>(16, 0);
};
struct Instrument {
    u8 volume = 127;
    std::vector<Region> regions;
    std::vector<std::vector<u8>> lfos; // up to four 16-byte descriptions
};

class EngineTest : public GameTest {
protected:
    // A query under the guard: its whole effect is the guard put back, then `changes`.
    u32 CallGuarded(const fen::Routine& routine, std::initializer_list<u32> args,
                    const std::vector<ChangedBytes>& changes = {}) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectChanges(std::vector<ChangedBytes>{watch.Kept(kGuard, 2)} + changes);
        return result;
    }
    void SetUp() override {
        GameTest::SetUp();
        PlantEngine();
        PlantPools();
        InstallDoubles();
    }

    // ---- the engine's records -------------------------------------------
    void PlantEngine() {
        Fill(kHeader, 64, 0);
        Put16(kHeader + kHdrChannelCount, kChannelCount);
        Fill(kBlock, kBlkChannels + kChannelCount * kChannelBytes, 0);
        for (u32 i = 0; i < kNotePool; i++) {
            const u32 note = kBlock + kBlkNotePool + i * kNoteBytes;
            Plant32(note + kNoteLength, 0xFFFFFFFF);
            Plant32(note + kNoteNext, i + 1 < kNotePool ? note + kNoteBytes : 0);
        }
        Plant32(kBlock + kBlkFreeNotes, kBlock + kBlkNotePool);
        for (u32 i = 0; i < kChannelCount; i++) {
            const u32 ch = Channel(i);
            Put16(ch + kChNumber, i);
            Put16(ch + kChBit, 1u << i);
            Put8(ch + kChPan, 64);
        }
        Fill(kWork, 3800, 0);
        Put16(kGuard, kGuardIdle);
        Put16(kTickBlock + kTickLength, kTickMicroseconds);
        Plant32(kWork + kWorkPanTable, kPanTable);
        for (u32 p = 0; p < 128; p++) Put8(kPanTable + p, 127 - p); // distinct, easy to tell apart
        // Semitone n: row n % 12, octave shift n / 12 (stored + 4, so 4 is none).
        for (u32 n = 0; n < 128; n++) Put8(kSemitones + n, ((n / 12) & 0xF) << 4 | n % 12);
        for (u32 row = 0; row < 12; row++)
            for (u32 frac = 0; frac < 256; frac++)
                Put16(kPitchTable + 2 * (row << 8 | frac), 0x1000 + row * 64 + frac / 4);
        for (u32 i = 0; i < 128; i++) Plant32(kTime32 + 4 * i, i * 2), Put16(kTime16 + 2 * i, i);
        for (u32 t = 0; t < 8; t++) Put16(kUpdateBits + 2 * t, t == 1 ? 0x10 : t == 2 ? 0x20 : t == 3 ? 0x40 : 0);
        const u32 waves[] = {SndLfoWaveNone_routine.address,
                             SndLfoWavePulse_routine.address,
                             SndLfoWaveSquare_routine.address,
                             SndLfoWaveTriangle_routine.address,
                             SndLfoWaveTriangleCentred_routine.address,
                             SndLfoWaveSawUp_routine.address,
                             SndLfoWaveSawDown_routine.address,
                             SndLfoWaveRandom_routine.address,
                             SndLfoWaveRandomCentred_routine.address};
        for (u32 i = 0; i < 9; i++) Plant32(kWaveTable + 4 * i, waves[i]);
        Plant32(kStatusCell, kStatusArea);
        Plant32(kLiveCell, 0);
        Put8(kMisc + 65, 100); // the manager's default player volume
        Plant32(kPlayerList, 0);
        for (u32 i = 0; i < 128; i++) Put8(kVolumeTable + i, i);
    }
    static u32 Channel(u32 i) { return kChannels + i * kChannelBytes; }

    // Every pool word the engine reads, pointed at the fixture's records.
    void PlantPools() {
        for (u32 w : {0x02074C64u, 0x02073A80u, 0x02073B10u, 0x020749A0u, 0x020749F0u, 0x02074A28u, 0x0207431Cu,
                      0x02074570u, 0x02074614u, 0x02074774u, 0x0207327Cu})
            Plant32(w, kHeader);
        for (u32 w : {0x02073A84u, 0x02073D64u, 0x02073E0Cu, 0x02074C6Cu, 0x02071220u, 0x02073454u, 0x02073078u,
                      0x0206E914u, 0x0206F0FCu, 0x0206F204u, 0x0206F2C0u, 0x0206F33Cu, 0x0206F388u, 0x0206F5C4u,
                      0x02071154u, 0x02074144u, 0x02070098u, 0x02070120u, 0x020708ECu, 0x02070988u, 0x0206FE4Cu})
            Plant32(w, kBlock);
        Plant32(0x0206E918, kBlock + kBlkNotePool);
        Plant32(0x0206E91C, kBlock + kBlkNotePool + kNoteNext);
        for (u32 w : {0x02074C68u, 0x02074320u, 0x02074574u, 0x02074610u, 0x02074778u, 0x020706E0u})
            Plant32(w, kChannels);
        for (u32 w : {0x02074578u, 0x02074334u, 0x0207114Cu, 0x0207100Cu, 0x02070280u}) Plant32(w, kWork);
        for (u32 w : {0x0207230Cu, 0x020723BCu, 0x020724A4u, 0x020725D0u, 0x02072664u, 0x02071EB0u, 0x02071F38u,
                      0x02071FC0u, 0x02072050u, 0x02072140u, 0x0207177Cu, 0x02073348u, 0x020733B4u, 0x02073450u,
                      0x02073A88u, 0x0207364Cu, 0x02072E8Cu, 0x02073074u, 0x0206F384u, 0x0206F5C0u, 0x0206F0F8u,
                      0x0206F200u, 0x0206F2BCu, 0x0206F338u, 0x0206FD80u, 0x0207011Cu, 0x0206F970u, 0x0206FD20u,
                      0x02070090u, 0x020706E4u, 0x020708E8u, 0x02070984u, 0x020702F0u})
            Plant32(w, kGuard);
        for (u32 w : {0x02074E04u, 0x020752A4u, 0x02071CC4u, 0x0206FBC4u, 0x0206FAE4u}) Plant32(w, kTickBlock);
        Plant32(0x02074E00, kTime32), Plant32(0x02074E08, kTime16);
        Plant32(0x0207529C, kUpdateBits), Plant32(0x020752A8, kWaveTable);
        Plant32(0x02074324, kSemitones), Plant32(0x02074328, kPitchTable);
        Plant32(0x020713DC, kCommandTable), Plant32(0x020713E0, kRestTable);
        Plant32(0x020713E4, UnsignedReciprocal(kGateDivisor));
        for (u32 w : {0x020752A0u, 0x020752F4u}) Plant32(w, SignedReciprocal(kDepthDivisor, 6));
        for (u32 w : {0x02073278u, 0x02073648u}) Plant32(w, SignedReciprocal(kEffVolumeDivisor, 6));
        for (u32 w : {0x02073A8Cu, 0x02073650u, 0x02072308u, 0x020723B8u, 0x020724A0u, 0x02071780u, 0x02072E88u})
            Plant32(w, SignedReciprocal(kTrackVolumeDivisor, 13));
        Plant32(0x02074330, SignedReciprocal(kChanVolumeDivisor, 12));
        Plant32(0x0207414C, SignedReciprocal(kNoteVolumeDivisor, 13));
        Plant32(0x02074148, static_cast<u32>(((u64{1} << 51) + kAuxVolumeDivisor - 1) / kAuxVolumeDivisor));
        for (u32 w : {0x0207008Cu, 0x0206FD24u}) Plant32(w, SignedReciprocal(kStreamDivisor1, 13));
        for (u32 w : {0x02070094u, 0x0206FD28u}) Plant32(w, SignedReciprocal(kStreamDivisor2, 6));
        Plant32(0x02070670, SignedReciprocal(kFeedbackDivisor, 6));
        Plant32(0x0207432C, kTimerNumerator);
        for (u32 w : {0x02071B1Cu, 0x02071918u}) Plant32(w, kTempoNumerator);
        Plant32(0x02071B5C, 2 * kTempoNumerator);
        Plant32(0x0206E268, 0x10000);
        Plant32(0x02073274, kMisc), Plant32(0x020738D8, kMisc);
        for (u32 w : {0x0207334Cu, 0x020733B8u}) Plant32(w, kPlayerList);
        Plant32(0x02073644, kVolumeTable);
        for (u32 w : {0x0206F804u, 0x0206F83Cu, 0x0206F96Cu, 0x0206F9A0u, 0x0206FAE0u, 0x0206FD84u, 0x0206FDACu,
                      0x020756E4u, 0x0206FC80u})
            Plant32(w, kMgr);
        for (u32 w : {0x0207115Cu, 0x02072D94u, 0x02072BB4u, 0x02072FD4u}) Plant32(w, kLiveCell);
        Plant32(0x02072D98, kControllerTable);
        for (u32 w : {0x0207064Cu, 0x02070654u, 0x020708F0u, 0x02070278u, 0x020702ECu, 0x02070A40u, 0x02070A3Cu})
            Plant32(w, kFx);
        Plant32(0x02070650, kFxModes);
        for (u32 w : {0x0206FDD8u, 0x0206FE50u}) Plant32(w, kStreamFlags);
        Plant32(0x02071150, kHoldBlock);
        // The system library's callback slots and the ARM7's shared status area.
        for (u32 w : {0x0207D3CCu, 0x0207D3FCu}) Plant32(w, kSlots);
        Plant32(0x0207D498, kStatusCell);
    }

    // ---- doubles -------------------------------------------------------
    void InstallDoubles() {
        posts.clear(), randoms.clear(), frees.clear();
        heapTop = kHeapBase, failAllocAt = 0, allocs = 0;
        Fake(SysArm7CmdPost_routine.address, [this](u32* r) {
            posts.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
        });
        Fake(SysArm7CmdWait_routine.address, [](u32* r) { r[0] = 0; });
        Fake(SysArm7CmdFlush_routine.address, [](u32* r) { r[0] = 1; });
        Fake(HookDivS32_routine.address, SignedDivide);
        Fake(HookDivU32_routine.address, UnsignedDivide);
        Fake(SndRandNext_routine.address, [this](u32* r) {
            r[0] = randoms.empty() ? 0 : randoms.front();
            if (!randoms.empty()) randoms.pop_front();
        });
        for (u32 a : {SndHeapAlloc_routine.address, SndHeapAllocTop_routine.address, SndVeneer6c9a8_routine.address})
            Fake(a, [this](u32* r) { r[0] = Allocate(r[0], r[1]); });
        Fake(SndHeapFree_routine.address, [this](u32* r) { frees.push_back(r[0]); });
        Spy(SndMgrEntryA_routine.address);
        Fake(SndInstBankById_routine.address, [this](u32* r) {
            for (u32 b = bankList; b != 0; b = nds->Peek32(b + 36))
                if (Peek16(b + 4) == r[0]) return b;
            return 0u;
        });
        Fake(SndInstBankEntryB_routine.address, [this](u32* r) { return OffsetEntry(r[0], r[1], 20, 10); });
        Fake(SndInstBankInstrument_routine.address, [this](u32* r) { return OffsetEntry(r[0], r[1], 16, 8); });
        Fake(SndRegionFind_routine.address, [this](u32* r) {
            const u32 first = r[0] + 96, count = Peek8(r[0] + 2);
            for (u32 i = r[1] == 0 ? 0 : (r[1] - first) / 48 + 1; i < count; i++) {
                const u32 region = first + 48 * i;
                const s32 vel = static_cast<s32>(r[3]);
                if (r[2] >= Peek8(region + 4) && r[2] <= Peek8(region + 5) && vel >= Peek8(region + 8) &&
                    vel <= Peek8(region + 9))
                    return region;
            }
            return 0u;
        });
        for (u32 a : {SndEngBlockStopTracks_routine.address, SndEngBlockSetPaused_routine.address,
                      SndEngBlockSetPitch_routine.address, SndEngBlockSetVolume_routine.address,
                      SndEngBlockSetPan_routine.address})
            Spy(a);
        Fake(SndPlayerStop_routine.address, [this](u32* r) {
            guardSeenBySequenceStop = Peek16(kGuard);
            if (sequenceStopClears) Plant32(r[0] + kSqInUse, 0);
        });
    }
    // The manager's bump heap: zero-filled blocks; the n-th allocation fails
    // when failAllocAt is n.
    u32 Allocate(u32 size, u32 align) {
        if (++allocs == failAllocAt) return 0;
        if (align == 0) align = 16;
        heapTop = (heapTop + align - 1) / align * align;
        if (heapTop + size > kHeapEnd) return 0;
        const u32 block = heapTop;
        Fill(block, size, 0);
        heapTop += size;
        return block;
    }
    // A bank's wave or instrument through its offset table (base word, count).
    u32 OffsetEntry(u32 bank, u32 index, u32 baseField, u32 countField) {
        const u32 base = nds->Peek32(bank + baseField);
        if (base == 0) return 0;
        if (static_cast<s32>(index) >= static_cast<s16>(Peek16(bank + countField))) return 0;
        const u32 offset = Peek16(base + 2 * index);
        return offset == 0 ? 0 : base + offset;
    }

    // ---- builders ------------------------------------------------------
    // A bank in the doubles' bank list; allocation entries are {group limit
    // on, -, voices, priority, low, high, -, -}.
    u32 MakeBank(u32 at, u16 id, const std::vector<Wave>& waves, const std::vector<Instrument>& instruments,
                 const std::vector<std::vector<u8>>& allocInfo, u32 waveBase = 0x02100000) {
        Fill(at, 0x1000, 0);
        Put16(at + 4, id);
        Put16(at + 8, waves.size());
        Put16(at + 10, instruments.size());
        Put8(at + 12, allocInfo.size());
        const u32 waveTable = at + 0x40, instTable = at + 0x80, allocTable = at + 0xC0;
        Plant32(at + 16, waveTable), Plant32(at + 20, instTable), Plant32(at + 24, allocTable);
        Plant32(at + 28, waveBase);
        for (size_t i = 0; i < allocInfo.size(); i++) PlantBytes(allocTable + 8 * i, allocInfo[i]);
        u32 next = at + 0x100;
        for (size_t i = 0; i < waves.size(); i++, next += 32) {
            Put16(waveTable + 2 * i, next - waveTable);
            Put8(next + 3, waves[i].kind), Put8(next + 5, waves[i].loop), Put8(next + 9, waves[i].duty);
            Plant32(next + 20, waves[i].data), Plant32(next + 24, waves[i].loopStart);
            Plant32(next + 28, waves[i].loopLength);
        }
        for (size_t i = 0; i < instruments.size(); i++) {
            const Instrument& in = instruments[i];
            Put16(instTable + 2 * i, next - instTable);
            Put8(next + 2, in.regions.size()), Put8(next + 4, in.volume);
            for (size_t l = 0; l < in.lfos.size(); l++) PlantBytes(next + 16 + 16 * l, in.lfos[l]);
            for (size_t g = 0; g < in.regions.size(); g++) {
                const Region& rg = in.regions[g];
                const u32 at2 = next + 96 + 48 * g;
                Put8(at2 + 2, rg.bendRange), Put8(at2 + 4, rg.keyLow), Put8(at2 + 5, rg.keyHigh);
                Put8(at2 + 8, rg.velLow), Put8(at2 + 9, rg.velHigh);
                Put16(at2 + 18, rg.wave), Put16(at2 + 20, rg.fine), Put8(at2 + 23, rg.coarse);
                Put8(at2 + 24, rg.volume), Put8(at2 + 25, rg.pan), Put8(at2 + 26, rg.group);
                PlantBytes(at2 + 32, rg.envelope);
            }
            next += 96 + 48 * in.regions.size();
        }
        Plant32(at + 36, bankList);
        bankList = at;
        return at;
    }
    // A player of n tracks at `at`, made by the engine itself.
    u32 MakePlayer(u32 tracks, u32 owner = 0x0A0B0C0D) {
        const u32 player = Call(SndPlayerCreate_routine, {tracks, 0x77}).r0;
        Call(SndPlayerStart_routine, {player, 0xFFFFFFFF, owner});
        return player;
    }
    static u32 Track(u32 player, u32 i) { return player + kPlTracks + i * kTrackBytes; }
    // The channels of a track's list, in list order.
    std::vector<u32> TrackChannels(u32 track) {
        std::vector<u32> out;
        for (u32 ch = Peek32(track + kTrChannels); ch != 0 && out.size() < 32; ch = Peek32(ch + kChNext))
            out.push_back((ch - kChannels) / kChannelBytes);
        return out;
    }
    // The keys of a track's held notes, in list order.
    std::vector<u32> HeldKeys(u32 track) {
        std::vector<u32> out;
        for (u32 n = Peek32(track + kTrNotes); n != 0 && out.size() < 200; n = Peek32(n + kNoteNext))
            out.push_back(Peek8(n + kNoteKey));
        return out;
    }
    u32 FreeNotes() {
        u32 n = 0;
        for (u32 note = Peek32(kBlock + kBlkFreeNotes); note != 0 && n < 200; note = Peek32(note + kNoteNext)) n++;
        return n;
    }
    std::vector<Post> TakePosts() {
        std::vector<Post> out;
        out.swap(posts);
        return out;
    }

    std::vector<Post> posts;
    std::deque<u32> randoms;
    std::vector<u32> frees;
    u32 heapTop = kHeapBase, failAllocAt = 0, allocs = 0, bankList = 0;
    bool sequenceStopClears = true;
    u32 guardSeenBySequenceStop = 0xFFFF;
};

} // namespace soundtest
