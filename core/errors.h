#pragma once
#include <stdexcept>
#include <string>

namespace tqv {

// Errors that end the command that met them. The handler boundary in app/ catches
// them and shows what() in an error message box; the program goes on.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An operator's number text that is not an integer.
struct ConversionError : CommandError {
    using CommandError::CommandError;
};

// A file that cannot be opened, read or written; what() carries the system's reason.
struct FileError : CommandError {
    using CommandError::CommandError;
};

// A serial port that cannot be opened; what() names the port and the reason.
struct SerialError : CommandError {
    using CommandError::CommandError;
};

} // namespace tqv
