// The file list of a drop on the main window: the input is the dropped data
// of type text/uri-list, as a file manager hands it over; the window takes
// every local file whose name ends in ".qel" and opens it as File > Open does.
// The design the seeds name (DropDesignPath(): a new design, opened, with the
// transient simulation and the analyser then off, so that it opens quickly) opens
// whole; the windows are closed again after each input.

#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "fuzz/design_support.h"
#include "fuzz/studio_support.h"
#include "platform/file_io.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartProgram(argc, argv);
    if (!std::filesystem::exists(fuzz::DropDesignPath())) {
        QELStudioDoc doc;
        doc.SetMessageBox(&fuzz::TheProgram().box);
        doc.OnNewDocument(fuzz::NewDesignSettings());
        // Wired, given its settings and computed as File > New leaves it, the
        // slow parts off before the pass (and after it, should the settings
        // have switched them on).
        fuzz::SwitchSlowPartsOff(doc.Context());
        doc.OpenDesign();
        fuzz::SwitchSlowPartsOff(doc.Context());
        WriteFileAtomic(fuzz::DropDesignPath(), doc.StoreBytes());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Program& program = fuzz::TheProgram();
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"),
                 QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(program.frame.get(), &enter);
    if (enter.isAccepted()) {
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(program.frame.get(), &drop);
    }
    program.CloseDesigns();
    return 0;
}
