// The upper request client's tests' fixture: overlay 0 loaded, the slot table
// behind its word, and the upper library's real allocator and arrays over the
// allocator hook model of ulib_heap.h (told to fail the n-th allocation). The
// socket wrappers are recorded and answer 0.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_heap.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/ssl_layers/upper_https_client/upclient_layout.h"
#include "game/tests/fixture/game_test.h"

namespace upclient_test {
using namespace ov00;

// The URL parser's texts behind their words, 16 bytes apart from `at`: the
// plain and secure scheme prefixes, the host delimiters, the default path.
template <class Console>
void PlantUrlTexts(Console& nds, u32 at) {
    const char* texts[] = {"http://", "https://", ":/", "/"};
    const u32 pools[] = {kUpHttpsPlainPrefixPool, kUpHttpsSecureUrlPrefixPool, kUpHttpsHostDelimitersPool,
                         kUpHttpsDefaultPathPool};
    for (u32 k = 0; k < 4; k++) {
        const u32 text = at + 16 * k;
        for (u32 i = 0;; i++) {
            nds.ARM9Write8(text + i, static_cast<u8>(texts[k][i]));
            if (texts[k][i] == 0) break;
        }
        nds.ARM9Write32(pools[k], text);
    }
}

class UpClientTest : public ulib_test::WithULibHeap<fentest::GameTest> {
protected:
    static constexpr u32 kTable = 0x02100000, kHeap = 0x02200000, kHeapEnd = ov00::kOverlayBase;
    static constexpr u32 kData = 0x02110000; // texts and records a test plants
    // Where the test's game data sits: the header separator, line end, secure prefix.
    static constexpr u32 kSeparator = 0x02108000, kLineEnd = 0x02108010, kSecurePrefix = 0x02108020,
                         kDecimalFormat = 0x02108030;

    static constexpr u32 kSockState = 0x02100200; // the socket wrappers' state: the last failure at +4
    static constexpr u32 kHookTable = 0x02100100, kAllocHook = 0x02180000, kFreeHook = 0x02180010,
                         kReallocHook = 0x02180020;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Fill(kTable, 16, 0);
        Plant32(kUpHttpsTablePool, kTable);
        PlantString(kSeparator, ": ");
        PlantString(kLineEnd, "\r\n");
        PlantString(kSecurePrefix, "https://");
        PlantString(kDecimalFormat, "%d");
        Plant32(kUpBufSeparatorPool, kSeparator);
        Plant32(kUpBufLineEndPool, kLineEnd);
        Plant32(kUpHttpsRedirectSecurePrefixPool, kSecurePrefix);
        Plant32(kUpHttpsSslModeSecurePrefixPool, kSecurePrefix);
        Plant32(kUpBufDecimalFormatPool, kDecimalFormat);
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kHeap, kHeapEnd);
        Fill(kSockState, 16, 0);
        Plant32(kULibSockStatePool, kSockState);
        for (u32 a : {ULibSockShutdown_routine.address, ULibSockClose_routine.address, ULibForwardE_routine.address})
            Returns(a, 0);
    }

    // The failure the socket layer reports for its last call.
    void SetSocketError(u32 code) { Plant32(kSockState + kUssLastError, code); }

    // A block the allocator hands out with a text in it (the request's owned texts).
    u32 OwnedText(const std::string& s) {
        const u32 block = Allocate(static_cast<u32>(s.size() + 1));
        PlantString(block, s);
        return block;
    }

    // A real array of `size`-byte elements without a release routine.
    u32 NewArray(u32 size, u32 capacity) { return Call(ULibArrayCreate_routine, {size, capacity, 0}).r0; }

    u32 Buf(u32 request, u32 field, u32 off) { return Peek32(request + field + off); }
    u32 Slot(u32 i) { return Peek32(Peek32(kTable + kUhtSlots) + 4 * i); }
    u32 Create() { return Call(UpHttpsRequestCreate_routine, {}).r0; }

    // Every store into the request as wide as its field: words but for the two ports' halfwords
    // and the chunk line's bytes. A flag or state stored as a halfword over a cleared word shows
    // only here.
    static void ExpectRequestStoreWidths(fentest::MemoryWatch& watch, u32 req) {
        watch.ExpectFieldWidths([req](u32 a) -> u32 {
            const u32 at = a - req;
            if (at >= kUpHttpsRequestBytes) return 0;
            if (at == kUhrHostPort || at == kUhrProxyPort) return 2;
            if (at >= kUhrChunkLine && at < kUhrChunkLineLength) return 1;
            return 4;
        });
    }
    // A call to `routine` with the request's store widths checked, unless the test watches the
    // call itself.
    u32 CallOnRequest(const fen::Routine& routine, u32 req, std::initializer_list<u32> args) {
        if (nds->openWatches != 0) return Call(routine, args).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        ExpectRequestStoreWidths(watch, req);
        return result;
    }
};

} // namespace upclient_test
