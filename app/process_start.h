#pragma once
// Every program the application starts (the chip family's programming tool)
// is started here: detached, with an argument list and never through a shell.
// A test puts a starter of its own in place and so sees every start.

#include "platform/service_scope.h"

#include <string>
#include <vector>

class IProcessStarter {
public:
    virtual ~IProcessStarter() = default;
    // False when the program could not be started.
    virtual bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// None installed: programs are started for real (QProcess).
IProcessStarter* GetProcessStarter();
void SetProcessStarter(IProcessStarter* starter);
using ScopedProcessStarter = ServiceScope<IProcessStarter, &GetProcessStarter, &SetProcessStarter>;

// Starts the program through the installed starter, else through QProcess.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);
