/*
 * Moves work and the release of GObjects onto the thread that runs the default main context.
 */
#include "platform/shell/main_thread.h"

namespace brelk::shell {

// When the caller already owns the default context, the task runs at once, before this returns.
// The box is freed by the destroy callback after the task has run.
void post_to_main(std::function<void()> task) {
  auto boxed = std::make_unique<std::function<void()>>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed.release(), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void UnrefOnMainThread::operator()(gpointer object) const {
  if (g_main_context_is_owner(g_main_context_default())) {
    g_object_unref(object);
    return;
  }
  // Elsewhere the reference is held until the main loop is idle, then dropped once.
  g_idle_add(
      [](gpointer data) -> gboolean {
        g_object_unref(data);
        return G_SOURCE_REMOVE;
      },
      object);
}

}  // namespace brelk::shell
