// The hosted backend's HTTP client: one libcurl multi handle on a thread of its own, which keeps
// connections alive and reuses them (HTTP/2 where the server offers it, TLS verified, proxies
// from the environment), retries calls that are safe to repeat with exponential back-off and
// jitter, and runs timers. Every callback (completion, progress, timer) runs on the client's
// thread, which is the thread the hosted backend's tasks end on; a callback must not block.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Task.h"

namespace quarvel::firebase {

// A flag a caller sets to stop a transfer; the call then ends cancelled.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  std::chrono::milliseconds timeout{30000};
  // Repeating the call changes nothing the first one did not: only such calls are retried.
  bool idempotent = false;
  // A larger answer is cut off and reported as oversized.
  std::size_t maxResponseBytes = std::size_t{64} << 20;
  // When set, a 2xx body goes here instead of into the response (false stops the transfer);
  // other answers are still kept in the response body.
  std::function<bool(std::string_view)> sink;
  // Bytes received and expected (0 when unknown), for a sink's transfer.
  std::function<void(std::uint64_t, std::uint64_t)> progress;
  CancelFlag cancel;
};

struct HttpResponse {
  long status = 0;  // 0 when no HTTP answer came
  std::string contentType;
  std::string retryAfter;  // the Retry-After header, if any
  std::string body;
  // Set when no complete answer came: the curl code and its text.
  int transportCode = 0;
  std::string transportError;
  bool timedOut = false;
  bool oversized = false;
  bool canceled = false;
  int attempts = 0;

  [[nodiscard]] bool Answered() const { return transportCode == 0 && !oversized && !canceled; }
};

struct RetryPolicy {
  int maxAttempts = 4;
  std::chrono::milliseconds backoff{250};
  std::chrono::milliseconds maxBackoff{8000};
  // Retries draw on a budget that every first attempt refills a little, so a failing service
  // sees at most about `budgetRatio` extra calls per call once the reserve is spent.
  double budgetRatio = 0.2;
  double budgetReserve = 10.0;
};

// Whether an answer says "try again later": 429, 503, 504, a Retry-After, or no connection.
[[nodiscard]] bool IsRetryable(const HttpResponse& response);

class HttpClient {
 public:
  using Observer = std::function<void(const HttpRequest&)>;
  explicit HttpClient(RetryPolicy retry = {}, Observer observer = {});
  ~HttpClient();  // ends every call in flight as cancelled, then joins the thread
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Any thread. `done` runs once, on the client's thread.
  void Send(HttpRequest request, std::function<void(HttpResponse)> done);
  [[nodiscard]] Task<HttpResponse> Send(HttpRequest request);
  // Runs `job` on the client's thread after `delay` (zero: as soon as it is free).
  void After(std::chrono::milliseconds delay, std::function<void()> job);
  void Post(std::function<void()> job) { After(std::chrono::milliseconds(0), std::move(job)); }
  // Runs `done` on the client's thread once no call is in flight or waiting for a retry (calls
  // that callbacks start on the way count too).
  void WhenIdle(std::function<void()> done);
  [[nodiscard]] bool OnClientThread() const;

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

// Percent-encodes everything but unreserved characters (RFC 3986).
[[nodiscard]] std::string UrlEncode(std::string_view text);

}  // namespace quarvel::firebase
