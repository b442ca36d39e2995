// The hosted backend's HTTP in the browser: HttpClient on the browser's fetch. Requests run one
// at a time on the client's own thread (a worker of the page), each as a synchronous fetch,
// which a worker may make; answers and timers run there too, as with the desktop client. The
// page's origin must be allowed by the hosted services' CORS rules (see the README).
#include <emscripten/fetch.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/backend/firebase/Http.h"

namespace quarvel::firebase {

// What a fetch that got no answer reports as its transport code (the desktop's are curl's).
constexpr int kNoAnswer = 7;

// Cancelled, oversized and timed-out results are final. Otherwise a missing answer is worth
// another try, and so are the three statuses below; a 500, for example, is not retried.
bool IsRetryable(const HttpResponse& response) {
  if (response.canceled || response.oversized || response.timedOut) return false;
  if (response.transportCode != 0) return response.transportCode == kNoAnswer;
  return response.status == 429 || response.status == 503 || response.status == 504;
}

namespace {

// Finds the first header called name, ignoring case, in a raw block of lines. "Retry-After: 5\r"
// gives "5"; an absent header and one without a value both give an empty string.
std::string HeaderValue(const std::string& headers, std::string_view name) {
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find('\n', at);
    if (end == std::string::npos) end = headers.size();
    std::string_view line(headers.data() + at, end - at);
    const std::size_t colon = line.find(':');
    if (colon == name.size()) {
      bool same = true;
      for (std::size_t i = 0; i < colon && same; ++i) same = std::tolower(line[i]) == std::tolower(name[i]);
      if (same) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
        return std::string(value);
      }
    }
    at = end + 1;
  }
  return {};
}

HttpResponse FetchOnce(const HttpRequest& request) {
  HttpResponse response;
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  // The init call zeroed attr, so copying at most size - 1 characters leaves the method
  // null-terminated.
  std::strncpy(attr.requestMethod, request.method.c_str(), sizeof attr.requestMethod - 1);
  // SYNCHRONOUS blocks this worker until the fetch ends, so attr may borrow pointers to the header
  // strings and the request body.
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY | EMSCRIPTEN_FETCH_SYNCHRONOUS | EMSCRIPTEN_FETCH_REPLACE;
  attr.timeoutMSecs = static_cast<unsigned long>(request.timeout.count());
  std::vector<std::string> parts;
  for (const std::string& header : request.headers) {
    const std::size_t colon = header.find(':');
    if (colon == std::string::npos) continue;
    std::string value = header.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    parts.push_back(header.substr(0, colon));
    parts.push_back(value);
  }
  // Pointers are taken only once parts is complete, since a growing vector moves its strings. The
  // list alternates name and value and ends with null: "Accept: a" becomes "Accept", "a", null.
  std::vector<const char*> headers;
  for (const std::string& part : parts) headers.push_back(part.c_str());
  headers.push_back(nullptr);
  attr.requestHeaders = headers.data();
  if (!request.body.empty()) {
    attr.requestData = request.body.data();
    attr.requestDataSize = request.body.size();
  }
  emscripten_fetch_t* fetch = emscripten_fetch(&attr, request.url.c_str());
  if (fetch == nullptr) {
    response.transportCode = kNoAnswer;
    response.transportError = "the browser refused the request";
    return response;
  }
  response.status = fetch->status;
  if (fetch->status == 0) {
    response.transportCode = kNoAnswer;
    response.transportError = "no answer (offline, or the server's CORS rules refuse this page)";
  } else {
    const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
    // One extra byte for the terminator, cut off again below.
    std::string raw(length + 1, '\0');
    emscripten_fetch_get_response_headers(fetch, raw.data(), raw.size());
    raw.resize(length);
    response.contentType = HeaderValue(raw, "content-type");
    response.retryAfter = HeaderValue(raw, "retry-after");
    const std::string_view body(fetch->data, static_cast<std::size_t>(fetch->numBytes));
    // The whole body is already in memory here; one over the limit reaches neither the sink nor
    // response.body.
    if (body.size() > request.maxResponseBytes) {
      response.oversized = true;
    } else if (request.sink) {
      if (request.progress) request.progress(body.size(), body.size());
      // A sink that returns false marks the response cancelled, though its status and headers stay
      // filled in.
      if (!request.sink(body)) response.canceled = true;
    } else {
      response.body.assign(body);
    }
  }
  // Closing frees fetch->data, so the body must have been copied or consumed before this.
  emscripten_fetch_close(fetch);
  return response;
}

}  // namespace

// One thread working through a queue ordered by due time. Requests and timers are both jobs in it,
// so they run one at a time and a slow one delays those behind it.
class HttpClient::Loop {
 public:
  Loop(RetryPolicy retry, Observer observer) : retry_(retry), observer_(std::move(observer)) {
    thread_ = std::thread([this] { Run(); });
  }
  // Stopping does not drop work: Run ignores the remaining delays and empties the queue before the
  // join returns. It must not run on the loop's own thread, which cannot join itself.
  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void After(std::chrono::milliseconds delay, std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      // The clock is read under the lock and equal keys keep insertion order, so jobs with the
      // same delay run in the order they were queued.
      jobs_.emplace(Clock::now() + delay, std::move(job));
    }
    wake_.notify_all();
  }

  void Send(HttpRequest request, std::function<void(HttpResponse)> done) {
    After(std::chrono::milliseconds(0), [this, request = std::move(request), done = std::move(done)]() mutable {
      // Called once per request, not per attempt, on the client thread.
      if (observer_) observer_(request);
      HttpResponse response;
      for (int attempt = 1;; ++attempt) {
        // Checked before each attempt, not during a fetch. The fresh response discards what an
        // earlier attempt left.
        if (request.cancel && request.cancel->load()) {
          response = HttpResponse{};
          response.canceled = true;
        } else {
          response = FetchOnce(request);
        }
        response.attempts = attempt;
        // A request with a sink is not repeated, because the sink may already have received a
        // body.
        if (!request.idempotent || request.sink || attempt >= retry_.maxAttempts || !IsRetryable(response)) break;
        // The wait doubles up to the cap: a backoff of 200 ms with a cap of 500 ms gives 200, 400,
        // 500. It holds the client thread, so later jobs wait too.
        std::this_thread::sleep_for(std::min(retry_.maxBackoff, retry_.backoff * (1 << (attempt - 1))));
      }
      done(std::move(response));
    });
  }

  [[nodiscard]] bool OnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  using Clock = std::chrono::steady_clock;
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (jobs_.empty()) {
        if (stopping_) return;
        wake_.wait(lock);
        continue;
      }
      auto first = jobs_.begin();
      // After each wake the loop looks at the front again, so a job queued meanwhile with an
      // earlier time goes first.
      if (!stopping_ && first->first > Clock::now()) {
        wake_.wait_until(lock, first->first);
        continue;
      }
      std::function<void()> job = std::move(first->second);
      jobs_.erase(first);
      // The job runs unlocked because it may queue further jobs itself, which would deadlock on a
      // held mutex.
      lock.unlock();
      job();
      lock.lock();
    }
  }

  RetryPolicy retry_;
  Observer observer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<Clock::time_point, std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

HttpClient::HttpClient(RetryPolicy retry, Observer observer)
    : loop_(std::make_unique<Loop>(retry, std::move(observer))) {}
HttpClient::~HttpClient() = default;

void HttpClient::Send(HttpRequest request, std::function<void(HttpResponse)> done) {
  loop_->Send(std::move(request), std::move(done));
}

// The task completes on the client thread, and transport failures arrive as a response, not as a
// failed task.
Task<HttpResponse> HttpClient::Send(HttpRequest request) {
  TaskCompletionSource<HttpResponse> source;
  loop_->Send(std::move(request), [source](HttpResponse response) { source.SetResult(std::move(response)); });
  return source.GetTask();
}

// Runs after the requests sent before it, retries included, but does not wait for timers that are
// due later.
void HttpClient::WhenIdle(std::function<void()> done) { loop_->After(std::chrono::milliseconds(0), std::move(done)); }

void HttpClient::After(std::chrono::milliseconds delay, std::function<void()> job) {
  loop_->After(delay, std::move(job));
}

bool HttpClient::OnClientThread() const { return loop_->OnThread(); }

}  // namespace quarvel::firebase
