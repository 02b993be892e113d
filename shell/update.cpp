/*
 * Asks the update service for the latest version, offers the download of a newer one, and starts
 * the snapshot program and the web pages, all reached as registered tools. CheckForUpdate fetches
 * the version text, compares it with ProgramVersion and hands a newer one to DownloadUpdate. Both
 * kinds of transfer get their common options from NewTransfer, but they fail differently:
 * HttpGetText throws ETransferError, while HttpDownloadFile returns false. The service address is
 * worked out anew for each request, so a changed override takes effect at once.
 */
#include "shell/update.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/programs.h"
#include "app/helpers/uihelp.h"
#include "app/services/moduleaccess.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "shell/dispatch.h"
#include "shell/main.h"
#include "shell/mainrules.h"

namespace tb::shell {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUpdateUrlSetting = "TALLOBREMO_UPDATE_URL";
constexpr const char* kBuiltInUpdateUrl = "https://www.tallo.com.my";
constexpr long kConnectTimeoutSeconds = 15;
// These two limit the whole transfer, connecting included: one minute for a text, half an hour for
// the update file.
constexpr long kTextTimeoutSeconds = 60;
constexpr long kDownloadTimeoutSeconds = 1800;

// Empty means that no override is set.
std::string& AddressOverride() {
  static std::string address;
  return address;
}

// A type of its own lets callers turn transfer failures into their own messages while other
// exceptions pass through.
class ETransferError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TCurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

std::unique_ptr<CURL, TCurlDeleter> NewTransfer(const std::string& url, long timeoutSeconds) {
  // Global initialisation runs once and its result is kept, so after a failure each later transfer
  // is refused as well.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) throw ETransferError("The HTTP client could not be initialised");
  std::unique_ptr<CURL, TCurlDeleter> c(curl_easy_init());
  if (!c) throw ETransferError("The HTTP client could not be initialised");
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  // Only the web protocols, also across redirects.
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 5L);
  // Makes an HTTP status of 400 or above an error. Without it the server's "not found" page would
  // count as a good reply, and DownloadUpdate could not tell that the update file is missing.
  curl_easy_setopt(c.get(), CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for its timeouts, which could disturb the rest of the
  // process.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, timeoutSeconds);
  return c;
}

// libcurl takes a return value other than the number of bytes it passed as a write error and stops
// the transfer.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
  // libcurl passes a size of 1, so the items written are bytes. If 16384 bytes arrive and the disk
  // takes 4096, the result is 4096 and the transfer ends with an error.
  return std::fwrite(data, size, count, static_cast<std::FILE*>(target)) * size;
}

void Perform(CURL* c) {
  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) throw ETransferError(curl_easy_strerror(rc));
}

std::string UpdateFolder() { return ProgramDir + "/update"; }

// Hides the main window for the download and shows it again in every case.
struct THiddenMain {
  // Set only when this object did the hiding, so a window that was already hidden is not shown
  // afterwards.
  bool hidden = false;
  THiddenMain() {
    if (frmMain != nullptr && frmMain->Visible()) {
      frmMain->Hide();
      hidden = true;
    }
  }
  ~THiddenMain() {
    // The pointer is tested again because the form may have gone since the constructor ran.
    if (hidden && frmMain != nullptr) frmMain->Show();
  }
  THiddenMain(const THiddenMain&) = delete;
  THiddenMain& operator=(const THiddenMain&) = delete;
};

// Step 7 of the check: the download of a newer version's update file.
void DownloadUpdate(const std::string& latest) {
  const std::string folder = UpdateFolder();
  const std::string target = folder + "/" + kUpdateFileName;
  const std::string url = UpdateServiceAddress() + "/patches/" + kUpdateFileName;
  // The file must be there before the user is asked; its body is not kept.
  HttpGetText(url);
  if (MessageBox("Version " + latest + " is available. Do you wish to download it?", "Confirm",
                 TMsgDlgType::Confirmation, mbYesNo, TModalResult::No) != TModalResult::Yes) {
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    // The error code is not examined here; the second directory check decides, so a folder that
    // someone else made in the meantime is accepted.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder)) {
      ShowWarning(SCannotCreateDirectory);
      return;
    }
  }
  // symlink_status looks at the link itself, so a link whose target is gone is still found and
  // removed.
  if (fs::exists(fs::symlink_status(target, ec))) {
    ec.clear();
    if (!fs::remove(target, ec) || ec) {
      ShowWarning(SOldUpdateLocked);
      return;
    }
  }
  {
    // The inner scope ends before the result is reported, so the main window is back when the
    // message appears.
    THiddenMain hidden;
    // The return value is not needed: the old file was removed above and a failed transfer removes
    // its partial file, so a file found below is the new one.
    HttpDownloadFile(url, target);
  }
  if (fs::is_regular_file(target, ec)) {
    ShowInformation("The update file has been successfully downloaded to " + folder +
                    ".\nClose this program and run the update file after checking that no one "
                    "else is using TALLO BREMO.");
  } else {
    ShowWarning(SUpdateNotDownloaded);
  }
}

}  // namespace

// The override wins over the environment variable, and that over the built-in address; an empty
// variable counts as unset. Trailing slashes are dropped because callers append paths that begin
// with one.
std::string UpdateServiceAddress() {
  std::string address = AddressOverride();
  if (address.empty()) {
    const char* value = std::getenv(kUpdateUrlSetting);
    address = value != nullptr && *value != '\0' ? value : kBuiltInUpdateUrl;
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

void SetUpdateServiceAddress(const std::string& address) { AddressOverride() = address; }

// Returns the complete body or throws; text received before a failure is discarded.
std::string HttpGetText(const std::string& url) {
  auto c = NewTransfer(url, kTextTimeoutSeconds);
  std::string body;
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &body);
  Perform(c.get());
  return body;
}

bool HttpDownloadFile(const std::string& url, const std::string& path) {
  // Opening for writing empties an existing file before the transfer starts, so a failure does not
  // bring the old content back.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = false;
  try {
    auto c = NewTransfer(url, kDownloadTimeoutSeconds);
    curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, f);
    ok = curl_easy_perform(c.get()) == CURLE_OK;
  } catch (const ETransferError&) {
    ok = false;
  }
  // fclose stands first so that it runs after a failed transfer too. Its result counts because
  // buffered data may be written only now, and a full disk would show up here.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    // A partial file must not pass for the update.
    std::error_code ec;
    fs::remove(path, ec);
  }
  return ok;
}

// The first part that differs decides. From 2024.07.16 to 2024.08.01 the years are equal and 08 is
// greater than 07, so the result is true and the days are not compared. Equal versions give false.
bool IsNewerVersion(std::string_view current, std::string_view latest) {
  const TVersionParts a = SplitVersion(current);
  const TVersionParts b = SplitVersion(latest);
  for (const auto& [mine, theirs] : {std::pair{&a.First, &b.First}, std::pair{&a.Second, &b.Second},
                                     std::pair{&a.Third, &b.Third}}) {
    if (*mine != *theirs) return *theirs > *mine;
  }
  return false;
}

void CheckForUpdate() {
  std::string latest;
  const int busy = ShowBusyWindow(SCheckingVersion);
  try {
    const std::string reply = HttpGetText(UpdateServiceAddress() + "/myprg/getvoskver.php");
    // The first character is a status: "12024.08.01" means success and version 2024.08.01. After
    // another status the rest of the reply is the text shown to the user.
    if (!reply.empty() && reply[0] == '1') {
      latest = reply.substr(1);
    } else {
      // The busy window is closed on each path before a message opens.
      CloseBusyWindow(busy);
      ShowWarning(reply.empty() ? reply : reply.substr(1));
      return;
    }
  } catch (const ETransferError&) {
    CloseBusyWindow(busy);
    ShowError(SConnectionProblem);
    return;
  }
  CloseBusyWindow(busy);
  // Line ends sent after the version would otherwise go into the comparison and the messages.
  std::erase_if(latest, [](char ch) { return ch == '\r' || ch == '\n'; });
  if (latest.empty()) return;
  if (!IsNewerVersion(ProgramVersion, latest)) {
    ShowInformation(SUpToDate);
    return;
  }
  try {
    // The file is requested once before the question, so a missing one is reported here without
    // the user being asked. Directory checks that throw end in the same message.
    DownloadUpdate(latest);
  } catch (const ETransferError&) {
    ShowError("Version " + latest + " of the update file is not available");
  } catch (const fs::filesystem_error&) {
    ShowError("Version " + latest + " of the update file is not available");
  }
}

void StartSnapshot() {
  // The program file is looked for before the access right is checked, so a missing program is
  // reported to users without the right too.
  const std::string program = ProgramDir + "/" + kSnapshotProgram;
  std::error_code ec;
  if (!fs::is_regular_file(program, ec)) {
    ShowError(SSnapshotNotFound);
    return;
  }
  if (!CheckModuleAccess(code::StartSnapshotProgram, false, "")) return;
  // Each parameter is one argument (no command line to quote): a company name with blanks or
  // quotes stays literal.
  if (!StartDetachedProcess({program, "/datadir=" + DataPath, "/coname=" + CompanyDisplayName,
                             "/prgname=BREMO",
                             "/sauce=calljoqss-2"},
                            false)) {
    ShowError(SSnapshotNotFound);
  }
}

void OpenWhatsNewPage() { OpenWithDesktop(UpdateServiceAddress() + "/joqnew.htm"); }

// The slash is added back because UpdateServiceAddress strips it.
void OpenWebSite() { OpenWithDesktop(UpdateServiceAddress() + "/"); }

// The screen registry passes a number to its handlers; these tools have no use for it and ignore
// it.
void RegisterUpdateTools() {
  RegisterScreen("tool:UpdateCheck", [](int32_t) { CheckForUpdate(); });
  RegisterScreen("tool:Snapshot", [](int32_t) { StartSnapshot(); });
  RegisterScreen("tool:WhatsNew", [](int32_t) { OpenWhatsNewPage(); });
  RegisterScreen("tool:WebSite", [](int32_t) { OpenWebSite(); });
}

}  // namespace tb::shell
