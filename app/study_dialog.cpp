/*
 * Edits one sweep or tolerance study of a design: the constructor builds the sweep's two input
 * rows, or the tolerance dialog's spread table, part and chip tolerances, limit table, sample
 * count and seed, and always a filterable, checkable list of every figure of the design. SetStudy
 * fills the controls from a DesignStudy, replacing what they held, and Study reads them back into
 * a new DesignStudy, stopping at the first entry that does not read and putting the reason in its
 * text argument. accept runs Study and keeps the dialog open with that reason shown while it
 * fails. Names typed in the boxes are checked against the figures the dialog was given, and
 * numbers keep the text they were typed as where it differs from the value's shortest text.
 */
#include "app/study_dialog.h"

#include "core/numbers/eng_numbers.h"
#include "core/numbers/trace_table.h"
#include "core/ui/pane_help.h"
#include "platform/view_interfaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Leading and trailing blanks are cut here, so every reader of a line edit sees "20k" for " 20k ".
std::string Text(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

// Numbers as the controls show them: the shortest text that reads back the
// same, or the text the number was written as ("20k").
QString Shown(double value, const std::string& written = {}) {
    // The text a value was typed as wins over the value, so a study read from its file shows "20k"
    // again rather than the number it reads as.
    if (!written.empty()) return Q(written);
    std::ostringstream out;
    // With 15 significant digits and the default float format, 0.1 shows as "0.1" rather than its
    // 17-digit binary neighbour.
    out.precision(15);
    out << value;
    return Q(out.str());
}

// A number of the set-up read in the unit of its input, as a study's text
// reads it, with the text it was typed as where that is not the value's
// shortest one (a decimal comma made a point); none when it does not read.
std::optional<double> ReadWritten(const std::string& typed, const std::string& unit, std::string& written) {
    const std::optional<double> v = ReadStudyNumber(typed, unit);
    // Cleared first, so a failed read never leaves the text of an earlier read behind.
    written.clear();
    if (!v) return v;
    std::string text = WithDecimalPoints(typed);
    // The typed text, with points for commas, is kept only where it differs from ShortestNumber of
    // the value; an empty written thus means the value's own shortest text shows it.
    if (text != ShortestNumber(*v)) written = std::move(text);
    return v;
}

// The choices of a limit row's comparison box, in this order; a row with no comparison shows "<=".
const char* const kOps[] = {"<", "<=", ">", ">="};
const char* const kChipNames[] = {"VCO gain", "Charge-pump current", "Crystal error"};
// The unit each chip amount is shown and typed in, and its size in the
// chip's own unit (Hz/V, A, ppm).
const char* const kChipUnits[] = {"MHz/V", "mA", "ppm"};
// Index-matched with kChipNames and kChipUnits: SetStudy divides a chip amount by its size here,
// so a VCO gain of 25e6 shows as 25 beside "MHz/V".
const double kChipUnitSizes[] = {1e6, 1e-3, 1};

StudySpread* ChipSpread(DesignStudy& s, int i) {
    // Index 0 is the VCO gain and 1 the charge-pump current; any other index gives the crystal,
    // matching the order of kChipNames.
    return i == 0 ? &s.chip.vcoGain : i == 1 ? &s.chip.chargePumpCurrent : &s.chip.crystal;
}
const StudySpread* ChipSpread(const DesignStudy& s, int i) {
    // The const form reuses the other by casting const away; that one only takes an address and
    // writes nothing.
    return ChipSpread(const_cast<DesignStudy&>(s), i);
}

// A table of rows the user adds, its first column taking the spare width.
QTableWidget* MakeTable(QWidget* parent, const QStringList& heads) {
    // The table starts with no rows and one column per heading.
    auto* table = new QTableWidget(0, static_cast<int>(heads.size()), parent);
    table->setHorizontalHeaderLabels(heads);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setMinimumHeight(110);
    return table;
}

// "Add" (a new row from add) and "Remove" (the current row) under a table.
QHBoxLayout* AddRemoveButtons(QWidget* parent, QTableWidget* table, std::function<void()> add) {
    auto* buttons = new QHBoxLayout;
    auto* adding = new QPushButton(QStringLiteral("Add"), parent);
    auto* removing = new QPushButton(QStringLiteral("Remove"), parent);
    buttons->addWidget(adding);
    buttons->addWidget(removing);
    buttons->addStretch();
    // The dialog passed as parent is the connection's context, so the Add handler goes with it.
    QObject::connect(adding, &QPushButton::clicked, parent, std::move(add));
    QObject::connect(removing, &QPushButton::clicked, parent, [table] {
        // currentRow is -1 when no row is current; Remove then leaves the table as it is.
        if (table->currentRow() >= 0) table->removeRow(table->currentRow());
    });
    return buttons;
}

} // namespace

std::optional<double> ReadStudyNumber(const std::string& text, const std::string& unit) {
    // Decimal commas become points before anything else; only leading blanks are cut here, the
    // rest is left to ReadScriptNumber.
    std::string cut = WithDecimalPoints(text);
    while (!cut.empty() && cut.front() == ' ')
        cut.erase(cut.begin());
    // A blank text is refused here, before the script reader sees it.
    if (cut.empty()) return std::nullopt;
    double value = 0;
    std::string why;
    // The reader's reason is dropped; a caller that must say why reads the text again with
    // ReadScriptNumber, as inputNumber in Study does.
    if (ReadScriptNumber(cut, unit.c_str(), value, why)) return value;
    return std::nullopt;
}

std::string StudyDialog::FigurePath(const DesignFigure& figure) {
    // The caption, when there is one, stands for the name: object "A" with caption "c" gives
    // "A.c", and with no caption and name "b" gives "A.b".
    return figure.object + "." + (figure.caption.empty() ? figure.name : figure.caption);
}

StudyDialog::StudyDialog(DesignStudy::Kind kind, std::vector<DesignFigure> figures, const DesignStudy& start,
                         IHelpViewer* help, IMessageBox* messages, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_designFigures(std::move(figures)), m_help(help), m_messages(messages) {
    const bool sweep = kind == DesignStudy::kSweep;
    // The kind chooses the dialog id, used both for the dialog's help context and for what its
    // Help button opens.
    const int dialogId = sweep ? kSweepDialogId : kToleranceDialogId;
    setWindowTitle(sweep ? QStringLiteral("Sweep") : QStringLiteral("Tolerance"));
    SetDialogHelpContext(this, HelpContextOfDialog(dialogId));
    auto* layout = new QVBoxLayout(this);

    if (sweep) {
        auto* box = new QGroupBox(QStringLiteral("Inputs"), this);
        auto* grid = new QGridLayout(box);
        const char* heads[] = {"Parameter", "Range", "From", "To", "Points", "Listed values"};
        // Headings sit in grid row 0 from column 1; column 0 holds each row's label or the Input 2
        // check box.
        for (int c = 0; c < 6; ++c)
            grid->addWidget(new QLabel(QString::fromLatin1(heads[c]), box), 0, c + 1);
        // Row 0 is always used; row 1 counts only while m_second is checked, which both
        // UpdateSweepRows and Study test.
        for (int r = 0; r < 2; ++r) {
            if (r == 0) {
                grid->addWidget(new QLabel(QStringLiteral("Input 1"), box), 1, 0);
            } else {
                m_second = new QCheckBox(QStringLiteral("Input 2"), box);
                grid->addWidget(m_second, 2, 0);
            }
            m_path[r] = MakePathBox(true);
            m_path[r]->setMinimumWidth(260);
            m_scale[r] = new QComboBox(box);
            m_scale[r]->addItems(
                {QStringLiteral("Linear"), QStringLiteral("Logarithmic"), QStringLiteral("List")});
            m_from[r] = new QLineEdit(box);
            m_to[r] = new QLineEdit(box);
            m_points[r] = new QSpinBox(box);
            // Points run from 1 to 1001; these starting values are set again from the study by
            // SetStudy at the constructor's end.
            m_points[r]->setRange(1, 1001);
            m_points[r]->setValue(r == 0 ? 11 : 3);
            m_list[r] = new QLineEdit(box);
            m_list[r]->setPlaceholderText(QStringLiteral("values separated by blanks"));
            QWidget* row[] = {m_path[r], m_scale[r], m_from[r], m_to[r], m_points[r], m_list[r]};
            for (int c = 0; c < 6; ++c)
                grid->addWidget(row[c], r + 1, c + 1);
            // Changing the scale switches the row between From, To and Points and the list of
            // values.
            connect(m_scale[r], &QComboBox::currentIndexChanged, this, [this] { UpdateSweepRows(); });
        }
        connect(m_second, &QCheckBox::toggled, this, [this] { UpdateSweepRows(); });
        layout->addWidget(box);
    } else {
        auto* box = new QGroupBox(QStringLiteral("Spreads"), this);
        auto* v = new QVBoxLayout(box);
        m_spreads = MakeTable(box, {QStringLiteral("Parameter"), QStringLiteral("Shape"),
                                    QStringLiteral("Amount"), QStringLiteral("In %")});
        QHBoxLayout* buttons = AddRemoveButtons(box, m_spreads, [this] {
            StudyInput input;
            // A row added by hand starts from this spread, with an empty parameter box to fill in.
            input.spread = {StudySpread::kNormal, true, 1.0};
            AddSpreadRow(input);
        });
        v->addWidget(m_spreads);
        v->addLayout(buttons);
        m_parts = new QCheckBox(QStringLiteral("Loop filter parts at their tolerance"), box);
        v->addWidget(m_parts);
        auto* kinds = new QGridLayout;
        // Row 0 is the resistors and row 1 the capacitors; in each shape box index 1 is the normal
        // shape, as SetStudy and Study read it.
        for (int i = 0; i < 2; ++i) {
            kinds->addWidget(
                new QLabel(i == 0 ? QStringLiteral("Resistors") : QStringLiteral("Capacitors"), box), i, 0);
            m_partTolerance[i].percent = new QLineEdit(box);
            m_partTolerance[i].shape = new QComboBox(box);
            m_partTolerance[i].shape->addItems(
                {QStringLiteral("Uniform over the band"), QStringLiteral("Normal, band at 3 sigma")});
            kinds->addWidget(m_partTolerance[i].percent, i, 1);
            kinds->addWidget(new QLabel(QStringLiteral("%"), box), i, 2);
            kinds->addWidget(m_partTolerance[i].shape, i, 3);
        }
        v->addLayout(kinds);
        auto* chip = new QGridLayout;
        for (int i = 0; i < 3; ++i) {
            chip->addWidget(new QLabel(QString::fromLatin1(kChipNames[i]), box), i, 0);
            m_chip[i].shape = new QComboBox(box);
            // The box's index is used as a StudySpread::Shape value both ways (SetStudy and
            // Study), so these three entries must stay in the enum's order of kNone, kUniform and
            // kNormal.
            m_chip[i].shape->addItems(
                {QStringLiteral("None"), QStringLiteral("Uniform"), QStringLiteral("Normal")});
            m_chip[i].amount = new QLineEdit(box);
            m_chip[i].percent = new QCheckBox(QStringLiteral("in %"), box);
            chip->addWidget(m_chip[i].shape, i, 1);
            chip->addWidget(m_chip[i].amount, i, 2);
            chip->addWidget(m_chip[i].percent, i, 3);
            chip->addWidget(new QLabel(QStringLiteral("else in ") + QString::fromLatin1(kChipUnits[i]), box),
                            i, 4);
        }
        v->addLayout(chip);
        layout->addWidget(box);

        auto* limitsBox = new QGroupBox(QStringLiteral("Limits"), this);
        auto* lv = new QVBoxLayout(limitsBox);
        m_limits = MakeTable(limitsBox,
                             {QStringLiteral("Figure"), QStringLiteral("Must be"), QStringLiteral("Value")});
        QHBoxLayout* lb = AddRemoveButtons(limitsBox, m_limits, [this] { AddLimitRow({}); });
        lv->addWidget(m_limits);
        lv->addLayout(lb);
        layout->addWidget(limitsBox);

        auto* form = new QFormLayout;
        m_samples = new QSpinBox(this);
        // From 1 to a million samples.
        m_samples->setRange(1, 1000000);
        m_seed = new QLineEdit(this);
        form->addRow(QStringLiteral("Samples"), m_samples);
        form->addRow(QStringLiteral("Seed"), m_seed);
        layout->addLayout(form);
    }

    auto* figuresBox = new QGroupBox(QStringLiteral("Figures to compute"), this);
    auto* fv = new QVBoxLayout(figuresBox);
    // The list holds every figure of the design, several hundred: typed
    // words keep the figures whose names hold them, as the name boxes of
    // the inputs and limits narrow theirs.
    m_figureFilter = new QLineEdit(figuresBox);
    m_figureFilter->setPlaceholderText(QStringLiteral("Type to narrow the list"));
    m_figureFilter->setClearButtonEnabled(true);
    fv->addWidget(m_figureFilter);
    m_figureList = new QListWidget(figuresBox);
    m_figureList->setMinimumHeight(160);
    // Each item shows the unit in parentheses but keeps the bare figure path as its data, which
    // SetStudy and Study use, so the unit text never enters a study.
    for (const DesignFigure& f : m_designFigures) {
        auto* item =
            new QListWidgetItem(Q(FigurePath(f) + (f.unit.empty() ? "" : " (" + f.unit + ")")), m_figureList);
        item->setData(Qt::UserRole, Q(FigurePath(f)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    fv->addWidget(m_figureList);
    connect(m_figureFilter, &QLineEdit::textChanged, this, [this](const QString& typed) {
        const QString words = typed.trimmed();
        for (int i = 0; i < m_figureList->count(); ++i) {
            QListWidgetItem* item = m_figureList->item(i);
            // The match is a case-blind substring of the shown text, unit included; a blank filter
            // shows every item again.
            item->setHidden(!words.isEmpty() && !item->text().contains(words, Qt::CaseInsensitive));
        }
    });
    layout->addWidget(figuresBox);

    auto* buttons = new QDialogButtonBox(this);
    // Run takes the accept role, so it reaches the accept override below, which checks the set-up
    // before the dialog closes.
    buttons->addButton(QStringLiteral("Run"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton* helpButton = buttons->addButton(QDialogButtonBox::Help);
    connect(buttons, &QDialogButtonBox::accepted, this, &StudyDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &StudyDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this, dialogId] {
        if (m_help) m_help->OpenHelpTopic(HelpContextOfDialog(dialogId));
    });
    layout->addWidget(buttons);
    // Filled last, once every control of this kind and the figure list exist, since SetStudy
    // writes to all of them.
    SetStudy(start);
}

QComboBox* StudyDialog::MakePathBox(bool inputs) const {
    // The box is made without a parent; the grid or table cell it is put in takes it.
    auto* box = new QComboBox;
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    QStringList names;
    for (const DesignFigure& f : m_designFigures) {
        // Only a value the user may set now is an input.
        if (inputs && !f.input) continue;
        names << Q(FigurePath(f));
    }
    box->addItems(names);
    // Typed words narrow a list of the names that hold them, to choose from;
    // the box never fills in a name by itself, so Tab leaves what was typed.
    box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    box->completer()->setFilterMode(Qt::MatchContains);
    // No name is chosen at first; callers put the study's path in with setEditText.
    box->setCurrentIndex(-1);
    return box;
}

std::string StudyDialog::Unlisted(const std::string& path, bool figure) const {
    // A name as the list shows it or as the program names it (a study read
    // from its file), letter case and blanks aside. A parameter the design
    // calculates now is left to the run, which says why it is no input.
    if (FindDesignFigure(m_designFigures, path)) return {};
    if (figure) return "\"" + path + "\" is not a figure of the design; choose one from the list";
    return "\"" + path + "\" is not a parameter of the design; choose one from the list";
}

QComboBox* StudyDialog::InputPath(int row) const {
    // A sweep row is 0 or 1 into m_path; a tolerance row reads the path box in column 0 of its
    // spread row, null if that cell holds no combo box.
    if (m_kind == DesignStudy::kSweep) return m_path[row];
    return qobject_cast<QComboBox*>(m_spreads->cellWidget(row, 0));
}

void StudyDialog::AddSpreadRow(const StudyInput& input) {
    // Columns are the path box, the shape box, the amount text and the percent check, in the order
    // Study reads them back.
    const int r = m_spreads->rowCount();
    m_spreads->insertRow(r);
    QComboBox* path = MakePathBox(true);
    path->setEditText(Q(input.path));
    m_spreads->setCellWidget(r, 0, path);
    auto* shape = new QComboBox;
    shape->addItems({QStringLiteral("Uniform"), QStringLiteral("Normal")});
    // Only kUniform shows as Uniform; any other shape, kNone included, shows as Normal.
    shape->setCurrentIndex(input.spread.shape == StudySpread::kUniform ? 0 : 1);
    m_spreads->setCellWidget(r, 1, shape);
    m_spreads->setItem(r, 2, new QTableWidgetItem(Shown(input.spread.amount, input.spread.text)));
    auto* percent = new QTableWidgetItem;
    // No ItemIsEditable flag: the cell holds only its check box.
    percent->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    percent->setCheckState(input.spread.percent ? Qt::Checked : Qt::Unchecked);
    m_spreads->setItem(r, 3, percent);
}

void StudyDialog::AddLimitRow(const StudyLimit& limit) {
    const int r = m_limits->rowCount();
    m_limits->insertRow(r);
    QComboBox* figure = MakePathBox(false);
    figure->setEditText(Q(limit.figure));
    m_limits->setCellWidget(r, 0, figure);
    auto* op = new QComboBox;
    for (const char* o : kOps)
        op->addItem(QString::fromLatin1(o));
    op->setCurrentText(limit.op.empty() ? QStringLiteral("<=") : Q(limit.op));
    m_limits->setCellWidget(r, 1, op);
    // The limit's own text is shown where it has one, else the shortest text of its value.
    m_limits->setItem(r, 2, new QTableWidgetItem(limit.text.empty() ? Shown(limit.value) : Q(limit.text)));
}

void StudyDialog::UpdateSweepRows() {
    for (int r = 0; r < 2; ++r) {
        const bool on = r == 0 || m_second->isChecked();
        // Comparing the index with StudyRange::kList ties the scale box's entries to the enum's
        // order: Linear, Logarithmic, List.
        const bool list = m_scale[r]->currentIndex() == StudyRange::kList;
        m_path[r]->setEnabled(on);
        m_scale[r]->setEnabled(on);
        m_from[r]->setEnabled(on && !list);
        m_to[r]->setEnabled(on && !list);
        m_points[r]->setEnabled(on && !list);
        m_list[r]->setEnabled(on && list);
    }
}

void StudyDialog::SetStudy(const DesignStudy& study) {
    if (m_kind == DesignStudy::kSweep) {
        for (int r = 0; r < 2; ++r) {
            // An input the study lacks is filled from a default StudyInput, its From and To left
            // blank rather than showing default numbers.
            const bool given = static_cast<std::size_t>(r) < study.inputs.size();
            const StudyInput input = given ? study.inputs[static_cast<std::size_t>(r)] : StudyInput{};
            m_path[r]->setEditText(Q(input.path));
            m_scale[r]->setCurrentIndex(input.range.scale);
            m_from[r]->setText(given ? Shown(input.range.from, input.range.fromText) : QString());
            m_to[r]->setText(given ? Shown(input.range.to, input.range.toText) : QString());
            m_points[r]->setValue(input.range.points);
            QStringList values;
            // valueTexts may be shorter than values or empty; a value with no text shows its
            // shortest text.
            for (std::size_t i = 0; i < input.range.values.size(); ++i)
                values << Shown(input.range.values[i], i < input.range.valueTexts.size()
                                                           ? input.range.valueTexts[i]
                                                           : std::string());
            m_list[r]->setText(values.join(QLatin1Char(' ')));
        }
        // Set after both rows are filled; UpdateSweepRows is then called directly, since toggled
        // and currentIndexChanged fire only when the state changes and would otherwise leave the
        // rows enabled as before.
        m_second->setChecked(study.inputs.size() > 1);
        UpdateSweepRows();
    } else {
        // The tables are emptied first, so SetStudy replaces rows rather than adding to what the
        // dialog holds.
        m_spreads->setRowCount(0);
        for (const StudyInput& input : study.inputs)
            AddSpreadRow(input);
        m_limits->setRowCount(0);
        for (const StudyLimit& limit : study.limits)
            AddLimitRow(limit);
        m_parts->setChecked(study.partTolerances);
        for (int i = 0; i < 2; ++i) {
            const StudyPartTolerance& t = i == 0 ? study.resistors : study.capacitors;
            m_partTolerance[i].percent->setText(Shown(t.percent));
            m_partTolerance[i].shape->setCurrentIndex(t.shape == StudySpread::kNormal ? 1 : 0);
        }
        for (int i = 0; i < 3; ++i) {
            const StudySpread& s = *ChipSpread(study, i);
            m_chip[i].shape->setCurrentIndex(s.shape);
            // A chip spread of shape None shows no amount; one in % shows as given; otherwise it
            // shows in the unit of kChipUnits.
            m_chip[i].amount->setText(s.shape == StudySpread::kNone ? QString()
                                      : s.percent                   ? Shown(s.amount)
                                                                    : Shown(s.amount / kChipUnitSizes[i]));
            m_chip[i].percent->setChecked(s.percent);
        }
        m_samples->setValue(study.samples);
        m_seed->setText(QString::number(study.seed));
    }
    // Items are matched with SameDesignName rather than by equal text, so a name from a study file
    // checks its item.
    for (int i = 0; i < m_figureList->count(); ++i) {
        QListWidgetItem* item = m_figureList->item(i);
        const std::string path = item->data(Qt::UserRole).toString().toStdString();
        const bool chosen = std::any_of(study.figures.begin(), study.figures.end(),
                                        [&](const std::string& f) { return SameDesignName(f, path); });
        item->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
}

std::optional<DesignStudy> StudyDialog::Study(std::string& why) const {
    DesignStudy study;
    study.kind = m_kind;
    // A plain number with no unit, for a percent, a part tolerance or a chip amount; a failure
    // names the field and the text.
    auto number = [&](const std::string& text, const std::string& what) -> std::optional<double> {
        std::optional<double> v = ReadStudyNumber(text);
        if (!v) why = what + ": \"" + text + "\" is not a number";
        return v;
    };
    // A number of an input, in its parameter's unit, kept as typed.
    auto inputNumber = [&](const std::string& text, const std::string& path, const std::string& what,
                           std::string& written) -> std::optional<double> {
        // The figure's unit is the unit the text is read in; an unknown figure reads with none.
        const DesignFigure* figure = FindDesignFigure(m_designFigures, path);
        const std::string unit = figure ? figure->unit : std::string();
        std::optional<double> v = ReadWritten(text, unit, written);
        if (!v) {
            double ignored = 0;
            std::string reason;
            // The reader is run again only to learn its reason, since ReadStudyNumber gives none.
            ReadScriptNumber(WithDecimalPoints(text), unit.c_str(), ignored, reason);
            why = what + ": " + reason;
        }
        return v;
    };
    if (m_kind == DesignStudy::kSweep) {
        for (int r = 0; r < 2; ++r) {
            // Input 2 is ignored while its box is unchecked, whatever its row holds.
            if (r == 1 && !m_second->isChecked()) break;
            StudyInput input;
            input.path = m_path[r]->currentText().trimmed().toStdString();
            const std::string which = "Input " + std::to_string(r + 1);
            if (input.path.empty()) {
                why = which + ": choose a parameter";
                return std::nullopt;
            }
            if (std::string unlisted = Unlisted(input.path, false); !unlisted.empty()) {
                why = which + ": " + unlisted;
                return std::nullopt;
            }
            input.range.scale = static_cast<StudyRange::Scale>(m_scale[r]->currentIndex());
            if (input.range.scale == StudyRange::kList) {
                // The values are split on blanks, each read in the parameter's unit; the first
                // that does not read refuses the whole study.
                std::istringstream in(Text(m_list[r]));
                std::string word;
                bool written = false;
                while (in >> word) {
                    std::string text;
                    const std::optional<double> v = inputNumber(word, input.path, which, text);
                    if (!v) return std::nullopt;
                    written = written || !text.empty();
                    input.range.values.push_back(*v);
                    input.range.valueTexts.push_back(std::move(text));
                }
                // When no value was typed differently from its shortest text, the texts are
                // dropped: "1 2 3" gives three values and no texts.
                if (!written) input.range.valueTexts.clear();
            } else {
                const std::optional<double> from =
                    inputNumber(Text(m_from[r]), input.path, which + " From", input.range.fromText);
                if (!from) return std::nullopt;
                const std::optional<double> to =
                    inputNumber(Text(m_to[r]), input.path, which + " To", input.range.toText);
                if (!to) return std::nullopt;
                input.range.from = *from;
                input.range.to = *to;
                input.range.points = m_points[r]->value();
            }
            study.inputs.push_back(std::move(input));
        }
    } else {
        for (int r = 0; r < m_spreads->rowCount(); ++r) {
            StudyInput input;
            input.path = InputPath(r)->currentText().trimmed().toStdString();
            // A spread row with an empty parameter is skipped, not refused.
            if (input.path.empty()) continue;
            if (std::string unlisted = Unlisted(input.path, false); !unlisted.empty()) {
                why = "Spread " + std::to_string(r + 1) + ": " + unlisted;
                return std::nullopt;
            }
            const auto* shape = qobject_cast<QComboBox*>(m_spreads->cellWidget(r, 1));
            input.spread.shape = shape->currentIndex() == 0 ? StudySpread::kUniform : StudySpread::kNormal;
            const QTableWidgetItem* amount = m_spreads->item(r, 2);
            const QTableWidgetItem* percent = m_spreads->item(r, 3);
            input.spread.percent = percent && percent->checkState() == Qt::Checked;
            const std::string typed = amount ? amount->text().trimmed().toStdString() : std::string();
            // An amount in % is a plain share; one in the parameter's unit
            // may carry letters and the unit, and is kept as typed.
            const std::optional<double> v =
                input.spread.percent ? number(typed, input.path)
                                     : inputNumber(typed, input.path, input.path, input.spread.text);
            if (!v) return std::nullopt;
            input.spread.amount = *v;
            study.inputs.push_back(std::move(input));
        }
        for (int r = 0; r < m_limits->rowCount(); ++r) {
            const std::string figure =
                qobject_cast<QComboBox*>(m_limits->cellWidget(r, 0))->currentText().trimmed().toStdString();
            // A limit row with no figure is skipped like an empty spread row.
            if (figure.empty()) continue;
            if (std::string unlisted = Unlisted(figure, true); !unlisted.empty()) {
                why = "Limit " + std::to_string(r + 1) + ": " + unlisted;
                return std::nullopt;
            }
            const std::string op =
                qobject_cast<QComboBox*>(m_limits->cellWidget(r, 1))->currentText().toStdString();
            const QTableWidgetItem* value = m_limits->item(r, 2);
            // The row read as --check reads a limit, its value in the figure's unit.
            StudyLimit limit;
            std::string reason;
            const DesignFigure* f = FindDesignFigure(m_designFigures, figure);
            // The row is rebuilt as one line and read as the study text reads a limit, then put in
            // the figure's unit: figure "A.b", "<=" and "3k" give "A.b <= 3k".
            if (!ReadStudyLimit(figure + " " + op + " " +
                                    (value ? value->text().trimmed().toStdString() : ""),
                                limit, reason) ||
                !ResolveStudyLimit(limit, f ? f->unit : std::string(), reason)) {
                why = "Limit on " + figure + ": " + reason;
                return std::nullopt;
            }
            study.limits.push_back(std::move(limit));
        }
        study.partTolerances = m_parts->isChecked();
        for (int i = 0; i < 2; ++i) {
            StudyPartTolerance& t = i == 0 ? study.resistors : study.capacitors;
            const char* kind = i == 0 ? "Resistors" : "Capacitors";
            const std::optional<double> v = number(Text(m_partTolerance[i].percent), kind);
            if (!v) return std::nullopt;
            // A part tolerance runs from 0 up to but not including 100; the negated test also
            // refuses a value that compares false both ways.
            if (!(*v >= 0 && *v < 100)) {
                why = std::string(kind) + ": a tolerance is from 0 to below 100 %";
                return std::nullopt;
            }
            t.percent = *v;
            t.shape =
                m_partTolerance[i].shape->currentIndex() == 1 ? StudySpread::kNormal : StudySpread::kUniform;
        }
        for (int i = 0; i < 3; ++i) {
            StudySpread& s = *ChipSpread(study, i);
            s.shape = static_cast<StudySpread::Shape>(m_chip[i].shape->currentIndex());
            s.percent = m_chip[i].percent->isChecked();
            // A spread of shape None keeps its percent flag, but its amount box is never read, so
            // any text there is accepted.
            if (s.shape == StudySpread::kNone) continue;
            const std::optional<double> v = number(Text(m_chip[i].amount), kChipNames[i]);
            if (!v) return std::nullopt;
            s.amount = *v;
            // An amount in % is kept as a plain number with no text.
            if (s.percent) continue;
            // Written with its unit and read back as the study's reader
            // reads it, so the run draws what the text says.
            s.text = ShortestNumber(*v) + ' ' + kChipUnits[i];
            const std::optional<double> amount = ReadStudyNumber(s.text, kChipSpreadUnits[i]);
            if (!amount) {
                why = std::string(kChipNames[i]) + ": \"" + Text(m_chip[i].amount) + "\" is not an amount";
                return std::nullopt;
            }
            s.amount = *amount;
        }
        study.samples = m_samples->value();
        const std::string seed = Text(m_seed);
        // strtoull sets errno only on a failure, so it is cleared first; ERANGE is the overflow
        // case, end must reach the string's end, and a leading '-' is refused because strtoull
        // would accept and negate it.
        errno = 0;
        char* end = nullptr;
        const unsigned long long parsed = std::strtoull(seed.c_str(), &end, 10);
        if (seed.empty() || *end != '\0' || errno == ERANGE || seed.front() == '-') {
            why = "Seed: \"" + seed + "\" is not a whole number from 0";
            return std::nullopt;
        }
        study.seed = parsed;
        // A limit's figure is computed even when its box is not checked.
        for (const StudyLimit& limit : study.limits)
            if (std::none_of(study.figures.begin(), study.figures.end(),
                             [&](const std::string& f) { return SameDesignName(f, limit.figure); }))
                study.figures.push_back(limit.figure);
    }
    // Checked items come first, then the limits' figures; duplicates by SameDesignName keep their
    // first place.
    std::vector<std::string> chosen;
    for (int i = 0; i < m_figureList->count(); ++i)
        if (m_figureList->item(i)->checkState() == Qt::Checked)
            chosen.push_back(m_figureList->item(i)->data(Qt::UserRole).toString().toStdString());
    chosen.insert(chosen.end(), study.figures.begin(), study.figures.end());
    study.figures.clear();
    for (const std::string& f : chosen)
        if (std::none_of(study.figures.begin(), study.figures.end(),
                         [&](const std::string& g) { return SameDesignName(f, g); }))
            study.figures.push_back(f);
    // In the list's order, the limits' own among them: the dialog opened
    // again on a study checks its limits' figures too, and the same set-up
    // must give the same plots in the same places.
    auto place = [this](const std::string& f) {
        const DesignFigure* figure = FindDesignFigure(m_designFigures, f);
        // A name not among the design's figures sorts after all of them, and the stable sort keeps
        // such names in their order.
        return figure ? figure - m_designFigures.data() : static_cast<std::ptrdiff_t>(m_designFigures.size());
    };
    std::stable_sort(study.figures.begin(), study.figures.end(),
                     [&](const std::string& a, const std::string& b) { return place(a) < place(b); });
    // This refusal comes after the limits' figures are added, so a tolerance study with one limit
    // and no checked item still passes.
    if (study.figures.empty()) {
        why = "Check at least one figure to compute";
        return std::nullopt;
    }
    // StudyProblem has the last word on a set-up whose every entry has read.
    if (std::string problem = StudyProblem(study); !problem.empty()) {
        why = problem;
        return std::nullopt;
    }
    return study;
}

void StudyDialog::accept() {
    std::string why;
    // A refused study keeps the dialog open; with no message box the dialog stays open without a
    // word.
    if (!Study(why)) {
        // The dialog's topic says what each refusal means.
        if (m_messages) m_messages->Show(why, IMessageBox::Ok, DialogHelpContext(this));
        return;
    }
    QDialog::accept();
}
