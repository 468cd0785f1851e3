#pragma once
// A free text of one or more lines anchored at a point.

#include "views/drawing/draw_object.h"
#include "views/drawing/selection.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

struct NQFontEntry;

// Text flags.
constexpr std::int32_t kTextLeft = 0x1;
constexpr std::int32_t kTextCentreX = 0x2;
constexpr std::int32_t kTextRight = 0x4;
constexpr std::int32_t kTextTop = 0x8;
constexpr std::int32_t kTextCentreY = 0x10;
constexpr std::int32_t kTextBottom = 0x20;
constexpr std::int32_t kTextAlignRight = 0x40; // stored; no effect on layout
constexpr std::int32_t kTextSingleLine = 0x200;
constexpr std::int32_t kTextMeasure = 0x8000;

// The extent of one line of text in worksheet units.
struct TextExtent {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};
using TextMeasurer = std::function<TextExtent(const std::string&)>;

// Lines separated by CR or LF, a run of them counting as one break.
std::vector<std::string> SplitTextLines(const std::string& text);

// The box of a text of the given size round its anchor, by the anchoring flags.
RECT AnchoredTextBox(std::int32_t flags, const POINT& anchor, std::int32_t width, std::int32_t height);

// Measures a text and answers its bounds; raises lineHeight to the tallest line.
RECT LayoutText(std::int32_t flags, const POINT& anchor, const std::string& text, const TextMeasurer& measure,
                std::int32_t& lineHeight);

class NQDrawText : public DrawObject {
public:
    NQDrawText();
    explicit NQDrawText(const NQDrawOptions& options);

    std::int16_t GetTypeCode() const override { return kDrawText; }
    void Serialize(Archive& ar) override;
    void Draw(DrawDC& dc, bool erase) override;
    void DrawOutline(DrawDC& dc) override;
    int CreateHandles(NQSelection* selection, int placing) override;
    void GetHandlePosition(int id, POINT* point, RECT* rect, int mode) const override;
    void PlaceHandle(int id, const POINT& p) override;
    void DragHandle(int id, const POINT& p) override;
    void EndHandleDrag(int id, const POINT& p) override { DragHandle(id, p); }
    void Offset(const POINT& d) override;
    bool EditProperties(NQDrawCanvas* canvas) override;
    int OnPlaced(NQDrawCanvas* canvas) override;
    bool OnContextMenu(const POINT& p, NQDrawCanvas* canvas) override;
    DrawObject* Clone(int) const override { return new NQDrawText(*this); }
    bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) override;

    // Lays the text out when it is due (kTextMeasure), with its font.
    void EnsureLayout();
    void SetFontId(std::int32_t id);
    QFont Font() const;
    // The lines drawn from the top-left corner down.
    void DrawLines(DrawDC& dc, const POINT& topLeft, const QColor& colour) const;

    POINT anchor;
    std::uint32_t textColour = 0;
    std::int32_t flags = kTextMeasure;
    std::string text;
    std::int32_t fontId = 2;
    const NQFontEntry* font = nullptr; // from the font manager, not owned
    std::int32_t lineHeight = 0;
};

// Moves a text, showing it in grey at the place it would go.
class TextHandle : public SelectHandle {
public:
    TextHandle(NQSelection* selection, NQDrawText* text, int id);
    void UpdateFromObject() override;
    int HitTest(const POINT& p) const override;
    void Draw(DrawDC& dc) override;
    RECT PaintArea() const override { return rect; }

    std::int32_t textFlags;
    RECT rect;
    std::int32_t width, height;
};
