/*
 * Implements the Windows application object and starts the program with it. runWindowsHost builds
 * the per-user registry, secret protector, account settings and autostart, then hands them to
 * app::BrevantDataSnap together with a WindowsApplication. setTitle installs a box-based exception
 * handler. createStatusWindow gives that handler the window that may own its boxes, and detach
 * takes it away again.
 */
#include "hosts/windows/windows_application.h"

#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "app/exception_report.h"
#include "hosts/windows/status_window.h"
#include "hosts/windows/styled_box.h"
#include "hosts/windows/win_text.h"
#include "platform/user_store.h"
#include "settings/account_settings.h"

namespace brevant::hosts {
namespace {

// The default exception handler's box: captioned with the title, an error icon and OK. On the user-interface
// thread it is modal to the status window while that is on screen; on any other thread it has no owner and
// holds only its own thread.
class BoxExceptionHandler final : public app::ExceptionHandler {
 public:
  BoxExceptionHandler(std::wstring title, DWORD uiThread) : title_(std::move(title)), uiThread_(uiThread) {}

  void setMainWindow(HWND window) { mainWindow_ = window; }

  void showException(const std::string& text) override {
    HWND owner = nullptr;
    if (GetCurrentThreadId() == uiThread_) {
      HWND main = mainWindow_.load();
      if (main && IsWindowVisible(main)) owner = main;
    }
    showStyledBox(BoxContent{owner, title_, wide(text), BoxIcon::Error, {L"OK"}, 0, 0});
  }

 private:
  std::wstring title_;
  DWORD uiThread_;
  // Atomic because setMainWindow runs on the user-interface thread while showException may run on
  // any thread.
  std::atomic<HWND> mainWindow_ = nullptr;
};

class WindowsApplication final : public app::Application {
 public:
  // Unregisters the exception handler first, so no box is shown through it once the application is
  // gone. CoUninitialize is called only when CoInitializeEx succeeded, which includes S_FALSE.
  ~WindowsApplication() override {
    app::setExceptionHandler(nullptr);
    if (comReady_) CoUninitialize();
  }

  void initialize() override {
    comReady_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));  // pictures are decoded by WIC
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }
  void setMainFormOnTaskBar(bool) override {}  // the status window is an application window of its own
  void setTitle(std::string_view title) override {
    title_ = wide(title);
    // The thread that calls this becomes the handler's user-interface thread, so it must be that
    // thread. Each call makes a new handler that starts with no main window, so this should come
    // before createStatusWindow.
    handler_ = std::make_shared<BoxExceptionHandler>(title_, GetCurrentThreadId());
    app::setExceptionHandler(handler_);
  }
  // The program's light style is built in: every window and box draws itself in it.
  void applyStyle(std::string_view) override {}

  std::unique_ptr<app::StatusWindowShell> createStatusWindow() override {
    auto window = std::make_unique<StatusWindow>(title_);
    // Only a plain pointer is kept while the caller owns the window; detach must run before the
    // caller destroys it, since attach and detach go through this pointer.
    window_ = window.get();
    if (handler_) handler_->setMainWindow(window->handle());
    return window;
  }
  void attach(app::TDataSnap& mainForm, std::function<void()> endSession) override {
    if (window_) window_->attach(&mainForm, std::move(endSession));
  }
  void detach() override {
    if (window_) window_->attach(nullptr, {});
    if (handler_) handler_->setMainWindow(nullptr);
    window_ = nullptr;
  }

  // Of the starting process's show commands, only minimised-without-activating and maximised are
  // honoured. For example, SW_SHOWMINIMIZED, or a start without STARTF_USESHOWWINDOW, gives
  // Normal.
  app::WindowState startupShowState() override {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (!(startup.dwFlags & STARTF_USESHOWWINDOW)) return app::WindowState::Normal;
    if (startup.wShowWindow == SW_SHOWMINNOACTIVE) return app::WindowState::Minimized;
    if (startup.wShowWindow == SW_SHOWMAXIMIZED) return app::WindowState::Maximized;
    return app::WindowState::Normal;
  }

  // Ends when WM_QUIT makes GetMessageW return 0; the > 0 test also ends it on the -1 error
  // result.
  void runMessageLoop() override {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  std::string moduleName() override {
    // Four times MAX_PATH allows long paths; GetModuleFileNameW truncates a path that is longer
    // still.
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    return app::bareFileName(narrow(path));
  }
  void showLastChanceReport(std::string_view text) override {
    // Task-modal with no owner: while it is up, the calling thread's top-level windows are
    // disabled.
    MessageBoxW(nullptr, wide(text).c_str(), L"Application Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
  [[noreturn]] void exitProcess(int code) override { std::exit(code); }

 private:
  std::wstring title_ = L"Brevant DataSnap";
  std::shared_ptr<BoxExceptionHandler> handler_;
  StatusWindow* window_ = nullptr;
  bool comReady_ = false;
};

}  // namespace

int runWindowsHost(app::StatusConnection& statusConnection, app::ServerContainerFactory createServerContainer,
                   std::function<void()> finalization) {
  // The registry and protector outlive the application run, because accounts, autostart and the
  // lambda passed to BrevantDataSnap all refer to them by reference.
  const auto registry = platform::makeUserRegistry();
  const auto protector = platform::makeUserSecretProtector();
  const settings::AccountSettings accounts(*registry, *protector);
  app::RunKeyAutostart autostart(*registry);
  WindowsApplication application;
  return app::BrevantDataSnap(application, app::HostParts{*registry,
                                                          [&accounts] { return accounts.databaseAccount(); },
                                                          statusConnection, autostart,
                                                          std::move(createServerContainer),
                                                          std::move(finalization)});
}

}  // namespace brevant::hosts
