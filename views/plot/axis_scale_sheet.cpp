/*
 * Builds the axes dialog as a tab widget above OK and Cancel, and routes every tab change and OK
 * through the page being left. Pages are added with the tab widget's signals blocked, and each
 * page's OnInitDialog runs once, the first time showEvent or a tab change makes it current.
 * m_current holds the page last shown, and that page's OnKillActive decides whether the tab may
 * change or the dialog may close. Each handler runs inside GuardEvent with the dialog's message
 * box.
 */
#include "views/plot/axis_scale_sheet.h"

#include "core/ui/event_guard.h"
#include "core/ui/pane_help.h"
#include "views/plot/axis_scale_page.h"

#include <QDialogButtonBox>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

AxisScaleSheet::AxisScaleSheet(QWidget* parent, IMessageBox* box) : QDialog(parent), m_box(box) {
    setWindowTitle("Axes");
    SetDialogHelpContext(this, HelpContextOfDialog(kDialogId));
    m_tabs = new QTabWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &AxisScaleSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &AxisScaleSheet::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this,
            [this](int index) { GuardEvent(nullptr, m_box, [&] { OnTabChanged(index); }); });
}

AxisScalePPage* AxisScaleSheet::AddPage(const char* title, AxisScale* record) {
    auto* page = new AxisScalePPage(m_tabs, m_box);
    page->SetRecord(record);
    m_pages.push_back(page);
    m_initialised.push_back(false);
    // The blocker keeps addTab's currentChanged away from OnTabChanged, so a page is first set up
    // by showEvent or by a later tab change.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->addTab(page, title);
    return page;
}

void AxisScaleSheet::InitPage(int index) {
    // An index out of range, such as -1 from an empty tab widget, or a page already set up is
    // skipped, so OnInitDialog runs at most once per page.
    if (index < 0 || index >= static_cast<int>(m_pages.size()) || m_initialised[index]) return;
    m_initialised[index] = true;
    m_pages[index]->OnInitDialog();
}

void AxisScaleSheet::showEvent(QShowEvent* event) {
    GuardEvent(nullptr, m_box, [&] {
        m_current = m_tabs->currentIndex();
        InitPage(m_current);
    });
    QDialog::showEvent(event);
}

void AxisScaleSheet::OnTabChanged(int index) {
    if (index == m_current) return;
    // Only a page that was set up is asked; resetting the tab with signals blocked keeps this
    // handler from being entered again by that reset.
    if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()) && m_initialised[m_current] &&
        !m_pages[m_current]->OnKillActive()) {
        // The page refused to be left: it keeps its tab.
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(m_current);
        return;
    }
    m_current = index;
    InitPage(index);
}

void AxisScaleSheet::accept() {
    GuardEvent(nullptr, m_box, [this] {
        // OK closes only when the current page accepts being left, which also stores its values in
        // its record.
        if (m_current >= 0 && m_current < static_cast<int>(m_pages.size()) && m_initialised[m_current] &&
            !m_pages[m_current]->OnKillActive())
            return;
        QDialog::accept();
    });
}
