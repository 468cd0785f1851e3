#include "views/richtext/rich_page_fuzz_entry.h"

#include "views/richtext/rich_edit_doc.h"

#include <QCoreApplication>
#include <QWidget>

#include <string>

int FuzzRichPageLinks(const std::uint8_t* data, std::size_t size) {
    QWidget parent;
    NQRichEditDoc page;
    page.linkFlags = kConvertLinkMarkup;
    NQRichEditView view(&page, &parent);
    view.OnInitialUpdate();
    page.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < view.LinkTargets().size() + 1; ++i)
        view.OnLinkClicked(RtfReader::LinkReference(i));
    view.OnLinkClicked(QStringLiteral("qel:link/-1"));
    // The posted clicks go with the parent.
    QCoreApplication::removePostedEvents(&parent);
    return 0;
}
