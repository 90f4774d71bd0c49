// Fuzzes the form description reader: any text is read or refused, never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FormDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const rtl::TDfmObject root = rtl::ParseFormDescription(std::string(reinterpret_cast<const char*>(data), size));
        if (root.name.empty() || root.className.empty()) __builtin_trap();
    } catch (const rtl::EDfmSyntax& e) {
        if (e.line < 1) __builtin_trap();
    }
    return 0;
}
