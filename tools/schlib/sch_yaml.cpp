/*
 * Converts between YAML drawing sources and a schematic symbol library, in both directions.
 * ReadSchematicSource parses one document and checks its format key. It then has Reader turn each
 * drawing and its members into drawing objects held by an NQSubSchematic, which is inserted into
 * the library. BuildSchematicLibrary runs every source file through that path into one library and
 * serializes it to bytes, while DumpSchematicLibrary goes the other way through DumpMember, using
 * the key names Reader reads. The kKinds table is shared by both directions to map component kind
 * codes to their source names, and every fault is thrown as SchematicSourceError naming the source
 * and the place.
 */
#include "tools/schlib/sch_yaml.h"

#include "platform/file_io.h"
#include "tools/common/source_rules.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/schematic/schematic_lib.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace {

// Pairs a component kind code with its source name; kKinds is searched by name when reading and by
// code when dumping.
struct KindName {
    std::int32_t kind;
    const char* name;
};
constexpr KindName kKinds[] = {{kSchLabelsOnly, "labels"},       {kSchResistor, "resistor"},
                               {kSchCapacitor, "capacitor"},     {kSchGround, "ground"},
                               {kSchLabelsOnlyTool, "labels4"},  {kSchVCO, "vco"},
                               {kSchVCONoInput, "vco_no_input"}, {kSchChipPin, "pin"},
                               {kSchGroundBar, "ground_bar"},    {kSchInductor, "inductor"}};

// Turns YAML nodes into drawing objects; every failed check throws SchematicSourceError with the
// source name, a dotted path to the node and the problem.
class Reader {
public:
    Reader(std::string source) : m_source(std::move(source)) {}

    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        throw SchematicSourceError(m_source + ": " + where + ": " + what);
    }

    double Number(const YAML::Node& n, const std::string& where) const {
        double v = 0;
        if (!n.IsScalar() || !ReadSourceNumber(n.Scalar(), v)) Fail(where, "not a number");
        return v;
    }
    // Accepts only whole numbers within int32: 12 passes, 2.5 fails because floor(2.5) is 2, and
    // 3e9 fails as above the maximum.
    std::int32_t Int(const YAML::Node& n, const std::string& where) const {
        const double v = Number(n, where);
        if (v != std::floor(v) || v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max())
            Fail(where, "not a whole 32-bit number");
        return static_cast<std::int32_t>(v);
    }
    // Reads an optional key and gives def when the key is absent; a present but bad value still
    // fails.
    std::int32_t Int(const YAML::Node& map, const char* key, std::int32_t def,
                     const std::string& where) const {
        return map[key] ? Int(map[key], where + "." + key) : def;
    }
    // A count of 0 allows any length; otherwise the list must have exactly count entries, each
    // checked as a whole number first.
    std::vector<std::int32_t> Ints(const YAML::Node& n, const std::string& where, std::size_t count) const {
        if (!n.IsSequence()) Fail(where, "not a list of numbers");
        std::vector<std::int32_t> v;
        for (std::size_t i = 0; i < n.size(); ++i)
            v.push_back(Int(n[i], where));
        if (count && v.size() != count) Fail(where, "needs " + std::to_string(count) + " numbers");
        return v;
    }
    POINT Point(const YAML::Node& n, const std::string& where) const {
        const auto v = Ints(n, where, 2);
        return POINT{v[0], v[1]};
    }
    std::string Text(const YAML::Node& n, const std::string& where) const {
        if (!n.IsScalar()) Fail(where, "not a text");
        return n.Scalar();
    }

    // The first key found in the order terminal, component, line, polyline, rect, dot, text
    // decides the member's type, and the other keys are read as that type's options. Every type
    // but text gets RecalcBounds after its fields are set.
    DrawObject* Member(const YAML::Node& m, const std::string& where) const {
        if (!m.IsMap()) Fail(where, "a member is a mapping");
        // A terminal needs at; half defaults to 15, which is the value DumpMember leaves out.
        if (m["terminal"]) {
            auto* t = new NQSchTerminal;
            t->terminalId = Int(m["terminal"], where + ".terminal");
            t->point = Point(m["at"], where + ".at");
            t->halfSize = Int(m, "half", 15, where);
            t->RecalcBounds();
            return t;
        }
        if (m["component"]) return Component(m, where);
        if (m["line"]) {
            const auto v = Ints(m["line"], where + ".line", 4);
            auto* l = new DrawLine(POINT{v[0], v[1]}, POINT{v[2], v[3]});
            l->flags = Int(m, "flags", 1, where);
            l->penStyle = Int(m, "style", 0, where);
            l->colour = static_cast<std::uint32_t>(Int(m, "colour", 0, where));
            l->RecalcBounds();
            return l;
        }
        if (m["polyline"]) {
            // Coordinates come in pairs: [0, 0, 10, 0, 10, 10] gives three points, while an odd
            // count or fewer than two numbers fails.
            const auto v = Ints(m["polyline"], where + ".polyline", 0);
            if (v.size() < 2 || v.size() % 2) Fail(where, "a polyline needs pairs of numbers");
            auto* p = new DrawPolyLine;
            const int n = static_cast<int>(v.size() / 2);
            // Storage is sized for at least ten points while count holds the real number, so three
            // points still size it for ten.
            p->points.dimension(std::max(n, 10));
            for (int i = 0; i < n; ++i)
                p->points[i] = POINT{v[2 * i], v[2 * i + 1]};
            p->count = n;
            p->penWidth = Int(m, "width", 1, where);
            p->penStyle = Int(m, "style", 0, where);
            p->colour = static_cast<std::uint32_t>(Int(m, "colour", 0, where));
            p->RecalcBounds();
            return p;
        }
        if (m["rect"]) {
            const auto v = Ints(m["rect"], where + ".rect", 4);
            auto* r = new NQDrawRectangle;
            r->rect = RECT{v[0], v[1], v[2], v[3]};
            r->penWidth = Int(m, "width", 1, where);
            r->penStyle = Int(m, "style", 0, where);
            r->colour = static_cast<std::uint32_t>(Int(m, "colour", 0, where));
            r->RecalcBounds();
            return r;
        }
        if (m["dot"]) {
            auto* d = new DrawDot;
            d->centre = Point(m["dot"], where + ".dot");
            d->radius = Int(m, "radius", 3, where);
            d->colour = static_cast<std::uint32_t>(Int(m, "colour", 0, where));
            d->RecalcBounds();
            return d;
        }
        if (m["text"]) {
            auto* t = new NQDrawText;
            t->text = Text(m["text"], where + ".text");
            t->anchor = Point(m["at"], where + ".at");
            // Text defaults to left and bottom placement and to font 2.
            t->flags = Int(m, "flags", kTextLeft | kTextBottom, where);
            t->textColour = static_cast<std::uint32_t>(Int(m, "colour", 0, where));
            t->SetFontId(Int(m, "font", 2, where));
            return t;
        }
        // Fail never returns, so no value is needed after it.
        Fail(where, "unknown member: one of terminal, component, line, polyline, rect, dot, text");
    }

    // Builds a component by kind name; the unique_ptr frees it if a later field fails, and release
    // hands it to the caller only after every field is read.
    DrawObject* Component(const YAML::Node& m, const std::string& where) const {
        const std::string kindName = Text(m["component"], where + ".component");
        std::int32_t kind = -1;
        for (const KindName& k : kKinds)
            if (kindName == k.name) kind = k.kind;
        if (kind < 0) Fail(where, "unknown component kind '" + kindName + "'");
        auto c = std::make_unique<SchematicComponent>(kind);
        // Only components with a symbol take an orientation and a position; handle 1 is dragged to
        // at, or to (0, 0) when at is absent.
        if (c->symbol) {
            c->symbol->SetOrientation(Int(m, "orientation", 0, where));
            // The labels follow the symbol to its place (their anchor rule).
            c->DragHandle(1, m["at"] ? Point(m["at"], where + ".at") : POINT{});
        }
        c->refDes.text = m["ref"] ? Text(m["ref"], where + ".ref") : "";
        c->value.text = m["value"] ? Text(m["value"], where + ".value") : "";
        c->linkLabel = m["link"] ? Text(m["link"], where + ".link") : "";
        // Without a flags key, a given link sets kFlagHasLinkLabel and no link gives 0.
        c->flags = Int(m, "flags", c->linkLabel.empty() ? 0 : SchematicComponent::kFlagHasLinkLabel, where);
        c->colour = static_cast<std::uint32_t>(Int(m, "colour", 0, where));
        c->scale = m["scale"] ? Number(m["scale"], where + ".scale") : 1.0;
        // Pin labels are placed before ref_at and value_at are read, so explicit anchors override
        // the placed ones.
        if (kind == kSchChipPin) c->PlacePinLabels();
        if (m["ref_at"]) c->refDes.anchor = Point(m["ref_at"], where + ".ref_at");
        if (m["value_at"]) c->value.anchor = Point(m["value_at"], where + ".value_at");
        // The alignment keys default to the value the component already holds, so leaving them out
        // keeps what construction or pin label placement set.
        c->refDes.alignment = Int(m, "ref_align", c->refDes.alignment, where);
        c->value.alignment = Int(m, "value_align", c->value.alignment, where);
        c->refDes.visible = Int(m, "ref_visible", 1, where);
        c->value.visible = Int(m, "value_visible", 1, where);
        return c.release();
    }

    // A drawing needs a name and a members list. Members are appended in source order with paths
    // such as amp.members[2], and the bounds are recalculated once all of them are in.
    std::unique_ptr<NQSubSchematic> Drawing(const YAML::Node& d, const std::string& where) const {
        if (!d.IsMap() || !d["name"]) Fail(where, "a drawing needs a name");
        auto s = std::make_unique<NQSubSchematic>();
        s->name = Text(d["name"], where + ".name");
        const YAML::Node members = d["members"];
        if (!members || !members.IsSequence())
            Fail(where + " " + s->name, "a drawing needs a list of members");
        for (std::size_t i = 0; i < members.size(); ++i)
            s->objects.Append(Member(members[i], s->name + ".members[" + std::to_string(i) + "]"));
        s->RecalcBounds();
        return s;
    }

private:
    std::string m_source;
};

// --- dump ---------------------------------------------------------------

std::string Quote(const std::string& s) {
    // The emitter escapes the text so that it reads back unchanged as a double-quoted scalar.
    YAML::Emitter e;
    e << YAML::DoubleQuoted << s;
    return e.c_str();
}
std::string Pt(const POINT& p) {
    return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
}
std::string Num(double v) {
    std::ostringstream s;
    // Seventeen significant digits are enough for any double to read back as the same value.
    s.precision(17);
    s << v;
    return s.str();
}

// Writes one member as a flow mapping with the keys that Member reads; an object type or component
// kind without a source form throws instead of being left out.
std::string DumpMember(DrawObject* o) {
    std::string s = "  - {";
    switch (o->GetTypeCode()) {
    case kSchTerminal: {
        auto* t = static_cast<NQSchTerminal*>(o);
        s += "terminal: " + std::to_string(t->terminalId) + ", at: " + Pt(t->point);
        // half is written only when it differs from 15, the default that Member gives.
        if (t->halfSize != 15) s += ", half: " + std::to_string(t->halfSize);
        break;
    }
    case kDrawLine: {
        auto* l = static_cast<DrawLine*>(o);
        s += "line: [" + std::to_string(l->first.x) + ", " + std::to_string(l->first.y) + ", " +
             std::to_string(l->second.x) + ", " + std::to_string(l->second.y) +
             "], flags: " + std::to_string(l->flags) + ", style: " + std::to_string(l->penStyle) +
             ", colour: " + std::to_string(l->colour);
        break;
    }
    case kDrawPolyLine: {
        auto* p = static_cast<DrawPolyLine*>(o);
        s += "polyline: [";
        for (int i = 0; i < p->count; ++i)
            s += (i ? ", " : "") + std::to_string(p->points[i].x) + ", " + std::to_string(p->points[i].y);
        s += "], width: " + std::to_string(p->penWidth) + ", style: " + std::to_string(p->penStyle) +
             ", colour: " + std::to_string(p->colour);
        break;
    }
    case kDrawRectangle: {
        auto* r = static_cast<NQDrawRectangle*>(o);
        s += "rect: [" + std::to_string(r->rect.left) + ", " + std::to_string(r->rect.top) + ", " +
             std::to_string(r->rect.right) + ", " + std::to_string(r->rect.bottom) +
             "], width: " + std::to_string(r->penWidth) + ", style: " + std::to_string(r->penStyle) +
             ", colour: " + std::to_string(r->colour);
        break;
    }
    case kDrawDot: {
        auto* d = static_cast<DrawDot*>(o);
        s += "dot: " + Pt(d->centre) + ", radius: " + std::to_string(d->radius) +
             ", colour: " + std::to_string(d->colour);
        break;
    }
    case kDrawText: {
        auto* t = static_cast<NQDrawText*>(o);
        // The kTextMeasure bit is cleared from the flags, so it does not go into the source.
        s += "text: " + Quote(t->text) + ", at: " + Pt(t->anchor) +
             ", flags: " + std::to_string(t->flags & ~kTextMeasure) +
             ", colour: " + std::to_string(t->textColour) + ", font: " + std::to_string(t->fontId);
        break;
    }
    case kSchematicComponent: {
        auto* c = static_cast<SchematicComponent*>(o);
        const char* kind = nullptr;
        for (const KindName& k : kKinds)
            if (k.kind == c->kind) kind = k.name;
        if (!kind)
            throw SchematicSourceError("a component of kind " + std::to_string(c->kind) +
                                       " has no source form");
        s += std::string("component: ") + kind;
        // Components without a symbol get no at or orientation, matching the reader, which reads
        // those keys only when a symbol exists.
        if (c->symbol)
            s += ", at: " + Pt(c->symbol->position) +
                 ", orientation: " + std::to_string(c->symbol->orientation);
        s += ", ref: " + Quote(c->refDes.text) + ", value: " + Quote(c->value.text);
        if (!c->linkLabel.empty()) s += ", link: " + Quote(c->linkLabel);
        s += ", flags: " + std::to_string(c->flags) + ", colour: " + std::to_string(c->colour) +
             ", scale: " + Num(c->scale);
        // Label anchors, alignments and visibility are always written, so reading the dump back
        // sets them explicitly instead of leaving them to placement and defaults.
        s += ", ref_at: " + Pt(c->refDes.anchor) + ", value_at: " + Pt(c->value.anchor);
        s += ", ref_align: " + std::to_string(c->refDes.alignment) +
             ", value_align: " + std::to_string(c->value.alignment);
        s += ", ref_visible: " + std::to_string(c->refDes.visible) +
             ", value_visible: " + std::to_string(c->value.visible);
        break;
    }
    default:
        throw SchematicSourceError("a member of type " + std::to_string(o->GetTypeCode()) +
                                   " has no source form");
    }
    return s + "}\n";
}

} // namespace

// Adds every drawing of one YAML document to lib; a parse error is rethrown with the source name,
// and a name already in lib, from this source or an earlier one, is refused.
void ReadSchematicSource(const std::string& yamlText, const std::string& sourceName, NQSchematicLib& lib) {
    YAML::Node root;
    try {
        root = YAML::Load(yamlText);
    } catch (const YAML::Exception& e) {
        throw SchematicSourceError(sourceName + ": " + e.what());
    }
    Reader r(sourceName);
    // The format is checked before the mapping test; SourceFormatProblem returns empty for a
    // defined non-mapping, so the next line reports that case.
    if (const std::string problem = SourceFormatProblem(root); !problem.empty()) r.Fail("format", problem);
    if (!root.IsMap()) r.Fail("document", "not a mapping");
    std::vector<YAML::Node> drawings;
    // A document with a drawings key holds several drawings; otherwise the whole document is one
    // drawing.
    if (root["drawings"]) {
        for (std::size_t i = 0; i < root["drawings"].size(); ++i)
            drawings.push_back(root["drawings"][i]);
    } else {
        drawings.push_back(root);
    }
    for (const YAML::Node& d : drawings) {
        std::unique_ptr<NQSubSchematic> s = r.Drawing(d, "drawing");
        // A true result from Insert is treated as a name already present; the unique_ptr still
        // owns the drawing then and frees it.
        if (lib.entries.Insert(s.get())) r.Fail(s->name, "a drawing of this name exists already");
        // Ownership is given up to the library's entries only after a successful insert.
        s.release();
    }
}

// Every file goes into one library in the given order, so names must be unique across all the
// files; the library is then serialized and its bytes are returned.
std::vector<std::uint8_t> BuildSchematicLibrary(const std::vector<std::string>& sourceFiles) {
    NQSchematicLib lib(""); // no file: starts empty
    for (const std::string& path : sourceFiles) {
        const auto bytes = ReadWholeFile(path);
        if (!bytes) throw SchematicSourceError(path + ": cannot be read");
        ReadSchematicSource(std::string(bytes->begin(), bytes->end()), path, lib);
    }
    Archive ar;
    lib.Serialize(ar);
    return ar.Bytes();
}

std::string DumpSchematicLibrary(const NQSchematicLib& lib) {
    std::string out =
        "# Schematic drawings in library order; members in stored order.\nformat: 1\ndrawings:\n";
    // Drawings are listed in the library's own order, each with its name quoted.
    for (NQSubSchematic* s = lib.entries.First(); s; s = lib.entries.Next(s)) {
        out += "- name: " + Quote(s->name) + "\n  members:\n";
        // Loading turned the stored order round: print it as stored.
        std::vector<DrawObject*> members;
        for (DrawObject* o = s->objects.head; o; o = o->m_pNext)
            members.push_back(o);
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            out += " " + DumpMember(*it);
    }
    return out;
}
