// The application and its window: the scheme that serves the embedded files,
// the script message handler that carries the bridge, and the Host services
// the plugins use (the downloads and the file dialog in files of their own).
// With them, the only GTK and WebKit code of the program.
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async_child.h"
#include "platform/random.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"
#include "webview/app.h"
#include "webview/bridge/bridge.h"
#include "webview/gtk/downloads.h"
#include "webview/gtk/file_dialog.h"
#include "webview/gtk/g_ptr.h"
#include "webview/gtk/page_guard.h"
#include "webview/host.h"

namespace tarnwick::webview {

using dispatch::CommandReply;
using dispatch::CommandTable;

namespace {

constexpr log::Logger k_log("tarnwick::webview");
constexpr const char* k_scheme = "tarnwick";
constexpr const char* k_origin = "tarnwick://localhost";
constexpr const char* k_handler = "tarnwick";

#ifdef TARNWICK_UI_DEV_SERVER
constexpr bool k_dev_server = true;
#else
constexpr bool k_dev_server = false;
#endif

class GtkApp final : public Host {
 public:
  GtkApp(const AppContext& context, CommandTable table, bool automation)
      : m_context(context),
        m_automation(automation),
        m_bridge(context, std::move(table), *this, BridgeOptions{automation, 0}) {
    auto key = platform::secure_random_bytes(16);
    if (!key) {
      k_log.error("cannot read the secure random source: {}", key.error().text);
      std::exit(101);
    }
    m_key = to_hex(*key);
    m_origins.push_back(k_origin);
    if (k_dev_server) {
      std::string dev = m_context.dev_server_url;
      m_origins.push_back(dev.substr(0, dev.size() - 1));
    }
  }

  int run(char* argv0) {
    m_app.reset(gtk_application_new(m_context.identifier.c_str(), G_APPLICATION_NON_UNIQUE));
    g_signal_connect(m_app.get(), "activate",
                     G_CALLBACK(+[](GtkApplication*, gpointer self) { static_cast<GtkApp*>(self)->activate(); }), this);
    char* args[] = {argv0, nullptr};
    const int status = g_application_run(G_APPLICATION(m_app.get()), 1, args);
    return m_exit_code.value_or(status);
  }

  bool restart_requested() const { return m_restart; }

  // Host
  void post(std::function<void()> task) override {
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void evaluate(std::string script) override {
    if (m_view != nullptr) {
      webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  }

  void open_uri(const std::string& uri, std::function<void(std::expected<void, std::string>)> done) override {
    // The asynchronous form: finding and starting the handler (which may ask
    // D-Bus) never holds up the main loop.
    struct Opening {
      std::string uri;
      std::function<void(std::expected<void, std::string>)> done;
    };
    auto* opening = new Opening{uri, std::move(done)};
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Opening> o(static_cast<Opening*>(data));
          GError* error = nullptr;
          if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            std::string text =
                fmt::format("cannot open {}: {}", o->uri, error != nullptr ? error->message : "unknown error");
            g_clear_error(&error);
            o->done(std::unexpected(std::move(text)));
            return;
          }
          o->done({});
        },
        opening);
  }

  void file_dialog(FileDialogRequest request, std::function<void(Json)> done) override {
    show_file_dialog(m_window, std::move(request), std::move(done));
  }

  void notify(const std::string& title, const std::optional<std::string>& body) override {
    GPtr<GNotification> n(g_notification_new(title.c_str()));
    if (body) {
      g_notification_set_body(n.get(), body->c_str());
    }
    g_application_send_notification(G_APPLICATION(m_app.get()), nullptr, n.get());
  }

  void quit(int code) override {
    m_exit_code = code;
    g_application_quit(G_APPLICATION(m_app.get()));
  }

  void restart() override {
    m_restart = true;
    quit(0);
  }

 private:
  void activate();
  WebKitWebContext* make_context();
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void serve(WebKitURISchemeRequest* request);

  const AppContext& m_context;
  bool m_automation;
  Bridge m_bridge;
  std::string m_key;
  std::vector<std::string> m_origins;
  GPtr<GtkApplication> m_app;
  GtkWidget* m_window = nullptr;
  WebKitWebView* m_view = nullptr;
  std::unique_ptr<PageGuard> m_guard;
  std::optional<int> m_exit_code;
  bool m_restart = false;
};

WebKitWebContext* GtkApp::make_context() {
  // The web view's data (local storage among it) in per-user folders named
  // after the identifier.
  const std::string data = (std::filesystem::path(g_get_user_data_dir()) / m_context.identifier).string();
  const std::string cache = (std::filesystem::path(g_get_user_cache_dir()) / m_context.identifier).string();
  GPtr<WebKitWebsiteDataManager> manager(
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                                               "base-cache-directory", cache.c_str(), nullptr)));
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(manager.get());
  // One page of embedded files and no navigation: nothing for WebKit's
  // page and resource caches to keep.
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      ctx, k_scheme,
      +[](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkApp*>(self)->serve(request); }, this,
      nullptr);
  take_downloads(ctx, [this](Json outcome) { m_bridge.emit(k_download_event, outcome); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(security, k_scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, k_scheme);
  if (m_automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       const auto& v = static_cast<GtkApp*>(self)->m_context.package;
                       webkit_application_info_set_name(info, v.name.c_str());
                       webkit_application_info_set_version(info, static_cast<guint64>(v.semver.major),
                                                           static_cast<guint64>(v.semver.minor),
                                                           static_cast<guint64>(v.semver.patch));
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                                          return static_cast<GtkApp*>(app)->m_view;
                                        }),
                                        self);
                     }),
                     this);
  }
  return ctx;
}

void GtkApp::activate() {
  const WindowConfig* config = m_context.window("main");
  GPtr<WebKitWebContext> ctx(make_context());

  GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), k_handler, nullptr);
  g_signal_connect(content.get(), "script-message-with-reply-received::tarnwick",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     static_cast<GtkApp*>(self)->on_message(value, reply);
                     return TRUE;
                   }),
                   this);
  const std::string script = m_bridge.page_script(m_key, m_origins);
  WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, config->devtools);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx.get(), "user-content-manager",
                                        content.get(), "settings", settings, "is-controlled-by-automation",
                                        m_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);

  m_window = gtk_application_window_new(m_app.get());
  GtkWindow* window = GTK_WINDOW(m_window);
  gtk_window_set_title(window, config->title.c_str());
  gtk_window_set_default_size(window, config->width, config->height);
  GdkGeometry hints{};
  hints.min_width = config->min_width;
  hints.min_height = config->min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config->resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, config->decorations ? TRUE : FALSE);
  gtk_window_set_deletable(window, config->closable ? TRUE : FALSE);
  if (config->center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  const Icon& icon = m_context.default_icon;
  GPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                  icon.height, icon.width * 4, nullptr, nullptr));
  gtk_window_set_icon(window, pixbuf.get());
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));

  const std::string url = k_dev_server ? m_context.dev_server_url : std::string(k_origin) + "/" + config->url;
  m_guard = std::make_unique<PageGuard>(m_view,
                                        PageGuard::Options{m_origins, url, [this] { m_bridge.events().page_gone(); }});
  webkit_web_view_load_uri(m_view, url.c_str());
  gtk_widget_show_all(m_window);
  if (config->focus) {
    gtk_widget_grab_focus(GTK_WIDGET(m_view));
  }
}

void GtkApp::on_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  auto answer = [reply, js](CommandReply r) {
    Json envelope = r ? Json{{"value", std::move(*r)}} : Json{{"error", std::move(r.error())}};
    const std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
    JSCValue* v = jsc_value_new_string(js, text.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  };

  GCharPtr text(jsc_value_to_json(value, 0));
  auto parsed = text ? try_parse_json<Json>(text.get()) : std::nullopt;
  Json msg = parsed ? std::move(*parsed) : Json();
  const std::string name =
      msg.is_object() && msg.contains("cmd") && msg["cmd"].is_string() ? msg["cmd"].get<std::string>() : std::string();
  const bool keyed = msg.is_object() && msg.contains("key") && msg["key"] == m_key;
  // Only our own page holds the key; a page of any other origin (a frame, or a
  // document the window was led to) is refused before anything runs.
  if (!keyed || m_guard == nullptr || !m_guard->is_own_page()) {
    k_log.warn("refused a call of {} from a page that is not ours", name);
    answer(std::unexpected(fmt::format("Command {} not allowed from this origin", name)));
    return;
  }
  Json args = msg.contains("args") ? std::move(msg["args"]) : Json::object();
  // The page asked with raw bytes in place of the arguments object (WebKit's
  // messages carry no bytes as such: the bridge script says so instead).
  const auto payload =
      msg.contains("payload") && msg["payload"] == "bytes" ? dispatch::Payload::bytes : dispatch::Payload::json;
  if (payload == dispatch::Payload::bytes) args = Json::object();
  // Listeners and channels that the call registers belong to its document.
  m_bridge.events().set_page(msg.contains("page") && msg["page"].is_string() ? msg["page"].get<std::string>()
                                                                             : std::string());
  m_bridge.call(BridgeCall{name, std::move(args), "main", ContentKind::local, payload}, std::move(answer));
}

void GtkApp::serve(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedFile* file = find_file(m_context.files, path != nullptr ? path : "");
  auto body = file != nullptr ? decompress(*file)
                              : std::expected<std::string, std::string>(
                                    std::unexpected(std::string("the embedded files hold no index.html")));
  if (!body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, body.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto size = static_cast<gint64>(body->size());
  auto* owned = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  GPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  const std::string type(content_type_for(file->key));
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  if (type == "text/html") {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(content_security_policy()).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

struct ContextJob {
  std::expected<AppContext, std::string> result = std::unexpected(std::string("not built"));
};

// The context is built on a thread of its own with an 8 MiB stack.
std::expected<AppContext, std::string> build_context_on_large_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  ContextJob job;
  pthread_t thread;
  const int rc = pthread_create(
      &thread, &attr,
      +[](void* data) -> void* {
        static_cast<ContextJob*>(data)->result = build_app_context();
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace

int run_app(int argc, char** argv, CommandTable table) {
  // The window draws without GPU compositing (the settings' acceleration
  // policy); this also keeps WebKit from setting up OpenGL at all, in this
  // process and in the web process (Mesa's software renderer, LLVM with it):
  // tens of milliseconds at start and megabytes in each. A value already set
  // stays.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  // Without compositing the web process paints through large temporary
  // buffers. Once the first of them is freed, glibc raises its mmap threshold
  // and from then on keeps freed buffers in its heap: megabytes the web
  // process holds long after the paint. The threshold fixed at glibc's
  // starting value hands them back when they are freed. The processes this
  // program starts inherit it (WebKit's, and the commands it runs, for which
  // it is glibc's behaviour before any large block was freed); a value the
  // user set stays.
  g_setenv("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072", FALSE);
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") {
      automation = true;
    }
  }
  // Our own file, named before an update may rename another over it: a restart
  // runs what is there then.
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  auto context = build_context_on_large_stack();
  if (!context) {
    k_log.error("the application context failed during creation: {}", context.error());
    std::exit(101);
  }
  // The toolkit that cannot start (no display to open) leaves nothing to run:
  // the program stops with why, instead of only the toolkit's own warning.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* display = gdk_get_display_arg_name();
    const std::string why = display != nullptr && *display != '\0' ? fmt::format("cannot open display: {}", display)
                                                                   : std::string("cannot open display");
    std::fputs(fmt::format("运行应用程序失败: {}\n", why).c_str(), stderr);
    std::exit(101);
  }
  int code = 0;
  bool restart = false;
  {
    auto app = std::make_unique<GtkApp>(*context, std::move(table), automation);
    code = app->run(argv[0]);
    // A chat's agent run ends with the window.
    platform::end_window_children();
    restart = app->restart_requested();
    if (restart) {
      // Re-execute our own file with the same arguments.
      std::fflush(nullptr);
      execv(ec ? "/proc/self/exe" : self.c_str(), argv);
      k_log.error("restart failed: cannot execute {}", self.string());
      code = 1;
    }
    // Commands still in flight are dropped without an answer: end here rather
    // than wait for their workers.
    std::fflush(nullptr);
    std::_Exit(code);
  }
}

}  // namespace tarnwick::webview
