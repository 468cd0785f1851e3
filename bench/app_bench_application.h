#pragma once
// The one application object of a benchmark of the program's windows: the
// staged installation, Qt's offscreen platform unless another is chosen,
// numbers in files with a decimal point, and settings in a folder of the
// run's own, never the user's.

#include "core/parameters/templates.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

inline QApplication& BenchApplication() {
    static int argc = 1;
    static char name[] = "qel_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!std::getenv("QELSTUDIO_HOME")) ::setenv("QELSTUDIO_HOME", QEL_STAGE_DIR, 1);
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto* a = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        static QTemporaryDir config;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        return a;
    }();
    return *app;
}

// The staged templates, loaded once for every benchmark of a run.
inline ELObjTemplateManager& BenchTemplates() {
    static ELObjTemplateManager* manager = [] {
        if (!std::getenv("QELSTUDIO_HOME")) ::setenv("QELSTUDIO_HOME", QEL_STAGE_DIR, 1);
        auto* m = new ELObjTemplateManager;
        m->LoadFile(std::string(QEL_STAGE_DIR) + "/res/templates.dat");
        return m;
    }();
    return *manager;
}
