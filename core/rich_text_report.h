#pragma once
// A small RTF document built in memory, paragraph by paragraph, and the byte
// feeder that pours RTF (from a report or a whole file) into a rich-text view.
// The views implement IRichTextControl; the model never sees a widget.

#include <memory>
#include <string>

class IMessageBox;
class RichEditTransfer;

// A rich-text control that reads RTF from a transfer (the views parse it into
// their document). Answers false when the stream failed.
class IRichTextControl {
public:
    virtual ~IRichTextControl() = default;
    virtual bool StreamIn(RichEditTransfer& transfer) = 0;
    // The line shown at the top (0 for a control that does not scroll), and
    // a scroll that shows the given line at the top, so that a page rewritten
    // from a report keeps its place.
    virtual int FirstVisibleLine() const { return 0; }
    virtual void ScrollToLine(int line) { (void)line; }
};

class RichTextReport {
public:
    RichTextReport();
    RichTextReport(const RichTextReport&) = delete;
    RichTextReport& operator=(const RichTextReport&) = delete;

    // Restarts the document: the header with the Arial font table.
    void Begin();
    // Raw RTF, written unchanged (control words, the closing brace).
    void Append(const char* text);
    // One paragraph in Arial with the current bold and size codes. The text is
    // plain text: braces, backslashes and non-ASCII characters are escaped so
    // that a title or a parameter caption can never break the document.
    void AddLine(const char* text);
    // Six tab stops 1300 twips apart, for the columns of the phase-noise table.
    void AddTabStops();
    // From the next paragraph on, the paragraph formats start afresh with one
    // tab stop at the given position (twips): a label and value column.
    void SetSingleTabStop(int twips);
    // Streams the text written so far into the control; a failure shows
    // "RichEdit Stream Unsuccessful" (when a message box is given) and answers false.
    bool StreamTo(IRichTextControl* control, IMessageBox* messageBox);

    const char* Text() const { return m_buffer.get(); }
    int Length() const { return static_cast<int>(m_write); }
    int Capacity() const { return m_capacity; }

    // Written before each line; callers switch it between "\b" and "\b0".
    std::string m_boldCode = "\\b0";
    // Font size before each line, in half points, with its delimiting blank.
    std::string m_sizeCode = "\\fs24 ";

private:
    void AppendBytes(const char* bytes, std::size_t length);

    std::unique_ptr<char[]> m_buffer;
    int m_capacity = 0;
    std::size_t m_write = 0;
};

// RTF text escaped for use inside a paragraph: '\', '{' and '}' get their
// control symbols, characters beyond ASCII (the text is UTF-8) become \uN?
// and bytes that are not valid UTF-8 become \'hh.
std::string EscapeRtfText(const char* text);

// Hands bytes to a rich-text control's stream-in, either borrowed from a
// report or loaded whole from a file that it then owns.
class RichEditTransfer {
public:
    RichEditTransfer() = default;
    RichEditTransfer(const char* data, int length);
    RichEditTransfer(const RichEditTransfer&) = delete;
    RichEditTransfer& operator=(const RichEditTransfer&) = delete;

    // Loads the file; false when it cannot be opened or read.
    bool ReadWholeFile(const char* path);

    // The stream-in callback: copies up to requested bytes into buffer and
    // stores the number copied in *outCount. Answers 0 on success (0 bytes
    // ends the stream) and non-zero when there is no data at all.
    static int StreamInCallback(void* cookie, unsigned char* buffer, long requested, long* outCount);

    int Remaining() const { return m_remaining; }
    int Count() const { return m_count; }

private:
    const char* m_dataStart = nullptr;
    const char* m_read = nullptr;
    int m_remaining = 0;
    int m_count = 0;
    std::unique_ptr<char[]> m_fileBuffer;
};
