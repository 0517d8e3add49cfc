#pragma once
#include <cstddef>
#include <string>

namespace tqv {

// Writes size bytes to path through a temporary file in the same directory, renamed
// over the target only once everything is written: a failed write never leaves a
// truncated file where a good one stood. The file is synced to the disk before the
// rename and the directory after it, so a power cut leaves the old file or the new one,
// never an empty or short one. A replaced file keeps its access rights. A name that is
// a symbolic link (or a chain of them) replaces the file at its end, beside it, so the
// links keep pointing at the new contents; a link to nothing creates its target.
// Throws FileError naming the path and the system's reason.
void ReplaceFileAtomically(const std::string& path, const void* data, size_t size);

} // namespace tqv
