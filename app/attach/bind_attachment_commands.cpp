#include "app/attach/bind_attachment_commands.h"

#include <boost/asio/this_coro.hpp>

#include "app/commands/args/media_args.h"
#include "app/commands/upload_headers.h"
#include "core/chat/attachment_display.h"
#include "core/chat/file_commands.h"

namespace brelk::app {

using commands::Answer;
using commands::CallContext;
using commands::FileBytesArgs;
using commands::ImageArgs;
using commands::MediaUploadArgs;
using commands::SendFileArgs;
using commands::UploadLimitArgs;

namespace {

struct Shared {
  explicit Shared(AttachmentCommandDeps given) : deps(std::move(given)) {}
  AttachmentCommandDeps deps;
  chat::ImageCache images;
};
using SharedPtr = std::shared_ptr<Shared>;

rt::Task<chat::EnvPtr> command_env(const SharedPtr& shared) {
  const auto& deps = shared->deps;
  co_return std::make_shared<chat::Env>(deps.brelk, co_await boost::asio::this_coro::executor, deps.clock,
                                        deps.host, deps.rooms, deps.neighbours);
}

// A JSON argument that must be a text.
Result<std::string> text_arg(const nlohmann::json& value, std::string_view name) {
  if (!value.is_string()) {
    return fail("invalid args `" + std::string(name) + "`: expected a string");
  }
  return value.get<std::string>();
}

template <class T>
Result<Answer> json_answer(Result<T> result) {
  if (!result) {
    return fail(result.error());
  }
  return Answer::json(std::move(*result));
}

rt::Task<Result<Answer>> send_file(SharedPtr shared, SendFileArgs args) {
  auto headers = commands::read_send_file_headers(args.raw);
  chat::FileUpload upload{
      .room = std::move(headers.room),
      .name = std::move(headers.name),
      .mime = std::move(headers.mime),
      .extra = std::move(headers.extra),
      .reply = std::move(headers.reply),
      .bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(args.raw.body)),
  };
  auto env = co_await command_env(shared);
  co_return json_answer(co_await chat::send_file(std::move(env), std::move(upload)));
}

rt::Task<Result<Answer>> upload_limit(SharedPtr shared, UploadLimitArgs) {
  auto env = co_await command_env(shared);
  co_return json_answer(co_await chat::upload_limit(std::move(env)));
}

rt::Task<Result<Answer>> image(SharedPtr shared, ImageArgs args) {
  auto room = text_arg(args.room_id, "roomId");
  auto event = text_arg(args.event_id, "eventId");
  if (!room || !event) {
    co_return fail(room ? event.error() : room.error());
  }
  auto env = co_await command_env(shared);
  co_return json_answer(
      co_await chat::image_data_url(std::move(env), shared->images, std::move(*room), std::move(*event)));
}

rt::Task<Result<Answer>> file_bytes(SharedPtr shared, FileBytesArgs args) {
  auto room = text_arg(args.room_id, "roomId");
  auto event = text_arg(args.event_id, "eventId");
  if (!room || !event) {
    co_return fail(room ? event.error() : room.error());
  }
  auto env = co_await command_env(shared);
  auto bytes = co_await chat::file_preview_bytes(std::move(env), std::move(*room), std::move(*event));
  if (!bytes) {
    co_return fail(bytes.error());
  }
  co_return Answer::bytes(std::move(*bytes));
}

rt::Task<Result<Answer>> media_upload(SharedPtr shared, MediaUploadArgs args) {
  std::string mime = commands::read_media_headers(args.raw).mime;
  auto env = co_await command_env(shared);
  co_return json_answer(
      co_await chat::upload_media(std::move(env), std::move(mime), std::move(args.raw.body)));
}

template <commands::CommandRecord R>
Result<void> bind_one(commands::CommandTable& table, const SharedPtr& shared,
                      rt::Task<Result<Answer>> (*run)(SharedPtr, R)) {
  return table.bind<R>([shared, run](CallContext, R args) -> rt::Task<Result<Answer>> {
    co_return co_await run(shared, std::move(args));
  });
}

}  // namespace

Result<void> bind_attachment_commands(commands::CommandTable& table, AttachmentCommandDeps deps) {
  auto shared = std::make_shared<Shared>(std::move(deps));
  return commands::all_bound({
      bind_one(table, shared, send_file),
      bind_one(table, shared, upload_limit),
      bind_one(table, shared, image),
      bind_one(table, shared, file_bytes),
      bind_one(table, shared, media_upload),
  });
}

}  // namespace brelk::app
