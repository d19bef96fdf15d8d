#pragma once

// The state only holds the signed-in client by handle; these tests need no more than an object.
namespace brelk::matrix {
class Client {};
}  // namespace brelk::matrix
