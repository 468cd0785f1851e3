#include "app/design_open.h"

#include "app/design_document.h"
#include "core/exceptions.h"
#include "design/design_file.h"
#include "platform/file_io.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace {

// Qt reads file names as UTF-8 text: a name holding a byte that is not (a
// Latin-1 "é" from an old archive or a USB stick) reaches the program with
// U+FFFD in its place and names no file any more. Whether such a file is the
// one meant: one in the folder whose name is not UTF-8 and reads as the path's.
bool NamesAFileThatIsNotUtf8(const QString& absolute) {
    if (!absolute.contains(QChar::ReplacementCharacter)) return false;
    const QFileInfo info(absolute);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(QFile::encodeName(info.absolutePath()).toStdString(), ec),
         end;
         !ec && it != end; it.increment(ec)) {
        const std::string raw = it->path().filename().string();
        const QString read = QFile::decodeName(QByteArray::fromStdString(raw));
        if (QFile::encodeName(read).toStdString() != raw && read == info.fileName()) return true;
    }
    return false;
}

} // namespace

namespace {

// The file's bytes, or nothing with the message.
std::optional<std::vector<BYTE>> ReadDesignBytes(const QString& absolute, std::string& refusal) {
    const std::string file = absolute.toStdString();
    std::string reason;
    auto bytes = ReadWholeFile(file, kMaxDesignFileBytes, &reason);
    if (!bytes) {
        if (NamesAFileThatIsNotUtf8(absolute))
            reason = "the file's name is not UTF-8 text; rename the file and open it again";
        refusal = "Cannot open the file " + file + ": " + reason;
    }
    return bytes;
}

bool LoadDesign(DesignDocument& doc, std::vector<BYTE> bytes, const std::string& file, std::string& refusal) {
    try {
        doc.LoadBytes(std::move(bytes), file);
    } catch (const ArchiveException& e) {
        // One line: the batch run's standard error takes it as one message.
        refusal = std::string("Unexpected file format. ") + e.what();
        return false;
    } catch (const std::exception& e) {
        refusal = file + ": " + e.what();
        return false;
    } catch (const XMemError&) {
        refusal = file + ": out of memory";
        return false;
    }
    doc.SetPathName(file);
    return true;
}

template <class Document>
std::unique_ptr<Document> ReadDesign(const QString& absolute, IMessageBox* messages, std::string& refusal) {
    auto bytes = ReadDesignBytes(absolute, refusal);
    if (!bytes) return nullptr;
    // Made only for a file that could be read: a design's objects open their libraries.
    auto doc = std::make_unique<Document>(messages);
    if (!LoadDesign(*doc, std::move(*bytes), absolute.toStdString(), refusal)) return nullptr;
    return doc;
}

} // namespace

std::unique_ptr<QELStudioDoc> ReadDesignDocument(const QString& absolute, IMessageBox* messages,
                                                 std::string& refusal) {
    return ReadDesign<QELStudioDoc>(absolute, messages, refusal);
}

std::unique_ptr<DesignDocument> ReadDesignWithoutWindow(const QString& absolute, IMessageBox* messages,
                                                        std::string& refusal) {
    return ReadDesign<DesignDocument>(absolute, messages, refusal);
}
