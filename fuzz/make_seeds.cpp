// Writes the seed corpus of every fuzz target: one folder per target below
// the folder given, each file one input. The seeds are the shipped files
// (the staged installation's chip library, templates and model libraries, the
// model texts under data/) and the records that default and filled-in objects
// store, so that fuzzing starts from inputs that reach deep into each reader.
// The design records come from a design that File > New left (design_support.h).

#include "app/design_document.h"
#include "chipdata/chip_data.h"
#include "chipdata/chip_library.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/dec_filter.h"
#include "chipdata/vco_context.h"
#include "core/network/interp_table.h"
#include "core/numbers/range.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/parameters/library_keystream.h"
#include "core/parameters/template_library.h"
#include "core/parameters/templates.h"
#include "core/parameters/welcome_file.h"
#include "design/design_study.h"
#include "fuzz/design_support.h"
#include "linksim/specan/specan_library.h"
#include "platform/archive.h"
#include "platform/file_io.h"
#include "views/drawing/draw_group.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/worksheet.h"
#include "views/schematic/result_views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Root folder for every seed. main sets it once from its single argument before any Seed call, and
// each target gets a subfolder below it.
fs::path g_out;
// Counts calls of Seed. main prints it at the end as the number of seeds.
int g_written = 0;

// Creates the target's folder if needed, then opens the file with trunc. Running again over the
// same output folder replaces seeds with the same target and name instead of adding to them.
void Seed(const char* target, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path folder = g_out / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++g_written;
}

// Text overload: the characters are copied byte for byte, with no terminating NUL, so a seed is
// exactly the text's length.
void Seed(const char* target, const std::string& name, const std::string& text) {
    Seed(target, name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Puts one selector byte in front of a record, which makes it one byte longer. For example, first
// 1 and rest {a, b} give {1, a, b}. range_fuzz and chip_library_fuzz use this byte to pick the
// record's kind, and design_records_fuzz uses it for the object's position.
std::vector<std::uint8_t> Prefixed(std::uint8_t first, const std::vector<std::uint8_t>& rest) {
    std::vector<std::uint8_t> out(rest.size() + 1);
    out[0] = first;
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

// Reads a whole file as bytes. A missing or unreadable file gives an empty vector, which is why
// callers test empty() before seeding optional shipped files.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Stores an object through its own Serialize into a fresh Archive and returns the bytes. The same
// Serialize reads when the Archive is built from bytes, as ChipSeeds does with each chip record.
template <class T> std::vector<std::uint8_t> Stored(T& object) {
    Archive ar;
    object.Serialize(ar);
    return ar.Bytes();
}

// One untouched and one modified object per parameter type, so each reader starts from both a
// fresh record and one whose optional fields are filled.
void ParameterSeeds() {
    ELDouble d("F");
    Seed("el_double_fuzz", "default", Stored(d));
    ELDouble set("dataRate");
    set.SetValue(9600.0, true);
    Seed("el_double_fuzz", "set", Stored(set));

    ELModel m("m");
    Seed("el_model_fuzz", "default", Stored(m));
    ELModel list("LoopFilter");
    // Gives the model its list flags, an option list, a selected entry and a second array, so that
    // each of these fields is present in the stored record.
    list.ModifyFlags(0, ELM_LIST | ELM_NONE | ELM_CUSTOM);
    const std::vector<std::string> options = {"2nd order", "3rd order", "4th order"};
    list.SetOptionList(&options, false);
    list.SelectText("3rd order", false);
    list.SetOptionArray({"a", "b"});
    Seed("el_model_fuzz", "list", Stored(list));
}

void NumberSeeds() {
    // Two ranges of different kinds. Linear runs from 1e6 to 1e9 with 101 points, log from 1e3 to
    // 1e7 with 10. The prefix byte (0 or 1) tells range_fuzz which kind follows.
    NQLinearRange linear(1e6, 1e9, 101);
    Archive a;
    SerializeRange(a, linear);
    Seed("range_fuzz", "linear", Prefixed(0, a.Bytes()));
    NQLogarithmicRange log(1e3, 1e7, 10);
    Archive b;
    SerializeRange(b, log);
    Seed("range_fuzz", "log", Prefixed(1, b.Bytes()));

    NQInterpolatingTable table(nullptr);
    Vector<double> pairs(8);
    // Eight doubles read as four (x, y) pairs with increasing x: (0.5, 8e8), (1.5, 8.5e8), (2.5,
    // 9e8), (3.0, 9.2e8).
    const double points[] = {0.5, 8e8, 1.5, 8.5e8, 2.5, 9e8, 3.0, 9.2e8};
    for (int i = 0; i < 8; ++i)
        pairs[i] = points[i];
    table.SetPoints(pairs);
    Seed("interp_table_fuzz", "linear", Stored(table));
    // The same table is stored a second time after switching to spline mode and preparing the
    // spline, so the second seed carries the spline state as well.
    table.SetMode(NQInterpolatingTable::kModeSpline);
    table.PrepareSpline();
    Seed("interp_table_fuzz", "spline", Stored(table));

    const std::pair<std::uint8_t, const char*> typed[] = {{0x18, "433.92M"},  {0x10, "10k"},
                                                          {0x38, "-3.5 dBm"}, {0x50, "1e-12"},
                                                          {0x60, "4.7nH"},    {0x08, "0.001u"}};
    // Each seed is the first byte followed by the text without a terminator. The names run typed0
    // to typed5 in table order.
    int n = 0;
    for (const auto& [first, text] : typed) {
        std::vector<std::uint8_t> bytes{first};
        bytes.insert(bytes.end(), text, text + std::char_traits<char>::length(text));
        Seed("eng_numbers_fuzz", "typed" + std::to_string(n++), bytes);
    }
    // A script's numbers: the first byte is the unit (1 Hz, 3 dBm, 4 s, 5 A,
    // 6 m, 7 F), the rest the text as --set or a study writes it.
    const std::pair<std::uint8_t, const char*> scripts[] = {
        {0x03, "-1"},           {0x03, "5e0"},   {0x03, "5dBm"},   {0x05, "5.1m"},       {0x04, "20u"},
        {0x04, "100\xC2\xB5s"}, {0x07, "2.2n"},  {0x01, "30 kHz"}, {0x06, "5 furlongs"}, {0x06, "1,5"},
        {0x00, "1e-400"},       {0x00, "1e400"}, {0x01, "1e3k"},   {0x04, "4.9e-324"}};
    // Restarts the counter so these names begin at script0. The texts include exponents beyond the
    // double range, the smallest subnormal, a decimal comma, an unknown unit and a unit after an
    // exponent.
    n = 0;
    for (const auto& [first, text] : scripts) {
        std::vector<std::uint8_t> bytes{first};
        bytes.insert(bytes.end(), text, text + std::char_traits<char>::length(text));
        Seed("script_number_fuzz", "script" + std::to_string(n++), bytes);
    }
    // Three traces written with ',' as the separator. The third has only two samples, a name that
    // needs quoting (a comma and quotes), an empty unit and a negative zero.
    Seed("trace_table_fuzz", "export",
         FormatTraceTable({{"Loop Gain", "dB", "Frequency", "Hz", {10, 100, 1e3}, {60.25, 40.1, 0.1}},
                           {"Phase", "deg", "Frequency", "Hz", {10, 100, 1e3}, {-180, -135.5, -120}},
                           {"Saved, \"wide\"", "", "Frequency", "Hz", {5, 50}, {1e-7, -0.0}}},
                          ','));
    // Semicolon columns with a header and CRLF line ends, then a header-less tab-separated paste
    // with LF ends, covering the other separators and line ends the reader may meet.
    Seed("trace_table_fuzz", "two_columns",
         std::string("Offset (Hz);Phase Noise (dBc/Hz)\r\n1000;-80\r\n1e4;-95.5\r\n"));
    Seed("trace_table_fuzz", "clipboard", std::string("1000\t-80\n10000\t-95.5\n"));
    // A sweep's samples with a figure not computed, a first name that starts
    // with U+FEFF (written quoted), and a first line one column past the limit.
    Seed("trace_table_fuzz", "sweep_with_nan",
         FormatTraceTable(
             {{"Link Margin", "dB", "\xEF\xBB\xBFSample", "", {1, 2, 3}, {12.5, std::nan(""), -3}}}, ','));
    // The first column plus y1 through yN, where N is kMaxTraceTableColumns. If the limit were 3,
    // the line would be "x,y1,y2,y3", four columns.
    std::string wide = "\xEF\xBB\xBFx";
    for (std::size_t c = 1; c <= kMaxTraceTableColumns; ++c)
        wide += ",y" + std::to_string(c);
    Seed("trace_table_fuzz", "too_many_columns", wide + "\n");
}

void ChipSeeds() {
    // A default chip given only a name. Its record serves both as a chip_data seed and as the only
    // chip of a small library built around it.
    ChipData chip;
    chip.chipName = "LXQ-A";
    const std::vector<std::uint8_t> record = Stored(chip);
    Seed("chip_data_fuzz", "default", record);
    VCOContext vco;
    Seed("vco_context_fuzz", "default", Stored(vco));
    PLLChipShortform shortform;
    chip.MakeShortform(shortform);
    Seed("shortform_fuzz", "default", Stored(shortform));
    Seed("chip_library_fuzz", "small", Prefixed(0, BuildChipLibraryFile({"LXQ-A"}, {record})));

    // The shipped library: the whole file, each chip's record, its VCO and
    // short form, and the cache the program writes beside it.
    const fs::path shipped = EncChipLibManager::ChipLibraryFolder() + "Corvane.lib";
    // Without a staged library only the made-up seeds above exist. This function stops here, and
    // the later seed functions still run.
    if (!fs::exists(shipped)) {
        std::fprintf(stderr, "fuzz_seeds: no staged chip library at %s\n", shipped.string().c_str());
        return;
    }
    const std::vector<std::uint8_t> library = ReadAll(shipped);
    Seed("chip_library_fuzz", "shipped", Prefixed(0, library));
    DecFilter filter;
    // Record 0 of the library is the index, whose count gives the number of chips. Chip i is
    // record i + 1, and every record is read through the same keyed filter.
    filter.SetKey(kDefaultChipLibraryKey);
    Archive cache;
    std::vector<std::uint8_t> index = ReadChipLibraryRecord(library, 0, filter);
    Archive indexAr(index);
    const std::size_t count = indexAr.ReadCount(1);
    // The cache is the chip count as a 32-bit integer followed by each chip's short form in
    // library order. With prefix 1 this becomes the chip_library_fuzz cache seed.
    cache << static_cast<std::int32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> plain =
            ReadChipLibraryRecord(library, static_cast<int>(i) + 1, filter);
        const std::string name = "chip" + std::to_string(i);
        Seed("chip_data_fuzz", name, plain);
        ChipData c;
        // Loads the plain record into a ChipData, because the short form and VCO seeds come from
        // the loaded object rather than from the bytes.
        Archive ar(plain);
        c.Serialize(ar);
        PLLChipShortform sf;
        c.MakeShortform(sf);
        Seed("shortform_fuzz", name, Stored(sf));
        sf.Serialize(cache);
        // Only chips whose vco pointer is set give a vco_context seed, so this target may get
        // fewer seeds than there are chips.
        if (c.vco) Seed("vco_context_fuzz", name, Stored(*c.vco));
    }
    Seed("chip_library_fuzz", "shipped_cache", Prefixed(1, cache.Bytes()));
}

void TextSeeds() {
    const fs::path res = InstallFolder() + "res";
    // The shipped template file is seeded whole only if it is staged. A made-up manager follows in
    // any case.
    const std::vector<std::uint8_t> templates = ReadAll(res / "templates.dat");
    if (!templates.empty()) Seed("templates_fuzz", "shipped", templates);
    ELObjTemplateManager manager;
    auto* t = new ELObjTemplate("Seed");
    auto* d = new ELTemplate;
    d->SetType(ELT_SELECTOR);
    d->SetVariableName("mode");
    d->SetLibraryName("mode");
    auto* s = new ELSelection;
    s->text = "one";
    s->value = 1;
    s->priority = 1;
    d->AppendSelection(s);
    // The default matches the value of the single selection, so the stored selector starts on a
    // valid entry.
    d->SetDefault(1);
    t->AppendDefinition(d);
    manager.AppendTemplate(t);
    Seed("templates_fuzz", "made", Stored(manager));

    // Source-tree model texts. These are not checked for emptiness, so a missing file becomes an
    // empty seed. ldr_fuzz scrambles its input with the library keystream itself, which is why it
    // gets the same plain text as model_text_fuzz.
    const fs::path models = fs::path(QEL_SOURCE_DIR) / "data" / "models";
    for (const char* name : {"Task.txt", "wizdefaults.txt"}) {
        const std::vector<std::uint8_t> text = ReadAll(models / name);
        Seed("ldr_fuzz", name, text);
        Seed("model_text_fuzz", name, text);
    }
    // One statement of each form: plain and unit-suffixed expressions, a braced list with ';', a
    // string, a dimension property, an indexed element and a tagged raw block.
    Seed("model_text_fuzz", "statements",
         "a = 1\nb = a * 2 + 3 kHz\nc = {1, 2, 3; 2}\nd = \"text\"\ne.dim = 2\ne[1] = "
         "4\n<blk>\nraw\n</blk>\n");

    // The staged schematic symbol libraries, whole.
    for (const char* name : {"schdat.lib", "schChipDat.lib"}) {
        const std::vector<std::uint8_t> lib = ReadAll(res / name);
        if (!lib.empty()) Seed("schematic_lib_fuzz", name, lib);
    }

    // Covers font and colour tables, paragraph alignment and indent, a tab stop, bold, italic and
    // underline, a colour switch, a hex escape, a Unicode escape with its fallback character, and
    // a hyperlink field.
    Seed("rtf_reader_fuzz", "page",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}"
         "{\\colortbl;\\red255\\green0\\blue0;}\\pard\\qc\\b Title\\b0\\par"
         "\\pard\\li360\\tx720 Plain \\i italic\\i0  \\ul under\\ul0 \\cf1 red\\cf0\\tab tab\\line "
         "\\'e9 \\u8364? {\\field{\\*\\fldinst HYPERLINK \"http://example.com\"}{\\fldrslt link}}\\par}");
    // A page's copy of a link, as the clipboard carries it between pages.
    Seed("rtf_clipboard_fuzz", "copied_link",
         R"({"html":"<p>Run the <a href=\"qel:link/0\"><span style=\"color:#0000ff;\">frequency )"
         R"(wizard</span></a> first.</p><p><b>Then</b> build.</p>","links":{"0":"FREQWORKSHEET"}})");

    // A study of each kind, as the design file and --sweep hold it.
    Seed("design_study_fuzz", "sweep",
         "kind sweep\ninput RADIO_LINK.Req'd Range = log 10 1000 21\ninput PLL_VCO.Kvco = list 20e6 40e6\n"
         "figure RADIO_LINK.Link Margin\nfigure Report.Lock Time to 1.0kHz\n");
    // A tolerance study with a comment line, a fixed seed and sample count, normal and uniform
    // spreads given as absolute values and as percentages, chip-level inputs, and one limit of
    // each comparison direction.
    Seed("design_study_fuzz", "tolerance",
         "# boards\nkind tolerance\nseed 42\nsamples 10000\nparts at tolerance\n"
         "input CRYSTAL_OSC.Frequency = normal 2.5\ninput RADIO_LINK.Req'd Range = uniform 10 %\n"
         "chip vco gain = normal 5%\nchip charge pump current = normal 0.2 mA\nchip crystal = uniform 10\n"
         "figure Report.Phase Margin\n"
         "limit Report.Phase Margin >= 45\nlimit Report.Lock Time to 1.0kHz < 1e-4\n");

    // Three pages, the last one empty, so the reader also meets a zero-length page.
    const std::vector<std::uint8_t> welcome =
        BuildWelcomeFile({"{\\rtf1\\ansi First page\\par}", "{\\rtf1\\ansi Second\\par}", ""});
    Seed("welcome_file_fuzz", "three_pages", welcome);
    const std::vector<std::uint8_t> shippedWelcome = ReadAll(res / "wel.dat");
    if (!shippedWelcome.empty()) Seed("welcome_file_fuzz", "shipped", shippedWelcome);
}

// The workbook's shipped pages for the page targets, the names of a tool
// folder, and the file lists of drops.
void PageSeeds() {
    // The error_code overload means a missing pages folder gives no entries instead of throwing.
    const fs::path pages = fs::path(QEL_SOURCE_DIR) / "data" / "pages";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(pages, ec)) {
        const std::string name = entry.path().filename().string();
        const std::vector<std::uint8_t> page = ReadAll(entry.path());
        // rfind(prefix, 0) == 0 is a starts-with test. A file may match more than one target, and
        // a file that matches none is skipped.
        if (name.rfind("notes", 0) == 0) Seed("notes_file_fuzz", name, page);
        if (name.rfind("tasks", 0) == 0) Seed("task_page_fuzz", name, page);
        if (name == "wp.rtf" || name == "tips.rtf") Seed("tutorial_page_fuzz", name, page);
    }
    // First line is the chip name, and '*' marks an executable. The seeds cover a plain match, a
    // non-executable match, a ".exe" twin and names for other chips.
    Seed("programmer_folder_fuzz", "two_tools",
         "LXQ3683-1\n*LXQ3683Prog\nLXQ3683NotExecutable\n*LXQ3683Prog.exe\n*LXQ3687Prog\n*LXQ3683B\n");
    // Names the tool check must refuse or handle: a leading '-', "." and "..", a backslash, a tab,
    // and the bare chip name. There is no final newline, so the last line ends at the input's end.
    Seed("programmer_folder_fuzz", "odd_names",
         "LXQ3683\n*-x\n*..\n*.\n*LXQ3683\\Prog\n*LXQ3683\tTab\n*LXQ3683");
    // The one design file that drop targets can really open, given as a file URL. The mixed list
    // wraps it in a comment, a missing file, a non-file scheme, a system file and a
    // percent-encoded name.
    const std::string design = "file://" + fuzz::DropDesignPath().string();
    Seed("drop_fuzz", "one_design", design + "\r\n");
    Seed("drop_fuzz", "mixed",
         "# dropped\r\nfile:///nonexistent/folder/a.qel\r\nhttp://example.com/b.qel\r\n" + design +
             "\r\nfile:///etc/hostname\r\nfile:///tmp/x%20y.qel\r\n");
}

// The bytes and one more, chosen so that the design targets run the transient
// simulation and the analyser on them (fuzz::RunsSlowParts); the readers
// leave what follows their record unread.
std::vector<std::uint8_t> WithSlowParts(std::vector<std::uint8_t> bytes) {
    // Appends 0 and raises it until RunsSlowParts accepts the bytes. For example, if 3 is the
    // first accepted value, the seed ends in 3. If no value up to 0xFF is accepted, the seed ends
    // in 0xFF.
    bytes.push_back(0);
    while (!fuzz::RunsSlowParts(bytes.data(), bytes.size()) && bytes.back() < 0xFF)
        ++bytes.back();
    return bytes;
}

// The records of a new design: its settings, chip configuration, preferences
// and each design object's record (first byte: its position in the design part plus one),
// the whole design part, and each of these once more with the slow parts run.
void DesignSeeds() {
    // Needs both staged files, because fuzz::Design builds a new design from them. Without them no
    // design seed at all is written.
    const std::string home = InstallFolder();
    if (!fs::exists(home + "res/templates.dat") || !fs::exists(home + "lib/Chip/Corvane.lib")) {
        std::fprintf(stderr, "fuzz_seeds: no staged templates or chip library below %s\n", home.c_str());
        return;
    }
    // Default-constructed settings and chip configuration, kept beside the new design's so each
    // reader also starts from blank values.
    DesignSettings blank;
    Seed("design_settings_fuzz", "default", Stored(blank));
    ChipConfig unplanned;
    Seed("chip_config_fuzz", "default", Stored(unplanned));

    fuzz::Design design;
    const auto settings = Stored(design.context->GetSettings());
    Seed("design_settings_fuzz", "new_design", settings);
    Seed("design_settings_fuzz", "new_design_slow", WithSlowParts(settings));
    const auto plan = Stored(design.context->GetChipConfig());
    Seed("chip_config_fuzz", "planned", plan);
    Seed("chip_config_fuzz", "planned_slow", WithSlowParts(plan));
    Archive options;
    design.context->SerializeOptions(options);
    // Prefix 0 is the options record. Design objects follow with prefixes 1 upward in
    // DesignRecords order, named like "1_" plus the seed name.
    Seed("design_records_fuzz", "0_options", Prefixed(0, options.Bytes()));
    const auto& records = fuzz::DesignRecords();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DesignObjectEntry& entry = *records[i];
        const auto record = Prefixed(static_cast<std::uint8_t>(i + 1), Stored(*design.Object(entry.slot)));
        const std::string name = std::to_string(i + 1) + "_" + fuzz::SeedName(entry);
        Seed("design_records_fuzz", name, record);
        // Only the time-domain and spectrum-analyser objects get the extra slow-part variant.
        if (entry.slot == kSlotTimeDomain || entry.slot == kSlotSpectrumAnalyser)
            Seed("design_records_fuzz", name + "_slow", WithSlowParts(record));
    }
    Archive designPart;
    // The whole design part in one record, the form the design_part_fuzz reader takes.
    SerializeDesignRecord(*design.context, designPart);
    const auto part = designPart.Bytes();
    Seed("design_part_fuzz", "new_design", part);
    Seed("design_part_fuzz", "new_design_slow", WithSlowParts(part));
}

// A worksheet with one object of each kind, a group holding two of them.
void WorksheetSeeds() {
    CNQDoc sheet;
    auto* line = new DrawLine(POINT{0, 0}, POINT{1000, 500});
    // The line gets non-default flags and pen style, so these fields are stored with values other
    // than their defaults.
    line->flags = 0x70001;
    line->penStyle = 1;
    sheet.AddObject(line);
    auto* poly = new DrawPolyLine;
    // The points array is sized to 3 and count is set to 3 to match it.
    poly->points.dimension(3);
    poly->points[0] = POINT{10, 10};
    poly->points[1] = POINT{200, 300};
    poly->points[2] = POINT{400, 20};
    poly->count = 3;
    sheet.AddObject(poly);
    auto* text = new NQDrawText;
    text->text = "Loop filter\nC1 = 4.7 nF";
    sheet.AddObject(text);
    auto* rectangle = new NQDrawRectangle;
    // Bounds given with bottom below top in signed coordinates, exactly as passed.
    rectangle->SetBounds(RECT{100, 100, 600, -200});
    sheet.AddObject(rectangle);
    sheet.AddObject(new DrawDot);
    // The group is made with the sheet and holds a line and a dot, so a nested object list is
    // written inside the sheet's list.
    auto* group = new DrawGroupObject(&sheet);
    group->AddMember(new DrawLine(POINT{0, 0}, POINT{50, 50}));
    group->AddMember(new DrawDot);
    sheet.AddObject(group);
    // A formatted-text plot tied to a result path and help context, so those fields reach the
    // worksheet record.
    auto* budget = new PlotFormattedText;
    budget->resultPath = "RADIO_LINK.LinkCalc";
    budget->helpContext = 7;
    budget->SetBounds(RECT{100, -1000, 1300, -1800});
    sheet.AddObject(budget);
    Archive ar;
    sheet.Serialize(ar);
    Seed("worksheet_fuzz", "each_kind", ar.Bytes());
    // An empty sheet as a second seed, the shortest record the worksheet reader can get.
    CNQDoc empty;
    Archive none;
    empty.Serialize(none);
    Seed("worksheet_fuzz", "empty", none.Bytes());
}

// The analyser's shipped masks and presets, one model text each, and the
// libraries' plain texts.
void SpecAnSeeds() {
    // The two shipped model texts, seeded even if missing (as empty inputs).
    const fs::path models = fs::path(QEL_SOURCE_DIR) / "data" / "models";
    for (const char* name : {"SpecAnMask.txt", "SpecAnMeas.txt"})
        Seed("specan_library_fuzz", name, ReadAll(models / name));
    // Three hand-written models, each with a type, an options value and a data list of a different
    // length; b also has a level.
    Seed("specan_library_fuzz", "options",
         ".model a\ntype = 1\noptions = 5\ndata = {0, 1}\n.endmodel\n"
         ".model b\ntype = 3\noptions = 9\nlevel = -20\ndata = {800M, 868M, 1, 3, 868M, 1000M, 5, "
         "5}\n.endmodel\n"
         ".model c\ntype = 4\noptions = 6\ndata = {10k, -20, 50k, -40, -36}\n.endmodel\n");
    const std::pair<const char*, const char*> libraries[] = {{"specan_mask_fuzz", "SpecAnMask.ldr"},
                                                             {"specan_preset_fuzz", "SpecAnMeas.ldr"}};
    for (const auto& [target, file] : libraries) {
        // The library type follows the target: the mask type for specan_mask_fuzz and the preset
        // type otherwise. SetFile then names the staged library to read.
        ELTemplateLibrary library(std::string(target) == "specan_mask_fuzz" ? LibSpecAnMask::kTypeName
                                                                            : LibSpecAnMeas::kTypeName);
        library.SetFile(file);
        // A missing or empty staged library only prints a message, and the loop below then writes
        // nothing.
        if (library.GetModelCount() == 0) std::fprintf(stderr, "fuzz_seeds: no staged %s\n", file);
        for (int i = 0; i < library.GetModelCount(); ++i) {
            std::string text;
            if (library.GetModelText(i, text)) Seed(target, "shipped" + std::to_string(i), text);
        }
    }
}

} // namespace

// A design file as File > Save writes it after File > New.
void DesignFileSeeds() {
    // The installed templates stay active for the scope of this function.
    ScopedTemplateManager templates(&fuzz::InstalledTemplates());
    // The recording message box and log are given to the document before it creates or opens
    // anything.
    RecordingMessageBox box;
    RecordingMessageLog log;
    QELStudioDoc doc;
    doc.SetMessageBox(&box);
    doc.SetMessageWindow(&log);
    // The order mirrors File > New: create, open, then set the programmer name, and only then
    // store the bytes.
    doc.OnNewDocument(fuzz::NewDesignSettings());
    doc.OpenDesign();
    doc.SetProgrammerName("LXQ3683");
    Seed("qel_file_fuzz", "new_design", doc.StoreBytes());
    // The same design keeping the set-up of a study it ran (a later part version).
    std::string why;
    // why receives the reason if parsing fails; in that case the second seed is skipped.
    std::optional<DesignStudy> study = ReadDesignStudy(
        "kind sweep\ninput RADIO_LINK.Req'd Range = log 10 1000 21\nfigure RADIO_LINK.Link Margin\n", why);
    if (study) {
        StudyOutcome outcome;
        outcome.study = *study;
        doc.AdoptStudyOutcome(std::move(outcome));
        Seed("qel_file_fuzz", "design_with_study", doc.StoreBytes());
    }
}

// Takes exactly one argument, the output folder, and returns 2 otherwise. Each seed function
// writes on its own, so missing staged files drop only the seeds that depend on them.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTPUT_FOLDER\n");
        return 2;
    }
    g_out = argv[1];
    ParameterSeeds();
    NumberSeeds();
    ChipSeeds();
    TextSeeds();
    DesignSeeds();
    DesignFileSeeds();
    PageSeeds();
    WorksheetSeeds();
    SpecAnSeeds();
    std::printf("fuzz_seeds: %d seeds in %s\n", g_written, g_out.string().c_str());
    return 0;
}
