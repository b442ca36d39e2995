#include "platform/backend/firebase/Http.h"

#include <curl/curl.h>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/Strings.h"

namespace quarvel::firebase {

// Judges only the outcome; whether the request may be repeated at all is for Finished to check. A
// full timeout is not retried, since it has already used up the caller's wait.
bool IsRetryable(const HttpResponse& response) {
  if (response.canceled || response.oversized || response.timedOut) return false;
  if (response.transportCode != 0) {
    switch (response.transportCode) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_GOT_NOTHING:
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_PARTIAL_FILE:
        return true;
      default:
        return false;
    }
  }
  return response.status == 429 || response.status == 503 || response.status == 504;
}

namespace {

// One call across all its attempts. It stays on the heap at a fixed address, because curl holds
// raw pointers to it, to its error buffer and to its request body while an attempt runs.
struct Transfer {
  HttpRequest request;
  std::function<void(HttpResponse)> done;
  HttpResponse response;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // Counts the bytes the sink accepted. It is not reset between attempts: once it is above 0 the
  // call is no longer retried.
  std::uint64_t sinkBytes = 0;
  std::uint64_t reportedBytes = 0;
  bool reportedAny = false;  // the first report is 0 bytes, before any arrive
  bool sinkFailed = false;
  char errorText[CURL_ERROR_SIZE] = {};
};

bool IsSuccess(long status) { return status >= 200 && status < 300; }

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

class HttpClient::Loop {
 public:
  Loop(RetryPolicy retry, Observer observer)
      : retry_(retry), observer_(std::move(observer)), budget_(retry.budgetReserve) {
    std::call_once(globalInit_, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Loopback never goes through a proxy, whatever the environment names for the rest.
    std::string noProxy = EnvironmentValue("no_proxy");
    if (noProxy.empty()) noProxy = EnvironmentValue("NO_PROXY");
    noProxy_ = noProxy.empty() ? "127.0.0.1,localhost,::1" : noProxy + ",127.0.0.1,localhost,::1";
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    thread_ = std::thread([this] { Run(); });
  }

  // Must run on another thread than the client's, which cannot join itself. After the join,
  // Shutdown has emptied the active set, so only the idle handles are left to free before the
  // multi handle.
  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    for (CURL* easy : idle_) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi_);
  }
  Loop(const Loop&) = delete;
  Loop& operator=(const Loop&) = delete;

  void Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    {
      std::lock_guard lock(mutex_);
      if (!stopping_) {
        incoming_.push_back(std::move(transfer));
        transfer = nullptr;
      }
    }
    // Still set only when the client is stopping. The callback then runs on the caller's thread,
    // outside the lock, so it may call Send again.
    if (transfer) {
      transfer->response.canceled = true;
      transfer->done(std::move(transfer->response));
      return;
    }
    // A wakeup sent while the loop is not polling makes its next poll return at once, so a request
    // queued just before the wait is not left lying.
    curl_multi_wakeup(multi_);
  }

  void After(std::chrono::milliseconds delay, std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    curl_multi_wakeup(multi_);
  }

  bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

  // The waiter is added by a job with no delay, so idleWaiters_ is touched on the client's thread
  // only and needs no lock.
  void WhenIdle(std::function<void()> done) {
    After(std::chrono::milliseconds(0),
          [this, done = std::move(done)]() mutable { idleWaiters_.push_back(std::move(done)); });
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Run() {
    for (;;) {
      std::vector<std::unique_ptr<Transfer>> arrived;
      std::vector<std::function<void()>> due;
      bool stop = false;
      {
        // Work is moved out under the lock and run after it is released, so jobs and callbacks can
        // call Send and After without a deadlock. The stop flag is read in the same step: once it
        // is seen, Send queues nothing more.
        std::lock_guard lock(mutex_);
        arrived.swap(incoming_);
        const auto now = Clock::now();
        while (!jobs_.empty() && jobs_.begin()->first <= now) {
          due.push_back(std::move(jobs_.begin()->second));
          jobs_.erase(jobs_.begin());
        }
        stop = stopping_;
      }
      for (auto& transfer : arrived) Start(std::move(transfer), true);
      for (auto& job : due) RunJob(job);
      if (stop) break;
      StartDueRetries();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        // Both values are read before Finished removes the handle, since removing it invalidates
        // the message.
        if (message->msg == CURLMSG_DONE) Finished(message->easy_handle, message->data.result);
      }
      if (!idleWaiters_.empty() && IsIdle()) {
        std::vector<std::function<void()>> waiting;
        waiting.swap(idleWaiters_);
        for (auto& job : waiting) RunJob(job);
        continue;  // they may have started more work
      }
      curl_multi_poll(multi_, nullptr, 0, static_cast<int>(WaitMilliseconds()), nullptr);
    }
    Shutdown();
  }

  // A call waiting for its retry counts as work, but a job due in the future does not, so a long
  // timer does not hold up the waiters.
  bool IsIdle() {
    if (!active_.empty() || !retries_.empty()) return false;
    std::lock_guard lock(mutex_);
    return incoming_.empty() && (jobs_.empty() || jobs_.begin()->first > Clock::now());
  }

  // An exception that left the thread's function would end the process, so it stops here and the
  // remaining jobs still run.
  static void RunJob(std::function<void()>& job) {
    try {
      job();
    } catch (const std::exception& e) {
      Log::Exception("http client job threw: {}", e.what());
    } catch (...) {
      Log::Exception("http client job threw");
    }
  }

  // Time until the next job or retry: with a job due in 400 ms and a retry in 250 ms it is 250,
  // and 0 if one is overdue. The limit of 1000 also matters for cancelling: setting a cancel flag
  // does not wake the loop, so the flag is looked at on the next pass.
  long WaitMilliseconds() {
    auto next = Clock::now() + std::chrono::milliseconds(1000);
    {
      std::lock_guard lock(mutex_);
      if (!jobs_.empty()) next = std::min(next, jobs_.begin()->first);
    }
    if (!retries_.empty()) next = std::min(next, retries_.begin()->first);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    return std::clamp<long>(static_cast<long>(wait), 0, 1000);
  }

  void Shutdown() {
    // Every call still open ends cancelled, so no task waits for a thread that is gone.
    for (auto& [easy, transfer] : active_) {
      curl_multi_remove_handle(multi_, easy);
      curl_easy_cleanup(easy);
      curl_slist_free_all(transfer->headers);
      transfer->response.canceled = true;
      Complete(*transfer);
    }
    active_.clear();
    for (auto& [when, transfer] : retries_) {
      transfer->response.canceled = true;
      Complete(*transfer);
    }
    retries_.clear();
    std::multimap<Clock::time_point, std::function<void()>> left;
    std::vector<std::unique_ptr<Transfer>> arrived;
    {
      std::lock_guard lock(mutex_);
      left.swap(jobs_);
      arrived.swap(incoming_);
    }
    for (auto& transfer : arrived) {
      transfer->response.canceled = true;
      Complete(*transfer);
    }
    // Jobs due now still run (they may end tasks); later ones are dropped with the client.
    for (auto& [when, job] : left) {
      if (when <= Clock::now()) RunJob(job);
    }
    for (auto& job : idleWaiters_) RunJob(job);
    idleWaiters_.clear();
  }

  static void Complete(Transfer& transfer) {
    try {
      transfer.done(std::move(transfer.response));
    } catch (const std::exception& e) {
      Log::Exception("http completion threw: {}", e.what());
    } catch (...) {
      Log::Exception("http completion threw");
    }
  }

  void Start(std::unique_ptr<Transfer> transfer, bool firstAttempt) {
    // Each new call earns a fraction of a retry, up to the reserve, and each retry costs 1. With a
    // ratio of 0.1, ten new calls pay for one retry, so a failing service is not flooded with
    // repeats.
    if (firstAttempt) budget_ = std::min(retry_.budgetReserve, budget_ + retry_.budgetRatio);
    // Checked on retries too: a call cancelled during its backoff ends here without being sent
    // again.
    if (transfer->request.cancel && transfer->request.cancel->load()) {
      transfer->response.canceled = true;
      Complete(*transfer);
      return;
    }
    ++transfer->response.attempts;
    if (observer_) observer_(transfer->request);
    CURL* easy = nullptr;
    if (!idle_.empty()) {
      easy = idle_.back();
      idle_.pop_back();
      // Clears the previous transfer's options, among them pointers to a Transfer and a header
      // list that have since been freed.
      curl_easy_reset(easy);
    } else {
      easy = curl_easy_init();
    }
    if (easy == nullptr) {
      transfer->response.transportCode = CURLE_FAILED_INIT;
      transfer->response.transportError = "cannot start an HTTP transfer";
      Complete(*transfer);
      return;
    }
    // Taken before the pointer moves into active_; the object itself does not move, so the
    // addresses given to curl below stay valid.
    Transfer& t = *transfer;
    t.easy = easy;
    const HttpRequest& r = t.request;
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorText);
    // HTTP/2 is offered over TLS only; plain http addresses get HTTP/1.1.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy_.c_str());
    // The limit holds for one attempt, not for the call as a whole. Connecting gets at most 10 s
    // of it: 30000 ms gives 10000, while 4000 ms stays 4000.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(r.timeout.count(), 10000)));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    // No compression: the answers are small and mostly from loopback or nearby; inflating costs
    // more than it saves.
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Loop::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Loop::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    // Without this curl does not call OnProgress, and a running transfer could not be cancelled.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Loop::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    if (r.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
      // An empty body is still set for POST, PATCH and the like, so that a length of 0 is sent; a
      // DELETE without a body goes out without one. curl does not copy the body, which lives in
      // the Transfer.
      if (r.method != "DELETE" || !r.body.empty()) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
      }
    }
    for (const auto& header : r.headers) t.headers = curl_slist_append(t.headers, header.c_str());
    // Without this curl waits for "100 Continue" before sending larger bodies: a round trip lost.
    t.headers = curl_slist_append(t.headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
    // Clears what an earlier attempt left, so a retry reports its own outcome only. The attempt
    // count is kept.
    t.response.body.clear();
    t.response.retryAfter.clear();
    t.response.contentType.clear();
    t.response.status = 0;
    t.response.transportCode = 0;
    t.response.transportError.clear();
    t.response.timedOut = false;
    t.response.oversized = false;
    t.sinkFailed = false;
    curl_multi_add_handle(multi_, easy);
    active_.emplace(easy, std::move(transfer));
  }

  // Takes the finished transfer out of the active set, reads what is needed from its handle, and
  // then either queues a retry or completes the call.
  void Finished(CURL* easy, CURLcode code) {
    auto it = active_.find(easy);
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    Transfer& t = *transfer;
    HttpResponse& response = t.response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
      // The text belongs to the curl handle, so it is copied before the handle is reused or freed.
      response.contentType = contentType;
    }
    curl_slist_free_all(t.headers);
    t.headers = nullptr;
    t.easy = nullptr;
    if (idle_.size() < 16) {
      idle_.push_back(easy);
    } else {
      curl_easy_cleanup(easy);
    }
    if (code != CURLE_OK) {
      // curl reports only that a callback stopped the transfer, so the flags tell why. Cancelling
      // comes first, then an oversized answer, which sets no transport code, then a failed sink. A
      // transfer that finished well counts as a success even if the flag was set late.
      const bool canceled = t.request.cancel && t.request.cancel->load();
      if (canceled) {
        response.canceled = true;
      } else if (!response.oversized && !t.sinkFailed) {
        response.transportCode = static_cast<int>(code);
        response.transportError = t.errorText[0] != '\0' ? t.errorText : curl_easy_strerror(code);
        response.timedOut = code == CURLE_OPERATION_TIMEDOUT;
      } else if (t.sinkFailed && !response.oversized) {
        response.transportCode = static_cast<int>(code);
        response.transportError = "the received data could not be stored";
      }
    }
    // Bytes already given to the sink cannot be taken back, and a second attempt would send them
    // again. With maxAttempts 3, the first and second attempts can be followed by another.
    if (t.request.idempotent && t.sinkBytes == 0 && response.attempts < retry_.maxAttempts && IsRetryable(response) &&
        budget_ >= 1.0) {
      budget_ -= 1.0;
      retries_.emplace(Clock::now() + Backoff(response), std::move(transfer));
      return;
    }
    Complete(t);
  }

  std::chrono::milliseconds Backoff(const HttpResponse& response) {
    // Full jitter: a random wait up to the exponential ceiling, so clients that failed together
    // do not come back together.
    const int shift = std::min(response.attempts - 1, 16);
    const auto ceiling = std::min<long long>(retry_.maxBackoff.count(), retry_.backoff.count() << shift);
    std::uniform_int_distribution<long long> pick(ceiling / 2, std::max<long long>(ceiling, 0));
    auto wait = std::chrono::milliseconds(pick(random_));
    long long asked = 0;
    // Only the form in seconds is used; a date contains other characters and counts as 0. Limiting
    // the value at each digit prevents overflow. The server's wait can lengthen the drawn one, but
    // not beyond maxBackoff.
    for (char c : response.retryAfter) {
      if (c < '0' || c > '9') {
        asked = 0;
        break;
      }
      asked = std::min<long long>(asked * 10 + (c - '0'), 3600);
    }
    return std::min(std::max(wait, std::chrono::milliseconds(asked * 1000)), retry_.maxBackoff);
  }

  void StartDueRetries() {
    const auto now = Clock::now();
    while (!retries_.empty() && retries_.begin()->first <= now) {
      std::unique_ptr<Transfer> transfer = std::move(retries_.begin()->second);
      retries_.erase(retries_.begin());
      Start(std::move(transfer), false);
    }
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) t.response.retryAfter.clear();
    constexpr std::string_view kRetryAfter = "retry-after:";
    if (line.size() > kRetryAfter.size()) {
      if (AsciiLower(line.substr(0, kRetryAfter.size())) == kRetryAfter) {
        t.response.retryAfter = Trim(line.substr(kRetryAfter.size()));
      }
    }
    return size * count;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // Only a successful answer goes to the sink. An error's body is collected in the response
    // instead, so it does not end up in the caller's file and can still be read.
    if (t.request.sink && IsSuccess(status)) {
      if (t.request.progress && !t.reportedAny) {
        // Progress starts at 0, even when the first bytes come before curl's first report.
        t.reportedAny = true;
        curl_off_t total = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        t.request.progress(0, static_cast<std::uint64_t>(std::max<curl_off_t>(total, 0)));
      }
      if (!t.request.sink(std::string_view(data, bytes))) {
        t.sinkFailed = true;
        // Returning fewer bytes than were offered makes curl end the transfer with a write error,
        // which Finished sorts out by the flag.
        return 0;
      }
      t.sinkBytes += bytes;
      return bytes;
    }
    // Checked before appending: with a limit of 100 and 90 bytes held, a block of 10 fits and one
    // of 20 is refused. Data for the sink is not limited here.
    if (t.response.body.size() + bytes > t.request.maxResponseBytes) {
      t.response.oversized = true;
      return 0;
    }
    t.response.body.append(data, bytes);
    return bytes;
  }

  static int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t /*upTotal*/, curl_off_t /*upNow*/) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.request.cancel && t.request.cancel->load()) return 1;
    // Reports only when the sink's count has changed. That count is used instead of curl's, which
    // includes the body of an error answer. An unknown total is reported as 0.
    if (t.request.progress && t.request.sink && (!t.reportedAny || t.sinkBytes != t.reportedBytes)) {
      t.reportedAny = true;
      t.reportedBytes = t.sinkBytes;
      t.request.progress(t.sinkBytes, static_cast<std::uint64_t>(std::max<curl_off_t>(total, 0)));
    }
    (void)now;
    return 0;
  }

  static std::once_flag globalInit_;
  const RetryPolicy retry_;
  const Observer observer_;
  std::string noProxy_;
  // Used by the client's thread only, except for curl_multi_wakeup, which curl allows from any
  // thread.
  CURLM* multi_ = nullptr;
  // Guards stopping_, incoming_ and jobs_. It is not held while a callback or job runs.
  std::mutex mutex_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Transfer>> incoming_;
  std::multimap<Clock::time_point, std::function<void()>> jobs_;
  // Below: the client's thread only.
  std::map<CURL*, std::unique_ptr<Transfer>> active_;
  // Failed calls by the time of their next attempt; they have no curl handle while they wait.
  std::multimap<Clock::time_point, std::unique_ptr<Transfer>> retries_;
  std::vector<CURL*> idle_;
  std::vector<std::function<void()>> idleWaiters_;
  double budget_;
  std::minstd_rand random_{std::random_device{}()};
  std::thread thread_;  // last: starts once everything above exists
};

std::once_flag HttpClient::Loop::globalInit_;

HttpClient::HttpClient(RetryPolicy retry, Observer observer)
    : loop_(std::make_unique<Loop>(retry, std::move(observer))) {}

// Defined here because the Loop type must be complete for its deletion.
HttpClient::~HttpClient() = default;

void HttpClient::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
  loop_->Send(std::move(request), std::move(done));
}

Task<HttpResponse> HttpClient::Send(HttpRequest request) {
  TaskCompletionSource<HttpResponse> source;
  // A cancelled or failed transfer also ends the task with a result, so the caller has to look at
  // the response's fields.
  loop_->Send(std::move(request), [source](HttpResponse response) { source.SetResult(std::move(response)); });
  return source.GetTask();
}

void HttpClient::WhenIdle(std::function<void()> done) { loop_->WhenIdle(std::move(done)); }

void HttpClient::After(std::chrono::milliseconds delay, std::function<void()> job) {
  loop_->After(delay, std::move(job));
}

// Lets a caller find out whether blocking here would stop the very thread that completes the
// calls.
bool HttpClient::OnClientThread() const { return loop_->OnThread(); }

}  // namespace quarvel::firebase
