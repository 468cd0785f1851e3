// The names in the programming tool's folder, as "Configure Programming"
// lists them and "Program" looks for its tool (ListProgrammers, the dialog's
// list). The input's first line is the design's chip name, each further line
// a file name made in the folder; a line beginning with '*' makes an
// executable file of the rest. Whatever the names, every tool offered must be
// a plain file name of an executable directly in the folder that matches the
// chip: anything else stops the run.

#include "app/design_document.h"
#include "app/dialogs.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/gui_support.h"

#include <QListWidget>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size && lines.size() <= 64; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back() += static_cast<char>(data[i]);
    }
    return lines;
}

void Check(bool ok, const char* what, const std::string& title) {
    if (ok) return;
    std::fprintf(stderr, "programmer_folder_fuzz: %s: \"%s\"\n", what, title.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::StartApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path folder = fuzz::Home() / "tools";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "sub", ec);
    const std::vector<std::string> lines = Lines(data, size);
    const std::string chip = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string name = lines[i];
        const bool executable = !name.empty() && name.front() == '*';
        if (executable) name.erase(0, 1);
        // A name the file system cannot hold (a '/', a NUL, too long) is no entry.
        if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
            name.size() > 255)
            continue;
        const int fd = ::openat(AT_FDCWD, (folder / name).c_str(),
                                O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, executable ? 0755 : 0644);
        if (fd >= 0) ::close(fd);
    }
    // A tool in a folder below and one beside the folder, which are never
    // offered (made only under a name that stays in those folders).
    if (IsPlainToolName(chip + "Prog") && chip.size() < 200) {
        for (const fs::path& p : {folder / "sub" / (chip + "Prog"), folder.parent_path() / (chip + "Prog")}) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0755);
            if (fd >= 0) ::close(fd);
        }
    }

    const std::string slashed = folder.string() + "/";
    const std::vector<std::string> titles = ListProgrammers(slashed, chip);
    for (const std::string& title : titles) {
        Check(IsPlainToolName(title), "a tool name that is not a plain file name", title);
        Check(NameMatchesChip(title, chip), "a tool that does not match the chip", title);
        // The file "Program" would start: the title itself or with ".exe",
        // whichever is first a regular file this user may run (a folder
        // "sub" beside "sub.exe" leaves "sub.exe").
        bool startable = false;
        for (const std::string& name : {title, title + ".exe"}) {
            struct stat st {};
            const std::string path = (folder / name).string();
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0) {
                startable = true;
                break;
            }
        }
        Check(startable, "a tool that is no executable file of the folder", title);
    }
    DialogConfigureProgramming dialog;
    dialog.SetValues(QString::fromStdString(slashed),
                     titles.empty() ? QString() : QString::fromStdString(titles.back()), chip);
    Check(dialog.List()->count() == static_cast<int>(titles.size()), "a list that differs from the search",
          chip);
    dialog.Programmer();
    fs::remove_all(folder, ec);
    if (IsPlainToolName(chip + "Prog")) fs::remove(folder.parent_path() / (chip + "Prog"), ec);
    return 0;
}
