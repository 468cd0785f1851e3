#pragma once
// The entry a fuzzer wraps: reads arbitrary bytes as a rich-text page with
// link conversion on, then clicks every link. Needs a QApplication (the view
// is a widget; the offscreen platform serves). Never crashes or hangs.

#include <cstddef>
#include <cstdint>

int FuzzRichPageLinks(const std::uint8_t* data, std::size_t size);

// Pastes arbitrary bytes, as the clipboard's rich-text format of the pages,
// into a writable page that has links of its own, then clicks every link.
int FuzzRichPagePaste(const std::uint8_t* data, std::size_t size);
