#pragma once
// The pictures of the toolbar buttons and the chip button, drawn at start so the
// program carries no image files of unknown origin.

#include <QIcon>

namespace tqv {

enum class ToolPicture { Exit, Open, Save, Download, Read, Auto, Blank, Erase, Prog, Verify, Chip };

QIcon DrawToolIcon(ToolPicture picture);

} // namespace tqv
