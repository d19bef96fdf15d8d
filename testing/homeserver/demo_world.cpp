/*
 * Builds the demo community by sending a World the same client requests a real client would send,
 * apart from registering the accounts and adding the server template, which are calls on the World
 * itself. An Actor carries one user's token, id and transaction counter from request to request.
 * Replies feed later steps: the space's room id goes into the rooms created under it, and their
 * ids go back into the space. The order therefore matters: accounts, logins, space, rooms, joins,
 * then messages.
 */
#include "testing/homeserver/demo_world.h"

namespace brelk::homeserver {

namespace {

// Logs a user in and returns a caller that speaks to the world as that user.
class Actor {
 public:
  // The login runs through call() while token_ is still empty, so it goes out without an access
  // token; filling token_ afterwards is what authenticates the later calls. The account must
  // already exist with this password. If the reply lacks these fields, converting the missing
  // value to a string throws, so a refused login stops the seeding here.
  Actor(World& world, const std::string& localpart, const std::string& password) : world_(world) {
    auto reply = call("POST", {"login"},
                      json{{"type", "m.login.password"},
                           {"identifier", {{"type", "m.id.user"}, {"user", localpart}}},
                           {"password", password}});
    token_ = reply["access_token"];
    user_id_ = reply["user_id"];
  }

  // Callers pass only what follows the version: {"join", room} becomes
  // _matrix/client/v3/join/<room>. The reply's status is dropped, so a refused request shows only
  // in the body, for instance as an absent room_id.
  json call(const std::string& method, std::vector<std::string> path, json body = json::object()) {
    Call request;
    request.method = method;
    request.path = {"_matrix", "client", "v3"};
    request.path.insert(request.path.end(), path.begin(), path.end());
    request.body = std::move(body);
    if (!token_.empty())
      request.access_token = token_;
    return world_.handle(request, false)->body;
  }

  void say(const std::string& room_id, const std::string& text) {
    // The counter is raised before use, giving demo1, demo2 and so on per Actor. A Matrix server
    // takes a repeated transaction id from one device as a resend of the same message, so two
    // messages must not share one.
    call("PUT", {"rooms", room_id, "send", "m.room.message", "demo" + std::to_string(++txn_)},
         json{{"msgtype", "m.text"}, {"body", text}});
  }

  const std::string& user_id() const { return user_id_; }

 private:
  World& world_;
  std::string token_;
  std::string user_id_;
  int txn_ = 0;
};

}  // namespace

void seed_demo_world(World& world, const std::string& password) {
  // Registration has to come before the Actors, whose constructors log in at once.
  for (const char* name : {"alice", "bob", "carol"}) {
    world.register_user(name, password, std::string(name) + "@example.org");
  }
  Actor alice(world, "alice", password);
  Actor bob(world, "bob", password);
  Actor carol(world, "carol", password);

  const std::string space = alice.call("POST", {"createRoom"},
                                       json{{"name", "Zorv Demo"},
                                            {"topic", "A place to try things out"},
                                            {"preset", "public_chat"},
                                            {"visibility", "public"},
                                            {"creation_content", {{"type", "m.space"}}}})["room_id"];
  const std::string via = world.server_name();
  for (const char* channel : {"general", "random"}) {
    const std::string room =
        alice.call("POST", {"createRoom"},
                   json{{"name", channel},
                        {"preset", "public_chat"},
                        {"initial_state",
                         {{{"type", "m.space.parent"},
                           {"state_key", space},
                           {"content", {{"via", {via}}, {"canonical", true}}}}}}})["room_id"];
    // The link between space and channel is stored on both sides. The parent event can travel in
    // initial_state because the space exists already, but this child event is keyed by the
    // channel's id, which is known only after the channel is created.
    alice.call("PUT", {"rooms", space, "state", "m.space.child", room}, json{{"via", {via}}});
    // The public_chat preset lets them join without an invite. They must be members before they
    // speak below.
    for (Actor* member : {&bob, &carol})
      member->call("POST", {"join", room});
    // The name is a const char*, so it is wrapped in a string to compare the text and not the
    // pointers.
    if (std::string(channel) == "general") {
      alice.say(room, "Welcome to Zorv Demo!");
      bob.say(room, "Hi everyone");
      carol.say(room, "Hello from Carol");
    }
  }
  // A voice channel, encrypted as the program makes them (the call's frame keys travel in the room); its
  // calls need a media server (--media-url).
  const std::string lounge =
      alice.call("POST", {"createRoom"},
                 json{{"name", "Lounge"},
                      {"preset", "public_chat"},
                      {"creation_content", {{"type", "org.zorv.brelk.voice"}}},
                      {"initial_state",
                       {{{"type", "m.space.parent"},
                         {"state_key", space},
                         {"content", {{"via", {via}}, {"canonical", true}}}},
                        {{"type", "m.room.encryption"},
                         {"state_key", ""},
                         {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}})["room_id"];
  alice.call("PUT", {"rooms", space, "state", "m.space.child", lounge}, json{{"via", {via}}});
  for (Actor* member : {&bob, &carol}) {
    member->call("POST", {"join", lounge});
  }
  // Being in a space's rooms does not make a user a member of the space, so it needs joins of its
  // own.
  bob.call("POST", {"join", space});
  carol.call("POST", {"join", space});

  // Unlike the public rooms, this preset makes the room invite-only: Bob can join below only
  // because his full user id is in the invite list.
  const std::string direct =
      alice.call("POST", {"createRoom"},
                 json{{"preset", "trusted_private_chat"},
                      {"is_direct", true},
                      {"invite", {bob.user_id()}},
                      // Encrypted as the program makes direct rooms: a call there encrypts its frames.
                      {"initial_state",
                       {{{"type", "m.room.encryption"},
                         {"state_key", ""},
                         {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}}}}})["room_id"];
  bob.call("POST", {"join", direct});
  // m.direct is account data, private to one user, and maps the other person's id to a list of
  // rooms. Both sides have to write it for both to see the room as a direct chat.
  alice.call("PUT", {"user", alice.user_id(), "account_data", "m.direct"}, json{{bob.user_id(), {direct}}});
  bob.call("PUT", {"user", bob.user_id(), "account_data", "m.direct"}, json{{alice.user_id(), {direct}}});
  alice.say(direct, "Are you joining the voice room later?");
  bob.say(direct, "Sure, see you there");

  // A Discord server template the link service hands out, for the New-server dialog's import.
  world.add_discord_template(
      "BookClub42",
      json{{"name", "Club template"},
           {"guild", "Book Club"},
           {"description", "Reading together"},
           {"roles",
            {{{"id", "1"}, {"name", "@everyone"}, {"permissions", "0"}},
             {{"id", "2"}, {"name", "Host"}, {"permissions", "8"}, {"color", 15158332}}}},
           {"channels",
            {{{"id", 10}, {"type", 4}, {"name", "Reading"}, {"position", 0}},
             {{"id", 11}, {"type", 0}, {"name", "books"}, {"position", 1}, {"parent_id", 10}},
             {{"id", 12}, {"type", 2}, {"name", "Reading room"}, {"position", 2}, {"parent_id", 10}},
             {{"id", 13}, {"type", 5}, {"name", "news"}, {"position", 3}}}}});
}

}  // namespace brelk::homeserver
