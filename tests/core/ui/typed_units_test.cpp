// Values typed the way the list and the report show them land as typed, in
// both editors that keep a value's unit in place: the edit box over a value
// cell of the list and the number field of the dialogs and wizard pages.
// Each text is typed as key events over the whole value selected, then
// committed with Return.

#include "core/parameters/el_double.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/in_place_editors.h"
#include "platform/recorders.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace {

class Owner : public NQUpdateSource {
public:
    int OnUpdate(int) override { return 1; }
};

struct TypedCase {
    const char* unit;  // the parameter's unit
    double value;      // its value before the edit
    const char* shown; // how the value shows
    const char* typed; // UTF-8
    // The value after Return; none when the text is no number of the unit
    // and the entry is refused.
    std::optional<double> committed;
};

constexpr auto kRefused = std::nullopt;

const TypedCase kCases[] = {
    // Shown with a multiplier: a typed one takes its place.
    {"A", 20e-3, "20.0mA", "1u", 1e-6},
    {"A", 20e-3, "20.0mA", "2.2u", 2.2e-6},
    {"A", 20e-3, "20.0mA", "1\u00b5", 1e-6},
    {"A", 20e-3, "20.0mA", "100n", 100e-9},
    {"A", 20e-3, "20.0mA", "5k", 5e3},
    {"A", 20e-3, "20.0mA", "1M", 1e6},
    {"A", 20e-3, "20.0mA", "1uA", 1e-6},
    {"A", 20e-3, "20.0mA", "20000", 20.0}, // a bare number is in the shown group
    {"A", 20e-3, "20.0mA", "20kHz", kRefused},
    {"A", 20e-6, "20.0uA", "1u", 1e-6},
    {"A", 20e-6, "20.0uA", "1\u00b5", 1e-6},
    {"A", 20e-6, "20.0uA", "100n", 100e-9},
    {"A", 20e-6, "20.0uA", "2k", 2e3},
    {"A", 20e-6, "20.0uA", "20000", 20e-3},
    {"s", 10e-3, "10.0ms", "2.2u", 2.2e-6},
    {"s", 10e-3, "10.0ms", "100n", 100e-9},
    {"s", 10e-3, "10.0ms", "5k", 5e3},
    {"s", 10e-3, "10.0ms", "20000", 20.0},
    {"s", 10e-3, "10.0ms", "20kHz", kRefused},
    // The unit typed out, with or without a multiplier, is not doubled.
    {"Hz", 25e3, "25.0kHz", "20kHz", 20e3},
    {"Hz", 25e3, "25.0kHz", "20 kHz", 20e3},
    {"Hz", 25e3, "25.0kHz", "20k", 20e3},
    {"Hz", 25e3, "25.0kHz", "20000Hz", 20e3},
    {"Hz", 25e3, "25.0kHz", "20000", 20e6},
    {"Hz", 25e3, "25.0kHz", "1M", 1e6},
    {"Hz", 25e3, "25.0kHz", "1\u00b5", 1e-6},
    {"Hz", 25e3, "25.0kHz", "1uA", kRefused},
    // Units whose first letter is a multiplier letter but carry none.
    {"ppm", 10, "10.0 ppm", "2k", 2e3},
    {"ppm", 10, "10.0 ppm", "1u", 1e-6},
    {"ppm", 10, "10.0 ppm", "5k", 5e3},
    {"ppm", 10, "10.0 ppm", "20000", 20e3},
    {"ppm", 10, "10.0 ppm", "20kHz", kRefused},
    {"m", 10, "10.0 m", "2k", 2e3},
    {"m", 10, "10.0 m", "1u", 1e-6},
    {"m", 10, "10.0 m", "100n", 100e-9},
    {"m", 10, "10.0 m", "1M", 1e6},
};

std::string Name(const TypedCase& c) {
    return std::string("\"") + c.typed + "\" over " + c.shown;
}

void Init(ELDouble& p, Owner& owner, const TypedCase& c) {
    p.Init("Value", &owner, 1, ELD_EDITABLE | ELD_SMART_EXPONENTS | ELD_ENG_MULTIPLIERS, c.value, c.unit);
}

void ExpectValue(const ELDouble& p, double expected) {
    EXPECT_NEAR(p.Value(), expected, std::abs(expected) * 1e-12);
}

} // namespace

TEST(TypedUnits, TheListsCellEditorCommitsWhatWasTyped) {
    RecordingMessageBox box;
    CEdListView list;
    list.SetMessageBox(&box);
    list.resize(320, 240);
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    for (const TypedCase& c : kCases) {
        SCOPED_TRACE(Name(c));
        Owner owner;
        ELDouble p;
        Init(p, owner, c);
        p.AttachRow(list.AddRow(0, nullptr));
        ASSERT_EQ(p.NQStringSource::GetText(), c.shown);
        list.MoveFocus(1, list.Model().GetShownCount() - 1, true);
        list.setFocus();
        QTest::keyClick(&list, Qt::Key_Return);
        QPointer<QLineEdit> edit = qobject_cast<QLineEdit*>(list.OpenEditor());
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(edit->selectedText(), c.shown);
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        if (c.committed) {
            EXPECT_EQ(list.OpenEditor(), nullptr) << edit->text().toStdString();
            ExpectValue(p, *c.committed);
        } else {
            EXPECT_EQ(list.OpenEditor(), edit.data()) << "the entry was taken";
            ExpectValue(p, c.value);
        }
        // A refused entry is given up before the next case.
        if (QWidget* open = list.OpenEditor()) QTest::keyClick(open, Qt::Key_Escape);
        QApplication::processEvents();
        p.DetachRow();
    }
    EXPECT_TRUE(box.Boxes().empty());
}

TEST(TypedUnits, TheDialogsNumberFieldCommitsWhatWasTyped) {
    QWidget window;
    window.resize(200, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const TypedCase& c : kCases) {
        SCOPED_TRACE(Name(c));
        Owner owner;
        ELDouble p;
        Init(p, owner, c);
        auto edit = std::make_unique<ELDblEdit>(&window);
        edit->show();
        p.AttachView(edit.get());
        ASSERT_EQ(edit->text().toStdString(), c.shown);
        edit->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }));
        edit->selectAll();
        QTest::keyClicks(edit.get(), QString::fromUtf8(c.typed));
        QTest::keyClick(edit.get(), Qt::Key_Return);
        if (c.committed) {
            EXPECT_EQ(edit->Tip(), nullptr) << edit->text().toStdString();
            ExpectValue(p, *c.committed);
        } else {
            EXPECT_NE(edit->Tip(), nullptr) << "the entry was taken";
            ExpectValue(p, c.value);
        }
        p.DetachView(edit.get());
    }
}
