#pragma once
// What the spectrum analyser does with a mask it read: the limit line of each
// kind over a span of frequency offsets, and the in-band level looked up, at
// a few carriers (the shipped bands' and the mask's own table points).

#include "core/network/results.h"
#include "core/numbers/range.h"
#include "linksim/specan/specan_library.h"

#include <string>
#include <vector>

namespace fuzz {

inline void DrawMask(LibSpecAnMask& mask) {
    std::string text;
    mask.IsDistanceCompatible(text, 3.0);
    mask.GetModelName();
    const std::vector<double> data = mask.GetData();
    std::vector<double> carriers = {433.92e6, 868.3e6, 915e6, 2.44e9};
    for (std::size_t i = 0; i < data.size() && i < 16; ++i)
        carriers.push_back(data[i]);
    for (const double carrier : carriers) {
        double level = 0;
        for (int mode = 0; mode < 4; ++mode)
            mask.Interpolate(mode, carrier, &level);
        mask.SetCarrier(carrier, 10.0);
        for (const auto& [start, stop, points] : {std::tuple{-1e6, 1e6, 11}, std::tuple{-25e3, 25e3, 101}}) {
            NQLinearRange range(start, stop, points);
            NQRealResult line(9, "Mask", nullptr, 0);
            mask.BuildAbsoluteLine(&range, &line);
            mask.BuildBandEdgeLine(&range, &line);
            mask.BuildRelativeLine(&range, &line);
        }
        // Over the mask result's own range.
        NQRealResult own(9, "Mask", nullptr, 0);
        own.SetRange(new NQLinearRange(-5e6, 5e6, 21));
        mask.BuildAbsoluteLine(nullptr, &own);
        mask.BuildBandEdgeLine(nullptr, &own);
        mask.BuildRelativeLine(nullptr, &own);
    }
}

} // namespace fuzz
