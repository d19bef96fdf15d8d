#include "core/screen/app_audio_target.h"

#include <unistd.h>

#include "platform/capture/windows.h"

namespace brelk::screen {

ProcessFacts system_process_facts() {
  return {.own_pid = static_cast<std::uint32_t>(getpid()),
          .parents = audio::read_parent_map,
          .window_process = capture::window_process};
}

std::optional<std::string> check_app_audio_target(std::uint32_t pid, const ProcessFacts& facts) {
  if (pid == 0) {
    return "неизвестный процесс звука трансляции";
  }
  if (pid == facts.own_pid) {
    return "звук самого Brelk нельзя передавать в трансляцию";
  }
  const audio::ParentMap parents = facts.parents();
  if (audio::in_parent_chain(pid, facts.own_pid, parents) ||
      audio::in_parent_chain(facts.own_pid, pid, parents)) {
    return "звук дерева процессов Brelk нельзя передавать в трансляцию";
  }
  return std::nullopt;
}

Result<std::optional<std::uint32_t>> resolve_app_audio_target(const AppAudioRequest& request,
                                                              const ProcessFacts& facts) {
  std::uint32_t pid = 0;
  switch (request.kind) {
    case AppAudioRequest::Kind::system:
      return std::optional<std::uint32_t>();
    case AppAudioRequest::Kind::process:
      pid = static_cast<std::uint32_t>(request.id);
      break;
    case AppAudioRequest::Kind::window: {
      auto owner = facts.window_process(request.id);
      if (!owner || *owner == 0) {
        return fail("не удалось определить процесс выбранного окна");
      }
      pid = *owner;
      break;
    }
  }
  if (auto refusal = check_app_audio_target(pid, facts)) {
    return fail(std::move(*refusal));
  }
  return std::optional<std::uint32_t>(pid);
}

}  // namespace brelk::screen
