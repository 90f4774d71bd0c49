/*
 * Cuts a raw command line into items and finds where a path's folder part ends. Both walk the text
 * by the caller's notion of a character, through next or isLeadByte, so that a trail byte is not
 * mistaken for a quote or a backslash. Neither keeps state between calls.
 */
#include "CommandLine.h"

namespace rtl {
namespace {

bool IsSeparator(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* p, const TCharNext& next) {
    std::vector<std::string> items;
    if (p == nullptr) return items;
    for (;;) {
        // Separators, and "" where an item would begin, are skipped alike.
        for (;;) {
            while (IsSeparator(*p)) p = next(p);
            if (p[0] == '"' && p[1] == '"')
                p += 2;
            else
                break;
        }
        // Quotes are dropped and only stop blanks from separating: a"b c"d gives the single item
        // ab cd.
        std::string item;
        while (*p != '\0' && !IsSeparator(*p)) {
            if (*p == '"') {
                p = next(p);
                while (*p != '\0' && *p != '"') {
                    const char* q = next(p);
                    item.append(p, q);
                    p = q;
                }
                // An unclosed quote runs to the line's end; the test keeps p from stepping past
                // the terminator.
                if (*p != '\0') p = next(p);
            } else {
                const char* q = next(p);
                item.append(p, q);
                p = q;
            }
        }
        if (item.empty()) return items;
        items.push_back(std::move(item));
    }
}

std::size_t FolderPartLength(const std::string& path, const std::function<bool(unsigned char)>& isLeadByte) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (isLeadByte(c) && i + 1 < path.size()) {
            ++i;  // its trail byte may look like '\' but belongs to the character
        } else if (c == '\\' || c == ':') {
            // Later delimiters overwrite earlier ones: C:\a\b.txt gives 2, then 3, then 5.
            end = i + 1;
        }
    }
    return end;
}

}  // namespace rtl
