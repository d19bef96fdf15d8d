/*
 * Checks how a kind is found through a chain of causes, whether the chain was made by context() or
 * by caused_by().
 */
#include "base/error/error.h"

#include <gtest/gtest.h>

namespace brelk {
namespace {

using Cause = TransportFailure::Cause;

TEST(ErrorKind, SurvivesWrappingAndTheNearestWins) {
  const Error reset = Error("error sending request: reset").with_kind(TransportFailure{Cause::reset});
  // The last context() is the outermost, so the joined text starts with "outbox".
  const Error wrapped = reset.context("send").context("outbox");
  ASSERT_NE(wrapped.kind(), nullptr);
  EXPECT_EQ(*wrapped.kind(), ErrorKind(TransportFailure{Cause::reset}));
  EXPECT_EQ(wrapped.chain_text(), "outbox: send: error sending request: reset");

  const Error coded = Error::coded("upload_failed", "не отправлено").caused_by(reset);
  EXPECT_EQ(*coded.kind(), ErrorKind(TransportFailure{Cause::reset}));

  // Both links have a kind here; the search starts at the outer error and stops at 502.
  const Error answered = Error("[502] Bad Gateway").with_kind(ServerAnswer{502}).caused_by(reset);
  EXPECT_EQ(*answered.kind(), ErrorKind(ServerAnswer{502}));

  EXPECT_EQ(Error("file too large").context("upload").kind(), nullptr);
}

}  // namespace
}  // namespace brelk
