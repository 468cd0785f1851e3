#pragma once
// The canvas's dialogs: grid properties and drawing defaults.

#include "core/parameters/el_double.h"
#include "platform/view_interfaces.h"

#include <QDialog>

#include <cstdint>

class ColourBox;
class ELDblEdit;
class QCheckBox;
class QRadioButton;
class QSpinBox;

// Worksheet units (0.1 mm) of a spacing in metres, rounded to nearest.
int SpacingUnitsOfMetres(double metres);

// "Edit Grid Properties": the two checks and the two spacings in metres.
// A spacing that comes to less than one unit (0.05 mm) is refused in its field.
class EditSnapGridDlg : public QDialog, public NQUpdateSource {
    Q_OBJECT
public:
    EditSnapGridDlg(QWidget* parent, IMessageBox* box, int snapping, int gridShown, int snapUnits,
                    int gridUnits);
    ~EditSnapGridDlg() override;

    int OnUpdate(int itemId) override;
    void accept() override;

    QCheckBox* SnapCheck() const { return m_snapCheck; }
    QCheckBox* GridCheck() const { return m_gridCheck; }
    ELDblEdit* SnapEdit() const { return m_snapEdit; }
    ELDblEdit* GridEdit() const { return m_gridEdit; }

    int snapping;
    int gridShown;
    int snapUnits;
    int gridUnits;

private:
    IMessageBox* m_box;
    QCheckBox* m_snapCheck;
    QCheckBox* m_gridCheck;
    ELDblEdit* m_snapEdit;
    ELDblEdit* m_gridEdit;
    ELDouble m_snap;
    ELDouble m_grid;
};

// "Drawing Options": line style, the two colours and the dot radius.
class DrawingOptionsDialog : public QDialog {
    Q_OBJECT
public:
    DrawingOptionsDialog(QWidget* parent, int lineStyle, std::uint32_t lineColour, std::uint32_t textColour,
                         int dotRadius);

    int LineStyle() const;
    std::uint32_t LineColour() const;
    std::uint32_t TextColour() const;
    int DotRadius() const;

    QRadioButton* StyleButton(int style) const { return m_styles[style]; }
    QSpinBox* RadiusBox() const { return m_radius; }
    ColourBox* LineColourBox() const { return m_lineColour; }
    ColourBox* TextColourBox() const { return m_textColour; }

private:
    QRadioButton* m_styles[3];
    ColourBox* m_lineColour;
    ColourBox* m_textColour;
    QSpinBox* m_radius;
};
