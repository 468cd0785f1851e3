#pragma once
// The spectrum analyser's two model-text libraries: measurement presets
// ("SpecAnMeas.ldr", models of type "SpectrumAnalyserMeasurement") and
// regulatory masks ("SpecAnMask.ldr", type "SpectrumAnalyserMask"), and how a
// mask becomes a limit line over the spectrum's frequency offsets.
//
// Mask types and their "data":
//   1  absolute staircase: pairs (offset Hz, level); from each offset on the
//      limit is its level.
//   2  nothing is drawn.
//   3  band edges around the carrier: segments (f1, f2, level at f1, level at
//      f2) give the in-band limit as a function of the carrier frequency;
//      "level" (dB) scales it outside the band.
//   4  relative to the carrier level: s, u, v, w, A — the carrier level within
//      ±s, u dBc at s falling linearly to w dBc at v, and beyond v the higher
//      of w dBc and the absolute floor A (dBm).

#include "core/parameters/library_model.h"
#include "core/parameters/template_library.h"

#include <string>
#include <vector>

class NQRange;
class NQRealResult;

// One measurement preset.
class LibSpecAnMeas : public LibraryObject {
public:
    static constexpr const char* kTypeName = "SpectrumAnalyserMeasurement";
    LibSpecAnMeas() : LibraryObject(kTypeName) {}
};

class LibSpecAnMask : public LibraryObject {
public:
    static constexpr const char* kTypeName = "SpectrumAnalyserMask";
    // Option bits.
    static constexpr int kJointModeBits = 0x3; // level at a joint of two type-3 segments
    static constexpr int kOptionConducted = 4;
    static constexpr int kOptionFieldStrength = 8;
    // Joint modes.
    static constexpr int kJointMean = 0;
    static constexpr int kJointLarger = 1;
    static constexpr int kJointSmaller = 2;
    static constexpr int kJointFirstEnd = 3;

    explicit LibSpecAnMask(const char* name = kTypeName) : LibraryObject(name) {}

    // After every reading: takes the type and the option bits, and refuses
    // (type 0, no line) a type outside 1..4 or data that does not fit its type.
    void Validate(std::string& errors) override;

    // False, with text naming the mask and its distance, for a field-strength
    // mask made for another measuring distance.
    bool IsDistanceCompatible(std::string& text, double distance) const;
    // The type-3 table's in-band level at carrier frequency f; false when no
    // segment covers f.
    bool Interpolate(int mode, double f, double* out) const;

    // Limit lines over range (frequency offsets from the carrier), or over
    // the mask result's own range when range is null, written as triples
    // (offset, level arriving, level leaving).
    void BuildAbsoluteLine(NQRange* range, NQRealResult* maskResult) const;
    void BuildBandEdgeLine(NQRange* range, NQRealResult* maskResult) const;
    void BuildRelativeLine(NQRange* range, NQRealResult* maskResult) const;

    int GetMaskType() const { return m_type; }
    int GetOptionBits() const { return m_optionBits; }
    void SetCarrier(double frequency, double level) {
        m_carrierFrequency = frequency;
        m_carrierLevel = level;
    }
    // The numbers of "data" (one number when it holds no list).
    std::vector<double> GetData() const;
    // The model's own name, as read from its library.
    std::string GetModelName() const;

private:
    // Resolves the range and prepares the result; null when nothing can be drawn.
    NQRange* BeginLine(NQRange* range, NQRealResult* maskResult) const;
    double Number(const char* name) const;

    int m_type = 0;
    int m_optionBits = 0;
    double m_carrierFrequency = -1.0;
    double m_carrierLevel = 0;
};

// The mask library.
class LibrarySpecAnMask : public ELTemplateLibrary {
public:
    explicit LibrarySpecAnMask(IMessageBox* messages = nullptr)
        : ELTemplateLibrary(LibSpecAnMask::kTypeName, messages) {}
    // The names of the masks whose option bits include all of bits, in
    // library order; bits 0 lists every mask.
    void ListMasks(int bits, std::vector<std::string>& out);
};
