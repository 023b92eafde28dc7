#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The operator's guide is shipped with the program and opened from the
// program folder: every picture and section it links to must be there.
TEST(Guide, ItsPicturesAndSectionsExist) {
    const fs::path data = fs::path(QUIRE_SOURCE_DIR) / "data";
    const std::string html = quire::test::ReadFile(data / "Folioria用户使用指南.htm");
    ASSERT_FALSE(html.empty());

    const std::regex picture(R"re(<img src="([^"]+)")re");
    int pictures = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), picture);
         it != std::sregex_iterator(); ++it, ++pictures) {
        EXPECT_TRUE(fs::is_regular_file(data / (*it)[1].str())) << (*it)[1];
    }
    EXPECT_GE(pictures, 4);

    const std::regex link(R"re(href="#([^"]+)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link);
         it != std::sregex_iterator(); ++it) {
        EXPECT_NE(html.find("id=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1];
    }
    // Shipped into the program folder by the build.
    EXPECT_TRUE(fs::is_regular_file(fs::path(QUIRE_BIN_DIR) / "Folioria用户使用指南.htm"));
}

}  // namespace
