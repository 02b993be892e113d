// EOSFileError: a file the system would not create, write or rename, with the system's error number
// (errno) and the file's path.
//
// Raised by the code that writes files outside this layer's functions, through a library's file
// I/O or its own system calls (archives, workbooks, text exports), so that whoever tells the user
// can read the cause from the number (a full disk, a folder this computer may not write) without
// parsing a message. The message is the whole text for logs and error lists and names the file:
//
//   throw EOSFileError("Cannot write " + target + ": " + std::strerror(err), target, err);
//
// A std::system_error of the generic category: what() is the message as given (not followed by
// the system's text a second time), and code() is errno, 0 where the system gave none (a damaged
// archive, say). Copying never throws.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tb {

class EOSFileError : public std::system_error {
 public:
  EOSFileError(const std::string& message, const std::string& path, int errorNumber)
      : std::system_error(errorNumber, std::generic_category(), message),
        message_(message),
        path_(std::make_shared<const std::string>(path)) {}

  const char* what() const noexcept override { return message_.what(); }
  // The file as the failing call named it ("" when the failure is not tied to one file).
  const std::string& Path() const noexcept { return *path_; }

 private:
  std::runtime_error message_;
  std::shared_ptr<const std::string> path_;
};

}  // namespace tb
