#pragma once
// Every text the program shows or logs, in both editions, in one place. Code names a
// message; it never repeats the literal. Texts are the operators' own, misspellings and
// all: scripts and habits on the production line depend on them.
//
// Format strings follow the program's conventions (see core/format.h): %x prints
// upper-case hexadecimal, a precision such as %0.2x gives that many digits at least.

#include "core/edition.h"

namespace tqv {

struct Message {
    const char* en;
    const char* cn;
    constexpr const char* operator()(Edition e) const { return e == Edition::English ? en : cn; }
};

// A message that both editions show alike.
constexpr Message Same(const char* both) { return Message{both, both}; }

namespace msg {

// ---- start-up, main window, information log -----------------------------------------
inline constexpr Message AppTitle = Same("TolvanQV-Zeza  Flash Programmer");
inline constexpr Message MainCaption = Same("TolvanQV-Zeza Flash Programmer");
inline constexpr Message DevicePanelStart = Same("Device = ??????");
inline constexpr Message FirmwareMissingLine = Same("File of \"TLxQVZeza.TFR\" not Found!");
inline constexpr Message FirmwareMissingBox{"File \"TLxQVZeza.TFR\" not found, please confirm!",
                                            "文件\"TLxQVZeza.TFR\"没有找到，请确认！"};
inline constexpr Message Greeting = Same("Hello TolvanQV-Zeza User! ----- %s");
inline constexpr Message VoltageStart = Same("3.3V Interface is selected!");
// Saving the information pane: the file's path, then the system's reason.
inline constexpr Message CannotCreateFile = Same("Cannot create file \"%s\". %s");
inline constexpr Message CannotWriteFile = Same("Cannot write file \"%s\". %s");


// ---- chip catalogue, chip selection, chip settings ------------------------------------



// ---- data buffer, files, reports --------------------------------------------------------



// ---- link: ports, discovery, requests, serial numbers -----------------------------------



// ---- simulated programmer and tools -----------------------------------------------------



} // namespace msg
} // namespace tqv
