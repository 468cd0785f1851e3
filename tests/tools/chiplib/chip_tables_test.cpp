// The chips' design tables: the rows compiled into the program are the
// sources' "design" sections, and a faulty section is refused by name.

#include "chipdata/chip_tables.h"
#include "tools/chiplib/chip_tables_yaml.h"
#include "tools/chiplib/chip_yaml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Ends in a slash so that a model name and ".yaml" can be appended directly.
std::string SourceDir() {
    return std::string(QEL_SOURCE_DIR) + "/data/chips/";
}

// The shipped rows must follow this model order exactly, and each must match its own source file.
TEST(ChipTables, TheProgramsRowsAreTheSourcesSectionsInLibraryOrder) {
    const std::vector<ChipTables>& shipped = ShippedChipTables();
    const char* models[] = {"LXQ3643", "LXQ3647",   "LXQ3649", "LXQ3592",
                            "LXQ3683", "LXQ3683-1", "LXQ3687", "LXQ3686"};
    ASSERT_EQ(shipped.size(), std::size(models));
    for (std::size_t i = 0; i < shipped.size(); ++i) {
        SCOPED_TRACE(models[i]);
        const ChipTables source = ReadChipTablesSourceFile(SourceDir() + models[i] + ".yaml");
        EXPECT_EQ(shipped[i].model, models[i]);
        // The written form holds every field to the last digit.
        EXPECT_EQ(ChipTablesSourceText({shipped[i]}), ChipTablesSourceText({source}));
        // Both lookups must return the address of the shipped row itself, not a copy of it.
        EXPECT_EQ(FindChipTables(models[i]), &shipped[i]);
        EXPECT_EQ(FindChipTablesByCode(shipped[i].typeCode), &shipped[i]);
    }
    // Transceivers only have receiver tables, and each its own code.
    for (int code = 1; code <= 4; ++code)
        ASSERT_NE(FindReceiverTables(code), nullptr) << code;
    EXPECT_EQ(FindReceiverTables(1)->model, "LXQ3683");
    EXPECT_EQ(FindReceiverTables(4)->model, "LXQ3686");
    EXPECT_EQ(FindReceiverTables(0), nullptr);
    EXPECT_EQ(FindChipTables("LXQ9999"), nullptr);
}

TEST(ChipTables, AFaultySectionIsRefusedWithTheKeyItNames) {
    // Every case carries a valid format and name, so each one fails only on its design section.
    const std::string head = "format: 1\nname: LXQ0001\n";
    const std::string curve = "  tx_current: [[0, 10]]\n";
    const struct {
        std::string text;
        std::string where;
    } cases[] = {
        {head, "chip.design: missing"},
        {head + "design:\n  type_code: 9\n  tx_currnet: [[0, 10]]\n", "design: unknown key 'tx_currnet'"},
        {head + "design:\n  type_code: -1\n" + curve, "design.type_code: a chip-type code counts from 0"},
        {head + "design:\n  type_code: 9\n  tx_current: [[0]]\n", "design.tx_current: expected [dBm, mA]"},
        {head + "design:\n  type_code: 9\n  level_steps: medium\n" + curve,
         "design.level_steps: expected fine"},
        {head + "design:\n  type_code: 9\n" + curve + "  receiver: {table_code: 5, if_bandwidths: [1, 2]}\n",
         "design.receiver.if_bandwidths: expected three bandwidths"},
    };
    // Each source must be refused with a ChipSourceError whose text holds the file name given and
    // the key path. ADD_FAILURE marks a case that was accepted and lets the loop carry on with the
    // rest.
    for (const auto& c : cases) {
        try {
            ReadChipTablesSource(c.text, "chip.yaml");
            ADD_FAILURE() << "accepted: " << c.where;
        } catch (const ChipSourceError& e) {
            EXPECT_NE(std::string(e.what()).find("chip.yaml: " + c.where), std::string::npos) << e.what();
        }
    }
}

} // namespace
