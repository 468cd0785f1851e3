// The Properties sheet of every numeric row the design objects' templates
// define, opened and left as shown: OK accepts it, and the row's record
// stays as it was.

#include "core/parameters/el_double.h"
#include "core/parameters/templates.h"
#include "core/ui/parameter_dialogs.h"
#include "design/design_table.h"
#include "platform/archive.h"
#include "platform/recorders.h"
#include "tests/common/design_fixture.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class Owner : public NQUpdateSource {
public:
    int OnUpdate(int) override { return 1; }
};

std::vector<BYTE> Record(ELDouble& p) {
    Archive ar;
    p.Serialize(ar);
    return ar.Bytes();
}

// Every definition of the template and of its switches' blocks.
void CollectDefinitions(const ELObjTemplate& t, const std::string& path,
                        std::vector<std::pair<std::string, ELTemplate*>>& out) {
    for (ELTemplate* d = t.GetFirst(); d; d = d->GetNext()) {
        out.emplace_back(path + "." + d->GetVariableName(), d);
        for (int b = 0; b < d->GetNestedCount(); ++b)
            if (const ELObjTemplate* block = d->GetNestedAt(b))
                CollectDefinitions(*block, path + "." + block->GetName(), out);
    }
}

} // namespace

TEST(PropertiesSheet, EveryTemplateRowWithANumberAcceptsItsSheetAsShown) {
    ScopedTemplateManager templates(&ShippedTemplates());
    std::vector<std::pair<std::string, ELTemplate*>> definitions;
    for (const DesignObjectEntry& entry : DesignObjectTable()) {
        // The Report has no rows.
        if (const ELObjTemplate* t = ShippedTemplates().FindTemplate(entry.typeName))
            CollectDefinitions(*t, t->GetName(), definitions);
    }
    int rows = 0;
    Owner owner;
    for (const auto& [name, definition] : definitions) {
        std::unique_ptr<ELVariable> variable(definition->CreateVariable(&owner));
        auto* row = dynamic_cast<ELDouble*>(variable.get());
        if (!row) continue;
        SCOPED_TRACE(name);
        ++rows;
        const std::vector<BYTE> before = Record(*row);
        RecordingMessageBox box;
        ELDoublePropertySheet sheet(nullptr, &box);
        sheet.LoadFrom(*row);
        sheet.show();
        QTest::mouseClick(sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_TRUE(box.Boxes().empty()) << box.Boxes().front().text;
        ASSERT_EQ(sheet.result(), QDialog::Accepted);
        sheet.ApplyTo(*row);
        EXPECT_EQ(Record(*row), before);
    }
    EXPECT_GT(rows, 50);
}
