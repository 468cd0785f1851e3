#pragma once
// The rich-text control of a page: RTF streamed in from a report or a file is
// read into the page's document by our own reader.

#include "core/rich_text_report.h"
#include "views/richtext/rtf_reader.h"

#include <QPointer>
#include <QTextDocument>

class RichTextDocumentControl : public IRichTextControl {
public:
    explicit RichTextDocumentControl(QTextDocument* document) : m_document(document) {}

    // Pulls the transfer's bytes in blocks, as a rich-edit control would, then
    // replaces the document's content. False when the transfer has no data or
    // the document is gone.
    bool StreamIn(RichEditTransfer& transfer) override;

    const RtfReader& Reader() const { return m_reader; }
    RtfReader& Reader() { return m_reader; }

private:
    QPointer<QTextDocument> m_document;
    RtfReader m_reader;
};
