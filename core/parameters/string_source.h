#pragma once
// Observable strings: a parameter keeps its displayed text in an
// NQStringSource, and every view attached to it (an edit-list cell, an
// in-place editor, a schematic value label) is told when the text changes.
// Views hand edits back through the source's NQUpdateSource part.

#include "core/network/data_flow.h"
#include "core/parameters/context_menu.h"

#include <cstdint>
#include <string>
#include <vector>

// A colour as 0x00BBGGRR.
using COLORREF = std::uint32_t;
constexpr COLORREF RgbColour(unsigned r, unsigned g, unsigned b) {
    return r | (g << 8) | (b << 16);
}
// The desktop's window-text and window colours: marker values outside the RGB
// range that the views resolve from the current palette when drawing.
constexpr COLORREF kColourWindowText = 0xFF000008u;
constexpr COLORREF kColourWindow = 0xFF000005u;
constexpr COLORREF kColourBlack = RgbColour(0, 0, 0);
constexpr COLORREF kColourBlue = RgbColour(0, 0, 255);
constexpr COLORREF kColourRed = RgbColour(255, 0, 0);

// Virtual-key codes that parameters react to.
constexpr int kKeyEnter = 0x0D;
constexpr int kKeySpace = 0x20;
constexpr int kKeyPageUp = 0x21;
constexpr int kKeyPageDown = 0x22;
constexpr int kKeyHome = 0x24;

// Items of a parameter's string source.
constexpr int kItemValueText = 1;
constexpr int kItemIcon = 2;

// Editor kinds answered by NQStringSource::GetEditStyle.
constexpr int kEditNone = 0;
constexpr int kEditBox = 1;
constexpr int kEditDropDownList = 2;
constexpr int kEditDropDownEditable = 3;

// The error tip that a parameter shows on the view being edited.
constexpr int kTipIconError = 3;
struct TipMessage {
    int icon = kTipIconError;
    std::string title;
    std::string text;
};

class NQStringSource;

// The observer side of an NQStringSource.
class ELStringView {
public:
    enum ViewFlags : unsigned {
        kViewEditable = 0x1,
        kViewCommitting = 0x2, // the source reads this view's text while set
        kViewEditorOpen = 0x4, // an editor is open on this view: its tip text is available
    };

    ELStringView() = default;
    ELStringView(const ELStringView&) = delete;
    ELStringView& operator=(const ELStringView&) = delete;

    // The source's menu handler; null without a source.
    virtual NQContextMenuHandler* GetContextMenuHandler();
    // Records the observed source and item (null and 0 to forget it).
    virtual void Attach(NQStringSource* source, int itemId);
    // Detaches from the source when still attached.
    virtual ~ELStringView();
    virtual void SetText(const char* text) = 0;
    virtual std::string GetText() = 0;
    virtual void ShowTip(const TipMessage&) {}
    virtual void HideTip() {}
    // "Enter valid data or press ESC" while an editor is open, else empty.
    virtual std::string GetTipText();
    virtual void ClearError() {}
    virtual void MessageBox(const char* text) = 0;
    virtual bool CommitEdit(const char* text) = 0;
    virtual void SetTextColour(COLORREF) {}
    virtual void ResetTextColour() {}
    virtual void Redraw() = 0;
    virtual void SetEditable(bool editable);

    NQStringSource* GetSource() const { return m_pSource; }
    int GetItemId() const { return m_itemId; }
    unsigned GetViewFlags() const { return m_viewFlags; }
    bool IsEditable() const { return (m_viewFlags & kViewEditable) != 0; }
    bool IsCommitting() const { return (m_viewFlags & kViewCommitting) != 0; }
    void SetViewFlag(unsigned flag, bool on) {
        m_viewFlags = on ? (m_viewFlags | flag) : (m_viewFlags & ~flag);
    }

    ELStringView* m_pNextView = nullptr; // link in the source's list of views

protected:
    NQStringSource* m_pSource = nullptr;
    int m_itemId = 0;
    unsigned m_viewFlags = 0;
};

class NQStringSource : public NQUpdateSource {
public:
    NQStringSource() = default;
    NQStringSource(const NQStringSource&) = delete;
    NQStringSource& operator=(const NQStringSource&) = delete;
    // Every attached view is left without a source.
    ~NQStringSource() override;

    virtual NQContextMenuHandler* GetContextMenuHandler() { return nullptr; }
    // Null, or a view attached already, is ignored; otherwise the view is put
    // at the head of the list and shows the current text.
    virtual void AttachView(ELStringView* view);
    virtual int GetEditStyle() { return kEditBox; }
    virtual int HasUnit() { return 0; }
    // The unit as the value shows it, with the multiplier letter of the
    // value's group in front ("mA" for 20 mA).
    virtual std::string GetUnitText() { return {}; }
    // The unit without a multiplier letter ("A"). A text whose unit text
    // carries no multiplier answers the same as GetUnitText.
    virtual std::string GetBareUnitText() { return GetUnitText(); }
    virtual int GetShortText(std::string&) { return 0; }
    // Fills the choices; answers the index of the current one, -1 without choices.
    virtual int GetChoices(std::vector<std::string>&) { return -1; }

    // Stores the text and shows it, redrawn, in every attached view.
    void SetText(const char* text);
    const std::string& GetText() const { return m_text; }
    // Shows the current text in the given view; with null, in every view, redrawn.
    void PushText(ELStringView* view);
    // 1 when the view was attached (it is then detached), else 0.
    int DetachView(ELStringView* view);
    void DetachAllViews();
    // The view whose edit is being committed (view flag 0x2), or null.
    ELStringView* FindCommittingView() const;
    void SetViewsTextColour(COLORREF colour);
    void SetViewsEditable(bool editable);
    ELStringView* FirstView() const { return m_pViews; }
    int ViewCount() const;

protected:
    // Stores the text without telling the views.
    void SetTextRaw(const std::string& text) { m_text = text; }

private:
    std::string m_text;
    ELStringView* m_pViews = nullptr; // newest first
};
