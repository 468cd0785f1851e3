#pragma once

// The hand-off file names its design by the full path. Tests save their
// designs in a temporary folder of their own, so that runs side by side never
// share one; the kept hand-off files name the folder they were first made in,
// and a new hand-off is compared (or kept) as though made in that folder.

#include <string>

// `text` with every `folder` in it read as `keptFolder`.
inline std::string AsMadeIn(std::string text, const std::string& folder, const std::string& keptFolder) {
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder, at + keptFolder.size()))
        text.replace(at, folder.size(), keptFolder);
    return text;
}
