#pragma once
// Reading a design file into a new document, as File > Open, the command
// line and a batch run do: the bytes (with the file's size checked), then
// the record. The document is not opened yet (QELStudioDoc::OpenDesign).

#include <QString>

#include <memory>
#include <string>

class DesignDocument;
class IMessageBox;
class QELStudioDoc;

// The document read from the file at the absolute path, or null with the
// message the user is shown ("Cannot open the file ...", "Unexpected file
// format." and the record's place). `messages` is where the document and
// the libraries its objects read report while it is made.
std::unique_ptr<QELStudioDoc> ReadDesignDocument(const QString& absolute, IMessageBox* messages,
                                                 std::string& refusal);
// The same, as a design without a window's parts (a batch run's).
std::unique_ptr<DesignDocument> ReadDesignWithoutWindow(const QString& absolute, IMessageBox* messages,
                                                        std::string& refusal);
