#pragma once
// Test support for studies: the kept designs as bytes, a design opened from
// bytes as the runner opens its copy, and an edit of it stored back.

#include "core/parameters/el_variable.h"
#include "core/parameters/parameter_edit.h"
#include "core/parameters/string_source.h"
#include "design/design_document.h"
#include "design/design_figures.h"
#include "design/study_run.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "tests/common/design_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline std::vector<BYTE> GoldenBytes(const char* name) {
    auto bytes = ReadWholeFile(std::string(QEL_TEST_DATA_DIR) + "/golden/" + name);
    return bytes ? *bytes : std::vector<BYTE>{};
}

// Two figures the same to the bit, or both not computed.
inline bool SameBits(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || std::memcmp(&*a, &*b, sizeof(double)) == 0;
}

// A design opened from bytes on the calling thread, settled.
struct OpenedDesign {
    // path: where the design is taken to be saved (the hand-off names it);
    // before: what is done to the design read before its opening pass.
    explicit OpenedDesign(const std::vector<BYTE>& bytes, const std::string& path = {},
                          const std::function<void(DesignDocument&)>& before = {})
        : templates(&ShippedTemplates()), installed(&calls) {
        doc.SetMessageBox(&box);
        doc.LoadBytes(bytes, "design.qel");
        if (!path.empty()) doc.SetPathName(path);
        doc.SetMessageWindow(&log);
        if (before) before(doc);
        doc.OpenDesign();
        SettleDesign(calls, doc);
    }
    // Types the value into the parameter's row, as a batch run's --set.
    void Type(const std::string& path, const std::string& text) {
        ELVariable* parameter = FindDesignParameter(doc.Context(), path);
        ASSERT_NE(parameter, nullptr) << path;
        const EditOutcome outcome = ApplyEdit(*parameter, EditValue::Script(text));
        ASSERT_TRUE(outcome.Taken()) << path << ": " << outcome.Words();
        SettleDesign(calls, doc);
    }
    std::optional<double> Figure(const std::string& path) {
        const std::vector<DesignFigure> figures = CollectDesignFigures(doc.Context());
        const DesignFigure* f = FindDesignFigure(figures, path);
        return f ? f->value : std::nullopt;
    }
    ScopedTemplateManager templates;
    DeferredCalls calls;
    ScopedDeferredCalls installed;
    RecordingMessageBox box;
    RecordingMessageLog log;
    DesignDocument doc;
};

// The bytes of a kept design after the edits ("OBJECT.Parameter", text).
inline std::vector<BYTE> EditedBytes(const char* golden,
                                     const std::vector<std::pair<std::string, std::string>>& edits) {
    OpenedDesign design(GoldenBytes(golden));
    for (const auto& [path, text] : edits)
        design.Type(path, text);
    return design.doc.StoreBytes();
}
