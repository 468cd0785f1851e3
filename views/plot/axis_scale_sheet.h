#pragma once
// The plot's "&Axes" dialog: one axis page per axis on tabs, OK and Cancel,
// no Apply. A page is set up when it is first shown; leaving it (another tab,
// or OK) asks the page, and a page that refuses keeps its tab and the dialog
// stays open. After OK each shown page's record holds its new scale.

#include "platform/view_interfaces.h"

#include <QDialog>

#include <vector>

class AxisScalePPage;
class QTabWidget;
struct AxisScale;

class AxisScaleSheet : public QDialog {
    Q_OBJECT
public:
    // The axis-scale pages' dialog 153: F1 opens its topic, 0x20000 + 153.
    static constexpr int kDialogId = 153;
    AxisScaleSheet(QWidget* parent, IMessageBox* box);

    // The plot adds "X Axis", "Y Axis" and, with a second Y axis, "Y2 Axis".
    AxisScalePPage* AddPage(const char* title, AxisScale* record);
    void accept() override;

    QTabWidget* Tabs() const { return m_tabs; }
    AxisScalePPage* Page(int index) const { return m_pages[index]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnTabChanged(int index);
    void InitPage(int index);

    IMessageBox* m_box;
    QTabWidget* m_tabs;
    std::vector<AxisScalePPage*> m_pages;
    std::vector<bool> m_initialised;
    int m_current = 0;
};
