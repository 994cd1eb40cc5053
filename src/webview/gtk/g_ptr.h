#pragma once
// Owners of what GLib hands out: a GObject reference, a g_malloc'd string.
#include <glib-object.h>

#include <memory>

namespace tarnwick::webview {

template <typename T>
struct GObjectDeleter {
  void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

}  // namespace tarnwick::webview
