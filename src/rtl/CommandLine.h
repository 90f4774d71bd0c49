// Splitting of a command line into items, free of any system call so that it can be
// tested and fuzzed on its own.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace rtl {

// Steps from one character to the next; in a multi-byte code page a lead byte
// and its trail byte are one character.
using TCharNext = std::function<const char*(const char*)>;

// Every item of the line, the program's name first, up to (not including) the first empty one.
std::vector<std::string> SplitCommandLine(const char* line, const TCharNext& next);

// Index just past the last '\\' or ':' in path (0 when none); isLeadByte marks
// bytes that start a double-byte character.
std::size_t FolderPartLength(const std::string& path, const std::function<bool(unsigned char)>& isLeadByte);

}  // namespace rtl
