// Fuzzes the command-line splitter and the folder-part helper with arbitrary bytes; the
// first byte picks which byte values count as lead bytes of a double-byte code page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned char leadFrom = data[0] | 0x80;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string line = text.c_str();  // the system hands a zero-terminated line
    const auto isLead = [leadFrom](unsigned char c) { return c >= leadFrom; };
    const auto next = [&isLead](const char* p) -> const char* {
        if (*p == '\0') return p;
        return isLead(static_cast<unsigned char>(*p)) && p[1] != '\0' ? p + 2 : p + 1;
    };
    bool anyLead = false;
    for (unsigned char c : line) anyLead = anyLead || isLead(c);
    for (const std::string& item : rtl::SplitCommandLine(line.c_str(), next)) {
        // Items are never empty, and quotes are dropped unless a lead byte swallowed one.
        if (item.empty() || (!anyLead && item.find('"') != std::string::npos)) __builtin_trap();
    }
    const std::size_t folder = rtl::FolderPartLength(text, isLead);
    if (folder > text.size()) __builtin_trap();
    if (folder > 0 && text[folder - 1] != '\\' && text[folder - 1] != ':') __builtin_trap();
    return 0;
}
