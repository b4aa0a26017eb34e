// Scratch folders, file helpers, synthetic ROM images and child processes for
// the front-end tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/types.h"

namespace fentest {

using Tessarin::u32;
using Tessarin::u8;

// A fresh folder under the system's temporary folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fenrecomp-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // The folder with a trailing '/', as the front end keeps its base folder.
    std::string Base() const { return path_ + "/"; }
    std::string operator/(const std::string& name) const { return Base() + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::vector<u8>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline std::vector<u8> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void PutU32(std::vector<u8>& bytes, size_t offset, u32 value) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = static_cast<u8>(value >> (8 * i));
}

// Bit-by-bit CRC-32 (reflected 0xEDB88320), independent of any table.
inline u32 BitwiseCrc32(const std::vector<std::pair<const u8*, size_t>>& pieces) {
    u32 crc = 0xFFFFFFFF;
    for (const auto& [data, length] : pieces)
        for (size_t i = 0; i < length; i++) {
            crc ^= data[i];
            for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
    return ~crc;
}

// A small image laid out like the game's ROM: header, ARM9 program where a
// cartridge game's starts, an overlay table of two entries listing file 1
// before file 0, and the file allocation table.
struct SyntheticRom {
    static constexpr u32 kArm9Offset = 0x4000, kArm9Size = 0x100, kArm9Entry = 0x02000800;
    static constexpr u32 kArm7Offset = 0x40E0, kArm7Size = 0x20, kArm7Entry = 0x02380000;
    static constexpr u32 kOverlayTable = 0x4100, kOverlayTableSize = 64;
    static constexpr u32 kFat = 0x4140;
    static constexpr u32 kFile0 = 0x4200, kFile1 = 0x4280, kEnd = 0x4300;

    std::vector<u8> bytes = std::vector<u8>(kEnd);

    SyntheticRom() {
        for (u32 i = 0; i < kEnd; i++) bytes[i] = static_cast<u8>(i * 7 + 3);
        for (u32 i = 0; i < 0x200; i++) bytes[i] = 0;
        std::copy_n("QF7E", 4, bytes.begin() + 0x0C);
        PutU32(bytes, 0x20, kArm9Offset);
        PutU32(bytes, 0x24, kArm9Entry);
        PutU32(bytes, 0x28, kArm9Entry);
        PutU32(bytes, 0x2C, kArm9Size);
        PutU32(bytes, 0x30, kArm7Offset);
        PutU32(bytes, 0x34, kArm7Entry);
        PutU32(bytes, 0x38, kArm7Entry);
        PutU32(bytes, 0x3C, kArm7Size);
        // Both programs wait for an interrupt that never comes, as an idle game
        // would: the ARM9 through CP15, the ARM7 through HALTCNT.
        const u32 arm9[] = {0xE3A00000, 0xEE070F90, 0xEAFFFFFD};             // mov r0,#0; mcr p15 wfi; b wfi
        const u32 arm7[] = {0xE3A00301, 0xE3A01080, 0xE5C01301, 0xEAFFFFFD}; // HALTCNT = 0x80, loop
        for (u32 i = 0; i < 3; i++) PutU32(bytes, kArm9Offset + 4 * i, arm9[i]);
        for (u32 i = 0; i < 4; i++) PutU32(bytes, kArm7Offset + 4 * i, arm7[i]);
        PutU32(bytes, 0x48, kFat);
        PutU32(bytes, 0x50, kOverlayTable);
        PutU32(bytes, 0x54, kOverlayTableSize);
        PutU32(bytes, kOverlayTable + 0x18, 1);
        PutU32(bytes, kOverlayTable + 32 + 0x18, 0);
        PutU32(bytes, kFat + 0, kFile0);
        PutU32(bytes, kFat + 4, kFile1);
        PutU32(bytes, kFat + 8, kFile1);
        PutU32(bytes, kFat + 12, kEnd);
        PutU32(bytes, 0x80, kEnd); // the size in use: a dump trimmed to the end of its last file
    }

    // Gives the image an ARM7 program that writes the save chip as the game
    // does, every quarter second or so: byte 0 becomes 0x5A and byte 1 counts
    // the writes. Each write ends with the chip released, which makes the
    // cartridge hand its whole save memory to the save writer.
    SyntheticRom& WritingTheSave() {
        static constexpr u32 kProgram[] = {
            0xE3A00301, 0xE2800E1A, 0xE3A05000, // r0 = AUXSPICNT; r5 = writes
            0xE3A01A0A, 0xE3811040, 0xE1C010B0, // loop: AUXSPICNT = slot on, save chip, hold
            0xE3A02006, 0xEB000010,             // write enable
            0xE3A02002, 0xEB00000E,             // write, from address 0
            0xE3A02000, 0xEB00000C, 0xEB00000B, 0xEB00000A, 0xE2855001, 0xE3A0205A, 0xEB000007, // byte 0
            0xE3C11040, 0xE1C010B0,                                     // hold off: the last byte releases the chip
            0xE20520FF, 0xEB000003,                                     // byte 1: the count
            0xE3A06602, 0xE2566001, 0x1AFFFFFD,                         // wait 0x200000 rounds
            0xEAFFFFE9,                                                 // again
            0xE5C02002, 0xE1D030B0, 0xE3130080, 0x1AFFFFFC, 0xE12FFF1E, // send r2, wait while busy
        };
        const u32 offset = static_cast<u32>(bytes.size());
        bytes.resize(offset + sizeof kProgram);
        for (u32 i = 0; i < std::size(kProgram); i++) PutU32(bytes, offset + 4 * i, kProgram[i]);
        PutU32(bytes, 0x30, offset);
        PutU32(bytes, 0x3C, sizeof kProgram);
        PutU32(bytes, 0x80, static_cast<u32>(bytes.size()));
        return *this;
    }

    // The edition checksum of this image: ARM9 program, then the overlay files in table order.
    u32 Checksum() const {
        return BitwiseCrc32(
            {{&bytes[kArm9Offset], kArm9Size}, {&bytes[kFile1], kEnd - kFile1}, {&bytes[kFile0], kFile1 - kFile0}});
    }

    // Rewrites the last four bytes of the last overlay file so that Checksum()
    // becomes `target`, by running the CRC register backwards over them; this
    // lets the program tests run on builds that carry the real edition checksum.
    void ForgeChecksum(u32 target) {
        u32 table[256];
        for (u32 i = 0; i < 256; i++) {
            u32 c = i;
            for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
            table[i] = c;
        }
        const u32 forged = kFile1 - 4;
        const u32 before = ~BitwiseCrc32(
            {{&bytes[kArm9Offset], kArm9Size}, {&bytes[kFile1], kEnd - kFile1}, {&bytes[kFile0], forged - kFile0}});
        u32 reg = ~target;
        for (int step = 0; step < 4; step++) {
            u32 j = 0;
            while (table[j] >> 24 != reg >> 24) j++;
            reg = ((reg ^ table[j]) << 8) | j;
        }
        PutU32(bytes, forged, reg ^ before);
    }
};

// Takes the standard error stream (where notices go) into a file while it lives.
class CapturedErrorStream {
public:
    CapturedErrorStream() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedErrorStream() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::fclose(file_);
    }
    std::string Text() {
        std::fflush(stderr);
        std::string text(static_cast<size_t>(lseek(fileno(file_), 0, SEEK_END)), '\0');
        if (pread(fileno(file_), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return {};
        return text;
    }

private:
    std::FILE* file_;
    int saved_;
};

struct ChildExit {
    bool exited = false;
    int code = -1;  // exit code when exited
    int signal = 0; // terminating signal otherwise
};

inline ChildExit WaitChild(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    ChildExit result;
    result.exited = WIFEXITED(status);
    if (result.exited) result.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// Runs `body` in a forked child with no display (an error box must never wait
// for a click in a test); the child exits 0 when `body` returns.
inline ChildExit RunInChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        body();
        _exit(0);
    }
    return WaitChild(pid);
}

} // namespace fentest
