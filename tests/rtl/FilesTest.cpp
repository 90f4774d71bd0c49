/*
 * Checks the file functions and TFileStream against real files, each test in a temporary folder of
 * its own that goes away with it. Contents are prepared and read back with the test helpers rather
 * than the functions under test, so a fault in one cannot hide another. The last test compares the
 * program's reported path with the folder the helpers find.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "Classes.h"
#include "SysUtils.h"
#include "TestSupport.h"

namespace {

using testing_support::ReadFile;
using testing_support::TTempDir;
using testing_support::WriteFile;

// Both wildcard patterns would match dravik.exe, so a lookup that expanded them would wrongly
// answer true.
TEST(FileExists, AnswersForFilesOnlyAndReadsWildcardsLiterally) {
    TTempDir dir;
    WriteFile(dir.Path() + "dravik.exe", "x");
    ::CreateDirectoryA((dir.Path() + "dossier").c_str(), nullptr);
    EXPECT_TRUE(FileExists(dir.Path() + "dravik.exe"));
    EXPECT_FALSE(FileExists(dir.Path() + "absent.exe"));
    EXPECT_FALSE(FileExists(dir.Path() + "dossier"));
    EXPECT_FALSE(FileExists(dir.Path() + "*.exe"));
    EXPECT_FALSE(FileExists(dir.Path() + "dravik.ex?"));
}

TEST(RenameFile, NeverReplacesAnExistingFile) {
    TTempDir dir;
    WriteFile(dir.Path() + "a", "old");
    WriteFile(dir.Path() + "b", "kept");
    EXPECT_FALSE(RenameFile(dir.Path() + "a", dir.Path() + "b"));
    EXPECT_EQ(ReadFile(dir.Path() + "b"), "kept");
    // The second rename also proves that the refused one left the source in place with its
    // contents.
    EXPECT_TRUE(RenameFile(dir.Path() + "a", dir.Path() + "c"));
    EXPECT_EQ(ReadFile(dir.Path() + "c"), "old");
}

TEST(TFileStream, CreateEmptiesTheFileAndHoldsItWithoutSharing) {
    TTempDir dir;
    const std::string path = dir.Path() + "dravik.exe";
    WriteFile(path, "an older game");
    {
        TFileStream stream(path, TFileMode::fmCreate);
        EXPECT_EQ(stream.Size(), 0);
        // This open offers read and write sharing itself, so the violation can come only from the
        // stream's own handle.
        HANDLE other = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // Extends, writes less, then cuts back: without the last SetSize the file would keep 10
        // bytes instead of 3. Extending must leave the position at 0, or "abc" would land
        // elsewhere.
        stream.SetSize(10);
        EXPECT_EQ(stream.Position(), 0);
        stream.Write("abc", 3);
        stream.SetSize(3);
    }
    EXPECT_EQ(ReadFile(path), "abc");
}

TEST(TFileStream, CreateFailureNamesThePathAndTheSystemReason) {
    TTempDir dir;
    const std::string path = dir.Path() + "dravik.exe";
    ::CreateDirectoryA(path.c_str(), nullptr);
    try {
        TFileStream stream(path, TFileMode::fmCreate);
        FAIL() << "created over a folder";
    } catch (const EFCreateError& e) {
        // The literal is split after \xe9 because the following e would otherwise be read as one
        // more hex digit.
        const std::string prefix = "Impossible de cr\xe9" "er le fichier \"" + path + "\". ";
        ASSERT_EQ(e.Message.substr(0, prefix.size()), prefix);
        const std::string reason = e.Message.substr(prefix.size());
        EXPECT_FALSE(reason.empty());
        // System messages usually end with a period and a line break; both must have been trimmed.
        // The cast below keeps accented bytes above 127 from comparing as negative.
        EXPECT_NE(reason.back(), '.');
        EXPECT_GT(static_cast<unsigned char>(reason.back()), ' ');
    }
}

TEST(ApplicationExeName, IsTheFullPathOfTheRunningProgram) {
    const std::string exe = ApplicationExeName();
    EXPECT_EQ(ExtractFilePath(exe), testing_support::ProgramDir());
    EXPECT_EQ(exe.substr(exe.size() - 4), ".exe");
}

}  // namespace
