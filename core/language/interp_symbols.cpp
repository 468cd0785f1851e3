/*
 * Copies list contents out of list symbols, resizing each copy to the list's count, and gives an
 * array symbol its owned elements, which are deleted with it.
 */
#include "core/language/interp_symbols.h"

int VectorSymbol::GetVector(Vector<double>& out) const {
    out.dimension(count);
    for (int i = 0; i < count; ++i)
        out[i] = numbers[i];
    return count;
}

int VectorOfStringsSymbol::GetStrings(Vector<std::string>& out) const {
    out.dimension(count);
    for (int i = 0; i < count; ++i)
        out[i] = texts[i];
    return count;
}

ArraySymbol::ArraySymbol(const char* name, int dimension)
    : Symbol(name), elements(dimension), dimension(dimension) {}

ArraySymbol::~ArraySymbol() {
    for (int i = 0; i < dimension; ++i)
        delete elements[i];
}
