#pragma once
// Process-wide services (the template manager, the help window, the parameter
// dialogs, the web-page opener) are reached through a setter and a getter.
// ServiceScope installs one for as long as it is in scope and puts back what
// was installed before when it goes, also when an exception or a failing test
// assertion leaves the scope early, so that no dangling pointer is left for
// whoever runs next.
//
//   ScopedHelpViewer help(&viewer);   // installed until the end of the block

template <class Service, Service* (*Get)(), void (*Set)(Service*)> class ServiceScope {
public:
    explicit ServiceScope(Service* service) : m_previous(Get()) { Set(service); }
    ~ServiceScope() { Set(m_previous); }
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;

private:
    Service* m_previous;
};
