#include <windows.h>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "SysUtils.h"

namespace {

const char* NextByte(const char* p) { return p + 1; }

struct SplitCase {
    const char* line;
    std::vector<std::string> items;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesItemsUpToTheFirstEmptyOne) {
    EXPECT_EQ(rtl::SplitCommandLine(GetParam().line, NextByte), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"Project2.exe", {"Project2.exe"}},
        SplitCase{"", {}},
        SplitCase{"   ", {}},
        SplitCase{"p a b c", {"p", "a", "b", "c"}},
        // Every code from 1 to 32 separates, not only blanks and tabs.
        SplitCase{"p\ta\x01" "b\x1f" "c\r\nd", {"p", "a", "b", "c", "d"}},
        SplitCase{"\"C:\\Jeux Dravik\\Project2.exe\" \"dravik 2.exe\" x", {"C:\\Jeux Dravik\\Project2.exe", "dravik 2.exe", "x"}},
        // Quotes join and are dropped wherever they stand in an item.
        SplitCase{"p ab\"c d\"e", {"p", "abc de"}},
        // An unterminated quote runs to the end of the line.
        SplitCase{"p \"a b", {"p", "a b"}},
        // "" where an item would begin is skipped like a separator...
        SplitCase{"p \"\" x", {"p", "x"}},
        SplitCase{"p \"\"x", {"p", "x"}},
        SplitCase{"p \"\"\"\" x", {"p", "x"}},
        SplitCase{"p \"\"", {"p"}},
        // ...but a lone quote at the end is an empty item, which ends the list.
        SplitCase{"p \" ", {"p", " "}},
        SplitCase{"p \"", {"p"}},
        SplitCase{"p a\"\"b", {"p", "ab"}},
        // A backslash is an ordinary character, even before a quote.
        SplitCase{"p a\\\"b c\" d", {"p", "a\\b c", "d"}},
        SplitCase{"p ..\\..\\x.exe C:\\y", {"p", "..\\..\\x.exe", "C:\\y"}},
        // Bytes above 127 are characters, never separators.
        SplitCase{"p \xe9t\xe9 \xa0x", {"p", "\xe9t\xe9", "\xa0x"}}));

TEST(SplitCommandLine, StepsDoubleByteCharactersWhole) {
    // A stepper that takes 0x81 as a lead byte: its trail bytes, quote and blank, stay in the item.
    const auto next = [](const char* p) -> const char* {
        return static_cast<unsigned char>(*p) == 0x81 && p[1] != '\0' ? p + 2 : p + 1;
    };
    EXPECT_EQ(rtl::SplitCommandLine("p a\x81\"b \x81 c", next), (std::vector<std::string>{"p", "a\x81\"b", "\x81 c"}));
}

struct FolderCase {
    const char* path;
    const char* folder;
};

class ExtractFilePathTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ExtractFilePathTest, KeepsUpToTheLastBackslashOrColon) {
    EXPECT_EQ(ExtractFilePath(GetParam().path, 1252), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtractFilePathTest,
    ::testing::Values(FolderCase{"C:\\Jeux\\Dravik\\Project2.exe", "C:\\Jeux\\Dravik\\"},
                      FolderCase{"C:\\Project2.exe", "C:\\"},
                      FolderCase{"Project2.exe", ""},
                      FolderCase{"", ""},
                      FolderCase{"C:/Jeux/Project2.exe", "C:"},
                      FolderCase{"D:Project2.exe", "D:"},
                      FolderCase{"\\\\serveur\\partage\\p.exe", "\\\\serveur\\partage\\"},
                      FolderCase{"C:\\Jeux\\", "C:\\Jeux\\"}));

TEST(ExtractFilePath, NeverTakesATrailByteForADelimiter) {
    // In code page 932, 0x95 0x5C is one character whose second byte is '\'.
    const std::string path = "C:\\\x95\x5c\\\x95\x5c.exe";
    EXPECT_EQ(ExtractFilePath(path, 932), "C:\\\x95\x5c\\");
    EXPECT_EQ(ExtractFilePath(path, 1252), "C:\\\x95\x5c\\\x95\\");
}

}  // namespace
