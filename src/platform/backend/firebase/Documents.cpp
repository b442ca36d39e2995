// The documents of the hosted backend over the document database's REST API: reads, writes,
// queries, collection-group pages and atomic batches, with the offline cache where the options
// ask for it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/backend/firebase/Core.h"

namespace quarvel::firebase {

namespace {

using Json = nlohmann::json;

// EncodeValue returns JSON text, so it is parsed back into a tree. Put in directly, it would be
// sent as a quoted string and not as a typed value object.
Json EncodeJsonValue(const Value& value) { return Json::parse(EncodeValue(value)); }

// Builds the body of a runQuery call from the collection's last segment alone; the parent of a
// nested collection has to travel in the URL, as RunQuery arranges. nlohmann's default objects
// keep their keys sorted, so equal descriptions give the same text, which RunQuery relies on when
// it makes this body part of its cache key.
std::string QueryBody(const QueryDescription& query) {
  Json structured = Json::object();
  structured["from"] = Json::array({Json{{"collectionId", query.collection.LastSegment()}}});
  Json filters = Json::array();
  for (const auto& [field, value] : query.equals) {
    const Json path = {{"fieldPath", field.ToString()}};
    const auto number = value.AsDouble();
    if (value.IsNull()) {
      // Null and NaN go out as unary filters because the database tests for them with operators of
      // their own. NaN is not even equal to itself, so an EQUAL comparison could not express it.
      filters.push_back({{"unaryFilter", {{"field", path}, {"op", "IS_NULL"}}}});
    } else if (number && std::isnan(*number)) {
      filters.push_back({{"unaryFilter", {{"field", path}, {"op", "IS_NAN"}}}});
    } else {
      filters.push_back({{"fieldFilter", {{"field", path}, {"op", "EQUAL"}, {"value", EncodeJsonValue(value)}}}});
    }
  }
  // One condition stands alone as the filter and two or more are joined by AND. With a = 1 and b =
  // null, "where" holds a compositeFilter with an EQUAL fieldFilter and an IS_NULL unaryFilter.
  // With no condition "where" is left out and the whole collection matches.
  if (filters.size() == 1) {
    structured["where"] = filters[0];
  } else if (filters.size() > 1) {
    structured["where"] = {{"compositeFilter", {{"op", "AND"}, {"filters", filters}}}};
  }
  if (!query.orderBy.empty()) {
    Json order = Json::array();
    for (const auto& [field, direction] : query.orderBy) {
      order.push_back({{"field", {{"fieldPath", field.ToString()}}},
                       {"direction", direction == Direction::Descending ? "DESCENDING" : "ASCENDING"}});
    }
    structured["orderBy"] = order;
  }
  if (query.limit) structured["limit"] = *query.limit;
  return Json{{"structuredQuery", structured}}.dump();
}

// Each operation checks its input with Refuse, builds a request and hands it to Send together with
// a function that turns the answer into a result. Those functions hold Core by plain pointer,
// which stays valid because Send's callback also holds the store, and the store owns a share of
// the core. The cache is changed only after an answer has passed its checks, and it is read only
// when no answer came at all.
class FirebaseDocuments final : public DocumentStore {
 public:
  explicit FirebaseDocuments(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  // A missing document is a successful result here: the snapshot carries just the path, without
  // fields. Errors are left for refusals, failed calls and answers that cannot be used.
  Task<DocumentSnapshot> GetDocument(const ResourcePath& path) override {
    if (auto refused = Refuse<DocumentSnapshot>(path.IsDocument())) return *refused;
    Core* core = core_.get();
    HttpRequest request = core->Request("GET", core->DocumentUrl(path), true);
    return Send<DocumentSnapshot>(
        std::move(request), [core, path](const HttpResponse& response) -> Result<DocumentSnapshot> {
          // This has to come before the general failure check, which would turn the 404 into an
          // error. The absence is cached as well, so a later read while offline can report "does
          // not exist". A 404 whose body is not the database's own falls through and leaves the
          // cache alone.
          if (response.Answered() && response.status == 404 && IsNotFoundBody(response)) {
            core->CacheDocument(path, std::nullopt);
            return DocumentSnapshot(path);
          }
          if (!IsSuccess(response)) {
            // Only a call that got no answer may fall back on the cache. A refusal by the service,
            // such as a 403, must reach the caller and not be hidden behind old data.
            if (!response.Answered() && !response.canceled && core->CacheEnabled()) {
              // Two optionals are nested here: an empty outer one means nothing is known about the
              // path, and the network failure is returned; an empty inner one means the document
              // is known to be missing. The fields can be moved out because CachedDocument returns
              // by value.
              if (auto cached = core->CachedDocument(path)) {
                return *cached ? DocumentSnapshot(path, std::move(**cached)) : DocumentSnapshot(path);
              }
            }
            return DocumentFailure(response);
          }
          if (!IsJsonContentType(response.contentType)) return Unreadable(response);
          Result<DecodedDocument> document = DecodeDocument(response.body, core->DocumentsRoot());
          if (!document.Ok()) return BackendError(DocumentError::DataLoss, document.GetError().message);
          if (!(document.Value().path == path)) {
            return BackendError(DocumentError::DataLoss, "the database answered with another document");
          }
          // The cache takes its copy first, since the next line moves the fields out of the
          // decoded document.
          core->CacheDocument(path, document.Value().fields);
          return DocumentSnapshot(path, std::move(document.Value().fields));
        });
  }

  // A PATCH without an update mask or precondition replaces the whole document, or creates it when
  // it is missing. Sending it twice leaves the same state, hence the idempotent flag.
  Task<void> SetDocument(const ResourcePath& path, FieldMap fields) override {
    if (auto refused = Refuse<void>(path.IsDocument())) return *refused;
    Core* core = core_.get();
    HttpRequest request = core->Request("PATCH", core->DocumentUrl(path), true);
    request.headers.push_back("Content-Type: application/json");
    // The body must be encoded before the fields are moved into the callback below, which keeps
    // them for the cache.
    request.body = "{\"fields\":" + EncodeFields(fields) + "}";
    return Send<void>(std::move(request),
                      [core, path, fields = std::move(fields)](const HttpResponse& response) -> Status {
                        if (Status s = WriteAnswer(response); !s.Ok()) return s;
                        core->CacheDocument(path, fields);
                        return OkStatus();
                      });
  }

  // Changes only the named fields of an existing document. The mask in the URL lists the paths and
  // the body carries their values in nested form: setting a.b to 5 sends the mask a.b and a body
  // with b inside the map a. By the service's rules a path in the mask with no value in the body
  // is removed from the document.
  Task<void> UpdateDocument(const ResourcePath& path, FieldUpdates updates) override {
    if (auto refused = Refuse<void>(path.IsDocument() && ValidUpdates(updates))) return *refused;
    Core* core = core_.get();
    // The precondition makes an update of a missing document fail; without it the PATCH would
    // create one. It is also the first query parameter, so the mask entries can each start with
    // "&".
    std::string url = core->DocumentUrl(path) + "?currentDocument.exists=true";
    FieldMap nested;
    ApplyFieldUpdates(nested, updates);
    for (const auto& [field, value] : updates) url += "&updateMask.fieldPaths=" + UrlEncode(field.ToString());
    HttpRequest request = core->Request("PATCH", url, true);
    request.headers.push_back("Content-Type: application/json");
    request.body = "{\"fields\":" + EncodeFields(nested) + "}";
    return Send<void>(std::move(request),
                      [core, path, updates = std::move(updates)](const HttpResponse& response) -> Status {
                        if (Status s = WriteAnswer(response); !s.Ok()) return s;
                        core->CacheUpdate(path, updates);
                        return OkStatus();
                      });
  }

  Task<void> DeleteDocument(const ResourcePath& path) override {
    if (auto refused = Refuse<void>(path.IsDocument())) return *refused;
    Core* core = core_.get();
    HttpRequest request = core->Request("DELETE", core->DocumentUrl(path), true);
    return Send<void>(std::move(request), [core, path](const HttpResponse& response) -> Status {
      if (Status s = WriteAnswer(response); !s.Ok()) return s;
      // The path is marked as missing and not just dropped from the cache, so an offline read
      // afterwards gives an empty snapshot and not a network error.
      core->CacheDocument(path, std::nullopt);
      return OkStatus();
    });
  }

  Task<QuerySnapshot> RunQuery(const QueryDescription& query) override {
    if (auto refused = Refuse<QuerySnapshot>(query.collection.IsCollection())) return *refused;
    Core* core = core_.get();
    std::string url = core->DatabaseUrl(":runQuery");
    // A nested collection is queried below its parent document: for rooms/r1/messages the URL ends
    // in rooms/r1:runQuery and the body names only "messages". A top-level collection is queried
    // from the documents root.
    if (query.collection.Segments().size() > 1) url = core->DocumentUrl(query.collection.Parent()) + ":runQuery";
    HttpRequest request = core->Request("POST", url, true);
    request.headers.push_back("Content-Type: application/json");
    request.body = QueryBody(query);
    // The body alone would not do as a key: rooms/r1/messages and rooms/r2/messages yield the same
    // body and differ only in the URL.
    std::string key = url + "\n" + request.body;
    return Send<QuerySnapshot>(std::move(request),
                               [core, key = std::move(key),
                                collection = query.collection](const HttpResponse& response) -> Result<QuerySnapshot> {
                                 auto snapshot = [](std::vector<DecodedDocument> documents) {
                                   std::vector<DocumentSnapshot> out;
                                   out.reserve(documents.size());
                                   for (auto& d : documents) out.emplace_back(std::move(d.path), std::move(d.fields));
                                   return QuerySnapshot(std::move(out));
                                 };
                                 if (!IsSuccess(response)) {
                                   if (!response.Answered() && !response.canceled && core->CacheEnabled()) {
                                     if (auto cached = core->CachedQuery(key)) return snapshot(std::move(*cached));
                                   }
                                   return DocumentFailure(response);
                                 }
                                 if (!IsJsonContentType(response.contentType)) return Unreadable(response);
                                 auto documents = DecodeQueryResults(response.body, core->DocumentsRoot());
                                 if (!documents.Ok())
                                   return BackendError(DocumentError::DataLoss, documents.GetError().message);
                                 // A single document from elsewhere rejects the entire answer,
                                 // before anything is cached or returned.
                                 for (const auto& d : documents.Value()) {
                                   if (!(d.path.Parent() == collection)) {
                                     return BackendError(DocumentError::DataLoss,
                                                         "the query answered with a document of another collection");
                                   }
                                 }
                                 // CacheQuery checks the option too; testing it here avoids
                                 // copying the whole result for nothing. The copy has to be made
                                 // before the next line moves the documents out. Query results are
                                 // kept apart from single documents, so they do not serve a later
                                 // GetDocument.
                                 if (core->CacheEnabled()) core->CacheQuery(key, documents.Value());
                                 return snapshot(std::move(documents).Value());
                               });
  }

  // A collection-group query over the whole database: every collection of that id at any depth,
  // in the order of document names, from after the cursor's document, with the page's limit.
  Task<QuerySnapshot> ReadCollectionGroup(const std::string& collectionId, const ResourcePath& after,
                                          std::size_t limit) override {
    // An empty path is allowed as the cursor and means the first page; otherwise it must name a
    // document. To walk on, the caller passes the path of the last document it received.
    if (auto refused = Refuse<QuerySnapshot>(!collectionId.empty() && collectionId.find('/') == std::string::npos &&
                                             limit > 0 && (after.Segments().empty() || after.IsDocument()))) {
      return *refused;
    }
    Core* core = core_.get();
    Json structured = Json::object();
    structured["from"] = Json::array({Json{{"collectionId", collectionId}, {"allDescendants", true}}});
    structured["orderBy"] = Json::array({Json{{"field", {{"fieldPath", "__name__"}}}, {"direction", "ASCENDING"}}});
    if (!after.Segments().empty()) {
      // The cursor holds one value because there is one sort field, and it must be a full resource
      // name since that field is the document name. "before": false starts just past the cursor,
      // so its document is not repeated on the next page.
      structured["startAt"] = {{"values", Json::array({Json{{"referenceValue", core->DocumentName(after)}}})},
                               {"before", false}};
    }
    structured["limit"] = limit;
    HttpRequest request = core->Request("POST", core->DatabaseUrl(":runQuery"), true);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"structuredQuery", structured}}.dump();
    return Send<QuerySnapshot>(
        std::move(request), [core, collectionId](const HttpResponse& response) -> Result<QuerySnapshot> {
          if (!IsSuccess(response)) return DocumentFailure(response);
          if (!IsJsonContentType(response.contentType)) return Unreadable(response);
          auto documents = DecodeQueryResults(response.body, core->DocumentsRoot());
          if (!documents.Ok()) return BackendError(DocumentError::DataLoss, documents.GetError().message);
          std::vector<DocumentSnapshot> out;
          out.reserve(documents.Value().size());
          for (auto& d : documents.Value()) {
            // Only the collection's id can be compared, as matching collections may lie at
            // different depths under different parents. Results of this call are neither cached
            // nor served from the cache.
            if (d.path.Parent().LastSegment() != collectionId) {
              return BackendError(DocumentError::DataLoss, "the query answered with a document of another collection");
            }
            out.emplace_back(std::move(d.path), std::move(d.fields));
          }
          return QuerySnapshot(std::move(out));
        });
  }

  // Sends the writes as one commit and mirrors them in the cache once it succeeds. The request is
  // marked as not idempotent: if a first send went through and its answer was lost, repeating a
  // create would fail on the very document it had made.
  Task<void> CommitBatch(std::vector<Write> writes) override {
    bool valid = true;
    // The updates are checked for each kind of write; an empty list of updates passes.
    for (const auto& write : writes) valid = valid && write.path.IsDocument() && ValidUpdates(write.updates);
    if (auto refused = Refuse<void>(valid)) return *refused;
    Core* core = core_.get();
    Json list = Json::array();
    for (const auto& write : writes) {
      const std::string name = core->DocumentName(write.path);
      if (write.kind == Write::Kind::Delete) {
        list.push_back({{"delete", name}});
      } else if (write.kind == Write::Kind::Set) {
        list.push_back({{"update", {{"name", name}, {"fields", Json::parse(EncodeFields(write.fields))}}}});
      } else if (write.kind == Write::Kind::Create) {
        // Create-only: the service refuses the whole commit when the document exists.
        list.push_back({{"update", {{"name", name}, {"fields", Json::parse(EncodeFields(write.fields))}}},
                        {"currentDocument", {{"exists", false}}}});
      } else {
        FieldMap nested;
        ApplyFieldUpdates(nested, write.updates);
        Json mask = Json::array();
        // The mask lists the same paths that were applied to the nested fields, as in
        // UpdateDocument, but as a JSON array and not as URL parameters.
        for (const auto& [field, value] : write.updates) mask.push_back(field.ToString());
        list.push_back({{"update", {{"name", name}, {"fields", Json::parse(EncodeFields(nested))}}},
                        {"updateMask", {{"fieldPaths", mask}}},
                        {"currentDocument", {{"exists", true}}}});
      }
    }
    // One commit whatever the count: the service takes any number of writes in one atomic
    // commit, and splitting would give up the all-or-nothing promise.
    HttpRequest request = core->Request("POST", core->DatabaseUrl(":commit"), false);
    request.headers.push_back("Content-Type: application/json");
    request.body = Json{{"writes", list}}.dump();
    // Both the count and the create flag are taken before the writes are moved into the callback.
    const std::size_t count = writes.size();
    const bool creates =
        std::any_of(writes.begin(), writes.end(), [](const Write& w) { return w.kind == Write::Kind::Create; });
    return Send<void>(std::move(request),
                      [core, count, creates, writes = std::move(writes)](const HttpResponse& response) -> Status {
                        if (!IsSuccess(response)) {
                          Error failure = DocumentFailure(response);
                          // Some emulators answer a broken "must not exist" with FAILED_PRECONDITION;
                          // the only precondition of that kind a batch carries is a create's.
                          if (creates && failure.code == static_cast<int>(DocumentError::FailedPrecondition)) {
                            failure.code = static_cast<int>(DocumentError::AlreadyExists);
                          }
                          return failure;
                        }
                        if (!IsJsonContentType(response.contentType)) return Unreadable(response);
                        // The status was already 2xx, so a failure here means the answer could not
                        // be understood, not that the writes were rejected. The cache stays as it
                        // was, because the outcome is unclear.
                        if (Status s = DecodeCommit(response.body, count); !s.Ok()) {
                          return BackendError(DocumentError::DataLoss, s.GetError().message);
                        }
                        // The writes are replayed in batch order, so the last one to a path
                        // decides: a Set followed by a Delete of the same document leaves it
                        // cached as missing.
                        for (const auto& write : writes) {
                          if (write.kind == Write::Kind::Set || write.kind == Write::Kind::Create) {
                            core->CacheDocument(write.path, write.fields);
                          }
                          if (write.kind == Write::Kind::Delete) core->CacheDocument(write.path, std::nullopt);
                          if (write.kind == Write::Kind::Update) core->CacheUpdate(write.path, write.updates);
                        }
                        return OkStatus();
                      });
  }

  Task<void> ClearPersistence() override {
    if (terminated_) return Terminated<void>();
    core_->ClearCache();
    TaskCompletionSource<void> source;
    // The cache is already empty at this point; only the completion goes through the client's
    // queue, so the task is not completed inside this call.
    core_->Http().Post([source] { source.SetResult(); });
    return source.GetTask();
  }

  // Refuses new operations from now on and completes once the calls in flight have ended; it does
  // not cancel them. It may be called more than once, as each call has a completion source of its
  // own.
  Task<void> Terminate() override {
    TaskCompletionSource<void> source;
    {
      // Testing the count and adding the waiter must happen under one lock. Otherwise the last
      // call could finish in between, and the waiter would never be completed.
      std::lock_guard lock(mutex_);
      terminated_ = true;
      if (inFlight_ > 0) {
        terminateWaiters_.push_back(source);
        return source.GetTask();
      }
    }
    core_->Http().Post([source] { source.SetResult(); });
    return source.GetTask();
  }

 private:
  template <class T>
  static Task<T> Terminated() {
    return Task<T>::FromError(
        BackendError(DocumentError::FailedPrecondition, "The client has already been terminated."));
  }

  // Gives a task that has already failed when the operation must not start, or nothing when it may
  // go on. Termination is tested first, so a terminated store reports that even for an invalid
  // path.
  template <class T>
  std::optional<Task<T>> Refuse(bool valid) {
    if (terminated_) return Terminated<T>();
    if (!valid) return Task<T>::FromError(BackendError(DocumentError::InvalidArgument, "invalid path or field path"));
    return std::nullopt;
  }

  static bool ValidUpdates(const FieldUpdates& updates) {
    return std::all_of(updates.begin(), updates.end(), [](const auto& u) { return u.first.IsValid(); });
  }

  // The database's NOT_FOUND, not a 404 of something else on the way (a proxy, a wrong host).
  static bool IsNotFoundBody(const HttpResponse& response) {
    const Error failure = DocumentFailure(response);
    return failure.code == static_cast<int>(DocumentError::NotFound) && IsJsonContentType(response.contentType);
  }

  static Error Unreadable(const HttpResponse& response) {
    return BackendError(DocumentError::DataLoss, WrongContent(response, "document database").message);
  }

  static Status WriteAnswer(const HttpResponse& response) {
    if (!IsSuccess(response)) return DocumentFailure(response);
    if (!IsJsonContentType(response.contentType)) return Unreadable(response);
    // Parsing without exceptions yields a discarded value for malformed text, which is not an
    // object either, so both cases end in the same error. An empty object is accepted, as a delete
    // has nothing more to report.
    Json json = Json::parse(response.body, nullptr, false);
    if (!json.is_object())
      return BackendError(DocumentError::DataLoss, "malformed answer: the write result is not an object");
    return OkStatus();
  }

  // The common path of the calls to the database: counts the call, sends it with the data header,
  // and settles the task from the decoded answer. The decode function never sees a canceled
  // response, which cancels the task directly.
  template <class T, class Decode>
  Task<T> Send(HttpRequest request, Decode decode) {
    TaskCompletionSource<T> source;
    {
      // The call is counted before it is sent, because its callback takes the count down again and
      // an unsigned count must not drop below zero.
      std::lock_guard lock(mutex_);
      ++inFlight_;
    }
    // The store stays alive until its calls have ended.
    auto self = std::static_pointer_cast<FirebaseDocuments>(shared_from_this());
    core_->SendData(std::move(request), core_->FirestoreEmulated(), "Bearer",
                    [self, source, decode = std::move(decode)](HttpResponse response) {
                      if (response.canceled) {
                        source.SetCanceled();
                      } else {
                        source.SetFrom(decode(response));
                      }
                      // Comes after the task is settled, so that a waiting Terminate completes
                      // only when the results of the earlier calls are in place.
                      self->Finished();
                    });
    return source.GetTask();
  }

  void Finished() {
    std::vector<TaskCompletionSource<void>> waiting;
    {
      std::lock_guard lock(mutex_);
      // With two calls in flight, the first to end takes the count to 1 and wakes nobody; the
      // second takes it to 0 and collects the waiters. They are completed after the lock is
      // released, since code continuing from them may call the store again and the mutex is not
      // recursive.
      if (--inFlight_ == 0) waiting.swap(terminateWaiters_);
    }
    for (auto& waiter : waiting) waiter.SetResult();
  }

  std::shared_ptr<Core> core_;
  // Atomic because Refuse and ClearPersistence read it without the lock, while Terminate sets it
  // under the lock.
  std::atomic<bool> terminated_{false};
  // Guards the count and the list of waiters below, which have to change together.
  std::mutex mutex_;
  std::size_t inFlight_ = 0;
  std::vector<TaskCompletionSource<void>> terminateWaiters_;
};

}  // namespace

// The store must be owned by a shared_ptr, because Send calls shared_from_this to keep it alive
// during a call.
std::shared_ptr<DocumentStore> MakeDocuments(std::shared_ptr<Core> core) {
  return std::make_shared<FirebaseDocuments>(std::move(core));
}

}  // namespace quarvel::firebase
