#pragma once
// The printer a design is printed on from the command line
// (qelstudio -p file.qel): the system's default printer, with no dialog. A
// test installs a printer of its own, so that nothing reaches paper.

#include "platform/service_scope.h"

class IPrintable;

class IDefaultPrinter {
public:
    virtual ~IDefaultPrinter() = default;
    // False when the system has no default printer.
    virtual bool Available() = 0;
    // Prints every page of the view; false when printing failed.
    virtual bool Print(IPrintable& pages) = 0;
};

// None installed: the system's default printer.
IDefaultPrinter* GetDefaultPrinter();
void SetDefaultPrinter(IDefaultPrinter* printer);
using ScopedDefaultPrinter = ServiceScope<IDefaultPrinter, &GetDefaultPrinter, &SetDefaultPrinter>;

// The installed printer, else the system's default one.
IDefaultPrinter& DefaultPrinter();
