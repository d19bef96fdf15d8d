/*
 * Checks the mode names alone, then the reading of the desktop setting through GLib's in-memory
 * backend, which keeps the user's own settings out of the test. The backend has to be chosen
 * before the first settings object is made.
 */
#include "platform/os/proxy_setting.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/glib/glib_ptr.h"

namespace brelk::os {
namespace {

TEST(ProxySetting, OnlyManualAndAutomaticModesUseAProxy) {
  EXPECT_TRUE(proxy_mode_in_use("manual"));
  EXPECT_TRUE(proxy_mode_in_use("auto"));
  EXPECT_FALSE(proxy_mode_in_use("none"));
  EXPECT_FALSE(proxy_mode_in_use(""));
}

TEST(ProxySetting, ReadsTheDesktopMode) {
  ::setenv("GSETTINGS_BACKEND", "memory", 1);
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  glib::Owner<GSettingsSchema, g_settings_schema_unref> schema(
      source != nullptr ? g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE) : nullptr);
  // g_settings_new would end the process without the schema, so here only the answer false is
  // checked.
  if (!schema) {
    EXPECT_FALSE(desktop_proxy_in_use());
    GTEST_SKIP() << "the desktop's proxy schema is not installed";
  }
  glib::ObjectPtr<GSettings> settings(g_settings_new("org.gnome.system.proxy"));
  for (const auto& [mode, in_use] : {std::pair{"none", false}, {"manual", true}, {"auto", true}}) {
    ASSERT_TRUE(g_settings_set_string(settings.get(), "mode", mode));
    // The function makes its own settings object, but both share one backend and so the same
    // value.
    EXPECT_EQ(desktop_proxy_in_use(), in_use) << mode;
  }
}

}  // namespace
}  // namespace brelk::os
