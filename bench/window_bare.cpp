// The floor of the window benchmark: a bare WebKitGTK window with a custom scheme
// serving one small page and nothing else. The page reports its first frame
// through a script message, which the program prints on stderr: "first-frame (N ms after its navigation
// began, its first content at M ms)", as Tarnwick's own log line says it.
// Given an address (`window_bare URL`), it shows that page instead: the idle
// benchmark opens OpenClaw's own web console in it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {

const char* g_address = "bare://localhost/index.html";

constexpr const char* k_page = R"HTML(<!doctype html><html><head><meta charset="utf-8"><title>bare</title></head>
<body><h1>bare</h1><script>
window.addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() => {
  const content = performance.getEntriesByName("first-contentful-paint")[0];
  window.webkit.messageHandlers.bare.postMessage("first-frame (" + Math.round(performance.now()) +
    " ms after its navigation began, its first content at " + (content ? Math.round(content.startTime) : -1) + " ms)");
})));
</script></body></html>)HTML";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(k_page, -1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
  g_object_unref(stream);
}

void activate(GtkApplication* app, gpointer) {
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(ctx, "bare", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bare");
  g_signal_connect(content, "script-message-received::bare",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
                     std::fprintf(stderr, "%s\n", text);
                     g_free(text);
                   }),
                   nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), g_address);
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("com.tarnwick.bench.bare", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  if (argc > 1) g_address = argv[1];
  char* args[] = {argv[0], nullptr};
  return g_application_run(G_APPLICATION(app), 1, args);
}
