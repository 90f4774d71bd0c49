// Shared fixtures of the Windows tests: temporary folders and small file helpers.
#pragma once
#include <string>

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

}  // namespace testing_support
