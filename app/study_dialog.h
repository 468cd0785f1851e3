#pragma once
// "Sweep" and "Tolerance" (Tools > Sweep..., Tolerance...): the set-up of a
// study of the design. A sweep moves one or two parameters over a linear,
// logarithmic or listed range; a tolerance run spreads parameters (uniform or
// normal, in % of the value or in its unit), the loop filter's parts at their
// kind's tolerance and the chip's spreads, over a number of samples drawn
// from a seed, against limits on the figures. Both choose the figures to
// compute among every scalar figure of the design, by the names the
// parameter list shows.

#include "design/design_figures.h"
#include "design/design_study.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class IHelpViewer;
class IMessageBox;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;

class StudyDialog : public QDialog {
    Q_OBJECT
public:
    // Dialog templates of the two set-ups: F1 and Help open 0x20000 + the id.
    static constexpr int kSweepDialogId = 250;
    static constexpr int kToleranceDialogId = 251;

    // figures: the design's figures (CollectDesignFigures); start: the set-up
    // shown first (the design's study of the same kind, else a default).
    StudyDialog(DesignStudy::Kind kind, std::vector<DesignFigure> figures, const DesignStudy& start,
                IHelpViewer* help, IMessageBox* messages, QWidget* parent = nullptr);

    // The set-up as the controls hold it; none, with the reason, when a
    // number does not read or the study cannot run as it stands.
    std::optional<DesignStudy> Study(std::string& why) const;
    // Shows the set-up in the controls.
    void SetStudy(const DesignStudy& study);

    // "OBJECT.Name" of a figure as the lists show it (its caption when it has one).
    static std::string FigurePath(const DesignFigure& figure);

    // The controls, for tests.
    QComboBox* InputPath(int row) const;
    QComboBox* Scale(int row) const { return m_scale[row]; }
    QLineEdit* From(int row) const { return m_from[row]; }
    QLineEdit* To(int row) const { return m_to[row]; }
    QSpinBox* Points(int row) const { return m_points[row]; }
    QLineEdit* ListValues(int row) const { return m_list[row]; }
    QCheckBox* SecondInput() const { return m_second; }
    QListWidget* Figures() const { return m_figureList; }
    // The words that narrow the figures' list.
    QLineEdit* FigureFilter() const { return m_figureFilter; }
    QTableWidget* Spreads() const { return m_spreads; }
    QTableWidget* Limits() const { return m_limits; }
    QCheckBox* PartTolerances() const { return m_parts; }
    QLineEdit* PartTolerance(int kind) const { return m_partTolerance[kind].percent; }
    // The chip's rows: 0 VCO gain, 1 charge-pump current, 2 crystal.
    QComboBox* ChipShape(int row) const { return m_chip[row].shape; }
    QLineEdit* ChipAmount(int row) const { return m_chip[row].amount; }
    QCheckBox* ChipPercent(int row) const { return m_chip[row].percent; }
    QSpinBox* Samples() const { return m_samples; }
    QLineEdit* Seed() const { return m_seed; }

    void accept() override;

private:
    void AddSpreadRow(const StudyInput& input);
    void AddLimitRow(const StudyLimit& limit);
    QComboBox* MakePathBox(bool inputs) const;
    // Why a typed name (of a figure, else of a parameter) is none of the
    // design's; empty when it is one.
    std::string Unlisted(const std::string& path, bool figure) const;
    void UpdateSweepRows();

    DesignStudy::Kind m_kind;
    std::vector<DesignFigure> m_designFigures;
    IHelpViewer* m_help;
    IMessageBox* m_messages;
    // The sweep's two inputs.
    QComboBox* m_path[2] = {};
    QComboBox* m_scale[2] = {};
    QLineEdit* m_from[2] = {};
    QLineEdit* m_to[2] = {};
    QSpinBox* m_points[2] = {};
    QLineEdit* m_list[2] = {};
    QCheckBox* m_second = nullptr;
    // The tolerance run's spreads and limits.
    QTableWidget* m_spreads = nullptr;
    QTableWidget* m_limits = nullptr;
    QCheckBox* m_parts = nullptr;
    struct ChipRow {
        QComboBox* shape = nullptr;
        QLineEdit* amount = nullptr;
        QCheckBox* percent = nullptr;
    } m_chip[3];
    // The resistors' (0) and capacitors' (1) tolerance.
    struct PartRow {
        QLineEdit* percent = nullptr;
        QComboBox* shape = nullptr;
    } m_partTolerance[2];
    QSpinBox* m_samples = nullptr;
    QLineEdit* m_seed = nullptr;
    QLineEdit* m_figureFilter = nullptr;
    QListWidget* m_figureList = nullptr;
};

// Reads a number of a study's set-up as a study's text reads it
// (ReadScriptNumber: a bare number in the unit itself, engineering letters
// and the unit allowed), a decimal comma taken as a point.
std::optional<double> ReadStudyNumber(const std::string& text, const std::string& unit = {});
