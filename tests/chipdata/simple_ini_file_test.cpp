/*
 * Checks the text SimpleIniFile writes and reads back. Sections and keys print in the order they
 * were first added, and a repeated key is replaced in place. Setters fail while no section is
 * current. Numbers are written with a decimal point even under a comma-decimal locale. FindValue
 * returns the stored text, or null when either the section or the key is missing.
 */
#include "chipdata/simple_ini_file.h"

#include "tests/common/comma_locale.h"

#include <gtest/gtest.h>

TEST(SimpleIniFile, SectionsAndKeysKeepTheOrderOfFirstInsertion) {
    SimpleIniFile ini;
    EXPECT_FALSE(ini.SetInt("orphan", 1)); // no section yet
    ini.SetSection("Phy");
    ini.SetString("Chip", "LXQ3683");
    ini.SetSection("PLL");
    ini.SetDouble("CrystalFreq", 10.0);
    ini.SetInt("RefDivider", 10);
    ini.SetSection("Phy"); // continued, not repeated
    ini.SetString("Modulation", "FSK");
    ini.SetString("Chip", "LXQ3687"); // replaced in place
    ini.SetString("Empty", nullptr);
    EXPECT_FALSE(ini.SetString(nullptr, "x"));
    // After ClearSection no section is current, so later setters fail just as they did before the
    // first SetSection.
    ini.ClearSection();
    EXPECT_FALSE(ini.SetInt("After", 2));

    // GetText appends to the string it is given, so the expected text keeps its leading "head". A
    // null value prints as nothing after the "=".
    std::string text = "head";
    ini.GetText(text);
    EXPECT_EQ(
        text,
        "head\n[Phy]\nChip=LXQ3687\nModulation=FSK\nEmpty=\n\n[PLL]\nCrystalFreq=10.000000\nRefDivider=10\n");
}

TEST(SimpleIniFile, NumbersUseAPointWhateverTheLocale) {
    CommaLocale locale;
    if (!locale.ok()) GTEST_SKIP() << "no comma-decimal locale installed";
    SimpleIniFile ini;
    ini.SetSection("PLL");
    ini.SetDouble("CrystalFreq", 9.8304);
    ini.SetInt("Negative", -3);
    EXPECT_EQ(*ini.FindValue("PLL", "CrystalFreq"), "9.830400");
    EXPECT_EQ(*ini.FindValue("PLL", "Negative"), "-3");
    EXPECT_EQ(ini.FindValue("PLL", "Missing"), nullptr);
    EXPECT_EQ(ini.FindValue("Missing", "CrystalFreq"), nullptr);
}
