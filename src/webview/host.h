#pragma once
// What the bridge and the plugins need of the window system. The GTK window
// implements it; the unit tests use a fake that records calls. No GTK type
// appears here.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace tarnwick::webview {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  enum class Kind { open, save } kind = Kind::open;
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  bool multiple = false;   // open only
  bool directory = false;  // open only
};

class Host {
 public:
  virtual ~Host() = default;
  // Runs the task on the window's main loop; callable from any thread.
  virtual void post(std::function<void()> task) = 0;

  // The rest is called on the main loop only.
  virtual void evaluate(std::string script) = 0;
  // Opens the address with the desktop's handler; `done` learns how that went
  // (later, on the main loop).
  virtual void open_uri(const std::string& uri, std::function<void(std::expected<void, std::string>)> done) = 0;
  // `done` receives the chosen path, a list of paths (multiple) or null (cancelled).
  virtual void file_dialog(FileDialogRequest request, std::function<void(Json)> done) = 0;
  virtual void notify(const std::string& title, const std::optional<std::string>& body) = 0;
  virtual void quit(int code) = 0;
  virtual void restart() = 0;
};

}  // namespace tarnwick::webview
