/*
 * Feeds form descriptions in text form to ParseFormDescription and checks the tree it returns or
 * the line its exception names. One test walks a valid form with nested objects and the different
 * kinds of value. The parameterised one runs faulty texts, each paired with the line where the
 * parser must report the fault.
 */
#include <gtest/gtest.h>

#include "FormDescription.h"

namespace {

using rtl::ParseFormDescription;
using Kind = rtl::TDfmValue::Kind;

TEST(ParseFormDescription, KeepsObjectsAndPropertiesInStoredOrder) {
    const auto root = ParseFormDescription(
        "object Form1: TForm1\n"
        "  Left = -669\n"
        "  Caption = 'Mise '#224' jour d''essai'\n"
        "  Font.Style = [fsBold, fsItalic]\n"
        "  Style = []\n"
        "  OnCreate = FormCreate\n"
        "  object Label1: TLabel\n"
        "    Top = 88\n"
        "  end\n"
        "  object Timer1: TTimer\n"
        "  end\n"
        "end\n");
    EXPECT_EQ(root.name, "Form1");
    EXPECT_EQ(root.className, "TForm1");
    // Counts only the form's own properties; Top belongs to Label1 and must not appear here.
    ASSERT_EQ(root.properties.size(), 5u);
    EXPECT_EQ(root.properties[0].value.integer, -669);
    EXPECT_EQ(root.properties[1].value.kind, Kind::String);
    // Character code 224 comes out as the two UTF-8 bytes C3 A0, and the doubled quote as a single
    // apostrophe.
    EXPECT_EQ(root.properties[1].value.text, "Mise \xc3\xa0 jour d'essai");
    EXPECT_EQ(root.properties[2].name, "Font.Style");
    EXPECT_EQ(root.properties[2].value.items, (std::vector<std::string>{"fsBold", "fsItalic"}));
    EXPECT_TRUE(root.properties[3].value.items.empty());
    EXPECT_EQ(root.properties[4].value.kind, Kind::Ident);
    EXPECT_EQ(root.properties[4].line, 6);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].name, "Label1");
    EXPECT_EQ(root.children[0].properties[0].name, "Top");
    EXPECT_EQ(root.children[1].className, "TTimer");
}

struct BadCase {
    const char* text;
    int line;
};

class ParseFormDescriptionFaults : public ::testing::TestWithParam<BadCase> {};

TEST_P(ParseFormDescriptionFaults, NameTheLineOfTheFault) {
    try {
        ParseFormDescription(GetParam().text);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const rtl::EDfmSyntax& e) {
        EXPECT_EQ(e.line, GetParam().line) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseFormDescriptionFaults,
    ::testing::Values(BadCase{"", 1},
                      BadCase{"object Form1: TForm1\n  Left = 1\n", 3},
                      BadCase{"object Form1 TForm1\nend", 1},
                      BadCase{"object F: T\n  Caption = 'open\nend", 2},
                      BadCase{"object F: T\n  Left = \nend", 3},
                      BadCase{"object F: T\n  Left = 99999999999999999999\nend", 2},
                      BadCase{"object F: T\n  Style = [a,]\nend", 2},
                      BadCase{"object F: T\nend\nend", 3},
                      BadCase{"object F: T\n  Caption = #0\nend", 2}));

}  // namespace
