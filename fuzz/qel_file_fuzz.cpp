// A design document file (.qel) opened as File > Open does: read into a new
// document (the head, then the whole design record) and, when it opens,
// wired and computed, then its window and workbook built on it. Then "Program" runs with
// a tool for each shipped chip in the configured folder (the hand-off file
// written beside the design, the tool's start checked, or the design refused
// with a message), the design is saved under another name, and that file
// must open again: a design the program saves and cannot read back would be
// lost.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "core/exceptions.h"
#include "fuzz/studio_support.h"
#include "platform/file_io.h"

#include <QCoreApplication>

#include <stdexcept>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartProgram(argc, argv);
    // One tool per chip family stem, so that Program finds exactly one.
    for (const char* chip : {"LXQ3643", "LXQ3647", "LXQ3649", "LXQ3592", "LXQ3683", "LXQ3687", "LXQ3686"}) {
        const std::string tool = (fuzz::Scratch() / "tools" / (std::string(chip) + "Prog")).string();
        const int fd = ::open(tool.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0755);
        if (fd >= 0) ::close(fd);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Program& program = fuzz::TheProgram();
    const std::string path = (fuzz::Scratch() / "fuzz.qel").string();
    fuzz::WriteFile(path, data, size);
    if (CChildFrame* child = program.frame->OpenDocumentFile(QString::fromStdString(path))) {
        QCoreApplication::processEvents();
        child->Document()->OnProgram();
        const std::string saved = (fuzz::Scratch() / "saved.qel").string();
        if (child->SaveTo(QString::fromStdString(saved))) {
            auto bytes = ReadWholeFile(saved);
            QELStudioDoc again;
            again.SetMessageBox(&program.box);
            try {
                if (!bytes) throw std::runtime_error("the saved file cannot be read");
                again.LoadBytes(std::move(*bytes), saved);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "qel_file_fuzz: a saved design does not open again: %s\n", e.what());
                std::abort();
            } catch (const XError& e) {
                std::fprintf(stderr, "qel_file_fuzz: a saved design does not open again: %s\n", e.text);
                std::abort();
            } catch (const XMemError&) {
                std::fprintf(stderr, "qel_file_fuzz: a saved design does not open again: out of memory\n");
                std::abort();
            }
        }
    }
    program.CloseDesigns();
    return 0;
}
