#pragma once
// Record bytes written by hand from the field lists: little-endian integers,
// float64, and counted strings (one length byte below 255).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class Bytes {
public:
    Bytes& i16(std::int16_t v) { return raw(&v, 2); }
    Bytes& i32(std::int32_t v) { return raw(&v, 4); }
    Bytes& u32(std::uint32_t v) { return raw(&v, 4); }
    Bytes& f64(double v) { return raw(&v, 8); }
    Bytes& str(const std::string& s) {
        b.push_back(static_cast<std::uint8_t>(s.size()));
        return raw(s.data(), s.size());
    }
    Bytes& add(const Bytes& o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
    // A label: text, anchor, visible, alignment.
    Bytes& label(const std::string& text, std::int32_t x, std::int32_t y, std::int32_t visible,
                 std::int32_t align) {
        return str(text).i32(x).i32(y).i32(visible).i32(align);
    }
    Bytes& terminal(std::int32_t x, std::int32_t y, std::int32_t id) {
        return i16(54).i32(x).i32(y).i32(15).i32(id);
    }
    Bytes& raw(const void* p, std::size_t n) {
        const auto* c = static_cast<const std::uint8_t*>(p);
        b.insert(b.end(), c, c + n);
        return *this;
    }
    std::vector<std::uint8_t> b;
};
