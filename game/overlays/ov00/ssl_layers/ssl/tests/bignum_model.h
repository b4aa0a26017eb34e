// A schoolbook model of the SSL layer's big numbers for the tests: n-digit
// arrays of 16-bit digits, least significant first, arithmetic modulo 65536^n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bnmodel {
using Num = std::vector<uint32_t>;

inline Num Add(const Num& a, const Num& b) {
    Num r(a.size());
    uint32_t carry = 0;
    for (std::size_t i = 0; i < a.size(); i++) {
        const uint32_t t = a[i] + b[i] + carry;
        r[i] = t & 0xFFFF, carry = t >> 16;
    }
    return r;
}
inline Num Neg(const Num& a) {
    Num inv(a.size()), one(a.size(), 0);
    for (std::size_t i = 0; i < a.size(); i++) inv[i] = ~a[i] & 0xFFFF;
    one[0] = 1;
    return Add(inv, one);
}
inline Num Sub(const Num& a, const Num& b) { return Add(a, Neg(b)); }
inline Num Mul(const Num& a, const Num& b) {
    std::vector<uint64_t> acc(a.size(), 0);
    for (std::size_t i = 0; i < a.size(); i++)
        for (std::size_t j = 0; i + j < a.size(); j++) acc[i + j] += uint64_t{a[i]} * b[j];
    Num r(a.size());
    uint64_t carry = 0;
    for (std::size_t k = 0; k < a.size(); k++) {
        const uint64_t t = acc[k] + carry;
        r[k] = static_cast<uint32_t>(t & 0xFFFF), carry = t >> 16;
    }
    return r;
}
inline int Compare(const Num& a, const Num& b) {
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}
// Binary long division; a zero divisor gives quotient 0 and remainder 0.
inline void DivMod(const Num& a, const Num& d, Num& q, Num& rem) {
    q.assign(a.size(), 0), rem.assign(a.size(), 0);
    if (Compare(d, Num(d.size(), 0)) == 0) return;
    for (std::size_t bit = 16 * a.size(); bit-- > 0;) {
        uint32_t carry = (a[bit / 16] >> (bit % 16)) & 1;
        for (auto& digit : rem) {
            const uint32_t t = digit << 1 | carry;
            digit = t & 0xFFFF, carry = t >> 16;
        }
        if (Compare(rem, d) >= 0) rem = Sub(rem, d), q[bit / 16] |= 1u << (bit % 16);
    }
}
inline Num Mod(const Num& a, const Num& m) {
    Num q, rem;
    DivMod(a, m, q, rem);
    return rem;
}
// x^e mod m, square and multiply over the model.
inline Num PowMod(const Num& x, const Num& e, const Num& m) {
    Num result(x.size(), 0);
    result[0] = 1;
    std::size_t top = 16 * e.size();
    while (top > 0 && ((e[(top - 1) / 16] >> ((top - 1) % 16)) & 1) == 0) top--;
    for (std::size_t bit = top; bit-- > 0;) {
        result = Mod(Mul(result, result), m);
        if ((e[bit / 16] >> (bit % 16)) & 1) result = Mod(Mul(result, x), m);
    }
    return result;
}

} // namespace bnmodel
