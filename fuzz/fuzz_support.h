#pragma once
// Shared pieces of the fuzz targets: the input as bytes, a private
// installation folder for readers that take a path, and a design object that
// binds templates as the design objects do.

#include "core/exceptions.h"
#include "core/network/symbol.h"
#include "core/parameters/el_variable.h"
#include "core/parameters/library_model.h"
#include "core/parameters/template_links.h"
#include "core/parameters/templates.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/view_interfaces.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

inline std::vector<BYTE> Bytes(const std::uint8_t* data, std::size_t size) {
    return size ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

// A user who presses Cancel as soon as a long run shows its progress: a
// transient run opens the dialog after a second of work, and a design may
// ask for more simulated time than anyone would wait for.
class CancellingProgress : public IProgressDialog {
public:
    void Open(const std::string&, const std::string&) override {}
    void SetPercent(int) override {}
    int PumpMessages() override { return 1; }
    void Close() override {}
};

// Reads a record from the input as a document would; false when the reader
// refused it (damaged bytes, a bad value, a size it would not allocate).
template <class Record> bool ReadRecord(Record& record, const std::uint8_t* data, std::size_t size) {
    try {
        Archive in(Bytes(data, size));
        record.Serialize(in);
        return true;
    } catch (const ArchiveException&) {
    } catch (const XError&) {
    } catch (const XMemError&) {
    }
    return false;
}

// The installation the run was started on (QELSTUDIO_HOME, the staged one in
// ctest and scripts/fuzz.sh), whose templates and chips the targets read.
// Home() points QELSTUDIO_HOME at a folder of its process; the installation
// is kept in QEL_FUZZ_INSTALLATION first, which the processes libFuzzer's
// -fork and -jobs start inherit with the rest of the environment.
inline std::string Installation() {
    if (const char* kept = std::getenv("QEL_FUZZ_INSTALLATION"); kept && *kept) {
        std::string folder = kept;
        if (folder.back() != '/') folder += '/';
        return folder;
    }
    return InstallFolder();
}

// A fresh installation folder (res/, lib/Chip/) for this process, made the
// installation folder of the readers that find their files there.
inline const std::filesystem::path& Home() {
    static const std::filesystem::path home = [] {
        namespace fs = std::filesystem;
        const fs::path h = fs::temp_directory_path() / ("qel_fuzz_" + std::to_string(::getpid()));
        fs::create_directories(h / "res");
        fs::create_directories(h / "lib" / "Chip");
        ::setenv("QEL_FUZZ_INSTALLATION", Installation().c_str(), 0);
        ::setenv("QELSTUDIO_HOME", h.c_str(), 1);
        // Removed when the process ends normally (the replay driver, a fuzzing
        // run's end); a crash leaves it for the crash's inspection.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("qel_fuzz_" + std::to_string(::getpid())), ec);
        });
        return h;
    }();
    return home;
}

// A folder of this process for files a target writes where the program
// would meet them (a design, a hand-off), beside the installation rather
// than in place of it; removed when the process ends normally.
inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path scratch = [] {
        namespace fs = std::filesystem;
        const fs::path s = fs::temp_directory_path() / ("qel_fuzz_files_" + std::to_string(::getpid()));
        fs::create_directories(s);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("qel_fuzz_files_" + std::to_string(::getpid())), ec);
        });
        return s;
    }();
    return scratch;
}

// The design a drop of the seeds names: one path for every process, so that
// the seeds can name it.
inline std::filesystem::path DropDesignPath() {
    return std::filesystem::temp_directory_path() / "qel_fuzz_drop_design.qel";
}

// The object templates of the installation, read once.
inline ELObjTemplateManager& InstalledTemplates() {
    static ELObjTemplateManager* manager = [] {
        auto* m = new ELObjTemplateManager;
        const std::string path = Installation() + "res/templates.dat";
        if (m->LoadFile(path) != 1) {
            std::fprintf(stderr, "fuzz: no object templates at %s (set QELSTUDIO_HOME)\n", path.c_str());
            std::abort();
        }
        return m;
    }();
    return *manager;
}

inline void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A design object as the template links see it: a symbol whose children are
// its parameters, the part they report to, and the counter of created items.
class TestObject : public NQSymbol, public NQUpdateSource, public ELTemplateOwner {
public:
    TestObject() : NQSymbol("OBJ") {}
    ~TestObject() override { DetachReferenceChildren(); }
    int GetKind() const override { return kSymbolKindResultsSource; }
    NQSymbol* GetTemplateSymbol() override { return this; }
    NQUpdateSource* GetTemplateUpdateSource() override { return this; }
    int NextTemplateVariableId() override { return ++counter; }
    int counter = 0x10000;
};

// Applies every value a library model read to the object's parameter of the
// same definition, as choosing a library model in a design does.
inline void ApplyModel(const ELTemplateBlockLink& link, LibraryObject& model) {
    for (int i = 0; i < link.GetLinks().count; ++i) {
        const ELTemplateLink& l = link.GetLinks()[i];
        if (l.variable && l.definition) {
            NQSymbol* s = model.FindChild(l.definition->GetVariableName().c_str());
            if (s && (s->GetKind() == kSymbolKindLibDouble || s->GetKind() == kSymbolKindLibString))
                l.variable->SetFromLibVariable(static_cast<LibVariable*>(s), 1);
        }
        for (int b = 0; b < l.blocks.count; ++b)
            ApplyModel(l.blocks[b], model);
    }
}

// Binds a design object and a library model to the template, reads the model
// text into the model and applies its values to the object's parameters.
inline void BindAndApply(ELObjTemplate* t, const char* modelText, LibraryObject* model = nullptr) {
    TestObject object;
    ELTemplateBlockLink link;
    link.BindObject(t, &object, -1);
    link.Update(0, 1);
    LibraryObject own(t->GetName());
    LibraryObject& m = model ? *model : own;
    if (!model) {
        m.BindTemplate(t);
        std::string errors;
        m.ReadModel(modelText, errors);
    }
    ApplyModel(link, m);
    link.Update(0, 0);
    std::string errors;
    link.Validate(errors);
}

} // namespace fuzz
