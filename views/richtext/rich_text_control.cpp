/*
 * Collects a transfer's RTF in 4096-byte blocks, then has the reader replace the document's
 * content with it.
 */
#include "views/richtext/rich_text_control.h"

#include <string>

bool RichTextDocumentControl::StreamIn(RichEditTransfer& transfer) {
    if (!m_document) return false;
    constexpr long kBlock = 4096;
    std::string bytes;
    unsigned char block[kBlock];
    for (;;) {
        long count = 0;
        if (RichEditTransfer::StreamInCallback(&transfer, block, kBlock, &count) != 0) return false;
        if (count <= 0) break;
        bytes.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(count));
        // Stops once past the reader's file limit, which Read then cuts the bytes down to.
        if (bytes.size() > RtfReader::kMaxFileBytes) break;
    }
    m_reader.Read(bytes, m_document);
    return true;
}
