#pragma once
// The program's name and version, said alike by --version, the About box,
// the splash window, the PDF's creator and the Report's heading.

#define QEL_PROGRAM_VERSION "1.00.01"

inline constexpr const char* kProgramName = "CVN QEL Design Studio";
inline constexpr const char* kProgramVersion = QEL_PROGRAM_VERSION;
// The name and version as the About box shows them.
inline constexpr const char* kProgramTitleAndVersion = "CVN QEL Design Studio " QEL_PROGRAM_VERSION;
