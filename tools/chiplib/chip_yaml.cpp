/*
 * Turns the YAML chip sources into ChipData records, turns records back into that YAML, and packs
 * a list of chip sources into a library file. Three field tables pair each YAML key with a unit
 * and an accessor to a ChipParam member, so the reader and the dumper walk the same rows in the
 * same order. Reader adds integer, text, number-list and parameter parsing on top of
 * YamlSourceReader and sends every problem to Fail with a dotted key path. BuildLibraryFromSources
 * chains the steps: read the library list, read each chip file, serialize each record, check its
 * size, then build the library.
 */
#include "tools/chiplib/chip_yaml.h"

#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "tools/common/source_rules.h"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------------ fields

using ChipParamOf = ChipParam& (*)(ChipData&);
using VcoParamOf = ChipParam& (*)(VCOContext&);

// One row of a field table. key is the YAML key for both reading and dumping, unit becomes the
// trailing "# unit" comment in the dump, and get returns a reference to the member, so the same
// row both fills and reads a record.
struct ChipParamField {
    const char* key;
    const char* unit;
    ChipParamOf get;
};

struct VcoParamField {
    const char* key;
    const char* unit;
    VcoParamOf get;
};

// A captureless lambda converts to the plain function pointer that ChipParamOf names, so each row
// stays a constant aggregate with no stored state.
#define CHIP_PARAM(key, unit, member)                                                                        \
    {                                                                                                        \
        key, unit, [](ChipData& c) -> ChipParam& { return c.member; }                                        \
    }
#define VCO_PARAM(key, unit, member)                                                                         \
    {                                                                                                        \
        key, unit, [](VCOContext& v) -> ChipParam& { return v.member; }                                      \
    }

// The chip parameters in the order of the chip record.
const ChipParamField kChipParams[] = {
    CHIP_PARAM("prescaler", "", prescaler),
    CHIP_PARAM("min_n_a", "", minNA),
    CHIP_PARAM("n_counter_bits", "bits", nCounterBits),
    CHIP_PARAM("min_n_b", "", minNB),
    CHIP_PARAM("max_rf_frequency", "Hz", maxRFFrequency),
    CHIP_PARAM("min_rf_frequency", "Hz", minRFFrequency),
    CHIP_PARAM("prescaler_freq_limit", "Hz", prescalerFreqLimit),
    CHIP_PARAM("icp_scale", "", icpScale),
    CHIP_PARAM("icp_resistance_offset", "ohm", icpResistanceOffset),
    CHIP_PARAM("set_resistance", "ohm", setResistance),
    CHIP_PARAM("fractional_value", "", fractionalValue),
    CHIP_PARAM("frac_modulus", "", fracModulus),
    CHIP_PARAM("max_n", "", maxN),
    CHIP_PARAM("n_modulus", "", nModulus),
    CHIP_PARAM("fixed_channels", "", fixedChannels),
    CHIP_PARAM("max_r", "", maxR),
    CHIP_PARAM("r_counter_bits", "bits", rCounterBits),
    CHIP_PARAM("min_r", "", minR),
    CHIP_PARAM("max_ref_frequency", "Hz", maxRefFrequency),
    CHIP_PARAM("value_14", "V", values14To17[0]),
    CHIP_PARAM("value_15", "V", values14To17[1]),
    CHIP_PARAM("value_16", "V", values14To17[2]),
    CHIP_PARAM("value_17", "V", values14To17[3]),
    CHIP_PARAM("max_pd_frequency", "Hz", maxPDFrequency),
    CHIP_PARAM("icp", "x icp_scale / (icp_resistance_offset + set_resistance) A", icp),
    CHIP_PARAM("phase_noise_fom", "dBc/Hz", phaseNoiseFOM),
};

// VCO parameters, read under "vco." and dumped with two spaces of indent; the dump order follows
// this array.
const VcoParamField kVcoParams[] = {
    VCO_PARAM("sensitivity", "Hz/V", sensitivity),
    VCO_PARAM("nominal_frequency", "Hz", nominalFrequency),
    VCO_PARAM("V1", "V", V1),
    VCO_PARAM("V2", "V", V2),
    VCO_PARAM("F1", "Hz", F1),
    VCO_PARAM("F2", "Hz", F2),
    VCO_PARAM("input_capacitance", "F", inputCapacitance),
    VCO_PARAM("lower_freq_limit", "Hz", lowerFreqLimit),
    VCO_PARAM("upper_freq_limit", "Hz", upperFreqLimit),
    VCO_PARAM("output_divider", "", outputDivider),
    VCO_PARAM("nominal_ext_inductance", "H", nominalExtInductance),
    VCO_PARAM("further_value_3", "ppm", furtherValues[2]),
};

using NoiseParamOf = ChipParam& (*)(VCOPhaseNoiseModel&);
struct NoiseParamField {
    const char* key;
    const char* unit;
    NoiseParamOf get;
};
#define NOISE_PARAM(key, unit, member)                                                                       \
    {                                                                                                        \
        key, unit, [](VCOPhaseNoiseModel& m) -> ChipParam& { return m.member; }                              \
    }
// Phase-noise parameters, read under "vco.phase_noise." and dumped with four spaces of indent,
// between adjustment and table.
const NoiseParamField kNoiseParams[] = {
    NOISE_PARAM("floor", "dBc/Hz", floor),
    NOISE_PARAM("corner", "Hz", corner),
    NOISE_PARAM("flicker_corner", "Hz", flickerCorner),
    NOISE_PARAM("level", "dBc/Hz", level),
    NOISE_PARAM("level_offset", "Hz", levelOffset),
    NOISE_PARAM("resonator_power", "dBm", resonatorPower),
    NOISE_PARAM("loaded_q", "", loadedQ),
    NOISE_PARAM("noise_figure", "dB", noiseFigure),
    NOISE_PARAM("carrier_frequency", "Hz", carrierFrequency),
};

#undef CHIP_PARAM
#undef VCO_PARAM
#undef NOISE_PARAM

// ------------------------------------------------------------------ reading

class Reader : public YamlSourceReader<ChipSourceError> {
public:
    using YamlSourceReader::YamlSourceReader;

    // Reads a 32-bit field that may be written in decimal or, with a leading "0x", in hex, which
    // is how the dumper prints flag words.
    std::int32_t Integer(const YAML::Node& n, const std::string& where) const {
        if (!n.IsScalar()) Fail(where, "expected an integer");
        const std::string& text = n.Scalar();
        char* end = nullptr;
        errno = 0;
        // Only a text that starts with "0x" is read as hex, so "-0x10" is parsed in base 10, stops
        // at the 'x', and is rejected by the end check below.
        const long long v = std::strtoll(text.c_str(), &end, text.rfind("0x", 0) == 0 ? 16 : 10);
        // The empty check comes after the parse because for "" strtoll leaves end at the
        // terminator, so the end check alone would accept it. The range spans signed and unsigned
        // 32-bit values, from INT32_MIN up to 0xFFFFFFFF.
        if (text.empty() || *end != '\0' || errno || v < INT32_MIN || v > 0xFFFFFFFFLL)
            Fail(where, "'" + text + "' is not an integer");
        // Going through uint32 keeps the bit pattern: "0x80000000" and "2147483648" both give
        // -2147483648, which the dumper prints again as 0x80000000.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    // A null node gives an empty string, so "name: ~" or a bare "name:" reads as "".
    std::string Text(const YAML::Node& n, const std::string& where) const {
        if (n.IsNull()) return {};
        if (!n.IsScalar()) Fail(where, "expected a text");
        return n.Scalar();
    }

    // The vector is resized to the YAML list's length before it is filled. An empty list gives a
    // vector with no elements, and SetList rejects that case for parameters.
    void Numbers(const YAML::Node& n, const std::string& where, Vector<double>& out) const {
        if (!n.IsSequence()) Fail(where, "expected a list of numbers");
        out.dimension(static_cast<int>(n.size()));
        for (std::size_t i = 0; i < n.size(); ++i)
            out[static_cast<int>(i)] = Number(n[i], where);
    }

    // A chip parameter: a number (a given value), a list of numbers (the
    // allowed values; the first is the value), or a mapping with value,
    // list and the flags fixed, undefined and not_given.
    void Param(const YAML::Node& n, const std::string& where, ChipParam& p) const {
        // Flags and list are cleared first, so a parameter written as a plain number never keeps a
        // list or flags that the record already had.
        p.flags = 0;
        p.list.dimension(0);
        if (n.IsScalar()) {
            p.value = Number(n, where);
        } else if (n.IsSequence()) {
            SetList(n, where, p);
        } else {
            CheckKeys(n, where, {"value", "list", "fixed", "undefined", "not_given"});
            // The list is read before value, so an explicit value overrides the list's first
            // entry: {value: 5, list: [3, 5, 7]} gives value 5 with flag CP_LIST.
            if (n["list"]) SetList(n["list"], where, p);
            if (n["value"]) p.value = Number(n["value"], where);
            const struct {
                const char* key;
                std::int32_t flag;
            } flags[] = {{"fixed", CP_FIXED}, {"undefined", CP_UNDEFINED}, {"not_given", CP_NOT_GIVEN}};
            // A flag is set only when its integer is nonzero, so "fixed: 0" is accepted and leaves
            // CP_FIXED clear.
            for (const auto& f : flags)
                if (n[f.key] && Integer(n[f.key], where + "." + f.key)) p.flags |= f.flag;
        }
        // selected always starts equal to the value just read, in every one of the three forms.
        p.selected = p.value;
    }

private:
    // Shared by the list form and the mapping's list key: the first entry becomes the value and
    // CP_LIST is added to whatever flags are already set.
    void SetList(const YAML::Node& n, const std::string& where, ChipParam& p) const {
        Numbers(n, where, p.list);
        if (p.list.count == 0) Fail(where, "an empty list");
        p.value = p.list[0];
        p.flags |= CP_LIST;
    }
};

// The known set holds the four fixed keys plus every kNoiseParams key, so a new table row is
// accepted with no change here. Keys that are absent leave the model's values as they were.
void ReadPhaseNoise(const Reader& r, const YAML::Node& n, VCOPhaseNoiseModel& m) {
    std::set<std::string> known = {"kind", "adjustment", "table", "column_keys"};
    for (const auto& f : kNoiseParams)
        known.insert(f.key);
    r.CheckKeys(n, "vco.phase_noise", known);
    if (n["kind"]) m.kind = r.Integer(n["kind"], "vco.phase_noise.kind");
    if (n["adjustment"]) m.adjustment = r.Number(n["adjustment"], "vco.phase_noise.adjustment");
    if (n["table"]) r.Numbers(n["table"], "vco.phase_noise.table", m.table);
    if (n["column_keys"]) r.Numbers(n["column_keys"], "vco.phase_noise.column_keys", m.columnKeys);
    for (const auto& f : kNoiseParams)
        if (n[f.key]) r.Param(n[f.key], std::string("vco.phase_noise.") + f.key, f.get(m));
}

void ReadVco(const Reader& r, const YAML::Node& n, VCOContext& vco) {
    std::set<std::string> known = {"name",
                                   "description",
                                   "tuning_law",
                                   "vco_flags",
                                   "shortform_texts",
                                   "inductor_mode",
                                   "internal_inductance",
                                   "min_ext_inductance",
                                   "max_ext_inductance",
                                   "band_option",
                                   "tuning_table",
                                   "bands",
                                   "phase_noise"};
    // VCO parameter keys join the fixed keys, so CheckKeys rejects only keys that neither list
    // names.
    for (const auto& f : kVcoParams)
        known.insert(f.key);
    r.CheckKeys(n, "vco", known);
    if (n["name"]) vco.name = r.Text(n["name"], "vco.name");
    if (n["description"]) vco.description = r.Text(n["description"], "vco.description");
    if (n["tuning_law"]) vco.tuningLaw = r.Integer(n["tuning_law"], "vco.tuning_law");
    if (n["vco_flags"]) vco.vcoFlags = r.Integer(n["vco_flags"], "vco.vco_flags");
    // shortform_texts must be a list of exactly three entries. Each entry goes through Text, so a
    // null entry becomes "".
    if (n["shortform_texts"]) {
        const YAML::Node t = n["shortform_texts"];
        if (!t.IsSequence() || t.size() != 3) r.Fail("vco.shortform_texts", "expected three texts");
        for (int i = 0; i < 3; ++i)
            vco.shortformTexts[i] = r.Text(t[i], "vco.shortform_texts");
    }
    if (n["inductor_mode"]) vco.inductorMode = r.Integer(n["inductor_mode"], "vco.inductor_mode");
    if (n["internal_inductance"])
        vco.internalInductance = r.Number(n["internal_inductance"], "vco.internal_inductance");
    if (n["min_ext_inductance"])
        vco.minExtInductance = r.Number(n["min_ext_inductance"], "vco.min_ext_inductance");
    if (n["max_ext_inductance"])
        vco.maxExtInductance = r.Number(n["max_ext_inductance"], "vco.max_ext_inductance");
    if (n["band_option"]) vco.bandOption = r.Integer(n["band_option"], "vco.band_option");
    if (n["tuning_table"]) r.Numbers(n["tuning_table"], "vco.tuning_table", vco.tuningTable);
    for (const auto& f : kVcoParams)
        if (n[f.key]) r.Param(n[f.key], std::string("vco.") + f.key, f.get(vco));
    if (n["bands"]) {
        const YAML::Node bands = n["bands"];
        if (!bands.IsSequence()) r.Fail("vco.bands", "expected a list of bands");
        // The band vector is sized to the YAML list. Each band needs a name, while missing limits
        // or tables keep the values the band already holds.
        vco.bands.dimension(static_cast<int>(bands.size()));
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const std::string where = Format("vco.bands[%zu]", i);
            const YAML::Node b = bands[i];
            r.CheckKeys(b, where, {"name", "lower_limit", "upper_limit", "table"});
            VCOContext::VCOTuningBand& band = vco.bands[static_cast<int>(i)];
            band.name = r.Text(r.Need(b, "name", where), where + ".name");
            if (b["lower_limit"]) band.lowerLimit = r.Number(b["lower_limit"], where + ".lower_limit");
            if (b["upper_limit"]) band.upperLimit = r.Number(b["upper_limit"], where + ".upper_limit");
            if (b["table"]) r.Numbers(b["table"], where + ".table", band.table);
        }
    }
    if (n["phase_noise"]) ReadPhaseNoise(r, n["phase_noise"], vco.phaseNoise);
}

void ReadModulations(const Reader& r, const YAML::Node& n, ChipData& chip) {
    if (!n.IsSequence()) r.Fail("modulations", "expected a list");
    // modTypes is resized to the list's length and filled in order. name, index, max_data_rate and
    // min_data_rate are required, and the other three keys are optional.
    chip.modTypes.dimension(static_cast<int>(n.size()));
    for (std::size_t i = 0; i < n.size(); ++i) {
        const std::string where = Format("modulations[%zu]", i);
        const YAML::Node m = n[i];
        r.CheckKeys(m, where,
                    {"name", "index", "max_data_rate", "min_data_rate", "demod_clock_limit", "attribute1",
                     "attribute2"});
        ModType& row = chip.modTypes[static_cast<int>(i)];
        row.name = r.Text(r.Need(m, "name", where), where + ".name");
        row.modulationIndex = r.Integer(r.Need(m, "index", where), where + ".index");
        row.maxDataRate = r.Number(r.Need(m, "max_data_rate", where), where + ".max_data_rate");
        row.minDataRate = r.Number(r.Need(m, "min_data_rate", where), where + ".min_data_rate");
        if (m["demod_clock_limit"])
            row.demodClockLimit = r.Number(m["demod_clock_limit"], where + ".demod_clock_limit");
        if (m["attribute1"]) row.attribute1 = r.Integer(m["attribute1"], where + ".attribute1");
        if (m["attribute2"]) row.attribute2 = r.Integer(m["attribute2"], where + ".attribute2");
    }
}

// ------------------------------------------------------------------ dumping

std::string Num(double v) {
    // Prints at most 12 significant digits: 2.45e9 prints as 2450000000 and 1e-12 as 1e-12.
    return Format("%.12g", v);
}

// "[a, b, c]", built by appending (GCC 12 misreads chains of string + text).
std::string Bracketed(const std::vector<std::string>& items) {
    // An empty item list gives "[]"; three items give "[a, b, c]".
    std::string out("[");
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out.append(", ");
        out.append(items[i]);
    }
    out.append("]");
    return out;
}

std::string NumList(const Vector<double>& v) {
    std::vector<std::string> items;
    for (double x : v)
        items.push_back(Num(x));
    return Bracketed(items);
}

// Picks the shortest form that Param reads back to the same flags and value: [3, 5, 7] when only
// CP_LIST is set and value is 3, a bare number when no flag is set, otherwise a mapping with each
// set flag written as 1.
std::string ParamText(const ChipParam& p) {
    if (p.flags == 0) return Num(p.value);
    // When CP_LIST is the only flag but the value differs from the first entry, as with value 5
    // and list [3, 5, 7], this test fails and the mapping form keeps the value.
    if (p.flags == CP_LIST && p.list.count > 0 && p.value == p.list[0]) return NumList(p.list);
    std::string out = "{value: " + Num(p.value);
    if (p.flags & CP_LIST) out += ", list: " + NumList(p.list);
    if (p.flags & CP_FIXED) out += ", fixed: 1";
    if (p.flags & CP_UNDEFINED) out += ", undefined: 1";
    if (p.flags & CP_NOT_GIVEN) out += ", not_given: 1";
    return out + "}";
}

// Writes "key: value", plus "  # unit" when the unit is non-null and non-empty, for example
// "max_rf_frequency: 2450000000  # Hz".
void Line(std::ostringstream& out, const std::string& indent, const std::string& key,
          const std::string& value, const char* unit) {
    out << indent << key << ": " << value;
    if (unit && *unit) out << "  # " << unit;
    out << "\n";
}

} // namespace

// Fields whose keys are absent keep the values the record already holds. chip.vco is replaced only
// when a vco key is present.
void ReadChipSource(const std::string& yamlText, const std::string& sourceName, ChipData& chip) {
    Reader r(sourceName);
    YAML::Node root;
    try {
        // A parse error from yaml-cpp is reported under the key "YAML", so the message carries the
        // source name like every other error.
        root = YAML::Load(yamlText);
    } catch (const YAML::Exception& e) {
        r.Fail("YAML", e.what());
    }
    // Any non-empty answer from SourceFormatProblem stops the read before any key is checked.
    if (const std::string problem = SourceFormatProblem(root); !problem.empty()) r.Fail("format", problem);
    std::set<std::string> known = {"format",
                                   "name",
                                   "schematic_part",
                                   "web_page",
                                   "shortform_texts",
                                   "shortform_word",
                                   "shortform_values",
                                   "fractional_n",
                                   "lock_detect_kinds",
                                   "chip_flags",
                                   "transceiver",
                                   "max_data_rate",
                                   "modulations",
                                   "vco",
                                   "design"}; // the design tables, read by qel_chiptables
    // Every kChipParams key is also accepted at the top level. design is accepted here but nothing
    // in this function reads it.
    for (const auto& f : kChipParams)
        known.insert(f.key);
    r.CheckKeys(root, "chip", known);
    // yaml-cpp exceptions raised while reading values, not only while loading, are turned into the
    // same "YAML" report.
    try {
        if (!root["name"]) r.Fail("name", "every chip needs its model name");
        chip.chipName = r.Text(root["name"], "name");
        if (root["schematic_part"]) chip.schematicPartName = r.Text(root["schematic_part"], "schematic_part");
        if (root["web_page"]) chip.webPage = r.Text(root["web_page"], "web_page");
        if (root["shortform_texts"]) {
            const YAML::Node t = root["shortform_texts"];
            if (!t.IsSequence() || t.size() != 3) r.Fail("shortform_texts", "expected three texts");
            for (int i = 0; i < 3; ++i)
                chip.shortformTexts[i] = r.Text(t[i], "shortform_texts");
        }
        if (root["shortform_word"]) chip.shortformWord = r.Integer(root["shortform_word"], "shortform_word");
        if (root["shortform_values"]) {
            const YAML::Node v = root["shortform_values"];
            if (!v.IsSequence() || v.size() != 4) r.Fail("shortform_values", "expected four numbers");
            for (int i = 0; i < 4; ++i)
                chip.shortformValues[i] = r.Number(v[i], "shortform_values");
        }
        if (root["fractional_n"]) chip.fractionalN = r.Integer(root["fractional_n"], "fractional_n");
        if (root["lock_detect_kinds"])
            chip.lockDetectKinds = r.Integer(root["lock_detect_kinds"], "lock_detect_kinds");
        if (root["chip_flags"]) chip.chipFlags = r.Integer(root["chip_flags"], "chip_flags");
        if (root["transceiver"]) chip.transceiver = r.Integer(root["transceiver"], "transceiver");
        if (root["max_data_rate"]) chip.maxDataRate = r.Number(root["max_data_rate"], "max_data_rate");
        // Table rows are read after the plain fields, in table order, each with its YAML key as
        // the error path.
        for (const auto& f : kChipParams)
            if (root[f.key]) r.Param(root[f.key], f.key, f.get(chip));
        if (root["modulations"]) ReadModulations(r, root["modulations"], chip);
        // A fresh VCOContext is built each time, so the VCO holds only constructor values plus
        // what the vco mapping sets.
        if (root["vco"]) {
            chip.vco = std::make_unique<VCOContext>();
            ReadVco(r, root["vco"], *chip.vco);
        }
    } catch (const YAML::Exception& e) {
        r.Fail("YAML", e.what());
    }
}

void ReadChipSourceFile(const std::string& path, ChipData& chip) {
    // The file is read with a limit of 1u << 20, which is 1,048,576 bytes. The path doubles as the
    // source name in every error.
    auto bytes = ReadWholeFile(path, 1u << 20);
    if (!bytes) throw ChipSourceError(path + ": cannot be read");
    ReadChipSource(std::string(bytes->begin(), bytes->end()), path, chip);
}

// The list file must hold exactly the keys format, library and chips. The chip paths come back in
// list order, and that order becomes the library order.
ChipLibrarySource ReadLibrarySourceFile(const std::string& path) {
    auto bytes = ReadWholeFile(path, 1u << 20);
    if (!bytes) throw ChipSourceError(path + ": cannot be read");
    Reader r(path);
    ChipLibrarySource out;
    try {
        const YAML::Node root = YAML::Load(std::string(bytes->begin(), bytes->end()));
        if (const std::string problem = SourceFormatProblem(root); !problem.empty())
            r.Fail("format", problem);
        r.CheckKeys(root, "library", {"format", "library", "chips"});
        out.libraryName = r.Text(root["library"], "library");
        const YAML::Node chips = root["chips"];
        // A missing chips key, a non-list, or an empty list all give the same error.
        if (!chips || !chips.IsSequence() || chips.size() == 0)
            r.Fail("chips", "expected a list of chip files");
        // Each entry is joined to the list file's folder: "x.yaml" listed in
        // data/chips/library.yaml gives data/chips/x.yaml. An absolute entry replaces the folder,
        // as std::filesystem's "/" does.
        const fs::path folder = fs::path(path).parent_path();
        for (const auto& c : chips)
            out.chipFiles.push_back((folder / r.Text(c, "chips")).string());
    } catch (const YAML::Exception& e) {
        r.Fail("YAML", e.what());
    }
    return out;
}

// Writes every field, including empty texts and zero values, in an order that ReadChipSource
// accepts. Integers that hold flag words are printed in hex so that Integer reads them back.
std::string DumpChipSource(const ChipData& chip) {
    std::ostringstream out;
    // The accessors in the field tables take non-const references. The dump only reads through
    // them.
    ChipData& c = const_cast<ChipData&>(chip); // the field table hands out references
    Line(out, "", "format", kSourceFormat, nullptr);
    Line(out, "", "name", QuotedText(chip.chipName), nullptr);
    Line(out, "", "schematic_part", QuotedText(chip.schematicPartName), nullptr);
    Line(out, "", "web_page", QuotedText(chip.webPage), nullptr);
    Line(out, "", "shortform_texts",
         Bracketed({QuotedText(chip.shortformTexts[0]), QuotedText(chip.shortformTexts[1]),
                    QuotedText(chip.shortformTexts[2])}),
         nullptr);
    Line(out, "", "shortform_word", Format("%d", chip.shortformWord), nullptr);
    Line(out, "", "shortform_values",
         Bracketed({Num(chip.shortformValues[0]), Num(chip.shortformValues[1]), Num(chip.shortformValues[2]),
                    Num(chip.shortformValues[3])}),
         nullptr);
    Line(out, "", "fractional_n", Format("%d", chip.fractionalN), nullptr);
    Line(out, "", "lock_detect_kinds", Format("0x%x", static_cast<unsigned>(chip.lockDetectKinds)), nullptr);
    Line(out, "", "chip_flags", Format("0x%x", static_cast<unsigned>(chip.chipFlags)), nullptr);
    Line(out, "", "transceiver", Format("%d", chip.transceiver), nullptr);
    Line(out, "", "max_data_rate", Num(chip.maxDataRate), "bit/s");
    for (const auto& f : kChipParams)
        Line(out, "", f.key, ParamText(f.get(c)), f.unit);
    // Each modulation is written as one flow mapping that carries all seven keys ReadModulations
    // accepts.
    out << "modulations:\n";
    for (const ModType& m : chip.modTypes)
        out << "  - {name: " << QuotedText(m.name) << ", index: " << m.modulationIndex
            << ", max_data_rate: " << Num(m.maxDataRate) << ", min_data_rate: " << Num(m.minDataRate)
            << ", demod_clock_limit: " << Num(m.demodClockLimit) << ", attribute1: " << m.attribute1
            << ", attribute2: " << m.attribute2 << "}\n";
    if (chip.vco) {
        VCOContext& v = *c.vco;
        out << "vco:\n";
        Line(out, "  ", "name", QuotedText(v.name), nullptr);
        Line(out, "  ", "description", QuotedText(v.description), nullptr);
        Line(out, "  ", "tuning_law", Format("%d", v.tuningLaw), nullptr);
        Line(out, "  ", "vco_flags", Format("0x%x", static_cast<unsigned>(v.vcoFlags)), nullptr);
        Line(out, "  ", "shortform_texts",
             Bracketed({QuotedText(v.shortformTexts[0]), QuotedText(v.shortformTexts[1]),
                        QuotedText(v.shortformTexts[2])}),
             nullptr);
        Line(out, "  ", "inductor_mode", Format("0x%x", static_cast<unsigned>(v.inductorMode)), nullptr);
        Line(out, "  ", "internal_inductance", Num(v.internalInductance), "H");
        Line(out, "  ", "min_ext_inductance", Num(v.minExtInductance), "H");
        Line(out, "  ", "max_ext_inductance", Num(v.maxExtInductance), "H");
        Line(out, "  ", "band_option", Format("%d", v.bandOption), nullptr);
        Line(out, "  ", "tuning_table", NumList(v.tuningTable), "(V, Hz) pairs");
        for (const auto& f : kVcoParams)
            Line(out, "  ", f.key, ParamText(f.get(v)), f.unit);
        // The bands key is left out when there are no bands. phase_noise is always written
        // whenever a VCO exists.
        if (v.bands.count > 0) {
            out << "  bands:\n";
            for (const auto& b : v.bands)
                out << "    - {name: " << QuotedText(b.name) << ", lower_limit: " << Num(b.lowerLimit)
                    << ", upper_limit: " << Num(b.upperLimit) << ", table: " << NumList(b.table) << "}\n";
        }
        VCOPhaseNoiseModel& m = v.phaseNoise;
        out << "  phase_noise:\n";
        Line(out, "    ", "kind", Format("%d", m.kind), nullptr);
        Line(out, "    ", "adjustment", Num(m.adjustment), "dB");
        for (const auto& f : kNoiseParams)
            Line(out, "    ", f.key, ParamText(f.get(m)), f.unit);
        Line(out, "    ", "table", NumList(m.table), nullptr);
        Line(out, "    ", "column_keys", NumList(m.columnKeys), nullptr);
    }
    return out.str();
}

// Every chip file is read and checked before anything is built, so a bad source throws
// ChipSourceError and no library bytes are returned. Names and records stay in library-list order.
std::vector<std::uint8_t> BuildLibraryFromSources(const std::string& libraryListPath,
                                                  const ChipLibraryKey& key) {
    const ChipLibrarySource source = ReadLibrarySourceFile(libraryListPath);
    std::vector<std::string> names;
    std::vector<std::vector<std::uint8_t>> records;
    for (const std::string& file : source.chipFiles) {
        ChipData chip;
        ReadChipSourceFile(file, chip);
        Archive ar;
        chip.Serialize(ar);
        // The record size is scaled by 4/3 and 16 is added before the comparison: a 3000-byte
        // record counts as 4016 against kChipLibMaxBody.
        if (ar.Bytes().size() * 4 / 3 + 16 > static_cast<std::size_t>(kChipLibMaxBody))
            throw ChipSourceError(file + ": the chip record is too long for the library reader");
        names.push_back(chip.chipName);
        records.push_back(ar.Bytes());
    }
    return BuildChipLibraryFile(names, records, key);
}
