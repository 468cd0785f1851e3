/*
 * Tests how an NQStringSource keeps its attached views in step with its text. TextView stores the
 * text it is given and counts redraws. Attaching copies the current text into a view and ignores
 * null or repeated attachments. SetText pushes the text to every view and redraws each one.
 * Destroying or detaching either side unlinks both. The same file checks that a context-menu host
 * keeps only its last handler, and that a help context opens a topic only when it has an id.
 */
#include "core/parameters/string_source.h"

#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each override keeps just enough state for the checks: SetText stores the pushed text, Redraw
// counts calls, and CommitEdit accepts any edit.
class TextView : public ELStringView {
public:
    void SetText(const char* t) override { text = t; }
    std::string GetText() override { return text; }
    void MessageBox(const char*) override {}
    bool CommitEdit(const char*) override { return true; }
    void Redraw() override { ++redraws; }
    std::string text;
    int redraws = 0;
};

TEST(NQStringSource, AttachingShowsTheTextOnceAndSetTextRedrawsEveryView) {
    NQStringSource source;
    source.SetText("1.00kHz");
    TextView a, b;
    source.AttachView(&a);
    // The repeat attach and the null attach add nothing, so ViewCount stays 1. Attaching sets the
    // text without calling Redraw, so a's redraw count reaches 1 only after the SetText below.
    source.AttachView(&a);
    source.AttachView(nullptr);
    EXPECT_EQ(source.ViewCount(), 1);
    EXPECT_EQ(a.text, "1.00kHz");
    EXPECT_EQ(a.GetSource(), &source);
    EXPECT_EQ(a.GetItemId(), 1);
    source.AttachView(&b);
    // The most recently attached view becomes FirstView.
    EXPECT_EQ(source.FirstView(), &b);

    source.SetText("2.00kHz");
    EXPECT_EQ(a.text, "2.00kHz");
    EXPECT_EQ(b.text, "2.00kHz");
    EXPECT_EQ(a.redraws, 1);
    EXPECT_EQ(b.redraws, 1);

    TextView stranger;
    // DetachView returns 0 for a view that was never attached and for null, and returns 1 only
    // when it removed a view.
    EXPECT_EQ(source.DetachView(&stranger), 0);
    EXPECT_EQ(source.DetachView(nullptr), 0);
    EXPECT_EQ(source.DetachView(&a), 1);
    EXPECT_EQ(a.GetSource(), nullptr);
    EXPECT_EQ(source.ViewCount(), 1);
}

TEST(NQStringSource, SourceAndViewsMayGoInEitherOrder) {
    TextView a, b;
    {
        NQStringSource source;
        source.AttachView(&a);
        source.AttachView(&b);
    }
    // Leaving the scope destroyed the source, and that must clear each view's source pointer.
    EXPECT_EQ(a.GetSource(), nullptr);
    EXPECT_EQ(b.GetSource(), nullptr);

    NQStringSource source;
    {
        TextView shortLived;
        source.AttachView(&shortLived);
        source.AttachView(&a);
    }
    // The destroyed view removed itself, so only a is left and SetText reaches no freed view.
    EXPECT_EQ(source.ViewCount(), 1);
    source.SetText("x");
    EXPECT_EQ(a.text, "x");
}

TEST(NQStringSource, AViewMovingToAnotherSourceLeavesTheFirst) {
    NQStringSource first, second;
    TextView v;
    first.AttachView(&v);
    // Attaching to a second source detaches the view from the first.
    second.AttachView(&v);
    EXPECT_EQ(first.ViewCount(), 0);
    EXPECT_EQ(v.GetSource(), &second);
}

TEST(NQStringSource, CommittingViewAndTipText) {
    NQStringSource source;
    TextView a, b;
    source.AttachView(&a);
    source.AttachView(&b);
    EXPECT_EQ(source.FindCommittingView(), nullptr);
    a.SetViewFlag(ELStringView::kViewCommitting, true);
    EXPECT_EQ(source.FindCommittingView(), &a);
    // The tip text stays empty while the view is only committing; it appears once the editor is
    // also open.
    EXPECT_EQ(a.GetTipText(), "");
    a.SetViewFlag(ELStringView::kViewEditorOpen, true);
    EXPECT_EQ(a.GetTipText(), "Enter valid data or press ESC");
}

class Handler : public NQContextMenuHandler {
public:
    int OnMenuCommand(int, int, MenuCommandState*, void*) override { return 0; }
};

TEST(NQContextMenuHandler, AHostKeepsOnlyTheLastRegisteredHandler) {
    NQContextMenuHost host;
    Handler first;
    first.RegisterWith(&host);
    {
        Handler second;
        second.RegisterWith(&host);
        // Registering second displaced first and cleared first's host.
        EXPECT_EQ(first.GetHost(), nullptr);
        EXPECT_EQ(host.GetCurrentHandler(), &second);
    }
    // Destroying the current handler leaves the host with none.
    EXPECT_EQ(host.GetCurrentHandler(), nullptr);

    auto owned = std::make_unique<NQContextMenuHost>();
    first.RegisterWith(owned.get());
    // Destroying the host clears the pointer held by the handler that was registered with it.
    owned.reset();
    EXPECT_EQ(first.GetHost(), nullptr);
}

TEST(NQHelpContext, OpensATopicOnlyWithAHelpId) {
    RecordingHelpViewer help;
    // The scoped installer routes Show's calls to the recording viewer for this test only.
    ScopedHelpViewer installedHelp(&help);
    NQHelpContext none;
    // A default-built context holds 75 and opens nothing; only the explicit id 20001 is recorded.
    EXPECT_EQ(none.value, 75);
    EXPECT_EQ(none.Show(), 0);
    EXPECT_EQ(NQHelpContext(20001).Show(), 1);
    EXPECT_EQ(help.Opened(), std::vector<int>{20001});
}

} // namespace
