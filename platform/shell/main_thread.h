#pragma once

// Work and releases that belong to the default main context: the GTK main loop.

#include <glib-object.h>

#include <functional>
#include <memory>

namespace brelk::shell {

// Runs `task` on the default main context from any thread.
void post_to_main(std::function<void()> task);

// WebKit objects are released on the main thread only: dropped on the thread that runs the default main
// context, the reference goes at once; dropped on any other, at the context's next turn.
struct UnrefOnMainThread {
  void operator()(gpointer object) const;
};

// One reference to a GObject that may be dropped on any thread.
template <class T>
using MainThreadObjectPtr = std::unique_ptr<T, UnrefOnMainThread>;

}  // namespace brelk::shell
