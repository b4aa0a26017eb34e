// Host models of the reporting protocol's challenge response, written from
// its description: the RC4 variant that adds each data byte to i, and base64
// without padding.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace upmsg_test {

inline std::vector<std::uint8_t> ModelCipher(const std::string& key, std::vector<std::uint8_t> data) {
    std::uint8_t s[256];
    for (int i = 0; i < 256; i++) s[i] = static_cast<std::uint8_t>(i);
    unsigned j = 0, k = 0;
    for (int i = 0; i < 256; i++) {
        j = (j + s[i] + static_cast<std::uint8_t>(key[k])) & 255;
        k = (k + 1) % key.size();
        std::swap(s[i], s[j]);
    }
    unsigned a = 0;
    j = 0;
    for (std::uint8_t& d : data) {
        a = (a + d + 1) & 255;
        j = (j + s[a]) & 255;
        std::swap(s[a], s[j]);
        d ^= s[(s[a] + s[j]) & 255];
    }
    return data;
}

inline std::string ModelBase64(const std::vector<std::uint8_t>& in) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        const unsigned b0 = in[i], b1 = i + 1 < in.size() ? in[i + 1] : 0, b2 = i + 2 < in.size() ? in[i + 2] : 0;
        out += digits[b0 >> 2];
        out += digits[(b0 & 3) << 4 | b1 >> 4];
        out += digits[(b1 & 15) << 2 | b2 >> 6];
        out += digits[b2 & 63];
    }
    return out;
}

inline std::string ModelChallengeResponse(const std::string& key, const std::string& challenge) {
    return ModelBase64(ModelCipher(key, std::vector<std::uint8_t>(challenge.begin(), challenge.end())));
}

} // namespace upmsg_test
