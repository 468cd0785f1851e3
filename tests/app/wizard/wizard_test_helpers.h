#pragma once
// What the wizard tests share: the installed templates, a recording message
// box, the shipped chip library, a scripted runner and optional screenshots.

#include "app/wizard/design_wizard.h"
#include "app/wizard/wizard_page.h"
#include "core/parameters/templates.h"
#include "core/ui/in_place_editors.h"
#include "platform/recorders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Grabs the widget to /tmp/wizard_<name>.png when QEL_WIZARD_SHOTS is set.
inline void Shot(QWidget* w, const std::string& name) {
    if (!std::getenv("QEL_WIZARD_SHOTS")) return;
    QApplication::processEvents();
    w->grab().save(QString::fromStdString("/tmp/wizard_" + name + ".png"));
}

inline std::vector<std::string> Texts(const RecordingMessageBox& box) {
    std::vector<std::string> out;
    for (const auto& b : box.Boxes())
        out.push_back(b.text);
    return out;
}

// Types into a number field and commits it, as leaving the field does.
inline bool Type(ELDblEdit* edit, const char* text) {
    edit->setText(text);
    return edit->Commit();
}

// A click as the user makes it: nothing happens on a disabled button.
inline void Click(QAbstractButton* b) {
    b->click();
    QApplication::processEvents();
}

// The object templates of the staged installation, installed for the test.
class InstalledTemplates {
public:
    InstalledTemplates() : m_scope(&m_templates) { m_loaded = m_templates.Load(); }
    bool Loaded() const { return m_loaded; }

private:
    ELObjTemplateManager m_templates;
    ScopedTemplateManager m_scope;
    bool m_loaded = false;
};

// Shows the sheet and plays a script on it instead of running it modally.
class ScriptedWizardRunner : public QtDesignWizardRunner {
public:
    ScriptedWizardRunner(WizardServices services, std::function<void(WizardPropSheet&)> script)
        : QtDesignWizardRunner(std::move(services)), m_script(std::move(script)) {}

protected:
    int RunSheet(WizardPropSheet& sheet) override {
        sheet.show();
        QApplication::processEvents();
        m_script(sheet);
        return sheet.result();
    }

private:
    std::function<void(WizardPropSheet&)> m_script;
};
