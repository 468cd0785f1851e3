/*
 * Two fuzzer entries drive a rich-text page and its view. One loads arbitrary bytes as the page's
 * RTF, and the other pastes them as the pages' clipboard format into a writable page that already
 * has link mark-up. Each then clicks every link reference, and drops the posted events before the
 * parent goes.
 */
#include "views/richtext/rich_page_fuzz_entry.h"

#include "views/richtext/rich_edit_doc.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QWidget>

#include <string>

int FuzzRichPageLinks(const std::uint8_t* data, std::size_t size) {
    QWidget parent;
    NQRichEditDoc page;
    page.linkFlags = kConvertLinkMarkup;
    NQRichEditView view(&page, &parent);
    view.OnInitialUpdate();
    page.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    // Runs one index past the last target, so a reference with no target in the table is clicked
    // too.
    for (int i = 0; i < view.LinkTargets().size() + 1; ++i)
        view.OnLinkClicked(RtfReader::LinkReference(i));
    view.OnLinkClicked(QStringLiteral("qel:link/-1"));
    // The posted clicks go with the parent.
    QCoreApplication::removePostedEvents(&parent);
    return 0;
}

namespace {
// The paste a drop or Ctrl+V makes.
class PastingView : public NQRichEditView {
public:
    using NQRichEditView::insertFromMimeData;
    using NQRichEditView::NQRichEditView;
};
} // namespace

int FuzzRichPagePaste(const std::uint8_t* data, std::size_t size) {
    QWidget parent;
    NQRichEditDoc page;
    page.readOnly = 0;
    page.linkFlags = kConvertLinkMarkup;
    PastingView view(&page, &parent);
    view.OnInitialUpdate();
    // The paste meets a page that already has text and link mark-up of its own.
    page.LoadFromBytes("{\\rtf1 See <a \"TASK1\">task one</a>.\\par}");
    QMimeData pasted;
    pasted.setData(QString::fromLatin1(kRichTextMimeType),
                   QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    view.insertFromMimeData(&pasted);
    for (int i = 0; i < view.LinkTargets().size() + 1; ++i)
        view.OnLinkClicked(RtfReader::LinkReference(i));
    QCoreApplication::removePostedEvents(&parent);
    return 0;
}
