/*
 * Tests the page XML layer: ParseBoolText reading flag text, PageHelper::GetPageObject building a
 * page from a Page element, Page::PageNode writing one back, and the shared PageHelper instance.
 * Elements lacking a required attribute or holding an unreadable flag give a null page and a log
 * entry. Writing and then reading a page gives back the same values.
 */
#include <gtest/gtest.h>

#include <string>

#include "scan/store/PageHelper.h"
#include "support/TempDir.h"
#include "support/TodayLog.h"

using namespace quire::test;

namespace {

struct FlagCase {
    const char* text;
    int expected;  // 1 true, 0 false, -1 not a flag
};

class FlagText : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagText, ReadsEveryFormAnIndexMayHold) {
    const FlagCase& c = GetParam();
    const auto value = quire::ParseBoolText(c.text);
    if (c.expected < 0) {
        EXPECT_FALSE(value.has_value()) << c.text;
    } else {
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.expected == 1) << c.text;
    }
}

// True and False are read without regard to case; numeric text with blanks around it is read as a
// number, any nonzero value being true and any zero form false; empty text, words, trailing
// characters, nan, inf and hex are not flags.
INSTANTIATE_TEST_SUITE_P(Forms, FlagText,
                         ::testing::Values(FlagCase{"True", 1}, FlagCase{"true", 1},
                                           FlagCase{"tRuE", 1}, FlagCase{"False", 0},
                                           FlagCase{"FALSE", 0}, FlagCase{"-1", 1},
                                           FlagCase{"0", 0}, FlagCase{"1", 1}, FlagCase{"2", 1},
                                           FlagCase{" 5 ", 1}, FlagCase{"0.0", 0},
                                           FlagCase{"-0", 0}, FlagCase{"", -1}, FlagCase{"yes", -1},
                                           FlagCase{"1x", -1}, FlagCase{"nan", -1},
                                           FlagCase{"inf", -1}, FlagCase{"0x1", -1}));

TEST(PageHelper, ReadsAPageElement) {
    pugi::xml_document xml;
    // The flag "-1" is read as true.
    ASSERT_TRUE(xml.load_string(R"(<Page No="3" IsBlankPage="-1" BarcodeValue="INV-7"/>)"));
    const PagePtr page = PageHelper().GetPageObject(xml.first_child());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PageNo, "3");
    EXPECT_TRUE(page->IsBlankPage);
    EXPECT_EQ(page->BarcodeValue, "INV-7");
}

class BadPageElement : public ::testing::TestWithParam<const char*> {};

TEST_P(BadPageElement, GivesNoPageAndLogs) {
    TempHome home;
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(GetParam()));
    EXPECT_EQ(PageHelper().GetPageObject(xml.first_child()), nullptr);
    EXPECT_NE(TodayLog(home).find("QuireScan:PageHelper-GetPageObject-"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, BadPageElement,
    ::testing::Values(R"(<Page IsBlankPage="True" BarcodeValue=""/>)",
                      R"(<Page No="1" BarcodeValue=""/>)", R"(<Page No="1" IsBlankPage="True"/>)",
                      R"(<Page No="1" IsBlankPage="maybe" BarcodeValue=""/>)"));

TEST(Page, PageNodeCarriesTheThreeAttributesInOrder) {
    Page page;
    page.PageNo = "12";
    page.IsBlankPage = true;
    page.BarcodeValue = "A&B";
    // PageNode gives an XML document whose first child is the Page element.
    const auto node = page.PageNode();
    ASSERT_NE(node, nullptr);
    const pugi::xml_node element = node->first_child();
    EXPECT_STREQ(element.name(), "Page");
    std::string names;
    for (const auto& attribute : element.attributes()) names += std::string(attribute.name()) + ";";
    // Attributes are written in the order No, IsBlankPage, BarcodeValue, and the flag is written
    // as "True".
    EXPECT_EQ(names, "No;IsBlankPage;BarcodeValue;");
    EXPECT_STREQ(element.attribute("IsBlankPage").value(), "True");
    // Reading the written element back gives the barcode with its ampersand intact.
    const PagePtr back = PageHelper().GetPageObject(element);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->BarcodeValue, "A&B");
}

TEST(PageHelper, SharedInstanceLivesUntilReleased) {
    auto first = quire::SharedPageHelper();
    EXPECT_EQ(quire::SharedPageHelper(), first);
    quire::ReleaseSharedPageHelper();
    // Release drops the shared instance, so the next call gives a new one.
    EXPECT_NE(quire::SharedPageHelper(), first);
}

}  // namespace
