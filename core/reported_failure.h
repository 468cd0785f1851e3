#pragma once
// What a thrown failure tells the user: the string-table message it is shown
// with and the detail text that follows. The model reports a failure of work
// it ran for itself (a deferred pass) with it; the views report what reaches
// an event handler.

#include <string>

struct ReportedFailure {
    unsigned messageId = 0;
    std::string detail;
};

// Classifies the exception currently being handled (call inside catch (...)).
ReportedFailure DescribeCurrentException();
