#pragma once
// A workbook as the program shows one, for the targets that read its pages:
// the document, the view parts that own its sheets and pages, and the
// workbook view, whose tab strip gives every page its rich-text view (which
// turns link mark-up into links). A page is then painted as its tab shows it
// and each of its links clicked, which hands the link to the document.

#include "core/network/workbook_doc.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/richtext/rtf_reader.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <string>
#include <vector>

namespace fuzz {

// The links the document was handed (WM_APP+1), as the design document takes them.
class LinkRecordingWorkbook : public CNQWorkbookDoc {
public:
    void OnAppMessage(unsigned message, std::uintptr_t, std::intptr_t lParam) override {
        if (message == ID_LINK_MESSAGE && lParam) links.emplace_back(reinterpret_cast<const char*>(lParam));
    }
    std::vector<std::string> links;
};

class ShownWorkbook {
public:
    ShownWorkbook() : parts(&doc), view(&doc) {
        doc.SetHost(&parts);
        doc.SetMessageBox(&box);
        view.SetMessageBox(&box);
        view.resize(800, 500);
        view.OnInitialUpdate();
    }
    ~ShownWorkbook() { doc.SetHost(nullptr); }
    ShownWorkbook(const ShownWorkbook&) = delete;
    ShownWorkbook& operator=(const ShownWorkbook&) = delete;

    // Paints the page's view and clicks its first links; the clicks reach
    // the document through the event queue, as a user's do.
    void UsePage(NQRichEditDoc* page) {
        if (!page || !page->View()) return;
        NQRichEditView* pageView = page->View();
        pageView->resize(480, 320);
        QImage image(pageView->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        pageView->render(&image);
        const int links = static_cast<int>(std::min<qsizetype>(pageView->LinkTargets().size(), 32));
        for (int i = 0; i < links; ++i)
            pageView->OnLinkClicked(RtfReader::LinkReference(i));
        QCoreApplication::processEvents();
    }

    RecordingMessageBox box;
    LinkRecordingWorkbook doc;
    WorkbookParts parts;
    CNQWorkbookView view;
};

} // namespace fuzz
