#include "app/design_open.h"

#include "app/design_document.h"
#include "core/exceptions.h"
#include "design/design_file.h"
#include "platform/file_io.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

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

std::unique_ptr<QELStudioDoc> ReadDesignDocument(const QString& absolute, IMessageBox* messages,
                                                 std::string& refusal) {
    const std::string file = absolute.toStdString();
    std::string reason;
    auto bytes = ReadWholeFile(file, kMaxDesignFileBytes, &reason);
    if (!bytes) {
        if (NamesAFileThatIsNotUtf8(absolute))
            reason = "the file's name is not UTF-8 text; rename the file and open it again";
        refusal = "Cannot open the file " + file + ": " + reason;
        return nullptr;
    }
    auto doc = std::make_unique<QELStudioDoc>(messages);
    try {
        doc->LoadBytes(std::move(*bytes), file);
    } catch (const ArchiveException& e) {
        refusal = std::string("Unexpected file format.\n") + e.what();
        return nullptr;
    } catch (const std::exception& e) {
        refusal = file + ": " + e.what();
        return nullptr;
    } catch (const XMemError&) {
        refusal = file + ": out of memory";
        return nullptr;
    }
    doc->SetPathName(file);
    return doc;
}
