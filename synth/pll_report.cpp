#include "synth/pll_report.h"

#include "core/network/results.h"

PLLReport::PLLReport(QELDesignContext& context) : ELObject(context, "Report"), m_table(kTableRows) {
    static const double kOffsets[kTableRows] = {100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
    for (int i = 0; i < kTableRows; ++i)
        m_table[i].offset = kOffsets[i];
}

PLLReport::~PLLReport() = default;

void PLLReport::UpdateChangeMask() {
    m_changeMask |= m_changeFlags;
}

void PLLReport::Recalculate(NQRecalcManager*, int) {
    WriteReport();
}

void PLLReport::WriteReport() {}

std::string PLLReport::BuildReportText() const {
    return {};
}

bool PLLReport::StoreFigure(ReportFigure& figure, double value) {
    if (m_mode == 0 || m_mode == 1) {
        figure.valid = 1;
        figure.value = value;
        return true;
    }
    return false;
}

void PLLReport::SetLockTime(ReportFigure& figure, double seconds) {
    StoreFigure(figure, seconds);
}

void PLLReport::SetFreqLockTime1(double seconds) {
    SetLockTime(m_freqLock[0], seconds);
}
void PLLReport::SetFreqLockTime2(double seconds) {
    SetLockTime(m_freqLock[1], seconds);
}
void PLLReport::SetPhaseLockTime1(double seconds) {
    SetLockTime(m_phaseLock[0], seconds);
}
void PLLReport::SetPhaseLockTime2(double seconds) {
    SetLockTime(m_phaseLock[1], seconds);
}
void PLLReport::SetLockDetectTime(double seconds) {
    SetLockTime(m_lockDetect, seconds);
}

void PLLReport::SetTransientRun(double startFrequency, double targetFrequency, double stopTime, int kind) {
    m_startFrequency = startFrequency;
    m_targetFrequency = targetFrequency;
    m_stopTime = stopTime;
    m_transientKind = kind;
}

void PLLReport::ClearLockTimes() {
    if (m_mode != 0 && m_mode != 1) return;
    for (ReportFigure* f : {&m_freqLock[0], &m_freqLock[1], &m_phaseLock[0], &m_phaseLock[1], &m_lockDetect})
        f->valid = 0;
}

std::string PLLReport::FigureLabel(int) const {
    return {};
}

NQResult* PLLReport::CreateResultOnDemand(int, const NQRange*) {
    return nullptr;
}
