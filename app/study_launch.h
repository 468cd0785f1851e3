#pragma once
// Runs a sweep or tolerance study of an open design from the user interface:
// the study works on private copies of the design (its stored bytes) on
// worker threads, as many as Tools > Options sets, while the progress meter
// counts the samples; Cancel stops it at the samples done. The design itself
// is not touched: the caller hands the outcome to it.

#include "design/design_study.h"

#include <functional>

class QELStudioDoc;
class ProgressDialog;

// The program's setting of the workers a run in the window takes, and its
// value: 0 for one per core.
inline constexpr const char* kStudyWorkersSetting = "Study Workers";
int StudyWorkersSetting();

// Answers when the run has ended, finished or cancelled (the outcome says
// which). progress: the meter shown meanwhile (none: no meter, no Cancel).
// watch, when given, is called on the user-interface thread at every look at
// the run (tests).
StudyOutcome RunStudyWithProgress(QELStudioDoc& document, const DesignStudy& study, ProgressDialog* progress,
                                  const std::function<void(int done, int total)>& watch = {});
