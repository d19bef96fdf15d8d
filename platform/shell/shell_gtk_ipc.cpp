/*
 * Answers the requests pages make through the shell's URI schemes: assets on one side, commands on
 * the other. A command must come from a known window showing our own origin, pass the method,
 * frame and body size checks, and then goes either to run_shell_command or to the program's invoke
 * hook. Both answer through the same respond function, which lets the first answer through and
 * sends it from the main thread. All answers with a body are built by finish; refused assets end
 * as a GLib error instead.
 */
#include <algorithm>
#include <atomic>
#include <optional>

#include "base/records/bounded_json.h"
#include "platform/shell/access_control.h"
#include "platform/shell/ipc_gate.h"
#include "platform/shell/shell_gtk.h"
#include "platform/shell/text.h"

namespace brelk::shell {

namespace {

// The whole body, or nothing when it is longer than `limit`.
std::optional<std::vector<std::uint8_t>> read_at_most(GInputStream* stream, std::size_t limit) {
  std::vector<std::uint8_t> bytes;
  // A request without a body has no stream and counts as an empty body, not as one that is too
  // long.
  if (stream == nullptr) {
    return bytes;
  }
  std::uint8_t buffer[65536];
  while (true) {
    gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (got <= 0) {
      break;
    }
    // The held size stays within `limit`, so the subtraction cannot wrap around. With a limit of
    // 100 and 90 bytes held, 10 more are taken and 11 give nothing.
    if (static_cast<std::size_t>(got) > limit - bytes.size()) {
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

// Header names are case-insensitive; one spelling lets later lookups compare them directly. The
// lambda takes unsigned char because tolower is undefined for negative values.
std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, std::string body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  // The stream takes the body itself: a large answer (a page's script, a snapshot) is not held twice.
  auto owned = std::make_unique<std::string>(std::move(body));
  // Size and pointer are read after the string has reached the heap: a short string keeps its
  // characters inside the object, so moving it afterwards would leave `data` dangling. The free
  // function deletes the string when the last user of the bytes lets go.
  const auto size = owned->size();
  const char* data = owned->data();
  const glib::BytesPtr bytes(g_bytes_new_with_free_func(
      data, size,
      [](gpointer text) { const std::unique_ptr<std::string> dropped(static_cast<std::string*>(text)); },
      owned.release()));
  const glib::ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  const glib::ObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The header list replaces what set_content_type said, so the type goes in with it.
  soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Sent with each answer to a command, refusals included, because a cross-origin caller can read
// neither status nor text without them.
const std::vector<std::pair<std::string, std::string>>& ipc_headers() {
  static const std::vector<std::pair<std::string, std::string>> headers = {
      {"Access-Control-Allow-Origin", std::string(kOrigin)},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "*"},
      {"Access-Control-Expose-Headers", "*"},
      {"Cache-Control", "no-store"},
  };
  return headers;
}

}  // namespace

void GtkShell::on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // The view must belong to a record in windows_, so create_window has to add the record before it
  // loads the page.
  if (!self->assets_ || self->find(view) == nullptr) {
    const glib::ErrorPtr error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not a window of this program"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto served = self->assets_->serve(webkit_uri_scheme_request_get_path(request));
  if (!served) {
    const glib::ErrorPtr error(
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers = {{"Cache-Control", "no-store"}};
  // The policy is sent only with assets that come with one.
  if (served->content_security_policy) {
    headers.emplace_back("Content-Security-Policy", *served->content_security_policy);
  }
  finish(request, 200, served->content_type, std::move(served->body), headers);
}

void GtkShell::on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  WindowRecord* record = self->find(view);
  // The view's current address is checked as well as the view itself, since a known window counts
  // only while it shows one of our pages.
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  if (record == nullptr || page == nullptr || !is_own_origin(page)) {
    finish(request, 403, "text/plain", "not a page of this program", ipc_headers());
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // This is the browser's preflight question. It is answered before the path is looked at, so it
  // runs no command.
  if (method != nullptr && std::string_view(method) == "OPTIONS") {
    finish(request, 204, "text/plain", "", ipc_headers());
    return;
  }
  if (method == nullptr || std::string_view(method) != "POST") {
    finish(request, 405, "text/plain", "commands are called with POST", ipc_headers());
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Decoded first, then one leading slash is dropped: "/plugin:window%7Cclose" becomes
  // "plugin:window|close".
  std::string command = utf8_lossy(percent_decode_bytes(path != nullptr ? path : ""));
  if (command.starts_with('/')) {
    command.erase(0, 1);
  }
  IpcRequest ipc{command, record->label, "", {}, {}};
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    // The callback is a plain C function pointer, so the lambda captures nothing and gets `ipc`
    // through the data pointer.
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer out) {
          static_cast<IpcRequest*>(out)->headers.push_back({lower(name), value});
        },
        &ipc);
    // Yields the bare type without its parameters, so "application/json; charset=utf-8" is passed
    // on as "application/json".
    if (const char* type = soup_message_headers_get_content_type(headers, nullptr)) {
      ipc.content_type = type;
    }
  }
  // Needs the headers collected above, and comes before the body so that a refused frame costs no
  // reading.
  if (!from_own_frame(ipc.headers)) {
    finish(request, 403, "text/plain", "not a page of this program", ipc_headers());
    return;
  }
  const glib::ObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  // The limit depends on the content type, which therefore has to be known by now.
  auto read = read_at_most(body.get(), body_limit(ipc.content_type));
  if (!read) {
    finish(request, 413, "text/plain", "the request body is too large", ipc_headers());
    return;
  }
  ipc.body = std::move(*read);

  // The answer may come after this handler has returned, so the request is kept referenced until
  // then. The deleter is given because the hook may drop the last copy of `respond` on another
  // thread.
  const std::shared_ptr<WebKitURISchemeRequest> keep(glib::ref_object(request).release(),
                                                     UnrefOnMainThread());
  auto answered = std::make_shared<std::atomic<bool>>(false);
  IpcRespond respond = [keep, answered](IpcResponse response) {
    // exchange returns the old value: the first caller gets false and goes on, later ones get true
    // and are ignored. The flag is shared by the copies of `respond`, and atomic because they may
    // be called from different threads.
    if (answered->exchange(true)) {
      return;
    }
    post_to_main([keep, response = std::move(response)]() mutable {
      finish(keep.get(), response.status, response.content_type, std::move(response.body), ipc_headers());
    });
  };
  // The shell's own commands are matched first, so the hook is not asked about them.
  if (auto key = shell_command_key(command)) {
    self->run_shell_command(*record, *key, command == "shell_window_state", ipc, respond);
    return;
  }
  // False from the hook means it does not know the command. `ipc` has been moved from by then,
  // which is why the message uses the local `command`.
  if (!self->hooks_.invoke || !self->hooks_.invoke(std::move(ipc), respond)) {
    respond({404, "text/plain", "Command " + command + " not found"});
  }
}

void GtkShell::run_shell_command(WindowRecord& record, const std::string& key, bool window_state,
                                 const IpcRequest& request, const IpcRespond& respond) {
  // The window state answer holds two facts, so it needs the permission for its key and the one
  // for is_fullscreen; other commands need just their key. The first refusal is answered with 403
  // and ends the call. Without a configured `access` nothing is checked.
  for (const std::string& needed : window_state ? std::vector<std::string>{key, "plugin:window|is_fullscreen"}
                                                : std::vector<std::string>{key}) {
    if (!config_.access) {
      break;
    }
    if (auto allowed = config_.access->check(needed, record.label); !allowed) {
      respond({403, "text/plain", allowed.error().message()});
      return;
    }
  }
  std::string_view name = key;
  // The window commands read a text argument or none: a body that does not parse, or nests too deeply to
  // be kept, counts as none.
  auto parsed = records::parse_bounded_json(
      std::string_view(reinterpret_cast<const char*>(request.body.data()), request.body.size()));
  const nlohmann::json args = parsed ? std::move(*parsed) : nlohmann::json();
  // Returns the first of `names` that holds a string, in the order given: {"value": "North"} asked
  // for "edge" and then "value" gives "North". A missing field, another type or a body that is no
  // object ends in an empty string.
  auto text_argument = [&](std::initializer_list<const char*> names) {
    for (const char* field : names) {
      if (args.is_object() && args.contains(field) && args[field].is_string()) {
        return args[field].get<std::string>();
      }
    }
    return std::string();
  };
  auto ok = [&](nlohmann::json value) { respond({200, "application/json", value.dump()}); };
  GtkWindow* window = GTK_WINDOW(record.window);
  GdkWindow* gdk_window = gtk_widget_get_window(record.window);
  // GTK 3 has no getter for fullscreen, so the state bits of the GDK window are read; an
  // unrealized window counts as not fullscreen.
  bool fullscreen =
      gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (window_state) {
    ok({{"maximized", gtk_window_is_maximized(window) != FALSE}, {"fullscreen", fullscreen}});
  } else if (name == "plugin:window|minimize") {
    gtk_window_iconify(window);
    ok(nullptr);
  } else if (name == "plugin:window|toggle_maximize" || name == "plugin:window|internal_toggle_maximize") {
    gtk_window_is_maximized(window) ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
    ok(nullptr);
  } else if (name == "plugin:window|close") {
    ok(nullptr);
    // Closing can destroy the record and its web view while the request handler is still using
    // them, so it is posted. The task takes a copy of the label and looks the window up again,
    // because `record` may be gone by then.
    post_to_main([this, label = record.label] { close_window(label); });
  } else if (name == "plugin:window|start_dragging" || name == "plugin:window|start_resize_dragging") {
    begin_drag(record, name == "plugin:window|start_dragging", text_argument({"edge", "value"}));
    ok(nullptr);
  } else if (name == "plugin:window|set_title") {
    std::string title = text_argument({"title", "value"});
    gtk_window_set_title(window, title.c_str());
    ok(nullptr);
  } else if (name == "plugin:window|is_maximized") {
    ok(gtk_window_is_maximized(window) != FALSE);
  } else if (name == "plugin:window|is_fullscreen") {
    ok(fullscreen);
  } else if (name == "plugin:window|is_focused") {
    ok(gtk_window_is_active(window) != FALSE);
  } else if (name == "plugin:window|is_visible") {
    ok(gtk_widget_get_visible(record.window) != FALSE);
  } else if (name == "plugin:window|title") {
    const char* title = gtk_window_get_title(window);
    ok(title != nullptr ? title : "");
  } else if (name == "plugin:window|scale_factor") {
    ok(gtk_widget_get_scale_factor(record.window));
  } else if (name == "plugin:deep-link|get_current") {
    // The page gets an array with one link, or JSON null when there has been none.
    ok(current_link_ ? nlohmann::json::array({*current_link_}) : nlohmann::json());
  } else if (name == "plugin:app|version") {
    ok(config_.version);
  } else if (name == "plugin:app|name") {
    ok(config_.product_name);
  } else if (name == "plugin:app|identifier") {
    ok(config_.app_id);
  } else if (name == "plugin:event|listen" || name == "plugin:event|unlisten") {
    // No listener is stored here. The ids count up from 1 so that each call gets its own, and
    // unlisten uses one up too.
    ok(++listen_ids_);  // every event reaches every page; the page filters itself
  } else {
    respond({501, "text/plain", "Command " + request.command + " is not available in this shell"});
  }
}

}  // namespace brelk::shell
