#include "linksim/sync.h"

#include "chipdata/design_context.h"
#include "chipdata/simple_ini_file.h"
#include "core/network/result_display.h"
#include "core/numbers/range.h"
#include "linksim/link_common.h"
#include "platform/format.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {
// The longest word the statistics and the autocorrelation take: a word
// length read from a damaged record is cut to it, so that no sum runs over
// millions of bits.
constexpr int kLongestWord = 64;
constexpr double kWordLengthChoices[] = {12, 16, 20, 24};
constexpr double kErrorChoices[] = {0, 1, 2, 3};

// C(n, k) for a word of n <= 64 bits. Each step's product is a whole
// multiple of i, so the division is exact: for the word lengths offered the
// result is the exact integer, and no step can overflow, whatever k.
double Binomial(int n, int k) {
    if (k < 0 || k > n) return 0;
    double c = 1;
    for (int i = 1; i <= k; ++i)
        c = c * (n - k + i) / i;
    return c;
}

// C(L,i) p^i q^(L-i).
double BinomialTerm(int L, int i, double p) {
    return Binomial(L, i) * std::pow(p, i) * std::pow(1.0 - p, L - i);
}

int WordBits(int L) {
    return std::clamp(L, 0, kLongestWord);
}

int ClampErrors(int e) {
    return std::clamp(e, 0, kMaxSyncErrors);
}
} // namespace

double SyncDetectionProbability(int L, int E, double p) {
    L = WordBits(L);
    const int top = std::min(ClampErrors(E), L);
    double sum = 0;
    for (int i = 0; i <= top; ++i)
        sum += BinomialTerm(L, i, p);
    return sum;
}

double SyncMissProbability(int L, int E, double p) {
    L = WordBits(L);
    double sum = 0;
    for (int i = ClampErrors(E) + 1; i <= L; ++i)
        sum += BinomialTerm(L, i, p);
    return sum;
}

double SyncFalseDetectionProbability(int L, int E) {
    L = WordBits(L);
    double words = 0;
    for (int i = 0; i <= std::min(ClampErrors(E), L); ++i)
        words += Binomial(L, i);
    return words * std::ldexp(1.0, -L);
}

Vector<int> SyncAutocorrelation(std::uint64_t word, int L) {
    L = WordBits(L);
    Vector<int> out(2 * L + 1);
    auto s = [&](int i) { return ((word >> i) & 1U) ? 1 : -1; };
    for (int j = 0; j <= 2 * L; ++j) {
        const int lag = std::abs(j - L);
        int sum = 0;
        for (int k = 0; k + lag < L; ++k)
            sum += s(k) * s(k + lag);
        out[j] = sum;
    }
    return out;
}

bool ParseSyncWordText(const std::string& text, int L, std::uint32_t& value, std::string& message) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(begin, &end, 0);
    const bool overflow = errno == ERANGE;
    if (end && *end != '\0') {
        // The whole first character; a byte that begins none (a stored word
        // may hold any byte) or a control character is shown as its code.
        const std::string_view rest(end);
        char32_t cp = 0;
        const int n = DecodeUtf8(reinterpret_cast<const unsigned char*>(rest.data()), rest.size(), cp);
        message = Format("Unexpected character \"%s\" in Sync Word\nSync word should be entered as:\n"
                         "  \"0x1234\" for HEX\n  \"1234\" for base 10\n  \"01234\" for octal",
                         PrintableText(rest.substr(0, n > 0 ? static_cast<std::size_t>(n) : 1)).c_str());
        return false;
    }
    // The stored word has 32 bits: a longer word cannot be kept either.
    const int bits = std::clamp(L, 0, 32);
    const std::uint64_t word = parsed;
    if (overflow || (word >> bits) != 0) {
        message = Format("Sync Word has more than %d bits\nExtra bits ignored", L);
        return false;
    }
    value = static_cast<std::uint32_t>(word);
    return true;
}

// ---- the object ----

ELOSync::ELOSync(QELDesignContext& context)
    : ELObject(context, "SYNC"), m_probResults("ProbResults", this, kFalseDetection),
      m_autocorrelationPlaceholder(this, "AutoCorrelation", kAutocorrelation, 0),
      m_missPlaceholder(this, "ProbabilityMiss", kMiss, 0) {
    AddParameter(m_autoSync, "Auto Sync", kAutoSync, 0, kNotStored);
    AddParameter(m_detection, "Sync Detection", kDetection, 1);
    AddParameter(m_wordLength, "Word Length", kWordLength, 1);
    AddParameter(m_syncWord, "Sync Word", kSyncWord, 1);
    AddParameter(m_errorsAllowed, "Errors Allowed", kErrorsAllowed, 1);
    SetTemplateVariableChangeFlag(1);
    AddChildReference(&m_autocorrelationPlaceholder);
    AddChildReference(&m_missPlaceholder);
    AddChildReference(&m_probResults);
}

void ELOSync::ConfigureParameters() {
    m_wordLength.SetChoices(4, kWordLengthChoices);
    m_errorsAllowed.SetChoices(4, kErrorChoices);
}

bool ELOSync::DetectionOn() const {
    return const_cast<ELModel&>(m_detection).GetSelectedId() != 0;
}

int ELOSync::WordLength() const {
    return TruncatedInt(m_wordLength.Value());
}

int ELOSync::ErrorsAllowed() const {
    return TruncatedInt(m_errorsAllowed.Value());
}

int ELOSync::OnUpdate(int itemId) {
    // A word that does not read as hexadecimal is refused.
    if (itemId == kSyncWord && !ParseSyncWord()) return 0;
    return ELObject::OnUpdate(itemId);
}

bool ELOSync::ParseSyncWord() {
    std::string message;
    if (!ParseSyncWordText(m_syncWord.NQStringSource::GetText(), WordLength(), m_syncValue, message)) {
        // A word the length no longer holds stays so through every later
        // pass: said once, then standing until it fits again.
        ShowStandingMessage(message, kSyncWord);
        return false;
    }
    WithdrawMessages(kSyncWord);
    return true;
}

void ELOSync::ComputeAutocorrelation() {
    const int L = WordLength();
    if (L < 12 || L > 24) return;
    const std::uint32_t low = m_syncValue & ((1U << L) - 1U);
    m_autocorrelation = SyncAutocorrelation(low, L);
}

double ELOSync::DetectionProbability(double p) const {
    return SyncDetectionProbability(WordLength(), ErrorsAllowed(), p);
}

void ELOSync::Recalculate(NQRecalcManager*, int) {
    if (DesignChanged()) {
        const bool txOnly = IsLeftOutOfDesign();
        m_flags = txOnly ? (m_flags | kDisabled) : (m_flags & ~kDisabled);
        m_autoSync.ShowRow(!txOnly);
    }
    if (IsDisabled()) {
        // A transmitter-only design has no sync word to fault.
        WithdrawMessages(kSyncWord);
        return;
    }
    ParseSyncWord();
    ComputeAutocorrelation();
    m_figures = ComputeSyncFigures(WordLength());
}

NQResult* ELOSync::CreateResultOnDemand(int index, const NQRange*) {
    if (index == kAutocorrelation) {
        auto* r = new NQRealResult(kAutocorrelation, "AutoCorrelation", this, -1);
        r->SetRange(new NQLinearRange(-12, 12, 25));
        r->m_xLabel = "Offset";
        r->m_yLabel = "Autocorrelation";
        return r;
    }
    if (index == kMiss) {
        auto* r = new NQRealResult(kMiss, "ProbabilityMiss", this, -1);
        auto* range = new NQLogarithmicRange(1e-5, 0.1, 10);
        r->SetRange(range);
        r->m_xLabel = "Channel BER";
        r->m_yLabel = "Probability of Sync Miss";
        // The plot's legend names each curve by its second label.
        r->m_label = "0 Errors";
        r->m_secondLabel = r->m_label;
        r->m_displayFlags |= kPlotYRangeFromResult | kPlotXNoMultipliers | kPlotYNoMultipliers |
                             kPlotLegendShown | kPlotYLogarithmic;
        r->m_yFirst = 1e-5;
        r->m_ySecond = 1.0;
        const char* names[] = {"1 Error", "2 Errors", "3 Errors"};
        for (int i = 0; i < 3; ++i) {
            auto* c = new NQRealResult(kMissOneError + i, "ProbabilityMiss", this, 0);
            c->m_label = names[i];
            c->m_secondLabel = names[i];
            r->AddCompanion(c);
        }
        return r;
    }
    return nullptr;
}

int ELOSync::ComputeResult(NQResult* result, int) {
    if (IsDisabled()) return 0;
    switch (result->m_index) {
    case kAutocorrelation:
        return FillAutocorrelation(static_cast<NQRealResult&>(*result));
    case kMiss:
        return FillMissCurves(*result);
    case kFalseDetection:
        return WriteFalseDetection();
    default:
        return 0;
    }
}

SyncFigures ComputeSyncFigures(int wordLength) {
    SyncFigures figures;
    figures.wordLength = wordLength;
    for (int e = 0; e <= kMaxSyncErrors; ++e)
        figures.falseDetection[e] = SyncFalseDetectionProbability(wordLength, e);
    return figures;
}

int ELOSync::FillAutocorrelation(NQRealResult& r) const {
    // The stored vector may come from a file whose word length differs from
    // "Word Length": its own length decides the range.
    const int n = m_autocorrelation.count;
    if (n < 1) return 0;
    const int half = (n - 1) / 2;
    const int points = 2 * half + 1;
    r.SetRange(new NQLinearRange(-half, half, points));
    r.m_values.dimension(points);
    for (int i = 0; i < points; ++i)
        r.m_values[i] = std::abs(m_autocorrelation[i]);
    return 1;
}

int ELOSync::FillMissCurves(NQResult& primary) const {
    const int L = WordLength();
    NQRange* range = primary.GetRange();
    if (!range) return 0;
    const int n = range->GetCount();
    NQResult* curve = &primary;
    for (int errors = 0; errors <= kMaxSyncErrors && curve; ++errors, curve = curve->m_pNextCompanion) {
        auto& r = static_cast<NQRealResult&>(*curve);
        r.m_state = 1;
        r.m_values.dimension(n);
        for (int i = 0; i < n; ++i)
            r.m_values[i] = SyncMissProbability(L, errors, range->ValueAt(i));
    }
    return 1;
}

void ELOSync::SerializeLeadingFields(Archive& ar, WORD) {
    if (ar.IsStoring()) {
        ar << m_flags << static_cast<std::int32_t>(m_syncValue);
    } else {
        std::int32_t value = 0;
        ar >> m_flags >> value;
        m_syncValue = static_cast<std::uint32_t>(value);
    }
    m_autocorrelation.Serialize(ar);
}

void ELOSync::WriteProgrammingKeys(SimpleIniFile& ini) {
    ini.SetSection("Sync");
    if (const_cast<ELModel&>(m_detection).GetSelectedId() == kDetectionOn) {
        ini.SetInt("SyncDetect", 1);
        ini.SetString("SyncWord", m_syncWord.NQStringSource::GetText().c_str());
        ini.SetInt("Wordlength", m_wordLength.NearestChoiceIndex());
        ini.SetString("NumErrors", m_errorsAllowed.NQStringSource::GetText().c_str());
    } else {
        ini.SetInt("SyncDetect", 0);
    }
    ini.ClearSection();
}
