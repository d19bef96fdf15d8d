#include "base/log/log.h"
#include "testing/mediaserver/server_state.h"

namespace brelk::mediaserver {

void Server::issue_full_reconnect(Participant& p) {
  if (p.session) {
    wire::SignalResponse response;
    response.mutable_leave()->set_can_reconnect(true);
    response.mutable_leave()->set_reason(wire::SERVER_SHUTDOWN);
    response.mutable_leave()->set_action(wire::LeaveRequest::RECONNECT);
    p.session->send(response);
    p.session->close_when_sent();
    p.session.reset();
  }
  remove(p, wire::SERVER_SHUTDOWN, false);
}

// As a real server in development mode: the faults a client's reconnect tests ask for.
bool Server::simulate(Participant& p, const wire::SimulateScenario& scenario) {
  using S = wire::SimulateScenario;
  LOG_INFO("mediaserver: simulating scenario {} for {}", static_cast<int>(scenario.scenario_case()),
           p.identity);
  switch (scenario.scenario_case()) {
    case S::kNodeFailure:
      // The node is gone: the socket closes without a word and the session with it, so a resume
      // finds nothing and the client has to join again.
      remove(p, wire::SERVER_SHUTDOWN, false);
      return false;
    case S::kMigration:
      remove(p, wire::MIGRATION, false);
      return false;
    case S::kServerLeave:
      remove(p, wire::SERVER_SHUTDOWN, true);
      return false;
    case S::kLeaveRequestFullReconnect:
      issue_full_reconnect(p);
      return false;
    case S::kDisconnectSignalOnResume:
      p.drop_on_resume = SignalDropOnResume::after_messages;
      return true;
    case S::kDisconnectSignalOnResumeNoMessages:
      p.drop_on_resume = SignalDropOnResume::before_messages;
      return true;
    default:
      // Speaker activity, candidate protocols and bandwidth limits are not simulated.
      return true;
  }
}

}  // namespace brelk::mediaserver
