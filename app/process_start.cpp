/*
 * Starts detached programs through the IProcessStarter held in the file-local pointer when one is
 * set, and otherwise through QProcess, with each argument passed as its own list entry.
 */
#include "app/process_start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace {
IProcessStarter* g_starter = nullptr;
}

IProcessStarter* GetProcessStarter() {
    return g_starter;
}

void SetProcessStarter(IProcessStarter* starter) {
    g_starter = starter;
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    // An installed starter takes the start on its own, so QProcess is not reached.
    if (g_starter) return g_starter->StartDetached(program, arguments);
    QStringList list;
    for (const std::string& a : arguments)
        list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}
