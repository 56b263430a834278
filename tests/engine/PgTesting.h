#pragma once
// Helpers of the tests that need the private server: the test command
// starts one and names it in TARNWICK_TEST_PG; without it these tests skip.
#include <tarnwick/automation/Error.h>
#include <tarnwick/automation/String.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace tarnwick::engine {

// The parts of the server's URI (postgresql://user:password@host:port/db).
struct ServerUri {
  std::string user, password, host, port, database;

  std::string uri() const { return "postgresql://" + user + ':' + password + '@' + host + ':' + port + '/' + database; }
};

inline std::optional<ServerUri> testServer() {
  const char* text = std::getenv("TARNWICK_TEST_PG");
  if (!text || !*text) return std::nullopt;
  std::string rest = text;
  ServerUri uri;
  rest.erase(0, rest.find("://") + 3);
  const auto cut = [&](char separator) {
    const auto at = rest.find(separator);
    std::string part = rest.substr(0, at);
    rest.erase(0, at == std::string::npos ? rest.size() : at + 1);
    return part;
  };
  uri.user = cut(':');
  uri.password = cut('@');
  uri.host = cut(':');
  uri.port = cut('/');
  uri.database = rest;
  return uri;
}

#define REQUIRE_SERVER(uri)                                                               \
  const std::optional<ServerUri> uri = testServer();                                      \
  if (!uri) GTEST_SKIP() << "TARNWICK_TEST_PG names no server (scripts/test.sh starts one)"

// The error that `body` raises (number 0 when it raises none).
inline Error errorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Error& e) {
    return e;
  }
  return Error(0, u"");
}

inline std::string shown(const Error& e) { return std::to_string(e.number()) + ": " + toUtf8(e.description()); }

}  // namespace tarnwick::engine
