/*
 * Reads the mode from the desktop's GNOME proxy settings and tells whether it stands for a proxy.
 * A missing schema source, schema or mode text gives false.
 */
#include "platform/os/proxy_setting.h"

#include <gio/gio.h>

#include "platform/glib/glib_ptr.h"

namespace brelk::os {
namespace {

constexpr const char* kProxySchema = "org.gnome.system.proxy";

using SchemaPtr = glib::Owner<GSettingsSchema, g_settings_schema_unref>;

}  // namespace

// The match is exact: "none", an empty string and an unknown mode all give false.
bool proxy_mode_in_use(std::string_view mode) {
  return mode == "manual" || mode == "auto";
}

bool desktop_proxy_in_use() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) {
    return false;
  }
  // GSettings ends the process for a schema it does not know, so look first.
  SchemaPtr schema(g_settings_schema_source_lookup(source, kProxySchema, TRUE));
  if (!schema) {
    return false;
  }
  glib::ObjectPtr<GSettings> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
  glib::CharPtr mode(g_settings_get_string(settings.get(), "mode"));
  return mode && proxy_mode_in_use(mode.get());
}

}  // namespace brelk::os
