#pragma once
// Sample points of an independent variable: frequencies spaced evenly or by a
// constant ratio (a sweep with so many points per decade), or explicit points
// (the time steps of a transient run). Results own their range; plots iterate
// it, resample across it and snap cursor positions to it.

#include "core/containers.h"

#include <iosfwd>

class Archive;

// State of one walk over a range (NQRange::Begin, then NQRange::Next while valid).
struct NQRangeIterator {
    double value = 0; // the current point
    double end = 0;   // half a step beyond the last point (not set for explicit points)
    int index = 0;    // index of the current point
    int valid = 0;    // 1 while the current point exists
};

class NQRange {
public:
    NQRange() = default;
    NQRange(const NQRange&) = default;
    NQRange& operator=(const NQRange&) = default;
    virtual ~NQRange() = default;

    virtual NQRange* Clone() const = 0;
    // Takes over another range of the same kind; 0 (and nothing changes) for another kind.
    virtual int Assign(const NQRange& other) = 0;
    virtual void AssignPoints(const Vector<double>& points);
    // mode 0: n points from start to stop; logarithmic mode 1: n points per
    // decade; any other mode moves only the end points.
    virtual void Init(double start, double stop, int n, int mode);
    virtual int IsLogarithmic() const;
    virtual int IsVector() const;
    virtual double GetStart() const = 0;
    virtual double GetStop() const = 0;
    virtual int Contains(double x) const;
    virtual void Next(NQRangeIterator& it) const = 0;
    virtual void Begin(NQRangeIterator& it) const = 0;
    // Moves x to the nearest range point; index becomes that point's index
    // (for explicit points the index given is a starting hint).
    virtual void Snap(double& x, int& index) const = 0;
    // The fraction of the way x lies from point[index] to point[index + 1];
    // outside the range x is moved to the end point. A range without an
    // interval (fewer than two points, a logarithmic range not above zero)
    // answers its first point, index 0 and fraction 0.
    virtual double Locate(double& x, int& index) const = 0;
    virtual int IndexOf(double x) const = 0;
    virtual double ValueAt(int i) const = 0;
    virtual int GetCount() const = 0;
    virtual int GetLinearStep(double* out) const;
    virtual int GetLogRatio(double* out) const;
    virtual void Describe(std::ostream& out) const = 0;
};

// The common data of evenly and geometrically spaced ranges, which share one
// archive record.
class NQSteppedRange : public NQRange {
public:
    double GetStart() const override { return start; }
    double GetStop() const override { return stop; }
    int GetCount() const override { return count; }
    void Snap(double& x, int& index) const override;
    double Locate(double& x, int& index) const override;

    double start = 0;
    double stop = 0;
    int count = 0;
    double step = 0; // difference (linear) or ratio (logarithmic) between neighbours

protected:
    // Fewer than two points, or no usable step: no interval to work in.
    virtual bool HasNoIntervals() const = 0;
    // Where x (inside the range) lies, counted in steps from start.
    virtual double StepsFromStart(double x) const = 0;
    // The same shifted by half a step, so that its floor is the nearest point.
    virtual double StepsToNearest(double x) const = 0;
};

class NQLinearRange : public NQSteppedRange {
public:
    // count points from start to stop inclusive.
    NQLinearRange(double start = 0, double stop = 0, int count = 0);

    NQRange* Clone() const override;
    int Assign(const NQRange& other) override;
    void Init(double start, double stop, int n, int mode) override;
    void Next(NQRangeIterator& it) const override;
    void Begin(NQRangeIterator& it) const override;
    int IndexOf(double x) const override;
    double ValueAt(int i) const override;
    int GetLinearStep(double* out) const override;
    void Describe(std::ostream& out) const override;

protected:
    bool HasNoIntervals() const override;
    double StepsFromStart(double x) const override;
    double StepsToNearest(double x) const override;
};

class NQLogarithmicRange : public NQSteppedRange {
public:
    NQLogarithmicRange(double start = 1, double stop = 1, int pointsPerDecade = 0);

    // Count and ratio for the current end points; the end points stay, so the
    // density is exactly n per decade only when they sit on the 1/n-decade grid.
    void SetPointsPerDecade(int n);

    NQRange* Clone() const override;
    int Assign(const NQRange& other) override;
    void Init(double start, double stop, int n, int mode) override;
    int IsLogarithmic() const override;
    void Next(NQRangeIterator& it) const override;
    void Begin(NQRangeIterator& it) const override;
    int IndexOf(double x) const override;
    double ValueAt(int i) const override;
    int GetLogRatio(double* out) const override;
    void Describe(std::ostream& out) const override;

    // Most points a sweep given in points per decade may have.
    static constexpr int kMaxPoints = 1001;

protected:
    bool HasNoIntervals() const override;
    double StepsFromStart(double x) const override;
    double StepsToNearest(double x) const override;

private:
    void SetRatioFromCount();
};

// Explicit points in increasing order (callers supply them sorted).
class NQVectorRange : public NQRange, public Vector<double> {
public:
    // Room for 10 points, which the owner assigns before use.
    NQVectorRange();
    NQVectorRange(const NQVectorRange& other);
    NQVectorRange& operator=(const NQVectorRange& other);

    NQRange* Clone() const override;
    int Assign(const NQRange& other) override;
    void AssignPoints(const Vector<double>& points) override;
    int IsVector() const override;
    double GetStart() const override;
    double GetStop() const override;
    void Next(NQRangeIterator& it) const override;
    void Begin(NQRangeIterator& it) const override;
    void Snap(double& x, int& index) const override;
    double Locate(double& x, int& index) const override;
    int IndexOf(double x) const override;
    double ValueAt(int i) const override;
    int GetCount() const override;
    void Describe(std::ostream& out) const override;
};

// Stores or loads an evenly or geometrically spaced range: step (or ratio),
// stop, start, count. Loading keeps the stored step as it is.
void SerializeRange(Archive& ar, NQSteppedRange& range);
