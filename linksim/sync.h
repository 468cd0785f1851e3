#pragma once
// Sync-word detection ("SYNC"): the receiver's sync word, its length and the
// bit errors it tolerates; the word's aperiodic autocorrelation, the chance
// of missing the word at a channel bit error rate, the chance of a false
// detection on random data, and the "Sync" keys of the programming hand-off.

#include "chipdata/design_object.h"
#include "core/containers.h"
#include "core/network/results.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"

#include <cstdint>
#include <string>

// The receiver tolerates at most three bit errors in its sync word.
constexpr int kMaxSyncErrors = 3;

// --- The statistics, for a word of L bits received at bit error rate p.
// P(at most E of the L bits wrong) = sum over i <= E of C(L,i) p^i (1-p)^(L-i);
// E counts up to kMaxSyncErrors.
double SyncDetectionProbability(int wordLength, int errorsAllowed, double p);
// The complement, summed as the binomial tail over i > E so that it stays
// accurate (and never negative) where it is tiny.
double SyncMissProbability(int wordLength, int errorsAllowed, double p);
// Chance that L random bits match the word within E errors: 2^-L times the
// number of words within Hamming distance E (E up to 3).
double SyncFalseDetectionProbability(int wordLength, int errorsAllowed);
// The figures of the false-detection page, as the page shows them: the
// chance of a false detection on random data for each number of errors
// allowed, at one word length.
struct SyncFigures {
    int wordLength = 0;
    double falseDetection[kMaxSyncErrors + 1] = {};
};
SyncFigures ComputeSyncFigures(int wordLength);

// 2L + 1 entries; entry j is the aperiodic autocorrelation at lag |j - L| of
// the word's bits (least significant first) taken as +1 and -1.
Vector<int> SyncAutocorrelation(std::uint64_t word, int wordLength);

// Reads a sync word as typed: "0x" hexadecimal, a leading "0" octal, else
// decimal, in 64 bits whatever the platform's long. False with the message
// for the user when a character is left over or a bit at position L (or 32,
// the stored width) or above is set.
bool ParseSyncWordText(const std::string& text, int wordLength, std::uint32_t& value, std::string& message);

class ELOSync : public ELObject {
public:
    enum Item : int { kDetection = 1, kWordLength = 2, kSyncWord = 3, kErrorsAllowed = 4, kAutoSync = 5 };
    enum Option : int {
        kAutocorrelation = 1,
        kMiss = 2,
        kMissOneError = 3,
        kMissTwoErrors = 4,
        kMissThreeErrors = 5,
        kFalseDetection = 6
    };
    static constexpr std::int32_t kDisabled = 0x10000000;
    static constexpr int kDetectionOn = 1;

    explicit ELOSync(QELDesignContext& context);

    void ConfigureParameters() override;
    int OnUpdate(int itemId) override;
    int ComputeResult(NQResult* result, int arg) override;
    void Recalculate(NQRecalcManager* manager, int force) override;
    // "Sync": "SyncDetect", and with detection on "SyncWord", "Wordlength", "NumErrors".
    void WriteProgrammingKeys(SimpleIniFile& ini) override;

    // Probability that the word arrives with at most "Errors Allowed" errors.
    double DetectionProbability(double p) const;
    // Parses "Sync Word" into the stored value; on failure tells the user
    // (in a pass: once, then as a standing message while the word does not
    // fit) and keeps the previous value.
    bool ParseSyncWord();
    // The autocorrelation of the low L bits, for 12 <= L <= 24.
    void ComputeAutocorrelation();

    bool IsDisabled() const { return (m_flags & kDisabled) != 0; }
    bool DetectionOn() const;
    int WordLength() const;
    int ErrorsAllowed() const;
    std::uint32_t GetSyncWordValue() const { return m_syncValue; }
    const Vector<int>& GetAutocorrelation() const { return m_autocorrelation; }
    // The figures of the last pass.
    const SyncFigures& GetFigures() const { return m_figures; }

    ELModel m_autoSync;
    ELModel m_detection;
    ELDouble m_wordLength;
    ELModel m_syncWord;
    ELDouble m_errorsAllowed;
    NQFormattedTextResult m_probResults;

protected:
    NQResult* CreateResultOnDemand(int index, const NQRange* arg) override;
    // The flags, the sync word's value and its autocorrelation, before the parameters.
    void SerializeLeadingFields(Archive& ar, WORD version) override;

private:
    int FillAutocorrelation(NQRealResult& result) const;
    int FillMissCurves(NQResult& result) const;
    // The "ProbResults" text of the pass's figures (sync_text.cpp).
    int WriteFalseDetection();

    std::uint32_t m_syncValue = 0;
    Vector<int> m_autocorrelation;
    std::int32_t m_flags = 0;
    SyncFigures m_figures;
    NQResult m_autocorrelationPlaceholder;
    NQResult m_missPlaceholder;
};
