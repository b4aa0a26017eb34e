// Code page 932 (short names) and the Unicode simple upper-case mapping (name
// comparison), built once from the host C library: iconv's CP932 converter
// and towupper in the C.UTF-8 locale. Both follow the published mappings.
#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <memory>
#include <mutex>

#include "core/fat/fat_vol.h"

namespace Tessarin {

namespace {

struct Tables {
    u16 toUnicode[0x10000] = {};
    u16 toCp932[0x10000] = {};
    u16 upper[0x10000] = {};
};

bool IsLeadByte(u32 b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One CP932 code (one or two bytes) to a UTF-16 unit, 0 when it has none or
// needs a surrogate pair.
u16 ConvertOne(iconv_t cd, u32 code) {
    char in[2];
    size_t inLeft;
    if (code > 0xFF) {
        in[0] = char(code >> 8);
        in[1] = char(code);
        inLeft = 2;
    } else {
        in[0] = char(code);
        inLeft = 1;
    }
    char out[8];
    size_t outLeft = sizeof out;
    char* ip = in;
    char* op = out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &inLeft, &op, &outLeft) == size_t(-1) || inLeft != 0) return 0;
    if (sizeof out - outLeft != 2) return 0;
    return u16(u8(out[0]) | u8(out[1]) << 8);
}

void Build(Tables& t) {
    for (u32 c = 0; c < 0x80; c++) t.toUnicode[c] = u16(c);
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd != iconv_t(-1)) {
        for (u32 c = 0x80; c < 0x100; c++)
            if (!IsLeadByte(c)) t.toUnicode[c] = ConvertOne(cd, c);
        for (u32 lead = 0x81; lead <= 0xFC; lead++) {
            if (!IsLeadByte(lead)) continue;
            for (u32 trail = 0x40; trail <= 0xFC; trail++) {
                if (trail == 0x7F) continue;
                u32 code = lead << 8 | trail;
                t.toUnicode[code] = ConvertOne(cd, code);
            }
        }
        iconv_close(cd);
    }
    // The reverse direction comes from the converter too: where several codes
    // share a character (NEC and IBM duplicates) it picks the published one.
    iconv_t back = iconv_open("CP932", "UTF-16LE");
    if (back != iconv_t(-1)) {
        for (u32 u = 0x80; u < 0x10000; u++) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            char in[2] = {char(u), char(u >> 8)};
            char out[4];
            char* ip = in;
            char* op = out;
            size_t inLeft = 2, outLeft = sizeof out;
            iconv(back, nullptr, nullptr, nullptr, nullptr);
            if (iconv(back, &ip, &inLeft, &op, &outLeft) == size_t(-1)) continue;
            size_t n = sizeof out - outLeft;
            if (n == 1)
                t.toCp932[u] = u8(out[0]);
            else if (n == 2)
                t.toCp932[u] = u16(u8(out[0]) << 8 | u8(out[1]));
        }
        iconv_close(back);
    }

    for (u32 u = 0; u < 0x10000; u++) t.upper[u] = u16(u);
    for (u32 u = 'a'; u <= 'z'; u++) t.upper[u] = u16(u - 0x20);
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (loc != locale_t(0)) {
        for (u32 u = 0x80; u < 0x10000; u++) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            wint_t up = towupper_l(wint_t(u), loc);
            if (up < 0x10000) t.upper[u] = u16(up);
        }
        freelocale(loc);
    }
}

const Tables& Get() {
    static std::unique_ptr<Tables> tables;
    static std::once_flag once;
    std::call_once(once, [] {
        tables = std::make_unique<Tables>();
        Build(*tables);
    });
    return *tables;
}

} // namespace

u16 FatVolUnicodeToCp932(u16 unit) {
    if (unit < 0x80) return unit;
    return Get().toCp932[unit];
}

u16 FatVolCp932ToUnicode(u16 code) {
    if (code < 0x80) return code;
    return Get().toUnicode[code];
}

u16 FatVolUpcase(u16 unit) {
    if (unit < 0x80) return (unit >= 'a' && unit <= 'z') ? u16(unit - 0x20) : unit;
    return Get().upper[unit];
}

} // namespace Tessarin
