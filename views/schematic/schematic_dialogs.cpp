/*
 * Builds the three properties dialogs as modal Qt dialogs and installs them as the seams' function
 * pointers. Each fills its fields from the caller's values, runs exec, and writes back only when
 * accepted. The component dialog alone checks its input before closing, so only its OK goes
 * through a validating lambda.
 */
#include "views/schematic/schematic_dialogs.h"

#include "views/drawing/colour_box.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

// Only Cancel is wired here; each caller connects accepted itself, so the component dialog can
// refuse to close on a bad scale.
QDialogButtonBox* AddButtons(QDialog& d, QVBoxLayout* layout) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// The dialog owns the edit as its parent; the object name identifies the field among the dialog's
// children.
QLineEdit* AddEdit(QDialog& d, QFormLayout* form, const char* label, const char* name,
                   const std::string& text) {
    auto* edit = new QLineEdit(QString::fromStdString(text), &d);
    edit->setObjectName(name);
    form->addRow(label, edit);
    return edit;
}

bool ShowComponentProperties(QWidget* parent, ComponentProperties& p) {
    QDialog d(parent);
    d.setWindowTitle("Edit Component Properties");
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(
        new QLabel("If no label provided, Ref Des used for linking - this is the original behaviour", &d));
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QLineEdit* link = AddEdit(d, form, "Link label", "linkLabel", p.linkLabel);
    QLineEdit* ref = AddEdit(d, form, "Ref Des", "refDes", p.refDes);
    auto* refVisible = new QCheckBox("Visible", &d);
    refVisible->setObjectName("refDesVisible");
    refVisible->setChecked(p.refDesVisible);
    form->addRow("", refVisible);
    QLineEdit* value = AddEdit(d, form, "Value", "value", p.value);
    auto* valueVisible = new QCheckBox("Visible", &d);
    valueVisible->setObjectName("valueVisible");
    valueVisible->setChecked(p.valueVisible);
    form->addRow("", valueVisible);
    // Shows the scale with up to six significant digits, so 1.0 appears as 1 and 0.25 as 0.25.
    QLineEdit* scale = AddEdit(d, form, "Scale", "scale", "");
    scale->setText(QString::number(p.scale, 'g', 6));
    auto* colour = new ColourBox(&d, p.colour);
    colour->setObjectName("colour");
    colour->setMinimumSize(40, 20);
    form->addRow("Colour", colour);
    QDialogButtonBox* buttons = AddButtons(d, layout);
    // The lambda holds the stack widgets by reference; they stay alive while exec runs, the only
    // time it fires.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        bool ok = false;
        const double s = scale->text().toDouble(&ok);
        // Bounds are inclusive: 0.1 and 10 close the dialog, while 12 or text like abc warns,
        // reselects the field and keeps the dialog open.
        if (!ok || s < 0.1 || s > 10) {
            QMessageBox::warning(&d, d.windowTitle(), "Please enter a number between 0.1 and 10.");
            scale->setFocus();
            scale->selectAll();
            return;
        }
        d.accept();
    });
    ref->setFocus();
    ref->selectAll();
    // Cancel returns before any field is written back, so p keeps the caller's values.
    if (d.exec() != QDialog::Accepted) return false;
    p.linkLabel = link->text().toStdString();
    p.refDes = ref->text().toStdString();
    p.value = value->text().toStdString();
    p.refDesVisible = refVisible->isChecked();
    p.valueVisible = valueVisible->isChecked();
    // Parses again unchecked; OK only closed the dialog after this same text passed the range
    // test.
    p.scale = scale->text().toDouble();
    p.colour = colour->Colour();
    return true;
}

bool ShowTerminalId(QWidget* parent, std::int32_t& id) {
    QDialog d(parent);
    d.setWindowTitle("Edit Terminal ID");
    auto* layout = new QVBoxLayout(&d);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QLineEdit* edit = AddEdit(d, form, "Terminal ID", "terminalId", std::to_string(id));
    edit->setValidator(new QIntValidator(&d));
    QDialogButtonBox* buttons = AddButtons(d, layout);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    edit->setFocus();
    edit->selectAll();
    if (d.exec() != QDialog::Accepted) return false;
    bool ok = false;
    // Text the validator lets through but toInt rejects, such as an empty field, keeps the old id
    // while the answer is still true.
    const int v = edit->text().toInt(&ok);
    if (ok) id = v;
    return true;
}

bool ShowSubSchematicName(QWidget* parent, std::string& name) {
    QDialog d(parent);
    d.setWindowTitle("Edit Sub Schematic Name");
    auto* layout = new QVBoxLayout(&d);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    QLineEdit* edit = AddEdit(d, form, "Name", "name", name);
    QDialogButtonBox* buttons = AddButtons(d, layout);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    edit->setFocus();
    if (d.exec() != QDialog::Accepted) return false;
    // Any text is taken as typed, an empty name included.
    name = edit->text().toStdString();
    return true;
}

} // namespace

void InstallSchematicDialogs() {
    SetSchematicDialogs(SchematicDialogs{&ShowComponentProperties, &ShowTerminalId, &ShowSubSchematicName});
}
