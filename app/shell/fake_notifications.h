/*
 * Plays the desktop's notification service on a test bus, so that the click path can run without a
 * desktop. A thread of its own connects, exports the object, asks for the service name and then
 * answers calls from a GLib main loop. The constructor waits until that set-up has ended, whether
 * it worked or not, so a test should check owns_name before relying on the server. Each Notify
 * call is recorded, answered and followed by a click signal to its sender.
 */
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brelk::app {

// A desktop-notification server on a given bus (org.freedesktop.Notifications) that records every
// notification and reports it as clicked at once (tests).
class FakeNotificationServer {
 public:
  explicit FakeNotificationServer(const std::string& address) {
    // Started in the constructor body, when all members exist, because serve uses the ones
    // declared after `thread_`.
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  ~FakeNotificationServer() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  // Read without the lock: the value is written before `started_` is set under the mutex, and the
  // constructor returns only after seeing that.
  bool owns_name() const { return owned_; }

  // Returns a copy, since the server thread may append while the caller reads.
  std::vector<std::string> summaries() {
    std::lock_guard lock(mutex_);
    return summaries_;
  }

 private:
  static constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
    <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface></node>)";

  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers method calls to the context that is the thread's default at registration, so
    // this must come before the object is registered for on_call to run in this loop.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // Opens a private connection to the given address. The message-bus flag makes GLib say hello
    // to the bus, without which the connection gets no name of its own.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::on_call, nullptr, nullptr, {}};
    if (bus != nullptr) {
      // The object is exported before the name is requested, so a client that finds the name owned
      // also finds the object.
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                        this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply != nullptr) {
        guint result = 0;
        g_variant_get(reply, "(u)", &result);
        // D-Bus answers 1 when the caller became the name's primary owner. Any other answer, or no
        // reply within 5000 ms, leaves this false.
        owned_ = result == 1;
        g_variant_unref(reply);
      }
    }
    {
      // Reached without a bus too, so a failed connection does not leave the constructor waiting.
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    ready_.notify_all();
    g_main_loop_run(loop_);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    std::string name = method;
    if (name == "Notify") {
      const char* summary = nullptr;
      // Argument 3, counted from zero, is the summary. "&s" borrows the text from `parameters`, so
      // it is copied into the list and not freed. It is stored before the reply, so whoever has
      // seen the click also finds the summary.
      g_variant_get_child(parameters, 3, "&s", &summary);
      {
        std::lock_guard lock(self->mutex_);
        self->summaries_.emplace_back(summary != nullptr ? summary : "");
      }
      // The reply goes out before the signal, so the client knows id 7 when the click for id 7
      // arrives. Every notification gets this same id.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
      g_dbus_connection_emit_signal(bus, sender, "/org/freedesktop/Notifications",
                                    "org.freedesktop.Notifications", "ActionInvoked",
                                    g_variant_new("(us)", 7u, "default"), nullptr);
    } else if (name == "GetCapabilities") {
      const char* capabilities[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "brelk", "1", "1.2"));
    } else {
      // Of the declared methods only CloseNotification gets here. It receives an empty reply, and
      // no NotificationClosed signal follows.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  bool owned_ = false;
  std::vector<std::string> summaries_;
};

}  // namespace brelk::app
