// Fixtures of the save tests of the prompt library: the state library's save
// fakes (bump allocator, bit streams, host bit packer) with a card-library
// double that serves backup memory from a host array, counts locks and task
// priorities, and fails requests on demand; and the pool words of the save
// identity and header routines planted over guest records.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/main/prompts/layout.h"
#include "game/main/state/tests/save_fakes.h"

namespace promptstest {

using namespace fentest;
using state2test::BitPacker;
using fen::u16;
using fen::u32;
using fen::u8;

// One backup request as the card library saw it.
struct BackupRequest {
    u32 kind, first, second, length, count, mode;
};

class SaveTest : public state2test::State2Test {
protected:
    // Guest records of the save identity and header.
    static constexpr u32 kIdent = 0x02100000, kHeaderBlock = 0x02100040, kSignature = 0x02100100,
                         kSignaturePtr = 0x02100180, kProbeRecord = 0x021001A0, kFormat = 0x021001C0,
                         kProgress = 0x021001E0, kCopyRoutine = 0x02180000;
    static constexpr u32 kVersion = 0x00C0FFEE, kDefaultCode = 0x11, kForeignCode = 0x5E220022,
                         kDamagedCode = 0x6F330033; // codes of whole words
    static constexpr u32 kHeaderPage = 500, kTaskPriority = 8, kTask = 0x02150000;
    static constexpr const char* kSignatureText = "GLOAMREACH SAVE DATA 2009 V1.00!";

    void SetUp() override {
        state2test::State2Test::SetUp();
        backup.assign(0x30000, 0xFF);
        PlantString(kFormat, "%d %d");
        PlantString(kSignature, kSignatureText);
        Plant32(kSignaturePtr, kSignature);
        Put8(kProgress, 0x5A);
        Put8(kProgress + 1, 0xA5);
        // Identity and header routines: every pool word leads to the same records.
        for (u32 pool : {0x02048C48u, 0x02048C58u, 0x02048C08u, 0x02048C34u, 0x02048BA8u}) Plant32(pool, kIdent);
        Plant32(0x02048BB0, kIdent);
        for (u32 pool : {0x02048C38u, 0x02048BACu}) Plant32(pool, kFormat);
        for (u32 pool : {0x02048BC8u, 0x02048BF8u}) Plant32(pool, kSignaturePtr);
        Plant32(0x02048BCC, kCopyRoutine);
        Plant32(0x02048CA4, kHeaderBlock), Plant32(0x02048CAC, kHeaderBlock);
        Plant32(0x02048CB0, kHeaderBlock + 4);
        Plant32(0x02048CA8, kVersion), Plant32(0x02048CB4, kDefaultCode);
        // Header area, probe and state code.
        Plant32(0x02048CF0, kHeaderBlock);
        Plant32(0x02048DB0, kHeaderPage), Plant32(0x02048DB4, kVersion), Plant32(0x02048DB8, kHeaderBlock);
        Plant32(0x02048DBC, kForeignCode), Plant32(0x02048DC0, kDamagedCode);
        Plant32(0x02048E68, kHeaderBlock), Plant32(0x02048E6C, kHeaderPage), Plant32(0x02048E70, kHeaderBlock);
        Plant32(0x0204932C, 64), Plant32(0x02049330, kProbeRecord), Plant32(0x02049334, kVersion);
        Plant32(0x0204934C, kProbeRecord);
        Fake(kCopyRoutine, [this](u32* r) {
            copies.push_back({r[0], r[1], r[2]});
            for (u32 i = 0; i < r[2]; i++) Put8(r[0] + i, Peek8(r[1] + i));
            return r[0];
        });
        // Debug lines have no effect on the game; their formatter's output
        // buffer is of no interest here.
        Spy(DebugFormat256_routine.address);
        Fake<GlobalArea632Addr_routine.address>([](u32*) { return kProgress; });
        // The card library and the kernel calls around each request.
        Fake<CardBackupTypeGet_routine.address>([this](u32*) { return deviceKind; });
        Fake<SysLockIdAlloc_routine.address>([this](u32*) {
            events.push_back("alloc");
            return 64 + (lockIds++ & 31);
        });
        Fake<SysLockIdFree_routine.address>([this](u32*) { events.push_back("free"); });
        Fake<TaskFindCurrent_routine.address>([](u32*) { return kTask; });
        Fake<TaskSetPriority_routine.address>([this](u32* r) {
            EXPECT_EQ(r[0], kTask);
            events.push_back("priority " + std::to_string(r[1]));
            const u32 old = priority;
            priority = r[1];
            return old;
        });
        Fake<CardBackupLock_routine.address>([this](u32*) { events.push_back("lock"); });
        Fake<CardBackupUnlock_routine.address>([this](u32*) { events.push_back("unlock"); });
        Fake<FatalErrorCheck_routine.address>([this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            events.push_back("fatal check");
        });
        Fake<CardBackupRequest_routine.address>([this](u32* r) {
            const BackupRequest q{fen::StackArg(2), r[0], r[1], r[2], fen::StackArg(3), fen::StackArg(4)};
            EXPECT_EQ(r[3], 0u);
            EXPECT_EQ(fen::StackArg(1), 0u) << "requests are waited for";
            EXPECT_EQ(priority, 19u) << "requests run at priority 19";
            requests.push_back(q);
            events.push_back(q.kind == 6 ? "read" : "write");
            if (fail && fail(q)) return 0u;
            if (q.kind == 6)
                for (u32 i = 0; i < q.length; i++) Put8(q.second + i, backup.at(q.first + i));
            else
                for (u32 i = 0; i < q.length; i++) backup.at(q.second + i) = Peek8(q.first + i);
            return 1u;
        });
    }

    // The words of a block, for host checksums.
    u32 WordSum(const std::vector<u8>& bytes, size_t from, size_t size) {
        u32 sum = 0;
        for (size_t i = 1; i < size / 4; i++) {
            u32 w = 0;
            for (int b = 0; b < 4; b++) w |= static_cast<u32>(bytes[from + 4 * i + b]) << (8 * b);
            sum += w;
        }
        return sum;
    }
    u32 BackupWord(u32 offset) const {
        return backup[offset] | backup[offset + 1] << 8 | backup[offset + 2] << 16 |
               static_cast<u32>(backup[offset + 3]) << 24;
    }
    void SetBackupWord(u32 offset, u32 v) {
        for (int b = 0; b < 4; b++) backup[offset + b] = static_cast<u8>(v >> (8 * b));
    }
    // Writes a save copy's first bytes: signature, version and a mode at +44.
    void PlantCopyHead(u32 offset, const std::string& signature, u32 version, u32 mode) {
        for (size_t i = 0; i < 32; i++) backup[offset + 4 + i] = i < signature.size() ? signature[i] : 0;
        SetBackupWord(offset + 36, version);
        SetBackupWord(offset + 44, mode);
    }
    size_t Count(const std::string& event) const {
        size_t n = 0;
        for (const std::string& e : events) n += e == event;
        return n;
    }

    struct Copy {
        u32 dest, source, n;
    };
    std::vector<u8> backup;
    std::vector<BackupRequest> requests;
    std::vector<std::string> events;
    std::vector<Copy> copies;
    std::function<bool(const BackupRequest&)> fail;
    u32 deviceKind = 0x0001, priority = kTaskPriority, lockIds = 0;
};

} // namespace promptstest
