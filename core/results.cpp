/*
 * Gives every results source its symbol kind and a true IsResultsSource; recomputation is left
 * empty here.
 */
#include "core/results.h"

NQResultsSource::NQResultsSource(NQWorkbookDocObject* member, const char* name)
    : NQSymbol(name), NQDataSource(member) {}

NQResultsSource::~NQResultsSource() = default;

int NQResultsSource::GetKind() const {
    return kSymbolKindResultsSource;
}
int NQResultsSource::IsResultsSource() const {
    return 1;
}
void NQResultsSource::Recalculate(NQRecalcManager*, int) {}
