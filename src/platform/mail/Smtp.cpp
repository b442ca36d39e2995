#include "platform/mail/Smtp.h"

#ifdef __EMSCRIPTEN__
#include <sys/random.h>
#else
#include <curl/curl.h>
#include <openssl/rand.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/engine/FrameSystems.h"

namespace quarvel {

std::mutex Smtp::pendingMutex_;
std::vector<Task<void>> Smtp::pending_;

namespace {

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16) |
                   (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Line feeds (and lone carriage returns) as CRLF, the canonical form of text on the wire.
std::string CanonicalLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

// RFC 2047 encoded words of at most 75 characters, split between whole UTF-8 sequences.
std::string EncodedWords(std::string_view text) {
  constexpr std::size_t kChunkBytes = 45;  // 60 base64 characters per word
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.size(), at + kChunkBytes);
    while (end < text.size() && end > at && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    if (end == at) end = std::min(text.size(), at + kChunkBytes);
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64(text.substr(at, end - at)) + "?=";
    at = end;
  }
  return out.empty() ? std::string("=?UTF-8?B?") + "?=" : out;
}

bool IsPlainAddress(std::string_view address) {
  if (address.empty() || address.find('@') == std::string_view::npos) return false;
  return std::none_of(address.begin(), address.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F || c == '<' || c == '>' || c == ',' || c == '"' || c == '(' || c == ')';
  });
}

bool IsPlainMessageId(std::string_view id) {
  if (id.size() < 5 || id.size() > 250 || id.front() != '<' || id.back() != '>') return false;
  const std::string_view inner = id.substr(1, id.size() - 2);
  const std::size_t at = inner.find('@');
  if (at == 0 || at == std::string_view::npos || at + 1 == inner.size() || inner.find('@', at + 1) != inner.npos) {
    return false;
  }
  return std::none_of(inner.begin(), inner.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u >= 0x7F || c == '<' || c == '>' || c == '"' || c == '(' || c == ')' || c == ',';
  });
}

std::string DateHeader() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::array<char, 64> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return std::string(text.data(), length);
}

std::string MessageId(std::string_view sender) {
  std::array<unsigned char, 12> random{};
#ifdef __EMSCRIPTEN__
  if (getentropy(random.data(), random.size()) != 0) {
#else
  if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
#endif
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::memcpy(random.data(), &ticks, std::min(sizeof ticks, random.size()));
  }
  std::string hex;
  for (unsigned char b : random) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return "<" + hex + std::string(sender.substr(sender.find('@'))) + ">";
}

#ifndef __EMSCRIPTEN__
constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTransferTimeoutSeconds = 60;

struct Upload {
  std::string_view data;
  std::size_t offset = 0;
};

std::size_t ReadPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const std::size_t room = size * count;
  const std::size_t left = upload->data.size() - upload->offset;
  const std::size_t n = std::min(room, left);
  std::memcpy(buffer, upload->data.data() + upload->offset, n);
  upload->offset += n;
  return n;
}

void InitialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
#endif

void RegisterShutdownWait() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Mails still on their way when the app ends get their chance to leave.
    FrameSystems::RegisterReset("platform.mail", [] { (void)Smtp::WaitForPending(std::chrono::seconds(30)); });
  });
}

}  // namespace

Result<std::string> Smtp::Compose(const Settings::Smtp& smtp, const MailMessage& message) {
  if (!IsPlainAddress(smtp.account)) return Error(errc::kInvalidArgument, "smtp.account is not a plain mail address");
  if (!IsPlainAddress(smtp.recipient)) {
    return Error(errc::kInvalidArgument, "smtp.recipient is not a plain mail address");
  }
  if (!message.messageId.empty() && !IsPlainMessageId(message.messageId)) {
    return Error(errc::kInvalidArgument, "the message id is not one plain <left@right>");
  }
  std::string text;
  text += "Date: " + DateHeader() + "\r\n";
  text += "From: <" + smtp.account + ">\r\n";
  text += "To: <" + smtp.recipient + ">\r\n";
  text += "Message-ID: " + (message.messageId.empty() ? MessageId(smtp.account) : message.messageId) + "\r\n";
  text += "Subject: " + EncodedWords(message.subject) + "\r\n";
  text += "MIME-Version: 1.0\r\n";
  text += "Content-Type: text/plain; charset=UTF-8\r\n";
  text += "Content-Transfer-Encoding: base64\r\n";
  text += "\r\n";
  const std::string body = Base64(CanonicalLines(message.body));
  for (std::size_t at = 0; at < body.size(); at += 76) text += body.substr(at, 76) + "\r\n";
  return text;
}

Status Smtp::Send(const Settings::Smtp& smtp, const MailMessage& message) {
  if (smtp.host.empty()) return Error(errc::kInvalidArgument, "no SMTP server is configured (smtp.host)");
  Result<std::string> composed = Compose(smtp, message);
  if (!composed.Ok()) return composed.GetError();
#ifdef __EMSCRIPTEN__
  // A page cannot open a connection to a mail server.
  return Error(errc::kNotFound, "O envio de e-mail não está disponível no navegador: use o aplicativo no computador.");
#else
  InitialiseCurl();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return Error(errc::kUnknown, "the mail client could not be set up");

  const std::string url = "smtp://" + smtp.host + ":" + std::to_string(smtp.port);
  const std::string from = "<" + smtp.account + ">";
  const std::string to = "<" + smtp.recipient + ">";
  curl_slist* recipients = curl_slist_append(nullptr, to.c_str());
  Upload upload{composed.Value()};
  std::array<char, CURL_ERROR_SIZE> errorText{};

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
  // STARTTLS is required: without it the transfer fails before AUTH or any mail data.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!smtp.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, smtp.caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.account.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadPayload);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText.data());

  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    const std::string detail = errorText[0] != '\0' ? std::string(errorText.data()) : curl_easy_strerror(code);
    return Error(errc::kUnknown, "SMTP submission to " + smtp.host + " failed: " + detail);
  }
  return OkStatus();
#endif
}

Task<void> Smtp::SendAsync(Settings::Smtp smtp, MailMessage message, std::function<void(const Status&)> whenSent) {
  RegisterShutdownWait();
  TaskCompletionSource<void> source;
  Task<void> task = source.GetTask();
  {
    std::lock_guard lock(pendingMutex_);
    std::erase_if(pending_, [](const Task<void>& t) { return t.IsCompleted(); });
    pending_.push_back(task);
  }
  // A thread of its own: a slow server must not hold up the shared workers the frame waits for.
  std::thread([source, smtp = std::move(smtp), message = std::move(message), whenSent = std::move(whenSent)] {
    Status sent = Send(smtp, message);
    if (whenSent) whenSent(sent);
    if (sent.Ok()) {
      source.SetResult();
    } else {
      source.SetError(sent.GetError());
    }
  }).detach();
  return task;
}

bool Smtp::WaitForPending(std::chrono::milliseconds timeout) {
  std::vector<Task<void>> pending;
  {
    std::lock_guard lock(pendingMutex_);
    pending = pending_;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (const Task<void>& task : pending) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !task.WaitFor(left)) return false;
  }
  return true;
}

}  // namespace quarvel
