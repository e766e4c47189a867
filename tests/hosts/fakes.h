/*
 * Test doubles for the status-window host. Each double appends a readable line for every request
 * to one EventLog that it holds by reference, so the log must outlive them. Each keeps the
 * resulting state in public fields, beside fields that script its answers and failures. The
 * exception-handler pair installs a collector process-wide for as long as an InstalledReports
 * object lives, and locks its list so reports from several threads can be read back.
 */
#pragma once
// Doubles for the host's platform side: a status window shell and an application object that keep the state
// a real platform would keep and write every request to one event log, a status connection whose outcome the
// test chooses, an autostart entry that can fail, and an exception handler that collects reports.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/BrevantDataSnap.h"
#include "app/Principal.h"
#include "app/exception_report.h"

namespace brevant::testing {

// The log that every double of one test writes to, in the order things happened.
using EventLog = std::vector<std::string>;

// These are the names written into log lines, so setText on Clock logs text Label1=10:11:12. The
// fallback is reached only for a value outside the listed enumerators.
inline const char* controlName(app::Control control) {
  switch (control) {
    case app::Control::Clock: return "Label1";
    case app::Control::Database: return "Label2";
    case app::Control::Port: return "Label4";
    case app::Control::Banner: return "Label6";
    case app::Control::Version: return "RzVersionInfoStatus1";
  }
  return "?";
}

inline const char* stateName(app::WindowState state) {
  switch (state) {
    case app::WindowState::Normal: return "normal";
    case app::WindowState::Minimized: return "minimized";
    case app::WindowState::Maximized: return "maximized";
  }
  return "?";
}

class FakeShell final : public app::StatusWindowShell {
 public:
  explicit FakeShell(EventLog& log) : log_(log) {}
  // Destruction is logged too, so a test can check where in the sequence the window went away.
  ~FakeShell() override { log_.push_back("window destroyed"); }

  // What the platform holds.
  std::map<app::Control, std::string> texts;
  // Only the banner starts out visible; any other control has no entry until setVisible is called
  // for it.
  std::map<app::Control, bool> visible{{app::Control::Banner, true}};
  bool window = false;
  app::WindowState state = app::WindowState::Normal;
  bool trayIcon = false;
  int terminateRequests = 0;
  // Scripted answers.
  bool confirmAnswer = false;
  std::string time = "10:11:12";
  std::string path = "C:\\Program Files\\Brevant\\BrevantDataSnap.exe";
  // fileVersion answers only these two names, the empty one included; any other file name gets no
  // version.
  std::map<std::string, std::string> versions{{"", "1.0.5.30"}, {"BrevantDataSnap.exe", "1.0.5.30"}};
  // When set, the matching call throws runtime_error with this text instead of answering.
  std::optional<std::string> timeFailure, pathFailure;  // what timeOfDay / programPath raise

  void setText(app::Control control, std::string_view text) override {
    texts[control] = text;
    log_.push_back(std::string("text ") + controlName(control) + "=" + std::string(text));
  }
  void setVisible(app::Control control, bool shown) override {
    visible[control] = shown;
    log_.push_back(std::string(shown ? "show " : "hide ") + controlName(control));
  }
  bool windowVisible() const override { return window; }
  // The log line carries the window state at the moment of showing, so the order of setWindowState
  // and showWindow shows in the log.
  void showWindow() override {
    window = true;
    log_.push_back(std::string("window shown ") + stateName(state));
  }
  void hideWindow() override {
    window = false;
    log_.push_back("window hidden");
  }
  void setWindowState(app::WindowState newState) override {
    state = newState;
    log_.push_back(std::string("state ") + stateName(newState));
  }
  void bringToFront() override { log_.push_back("front"); }
  void setTrayIconVisible(bool shown) override {
    trayIcon = shown;
    log_.push_back(shown ? "tray shown" : "tray hidden");
  }
  void showBalloon(std::string_view title, std::string_view text) override {
    log_.push_back("balloon [" + std::string(title) + "] " + std::string(text));
  }
  void showMessage(std::string_view text) override { log_.push_back("message " + std::string(text)); }
  bool confirm(std::string_view question) override {
    log_.push_back("confirm " + std::string(question));
    return confirmAnswer;
  }
  void terminate() override {
    ++terminateRequests;
    log_.push_back("terminate");
  }
  std::string timeOfDay() override {
    if (timeFailure) throw std::runtime_error(*timeFailure);
    return time;
  }
  std::optional<std::string> fileVersion(std::string_view fileName) override {
    const auto found = versions.find(std::string(fileName));
    if (found == versions.end()) return std::nullopt;
    return found->second;
  }
  std::string programPath() override {
    if (pathFailure) throw std::runtime_error(*pathFailure);
    return path;
  }

 private:
  EventLog& log_;
};

class FakeStatusConnection final : public app::StatusConnection {
 public:
  explicit FakeStatusConnection(EventLog& log) : log_(log) {}

  std::optional<std::string> failure;  // what open() raises, if anything
  bool isConnected = false;
  std::vector<settings::ConnectionParams> opened;

  // The params are recorded and the attempt logged before the scripted failure is raised. A failed
  // open therefore still appears in opened and in the log, but leaves isConnected unchanged.
  void open(const settings::ConnectionParams& params) override {
    opened.push_back(params);
    log_.push_back("open " + params.value("Database"));
    if (failure) throw std::runtime_error(*failure);
    isConnected = true;
  }
  bool connected() const override { return isConnected; }
  // It logs on every call, whether or not a connection was open.
  void close() noexcept override {
    isConnected = false;
    log_.push_back("connection closed");
  }

 private:
  EventLog& log_;
};

class FakeAutostart final : public app::AutostartEntry {
 public:
  explicit FakeAutostart(EventLog& log) : log_(log) {}
  bool fail = false;
  // A failing write throws the same message RunKeyAutostart gives and logs nothing.
  void write(const std::string& programPath) override {
    if (fail) throw settings::ERegistryException("Failed to set data for 'BrevantDataSnap'");
    log_.push_back("autostart " + programPath);
  }

 private:
  EventLog& log_;
};

// Collects reports instead of showing them; installed for the lifetime of the object.
class CollectedReports final : public app::ExceptionHandler {
 public:
  // The log is optional; with null, reports are only collected.
  explicit CollectedReports(EventLog* log = nullptr) : log_(log) {}
  // The lock is taken because reports may arrive from several threads at once.
  void showException(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    texts_.push_back(text);
    if (log_) log_->push_back("error box " + text);
  }
  // A copy is returned under the lock, so the caller's vector stays valid while other threads keep
  // reporting.
  std::vector<std::string> texts() const {
    const std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  EventLog* log_;
};

class InstalledReports {
 public:
  // The collector is installed at construction, and at destruction the process-wide handler is set
  // to null.
  explicit InstalledReports(EventLog* log = nullptr) : reports_(std::make_shared<CollectedReports>(log)) {
    app::setExceptionHandler(reports_);
  }
  ~InstalledReports() { app::setExceptionHandler(nullptr); }
  std::vector<std::string> texts() const { return reports_->texts(); }

 private:
  // Shared ownership lets the installed handler and this object both hold the collector, so
  // texts() can read it while it is installed.
  std::shared_ptr<CollectedReports> reports_;
};

}  // namespace brevant::testing
