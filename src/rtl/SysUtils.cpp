/*
 * Wraps Win32's ANSI calls for error texts, files and the command line in functions on
 * std::string. Failures go two ways: the Raise functions throw EOSError with a formatted text,
 * while FileExists and RenameFile answer false. Splitting is left to the functions of
 * CommandLine.h, which receive the system's character rules as callbacks. The only state kept
 * between calls is the quit flag.
 */
#include "SysUtils.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "CommandLine.h"
#include "Consts.h"

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf uses up its va_list, so the measuring pass works on a copy and the writing pass on
    // the original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

std::string SysErrorMessage(DWORD code) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, hence the cast and
    // LocalFree. IGNORE_INSERTS is needed because messages may contain %1 and no arguments are
    // given.
    const DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text(buffer != nullptr ? buffer : "", n);
    if (buffer != nullptr) ::LocalFree(buffer);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void RaiseOSError(DWORD code) {
    if (code == 0) throw EOSError(code, consts::SUnkOSError);
    throw EOSError(code, Format(consts::SOSError, static_cast<unsigned long>(code), SysErrorMessage(code).c_str()));
}

// Must directly follow the failed call: another system call in between may overwrite the error
// number.
void RaiseLastOSError() { RaiseOSError(::GetLastError()); }

namespace {
std::atomic<bool> gQuitReceived{false};
}  // namespace

void NoteQuitReceived() { gQuitReceived = true; }
bool QuitReceived() { return gQuitReceived; }

std::string ApplicationExeName() {
    char path[MAX_PATH + 1];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that is too long returns n equal to the array size, 261; then 260 characters are
    // kept. Failure gives 0 and an empty string.
    return std::string(path, n < sizeof path ? n : sizeof path - 1);
}

bool FileExists(const std::string& fileName) {
    // Read literally: a wildcard is never a pattern here.
    if (fileName.find_first_of("*?") != std::string::npos) return false;
    const DWORD attributes = ::GetFileAttributesA(fileName.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    return ::MoveFileA(oldName.c_str(), newName.c_str()) != FALSE;
}

std::string ExtractFilePath(const std::string& path, UINT codePage) {
    // In code page 932 the trail byte of a character can be 0x5C, the code of '\'.
    const auto isLead = [codePage](unsigned char c) { return ::IsDBCSLeadByteEx(codePage, c) != FALSE; };
    return path.substr(0, rtl::FolderPartLength(path, isLead));
}

std::string ExtractFilePath(const std::string& path) { return ExtractFilePath(path, CP_ACP); }

namespace {

std::vector<std::string> CommandLineItems() {
    return rtl::SplitCommandLine(::GetCommandLineA(), [](const char* p) -> const char* { return ::CharNextA(p); });
}

}  // namespace

int ParamCount() {
    const auto items = CommandLineItems();
    // The program's name is not counted: app a b has three items and gives 2.
    return items.empty() ? 0 : static_cast<int>(items.size()) - 1;
}

std::string ParamStr(int index) {
    const auto items = CommandLineItems();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return {};
    return items[static_cast<std::size_t>(index)];
}
