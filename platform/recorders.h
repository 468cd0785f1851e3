#pragma once
// Recording implementations of the view interfaces, for tests and for running
// the model without a display.

#include "platform/view_interfaces.h"

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

class RecordingViewPoster : public IViewPoster {
public:
    struct Post {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        bool operator==(const Post&) const = default;
    };
    int PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posts.push_back({message, wParam, lParam});
        return 1;
    }
    std::vector<Post> Posts() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posts;
    }
    // Removes and returns what was posted so far (a view draining its queue).
    std::vector<Post> TakePosts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Post> out;
        out.swap(m_posts);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Post> m_posts;
};

// Keeps the log text as the message window would show it (LF line ends) and
// the help context recorded for each logged message.
class RecordingMessageLog : public IMessageLog {
public:
    struct HelpLine {
        int line;
        int helpContext;
    };
    void LogMessage(unsigned messageId, const char* detail) override;
    std::ostream& GetStream() override { return m_stream; }
    void ClearLog() override {
        m_stream.str(std::string());
        m_stream.clear();
        m_help.clear();
        ++m_clears;
    }
    void AutoShow() override { ++m_autoShows; }
    bool IsEmpty() const override;

    std::string Text() const { return m_stream.str(); }
    std::vector<std::string> Lines() const;
    const std::vector<HelpLine>& HelpLines() const { return m_help; }
    int Clears() const { return m_clears; }
    int AutoShows() const { return m_autoShows; }

private:
    std::ostringstream m_stream;
    std::vector<HelpLine> m_help;
    int m_clears = 0;
    int m_autoShows = 0;
};

class RecordingMessageBox : public IMessageBox {
public:
    struct Shown {
        std::string text;
        Buttons buttons;
        int helpContext;
        // Empty for a box with the program's name.
        std::string caption;
    };
    int Show(const std::string& text, Buttons buttons, int helpContext) override {
        m_shown.push_back({text, buttons, helpContext, {}});
        return m_answer;
    }
    int ShowCaptioned(const std::string& text, const std::string& caption, Buttons buttons,
                      int helpContext) override {
        m_shown.push_back({text, buttons, helpContext, caption});
        return m_answer;
    }
    void SetAnswer(int answer) { m_answer = answer; }
    const std::vector<Shown>& Boxes() const { return m_shown; }

private:
    std::vector<Shown> m_shown;
    int m_answer = IdOk;
};

// Counts the wait cursor's shows and restores; Depth is how many shows are
// not yet restored.
class RecordingWaitCursor : public IWaitCursor {
public:
    void Show() override { ++m_shows; }
    void Restore() override { ++m_restores; }
    int Shows() const { return m_shows; }
    int Depth() const { return m_shows - m_restores; }

private:
    int m_shows = 0;
    int m_restores = 0;
};

class RecordingHelpViewer : public IHelpViewer {
public:
    void OpenHelpTopic(int helpContext) override { m_opened.push_back(helpContext); }
    const std::vector<int>& Opened() const { return m_opened; }

private:
    std::vector<int> m_opened;
};

// Records what a run did with its progress dialog; Cancel is pressed from the
// given pump call on (1 = the first), or never with 0. A hook runs at each pump,
// as events the real dialog's pump may deliver.
class RecordingProgressDialog : public IProgressDialog {
public:
    struct Call {
        enum Kind { Open, Percent, Pump, Close } kind;
        int value; // the percentage for Percent, the answer for Pump
    };
    void Open(const std::string& text, const std::string& detail) override {
        m_text = text;
        m_detail = detail;
        m_calls.push_back({Call::Open, 0});
        m_open = true;
    }
    void SetPercent(int percent) override { m_calls.push_back({Call::Percent, percent}); }
    int PumpMessages() override {
        ++m_pumps;
        if (m_onPump) m_onPump();
        const int cancel = (m_cancelAt > 0 && m_pumps >= m_cancelAt) ? 1 : 0;
        m_calls.push_back({Call::Pump, cancel});
        return cancel;
    }
    void Close() override {
        m_calls.push_back({Call::Close, 0});
        m_open = false;
    }
    void CancelAtPump(int pump) { m_cancelAt = pump; }
    void OnPump(std::function<void()> hook) { m_onPump = std::move(hook); }
    const std::vector<Call>& Calls() const { return m_calls; }
    const std::string& Text() const { return m_text; }
    const std::string& Detail() const { return m_detail; }
    int Pumps() const { return m_pumps; }
    bool IsOpen() const { return m_open; }

private:
    std::vector<Call> m_calls;
    std::string m_text, m_detail;
    std::function<void()> m_onPump;
    int m_cancelAt = 0;
    int m_pumps = 0;
    bool m_open = false;
};
