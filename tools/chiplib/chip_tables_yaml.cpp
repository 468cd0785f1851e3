#include "tools/chiplib/chip_tables_yaml.h"

#include "platform/file_io.h"
#include "tools/chiplib/chip_yaml.h"
#include "tools/common/source_rules.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <set>
#include <string>

namespace {

class TablesReader : public YamlSourceReader<ChipSourceError> {
public:
    using YamlSourceReader::YamlSourceReader;

    int Integer(const YAML::Node& n, const std::string& where) const {
        const double v = Number(n, where);
        if (v != std::floor(v) || std::abs(v) > 2147483647.0) Fail(where, "expected an integer");
        return static_cast<int>(v);
    }

    bool Flag(const YAML::Node& n, const std::string& where) const {
        const int v = Integer(n, where);
        if (v != 0 && v != 1) Fail(where, "expected 0 or 1");
        return v == 1;
    }

    std::string Text(const YAML::Node& n, const std::string& where) const {
        if (!n.IsScalar()) Fail(where, "expected a text");
        return n.Scalar();
    }

    YAML::Node List(const YAML::Node& n, const std::string& where) const {
        if (!n.IsSequence()) Fail(where, "expected a list");
        return n;
    }
};

void ReadLimits(const TablesReader& r, const YAML::Node& n, ChipRegisterLimits& l) {
    const std::string where = "design.register_limits";
    const struct {
        const char* key;
        std::int32_t ChipRegisterLimits::*member;
    } integers[] = {
        {"linear_deviation_divisor", &ChipRegisterLimits::linearDeviationDivisor},
        {"gfsk_deviation_divisor", &ChipRegisterLimits::gfskDeviationDivisor},
        {"max_deviation_word", &ChipRegisterLimits::maxDeviationWord},
        {"max_gfsk_exponent", &ChipRegisterLimits::maxGfskExponent},
        {"max_divider_factor", &ChipRegisterLimits::maxDividerFactor},
        {"max_demod_clock_divide", &ChipRegisterLimits::maxDemodClockDivide},
        {"max_cdr_clock_divide", &ChipRegisterLimits::maxCdrClockDivide},
    };
    const struct {
        const char* key;
        double ChipRegisterLimits::*member;
    } numbers[] = {
        {"ask_demod_clock_limit", &ChipRegisterLimits::askDemodClockLimit},
        {"fsk_demod_clock_limit", &ChipRegisterLimits::fskDemodClockLimit},
        {"cdr_clock_tolerance", &ChipRegisterLimits::cdrClockTolerance},
    };
    std::set<std::string> known;
    for (const auto& f : integers)
        known.insert(f.key);
    for (const auto& f : numbers)
        known.insert(f.key);
    r.CheckKeys(n, where, known);
    for (const auto& f : integers)
        if (n[f.key]) l.*f.member = r.Integer(n[f.key], where + "." + f.key);
    for (const auto& f : numbers)
        if (n[f.key]) l.*f.member = r.Number(n[f.key], where + "." + f.key);
}

void ReadReceiver(const TablesReader& r, const YAML::Node& n, ChipReceiverTables& rx) {
    const std::string where = "design.receiver";
    r.CheckKeys(n, where,
                {"table_code", "lo_offset", "fsk_snr", "fsk_bandwidth_offset", "ask_snr", "if_frequency",
                 "if_bandwidths", "show_lna_gain", "modes", "demodulators"});
    rx.tableCode = r.Integer(r.Need(n, "table_code", where), where + ".table_code");
    if (rx.tableCode < 1) r.Fail(where + ".table_code", "a receiver's table code counts from 1");
    if (n["lo_offset"]) rx.loOffset = r.Number(n["lo_offset"], where + ".lo_offset");
    if (n["fsk_snr"]) rx.fskSnr = r.Number(n["fsk_snr"], where + ".fsk_snr");
    if (n["fsk_bandwidth_offset"])
        rx.fskBandwidthOffset = r.Number(n["fsk_bandwidth_offset"], where + ".fsk_bandwidth_offset");
    if (n["ask_snr"]) rx.askSnr = r.Number(n["ask_snr"], where + ".ask_snr");
    if (n["if_frequency"]) rx.ifFrequency = r.Number(n["if_frequency"], where + ".if_frequency");
    if (n["show_lna_gain"]) rx.showLNAGain = r.Flag(n["show_lna_gain"], where + ".show_lna_gain");
    const YAML::Node bandwidths = r.List(r.Need(n, "if_bandwidths", where), where + ".if_bandwidths");
    if (bandwidths.size() != 3) r.Fail(where + ".if_bandwidths", "expected three bandwidths");
    for (const auto& b : bandwidths)
        rx.ifBandwidths.push_back(r.Number(b, where + ".if_bandwidths"));

    // Each mode: name, LNA mode, LNA gain, mixer linearity, sensitivity, IP3, current.
    const YAML::Node modes = r.List(r.Need(n, "modes", where), where + ".modes");
    if (modes.size() != 6) r.Fail(where + ".modes", "expected six modes");
    for (const auto& m : modes) {
        const std::string at = where + ".modes";
        if (!m.IsSequence() || m.size() != 7)
            r.Fail(at, "expected [name, lna_mode, lna_gain, mixer_linearity, "
                       "sensitivity, ip3, current]");
        rx.modes.push_back({r.Text(m[0], at), r.Integer(m[1], at), r.Integer(m[2], at), r.Integer(m[3], at),
                            r.Number(m[4], at), r.Number(m[5], at), r.Number(m[6], at)});
    }

    if (!n["demodulators"]) return;
    for (const auto& d : r.List(n["demodulators"], where + ".demodulators")) {
        const std::string at = where + ".demodulators";
        r.CheckKeys(d, at, {"modulations", "options", "default"});
        ChipDemodulatorChoice choice;
        for (const auto& m : r.List(r.Need(d, "modulations", at), at + ".modulations"))
            choice.modulations.push_back(r.Integer(m, at + ".modulations"));
        for (const auto& o : r.List(r.Need(d, "options", at), at + ".options")) {
            if (!o.IsSequence() || o.size() != 2) r.Fail(at + ".options", "expected [name, id]");
            choice.options.push_back({r.Text(o[0], at + ".options"), r.Integer(o[1], at + ".options")});
        }
        choice.defaultId = r.Integer(r.Need(d, "default", at), at + ".default");
        rx.demodulators.push_back(std::move(choice));
    }
}

// ------------------------------------------------------------------ writing

std::string Num(double v) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string text(buffer, result.ptr);
    // A whole number stays a double in the source.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string Bool(bool b) {
    return b ? "true" : "false";
}

} // namespace

ChipTables ReadChipTablesSource(const std::string& yamlText, const std::string& sourceName) {
    TablesReader r(sourceName);
    ChipTables t;
    try {
        const YAML::Node root = YAML::Load(yamlText);
        if (const std::string problem = SourceFormatProblem(root); !problem.empty())
            r.Fail("format", problem);
        if (!root.IsMap()) r.Fail("chip", "expected a mapping");
        t.model = r.Text(r.Need(root, "name", "chip"), "name");
        if (const YAML::Node v = root["shortform_values"]; v && v.IsSequence() && v.size() == 4)
            t.sleepCurrent = r.Number(v[3], "shortform_values");
        const YAML::Node n = r.Need(root, "design", "chip");
        r.CheckKeys(
            n, "design",
            {"type_code", "register_limits", "level_steps", "tx_current", "gfsk_by_deviation", "receiver"});
        t.typeCode = r.Integer(r.Need(n, "type_code", "design"), "design.type_code");
        if (t.typeCode < 0) r.Fail("design.type_code", "a chip-type code counts from 0");
        if (n["register_limits"]) ReadLimits(r, n["register_limits"], t.limits);
        if (n["level_steps"]) {
            const std::string steps = r.Text(n["level_steps"], "design.level_steps");
            if (steps != "fine" && steps != "coarse") r.Fail("design.level_steps", "expected fine or coarse");
            t.fineLevelSteps = steps == "fine";
        }
        // Each point: output level (dBm), supply current (mA).
        for (const auto& p : r.List(r.Need(n, "tx_current", "design"), "design.tx_current")) {
            if (!p.IsSequence() || p.size() != 2) r.Fail("design.tx_current", "expected [dBm, mA]");
            t.txCurrent.push_back({r.Number(p[0], "design.tx_current"), r.Number(p[1], "design.tx_current")});
        }
        if (t.txCurrent.empty()) r.Fail("design.tx_current", "a transmitter needs its current curve");
        if (n["gfsk_by_deviation"])
            t.gfskByDeviation = r.Flag(n["gfsk_by_deviation"], "design.gfsk_by_deviation");
        if (n["receiver"]) ReadReceiver(r, n["receiver"], t.receiver);
    } catch (const YAML::Exception& e) {
        r.Fail("YAML", e.what());
    }
    return t;
}

ChipTables ReadChipTablesSourceFile(const std::string& path) {
    auto bytes = ReadWholeFile(path, 1u << 20);
    if (!bytes) throw ChipSourceError(path + ": cannot be read");
    return ReadChipTablesSource(std::string(bytes->begin(), bytes->end()), path);
}

std::string ChipTablesSourceText(const std::vector<ChipTables>& rows) {
    std::string s = "// Generated by qel_chiptables from the chip sources under data/chips/; do not edit.\n"
                    "#include \"chipdata/chip_tables.h\"\n\n"
                    "const std::vector<ChipTables>& ShippedChipTables() {\n"
                    "    static const std::vector<ChipTables> rows = [] {\n"
                    "        std::vector<ChipTables> out;\n";
    for (const ChipTables& t : rows) {
        const ChipRegisterLimits& l = t.limits;
        const ChipReceiverTables& rx = t.receiver;
        s += "        {\n            ChipTables& t = out.emplace_back();\n";
        s += "            t.model = " + QuotedText(t.model) + ";\n";
        s += "            t.typeCode = " + std::to_string(t.typeCode) + ";\n";
        s += "            t.limits = {" + std::to_string(l.linearDeviationDivisor) + ", " +
             std::to_string(l.gfskDeviationDivisor) + ", " + std::to_string(l.maxDeviationWord) + ", " +
             std::to_string(l.maxGfskExponent) + ", " + std::to_string(l.maxDividerFactor) + ", " +
             std::to_string(l.maxDemodClockDivide) + ", " + std::to_string(l.maxCdrClockDivide) + ", " +
             Num(l.askDemodClockLimit) + ", " + Num(l.fskDemodClockLimit) + ", " + Num(l.cdrClockTolerance) +
             "};\n";
        s += "            t.fineLevelSteps = " + Bool(t.fineLevelSteps) + ";\n";
        s += "            t.txCurrent = {";
        for (const ChipCurvePoint& p : t.txCurrent)
            s += "{" + Num(p.x) + ", " + Num(p.y) + "}, ";
        s += "};\n";
        s += "            t.sleepCurrent = " + Num(t.sleepCurrent) + ";\n";
        s += "            t.gfskByDeviation = " + Bool(t.gfskByDeviation) + ";\n";
        if (rx.tableCode > 0) {
            s += "            ChipReceiverTables& rx = t.receiver;\n";
            s += "            rx.tableCode = " + std::to_string(rx.tableCode) + ";\n";
            s += "            rx.fskSnr = " + Num(rx.fskSnr) + ";\n";
            s += "            rx.fskBandwidthOffset = " + Num(rx.fskBandwidthOffset) + ";\n";
            s += "            rx.askSnr = " + Num(rx.askSnr) + ";\n";
            s += "            rx.ifFrequency = " + Num(rx.ifFrequency) + ";\n";
            s += "            rx.ifBandwidths = {";
            for (double b : rx.ifBandwidths)
                s += Num(b) + ", ";
            s += "};\n";
            s += "            rx.showLNAGain = " + Bool(rx.showLNAGain) + ";\n";
            s += "            rx.loOffset = " + Num(rx.loOffset) + ";\n";
            s += "            rx.modes = {\n";
            for (const ChipRxMode& m : rx.modes)
                s += "                {" + QuotedText(m.name) + ", " + std::to_string(m.lnaMode) + ", " +
                     std::to_string(m.lnaGain) + ", " + std::to_string(m.mixerLinearity) + ", " +
                     Num(m.sensitivity) + ", " + Num(m.ip3) + ", " + Num(m.current) + "},\n";
            s += "            };\n";
            for (const ChipDemodulatorChoice& d : rx.demodulators) {
                s += "            rx.demodulators.push_back({{";
                for (int m : d.modulations)
                    s += std::to_string(m) + ", ";
                s += "}, {";
                for (const ChipDemodulatorOption& o : d.options)
                    s += "{" + QuotedText(o.name) + ", " + std::to_string(o.id) + "}, ";
                s += "}, " + std::to_string(d.defaultId) + "});\n";
            }
        }
        s += "        }\n";
    }
    s += "        return out;\n    }();\n    return rows;\n}\n";
    return s;
}
