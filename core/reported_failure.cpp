#include "core/reported_failure.h"

#include "core/exceptions.h"
#include "res/string_table.h"

#include <new>
#include <stdexcept>

// Rethrows the exception being handled and maps the first catch clause that matches to a message
// id and a detail. With no exception active, the bare throw calls std::terminate.
ReportedFailure DescribeCurrentException() {
    try {
        throw;
    } catch (const XRecalc& e) {
        if (e.messageId != 0) return {static_cast<unsigned>(e.messageId), e.text + e.extra};
        return {IDS_INTERNAL_ERROR, ": " + e.text};
    } catch (const XMemError& e) {
        return {IDS_OUT_OF_MEMORY, e.text ? e.text : ""};
    } catch (const XError& e) {
        return {IDS_INTERNAL_ERROR, std::string(": ") + (e.text ? e.text : "")};
    } catch (const std::bad_alloc&) {
        return {IDS_OUT_OF_MEMORY, ""};
    } catch (const std::exception& e) {
        return {IDS_INTERNAL_ERROR, std::string(": ") + e.what()};
    } catch (...) {
        return {IDS_INTERNAL_ERROR, ""};
    }
}
