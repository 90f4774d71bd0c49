// Shared fixtures of the Windows tests: temporary folders, small file helpers, and the
// windows and message boxes of the program under test.
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    // The folder's full path with its trailing backslash.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);  // empty when missing
bool Exists(const std::string& path);
void RemoveTree(const std::string& path);
// The folder of the running test program, with its trailing backslash.
std::string ProgramDir();

// Handles this thread's messages until pred() holds or the time runs out; returns pred().
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 10000);

// Watches, from a thread of its own, for message boxes of this process with the given
// caption; records the text of each one, runs whileOpen (on the watcher's thread) and
// presses its OK button.
class TBoxWatcher {
public:
    explicit TBoxWatcher(std::string caption, std::function<void(HWND box)> whileOpen = nullptr);
    ~TBoxWatcher();
    TBoxWatcher(const TBoxWatcher&) = delete;
    TBoxWatcher& operator=(const TBoxWatcher&) = delete;
    std::vector<std::string> Texts() const;

private:
    std::string caption_;
    std::function<void(HWND)> whileOpen_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::string> texts_;
    std::thread thread_;
};

// A visible top-level window of that process and class (and caption, when given), or null.
HWND FindTopWindow(DWORD pid, const char* className, const std::string* caption = nullptr);

// The static text of a message box.
std::string BoxText(HWND box);

}  // namespace testing_support
