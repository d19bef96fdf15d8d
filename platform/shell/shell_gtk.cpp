/*
 * Runs the application on the GTK main loop. run() registers it, the first command line this
 * process handles calls start_primary to build the web context, the windows and the setup hook's
 * work, and later command lines are second starts. An event goes from emit or emit_to through
 * post_to_main and deliver into its window's PageEvents, and what that gives back goes through
 * hand_to_page and evaluate_event to the page. When the page is done with a merged record,
 * on_record_handled hands over what waited behind it.
 */
#include "platform/shell/shell_gtk.h"

#include "base/log/log.h"
#include "platform/shell/deep_link.h"
#include "platform/shell/event_script.h"
#include "platform/shell/languages.h"

namespace brelk::shell {
namespace {

// A string value that holds `text` itself rather than a copy: a record of a large account is megabytes.
// The text is ASCII without NUL (see `ascii_json`), so GLib need not check it.
GVariant* string_value(std::string text) {
  // The string is moved to the heap before its address is taken: a short string keeps its
  // characters inside the object, so a later move would leave the view dangling. GLib then owns
  // the object and has the callback delete it once the value's data is no longer needed. The size
  // counts the NUL, so "hi" gives 3 bytes.
  auto held = std::make_unique<std::string>(std::move(text));
  const std::string_view bytes(held->c_str(), held->size() + 1);  // a string value ends in its NUL
  return g_variant_new_from_data(
      G_VARIANT_TYPE_STRING, bytes.data(), bytes.size(), TRUE,
      [](gpointer given) { const std::unique_ptr<std::string> owned(static_cast<std::string*>(given)); },
      held.release());
}

}  // namespace

GtkShell::~GtkShell() {
  // Windows still open at the end go without the close and exit rules.
  shutting_down_ = true;
  // The widgets are collected first because destroying one may run handlers that change windows_,
  // and the loop over it would then hold a dead iterator.
  std::vector<GtkWidget*> open;
  for (auto& [label, record] : windows_) {
    open.push_back(record->window);
  }
  for (GtkWidget* window : open) {
    gtk_widget_destroy(window);
  }
  // Before the state their callbacks reach.
  context_.reset();
  app_.reset();
}

Result<int> GtkShell::run(const std::vector<std::string>& argv) {
  // With this flag a later start's arguments are sent to the first instance and raise
  // "command-line" there; the first start's own arguments come through the same signal.
  app_.reset(gtk_application_new(config_.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(&GtkShell::on_command_line), this);
  argv_ = argv;
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) {
    const glib::ErrorPtr failure(error);
    // Without the session bus the program runs on its own, without the single-instance guard.
    LOG_WARN("window: single instance not available: {}", failure->message);
  }
  // A remote instance only forwards its arguments, so it needs no display; any other fails here
  // before the loop starts.
  if (!g_application_get_is_remote(G_APPLICATION(app_.get())) && !gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open the display");
  }
  std::vector<char*> raw;
  for (const auto& argument : argv) {
    raw.push_back(const_cast<char*>(argument.c_str()));
  }
  // The C array ends in a null that the count leaves out: two arguments make three entries and a
  // count of 2. The pointers lead into `argv`, which outlives the loop.
  raw.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(app_.get()), static_cast<int>(argv.size()), raw.data());
  if (!primary_) {
    return status;  // a second start: handed over
  }
  // g_application_quit carries no code, so exit() and request_exit() leave theirs in exit_code_
  // for this line.
  return exit_code_;
}

void GtkShell::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // The timer is set up on the main thread, so the delay counts from the turn that runs this task,
  // not from the call. The boxed task belongs to the timer source, whose destroy callback deletes
  // it after its single run.
  post_to_main([delay, task = std::move(task)]() mutable {
    auto boxed = std::make_unique<std::function<void()>>(std::move(task));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  });
}

void GtkShell::emit(std::string_view event, const nlohmann::json& payload) {
  // Serialized once, on the caller's thread, and shared by all windows and listeners. Invalid
  // UTF-8 is replaced, where the default handler would throw.
  emit_text(event, std::make_shared<const std::string>(
                       payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

void GtkShell::emit_text(std::string_view event, std::shared_ptr<const std::string> payload) {
  post_to_main([this, event = std::string(event), text = std::move(payload)] {
    for (auto& [label, record] : windows_) {
      deliver(*record, PageEvent{.name = event, .payload = text, .merged = merged(event)});
    }
    auto listeners = listeners_.equal_range(event);
    // Copied before the calls, so that a handler may change listeners_ without upsetting the
    // iteration. Listeners get each event at once and unmerged; only pages go through the waiting
    // line.
    std::vector<std::function<void(const std::string&)>> handlers;
    for (auto it = listeners.first; it != listeners.second; ++it) {
      handlers.push_back(it->second);
    }
    for (auto& handler : handlers) {
      handler(*text);
    }
  });
}

void GtkShell::emit_to(std::string_view label, std::string_view event, const nlohmann::json& payload) {
  // The label is looked up when the task runs, so an event for a window that is gone by then is
  // dropped, and its payload is never serialized.
  post_to_main([this, label = std::string(label), event = std::string(event), payload] {
    auto found = windows_.find(label);
    if (found != windows_.end()) {
      deliver(*found->second, PageEvent{.name = event,
                                        .payload = std::make_shared<const std::string>(payload.dump(
                                            -1, ' ', false, nlohmann::json::error_handler_t::replace)),
                                        .merged = merged(event)});
    }
  });
}

void GtkShell::request_exit() {
  // Goes on only in the primary instance with no window left. quitting_ keeps the hook from being
  // asked again once the exit is settled, and shutting_down_ keeps it out of the destructor's
  // closing of windows. If the hook holds the exit back, quitting_ stays false and a later call
  // asks anew.
  if (!windows_.empty() || !primary_ || quitting_ || shutting_down_) {
    return;
  }
  bool prevent = hooks_.prevent_exit && hooks_.prevent_exit(*this, std::nullopt);
  LOG_DEBUG("window: no window left; the exit is {}", prevent ? "held back" : "going ahead");
  if (!prevent) {
    quitting_ = true;
    exit_code_ = 0;
    g_application_quit(G_APPLICATION(app_.get()));
  }
}

// Unlike request_exit, this does not ask prevent_exit. The window states are saved before the loop
// is told to quit, and the destructor destroys the remaining windows only later.
void GtkShell::exit(int code) {
  exit_code_ = code;
  save_all_window_states();
  g_application_quit(G_APPLICATION(app_.get()));
}

std::optional<std::filesystem::path> GtkShell::config_dir() const {
  const char* base = g_get_user_config_dir();
  if (base == nullptr || *base == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(base) / config_.app_id;
}

bool GtkShell::merged(std::string_view event) const {
  return std::ranges::find(config_.merged_events, event) != config_.merged_events.end();
}

void GtkShell::deliver(WindowRecord& record, PageEvent event) {
  for (const PageEvent& now : record.events.offer(std::move(event))) {
    hand_to_page(record, now);
  }
}

// Takes back the weak pointer that hand_to_page allocated, whatever the outcome. The answer can
// arrive after the window's record is gone; lock() then yields nothing and the queue is left
// alone. Otherwise handled() must run on failure too, or handing_ would stay set and every later
// merged record would wait for good.
void GtkShell::on_record_handled(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::weak_ptr<WindowRecord*>> reachable(
      static_cast<std::weak_ptr<WindowRecord*>*>(data));
  GError* error = nullptr;
  if (JSCValue* value =
          webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
      value != nullptr) {
    g_object_unref(value);
  }
  // A page that failed to handle the record is done with it all the same.
  const glib::ErrorPtr failure(error);
  if (auto record = reachable->lock()) {
    for (const PageEvent& now : (*record)->events.handled()) {
      (*record)->shell->hand_to_page(**record, now);
    }
  }
}

void GtkShell::hand_to_page(WindowRecord& record, const PageEvent& event) {
  // A plain event has no completion callback: nothing waits for the page to handle it.
  if (!event.merged) {
    evaluate_event(record, event.name, *event.payload);
    return;
  }
  evaluate_event(record, event.name, *event.payload, &GtkShell::on_record_handled,
                 new std::weak_ptr<WindowRecord*>(record.reachable));
}

void GtkShell::evaluate_event(WindowRecord& record, const std::string& event, const std::string& payload,
                              GAsyncReadyCallback done, gpointer done_data) {
  // The payload goes as an argument of one fixed function, not inside a script of its own: the engine
  // keeps each script it compiled, and a large record's text in them, until a full collection.
  GVariantBuilder arguments;
  // WebKit makes the dictionary's keys the function's parameter names, so "name" and "text" must
  // agree with what kEmitFunctionBody uses. Both values pass through ascii_json because
  // string_value has GLib skip its check of the text.
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "name", string_value(ascii_json(event)));
  g_variant_builder_add(&arguments, "{sv}", "text", string_value(ascii_json(payload)));
  // The builder's result is a floating reference; sinking it gives `values` a reference of its
  // own, dropped on return.
  const glib::Owner<GVariant, g_variant_unref> values(g_variant_ref_sink(g_variant_builder_end(&arguments)));
  webkit_web_view_call_async_javascript_function(record.view, kEmitFunctionBody.data(),
                                                 static_cast<gssize>(kEmitFunctionBody.size()), values.get(),
                                                 nullptr, nullptr, nullptr, done, done_data);
}

void GtkShell::start_primary() {
  // Set before anything else, so that the next command line counts as a second start. The hold
  // keeps the loop running with no window open, which leaves the end to g_application_quit in
  // request_exit() and exit().
  primary_ = true;
  g_application_hold(G_APPLICATION(app_.get()));
  const glib::ObjectPtr<GSimpleAction> clicked(
      g_simple_action_new("notification-clicked", G_VARIANT_TYPE_STRING));
  g_signal_connect(clicked.get(), "activate", G_CALLBACK(&GtkShell::on_notification_activated), this);
  g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(clicked.get()));
  auto data_dir = std::filesystem::path(g_get_user_data_dir()) / config_.app_id / "webview";
  auto cache_dir = std::filesystem::path(g_get_user_cache_dir()) / config_.app_id / "webview";
  const glib::ObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (auto languages = preferred_languages(); !languages.empty()) {
    // These pointers lead into `languages`, which lives until the end of the if statement and so
    // through the call; the list ends in a null.
    std::vector<const char*> list;
    for (const auto& tag : languages) {
      list.push_back(tag.c_str());
    }
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context_.get(), list.data());
  }
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  // Pages on the asset scheme call the ipc scheme, which is another origin, so it has to be open
  // to CORS requests; counting as secure keeps such calls from being treated as mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kIpcScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kIpcScheme).c_str());
  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    g_signal_connect(context_.get(), "automation-started", G_CALLBACK(&GtkShell::on_automation_started),
                     this);
  }
  webkit_web_context_register_uri_scheme(context_.get(), std::string(kAssetScheme).c_str(),
                                         &GtkShell::on_asset_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context_.get(), std::string(kIpcScheme).c_str(),
                                         &GtkShell::on_ipc_request, this, nullptr);
  // Filled before the windows are created, as their pages are served from it.
  if (config_.assets != nullptr) {
    assets_.emplace(*config_.assets, config_.content_security_policy);
  }
  for (const auto& window : config_.windows) {
    // A window that fails is logged and skipped; the others and the setup hook still get their
    // turn.
    if (auto created = create_window(window); !created) {
      LOG_ERROR("window: cannot create {}: {}", window.label, created.error().message());
    }
  }
  if (hooks_.setup) {
    hooks_.setup(*this);
  }
}

int GtkShell::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  if (!self->primary_) {
    // The link is stored before start_primary, so it is already there when the setup hook runs.
    if (auto links = self->start_links(); !links.empty()) {
      self->current_link_ = links.front();
    }
    self->start_primary();
    return 0;
  }
  int argc = 0;
  const glib::StrvPtr argv(g_application_command_line_get_arguments(command_line, &argc));
  std::vector<std::string> args(argv.get(), argv.get() + argc);
  // The executable and exactly one argument: only a link given alone is taken. Without a match the
  // earlier current_link_ stays. It is updated before the hook below, which still receives the
  // full arguments, link included.
  if (args.size() == 2) {
    if (auto link = match_scheme_link(args[1], self->config_.deep_link_schemes)) {
      self->current_link_ = *link;
    }
  }
  const char* cwd = g_application_command_line_get_cwd(command_line);
  LOG_INFO("window: second start handed over {} argument(s)", args.size());
  if (self->hooks_.second_instance) {
    self->hooks_.second_instance(*self, std::move(args), cwd != nullptr ? cwd : "");
  }
  return 0;
}

void GtkShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  const glib::Owner<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
  webkit_application_info_set_name(info.get(), self->config_.product_name.c_str());
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkShell::on_automation_web_view), self);
  LOG_INFO("window: automation session started");
}

// The driver's new browsing contexts are our main window: the program has no other pages to offer.
WebKitWebView* GtkShell::on_automation_web_view(WebKitAutomationSession*, gpointer data) {
  auto* self = static_cast<GtkShell*>(data);
  auto found = self->windows_.find("main");
  // With the main window gone the driver gets no view.
  return found == self->windows_.end() ? nullptr : found->second->view;
}

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(kOrigin)) {
    return false;
  }
  uri.remove_prefix(kOrigin.size());
  return uri.empty() || uri.starts_with('/') || uri.starts_with('?') || uri.starts_with('#');
}

Result<std::unique_ptr<Shell>> build_shell(ShellConfig config, ShellHooks hooks) {
  // Checked before anything is built, since the id also names the folders under the user's data,
  // cache and config directories.
  if (config.app_id.empty() || !g_application_id_is_valid(config.app_id.c_str())) {
    return fail("invalid application id " + config.app_id);
  }
  return std::make_unique<GtkShell>(std::move(config), std::move(hooks));
}

}  // namespace brelk::shell

// The toolkit's libraries keep caches for the life of the process; leak checks (sanitizer builds)
// leave them out and still see ours.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this function and the next by their exact C names. Each line leaves out
  // leaks whose call stack passes through the named library.
  return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libwebkit2gtk-4.1.so\n";
}

extern "C" const char* __lsan_default_options() {
  // Keeps the list of matched suppressions out of the output at exit.
  return "print_suppressions=0";
}
