// Reading the publisher identity: comma-separated hex digests of the signing keys.
#include "Trust.h"

namespace trust {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::optional<std::array<unsigned char, 32>> ParseKey(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    std::array<unsigned char, 32> key{};
    if (end - begin != 2 * key.size()) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = HexValue(text[begin + 2 * i]);
        const int low = HexValue(text[begin + 2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return key;
}

}  // namespace

std::optional<TPublisherIdentity> ParsePublisherIdentity(const std::string& text) {
    // One bad item spoils the whole setting: a half-read pin list would quietly trust less
    // or more than the publisher meant.
    TPublisherIdentity identity;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = text.find(',', begin);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        const auto key = ParseKey(text, begin, end);
        if (!key) return std::nullopt;
        identity.keys.push_back(*key);
        if (comma == std::string::npos) return identity;
        begin = comma + 1;
    }
}

}  // namespace trust
