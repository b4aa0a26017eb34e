// The peer link routines' tests' fixture: the upper session's fixture with the
// upper library's real allocator (its hook table over the same guest heap),
// arrays, hash and entry-table callbacks, a real entry table, and host models
// of what the links call that is not translated: the extension block's
// connections (free space, sends, status), the session's text appends, the
// clocks, request creation and the link request line, each as its contract
// states it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/usession/tests/usession_fixture.h"

namespace ulink_test {
using namespace ov00;

class ULinkTest : public usession_test::USessionTest {
protected:
    // The C library's tables and the image's string reader under its decimal
    // conversion; the base64 variant's three characters; the pair compare.
    static constexpr u32 kReader = 0x02180030, kPairCompare = 0x02180040, kErrorWord = 0x02190000,
                         kFormatClasses = 0x02190100, kScanClasses = 0x02190200, kScanUpper = 0x02190300,
                         kNullText = 0x02190400, kNullWide = 0x02190410, kBase64Chars = 0x02190420;

    // One connection of the extension block, by (address, port).
    struct Conn {
        std::vector<u32> space; // DocExtSendSpace's answers in turn; the last one repeats
        size_t asked = 0;
        std::vector<u32> results; // DocExtSend's results in turn; then 0
        size_t sends = 0;
        u32 status = kDocExtConnected;
    };
    std::map<std::pair<u32, u32>, Conn> conns;
    struct Sent {
        u32 address, port;
        std::string bytes;
    };
    std::vector<Sent> sent; // every DocExtSend, refused ones included
    u32 now = 5000, millis = 1000;
    bool appendFails = false;

    void SetUp() override {
        USessionTest::SetUp();
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        // The entry table as the session makes it: DocEntry records hashed by id.
        const u32 table = Call(ULibHashCreate_routine, {kDocEntryBytes, 8, 4, DocEntryHash_routine.address},
                               {DocEntryCompare_routine.address, DocEntryRelease_routine.address})
                              .r0;
        ASSERT_NE(table, 0u);
        Plant32(kSession + kDocSessionHash, table);
        PlantString(kSession + kDocSessionServiceName, "svc-tag");

        // ULibClockRead (address or 0) and ULibMilliseconds.
        Fake(ULibClockRead_routine.address, [this](u32* r) {
            if (r[0] != 0) Plant32(r[0], now);
            return now;
        });
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return millis; });
        UseConnections();
        UseTextAppends();
        UseFormatter();
        UseDecimal();
        // Variant 2 of base64: '-', '_' and '=' for padding.
        PlantString(kBase64Chars, "-_=");
        Plant32(kB64VariantChars2Pool, kBase64Chars);
        // Pair keys compare by their bytes.
        Fake(kPairCompare, [this](u32* r) {
            const int c = String(Peek32(r[0] + kDocPairKey)).compare(String(Peek32(r[1] + kDocPairKey)));
            return static_cast<u32>(c < 0 ? -1 : c > 0 ? 1 : 0);
        });
        for (u32 pool : {kDocPairInsertComparePool, kDocPairUpdateComparePool, kDocPairFindComparePool})
            Plant32(pool, kPairCompare);
    }

    // The C library's formatted print behind the forwarders' words, with the
    // pool words it reads and the division hooks.
    void UseFormatter() {
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Spy(HookModU64_routine.address, fentest::UnsignedModulo64);
        for (u32 c = 0; c < 128; c++) Put16(kFormatClasses + 2 * c, c >= '0' && c <= '9' ? 0x408 : 0);
        Plant32(0x020879C0, kFormatClasses);
        Plant32(0x020879C4, 100);
        Plant32(0x02087C10, 509);
        Plant32(0x02087F0C, 509);
        Plant32(0x02089490, kNullWide);
        Plant32(0x02089494, kNullText);
        Plant32(0x02089540, StrPrintSink_routine.address);
        Plant32(0x02089558, StrPrintFormatNV_routine.address);
        Plant32(0x0207914C, StrPrintFormatNV_routine.address);
        Plant32(0x02079118, StrPrintFormatNV_routine.address);
        PlantString(kNullText, "(null)");
        Plant32(kNullWide, 0);
    }
    // StrToInt's converter is the library's StrToLong; the image's string
    // reader under it delivers a text's bytes (action 0) and steps back (1).
    void UseDecimal() {
        Double(kReader, [] {
            u32* r = recomp.regs;
            const u32 at = RecompRead32(r[0]);
            if (r[2] == 0) {
                const u32 c = RecompRead8(at);
                if (c != 0) RecompWrite32(r[0], at + 1);
                r[0] = c != 0 ? c : 0xFFFFFFFF;
            } else if (r[1] != 0xFFFFFFFF) {
                RecompWrite32(r[0], at - 1);
            }
            fen::ReturnToLr();
        });
        for (u32 c = 0; c < 128; c++) {
            u32 cls = 0;
            if (c == ' ' || (c >= 9 && c <= 13)) cls |= 0x100;
            if (c >= '0' && c <= '9') cls |= 0x08 | 0x400;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) cls |= 0x01;
            Put16(kScanClasses + 2 * c, cls);
            Put8(kScanUpper + c, c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        Plant32(0x0208B1F8, kScanClasses);
        Plant32(0x0208B1FC, kScanUpper);
        for (u32 pool : {0x0208B290u, 0x0208B358u}) Plant32(pool, kReader);
        for (u32 pool : {0x0208B294u, 0x0208B35Cu}) Plant32(pool, kErrorWord);
        Plant32(0x0208B370, StrToLong_routine.address);
        Plant32(kErrorWord, 0);
    }

    // DocExtSendSpace (address, port), DocExtSend (address, port, name, bytes;
    // count, delivery flag), DocExtLookupEntry (address, port, &status): an
    // unknown connection has no space and is gone.
    void UseConnections() {
        Fake(DocExtSendSpace_routine.address, [this](u32* r) -> u32 {
            const auto it = conns.find({r[0], r[1]});
            if (it == conns.end() || it->second.space.empty()) return 0;
            Conn& c = it->second;
            return c.space[std::min(c.asked++, c.space.size() - 1)];
        });
        Fake(DocExtSend_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[2], kSession + kDocSessionServiceName);
            EXPECT_EQ(fen::StackArg(1), 1u) << "links send with delivery";
            sent.push_back({r[0], r[1], Text(r[3], fen::StackArg(0))});
            const auto it = conns.find({r[0], r[1]});
            if (it == conns.end()) return 4;
            Conn& c = it->second;
            const size_t n = c.sends++;
            return n < c.results.size() ? c.results[n] : 0;
        });
        Fake(DocExtLookupEntry_routine.address, [this](u32* r) {
            const auto it = conns.find({r[0], r[1]});
            Plant32(r[2], it == conns.end() ? kDocExtGone : it->second.status);
            r[0] = 0;
        });
    }

    // DocTextAppendBytes (handle, buffer, bytes, n) and DocTextAppendChar
    // (handle, buffer, c): grow by at least 2048 through ULibRealloc to
    // capacity + 1, append, terminate; 1 with the status text when told to fail.
    void UseTextAppends() {
        Fake(DocTextAppendBytes_routine.address,
             [this](u32* r) { return AppendBytes(r[0], r[1], Text(r[2], r[3])); });
        Fake(DocTextAppendChar_routine.address,
             [this](u32* r) { return AppendBytes(r[0], r[1], std::string(1, static_cast<char>(r[2]))); });
    }
    u32 AppendBytes(u32 handle, u32 buffer, const std::string& bytes) {
        EXPECT_EQ(handle, kHandle);
        const u32 n = static_cast<u32>(bytes.size());
        if (n == 0) return 0;
        u32 data = Peek32(buffer + kDocTextData), cap = Peek32(buffer + kDocTextCapacity);
        const u32 len = Peek32(buffer + kDocTextLength);
        if (appendFails) {
            PlantString(kSession, "append: out of memory");
            return 1;
        }
        if (cap - len < n) {
            cap += std::max(n, 2048u);
            data = Reallocate(data, cap + 1);
        }
        PlantBytes(data + len, std::vector<u8>(bytes.begin(), bytes.end()));
        Put8(data + len + n, 0);
        Plant32(buffer + kDocTextData, data), Plant32(buffer + kDocTextCapacity, cap);
        Plant32(buffer + kDocTextLength, len + n);
        return 0;
    }

    std::string Text(u32 address, u32 n) {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back(static_cast<char>(Peek8(address + i)));
        return s;
    }
    // The pending bytes of a DocLinkBuffer (consumed count on).
    std::string Pending(u32 buffer) {
        const u32 consumed = Peek32(buffer + kDocLinkBufConsumed);
        return Text(Peek32(buffer + kDocTextData) + consumed, Peek32(buffer + kDocTextLength) - consumed);
    }
    // A DocLinkBuffer at `buffer` over a heap block holding `bytes` and a zero.
    void PlantBuffer(u32 buffer, const std::string& bytes, u32 consumed = 0) {
        const u32 n = static_cast<u32>(bytes.size());
        const u32 data = Allocate(n + 1);
        PlantBytes(data, std::vector<u8>(bytes.begin(), bytes.end()));
        Put8(data + n, 0);
        Plant32(buffer + kDocTextData, data), Plant32(buffer + kDocTextCapacity, n);
        Plant32(buffer + kDocTextLength, n), Plant32(buffer + kDocLinkBufConsumed, consumed);
    }

    // A link made by the real DocLinkCreate, riding on (address, port).
    u32 NewLink(u32 peer, u32 openedByUs, u32 address = 0, u32 port = 0) {
        const u32 link = Call(DocLinkCreate_routine, {kHandle, peer, openedByUs}).r0;
        EXPECT_NE(link, 0u);
        Plant32(link + kDocLinkAddress, address);
        Put16(link + kDocLinkPort, port);
        return link;
    }
    std::vector<u32> Links() {
        std::vector<u32> out;
        for (u32 l = Peek32(kSession + kDocSessionLinks); l != 0 && out.size() < 64; l = Peek32(l + kDocLinkNext))
            out.push_back(l);
        return out;
    }
    // The peer's entry, made by the real DocEntryGetOrCreate.
    u32 Entry(u32 id) {
        const u32 e = Call(DocEntryGetOrCreate_routine, {kHandle, id}).r0;
        EXPECT_NE(e, 0u);
        return e;
    }
    u32 Heap(const std::string& text) {
        const u32 block = Allocate(static_cast<u32>(text.size()) + 1);
        PlantString(block, text);
        return block;
    }
};

} // namespace ulink_test
