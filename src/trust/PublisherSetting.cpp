// Where the publisher identity is set: a settings file beside the updater, else the built-in one.
#include "Trust.h"

namespace trust {
namespace {

constexpr const char* kSection = "Signature";
constexpr const char* kKey = "Publisher";

std::string SettingsPath(const std::string& exePath) {
    const std::size_t name = exePath.find_last_of("\\/:");
    const std::size_t dot = exePath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
    return (hasExtension ? exePath.substr(0, dot) : exePath) + ".ini";
}

// GetPrivateProfileStringA into a buffer that grows until the answer fits; `full` tells from the
// count returned that it may have been cut.
template <typename Full>
std::string ReadProfile(const char* key, const std::string& file, Full full) {
    std::string buffer(128, '\0');
    for (;;) {
        const DWORD n = ::GetPrivateProfileStringA(kSection, key, "", buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), file.c_str());
        if (!full(n, buffer.size())) return buffer.substr(0, n);
        buffer.resize(buffer.size() * 2);
    }
}

bool HasKey(const std::string& file) {
    // The value alone cannot tell an empty key from a missing one: list the section's keys.
    const std::string names = ReadProfile(nullptr, file, [](DWORD n, std::size_t size) { return n + 2 >= size; });
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (::lstrcmpiA(name.c_str(), kKey) == 0) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::string PublisherSetting(const std::string& exePath, const std::string& builtIn) {
    const std::string file = SettingsPath(exePath);
    if (!HasKey(file)) return builtIn;
    return ReadProfile(kKey, file, [](DWORD n, std::size_t size) { return n + 1 >= size; });
}

}  // namespace trust
