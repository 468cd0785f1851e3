/*
 * Tests RichTextReport, which builds RTF text in a growing buffer. Begin writes the Arial header,
 * and AddLine wraps each line in font, bold and size codes, escaping its characters. StreamTo
 * hands the buffer to a rich-edit control through RichEditTransfer's static callback.
 * PullingControl stands in for the control and pulls the text in fixed-size requests, while
 * FailingControl refuses, so the message-box path can be checked.
 */
#include "core/rich_text_report.h"

#include "platform/recorders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Begin replaces whatever the buffer held with exactly this text.
const std::string kHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
                            "\\viewkind4\\uc1\\pard\\lang3081\\par";

// Pulls every byte out of a transfer the way a rich-edit control does, in
// requests of a fixed size, counting the callbacks.
class PullingControl : public IRichTextControl {
public:
    explicit PullingControl(long requestSize) : m_requestSize(requestSize) {}
    bool StreamIn(RichEditTransfer& transfer) override {
        // One reusable buffer of the request size receives each callback's bytes.
        std::string chunk(static_cast<std::size_t>(m_requestSize), '\0');
        for (;;) {
            long count = -1;
            ++callbacks;
            // The transfer is passed as the callback's cookie. A nonzero return counts as a failed
            // stream.
            if (RichEditTransfer::StreamInCallback(&transfer, reinterpret_cast<unsigned char*>(chunk.data()),
                                                   m_requestSize, &count) != 0)
                return false;
            // A callback that hands out zero bytes marks the end of the data.
            if (count == 0) return true;
            received.append(chunk.data(), static_cast<std::size_t>(count));
        }
    }
    std::string received;
    int callbacks = 0;

private:
    long m_requestSize;
};

class FailingControl : public IRichTextControl {
public:
    bool StreamIn(RichEditTransfer&) override { return false; }
};

} // namespace

TEST(RichTextReport, BeginWritesTheArialHeader) {
    RichTextReport report;
    report.Append("garbage that Begin discards");
    report.Begin();
    EXPECT_EQ(std::string(report.Text()), kHeader);
}

// A null line still gets the separating blank after the codes and the one before "\par", leaving
// two blanks.
TEST(RichTextReport, NullLineIsAnEmptyParagraphWithTwoBlanksBeforeTheMark) {
    RichTextReport report;
    report.Begin();
    report.AddLine(nullptr);
    EXPECT_EQ(std::string(report.Text()), kHeader + "\\f0\\b0\\fs24  \\par\n");
}

TEST(RichTextReport, HeadingLineUsesTheBoldAndSizeCodesOfTheCaller) {
    RichTextReport report;
    report.Begin();
    // The size code carries its own trailing space, which separates it from the text.
    report.m_sizeCode = "\\fs20 ";
    report.m_boldCode = "\\b";
    report.AddLine("VCO Data");
    report.m_boldCode = "\\b0";
    report.AddLine("  Kv\tx");
    EXPECT_EQ(std::string(report.Text()),
              kHeader + "\\f0\\b\\fs20 VCO Data \\par\n\\f0\\b0\\fs20   Kv\tx \\par\n");
}

// Stops fall at 1300 times 1 to 6; the next one, 9100, is not written.
TEST(RichTextReport, TabStopsEvery1300TwipsBelow9100) {
    RichTextReport report;
    report.AddTabStops();
    EXPECT_STREQ(report.Text(), "\\tx1300\\tx2600\\tx3900\\tx5200\\tx6500\\tx7800");
}

TEST(RichTextReport, UserTextCannotBreakTheDocument) {
    struct Case {
        const char* text;
        const char* rtf;
    };
    const Case cases[] = {
        {"a{b}c", "a\\{b\\}c"},
        {"C:\\path\\par", "C:\\\\path\\\\par"},
        {"}", "\\}"},
        {"\xC2\xB0"
         "C",
         "\\u176?C"},                                // degree sign
        {"\xCE\xA9", "\\u937?"},                     // Greek capital omega (ohm)
        {"\xEF\xBF\xBD", "\\u-3?"},                  // U+FFFD needs the signed 16-bit form
        {"\xF0\x9F\x93\xA1", "\\u-10179?\\u-8991?"}, // U+1F4E1 as a surrogate pair
        {"\xB5V", "\\'b5V"},                         // a stray Latin-1 byte, not UTF-8
        {"\xE2\x82", "\\'e2\\'82"},                  // truncated UTF-8 sequence
    };
    for (const Case& c : cases) {
        RichTextReport report;
        report.AddLine(c.text);
        // Without Begin, the text holds only the formatted line.
        EXPECT_EQ(std::string(report.Text()), std::string("\\f0\\b0\\fs24 ") + c.rtf + " \\par\n") << c.text;
    }
}

TEST(RichTextReport, LongLinesGrowTheBufferAndArriveWholeThroughSeveralCallbacks) {
    RichTextReport report;
    report.Begin();
    const std::string longText(10000, 'x');
    report.AddLine(longText.c_str());
    report.Append("}\n");
    const std::string expected = kHeader + "\\f0\\b0\\fs24 " + longText + " \\par\n}\n";
    EXPECT_EQ(std::string(report.Text()), expected);
    // The capacity leaves room for the terminating byte, and the buffer grows in whole 4096-byte
    // steps.
    EXPECT_GE(report.Capacity(), report.Length() + 1);
    EXPECT_EQ(report.Capacity() % 4096, 0);

    PullingControl control(4096);
    RecordingMessageBox box;
    EXPECT_TRUE(report.StreamTo(&control, &box));
    EXPECT_EQ(control.received, expected);
    // The count is the full chunks, plus one partial chunk, plus the final empty one. This holds
    // only while the length is not a multiple of 4096.
    EXPECT_EQ(control.callbacks, static_cast<int>(expected.size() / 4096) + 2); // last hands out 0 bytes
    EXPECT_TRUE(box.Boxes().empty());
}

TEST(RichTextReport, FailedStreamShowsTheMessageAndAnswersFalse) {
    RichTextReport report;
    report.Begin();
    FailingControl control;
    RecordingMessageBox box;
    EXPECT_FALSE(report.StreamTo(&control, &box));
    ASSERT_EQ(box.Boxes().size(), 1u);
    // On failure, the control's refusal is reported once with a single Ok button.
    EXPECT_EQ(box.Boxes()[0].text, "RichEdit Stream Unsuccessful");
    EXPECT_EQ(box.Boxes()[0].buttons, IMessageBox::Ok);
}

TEST(RichEditTransfer, WithoutDataTheCallbackFails) {
    RichEditTransfer transfer;
    // A failed read leaves no data, so the callback refuses instead of handing out zero bytes.
    EXPECT_FALSE(transfer.ReadWholeFile("/nonexistent/qel/page.rtf"));
    unsigned char buffer[8];
    long count = -1;
    EXPECT_NE(RichEditTransfer::StreamInCallback(&transfer, buffer, 8, &count), 0);
}

TEST(RichEditTransfer, ReadsAWholeFile) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qel_rich_edit_transfer_" + std::to_string(::getpid()) + ".rtf");
    const std::string content = "{\\rtf1 Hello\\par}";
    std::ofstream(path, std::ios::binary) << content;
    RichEditTransfer transfer;
    ASSERT_TRUE(transfer.ReadWholeFile(path.string().c_str()));
    std::filesystem::remove(path);
    // The 17 bytes arrive as 5, 5, 5 and 2, followed by an empty request.
    PullingControl control(5);
    EXPECT_TRUE(control.StreamIn(transfer));
    EXPECT_EQ(control.received, content);
}
