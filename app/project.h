#pragma once
// Project files: one file that captures a whole job (the chip, its profile values, the
// checksums, the serial-number, burn-control and timing settings, and the data of the
// working range), and the two commands of the Project menu that save and load it.

#include <string>

namespace tqv {

class Station;
class ProjectReader;

// "Save to Brenik Project": the save dialog, the file, the confirmation.
void SaveToBrenikProjectClick(Station& st);
// "Open Brenik Project": the open dialog, then LoadBrenikProject.
void LoadFromBrenikProjectClick(Station& st);
// The load command after its dialog: also what a project named on the command line
// runs once the program has started.
void LoadBrenikProject(Station& st, const std::string& path);

// Writes the job as it stands to path, replacing an older file only once the new one
// is complete. Throws CommandError, before anything is written, for a job whose range
// or chip size does not fit the data buffer; FileError when writing fails.
void SaveProjectFile(Station& st, const std::string& path);
// Reads path whole and, only when all of it is sound, puts it into the chip, the
// panel and the buffer in one step; returns whether it did. A file that is not a
// project, or has no data mark, writes its line and changes nothing. A file that ends
// early or holds a chip size or range the buffer cannot take throws FileError or
// CommandError, also without changing anything.
bool LoadProjectFile(Station& st, const std::string& path);
// The same over any source of bytes.
bool LoadProject(Station& st, ProjectReader& in);
// The load command's last step: the chip-range report when the project chose a chip.
void ReportProjectLoad(Station& st);

void WireProjectCommands(Station& st);

} // namespace tqv
