#pragma once
// Results: the named, computed outputs of a design object (curves over a
// range, pairs of curves, samples, texts, formatted text blocks). Each is a
// symbol below its owner, so plots find it by dotted name, and a data user of
// its owner, so it recomputes when the owner's outputs change.

#include "core/data_flow.h"
#include "core/symbol.h"

class NQWorkbookDocObject;

// The base of every object that owns results: the design objects, the PLL
// report and the interpolating table. Its results are its children whose
// IsResult is true.
class NQResultsSource : public NQSymbol, public NQDataSource {
public:
    NQResultsSource(NQWorkbookDocObject* member, const char* name);
    ~NQResultsSource() override;

    int GetKind() const override;
    int IsResultsSource() const override;
    // Derived classes supply their own recomputation.
    void Recalculate(NQRecalcManager* manager, int force) override;
};
