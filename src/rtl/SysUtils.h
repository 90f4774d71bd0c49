// The runtime's exception base and its file, path and command-line helpers.
// Texts are 8-bit strings in the ANSI code page.
#pragma once
#include <string>
#include <windows.h>

#include "Exception.h"

// printf-style formatting into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system's description of an error code, without trailing blanks, line breaks and full stops.
std::string SysErrorMessage(DWORD code);

// Throws EOSError for the calling thread's last error.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseOSError(DWORD code);

// A WM_QUIT taken by a message pump other than the program's own loop (the network's, while a
// download waits): the program ends once the running handler returns to its loop.
void NoteQuitReceived();
bool QuitReceived();

// The running executable's full path, as GetModuleFileNameA gives it into 261 characters.
std::string ApplicationExeName();

// True when a file (not a folder) exists at this exact name: wildcards are not patterns.
bool FileExists(const std::string& fileName);

// A plain move that never replaces an existing file.
bool RenameFile(const std::string& oldName, const std::string& newName);

// The path up to and including its last '\' or ':'; empty when it has neither.
std::string ExtractFilePath(const std::string& path);
// The same, for the given ANSI code page (a trail byte is never a delimiter).
std::string ExtractFilePath(const std::string& path, UINT codePage);

// Arguments of GetCommandLineA after the program's name.
int ParamCount();
// The argument at index (0 is the program's name); empty beyond the count.
std::string ParamStr(int index);
