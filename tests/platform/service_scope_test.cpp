/*
 * Tests that a ServiceScope installs its service through the given getter and setter for the
 * length of its scope and then restores whatever was installed before. Nested scopes therefore
 * unwind in order, and an exception leaving the scope restores the old service too.
 */
#include "platform/service_scope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Service {
    int id;
};
// Starts out null, so after every scope has ended each test expects to find null again.
Service* g_service = nullptr;
Service* GetService() {
    return g_service;
}
void SetService(Service* service) {
    g_service = service;
}
using ScopedService = ServiceScope<Service, &GetService, &SetService>;

} // namespace

TEST(ServiceScope, InstallsForItsScopeAndPutsBackWhatWasThere) {
    Service outer{1};
    Service inner{2};
    {
        ScopedService a(&outer);
        EXPECT_EQ(GetService(), &outer);
        {
            ScopedService b(&inner);
            EXPECT_EQ(GetService(), &inner);
        }
        EXPECT_EQ(GetService(), &outer);
    }
    EXPECT_EQ(GetService(), nullptr);
}

TEST(ServiceScope, AnExceptionLeavingTheScopeLeavesNoDanglingService) {
    EXPECT_THROW(
        {
            Service local{3};
            ScopedService installed(&local);
            throw std::runtime_error("assertion failed");
        },
        std::runtime_error);
    EXPECT_EQ(GetService(), nullptr);
}
