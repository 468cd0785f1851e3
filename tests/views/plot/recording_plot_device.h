#pragma once
// A plot device that writes down what it is asked to draw, one short text per
// call ("M 0 50", "L 100 50", "R ...", "P ...", "K x y" for a point marker).

#include "views/plot/clipped_dc.h"

#include <string>
#include <vector>

class RecordingPlotDevice : public IPlotDevice {
public:
    void SetPen(PlotColour colour) override { pens.push_back(colour); }
    void MoveTo(int x, int y) override { Add("M", x, y); }
    void LineTo(int x, int y) override { Add("L", x, y); }
    void Rectangle(int l, int b, int r, int t, PlotColour) override {
        calls.push_back("R " + std::to_string(l) + " " + std::to_string(b) + " " + std::to_string(r) + " " +
                        std::to_string(t));
    }
    void Polygon(const int* xy, int n, PlotColour) override {
        std::string s = "P";
        for (int i = 0; i < 2 * n; ++i)
            s += " " + std::to_string(xy[i]);
        calls.push_back(s);
    }
    void PointMarker(int x, int y) override { Add("K", x, y); }

    int Count(char kind) const {
        int n = 0;
        for (const std::string& c : calls)
            n += c[0] == kind;
        return n;
    }

    std::vector<std::string> calls;
    std::vector<PlotColour> pens;

private:
    void Add(const char* kind, int x, int y) {
        calls.push_back(std::string(kind) + " " + std::to_string(x) + " " + std::to_string(y));
    }
};
