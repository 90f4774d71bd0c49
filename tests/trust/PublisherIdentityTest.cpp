// The publisher identity: how its text reads, and where the setting in force comes from.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Trust.h"

namespace {

using testing_support::TTempDir;
using testing_support::WriteFile;
using Key = std::array<unsigned char, 32>;

// Two digits make one byte, the high one first: the closing "1f" gives 0x1f, the last of the 32
// bytes in kKey1. The bytes all differ, so one that is skipped or swapped shows up in the
// comparison.
constexpr const char* kHex1 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr Key kKey1 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
                       0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
constexpr const char* kHex2 = "fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0efeeedecebeae9e8e7e6e5e4e3e2e1e0";
// The digits of kHex2 in upper case, which must give the same kKey2.
constexpr const char* kHex2Upper = "FFFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0EFEEEDECEBEAE9E8E7E6E5E4E3E2E1E0";
constexpr Key kKey2 = {0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa, 0xf9, 0xf8, 0xf7, 0xf6, 0xf5, 0xf4, 0xf3, 0xf2, 0xf1, 0xf0,
                       0xef, 0xee, 0xed, 0xec, 0xeb, 0xea, 0xe9, 0xe8, 0xe7, 0xe6, 0xe5, 0xe4, 0xe3, 0xe2, 0xe1, 0xe0};
// The same sixteen digits four times, differing only in the case of their letters, so kKeyMixed
// repeats eight bytes four times. Case also changes inside a byte: "aB" must still read as 0xab.
constexpr const char* kHexMixed = "0123456789abcdef0123456789ABCDEF0123456789aBcDeF0123456789AbCdEf";
constexpr Key kKeyMixed = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                           0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

// Gives the literals a std::string on the left, since two const char* cannot be joined with + and
// have no substr.
std::string S(const char* text) { return text; }

struct IdentityCase {
    const char* name;
    std::string text;
    bool valid;
    std::vector<Key> keys;  // when valid
};

class ParsePublisherIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ParsePublisherIdentityTest, ReadsEveryKeyOrNothing) {
    const IdentityCase& c = GetParam();
    const auto identity = trust::ParsePublisherIdentity(c.text);
    // Fatal on a mismatch, with the text shown. Below it, keys are compared only where a result
    // exists, and the vector comparison covers their number and order as well as their bytes.
    ASSERT_EQ(identity.has_value(), c.valid) << c.text;
    if (identity) {
        EXPECT_EQ(identity->keys, c.keys);
    }
}

// Each refused text breaks one rule. "NonHexDigit" swaps the digit at index 40 for "g" and so
// keeps the length of 64, while "OneGoodOneBad" cuts its second key to 62 digits to show that a
// good first key is not returned alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParsePublisherIdentityTest,
    ::testing::Values(
        IdentityCase{"OneKey", kHex1, true, {kKey1}},
        IdentityCase{"SeveralKeysInOrder", S(kHex2) + "," + kHex1 + "," + kHexMixed, true, {kKey2, kKey1, kKeyMixed}},
        IdentityCase{"UpperCase", kHex2Upper, true, {kKey2}},
        IdentityCase{"MixedCase", kHexMixed, true, {kKeyMixed}},
        IdentityCase{"BlanksAroundItems", S(" \t") + kHex1 + " , " + kHex2Upper + "\t ", true, {kKey1, kKey2}},
        IdentityCase{"Empty", "", false, {}},
        IdentityCase{"BlanksOnly", "  \t ", false, {}},
        IdentityCase{"SixtyThreeDigits", S(kHex1).substr(1), false, {}},
        IdentityCase{"SixtyFiveDigits", S(kHex1) + "0", false, {}},
        IdentityCase{"NonHexDigit", S(kHex1).substr(0, 40) + "g" + S(kHex1).substr(41), false, {}},
        IdentityCase{"BlankInsideAKey", S(kHex1).substr(0, 32) + " " + S(kHex1).substr(32), false, {}},
        IdentityCase{"EmptyItemBetweenCommas", S(kHex1) + ",," + kHex2, false, {}},
        IdentityCase{"BlankItemBetweenCommas", S(kHex1) + ", ," + kHex2, false, {}},
        IdentityCase{"TrailingComma", S(kHex1) + ",", false, {}},
        IdentityCase{"LeadingComma", S(",") + kHex1, false, {}},
        IdentityCase{"OneGoodOneBad", S(kHex1) + "," + S(kHex2).substr(2), false, {}}),
    [](const ::testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

struct SettingCase {
    const char* name;
    std::optional<std::string> ini;  // none: no settings file
    std::string expected;
};

constexpr const char* kBuiltIn = "built-in pin";
// Five keys of 64 digits and four commas, 324 characters in all, so a reader with a 256-byte
// buffer would cut it short.
const std::string kLongValue = S(kHex1) + "," + kHex2 + "," + kHexMixed + "," + kHex1 + "," + kHex2;

class PublisherSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(PublisherSettingTest, TakesTheKeyWhenPresentElseTheBuiltInText) {
    const SettingCase& c = GetParam();
    TTempDir dir;
    // Only the settings file is ever written. Project2.exe does not exist in the folder, so the
    // function has to work from the path text alone.
    if (c.ini) WriteFile(dir.Path() + "Project2.ini", *c.ini);
    EXPECT_EQ(trust::PublisherSetting(dir.Path() + "Project2.exe", kBuiltIn), c.expected);
}

// A key that is present but empty gives "" and does not fall back to the built-in text; the parser
// above refuses "" in turn. "Publishers" makes sure that a key which merely begins with the right
// name is not taken for it.
INSTANTIATE_TEST_SUITE_P(
    Files, PublisherSettingTest,
    ::testing::Values(
        SettingCase{"NoFile", std::nullopt, kBuiltIn},
        SettingCase{"Value", "[Signature]\r\nPublisher=abc\r\n", "abc"},
        SettingCase{"EmptyValueLetsNothingPass", "[Signature]\r\nPublisher=\r\n", ""},
        SettingCase{"OtherSectionOnly", "[Other]\r\nPublisher=abc\r\n", kBuiltIn},
        SettingCase{"OtherKeyOnly", "[Signature]\r\nPublishers=abc\r\n", kBuiltIn},
        SettingCase{"NamesInAnyCaseAndBlanksTrimmed", "[other]\r\nx=1\r\n[signature]\r\npublisher = abc \r\n", "abc"},
        SettingCase{"LongValueWhole", "[Signature]\r\nPublisher=" + kLongValue + "\r\n", kLongValue}),
    [](const ::testing::TestParamInfo<SettingCase>& info) { return std::string(info.param.name); });

// Only the last extension gives way to ".ini", so "Dravik.Updater.exe" keeps its first full stop.
// A name without an extension just gains one.
TEST(PublisherSetting, FileIsNamedAfterTheExecutable) {
    struct {
        const char* exe;
        const char* ini;
    } const cases[] = {
        {"Updater.EXE", "Updater.ini"},
        {"Dravik.Updater.exe", "Dravik.Updater.ini"},
        {"sans-extension", "sans-extension.ini"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so that the settings file of one cannot answer for the
        // next.
        TTempDir dir;
        ::CreateDirectoryA((dir.Path() + "dossier.d").c_str(), nullptr);
        // The full stop in the folder name is there for "sans-extension": a search for the last
        // stop over the whole path would find this one and look for "dossier.ini" instead.
        const std::string folder = dir.Path() + "dossier.d\\";
        WriteFile(folder + c.ini, "[Signature]\r\nPublisher=from ini\r\n");
        EXPECT_EQ(trust::PublisherSetting(folder + c.exe, kBuiltIn), "from ini") << c.exe;
    }
}

}  // namespace
