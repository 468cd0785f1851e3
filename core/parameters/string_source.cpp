/*
 * Keeps a parameter's displayed text in NQStringSource and hands it to every ELStringView
 * observing it, through a singly linked list threaded through each view's m_pNextView with the
 * newest view first. Attaching pushes the current text into the new view, and SetText stores the
 * text and then sets and redraws it in every view. Detaching unlinks the view and clears its
 * source, and both destructors detach, so neither side is left pointing at the other. A view
 * belongs to at most one source at a time.
 */
#include "core/parameters/string_source.h"

NQContextMenuHandler* ELStringView::GetContextMenuHandler() {
    return m_pSource ? m_pSource->GetContextMenuHandler() : nullptr;
}

void ELStringView::Attach(NQStringSource* source, int itemId) {
    m_pSource = source;
    m_itemId = itemId;
}

ELStringView::~ELStringView() {
    // A view destroyed while attached unlinks itself, so the source's list never walks into a
    // freed view.
    if (m_pSource) m_pSource->DetachView(this);
}

std::string ELStringView::GetTipText() {
    return (m_viewFlags & kViewEditorOpen) ? "Enter valid data or press ESC" : std::string();
}

void ELStringView::SetEditable(bool editable) {
    SetViewFlag(kViewEditable, editable);
}

NQStringSource::~NQStringSource() {
    DetachAllViews();
}

void NQStringSource::AttachView(ELStringView* view) {
    if (!view) return;
    // Attaching twice would make the list loop back on itself, so a view already in this list is
    // left as it is.
    for (ELStringView* v = m_pViews; v; v = v->m_pNextView)
        if (v == view) return;
    // A view observes one source at a time.
    if (view->GetSource() && view->GetSource() != this) view->GetSource()->DetachView(view);
    // Item 1 is kItemValueText: every view attached here observes the value text.
    view->Attach(this, 1);
    view->m_pNextView = m_pViews;
    m_pViews = view;
    PushText(view);
}

void NQStringSource::SetText(const char* text) {
    m_text = text ? text : "";
    for (ELStringView* v = m_pViews; v; v = v->m_pNextView) {
        v->SetText(m_text.c_str());
        v->Redraw();
    }
}

// Given one view, the text is set without a redraw; given null, every view gets it and is redrawn,
// as SetText does.
void NQStringSource::PushText(ELStringView* view) {
    if (view) {
        view->SetText(m_text.c_str());
        return;
    }
    for (ELStringView* v = m_pViews; v; v = v->m_pNextView) {
        v->SetText(m_text.c_str());
        v->Redraw();
    }
}

int NQStringSource::DetachView(ELStringView* view) {
    if (!view) return 0;
    ELStringView* prev = nullptr;
    for (ELStringView* v = m_pViews; v; prev = v, v = v->m_pNextView) {
        if (v != view) continue;
        if (prev)
            prev->m_pNextView = v->m_pNextView;
        else
            m_pViews = v->m_pNextView;
        v->m_pNextView = nullptr;
        // Clears the view's source and item, so its destructor does not try to detach it again.
        v->Attach(nullptr, 0);
        return 1;
    }
    return 0;
}

void NQStringSource::DetachAllViews() {
    // Each DetachView call removes the current head, so the loop ends when the list is empty.
    while (m_pViews)
        DetachView(m_pViews);
}

ELStringView* NQStringSource::FindCommittingView() const {
    for (ELStringView* v = m_pViews; v; v = v->m_pNextView)
        if (v->IsCommitting()) return v;
    return nullptr;
}

void NQStringSource::SetViewsTextColour(COLORREF colour) {
    for (ELStringView* v = m_pViews; v; v = v->m_pNextView)
        v->SetTextColour(colour);
}

void NQStringSource::SetViewsEditable(bool editable) {
    for (ELStringView* v = m_pViews; v; v = v->m_pNextView)
        v->SetEditable(editable);
}

int NQStringSource::ViewCount() const {
    int n = 0;
    for (ELStringView* v = m_pViews; v; v = v->m_pNextView)
        ++n;
    return n;
}
