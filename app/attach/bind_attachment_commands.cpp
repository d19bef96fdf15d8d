/*
 * Connects the attachment commands to the chat and attachment functions that do the work. One
 * shared object holds the dependencies and two caches, and each handler is a free coroutine that
 * takes a handle to it and its own decoded arguments. Commands on rooms and uploads first build a
 * chat environment, while the GIF, sticker and preview commands go out through the shared HTTP
 * sender. Binary results are wrapped as raw bytes, and the rest go back as values.
 */
#include "app/attach/bind_attachment_commands.h"

#include <boost/asio/this_coro.hpp>

#include "app/commands/args/media_args.h"
#include "app/commands/upload_headers.h"
#include "base/error/coded.h"
#include "core/attachments/link_preview.h"
#include "core/attachments/stickers.h"
#include "core/chat/attachment_display.h"
#include "core/chat/file_commands.h"

namespace brelk::app {

using commands::Answer;
using commands::CallContext;
using commands::FileBytesArgs;
using commands::GifFetchArgs;
using commands::GifSearchArgs;
using commands::ImageArgs;
using commands::LinkPreviewArgs;
using commands::MediaUploadArgs;
using commands::SendFileArgs;
using commands::StickerApiArgs;
using commands::UploadLimitArgs;

namespace {

struct Shared {
  explicit Shared(AttachmentCommandDeps given) : deps(std::move(given)) {}
  AttachmentCommandDeps deps;
  // Both caches live as long as the bindings, so a result kept by one call can serve later ones.
  chat::ImageCache images;
  attachments::GifCache gifs;
};

using SharedPtr = std::shared_ptr<Shared>;

// Null when nobody is signed in. The state is locked only while the pointer is copied, so a slow
// web request made with the client doesn't block other commands.
rt::Task<std::shared_ptr<matrix::Client>> signed_in_client(const SharedPtr& shared) {
  auto state = co_await shared->deps.brelk->lock();
  co_return state->client;
}

// Built for each command, because it carries the executor of the coroutine now running, which
// isn't known when the commands are bound.
rt::Task<chat::EnvPtr> command_env(const SharedPtr& shared) {
  const auto& deps = shared->deps;
  co_return std::make_shared<chat::Env>(deps.brelk, co_await boost::asio::this_coro::executor, deps.clock,
                                        deps.host, deps.rooms, deps.neighbours);
}

rt::Task<Result<std::string>> send_file(SharedPtr shared, SendFileArgs args) {
  // The headers must be read before the body is moved out of `args.raw` below. The body then
  // becomes a shared constant buffer, so copying the upload doesn't copy the file.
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
  co_return co_await chat::send_file(std::move(env), std::move(upload));
}

rt::Task<Result<std::uint64_t>> upload_limit(SharedPtr shared, UploadLimitArgs) {
  auto env = co_await command_env(shared);
  co_return co_await chat::upload_limit(std::move(env));
}

rt::Task<Result<std::string>> image(SharedPtr shared, ImageArgs args) {
  auto env = co_await command_env(shared);
  // The cache goes in by reference; the by-value `shared` in this coroutine's frame keeps it alive
  // until the call ends.
  co_return co_await chat::image_data_url(std::move(env), shared->images, std::move(args.room_id),
                                          std::move(args.event_id));
}

rt::Task<Result<Answer>> file_bytes(SharedPtr shared, FileBytesArgs args) {
  auto env = co_await command_env(shared);
  auto bytes =
      co_await chat::file_preview_bytes(std::move(env), std::move(args.room_id), std::move(args.event_id));
  if (!bytes) {
    co_return fail(bytes.error());
  }
  co_return Answer::bytes(std::move(*bytes));
}

rt::Task<Result<std::string>> media_upload(SharedPtr shared, MediaUploadArgs args) {
  // Taken out first, since the body of the same request is moved away in the last step.
  std::string mime = commands::read_media_headers(args.raw).mime;
  auto env = co_await command_env(shared);
  co_return co_await chat::upload_media(std::move(env), std::move(mime), std::move(args.raw.body));
}

rt::Task<Result<nlohmann::json>> gif_search(SharedPtr shared, GifSearchArgs args) {
  auto client = co_await signed_in_client(shared);
  // Checked here because the search is made for a signed-in user; the sticker and preview handlers
  // pass on a null client instead.
  if (!client) {
    co_return fail("not logged in");
  }
  co_return co_await attachments::gif_search(*shared->deps.http, client, std::move(args.query),
                                             std::move(args.pos));
}

// Needs no client: the allowed hosts come from the dependencies, and the shared cache is handed
// along with the URL.
rt::Task<Result<Answer>> gif_fetch(SharedPtr shared, GifFetchArgs args) {
  auto bytes = co_await attachments::gif_fetch(*shared->deps.http, shared->deps.gif_hosts, shared->gifs,
                                               std::move(args.url));
  if (!bytes) {
    co_return fail(bytes.error());
  }
  co_return Answer::bytes(commands::Bytes(bytes->begin(), bytes->end()));
}

rt::Task<Result<nlohmann::json>> sticker_api(SharedPtr shared, StickerApiArgs args) {
  auto client = co_await signed_in_client(shared);
  auto reply = co_await attachments::sticker_api(*shared->deps.http, shared->deps.sticker_service_base,
                                                 client, std::move(args.path), std::move(args.body));
  if (!reply) {
    // Turns the whole error into a text for the page, where the other handlers pass on the error
    // or its outermost message.
    co_return fail(ui_error_text(reply.error()));
  }
  co_return std::move(*reply);
}

rt::Task<Result<attachments::LinkPreview>> link_preview(SharedPtr shared, LinkPreviewArgs args) {
  auto client = co_await signed_in_client(shared);
  auto card = co_await attachments::link_preview(*shared->deps.http, shared->deps.preview_sites, client,
                                                 std::move(args.url));
  if (!card) {
    co_return fail(card.error().message());  // the page shows only the outermost failure
  }
  co_return std::move(*card);
}

// Both the argument record and the answer type are deduced from the handler's signature, so a new
// command needs just a function of this shape and a line in the list below. The handler receives
// its own copy of the shared pointer.
template <commands::CommandRecord R, class V>
Result<void> bind_one(commands::CommandTable& table, const SharedPtr& shared,
                      rt::Task<Result<V>> (*run)(SharedPtr, R)) {
  return table.bind<R>([shared, run](CallContext, R args) -> rt::Task<Result<V>> {
    co_return co_await run(shared, std::move(args));
  });
}

}  // namespace

Result<void> bind_attachment_commands(commands::CommandTable& table, AttachmentCommandDeps deps) {
  // Created once per binding, so all the handlers in the list work with the same caches.
  auto shared = std::make_shared<Shared>(std::move(deps));
  return commands::all_bound({
      bind_one(table, shared, send_file),
      bind_one(table, shared, upload_limit),
      bind_one(table, shared, image),
      bind_one(table, shared, file_bytes),
      bind_one(table, shared, media_upload),
      bind_one(table, shared, gif_search),
      bind_one(table, shared, gif_fetch),
      bind_one(table, shared, sticker_api),
      bind_one(table, shared, link_preview),
  });
}

}  // namespace brelk::app
